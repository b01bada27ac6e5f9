/*
 * Reads and writes account settings kept as sections of the accounts file, and the default account
 * kept in the options file. ResolveAccount turns a possibly missing name into an existing section,
 * falling back to the first section and then to kInvalidAccount; GetDefaultAccount applies it to
 * the stored default. ReadAccountSettings and WriteAccountSettings move a whole cAccountSettings
 * between one section and memory, passing both passwords through the scrambling helpers. The port
 * helpers give the usual port for a security setting when the typed port is unusable.
 */
#include "transport/unitAccountsSupport.h"

#include "platform/Text.h"
#include "shell/unitEncryptSupport.h"
#include "shell/unitOptions.h"

namespace rp {

std::vector<std::string> AccountNames(const cSettingsFiles& s) {
  return s.AccountsFile->ReadSections();
}

bool AccountExists(const cSettingsFiles& s, const std::string& name) {
  return s.AccountsFile->SectionExists(name);
}

std::string ResolveAccount(const cSettingsFiles& s, const std::string& name) {
  // An empty name is never looked up, so it resolves to the first section just like an unknown
  // one.
  if (!name.empty() && AccountExists(s, name)) return name;
  const std::vector<std::string> names = AccountNames(s);
  if (!names.empty()) return names.front();
  return kInvalidAccount;
}

std::string GetDefaultAccount(const cSettingsFiles& s) {
  return ResolveAccount(s, ReadOption(*s.OptionsFile, opt::DefaultAccount));
}

void SetDefaultAccount(cSettingsFiles& s, const std::string& name) {
  WriteOption(*s.OptionsFile, opt::DefaultAccount, name);
}

cAccountSettings ReadAccountSettings(cSettingsFiles& s, const std::string& account) {
  platform::IniFile& f = *s.AccountsFile;
  cAccountSettings a;
  a.Name = f.ReadString(account, "Name");
  a.Email = f.ReadString(account, "Email");
  a.ReplyAddress = f.ReadString(account, "ReplyAddress");
  a.Organization = f.ReadString(account, "Organization");
  a.POP3Server = f.ReadString(account, "POP3Server");
  a.SMTPServer = f.ReadString(account, "SMTPServer");
  a.UserID = f.ReadString(account, "UserID");
  a.Password = ReadScrambled(f, account, "Password");
  a.POP3Port = f.ReadString(account, "POP3Port");
  a.SMTPPort = f.ReadString(account, "SMTPPort");
  a.LeaveMailOnServer = f.ReadBool(account, "LeaveMailOnServer", false);
  a.DoNotCheckMail = f.ReadBool(account, "DoNotCheckMail", false);
  a.POP3Security = f.ReadInteger(account, "POP3Security", kSecurityNone);
  a.SMTPSecurity = f.ReadInteger(account, "SMTPSecurity", kSecurityNone);
  // Stored security values outside kSecurityNone to kSecurityTLS fall back to none instead of
  // reaching the connection code.
  if (a.POP3Security < kSecurityNone || a.POP3Security > kSecurityTLS)
    a.POP3Security = kSecurityNone;
  if (a.SMTPSecurity < kSecurityNone || a.SMTPSecurity > kSecurityTLS)
    a.SMTPSecurity = kSecurityNone;
  a.SMTPAuth = f.ReadBool(account, "SMTPAuth", false);
  a.SMTPUserID = f.ReadString(account, "SMTPUserID");
  a.SMTPPassword = ReadScrambled(f, account, "SMTPPassword");
  return a;
}

void WriteAccountSettings(cSettingsFiles& s, const std::string& account,
                          const cAccountSettings& a) {
  platform::IniFile& f = *s.AccountsFile;
  {
    // The batch lives only inside this block, so it ends before the function returns and every key
    // is written together.
    platform::IniFile::BatchUpdate batch(f);
    f.WriteString(account, "name", a.Name);
    f.WriteString(account, "Email", a.Email);
    f.WriteString(account, "ReplyAddress", a.ReplyAddress);
    f.WriteString(account, "Organization", a.Organization);
    f.WriteString(account, "POP3Server", a.POP3Server);
    f.WriteString(account, "SMTPServer", a.SMTPServer);
    f.WriteString(account, "UserID", a.UserID);
    WriteScrambled(f, account, "Password", a.Password);
    f.WriteString(account, "POP3Port", a.POP3Port);
    f.WriteString(account, "SMTPPort", a.SMTPPort);
    f.WriteBool(account, "LeaveMailOnServer", a.LeaveMailOnServer);
    f.WriteBool(account, "DoNotCheckMail", a.DoNotCheckMail);
    f.WriteInteger(account, "POP3Security", a.POP3Security);
    f.WriteInteger(account, "SMTPSecurity", a.SMTPSecurity);
    f.WriteBool(account, "SMTPAuth", a.SMTPAuth);
    f.WriteString(account, "SMTPUserID", a.SMTPUserID);
    WriteScrambled(f, account, "SMTPPassword", a.SMTPPassword);
  }  // one write of the whole file
}

int DefaultPOP3Port(int security) {
  // Only TLS from the first byte has its own port; STARTTLS and none both use 110.
  return security == kSecurityTLS ? 995 : 110;
}

int DefaultSMTPPort(int security) {
  // kSecurityTLS gives 465 and kSecurityStartTLS 587; any other value, out-of-range ones included,
  // gives 25.
  if (security == kSecurityTLS) return 465;
  if (security == kSecurityStartTLS) return 587;
  return 25;
}

int EffectivePort(const std::string& text, int def) {
  int port = 0;
  // The text is trimmed first, so " 587 " gives 587; text ParseInteger refuses, 0 or 70000 give
  // def.
  if (!ParseInteger(Trim(text), &port) || port < 1 || port > 65535) return def;
  return port;
}

void SetDoNotCheckMail(cSettingsFiles& s, const std::string& account, bool do_not_check) {
  s.AccountsFile->WriteBool(account, "DoNotCheckMail", do_not_check);
}

void DeleteAccount(cSettingsFiles& s, const std::string& account) {
  // Erases the whole section; when it was the default account, GetDefaultAccount then resolves to
  // the first remaining section.
  s.AccountsFile->EraseSection(account);
}

}  // namespace rp
