// Shared fixture of the rule tests: settings files and a mail folder in an
// in-memory file system, a message-box double that records what it was
// asked, and a sound player that records what it was told to play.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Desktop.h"
#include "platform/IniFile.h"
#include "platform/MemFileSystem.h"
#include "rules/unitRulesSharedUtils.h"
#include "shell/unitDialogs.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/SampleMessage.h"
#include "tests/support/TestEnv.h"

namespace rp::test {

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
