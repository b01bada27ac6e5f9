// POP3 client against scripted servers: each test is a transcript of what
// the server says and what the client must answer.
#include "transport/VekPOP3.h"

#include <gtest/gtest.h>

#include <functional>

#include "ScriptedSocket.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/Text.h"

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

// Concatenates transcripts in the order given, so a shared opening such as kOpen followed by
// kLogin can be reused ahead of each test's own steps without copying them.
Steps Join(std::initializer_list<Steps> parts) {
  Steps out;
  for (const Steps& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Greeting, then the CAPA exchange the client sends on its own after every greeting. The list ends
// at the lone "." line and offers TOP, UIDL and USER but neither STLS nor PIPELINING, so the tests
// built on it expect no TLS and one command per write.
const Steps kOpen = {S("+OK ready\r\n"), C("CAPA\r\n"), S("+OK\r\nTOP\r\nUIDL\r\nUSER\r\n.\r\n")};
// Dovecot answers USER with a bare "+OK".
const Steps kLogin = {C("USER ann\r\n"), S("+OK\r\n"), C("PASS secret\r\n"),
                      S("+OK Logged in.\r\n")};
// A server that announces PIPELINING, and the commands that fetch message n
// from it.
const Steps kPipeliningOpen = {S("+OK\r\n"), C("CAPA\r\n"),
                               S("+OK\r\nPIPELINING\r\nUSER\r\n.\r\n")};
// Builds the pair of commands the client sends to fetch message n. For example, Retrieval(2) is
// "LIST 2\r\nRETR 2\r\n", 16 characters. The pipelining tests compare the tail of a write against
// this string.
std::string Retrieval(int n) {
  return "LIST " + std::to_string(n) + "\r\nRETR " + std::to_string(n) + "\r\n";
}

// Fixture used by the single-session tests: one scripted socket set and one client whose handlers
// record into the fields below, so a test can check the order of events, the progress values and
// the last error together.
class PopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pop.Host = "mail.example";
    pop.UserId = "ann";
    pop.UserPasswd = "secret";
    // A short reply time-out makes the tests whose server never answers fail within a fraction of
    // a second instead of waiting out the default.
    pop.ReplyTimeoutMs = 150;
    pop.OnConnect = [this](TVekPOP&) { events.push_back("connect"); };
    pop.OnQuit = [this](TVekPOP&) { events.push_back("quit"); };
    // Keeps both the code and the text of the last error, because several tests check the code and
    // the server's wording separately.
    pop.OnError = [this](TVekPOP&, int code, const std::string& text) {
      error_code = code;
      error_text = text;
      events.push_back("error " + std::to_string(code));
    };
    pop.OnRetrieveProgress = [this](TVekPOP&, uint16_t p) { progress.push_back(p); };
    pop.OnDelete = [this](TVekPOP&, uint16_t n) {
      events.push_back("delete " + std::to_string(n));
    };
    // Collects every command the client reports as written. Tests read it to check that the
    // password and the APOP digest are masked or left out.
    pop.OnSendTextToSocket = [this](TVekPOP&, const std::string& t) { shown += t; };
  }

  // Connects and logs in on the transcript; asserts both worked.
  void Open() {
    // The ASSERTs only stop this helper, not the calling test. A test that needs the session must
    // still check pop.Failed() or its transcript afterwards.
    pop.Connect();
    ASSERT_FALSE(pop.Failed());
    ASSERT_TRUE(pop.Login());
  }

  ScriptedSockets sockets;
  // Declared after sockets so that sockets is already constructed when its Env() is handed to the
  // client; members are initialised in declaration order.
  TVekPOP pop{sockets.Env()};
  std::vector<std::string> events;
  std::vector<uint16_t> progress;
  std::string shown;
  int error_code = 0;
  std::string error_text;
};

// One row of the connect table. An error of 0 means Connect must succeed with no OnError and no
// OnQuit.
struct ConnectCase {
  const char* name;
  Steps steps;
  int error;  // 0: success
};

// Each row runs on its own socket set and client, so a failure in one transcript cannot leave
// state behind for the next.
TEST_F(PopTest, ConnectOutcomes) {
  const ConnectCase cases[] = {
      {"greeting with text", kOpen, 0},
      {"bare +OK greeting is a success", {S("+OK\r\n"), C("CAPA\r\n"), S("+OK\r\n.\r\n")}, 0},
      {"greeting split over two reads",
       {S("+OK rea"), S("dy\r\n"), C("CAPA\r\n"), S("+OK\r\n.\r\n")},
       0},
      {"CAPA unknown to an old server", {S("+OK hi\r\n"), C("CAPA\r\n"), S("-ERR what?\r\n")}, 0},
      {"CAPA list split over reads",
       {S("+OK hi\r\n"), C("CAPA\r\n"), S("+OK\r\nTOP\r\n."), S("\r\n")},
       0},
      {"-ERR greeting", {S("-ERR too busy\r\n")}, kPopGreetingFailed},
      {"something that is not POP3", {S("HTTP/1.1 400 Bad Request\r\n")}, kPopGreetingFailed},
      {"closed before the greeting", {Close()}, kChannelClosed},
      {"never answers", {}, kChannelStalled},
      {"a greeting that never ends", {S(std::string((1 << 20) + 2048, 'x'))}, kChannelLineTooLong},
      {"closed during CAPA",
       {S("+OK\r\n"), C("CAPA\r\n"), S("+OK\r\nTOP\r\n"), Close()},
       kChannelClosed},
  };
  // For every row, the client is failed exactly when it is not connected, OnQuit fires once on
  // failure and never on success, and the client must have written exactly the commands the script
  // expects.
  for (const ConnectCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSockets local;
    auto t = local.Add(c.steps);
    TVekPOP p{local.Env()};
    p.Host = "mail.example";
    p.ReplyTimeoutMs = 100;
    int code = 0;
    int quits = 0;
    p.OnError = [&](TVekPOP&, int e, const std::string&) { code = e; };
    p.OnQuit = [&](TVekPOP&) { ++quits; };
    p.Connect();
    EXPECT_EQ(p.Failed(), c.error != 0);
    EXPECT_EQ(p.Connected(), c.error == 0);
    EXPECT_EQ(code, c.error);
    EXPECT_EQ(quits, c.error != 0 ? 1 : 0);
    // GoogleTest builds the streamed message only when the check fails, so front() is reached only
    // when at least one mismatch exists.
    EXPECT_TRUE(t->mismatches.empty()) << t->mismatches.front();
    // On success the client must still hold the connection open.
    EXPECT_FALSE(c.error == 0 && !t->open);
  }
}

// A Port that is not a number leads the client to connect on 110. The mixed-case lookup of "uidl"
// shows that HasCapability ignores case. Only "connect" is recorded, because a successful connect
// raises no quit or error.
TEST_F(PopTest, PortFallsBackTo110AndCapabilitiesAreRead) {
  auto t = sockets.Add(kOpen);
  pop.Port = "pop";
  pop.Connect();
  EXPECT_EQ(t->port, 110);
  EXPECT_EQ(t->host, "mail.example");
  EXPECT_TRUE(pop.HasCapability("uidl"));
  EXPECT_FALSE(pop.HasCapability("STLS"));
  EXPECT_EQ((std::vector<std::string>{"connect"}), events);
}

// Host names go through OnLookup and literal IPv4 or IPv6 addresses do not. OnConnecting fires
// once either way, and the socket is given the host exactly as set.
TEST_F(PopTest, NamesAreLookedUpAndAddressesAreNot) {
  for (const char* host : {"192.168.0.1", "mail", "::1"}) {
    SCOPED_TRACE(host);
    ScriptedSockets local;
    auto t = local.Add(kOpen);
    TVekPOP p{local.Env()};
    p.Host = host;
    int lookups = 0, connecting = 0;
    p.OnLookup = [&](TVekPOP&, platform::Socket&) { ++lookups; };
    p.OnConnecting = [&](TVekPOP&, platform::Socket&) { ++connecting; };
    p.Connect();
    EXPECT_EQ(t->host, host);
    EXPECT_EQ(lookups, std::string(host) == "mail" ? 1 : 0);
    EXPECT_EQ(connecting, 1);
  }
}

// An empty script with a connect error set makes the socket refuse. The expected order is OnQuit
// first, then OnError carrying the socket's code.
TEST_F(PopTest, RefusedConnectionRaisesQuitThenError) {
  auto t = sockets.Add({});
  t->connect_error = platform::kSocketConnectionRefused;
  pop.Connect();
  EXPECT_TRUE(pop.Failed());
  EXPECT_FALSE(pop.Connected());
  EXPECT_EQ((std::vector<std::string>{"quit", "error 10061"}), events);
}

// One row of a login table: the steps that follow kOpen, and the error code Login must report, or
// 0 for success.
struct LoginCase {
  const char* name;
  Steps steps;
  int error;
};

// A failed login must report Login() false, LoggedIn() false and Failed() true. It must raise quit
// before error and close the socket.
TEST_F(PopTest, LoginOutcomes) {
  const LoginCase cases[] = {
      {"USER answered by a bare +OK", kLogin, 0},
      {"USER refused", {C("USER ann\r\n"), S("-ERR no\r\n")}, kPopLoginFailed},
      {"PASS refused",
       {C("USER ann\r\n"), S("+OK\r\n"), C("PASS secret\r\n"),
        S("-ERR [AUTH] Authentication failed.\r\n")},
       kPopLoginFailed},
      {"closed after USER",
       {C("USER ann\r\n"), S("+OK\r\n"), C("PASS secret\r\n"), Close()},
       kChannelClosed},
  };
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSockets local;
    auto t = local.Add(Join({kOpen, c.steps}));
    TVekPOP p{local.Env()};
    p.UserId = "ann";
    p.UserPasswd = "secret";
    std::vector<std::string> seen;
    p.OnError = [&](TVekPOP&, int e, const std::string&) {
      seen.push_back("error " + std::to_string(e));
    };
    p.OnQuit = [&](TVekPOP&) { seen.push_back("quit"); };
    p.Connect();
    EXPECT_EQ(p.Login(), c.error == 0);
    EXPECT_EQ(p.LoggedIn(), c.error == 0);
    EXPECT_EQ(p.Failed(), c.error != 0);
    if (c.error != 0) {
      EXPECT_EQ((std::vector<std::string>{"quit", "error " + std::to_string(c.error)}), seen);
      EXPECT_FALSE(t->open);
    }
    // Clean() is checked for every row, so a refused USER must not be followed by PASS or any
    // other command.
    EXPECT_TRUE(t->Clean());
  }
}

// The password "secret" has six letters but is shown as seven stars, so the masked line does not
// reveal its length. The CAPA sent at connect appears in the shown text as well.
TEST_F(PopTest, PasswordNeverAppearsInTextEvents) {
  sockets.Add(Join({kOpen, kLogin}));
  Open();
  EXPECT_EQ(shown, "CAPA\r\nUSER ann\r\nPASS *******\r\n");
}

// The greeting carries a timestamp in angle brackets and the CAPA reply is refused, so with
// UseAPOP set the client must log in with a single APOP command instead of USER and PASS.
TEST_F(PopTest, ApopIsUsedWhenAskedAndTheGreetingHasATimestamp) {
  // The example of RFC 1939.
  auto t =
      sockets.Add({S("+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>\r\n"), C("CAPA\r\n"),
                   S("-ERR\r\n"), C("APOP mrose c4c9334bac560ecc979e58001b3e22fb\r\n"),
                   S("+OK maildrop has 1 message (369 octets)\r\n")});
  pop.UseAPOP = true;
  pop.UserId = "mrose";
  pop.UserPasswd = "tanstaaf";
  Open();
  EXPECT_TRUE(t->Clean());
  // The digest must not reach the shown text, even in part.
  EXPECT_EQ(shown.find("c4c9"), std::string::npos);
}

// Login before Connect throws instead of reporting through OnError. The test fails if no exception
// is thrown.
TEST_F(PopTest, LoginWithoutConnectionThrows) {
  try {
    pop.Login();
    FAIL();
  } catch (const EVekTransportError& e) {
    EXPECT_STREQ(e.what(), "Invalid Op. Not connected.");
  }
}

// A refused LAST is not an error. The message count still comes from STAT, NewCount stays 0,
// LastSupported reports false and the connection stays up.
TEST_F(PopTest, StatWithoutLastStillSucceeds) {
  sockets.Add(Join(
      {kOpen,
       kLogin,
       {C("STAT\r\n"), S("+OK 5 12000\r\n"), C("LAST\r\n"), S("-ERR Unknown command: LAST\r\n")}}));
  Open();
  pop.GetStat();
  EXPECT_FALSE(pop.Failed());
  EXPECT_TRUE(pop.Connected());
  EXPECT_EQ(pop.MessageCount(), 5);
  EXPECT_EQ(pop.NewCount(), 0);
  EXPECT_FALSE(pop.LastSupported());
  EXPECT_EQ(error_code, 0);
}

// NewCount is the STAT count minus the LAST number. Here 5 − 2 = 3.
TEST_F(PopTest, StatWithLastCountsNewMessages) {
  sockets.Add(
      Join({kOpen, kLogin, {C("STAT\r\n"), S("+OK 5 12000\r\n"), C("LAST\r\n"), S("+OK 2\r\n")}}));
  Open();
  pop.GetStat();
  EXPECT_EQ(pop.NewCount(), 3);
  EXPECT_TRUE(pop.LastSupported());
}

// The error text handed to OnError is the reply after "-ERR ", here "locked".
TEST_F(PopTest, StatRefusedFailsWith2006) {
  sockets.Add(Join({kOpen, kLogin, {C("STAT\r\n"), S("-ERR locked\r\n")}}));
  Open();
  pop.GetStat();
  EXPECT_EQ(error_code, kPopStatFailed);
  EXPECT_EQ(error_text, "locked");
}

// GetSize and GetUIDL return the third field of the "+OK n value" reply as a string. "+OK 3 1200"
// gives "1200" and "+OK 3 abc" gives "abc".
TEST_F(PopTest, SizeAndUidlTakeTheTextAfterTheNumber) {
  sockets.Add(Join({kOpen,
                    kLogin,
                    {C("LIST 3\r\n"), S("+OK 3 1200\r\n"), C("UIDL 3\r\n"), S("+OK 3 abc\r\n")}}));
  Open();
  EXPECT_EQ(pop.GetSize(3), "1200");
  EXPECT_EQ(pop.GetUIDL(3), "abc");
}

// A deleted message lowers MessageCount by one: STAT said 4, after DELE 3 the count is 3. Its
// number is kept as a string in DeletedMessages and OnDelete is raised with it.
TEST_F(PopTest, DeleteRecordsTheNumber) {
  sockets.Add(Join({kOpen,
                    kLogin,
                    {C("STAT\r\n"), S("+OK 4 100\r\n"), C("LAST\r\n"), S("-ERR\r\n"),
                     C("DELE 3\r\n"), S("+OK Marked to be deleted.\r\n")}}));
  Open();
  pop.GetStat();
  pop.DeleteMessage(3);
  EXPECT_EQ(pop.MessageCount(), 3);
  EXPECT_EQ((std::vector<std::string>{"3"}), pop.DeletedMessages());
  EXPECT_EQ(events.back(), "delete 3");
}

// After the second DELE is refused, the client drops the connection and also forgets the deletion
// it had already recorded for message 1.
TEST_F(PopTest, RefusedDeleteFailsAndNothingMoreIsSent) {
  auto t = sockets.Add(
      Join({kOpen, kLogin, {C("DELE 1\r\n"), S("+OK\r\n"), C("DELE 2\r\n"), S("-ERR no\r\n")}}));
  Open();
  pop.DeleteMessage(1);
  pop.DeleteMessage(2);
  EXPECT_EQ(error_code, kPopDeleteFailed);
  EXPECT_TRUE(pop.DeletedMessages().empty());
  EXPECT_FALSE(pop.Connected());
  // Snapshot of everything written so far. It is compared below to prove that no later call sends
  // a byte.
  std::string before = t->written;
  // On a dropped session, DeleteMessage, GetSize and Retrieve throw. GetStat, GetUIDL and Quit
  // return quietly, with GetUIDL giving an empty string.
  EXPECT_THROW(pop.DeleteMessage(3), EVekTransportError);
  EXPECT_THROW(pop.GetSize(3), EVekTransportError);
  EXPECT_THROW(pop.Retrieve(3), EVekTransportError);
  pop.GetStat();
  EXPECT_EQ(pop.GetUIDL(3), "");
  pop.Quit();
  EXPECT_EQ(t->written, before);
  EXPECT_TRUE(t->Clean());
}

// One command refused by the server: the steps after login, the call that triggers the command,
// and the error code the client must report for it.
struct RefusalCase {
  const char* name;
  Steps steps;  // after login
  std::function<void(TVekPOP&)> call;
  int error;
};

// Each row gives one command a "-ERR no…" reply and states the code the client must report for
// that command.
TEST_F(PopTest, ErrAtEachCommandFailsWithItsCode) {
  const RefusalCase cases[] = {
      {"LIST",
       {C("LIST 9\r\n"), S("-ERR no such message\r\n")},
       [](TVekPOP& p) { EXPECT_EQ(p.GetSize(9), ""); },
       kPopDeleteFailed},
      {"UIDL",
       {C("UIDL 9\r\n"), S("-ERR no such message\r\n")},
       [](TVekPOP& p) { EXPECT_EQ(p.GetUIDL(9), ""); },
       kPopStatFailed},
      {"TOP",
       {C("LIST 9\r\n"), S("+OK 9 100\r\n"), C("TOP 9 0\r\n"), S("-ERR no\r\n")},
       [](TVekPOP& p) { EXPECT_FALSE(p.RetrieveHeaders(9)); },
       kPopRetrieveFailed},
      {"DELE",
       {C("DELE 9\r\n"), S("-ERR no\r\n")},
       [](TVekPOP& p) { p.DeleteMessage(9); },
       kPopDeleteFailed},
      {"STAT", {C("STAT\r\n"), S("-ERR no\r\n")}, [](TVekPOP& p) { p.GetStat(); }, kPopStatFailed},
      {"QUIT", {C("QUIT\r\n"), S("-ERR no\r\n")}, [](TVekPOP& p) { p.Quit(); }, kPopQuitFailed},
  };
  // Every row must end in the same pattern: the client fails and is disconnected, OnQuit is raised
  // once and then OnError once, and no command is written after the refusal.
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSockets local;
    auto t = local.Add(Join({kOpen, kLogin, c.steps}));
    TVekPOP p{local.Env()};
    p.UserId = "ann";
    p.UserPasswd = "secret";
    std::vector<std::string> seen;
    p.OnQuit = [&](TVekPOP&) { seen.push_back("quit"); };
    p.OnError = [&](TVekPOP&, int e, const std::string& text) {
      seen.push_back("error " + std::to_string(e) + " " + text);
    };
    p.Connect();
    ASSERT_TRUE(p.Login());
    c.call(p);
    EXPECT_TRUE(p.Failed());
    EXPECT_FALSE(p.Connected());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "quit");
    EXPECT_EQ(seen[1].substr(0, 5), "error");
    // The error line is "error <code> <text>", and the text starts with the wording after "-ERR ".
    // Finding "<code> no" checks both the code and that wording at once.
    EXPECT_NE(seen[1].find(std::to_string(c.error) + " no"), std::string::npos) << seen[1];
    EXPECT_TRUE(t->Clean());
  }
}

// With STARTTLS only wanted if offered, an offer that is then refused is still a security failure.
// The client must not carry on in plain text, and Clean() shows no USER follows.
TEST_F(PopTest, RefusedStlsFailsWithoutFallingBack) {
  auto t = sockets.Add({S("+OK\r\n"), C("CAPA\r\n"), S("+OK\r\nSTLS\r\n.\r\n"), C("STLS\r\n"),
                        S("-ERR TLS not available now\r\n")});
  pop.Security = msStartTLSIfOffered;
  pop.Connect();
  EXPECT_EQ(error_code, kPopSecurityFailed);
  EXPECT_FALSE(pop.Connected());
  EXPECT_TRUE(t->Clean());
}

// A successful QUIT disconnects without failing and raises OnQuit last. A refused QUIT, tried on a
// second client without login, reports kPopQuitFailed.
TEST_F(PopTest, QuitClosesAndRefusedQuitFails) {
  {
    auto t = sockets.Add(Join({kOpen, kLogin, {C("QUIT\r\n"), S("+OK Logging out.\r\n")}}));
    Open();
    pop.Quit();
    EXPECT_FALSE(pop.Connected());
    EXPECT_FALSE(pop.Failed());
    EXPECT_EQ(events.back(), "quit");
    EXPECT_TRUE(t->Clean());
  }
  ScriptedSockets local;
  local.Add(Join({kOpen, {C("QUIT\r\n"), S("-ERR not now\r\n")}}));
  TVekPOP p{local.Env()};
  int code = 0;
  p.OnError = [&](TVekPOP&, int e, const std::string&) { code = e; };
  p.Connect();
  p.Quit();
  EXPECT_EQ(code, kPopQuitFailed);
}

// One retrieval transcript. list_reply answers the LIST sent before RETR, whose size becomes the
// base for progress. retr is the server's answer split into reads. text is the expected body lines
// and progress the expected percentages.
struct RetrieveCase {
  const char* name;
  std::string list_reply;
  Steps retr;  // the server's answer to RETR, in reads
  int error;
  std::vector<std::string> text;  // the message body after parsing
  std::vector<uint16_t> progress;
};

// The expectations show that progress is raised once per read after the status line and ends at
// 100 when the message is complete. Values above 100 (135, 185) appear when the server sends more
// than LIST announced. A size of 0 yields only the final 100. A failed retrieval yields no
// progress at all.
TEST_F(PopTest, RetrieveTranscripts) {
  const RetrieveCase cases[] = {
      {"whole message in one read",
       "+OK 1 40\r\n",
       {S("+OK 40 octets\r\nSubject: a\r\n\r\nhello\r\n.\r\n")},
       0,
       {"hello"},
       {100}},
      {"dot-stuffed lines lose one dot",
       "+OK 1 40\r\n",
       {S("+OK\r\nSubject: a\r\n\r\n..hello\r\n..\r\n.x\r\n.\r\n")},
       0,
       {".hello", ".", "x"},
       {100}},
      {"terminator split after the dot",
       "+OK 1 40\r\n",
       {S("+OK\r\nSubject: a\r\n\r\nbody\r\n."), S("\r\n")},
       0,
       {"body"},
       {73, 100}},
      {"terminator split inside CR LF",
       "+OK 1 40\r\n",
       {S("+OK\r\nSubject: a\r\n\r\nbody\r"), S("\n.\r\n")},
       0,
       {"body"},
       {73, 100}},
      {"status line alone, body in two reads",
       "+OK 1 20\r\n",
       {S("+OK\r\n"), S("Subject: a\r\n\r\nline1\r\n"), S("line2\r\n.\r\n")},
       0,
       {"line1", "line2"},
       {135, 185}},
      {"LIST size 0 gives only the final event",
       "+OK 1 0\r\n",
       {S("+OK\r\n"), S("Subject: a\r\n\r\nline1\r\n"), S("line2\r\n.\r\n")},
       0,
       {"line1", "line2"},
       {100}},
      {"a chunk beginning with -ERR is message text",
       "+OK 1 0\r\n",
       {S("+OK\r\nSubject: a\r\n\r\n"), S("-ERR is text\r\n.\r\n")},
       0,
       {"-ERR is text"},
       {100}},
      {"empty message", "+OK 1 0\r\n", {S("+OK\r\n.\r\n")}, 0, {}, {100}},
      {"RETR refused",
       "-ERR no such message\r\n",
       {S("-ERR no such message\r\n")},
       kPopRetrieveFailed,
       {},
       {}},
      {"connection closed mid-message",
       "+OK 1 900\r\n",
       {S("+OK\r\nSubject: a\r\n\r\npart"), Close()},
       kChannelClosed,
       {},
       {}},
      {"server stalls mid-message",
       "+OK 1 900\r\n",
       {S("+OK\r\nSubject: a\r\n\r\npart")},
       kChannelStalled,
       {},
       {}},
  };
  // Each row runs on a fresh socket set and client with a 100 ms time-out, so the stalled row ends
  // quickly.
  for (const RetrieveCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSockets local;
    auto t = local.Add(
        Join({kOpen, kLogin, {C("LIST 1\r\n"), S(c.list_reply), C("RETR 1\r\n")}, c.retr}));
    TVekPOP p{local.Env()};
    p.UserId = "ann";
    p.UserPasswd = "secret";
    p.ReplyTimeoutMs = 100;
    int code = 0;
    std::vector<uint16_t> prog;
    int after = 0;
    p.OnError = [&](TVekPOP&, int e, const std::string&) { code = e; };
    p.OnRetrieveProgress = [&](TVekPOP&, uint16_t v) { prog.push_back(v); };
    p.OnAfterRetrieve = [&](TVekPOP&) { ++after; };
    p.Connect();
    ASSERT_TRUE(p.Login());
    // Retrieve hands back ownership of the parsed message, or a null pointer when anything failed.
    std::unique_ptr<TVekMsg> msg = p.Retrieve(1);
    EXPECT_EQ(code, c.error);
    EXPECT_EQ(p.Failed(), c.error != 0);
    EXPECT_EQ(prog, c.progress);
    // Success gives a message, exactly one OnAfterRetrieve, and a connection that stays open.
    // Failure gives no message, no OnAfterRetrieve, and a dropped connection.
    if (c.error == 0) {
      ASSERT_TRUE(msg);
      EXPECT_EQ(msg->Text, c.text);
      EXPECT_EQ(after, 1);
      EXPECT_TRUE(p.Connected());
    } else {
      EXPECT_FALSE(msg);
      EXPECT_FALSE(p.Connected());
      EXPECT_EQ(after, 0);
    }
    EXPECT_TRUE(t->mismatches.empty());
  }
}

// MaxMessageBytes caps how much of a message is gathered. The 40 'x' and 40 'y' characters plus
// headers exceed 64 bytes before any terminator arrives. The client must fail with
// kPopMessageTooLarge, disconnect, and never send DELE.
TEST_F(PopTest, AServerThatNeverEndsAMessageFailsAtTheSizeLimit) {
  ScriptedSockets local;
  auto t = local.Add(Join({kOpen,
                           kLogin,
                           {C("LIST 1\r\n"), S("+OK 1 10\r\n"), C("RETR 1\r\n"),
                            S("+OK\r\nSubject: a\r\n\r\n" + std::string(40, 'x') + "\r\n"),
                            S(std::string(40, 'y') + "\r\n")}}));
  TVekPOP p{local.Env()};
  p.UserId = "ann";
  p.UserPasswd = "secret";
  p.MaxMessageBytes = 64;
  int code = 0;
  p.OnError = [&](TVekPOP&, int e, const std::string&) { code = e; };
  p.Connect();
  ASSERT_TRUE(p.Login());
  EXPECT_FALSE(p.Retrieve(1));
  EXPECT_EQ(code, kPopMessageTooLarge);
  EXPECT_TRUE(p.Failed());
  EXPECT_FALSE(p.Connected());
  EXPECT_EQ(t->written.find("DELE"), std::string::npos);
}

// Quit, queued on the event loop from OnBeforeRetrieve, runs while Retrieve is waiting for the
// message. The client must abandon the retrieval without writing QUIT and raise only OnQuit, with
// no OnError.
TEST_F(PopTest, QuitFromAHandlerDuringARetrievalDropsTheConnectionQuietly) {
  platform::SimpleEventLoop loop;
  ScriptedSockets local;
  auto t = local.Add(Join({kOpen,
                           kLogin,
                           {C("LIST 1\r\n"), S("+OK 1 100\r\n"), C("RETR 1\r\n"),
                            S("+OK\r\nSubject: a\r\n\r\npart1\r\n"), S("part2\r\n.\r\n")}}));
  TVekPOP p{local.EnvWith(loop)};
  p.UserId = "ann";
  p.UserPasswd = "secret";
  std::vector<std::string> seen;
  p.OnQuit = [&](TVekPOP&) { seen.push_back("quit"); };
  p.OnError = [&](TVekPOP&, int e, const std::string&) {
    seen.push_back("error " + std::to_string(e));
  };
  p.Connect();
  ASSERT_TRUE(p.Login());
  // The user presses "Stop" while the message arrives.
  p.OnBeforeRetrieve = [&](TVekPOP& self, uint16_t) {
    // A delay of 0 still runs only when the loop next turns, which is inside Retrieve's wait,
    // after RETR has gone out.
    loop.SingleShot(0, [&self] { self.Quit(); });
  };
  EXPECT_FALSE(p.Retrieve(1));
  EXPECT_TRUE(p.Failed());
  EXPECT_FALSE(p.Connected());
  EXPECT_EQ((std::vector<std::string>{"quit"}), seen);
  EXPECT_EQ(t->written.find("QUIT"), std::string::npos);
  EXPECT_TRUE(t->mismatches.empty());
}

// RetrieveHeaders asks for TOP n 0, which returns headers only. With GetUIDLsOnRetrieve set, it
// follows with UIDL n and stores the id on the message.
TEST_F(PopTest, RetrieveHeadersUsesTopAndCanFetchTheUidl) {
  auto t = sockets.Add(Join({kOpen,
                             kLogin,
                             {C("LIST 2\r\n"), S("+OK 2 500\r\n"), C("TOP 2 0\r\n"),
                              S("+OK\r\nSubject: Hello\r\nFrom: a@b.example\r\n\r\n.\r\n"),
                              C("UIDL 2\r\n"), S("+OK 2 u-77\r\n")}}));
  pop.GetUIDLsOnRetrieve = true;
  Open();
  std::unique_ptr<TVekMsg> msg = pop.RetrieveHeaders(2);
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->Subject, "Hello");
  EXPECT_EQ(msg->UIDL, "u-77");
  EXPECT_TRUE(t->Clean());
}

// The server script expects LIST and RETR as one write, so the client must not wait for LIST's
// answer before sending RETR. The last 16 shown characters are the two commands.
TEST_F(PopTest, PipeliningServerGetsListAndRetrInOneWrite) {
  // The server answers only once both commands are there.
  auto t = sockets.Add(
      Join({kPipeliningOpen,
            kLogin,
            {C("LIST 1\r\nRETR 1\r\n"), S("+OK 1 30\r\n+OK\r\nSubject: p\r\n\r\nbody\r\n.\r\n")}}));
  Open();
  std::unique_ptr<TVekMsg> msg = pop.Retrieve(1);
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->Text, (std::vector<std::string>{"body"}));
  EXPECT_TRUE(t->Clean());
  EXPECT_EQ(shown.substr(shown.size() - 16), "LIST 1\r\nRETR 1\r\n");
}

// On a pipelining server, DeleteMessage only queues the DELE. It goes out in the same write as the
// next commands, and its reply is the first one read back.
TEST_F(PopTest, PipeliningServerGetsDeleWithTheNextCommandsAndItsReplyIsReadFirst) {
  const std::string retr2 = "+OK 2 30\r\n+OK\r\nSubject: q\r\n\r\nbody\r\n.\r\n";
  struct {
    const char* name;
    Steps script;
    bool then_retrieve;  // else QUIT follows the DELE
    bool fails;
  } cases[] = {
      {"with the next retrieval",
       Join({kPipeliningOpen,
             kLogin,
             {C("DELE 1\r\nLIST 2\r\nRETR 2\r\n"), S("+OK deleted\r\n" + retr2)}}),
       true, false},
      {"with QUIT",
       Join({kPipeliningOpen, kLogin, {C("DELE 1\r\nQUIT\r\n"), S("+OK deleted\r\n+OK bye\r\n")}}),
       false, false},
      {"refused",
       Join({kPipeliningOpen,
             kLogin,
             {C("DELE 1\r\nLIST 2\r\nRETR 2\r\n"), S("-ERR no such message\r\n")}}),
       true, true},
  };
  // The fixture's client is reused for every row. Each row gets its own new script, and error_code
  // is reset before each run.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    error_code = 0;
    auto t = sockets.Add(c.script);
    Open();
    // At this point DeletedMessages already lists "1", even though the DELE has not been sent.
    pop.DeleteMessage(1);
    // Nothing was written or waited for yet.
    EXPECT_FALSE(pop.Failed());
    EXPECT_EQ(pop.DeletedMessages(), std::vector<std::string>{"1"});
    if (c.then_retrieve) {
      std::unique_ptr<TVekMsg> msg = pop.Retrieve(2);
      EXPECT_EQ(msg != nullptr, !c.fails);
      EXPECT_EQ(pop.Failed(), c.fails);
      // A refused DELE reported during the next retrieval carries kPopDeleteFailed, not a
      // retrieval error, and no message is returned.
      EXPECT_EQ(error_code, c.fails ? kPopDeleteFailed : 0);
      if (msg) {
        EXPECT_EQ(msg->Text, (std::vector<std::string>{"body"}));
      }
    } else {
      pop.Quit();
      EXPECT_FALSE(pop.Failed());
      EXPECT_FALSE(pop.Connected());
    }
    EXPECT_TRUE(t->Clean());
  }
}

// Retrieve(n, next) sends the commands for message next as soon as message n has fully arrived,
// before handing n over. Its answer is then read by a later Retrieve(next), or dropped if a
// different message or QUIT comes next.
TEST_F(PopTest, TheNextRetrievalGoesOutAsSoonAsTheCurrentMessageHasArrived) {
  auto answer = [](int n) {
    const std::string s = std::to_string(n);
    // The answer to both LIST and RETR. Its first 10 characters, "+OK n 30\r\n", are the LIST
    // reply, so substr(10) below leaves only the RETR answer for the server without PIPELINING.
    return "+OK " + s + " 30\r\n+OK\r\nSubject: m" + s + "\r\n\r\nbody " + s + "\r\n.\r\n";
  };
  const Steps quit = {C("QUIT\r\n"), S("+OK bye\r\n")};
  struct Call {
    // retrieve > 0 calls Retrieve(retrieve, next). retrieve 0 calls DeleteMessage(next). retrieve
    // −1 calls Quit().
    int retrieve, next;  // retrieve 0: DELE of next; -1: QUIT
  };
  struct {
    const char* name;
    Steps script;
    std::vector<Call> calls;
    std::vector<std::string> subjects;  // of the messages retrieved
    int error;
  } cases[] = {
      {"read by the next retrieval",
       Join({kPipeliningOpen,
             kLogin,
             {C(Retrieval(1)), S(answer(1)), C(Retrieval(2)), S(answer(2))}}),
       {{1, 2}, {2, 0}},
       {"m1", "m2"},
       0},
      {"a deletion goes out with the retrieval after",
       Join({kPipeliningOpen,
             kLogin,
             {C(Retrieval(1)), S(answer(1)), C(Retrieval(2)), S(answer(2)),
              C("DELE 1\r\n" + Retrieval(3)), S("+OK deleted\r\n" + answer(3))}}),
       {{1, 2}, {0, 1}, {2, 3}, {3, 0}},
       {"m1", "m2", "m3"},
       0},
      {"an answer nobody asks for is read and dropped before QUIT",
       Join({kPipeliningOpen,
             kLogin,
             {C(Retrieval(1)), S(answer(1)), C(Retrieval(2)), S(answer(2))},
             quit}),
       {{1, 2}, {-1, 0}},
       {"m1"},
       0},
      {"another message asked for instead",
       Join({kPipeliningOpen,
             kLogin,
             {C(Retrieval(1)), S(answer(1)), C(Retrieval(2)), S(answer(2)), C(Retrieval(4)),
              S(answer(4))}}),
       {{1, 2}, {4, 0}},
       {"m1", "m4"},
       0},
      {"a refused retrieval ahead is dropped too",
       Join({kPipeliningOpen,
             kLogin,
             {C(Retrieval(1)), S(answer(1)), C(Retrieval(2)),
              S("-ERR no such message\r\n-ERR no such message\r\n")},
             quit}),
       {{1, 2}, {-1, 0}},
       {"m1"},
       0},
      {"without PIPELINING nothing goes ahead",
       Join({kOpen,
             kLogin,
             {C("LIST 1\r\n"), S("+OK 1 30\r\n"), C("RETR 1\r\n"), S(answer(1).substr(10)),
              C("LIST 2\r\n"), S("+OK 2 30\r\n"), C("RETR 2\r\n"), S(answer(2).substr(10))}}),
       {{1, 2}, {2, 0}},
       {"m1", "m2"},
       0},
      {"the connection closes while the message asked ahead arrives",
       Join({kPipeliningOpen,
             kLogin,
             {C(Retrieval(1)), S(answer(1)), C(Retrieval(2)), S("+OK 2 30\r\n+OK\r\nSub"),
              Close()}}),
       {{1, 2}, {2, 0}},
       {"m1"},
       kChannelClosed},
  };
  // The fixture client is reused for each row. error_code is reset so each row's expected error is
  // checked on its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    error_code = 0;
    auto t = sockets.Add(c.script);
    Open();
    // What the client had written by the time the message was handed over.
    std::string last_write;
    // writes.back() at the moment the message is handed over shows whether the commands for the
    // next message were already sent.
    pop.OnAfterRetrieve = [&](TVekPOP&) { last_write = t->writes.back(); };
    std::vector<std::string> subjects;
    for (const Call& call : c.calls) {
      if (call.retrieve == 0) {
        pop.DeleteMessage(call.next);
      } else if (call.retrieve < 0) {
        pop.Quit();
        EXPECT_FALSE(pop.Failed());
      } else if (auto msg = pop.Retrieve(call.retrieve, call.next)) {
        subjects.push_back(msg->Subject);
        // This check only applies when the server offered PIPELINING. Without it, nothing is
        // written ahead.
        if (call.next > 0 && pop.HasCapability("PIPELINING")) {
          EXPECT_EQ(last_write.substr(last_write.size() - Retrieval(call.next).size()),
                    Retrieval(call.next));
        }
      }
    }
    EXPECT_EQ(subjects, c.subjects);
    EXPECT_EQ(error_code, c.error);
    EXPECT_TRUE(t->Clean()) << (t->mismatches.empty() ? "" : t->mismatches.front());
  }
}

// MaxRetrievalsAhead = 3 keeps at most three retrievals outstanding. Answers are consumed in the
// order asked. The window is refilled once only one outstanding answer is left, and a queued DELE
// rides along in that refill write.
TEST_F(PopTest, RetrievalsGoOutAheadInAWindowAndEachAnswerIsReadInTurn) {
  auto answer = [](int n) {
    const std::string s = std::to_string(n);
    // The doubled dot checks that un-stuffing still works when answers come back-to-back in one
    // read.
    return "+OK " + s + " 30\r\n+OK\r\nSubject: m" + s + "\r\n\r\n..body " + s + "\r\n.\r\n";
  };
  const std::string a234 = answer(2) + answer(3) + answer(4);
  // Splits the three answers right after message 2's final "." and before its CR LF. The client
  // must not treat the dot as the end until the line break arrives in the next read.
  const size_t in_dot_line = answer(2).size() - 2;  // between the "." and its CR LF
  struct Call {
    int retrieve;  // 0: DELE 1; -1: QUIT
    // retrieve > 0 calls Retrieve(retrieve, then). 0 calls DeleteMessage(1). −1 calls Quit(). then
    // lists the messages the caller will want next, in order.
    std::vector<int> then;
  };
  struct {
    const char* name;
    Steps script;
    std::vector<Call> calls;
    std::vector<std::string> subjects;  // of the messages retrieved
    int error;
  } cases[] = {
      {"three ahead, topped up when one is left, the deletion with them",
       Join({kPipeliningOpen,
             kLogin,
             {C(Retrieval(1)), S(answer(1)), C(Retrieval(2) + Retrieval(3) + Retrieval(4)),
              S(a234.substr(0, in_dot_line)), S(a234.substr(in_dot_line)),
              C("DELE 1\r\n" + Retrieval(5) + Retrieval(6)),
              S("+OK deleted\r\n" + answer(5) + answer(6).substr(0, 9)), S(answer(6).substr(9)),
              C("QUIT\r\n"), S("+OK bye\r\n")}}),
       {{1, {2, 3, 4, 5, 6}},
        {0, {}},
        {2, {3, 4, 5, 6}},
        {3, {4, 5, 6}},
        {4, {5, 6}},
        {5, {6}},
        {6, {}},
        {-1, {}}},
       {"m1", "m2", "m3", "m4", "m5", "m6"},
       0},
      {"a message asked for out of turn: the answers before it are dropped, those after it kept",
       Join({kPipeliningOpen,
             kLogin,
             {C(Retrieval(1)), S(answer(1)), C(Retrieval(2) + Retrieval(3) + Retrieval(4)), S(a234),
              C("QUIT\r\n"), S("+OK bye\r\n")}}),
       {{1, {2, 3, 4}}, {3, {4}}, {4, {}}, {-1, {}}},
       {"m1", "m3", "m4"},
       0},
      {"unanswered retrievals are dropped before QUIT",
       Join({kPipeliningOpen,
             kLogin,
             {C(Retrieval(1)), S(answer(1)), C(Retrieval(2) + Retrieval(3)), S(answer(2)),
              S(answer(3)), C("QUIT\r\n"), S("+OK bye\r\n")}}),
       {{1, {2, 3}}, {-1, {}}},
       {"m1"},
       0},
      {"the connection drops with retrievals outstanding",
       Join({kPipeliningOpen,
             kLogin,
             {C(Retrieval(1)), S(answer(1)), C(Retrieval(2) + Retrieval(3) + Retrieval(4)),
              S(answer(2) + answer(3).substr(0, 20)), Close()}}),
       {{1, {2, 3, 4}}, {2, {3, 4}}, {3, {4}}, {4, {}}},
       {"m1", "m2"},
       kChannelClosed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    error_code = 0;
    auto t = sockets.Add(c.script);
    // Set on every pass because the same fixture client is reused for each row.
    pop.MaxRetrievalsAhead = 3;
    Open();
    std::vector<std::string> subjects;
    for (const Call& call : c.calls) {
      if (call.retrieve == 0) {
        pop.DeleteMessage(1);
      } else if (call.retrieve < 0) {
        pop.Quit();
        EXPECT_FALSE(pop.Failed());
      } else if (!pop.Connected()) {
        break;
      } else if (auto msg = pop.Retrieve(call.retrieve, call.then)) {
        subjects.push_back(msg->Subject);
        // "..body n" must come back as ".body n": exactly one leading dot is removed.
        EXPECT_EQ(msg->Text, std::vector<std::string>{".body " + std::to_string(call.retrieve)});
      }
    }
    EXPECT_EQ(subjects, c.subjects);
    EXPECT_EQ(error_code, c.error);
    // After a dropped connection, no deletion stays recorded.
    if (c.error) {
      EXPECT_TRUE(pop.Failed());
      EXPECT_FALSE(pop.Connected());
      EXPECT_TRUE(pop.DeletedMessages().empty());
    }
    EXPECT_TRUE(t->Clean()) << (t->mismatches.empty() ? "" : t->mismatches.front());
  }
}

// After the TLS handshake the client discards the old capability list and sends CAPA again. STLS
// is then absent because the new list no longer offers it.
TEST_F(PopTest, StartTlsIsNegotiatedAndCapabilitiesAreAskedAgain) {
  auto t = sockets.Add(Join({{S("+OK\r\n"), C("CAPA\r\n"), S("+OK\r\nSTLS\r\nUSER\r\n.\r\n"),
                              C("STLS\r\n"), S("+OK Begin TLS negotiation now.\r\n"), Tls(),
                              C("CAPA\r\n"), S("+OK\r\nTOP\r\nUSER\r\n.\r\n")},
                             kLogin}));
  pop.Security = msStartTLS;
  Open();
  EXPECT_TRUE(pop.IsEncrypted());
  EXPECT_FALSE(pop.HasCapability("STLS"));
  EXPECT_TRUE(t->Clean());
}

// Required STARTTLS on a server that does not offer STLS fails with kPopSecurityFailed and
// disconnects. No USER is sent.
TEST_F(PopTest, StartTlsRequiredButNotOfferedFailsWithoutFallingBack) {
  auto t = sockets.Add(kOpen);
  pop.Security = msStartTLS;
  pop.Connect();
  EXPECT_TRUE(pop.Failed());
  EXPECT_EQ(error_code, kPopSecurityFailed);
  EXPECT_FALSE(pop.Connected());
  EXPECT_TRUE(t->Clean());
}

// With implicit TLS the handshake comes before the greeting, and port "995" is used as given.
TEST_F(PopTest, ImplicitTlsStartsBeforeTheGreeting) {
  auto t = sockets.Add(Join({{Tls()}, kOpen, kLogin}));
  pop.Security = msTLS;
  pop.Port = "995";
  Open();
  EXPECT_EQ(t->port, 995);
  EXPECT_TRUE(t->Clean());
}

// The socket's certificate rejection code is passed through unchanged to OnError.
TEST_F(PopTest, RejectedCertificateIsAnError) {
  auto t = sockets.Add({Tls()});
  t->tls_error = platform::kSocketTlsCertificateRejected;
  pop.Security = msTLS;
  pop.Connect();
  EXPECT_TRUE(pop.Failed());
  EXPECT_FALSE(pop.Connected());
  EXPECT_EQ(error_code, platform::kSocketTlsCertificateRejected);
}

// With opportunistic STARTTLS and no STLS offered, Login refuses to send the password to a remote
// host but sends it on loopback. With msNone it is always sent.
TEST_F(PopTest, PasswordStaysHomeOnAPlainConnectionUnlessLoopbackOrChosen) {
  struct Case {
    const char* name;
    TMailSecurity security;
    bool loopback;
    bool sent;
  } cases[] = {
      {"opportunistic, remote", msStartTLSIfOffered, false, false},
      {"opportunistic, loopback", msStartTLSIfOffered, true, true},
      {"plain chosen by the user", msNone, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSockets local;
    // When the password must not be sent, the script ends after kOpen, so any USER or PASS would
    // show up as a mismatch.
    auto t = local.Add(c.sent ? Join({kOpen, kLogin}) : kOpen);
    t->loopback = c.loopback;
    TVekPOP p{local.Env()};
    p.UserId = "ann";
    p.UserPasswd = "secret";
    p.Security = c.security;
    int code = 0;
    p.OnError = [&](TVekPOP&, int e, const std::string&) { code = e; };
    p.Connect();
    EXPECT_EQ(p.Login(), c.sent);
    EXPECT_EQ(code, c.sent ? 0 : kPopSecurityFailed);
    // If sent, the only "secret" in the written bytes is the one 5 characters after the start of
    // "PASS secret". Otherwise it must not appear at all.
    EXPECT_EQ(t->written.find("secret"),
              c.sent ? t->written.find("PASS secret") + 5 : std::string::npos);
    EXPECT_TRUE(t->Clean());
  }
}

// ReplyStatus holds the status word of the refusal. The error text holds the rest of the line, so
// the two joined by a space equal the server's last line, trimmed.
TEST_F(PopTest, RefusedLoginKeepsTheServersWholeReplyForTheError) {
  const std::string stamp = "+OK POP3 ready <1896.697170952@dbc.mtview.ca.us>\r\n";
  const LoginCase cases[] = {
      {"USER refused", {C("USER ann\r\n"), S("-ERR [AUTH] Unknown user.\r\n")}, kPopLoginFailed},
      {"PASS refused",
       {C("USER ann\r\n"), S("+OK\r\n"), C("PASS secret\r\n"),
        S("-ERR [AUTH] Authentication failed.\r\n")},
       kPopLoginFailed},
      {"APOP refused",
       {CUntil("\r\n"), S("-ERR [AUTH] Authentication failed.\r\n")},
       kPopLoginFailed},
  };
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.name);
    // rfind with position 0 tests whether the case name starts with "APOP".
    const bool apop = std::string(c.name).rfind("APOP", 0) == 0;
    ScriptedSockets local;
    auto t = local.Add(
        Join({{S(apop ? stamp : "+OK ready\r\n"), C("CAPA\r\n"), S("-ERR\r\n")}, c.steps}));
    TVekPOP p{local.Env()};
    p.UserId = "ann";
    p.UserPasswd = "secret";
    p.UseAPOP = apop;
    int code = 0;
    std::string text;
    p.OnError = [&](TVekPOP&, int e, const std::string& m) {
      code = e;
      text = m;
    };
    p.Connect();
    EXPECT_FALSE(p.Login());
    EXPECT_EQ(code, c.error);
    EXPECT_EQ(p.ReplyStatus(), "-ERR");
    EXPECT_EQ(p.ReplyStatus() + " " + text, Trim(t->steps.back().text));
    EXPECT_EQ(t->written.find("APOP ann ") != std::string::npos, apop);
    EXPECT_TRUE(t->Clean());
  }
}

// The same session against a server that ends its lines with CR LF and one
// that ends them with LF alone.
TEST_F(PopTest, AServerEndingLinesWithLfAloneIsReadLikeACrLfServer) {
  // Runs the same session twice, once with CR LF and once with LF alone on every server line. The
  // client always writes CR LF, which is why the C() steps do not change.
  for (const std::string eol : {"\r\n", "\n"}) {
    SCOPED_TRACE(eol == "\n" ? "LF" : "CR LF");
    ScriptedSockets local;
    auto t =
        local.Add({S("+OK ready" + eol),
                   C("CAPA\r\n"),
                   S("+OK" + eol + "UIDL" + eol + "TOP" + eol + "." + eol),
                   C("USER ann\r\n"),
                   S("+OK" + eol),
                   C("PASS secret\r\n"),
                   S("+OK Logged in." + eol),
                   C("STAT\r\n"),
                   S("+OK 2 100" + eol),
                   C("LAST\r\n"),
                   S("-ERR" + eol),
                   C("UIDL\r\n"),
                   S("+OK" + eol + "1 u-1" + eol + "2 u-2" + eol + "." + eol),
                   C("LIST 1\r\n"),
                   S("+OK 1 40" + eol),
                   C("RETR 1\r\n"),
                   S("+OK" + eol + "Subject: a" + eol + eol + "..dot" + eol + ".x" + eol + ".."),
                   S(eol + "last" + eol + "."),
                   S(eol),
                   C("LIST 2\r\n"),
                   S("+OK 2 9" + eol),
                   C("RETR 2\r\n"),
                   S("+OK" + eol + "." + eol),
                   C("QUIT\r\n"),
                   S("+OK bye" + eol)});
    TVekPOP p{local.Env()};
    p.UserId = "ann";
    p.UserPasswd = "secret";
    p.ReplyTimeoutMs = 100;
    int code = 0;
    p.OnError = [&](TVekPOP&, int e, const std::string&) { code = e; };
    p.Connect();
    EXPECT_TRUE(p.HasCapability("UIDL"));
    EXPECT_TRUE(p.HasCapability("TOP"));
    ASSERT_TRUE(p.Login());
    p.GetStat();
    EXPECT_EQ(p.MessageCount(), 2);
    std::map<int, std::string> uids;
    // GetUIDLList fills the map from the multi-line UIDL reply, keyed by message number.
    EXPECT_TRUE(p.GetUIDLList(&uids));
    EXPECT_EQ(uids, (std::map<int, std::string>{{1, "u-1"}, {2, "u-2"}}));
    std::unique_ptr<TVekMsg> first = p.Retrieve(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Subject, "a");
    // "..dot" loses one dot, ".x" becomes "x", and the ".." split from its line break becomes ".".
    // The lone "." after "last" ends the message.
    EXPECT_EQ(first->Text, (std::vector<std::string>{".dot", "x", ".", "last"}));
    std::unique_ptr<TVekMsg> empty = p.Retrieve(2);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->Text.empty());
    p.Quit();
    EXPECT_FALSE(p.Failed());
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(t->Clean()) << (t->mismatches.empty() ? "" : t->mismatches.front());
  }
}

// Only a line made of a single dot ends a message, whatever line ending follows it. A dot followed
// by other text is a stuffed line with its first dot removed, so ".y" gives "y" and ". z" gives "
// z".
TEST_F(PopTest, MixedLineEndsEndAMessageAtItsDotLineOnly) {
  const RetrieveCase cases[] = {
      {"CR LF lines, a bare LF after the dot",
       "+OK 1 40\r\n",
       {S("+OK\r\nSubject: a\r\n\r\nbody\r\n.\n")},
       0,
       {"body"},
       {100}},
      {"LF lines, CR LF after the dot",
       "+OK 1 40\n",
       {S("+OK\nSubject: a\n\nbody\n.\r\n")},
       0,
       {"body"},
       {100}},
      {"a dot followed by text is not the end",
       "+OK 1 40\n",
       {S("+OK\nSubject: a\n\n.y\n. z\n"), S(".\n")},
       0,
       {"y", " z"},
       {100}},
      {"a dot and CR without LF yet",
       "+OK 1 40\n",
       {S("+OK\nSubject: a\n\nb\n.\r"), S("\n")},
       0,
       {"b"},
       {100}},
  };
  for (const RetrieveCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSockets local;
    auto t = local.Add(
        Join({kOpen, kLogin, {C("LIST 1\r\n"), S(c.list_reply), C("RETR 1\r\n")}, c.retr}));
    TVekPOP p{local.Env()};
    p.UserId = "ann";
    p.UserPasswd = "secret";
    p.ReplyTimeoutMs = 100;
    p.Connect();
    ASSERT_TRUE(p.Login());
    std::unique_ptr<TVekMsg> msg = p.Retrieve(1);
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->Text, c.text);
    EXPECT_TRUE(t->Clean());
  }
}

// The default is 60000 ms. With 100 ms set, both a silent greeting and a message that stops
// mid-way must end well under 2 s with kChannelStalled and text ending in "timed out".
TEST_F(PopTest, ReplyTimeoutDefaultsToSixtySecondsAndAStallSaysTimedOut) {
  EXPECT_EQ(TVekPOP(sockets.Env()).ReplyTimeoutMs, 60000);
  // The first transcript is empty, so the wait is for the greeting. The second stalls after part
  // of a message body.
  for (const Steps& steps : {Steps{}, Join({kOpen,
                                            kLogin,
                                            {C("LIST 1\r\n"), S("+OK 1 900\r\n"), C("RETR 1\r\n"),
                                             S("+OK\r\nSubject: a\r\n\r\npart")}})}) {
    ScriptedSockets local;
    local.Add(steps);
    TVekPOP p{local.Env()};
    p.UserId = "ann";
    p.UserPasswd = "secret";
    p.ReplyTimeoutMs = 100;
    int code = 0;
    std::string text;
    p.OnError = [&](TVekPOP&, int e, const std::string& m) {
      code = e;
      text = m;
    };
    const int64_t start = platform::TickCountMs();
    p.Connect();
    if (!steps.empty()) {
      ASSERT_TRUE(p.Login());
      EXPECT_FALSE(p.Retrieve(1));
    }
    EXPECT_LT(platform::TickCountMs() - start, 2000);
    EXPECT_EQ(code, kChannelStalled);
    EXPECT_TRUE(EndsWith(text, "timed out")) << text;
    EXPECT_FALSE(p.Connected());
  }
}

// Cancel, fired from the loop 50 ms in, must end the wait long before the default 60 s time-out.
// It raises OnQuit only, with no error event and no QUIT written, and later calls neither send
// anything nor throw.
TEST_F(PopTest, CancelFromAHandlerEndsTheWaitAtOnceWithoutQuit) {
  struct Case {
    const char* name;
    Steps steps;
    std::function<void(TVekPOP&)> call;
  } cases[] = {
      {"waiting for the greeting", {}, [](TVekPOP& p) { p.Connect(); }},
      {"waiting in the middle of a message",
       Join({kOpen,
             kLogin,
             {C("LIST 1\r\n"), S("+OK 1 900\r\n"), C("RETR 1\r\n"), S("+OK\r\nSubject: a\r\n")}}),
       [](TVekPOP& p) {
         p.Connect();
         ASSERT_TRUE(p.Login());
         EXPECT_FALSE(p.Retrieve(1));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::SimpleEventLoop loop;
    ScriptedSockets local;
    auto t = local.Add(c.steps);
    // The script feeds data through this loop, so the Cancel timer can fire while the client
    // waits.
    t->pump = &loop;
    TVekPOP p{local.EnvWith(loop)};  // the default time-out of 60 s
    p.UserId = "ann";
    p.UserPasswd = "secret";
    std::vector<std::string> seen;
    p.OnQuit = [&](TVekPOP&) { seen.push_back("quit"); };
    p.OnError = [&](TVekPOP&, int e, const std::string&) {
      seen.push_back("error " + std::to_string(e));
    };
    // The client is constructed without a time-out override, so only this Cancel can end the wait
    // within the 5 s the test allows.
    loop.SingleShot(50, [&p] { p.Cancel(); });  // the window's Stop
    const int64_t start = platform::TickCountMs();
    c.call(p);
    EXPECT_LT(platform::TickCountMs() - start, 5000);
    EXPECT_TRUE(p.Failed());
    EXPECT_FALSE(p.Connected());
    EXPECT_EQ((std::vector<std::string>{"quit"}), seen);
    EXPECT_EQ(t->written.find("QUIT"), std::string::npos);
    EXPECT_TRUE(t->Clean());
    // Later calls fail quietly: nothing sent, nothing thrown.
    p.DeleteMessage(1);
    EXPECT_FALSE(p.Retrieve(1));
    EXPECT_TRUE(p.Failed());
    EXPECT_EQ(t->written.find("DELE"), std::string::npos);
  }
}

}  // namespace
}  // namespace rp
