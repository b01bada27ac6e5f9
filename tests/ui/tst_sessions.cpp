// The session windows: their controls and captions, the buttons reaching the
// session, and a real get-mail session and send window (against the fake
// servers of the transport tests) driving them.
// With RP_SHOW_WINDOW set to a folder, the windows are also saved there as
// PNGs for a look at their layout.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "shell/unitEncryptSupport.h"
#include "tests/transport/test_getmail_fakes.h"
#include "transport/unitAccountsSupport.h"
#include "transport/unitSendMailSupport.h"
#include "ui/TfrmCertificatePrompt.h"
#include "ui/TfrmGetMail.h"
#include "ui/TfrmPOP3Password.h"
#include "ui/TfrmSendMail.h"

using namespace rp;

namespace {

// Counts each event the window sends, so a test can check which button reached the session without
// any session behind the window.
struct CountingEvents : ISessionWindowEvents {
  int hides = 0, errors = 0, closes = 0, stops = 0;
  void HideClicked() override { ++hides; }
  void ErrorsClicked() override { ++errors; }
  void WindowClosed() override { ++closes; }
  void StopClicked() override { ++stops; }
};

// A missing label gives a "<missing name>" text instead of a null pointer, so a comparison against
// it fails with the label's name in the message.
QString Text(QWidget* w, const char* name) {
  auto* l = w->findChild<QLabel*>(name);
  return l ? l->text() : QString("<missing %1>").arg(name);
}

// Same as in the rule tests, but waits 200 ms before the grab.
void Snap(QWidget* w, const QString& name) {
  const QByteArray dir = qgetenv("RP_SHOW_WINDOW");
  if (dir.isEmpty()) return;
  w->show();
  QTest::qWait(200);
  w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// Runs fn on the next modal dialog that opens (polling every 20 ms).
template <class Dialog>
void OnModal(std::function<void(Dialog*)> fn) {
  // A try that finds no active modal of type Dialog schedules another 20 ms later; once one is
  // found, fn runs on it and the polling stops.
  QTimer::singleShot(20, [fn] {
    if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget()))
      fn(d);
    else
      OnModal<Dialog>(fn);
  });
}

// Every text the labels of w show, one after another.
QString AllLabelText(QWidget* w) {
  // Every label text is followed by a newline, so counting a string across the result counts it
  // across all labels of the window.
  QString all;
  for (QLabel* l : w->findChildren<QLabel*>()) all += l->text() + "\n";
  return all;
}

// A host that hands out the real windows and keeps a pointer to the last;
// its questions are the real dialogs, as the main window asks them.
struct WindowHost : test::RecordingHost {
  // Non-owning: each window is handed to the session as a unique_ptr, and these pointers only
  // remember the last one created.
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
  bool AskRefusedPOP3Password(const std::string& account, const std::string& reply,
                              std::string& password, bool& remember) override {
    refused_prompts.push_back(account + "|" + reply);
    // The real modal dialog opens with no parent, so tests answer it through OnModal before
    // starting the session.
    return ui::TfrmPOP3Password::AskAgain(nullptr, account, reply, password, remember);
  }
  bool AskTrustCertificate(const cCertificatePrompt& c) override {
    cert_prompts.push_back(c);
    return ui::TfrmCertificatePrompt::Ask(nullptr, c);
  }
};

// A world whose sessions report to host.
std::unique_ptr<test::SessionWorld> WorldWith(WindowHost& host) {
  auto world = std::make_unique<test::SessionWorld>();
  // The world must report to the host before any session starts, so every window comes from this
  // host.
  world->ReportTo(host);
  return world;
}

}  // namespace

class TestSessions : public QObject {
  Q_OBJECT
 private slots:
  // The texts checked here are those the window shows before any session calls it.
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
    // The errors button is disabled and the error list and progress bar hidden until a session
    // turns them on.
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
    // Closing the window only reports WindowClosed; it stays visible until CloseWindow is called.
    w.close();
    QCOMPARE(ev.closes, 1);
    QVERIFY(w.isVisible());  // the session decides whether it goes
    w.CloseWindow();
    QVERIFY(!w.isVisible());
  }

  // Drives the view methods directly, the way a session does, and checks where each value shows
  // up.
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
    // The progress of 42 appears both in the bar and as the percent label.
    QCOMPARE(Text(&w, "lblPercent"), QString("42%"));
    // The error list becomes visible only after ShowErrorList.
    QVERIFY(!w.findChild<QListWidget*>("lstErrors")->isHidden());
    QCOMPARE(w.findChild<QListWidget*>("lstErrors")->item(0)->text(),
             QString("Error #2004: no such message"));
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
    world.ReportTo(host);
    // A fetch that fails for one account keeps its window open with the errors.
    world.AddAccount("Broken", "", "smtp.test");
    world.pop.Add("u1", test::Mail("hello"));
    world.sessions->StartGetMail(true, {}, false, false);
    // The pump runs until the session sits waiting with errors, which keeps its window open.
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
    // Closing reports WindowClosed, and the session ends once the pending events have run.
    host.get_mail->close();  // the user closes it: the session ends
    world.pump.ProcessPendingEvents();
    QVERIFY(world.sessions->GetMailSession() == nullptr);

    cDA3Message m;
    ResetMessage(m, platform::Now(platform::SystemClock()));
    m.Subject = "out";
    m.From = "ann@example.org";
    m.SendTo = "bob@example.org";
    m.Account = "Work";
    // StoreMessage returns the key the message is kept under in the Unsent mailbox, and that key
    // is what gets queued.
    const std::string key = world.data->StoreMessage(world.Unsent(), m, "");
    QueueForSending(*world.sessions, world.Unsent(), key);
    // Queuing opens the send window at once, before the pump runs, and it already shows the
    // account.
    QVERIFY(host.send_mail);
    QCOMPARE(Text(host.send_mail, "lblAccount"), QString("Work"));
    world.pump.RunUntil([&] { return !world.sessions->Busy(); });
    QCOMPARE(world.smtp.delivered.size(), size_t(1));
    world.core.reset();
  }

  void failedSendShowsItsErrorAndACloseButtonAndStillSends() {
    WindowHost host;
    auto world = WorldWith(host);
    auto& w = *world;
    // Work's SMTP server is set to a host the fake does not answer, so the send fails with "Server
    // not found."
    w.settings->AccountsFile->WriteString("Work", "SMTPServer", "nowhere.test");
    QueueForSending(*w.sessions, w.Unsent(),
                    w.data->StoreMessage(w.Unsent(), test::SampleMessage("stuck"), ""));
    w.pump.RunUntil([&] { return !w.sessions->Busy(); });
    ui::TfrmSendMail* win = host.send_mail;
    QVERIFY(win && win->isVisible());
    QCOMPARE(Text(win, "lblOperation"), QString("Work: Server not found."));
    auto* close = win->findChild<QPushButton*>("btnClose");
    QCOMPARE(close->text(), QString("&Close"));
    // After the failure the window shows Close instead of Stop, together with its error list.
    QVERIFY(close->isVisible());
    QVERIFY(!win->findChild<QPushButton*>("btnStop")->isVisible());
    QVERIFY(!win->findChild<QListWidget*>("lstErrors")->isHidden());
    Snap(win, "sendmail-errors-close");

    // Hidden, it still takes the next send at once.
    QTest::mouseClick(win->findChild<QPushButton*>("btnHide"), Qt::LeftButton);
    QVERIFY(!win->isVisible());
    w.settings->AccountsFile->WriteString("Work", "SMTPServer", "smtp.test");
    QueueForSending(*w.sessions, w.Unsent(),
                    w.data->StoreMessage(w.Unsent(), test::SampleMessage("sent"), ""));
    // Queuing again shows the hidden window at once, with Stop back in place of Close.
    QVERIFY(win->isVisible());
    QVERIFY(win->findChild<QPushButton*>("btnStop")->isVisible());
    QVERIFY(!close->isVisible());
    w.pump.RunUntil([&] { return !w.sessions->Busy(); });
    QCOMPARE(w.smtp.delivered.size(), size_t(1));
    w.pump.ProcessPendingEvents();
    // After the successful send and its pending events, no send window is left.
    QCOMPARE(w.sessions->SendWindowCount(), size_t(0));

    // "&Close" ends a window that waits with its errors.
    w.settings->AccountsFile->WriteString("Work", "SMTPServer", "nowhere.test");
    QueueForSending(*w.sessions, w.Unsent(),
                    w.data->StoreMessage(w.Unsent(), test::SampleMessage("again"), ""));
    w.pump.RunUntil([&] { return !w.sessions->Busy(); });
    // The failed send leaves its window waiting with the errors until Close is clicked.
    QCOMPARE(w.sessions->SendWindowCount(), size_t(1));
    QTest::mouseClick(host.send_mail->findChild<QPushButton*>("btnClose"), Qt::LeftButton);
    w.pump.ProcessPendingEvents();
    QCOMPARE(w.sessions->SendWindowCount(), size_t(0));
    world.reset();
  }

  void certificateQuestionShowsTheCertificateOnce() {
    cCertificatePrompt c;
    c.Account = "Work";
    c.Protocol = "POP3";
    c.Server = "mail.example.org";
    c.Sha256 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    c.Subject = "/CN=mail.example.org";
    c.Issuer = "/CN=mail.example.org";
    c.NotBefore = "2026-01-01 00:00 UTC";
    c.NotAfter = "2027-01-01 00:00 UTC";
    c.Reason = "self-signed certificate";
    ui::TfrmCertificatePrompt d(nullptr, c);
    // The 64 hex digits are split into uppercase pairs joined by colons, sixteen pairs per line,
    // so "0123456789abcdef..." becomes "01:23:45:67:89:AB:CD:EF:..." on two lines.
    const QString fp = ui::FingerprintText(c.Sha256);
    QCOMPARE(fp, QString("01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF\n"
                         "01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF"));
    const QString all = AllLabelText(&d);
    // The grouped fingerprint appears once across all labels, and the raw hex string never does,
    // in any case.
    QCOMPARE(all.count(fp), 1);
    QCOMPARE(all.count(QString::fromStdString(c.Sha256), Qt::CaseInsensitive), 0);
    QCOMPARE(Text(&d, "lblIssuer"), QString("/CN=mail.example.org"));
    QCOMPARE(Text(&d, "lblNotBefore"), QString("2026-01-01 00:00 UTC"));
    QCOMPARE(Text(&d, "lblNotAfter"), QString("2027-01-01 00:00 UTC"));
    QCOMPARE(Text(&d, "lblReason"), QString("self-signed certificate"));
    QCOMPARE(Text(&d, "lblAccount"), QString("Work (POP3)"));
    // No is the default button, so pressing Enter refuses the certificate.
    QVERIFY(d.findChild<QPushButton*>("btnNo")->isDefault());
    Snap(&d, "certificate-question");
  }

  void getMailAsksOnceAboutACertificateAndNotBehindDone() {
    WindowHost host;
    auto world = WorldWith(host);
    auto& w = *world;
    // Both accounts use the same fake POP3 server, found under the host name mail.test.
    w.pops["mail.test"] = &w.pop;
    // The fake presents a certificate whose SHA-256 is 64 'e' characters.
    w.pop.cert_sha = std::string(64, 'e');
    for (const char* a : {"Work", "Home"}) {
      w.AddAccount(a, "mail.test", "smtp.test");
      // TLS on both accounts puts both connections through the certificate check.
      w.settings->AccountsFile->WriteInteger(a, "POP3Security", kSecurityTLS);
    }
    w.pop.Add("u1", test::Mail("hello"));
    QString operation_behind;
    OnModal<ui::TfrmCertificatePrompt>([&](ui::TfrmCertificatePrompt* d) {
      // Read while the question is open, so it is the operation shown behind the question.
      operation_behind = Text(host.get_mail, "lblOperation");
      Snap(host.get_mail, "getmail-behind-certificate-question");
      QTest::mouseClick(d->findChild<QPushButton*>("btnYes"), Qt::LeftButton);
    });
    w.sessions->StartGetMail(true, {}, false, false);
    w.pump.RunUntil([&] { return w.sessions->GetMailSession() == nullptr; });
    // Two accounts on one server give a single question; the fingerprint stored for Home shows the
    // Yes answer reached that account too.
    QCOMPARE(host.cert_prompts.size(), size_t(1));
    QCOMPARE(operation_behind, QString("Asking about the server's certificate..."));
    QCOMPARE(w.settings->AccountsFile->ReadString("Home", "POP3CertSHA256", ""),
             std::string(64, 'e'));
    // The one message on the shared fake server is retrieved once.
    QCOMPARE(w.pop.retrieved, 1);
    world.reset();
  }

  void refusedPasswordIsAskedAgainAndRememberedWhenTicked() {
    WindowHost host;
    auto world = WorldWith(host);
    auto& w = *world;
    // A wrong password stored scrambled makes the fake server refuse it with "-ERR auth failed".
    WriteScrambled(*w.settings->AccountsFile, "Work", "Password", "wrong");
    w.pop.Add("u1", test::Mail("hello"));
    QString description, caption;
    bool remember_ticked = true;
    OnModal<ui::TfrmPOP3Password>([&](ui::TfrmPOP3Password* d) {
      caption = d->windowTitle();
      description = Text(d, "lblDescription");
      // Read before ticking it below: the remember box starts unticked.
      remember_ticked = d->rememberBox()->isChecked();
      Snap(d, "pop3-password-refused");
      d->edit()->setText("secret");
      d->rememberBox()->setChecked(true);
      QTest::mouseClick(d->okButton(), Qt::LeftButton);
    });
    w.sessions->StartGetMail(true, {}, false, false);
    w.pump.RunUntil([&] { return w.sessions->GetMailSession() == nullptr; });
    QCOMPARE(caption, QString("Work POP3 password"));
    QCOMPARE(
        description,
        QString("The server refused the password for Work.\nThe server said: -ERR auth failed"));
    QVERIFY(!remember_ticked);
    QCOMPARE(w.pop.retrieved, 1);
    // With remember ticked, the new password is written back to the accounts file, scrambled.
    QCOMPARE(ReadScrambled(*w.settings->AccountsFile, "Work", "Password"), std::string("secret"));
    world.reset();
  }
};

QTEST_MAIN(TestSessions)
#include "tst_sessions.moc"
