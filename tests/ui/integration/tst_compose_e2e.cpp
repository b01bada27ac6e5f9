// A message written in the composer window (a non-ASCII subject, a UTF-8
// body, two attachments) is queued with "Send later", sent by
// "ravenpost-cli send" and fetched back by "ravenpost-cli fetch", both run
// as processes, through the private Postfix and Dovecot; what comes back is
// what was written, byte for byte.
//
// Other tests use the same server mailbox, so the subject carries a token
// and an incoming rule ignores every message without it.
#include <unistd.h>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <cstdlib>
#include <random>
#include <thread>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "rules/unitIncomingRulesSupport.h"
#include "rules/unitRulesSharedUtils.h"
#include "shell/unitEncryptSupport.h"
#include "shell/unitUtils.h"
#include "store/QDB.h"
#include "store/unitCRV3Message.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TempDir.h"
#include "transport/unitAccountsSupport.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmNewMessage.h"

using namespace rp;

namespace {

// Returns an empty string for an unset variable, so callers test emptiness and an unset account
// setting is written as an empty value rather than failing.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Records the text of every message box and answers kNo; the test later requires shown to be
// empty, so any box raised while composing or queuing fails the run instead of waiting for a
// click.
struct NoDialogs : IDialogs {
  std::vector<std::string> shown;
  MsgResult MessageBox(const std::string&, const std::string& text, MsgIcon, MsgButtons) override {
    shown.push_back(text);
    return MsgResult::kNo;
  }
};

}  // namespace

class TestComposeE2E : public QObject {
  Q_OBJECT

  test::TempDir dir_;
  std::string home_;
  platform::FileSystem& fs_ = platform::DefaultFileSystem();

  // Every CLI process gets "--home" first, so send and fetch work on the same folder the window
  // and settings code wrote to.
  test::ProcessResult Cli(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--home", home_};
    all.insert(all.end(), args.begin(), args.end());
    return test::RunProcess(RP_CLI, all);
  }

 private slots:
  void writtenInTheWindowComesBackByteForByte() {
    // Both the host and the pinned certificate are needed; without either the account below could
    // not connect, so the test is skipped rather than failed.
    if (Env("RP_TEST_HOST").empty() || Env("RP_TEST_SERVER_CERT").empty())
      QSKIP("no test mail servers (run through scripts/with-test-servers.sh)");
    std::random_device rd;
    // The pid keeps parallel runs apart and the random part keeps repeated runs by one pid apart,
    // e.g. pid 4242 and draw 1234 give "cmp4242x1234".
    const std::string token =
        "cmp" + std::to_string(getpid()) + "x" + std::to_string(rd() % 100000);
    // The trailing slash is required because every path below is built by plain string
    // concatenation.
    home_ = dir_.path() + "/";
    fs_.CreateDirectory(home_ + "mail");
    fs_.CreateDirectory(home_ + "att");
    fs_.CreateDirectory(home_ + "files");

    // The home folder as the user set it up: locations, one account, a rule
    // that leaves other tests' mail alone.
    NoDialogs dialogs;
    {
      auto s = OpenSettingsFiles(fs_, home_);
      s->OptionsFile->WriteString("Locations", "Mail", home_ + "mail/");
      s->OptionsFile->WriteString("Locations", "Attachments", home_ + "att/");
      auto& a = *s->AccountsFile;
      // The same certificate fingerprint is pinned for POP3 and SMTP because both run on the one
      // test host.
      const std::string fp = platform::CertificateFileSha256(Env("RP_TEST_SERVER_CERT"));
      a.WriteString("T", "name", "Tester");
      a.WriteString("T", "Email", Env("RP_TEST_ADDRESS"));
      a.WriteString("T", "POP3Server", Env("RP_TEST_HOST"));
      a.WriteString("T", "POP3Port", Env("RP_TEST_POP3_PORT"));
      a.WriteString("T", "SMTPServer", Env("RP_TEST_HOST"));
      a.WriteString("T", "SMTPPort", Env("RP_TEST_SMTP_PORT"));
      a.WriteString("T", "UserID", Env("RP_TEST_USER"));
      WriteScrambled(a, "T", "Password", Env("RP_TEST_PASSWORD"));
      a.WriteInteger("T", "POP3Security", kSecurityStartTLS);
      a.WriteInteger("T", "SMTPSecurity", kSecurityStartTLS);
      a.WriteBool("T", "SMTPAuth", true);
      a.WriteString("T", "POP3CertSHA256", fp);
      a.WriteString("T", "SMTPCertSHA256", fp);
      cDiskRuleFolders folders(fs_, home_ + "mail/");
      cIncomingRules rules(*s->IncomingRulesFile, folders, dialogs);
      // Messages whose subject lacks this run's token are ignored on fetch, so the count and the
      // mailbox below hold only the message written here.
      cIncomingRule others;
      others.Criteria = token;
      others.CriteriaType = 3;   // does not contain
      others.CriteriaField = 1;  // subject
      others.ActionType = kInActionIgnore;
      rules.AddIncomingRule(others);
      // The files are closed before the window opens them again, so the window starts from what
      // was just written.
      CloseSettingsFiles(*s);
    }
    // Two files: every byte value, and UTF-8 text without a final line end.
    std::string binary;
    // For i below 256 the value is i*7 mod 256, and since 7 is odd this hits each byte exactly
    // once (i=1 gives 7, i=37 gives 259&0xFF=3); the rest repeats the pattern shifted by i/256.
    for (int i = 0; i < 3000; ++i) binary += static_cast<char>((i * 7 + i / 256) & 0xFF);
    // A CRLF in the middle and no line end at the close check that the attachment comes back with
    // its line ends untouched.
    const std::string text = "Zw\xC3\xB6lf Boxk\xC3\xA4mpfer\r\njagen Viktor \xE2\x82\xAC";
    platform::AtomicWriteFile(fs_, home_ + "files/data.bin", binary);
    platform::AtomicWriteFile(fs_, home_ + "files/notes.txt", text);

    const std::string subject = token +
                                " Gr\xC3\xBC\xC3\x9F"
                                "e \xE2\x98\x95 caf\xC3\xA9";
    // The empty line, the line starting with a dot and the "-- " line with its trailing blank test
    // that SMTP dot handling and trailing spaces survive the round trip.
    const std::vector<std::string> body = {
        "Liebe Gr\xC3\xBC\xC3\x9F"
        "e,",
        "",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E and \xC3\xA9t\xC3\xA9",
        ".a line starting with a dot",
        "-- ",
        "Tester"};
    {
      auto settings = OpenSettingsFiles(fs_, home_);
      ResolveLocations(*settings);
      platform::Env env = platform::SystemEnv(platform::DefaultEventPump());
      ui::TfrmMain main(*settings, env, &dialogs);
      main.show();
      QVERIFY(QTest::qWaitForWindowExposed(&main));
      QVERIFY(main.runCommand(TMainCmd::kNewMessage));
      // The newest composer is the one just opened; QPointer turns null once the window is
      // deleted, which is how completion is detected below.
      QPointer<ui::TfrmNewMessage> c = main.composers().back();
      QTest::keyClicks(c->findChild<QLineEdit*>("edtTo"),
                       QString::fromStdString(Env("RP_TEST_ADDRESS")));
      c->findChild<QLineEdit*>("edtSubject")->setText(QString::fromStdString(subject));
      QStringList lines;
      for (const auto& l : body) lines << QString::fromStdString(l);
      // The lines are joined with '\n', so the final comparison with body also checks that the
      // received body is split back into the same lines.
      c->findChild<QPlainTextEdit*>("memBody")->setPlainText(lines.join('\n'));
      c->dropFiles({QString::fromStdString(home_ + "files/data.bin"),
                    QString::fromStdString(home_ + "files/notes.txt")});
      c->logic().ChooseAccount("T");
      c->action("mnuFile_SendLater")->trigger();
      // Polls until "Send later" has queued the message and the composer has been destroyed.
      QTRY_VERIFY(!c);
      QVERIFY(dialogs.shown.empty());
      QVERIFY(main.close());
      CloseSettingsFiles(*settings);
    }

    auto sent = Cli({"send"});
    QVERIFY2(sent.exit_code == 0, sent.err.c_str());
    // The output "1\n" means exactly one message was sent, the one queued by the window.
    QCOMPARE(sent.out, std::string("1\n"));

    // Fetch until it has arrived (delivery takes a moment).
    int fetched = 0;
    // Up to 100 tries 100 ms apart, about ten seconds plus the time each CLI run takes.
    for (int i = 0; i < 100 && fetched == 0; ++i) {
      auto r = Cli({"fetch"});
      QVERIFY2(r.exit_code == 0, r.err.c_str());
      // Output that is not a number reads as 0, so the loop simply tries again.
      fetched = std::atoi(r.out.c_str());
      if (!fetched) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    QCOMPARE(fetched, 1);

    TQDB e(&fs_, platform::WorkFolder(home_));
    e.SetReadOnly(true);
    e.SetFileName(home_ + "mail/Inbox.rvm");
    std::vector<std::string> keys;
    e.GetKeys(keys);
    // The home folder is new and the rule drops other tests' mail, so exactly one key proves
    // nothing else arrived.
    QCOMPARE(keys.size(), size_t(1));
    QVERIFY(e.FindKey(keys[0]));
    cDA3Message m;
    MessageFromStream(e.GetItem(), true, m);
    QCOMPARE(m.Subject, subject);
    QCOMPARE(m.FromAddress, Env("RP_TEST_ADDRESS"));
    // A received name keeps the blank before "<".
    QCOMPARE(Trim(m.FromName), std::string("Tester"));
    QCOMPARE(m.Body, body);
    QCOMPARE(m.Attachments.size(), size_t(2));
    QCOMPARE(platform::BaseName(m.Attachments[0]), std::string("data.bin"));
    QCOMPARE(platform::BaseName(m.Attachments[1]), std::string("notes.txt"));
    // The attachment paths point at files saved by fetch, compared byte for byte with what was
    // dropped on the composer.
    QCOMPARE(platform::ReadFile(fs_, m.Attachments[0]), binary);
    QCOMPARE(platform::ReadFile(fs_, m.Attachments[1]), text);
  }
};

QTEST_MAIN(TestComposeE2E)
#include "tst_compose_e2e.moc"
