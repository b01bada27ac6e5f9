// Mail accounts: one section of "DA3_Accounts.ini" per account (the section
// name is the account name), the default account's name in "DA3_Options.ini"
// (section "Accounts", key "DefaultAccount"), and the reading and writing of
// an account's settings as the account windows and the sessions see them.
//
// Keys of an account section (names compare without regard to case):
//   "Name" (the properties window writes "name"), "Email", "ReplyAddress",
//   "Organization", "POP3Server", "SMTPServer", "UserID", "Password"
//   (scrambled), "POP3Port", "SMTPPort" (numbers written as typed),
//   "LeaveMailOnServer", "DoNotCheckMail" (booleans), and for secure
//   connections "POP3Security", "SMTPSecurity" (0 none, 1 STARTTLS,
//   2 SSL/TLS), "SMTPAuth" (authenticate when the server announces AUTH),
//   "SMTPUserID", "SMTPPassword" (scrambled; empty means the POP3 login),
//   "POP3CertSHA256", "SMTPCertSHA256" (fingerprint of a self-signed
//   certificate the user chose to trust). A section without the security
//   keys (an older accounts file) connects in plain text, without AUTH.
#pragma once

#include <string>
#include <vector>

#include "shell/unitUtils.h"

namespace rp {

inline constexpr const char* kInvalidAccount = "INVALID ACCOUNT!";

// Connection security of a server, as stored.
enum : int { kSecurityNone = 0, kSecurityStartTLS = 1, kSecurityTLS = 2 };

// The name when the accounts file has a section of that name (compared
// without regard to case), else the first section's name, else
// "INVALID ACCOUNT!".
std::string ResolveAccount(const cSettingsFiles& s, const std::string& name);
// ResolveAccount of the options' "DefaultAccount".
std::string GetDefaultAccount(const cSettingsFiles& s);
// Writes "DefaultAccount" of section "Accounts" in the options file.
void SetDefaultAccount(cSettingsFiles& s, const std::string& name);
// The account names, in file order.
std::vector<std::string> AccountNames(const cSettingsFiles& s);
// True when a section of that name exists, compared without regard to case.
bool AccountExists(const cSettingsFiles& s, const std::string& name);

// Every setting of an account as the windows show it: texts as stored
// (ports included, so a port typed as "abc" is shown as typed).
struct cAccountSettings {
  std::string Name;  // the user's display name
  std::string Email;
  std::string ReplyAddress;
  std::string Organization;
  std::string POP3Server;
  std::string SMTPServer;
  std::string UserID;
  std::string Password;  // plain, unscrambled
  std::string POP3Port;
  std::string SMTPPort;
  bool LeaveMailOnServer = false;
  bool DoNotCheckMail = false;
  int POP3Security = kSecurityNone;
  int SMTPSecurity = kSecurityNone;
  bool SMTPAuth = false;
  std::string SMTPUserID;
  std::string SMTPPassword;  // plain, unscrambled
};

// Reads an account section; missing keys read as empty, false and
// kSecurityNone (the plain behaviour of an older accounts file).
cAccountSettings ReadAccountSettings(cSettingsFiles& s, const std::string& account);
// Writes the keys the properties window owns: "name", "Email",
// "ReplyAddress", "Organization", "POP3Server", "SMTPServer", "UserID",
// "Password" (scrambled), "POP3Port", "SMTPPort", "LeaveMailOnServer",
// "DoNotCheckMail", then the security keys. The certificate fingerprints
// are left as they are.
void WriteAccountSettings(cSettingsFiles& s, const std::string& account, const cAccountSettings& a);

// A port as the sessions use it: the stored text when it is a number from 1
// to 65535, else the default (110/995 for POP3, 25/587/465 for SMTP by
// security).
int DefaultPOP3Port(int security);
int DefaultSMTPPort(int security);
int EffectivePort(const std::string& text, int def);

// Writes "DoNotCheckMail" of an account.
void SetDoNotCheckMail(cSettingsFiles& s, const std::string& account, bool do_not_check);
// Erases an account's section ("DefaultAccount" is left as it is).
void DeleteAccount(cSettingsFiles& s, const std::string& account);

}  // namespace rp

namespace rp {

// The account windows as the core asks for them; ui/ opens the Qt windows,
// tests answer as they need.
class IAccountWindows {
 public:
  virtual ~IAccountWindows() = default;
  // Opens the account properties window for the account modally; true when
  // it was closed with OK (after saving).
  virtual bool ShowAccountProperties(const std::string& account) = 0;
  // Opens the new-account window modally; true when an account was created.
  virtual bool ShowNewAccount() = 0;
};

}  // namespace rp
