// SMTP client and message writer against scripted servers.
#include "transport/VekSMTP.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ScriptedSocket.h"
#include "mime/VekMIME.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/Text.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

using test::C;
using test::Close;
using test::CUntil;
using test::S;
using test::ScriptedSockets;
using test::Step;
using test::Tls;
using Steps = std::vector<Step>;

// Concatenates step lists in the order given, so a test can put a shared opening such as kOpen in
// front of one or more transactions; an empty list of parts yields an empty script.
Steps Join(std::initializer_list<Steps> parts) {
  Steps out;
  for (const Steps& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A server without PIPELINING: every command waits for its reply.
const Steps kOpen = {S("220 mx.example ESMTP\r\n"), C("EHLO client.example\r\n"),
                     S("250-mx.example\r\n250 SIZE 10240000\r\n")};
// Same opening, but the EHLO reply lists PIPELINING, which lets the client put MAIL FROM and every
// RCPT TO into a single write, as the pipelining test checks.
const Steps kOpenPipelining = {S("220 mx.example ESMTP\r\n"), C("EHLO client.example\r\n"),
                               S("250-mx.example\r\n250-PIPELINING\r\n250 SIZE 10240000\r\n")};
// Same opening with 8BITMIME and without SIZE or PIPELINING; the encoding tests use it to see when
// the client adds BODY=8BITMIME to MAIL FROM.
const Steps kOpen8Bit = {S("220 mx.example ESMTP\r\n"), C("EHLO client.example\r\n"),
                         S("250-mx.example\r\n250 8BITMIME\r\n")};

// One delivered transaction to the given recipients.
Steps Delivery(const std::string& from, std::vector<std::string> rcpts,
               const std::string& mail_params = "") {
  Steps s = {C("MAIL FROM:<" + from + ">" + mail_params + "\r\n"), S("250 2.1.0 Ok\r\n")};
  // One RCPT TO per recipient, each with its own reply, so the recipients must be listed in the
  // order the client sends them.
  for (const std::string& r : rcpts) {
    s.push_back(C("RCPT TO:<" + r + ">\r\n"));
    s.push_back(S("250 2.1.5 Ok\r\n"));
  }
  s.push_back(C("DATA\r\n"));
  s.push_back(S("354 End data with <CR><LF>.<CR><LF>\r\n"));
  // The message text runs up to the terminating dot line, whatever its content.
  s.push_back(CUntil("\r\n.\r\n"));
  s.push_back(S("250 2.0.0 Ok: queued\r\n"));
  // Every delivery expects RSET after the accepted data, so a client that skipped it would not
  // follow the script.
  s.push_back(C("RSET\r\n"));
  s.push_back(S("250 2.0.0 Ok\r\n"));
  return s;
}

// The message data of each DATA command in what the client wrote, without
// the final ".".
std::vector<std::string> DataBlocks(const std::string& written) {
  std::vector<std::string> out;
  size_t p = 0;
  // Worked example: for "DATA\r\nabc\r\n.\r\n", p is 0, start is 6 (the length of "DATA\r\n"), end
  // is 9, and the block is the 5 characters "abc\r\n"; the +2 keeps the CR LF of the last data
  // line and drops only ".\r\n".
  while ((p = written.find("DATA\r\n", p)) != std::string::npos) {
    size_t start = p + 6;
    size_t end = written.find("\r\n.\r\n", start);
    out.push_back(written.substr(start, end - start + 2));
    // Resuming the search at the terminator skips over the data just taken, so the next match is
    // the following DATA command.
    p = end;
  }
  return out;
}

// Lines of the header section: everything before the first empty line, or all lines when there is
// none.
std::vector<std::string> HeaderLines(const std::string& data) {
  std::vector<std::string> lines = SplitLines(data);
  auto blank = std::find(lines.begin(), lines.end(), std::string());
  return std::vector<std::string>(lines.begin(), blank);
}

// Text after the first blank line; because the client writes an empty line before the final dot, a
// body check expects an extra CR LF at the end.
std::string BodyOf(const std::string& data) {
  return data.substr(data.find("\r\n\r\n") + 4);
}

// Fixture with one client on the shared sockets; its handlers record quit and error events in
// order, the last error code and text, everything the client reports as sent, and encode progress,
// while msg is a minimal one-recipient plain message.
class SmtpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    smtp.Host = "mx.example";
    // A short reply timeout keeps a script that runs dry from blocking a test for long.
    smtp.ReplyTimeoutMs = 150;
    smtp.OnQuit = [this](TVekSMTP&) { events.push_back("quit"); };
    smtp.OnError = [this](TVekSMTP&, int code, const std::string& text) {
      error_code = code;
      error_text = text;
      events.push_back("error " + std::to_string(code));
    };
    // Only text the client writes lands here; the auth tests read it to check that credentials are
    // masked.
    smtp.OnSendTextToSocket = [this](TVekSMTP&, const std::string& t) { shown += t; };
    smtp.OnEncodeProgress = [this](TVekSMTP&, uint16_t p) { encode_progress.push_back(p); };
    msg.From = "ann@example.org";
    msg.SendTo = "bob@example.net";
    msg.Subject = "Hello";
    msg.Text = {"Hi Bob,", "see you."};
  }

  ScriptedSockets sockets;
  // Declared after sockets, so the Env it takes already exists when the client is built.
  TVekSMTP smtp{sockets.Env()};
  TVekMsg msg;
  std::vector<std::string> events;
  std::vector<uint16_t> encode_progress;
  std::string shown;
  int error_code = 0;
  std::string error_text;
};

// One connection script with the error code Connect should raise; 0 means it must end connected
// with no error.
struct ConnectCase {
  const char* name;
  Steps steps;
  int error;
};

TEST_F(SmtpTest, ConnectOutcomes) {
  const ConnectCase cases[] = {
      {"EHLO accepted", kOpen, 0},
      {"greeting in two lines over two reads",
       {S("220-mx.example\r\n"), S("220 ready\r\n"), C("EHLO client.example\r\n"), S("250 mx\r\n")},
       0},
      {"EHLO refused, HELO accepted",
       {S("220 old\r\n"), C("EHLO client.example\r\n"), S("500 what\r\n"),
        C("HELO client.example\r\n"), S("250 old\r\n")},
       0},
      {"HELO refused too",
       {S("220 old\r\n"), C("EHLO client.example\r\n"), S("500 what\r\n"),
        C("HELO client.example\r\n"), S("501 no\r\n")},
       501},
      {"greeting 421", {S("421 too busy\r\n")}, 421},
      {"greeting 554", {S("554 no service\r\n")}, 554},
      {"not SMTP", {S("SSH-2.0-OpenSSH\r\n")}, kSmtpBadReply},
      {"closed before the greeting", {Close()}, kChannelClosed},
      {"never answers", {}, kChannelStalled},
      {"EHLO reply cut off",
       {S("220 mx\r\n"), C("EHLO client.example\r\n"), S("250-mx\r\n"), Close()},
       kChannelClosed},
  };
  // Each case gets its own sockets and client so no state carries over between cases; the 100 ms
  // timeout makes the never-answers case end quickly.
  for (const ConnectCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSockets local;
    auto t = local.Add(c.steps);
    TVekSMTP s{local.Env()};
    s.ReplyTimeoutMs = 100;
    int code = 0;
    s.OnError = [&](TVekSMTP&, int e, const std::string&) { code = e; };
    s.Connect();
    // Failed and Connected must be exact opposites in both outcomes, and the error code must
    // match, 0 included.
    EXPECT_EQ(s.Failed(), c.error != 0);
    EXPECT_EQ(s.Connected(), c.error == 0);
    EXPECT_EQ(code, c.error);
    // An empty mismatch list means the client wrote exactly the expected commands, for example
    // HELO only after EHLO was refused.
    EXPECT_TRUE(t->mismatches.empty());
  }
}

// EHLO keywords are looked up without regard to case ("starttls" finds STARTTLS), and the AUTH
// line is split into its mechanisms in the server's order.
TEST_F(SmtpTest, ExtensionsAreReadFromEhlo) {
  sockets.Add({S("220 mx\r\n"), C("EHLO client.example\r\n"),
               S("250-mx\r\n250-AUTH PLAIN LOGIN\r\n250-STARTTLS\r\n250 8BITMIME\r\n")});
  smtp.Port = "x";
  smtp.Connect();
  EXPECT_TRUE(smtp.HasExtension("starttls"));
  EXPECT_TRUE(smtp.HasExtension("8BITMIME"));
  EXPECT_EQ((std::vector<std::string>{"PLAIN", "LOGIN"}), smtp.AuthMechanisms());
}

TEST_F(SmtpTest, ToCcAndBccGoInThreeTransactionsWithTheSameText) {
  // The envelope sender is the address as written; recipients are lower case.
  auto t =
      sockets.Add(Join({kOpen, Delivery("Ann@Example.org", {"bob@example.net", "cy@example.net"}),
                        Delivery("Ann@Example.org", {"dee@example.net"}),
                        Delivery("Ann@Example.org", {"eve@example.net"})}));
  msg.From = "Ann <Ann@Example.org>";
  msg.SendTo = "Bob <bob@example.net>, cy@example.net";
  msg.CC = "dee@example.net";
  msg.BCC = "\"Eve\" <EVE@example.net>";
  int before = 0, after = 0;
  smtp.OnBeforeSend = [&](TVekSMTP&) { ++before; };
  smtp.OnAfterSend = [&](TVekSMTP&) { ++after; };
  smtp.Connect();
  // One SendMessage runs the To group, the CC group and the BCC group as separate transactions, in
  // that order.
  ASSERT_TRUE(smtp.SendMessage(msg));
  EXPECT_TRUE(t->Clean()) << (t->mismatches.empty() ? "" : t->mismatches.front());
  std::vector<std::string> data = DataBlocks(t->written);
  ASSERT_EQ(data.size(), 3u);
  // All three transactions carry byte-identical data, so BCC never changes the headers that the
  // other recipients see.
  EXPECT_EQ(data[0], data[1]);
  EXPECT_EQ(data[0], data[2]);
  EXPECT_EQ(data[0].find("eve@"), std::string::npos);
  EXPECT_EQ(data[0].find("EVE@"), std::string::npos);
  // The before and after hooks fire once per SendMessage, not once per transaction.
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
}

// The script holds just one transaction, so an extra MAIL FROM for the empty name after the comma
// would break it.
TEST_F(SmtpTest, OnlyToRecipientsGiveOneTransaction) {
  auto t = sockets.Add(Join({kOpen, Delivery("ann@example.org", {"bob@example.net"})}));
  msg.SendTo = "bob@example.net,";  // a trailing comma names nobody
  smtp.Connect();
  ASSERT_TRUE(smtp.SendMessage(msg));
  EXPECT_TRUE(t->Clean());
}

// Pins the whole header block of a minimal message: its order, the fixed X-Mailer and the default
// X-Priority 3, and how a bare sender is completed.
TEST_F(SmtpTest, MessageLayout) {
  auto t = sockets.Add(Join({kOpen, Delivery("ann", {"bob@example.net"})}));
  // A sender without @ is completed with the client's Host in the From header, giving "Ann"
  // <ann@mail>, while MAIL FROM keeps the bare <ann>.
  msg.From = "ann";
  msg.UserName = "Ann";
  // Lines that begin with a dot get one more dot, so the server cannot read them as the end of the
  // data.
  msg.Text = {".sig", ".", "plain"};
  msg.ExtraHeaders = {"X-Extra: yes"};
  smtp.Host = "mail";
  smtp.Connect();
  ASSERT_TRUE(smtp.SendMessage(msg));
  ASSERT_TRUE(t->Clean());
  std::string data = DataBlocks(t->written).at(0);
  std::vector<std::string> h = HeaderLines(data);
  // Eleven lines: no In-Reply-To, Reply-To or CC because those fields are empty, and the extra
  // header comes last.
  ASSERT_EQ(h.size(), 11u);
  EXPECT_TRUE(StartsWith(h[0], "Message-Id: <VEK."));
  // Date is compared with msg.Date after sending, so SendMessage leaves the date it wrote in the
  // message.
  EXPECT_EQ(h[1], "Date: " + msg.Date);
  EXPECT_EQ(h[2], "X-Priority: 3");
  EXPECT_EQ(h[3], "From: \"Ann\" <ann@mail>");
  EXPECT_EQ(h[4], "X-Mailer: Ravenpost 3");
  EXPECT_EQ(h[5], "To: bob@example.net");
  EXPECT_EQ(h[6], "MIME-Version: 1.0");
  EXPECT_EQ(h[7], "Subject: Hello");
  EXPECT_EQ(h[8], "Content-Type: Text/Plain; charset=UTF-8");
  EXPECT_EQ(h[9], "Content-Transfer-Encoding: 8Bit");
  EXPECT_EQ(h[10], "X-Extra: yes");
  // Stuffed lines, and the empty line before the final dot.
  EXPECT_EQ(BodyOf(data), "..sig\r\n..\r\nplain\r\n\r\n");
}

// Each optional field inserts its header at a fixed place and pushes the others down: In-Reply-To
// at 1 moves Date to 2 and X-Priority to 3, Reply-To follows From at 5, and CC lands at 8.
TEST_F(SmtpTest, OptionalHeadersAppearWhenSet) {
  auto t = sockets.Add(Join({kOpen, Delivery("ann@example.org", {"bob@example.net"}),
                             Delivery("ann@example.org", {"cy@example.net"})}));
  msg.InReplyTo = "<x@y>";
  msg.ReplyTo = "replies@example.org";
  msg.CC = "cy@example.net";
  msg.Priority = prHighest;
  smtp.Connect();
  ASSERT_TRUE(smtp.SendMessage(msg));
  std::vector<std::string> h = HeaderLines(DataBlocks(t->written).at(0));
  EXPECT_EQ(h[1], "In-Reply-To: <x@y>");
  // prHighest is written as priority 1.
  EXPECT_EQ(h[3], "X-Priority: 1");
  EXPECT_EQ(h[5], "Reply-To: replies@example.org");
  EXPECT_EQ(h[8], "CC: cy@example.net");
}

// One body-encoding case: the EHLO opening, the text lines, the requested encoding, the parameters
// expected after MAIL FROM, and the Content-Transfer-Encoding value expected in the headers.
struct EncodingCase {
  const char* name;
  Steps open;
  std::vector<std::string> text;
  TTextEncoding encoding;
  std::string mail_params;
  std::string cte;
};

TEST_F(SmtpTest, BodyEncodingFollowsContentAndServer) {
  // 1200 characters exceed the 998-character line limit, so this text cannot go as 8bit even when
  // the server offers 8BITMIME.
  const std::string longline(1200, 'x');
  // The choice, case by case: pure ASCII stays 8Bit; non-ASCII text needs 8BITMIME or becomes
  // base64; with 8BITMIME it goes 8bit and MAIL FROM gets BODY=8BITMIME; an overlong line forces
  // base64 and then no BODY parameter; teBase64 forces base64 even for ASCII.
  const EncodingCase cases[] = {
      {"ASCII goes as is", kOpen, {"plain"}, te8Bit, "", "8Bit"},
      {"UTF-8 without 8BITMIME is base64", kOpen, {"Grüße"}, te8Bit, "", "base64"},
      {"UTF-8 with 8BITMIME goes as 8bit", kOpen8Bit, {"Grüße"}, te8Bit, " BODY=8BITMIME", "8Bit"},
      {"a line over 998 characters is base64", kOpen8Bit, {longline}, te8Bit, "", "base64"},
      {"base64 asked for", kOpen8Bit, {"plain"}, teBase64, "", "base64"},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSockets local;
    auto t =
        local.Add(Join({c.open, Delivery("ann@example.org", {"bob@example.net"}, c.mail_params)}));
    TVekSMTP s{local.Env()};
    TVekMsg m;
    m.From = "ann@example.org";
    m.SendTo = "bob@example.net";
    m.Subject = "Hi";
    m.Text = c.text;
    m.TextEncoding = c.encoding;
    s.Connect();
    ASSERT_TRUE(s.SendMessage(m));
    EXPECT_TRUE(t->Clean());
    std::string data = DataBlocks(t->written).at(0);
    std::vector<std::string> h = HeaderLines(data);
    EXPECT_NE(std::find(h.begin(), h.end(), "Content-Transfer-Encoding: " + c.cte), h.end());
    // Whatever the encoding, no line of the sent data may exceed 998 characters.
    for (const std::string& line : SplitLines(data)) EXPECT_LE(line.size(), 998u);
    std::string body = BodyOf(data);
    body.resize(body.size() - 2);  // the empty line before the dot
    std::string expected;
    // The expected text joins the lines with CR LF and has no final line end, so {"a", "b"} gives
    // "a\r\nb".
    for (size_t i = 0; i < c.text.size(); ++i) expected += (i ? "\r\n" : "") + c.text[i];
    // A base64 body must decode to exactly that text and contain only 7-bit bytes; an 8bit body
    // equals it plus the CR LF of its last line.
    if (c.cte == "base64") {
      EXPECT_EQ(DecodeBase64(body), expected);
      for (unsigned char ch : body) EXPECT_LT(ch, 128);
    } else {
      EXPECT_EQ(body, expected + "\r\n");
    }
  }
}

// Non-ASCII display names and subjects must leave the headers as pure 7-bit encoded words that
// decode back to the original text.
TEST_F(SmtpTest, HeadersCarryNoRawEightBitBytes) {
  auto t = sockets.Add(
      Join({kOpen, Delivery("ann@example.org", {"bob@example.net", "zoe@example.net"})}));
  msg.UserName = "Änne Müller";
  msg.Subject = "Grüße aus Köln – ein ziemlich langer Betreff, der über mehrere Wörter geht ✓";
  // The quoted name holds a comma, so the list must be split only on commas outside quotes to
  // yield two recipients in one transaction.
  msg.SendTo = "Bob <bob@example.net>, \"Zoë, Z.\" <zoe@example.net>";
  smtp.Connect();
  ASSERT_TRUE(smtp.SendMessage(msg));
  ASSERT_TRUE(t->Clean());
  std::string data = DataBlocks(t->written).at(0);
  std::string headers = data.substr(0, data.find("\r\n\r\n"));
  // Every byte before the first blank line must be below 128.
  for (unsigned char ch : headers) ASSERT_LT(ch, 128);
  std::vector<std::string> h = HeaderLines(data);
  std::string subject;
  // Rebuilds the folded subject: each following line that begins with a space is a continuation
  // and is appended together with its space.
  for (size_t i = 0; i < h.size(); ++i) {
    if (StartsWith(h[i], "Subject: ")) {
      subject = h[i].substr(9);
      while (i + 1 < h.size() && h[i + 1][0] == ' ') subject += h[++i];
    }
  }
  // Each encoded word contains four question marks, so more than four shows the subject was split
  // into more than one word.
  EXPECT_GT(std::count(subject.begin(), subject.end(), '?'), 4);  // several words
  EXPECT_EQ(DecodeEncodedWords(subject), msg.Subject);
  for (const std::string& line : h) {
    // Header lines stay within 78 characters, except To, which is only held to 998.
    EXPECT_LE(line.size(), StartsWith(line, "To: ") ? 998u : 78u) << line;
  }
  auto from = std::find_if(h.begin(), h.end(),
                           [](const std::string& l) { return StartsWith(l, "From: "); });
  // From decodes to the display name followed by the address in angle brackets.
  EXPECT_EQ(DecodeEncodedWords(from->substr(6)), "Änne Müller <ann@example.org>");
  auto to =
      std::find_if(h.begin(), h.end(), [](const std::string& l) { return StartsWith(l, "To: "); });
  // After decoding, the quotes around the name with the comma are gone while the comma itself
  // stays.
  EXPECT_EQ(DecodeEncodedWords(to->substr(4)), "Bob <bob@example.net>, Zoë, Z. <zoe@example.net>");
}

// 57 bytes encode to exactly 76 base64 characters, so 171 bytes make 228 characters that cannot
// fit one header line; the subject must come out as several folded encoded words that still decode
// to the 171 bytes.
TEST_F(SmtpTest, Base64SubjectOfManyBytesIsSplitIntoFoldedWords) {
  auto t = sockets.Add(Join({kOpen, Delivery("ann@example.org", {"bob@example.net"})}));
  msg.TextEncoding = teBase64;
  msg.Subject = std::string(57 * 3, 'a');  // a multiple of 57 bytes
  smtp.Connect();
  ASSERT_TRUE(smtp.SendMessage(msg));
  std::vector<std::string> h = HeaderLines(DataBlocks(t->written).at(0));
  auto it = std::find_if(h.begin(), h.end(),
                         [](const std::string& l) { return StartsWith(l, "Subject: "); });
  ASSERT_NE(it, h.end());
  std::string subject = it->substr(9);
  int folded = 0;
  // Counts the continuation lines that begin with a space and appends each one to the first line
  // of the subject.
  for (++it; it != h.end() && (*it)[0] == ' '; ++it, ++folded) subject += *it;
  EXPECT_GE(folded, 3);
  EXPECT_EQ(DecodeEncodedWords(subject), msg.Subject);
}

// CR LF inside Subject or the sender's name must not produce header lines of their own, and the
// send still succeeds.
TEST_F(SmtpTest, LineBreaksInHeaderFieldsCannotAddHeaders) {
  auto t = sockets.Add(Join({kOpen, Delivery("ann@example.org", {"bob@example.net"})}));
  msg.Subject = "Hi\r\nBcc: victim@example.com";
  msg.UserName = "Ann\r\nX-Evil: 1";
  smtp.Connect();
  ASSERT_TRUE(smtp.SendMessage(msg));
  for (const std::string& line : HeaderLines(DataBlocks(t->written).at(0))) {
    EXPECT_FALSE(StartsWith(line, "Bcc:"));
    EXPECT_FALSE(StartsWith(line, "X-Evil:"));
  }
}

// A recipient holding a closing bracket and CR LF makes SendMessage throw before it writes
// anything, so the output is unchanged since Connect.
TEST_F(SmtpTest, EnvelopeAddressesThatCouldInjectCommandsAreRefused) {
  auto t = sockets.Add(kOpen);
  smtp.Connect();
  std::string before = t->written;
  msg.SendTo = "bob@example.net>\r\nRCPT TO:<other@example.com";
  EXPECT_THROW(smtp.SendMessage(msg), EVekTransportError);
  EXPECT_EQ(t->written, before);
}

// The checks run in a fixed order, the connection first, then From, then SendTo, and each throws
// EVekTransportError with its exact text.
TEST_F(SmtpTest, WrongCallsThrowWithTheirTexts) {
  auto expect_text = [&](const char* text) {
    try {
      smtp.SendMessage(msg);
      // Reached only if SendMessage returned instead of throwing.
      ADD_FAILURE() << "no error";
    } catch (const EVekTransportError& e) {
      EXPECT_STREQ(e.what(), text);
    }
  };
  // No socket is scripted yet, so this call must fail on the connection check.
  expect_text("Not connected.");
  sockets.Add(kOpen);
  smtp.Connect();
  msg.From = "";
  expect_text("\"From\" field not specified.");
  msg.From = "ann@example.org";
  msg.SendTo = "";
  expect_text("\"SendTo\" field not specified.");
}

TEST_F(SmtpTest, AttachmentsBecomeBase64PartsNamingTheFileTwice) {
  test::TempDir dir;
  std::string content;
  // 3000 bytes cycling through every byte value, zero and values above 127 included, so the base64
  // path runs on binary data.
  for (int i = 0; i < 3000; ++i) content += static_cast<char>(i * 7);
  test::WriteFileBytes(dir.file("data.bin"), content);
  test::WriteFileBytes(dir.file("empty.txt"), "");
  auto t = sockets.Add(Join({kOpen, Delivery("ann@example.org", {"bob@example.net"})}));
  msg.AttachedFiles.Add(dir.file("data.bin"));
  msg.AttachedFiles.Add(dir.file("empty.txt"));
  std::vector<std::string> starts;
  // Reported once per attachment before encoding, with the bare file name and the file size in
  // bytes.
  smtp.OnEncodeStart = [&](TVekSMTP&, const std::string& name, int64_t n) {
    starts.push_back(name + " " + std::to_string(n));
  };
  smtp.Connect();
  ASSERT_TRUE(smtp.SendMessage(msg));
  ASSERT_TRUE(t->Clean());
  // The order follows AttachedFiles, and the empty file is still announced, with size 0.
  EXPECT_EQ((std::vector<std::string>{"data.bin 3000", "empty.txt 0"}), starts);
  // 3000 bytes in blocks of 1024: 34%, 68%, 100%; the empty file: 100 only.
  EXPECT_EQ((std::vector<uint16_t>{34, 68, 100, 100}), encode_progress);

  std::string data = DataBlocks(t->written).at(0);
  std::vector<std::string> h = HeaderLines(data);
  auto ct = std::find_if(h.begin(), h.end(),
                         [](const std::string& l) { return StartsWith(l, "Content-Type: "); });
  ASSERT_NE(ct, h.end());
  // Takes what follows boundary=" (10 characters) and drops the closing quote with pop_back, so
  // the header must end right after that quote.
  std::string boundary = ct->substr(ct->find("boundary=\"") + 10);
  boundary.pop_back();
  // The boundary value itself begins with two dashes, so delimiter lines start with four.
  EXPECT_TRUE(StartsWith(boundary, "--_VEK_bound_"));
  std::vector<std::string> lines = SplitLines(data);
  // Three delimiter lines, one before the text part and one before each attachment, and a single
  // closing delimiter with trailing dashes.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "--" + boundary), 3);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "--" + boundary + "--"), 1);
  // Each attachment is named twice: as name in Content-Type and as FileName in
  // Content-Disposition.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Content-Type: application/octet-stream; name=\"data.bin\""),
            lines.end());
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "Content-Disposition: inline; FileName=\"data.bin\""),
      lines.end());
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "Content-Disposition: inline; FileName=\"empty.txt\""),
      lines.end());
  // The first attachment's lines decode to the file.
  std::string encoded;
  // SendMessage leaves each attachment's base64 lines in EncodedLines, so their concatenation is
  // compared with the file's bytes.
  for (const std::string& l : msg.AttachedFiles[0].EncodedLines) encoded += l;
  EXPECT_EQ(DecodeBase64(encoded), content);
  // An empty file yields either no encoded lines or a first line that decodes to nothing.
  EXPECT_TRUE(msg.AttachedFiles[1].EncodedLines.empty() ||
              DecodeBase64(msg.AttachedFiles[1].EncodedLines[0]).empty());
  // And the parser reads the message back: one text part, two attachments.
  TVekMsg back;
  back.RawMail = SplitLines(data);
  // Parsing the sent lines back must give the original two text lines and both attachments, with
  // the first one's bytes intact.
  back.Parse();
  EXPECT_EQ(back.Text, (std::vector<std::string>{"Hi Bob,", "see you."}));
  ASSERT_EQ(back.AttachedFiles.Count(), 2);
  EXPECT_EQ(back.AttachedFiles[0].FileName, "data.bin");
  ASSERT_TRUE(back.AttachedFiles[0].Data);
  EXPECT_EQ(back.AttachedFiles[0].Data->Bytes(), content);
}

// A file that cannot be read makes SendMessage throw, and it does so before any command is
// written.
TEST_F(SmtpTest, MissingAttachmentFileIsRaisedToTheCaller) {
  auto t = sockets.Add(kOpen);
  msg.AttachedFiles.Add("/nonexistent/folder/file.txt");
  smtp.Connect();
  std::string before = t->written;
  EXPECT_ANY_THROW(smtp.SendMessage(msg));
  EXPECT_EQ(t->written, before);
}

// One refusal script: the steps after kOpen, the error code OnError must receive, and the value
// LastTransactionResult must report.
struct RefusalCase {
  const char* name;
  Steps steps;  // after kOpen, for a message to bob with a CC to cy
  int error;
  int result;
};

TEST_F(SmtpTest, RefusalAtEachStepStopsEverything) {
  // Results name the step that failed: -1 MAIL FROM, -2 RCPT TO, -3 DATA, -4 the end of data, -5
  // RSET; a connection closed or silent after the data still counts as -4, and a 251 reply counts
  // as a refused recipient.
  const RefusalCase cases[] = {
      {"MAIL FROM refused",
       {C("MAIL FROM:<ann@example.org>\r\n"), S("550 5.7.1 not you\r\n")},
       550,
       -1},
      {"RCPT answered 251",
       {C("MAIL FROM:<ann@example.org>\r\n"), S("250 Ok\r\n"), C("RCPT TO:<bob@example.net>\r\n"),
        S("251 User not local; will forward\r\n")},
       251,
       -2},
      {"DATA refused",
       {C("MAIL FROM:<ann@example.org>\r\n"), S("250 Ok\r\n"), C("RCPT TO:<bob@example.net>\r\n"),
        S("250 Ok\r\n"), C("DATA\r\n"), S("554 no valid recipients\r\n")},
       554,
       -3},
      {"end of data refused",
       {C("MAIL FROM:<ann@example.org>\r\n"), S("250 Ok\r\n"), C("RCPT TO:<bob@example.net>\r\n"),
        S("250 Ok\r\n"), C("DATA\r\n"), S("354 go\r\n"), CUntil("\r\n.\r\n"), S("552 too big\r\n")},
       552,
       -4},
      {"RSET refused",
       {C("MAIL FROM:<ann@example.org>\r\n"), S("250 Ok\r\n"), C("RCPT TO:<bob@example.net>\r\n"),
        S("250 Ok\r\n"), C("DATA\r\n"), S("354 go\r\n"), CUntil("\r\n.\r\n"), S("250 queued\r\n"),
        C("RSET\r\n"), S("500 eh\r\n")},
       500,
       -5},
      {"closed after the data",
       {C("MAIL FROM:<ann@example.org>\r\n"), S("250 Ok\r\n"), C("RCPT TO:<bob@example.net>\r\n"),
        S("250 Ok\r\n"), C("DATA\r\n"), S("354 go\r\n"), CUntil("\r\n.\r\n"), Close()},
       kChannelClosed,
       -4},
      {"never answers the data",
       {C("MAIL FROM:<ann@example.org>\r\n"), S("250 Ok\r\n"), C("RCPT TO:<bob@example.net>\r\n"),
        S("250 Ok\r\n"), C("DATA\r\n"), S("354 go\r\n"), CUntil("\r\n.\r\n")},
       kChannelStalled,
       -4},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSockets local;
    auto t = local.Add(Join({kOpen, c.steps}));
    TVekSMTP s{local.Env()};
    s.ReplyTimeoutMs = 100;
    std::vector<std::string> seen;
    s.OnQuit = [&](TVekSMTP&) { seen.push_back("quit"); };
    s.OnError = [&](TVekSMTP&, int e, const std::string&) {
      seen.push_back("error " + std::to_string(e));
    };
    TVekMsg m;
    m.From = "ann@example.org";
    m.SendTo = "bob@example.net";
    // The CC would need a second transaction, which no script contains, so any attempt at it would
    // break the script.
    m.CC = "cy@example.net";
    m.Text = {"x"};
    s.Connect();
    EXPECT_FALSE(s.SendMessage(m));
    EXPECT_TRUE(s.Failed());
    EXPECT_FALSE(s.Connected());
    EXPECT_EQ(s.LastTransactionResult(), c.result);
    // In every case the quit event comes before the error event, and each fires exactly once.
    EXPECT_EQ((std::vector<std::string>{"quit", "error " + std::to_string(c.error)}), seen);
    // Nothing went out after the failure: no CC transaction, no QUIT.
    s.Quit();
    EXPECT_TRUE(t->Clean()) << (t->mismatches.empty() ? "" : t->mismatches.front());
    // After the failure the client is disconnected, so another SendMessage throws instead of
    // returning false.
    EXPECT_THROW(s.SendMessage(m), EVekTransportError);
  }
}

// One case in which data was accepted and something went wrong afterwards: the CC recipient if
// any, the steps, SendMessage's result, the error, LastTransactionResult, and the recipients that
// already have the message.
struct RsetFailureCase {
  const char* name;
  const char* cc;  // "" or the CC recipient
  Steps steps;     // after kOpen
  bool sent;       // SendMessage's answer
  int error;
  int result;  // LastTransactionResult
  std::vector<std::string> accepted;
};

// One transaction to rcpt up to the RSET after its accepted data.
Steps DataAcceptedThenRset(const std::string& rcpt) {
  // Ends with the RSET command and no reply, so each case adds a reply, a close, or nothing for a
  // stall.
  return {C("MAIL FROM:<ann@example.org>\r\n"),
          S("250 Ok\r\n"),
          C("RCPT TO:<" + rcpt + ">\r\n"),
          S("250 Ok\r\n"),
          C("DATA\r\n"),
          S("354 go\r\n"),
          CUntil("\r\n.\r\n"),
          S("250 queued\r\n"),
          C("RSET\r\n")};
}

// Once the final "." of the last transaction got 250 the message is sent:
// a refused or lost RSET after it closes the connection but does not undo
// the delivery. After an earlier group's 250 the message is not sent, but
// the recipients who have it are known.
TEST_F(SmtpTest, FailedRsetAfterTheLastDataStillCountsTheMessageAsSent) {
  const Steps bob = DataAcceptedThenRset("bob@example.net");
  const Steps cy = DataAcceptedThenRset("cy@example.net");
  const std::vector<std::string> only_bob = {"bob@example.net"};
  // With no CC, a failed RSET after bob's 250 still returns true; with a CC, true needs the CC
  // group's data accepted too, otherwise false, and AcceptedRecipients lists whoever already got
  // the message.
  const RsetFailureCase cases[] = {
      {"RSET refused after the only group", "", Join({bob, {S("500 eh\r\n")}}), true, 500, -5,
       only_bob},
      {"closed before the RSET reply", "", Join({bob, {Close()}}), true, kChannelClosed, -5,
       only_bob},
      {"RSET never answered", "", bob, true, kChannelStalled, -5, only_bob},
      {"RSET refused after the CC group",
       "cy@example.net",
       Join({bob, {S("250 Ok\r\n")}, cy, {S("500 eh\r\n")}}),
       true,
       500,
       -5,
       {"bob@example.net", "cy@example.net"}},
      {"RSET refused after the To group, CC left", "cy@example.net", Join({bob, {S("500 eh\r\n")}}),
       false, 500, -5, only_bob},
      {"CC sender refused after the To group", "cy@example.net",
       Join({bob, {S("250 Ok\r\n"), C("MAIL FROM:<ann@example.org>\r\n"), S("451 try later\r\n")}}),
       false, 451, -1, only_bob},
  };
  for (const RsetFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSockets local;
    auto t = local.Add(Join({kOpen, c.steps}));
    TVekSMTP s{local.Env()};
    s.ReplyTimeoutMs = 100;
    std::vector<std::string> seen;
    s.OnQuit = [&](TVekSMTP&) { seen.push_back("quit"); };
    s.OnError = [&](TVekSMTP&, int e, const std::string&) {
      seen.push_back("error " + std::to_string(e));
    };
    // OnAfterSend fires only when the message counts as sent, and then after the quit and error
    // events.
    s.OnAfterSend = [&](TVekSMTP&) { seen.push_back("after send"); };
    TVekMsg m;
    m.From = "ann@example.org";
    m.SendTo = "bob@example.net";
    m.CC = c.cc;
    m.Text = {"x"};
    s.Connect();
    EXPECT_EQ(s.SendMessage(m), c.sent);
    EXPECT_TRUE(s.Failed());
    EXPECT_FALSE(s.Connected());
    EXPECT_EQ(s.LastTransactionResult(), c.result);
    // Recipients whose transaction reached an accepted end of data, in sending order.
    EXPECT_EQ(s.AcceptedRecipients(), c.accepted);
    std::vector<std::string> want = {"quit", "error " + std::to_string(c.error)};
    if (c.sent) want.push_back("after send");
    EXPECT_EQ(seen, want);
    // Nothing went out after the failure, and nothing more can.
    s.Quit();
    EXPECT_TRUE(t->Clean()) << (t->mismatches.empty() ? "" : t->mismatches.front());
    EXPECT_THROW(s.SendMessage(m), EVekTransportError);
  }
}

// OnReceiveTextFromSocket gets the final line of each reply, whether the server sent the lines in
// one read or spread them over two.
TEST_F(SmtpTest, MultiLineRepliesInOneOrTwoReads) {
  auto t = sockets.Add(Join(
      {kOpen,
       {C("MAIL FROM:<ann@example.org>\r\n"), S("250-first\r\n250 last\r\n"),
        C("RCPT TO:<bob@example.net>\r\n"), S("250-first\r\n"), S("250 last\r\n"), C("DATA\r\n"),
        S("354 go\r\n"), CUntil("\r\n.\r\n"), S("250 ok\r\n"), C("RSET\r\n"), S("250 ok\r\n")}}));
  std::vector<std::string> received;
  smtp.OnReceiveTextFromSocket = [&](TVekSMTP&, const std::string& text) {
    received.push_back(text);
  };
  smtp.Connect();
  ASSERT_TRUE(smtp.SendMessage(msg));
  EXPECT_TRUE(t->Clean());
  ASSERT_GE(received.size(), 4u);  // greeting, EHLO, MAIL, RCPT, ...
  // Index 0 is the greeting and 1 the EHLO reply, so 2 is the MAIL reply that came in one read and
  // 3 the RCPT reply that came in two.
  EXPECT_EQ(received[2], "250 last\r\n");
  EXPECT_EQ(received[3], "250 last\r\n");
}

// A Quit posted from OnBeforeSend ends the send without an error event, writes no QUIT, and leaves
// the CC group unsent.
TEST_F(SmtpTest, QuitFromAHandlerWhileSendingStopsEverything) {
  platform::SimpleEventLoop loop;
  ScriptedSockets local;
  auto t = local.Add(Join(
      {kOpen,
       {C("MAIL FROM:<ann@example.org>\r\n"), S("250 Ok\r\n"), C("RCPT TO:<bob@example.net>\r\n"),
        S("250 Ok\r\n"), C("DATA\r\n"), S("354 go\r\n")}}));
  TVekSMTP s{local.EnvWith(loop)};
  std::vector<std::string> seen;
  s.OnQuit = [&](TVekSMTP&) { seen.push_back("quit"); };
  s.OnError = [&](TVekSMTP&, int e, const std::string&) {
    seen.push_back("error " + std::to_string(e));
  };
  s.Connect();
  // Quit is deferred to the loop rather than called inside the hook; the script stops at the 354
  // reply, so nothing more may be written once it takes effect.
  s.OnBeforeSend = [&](TVekSMTP& self) { loop.SingleShot(0, [&self] { self.Quit(); }); };
  msg.CC = "cy@example.net";
  EXPECT_FALSE(s.SendMessage(msg));
  EXPECT_TRUE(s.Failed());
  EXPECT_EQ((std::vector<std::string>{"quit"}), seen);
  EXPECT_EQ(t->written.find("QUIT"), std::string::npos);
  EXPECT_EQ(t->written.find("cy@"), std::string::npos);
  EXPECT_TRUE(t->mismatches.empty());
}

// Cancel after the last data was accepted, while the RSET reply is outstanding: SendMessage still
// returns true and only the quit event fires.
TEST_F(SmtpTest, CancelWhileWaitingForTheLastRsetStillReportsTheMessageSent) {
  platform::SimpleEventLoop loop;
  ScriptedSockets local;
  auto t =
      local.Add(Join({kOpen,
                      {C("MAIL FROM:<ann@example.org>\r\n"), S("250 Ok\r\n"),
                       C("RCPT TO:<bob@example.net>\r\n"), S("250 Ok\r\n"), C("DATA\r\n"),
                       S("354 go\r\n"), CUntil("\r\n.\r\n"), S("250 queued\r\n"), C("RSET\r\n")}}));
  t->pump = &loop;
  TVekSMTP s{local.EnvWith(loop)};
  // Five seconds is far longer than the exchange, so only the Cancel can end the RSET wait.
  s.ReplyTimeoutMs = 5000;
  std::vector<std::string> seen;
  s.OnQuit = [&](TVekSMTP&) { seen.push_back("quit"); };
  s.OnError = [&](TVekSMTP&, int e, const std::string&) {
    seen.push_back("error " + std::to_string(e));
  };
  s.Connect();
  // The "&Stop" of a window, pressed while the server sits on the RSET.
  s.OnReceiveTextFromSocket = [&](TVekSMTP& self, const std::string& text) {
    // Cancel is posted when the data's 250 arrives, so it runs while the client waits for the RSET
    // reply.
    if (text == "250 queued\r\n") loop.SingleShot(0, [&self] { self.Cancel(); });
  };
  EXPECT_TRUE(s.SendMessage(msg));
  EXPECT_TRUE(s.Failed());
  EXPECT_FALSE(s.Connected());
  EXPECT_EQ((std::vector<std::string>{"quit"}), seen);
  EXPECT_TRUE(t->Clean()) << (t->mismatches.empty() ? "" : t->mismatches.front());
}

// A 221 reply closes without error and with one quit event; any other reply raises an error
// carrying the server's code, here 500.
TEST_F(SmtpTest, QuitExpects221) {
  auto t = sockets.Add(Join({kOpen, {C("QUIT\r\n"), S("221 Bye\r\n")}}));
  smtp.Connect();
  smtp.Quit();
  EXPECT_FALSE(smtp.Connected());
  EXPECT_FALSE(smtp.Failed());
  EXPECT_EQ((std::vector<std::string>{"quit"}), events);
  EXPECT_TRUE(t->Clean());

  ScriptedSockets local;
  local.Add(Join({kOpen, {C("QUIT\r\n"), S("500 no\r\n")}}));
  TVekSMTP s{local.Env()};
  int code = 0;
  s.OnError = [&](TVekSMTP&, int e, const std::string&) { code = e; };
  s.Connect();
  s.Quit();
  EXPECT_EQ(code, 500);
}

// The server lists LOGIN before PLAIN, yet the client must pick PLAIN.
const Steps kOpenAuth = {S("220 mx\r\n"), C("EHLO client.example\r\n"),
                         S("250-mx\r\n250 AUTH LOGIN PLAIN\r\n")};

TEST_F(SmtpTest, AuthPlainIsPreferredAndMasked) {
  // "\0ann\0secret" in base64.
  auto t = sockets.Add(
      Join({kOpenAuth,
            {C("AUTH PLAIN AGFubgBzZWNyZXQ=\r\n"), S("235 2.7.0 Authentication successful\r\n")}}));
  // The scripted host counts as loopback, so plain authentication without TLS is allowed.
  t->loopback = true;
  smtp.AuthUserId = "ann";
  smtp.AuthPasswd = "secret";
  smtp.Connect();
  EXPECT_FALSE(smtp.Failed());
  EXPECT_TRUE(t->Clean());
  // Only written text is reported, so the greeting never appears, and the AUTH argument is
  // replaced with asterisks.
  EXPECT_EQ(shown, "EHLO client.example\r\nAUTH PLAIN *******\r\n");
}

// With only LOGIN offered, the client answers the two 334 challenges with one base64 line each,
// and neither line reaches OnSendTextToSocket.
TEST_F(SmtpTest, AuthLoginWhenOnlyLoginIsOffered) {
  auto t =
      sockets.Add({S("220 mx\r\n"), C("EHLO client.example\r\n"), S("250-mx\r\n250 AUTH LOGIN\r\n"),
                   C("AUTH LOGIN\r\n"), S("334 VXNlcm5hbWU6\r\n"), C("YW5u\r\n"),
                   S("334 UGFzc3dvcmQ6\r\n"), C("c2VjcmV0\r\n"), S("235 ok\r\n")});
  t->loopback = true;
  smtp.AuthUserId = "ann";
  smtp.AuthPasswd = "secret";
  smtp.Connect();
  EXPECT_FALSE(smtp.Failed());
  EXPECT_TRUE(t->Clean());
  EXPECT_EQ(shown.find("c2VjcmV0"), std::string::npos);
  EXPECT_EQ(shown.find("YW5u"), std::string::npos);
}

// Unencrypted AUTH goes ahead only to a loopback host or with AllowPlainAuth; otherwise, or when
// the server offers no AUTH, Connect fails with kSmtpSecurityFailed and writes no AUTH command.
TEST_F(SmtpTest, AuthFailuresAndUnsafeAuth) {
  struct Case {
    const char* name;
    Steps steps;
    bool loopback;
    bool allow_plain;
    int error;
  } cases[] = {
      {"wrong password",
       Join({kOpenAuth, {C("AUTH PLAIN AGFubgBzZWNyZXQ=\r\n"), S("535 5.7.8 failed\r\n")}}), true,
       false, 535},
      {"plain connection to a remote host", kOpenAuth, false, false, kSmtpSecurityFailed},
      {"plain connection allowed by the caller",
       Join({kOpenAuth, {C("AUTH PLAIN AGFubgBzZWNyZXQ=\r\n"), S("235 ok\r\n")}}), false, true, 0},
      {"no AUTH offered", kOpen, true, false, kSmtpSecurityFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSockets local;
    auto t = local.Add(c.steps);
    t->loopback = c.loopback;
    TVekSMTP s{local.Env()};
    s.AuthUserId = "ann";
    s.AuthPasswd = "secret";
    s.AllowPlainAuth = c.allow_plain;
    int code = 0;
    s.OnError = [&](TVekSMTP&, int e, const std::string&) { code = e; };
    s.Connect();
    EXPECT_EQ(code, c.error);
    // Connected holds exactly when no error was raised.
    EXPECT_EQ(s.Connected(), c.error == 0);
    EXPECT_TRUE(t->Clean());
  }
}

// Once STARTTLS is accepted and TLS is set up, the client sends EHLO again and uses the extensions
// of that second reply, here AUTH PLAIN.
TEST_F(SmtpTest, StartTlsThenEhloAgain) {
  auto t =
      sockets.Add({S("220 mx\r\n"), C("EHLO client.example\r\n"), S("250-mx\r\n250 STARTTLS\r\n"),
                   C("STARTTLS\r\n"), S("220 2.0.0 Ready to start TLS\r\n"), Tls(),
                   C("EHLO client.example\r\n"), S("250-mx\r\n250 AUTH PLAIN\r\n"),
                   C("AUTH PLAIN AGFubgBzZWNyZXQ=\r\n"), S("235 ok\r\n")});
  smtp.Security = msStartTLS;
  smtp.AuthUserId = "ann";
  smtp.AuthPasswd = "secret";
  smtp.Connect();
  EXPECT_FALSE(smtp.Failed());
  EXPECT_TRUE(smtp.IsEncrypted());
  EXPECT_TRUE(t->Clean());
}

// msStartTLS with no STARTTLS in the EHLO reply ends the connection with kSmtpSecurityFailed
// instead of going on in clear text; the script ends at EHLO, so no further command may follow.
TEST_F(SmtpTest, StartTlsRequiredButNotOffered) {
  auto t = sockets.Add(kOpen);
  smtp.Security = msStartTLS;
  smtp.Connect();
  EXPECT_EQ(error_code, kSmtpSecurityFailed);
  EXPECT_FALSE(smtp.Connected());
  EXPECT_TRUE(t->Clean());
}

// With msTLS the TLS setup comes before the greeting, and the text port "465" reaches the socket
// as the number 465.
TEST_F(SmtpTest, ImplicitTlsBeforeTheGreeting) {
  auto t = sockets.Add(Join({{Tls()}, kOpen}));
  smtp.Security = msTLS;
  smtp.Port = "465";
  smtp.Connect();
  EXPECT_FALSE(smtp.Failed());
  EXPECT_EQ(t->port, 465);
  EXPECT_TRUE(t->Clean());
}

// With SendProgressStep 50 over 100 text lines, progress is reported at least three times, never
// decreasing, starting at 50 or more and ending at 100.
TEST_F(SmtpTest, SendProgressCountsLines) {
  auto t = sockets.Add(Join({kOpen, Delivery("ann@example.org", {"bob@example.net"})}));
  std::vector<uint16_t> progress;
  smtp.OnSendProgress = [&](TVekSMTP&, uint16_t p) { progress.push_back(p); };
  smtp.SendProgressStep = 50;
  msg.Text.assign(100, "line");
  smtp.Connect();
  ASSERT_TRUE(smtp.SendMessage(msg));
  ASSERT_GE(progress.size(), 3u);
  EXPECT_GE(progress[0], 50);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

// One pipelined envelope script after kOpenPipelining: error 0 means delivered, and result is the
// expected LastTransactionResult, 1 on success.
struct PipelineCase {
  const char* name;
  Steps steps;  // after EHLO, for a message to bob and cy
  int error;    // 0: delivered
  int result;
};

TEST_F(SmtpTest, PipeliningSendsTheEnvelopeInOneWriteAndReadsTheRepliesInOrder) {
  // MAIL FROM and both RCPT TO as one string, which must appear as a single entry among the
  // socket's writes.
  const std::string envelope =
      "MAIL FROM:<ann@example.org>\r\nRCPT TO:<bob@example.net>\r\nRCPT TO:<cy@example.net>\r\n";
  const Steps data = {C("DATA\r\n"),       S("354 go\r\n"), CUntil("\r\n.\r\n"),
                      S("250 queued\r\n"), C("RSET\r\n"),   S("250 Ok\r\n")};
  // Replies are matched to commands in order however they are split over reads, and the first
  // non-250 reply decides: 550 for MAIL gives -1, a refused or 251 RCPT gives -2 even when a later
  // RCPT was accepted, and a close after the MAIL reply gives kChannelClosed with -2.
  const PipelineCase cases[] = {
      {"replies in one read", Join({{C(envelope), S("250 Ok\r\n250 Ok\r\n250 Ok\r\n")}, data}), 0,
       1},
      {"replies in three reads",
       Join({{C(envelope), S("250 Ok\r\n"), S("250 Ok\r\n"), S("250 Ok\r\n")}, data}), 0, 1},
      {"MAIL FROM refused",
       {C(envelope), S("550 5.7.1 not you\r\n554 no sender\r\n554 no sender\r\n")},
       550,
       -1},
      {"first RCPT refused",
       {C(envelope), S("250 Ok\r\n550 5.1.1 no such user\r\n250 Ok\r\n")},
       550,
       -2},
      {"last RCPT refused",
       {C(envelope), S("250 Ok\r\n250 Ok\r\n"), S("550 5.1.1 no such user\r\n")},
       550,
       -2},
      {"RCPT answered 251", {C(envelope), S("250 Ok\r\n251 will forward\r\n250 Ok\r\n")}, 251, -2},
      {"closed after the MAIL reply", {C(envelope), S("250 Ok\r\n"), Close()}, kChannelClosed, -2},
  };
  for (const PipelineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSockets local;
    auto t = local.Add(Join({kOpenPipelining, c.steps}));
    TVekSMTP s{local.Env()};
    s.ReplyTimeoutMs = 100;
    int code = 0;
    std::string shown_here;
    s.OnError = [&](TVekSMTP&, int e, const std::string&) { code = e; };
    s.OnSendTextToSocket = [&](TVekSMTP&, const std::string& text) { shown_here += text; };
    TVekMsg m;
    m.From = "ann@example.org";
    m.SendTo = "bob@example.net, cy@example.net";
    m.Text = {"x"};
    s.Connect();
    ASSERT_TRUE(s.HasExtension("PIPELINING"));
    EXPECT_EQ(s.SendMessage(m), c.error == 0);
    EXPECT_EQ(code, c.error);
    EXPECT_EQ(s.LastTransactionResult(), c.result);
    EXPECT_TRUE(t->Clean()) << (t->mismatches.empty() ? "" : t->mismatches.front());
    // One write, one round trip; each command still shown on its own.
    EXPECT_NE(std::find(t->writes.begin(), t->writes.end(), envelope), t->writes.end());
    EXPECT_NE(shown_here.find(envelope), std::string::npos);
    // A failed envelope ends the connection before DATA is ever sent.
    if (c.error) {
      EXPECT_EQ(t->written.find("DATA"), std::string::npos);
      EXPECT_FALSE(s.Connected());
    }
  }
}

// Without PIPELINING, each write containing MAIL FROM or RCPT TO holds exactly one line, and there
// are three such writes: one MAIL and two RCPT.
TEST_F(SmtpTest, WithoutPipeliningEachEnvelopeCommandWaitsForItsReply) {
  auto t = sockets.Add(
      Join({kOpen, Delivery("ann@example.org", {"bob@example.net", "cy@example.net"})}));
  msg.SendTo = "bob@example.net, cy@example.net";
  smtp.Connect();
  ASSERT_TRUE(smtp.SendMessage(msg));
  EXPECT_TRUE(t->Clean());
  int envelope_writes = 0;
  for (const std::string& w : t->writes) {
    if (w.find("MAIL FROM") == std::string::npos && w.find("RCPT TO") == std::string::npos)
      continue;
    ++envelope_writes;
    EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 1) << w;
  }
  EXPECT_EQ(envelope_writes, 3);
}

TEST_F(SmtpTest, AServerEndingLinesWithLfAloneIsReadLikeACrLfServer) {
  // The same exchange in both line ends; replies split in odd places.
  for (const std::string eol : {"\r\n", "\n"}) {
    SCOPED_TRACE(eol == "\n" ? "LF" : "CR LF");
    ScriptedSockets local;
    // PIPELINING arrives cut across two reads as "PIPE" and "LINING", so partial lines must be
    // joined before the EHLO reply is parsed; the non-ASCII text makes MAIL FROM carry
    // BODY=8BITMIME.
    auto t =
        local.Add({S("220-mx.example" + eol), S("220 ESMTP" + eol), C("EHLO client.example\r\n"),
                   S("250-mx.example" + eol + "250-8BITMIME" + eol + "250-PIPE"),
                   S("LINING" + eol + "250 SIZE 1000" + eol),
                   C("MAIL FROM:<ann@example.org> BODY=8BITMIME\r\nRCPT TO:<bob@example.net>\r\n"),
                   S("250 Ok" + eol + "250 Ok" + eol), C("DATA\r\n"), S("354 go" + eol),
                   CUntil("\r\n.\r\n"), S("250 queued" + eol), C("RSET\r\n"), S("250 Ok" + eol),
                   C("QUIT\r\n"), S("221 bye" + eol)});
    TVekSMTP s{local.Env()};
    s.ReplyTimeoutMs = 100;
    int code = 0;
    s.OnError = [&](TVekSMTP&, int e, const std::string&) { code = e; };
    TVekMsg m;
    m.From = "ann@example.org";
    m.SendTo = "bob@example.net";
    m.Text = {"Grüße"};
    s.Connect();
    EXPECT_TRUE(s.HasExtension("8BITMIME"));
    EXPECT_TRUE(s.HasExtension("SIZE"));
    EXPECT_TRUE(s.SendMessage(m));
    // QUIT is answered with 221, so the run ends neither Failed nor with any error code.
    s.Quit();
    EXPECT_FALSE(s.Failed());
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(t->Clean()) << (t->mismatches.empty() ? "" : t->mismatches.front());
  }
}

// A new client waits 60000 ms for a reply; with 100 ms, a server that never answers EHLO ends
// Connect well under 2 s with kChannelStalled and an error text ending in "timed out".
TEST_F(SmtpTest, ReplyTimeoutDefaultsToSixtySecondsAndAStallSaysTimedOut) {
  EXPECT_EQ(TVekSMTP(sockets.Env()).ReplyTimeoutMs, 60000);
  sockets.Add({S("220 mx\r\n"), C("EHLO client.example\r\n")});
  smtp.ReplyTimeoutMs = 100;
  const int64_t start = platform::TickCountMs();
  smtp.Connect();
  EXPECT_LT(platform::TickCountMs() - start, 2000);
  EXPECT_EQ(error_code, kChannelStalled);
  EXPECT_TRUE(EndsWith(error_text, "timed out")) << error_text;
}

// A Cancel posted 50 ms into a send whose final dot is never answered ends the wait at once,
// despite the 60 s default timeout.
TEST_F(SmtpTest, CancelFromAHandlerEndsAWaitForTheEndOfDataAtOnce) {
  platform::SimpleEventLoop loop;
  ScriptedSockets local;
  // The server takes the message and never answers its final ".".
  auto t = local.Add(Join(
      {kOpen,
       {C("MAIL FROM:<ann@example.org>\r\n"), S("250 Ok\r\n"), C("RCPT TO:<bob@example.net>\r\n"),
        S("250 Ok\r\n"), C("DATA\r\n"), S("354 go\r\n"), CUntil("\r\n.\r\n")}}));
  t->pump = &loop;
  TVekSMTP s{local.EnvWith(loop)};  // the default time-out of 60 s
  std::vector<std::string> seen;
  s.OnQuit = [&](TVekSMTP&) { seen.push_back("quit"); };
  s.OnError = [&](TVekSMTP&, int e, const std::string&) {
    seen.push_back("error " + std::to_string(e));
  };
  s.Connect();
  ASSERT_TRUE(s.Connected());
  s.OnAfterSend = [&](TVekSMTP&) { seen.push_back("sent"); };
  // Scheduled before SendMessage so that it fires during the wait inside it.
  loop.SingleShot(50, [&s] { s.Cancel(); });  // the window's Stop
  const int64_t start = platform::TickCountMs();
  EXPECT_FALSE(s.SendMessage(msg));
  EXPECT_LT(platform::TickCountMs() - start, 5000);
  EXPECT_TRUE(s.Failed());
  EXPECT_FALSE(s.Connected());
  // Cancel yields only the quit event: no error, no OnAfterSend, and no QUIT written.
  EXPECT_EQ((std::vector<std::string>{"quit"}), seen);
  EXPECT_TRUE(t->Clean());
  EXPECT_EQ(t->written.find("QUIT"), std::string::npos);
  // After a Cancel a further SendMessage returns false instead of throwing, unlike after a
  // refusal.
  EXPECT_FALSE(s.SendMessage(msg));  // quietly, after a Cancel
}

}  // namespace
}  // namespace rp
