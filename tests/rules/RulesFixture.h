// Shared fixture of the rule tests: settings files and a mail folder in an
// in-memory file system, a message-box double that records what it was
// asked, and a sound player that records what it was told to play.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/MemFileSystem.h"
#include "rules/unitRulesSharedUtils.h"
#include "shell/unitDialogs.h"
#include "tests/support/TestEnv.h"

namespace rp::test {

struct RecordedBox {
  std::string caption, text;
  MsgIcon icon;
  MsgButtons buttons;
};

class RecordingDialogs : public IDialogs {
 public:
  MsgResult MessageBox(const std::string& caption, const std::string& text, MsgIcon icon,
                       MsgButtons buttons) override {
    boxes.push_back({caption, text, icon, buttons});
    return buttons == MsgButtons::kYesNo ? MsgResult::kYes : MsgResult::kOk;
  }
  std::vector<RecordedBox> boxes;
};

class RulesFixture : public ::testing::Test {
 protected:
  RulesFixture() {
    platform::CreateDirectories(fs, "/home");
    platform::CreateDirectories(fs, "/mail/Jobs.FLD");
    for (const char* box : {"Inbox", "Unsent", "Sent Items", "Unfinished", "Trash", "Junk",
                            "Invoices", "Jobs.FLD/Work"})
      fs.PutFile(std::string("/mail/") + box + ".rvm", "");
  }

  platform::MemFileSystem fs;
  cDiskRuleFolders folders{fs, "/mail/"};
  RecordingDialogs dialogs;
  RecordingSoundPlayer sounds;
};

}  // namespace rp::test
