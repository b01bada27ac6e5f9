// The start-up password window, the first-run window and the question
// whether to become the mail client.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/FileSystem.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/TempDir.h"
#include "ui/TfrmDefClientPrompt.h"
#include "ui/TfrmFirstRunWizard.h"
#include "ui/TfrmStartupPasswordPrompt.h"

using namespace rp;

class TestStartupWindows : public QObject {
  Q_OBJECT
 private slots:
  // OK follows the box: it is enabled while the box has text and disabled again once it is
  // cleared.
  void passwordOkIsEnabledOnlyWithText() {
    ui::TfrmStartupPasswordPrompt w;
    auto* ok = w.findChild<QPushButton*>("btnOK");
    auto* edit = w.findChild<QLineEdit*>("edtItem");
    QVERIFY(ok && edit);
    QCOMPARE(w.windowTitle(), QString("Startup password"));
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QVERIFY(!ok->isEnabled());
    QTest::keyClicks(edit, "pw");
    QVERIFY(ok->isEnabled());
    edit->clear();
    QVERIFY(!ok->isEnabled());
    // Enter with an empty box cannot confirm.
    w.show();
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(w.isVisible());
    QTest::keyClicks(edit, "pw");
    // With text present, Return confirms the dialog, and text() gives back exactly what was typed.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(w.text(), QString("pw"));
  }

  // Next is disabled until a folder is typed. A refused path raises one message box, and the
  // wizard stays open with result 0.
  void firstRunNextFollowsTheBoxAndRefusesABadPath() {
    test::TempDir dir;
    auto settings = OpenSettingsFiles(platform::DefaultFileSystem(), dir.path());
    test::RecordingDialogs dialogs;
    ui::TfrmFirstRunWizard w(*settings, dialogs);
    auto* next = w.findChild<QPushButton*>("btnNext");
    auto* edit = w.findChild<QLineEdit*>("edtFolder");
    QVERIFY(next && edit);
    QCOMPARE(w.windowTitle(), QString("First run wizard"));
    QVERIFY(!next->isEnabled());
    QTest::keyClicks(edit, QString::fromStdString(dir.path() + "/a/b"));
    QVERIFY(next->isEnabled());
    w.show();
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(dialogs.shown.size(), size_t(1));
    QCOMPARE(QString::fromStdString(dialogs.shown[0].caption + ": " + dialogs.shown[0].text),
             QString("Not a folder: Invalid path! The entered path is not of a valid folder."));
    QVERIFY(w.isVisible());
    QCOMPARE(w.result(), 0);

    // An accepted path comes back with a trailing '/', and MailFolder is set to that folder plus
    // "Mail/".
    edit->setText(QString::fromStdString(dir.path() + "/data"));
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(edit->text(), QString::fromStdString(dir.path() + "/data/"));
    QCOMPARE(QString::fromStdString(settings->MailFolder),
             QString::fromStdString(dir.path() + "/data/Mail/"));

    // Clearing the box disables Next again, even after a folder was accepted.
    edit->clear();
    QVERIFY(!next->isEnabled());
  }

  // Escape rejects the wizard, and no "Locations" section is written, so cancelling leaves the
  // options file untouched.
  void firstRunEscapeCancels() {
    test::TempDir dir;
    auto settings = OpenSettingsFiles(platform::DefaultFileSystem(), dir.path());
    test::RecordingDialogs dialogs;
    ui::TfrmFirstRunWizard w(*settings, dialogs);
    w.show();
    QTest::keyClick(&w, Qt::Key_Escape);
    QCOMPARE(w.result(), int(QDialog::Rejected));
    QVERIFY(!settings->OptionsFile->SectionExists("Locations"));
  }

  // Each row is one run of the question: which button is clicked and whether the box is ticked.
  // Three combinations are covered.
  void defClientQuestionAnswersAndItsBox() {
    struct Row {
      bool yes, box;
    };
    for (const Row r : {Row{true, false}, Row{false, true}, Row{true, true}}) {
      ui::TfrmDefClientPrompt w(DefClientPromptTexts());
      QCOMPARE(w.objectName(), QString("TfrmDefClientPrompt"));
      QCOMPARE(w.windowTitle(), QString("Raven Post"));
      QCOMPARE(w.findChild<QLabel*>("lblText")->text(),
               QString("Raven Post is currently not your default Mail Client. Would you like to "
                       "register it as the default one?"));
      auto* box = w.findChild<QCheckBox*>("chkDontAsk");
      auto* yes = w.findChild<QPushButton*>("btnYes");
      auto* no = w.findChild<QPushButton*>("btnNo");
      QVERIFY(box && yes && no);
      QCOMPARE(box->text(), QString("&Dont ask me this again"));
      QCOMPARE(yes->text(), QString("&Yes"));
      QCOMPARE(no->text(), QString("&No"));
      QVERIFY(yes->isDefault());
      QVERIFY(!box->isChecked());
      box->setChecked(r.box);
      // exec() blocks in its own event loop, so the click is queued with a zero timer and runs
      // inside that loop.
      QTimer::singleShot(0, &w, [&] { (r.yes ? yes : no)->click(); });
      // Only Yes accepts. The box state is reported by dontAskAgain() whichever button was
      // pressed.
      QCOMPARE(w.exec() == QDialog::Accepted, r.yes);
      QCOMPARE(w.dontAskAgain(), r.box);
    }
    // Escape answers No.
    ui::TfrmDefClientPrompt w(DefClientPromptTexts());
    // The Escape key is queued the same way, because exec() is waiting.
    QTimer::singleShot(0, &w, [&] { QTest::keyClick(&w, Qt::Key_Escape); });
    QCOMPARE(w.exec(), int(QDialog::Rejected));
  }
};

QTEST_MAIN(TestStartupWindows)
#include "tst_startupwindows.moc"
