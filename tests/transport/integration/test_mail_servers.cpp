// The POP3 and SMTP clients against the real servers that
// scripts/with-test-servers.sh starts (Dovecot, Postfix). Without its
// variables every test skips.
//
// Tests may run in parallel against the same mailbox, so each one marks its
// messages with a token of its own and touches only those.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "mime/VekMIME.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/Socket.h"
#include "tests/support/TempDir.h"
#include "transport/VekPOP3.h"
#include "transport/VekSMTP.h"

namespace rp {
namespace {

// The environment of the clients: real files and sockets, and a loop that
// the sockets run while they wait.
const platform::Env& Real() {
  // Function-local statics: one loop and one environment, built on the first call and shared by
  // every test in this process.
  static platform::SimpleEventLoop loop;
  static const platform::Env env = platform::SystemEnv(loop);
  return env;
}

struct Servers {
  std::string host, user, password, address, ca_file, server_cert;
  std::string pop3, pop3s, smtp, smtps;
};

// All ten variables must be set and non-empty. && stops at the first missing one, leaving s partly
// filled, but SetUp then skips the test.
bool GetServers(Servers& s) {
  auto get = [](const char* name, std::string& out) {
    const char* v = std::getenv(name);
    if (!v || !*v) return false;
    out = v;
    return true;
  };
  return get("RP_TEST_HOST", s.host) && get("RP_TEST_USER", s.user) &&
         get("RP_TEST_PASSWORD", s.password) && get("RP_TEST_ADDRESS", s.address) &&
         get("RP_TEST_CA_FILE", s.ca_file) && get("RP_TEST_SERVER_CERT", s.server_cert) &&
         get("RP_TEST_POP3_PORT", s.pop3) && get("RP_TEST_POP3S_PORT", s.pop3s) &&
         get("RP_TEST_SMTP_PORT", s.smtp) && get("RP_TEST_SMTPS_PORT", s.smtps);
}

// The same scheme as the session tests: pid plus a random number below 10^9, so parallel runs mark
// different messages.
std::string Token() {
  std::random_device rd;
  return "rp" + std::to_string(getpid()) + "x" + std::to_string(rd() % 1000000000);
}

class MailServersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetServers(srv))
      GTEST_SKIP() << "no test mail servers (run through scripts/with-test-servers.sh)";
  }

  // A 20 s reply timeout is allowed. Each error is kept as "<code> <text>", so failure messages
  // can print every error via Errors().
  void SetUpPop(TVekPOP& pop, TMailSecurity security, const std::string& port) {
    pop.Host = srv.host;
    pop.Port = port;
    pop.UserId = srv.user;
    pop.UserPasswd = srv.password;
    pop.Security = security;
    pop.CAFile = srv.ca_file;
    pop.ReplyTimeoutMs = 20000;
    pop.OnError = [this](TVekPOP&, int code, const std::string& text) {
      errors.push_back(std::to_string(code) + " " + text);
    };
  }

  void SetUpSmtp(TVekSMTP& smtp, TMailSecurity security, const std::string& port) {
    smtp.Host = srv.host;
    smtp.Port = port;
    smtp.AuthUserId = srv.user;
    smtp.AuthPasswd = srv.password;
    smtp.Security = security;
    smtp.CAFile = srv.ca_file;
    smtp.ReplyTimeoutMs = 20000;
    smtp.OnError = [this](TVekSMTP&, int code, const std::string& text) {
      errors.push_back(std::to_string(code) + " " + text);
    };
  }

  // A failing ASSERT here returns from Send only, and the calling test goes on; callers then
  // notice a missing message through FetchAndDelete.
  void Send(TVekMsg& msg, TMailSecurity security, const std::string& port) {
    TVekSMTP smtp{Real()};
    SetUpSmtp(smtp, security, port);
    smtp.Connect();
    ASSERT_FALSE(smtp.Failed()) << Errors();
    ASSERT_TRUE(smtp.SendMessage(msg)) << Errors();
    smtp.Quit();
    ASSERT_FALSE(smtp.Failed()) << Errors();
  }

  // Waits for the message whose subject holds token, retrieves it and
  // deletes it on the server.
  std::unique_ptr<TVekMsg> FetchAndDelete(const std::string& token) {
    int64_t deadline = platform::TickCountMs() + 20000;
    while (platform::TickCountMs() < deadline) {
      TVekPOP pop{Real()};
      SetUpPop(pop, msStartTLS, srv.pop3);
      pop.GetUIDLsOnRetrieve = true;
      pop.Connect();
      if (pop.Failed() || !pop.Login()) return nullptr;
      pop.GetStat();
      for (int i = 1; i <= pop.MessageCount(); ++i) {
        std::unique_ptr<TVekMsg> head = pop.RetrieveHeaders(i);
        if (!head) return nullptr;
        if (head->Subject.find(token) == std::string::npos) continue;
        std::unique_ptr<TVekMsg> msg = pop.Retrieve(i);
        pop.DeleteMessage(i);
        pop.Quit();
        return msg;
      }
      // No match in this pass: log out and try again 100 ms later.
      pop.Quit();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
  }

  std::string Errors() const {
    std::string s;
    for (const auto& e : errors) s += e + "; ";
    return s;
  }

  Servers srv;
  std::vector<std::string> errors;
};

// Only implicit TLS uses the POP3S port; the other three modes connect to the plain port.
// Encryption is expected for every mode but msNone.
TEST_F(MailServersTest, PopLogsInOverStlsAndImplicitTls) {
  struct Case {
    const char* name;
    TMailSecurity security;
    bool pop3s;
  } cases[] = {{"STLS", msStartTLS, false},
               {"STLS when offered", msStartTLSIfOffered, false},
               {"POP3S", msTLS, true},
               {"plain on loopback", msNone, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    TVekPOP pop{Real()};
    SetUpPop(pop, c.security, c.pop3s ? srv.pop3s : srv.pop3);
    pop.Connect();
    ASSERT_FALSE(pop.Failed()) << Errors();
    EXPECT_EQ(pop.IsEncrypted(), c.security != msNone);
    EXPECT_TRUE(pop.HasCapability("UIDL"));
    ASSERT_TRUE(pop.Login()) << Errors();  // Dovecot answers USER with a bare +OK
    pop.GetStat();
    EXPECT_FALSE(pop.Failed()) << Errors();
    EXPECT_FALSE(pop.LastSupported());
    pop.Quit();
    EXPECT_FALSE(pop.Failed()) << Errors();
    EXPECT_FALSE(pop.Connected());
  }
}

// Exactly one error is expected, whose text starts with code 2001 and a space and carries more
// text after it.
TEST_F(MailServersTest, PopWrongPasswordFailsWith2001) {
  TVekPOP pop{Real()};
  SetUpPop(pop, msStartTLS, srv.pop3);
  pop.UserPasswd = "not the password";
  pop.Connect();
  ASSERT_FALSE(pop.Failed()) << Errors();
  EXPECT_FALSE(pop.Login());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].substr(0, 5), "2001 ");
  // What the session lists after the account name: the server's own reply.
  EXPECT_EQ(pop.ReplyStatus(), "-ERR");
  EXPECT_GT(errors[0].size(), 5u);
}

// Records every text the client writes to the socket. The line right after MAIL FROM must be RCPT
// TO, with no reply awaited in between. The test skips when the server does not announce
// PIPELINING.
TEST_F(MailServersTest, SmtpPipelinesTheEnvelopeWhenTheServerAnnouncesIt) {
  const std::string token = Token();
  TVekSMTP smtp{Real()};
  SetUpSmtp(smtp, msStartTLS, srv.smtp);
  std::vector<std::string> shown;
  smtp.OnSendTextToSocket = [&](TVekSMTP&, const std::string& t) { shown.push_back(t); };
  smtp.Connect();
  ASSERT_FALSE(smtp.Failed()) << Errors();
  if (!smtp.HasExtension("PIPELINING")) GTEST_SKIP() << "the server does not announce PIPELINING";
  TVekMsg out;
  out.From = "sender@example.org";
  out.SendTo = srv.address;
  out.Subject = "pipelined " + token;
  out.Text = {"one round trip"};
  ASSERT_TRUE(smtp.SendMessage(out)) << Errors();
  smtp.Quit();
  auto mail = std::find_if(shown.begin(), shown.end(),
                           [](const std::string& t) { return t.rfind("MAIL FROM", 0) == 0; });
  ASSERT_NE(mail, shown.end());
  // Makes sure mail[1] exists before it is read.
  ASSERT_LT(mail + 1, shown.end());
  EXPECT_EQ(mail[1].rfind("RCPT TO", 0), 0u);
  std::unique_ptr<TVekMsg> in = FetchAndDelete(token);
  ASSERT_TRUE(in) << "message did not arrive; " << Errors();
  EXPECT_EQ(in->Subject, out.Subject);
}

// The digest is 64 characters, SHA-256 in hex. The cases cover trust through the CA alone, through
// the pin alone, or through a host name that matches the certificate. A wrong pin is rejected even
// with the right CA file, and neither CA nor pin is rejected too.
TEST_F(MailServersTest, CertificateChecks) {
  const std::string digest = platform::CertificateFileSha256(srv.server_cert);
  ASSERT_EQ(digest.size(), 64u);
  struct Case {
    const char* name;
    std::string ca_file;
    std::string pin;
    std::string host;
    int error;
  } cases[] = {
      {"trusted through the run's CA", srv.ca_file, "", srv.host, 0},
      {"trusted by its digest", "", digest, srv.host, 0},
      {"host name matches the certificate", srv.ca_file, "", "localhost", 0},
      {"unknown CA is rejected", "", "", srv.host, platform::kSocketTlsCertificateRejected},
      {"wrong digest is rejected", srv.ca_file, std::string(64, 'a'), srv.host,
       platform::kSocketTlsCertificateRejected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    TVekPOP pop{Real()};
    SetUpPop(pop, msTLS, srv.pop3s);
    pop.Host = c.host;
    pop.CAFile = c.ca_file;
    pop.TrustedCertSha256 = c.pin;
    int code = 0;
    // Each case installs a handler of its own, so code starts at 0 and shows only this
    // connection's error.
    pop.OnError = [&](TVekPOP&, int e, const std::string& text) {
      code = e;
      errors.push_back(text);
    };
    pop.Connect();
    EXPECT_EQ(code, c.error) << Errors();
    // The connection should stay up exactly when no error was reported.
    EXPECT_EQ(pop.Connected(), c.error == 0);
    if (pop.Connected()) pop.Quit();
  }
}

TEST_F(MailServersTest, SmtpRefusesAuthBeforeTlsWithAClearError) {
  // The server offers AUTH only after STARTTLS.
  TVekSMTP smtp{Real()};
  SetUpSmtp(smtp, msNone, srv.smtp);
  int code = 0;
  // Only the code is kept; the check is that Connect fails with kSmtpSecurityFailed and leaves the
  // client disconnected.
  smtp.OnError = [&](TVekSMTP&, int e, const std::string&) { code = e; };
  smtp.Connect();
  EXPECT_EQ(code, kSmtpSecurityFailed);
  EXPECT_FALSE(smtp.Connected());
}

TEST_F(MailServersTest, MessageWithAttachmentsTravelsThroughBothServers) {
  test::TempDir dir;
  std::string binary;
  // (i * 131) >> 3 truncated to a char: i = 1 gives 16, and i = 8 gives 1048 >> 3 = 131, above
  // 127, so high bytes are covered.
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 131) >> 3);
  test::WriteFileBytes(dir.file("report.bin"), binary);
  test::WriteFileBytes(dir.file("empty.txt"), "");
  const std::string token = Token();
  TVekMsg out;
  out.From = "sender@example.org";
  out.UserName = "Zoë Sender";
  out.SendTo = srv.address;
  out.Subject = "Grüße " + token + " – über alles";
  // Lines starting with dots need escaping on the wire. Non-ASCII text in the subject, the sender
  // name and the body tests header and body encoding.
  out.Text = {"First line", ".", "..two dots", ".one dot", "Ünïcödé text", "", "last"};
  out.AttachedFiles.Add(dir.file("report.bin"));
  out.AttachedFiles.Add(dir.file("empty.txt"));
  Send(out, msStartTLS, srv.smtp);

  std::unique_ptr<TVekMsg> in = FetchAndDelete(token);
  ASSERT_TRUE(in) << "message did not arrive; " << Errors();
  EXPECT_EQ(in->Subject, out.Subject);
  EXPECT_NE(in->From.find("sender@example.org"), std::string::npos);
  EXPECT_NE(in->From.find("Zoë Sender"), std::string::npos);
  // The body comes back line for line (the writer adds one empty line
  // before the final dot).
  std::vector<std::string> text = in->Text;
  while (!text.empty() && text.back().empty()) text.pop_back();
  EXPECT_EQ(text, out.Text);
  ASSERT_EQ(in->AttachedFiles.Count(), 2);
  EXPECT_EQ(in->AttachedFiles[0].FileName, "report.bin");
  // Data is checked before it is dereferenced.
  ASSERT_TRUE(in->AttachedFiles[0].Data);
  EXPECT_EQ(in->AttachedFiles[0].Data->Bytes(), binary);
  EXPECT_EQ(in->AttachedFiles[1].FileName, "empty.txt");
}

TEST_F(MailServersTest, SmtpsDeliversAndUidlIsFetched) {
  const std::string token = Token();
  TVekMsg out;
  out.From = "sender@example.org";
  out.SendTo = srv.address;
  // The CC address is the To address, so the same message is delivered twice.
  out.CC = srv.address;
  out.Subject = "implicit " + token;
  out.Text = {"over SMTPS"};
  Send(out, msTLS, srv.smtps);
  // To and CC are separate transactions: two copies arrive.
  std::unique_ptr<TVekMsg> first = FetchAndDelete(token);
  std::unique_ptr<TVekMsg> second = FetchAndDelete(token);
  ASSERT_TRUE(first) << Errors();
  ASSERT_TRUE(second) << Errors();
  // Both copies carry the same Message-ID, but the server gives each its own non-empty unique-id.
  // The body comes back with one extra empty line.
  EXPECT_EQ(first->MessageId, second->MessageId);
  EXPECT_FALSE(first->UIDL.empty());
  EXPECT_NE(first->UIDL, second->UIDL);
  EXPECT_EQ(first->Text, (std::vector<std::string>{"over SMTPS", ""}));
}

}  // namespace
}  // namespace rp
