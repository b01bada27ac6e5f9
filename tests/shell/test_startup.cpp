/*
 * Drives RunStartupSequence through a FakeHost that answers the hand-over, password and first-run
 * prompts, on a real temporary folder. Each test sets the host's answers and the options file,
 * runs the sequence with arguments and a home folder, and checks the result's run, first_run,
 * start_hidden and settings. It also checks what the host recorded. While one successful run's
 * result is still held, a second sequence on the same home folder is refused. After FinishRun,
 * popUIDL.dat exists in the home folder.
 */
#include <gtest/gtest.h>

#include "platform/MemFileSystem.h"
#include "shell/unitEncryptSupport.h"
#include "shell/unitFirstRunWizard.h"
#include "shell/unitOptions.h"
#include "shell/unitStartup.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

// Answers the start-up windows as the test says and records what was shown.
class FakeHost : public IStartupHost {
 public:
  // true makes the hand-over succeed, so the sequence ends as if another instance were running.
  bool running_instance = false;
  bool password_ok = true;  // false: the prompt is cancelled
  std::string password;
  std::string first_run_folder;  // empty: the first-run window is cancelled
  std::vector<std::string> shown;
  // These count how often each prompt or check was reached.
  int password_prompts = 0, first_runs = 0, client_checks = 0;
  std::string handed_home;

  bool HandOverToRunningInstance(const std::string& home,
                                 const std::optional<CustomDataRecord>&) override {
    handed_home = home;
    return running_instance;
  }
  // typed is filled with password whether or not the prompt is confirmed.
  bool AskStartupPassword(std::string* typed) override {
    ++password_prompts;
    *typed = password;
    return password_ok;
  }
  void ShowMessage(const std::string& caption, const std::string& text, MsgIcon) override {
    shown.push_back(caption + ": " + text);
  }
  // Runs the real wizard step on first_run_folder, so a completed first run writes the locations
  // exactly as the wizard does.
  bool RunFirstRunSetup(cSettingsFiles& s) override {
    ++first_runs;
    if (first_run_folder.empty()) return false;
    return cFirstRunWizard::Next(s, first_run_folder).ok;
  }
  void CheckDefaultMailClient(cSettingsFiles&) override { ++client_checks; }
};

class StartupTest : public ::testing::Test {
 protected:
  // home ends in a slash; the -ForceHomeDir argument below is given without one.
  void SetUp() override { home = dir.path() + "/home/"; }
  std::string Options() { return platform::ReadFile(fs(), home + "DA3_Options.ini"); }
  platform::FileSystem& fs() { return platform::DefaultFileSystem(); }
  void WriteOptions(const std::string& text) {
    platform::CreateDirectories(fs(), home);
    platform::AtomicWriteFile(fs(), home + "DA3_Options.ini", text);
  }
  test::TempDir dir;
  std::string home;
  FakeHost host;
};

TEST_F(StartupTest, ARunningInstanceEndsTheRunWithoutTouchingAnything) {
  host.running_instance = true;
  // The -ForceHomeDir argument replaces the home folder passed in and comes back with a trailing
  // slash. A running instance stops the run before the home folder is even created.
  auto out = RunStartupSequence(fs(), {"-ForceHomeDir", dir.path() + "/home"}, "/unused", host);
  EXPECT_FALSE(out.run);
  EXPECT_EQ(host.handed_home, home);
  EXPECT_FALSE(fs().Exists(home));
}

TEST_F(StartupTest, CompletedFirstRunWritesTheFourLocationsAndCreatesTheFolders) {
  // data does not exist yet. It is one missing level, which the wizard accepts; the subfolders are
  // checked below.
  host.first_run_folder = dir.path() + "/data";
  auto out = RunStartupSequence(fs(), {}, home, host);
  ASSERT_TRUE(out.run);
  EXPECT_TRUE(out.first_run);
  // With no VerifyDefClient key, the default client check runs once.
  EXPECT_EQ(host.client_checks, 1);
  const std::string f = dir.path() + "/data/";
  // The new options file holds only the four locations, each under the chosen folder with a
  // trailing slash.
  EXPECT_EQ(Options(), "[Locations]\r\nMail=" + f + "Mail/\r\nAttachments=" + f +
                           "Attachments/\r\nSignatures=" + f + "Signatures/\r\nContacts=" + f +
                           "Contacts/\r\n");
  for (auto sub : {"Mail", "Attachments", "Signatures", "Contacts"})
    EXPECT_TRUE(fs().IsDirectory(f + sub)) << sub;
  EXPECT_EQ(out.settings->MailFolder, f + "Mail/");
  FinishRun(out);
  // FinishRun leaves popUIDL.dat in the home folder.
  EXPECT_TRUE(fs().Exists(home + "popUIDL.dat"));
}

TEST_F(StartupTest, CancelledFirstRunEndsTheRun) {
  // An empty Mail location leads to the first-run window even though Attachments is set.
  // Cancelling that window ends the run with no settings.
  WriteOptions("[Locations]\r\nMail=\r\nAttachments=/x/\r\n");
  auto out = RunStartupSequence(fs(), {}, home, host);
  EXPECT_FALSE(out.run);
  EXPECT_EQ(host.first_runs, 1);
  EXPECT_FALSE(out.settings);
}

TEST_F(StartupTest, WrongPasswordEndsTheRunAndLeavesTheFilesAsTheyWere) {
  WriteOptions("");
  {
    platform::IniFile ini(fs(), home + "DA3_Options.ini");
    ini.WriteString("Options", "PromptStartupPwd", "1");
    SetStartupPassword(ini, "right", 1000);
    // A Mail location is stored so that the run below, with the right password, starts without the
    // first-run window.
    ini.WriteString("Locations", "Mail", dir.path() + "/");
  }
  const std::string before = Options();
  host.password = "wrong";
  auto out = RunStartupSequence(fs(), {}, home, host);
  EXPECT_FALSE(out.run);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0], "Invalid password: The password is wrong. Raven Post will now quit.");
  // The refusal writes nothing: the options file is byte-identical, no popUIDL.dat appears, and
  // the first-run window is never reached.
  EXPECT_EQ(Options(), before);
  EXPECT_FALSE(fs().Exists(home + "popUIDL.dat"));
  EXPECT_EQ(host.first_runs, 0);

  host.password_ok = false;  // cancelled: no message
  host.shown.clear();
  EXPECT_FALSE(RunStartupSequence(fs(), {}, home, host).run);
  EXPECT_TRUE(host.shown.empty());

  host.password_ok = true;
  host.password = "right";
  auto ok = RunStartupSequence(fs(), {}, home, host);
  EXPECT_TRUE(ok.run);
  EXPECT_FALSE(ok.first_run);
}

TEST_F(StartupTest, ASecondWriterOnTheSameHomeFolderIsRefused) {
  host.first_run_folder = dir.path();
  // first stays alive while the second sequence runs on the same home folder. The second is
  // refused with an "already running" message.
  auto first = RunStartupSequence(fs(), {}, home, host);
  ASSERT_TRUE(first.run);
  FakeHost second;
  auto out = RunStartupSequence(fs(), {}, home, second);
  EXPECT_FALSE(out.run);
  ASSERT_EQ(second.shown.size(), 1u);
  EXPECT_NE(second.shown[0].find("already running"), std::string::npos);
}

TEST_F(StartupTest, StartInTrayAndDefaultClientCheckFollowTheOptions) {
  WriteOptions("[Locations]\r\nMail=" + dir.path() +
               "/\r\n[Options]\r\nStartInTray=1\r\nVerifyDefClient=0\r\n");
  auto out = RunStartupSequence(fs(), {}, home, host);
  ASSERT_TRUE(out.run);
  EXPECT_TRUE(out.start_hidden);
  EXPECT_EQ(host.client_checks, 0);
}

TEST(FirstRunWizard, PathRules) {
  test::TempDir dir;
  platform::FileSystem& fs = platform::DefaultFileSystem();
  auto s = OpenSettingsFiles(fs, dir.path());
  // Next is enabled for any non-empty text.
  EXPECT_FALSE(cFirstRunWizard::NextEnabled(""));
  EXPECT_TRUE(cFirstRunWizard::NextEnabled("x"));

  // Two missing levels are refused with a caption and a text, and no Locations section is written.
  auto two_levels = cFirstRunWizard::Next(*s, dir.path() + "/new/deeper");
  EXPECT_FALSE(two_levels.ok);
  EXPECT_EQ(two_levels.error_text, "Invalid path! The entered path is not of a valid folder.");
  EXPECT_EQ(two_levels.error_caption, "Not a folder");
  EXPECT_FALSE(s->OptionsFile->SectionExists("Locations"));

  // One missing level is accepted with or without the trailing slash. The box shows the path with
  // the slash, and the Mail location is stored under it.
  auto with_slash = cFirstRunWizard::Next(*s, dir.path() + "/new/");
  ASSERT_TRUE(with_slash.ok);
  EXPECT_EQ(with_slash.box_text, dir.path() + "/new/");
  auto without = cFirstRunWizard::Next(*s, dir.path() + "/new");
  EXPECT_EQ(without.box_text, with_slash.box_text);
  EXPECT_EQ(s->OptionsFile->ReadString("Locations", "Mail"), dir.path() + "/new/Mail/");

  platform::AtomicWriteFile(fs, dir.path() + "/afile", "x");
  // A path that names an existing file is refused.
  EXPECT_FALSE(cFirstRunWizard::Next(*s, dir.path() + "/afile").ok);
}

}  // namespace
}  // namespace rp
