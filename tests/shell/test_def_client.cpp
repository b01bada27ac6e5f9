// Registration as the desktop's mail client, its start-up question, and the
// desktop entries both rest on.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "platform/MemFileSystem.h"
#include "shell/unitDefClientPrompt.h"
#include "shell/unitOptions.h"
#include "tests/support/RecordingDialogs.h"

namespace rp {
namespace {

// Each path is quoted by ExecArgument, joined with the arguments of an Exec line and split back.
// The path must come back unchanged, and ExecCommandAlone must drop the "%u" field code while
// keeping the other arguments.
TEST(DesktopEntry, ExecArgumentsSurviveQuotingAndReadBack) {
  // The paths carry spaces, quotes, shell characters, backslashes, a percent sign and an
  // ampersand, and each must survive the quoting.
  const std::vector<std::string> paths = {
      "/usr/bin/ravenpost",       "/home/ann/My Programs/ravenpost", "/opt/a\"b/ravenpost",
      "/opt/$HOME/`x`/ravenpost", "/opt/back\\slash/ravenpost",      "/opt/100%/ravenpost",
      "/opt/semi;colon&amp/rp",
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p);
    const std::string exec = ExecArgument(p) + " -NewMail %u";
    const auto args = SplitExecLine(exec);
    // ASSERT stops the checks for this path when splitting fails, because the next line
    // dereferences the result.
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, (std::vector<std::string>{p, "-NewMail", "%u"}));
    EXPECT_EQ(*ExecCommandAlone(exec), (std::vector<std::string>{p, "-NewMail"}));
  }
  // As the Desktop Entry rules spell it: the quoted form, then a key
  // file's backslash written twice.
  EXPECT_EQ(ExecArgument("/usr/bin/ravenpost"), "/usr/bin/ravenpost");
  // A path that needs quoting is wrapped in double quotes, and a plain one is left bare.
  EXPECT_EQ(ExecArgument("/a b/c"), "\"/a b/c\"");
  // An embedded quote gets a backslash inside the quotes, and that backslash is doubled again for
  // the key file, so the stored text has two backslashes before the quote.
  EXPECT_EQ(ExecArgument("/a\"b"), "\"/a\\\\\"b\"");
  // A backslash is first escaped to two, and each of those is doubled, so one backslash in the
  // path becomes four in the file.
  EXPECT_EQ(ExecArgument("/a\\b"), "\"/a\\\\\\\\b\"");
  // A percent sign is doubled so that it is not read as a field code.
  EXPECT_EQ(ExecArgument("/50%"), "\"/50%%\"");
  // An unclosed quote makes the split fail, and it returns nothing instead of a partial list.
  EXPECT_FALSE(SplitExecLine("\"/no/end -NewMail %u"));
  EXPECT_EQ(*ExecCommandAlone("firefox %u"), std::vector<std::string>{"firefox"});
}

// Keys are read only from the [Desktop Entry] group. Exec in an action group and Icon in a later
// group are ignored, CRLF line ends are accepted, and spaces around "=" are trimmed.
TEST(DesktopEntry, ValuesComeFromTheDesktopEntryGroupOnly) {
  const std::string text =
      "# comment\n[Desktop Action new]\nExec=other\n[Desktop Entry]\r\nName=Raven Post\r\n"
      "Exec = \"/usr/bin/ravenpost\" -NewMail %u\r\n[Other]\nIcon=x\n";
  EXPECT_EQ(*DesktopEntryValue(text, "Exec"), "\"/usr/bin/ravenpost\" -NewMail %u");
  EXPECT_EQ(*DesktopEntryValue(text, "Name"), "Raven Post");
  EXPECT_FALSE(DesktopEntryValue(text, "Icon"));
}

// A runner that answers xdg-mime as a desktop would: "default" records the
// entry in the user's list, "query default" names it (or the one the test
// set first).
class FakeXdgMime : public platform::ProgramRunner {
 public:
  // Each call is logged as the program plus its first argument. Any program other than xdg-mime,
  // or every call when available is false, fails with a not-found error.
  platform::ProgramResult Run(const std::string& program,
                              const std::vector<std::string>& args) override {
    calls.push_back(program + (args.empty() ? "" : " " + args[0]));
    platform::ProgramResult r;
    if (program != "xdg-mime" || !available) {
      r.error = program + ": program not found";
      return r;
    }
    // A "default" call with refuse set exits with code 4 and a message, as when the user's list
    // cannot be written; otherwise it stores the entry id args[1] under the MIME type args[2].
    if (args.size() == 3 && args[0] == "default") {
      if (refuse) {
        r.exit_code = 4;
        r.error = "xdg-mime: no writable mimeapps.list\n";
        return r;
      }
      defaults[args[2]] = args[1];
    } else if (args.size() == 3 && args[0] == "query") {
      // A query prints the stored entry id and a newline, or nothing when that type has no
      // default.
      r.out = defaults.count(args[2]) ? defaults[args[2]] + "\n" : "";
    }
    r.exit_code = 0;
    return r;
  }
  // Maps each MIME type to the entry id last made its default.
  std::map<std::string, std::string> defaults;
  // Log of every call, in order.
  std::vector<std::string> calls;
  bool available = true;
  bool refuse = false;
};

class XdgRegistryTest : public ::testing::Test {
 protected:
  // The user's data lives under /home/ann/.local/share/ and the system's under /usr/share/. Only
  // the home folder is created here, so Register has to make the applications folder itself.
  XdgRegistryTest() {
    dirs_.DataHome = "/home/ann/.local/share/";
    dirs_.DataDirs = {"/usr/share/"};
    dirs_.ConfigHome = "/home/ann/.config/";
    platform::CreateDirectories(fs_, "/home/ann");
  }
  // Builds a registry over the shared fake file system and runner; passing another exe path
  // simulates the program having moved or being installed elsewhere.
  cXdgMailClientRegistry Registry(const std::string& exe = kExe) {
    return cXdgMailClientRegistry(fs_, xdg_, dirs_, exe);
  }
  // The default executable path has a space, so its Exec line must be quoted.
  static constexpr const char* kExe = "/home/ann/My Apps/ravenpost";
  platform::MemFileSystem fs_;
  FakeXdgMime xdg_;
  cXdgDirs dirs_;
};

// Register writes the entry under the user's data folder with the quoted executable, LF-only line
// ends and the mailto scheme MIME type. It then has xdg-mime make that entry the default. A path
// without spaces appears unquoted in EntryText.
TEST_F(XdgRegistryTest, RegisterWritesTheUsersEntryAndMakesItTheDefault) {
  auto reg = Registry();
  EXPECT_FALSE(reg.IsDefault());
  reg.Register();
  EXPECT_EQ(reg.EntryPath(), "/home/ann/.local/share/applications/ravenpost.desktop");
  const std::string text = platform::ReadFile(fs_, reg.EntryPath());
  EXPECT_EQ(*DesktopEntryValue(text, "Exec"), "\"/home/ann/My Apps/ravenpost\" -NewMail %u");
  EXPECT_EQ(cXdgMailClientRegistry(fs_, xdg_, dirs_, "/usr/bin/ravenpost")
                    .EntryText()
                    .find("\nExec=/usr/bin/ravenpost -NewMail %u\n") != std::string::npos,
            true);
  EXPECT_EQ(*DesktopEntryValue(text, "MimeType"), "x-scheme-handler/mailto;");
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(xdg_.defaults[kMailtoType], "ravenpost.desktop");
  EXPECT_TRUE(reg.IsDefault());
  // Nothing outside the user's own data folder.
  EXPECT_FALSE(fs_.Exists("/usr/share/applications"));
}

// IsDefault needs xdg-mime to name this program's entry id, and the entry found for that id must
// start this executable. That entry is the user's, or the system copy under DataDirs when the
// user's is gone.
TEST_F(XdgRegistryTest, IsDefaultOnlyWhenTheDefaultEntryStartsThisProgram) {
  Registry().Register();
  // The program moved: the entry still names the old path.
  EXPECT_FALSE(Registry("/opt/raven/ravenpost").IsDefault());
  // Another client is the default.
  xdg_.defaults[kMailtoType] = "thunderbird.desktop";
  EXPECT_FALSE(Registry().IsDefault());
  // Our id, but only the installed system entry, naming another program.
  xdg_.defaults[kMailtoType] = "ravenpost.desktop";
  // Removing the user's entry leaves only the system copy to be read.
  fs_.Remove(Registry().EntryPath());
  platform::CreateDirectories(fs_, "/usr/share/applications");
  platform::AtomicWriteFile(fs_, "/usr/share/applications/ravenpost.desktop",
                            "[Desktop Entry]\nExec=/usr/bin/ravenpost -NewMail %u\n");
  EXPECT_FALSE(Registry().IsDefault());
  EXPECT_TRUE(Registry("/usr/bin/ravenpost").IsDefault());
}

// Register throws std::runtime_error carrying xdg-mime's message when it refuses. It also throws
// when xdg-mime cannot be run and when the applications folder cannot be created.
TEST_F(XdgRegistryTest, AFailureSaysWhy) {
  xdg_.refuse = true;
  try {
    Registry().Register();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("no writable mimeapps.list"), std::string::npos)
        << e.what();
  }
  xdg_.refuse = false;
  xdg_.available = false;
  EXPECT_THROW(Registry().Register(), std::runtime_error);
  // With xdg-mime unavailable, IsDefault answers false instead of throwing.
  EXPECT_FALSE(Registry().IsDefault());
  // The data folder cannot be made: a file stands in its way.
  fs_.Remove(Registry().EntryPath());
  fs_.RemoveDirectory("/home/ann/.local/share/applications");
  // A plain file at the applications path blocks creating that folder, so writing the entry fails.
  platform::AtomicWriteFile(fs_, "/home/ann/.local/share/applications", "x");
  xdg_.available = true;
  EXPECT_THROW(Registry().Register(), std::runtime_error);
}

// Stands in for the registry: it counts Register calls and throws the set message when fail is not
// empty.
class FakeRegistry : public IMailClientRegistry {
 public:
  bool IsDefault() override { return is_default; }
  void Register() override {
    ++registered;
    if (!fail.empty()) throw std::runtime_error(fail);
  }
  bool is_default = false;
  int registered = 0;
  std::string fail;
};

// Stands in for the question dialog: it counts calls, keeps the texts it was shown, sets the
// don't-ask flag from check_box and returns yes as the answer.
class FakePrompt : public IDefClientPromptView {
 public:
  bool Ask(const cDefClientPromptTexts& t, bool* dont_ask) override {
    ++asked;
    texts = t;
    *dont_ask = check_box;
    return yes;
  }
  bool yes = false;
  bool check_box = false;
  int asked = 0;
  cDefClientPromptTexts texts;
};

// Each row gives the registry state, the user's answer and box, and an optional registration
// error. It expects the outcome, whether the question was asked, whether Register ran, the
// VerifyDefClient option afterwards and whether an error box appeared.
TEST(DefClientCheck, QuestionAnswersAndTheDontAskBox) {
  struct Row {
    const char* name;
    bool is_default, yes, box;
    std::string fail;
    TDefClientOutcome outcome;
    bool asked, registered, verify_after, error_box;
  };
  using O = TDefClientOutcome;
  // When the program is already the default, no question is asked even with yes and the box set.
  // Ticking the box turns VerifyDefClient off whatever the answer. A failed registration returns
  // kFailed and shows one error dialog that contains the failure text.
  const Row rows[] = {
      {"registered already: no question", true, true, true, "", O::kAlreadyDefault, false, false,
       true, false},
      {"No", false, false, false, "", O::kDeclined, true, false, true, false},
      {"No, don't ask again", false, false, true, "", O::kDeclined, true, false, false, false},
      {"Yes", false, true, false, "", O::kRegistered, true, true, true, false},
      {"Yes, don't ask again", false, true, true, "", O::kRegistered, true, true, false, false},
      {"Yes, but it fails", false, true, false, "xdg-mime is missing", O::kFailed, true, true, true,
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row gets a fresh file system and options file, so no option written by one row leaks
    // into the next.
    platform::MemFileSystem fs;
    platform::IniFile options(fs, "/DA3_Options.ini");
    FakeRegistry reg;
    reg.is_default = r.is_default;
    reg.fail = r.fail;
    FakePrompt prompt;
    prompt.yes = r.yes;
    prompt.check_box = r.box;
    test::RecordingDialogs dialogs;
    EXPECT_EQ(CheckDefaultMailClient(options, reg, prompt, dialogs), r.outcome);
    EXPECT_EQ(prompt.asked, r.asked ? 1 : 0);
    EXPECT_EQ(reg.registered, r.registered ? 1 : 0);
    // VerifyDefClient reads as true when it was never written, as the rows without the box show.
    EXPECT_EQ(ReadOption(options, opt::VerifyDefClient), r.verify_after);
    // "No" with the box writes that key and nothing else.
    if (!r.box) {
      // Without the box no option is saved, so the options file is never created.
      EXPECT_FALSE(fs.Exists("/DA3_Options.ini"));
    }
    // ASSERT guards the index into shown below.
    ASSERT_EQ(dialogs.shown.size(), r.error_box ? 1u : 0u);
    if (r.error_box) {
      EXPECT_NE(dialogs.shown[0].text.find(r.fail), std::string::npos);
    }
  }
}

TEST(DefClientCheck, TheQuestionsTexts) {
  const auto& t = DefClientPromptTexts();
  EXPECT_EQ(t.Caption, "Raven Post");
  EXPECT_EQ(t.Text,
            "Raven Post is currently not your default Mail Client. Would you like to register it "
            "as the default one?");
  EXPECT_EQ(t.DontAsk, "&Dont ask me this again");
  EXPECT_EQ(t.Yes, "&Yes");
  EXPECT_EQ(t.No, "&No");
}

}  // namespace
}  // namespace rp
