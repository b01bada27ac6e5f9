// Where the rule managers' "&Test..." takes its message from: the message
// selected in the main window, or a message file read as a received one.
#pragma once

#include <string>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "rules/unitTRulesWindow.h"
#include "store/unitCRV3Message.h"

namespace rp {

class cMainWindowLogic;

// The record of a message file in internet format, made as the get-mail
// session makes the record of a message it received with account. Throws
// platform::IoError when the file cannot be read.
cDA3Message ReceivedRecordFromFile(platform::FileSystem& fs, platform::Clock& clock,
                                   const std::string& path, const std::string& account);

class cMainRuleTestSource : public IRuleTestSource {
 public:
  // main and fs must outlive the object.
  cMainRuleTestSource(cMainWindowLogic& main, platform::FileSystem& fs) : main_(main), fs_(fs) {}
  bool SelectedMessage(cDA3Message& msg) override;
  bool MessageFromFile(const std::string& path, cDA3Message& msg, std::string& error) override;

 private:
  cMainWindowLogic& main_;
  platform::FileSystem& fs_;
};

}  // namespace rp
