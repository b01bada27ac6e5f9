// Message search: which messages match, which mailboxes a walk reads and
// how, and the search index giving exactly the results of a plain scan.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/MemFileSystem.h"
#include "store/unitMessageSearch.h"
#include "store/unitSearchIndex.h"
#include "test_datamodule_support.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

using test::kHome;
using test::kMail;
using test::SampleMessage;

// --- Matching ----------------------------------------------------------------

struct MatchCase {
  const char* name;
  const char* criteria;
  // The Cases test copies these flags one to one into CaseSensitive, InSubject, InAuthor and
  // InBody; expected is what MessageMatches must return for that mix.
  bool case_sensitive, subject, author, body;
  bool expected;
};

// One fixed message whose subject mixes case, whose author carries an angle-bracket address and
// whose body holds non-ASCII letters, so each case can probe one matching rule.
cDA3Message Sample() {
  cDA3Message m;
  ResetMessage(m, platform::Now(platform::SystemClock()));
  m.Subject = "Quarterly REPORT";
  m.From = "Ann Example <ann@example.org>";
  // The body lines are searched as one text joined by CR LF: "team,\r\nthe" matches but
  // "team,\nthe" does not.
  m.Body = {"Dear team,", "the numbers für Q3", "Élan is the word"};
  return m;
}

TEST(SearchMatchTest, Cases) {
  const MatchCase cases[] = {
      {"subject only", "report", false, true, false, false, true},
      {"subject not in body", "numbers", false, true, false, false, false},
      {"author with address in angle brackets", "<ann@example.org>", false, false, true, false,
       true},
      {"author unchecked", "ann@", false, true, false, false, false},
      {"body only, subject and body checked", "numbers", false, true, false, true, true},
      {"capitals found case-insensitively", "quarterly report", false, true, false, false, true},
      {"capitals missed case-sensitively", "quarterly", true, true, false, false, false},
      {"case-sensitive exact", "REPORT", true, true, false, false, true},
      {"accented letters not folded", "élan", false, false, false, true, false},
      {"accented letter as stored", "Élan", false, false, false, true, true},
      {"non-ASCII byte kept", "FÜR", false, false, false, true, false},
      {"criteria across a line break", "team,\r\nthe", false, false, false, true, true},
      {"line break is CR LF", "team,\nthe", false, false, false, true, false},
      {"one character", "Q", false, false, false, true, true},
      {"one character missing", "z", false, true, true, false, false},
      {"two characters", "3\r", false, false, false, true, true},
      {"no field checked", "report", false, false, false, false, false},
  };
  // Built once and shared by every case; each case starts from default settings and sets all five
  // fields, so no case depends on the defaults.
  const cDA3Message m = Sample();
  for (const auto& c : cases) {
    cSearchSettings s;
    s.Criteria = c.criteria;
    s.CaseSensitive = c.case_sensitive;
    s.InSubject = c.subject;
    s.InAuthor = c.author;
    s.InBody = c.body;
    // The case name is streamed into the failure message so a failing row can be told apart from
    // the others.
    EXPECT_EQ(MessageMatches(m, s), c.expected) << c.name;
  }
}

TEST(SearchMatchTest, BeginsOnlyWithCriteriaAndAField) {
  // Ready needs a non-empty Criteria and at least one In* flag; each step below changes one of the
  // two and flips the answer.
  cSearchSettings s;
  EXPECT_FALSE(s.Ready());
  s.Criteria = "x";
  EXPECT_TRUE(s.Ready());  // "Subject" is checked at start
  s.InSubject = false;
  EXPECT_FALSE(s.Ready());
  s.InBody = true;
  EXPECT_TRUE(s.Ready());
}

// --- Walking a tree ----------------------------------------------------------

class SearchWalkTest : public ::testing::Test {
 protected:
  // The tree holds mailboxes in upper and lower case, a nested .FLD chain, a lower-case x.fld
  // folder and a .txt file; every subject contains "budget", so the hit set shows exactly which
  // files the walk read.
  SearchWalkTest() {
    platform::CreateDirectories(mem, std::string(kMail));
    platform::CreateDirectories(mem, std::string(kMail) + "Jobs.FLD/Deep.FLD");
    platform::CreateDirectories(mem, std::string(kMail) + "x.fld");
    Put("Inbox.rvm", "DA3Message_1", "budget inbox");
    Put("Loud.RVM", "DA3Message_1", "budget capitals");
    Put("x.fld/Hidden.rvm", "DA3Message_1", "budget hidden");
    Put("Jobs.FLD/Work.rvm", "DA3Message_1", "budget work");
    Put("Jobs.FLD/Deep.FLD/Old.rvm", "DA3Message_1", "budget old");
    Put("Notes.txt", "DA3Message_1", "budget text");
    // Secret.rvm is protected with "pw" while the fixture password starts empty, so a root walk
    // has to skip it.
    test::WriteMailbox(mem, std::string(kMail) + "Secret.rvm",
                       {{"DA3Message_1", SampleMessage("budget secret")}}, "pw");
    // Counts every request; returning false when no password is set is the fixture's way of
    // declining.
    search.Password = [this](const std::string&, std::string& pw) {
      asked++;
      if (password.empty()) return false;
      pw = password;
      return true;
    };
    // Each hit is recorded as its path relative to kMail plus the subject, e.g. "Jobs.FLD/Work.rvm
    // budget work".
    search.OnHit = [this](const cSearchHit& h) { hits.push_back(Rel(h.Path) + " " + h.Subject); };
    settings.Criteria = "budget";
  }
  void Put(const std::string& rel, const std::string& key, const std::string& subject) {
    test::WriteMailbox(mem, kMail + rel, {{key, SampleMessage(subject)}});
  }
  // Cuts the first kMail-length characters without checking them, so p must begin with kMail.
  static std::string Rel(const std::string& p) { return p.substr(std::string(kMail).size()); }
  // A set, because the walk's order is not part of what these tests check.
  std::set<std::string> Hits() const { return {hits.begin(), hits.end()}; }

  platform::MemFileSystem mem;
  // The work folder sits under kHome; the read-only test requires it to stay missing or empty
  // after a search.
  cMessageSearch search{mem, std::string(kHome) + "work"};
  cSearchSettings settings;
  std::vector<std::string> hits;
  std::string password;
  int asked = 0;
};

TEST_F(SearchWalkTest, RootWalksEveryFolderAndOnlyMailboxFilesAndFldFolders) {
  // SearchFolder returns the paths it skipped; only Secret.rvm is expected, after exactly one
  // password request.
  const auto skipped = search.SearchFolder(kMail, settings);
  EXPECT_EQ(Hits(), (std::set<std::string>{"Inbox.rvm budget inbox", "Loud.RVM budget capitals",
                                           "Jobs.FLD/Work.rvm budget work",
                                           "Jobs.FLD/Deep.FLD/Old.rvm budget old"}));
  EXPECT_EQ(skipped, std::vector<std::string>{std::string(kMail) + "Secret.rvm"});
  EXPECT_EQ(asked, 1);
}

TEST_F(SearchWalkTest, ASubfolderIsSearchedWithItsSubfolders) {
  // A subfolder path ends in "/" and takes in Deep.FLD below it, but nothing outside Jobs.FLD.
  search.SearchFolder(std::string(kMail) + "Jobs.FLD/", settings);
  EXPECT_EQ(Hits(), (std::set<std::string>{"Jobs.FLD/Work.rvm budget work",
                                           "Jobs.FLD/Deep.FLD/Old.rvm budget old"}));
}

TEST_F(SearchWalkTest, ProtectedMailboxIsSearchedWithTheRightPasswordAndSkippedWithAWrongOne) {
  const std::string secret = std::string(kMail) + "Secret.rvm";
  password = "pw";
  // kNone means the mailbox was read; a wrong password and a declined request both give kPassword
  // and add no hit.
  EXPECT_EQ(search.SearchMailbox(secret, settings), TSearchSkip::kNone);
  EXPECT_EQ(hits, std::vector<std::string>{"Secret.rvm budget secret"});
  hits.clear();
  password = "wrong";
  EXPECT_EQ(search.SearchMailbox(secret, settings), TSearchSkip::kPassword);
  password.clear();
  EXPECT_EQ(search.SearchMailbox(secret, settings), TSearchSkip::kPassword);
  EXPECT_TRUE(hits.empty());
}

TEST_F(SearchWalkTest, ReadingWritesNothingAndAMissingMailboxIsNotCreated) {
  // The listing is taken first so the test can show afterwards that the search added nothing
  // beside the mailboxes.
  const auto before = mem.ListDirectory(std::string(kMail) + "Jobs.FLD");
  const std::string gone = std::string(kMail) + "Gone.rvm";
  // A missing mailbox is reported as kMissing, and the file must not exist afterwards.
  EXPECT_EQ(search.SearchMailbox(gone, settings), TSearchSkip::kMissing);
  EXPECT_FALSE(mem.Exists(gone));
  search.SearchFolder(kMail, settings);
  // Passes if the work folder is either missing or empty.
  EXPECT_FALSE(mem.IsDirectory(std::string(kHome) + "work") &&
               !mem.ListDirectory(std::string(kHome) + "work").empty());
  EXPECT_EQ(mem.ListDirectory(std::string(kMail) + "Jobs.FLD").size(), before.size());
}

// A mailbox the main window deletes while the search lets events run is
// skipped like one that cannot be opened; so is one no longer in the tree.
TEST_F(SearchWalkTest, MailboxDeletedDuringTheSearchIsSkipped) {
  std::set<std::string> in_tree;
  // The tree the test plays is a snapshot of what SearchWalk lists; MayRead answers from it, so
  // removing a path from in_tree stands for the tree losing that mailbox.
  for (const auto& p : SearchWalk(mem, kMail)) in_tree.insert(p);
  const std::string work = std::string(kMail) + "Jobs.FLD/Work.rvm";
  const std::string old = std::string(kMail) + "Jobs.FLD/Deep.FLD/Old.rvm";
  search.MayRead = [&](const std::string& p) { return in_tree.count(p) > 0; };
  // With YieldEvery at 1 the search yields at each step; the Exists guard makes only the first
  // Yield act, and neither Work.rvm nor Old.rvm may produce a hit.
  search.YieldEvery = 1;
  search.Yield = [&] {
    if (!mem.Exists(work)) return;
    mem.Remove(work);     // gone from disk
    in_tree.erase(work);  // and from the tree
    in_tree.erase(old);   // this one only from the tree
  };
  search.SearchFolder(kMail, settings);
  for (const auto& h : hits) {
    EXPECT_EQ(h.find("Work.rvm"), std::string::npos) << h;
    EXPECT_EQ(h.find("Old.rvm"), std::string::npos) << h;
  }
  EXPECT_FALSE(mem.Exists(work));
}

// A mailbox a fetch holds is read through the fetch's engine: messages not
// yet written back are found; one filed while the search runs is not read
// (the keys were taken before), one deleted meanwhile is skipped.
TEST_F(SearchWalkTest, MailboxAFetchHoldsIsReadThroughItsEngineBySnapshotOfKeys) {
  const std::string inbox = std::string(kMail) + "Inbox.rvm";
  // The held engine adds two messages without flushing, so they exist only inside the engine and a
  // reader of the file alone would not see them.
  TQDB held(mem, std::string(kHome) + "work");
  held.SetFileName(inbox);
  held.AddItem(MessageToStream(SampleMessage("budget fetched"), platform::SystemClock()),
               "DA3Message_2");
  held.AddItem(MessageToStream(SampleMessage("budget doomed"), platform::SystemClock()),
               "DA3Message_3");
  // Only Inbox.rvm is handed over; a null result for any other path leaves the search to open that
  // mailbox itself.
  search.SharedEngine = [&](const std::string& p) { return p == inbox ? &held : nullptr; };
  search.YieldEvery = 1;
  bool filed = false;
  // Acts once: it adds DA3Message_0 and deletes DA3Message_3, so the expected hits are just
  // DA3Message_1 and DA3Message_2, in that order.
  search.Yield = [&] {
    if (filed) return;
    filed = true;
    held.AddItem(MessageToStream(SampleMessage("budget later"), platform::SystemClock()),
                 "DA3Message_0");
    ASSERT_TRUE(held.FindKey("DA3Message_3"));
    held.DeleteItem();
  };
  EXPECT_EQ(search.SearchMailbox(inbox, settings), TSearchSkip::kNone);
  EXPECT_EQ(hits, (std::vector<std::string>{"Inbox.rvm budget inbox", "Inbox.rvm budget fetched"}));
}

TEST_F(SearchWalkTest, SharedEngineClosedDuringTheSearchIsNotReadFurther) {
  const std::string inbox = std::string(kMail) + "Inbox.rvm";
  // Held through unique_ptr so the Yield callback can destroy the engine in the middle of the
  // search.
  auto held = std::make_unique<TQDB>(mem, std::string(kHome) + "work");
  held->SetFileName(inbox);
  for (int i = 2; i < 6; ++i)
    held->AddItem(
        MessageToStream(SampleMessage("budget " + std::to_string(i)), platform::SystemClock()),
        "DA3Message_" + std::to_string(i));
  search.SharedEngine = [&](const std::string& p) { return p == inbox ? held.get() : nullptr; };
  search.YieldEvery = 1;
  int yields = 0;
  search.Yield = [&] {
    // The engine holds five messages; destroying it at the second yield must end the mailbox as
    // kInterrupted with exactly one hit read.
    if (++yields == 2) held.reset();  // the main window closed it
  };
  EXPECT_EQ(search.SearchMailbox(inbox, settings), TSearchSkip::kInterrupted);
  EXPECT_EQ(hits.size(), 1u);
}

TEST_F(SearchWalkTest, StopEndsTheWalk) {
  search.YieldEvery = 1;
  // Stop is called from the first Yield, so at most one hit may come in before the walk ends.
  search.Yield = [&] { search.Stop(); };
  search.SearchFolder(kMail, settings);
  EXPECT_LE(hits.size(), 1u);
}

// --- Index -------------------------------------------------------------------

// A mail folder on the real disk, with the access layer over it.
class SearchIndexTest : public ::testing::Test {
 protected:
  // The real file system is used because the cache test reads permission bits with stat; every
  // path lies inside the temporary dir.
  SearchIndexTest()
      : fs(platform::DefaultFileSystem()),
        mail(dir.path() + "/mail/"),
        home(dir.path() + "/home/"),
        cache(dir.path() + "/cache/ravenpost/") {
    platform::CreateDirectories(fs, mail);
    platform::CreateDirectories(fs, home);
    settings.fs = &fs;
    settings.HomeFolder = home;
    settings.MailFolder = mail;
    settings.OptionsFile = std::make_unique<platform::IniFile>(fs, home + "DA3_Options.ini");
    tree = std::make_unique<cMailTree>(fs, mail, home + "work");
    tree->BuildMailTree();
    // The access layer writes mailboxes through the tree, so the default mailboxes it creates
    // appear in the index counts.
    dm = std::make_unique<TQDBDataModule>(settings, platform::SystemClock(), *tree, dialogs,
                                          nullptr);
    // The index keeps its entries under cache and covers the mailboxes under mail.
    index = std::make_unique<cSearchIndex>(fs, cache, mail);
  }

  // The hits of a search of the whole mail folder, with or without index.
  std::vector<std::string> Run(const cSearchSettings& s, bool with_index) {
    // A fresh search each run; the only difference between runs is whether Index is set, and the
    // password is always "pw". Hits are compared as ordered vectors of Path|Key, so the index must
    // keep the plain scan's order as well.
    cMessageSearch search(fs, home + "work");
    if (with_index) search.Index = index.get();
    search.Password = [](const std::string&, std::string& pw) {
      pw = "pw";
      return true;
    };
    std::vector<std::string> out;
    search.OnHit = [&](const cSearchHit& h) { out.push_back(h.Path + "|" + h.Key); };
    search.SearchFolder(mail, s);
    return out;
  }

  test::TempDir dir;
  platform::FileSystem& fs;
  std::string mail, home, cache;
  cSettingsFiles settings;
  std::unique_ptr<cMailTree> tree;
  test::RecordingDialogs dialogs;
  std::unique_ptr<TQDBDataModule> dm;
  std::unique_ptr<cSearchIndex> index;
};

std::string RandomText(std::mt19937& rng, int words) {
  // The words mix case, non-ASCII letters and CR or LF pieces, so matching has to handle folding,
  // multi-byte letters and line breaks.
  static const char* const kWords[] = {"alpha", "Beta", "GAMMA", "delta", "épée", "Zürich",
                                       "ab",    "b",    "mail",  "MAIL",  "x\r",  "\r\ny"};
  std::string t;
  std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
  for (int i = 0; i < words; ++i) {
    // After the first word, one pick in five adds no space, so words run together and a criterion
    // can span two of them.
    if (i) t += (rng() % 5 == 0) ? "" : " ";
    t += kWords[pick(rng)];
  }
  return t;
}

cDA3Message RandomMessage(std::mt19937& rng) {
  cDA3Message m;
  ResetMessage(m, platform::Now(platform::SystemClock()));
  m.Subject = RandomText(rng, 1 + static_cast<int>(rng() % 4));
  m.From = RandomText(rng, 1) + " <" + RandomText(rng, 1) + "@example.org>";
  const int lines = static_cast<int>(rng() % 4);
  for (int i = 0; i < lines; ++i)
    m.Body.push_back(RandomText(rng, 1 + static_cast<int>(rng() % 6)));
  // Dates lie within 100 days of 46000, held as a double.
  m.Date = 46000 + static_cast<double>(rng() % 100);
  return m;
}

std::vector<cSearchSettings> RandomQueries(std::mt19937& rng, int n) {
  std::vector<cSearchSettings> qs;
  for (int i = 0; i < n; ++i) {
    cSearchSettings s;
    const std::string text = RandomText(rng, 2);
    const size_t start = rng() % text.size();
    // A byte substring of 1 to 7 bytes taken from a random two-word text; e.g. a 9-byte text with
    // start 7 allows length 1 + rng() % 2, so "ta" or "t" of "alphaBeta".
    s.Criteria = text.substr(start, 1 + rng() % std::min<size_t>(7, text.size() - start));
    s.CaseSensitive = rng() % 2;
    // fields runs 1 to 7, so at least one bit, and with it at least one field, is always set.
    const unsigned fields = 1 + rng() % 7;
    s.InSubject = fields & 1;
    s.InAuthor = fields & 2;
    s.InBody = fields & 4;
    qs.push_back(s);
  }
  return qs;
}

TEST_F(SearchIndexTest, IndexGivesExactlyThePlainResultsAlsoAfterChanges) {
  // A fixed seed so any mismatch reproduces with the same messages and queries.
  std::mt19937 rng(20261213);
  tree->NewMailbox(tree->Root(), "Other");
  tree->NewFolder(tree->Root(), "Jobs");
  cMailNode* jobs = tree->FindNodeByPath(mail + "Jobs.FLD/");
  tree->NewMailbox(jobs, "Work");
  const std::vector<std::string> boxes = {mail + "Inbox.rvm", mail + "Other.rvm",
                                          mail + "Jobs.FLD/Work.rvm"};
  for (const auto& b : boxes)
    for (int i = 0; i < 25; ++i) dm->StoreMessage(b, RandomMessage(rng), "");

  const auto queries = RandomQueries(rng, 60);
  // Runs every query with and without the index; ASSERT stops at the first difference and reports
  // the criteria and the case flag.
  auto compare = [&](const char* when) {
    for (const auto& q : queries)
      ASSERT_EQ(Run(q, true), Run(q, false))
          << when << ": criteria \"" << q.Criteria << "\" cs " << q.CaseSensitive;
  };
  compare("first build");
  EXPECT_EQ(index->Status().mailboxes, 7);  // the five default mailboxes, Other and Work
  EXPECT_EQ(index->Status().stale, 0);
  compare("built");

  // Add, move and delete through the access layer.
  for (int i = 0; i < 5; ++i) dm->StoreMessage(boxes[0], RandomMessage(rng), "");
  // A move of three messages plus a deletion, committed through the access layer, must mark
  // entries stale; the next comparison must refresh them all.
  std::vector<std::string> keys = test::MailboxKeys(fs, boxes[1]);
  dm->TransferMessages(boxes[1], {keys[0], keys[1], keys[2]}, true, boxes[2]);
  ASSERT_TRUE(dm->OpenCurrentMailbox(boxes[2]));
  keys = test::MailboxKeys(fs, boxes[2]);
  dm->DeleteMessage(keys[3]);
  dm->CommitCurrentMailbox();
  EXPECT_GT(index->Status().stale, 0);
  compare("after changes");
  EXPECT_EQ(index->Status().stale, 0);
}

class SearchIndexDamageTest : public SearchIndexTest {
 protected:
  SearchIndexDamageTest() {
    for (int i = 0; i < 30; ++i) {
      // Every third message is a budget plan, and only message 7 holds "zebra", so the plain scan
      // finds exactly one hit.
      cDA3Message m = SampleMessage(i % 3 ? "weekly news" : "budget plan");
      m.Body = {"line " + std::to_string(i), i == 7 ? "the zebra crossing" : "nothing"};
      dm->StoreMessage(inbox, m, "");
    }
    query.Criteria = "zebra";
    query.InBody = true;
    expected = Run(query, false);
  }
  std::string inbox = mail + "Inbox.rvm";
  cSearchSettings query;
  std::vector<std::string> expected;
};

TEST_F(SearchIndexDamageTest, GarbledTruncatedOrForeignEntriesAreDroppedAndRebuilt) {
  ASSERT_EQ(expected.size(), 1u);
  // Each round first runs the search so the entry exists again, damages its bytes on disk, then
  // checks the damaged and the rebuilt results against the plain scan.
  const std::string entry = index->EntryPath(inbox);
  using Damage = void (*)(std::string&);
  const std::pair<const char*, Damage> damages[] = {
      {"garbled posting", [](std::string& b) { b[b.size() - 3] ^= 0x55; }},
      {"garbled key", [](std::string& b) { b[b.size() / 8] ^= 0x55; }},
      {"truncated", [](std::string& b) { b.resize(b.size() / 2); }},
      {"foreign version", [](std::string& b) { b[8] = 9; }},
      {"empty", [](std::string& b) { b.clear(); }},
  };
  for (const auto& [name, damage] : damages) {
    EXPECT_EQ(Run(query, true), expected) << name << " (build)";
    ASSERT_TRUE(fs.Exists(entry)) << name;
    std::string bytes = test::ReadFileBytes(entry);
    damage(bytes);
    test::WriteFileBytes(entry, bytes);
    EXPECT_EQ(Run(query, true), expected) << name;
    EXPECT_EQ(Run(query, true), expected) << name << " (rebuilt)";
    EXPECT_EQ(index->Status().stale, 0) << name;
  }
}

TEST_F(SearchIndexDamageTest, IndexDeletedDuringASearchChangesNoResult) {
  EXPECT_EQ(Run(query, true), expected);
  cMessageSearch search(fs, home + "work");
  search.Index = index.get();
  search.YieldEvery = 1;
  // Drops the whole index at every yield; the result must still equal the plain scan, and a later
  // run builds the entries again.
  search.Yield = [&] { index->Drop(); };
  std::vector<std::string> out;
  search.OnHit = [&](const cSearchHit& h) { out.push_back(h.Path + "|" + h.Key); };
  search.SearchFolder(mail, query);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(Run(query, true), expected);
}

TEST_F(SearchIndexDamageTest, AnotherWriterHoldingTheLockLeavesTheEntryUnwritten) {
  // The cache folder is created first so that the lock file inside it can be opened.
  platform::CreateDirectories(fs, platform::WithoutTrailingSlash(index->Folder()));
  {
    // While other holds the lock open the search still gives the plain result but writes no entry,
    // and Drop throws IoError; once the block ends the next run writes the entry.
    auto other = fs.Open(index->Folder() + "lock", platform::OpenMode::kOpenOrCreate, true);
    EXPECT_EQ(Run(query, true), expected);
    EXPECT_FALSE(fs.Exists(index->EntryPath(inbox)));
    EXPECT_THROW(index->Drop(), platform::IoError);
  }
  EXPECT_EQ(Run(query, true), expected);
  EXPECT_TRUE(fs.Exists(index->EntryPath(inbox)));
}

TEST_F(SearchIndexDamageTest, CacheFolderIsUserOnlyAndStatusCounts) {
  Run(query, true);
  struct stat st {};
  ASSERT_EQ(::stat(index->Folder().c_str(), &st), 0);
  // Only the owner may read, write or enter the cache folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const auto status = index->Status();
  // Five default mailboxes, of which only the Inbox holds the 30 stored messages.
  EXPECT_EQ(status.mailboxes, 5);
  EXPECT_EQ(status.messages, 30);
  EXPECT_EQ(status.stale, 0);
  EXPECT_GT(status.bytes, 0u);
  // Drop removes the folder itself, and Status then counts nothing.
  index->Drop();
  EXPECT_FALSE(fs.IsDirectory(platform::WithoutTrailingSlash(index->Folder())));
  EXPECT_EQ(index->Status().mailboxes, 0);
}

// A protected mailbox is still searched by a plain read, but no cache file may hold its entry, a
// trigram of its text in either order, or its path.
TEST_F(SearchIndexTest, ProtectedMailboxNeverGoesIntoTheCache) {
  tree->NewMailbox(tree->Root(), "Vault");
  const std::string vault = mail + "Vault.rvm";
  test::WriteMailbox(fs, vault, {{"DA3Message_1", SampleMessage("qwxzunique")}}, "pw");
  cSearchSettings s;
  s.Criteria = "qwxzunique";
  s.InBody = true;
  EXPECT_EQ(Run(s, true), std::vector<std::string>{vault + "|DA3Message_1"});
  EXPECT_FALSE(fs.Exists(index->EntryPath(vault)));
  for (const auto& e : fs.ListDirectory(platform::WithoutTrailingSlash(index->Folder()))) {
    const std::string bytes = test::ReadFileBytes(index->Folder() + e.name);
    EXPECT_EQ(bytes.find("qwx"), std::string::npos) << e.name;
    EXPECT_EQ(bytes.find("xwq"), std::string::npos) << e.name;  // a trigram as stored
    EXPECT_EQ(bytes.find(vault), std::string::npos) << e.name;
  }
}

}  // namespace
}  // namespace rp
