// A second start hands its request to the running instance of its home folder.
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "tests/support/TempDir.h"
#include "ui/DesktopRun.h"
#include "ui/HandOver.h"
#include "ui/QtPlatform.h"
#include "ui/TfrmNewMessage.h"

namespace {

// A home folder that is set up (no first-run window) and does not ask to
// become the mail client.
std::string MakeHome(const std::string& dir) {
  const std::string home = dir + "/";
  mkdir((home + "mail").c_str(), 0700);
  rp::test::WriteFileBytes(home + "DA3_Options.ini",
                           "[Locations]\r\nMail=" + home + "mail/\r\nAttachments=" + home +
                               "att/\r\nSignatures=" + home + "sig/\r\nContacts=" + home +
                               "contacts/\r\n[Options]\r\nVerifyDefClient=0\r\n");
  return home;
}

QList<rp::ui::TfrmNewMessage*> Composers() {
  QList<rp::ui::TfrmNewMessage*> list;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* c = qobject_cast<rp::ui::TfrmNewMessage*>(w)) list << c;
  return list;
}

QString Field(QWidget* w, const char* name) {
  auto* e = w->findChild<QLineEdit*>(name);
  return e ? e->text() : QString("<no %1>").arg(name);
}

// The real desktop program on home, started in folder.
QProcess* Start(const std::string& home, const QStringList& more, const QString& folder = {}) {
  auto* p = new QProcess;
  p->setProgram(RP_PROGRAM);
  p->setArguments(QStringList{"-ForceHomeDir", QString::fromStdString(home)} + more);
  if (!folder.isEmpty()) p->setWorkingDirectory(folder);
  p->setProcessChannelMode(QProcess::ForwardedChannels);
  p->start();
  return p;
}

bool Ended(QProcess* p) {
  return p->state() == QProcess::NotRunning;
}

bool Answers(const std::string& home) {
  QLocalSocket s;
  s.connectToServer(rp::ui::HandOverSocketName(home));
  return s.waitForConnected(200);
}

}  // namespace

using namespace rp;

class TestHandOver : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // The sockets of these runs live in a runtime folder of the test's own
    // (inherited by the programs it starts).
    QVERIFY(runtime_.path().size() > 0);
    chmod(runtime_.path().c_str(), 0700);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime_.path()));
  }

  void aSecondProgramHandsItsLinkAndItsFileToTheFirst() {
    test::TempDir dir;
    const std::string home = MakeHome(dir.path());
    const platform::Env env = ui::QtEnv();
    platform::PosixProgramRunner runner;
    ui::DesktopRun first(env, runner, {"-ForceHomeDir", home}, home);
    QVERIFY(first.running());
    QVERIFY(first.listening());
    QVERIFY(Composers().isEmpty());

    // A mail link: the second program ends at once.
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProcess> second(
        Start(home, {"-NewMail", "mailto:ann@example.org?subject=Hi%20there&cc=bo@example.org"}));
    QTRY_VERIFY_WITH_TIMEOUT(Ended(second.get()), 15000);
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY2(clock.elapsed() < 10000, "the second program lingered");
    QTRY_COMPARE_WITH_TIMEOUT(Composers().size(), 1, 5000);
    ui::TfrmNewMessage* c = Composers().at(0);
    QCOMPARE(Field(c, "edtTo"), QString("ann@example.org"));
    QCOMPARE(Field(c, "edtCC"), QString("bo@example.org"));
    QCOMPARE(Field(c, "edtSubject"), QString("Hi there"));
    QVERIFY(!QFile::exists(QString::fromStdString(home + "DA3_TempInfo.ini")));

    // A file named relative to the folder the second program started in,
    // with capitals in its name.
    const QString docs = QString::fromStdString(dir.path() + "/Docs");
    QVERIFY(QDir().mkpath(docs));
    test::WriteFileBytes(docs.toStdString() + "/Report-Q3.PDF", "%PDF-1.4\n");
    std::unique_ptr<QProcess> third(Start(home, {"Report-Q3.PDF"}, docs));
    QTRY_VERIFY_WITH_TIMEOUT(Ended(third.get()), 15000);
    QCOMPARE(third->exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(Composers().size(), 2, 5000);
    ui::TfrmNewMessage* withFile = Composers().at(0) == c ? Composers().at(1) : Composers().at(0);
    auto* files = withFile->findChild<QListWidget*>("lstAttachedFiles");
    QVERIFY(files);
    QCOMPARE(files->count(), 1);
    QCOMPARE(files->item(0)->text(), QString("Report-Q3.PDF"));
    QCOMPARE(files->item(0)->toolTip(), docs + "/Report-Q3.PDF");
  }

  void aSocketLeftByAKilledProgramDoesNotStopTheNextStart() {
    test::TempDir dir;
    const std::string home = MakeHome(dir.path());
    const QString socket = ui::HandOverSocketName(home);
    std::unique_ptr<QProcess> first(Start(home, {}));
    QTRY_VERIFY_WITH_TIMEOUT(Answers(home), 20000);
    first->kill();  // SIGKILL: nothing is cleaned up
    QVERIFY(first->waitForFinished(10000));
    QVERIFY2(QFile::exists(socket), "the killed program's socket should be left behind");
    QVERIFY(!Answers(home));
    // The next start would first ask about crash recovery (another test's
    // subject), in a window no one here can answer.
    platform::IniFile(platform::DefaultFileSystem(), home + "DA3_Options.ini")
        .WriteBool("Recovery", "ClosedCorrectly", true);

    // The next start takes over: it keeps running and answers on the socket.
    std::unique_ptr<QProcess> next(Start(home, {"-NewMail", "mailto:ann@example.org"}));
    QTRY_VERIFY_WITH_TIMEOUT(Answers(home), 20000);
    QVERIFY(!Ended(next.get()));
    // And a start after it hands over and ends.
    std::unique_ptr<QProcess> later(Start(home, {}));
    QTRY_VERIFY_WITH_TIMEOUT(Ended(later.get()), 15000);
    QCOMPARE(later->exitCode(), 0);
    QVERIFY(!Ended(next.get()));
    next->kill();
    next->waitForFinished(10000);
  }

  void requestReachesTheRunningInstanceAndTheFileIsDeleted() {
    test::TempDir dir;
    const std::string home = dir.path() + "/";
    std::vector<CustomDataRecord> got;
    ui::HandOverServer server(platform::DefaultFileSystem(), home,
                              [&](const CustomDataRecord& r) { got.push_back(r); });
    QVERIFY(server.listen());

    CustomDataRecord r;
    r.MailTo = "someone@example.org";
    r.Subject = "Hello";
    r.AttachFile = "/tmp/Kept-On-The-Way.pdf";
    QVERIFY(ui::HandOverToRunningInstance(platform::DefaultFileSystem(), home, r));
    QTRY_COMPARE(got.size(), size_t(1));
    QCOMPARE(QString::fromStdString(got[0].MailTo), QString("someone@example.org"));
    QCOMPARE(QString::fromStdString(got[0].Subject), QString("Hello"));
    QCOMPARE(got[0].FocusField, 4);
    QCOMPARE(QString::fromStdString(got[0].AttachFile), QString("/tmp/Kept-On-The-Way.pdf"));
    QVERIFY(!platform::DefaultFileSystem().Exists(home + "DA3_TempInfo.ini"));

    // No request: an empty composer (focus in the To field).
    QVERIFY(ui::HandOverToRunningInstance(platform::DefaultFileSystem(), home, std::nullopt));
    QTRY_COMPARE(got.size(), size_t(2));
    QVERIFY(got[1].MailTo.empty());
    QCOMPARE(got[1].FocusField, 0);
  }

  void anotherHomeFolderHasNoInstance() {
    test::TempDir a, b;
    ui::HandOverServer server(platform::DefaultFileSystem(), a.path() + "/",
                              [](const CustomDataRecord&) {});
    QVERIFY(server.listen());
    QVERIFY(!ui::HandOverToRunningInstance(platform::DefaultFileSystem(), b.path() + "/",
                                           std::nullopt));
    QVERIFY(!platform::DefaultFileSystem().Exists(b.path() + "/DA3_TempInfo.ini"));
  }

 private:
  test::TempDir runtime_;
};

QTEST_MAIN(TestHandOver)
#include "tst_handover.moc"
