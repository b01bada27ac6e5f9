// The desktop notifier against a fake freedesktop notification service on a
// private session bus that the test starts: what the notice says, that a
// subject cannot smuggle markup in, what a click does, and the tray icon
// taking over when there is no service. The program never waits for the
// service: the fake answers on the test's own thread, so any call that
// waited for it would time out and fail these tests.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "mainwindow/unitMain.h"
#include "platform/Env.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/TempDir.h"
#include "transport/unitSessionHost.h"
#include "ui/QtNotifier.h"
#include "ui/TfrmMain.h"

using namespace rp;

namespace {

const QString kService = "org.freedesktop.Notifications";
const QString kPath = "/org/freedesktop/Notifications";

// The notification service as the freedesktop specification describes it,
// recording every notice it is asked to show. Its ids start high so that
// an id the notifier made up would not match by chance.
class FakeNotifications : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct cNotice {
    QString app, icon, summary, body;
    uint replaces = 0;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
    uint id = 0;
  };
  QStringList caps{"actions", "body"};
  bool refuse = false;  // answer Notify with an error
  bool hold = false;    // answer Notify only at Release()
  QList<cNotice> notices;
  int calls = 0;  // of any method

  // Answers the Notify calls held so far.
  void Release() {
    for (const auto& [call, id] : held_)
      QDBusConnection(connection_name_).send(call.createReply(QVariant::fromValue(id)));
    held_.clear();
  }
  int Held() const { return int(held_.size()); }
  int Shown() const { return int(notices.size()); }
  // The user clicks the notice (or one of another program).
  void Click(uint id, const QString& action = "default") { emit ActionInvoked(id, action); }

 public slots:
  QStringList GetCapabilities() {
    ++calls;
    return caps;
  }
  uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
              const QString& summary, const QString& body, const QStringList& actions,
              const QVariantMap& hints, int expire_timeout) {
    ++calls;
    if (refuse) {
      sendErrorReply(QDBusError::LimitsExceeded, "Too many notifications");
      return 0;
    }
    const uint id = replaces_id ? replaces_id : ++next_id_;
    notices << cNotice{app_name, app_icon, summary,        body, replaces_id,
                       actions,  hints,    expire_timeout, id};
    if (hold) {
      setDelayedReply(true);
      held_.append({message(), id});
      connection_name_ = connection().name();
    }
    return id;
  }
  void CloseNotification(uint id) {
    ++calls;
    emit NotificationClosed(id, 3);
  }
  QString GetServerInformation(QString& vendor, QString& version, QString& spec_version) {
    ++calls;
    vendor = "test";
    version = "1";
    spec_version = "1.2";
    return "fake";
  }

 signals:
  void ActionInvoked(uint id, const QString& action_key);
  void NotificationClosed(uint id, uint reason);

 private:
  uint next_id_ = 4000;
  QList<std::pair<QDBusMessage, uint>> held_;
  QString connection_name_;
};

// The notifier with the tray icon recorded instead of shown.
class TrayRecordingNotifier : public ui::QtNotifier {
 public:
  using QtNotifier::QtNotifier;
  using QtNotifier::RunClicked;  // a click on the tray message
  struct cShown {
    QString title, text;
  };
  QList<cShown> tray;
  bool has_tray = true;

 protected:
  bool NotifyInTray(const QString& title, const QString& text) override {
    if (!has_tray) return false;
    tray << cShown{title, text};
    return true;
  }
};

}  // namespace

class TestNotifier : public QObject {
  Q_OBJECT

  QTemporaryDir bus_dir_;
  QProcess daemon_;
  QString address_;
  std::unique_ptr<QDBusConnection> service_bus_, app_bus_;
  std::unique_ptr<FakeNotifications> fake_;
  std::unique_ptr<TrayRecordingNotifier> notifier_;
  int clicks_ = 0;

  std::function<void()> countClicks() {
    return [this] { ++clicks_; };
  }
  void unregisterFake() {
    if (!service_bus_) return;
    service_bus_->unregisterService(kService);
    service_bus_->unregisterObject(kPath);
  }

 private slots:
  void initTestCase() {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty())
      QSKIP("dbus-daemon is not installed (Debian package dbus-daemon): no private bus to test on");
    QVERIFY(bus_dir_.isValid());
    // A session bus of the test's own that starts no service: the desktop's
    // notification daemon, if one is installed, stays out of it.
    QFile config(bus_dir_.filePath("bus.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QString("<!DOCTYPE busconfig PUBLIC"
                         " \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\""
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig>\n"
                         "  <type>session</type>\n"
                         "  <listen>unix:dir=%1</listen>\n"
                         "  <auth>EXTERNAL</auth>\n"
                         "  <policy context=\"default\">\n"
                         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                         "    <allow eavesdrop=\"true\"/>\n"
                         "    <allow own=\"*\"/>\n"
                         "  </policy>\n"
                         "</busconfig>\n")
                     .arg(bus_dir_.path())
                     .toUtf8());
    config.close();
    daemon_.start(daemon, {"--config-file=" + config.fileName(), "--nofork", "--print-address"});
    QVERIFY2(daemon_.waitForStarted(5000), qPrintable(daemon_.errorString()));
    while (!daemon_.canReadLine())
      QVERIFY2(daemon_.waitForReadyRead(10000), daemon_.readAllStandardError().constData());
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    service_bus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address_, "notification-service"));
    app_bus_ =
        std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "program"));
    QVERIFY2(service_bus_->isConnected(), qPrintable(service_bus_->lastError().message()));
    QVERIFY2(app_bus_->isConnected(), qPrintable(app_bus_->lastError().message()));
    QCoreApplication::setApplicationName("Ravenpost 3");
    QGuiApplication::setDesktopFileName("ravenpost");
  }
  void cleanupTestCase() {
    service_bus_.reset();
    app_bus_.reset();
    QDBusConnection::disconnectFromBus("notification-service");
    QDBusConnection::disconnectFromBus("program");
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.terminate();
      daemon_.waitForFinished(5000);
    }
  }
  void init() {
    fake_ = std::make_unique<FakeNotifications>();
    QVERIFY(service_bus_->registerObject(
        kPath, fake_.get(), QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    QVERIFY(service_bus_->registerService(kService));
    notifier_ = std::make_unique<TrayRecordingNotifier>(*app_bus_);
    clicks_ = 0;
  }
  void cleanup() {
    notifier_.reset();
    unregisterFake();
    fake_.reset();
  }

  void noticeNamesTheProgramAndShowsTheSubjectAsWritten_data() {
    QTest::addColumn<QStringList>("caps");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    const QStringList plain{"actions", "body"};
    const QStringList markup{"actions", "body", "body-markup", "body-hyperlinks"};
    QTest::newRow("plain service")
        << plain << QString("Lunch <b>&amp; more</b>")
        << QString("From: Ann Example\nSubject: Lunch <b>&amp; more</b>");
    // A service that reads markup gets the subject escaped, so that it
    // shows as written and cannot turn into bold text or a link.
    QTest::newRow("markup service")
        << markup << QString("Lunch <b>&amp; more</b> <a href=\"http://x\">x</a>")
        << QString(
               "From: Ann Example\nSubject: Lunch &lt;b&gt;&amp;amp; more&lt;/b&gt; "
               "&lt;a href=&quot;http://x&quot;&gt;x&lt;/a&gt;");
    QTest::newRow("markup service, plain subject")
        << markup << QString("Invoice 7") << QString("From: Ann Example\nSubject: Invoice 7");
  }
  void noticeNamesTheProgramAndShowsTheSubjectAsWritten() {
    QFETCH(QStringList, caps);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    fake_->caps = caps;
    QVERIFY(notifier_->Notify(
        "3 new message(s)", "From: Ann Example\nSubject: " + subject.toStdString(), countClicks()));
    // Nothing was asked of the service before Notify returned.
    QCOMPARE(fake_->calls, 0);
    QTRY_COMPARE(fake_->Shown(), 1);
    const FakeNotifications::cNotice& n = fake_->notices.front();
    QCOMPARE(n.app, QString("Ravenpost 3"));
    QCOMPARE(n.summary, QString("3 new message(s)"));
    QCOMPARE(n.body, body);
    QCOMPARE(n.replaces, 0u);
    QCOMPARE(n.actions, QStringList({"default", "Show"}));
    QCOMPARE(n.icon, QString("mail-unread"));
    QCOMPARE(n.hints.value("category").toString(), QString("email.arrived"));
    QCOMPARE(n.hints.value("desktop-entry").toString(), QString("ravenpost"));
    QVERIFY(n.timeout > 0);
    QVERIFY(notifier_->tray.isEmpty());
    QCOMPARE(clicks_, 0);
  }

  void onlyTheDefaultActionOfTheLatestNoticeRunsTheClick() {
    QVERIFY(notifier_->Notify("1 new message(s)", "From: a\nSubject: s", countClicks()));
    QTRY_COMPARE(fake_->Shown(), 1);
    const uint id = fake_->notices.front().id;
    // Another program's notice, and another action of this one: nothing.
    fake_->Click(id + 1);
    fake_->Click(0);
    fake_->Click(id, "reply");
    fake_->Click(id);
    QTRY_COMPARE(clicks_, 1);
    // Signals arrive in order: the ones before it were seen and ignored.
    QTest::qWait(50);
    QCOMPARE(clicks_, 1);

    // A second fetch replaces the notice in place; a click runs its own
    // action, not the first one's.
    int second = 0;
    QVERIFY(notifier_->Notify("2 new message(s)", "From: b\nSubject: t", [&second] { ++second; }));
    QTRY_COMPARE(fake_->Shown(), 2);
    QCOMPARE(fake_->notices[1].replaces, id);
    fake_->Click(fake_->notices[1].id);
    QTRY_COMPARE(second, 1);
    QCOMPARE(clicks_, 1);
  }

  // Two fetches in quick succession: the second notice waits for the
  // service's answer to the first and then replaces it.
  void aNoticeSentWhileTheServiceIsBusyReplacesTheOneBefore() {
    fake_->hold = true;
    int first = 0, second = 0;
    QVERIFY(notifier_->Notify("1 new message(s)", "From: a\nSubject: one", [&first] { ++first; }));
    QTRY_COMPARE(fake_->Held(), 1);
    QVERIFY(
        notifier_->Notify("2 new message(s)", "From: b\nSubject: two", [&second] { ++second; }));
    QTest::qWait(50);
    QCOMPARE(fake_->calls, 2);  // one exchange at a time
    // A click on the first notice no longer counts.
    const uint id = fake_->notices[0].id;
    fake_->Click(id);
    fake_->hold = false;
    fake_->Release();
    QTRY_COMPARE(fake_->Shown(), 2);
    QCOMPARE(fake_->notices[0].replaces, 0u);
    QCOMPARE(fake_->notices[1].replaces, id);
    QCOMPARE(fake_->notices[1].summary, QString("2 new message(s)"));
    QCOMPARE(fake_->notices[1].body, QString("From: b\nSubject: two"));
    fake_->Click(fake_->notices[1].id);
    QTRY_COMPARE(second, 1);
    QCOMPARE(first, 0);
  }

  void aClosedNoticeIsNeitherClickedNorReplaced() {
    QVERIFY(notifier_->Notify("1 new message(s)", "From: a\nSubject: s", countClicks()));
    QTRY_COMPARE(fake_->Shown(), 1);
    const uint id = fake_->notices.front().id;
    fake_->CloseNotification(id);
    fake_->Click(id);  // a late click of a closed notice
    // The next notice's exchange comes after those signals on the bus.
    int second = 0;
    QVERIFY(notifier_->Notify("1 new message(s)", "From: b\nSubject: t", [&second] { ++second; }));
    QTRY_COMPARE(fake_->Shown(), 2);
    QCOMPARE(fake_->notices[1].replaces, 0u);
    QCOMPARE(clicks_, 0);
    fake_->Click(fake_->notices[1].id);
    QTRY_COMPARE(second, 1);
    QCOMPARE(clicks_, 0);
  }

  // Without a service, or when it refuses the notice, the tray icon shows
  // it; its click runs the notice's action.
  void theTrayIconShowsTheNoticeWhenTheServiceCannot_data() {
    QTest::addColumn<bool>("registered");
    QTest::newRow("no service on the bus") << false;
    QTest::newRow("service refuses") << true;
  }
  void theTrayIconShowsTheNoticeWhenTheServiceCannot() {
    QFETCH(bool, registered);
    if (!registered) unregisterFake();
    fake_->caps << "body-markup";
    fake_->refuse = true;
    QVERIFY(notifier_->Notify("2 new message(s)", "From: a\nSubject: <b>", countClicks()));
    QVERIFY(notifier_->tray.isEmpty());  // the service is asked first
    QTRY_COMPARE(int(notifier_->tray.size()), 1);
    QCOMPARE(notifier_->tray[0].title, QString("2 new message(s)"));
    QCOMPARE(notifier_->tray[0].text, QString("From: a\nSubject: <b>"));  // plain text
    QCOMPARE(fake_->Shown(), 0);
    notifier_->RunClicked();
    QCOMPARE(clicks_, 1);
  }

  void withoutABusTheTrayIconIsTheOnlyWay_data() {
    QTest::addColumn<bool>("has_tray");
    QTest::newRow("tray icon shown") << true;
    QTest::newRow("no tray icon") << false;
  }
  void withoutABusTheTrayIconIsTheOnlyWay() {
    QFETCH(bool, has_tray);
    QDBusConnection none =
        QDBusConnection::connectToBus("unix:path=" + bus_dir_.filePath("no-bus-here"), "no-bus");
    QVERIFY(!none.isConnected());
    TrayRecordingNotifier notifier(none);
    notifier.has_tray = has_tray;
    QCOMPARE(notifier.Notify("1 new message(s)", "From: a\nSubject: s", countClicks()), has_tray);
    QCOMPARE(int(notifier.tray.size()), has_tray ? 1 : 0);
    QDBusConnection::disconnectFromBus("no-bus");
  }

  // The notice of a fetch, from the main window to the service and back:
  // its click brings the window forward on the mailbox the mail went into.
  void aClickOnTheNoticeShowsTheWindowOnTheNewMailsMailbox() {
    test::TempDir home;
    std::unique_ptr<cSettingsFiles> settings =
        OpenSettingsFiles(platform::DefaultFileSystem(), home.path() + "/");
    settings->MailFolder = home.path() + "/mail/";
    settings->AttachmentsFolder = home.path() + "/att/";
    platform::DefaultFileSystem().CreateDirectory(settings->MailFolder);
    test::RecordingDialogs dialogs;
    platform::SimpleEventLoop loop;
    platform::Env env(platform::DefaultFileSystem(), loop, platform::SystemClock(), nullptr,
                      platform::SilentSoundPlayer(), platform::NoDesktopOpener(), *notifier_);
    fake_->caps << "body-markup";
    {
      ui::TfrmMain w(*settings, env, &dialogs);
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      auto* tree = w.findChild<QTreeWidget*>("lstFolders");
      auto trash = tree->findItems("Trash", Qt::MatchExactly | Qt::MatchRecursive);
      QCOMPARE(trash.size(), 1);
      tree->setCurrentItem(trash.front());
      w.showMinimized();

      cNewMail mail;
      mail.Count = 2;
      mail.Filed = 2;
      mail.FromName = "Ann Example";
      mail.FromAddress = "ann@example.org";
      mail.Subject = "Tom & Jerry <i>";
      mail.Mailbox = w.logic().Tree().NodePath(w.logic().InboxNode());
      static_cast<ISessionHost&>(w.logic()).NewMailArrived(mail);
      QTRY_COMPARE(fake_->Shown(), 1);
      QCOMPARE(fake_->notices[0].summary, QString("2 new message(s)"));
      QCOMPARE(fake_->notices[0].body,
               QString("From: Ann Example\nSubject: Tom &amp; Jerry &lt;i&gt;"));
      QCOMPARE(tree->currentItem()->text(0), QString("Trash"));

      fake_->Click(fake_->notices[0].id);
      QTRY_COMPARE(tree->currentItem()->text(0), QString("Inbox"));
      QVERIFY(!(w.windowState() & Qt::WindowMinimized));
      QVERIFY(w.isVisible());
    }
    CloseSettingsFiles(*settings);
  }
};

QTEST_MAIN(TestNotifier)
#include "tst_notifier.moc"
