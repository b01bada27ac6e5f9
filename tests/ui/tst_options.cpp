// The options window: every control of the table exists under its name on
// its page, OK stores, Cancel leaves the options file byte-identical.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "shell/unitUtils.h"
#include "tests/support/TempDir.h"
#include "ui/TfrmOptions.h"

using namespace rp;

class TestOptions : public QObject {
  Q_OBJECT
 private slots:
  // Each control listed by OptionControls is looked up under the page widget at its own page
  // index, so a control placed on the wrong tab fails here even though it exists elsewhere in the
  // window.
  void everyControlIsOnItsPage() {
    test::TempDir dir;
    auto s = OpenSettingsFiles(platform::DefaultFileSystem(), dir.path());
    // The window is built only after ResolveLocations has run on the freshly opened settings, as
    // in the other test of this file.
    ResolveLocations(*s);
    ui::TfrmOptions w(*s, platform::SilentSoundPlayer());
    QCOMPARE(w.windowTitle(), QString("Options"));
    QCOMPARE(w.pages()->count(), 10);
    QCOMPARE(w.pages()->currentIndex(), 0);
    for (const cOptionControl& c : OptionControls()) {
      QWidget* page = w.pages()->widget(c.page);
      // The control name is passed as the failure message, so a missing control is reported by
      // name.
      QVERIFY2(page->findChild<QWidget*>(QString::fromLatin1(c.name)), c.name);
    }
    auto* browser = w.findChild<QLineEdit*>("edtAdvanced_Browser");
    // The browser path edit follows the custom browser check box: disabled while it is unticked,
    // enabled as soon as it is ticked.
    QVERIFY(!browser->isEnabled());
    w.findChild<QCheckBox*>("chkAdvanced_UseCostumBrowser")->setChecked(true);
    QVERIFY(browser->isEnabled());
    QCOMPARE(w.findChild<QLineEdit*>("edtStartupPwd")->echoMode(), QLineEdit::Password);
    QCOMPARE(w.findChild<QSpinBox*>("sedVerifyMailInterval")->maximum(), 60);
  }

  void cancelWritesNothingAndOkStores() {
    test::TempDir dir;
    const std::string path = dir.path() + "/DA3_Options.ini";
    platform::FileSystem& fs = platform::DefaultFileSystem();
    {
      auto s = OpenSettingsFiles(fs, dir.path());
      s->OptionsFile->WriteBool("Options", "TrashPrompt", false);
    }
    // The raw bytes of the file are kept so the Cancel run can be checked for any change at all,
    // not only for the one key.
    const std::string before = platform::ReadFile(fs, path);
    auto s = OpenSettingsFiles(fs, dir.path());
    ResolveLocations(*s);
    {
      ui::TfrmOptions w(*s, platform::SilentSoundPlayer());
      w.findChild<QCheckBox*>("chkTrashPrompt")->setChecked(true);
      // Run waits in its own loop, so the button click is queued on a zero-delay timer to fire
      // once that loop runs; Cancel makes Run return an empty result.
      QTimer::singleShot(0, &w, [&w] { w.findChild<QPushButton*>("btnCancel")->click(); });
      QVERIFY(!w.Run());
    }
    QCOMPARE(platform::ReadFile(fs, path), before);
    {
      ui::TfrmOptions w(*s, platform::SilentSoundPlayer());
      w.findChild<QCheckBox*>("chkTrashPrompt")->setChecked(true);
      w.findChild<QLineEdit*>("edtDefSubject")->setText("Status");
      QTimer::singleShot(0, &w, [&w] { w.findChild<QPushButton*>("btnOK")->click(); });
      auto applied = w.Run();
      QVERIFY(applied);
      // Only a check box and the default subject changed, so the result reports no font change.
      QVERIFY(!applied->FontsChanged);
    }
    // Reopening the files from disk shows the values were written out, not just held by the
    // settings object s.
    auto again = OpenSettingsFiles(fs, dir.path());
    QVERIFY(again->OptionsFile->ReadBool("Options", "TrashPrompt", false));
    QCOMPARE(QString::fromStdString(again->OptionsFile->ReadString("Message", "DefSubject", "")),
             QString("Status"));
  }
};

QTEST_MAIN(TestOptions)
#include "tst_options.moc"
