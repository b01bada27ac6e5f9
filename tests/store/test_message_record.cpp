/*
 * Tests the message record stream. MessageToStream writes a 4-byte header-block length, a
 * CRLF-separated header block, an 8-byte date, then boundary-delimited attachments, headers and
 * body. MessageFromStream reads that stream back. The tests cover round trips, the fixed layout of
 * a reset record, reading only the listing prefix, flag and line-break handling, errors on short
 * or malformed input, and the boundary taken from the clock.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "store/unitCRV3Message.h"
#include "tests/support/TestEnv.h"

namespace rp {
namespace {

// Reads the leading length field by memcpy, in host byte order, so no alignment of the string's
// data is assumed.
int32_t HeaderLength(const std::string& stream) {
  int32_t n;
  std::memcpy(&n, stream.data(), 4);
  return n;
}

TEST(MessageRecord, ResetRecordRoundTripsWithA43ByteHeaderBlock) {
  cDA3Message m;
  ResetMessage(m, platform::Now(platform::SystemClock()));
  const std::string s = MessageToStream(m, platform::SystemClock());
  // 43 bytes: ten empty lines (20), "Text/Plain\r\n" (12), one empty line (2) and three "0" flag
  // lines (9).
  EXPECT_EQ(HeaderLength(s), 43);
  std::string ten_empty;
  for (int i = 0; i < 10; ++i) ten_empty += "\r\n";
  EXPECT_EQ(s.substr(4, 43), ten_empty + "Text/Plain\r\n\r\n0\r\n0\r\n0\r\n");
  // Fields are preset to junk so the checks show that reading replaces them rather than leaving
  // old values.
  cDA3Message back;
  back.Subject = "junk";
  back.Body = {"junk"};
  MessageFromStream(s, true, back);
  EXPECT_EQ(back.ContentType, "Text/Plain");
  EXPECT_FALSE(back.IsHTML || back.Read || back.HasAttachments);
  EXPECT_EQ(std::memcmp(&back.Date, &m.Date, sizeof m.Date), 0);
  EXPECT_TRUE(back.Body.empty() && back.Headers.empty() && back.Attachments.empty());
  EXPECT_EQ(back.Subject, "");
}

TEST(MessageRecord, EveryFieldAndEmptyLinesSurvive) {
  cDA3Message m;
  ResetMessage(m, platform::Now(platform::SystemClock()));
  m.Subject = "Hello";
  m.From = "Ann <ann@example.org>";
  m.FromName = "Ann ";
  m.FromAddress = "ann@example.org";
  m.ReplyTo = "r@example.org";
  m.SendTo = "bob@example.org";
  m.CC = "c@example.org";
  m.BCC = "b@example.org";
  m.MessageID = "<id@x>";
  m.Account = "Work";
  m.ContentType = "TEXT/HTML";
  m.Sender = "s@example.org";
  m.IsHTML = m.Read = m.HasAttachments = true;
  // Empty body lines, trailing ones included, and the trailing blank in FromName must come back
  // unchanged.
  m.Body = {"first", "", "third", "", ""};
  m.Headers = {"Subject: Hello", "X-A: 1"};
  m.Attachments = {"/a/one.pdf"};
  cDA3Message b;
  MessageFromStream(MessageToStream(m, platform::SystemClock()), true, b);
  EXPECT_EQ(b.Subject, m.Subject);
  EXPECT_EQ(b.From, m.From);
  EXPECT_EQ(b.FromName, m.FromName);
  EXPECT_EQ(b.FromAddress, m.FromAddress);
  EXPECT_EQ(b.ReplyTo, m.ReplyTo);
  EXPECT_EQ(b.SendTo, m.SendTo);
  EXPECT_EQ(b.CC, m.CC);
  EXPECT_EQ(b.BCC, m.BCC);
  EXPECT_EQ(b.MessageID, m.MessageID);
  EXPECT_EQ(b.Account, m.Account);
  EXPECT_EQ(b.ContentType, m.ContentType);
  EXPECT_EQ(b.Sender, m.Sender);
  EXPECT_TRUE(b.IsHTML && b.Read && b.HasAttachments);
  EXPECT_EQ(b.Body, m.Body);
  EXPECT_EQ(b.Headers, m.Headers);
  EXPECT_EQ(b.Attachments, m.Attachments);
}

TEST(MessageRecord, ReadingWithoutBodiesStopsAfterTheDate) {
  cDA3Message m;
  ResetMessage(m, platform::Now(platform::SystemClock()));
  m.Subject = "s";
  m.Read = true;
  m.Body = {"body"};
  const std::string s = MessageToStream(m, platform::SystemClock());
  cDA3Message b;
  size_t pos = 0;
  MessageFromStream(s, &pos, false, b);
  // With bodies off, the read stops after the 4-byte length, the header block and the 8-byte date.
  EXPECT_EQ(pos, 4u + static_cast<size_t>(HeaderLength(s)) + 8u);
  // MessageHeaderPrefixSize gets the same size from the length field alone, so a caller can fetch
  // just that prefix.
  EXPECT_EQ(pos, MessageHeaderPrefixSize(s.substr(0, 4)));
  EXPECT_EQ(b.Subject, "s");
  EXPECT_TRUE(b.Read);
  EXPECT_TRUE(b.Body.empty());
  // The prefix alone is enough to list a message.
  cDA3Message c;
  MessageFromStream(s.substr(0, pos), false, c);
  EXPECT_EQ(c.Subject, "s");
}

TEST(MessageRecord, FlagLinesAreTrueOnlyWhenExactlyOne) {
  cDA3Message m;
  ResetMessage(m, platform::Now(platform::SystemClock()));
  std::string s = MessageToStream(m, platform::SystemClock());
  // Replace the Read line "0" by "1 " (the header block grows by one byte).
  std::string header = s.substr(4, 43);
  header.replace(header.size() - 5, 1, "1 ");
  // The length field is rebuilt from the new header size; keeping 43 would make the date start one
  // byte early.
  int32_t n = static_cast<int32_t>(header.size());
  std::string t(reinterpret_cast<char*>(&n), 4);
  t += header + s.substr(47);
  cDA3Message b;
  MessageFromStream(t, true, b);
  // Only an exact "1" sets a flag, so "1 " reads as false.
  EXPECT_FALSE(b.Read);
}

TEST(MessageRecord, LineBreaksInATextFieldBecomeBlanks) {
  cDA3Message m;
  ResetMessage(m, platform::Now(platform::SystemClock()));
  m.Subject = "one\r\ntwo";
  m.From = "x\ny";
  cDA3Message b;
  MessageFromStream(MessageToStream(m, platform::SystemClock()), true, b);
  // CRLF becomes two blanks and a lone LF one blank, so each field stays on its own line and later
  // fields keep their places.
  EXPECT_EQ(b.Subject, "one  two");
  EXPECT_EQ(b.From, "x y");
  EXPECT_EQ(b.ContentType, "Text/Plain");  // later fields did not shift
}

TEST(MessageRecord, ShortOrMalformedStreamsAreErrors) {
  cDA3Message m;
  ResetMessage(m, platform::Now(platform::SystemClock()));
  const std::string s = MessageToStream(m, platform::SystemClock());
  cDA3Message b;
  // 3 bytes cannot hold the length, 20 end inside the header block, and 51 leave only half of the
  // date.
  EXPECT_THROW(MessageFromStream(s.substr(0, 3), true, b), EReadError);
  EXPECT_THROW(MessageFromStream(s.substr(0, 20), true, b), EReadError);
  EXPECT_THROW(MessageFromStream(s.substr(0, 47 + 4), true, b), EReadError);  // date cut
  // A valid length of 6 that covers only two lines gives too few header lines, which is a list
  // error rather than a read error.
  std::string few = std::string("\x06\0\0\0", 4) + "a\r\nb\r\n" + std::string(8, '\0');
  EXPECT_THROW(MessageFromStream(few, true, b), EListError);
  std::string negative = std::string("\xff\xff\xff\xff", 4);
  // A negative header length is refused as a read error.
  EXPECT_THROW(MessageFromStream(negative, true, b), EReadError);
}

TEST(MessageRecord, MissingClosingBoundaryTakesTheRestAndShortBlocksAreEmpty) {
  cDA3Message m;
  ResetMessage(m, platform::Now(platform::SystemClock()));
  std::string s = MessageToStream(m, platform::SystemClock());
  // 55 bytes: the length field, the 43-byte reset header block and the 8-byte date.
  const size_t prefix = 4 + 43 + 8;
  cDA3Message b;
  // The first line names the boundary; the sections are attachments, headers and body, and a body
  // with no closing boundary runs to the end.
  MessageFromStream(s.substr(0, prefix) + "B\r\n/a\r\nB\r\nH: 1\r\nB\r\nline1\r\nline2", true, b);
  EXPECT_EQ(b.Attachments, std::vector<std::string>{"/a"});
  EXPECT_EQ(b.Headers, std::vector<std::string>{"H: 1"});
  EXPECT_EQ(b.Body, (std::vector<std::string>{"line1", "line2"}));
  // b is reused here, so a stream that ends right after the boundary must clear the lists left by
  // the previous read.
  MessageFromStream(s.substr(0, prefix) + "B\r\n", true, b);
  EXPECT_TRUE(b.Attachments.empty() && b.Headers.empty() && b.Body.empty());
}

TEST(MessageRecord, BoundaryCarriesTheClocksMillisecondOfTheUtcDayTwice) {
  // 1.6e9 s is 12:26:40 UTC, 44,800,000 ms into its day; the local zone
  // plays no part.
  test::FixedClock clock(1.6e9 + 0.25, 120);
  EXPECT_EQ(NewMessageBoundary(clock), "!Ravenpost3_xMailBoundary44800250_44800250");
  cDA3Message m;
  // A zero date shows that the boundary comes from the clock passed to MessageToStream, not from
  // the message date.
  ResetMessage(m, 0);
  const std::string s = MessageToStream(m, clock);
  EXPECT_NE(s.find("\r\n!Ravenpost3_xMailBoundary44800250_44800250\r\n"), std::string::npos);
}

TEST(MessageRecord, ResetKeepsFromAndSender) {
  cDA3Message m;
  m.From = "a";
  m.Sender = "b";
  m.Subject = "c";
  // Reset clears Subject but keeps From and Sender.
  ResetMessage(m, platform::Now(platform::SystemClock()));
  EXPECT_EQ(m.From, "a");
  EXPECT_EQ(m.Sender, "b");
  EXPECT_EQ(m.Subject, "");
}

}  // namespace
}  // namespace rp
