// The new-account window's logic: its fields with their initial values, the
// enabling of "&Done", the ports proposed when a security choice changes,
// and what "&Done" writes.
#pragma once

#include <string>

#include "transport/unitAccountsSupport.h"

namespace rp {

struct cNewAccountFields {
  std::string AccountName = "My mail account";
  std::string YourName = "John Smith";
  std::string Email = "john.smith@example.com";
  std::string UserID = "jsmith";
  std::string Password;
  std::string POP3Server = "pop.example.com";
  std::string SMTPServer = "smtp.example.com";
  // Secure by default: STARTTLS on both servers, the submission port, and
  // authentication when the SMTP server offers it.
  std::string POP3Port = "110";
  std::string SMTPPort = "587";
  int POP3Security = kSecurityStartTLS;
  int SMTPSecurity = kSecurityStartTLS;
  bool SMTPAuth = true;
  bool LeaveMailOnServer = false;  // not on the window; set by the command line
  bool MakeDefault = true;
};

// What the new-account window shows greyed in its empty fields as an
// example of what goes there; never part of the account.
struct cNewAccountSamples {
  std::string YourName = "John Smith";
  std::string Email = "john.smith@example.com";
  std::string UserID = "jsmith";
  std::string POP3Server = "pop.example.com";
  std::string SMTPServer = "smtp.example.com";
};

struct cAccountWindowError {
  bool ok = true;
  std::string caption;  // the message box to show when !ok
  std::string text;
};

class cAddAccount {
 public:
  // The fields as the window starts: the account name, ports, security and
  // authentication filled in; name, address, user ID and servers empty (the
  // window shows cNewAccountSamples there as placeholders); "make this my
  // default account" ticked only while there is no account yet.
  static cNewAccountFields InitialFields(const cSettingsFiles& s);

  // "&Done" is enabled exactly while the account name is not empty.
  static bool DoneEnabled(const std::string& account_name) { return !account_name.empty(); }

  // The port to show after the security choice changed: the standard port
  // of the new choice when the box is empty or holds a standard port of the
  // server kind (so a port the user typed on purpose stays).
  static std::string ProposePOP3Port(int security, const std::string& current);
  static std::string ProposeSMTPPort(int security, const std::string& current);

  // Checks the account name: not empty after trimming, no "[", "]" or
  // control characters (a settings-file section name cannot hold them), and
  // no section of that name in any case.
  static cAccountWindowError CheckNewName(const cSettingsFiles& s, const std::string& name);

  // "&Done": refuses a name CheckNewName refuses; otherwise writes "Name",
  // "Email", "UserID", "Password" (scrambled), "POP3Server", "POP3Port",
  // "SMTPServer", "SMTPPort", then "POP3Security", "SMTPSecurity",
  // "SMTPAuth" (and "LeaveMailOnServer" when set) into the new section of
  // the trimmed name, and makes it the default when asked.
  static cAccountWindowError Done(cSettingsFiles& s, const cNewAccountFields& f);
};

}  // namespace rp
