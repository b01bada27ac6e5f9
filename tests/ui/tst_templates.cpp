// The template windows and the signature picker on the offscreen platform,
// and their commands in the composer and the main window, against a
// temporary home folder. With RP_SHOW_WINDOW set to a folder, each window
// is also saved there as a PNG for a look.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>

#include "compose/unitTemplatesSupport.h"
#include "platform/FileSystem.h"
#include "shell/unitUtils.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/TempDir.h"
#include "ui/AddressCompletion.h"
#include "ui/QtPlatform.h"
#include "ui/TfrmInsertSignature.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmNewMessage.h"
#include "ui/TfrmTemplates.h"

using namespace rp;

class TestTemplates : public QObject {
  Q_OBJECT

  std::unique_ptr<test::TempDir> home_;
  // The main window and any composers hold references to these settings, so cleanup() destroys w_
  // before them.
  std::unique_ptr<cSettingsFiles> settings_;
  test::RecordingDialogs dialogs_;
  platform::Env env_ = ui::QtEnv();
  std::unique_ptr<ui::TfrmMain> w_;

  // Unlike a fatal lookup, this only warns and returns null. Tests that need the control check it
  // with QVERIFY first.
  template <class T>
  T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(name);
    if (!c) qWarning("control %s not found", name);
    return c;
  }
  // Saves a PNG only when RP_SHOW_WINDOW is set. processEvents lets the shown window lay out
  // before the grab.
  void snap(QWidget* w, const char* name) {
    const QByteArray dir = qgetenv("RP_SHOW_WINDOW");
    if (dir.isEmpty()) return;
    w->show();
    QApplication::processEvents();
    w->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
  }
  // Runs answer on the modal dialog that opens next (polled, as the dialog
  // runs its own event loop).
  void whenModalOpens(std::function<void(QDialog*)> answer) {
    // The poll is started before the dialog is triggered, because the triggering call does not
    // return until the dialog closes. Every 10 ms it checks for an active modal QDialog. On the
    // first hit it stops and frees itself before answering, so each call handles exactly one
    // dialog.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [poll, answer] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      poll->stop();
      poll->deleteLater();
      answer(d);
    });
    poll->start(10);
  }
  // Writes the text to <home>/<name>.sig and records that path under the name's "Filename" key.
  // That makes the signature both listed and readable.
  void addSignature(const std::string& name, const std::string& text) {
    const std::string path = home_->path() + "/" + name + ".sig";
    platform::AtomicWriteFile(platform::DefaultFileSystem(), path, text);
    settings_->SignaturesFile->WriteString(name, "Filename", path);
  }
  // Flattens a menu for comparison. A separator becomes "-", and a disabled action gets "(off)"
  // appended, for example "No templates present(off)".
  QStringList texts(QMenu* m) {
    QStringList out;
    for (QAction* a : m->actions())
      out << (a->isSeparator() ? "-" : a->text() + (a->isEnabled() ? "" : "(off)"));
    return out;
  }
  QStringList bodyOf(ui::TfrmNewMessage* c) {
    QStringList lines;
    for (const std::string& l : c->BodyLines()) lines << QString::fromStdString(l);
    return lines;
  }
  // The CC focus is what later makes a composer show the CC field even when the option hides it.
  cMessageTemplate weekly() {
    cMessageTemplate t;
    t.Name = "Weekly";
    t.Subject = "Weekly report";
    t.To = "boss@example.org";
    t.CC = "team@example.org";
    t.Signature = "Work";
    t.Account = "Office";
    t.FocusedItem = kTemplateFocusCC;
    return t;
  }

 private slots:
  // Runs before each test with a new temporary home. "Work" is registered before "Home", which
  // sets their file order. Any question without a queued answer is answered kNo.
  void init() {
    home_ = std::make_unique<test::TempDir>();
    settings_ = OpenSettingsFiles(platform::DefaultFileSystem(), home_->path() + "/");
    settings_->MailFolder = home_->path() + "/mail/";
    settings_->AttachmentsFolder = home_->path() + "/att/";
    settings_->SignaturesFolder = home_->path() + "/";
    platform::DefaultFileSystem().CreateDirectory(settings_->MailFolder);
    settings_->AccountsFile->WriteString("Office", "email", "ann@example.org");
    addSignature("Work", "Ann\r\nWork\r\n");
    addSignature("Home", "-- \r\nAnn at home\r\n");
    dialogs_.shown.clear();
    dialogs_.answers.clear();
    dialogs_.answer = MsgResult::kNo;
  }
  // The order matters. Composers close with the main window while the settings still exist, and
  // the settings go before their folder is removed.
  void cleanup() {
    w_.reset();  // closes its composers
    settings_.reset();
    home_.reset();
  }

  // "Weekly" is written before "Daily" and stays first, so the manager keeps file order rather
  // than sorting. Row 0 starts selected, which enables Properties.
  void managerListsInFileOrderAndItsButtonsReachTheFile() {
    WriteTemplate(*settings_, weekly());
    cMessageTemplate daily;
    daily.Name = "Daily";
    WriteTemplate(*settings_, daily);
    ui::TfrmTemplates w(*settings_, dialogs_);
    snap(&w, "TfrmTemplates");
    QCOMPARE(w.windowTitle(), QString("Message templates"));
    auto* list = child<QListWidget>(&w, "lstTemplates");
    QVERIFY(list);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QString("Weekly"));
    QCOMPARE(list->currentRow(), 0);
    QVERIFY(child<QPushButton>(&w, "btnProperties")->isEnabled());
    QVERIFY(child<QPushButton>(&w, "btnClose")->isDefault());

    std::vector<cMessageTemplate> opened;
    // A new template arrives with an empty Name and is stored as "Monthly". Editing the existing
    // one renames it to "weekly". Each template the editor is opened with is kept in opened.
    w.editorOverride = [&](const cMessageTemplate& t, const TTemplateAccept& accept) {
      opened.push_back(t);
      cMessageTemplate typed = t;
      typed.Name = t.Name.empty() ? "Monthly" : "weekly";
      typed.Subject = "typed";
      return accept(typed);
    };
    child<QPushButton>(&w, "btnAdd")->click();
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->currentItem()->text(), QString("Monthly"));
    list->setCurrentRow(0);
    child<QPushButton>(&w, "btnProperties")->click();
    // opened[1] is what Properties passed for row 0, the full "Weekly" template. Its rename keeps
    // its place in the file, and "Monthly" is appended.
    QCOMPARE(opened.at(1).To, std::string("boss@example.org"));
    QCOMPARE(list->item(0)->text(), QString("weekly"));
    QCOMPARE(TemplateNames(*settings_), (std::vector<std::string>{"weekly", "Daily", "Monthly"}));

    // Each Delete asks once, so three answers are queued for three deletions. With the list empty,
    // Properties and Delete are disabled.
    dialogs_.answers = {MsgResult::kYes, MsgResult::kYes, MsgResult::kYes};
    for (int i = 0; i < 3; ++i) child<QPushButton>(&w, "btnDelete")->click();
    QCOMPARE(list->count(), 0);
    QVERIFY(!child<QPushButton>(&w, "btnProperties")->isEnabled());
    QVERIFY(!child<QPushButton>(&w, "btnDelete")->isEnabled());
    QVERIFY(TemplateNames(*settings_).empty());
  }

  // The accept callback refuses the name "Taken", and it records whatever it was given.
  void editorShowsItsChoicesAndHandsBackEveryField() {
    cMessageTemplate given;
    given.FocusedItem = kTemplateFocusBody;
    cMessageTemplate accepted;
    int calls = 0;
    ui::TfrmTemplate e(*settings_, given, [&](const cMessageTemplate& t) {
      ++calls;
      accepted = t;
      return t.Name != "Taken";
    });
    // Replaces the file picker, so Browse fills in this fixed path.
    e.fileDialogOverride = [](const std::string&) { return std::string("/tmp/notes.txt"); };
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    snap(&e, "TfrmTemplate");
    QCOMPARE(e.windowTitle(), QString("Message template properties"));
    auto* desc = child<QLineEdit>(&e, "edtDescription");
    auto* ok = child<QPushButton>(&e, "btnOK");
    QVERIFY(desc && ok);
    QCOMPARE(e.focusWidget(), desc);
    QVERIFY(!ok->isEnabled());
    auto* sig = child<QComboBox>(&e, "cbSignature");
    auto* account = child<QComboBox>(&e, "cbAccount");
    auto* focus = child<QComboBox>(&e, "cbFocus");
    // The signature choices follow the file order ("Work" first). Both the signature and account
    // combos are editable, so free text is handed back as typed.
    QCOMPARE(sig->count(), 2);
    QCOMPARE(sig->itemText(0), QString("Work"));
    QVERIFY(sig->isEditable());
    QCOMPARE(account->itemText(0), QString("Office"));
    QVERIFY(account->isEditable());
    QCOMPARE(focus->count(), 5);
    QCOMPARE(focus->itemText(2), QString("To field"));
    QCOMPARE(focus->currentIndex(), 0);

    desc->setText("Taken");
    QVERIFY(ok->isEnabled());
    child<QLineEdit>(&e, "edtSubject")->setText("Report");
    child<QLineEdit>(&e, "edtTo")->setText("a@example.org");
    child<QLineEdit>(&e, "edtCC")->setText("b@example.org");
    child<QLineEdit>(&e, "edtBCC")->setText("c@example.org");
    sig->setEditText("Typed signature");
    account->setCurrentIndex(0);
    // Index 4 of the five focus choices comes back as kTemplateFocusBCC, and index 2 is labelled
    // "To field".
    focus->setCurrentIndex(4);
    child<QToolButton>(&e, "btnBrowse")->click();
    QCOMPARE(child<QLineEdit>(&e, "edtTextFile")->text(), QString("/tmp/notes.txt"));
    ok->click();
    QCOMPARE(calls, 1);
    QVERIFY(e.isVisible());  // refused: it stays open
    desc->setText("Report");
    ok->click();
    QCOMPARE(calls, 2);
    QCOMPARE(e.result(), int(QDialog::Accepted));
    QCOMPARE(accepted.Name, std::string("Report"));
    QCOMPARE(accepted.Subject, std::string("Report"));
    QCOMPARE(accepted.To, std::string("a@example.org"));
    QCOMPARE(accepted.CC, std::string("b@example.org"));
    QCOMPARE(accepted.BCC, std::string("c@example.org"));
    QCOMPARE(accepted.Signature, std::string("Typed signature"));
    QCOMPARE(accepted.Account, std::string("Office"));
    QCOMPARE(accepted.TextFile, std::string("/tmp/notes.txt"));
    QCOMPARE(accepted.FocusedItem, kTemplateFocusBCC);
  }

  void signatureCommandInsertsThePickedSignature() {
    w_ = std::make_unique<ui::TfrmMain>(*settings_, env_, &dialogs_);
    // Opens a composer through the main window's command so the Insert Signature action exists.
    QVERIFY(w_->runCommand(TMainCmd::kNewMessage));
    ui::TfrmNewMessage* c = w_->composers().back();
    QVERIFY(QTest::qWaitForWindowExposed(c));
    c->SetBodyLines({"Hello"});
    QAction* insert = c->action("mnuInsert_Signature");
    QVERIFY(insert && insert->isEnabled());
    QString title, preview;
    int entries = 0;
    // Armed before the trigger. It picks row 1, which is "Home" in file order, and confirms.
    whenModalOpens([&](QDialog* d) {
      title = d->windowTitle();
      auto* list = d->findChild<QListWidget*>("lstSignatures");
      entries = list->count();
      preview = d->findChild<QPlainTextEdit*>("memPreview")->toPlainText();
      snap(d, "TfrmInsertSignature");
      list->setCurrentRow(1);
      d->findChild<QPushButton*>("btnOK")->click();
    });
    insert->trigger();
    QCOMPARE(title, QString("Insert signature"));
    QCOMPARE(entries, 2);
    QCOMPARE(preview, QString("Ann\nWork"));  // the first one, in file order
    // The signature follows the existing text after two empty lines. Its CRLF file text becomes
    // separate lines.
    QCOMPARE(bodyOf(c), (QStringList{"Hello", "", "", "-- ", "Ann at home"}));
    QVERIFY(c->logic().IsModified());

    // Cancelled: nothing is inserted.
    whenModalOpens([](QDialog* d) { d->reject(); });
    insert->trigger();
    // The body keeps its five lines after a cancel.
    QCOMPARE(bodyOf(c).size(), 5);
  }

  void templatesMenuStartsAComposerWithoutAddressCompletion() {
    w_ = std::make_unique<ui::TfrmMain>(*settings_, env_, &dialogs_);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    auto* menu = w_->findChild<QMenu*>("popNewMessage");
    QVERIFY(menu);
    // The menu is rebuilt on aboutToShow, so it is emitted again after each change to the
    // templates. With none stored, a disabled placeholder is shown.
    emit menu->aboutToShow();
    QCOMPARE(texts(menu), (QStringList{"No templates present(off)", "-", "&Manage templates"}));
    WriteTemplate(*settings_, weekly());
    emit menu->aboutToShow();
    QCOMPARE(texts(menu), (QStringList{"Weekly", "-", "&Manage templates"}));
    // The CC field option is switched off before the template is used.
    settings_->OptionsFile->WriteBool("MsgComp", "CCField", false);

    menu->actions().at(0)->trigger();
    QCOMPARE(w_->composers().size(), size_t(1));
    ui::TfrmNewMessage* c = w_->composers().back();
    QVERIFY(QTest::qWaitForWindowExposed(c));
    QCOMPARE(c->Subject(), std::string("Weekly report"));
    QCOMPARE(c->To(), std::string("boss@example.org"));
    QCOMPARE(bodyOf(c), (QStringList{"", "", "Ann", "Work"}));
    auto* cc = child<QLineEdit>(c, "edtCC");
    // The template's CC focus forces the field visible without writing the option back.
    QVERIFY(cc->isVisible());  // shown for the focus, the option unchanged
    QVERIFY(!settings_->OptionsFile->ReadBool("MsgComp", "CCField", true));
    QCOMPARE(c->focusWidget(), cc);
    QVERIFY(c->logic().IsModified());
    // A composer from a template builds no completion list.
    QTest::qWait(300);
    QVERIFY(!c->addressCompleter()->completer().Ready());
    QVERIFY(dialogs_.shown.empty());

    // "&Manage templates" opens the manager.
    QString opened;
    whenModalOpens([&](QDialog* d) {
      opened = d->objectName();
      d->reject();
    });
    emit menu->aboutToShow();
    menu->actions().last()->trigger();
    QCOMPARE(opened, QString("frmTemplates"));
  }

  // The template names a text file that does not exist.
  void aTemplateWhoseTextFileCannotBeReadSaysSoWithTheComposerOpen() {
    cMessageTemplate t = weekly();
    t.TextFile = home_->path() + "/missing.txt";
    WriteTemplate(*settings_, t);
    w_ = std::make_unique<ui::TfrmMain>(*settings_, env_, &dialogs_);
    // The composer still opens with the template's other fields. One "Error" box names the missing
    // file.
    ui::TfrmNewMessage* c = w_->startFromTemplate("Weekly");
    QVERIFY(c && c->isVisible());
    QCOMPARE(dialogs_.shown.size(), size_t(1));
    QCOMPARE(dialogs_.shown[0].caption, std::string("Error"));
    QVERIFY(dialogs_.shown[0].text.find("missing.txt") != std::string::npos);
    QCOMPARE(c->Subject(), std::string("Weekly report"));
    QCOMPARE(bodyOf(c), (QStringList{"", "", "Ann", "Work"}));
  }

  void holdingNewMessageOpensTheTemplatesMenu() {
    WriteTemplate(*settings_, weekly());
    w_ = std::make_unique<ui::TfrmMain>(*settings_, env_, &dialogs_);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    auto* button = w_->findChild<QToolButton*>("tb_NewMessage");
    QVERIFY(button && button->isEnabled());
    QStringList shown;
    // Fires while the button is still held and reads whichever popup menu is open, then closes it.
    QTimer::singleShot(700, [&] {
      if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        shown = texts(m);
        m->close();
      }
    });
    QTest::mousePress(button, Qt::LeftButton);
    // Waits up to 3 s for that timer to see the menu before releasing the button.
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 3000);
    QTest::mouseRelease(button, Qt::LeftButton);
    QCOMPARE(shown, (QStringList{"Weekly", "-", "&Manage templates"}));
    QVERIFY(w_->composers().empty());  // held: no plain click

    // A short press is a plain click: a new message.
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(w_->composers().size(), size_t(1));
  }

  void configureMenuOpensTheSignatureAndTemplateManagers() {
    w_ = std::make_unique<ui::TfrmMain>(*settings_, env_, &dialogs_);
    QStringList opened;
    // whenModalOpens stops after one dialog, so it is armed again for each command. Each command
    // opens a modal manager that is identified by its objectName.
    for (TMainCmd cmd : {TMainCmd::kSignatures, TMainCmd::kTemplates}) {
      whenModalOpens([&](QDialog* d) {
        opened << d->objectName();
        d->reject();
      });
      QVERIFY(w_->runCommand(cmd));
    }
    QCOMPARE(opened, (QStringList{"frmSignatures", "frmTemplates"}));
  }
};

QTEST_MAIN(TestTemplates)
#include "tst_templates.moc"
