// ravenpost-cli search and search-index, run as a user's script would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "shell/unitDialogs.h"
#include "shell/unitUtils.h"
#include "store/QDB.h"
#include "store/unitCRV3Message.h"
#include "store/unitFindMessage.h"
#include "store/unitQDBDataModule.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

// Fixture that builds a mail tree in a temporary folder and runs the CLI binary against a home
// whose settings point at it. Each test gets its own copy, so tests never see each other's
// mailboxes or index. The expected rows show which files are searched: the lowercase "skip.fld"
// folder is not, while "Old.RVM" with an uppercase extension is.
class CliSearch : public ::testing::Test {
 protected:
  // The mail path ends in "/" so that file names can be appended directly, and nested ".FLD"
  // folders give the "Jobs/Deep/Old" path seen in the results.
  CliSearch() {
    mail = dir.path() + "/mail/";
    home = dir.path() + "/home";
    cache = dir.path() + "/cache";
    auto& fs = platform::DefaultFileSystem();
    platform::CreateDirectories(fs, mail + "Jobs.FLD/Deep.FLD");
    platform::CreateDirectories(fs, mail + "skip.fld");
    platform::CreateDirectories(fs, home);
    // The index goes into the test's own cache folder.
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    // The settings file uses CRLF line ends, and its Mail entry is the only link between the CLI's
    // home and this mail tree.
    test::WriteFileBytes(home + "/DA3_Options.ini", "[Locations]\r\nMail=" + mail + "\r\n");
    // Keys are inserted out of order on purpose: the expected output lists "DA3Message_10" before
    // "DA3Message_2" because rows sort as strings ('1' < '2'), not as numbers. Bob matches only
    // through his From address, and Cy matches only through the body's "BUDGET\tis".
    Fill("Inbox.rvm", {{"DA3Message_2", Msg("Budget for May", "Ann <ann@example.org>", "hi")},
                       {"DA3Message_10", Msg("lunch", "Bob <bob@budget.example>", "x")},
                       {"DA3Message_3", Msg("other", "Cy <cy@example.org>", "the BUDGET\tis")}});
    // The key "DA3Message_1" is reused across mailboxes, so a row is identified only by the
    // mailbox name and the key together.
    Fill("Jobs.FLD/Work.rvm", {{"DA3Message_1", Msg("budget work", "Ann <ann@example.org>", "")}});
    Fill("Jobs.FLD/Deep.FLD/Old.RVM", {{"DA3Message_7", Msg("old budget", "Di <di@x.org>", "")}});
    Fill("skip.fld/Hidden.rvm", {{"DA3Message_1", Msg("budget hidden", "Ed <e@x.org>", "")}});
    // Vault is the only protected mailbox. "pw" holds its password and "badpw" does not; both end
    // in a newline, which the CLI must accept.
    Fill("Vault.rvm", {{"DA3Message_1", Msg("budget vault", "Fay <f@x.org>", "")}}, "s3cret");
    test::WriteFileBytes(dir.path() + "/pw", "s3cret\n");
    test::WriteFileBytes(dir.path() + "/badpw", "nope\n");
  }
  // Clearing the variable keeps later tests in the same process from writing into a folder that
  // has already been removed.
  ~CliSearch() override { unsetenv("XDG_CACHE_HOME"); }
  // Every run gets "--home" first, so the CLI reads this fixture's settings. RP_CLI is the path of
  // the binary under test.
  test::ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", home});
    return test::RunProcess(RP_CLI, args);
  }
  // The message is reset with the current time and then given a fixed Date, so every expected row
  // shows "2026-03-04 05:06:07". The body is a single line.
  static cDA3Message Msg(const std::string& subject, const std::string& from,
                         const std::string& body) {
    cDA3Message m;
    ResetMessage(m, platform::Now(platform::SystemClock()));
    m.Subject = subject;
    m.From = from;
    m.Date = platform::EncodeDateTime({2026, 3, 4, 5, 6, 7, 0});
    m.Body = {body};
    return m;
  }
  // The mailbox file is created or reopened through the store, each message is added under its
  // key, the file is protected when a password is given, and the store is then pointed at no file.
  void Fill(const std::string& file, const std::vector<std::pair<std::string, cDA3Message>>& msgs,
            const std::string& password = "") {
    TQDB e(platform::DefaultFileSystem(), platform::WorkFolder(home + "/"));
    e.SetFileName(mail + file);
    for (const auto& [k, m] : msgs) e.AddItem(MessageToStream(m, platform::SystemClock()), k);
    if (!password.empty()) e.SetPassword(password);
    e.SetFileName("");
  }
  test::TempDir dir;
  std::string mail, home, cache;
};

// Rows for a search over subject, from and body: the mailbox path with ".FLD" dropped, then key,
// date, From and Subject, separated by TABs and sorted by mailbox and then key. Vault is missing
// because no password is given, and Hidden is missing because its folder is not searched.
constexpr const char* kAllFields =
    "Inbox\tDA3Message_10\t2026-03-04 05:06:07\tBob <bob@budget.example>\tlunch\n"
    "Inbox\tDA3Message_2\t2026-03-04 05:06:07\tAnn <ann@example.org>\tBudget for May\n"
    "Inbox\tDA3Message_3\t2026-03-04 05:06:07\tCy <cy@example.org>\tother\n"
    "Jobs/Deep/Old\tDA3Message_7\t2026-03-04 05:06:07\tDi <di@x.org>\told budget\n"
    "Jobs/Work\tDA3Message_1\t2026-03-04 05:06:07\tAnn <ann@example.org>\tbudget work\n";

// The index must never change the answer. The rows must match without an index, while it is built,
// once it is built, after a mailbox changes, after a drop and after a rebuild.
TEST_F(CliSearch, SameRowsWithAndWithoutTheIndexAndAfterDroppingIt) {
  const std::vector<std::string> all = {"search", "budget", "--subject", "--from", "--body"};
  auto plain = Cli({"search", "budget", "--subject", "--from", "--body", "--no-index"});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_EQ(plain.out, kAllFields);
  EXPECT_EQ(plain.err, "skipped: Vault\n");
  // "--no-index" must not create the index folder at all.
  EXPECT_FALSE(platform::DefaultFileSystem().IsDirectory(cache + "/ravenpost"));
  // Round 0 builds the index and round 1 reads from it.
  for (int round = 0; round < 2; ++round) {  // building, then built
    auto r = Cli(all);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, kAllFields) << round;
  }
  auto st = Cli({"search-index", "status"});
  ASSERT_EQ(st.exit_code, 0) << st.err;
  // Only the text before "bytes:" is compared, because the index size varies. The counts are 3
  // mailboxes (Inbox, Work, Old) and 5 messages; Vault is not counted.
  EXPECT_EQ(st.out.substr(0, st.out.find("bytes:")), "mailboxes: 3\nmessages: 5\nstale: 0\n");
  // Adding a message to Work.rvm after the index was built makes that one mailbox stale.
  Fill("Jobs.FLD/Work.rvm", {{"DA3Message_9", Msg("budget again", "Gil <g@x.org>", "")}});
  EXPECT_NE(Cli({"search-index", "status"}).out.find("stale: 1\n"), std::string::npos);
  auto changed = Cli(all);
  EXPECT_NE(changed.out.find("Jobs/Work\tDA3Message_9\t"), std::string::npos);
  EXPECT_EQ(changed.out,
            Cli({"search", "budget", "--subject", "--from", "--body", "--no-index"}).out);
  auto drop = Cli({"search-index", "drop"});
  EXPECT_EQ(drop.exit_code, 0);
  EXPECT_EQ(drop.out, "");
  // After a drop, every counter, including bytes, reads zero.
  EXPECT_EQ(Cli({"search-index", "status"}).out, "mailboxes: 0\nmessages: 0\nstale: 0\nbytes: 0\n");
  EXPECT_EQ(Cli(all).out, changed.out);
  auto rebuild = Cli({"search-index", "rebuild"});
  EXPECT_EQ(rebuild.exit_code, 0) << rebuild.err;
  EXPECT_EQ(rebuild.out, "");
  EXPECT_EQ(Cli(all).out, changed.out);
}

// Each case runs without an index, so only the search options decide the rows.
TEST_F(CliSearch, FieldsCaseAndStartFolder) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      // No field given: the subject, as the window starts.
      {{"budget"},
       "Inbox\tDA3Message_2\t2026-03-04 05:06:07\tAnn <ann@example.org>\tBudget for May\n"
       "Jobs/Deep/Old\tDA3Message_7\t2026-03-04 05:06:07\tDi <di@x.org>\told budget\n"
       "Jobs/Work\tDA3Message_1\t2026-03-04 05:06:07\tAnn <ann@example.org>\tbudget work\n"},
      {{"Budget", "--case"},
       "Inbox\tDA3Message_2\t2026-03-04 05:06:07\tAnn <ann@example.org>\tBudget for May\n"},
      {{"<ann@", "--from", "--in", "Inbox"},
       "Inbox\tDA3Message_2\t2026-03-04 05:06:07\tAnn <ann@example.org>\tBudget for May\n"},
      {{"budget", "--in", "Jobs/Deep/"},
       "Jobs/Deep/Old\tDA3Message_7\t2026-03-04 05:06:07\tDi <di@x.org>\told budget\n"},
      // A TAB in the text is searched as it is.
      {{"BUDGET\tis", "--body", "--case"},
       "Inbox\tDA3Message_3\t2026-03-04 05:06:07\tCy <cy@example.org>\tother\n"},
      {{"budget\tis", "--body", "--case"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"search"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // "--no-index" goes last, after each case's own options.
    args.push_back("--no-index");
    auto r = Cli(args);
    // The first argument is streamed so that a failing case can be identified.
    EXPECT_EQ(r.exit_code, 0) << c.args[0] << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0];
  }
}

// With the right password file, Vault's match is listed and stderr stays empty. With a wrong one,
// Vault is skipped with a notice, but the exit status is still 0.
TEST_F(CliSearch, ProtectedMailboxTakesThePasswordFileWhenItFits) {
  auto right = Cli({"search", "vault", "--password-file", dir.path() + "/pw"});
  EXPECT_EQ(right.exit_code, 0);
  EXPECT_EQ(right.out, "Vault\tDA3Message_1\t2026-03-04 05:06:07\tFay <f@x.org>\tbudget vault\n");
  EXPECT_EQ(right.err, "");
  auto wrong = Cli({"search", "vault", "--password-file", dir.path() + "/badpw"});
  EXPECT_EQ(wrong.exit_code, 0);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err, "skipped: Vault\n");
  // Its text never reaches the cache.
  auto& fs = platform::DefaultFileSystem();
  const std::string folder = cache + "/ravenpost";
  // These runs used the index, so the cache folder must exist for the check below to mean
  // anything.
  ASSERT_TRUE(fs.IsDirectory(folder));
  // Each file one level under each entry of the cache folder is read, and none may contain the
  // name Vault.
  for (const auto& sub : fs.ListDirectory(folder))
    for (const auto& e : fs.ListDirectory(folder + "/" + sub.name))
      EXPECT_EQ(test::ReadFileBytes(folder + "/" + sub.name + "/" + e.name).find("Vault"),
                std::string::npos);
}

// Exit statuses: 2 when the "--in" target does not exist, 0 when nothing matches, 64 for usage
// errors and 1 for failures.
TEST_F(CliSearch, ExitCodes) {
  EXPECT_EQ(Cli({"search", "x", "--in", "Nowhere"}).exit_code, 2);
  EXPECT_EQ(Cli({"search", "x", "--in", "Nowhere/"}).exit_code, 2);
  // A trailing "/" asks for a folder, so "Inbox/" is not found even though an Inbox mailbox
  // exists.
  EXPECT_EQ(Cli({"search", "x", "--in", "Inbox/"}).exit_code, 2);  // a mailbox, not a folder
  EXPECT_EQ(Cli({"search", "nothing-like-it"}).exit_code, 0);
  EXPECT_EQ(Cli({"search"}).exit_code, 64);
  EXPECT_EQ(Cli({"search", "a", "b"}).exit_code, 64);
  EXPECT_EQ(Cli({"search", ""}).exit_code, 64);
  EXPECT_EQ(Cli({"search", "a", "--bogus"}).exit_code, 64);
  EXPECT_EQ(Cli({"search-index"}).exit_code, 64);
  EXPECT_EQ(Cli({"search-index", "compact"}).exit_code, 64);
  auto missing_pw = Cli({"search", "x", "--password-file", dir.path() + "/none"});
  EXPECT_EQ(missing_pw.exit_code, 1);
  EXPECT_FALSE(missing_pw.err.empty());
  // The settings are rewritten to point Mail at a folder that was never created.
  test::WriteFileBytes(home + "/DA3_Options.ini",
                       "[Locations]\r\nMail=" + dir.path() + "/gone/\r\n");
  auto no_folder = Cli({"search-index", "status"});
  EXPECT_EQ(no_folder.exit_code, 1);
  EXPECT_NE(no_folder.err.find("does not exist"), std::string::npos);
}

// The find window's logic over the same mail folder: its rows as
// "MAILBOX<TAB>KEY", sorted.
struct QuietDialogs : IDialogs {
  // Every message box is answered OK without being shown.
  MsgResult MessageBox(const std::string&, const std::string&, MsgIcon, MsgButtons) override {
    return MsgResult::kOk;
  }
};
// The view ignores every call; the rows are read from the logic's Rows() instead.
struct RowsView : IFindMessageView {
  void SetCaption(const std::string&) override {}
  void EnableBeginSearch(bool) override {}
  void ClearResults() override {}
  void InsertResult(int, const cFindResultRow&) override {}
  void ShowResults(const std::vector<cFindResultRow>&) override {}
  void CloseWindow() override {}
};

// The GUI's find logic runs in-process over the same home, and its rows are compared with the
// CLI's, both with and without the index.
TEST_F(CliSearch, SameRowsAsTheFindWindow) {
  auto& fs = platform::DefaultFileSystem();
  // Locations must be resolved before MailFolder is read to build the tree.
  auto settings = OpenSettingsFiles(fs, home + "/");
  ResolveLocations(*settings);
  cMailTree tree(fs, settings->MailFolder, platform::WorkFolder(home + "/"));
  tree.BuildMailTree(false);
  QuietDialogs dialogs;
  TQDBDataModule dm(*settings, platform::SystemClock(), tree, dialogs, nullptr);
  platform::SimpleEventLoop pump;
  RowsView view;
  cFindMessageLogic window(tree, dm, pump, view);
  // The window gets Vault's password from this callback, just as the CLI gets it from the "pw"
  // file, so both sides include Vault.
  window.AskPassword = [](const std::string&, std::string& pw) {
    pw = "s3cret";
    return true;
  };
  // Only author and body are switched on here; subject is expected to be searched by default,
  // matching the CLI's "--subject".
  window.SetCriteria("budget");
  window.SetInAuthor(true);
  window.SetInBody(true);
  window.BeginSearch();
  std::vector<std::string> rows;
  for (const auto& r : window.Rows()) {
    // The window's full path is turned into the CLI's name. For example, mail +
    // "Jobs.FLD/Deep.FLD/Old.RVM" becomes "Jobs.FLD/Deep.FLD/Old.RVM", then "Jobs/Deep/Old.RVM"
    // after each ".FLD" is erased (the "/" stays), and finally "Jobs/Deep/Old" once the last 4
    // characters are dropped.
    std::string name = r.Path.substr(mail.size());
    for (size_t at; (at = name.find(".FLD/")) != std::string::npos;) name.erase(at, 4);
    name.resize(name.size() - 4);
    rows.push_back(name + "\t" + r.Key);
  }
  std::sort(rows.begin(), rows.end());
  // An empty result would make the comparison below pass without checking anything.
  ASSERT_FALSE(rows.empty());
  // The empty string is the indexed run; it adds no option.
  for (const char* index : {"", "--no-index"}) {
    std::vector<std::string> args = {"search", "budget",          "--subject",       "--from",
                                     "--body", "--password-file", dir.path() + "/pw"};
    if (*index) args.push_back(index);
    auto r = Cli(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> cli;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
      cli.push_back(line.substr(0, line.find('\t', line.find('\t') + 1)));
    // Both sides are sorted, so the test does not depend on the order the window finds rows in.
    std::sort(cli.begin(), cli.end());
    EXPECT_EQ(cli, rows) << index;
  }
}

}  // namespace
}  // namespace rp
