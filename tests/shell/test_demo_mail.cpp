// The demo's sample mail: the same set on every run, and every message one
// the parser reads completely, with what it is meant to show.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "mime/VekMIME.h"
#include "mime/VekMsg.h"
#include "shell/unitDemoMail.h"

namespace rp {
namespace {

// Builds the sample set once, on first use, for the user name and address shown, and hands every
// test the same vector. The first test compares it with a second call to DemoSampleMessages.
const std::vector<cDemoMessage>& Samples() {
  static const auto samples = DemoSampleMessages("Demo User", "demo@example.test");
  return samples;
}

// Returns the value of the first header called name, looking only above the first blank line. A
// missing header, or a name that differs only in case, gives an empty string. Example: head
// "Subject: Hi\r\nFrom: x" and name Subject give the key "\r\nSubject: " of size 11, found at 0 in
// the prefixed text. So start is 9 and end is 11, returning "Hi". Only the first line of a folded
// header is returned.
std::string HeaderOf(const std::string& bytes, const std::string& name) {
  // With no blank line, find gives npos and substr keeps all of bytes.
  const std::string head = bytes.substr(0, bytes.find("\r\n\r\n"));
  const std::string key = "\r\n" + name + ": ";
  // Searching a copy prefixed with CR LF lets the very first header match the same key as the
  // others. It also stops a name from matching the tail of a longer one, such as Id inside
  // List-Id.
  const size_t at = ("\r\n" + head).find(key);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size() - 2;
  const size_t end = head.find("\r\n", start);
  return head.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(DemoMail, TheSetIsTheSameOnEveryRun) {
  const auto again = DemoSampleMessages("Demo User", "demo@example.test");
  ASSERT_EQ(again.size(), Samples().size());
  for (size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i].name, Samples()[i].name);
    EXPECT_EQ(again[i].bytes, Samples()[i].bytes) << again[i].name;
  }
  // The set holds exactly 200 messages.
  EXPECT_EQ(Samples().size(), 200u);
}

TEST(DemoMail, EveryMessageParsesWithItsHeadersDecoded) {
  std::set<std::string> ids;
  for (const auto& s : Samples()) {
    SCOPED_TRACE(s.name);
    // Only the first line end is checked: the first LF must directly follow a CR. A message with
    // no LF at all fails, since npos plus one wraps to 0.
    EXPECT_EQ(s.bytes.find('\n'), s.bytes.find("\r\n") + 1) << "CR LF line ends";
    TVekMsg m;
    m.RawMail = SplitMailLines(s.bytes);
    ASSERT_NO_THROW(m.Parse());
    EXPECT_FALSE(m.From.empty());
    EXPECT_FALSE(m.Date.empty());
    // insert returns false in second for a Message-ID already seen, so two messages that share one
    // fail here.
    EXPECT_TRUE(ids.insert(m.MessageId).second) << "Message-ID repeated";
    const std::string subject = DecodeEncodedWords(m.Subject);
    EXPECT_FALSE(subject.empty());
    // A "=?" left after decoding marks an encoded word that DecodeEncodedWords did not turn into
    // text.
    EXPECT_EQ(subject.find("=?"), std::string::npos) << "undecoded word in " << m.Subject;
    EXPECT_EQ(DecodeEncodedWords(m.From).find("=?"), std::string::npos) << m.From;
    for (int i = 0; i < m.AttachedFiles.Count(); ++i) {
      // Every attachment must carry a data object; the next test dereferences Data without
      // checking it.
      ASSERT_TRUE(m.AttachedFiles[i].Data);
      EXPECT_FALSE(m.AttachedFiles[i].FileName.empty());
    }
  }
}

// What the set is meant to show is in it: each kind with its parts intact.
TEST(DemoMail, TheSetShowsEachKindOfMessage) {
  std::map<std::string, int> seen;
  for (const auto& s : Samples()) {
    TVekMsg m;
    m.RawMail = SplitMailLines(s.bytes);
    m.Parse();
    const std::string type = HeaderOf(s.bytes, "Content-Type");
    std::string text;
    for (const auto& line : m.Text) text += line + "\n";
    // rfind with position 0 only looks at the start, so this tests that the header begins with the
    // type; parameters such as charset may follow.
    if (type.rfind("text/html", 0) == 0 && text.find("<img src=\"https://") != std::string::npos)
      ++seen["html with a remote image"];
    if (type.rfind("multipart/alternative", 0) == 0) ++seen["alternative"];
    if (type.rfind("multipart/report", 0) == 0) ++seen["bounce"];
    // This is searched in the raw bytes, not in the top-level type, so a message/rfc822 part
    // anywhere in the message counts.
    if (s.bytes.find("Content-Type: message/rfc822") != std::string::npos) ++seen["forwarded"];
    // A list message needs both a List-Id header and the demo list tag in its subject.
    if (!HeaderOf(s.bytes, "List-Id").empty() && m.Subject.find(kDemoListTag) != std::string::npos)
      ++seen["list"];
    for (int i = 0; i < m.AttachedFiles.Count(); ++i) {
      const auto& f = m.AttachedFiles[i];
      const std::string& data = f.Data->Bytes();
      // A PDF is recognised by a .pdf name longer than the four-letter suffix, then checked to
      // start with the PDF signature. One over 50000 bytes also counts as the large one.
      if (f.FileName.size() > 4 && f.FileName.substr(f.FileName.size() - 4) == ".pdf") {
        EXPECT_EQ(data.substr(0, 5), "%PDF-");
        ++seen["pdf"];
        if (data.size() > 50000) ++seen["large pdf"];
      }
      // PNG, calendar and zip parts are recognised by their leading bytes, whatever their file
      // names.
      if (data.rfind("\x89PNG\r\n\x1a\n", 0) == 0) ++seen["png"];
      if (data.rfind("BEGIN:VCALENDAR", 0) == 0) ++seen["ics"];
      if (data.rfind("PK\x03\x04", 0) == 0) ++seen["zip"];
    }
  }
  // Each kind must appear at least once; seen[kind] makes a kind that never appeared read as 0.
  for (const char* kind : {"html with a remote image", "alternative", "bounce", "forwarded", "list",
                           "pdf", "large pdf", "png", "ics", "zip"})
    EXPECT_GE(seen[kind], 1) << kind;
  // Of all the kinds, only the bounce must appear exactly once.
  EXPECT_EQ(seen["bounce"], 1);

  // The thread: a chain of replies, each naming the one before it.
  int replies = 0;
  // Counts messages whose Subject is exactly this text and whose In-Reply-To names a parent.
  for (const auto& s : Samples())
    if (HeaderOf(s.bytes, "Subject") == "Re: Spring hiking trip" &&
        !HeaderOf(s.bytes, "In-Reply-To").empty())
      ++replies;
  EXPECT_GE(replies, 20);
}

// Subjects and senders written in national character sets come out as the
// same text in UTF-8.
TEST(DemoMail, NationalCharsetHeadersDecode) {
  const std::set<std::string> known = {"Grüße aus München",
                                       "Prüfung der Änderungen",
                                       "Spotkanie w środę",
                                       "Zdjęcia z wycieczki",
                                       "Привет из Москвы",
                                       "Отчёт за неделю",
                                       "会議の資料について",
                                       "週末の予定",
                                       "Réunion déplacée à jeudi",
                                       "Café demain ?",
                                       "Mañana: reunión a las 10 €",
                                       "Años de datos",
                                       "下周的会议",
                                       "项目进展"};
  std::set<std::string> charsets;
  for (const auto& s : Samples()) {
    const std::string subject = HeaderOf(s.bytes, "Subject");
    for (const char* cs : {"ISO-8859-1", "ISO-8859-2", "KOI8-R", "ISO-2022-JP", "windows-1252",
                           "ISO-8859-15", "GB2312"}) {
      // Only subjects that begin with an encoded word in one of these charsets are checked, and
      // the charset name must match the case written here.
      if (subject.rfind(std::string("=?") + cs + "?", 0) != 0) continue;
      charsets.insert(cs);
      // The decoded subject must be exactly one of the known UTF-8 texts above.
      EXPECT_EQ(known.count(DecodeEncodedWords(subject)), 1u) << subject;
    }
  }
  // At least six of the seven listed charsets must appear somewhere in the set.
  EXPECT_GE(charsets.size(), 6u);
  std::set<std::string> senders;
  // From headers are decoded whole and compared with the full form: the display name, then the
  // address in angle brackets.
  for (const auto& s : Samples()) senders.insert(DecodeEncodedWords(HeaderOf(s.bytes, "From")));
  for (const char* want :
       {"Дмитрий Соколов <dmitry@example.ru>", "山田 花子 <hanako.yamada@example.jp>",
        "李伟 <li.wei@example.cn>", "Jürgen Weiß <juergen.weiss@example.de>"})
    EXPECT_EQ(senders.count(want), 1u) << want;
}

}  // namespace
}  // namespace rp
