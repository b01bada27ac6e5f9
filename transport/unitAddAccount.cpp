/*
 * Runs the new-account window's logic over the accounts and options files. InitialFields gives the
 * starting values, and the Propose functions rewrite the port box after a security change. Done
 * checks the name with CheckNewName, then writes the new section and, when asked, the default
 * account.
 */
#include "transport/unitAddAccount.h"

#include "platform/IniFile.h"
#include "platform/Text.h"
#include "shell/unitEncryptSupport.h"

namespace rp {

namespace {

// An empty box or a standard port of the server kind becomes def; a non-number or a non-standard
// port is returned untrimmed. Example: SMTP switched to SSL/TLS turns "587" into "465", while
// "2525" stays.
std::string ProposePort(int def, const std::string& current, std::initializer_list<int> standard) {
  const std::string t = Trim(current);
  if (t.empty()) return std::to_string(def);
  int port = 0;
  if (!ParseInteger(t, &port)) return current;
  for (int p : standard)
    if (p == port) return std::to_string(def);
  return current;
}

}  // namespace

cNewAccountFields cAddAccount::InitialFields(const cSettingsFiles& s) {
  cNewAccountFields f;
  f.YourName.clear();
  f.Email.clear();
  f.UserID.clear();
  f.POP3Server.clear();
  f.SMTPServer.clear();
  // The box is ticked only when the accounts file has no section yet, so the first account becomes
  // the default.
  f.MakeDefault = s.AccountsFile->ReadSections().empty();
  return f;
}

std::string cAddAccount::ProposePOP3Port(int security, const std::string& current) {
  return ProposePort(DefaultPOP3Port(security), current, {110, 995});
}

std::string cAddAccount::ProposeSMTPPort(int security, const std::string& current) {
  return ProposePort(DefaultSMTPPort(security), current, {25, 587, 465});
}

cAccountWindowError cAddAccount::CheckNewName(const cSettingsFiles& s, const std::string& name) {
  const std::string n = Trim(name);
  cAccountWindowError e;
  e.caption = Translate("Error");
  if (n.empty()) {
    e.ok = false;
    e.text = Translate("Please enter a name for the account.");
    return e;
  }
  // Each byte is checked: bytes 0-31 and 127 and the section-name brackets are refused, and bytes
  // above 127 pass.
  for (unsigned char c : n) {
    if (c < 32 || c == 127 || c == '[' || c == ']') {
      e.ok = false;
      e.text = Translate("An account name cannot contain \"[\", \"]\" or control characters.");
      return e;
    }
  }
  if (AccountExists(s, n)) {
    e.ok = false;
    e.text = Translate("An account bearing this name already exists. Please choose another one.");
    return e;
  }
  return cAccountWindowError{};
}

cAccountWindowError cAddAccount::Done(cSettingsFiles& s, const cNewAccountFields& f) {
  cAccountWindowError e = CheckNewName(s, f.AccountName);
  if (!e.ok) return e;
  const std::string name = Trim(f.AccountName);
  platform::IniFile& a = *s.AccountsFile;
  {
    // The section's keys are written inside one batch, whose scope ends before the default account
    // is written to the options file.
    platform::IniFile::BatchUpdate batch(a);
    a.WriteString(name, "Name", f.YourName);
    a.WriteString(name, "Email", f.Email);
    a.WriteString(name, "UserID", f.UserID);
    WriteScrambled(a, name, "Password", f.Password);
    a.WriteString(name, "POP3Server", f.POP3Server);
    a.WriteString(name, "POP3Port", f.POP3Port);
    a.WriteString(name, "SMTPServer", f.SMTPServer);
    a.WriteString(name, "SMTPPort", f.SMTPPort);
    a.WriteInteger(name, "POP3Security", f.POP3Security);
    a.WriteInteger(name, "SMTPSecurity", f.SMTPSecurity);
    a.WriteBool(name, "SMTPAuth", f.SMTPAuth);
    // This key is written only when set, since a missing key reads as false.
    if (f.LeaveMailOnServer) a.WriteBool(name, "LeaveMailOnServer", true);
  }
  if (f.MakeDefault) SetDefaultAccount(s, name);
  return cAccountWindowError{};
}

}  // namespace rp
