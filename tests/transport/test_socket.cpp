// The real TCP socket against servers running in a thread of the test on
// 127.0.0.1: reads, time-outs, the event pump while waiting, a peer that
// closes, TLS verification, and the POP3 client over real fragmented reads.
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/EventPump.h"
#include "platform/Text.h"
#include "transport/VekPOP3.h"

namespace rp {
namespace {

using namespace std::chrono_literals;

// The loop the sockets of the tests without one of their own run while they
// wait.
platform::SimpleEventLoop& Loop() {
  // One loop shared by every test that does not watch its own events; it is static, so all sockets
  // built on it pump the same loop.
  static platform::SimpleEventLoop loop;
  return loop;
}
// RP_TEST_DATA is a string literal joined to the suffix, giving the folder of the certificate and
// key files.
const std::string kData = RP_TEST_DATA "/transport/";

// A POP3 client for a test server on this machine, user "ann" with the
// password "secret"; error gets the code and text of its last error.
void SetUpClient(TVekPOP& pop, int port, std::string& error) {
  pop.Host = "127.0.0.1";
  pop.Port = std::to_string(port);
  pop.UserId = "ann";
  pop.UserPasswd = "secret";
  // A 5 s reply time-out; the timing checks below stay under it, so passing them shows that no
  // reply waited out a time-out.
  pop.ReplyTimeoutMs = 5000;
  // error is captured by reference, so it must outlive the client's use of OnError; each error
  // overwrites the last.
  pop.OnError = [&error](TVekPOP&, int code, const std::string& t) {
    error = std::to_string(code) + " " + t;
  };
}

// One connection accepted in a thread and handed to a handler, optionally
// after a TLS handshake with the localhost certificate.
class LocalServer {
 public:
  // One accepted connection: ssl is null for plain TCP, and Send and Receive go through TLS only
  // when it is set.
  struct Conn {
    int fd;
    SSL* ssl;
    // MSG_NOSIGNAL keeps a send to a closed client from raising SIGPIPE in the test process; the
    // result of either write is ignored.
    void Send(const std::string& s) {
      if (ssl)
        SSL_write(ssl, s.data(), static_cast<int>(s.size()));
      else
        ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
    }
    // Reads exactly n bytes (or until the peer closes).
    std::string Receive(size_t n) {
      std::string out;
      char buf[4096];
      while (out.size() < n) {
        // Asks for no more than is still missing, so a read never takes bytes past n; a result of
        // 0 or less ends the loop, and what came so far, possibly short, is returned.
        int got = ssl ? SSL_read(ssl, buf, static_cast<int>(std::min(sizeof buf, n - out.size())))
                      : static_cast<int>(::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0));
        if (got <= 0) break;
        out.append(buf, static_cast<size_t>(got));
      }
      return out;
    }
  };

  explicit LocalServer(std::function<void(Conn&)> handler, bool tls = false) {
    // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname then reads
    // back; the backlog of one fits the single accept.
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_fd_, 1);
    socklen_t len = sizeof a;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // The thread accepts exactly one connection; if the destructor shuts the listener first,
    // accept fails and the thread returns without calling the handler.
    thread_ = std::thread([this, handler, tls] {
      int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;
      Conn c{fd, nullptr};
      SSL_CTX* ctx = nullptr;
      if (tls) {
        // The server presents the localhost certificate signed by the test CA, so a client
        // verifies it only when given that CA or its pin.
        ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(
            ctx, (kData + "localhost-cert-signed-by-unit-test-ca.pem").c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(ctx, (kData + "localhost-key.pem").c_str(), SSL_FILETYPE_PEM);
        c.ssl = SSL_new(ctx);
        SSL_set_fd(c.ssl, fd);
        // On a failed handshake the handler is skipped and handshake_failed is set; it is atomic
        // because this thread writes it.
        if (SSL_accept(c.ssl) != 1) {
          SSL_free(c.ssl);
          c.ssl = nullptr;
          handshake_failed = true;
        }
      }
      if (!tls || c.ssl) handler(c);
      if (c.ssl) {
        SSL_shutdown(c.ssl);
        SSL_free(c.ssl);
      }
      if (ctx) SSL_CTX_free(ctx);
      ::close(fd);
    });
  }
  // Shutting the listening socket wakes an accept still blocked when no client came, so join
  // cannot hang there; a handler still busy with its connection is waited for.
  ~LocalServer() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    thread_.join();
  }
  int port() const { return port_; }
  std::atomic<bool> handshake_failed{false};

 private:
  int listen_fd_;
  int port_ = 0;
  std::thread thread_;
};

TEST(TcpSocketTest, RefusedConnectionHasItsCode) {
  int port;
  {
    // A probe server finds a free port; connecting lets its single accept and empty handler
    // finish, and leaving the scope closes its listener, so the port is closed for the second
    // connect.
    LocalServer probe([](LocalServer::Conn&) {});
    port = probe.port();
    platform::TcpSocket s(Loop());
    s.Connect("127.0.0.1", port);  // lets the probe's thread finish
  }
  platform::TcpSocket s(Loop());
  try {
    s.Connect("127.0.0.1", port);
    FAIL() << "connected to a closed port";
  } catch (const platform::SocketError& e) {
    // The refusal is reported by its code, and the failed socket is not left open.
    EXPECT_EQ(e.code(), platform::kSocketConnectionRefused);
  }
  EXPECT_FALSE(s.IsOpen());
}

TEST(TcpSocketTest, ReadsWhatArrivesThenSeesThePeerClose) {
  LocalServer server([](LocalServer::Conn& c) {
    // 3000 bytes, then a 50 ms pause before the server closes, so all the data comes before the
    // close.
    c.Send(std::string(3000, 'x'));
    std::this_thread::sleep_for(50ms);
  });
  platform::TcpSocket s(Loop());
  s.Connect("localhost", server.port());
  EXPECT_TRUE(s.ConnectedToLoopback());
  // Read(n) returns at most n bytes; the rest comes in further reads.
  std::string got = s.Read(1024);
  EXPECT_EQ(got.size(), 1024u);
  while (got.size() < 3000) {
    std::string more = s.Read(1024);
    ASSERT_FALSE(more.empty());
    got += more;
  }
  EXPECT_TRUE(s.WaitForData(5000));  // the close counts as readable
  // An empty read after readiness means the peer closed, which PeerClosed then reports.
  EXPECT_EQ(s.Read(1024), "");
  EXPECT_TRUE(s.PeerClosed());
}

TEST(TcpSocketTest, WaitingRunsTheEventPumpAndTimesOut) {
  // The server only waits for one byte, so the client gets nothing to read.
  LocalServer server([](LocalServer::Conn& c) { c.Receive(1); });
  platform::SimpleEventLoop loop;
  int fired = 0;
  // Timers at 10 and 60 ms must both fire during the 150 ms wait, which shows that WaitForData
  // runs this loop while it waits.
  loop.SingleShot(10, [&] { ++fired; });
  loop.SingleShot(60, [&] { ++fired; });
  platform::TcpSocket s(loop);
  s.Connect("127.0.0.1", server.port());
  int64_t start = platform::TickCountMs();
  EXPECT_FALSE(s.WaitForData(150));
  EXPECT_GE(platform::TickCountMs() - start, 140);
  EXPECT_EQ(fired, 2);
  // With these time-outs the 10-byte read gives up empty while the peer is still open, so only
  // PeerClosed tells a time-out from a close.
  s.SetTimeouts(1000, 100, 1000);
  EXPECT_EQ(s.Read(10), "");  // the read time-out returns nothing
  EXPECT_FALSE(s.PeerClosed());
  // The byte releases the server's Receive(1) so its handler returns.
  s.Write("q");
}

TEST(TcpSocketTest, WritingToAClosedPeerFailsWithoutEndingTheProgram) {
  // The handler returns at once, closing the connection; the 50 ms pause lets the close reach the
  // client.
  LocalServer server([](LocalServer::Conn&) {});
  platform::TcpSocket s(Loop());
  s.Connect("127.0.0.1", server.port());
  std::this_thread::sleep_for(50ms);
  EXPECT_THROW(
      {
        for (int i = 0; i < 100; ++i) {
          s.Write(std::string(65536, 'x'));
          std::this_thread::sleep_for(1ms);
        }
      },
      platform::SocketError);
}

// One verification setup: an empty ca_file, pin or verify_host leaves that check out; error 0
// expects success, anything else is the expected SocketError code.
struct TlsCase {
  const char* name;
  std::string ca_file;
  std::string pin;
  std::string verify_host;
  int error;
};

TEST(TcpSocketTest, TlsVerification) {
  const std::string ca = kData + "unit-test-ca.pem";
  const std::string digest =
      platform::CertificateFileSha256(kData + "localhost-cert-signed-by-unit-test-ca.pem");
  ASSERT_EQ(digest.size(), 64u);
  std::string pin_with_colons;
  // Rewrites the hex digest as colon-separated pairs, so "a1b2c3" becomes "a1:b2:c3", letting the
  // pin case check that this notation is accepted.
  for (size_t i = 0; i < digest.size(); i += 2)
    pin_with_colons += (i ? ":" : "") + digest.substr(i, 2);
  // The first case gives no host name and relies on the CA alone; with neither CA nor pin the
  // chain cannot be verified; the last case pins a digest that differs from the certificate's.
  const TlsCase cases[] = {
      {"chain and address verified", ca, "", "", 0},
      {"chain and name verified", ca, "", "localhost", 0},
      {"pinned digest, in any notation", "", pin_with_colons, "", 0},
      {"unknown issuer", "", "", "", platform::kSocketTlsCertificateRejected},
      {"name not in the certificate", ca, "", "mail.example",
       platform::kSocketTlsCertificateRejected},
      {"pinned digest differs", ca, std::string(64, '0'), "",
       platform::kSocketTlsCertificateRejected},
  };
  for (const TlsCase& c : cases) {
    SCOPED_TRACE(c.name);
    LocalServer server(
        [](LocalServer::Conn& conn) {
          // Answers pong only to an exact ping, so the success path shows that data crossed the
          // TLS channel both ways.
          std::string got = conn.Receive(5);
          if (got == "ping\n") conn.Send("pong\n");
        },
        true);
    platform::TcpSocket s(Loop());
    s.Connect("127.0.0.1", server.port());
    platform::TlsOptions opt;
    opt.ca_file = c.ca_file;
    opt.pinned_sha256 = c.pin;
    opt.verify_host = c.verify_host;
    if (c.error) {
      try {
        s.StartTls(opt);
        ADD_FAILURE() << "accepted";
      } catch (const platform::SocketError& e) {
        EXPECT_EQ(e.code(), c.error);
        // The error text carries the certificate's fingerprint, while the record's reason below
        // must not repeat it.
        EXPECT_NE(std::string(e.what()).find(digest), std::string::npos) << e.what();
        // What a session puts to the user about the rejected certificate.
        const platform::CertificateInfo info = platform::LastRejectedCertificate();
        EXPECT_EQ(info.sha256, digest);
        EXPECT_EQ(info.subject, "/CN=localhost");
        EXPECT_EQ(info.issuer, "/CN=Raven Post unit test CA");
        EXPECT_EQ(info.not_before, "2026-12-13 02:46 UTC");
        EXPECT_EQ(info.not_after, "2126-11-19 02:46 UTC");
        EXPECT_FALSE(info.reason.empty());
        EXPECT_EQ(info.reason.find("SHA-256"), std::string::npos) << info.reason;
        platform::SetLastRejectedCertificate({});
      }
      // A rejected handshake leaves the socket closed.
      EXPECT_FALSE(s.IsOpen());
      continue;
    }
    s.StartTls(opt);
    EXPECT_TRUE(s.IsTls());
    s.Write("ping\n");
    std::string got;
    // Reads until five bytes have come, the wait times out or a read comes back empty.
    while (got.size() < 5 && s.WaitForData(5000)) {
      std::string more = s.Read(100);
      if (more.empty()) break;
      got += more;
    }
    EXPECT_EQ(got, "pong\n");
  }
}

TEST(TcpSocketTest, ConnectsToAnIPv6Address) {
  // A listener on the IPv6 loopback at a kernel-picked port; hosts without IPv6 skip the test
  // instead of failing it.
  int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(fd, 1) != 0) {
    if (fd >= 0) ::close(fd);
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  // The server sends 8 bytes and then blocks on one byte, which returns once the client closes, so
  // join after Close can finish.
  std::thread server([fd] {
    int c = ::accept(fd, nullptr, nullptr);
    if (c >= 0) {
      ::send(c, "+OK v6\r\n", 8, MSG_NOSIGNAL);
      char b;
      ::recv(c, &b, 1, 0);
      ::close(c);
    }
  });
  platform::TcpSocket s(Loop());
  // Connect accepts the bracketed literal, and PeerAddress gives the address without brackets.
  s.Connect("[::1]", ntohs(a.sin6_port));
  EXPECT_TRUE(s.ConnectedToLoopback());
  EXPECT_EQ(s.PeerAddress(), "::1");
  std::string got;
  while (got.size() < 8 && s.WaitForData(5000)) got += s.Read(100);
  EXPECT_EQ(got, "+OK v6\r\n");
  s.Close();
  server.join();
  ::close(fd);
}

TEST(TcpSocketTest, HostClassification) {
  // Expected answers of the three classifiers: brackets are allowed around an IPv6 literal, any
  // IPv4 loopback-range literal counts as loopback, "localhost" matches without regard to case,
  // and an octet above 255 makes the text no IPv4 literal.
  struct Case {
    const char* host;
    bool v4, v6, loopback;
  } cases[] = {
      {"127.0.0.1", true, false, true},    {"127.1.2.3", true, false, true},
      {"192.168.0.1", true, false, false}, {"::1", false, true, true},
      {"[::1]", false, true, true},        {"2001:db8::1", false, true, false},
      {"localhost", false, false, true},   {"LocalHost", false, false, true},
      {"mail", false, false, false},       {"10.0.0.256", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(platform::IsIPv4Literal(c.host), c.v4);
    EXPECT_EQ(platform::IsIPv6Literal(c.host), c.v6);
    EXPECT_EQ(platform::IsLoopbackHost(c.host), c.loopback);
  }
}

// The POP3 client over the real socket, against a server that splits its
// replies over several TCP segments with pauses between them.
TEST(TcpSocketTest, PopClientReadsRepliesSplitAcrossSegments) {
  // Each Receive expects exactly the bytes of the next command; any mismatch returns and closes
  // the connection, so the client fails instead of waiting.
  LocalServer server([](LocalServer::Conn& c) {
    auto pause = [] { std::this_thread::sleep_for(30ms); };
    // The greeting comes in three pieces with CR and LF sent apart, and further down the CAPA list
    // and the RETR terminator are split too.
    c.Send("+OK re");
    pause();
    c.Send("ady\r");
    pause();
    c.Send("\n");
    if (c.Receive(6) != "CAPA\r\n") return;
    c.Send("+OK\r\nUIDL\r\n");
    pause();
    c.Send(".\r\n");
    if (c.Receive(10) != "USER ann\r\n") return;
    c.Send("+OK\r\n");
    if (c.Receive(13) != "PASS secret\r\n") return;
    c.Send("+OK Logged in.\r\n");
    if (c.Receive(8) != "LIST 1\r\n") return;
    c.Send("+OK 1 30\r\n");
    if (c.Receive(8) != "RETR 1\r\n") return;
    // The body's "..dotted" is dot-stuffed and must arrive as ".dotted"; the final dot and its
    // CRLF come in separate segments.
    c.Send("+OK\r\nSubject: split\r\n\r\n..dotted\r\nend\r\n.");
    pause();
    c.Send("\r\n");
    if (c.Receive(6) != "QUIT\r\n") return;
    c.Send("+OK bye\r\n");
  });
  TVekPOP pop{platform::SystemEnv(Loop())};
  std::string error;
  SetUpClient(pop, server.port(), error);
  pop.Connect();
  ASSERT_FALSE(pop.Failed()) << error;
  EXPECT_EQ(pop.ReplyText(), "");  // the CAPA reply was a bare +OK
  ASSERT_TRUE(pop.Login()) << error;
  // Retrieve sends LIST and then RETR, the order that the server checks for.
  std::unique_ptr<TVekMsg> msg = pop.Retrieve(1);
  ASSERT_TRUE(msg) << error;
  EXPECT_EQ(msg->Subject, "split");
  EXPECT_EQ(msg->Text, (std::vector<std::string>{".dotted", "end"}));
  pop.Quit();
  EXPECT_FALSE(pop.Failed()) << error;
}

// A POP3 server announcing PIPELINING that answers each command as it
// arrives, writing each message in pieces of many sizes (over TLS: records
// of many sizes, several to a read, some cut by the end of the client's
// buffer). With retrievals sent ahead it writes far more than one read
// takes, and every message arrives whole, in order, with no wait for a
// time-out.
TEST(TcpSocketTest, PopClientTakesMessagesSentAheadInLongBursts) {
  constexpr int kCount = 40;
  // 300 lines per message: every 37th starts with a dot, so it must be stuffed and unstuffed, and
  // i % 90 dashes vary each line by 0 to 89 extra characters.
  auto text = [](int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i)
      lines.push_back((i % 37 == 0 ? "." : "") + std::string("line ") + std::to_string(i) +
                      " of message " + std::to_string(n) + std::string(i % 90, '-'));
    return lines;
  };
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "TLS" : "plain");
    LocalServer server(
        [&text](LocalServer::Conn& c) {
          auto read_line = [&c] {
            std::string line;
            while (line.empty() || line.back() != '\n') {
              const std::string b = c.Receive(1);
              if (b.empty()) return std::string();
              line += b;
            }
            return line;
          };
          c.Send("+OK ready\r\n");
          // piece carries over across messages and runs 1, 8, 57, 400, 2801, 19608, 17191, ...
          // (times 7 mod 20011, plus 1), staying between 1 and 20011 bytes, so the writes range
          // from single bytes to large bursts.
          size_t piece = 1;
          for (std::string line = read_line(); !line.empty(); line = read_line()) {
            // The number after the 5-character command and space, for example 12 from "RETR
            // 12\r\n"; a line such as "CAPA\r\n" gives 0.
            const int n = std::atoi(line.c_str() + std::min<size_t>(5, line.size()));
            if (line == "CAPA\r\n") {
              // Announcing PIPELINING lets the client send retrievals ahead.
              c.Send("+OK\r\nPIPELINING\r\nUSER\r\n.\r\n");
            } else if (StartsWith(line, "LIST")) {
              c.Send("+OK " + std::to_string(n) + " 20000\r\n");
            } else if (StartsWith(line, "RETR")) {
              std::string answer = "+OK\r\nSubject: m" + std::to_string(n) + "\r\n\r\n";
              for (const std::string& l : text(n)) answer += (l[0] == '.' ? "." : "") + l + "\r\n";
              answer += ".\r\n";
              for (size_t at = 0; at < answer.size();) {
                c.Send(answer.substr(at, piece));
                at += piece;
                piece = piece * 7 % 20011 + 1;
              }
            } else if (line == "QUIT\r\n") {
              c.Send("+OK bye\r\n");
              return;
            } else {
              // Other commands, USER and PASS among them, get a bare +OK.
              c.Send("+OK\r\n");
            }
          }
        },
        tls);
    TVekPOP pop{platform::SystemEnv(Loop())};
    std::string error;
    SetUpClient(pop, server.port(), error);
    pop.Security = tls ? msTLS : msNone;
    // The test CA lets the TLS run verify the localhost certificate.
    pop.CAFile = kData + "unit-test-ca.pem";
    const int64_t start = platform::TickCountMs();
    pop.Connect();
    ASSERT_TRUE(pop.Login()) << error;
    std::vector<int> then;
    for (int i = 1; i <= kCount; ++i) {
      then.clear();
      // then lists the following message numbers, up to MaxRetrievalsAhead of them and never past
      // kCount; for example, for i = 39 it holds only 40.
      for (int j = i + 1; j <= kCount && then.size() < pop.MaxRetrievalsAhead; ++j)
        then.push_back(j);
      std::unique_ptr<TVekMsg> msg = pop.Retrieve(i, then);
      ASSERT_TRUE(msg) << i << ": " << error;
      EXPECT_EQ(msg->Subject, "m" + std::to_string(i));
      EXPECT_EQ(msg->Text, text(i));
    }
    pop.Quit();
    EXPECT_FALSE(pop.Failed()) << error;
    // Under the 5 s reply time-out, so any reply that waited out a time-out would push the run
    // past this bound.
    EXPECT_LT(platform::TickCountMs() - start, 4000);  // no wait for a time-out
  }
}

// The same client against a server that ends every line with LF alone.
TEST(TcpSocketTest, PopClientReadsAServerThatEndsLinesWithLfAlone) {
  LocalServer server([](LocalServer::Conn& c) {
    c.Send("+OK ready\n");
    if (c.Receive(6) != "CAPA\r\n") return;
    // The CAPA terminator's dot and its LF are split by a pause.
    c.Send("+OK\nUIDL\n.");
    std::this_thread::sleep_for(30ms);
    c.Send("\n");
    if (c.Receive(10) != "USER ann\r\n") return;
    c.Send("+OK\n");
    if (c.Receive(13) != "PASS secret\r\n") return;
    c.Send("+OK Logged in.\n");
    if (c.Receive(8) != "LIST 1\r\n") return;
    c.Send("+OK 1 30\n");
    if (c.Receive(8) != "RETR 1\r\n") return;
    c.Send("+OK\nSubject: lf\n\n..dotted\nend\n.\n");
    if (c.Receive(6) != "QUIT\r\n") return;
    c.Send("+OK bye\n");
  });
  TVekPOP pop{platform::SystemEnv(Loop())};
  std::string error;
  SetUpClient(pop, server.port(), error);
  const int64_t start = platform::TickCountMs();
  pop.Connect();
  ASSERT_FALSE(pop.Failed()) << error;
  // The capability list was parsed from bare-LF lines.
  EXPECT_TRUE(pop.HasCapability("UIDL"));
  ASSERT_TRUE(pop.Login()) << error;
  std::unique_ptr<TVekMsg> msg = pop.Retrieve(1);
  ASSERT_TRUE(msg) << error;
  EXPECT_EQ(msg->Subject, "lf");
  EXPECT_EQ(msg->Text, (std::vector<std::string>{".dotted", "end"}));
  pop.Quit();
  EXPECT_FALSE(pop.Failed()) << error;
  EXPECT_LT(platform::TickCountMs() - start, 3000);  // no wait for a time-out
}

// A server that accepts the connection and never greets: the time-out ends
// the wait, and a Stop (Cancel from the event pump) ends it sooner.
TEST(TcpSocketTest, PopClientGivesUpOnASilentServerAtItsTimeoutOrAtOnceOnCancel) {
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "timed out");
    // The handler waits on one byte, so the server neither greets nor closes before the client
    // does.
    LocalServer server([](LocalServer::Conn& c) { c.Receive(1); });  // until the client closes
    // Its own loop, so the Cancel timer fires only for this client.
    platform::SimpleEventLoop loop;
    TVekPOP pop{platform::SystemEnv(loop)};
    pop.Host = "127.0.0.1";
    pop.Port = std::to_string(server.port());
    if (!cancel) pop.ReplyTimeoutMs = 1000;  // else the default of 60 s
    int code = 0;
    std::string text;
    int quits = 0;
    pop.OnError = [&](TVekPOP&, int e, const std::string& t) {
      code = e;
      text = t;
    };
    pop.OnQuit = [&](TVekPOP&) { ++quits; };
    // Cancel is called from the event pump 100 ms into Connect's wait, which shows that Connect
    // keeps pumping while it waits.
    if (cancel) loop.SingleShot(100, [&pop] { pop.Cancel(); });
    const int64_t start = platform::TickCountMs();
    pop.Connect();
    const int64_t took = platform::TickCountMs() - start;
    EXPECT_TRUE(pop.Failed());
    EXPECT_FALSE(pop.Connected());
    // OnQuit runs once, whether the wait ended by time-out or by cancel.
    EXPECT_EQ(quits, 1);
    if (cancel) {
      EXPECT_LT(took, 2000);
      EXPECT_EQ(code, 0);  // the user's Stop is no error
    } else {
      // Bounds around the 1 s time-out, with room for scheduling.
      EXPECT_GE(took, 900);
      EXPECT_LT(took, 5000);
      EXPECT_EQ(code, kChannelStalled);
      EXPECT_TRUE(EndsWith(text, "timed out")) << text;
    }
  }
}

}  // namespace
}  // namespace rp
