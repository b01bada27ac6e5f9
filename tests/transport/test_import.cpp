// Import: mbox splitting (mboxo and mboxrd "From " conventions, line ends,
// block boundaries), maildir listing, and filing as a received message.
#include <gtest/gtest.h>

#include <algorithm>

#include "test_getmail_fakes.h"
#include "transport/unitMailImport.h"

namespace rp::test {
namespace {

// Pulls messages from a cMboxReader one at a time until Next returns false, keeping their order,
// so an empty file gives an empty vector.
std::vector<std::string> ReadAll(platform::FileSystem& fs, const std::string& path) {
  cMboxReader r(fs, path);
  std::vector<std::string> out;
  std::string m;
  while (r.Next(m)) out.push_back(m);
  return out;
}

// One table row: a label printed on failure, the raw mbox bytes, and the messages expected back,
// which in every row have lost their separator line and have each line ended with CR LF.
struct MboxCase {
  const char* name;
  std::string file;
  std::vector<std::string> messages;
};

TEST(MboxReader, SplitsMessagesAndUndoesFromEscapes) {
  // Each row checks one splitting rule. In the blank-lines row, "p2\n\n" before "From b" comes
  // back as "p2\r\n": the blank line before a separator goes with the separator, while the two
  // blank lines between p1 and p2 stay. In the mboxrd row only a ">" run before "From " loses one,
  // so ">not from" keeps its ">".
  const MboxCase cases[] = {
      {"two messages, LF ends",
       "From a Mon\nSubject: 1\n\nbody1\n\nFrom b Tue\nSubject: 2\n\nbody2\n",
       {"Subject: 1\r\n\r\nbody1\r\n", "Subject: 2\r\n\r\nbody2\r\n"}},
      {"CR LF ends",
       "From a\r\nS: 1\r\n\r\nx\r\n\r\nFrom b\r\nS: 2\r\n\r\ny\r\n",
       {"S: 1\r\n\r\nx\r\n", "S: 2\r\n\r\ny\r\n"}},
      {"mboxrd escapes lose one >",
       "From a\nS: 1\n\n>From x\n>>From y\n>not from\n",
       {"S: 1\r\n\r\nFrom x\r\n>From y\r\n>not from\r\n"}},
      {"From inside a paragraph is not a separator",
       "From a\nS: 1\n\nline\nFrom here on\n",
       {"S: 1\r\n\r\nline\r\nFrom here on\r\n"}},
      {"blank lines inside the body are kept",
       "From a\nS: 1\n\np1\n\n\np2\n\nFrom b\nS: 2\n",
       {"S: 1\r\n\r\np1\r\n\r\n\r\np2\r\n", "S: 2\r\n"}},
      {"text before the first separator is skipped", "junk\nFrom a\nS: 1\n", {"S: 1\r\n"}},
      {"no final line end", "From a\nS: 1\n\nlast", {"S: 1\r\n\r\nlast\r\n"}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    // A fresh in-memory file system for each row, so no row reads a file another row left.
    platform::MemFileSystem fs;
    fs.PutFile("/m", c.file);
    EXPECT_EQ(ReadAll(fs, "/m"), c.messages) << c.name;
  }
}

TEST(MboxReader, MessagesLargerThanTheReadBlockArriveWhole) {
  platform::MemFileSystem fs;
  // 3 << 20 is 3,145,728 bytes with no line end inside, so the message can only come back whole if
  // the reader joins the pieces it reads.
  const std::string big(3 << 20, 'x');  // one 3 MiB line
  std::string file;
  // Each message is a separator, one header, a blank line, the big line and a blank line; the
  // blank line before the next separator is dropped, so each expected message ends with the big
  // line and one CR LF.
  for (int i = 0; i < 3; ++i) file += "From a\nS: " + std::to_string(i) + "\n\n" + big + "\n\n";
  fs.PutFile("/m", file);
  const auto msgs = ReadAll(fs, "/m");
  ASSERT_EQ(msgs.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(msgs[i], "S: " + std::to_string(i) + "\r\n\r\n" + big + "\r\n");
}

TEST(Maildir, ListsNewThenCurSortedAndSkipsHiddenFiles) {
  platform::MemFileSystem fs;
  fs.CreateDirectory("/md");
  for (const char* d : {"/md/new", "/md/cur", "/md/tmp"}) fs.CreateDirectory(d);
  // Put in reverse order, so the result shows a sort by name and not the order of creation.
  fs.PutFile("/md/new/2", "b");
  fs.PutFile("/md/new/1", "a");
  fs.PutFile("/md/cur/0", "c");
  fs.PutFile("/md/cur/.hidden", "d");
  fs.PutFile("/md/tmp/9", "partial");
  // The expected order is new before cur, sorted by name within each; the dot file in cur and
  // everything in tmp are left out.
  EXPECT_EQ(MaildirFiles(fs, "/md"),
            (std::vector<std::string>{"/md/new/1", "/md/new/2", "/md/cur/0"}));
}

TEST(Import, FilesAReceivedRecordWithItsAttachmentsAndRulesChooseTheMailbox) {
  SessionWorld w;
  w.MakeMailbox("/home/mail/Lists.rvm");
  cIncomingRule r;
  r.Criteria = "list";
  r.CriteriaType = 2;
  r.CriteriaField = 1;
  r.ActionType = kInActionDownload;
  r.DownloadDestination = "/home/mail/Lists.rvm";
  w.in_rules->AddIncomingRule(r);
  cIncomingRule drop;
  drop.Criteria = "spam";
  drop.CriteriaType = 2;
  drop.CriteriaField = 1;
  drop.ActionType = kInActionDelete;
  w.in_rules->AddIncomingRule(drop);
  {
    // The filer lives in its own block so it is flushed and destroyed before the mailboxes are
    // read back below.
    cMailboxFiler filer(*w.data);
    cImportTarget t{w.fs, w.t.clock, filer, "/home/att/", w.Inbox(), w.in_rules, ""};
    // ImportMessage answers the mailbox it filed into: the inbox when no rule matches, the rule's
    // destination for "list news", and an empty string for "spam offer", which the delete rule
    // drops.
    EXPECT_EQ(ImportMessage(t, MailWithAttachment("plain", "x.bin", "AAEC"), nullptr), w.Inbox());
    EXPECT_EQ(ImportMessage(t, Mail("list news"), nullptr), "/home/mail/Lists.rvm");
    EXPECT_EQ(ImportMessage(t, Mail("spam offer"), nullptr), "");
    filer.Flush();
  }
  const cDA3Message m = w.Find(w.Inbox(), "plain");
  EXPECT_EQ(m.From, "Bob <bob@example.org>");
  EXPECT_EQ(m.Attachments, std::vector<std::string>{"/home/att/x.bin"});
  // The attachment given in base64 in the mail is written out decoded, as the three bytes compared
  // here.
  EXPECT_EQ(platform::ReadFile(w.fs, "/home/att/x.bin"), std::string("\0\1\2", 3));
  EXPECT_EQ(w.Subjects("/home/mail/Lists.rvm"), std::vector<std::string>{"list news"});
  // One message only: "spam offer" was dropped and "list news" went to Lists.rvm, so the inbox
  // holds just "plain".
  EXPECT_EQ(w.Subjects(w.Inbox()).size(), 1u);
}

}  // namespace
}  // namespace rp::test
