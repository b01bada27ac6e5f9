// The mailbox prompts and the Empty Trash question.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/IniFile.h"
#include "platform/MemFileSystem.h"
#include "store/unitQDBDataModule.h"
#include "ui/QtDialogs.h"
#include "ui/TfrmEmptyTrash.h"
#include "ui/TfrmNewFolder.h"
#include "ui/TfrmNewMailbox.h"
#include "ui/TfrmPasswordPrompt.h"
#include "ui/TfrmProtectFolder.h"

using namespace rp;

namespace {

// Grabs the window into $RP_SHOW_WINDOW/<name>.png when that is set, to
// look at it.
void MaybeGrab(QWidget& w, const char* name) {
  // The window is shown and grabbed only when RP_SHOW_WINDOW names a folder; with it unset the
  // function returns before showing anything, so ordinary runs open no window here.
  const QByteArray dir = qgetenv("RP_SHOW_WINDOW");
  if (dir.isEmpty()) return;
  w.show();
  w.adjustSize();
  // The short wait gives the platform time to lay out and paint the window before it is grabbed
  // into the PNG.
  QTest::qWait(50);
  w.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// What one prompt form must show; password also selects a hidden echo mode and a 255-character
// limit on the edit.
struct Expect {
  const char* caption;
  const char* title;
  const char* description;
  bool password;
};

template <class Form>
void CheckPrompt(const Expect& e) {
  // Each form is built with its default arguments and must have children named btnOK, btnCancel,
  // edtItem, lblTitle and lblDescription, or the QVERIFY below fails.
  Form w;
  // The template keyword is needed because w has a type that depends on Form.
  auto* ok = w.template findChild<QPushButton*>("btnOK");
  auto* cancel = w.template findChild<QPushButton*>("btnCancel");
  auto* edit = w.template findChild<QLineEdit*>("edtItem");
  auto* title = w.template findChild<QLabel*>("lblTitle");
  auto* description = w.template findChild<QLabel*>("lblDescription");
  QVERIFY(ok && cancel && edit && title && description);
  QCOMPARE(w.windowTitle(), QString::fromUtf8(e.caption));
  QCOMPARE(title->text(), QString::fromUtf8(e.title));
  QCOMPARE(description->text(), QString::fromUtf8(e.description));
  QCOMPARE(ok->text(), QString("&OK"));
  QCOMPARE(cancel->text(), QString("&Cancel"));
  QCOMPARE(edit->echoMode(), e.password ? QLineEdit::Password : QLineEdit::Normal);
  if (e.password) QCOMPARE(edit->maxLength(), 255);
  // OK starts disabled and is enabled only once the edit holds text, here after typing "My box".
  QVERIFY(!ok->isEnabled());
  QTest::keyClicks(edit, "My box");
  QVERIFY(ok->isEnabled());
  MaybeGrab(w, w.objectName().toUtf8().constData());
  w.show();
  // Return in the edit accepts the form, and text() hands back exactly what was typed.
  QTest::keyClick(edit, Qt::Key_Return);
  QCOMPARE(w.result(), int(QDialog::Accepted));
  QCOMPARE(w.text(), QString("My box"));
}

}  // namespace

class TestMailboxForms : public QObject {
  Q_OBJECT
 private slots:
  void promptsShowTheirTextsAndConfirmOnlyWithText() {
    CheckPrompt<ui::TfrmPasswordPrompt>(
        {"Password required", "Password-protected folder",
         "This folder is protected by a password which you need to enter now to access it", true});
    CheckPrompt<ui::TfrmProtectFolder>(
        {"Protect folder", "Protect a folder with a password",
         "Please write the desired password for the folder. DO NOT LOSE IT!", true});
    CheckPrompt<ui::TfrmNewMailbox>(
        {"Add new mailbox", "Add new mailbox",
         "Please enter the name of the new mailbox in the editbox here-below", false});
    CheckPrompt<ui::TfrmNewFolder>(
        {"Add new folder", "Create new folder",
         "Please write the name of the folder in the textbox here below.", false});
  }

  void passwordPromptTakesTheMailboxCaption() {
    std::string pw;
    // The zero-delay timer fires once Ask has opened its modal prompt, so the lambda finds that
    // prompt as the active modal widget and answers it.
    QTimer::singleShot(0, [] {
      auto* w = qobject_cast<ui::TfrmPasswordPrompt*>(QApplication::activeModalWidget());
      QVERIFY(w);
      QCOMPARE(w->windowTitle(), QString("Work - password"));
      QTest::keyClicks(w->edit(), "s3cret");
      w->okButton()->click();
    });
    QVERIFY(ui::TfrmPasswordPrompt::Ask(nullptr, "Work - password", pw));
    QCOMPARE(QString::fromStdString(pw), QString("s3cret"));
    // Closing the prompt without OK makes Ask return false.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    QVERIFY(!ui::TfrmPasswordPrompt::Ask(nullptr, "Work - password", pw));
  }

  void emptyTrashWritesTheOptionFromItsCheckBox() {
    {
      ui::TfrmEmptyTrash w;
      QCOMPARE(w.windowTitle(), QString("Empty trash"));
      QCOMPARE(w.findChild<QLabel*>("lblTitle")->text(), QString("Empty Trash folder"));
      QCOMPARE(
          w.findChild<QLabel*>("lblQuestion")->text(),
          QString("Are you sure you want to empty the trash folder, deleting all messages in it?"));
      QCOMPARE(w.findChild<QCheckBox*>("chkDontAsk")->text(), QString("Don't ask me this again"));
      QCOMPARE(w.yesButton()->text(), QString("&Yes"));
      QCOMPARE(w.noButton()->text(), QString("&No"));
      QVERIFY(w.yesButton()->isDefault());
      MaybeGrab(w, "TfrmEmptyTrash");
    }
    // The options file lives in an in-memory file system, so the writes below touch no real disk.
    platform::MemFileSystem fs;
    platform::IniFile options(fs, "/DA3_Options.ini");
    // Tick the box and answer No: nothing is emptied, and the question is
    // not asked again.
    QTimer::singleShot(0, [] {
      auto* w = qobject_cast<ui::TfrmEmptyTrash*>(QApplication::activeModalWidget());
      QVERIFY(w);
      w->findChild<QCheckBox*>("chkDontAsk")->setChecked(true);
      w->noButton()->click();
    });
    // The box is ticked and No is clicked, so ConfirmEmptyTrash returns false and TrashPrompt is
    // written as "0".
    QVERIFY(!ConfirmEmptyTrash(options, [] { return ui::TfrmEmptyTrash::Ask(nullptr); }));
    QCOMPARE(options.ReadString("Options", "TrashPrompt", ""), std::string("0"));
    bool asked = false;
    // With TrashPrompt at "0", ConfirmEmptyTrash returns true without calling the asker, which
    // asked proves.
    QVERIFY(ConfirmEmptyTrash(options, [&] {
      asked = true;
      return cEmptyTrashAnswer{};
    }));
    QVERIFY(!asked);
    // With the option on again, Yes with the box clear keeps asking.
    options.WriteBool("Options", "TrashPrompt", true);
    QTimer::singleShot(0, [] {
      auto* w = qobject_cast<ui::TfrmEmptyTrash*>(QApplication::activeModalWidget());
      QVERIFY(w);
      // Return presses the default button, which is Yes for a form built without a default.
      QTest::keyClick(w, Qt::Key_Return);  // the default button
    });
    QVERIFY(ConfirmEmptyTrash(options, [] { return ui::TfrmEmptyTrash::Ask(nullptr); }));
    // Yes with the box clear leaves TrashPrompt at "1", so the question keeps being asked.
    QCOMPARE(options.ReadString("Options", "TrashPrompt", ""), std::string("1"));
  }

  void messageBoxDefaultButtonIsWhatEnterPresses() {
    ui::QtDialogs dialogs;
    auto pressEnter = [] {
      QTimer::singleShot(0, [] {
        QWidget* box = QApplication::activeModalWidget();
        QVERIFY(box);
        QTest::keyClick(box, Qt::Key_Return);
      });
    };
    pressEnter();
    // With kNo given as the default, Enter answers No.
    QCOMPARE(dialogs.MessageBoxWithDefault("DELETE Confirmation", "Sure?", MsgIcon::kWarning,
                                           MsgButtons::kYesNo, MsgResult::kNo),
             MsgResult::kNo);
    // Without a default the box keeps its usual one.
    pressEnter();
    // Plain MessageBox keeps its own default for kYesNo, which Enter answers as kYes.
    QCOMPARE(dialogs.MessageBox("Question", "Go on?", MsgIcon::kQuestion, MsgButtons::kYesNo),
             MsgResult::kYes);
  }

  void emptyTrashAskedWithNoAsDefaultIsNotConfirmedByEnter() {
    {
      // Passing kNo moves the default from the Yes button to the No button.
      ui::TfrmEmptyTrash w(nullptr, MsgResult::kNo);
      QVERIFY(w.noButton()->isDefault());
      QVERIFY(!w.yesButton()->isDefault());
    }
    platform::MemFileSystem fs;
    platform::IniFile options(fs, "/DA3_Options.ini");
    QTimer::singleShot(0, [] {
      auto* w = qobject_cast<ui::TfrmEmptyTrash*>(QApplication::activeModalWidget());
      QVERIFY(w);
      QTest::keyClick(w, Qt::Key_Return);
    });
    // Enter now presses No, so ConfirmEmptyTrash returns false and nothing is emptied.
    QVERIFY(!ConfirmEmptyTrash(options,
                               [] { return ui::TfrmEmptyTrash::Ask(nullptr, MsgResult::kNo); }));
  }
};

QTEST_MAIN(TestMailboxForms)
#include "tst_mailboxforms.moc"
