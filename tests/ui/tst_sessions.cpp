// The session windows: their controls and captions, the buttons reaching the
// session, and a real get-mail session and send window (against the fake
// servers of the transport tests) driving them.
// With RP_SHOW_WINDOW set to a folder, the windows are also saved there as
// PNGs for a look at their layout.
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "tests/transport/test_getmail_fakes.h"
#include "transport/unitSendMailSupport.h"
#include "ui/TfrmGetMail.h"
#include "ui/TfrmSendMail.h"

using namespace rp;

namespace {

struct CountingEvents : ISessionWindowEvents {
  int hides = 0, errors = 0, closes = 0, stops = 0;
  void HideClicked() override { ++hides; }
  void ErrorsClicked() override { ++errors; }
  void WindowClosed() override { ++closes; }
  void StopClicked() override { ++stops; }
};

QString Text(QWidget* w, const char* name) {
  auto* l = w->findChild<QLabel*>(name);
  return l ? l->text() : QString("<missing %1>").arg(name);
}

void Snap(QWidget* w, const QString& name) {
  const QByteArray dir = qgetenv("RP_SHOW_WINDOW");
  if (dir.isEmpty()) return;
  w->show();
  QTest::qWait(200);
  w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// A host that hands out the real windows and keeps a pointer to the last.
struct WindowHost : test::RecordingHost {
  ui::TfrmGetMail* get_mail = nullptr;
  ui::TfrmSendMail* send_mail = nullptr;
  std::unique_ptr<IGetMailView> CreateGetMailView(ISessionWindowEvents& e) override {
    auto w = std::make_unique<ui::TfrmGetMail>(e);
    get_mail = w.get();
    return w;
  }
  std::unique_ptr<ISendMailView> CreateSendMailView(ISessionWindowEvents& e) override {
    auto w = std::make_unique<ui::TfrmSendMail>(e);
    send_mail = w.get();
    return w;
  }
};

}  // namespace

class TestSessions : public QObject {
  Q_OBJECT
 private slots:
  void getMailWindowHasItsControlsAndCaptions() {
    CountingEvents ev;
    ui::TfrmGetMail w(ev);
    QCOMPARE(w.objectName(), QString("TfrmGetMail"));
    QCOMPARE(w.windowTitle(), QString("Retrieving mail"));
    QCOMPARE(Text(&w, "lblTitle"), QString("Checking for new mail..."));
    QCOMPARE(Text(&w, "lblAccountCaption"), QString::fromUtf8("\xE2\x80\xA2 Current account:"));
    QCOMPARE(Text(&w, "lblAccount"), QString("no account in use"));
    QCOMPARE(Text(&w, "lblConnection"), QString("Not connected."));
    QCOMPARE(Text(&w, "lblOperation"), QString("Attempting to connect..."));
    QCOMPARE(Text(&w, "lblSummary1"), QString("No message summary to display"));
    QCOMPARE(Text(&w, "lblPercent"), QString("0%"));
    QCOMPARE(w.findChild<QGroupBox*>("grpStatus")->title(), QString(" Status "));
    auto* hide = w.findChild<QPushButton*>("btnHide");
    auto* errors = w.findChild<QPushButton*>("btnErrors");
    QCOMPARE(hide->text(), QString("&Hide"));
    QCOMPARE(errors->text(), QString("&Errors ->"));
    QCOMPARE(w.findChild<QPushButton*>("btnStop")->text(), QString("&Stop"));
    QVERIFY(!errors->isEnabled());
    QVERIFY(w.findChild<QListWidget*>("lstErrors")->isHidden());
    QVERIFY(w.findChild<QProgressBar*>("pbProgress")->isHidden());
    Snap(&w, "getmail-initial");
  }

  void buttonsAndCloseBoxReachTheSession() {
    CountingEvents ev;
    ui::TfrmGetMail w(ev);
    w.show();
    QTest::mouseClick(w.findChild<QPushButton*>("btnHide"), Qt::LeftButton);
    QCOMPARE(ev.hides, 1);
    w.EnableErrorsButton(true);
    QTest::mouseClick(w.findChild<QPushButton*>("btnErrors"), Qt::LeftButton);
    QCOMPARE(ev.errors, 1);
    QTest::mouseClick(w.findChild<QPushButton*>("btnStop"), Qt::LeftButton);
    QCOMPARE(ev.stops, 1);
    w.close();
    QCOMPARE(ev.closes, 1);
    QVERIFY(w.isVisible());  // the session decides whether it goes
    w.CloseWindow();
    QVERIFY(!w.isVisible());
  }

  void viewCallsShowOnTheWindow() {
    CountingEvents ev;
    ui::TfrmGetMail w(ev);
    w.resize(420, 260);
    w.SetAccountName("Work");
    w.SetOperation("Retrieving message #3 out of 10");
    w.ShowProgress(true);
    w.SetProgress(42);
    w.SetSummary("From: Bob <bob@example.org>", "Subject: Quarterly report");
    w.AddError("Error #2004: no such message");
    w.EnableErrorsButton(true);
    w.ShowErrorList();
    QCOMPARE(Text(&w, "lblAccount"), QString("Work"));
    QCOMPARE(Text(&w, "lblOperation"), QString("Retrieving message #3 out of 10"));
    QCOMPARE(w.findChild<QProgressBar*>("pbProgress")->value(), 42);
    QCOMPARE(Text(&w, "lblPercent"), QString("42%"));
    QVERIFY(!w.findChild<QListWidget*>("lstErrors")->isHidden());
    QCOMPARE(w.findChild<QListWidget*>("lstErrors")->item(0)->text(), QString("Error #2004: no such message"));
    Snap(&w, "getmail-working");
  }

  void sendWindowHasItsControlsAndCaptions() {
    CountingEvents ev;
    ui::TfrmSendMail w(ev);
    QCOMPARE(w.windowTitle(), QString("Raven Post - Sending mail"));
    QCOMPARE(Text(&w, "lblTitle"), QString("Sending mail..."));
    QCOMPARE(Text(&w, "lblDescription"),
             QString("Please wait while Raven Post is sending your e-mail to its recipients."));
    QCOMPARE(Text(&w, "lblAccount"), QString("No account in use"));
    QCOMPARE(Text(&w, "lblOperation"), QString("No operation in progress"));
    QCOMPARE(Text(&w, "lblNumber"), QString("Sending message #0 out of a total of 0."));
    Snap(&w, "sendmail-initial");
  }

  void realSessionsDriveTheirWindows() {
    test::SessionWorld world;
    WindowHost host;
    world.sessions = std::make_unique<cMailSessions>(cSessionContext{*world.settings, *world.data, *world.in_rules,
                                                                     *world.out_rules, *world.log, world.dialogs,
                                                                     host, world.pump, nullptr});
    world.sessions->CloseDelayMs = 5;
    // A fetch that fails for one account keeps its window open with the errors.
    world.AddAccount("Broken", "", "smtp.test");
    world.pop.Add("u1", test::Mail("hello"));
    world.sessions->StartGetMail(true, {}, false, false);
    world.pump.RunUntil([&] {
      auto* s = world.sessions->GetMailSession();
      return s && s->State() == cGetMailSession::TState::kWaitingWithErrors;
    });
    QVERIFY(host.get_mail);
    QVERIFY(host.get_mail->isVisible());
    QVERIFY(!host.get_mail->findChild<QListWidget*>("lstErrors")->isHidden());
    QCOMPARE(host.get_mail->findChild<QListWidget*>("lstErrors")->item(0)->text(),
             QString("Broken: One or more settings is invalid!"));
    Snap(host.get_mail, "getmail-errors");
    host.get_mail->close();  // the user closes it: the session ends
    world.pump.ProcessPendingEvents();
    QVERIFY(world.sessions->GetMailSession() == nullptr);

    cDA3Message m;
    ResetMessage(m);
    m.Subject = "out";
    m.From = "ann@example.org";
    m.SendTo = "bob@example.org";
    m.Account = "Work";
    const std::string key = world.data->StoreMessage(world.Unsent(), m, "");
    QueueForSending(*world.sessions, world.Unsent(), key);
    QVERIFY(host.send_mail);
    QCOMPARE(Text(host.send_mail, "lblAccount"), QString("Work"));
    world.pump.RunUntil([&] { return !world.sessions->Busy(); });
    QCOMPARE(world.smtp.delivered.size(), size_t(1));
    world.sessions.reset();
  }
};

QTEST_MAIN(TestSessions)
#include "tst_sessions.moc"
