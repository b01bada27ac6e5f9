// The account properties window's logic: loading an account's settings
// into the fields and checking and saving them on "&OK".
#pragma once

#include <string>

#include "transport/unitAddAccount.h"

namespace rp {

class cAccountProperties {
 public:
  static cAccountSettings Load(cSettingsFiles& s, const std::string& account) {
    return ReadAccountSettings(s, account);
  }
  // "&OK": refuses when both server fields are empty ("Please enter
  // something for the POP3 and SMTP servers!"); otherwise writes every key
  // back (the passwords scrambled, the flags as booleans).
  static cAccountWindowError OK(cSettingsFiles& s, const std::string& account,
                                const cAccountSettings& a);
};

}  // namespace rp
