// queue and import, run as a user's script would, and fetch against a tiny
// server of the test where its exit status is what is tested (refused
// login, a server that never answers). (The end-to-end tests drive fetch
// and send against the real mail servers.)
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

// A server on 127.0.0.1 that takes one connection in a thread of the test
// and plays handler on it; the socket is closed when handler returns.
class OneConnectionServer {
 public:
  explicit OneConnectionServer(std::function<void(int fd)> handler) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_fd_, 1);
    socklen_t len = sizeof a;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, handler] {
      const int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;
      handler(fd);
      ::close(fd);
    });
  }
  ~OneConnectionServer() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    thread_.join();
  }
  int port() const { return port_; }

  static void Send(int fd, const std::string& s) { ::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }
  // One line with its line end; "" when the client closed.
  static std::string ReadLine(int fd) {
    std::string line;
    char c;
    while (::recv(fd, &c, 1, 0) == 1) {
      line += c;
      if (c == '\n') break;
    }
    return line;
  }
  static void WaitForClose(int fd) {
    while (!ReadLine(fd).empty()) {
    }
  }

 private:
  int listen_fd_;
  int port_ = 0;
  std::thread thread_;
};

class CliSessions : public ::testing::Test {
 protected:
  CliSessions() {
    mail = dir.path() + "/mail/";
    home = dir.path() + "/home";
    auto& fs = platform::DefaultFileSystem();
    platform::CreateDirectories(fs, mail);
    platform::CreateDirectories(fs, dir.path() + "/att");
    platform::CreateDirectories(fs, home);
    test::WriteFileBytes(
        home + "/DA3_Options.ini",
        "[Locations]\r\nMail=" + mail + "\r\nAttachments=" + dir.path() + "/att/\r\n");
  }
  test::ProcessResult Cli(std::vector<std::string> args, const std::string& in = "") {
    args.insert(args.begin(), {"--home", home});
    return test::RunProcess(RP_CLI, args, in);
  }
  std::vector<std::vector<std::string>> Rows(const std::string& mailbox) {
    auto r = Cli({"ls", mailbox});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::vector<std::string>> rows;
    for (auto& line : SplitLines(r.out)) {
      std::vector<std::string> f(1);
      for (char c : line) {
        if (c == '\t')
          f.emplace_back();
        else
          f.back() += c;
      }
      rows.push_back(f);
    }
    return rows;
  }
  test::TempDir dir;
  std::string mail, home;
};

TEST_F(CliSessions, QueueFilesIntoUnsentWithTheAccountsIdentity) {
  test::WriteFileBytes(dir.file("pw"), "secret\n");
  ASSERT_EQ(Cli({"account", "add", "Work", "--name", "Ann Example", "--email", "ann@example.org",
                 "--pop3", "pop.example.org", "--smtp", "smtp.example.org", "--user", "ann",
                 "--password-file", dir.file("pw")})
                .exit_code,
            0);
  test::WriteFileBytes(dir.file("body.txt"), "Hello Bob,\nsee attached.\n");
  test::WriteFileBytes(dir.file("report.pdf"), "%PDF-1.4 fake");
  auto q = Cli({"queue", "--account", "Work", "--to", "bob@example.org", "--subject", "Report",
                "--attach", dir.file("report.pdf"), "--body-file", dir.file("body.txt")});
  ASSERT_EQ(q.exit_code, 0) << q.err;
  const std::string key = Trim(q.out);
  EXPECT_EQ(key.rfind("DA3Message_", 0), 0u) << q.out;

  auto rows = Rows("Unsent");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_GE(rows[0].size(), 7u);
  EXPECT_EQ(rows[0][0], key);
  EXPECT_EQ(rows[0][2], "A");
  EXPECT_EQ(rows[0][5], "Work");
  EXPECT_EQ(rows[0][6], "Report");
  auto show = Cli({"show", "Unsent", key});
  ASSERT_EQ(show.exit_code, 0) << show.err;
  EXPECT_NE(show.out.find("From: Ann Example <ann@example.org>"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find(dir.file("report.pdf")), std::string::npos);
  EXPECT_NE(show.out.find("see attached."), std::string::npos);

  // An unknown account is "does not exist".
  EXPECT_EQ(
      Cli({"queue", "--account", "Nobody", "--to", "b@x", "--subject", "s"}, "body").exit_code, 2);
}

TEST_F(CliSessions, FetchWithARefusedLoginExitsOneWithTheServersReply) {
  OneConnectionServer server([](int fd) {
    OneConnectionServer::Send(fd, "+OK ready\r\n");
    if (OneConnectionServer::ReadLine(fd) != "CAPA\r\n") return;
    OneConnectionServer::Send(fd, "+OK\r\nUSER\r\n.\r\n");
    if (OneConnectionServer::ReadLine(fd) != "USER ann\r\n") return;
    OneConnectionServer::Send(fd, "+OK\r\n");
    if (OneConnectionServer::ReadLine(fd) != "PASS secret\r\n") return;
    OneConnectionServer::Send(fd, "-ERR [AUTH] Authentication failed.\r\n");
    OneConnectionServer::WaitForClose(fd);
  });
  test::WriteFileBytes(dir.file("pw"), "secret\n");
  ASSERT_EQ(Cli({"account", "add", "Work", "--name", "Ann", "--email", "ann@example.org", "--pop3",
                 "127.0.0.1:" + std::to_string(server.port()), "--smtp", "127.0.0.1", "--user",
                 "ann", "--password-file", dir.file("pw"), "--pop3-security", "none"})
                .exit_code,
            0);
  auto r = Cli({"fetch"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "0\n");
  EXPECT_NE(r.err.find("Work: -ERR [AUTH] Authentication failed."), std::string::npos) << r.err;
}

// The shortest time-out the option allows is 10 s: the one slow test here.
TEST_F(CliSessions, FetchFromAServerThatNeverGreetsExitsOneAndSaysTimedOut) {
  OneConnectionServer server([](int fd) { OneConnectionServer::WaitForClose(fd); });
  test::WriteFileBytes(dir.file("pw"), "secret\n");
  ASSERT_EQ(Cli({"account", "add", "Work", "--name", "Ann", "--email", "ann@example.org", "--pop3",
                 "127.0.0.1:" + std::to_string(server.port()), "--smtp", "127.0.0.1", "--user",
                 "ann", "--password-file", dir.file("pw"), "--pop3-security", "none"})
                .exit_code,
            0);
  ASSERT_EQ(Cli({"config", "set", "Options", "ServerTimeout", "1"}).exit_code, 0);  // taken as 10
  const auto start = std::chrono::steady_clock::now();
  auto r = Cli({"fetch"});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("timed out"), std::string::npos) << r.err;
  EXPECT_GE(took, std::chrono::seconds(9));
  EXPECT_LT(took, std::chrono::seconds(40));
}

TEST_F(CliSessions, ImportReadsAnMboxWithItsFromLineConventions) {
  test::WriteFileBytes(
      dir.file("box.mbox"),
      "From ann@example.org Mon Dec  7 10:00:00 2026\n"
      "From: ann@example.org\nSubject: first\nDate: Mon, 7 Dec 2026 10:00:00 +0000\n\n"
      ">From the start of a body line\nbye\n\n"
      "From bob@example.org Mon Dec  7 11:00:00 2026\n"
      "From: bob@example.org\nSubject: second\nDate: Mon, 7 Dec 2026 11:00:00 +0000\n\n"
      "two\n");
  auto r = Cli({"import", "Inbox", "--mbox", dir.file("box.mbox")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "2\n");
  auto rows = Rows("Inbox");
  ASSERT_EQ(rows.size(), 2u);
  std::vector<std::string> subjects = {rows[0].back(), rows[1].back()};
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"first", "second"}));
  for (auto& row : rows) EXPECT_EQ(row[1], "U");
  const std::string first_key = rows[0].back() == "first" ? rows[0][0] : rows[1][0];
  auto show = Cli({"show", "Inbox", first_key});
  // mboxrd: one ">" is taken off a quoted "From " line.
  EXPECT_NE(show.out.find("\nFrom the start of a body line\n"), std::string::npos) << show.out;
  EXPECT_EQ(show.out.find(">From the start"), std::string::npos) << show.out;

  EXPECT_EQ(Cli({"import", "NoSuchBox", "--mbox", dir.file("box.mbox")}).exit_code, 2);
  EXPECT_EQ(Rows("Inbox").size(), 2u);
}

}  // namespace
}  // namespace rp
