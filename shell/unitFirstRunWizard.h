// The first-run set-up: asks for one data folder, creates the four data
// folders inside it and stores their locations.
#pragma once

#include <string>

#include "shell/unitUtils.h"

namespace rp {

class cFirstRunWizard {
 public:
  // "&Next" is enabled exactly while the box holds some text.
  static bool NextEnabled(const std::string& text) { return !text.empty(); }

  struct NextResult {
    bool ok = false;
    std::string box_text;       // on success: the folder with a trailing "/"
    std::string error_caption;  // on failure: the message box to show
    std::string error_text;
  };

  // "&Next": creates the folder (one level), checks that it is a folder,
  // stores the four locations in section "Locations" (Mail, Attachments,
  // Signatures, Contacts) and in s, and creates the four folders. A relative
  // path is taken from the current folder and a leading "~/" from $HOME, so
  // the stored locations are always absolute.
  static NextResult Next(cSettingsFiles& s, const std::string& text);
};

}  // namespace rp
