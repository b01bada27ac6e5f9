// The help texts: the program's, and each command's "COMMAND --help". The
// manual page is made from them, so they must name every command and
// describe every option a command's forms show.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

// Runs without --home, so help output cannot depend on any home's contents.
test::ProcessResult Cli(const std::vector<std::string>& args) {
  return test::RunProcess(RP_CLI, args);
}

// The lines of a "Heading:" list, up to the next blank line.
std::vector<std::string> Section(const std::string& help, const std::string& heading) {
  // The heading line itself is not collected. A missing heading gives an empty list, and a section
  // with no blank line after it runs to the end of the text.
  std::vector<std::string> lines;
  bool in = false;
  for (const std::string& line : SplitLines(help)) {
    if (line == heading)
      in = true;
    else if (in && line.empty())
      break;
    else if (in)
      lines.push_back(line);
  }
  return lines;
}

// The first word of each form in "Commands:", each once.
std::vector<std::string> CommandNames(const std::string& help) {
  std::vector<std::string> names;
  for (const std::string& line : Section(help, "Commands:")) {
    // A form starts with exactly two spaces, and a line with three or more continues the previous
    // form. Example: "  mark MAILBOX KEY..." yields "mark". If a form has no space, npos makes
    // substr take the rest of the line.
    if (!StartsWith(line, "  ") || StartsWith(line, "   ")) continue;  // a wrapped form goes on
    const std::string name = line.substr(2, line.find(' ', 2) - 2);
    // Only repeats in a row are merged, so each command must list all its forms together.
    if (names.empty() || names.back() != name) names.push_back(name);
  }
  return names;
}

TEST(CliHelp, TheProgramsHelpListsCommandsExitStatusesAndFiles) {
  auto r = Cli({"--help"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(StartsWith(r.out, "usage: ravenpost-cli [--home DIR] COMMAND [ARGUMENT...]\n"));
  const auto names = CommandNames(r.out);
  for (const char* name :
       {"config", "account", "rules", "parse", "tree",   "ls",    "show",     "mkbox",
        "mkdir",  "mv",      "cp",    "rm",    "mark",   "empty", "compress", "recover",
        "rename", "fetch",   "send",  "queue", "import", "qdb"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  const auto exits = Section(r.out, "Exit status:");
  ASSERT_EQ(exits.size(), 5u) << r.out;  // the 2 wraps onto a second line
  // The leading two spaces and trailing space keep "  2 " from matching another number that starts
  // with 2.
  for (const char* code : {"  0 ", "  1 ", "  2 ", "  64 "})
    EXPECT_TRUE(std::any_of(exits.begin(), exits.end(), [&](auto& l) {
      return StartsWith(l, code);
    })) << code;
  std::string files;
  for (const auto& l : Section(r.out, "Files:")) files += l + "\n";
  for (const char* file :
       {"DA3_Options.ini", "DA3_Accounts.ini", "popUIDL.dat", "ravenpost.lock", "work/"})
    EXPECT_NE(files.find(file), std::string::npos) << file;
  // Every line fits in 79 columns.
  for (const std::string& line : SplitLines(r.out)) EXPECT_LE(line.size(), 79u) << line;
}

// Every command: "COMMAND --help" exits 0 with its forms first, and every
// option that its forms show is described under "Options:".
TEST(CliHelp, EachCommandDescribesItsFormsAndEveryOption) {
  const auto names = CommandNames(Cli({"--help"}).out);
  // Guards against a parse that finds no commands and would make the loop below pass without
  // checking anything.
  ASSERT_GT(names.size(), 20u);
  const std::regex option("--[a-z0-9-]+");
  for (const std::string& name : names) {
    auto r = Cli({name, "--help"});
    ASSERT_EQ(r.exit_code, 0) << name << ": " << r.err;
    const std::string first = "usage: ravenpost-cli [--home DIR] " + name;
    EXPECT_TRUE(StartsWith(r.out, first + " ") || StartsWith(r.out, first + "\n")) << r.out;
    std::string forms, options;
    bool in_forms = true;
    // Lines before the first blank line are the forms, and all later lines count as options text.
    for (const std::string& line : SplitLines(r.out)) {
      if (line.empty()) in_forms = false;
      (in_forms ? forms : options) += line + "\n";
    }
    std::string described;
    for (const auto& l : Section(r.out, "Options:")) described += l + "\n";
    std::set<std::string> shown;
    // --home is left out because every usage line carries it in the program prefix.
    for (std::sregex_iterator it(forms.begin(), forms.end(), option), end; it != end; ++it)
      if (it->str() != "--home") shown.insert(it->str());
    for (const std::string& o : shown) {
      // The option must start a line indented two spaces, possibly after one token such as "-p, ",
      // and be followed by a space or comma. Example: "  -p, --password-file FILE" matches
      // "--password-file".
      EXPECT_TRUE(std::regex_search(described, std::regex("(^|\\n)  (\\S+ )?" + o + "[ ,]")))
          << name << " does not describe " << o << ":\n"
          << r.out;
    }
    // The options text must hold something other than blank lines.
    EXPECT_NE(options.find_first_not_of('\n'), std::string::npos)
        << name << " says nothing beyond its forms";
    for (const std::string& line : SplitLines(r.out))
      EXPECT_LE(line.size(), 79u) << name << ": " << line;
  }
}

// The home does not exist yet, so any file a help run created there would show up in the last
// check.
TEST(CliHelp, ACommandsHelpTakesNoLockAndTouchesNothing) {
  test::TempDir dir;
  const std::string home = dir.file("not-yet");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--home", home, "mkbox", "--help"},
                                             {"--home", home, "account", "add", "--help"},
                                             {"--home", home, "qdb", "pack", "-h"},
                                             {"--home", home, "rename", "--help"}}) {
    auto r = Cli(args);
    EXPECT_EQ(r.exit_code, 0) << args[2];
    // args[2] is the command word after the --home pair.
    EXPECT_TRUE(StartsWith(r.out, "usage: ravenpost-cli [--home DIR] " + args[2] + " ")) << r.out;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_FALSE(platform::DefaultFileSystem().Exists(home));
}

TEST(CliHelp, AnUnknownCommandPointsAtTheHelp) {
  auto r = Cli({"frobnicate"});
  EXPECT_EQ(r.exit_code, 64);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "ravenpost-cli: unknown command 'frobnicate'; \"ravenpost-cli --help\" lists the "
            "commands\n");
  // With no command at all, the usage goes to stderr.
  auto none = Cli({});
  EXPECT_EQ(none.exit_code, 64);
  EXPECT_TRUE(StartsWith(none.err, "usage: ravenpost-cli")) << none.err;
}

}  // namespace
}  // namespace rp
