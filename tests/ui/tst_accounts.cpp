// The account windows: enabling, messages, what they write.
// With RP_SHOW_WINDOW set to a folder, each window is also saved there as a
// PNG for a look at its layout.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>
#include <functional>

#include "platform/MemFileSystem.h"
#include "shell/unitEncryptSupport.h"
#include "tests/support/RecordingDialogs.h"
#include "transport/unitAccountsSupport.h"
#include "ui/TfrmAccountProperties.h"
#include "ui/TfrmAccounts.h"
#include "ui/TfrmAddAccount.h"

using namespace rp;
using namespace rp::ui;

namespace {

// Answers each window request with true and runs the matching callback if one is set, so a test
// decides how the settings change while that window is "open" and then checks how TfrmAccounts
// refreshes.
class ScriptedWindows : public IAccountWindows {
 public:
  bool ShowAccountProperties(const std::string& account) override {
    if (on_properties) on_properties(account);
    return true;
  }
  bool ShowNewAccount() override {
    if (on_new) on_new();
    return true;
  }
  std::function<void(const std::string&)> on_properties;
  std::function<void()> on_new;
};

// Ends the whole run with qFatal instead of returning null, so a renamed control shows up as a
// named message rather than a crash on a null pointer.
template <class T>
T* Find(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(name);
  if (!c) qFatal("control %s not found", name);
  return c;
}

// Does nothing unless RP_SHOW_WINDOW is set; the window is shown and given 200 ms to lay out and
// paint before it is grabbed.
void MaybeSave(QWidget* w, const char* name) {
  const QByteArray dir = qgetenv("RP_SHOW_WINDOW");
  if (dir.isEmpty()) return;
  w->show();
  QTest::qWait(200);
  w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

}  // namespace

class TestAccounts : public QObject {
  Q_OBJECT

 private:
  // Rebuilt in init before every test, so no test sees accounts or files left by another.
  std::unique_ptr<platform::MemFileSystem> fs_;
  std::unique_ptr<cSettingsFiles> s_;
  test::RecordingDialogs dialogs_;

  // Adds an account through cAddAccount::Done without a window; MakeDefault is false, so the
  // default account stays whatever the test sets.
  void AddAccount(const std::string& name, const std::string& email) {
    cNewAccountFields f;
    f.AccountName = name;
    f.Email = email;
    f.MakeDefault = false;
    QVERIFY(cAddAccount::Done(*s_, f).ok);
  }

 private slots:
  // Registers the resource collection once, before any window that needs it is built.
  void initTestCase() { Q_INIT_RESOURCE(resources); }

  // Runs before each test; the dialog answer is reset to kYes so confirmations go through unless a
  // test says otherwise.
  void init() {
    fs_ = std::make_unique<platform::MemFileSystem>();
    platform::CreateDirectories(*fs_, "/home");
    s_ = OpenSettingsFiles(*fs_, "/home/");
    dialogs_.shown.clear();
    dialogs_.answer = MsgResult::kYes;
  }

  void newAccountDoneFollowsTheName() {
    TfrmAddAccount w(*s_, dialogs_);
    auto* name = Find<QLineEdit>(&w, "edtAccountName");
    auto* done = Find<QPushButton>(&w, "btnDone");
    QCOMPARE(name->text(), QString("My mail account"));
    QVERIFY(done->isEnabled());
    QVERIFY(done->isDefault());
    name->clear();
    // Done is enabled only while the account name is not empty.
    QVERIFY(!done->isEnabled());
    QTest::keyClicks(name, "H");
    QVERIFY(done->isEnabled());
    QVERIFY(Find<QCheckBox>(&w, "chkDefault")->isChecked());
  }

  void newAccountSamplesArePlaceholdersNotSettings() {
    {
      TfrmAddAccount w(*s_, dialogs_);
      const std::pair<const char*, const char*> samples[] = {{"edtYourName", "John Smith"},
                                                             {"edtEmail", "john.smith@example.com"},
                                                             {"edtUserID", "jsmith"},
                                                             {"edtPOP3Server", "pop.example.com"},
                                                             {"edtSMTPServer", "smtp.example.com"}};
      for (const auto& [name, sample] : samples) {
        auto* edit = Find<QLineEdit>(&w, name);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(edit->placeholderText(), QString(sample));
      }
      QVERIFY(Find<QCheckBox>(&w, "chkDefault")->isChecked());  // the first account
      Find<QLineEdit>(&w, "edtAccountName")->setText("Home");
      Find<QPushButton>(&w, "btnDone")->click();
      QCOMPARE(w.result(), int(QDialog::Accepted));
    }
    // What was only shown greyed is not stored.
    QCOMPARE(s_->AccountsFile->ReadString("Home", "Name", "?"), std::string());
    QCOMPARE(s_->AccountsFile->ReadString("Home", "UserID", "?"), std::string());
    QCOMPARE(s_->AccountsFile->ReadString("Home", "POP3Server", "?"), std::string());
    // With an account already there, a new one is not made the default
    // unless the user ticks the box.
    TfrmAddAccount second(*s_, dialogs_);
    QVERIFY(!Find<QCheckBox>(&second, "chkDefault")->isChecked());
    MaybeSave(&second, "add-account-placeholders");
  }

  void newAccountStartsSecureAndProposesPorts() {
    TfrmAddAccount w(*s_, dialogs_);
    MaybeSave(&w, "add-account-personal");
    Find<QTabWidget>(&w, "pgcPages")->setCurrentIndex(1);
    MaybeSave(&w, "add-account-server");
    auto* pop3 = Find<QComboBox>(&w, "cmbPOP3Security");
    auto* smtp = Find<QComboBox>(&w, "cmbSMTPSecurity");
    // The combo index equals the security constant, so the window starts on StartTLS for both
    // servers.
    QCOMPARE(pop3->currentIndex(), int(kSecurityStartTLS));
    QCOMPARE(smtp->currentIndex(), int(kSecurityStartTLS));
    QCOMPARE(Find<QLineEdit>(&w, "edtPOP3Port")->text(), QString("110"));
    QCOMPARE(Find<QLineEdit>(&w, "edtSMTPPort")->text(), QString("587"));
    QVERIFY(Find<QCheckBox>(&w, "chkSMTPAuth")->isChecked());
    pop3->setCurrentIndex(kSecurityTLS);
    smtp->setCurrentIndex(kSecurityTLS);
    // Choosing TLS moves the proposed ports from 110 and 587 to 995 and 465; going back to
    // StartTLS restores 587.
    QCOMPARE(Find<QLineEdit>(&w, "edtPOP3Port")->text(), QString("995"));
    QCOMPARE(Find<QLineEdit>(&w, "edtSMTPPort")->text(), QString("465"));
    smtp->setCurrentIndex(kSecurityStartTLS);
    QCOMPARE(Find<QLineEdit>(&w, "edtSMTPPort")->text(), QString("587"));
  }

  void newAccountWithAnExistingNameIsRefused() {
    AddAccount("Home", "a@example.com");
    TfrmAddAccount w(*s_, dialogs_);
    w.show();
    auto* name = Find<QLineEdit>(&w, "edtAccountName");
    // "HOME" clashes with the existing "Home", so the name check ignores case.
    name->setText("HOME");
    Find<QPushButton>(&w, "btnDone")->click();
    QCOMPARE(dialogs_.Lines(),
             std::vector<std::string>{
                 "Error|An account bearing this name already exists. Please choose another one."});
    QCOMPARE(dialogs_.shown.front().icon, MsgIcon::kWarning);
    QVERIFY(w.isVisible());
    // A result of 0 means the dialog was neither accepted nor rejected and stays open for another
    // name.
    QCOMPARE(w.result(), 0);
    QCOMPARE(s_->AccountsFile->ReadSections().size(), size_t(1));
  }

  void newAccountDoneWritesTheSectionAndTheScrambledPassword() {
    TfrmAddAccount w(*s_, dialogs_);
    Find<QLineEdit>(&w, "edtAccountName")->setText("Work");
    // Equals sign, blank and quotes are characters an ini writer could treat specially; the value
    // must still read back exactly.
    Find<QLineEdit>(&w, "edtPassword")->setText("s3cr=t \"x\"");
    Find<QLineEdit>(&w, "edtEmail")->setText("me@work.example");
    Find<QPushButton>(&w, "btnDone")->click();
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY(dialogs_.shown.empty());
    QCOMPARE(ReadScrambled(*s_->AccountsFile, "Work", "Password"), std::string("s3cr=t \"x\""));
    // The raw file must not contain the plain password, which shows it was scrambled before being
    // stored.
    QVERIFY(fs_->GetFile("/home/DA3_Accounts.ini").find("s3cr") == std::string::npos);
    // With no account before it and the default box ticked, the new account becomes the default.
    QCOMPARE(GetDefaultAccount(*s_), std::string("Work"));
    QCOMPARE(s_->AccountsFile->ReadString("Work", "Email"), std::string("me@work.example"));
  }

  void propertiesLoadAndSaveThroughTheWindow() {
    AddAccount("Home", "a@example.com");
    // A non-ASCII password checks that scrambling and the UTF-8 conversion into the edit keep
    // every character.
    WriteScrambled(*s_->AccountsFile, "Home", "Password", "pässword");
    {
      TfrmAccountProperties w(*s_, dialogs_, "Home");
      MaybeSave(&w, "properties-personal");
      Find<QTabWidget>(&w, "pgcPages")->setCurrentIndex(1);
      MaybeSave(&w, "properties-server");
      Find<QTabWidget>(&w, "pgcPages")->setCurrentIndex(2);
      MaybeSave(&w, "properties-advanced");
      QCOMPARE(Find<QLineEdit>(&w, "edtPassword")->text(), QString::fromUtf8("pässword"));
      QCOMPARE(Find<QLineEdit>(&w, "edtPassword")->echoMode(), QLineEdit::Password);
      QCOMPARE(Find<QLineEdit>(&w, "edtEmail")->text(), QString("a@example.com"));
      Find<QLineEdit>(&w, "edtSMTPPassword")->setText("relay pw");
      Find<QCheckBox>(&w, "chkDoNotCheckMail")->setChecked(true);
      Find<QPushButton>(&w, "btnOK")->click();
      QCOMPARE(w.result(), int(QDialog::Accepted));
    }
    // Rereads the file, so the second window shows what was stored rather than values still in
    // memory.
    s_->AccountsFile->Reload();
    TfrmAccountProperties again(*s_, dialogs_, "Home");
    QCOMPARE(Find<QLineEdit>(&again, "edtPassword")->text(), QString::fromUtf8("pässword"));
    QCOMPARE(Find<QLineEdit>(&again, "edtSMTPPassword")->text(), QString("relay pw"));
    QVERIFY(Find<QCheckBox>(&again, "chkDoNotCheckMail")->isChecked());
    QCOMPARE(s_->AccountsFile->ReadString("Home", "DoNotCheckMail"), std::string("1"));
  }

  void propertiesRefuseTwoEmptyServers() {
    AddAccount("Home", "a@example.com");
    TfrmAccountProperties w(*s_, dialogs_, "Home");
    w.show();
    Find<QLineEdit>(&w, "edtPOP3Server")->clear();
    Find<QLineEdit>(&w, "edtSMTPServer")->clear();
    Find<QPushButton>(&w, "btnOK")->click();
    QCOMPARE(dialogs_.Lines(), std::vector<std::string>{
                                   "Error|Please enter something for the POP3 and SMTP servers!"});
    QVERIFY(w.isVisible());
    // A refused OK leaves the stored server unchanged.
    QCOMPARE(s_->AccountsFile->ReadString("Home", "POP3Server"), std::string("pop.example.com"));
  }

  void accountsListTickingWritesDoNotCheckMail() {
    AddAccount("Home", "a@example.com");
    AddAccount("Work", "");
    s_->AccountsFile->WriteString("Work", "ReplyAddress", "reply@work.example");
    SetDefaultAccount(*s_, "Work");
    ScriptedWindows windows;
    TfrmAccounts w(*s_, dialogs_, &windows);
    MaybeSave(&w, "accounts");
    auto* list = Find<QTreeWidget>(&w, "lstAccounts");
    QCOMPARE(list->topLevelItemCount(), 2);
    // The second column shows the reply address when one is set, here for Work, whose email is
    // empty.
    QCOMPARE(list->topLevelItem(1)->text(1), QString("reply@work.example"));
    // The first row is selected on opening even though Work is the default.
    QVERIFY(list->topLevelItem(0)->isSelected());
    QVERIFY(Find<QPushButton>(&w, "btnClose")->isDefault());
    QCOMPARE(list->topLevelItem(0)->checkState(0), Qt::Checked);
    // A ticked row means mail is checked; unticking writes DoNotCheckMail as "1" at once and
    // ticking writes "0", with no OK step.
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(s_->AccountsFile->ReadString("Home", "DoNotCheckMail"), std::string("1"));
    list->topLevelItem(0)->setCheckState(0, Qt::Checked);
    QCOMPARE(s_->AccountsFile->ReadString("Home", "DoNotCheckMail"), std::string("0"));
  }

  void accountsButtonsFollowTheSelectionAndDeleteAsks() {
    AddAccount("Home", "a@example.com");
    ScriptedWindows windows;
    TfrmAccounts w(*s_, dialogs_, &windows);
    auto* list = Find<QTreeWidget>(&w, "lstAccounts");
    auto* props = Find<QPushButton>(&w, "btnProperties");
    auto* del = Find<QPushButton>(&w, "btnDelete");
    QVERIFY(props->isEnabled() && del->isEnabled());
    list->clearSelection();
    QVERIFY(!props->isEnabled() && !del->isEnabled());
    list->topLevelItem(0)->setSelected(true);
    // With kNo the account stays; only the kYes answer below deletes it.
    dialogs_.answer = MsgResult::kNo;
    del->click();
    QCOMPARE(list->topLevelItemCount(), 1);
    dialogs_.answer = MsgResult::kYes;
    del->click();
    QCOMPARE(dialogs_.Lines().back(),
             std::string("Confirmation|Are you certain you wish to delete this account?"));
    QCOMPARE(list->topLevelItemCount(), 0);
    QVERIFY(!s_->AccountsFile->SectionExists("Home"));
    // Once the last account is gone nothing is selected, so both buttons turn off again.
    QVERIFY(!props->isEnabled() && !del->isEnabled());
  }

  void accountsNewSelectsTheNewItemAndPropertiesRefresh() {
    AddAccount("Home", "a@example.com");
    ScriptedWindows windows;
    // The callback adds Work as the add-account window would; the list then reloads and selects
    // the new row at index 1.
    windows.on_new = [&] { AddAccount("Work", "w@example.com"); };
    windows.on_properties = [&](const std::string& name) {
      s_->AccountsFile->WriteString(name, "Email", "new@example.com");
    };
    TfrmAccounts w(*s_, dialogs_, &windows);
    auto* list = Find<QTreeWidget>(&w, "lstAccounts");
    Find<QPushButton>(&w, "btnNew")->click();
    QCOMPARE(list->topLevelItemCount(), 2);
    QVERIFY(list->topLevelItem(1)->isSelected());
    // The properties callback changes Email, and the row's second column is refreshed from the
    // file afterwards.
    Find<QPushButton>(&w, "btnProperties")->click();
    QCOMPARE(list->topLevelItem(1)->text(1), QString("new@example.com"));
  }

  void accountsPopupMenuAndRename() {
    AddAccount("Home", "a@example.com");
    AddAccount("Work", "w@example.com");
    ScriptedWindows windows;
    TfrmAccounts w(*s_, dialogs_, &windows);
    QStringList texts;
    for (QAction* a : w.popupMenu()->actions()) texts << a->text();
    // The empty text is the menu separator.
    QCOMPARE(texts, (QStringList{"&Set as default account", "&Properties", "&Rename", "&Delete", "",
                                 "&New..."}));
    QCOMPARE(w.popupMenu()->defaultAction()->text(), QString("&Properties"));
    auto* list = Find<QTreeWidget>(&w, "lstAccounts");
    w.popupMenu()->actions()[0]->trigger();  // set as default: Home
    QCOMPARE(s_->OptionsFile->ReadString("Accounts", "DefaultAccount"), std::string("Home"));
    // Setting the text is what the end of an in-place edit does, and it renames the section in the
    // accounts file.
    list->topLevelItem(0)->setText(0, "Private");  // the end of an in-place edit
    QCOMPARE(s_->AccountsFile->ReadSections(), (std::vector<std::string>{"Private", "Work"}));
    // "work" clashes with "Work" regardless of case, so the rename is refused and the old text is
    // put back.
    list->topLevelItem(0)->setText(0, "work");  // another account's name: refused
    QCOMPARE(list->topLevelItem(0)->text(0), QString("Private"));
    QCOMPARE(s_->AccountsFile->ReadSections(), (std::vector<std::string>{"Private", "Work"}));
  }

  void accountsRenameInPlaceTakesCloseOffDefaultWhileEditing() {
    AddAccount("Home", "a@example.com");
    ScriptedWindows windows;
    TfrmAccounts w(*s_, dialogs_, &windows);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* list = Find<QTreeWidget>(&w, "lstAccounts");
    auto* close = Find<QPushButton>(&w, "btnClose");
    // While the in-place editor is open, Close loses its default role so Return ends the edit
    // instead of closing the window; after Return it is the default again and the window stays
    // open.
    w.startRename();
    // The view creates the editor as a QLineEdit inside its viewport, so it is found there rather
    // than on the window.
    auto* editor = list->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    QVERIFY(!close->isDefault());
    editor->selectAll();
    QTest::keyClicks(editor, "Private");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(close->isDefault());
    QCOMPARE(s_->AccountsFile->ReadSections(), std::vector<std::string>{"Private"});
    QCOMPARE(list->topLevelItem(0)->text(0), QString("Private"));
    QVERIFY(w.isVisible());
  }
};

QTEST_MAIN(TestAccounts)
#include "tst_accounts.moc"
