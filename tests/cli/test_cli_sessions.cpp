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
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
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
  // Port 0 in the zeroed address lets the kernel choose a free port, and getsockname reads that
  // port back. The thread accepts only one client. If accept fails, for example because the
  // listening socket was shut down before anyone connected, the handler never runs.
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
  // Shutting down the listening socket makes a still-waiting accept fail, so join returns even
  // when no client came. If the handler is running, join waits until it returns.
  ~OneConnectionServer() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    thread_.join();
  }
  int port() const { return port_; }

  // MSG_NOSIGNAL turns a write to a connection the client has closed into an error instead of a
  // SIGPIPE that would end the test process.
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
  // Lines are read and dropped until recv delivers nothing, which keeps the connection open for as
  // long as the client keeps it.
  static void WaitForClose(int fd) {
    while (!ReadLine(fd).empty()) {
    }
  }

 private:
  // The listening socket, shared with the accept thread.
  int listen_fd_;
  int port_ = 0;
  std::thread thread_;
};

// Fixture with an empty mail folder plus an attachments folder, both named in the settings file.
// Commands that need an account add one first.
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
  // "in" is fed to the CLI's standard input; queue reads the body from there when no "--body-file"
  // is given.
  test::ProcessResult Cli(std::vector<std::string> args, const std::string& in = "") {
    args.insert(args.begin(), {"--home", home});
    return test::RunProcess(RP_CLI, args, in);
  }
  // Each line of "ls" is split at its TABs. f starts with one empty field, so "a\tb" gives
  // {"a","b"}. The tests read column 0 as the key, 2 and 1 as the flags they check, 5 as the
  // account and the last column as the subject.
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
  // The account's name and address must reappear in the queued message's From line.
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
  // Trim drops the newline printed after the new key.
  const std::string key = Trim(q.out);
  // rfind at position 0 is a prefix test.
  EXPECT_EQ(key.rfind("DA3Message_", 0), 0u) << q.out;

  // The queued message must be the only row in Unsent, with the account name and subject in their
  // columns.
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

// The script checks each command exactly. Any other line makes the handler return and close the
// connection, so the expected server reply never reaches stderr and the test fails. "PASS secret"
// also shows that the newline of the password file is dropped.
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
  // "host:port" sends fetch to this test's server, and security "none" makes the commands arrive
  // as plain lines.
  ASSERT_EQ(Cli({"account", "add", "Work", "--name", "Ann", "--email", "ann@example.org", "--pop3",
                 "127.0.0.1:" + std::to_string(server.port()), "--smtp", "127.0.0.1", "--user",
                 "ann", "--password-file", dir.file("pw"), "--pop3-security", "none"})
                .exit_code,
            0);
  auto r = Cli({"fetch"});
  // A refused login exits 1, prints "0" on stdout, and reports the server's own reply prefixed
  // with the account name.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "0\n");
  EXPECT_NE(r.err.find("Work: -ERR [AUTH] Authentication failed."), std::string::npos) << r.err;
}

// The shortest time-out the option allows is 10 s: the one slow test here.
TEST_F(CliSessions, FetchFromAServerThatNeverGreetsExitsOneAndSaysTimedOut) {
  // The server accepts and never writes; the handler returns only when fetch gives up and closes
  // the connection.
  OneConnectionServer server([](int fd) { OneConnectionServer::WaitForClose(fd); });
  test::WriteFileBytes(dir.file("pw"), "secret\n");
  ASSERT_EQ(Cli({"account", "add", "Work", "--name", "Ann", "--email", "ann@example.org", "--pop3",
                 "127.0.0.1:" + std::to_string(server.port()), "--smtp", "127.0.0.1", "--user",
                 "ann", "--password-file", dir.file("pw"), "--pop3-security", "none"})
                .exit_code,
            0);
  ASSERT_EQ(Cli({"config", "set", "Options", "ServerTimeout", "1"}).exit_code, 0);  // taken as 10
  // A steady clock measures the run, so clock changes cannot skew the bounds.
  const auto start = std::chrono::steady_clock::now();
  auto r = Cli({"fetch"});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("timed out"), std::string::npos) << r.err;
  // At least 9 s shows that the value 1 was raised to the 10 s minimum. The 40 s bound allows for
  // a slow machine.
  EXPECT_GE(took, std::chrono::seconds(9));
  EXPECT_LT(took, std::chrono::seconds(40));
}

// A send journal a crash left whose record names a mailbox outside the
// mail folder: `send` refuses the record, keeps the journal under another
// name, says why and sends nothing in that command, not even the messages
// still queued.
TEST_F(CliSessions, SendWithARefusedJournalRecordSendsNothingAndSaysWhy) {
  test::WriteFileBytes(dir.file("pw"), "secret\n");
  // Atomic because the server thread sets the flag while the test thread reads it.
  std::atomic<bool> contacted{false};
  // Answering 421 at once means that if send ever connected, the only sign left would be the flag.
  OneConnectionServer smtp([&](int fd) {
    contacted = true;
    OneConnectionServer::Send(fd, "421 closing\r\n");
  });
  ASSERT_EQ(Cli({"account", "add", "Work", "--name", "Ann", "--email", "ann@example.org", "--pop3",
                 "127.0.0.1", "--smtp", "127.0.0.1:" + std::to_string(smtp.port()),
                 "--smtp-security", "none", "--user", "ann", "--password-file", dir.file("pw")})
                .exit_code,
            0);
  // "x" on stdin becomes the body.
  auto q = Cli({"queue", "--account", "Work", "--to", "bob@example.org", "--subject", "Hi"}, "x");
  ASSERT_EQ(q.exit_code, 0) << q.err;
  const std::string key = Trim(q.out);

  // The journal as the send window writes it: header, one record.
  auto u32 = [](std::string& o, uint32_t v) {
    // Each value is written as 4 bytes, low byte first, so 1 becomes "\x01\0\0\0".
    for (int i = 0; i < 4; ++i) o += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // A string is written as its byte length followed by its bytes.
  auto str = [&](std::string& o, const std::string& v) {
    u32(o, static_cast<uint32_t>(v.size()));
    o += v;
  };
  const std::string outside = dir.path() + "/Escaped.rvm";
  // The record body holds three strings (the Unsent path, the key and a text), the count 1, then a
  // path and key pair, and a final byte 1. That second path lies outside the mail folder.
  std::string body;
  str(body, mail + "Unsent.rvm");
  str(body, key);
  str(body, "not the queued bytes");
  u32(body, 1);
  str(body, outside);
  str(body, key);
  body += '\1';
  // A 64-bit check over the body: each byte is xored in and then multiplied by the constant. It is
  // stored below as two 32-bit halves, low half first.
  uint64_t check = 14695981039346656037ull;
  for (unsigned char c : body) check = (check ^ c) * 1099511628211ull;
  // The two-argument constructor keeps the embedded NUL; a plain literal would end at it and give
  // a 3-byte tag.
  std::string journal("SJH\0", 4);
  u32(journal, 1);
  journal += std::string("SJR\0", 4);
  // After its tag, the record header holds the body length and the check, then the body follows.
  u32(journal, static_cast<uint32_t>(body.size()));
  u32(journal, static_cast<uint32_t>(check));
  u32(journal, static_cast<uint32_t>(check >> 32));
  journal += body;
  // The journal goes into the work folder under the home, where send is expected to find it.
  const std::string work = home + "/work";
  platform::CreateDirectories(platform::DefaultFileSystem(), work);
  const std::string path = work + "/SNJ0001.tmp";
  test::WriteFileBytes(path, journal);

  auto r = Cli({"send"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(Trim(r.out), "0");
  // The message must name the offending path.
  EXPECT_NE(r.err.find(outside + ", which is outside the mail folder"), std::string::npos) << r.err;
  // Send stopped before connecting, even though a message is still queued.
  EXPECT_FALSE(contacted) << "sent in the command that refused the record";
  // The refused record must not have created the outside mailbox.
  EXPECT_FALSE(platform::DefaultFileSystem().Exists(outside));
  EXPECT_FALSE(platform::DefaultFileSystem().Exists(path));
  // The journal is kept under a new name ending in ".refused", not deleted.
  EXPECT_TRUE(platform::DefaultFileSystem().Exists(path + ".refused"));
  EXPECT_EQ(Rows("Unsent").size(), 1u);
}

// Two messages, each starting with a "From " separator line. The first body has a ">From" line
// that import must unquote.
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
  // The order of "ls" is not fixed, so the first message's key is found by its subject.
  const std::string first_key = rows[0].back() == "first" ? rows[0][0] : rows[1][0];
  auto show = Cli({"show", "Inbox", first_key});
  // mboxrd: one ">" is taken off a quoted "From " line.
  EXPECT_NE(show.out.find("\nFrom the start of a body line\n"), std::string::npos) << show.out;
  EXPECT_EQ(show.out.find(">From the start"), std::string::npos) << show.out;

  // An unknown target mailbox is status 2 and leaves Inbox unchanged.
  EXPECT_EQ(Cli({"import", "NoSuchBox", "--mbox", dir.file("box.mbox")}).exit_code, 2);
  EXPECT_EQ(Rows("Inbox").size(), 2u);
}

// --- preview -------------------------------------------------------------------

// A POP3 maildrop played on one connection: deletions take effect only when
// QUIT is answered +OK; refuse_quit answers it -ERR instead.
struct PopScript {
  // Each message is kept as the exact text sent for TOP, with CRLF line ends.
  std::vector<std::pair<std::string, std::string>> drop;  // uid, text
  bool refuse_quit = false;
  // Every line received, with its line end removed.
  std::vector<std::string> commands;
  bool quit_confirmed = false;
  // Set to drop when the session starts, and replaced only by a QUIT answered +OK.
  std::vector<std::pair<std::string, std::string>> after;  // the maildrop after the session

  // Deletions are only marked in dele during the session. They reach after only at a confirmed
  // QUIT, so an early close or a refused QUIT leaves the maildrop whole. The loop ends when the
  // client closes.
  void Play(int fd) {
    using S = OneConnectionServer;
    std::set<int> dele;
    after = drop;
    S::Send(fd, "+OK ready\r\n");
    for (;;) {
      std::string line = S::ReadLine(fd);
      if (line.empty()) return;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      commands.push_back(line);
      // The verb is upper-cased, so commands are matched in any case. n is the number after the
      // first space, so "TOP 2 0" gives 2, and a line with no space gives 0.
      const std::string verb = UpperAscii(line.substr(0, line.find(' ')));
      const int n =
          line.find(' ') == std::string::npos ? 0 : std::atoi(line.c_str() + line.find(' ') + 1);
      // For example, with 3 messages "DELE 3" is valid once; a second "DELE 3", or "DELE 4", gets
      // -ERR.
      const bool valid = n >= 1 && n <= static_cast<int>(drop.size()) && !dele.count(n);
      if (verb == "CAPA") {
        S::Send(fd, "+OK\r\nUSER\r\nTOP\r\nUIDL\r\n.\r\n");
      } else if (verb == "USER" || verb == "PASS") {
        S::Send(fd, "+OK\r\n");
      } else if (verb == "STAT") {
        S::Send(fd, "+OK " + std::to_string(drop.size()) + " 0\r\n");
      } else if (verb == "UIDL" && n == 0) {
        std::string out = "+OK\r\n";
        for (size_t i = 0; i < drop.size(); ++i)
          out += std::to_string(i + 1) + " " + drop[i].first + "\r\n";
        S::Send(fd, out + ".\r\n");
      } else if (verb == "LIST" && valid) {
        S::Send(fd, "+OK " + std::to_string(n) + " " + std::to_string(drop[n - 1].second.size()) +
                        "\r\n");
      } else if (verb == "TOP" && valid) {
        // The whole text is sent whatever line count is asked for. The text ends in CRLF, so the
        // "." terminator is on its own line.
        S::Send(fd, "+OK\r\n" + drop[n - 1].second + ".\r\n");
      } else if (verb == "DELE" && valid) {
        dele.insert(n);
        S::Send(fd, "+OK\r\n");
      } else if (verb == "QUIT") {
        // The handler returns without applying dele, so after stays equal to drop.
        if (refuse_quit) {
          S::Send(fd, "-ERR cannot update the maildrop\r\n");
          return;
        }
        quit_confirmed = true;
        after.clear();
        for (size_t i = 0; i < drop.size(); ++i)
          if (!dele.count(static_cast<int>(i + 1))) after.push_back(drop[i]);
        S::Send(fd, "+OK bye\r\n");
        return;
      } else {
        S::Send(fd, "-ERR no\r\n");
      }
    }
  }
};

// Headers only, with an empty body. The length of the result is the size LIST reports, which the
// expected preview rows repeat.
std::string PreviewMail(const std::string& subject) {
  return "From: Bob <bob@example.org>\r\nSubject: " + subject +
         "\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\n\r\n";
}

class CliPreview : public CliSessions {
 protected:
  // Every file of the home folder with its size and modification time.
  std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> HomeFiles() {
    std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home))
      if (e.is_regular_file()) out[e.path().string()] = {e.file_size(), e.last_write_time()};
    return out;
  }
  // The account points POP3 at the test server with plain text, like the other fetch tests.
  void AddAccount(int port) {
    test::WriteFileBytes(dir.file("pw"), "secret\n");
    ASSERT_EQ(Cli({"account", "add", "Work", "--name", "Ann", "--email", "ann@example.org",
                   "--pop3", "127.0.0.1:" + std::to_string(port), "--smtp", "127.0.0.1", "--user",
                   "ann", "--password-file", dir.file("pw"), "--pop3-security", "none"})
                  .exit_code,
              0);
  }
  // The second subject contains a TAB, which preview must not pass through as a column separator.
  PopScript pop{{{"u-1", PreviewMail("One")},
                 {"u-2", PreviewMail("Two\tTabbed")},
                 {"u-3", PreviewMail("Three")}}};
};

TEST_F(CliPreview, ListsEveryWaitingMessageOneALineAndQuits) {
  OneConnectionServer server([this](int fd) { pop.Play(fd); });
  AddAccount(server.port());
  const auto before = HomeFiles();
  auto r = Cli({"preview", "--account", "Work"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string size = std::to_string(PreviewMail("One").size());
  // Columns are the message number, UID, LIST size, From, Subject and Date. The subject's TAB
  // comes out as a space, "Two Tabbed".
  EXPECT_EQ(r.out, "1\tu-1\t" + size +
                       "\tBob <bob@example.org>\tOne\tSat, 12 Dec 2026 10:00:00 +0000\n" +
                       "2\tu-2\t" + std::to_string(PreviewMail("Two\tTabbed").size()) +
                       "\tBob <bob@example.org>\tTwo Tabbed\tSat, 12 Dec 2026 10:00:00 +0000\n" +
                       "3\tu-3\t" + std::to_string(PreviewMail("Three").size()) +
                       "\tBob <bob@example.org>\tThree\tSat, 12 Dec 2026 10:00:00 +0000\n");
  // Preview ends with a confirmed QUIT even when it deletes nothing.
  EXPECT_TRUE(pop.quit_confirmed);
  // A reader: nothing written into the home folder.
  EXPECT_EQ(HomeFiles(), before);
}

TEST_F(CliPreview, DeleteRemovesTheGivenUniqueIdsAfterAConfirmedQuit) {
  OneConnectionServer server([this](int fd) { pop.Play(fd); });
  AddAccount(server.port());
  auto r = Cli({"preview", "--account", "Work", "--delete", "u-3", "u-1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The confirmation lines follow the order of the UIDs given, not their order in the maildrop.
  EXPECT_EQ(r.out, "deleted: u-3\ndeleted: u-1\n");
  ASSERT_EQ(pop.after.size(), 1u);
  EXPECT_EQ(pop.after[0].first, "u-2");
}

// One unknown UID fails the whole request with status 2 before any DELE is sent, so u-1 also
// stays.
TEST_F(CliPreview, DeleteWithAnUnknownUniqueIdDeletesNothing) {
  OneConnectionServer server([this](int fd) { pop.Play(fd); });
  AddAccount(server.port());
  auto r = Cli({"preview", "--account", "Work", "--delete", "u-1", "gone"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("not found: gone"), std::string::npos) << r.err;
  // No command may start with "DELE".
  for (const std::string& c : pop.commands) EXPECT_NE(c.rfind("DELE", 0), 0u) << c;
  EXPECT_EQ(pop.after.size(), 3u);
}

// Without a +OK to QUIT, no "deleted:" line is printed. The status is 1, and stderr says nothing
// was deleted.
TEST_F(CliPreview, DeleteWithoutAConfirmedQuitSaysNothingWasDeleted) {
  pop.refuse_quit = true;
  OneConnectionServer server([this](int fd) { pop.Play(fd); });
  AddAccount(server.port());
  auto r = Cli({"preview", "--account", "Work", "--delete", "u-2"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("no message was deleted"), std::string::npos) << r.err;
  EXPECT_EQ(pop.after.size(), 3u);
}

// No account is added here, yet the "Work" cases still give 64. So usage errors are reported
// before the account is looked up, and only the well-formed call reaches the "does not exist"
// status 2.
TEST_F(CliPreview, UsageAndUnknownAccount) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  for (const Case& c : {Case{{"preview"}, 64}, Case{{"preview", "--account", "Work", "x"}, 64},
                        Case{{"preview", "--account", "Work", "--delete"}, 64},
                        Case{{"preview", "--account", "Nobody"}, 2}}) {
    auto r = Cli(c.args);
    // The argument count tells the cases apart in a failure.
    EXPECT_EQ(r.exit_code, c.code) << c.args.size() << r.err;
  }
}

}  // namespace
}  // namespace rp
