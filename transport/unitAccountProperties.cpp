/*
 * Checks the account properties window on OK: when both server fields are empty it returns a
 * refusal, otherwise it writes the settings and returns a default-constructed result.
 */
#include "transport/unitAccountProperties.h"

namespace rp {

cAccountWindowError cAccountProperties::OK(cSettingsFiles& s, const std::string& account,
                                           const cAccountSettings& a) {
  if (a.POP3Server.empty() && a.SMTPServer.empty()) {
    cAccountWindowError e;
    e.ok = false;
    e.caption = Translate("Error");
    e.text = Translate("Please enter something for the POP3 and SMTP servers!");
    return e;
  }
  WriteAccountSettings(s, account, a);
  return cAccountWindowError{};
}

}  // namespace rp
