// The find window on the offscreen platform, opened from the main window
// against a temporary home folder. With RP_SHOW_WINDOW set to a folder, the
// window with results is also saved there as a PNG for a look.
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>

#include "mainwindow/unitMain.h"
#include "platform/FileSystem.h"
#include "shell/unitUtils.h"
#include "store/QDB.h"
#include "store/unitCRV3Message.h"
#include "tests/support/TempDir.h"
#include "ui/QtPlatform.h"
#include "ui/TfrmFindMessage.h"
#include "ui/TfrmMain.h"

using namespace rp;

namespace {

// Answers every message box with No and records nothing.
class SilentDialogs : public IDialogs {
 public:
  MsgResult MessageBox(const std::string&, const std::string&, MsgIcon, MsgButtons) override {
    return MsgResult::kNo;
  }
};

// Builds a stored message with the given subject and a fixed sender; the date grows by one for
// each day, and the body repeats the subject, so a body search matches as well.
cDA3Message Msg(const std::string& subject, int day) {
  cDA3Message m;
  ResetMessage(m, platform::Now(platform::SystemClock()));
  m.Subject = subject;
  m.From = "Ann Smith <ann@example.org>";
  m.Date = 46000.5 + day;
  m.Body = {"Body of " + subject};
  return m;
}

}  // namespace

class TestFindMessage : public QObject {
  Q_OBJECT
  std::unique_ptr<test::TempDir> home_;
  std::unique_ptr<cSettingsFiles> settings_;
  SilentDialogs dialogs_;
  platform::Env env_ = ui::QtEnv();
  std::unique_ptr<ui::TfrmMain> w_;

  // Writes count messages straight into a folder file under the keys DA3Message_1 to
  // DA3Message_<count>, before any window reads that file.
  void fill(const std::string& file, int count, const std::string& word) {
    TQDB e(platform::DefaultFileSystem(), home_->path() + "/work");
    e.SetFileName(settings_->MailFolder + file);
    for (int i = 0; i < count; ++i)
      e.AddItem(MessageToStream(Msg(word + " " + std::to_string(1000 + (i * 7919) % 1000), i),
                                platform::SystemClock()),
                "DA3Message_" + std::to_string(i + 1));
    e.SetFileName("");
  }
  // Runs the find command and returns the find window, a child of the main window; a second call
  // is expected to give back the same window.
  ui::TfrmFindMessage* open() {
    w_->runCommand(TMainCmd::kFindMessage);
    return w_->findChild<ui::TfrmFindMessage*>();
  }
  void snap(QWidget* w, const char* name) {
    const QByteArray dir = qgetenv("RP_SHOW_WINDOW");
    if (dir.isEmpty()) return;
    QApplication::processEvents();
    w->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
  }

 private slots:
  void init() {
    home_ = std::make_unique<test::TempDir>();
    // XDG_CACHE_HOME is pointed inside the temporary home, so anything written to the user's cache
    // stays in it.
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(home_->path() + "/cache"));
    settings_ = OpenSettingsFiles(platform::DefaultFileSystem(), home_->path() + "/");
    settings_->MailFolder = home_->path() + "/mail/";
    platform::DefaultFileSystem().CreateDirectory(settings_->MailFolder);
    // 150 plus 3 messages with "budget" in the subject, which makes the 153 results the search
    // test expects.
    fill("Inbox.rvm", 150, "budget");
    fill("Archive.rvm", 3, "old budget");
    w_ = std::make_unique<ui::TfrmMain>(*settings_, env_, &dialogs_);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
  }
  void cleanup() {
    w_.reset();
    settings_.reset();
    home_.reset();
  }

  void oneWindowOnlyWithNamedControls() {
    ui::TfrmFindMessage* f = open();
    QVERIFY(f);
    // Opening again brings back the one existing window rather than a second one.
    QVERIFY(open() == f);
    QCOMPARE(w_->findChildren<ui::TfrmFindMessage*>().size(), 1);
    for (const char* name :
         {"edtCriteria", "chkCaseSensitive", "chkSubject", "chkAuthor", "chkBody", "lstStartFolder",
          "lstResults", "btnBeginSearch", "btnClose"})
      QVERIFY2(f->findChild<QWidget*>(name), name);
    auto* start = f->findChild<QTreeWidget*>("lstStartFolder");
    // The search starts from the root folder by default.
    QCOMPARE(start->currentItem(), start->topLevelItem(0));
    QCOMPARE(start->topLevelItem(0)->text(0), QString(kRootCaption));
    QVERIFY(f->findChild<QCheckBox*>("chkSubject")->isChecked());

    // Its column sizes come back in the next window.
    f->findChild<QTreeWidget*>("lstResults")->setColumnWidth(kFindColSubject, 333);
    QPointer<ui::TfrmFindMessage> guard(f);
    // Close deletes the window, which the guard sees as null.
    f->findChild<QPushButton*>("btnClose")->click();
    QTRY_VERIFY(guard.isNull());
    ui::TfrmFindMessage* again = open();
    QVERIFY(again);
    QCOMPARE(again->findChild<QTreeWidget*>("lstResults")->columnWidth(kFindColSubject), 333);
  }

  void beginSearchEnabling() {
    ui::TfrmFindMessage* f = open();
    auto* begin = f->findChild<QPushButton*>("btnBeginSearch");
    // Begin search is the default button, and it is enabled only while there is text and at least
    // one field is checked.
    QVERIFY(begin->isDefault());
    QVERIFY(!begin->isEnabled());
    f->findChild<QLineEdit*>("edtCriteria")->setText("budget");
    QVERIFY(begin->isEnabled());
    f->findChild<QCheckBox*>("chkSubject")->setChecked(false);
    QVERIFY(!begin->isEnabled());
    f->findChild<QCheckBox*>("chkBody")->setChecked(true);
    QVERIFY(begin->isEnabled());
    f->findChild<QLineEdit*>("edtCriteria")->clear();
    QVERIFY(!begin->isEnabled());
  }

  void rowsWhileRunningCaptionsAndSort() {
    ui::TfrmFindMessage* f = open();
    auto* results = f->findChild<QTreeWidget*>("lstResults");
    f->findChild<QLineEdit*>("edtCriteria")->setText("budget");
    // Whenever the search lets events run: the caption, and the first rows
    // seen while it runs.
    QString caption_during;
    int rows_during = -1;
    QTimer watch;
    watch.setInterval(0);
    // The zero-interval timer fires whenever the running search lets events through, and records
    // the busy caption and the first non-zero row count it sees.
    connect(&watch, &QTimer::timeout, f, [&] {
      if (f->windowTitle() != QString(kFindCaptionBusy)) return;
      caption_during = f->windowTitle();
      if (rows_during <= 0) rows_during = results->topLevelItemCount();
    });
    watch.start();
    // Enter in the criteria presses the default button, "&Begin search".
    QTest::keyClick(f->findChild<QLineEdit*>("edtCriteria"), Qt::Key_Return);
    watch.stop();
    QCOMPARE(caption_during, QString(kFindCaptionBusy));
    // Between 1 and 152 rows part-way through shows that rows appear while the search is still
    // running.
    QVERIFY(rows_during > 0);
    QVERIFY(rows_during < 153);
    QCOMPARE(f->windowTitle(), QString(kFindCaptionDone));
    // 153 results are expected, 150 + 3.
    QCOMPARE(results->topLevelItemCount(), 153);
    QCOMPARE(results->headerItem()->text(0), QString("Folder"));
    QCOMPARE(results->headerItem()->text(3), QString("Date"));

    // Heading clicks sort, the same heading again the other way round.
    results->header()->sectionClicked(kFindColSubject);
    // The first click sorts ascending, which puts "budget 1000" first; the second click sorts
    // descending, and "old budget 1919" comes first because "o" sorts after "b".
    QCOMPARE(results->topLevelItem(0)->text(kFindColSubject), QString("budget 1000"));
    results->header()->sectionClicked(kFindColSubject);
    QCOMPARE(results->topLevelItem(0)->text(kFindColSubject), QString("old budget 1919"));
    results->header()->sectionClicked(kFindColFolder);
    // Sorted by folder, Archive comes before Inbox.
    QCOMPARE(results->topLevelItem(0)->text(kFindColFolder), QString("Archive"));
    f->resize(760, 520);
    snap(f, "search-results");

    // Enter on a result selects the message in the main window (and does
    // not press the default button: the results stay).
    results->setCurrentItem(results->topLevelItem(0));
    QTest::keyClick(results, Qt::Key_Return);
    QCOMPARE(results->topLevelItemCount(), 153);
    // The main window now shows the result's folder and message, with the key of the top row
    // selected.
    QCOMPARE(w_->logic().SelectedNode()->Caption, std::string("Archive"));
    QCOMPARE(w_->logic().SelectedKey(), f->logic().Rows()[0].Key);
  }

  void closeDuringTheSearchStopsIt() {
    ui::TfrmFindMessage* f = open();
    QPointer<ui::TfrmFindMessage> guard(f);
    f->findChild<QLineEdit*>("edtCriteria")->setText("budget");
    // The zero-delay shot fires at the first event processing inside the search and clicks Close;
    // the search must stop and the window must be deleted.
    QTimer::singleShot(0, f, [&] { f->findChild<QPushButton*>("btnClose")->click(); });
    f->findChild<QPushButton*>("btnBeginSearch")->click();
    QTRY_VERIFY(guard.isNull());
    QVERIFY(!w_->findChild<ui::TfrmFindMessage*>());
  }
};

QTEST_MAIN(TestFindMessage)
#include "tst_findmessage.moc"
