// The composer window on the offscreen platform, opened from the main
// window against a temporary home folder. With RP_SHOW_WINDOW set to a
// folder, each state is also saved there as a PNG for a look.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <deque>

#include "addressbook/unitContactsSupport.h"
#include "mainwindow/unitMain.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "shell/unitUtils.h"
#include "store/QDB.h"
#include "tests/support/TempDir.h"
#include "ui/AddressCompletion.h"
#include "ui/QtPlatform.h"
#include "ui/SpellChecker.h"
#include "ui/TfrmAddressBook.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmNewMessage.h"

using namespace rp;

namespace {

// Stands in for the program's message boxes: it records every caption it is shown and answers from
// a queue that the test fills before an action that is expected to ask.
class AnsweringDialogs : public IDialogs {
 public:
  // Answers are used front first, one for each message box shown, so a test that expects two
  // questions queues two answers in order.
  std::deque<MsgResult> answers;
  // Captions are recorded even when no answer is queued, so a test can check that a question was
  // asked, or that none was.
  std::vector<std::string> captions;
  MsgResult MessageBox(const std::string& caption, const std::string&, MsgIcon,
                       MsgButtons) override {
    captions.push_back(caption);
    // An unexpected question gets Cancel rather than an answer the test never chose.
    if (answers.empty()) return MsgResult::kCancel;
    MsgResult r = answers.front();
    answers.pop_front();
    return r;
  }
};

}  // namespace

// Each test slot gets a new temporary home, new settings files and a new main window from init,
// and cleanup tears them down afterwards, so no state carries over from one test to the next.
class TestComposer : public QObject {
  Q_OBJECT

  std::unique_ptr<test::TempDir> home_;
  // The main window is built on a reference to these settings, so they must outlive w_.
  std::unique_ptr<cSettingsFiles> settings_;
  // Every message box the main window and its composers show goes through this stub.
  AnsweringDialogs dialogs_;
  platform::Env env_ = ui::QtEnv();
  // Destroyed first in cleanup, before the settings and the folder it reads from.
  std::unique_ptr<ui::TfrmMain> w_;

  // MailFolder already ends in a slash, so "Unsent" gives <home>/mail/Unsent.rvm.
  std::string boxPath(const char* name) { return settings_->MailFolder + name + ".rvm"; }
  // Reads a folder's keys with an engine of its own, opened read-only, so the test can check what
  // the window wrote without going through the window.
  std::vector<std::string> keys(const char* box) {
    TQDB e(platform::DefaultFileSystem(), home_->path() + "/work");
    e.SetReadOnly(true);
    e.SetFileName(boxPath(box));
    std::vector<std::string> k;
    e.GetKeys(k);
    return k;
  }
  // Gives the one composer a command opened, or nullptr if the command failed, if the composer
  // count did not grow by exactly one, or if the window was never exposed; callers QVERIFY the
  // result.
  ui::TfrmNewMessage* open(TMainCmd cmd) {
    // The count is taken before the command so that a command which reuses a window, or opens
    // none, is not mistaken for a new one.
    const size_t before = w_->composers().size();
    if (!w_->runCommand(cmd)) return nullptr;
    const auto all = w_->composers();
    if (all.size() != before + 1) return nullptr;
    // A new composer is expected at the back of the list.
    ui::TfrmNewMessage* c = all.back();
    if (!QTest::qWaitForWindowExposed(c)) return nullptr;
    return c;
  }
  template <class T>
  T* child(QWidget* w, const char* name) {
    // findChild searches the whole widget tree by object name and gives null when nothing matches,
    // which the tests check with QVERIFY.
    return w->findChild<T*>(name);
  }
  void snap(QWidget* w, const char* name) {
    const QByteArray dir = qgetenv("RP_SHOW_WINDOW");
    // With RP_SHOW_WINDOW unset, or set to an empty value, nothing is saved.
    if (dir.isEmpty()) return;
    // Pending layout and paint events are handled first, so the grab shows the current state.
    QApplication::processEvents();
    w->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
  }
  // The contact goes straight into the contacts file; on_pane marks it for the main window's
  // contact pane.
  void addContact(const char* name, const char* email, bool on_pane = false) {
    cContact c;
    c.Name = name;
    c.Email = email;
    c.ShowOnContactPane = on_pane;
    AddContact(*settings_->ContactsFile, c);
  }
  // Runs answer on the modal dialog that opens next (polled, as the dialog
  // runs its own event loop).
  void whenModalOpens(std::function<void(QDialog*)> answer) {
    // The timer is a child of the test object, so it is freed with that object even if no dialog
    // ever opens.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [poll, answer] {
      // The timer keeps firing every 10 ms inside the dialog's own event loop, and each tick
      // returns early until a QDialog is the active modal widget.
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      // The timer is stopped before answer runs, so the answer runs only once; deleteLater is used
      // because this code is running inside the timer's own signal.
      poll->stop();
      poll->deleteLater();
      // The answer usually closes the dialog, which lets the modal call in the window under test
      // return.
      answer(d);
    });
    poll->start(10);
  }
  std::vector<std::string> windowListCaptions() {
    std::vector<std::string> c;
    // The captions come in the order of the main window's window list.
    for (const auto& e : w_->logic().WindowList().Entries()) c.push_back(e.caption);
    return c;
  }

 private slots:
  // Runs before each test: it sets the mail, attachment and signature folders under the temporary
  // home, adds two accounts and one signature, then shows a new main window.
  void init() {
    home_ = std::make_unique<test::TempDir>();
    // The path is given with a trailing slash, as the folder paths below are.
    settings_ = OpenSettingsFiles(platform::DefaultFileSystem(), home_->path() + "/");
    settings_->MailFolder = home_->path() + "/mail/";
    settings_->AttachmentsFolder = home_->path() + "/att/";
    // The signature file s.sig is written straight into the home folder, which is why the
    // signatures folder is the home itself.
    settings_->SignaturesFolder = home_->path() + "/";
    // Only the mail folder is created here.
    platform::DefaultFileSystem().CreateDirectory(settings_->MailFolder);
    settings_->AccountsFile->WriteString("Work", "name", "Bob Brown");
    settings_->AccountsFile->WriteString("Work", "email", "bob@work.example");
    settings_->AccountsFile->WriteString("Home", "email", "bob@home.example");
    // The signature is stored with CRLF line ends, and the composer shows it with plain newlines
    // and without the final line end, as "-- \nBob".
    platform::AtomicWriteFile(platform::DefaultFileSystem(), home_->path() + "/s.sig",
                              "-- \r\nBob\r\n");
    settings_->SignaturesFile->WriteString("Bob", "Filename", home_->path() + "/s.sig");
    // Drops any answers left over from the previous test.
    dialogs_.answers.clear();
    w_ = std::make_unique<ui::TfrmMain>(*settings_, env_, &dialogs_);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
  }
  // Tears down in reverse order of building: the window goes before the settings it refers to, and
  // the settings go before the home folder that holds their files.
  void cleanup() {
    w_.reset();
    settings_.reset();
    home_.reset();
  }

  // New message: every control by its name, a signature, the window list.
  void newMessageOpensFilledAndListed() {
    // A plain new message is expected to open clean: default account, signature in the body, CC
    // shown and BCC hidden.
    ui::TfrmNewMessage* c = open(TMainCmd::kNewMessage);
    QVERIFY(c);
    for (const char* name : {"edtTo", "edtCC", "edtBCC", "edtSubject"})
      QVERIFY2(child<QLineEdit>(c, name), name);
    QVERIFY(child<QPlainTextEdit>(c, "memBody"));
    QVERIFY(child<QListWidget>(c, "lstAttachedFiles"));
    // The attachment list stays hidden while nothing is attached.
    QVERIFY(!child<QListWidget>(c, "lstAttachedFiles")->isVisible());
    // The account is shown as a link whose text is the account name, here the first account, Work.
    QCOMPARE(child<QLabel>(c, "lblAccount")->text(), QString("<a href=\"account\">Work</a>"));
    // Two empty lines come before the signature, which leaves room to write above it.
    QCOMPARE(child<QPlainTextEdit>(c, "memBody")->toPlainText(), QString("\n\n-- \nBob"));
    QVERIFY(child<QLineEdit>(c, "edtCC")->isVisible());
    QVERIFY(!child<QLineEdit>(c, "edtBCC")->isVisible());
    QCOMPARE(c->windowTitle(), QString("Message composition"));
    QCOMPARE(windowListCaptions(), (std::vector<std::string>{"Message composition"}));
    // Filling in the signature does not count as an edit, so closing the window unchanged asks
    // nothing.
    QVERIFY(!c->logic().IsModified());
    // The first window of the run gets its dictionary once drawn, unasked.
    QTRY_VERIFY(!child<QLabel>(c, "lblSpelling")->text().isEmpty());

    // The title follows the subject as it is typed, and the window list follows the title.
    QTest::keyClicks(child<QLineEdit>(c, "edtSubject"), "Caf");
    child<QLineEdit>(c, "edtSubject")->insert(QString::fromUtf8("\xC3\xA9 plans"));
    QCOMPARE(c->windowTitle(), QString::fromUtf8("Caf\xC3\xA9 plans"));
    QCOMPARE(windowListCaptions(), (std::vector<std::string>{"Caf\xC3\xA9 plans"}));
    // Typing in the subject marks the message modified, so closing it will now ask.
    QVERIFY(c->logic().IsModified());
    snap(c, "compose-new");

    // Every bar hidden, then shown again.
    for (const char* name :
         {"mnuView_Toolbar", "mnuView_CCField", "mnuView_StatusBar", "mnuView_AccountPane"})
      c->action(name)->trigger();
    // BCC is not in the first list because it starts hidden; triggering it there would show it.
    QVERIFY(!child<QToolBar>(c, "tbCompose")->isVisible());
    QVERIFY(!child<QLineEdit>(c, "edtCC")->isVisible());
    QVERIFY(!c->statusBar()->isVisible());
    QVERIFY(!child<QLabel>(c, "lblAccount")->isVisible());
    QVERIFY(!c->action("mnuView_CCField")->isChecked());
    // The CC choice is kept in the options file; true is passed as the default, so reading false
    // proves that a value was written.
    QCOMPARE(settings_->OptionsFile->ReadBool("MsgComp", "CCField", true), false);
    // The lines below move up into the hidden line's place.
    auto* to = child<QLineEdit>(c, "edtTo");
    auto* subject = child<QLineEdit>(c, "edtSubject");
    // A gap of less than 20 pixels between the bottom of To and the top of Subject shows that the
    // layout closed up the hidden line; QTRY is used because the relayout may be deferred, and the
    // failure message prints the subject's y position.
    QTRY_VERIFY2(
        subject->mapTo(c, QPoint(0, 0)).y() - to->mapTo(c, QPoint(0, to->height())).y() < 20,
        qPrintable(QString::number(subject->mapTo(c, QPoint(0, 0)).y())));
    snap(c, "compose-bars-hidden");
    // The second pass includes BCCField, so all five toggle to shown, BCC for the first time.
    for (const char* name : {"mnuView_Toolbar", "mnuView_CCField", "mnuView_BCCField",
                             "mnuView_StatusBar", "mnuView_AccountPane"})
      c->action(name)->trigger();
    QVERIFY(child<QLineEdit>(c, "edtBCC")->isVisible());
    QVERIFY(child<QLineEdit>(c, "edtCC")->isVisible());
    snap(c, "compose-bars-shown");

    // The message was modified by typing, so closing it asks; No leaves it unsaved and lets the
    // window close.
    dialogs_.answers = {MsgResult::kNo};
    QVERIFY(c->close());
    // Lets the window's removal from the window list happen before it is checked.
    QApplication::processEvents();
    QVERIFY(w_->logic().WindowList().Entries().empty());
  }

  // Send later from the window: a UTF-8 subject and body, two attachments.
  void sendLaterStoresIntoUnsentAndCloses() {
    // A QPointer is used because Send later closes the window and deletes it, which turns the
    // pointer null.
    QPointer<ui::TfrmNewMessage> c = open(TMainCmd::kNewMessage);
    QVERIFY(c);
    QTest::keyClicks(child<QLineEdit>(c, "edtTo"), "ann@example.org");
    child<QLineEdit>(c, "edtSubject")
        ->setText(QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                    "e"));
    child<QPlainTextEdit>(c, "memBody")
        ->setPlainText(QString::fromUtf8("\xC3\xA9t\xC3\xA9\nline 2"));
    // Neither path is created by this test; the list shows one entry per dropped path.
    c->dropFiles({QString::fromStdString(home_->path() + "/a.pdf"),
                  QString::fromStdString(home_->path() + "/b.txt")});
    QCOMPARE(child<QListWidget>(c, "lstAttachedFiles")->count(), 2);
    QVERIFY(child<QListWidget>(c, "lstAttachedFiles")->isVisible());
    // List entries show the file name only, not the full path.
    QCOMPARE(child<QListWidget>(c, "lstAttachedFiles")->item(1)->text(), QString("b.txt"));
    snap(c, "compose-attachments");
    c->action("mnuFile_SendLater")->trigger();
    // The key is read while the window may still exist; if the window is already gone, the empty
    // key makes the comparison below fail.
    const std::string key = c ? c->logic().StoredKey() : std::string();
    QTRY_VERIFY(!c);
    // The Unsent folder holds this one message and nothing else.
    QCOMPARE(keys("Unsent"), (std::vector<std::string>{key}));
    cDA3Message m;
    QVERIFY(w_->logic().DataModule()->LoadMessage(key, boxPath("Unsent"), m, true));
    QCOMPARE(m.Subject, std::string("Gr\xC3\xBC\xC3\x9F"
                                    "e"));
    QCOMPARE(m.SendTo, std::string("ann@example.org"));
    // The body is stored as separate lines split at each newline.
    QCOMPARE(m.Body, (std::vector<std::string>{"\xC3\xA9t\xC3\xA9", "line 2"}));
    QCOMPARE(m.Attachments.size(), size_t(2));
    // The From line is built from the Work account's name and address.
    QCOMPARE(m.From, std::string("Bob Brown <bob@work.example>"));
    QVERIFY(w_->logic().WindowList().Entries().empty());
  }

  // A quoted reply to the selected message, focus in the body.
  void replyQuotedQuotesTheSelectedMessage() {
    auto* tree = w_->findChild<QTreeWidget*>("lstFolders");
    // The search is recursive because the Inbox sits under the root item.
    auto found = tree->findItems("Inbox", Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!found.isEmpty());
    cDA3Message src;
    // A fresh message dated now, filled in by hand below.
    ResetMessage(src, platform::Now(platform::SystemClock()));
    src.Subject = "Lunch";
    src.From = "Ann Smith <ann@example.org>";
    src.FromName = "Ann Smith";
    src.FromAddress = "ann@example.org";
    src.SendTo = "bob@work.example, carl@example.org";
    // The source message names the Home account, and the reply is expected to use it.
    src.Account = "Home";
    src.Body = {"Shall we meet at noon?", "Ann"};
    const std::string inbox = w_->logic().Tree().NodePath(w_->logic().InboxNode());
    tree->setCurrentItem(tree->findItems("Ravenpost Mail", Qt::MatchExactly)[0]);
    // The message is stored while the root item is current; selecting the Inbox afterwards shows
    // it as the first row.
    w_->logic().DataModule()->StoreMessage(inbox, src, "");
    tree->setCurrentItem(found.first());
    auto* list = w_->findChild<QTreeView*>("lstMsgs");
    list->setCurrentIndex(list->model()->index(0, 0));
    // Waits until the selection has reached the main window's logic, which the reply command
    // reads.
    QTRY_VERIFY(!w_->logic().SelectedKey().empty());

    ui::TfrmNewMessage* r = open(TMainCmd::kReplyQuoted);
    QVERIFY(r);
    // The subject gets "RE:" with no space after it.
    QCOMPARE(child<QLineEdit>(r, "edtSubject")->text(), QString("RE:Lunch"));
    // The reply goes to the sender's address alone, without the name.
    QCOMPARE(child<QLineEdit>(r, "edtTo")->text(), QString("ann@example.org"));
    QCOMPARE(child<QLabel>(r, "lblAccount")->text(), QString("<a href=\"account\">Home</a>"));
    // The quote comes after the signature: one empty line, an introduction naming FromName, then
    // each original line prefixed with ">".
    QCOMPARE(child<QPlainTextEdit>(r, "memBody")->toPlainText(),
             QString("\n\n-- \nBob\n\nOriginal message from: Ann Smith\n>Shall we meet at "
                     "noon?\n>Ann"));
    // The caret is left at the very start, on the first empty line above the signature.
    QCOMPARE(child<QPlainTextEdit>(r, "memBody")->textCursor().position(), 0);
    snap(r, "compose-reply-quoted");

    ui::TfrmNewMessage* all = open(TMainCmd::kReplyAll);
    QVERIFY(all);
    QCOMPARE(child<QLineEdit>(all, "edtCC")->text(), QString("carl@example.org"));
    // Both reply windows are listed, each under the same subject.
    QCOMPARE(windowListCaptions(), (std::vector<std::string>{"RE:Lunch", "RE:Lunch"}));
  }

  // A quoted reply to a long message shows its first lines at once and
  // gets the rest in slices; untouched, it closes without the question.
  // The user's first key finishes the load, so the key and its undo see
  // the whole body.
  void longQuotedReplyArrivesInSlicesAndStaysUnmodified() {
    const std::string inbox = w_->logic().Tree().NodePath(w_->logic().InboxNode());
    cDA3Message src;
    ResetMessage(src, platform::Now(platform::SystemClock()));
    src.Subject = "Long";
    src.From = src.FromAddress = "ann@example.org";
    // 20000 quoted lines, which is enough for the body to arrive in several slices.
    for (int i = 0; i < 20000; ++i) src.Body.push_back("Line " + std::to_string(i));
    auto* tree = w_->findChild<QTreeWidget*>("lstFolders");
    tree->setCurrentItem(tree->findItems("Ravenpost Mail", Qt::MatchExactly)[0]);
    w_->logic().DataModule()->StoreMessage(inbox, src, "");
    tree->setCurrentItem(tree->findItems("Inbox", Qt::MatchExactly | Qt::MatchRecursive).first());
    auto* list = w_->findChild<QTreeView*>("lstMsgs");
    list->setCurrentIndex(list->model()->index(0, 0));
    QTRY_VERIFY(!w_->logic().SelectedKey().empty());
    // Body: two empty lines, the signature (2), an empty line, the
    // introduction, the quoted lines.
    const int whole = 6 + 20000;

    // The first reply is left alone until the whole body is in, to check its state once loading is
    // over.
    QPointer<ui::TfrmNewMessage> r = open(TMainCmd::kReplyQuoted);
    QVERIFY(r);
    auto* body = child<QPlainTextEdit>(r, "memBody");
    QTRY_VERIFY(!r->bodyLoading());
    // 6 + 20000 = 20006 blocks.
    QCOMPARE(body->blockCount(), whole);
    QCOMPARE(body->document()->lastBlock().text(), QString(">Line 19999"));
    QCOMPARE(body->textCursor().position(), 0);
    QCOMPARE(body->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // Slices that go in do not add undo steps, so the editor offers nothing to undo.
    QVERIFY(!body->document()->isUndoAvailable());
    QVERIFY(!r->logic().IsModified());
    // Cleared so that any question asked by the close below would show up as a caption.
    dialogs_.captions.clear();
    QVERIFY(r->close());
    QVERIFY(dialogs_.captions.empty());

    // The second reply is checked right after it opens, while its body is still loading.
    r = open(TMainCmd::kReplyQuoted);
    QVERIFY(r);
    body = child<QPlainTextEdit>(r, "memBody");
    QVERIFY(r->bodyLoading());
    QVERIFY(body->blockCount() < whole);
    // What went in first fills the editor.
    const int rows = body->viewport()->height() / body->fontMetrics().lineSpacing();
    QVERIFY2(body->blockCount() > rows, qPrintable(QString::number(body->blockCount())));
    QCOMPARE(body->textCursor().position(), 0);
    body->setFocus();
    // The key press completes the loading at once, so right after it the body is no longer loading
    // and every block is present.
    QTest::keyClick(body, Qt::Key_X);
    QVERIFY(!r->bodyLoading());
    QCOMPARE(body->blockCount(), whole);
    // The x lands at position 0, in the first empty line, which becomes "x".
    QCOMPARE(body->document()->firstBlock().text(), QString("x"));
    QVERIFY(r->logic().IsModified());
    // Undo takes back only the x: the loaded body stays whole, because loading left no undo steps.
    body->undo();
    QCOMPARE(body->document()->firstBlock().text(), QString());
    QCOMPARE(body->blockCount(), whole);
    // BodyLines reads the editor's lines, and the last one is the last quoted line.
    QCOMPARE(r->BodyLines().back(), std::string(">Line 19999"));
    // The window is modified and still open; the queued No answers the question it may ask when
    // the main window goes at cleanup.
    dialogs_.answers = {MsgResult::kNo};
  }

  // What a long body was made from stays until the body is all in, then
  // goes; with a body that goes in at once it goes at once.
  void dataKeptForTheBodyGoesWhenTheBodyIsIn() {
    ui::TfrmNewMessage* c = open(TMainCmd::kNewMessage);
    QVERIFY(c);
    std::string text;
    // 5000 lines, long enough for SetBodyText to go in slices, as the check on bodyLoading right
    // after it shows.
    for (int i = 0; i < 5000; ++i) text += "Line " + std::to_string(i) + "\n";
    c->SetBodyText(text);
    QVERIFY(c->bodyLoading());
    // The weak pointer tells when the composer lets go of the data: it expires only once no shared
    // copy is left.
    auto kept = std::make_shared<int>(1);
    std::weak_ptr<int> watch = kept;
    // The only owner is moved in, so the composer's copy decides when the int is freed.
    c->keepUntilBodyLoaded(std::move(kept));
    QVERIFY(!watch.expired());
    QTRY_VERIFY(!c->bodyLoading());
    // Released once the last slice is in.
    QVERIFY(watch.expired());
    QCOMPARE(c->BodyLines().size(), size_t{5000});

    // A one-line body goes in at once, so data handed over afterwards is released at once.
    c->SetBodyText("short\n");
    kept = std::make_shared<int>(2);
    watch = kept;
    c->keepUntilBodyLoaded(std::move(kept));
    QVERIFY(watch.expired());
    QCOMPARE(c->BodyLines(), (std::vector<std::string>{"short"}));
    dialogs_.answers = {MsgResult::kNo};
  }

  // "Check spelling" switches the underlining for this window and the next
  // ones; the chosen dictionary is where the next window starts.
  void spellingSwitchAndLanguageAreKept() {
    ui::TfrmNewMessage* c = open(TMainCmd::kNewMessage);
    QVERIFY(c);
    QAction* check = c->action("mnuTools_SpellCheck");
    // The action is checkable and starts checked, so spell checking is on by default.
    QVERIFY(check && check->isCheckable() && check->isChecked());
    QVERIFY(c->spellHighlighter()->enabled());
    check->trigger();
    QVERIFY(!check->isChecked());
    QVERIFY(!c->spellHighlighter()->enabled());
    QCOMPARE(child<QLabel>(c, "lblSpelling")->text(), QString("Spelling off"));
    // Stored under Message/SpellCheck; the default passed is true, so reading false proves a
    // write.
    QCOMPARE(settings_->OptionsFile->ReadBool("Message", "SpellCheck", true), false);
    // The next window reads the stored choice when it opens.
    ui::TfrmNewMessage* next = open(TMainCmd::kNewMessage);
    QVERIFY(next);
    QVERIFY(!next->action("mnuTools_SpellCheck")->isChecked());
    QVERIFY(!next->spellHighlighter()->enabled());
    next->action("mnuTools_SpellCheck")->trigger();
    QVERIFY(next->spellHighlighter()->enabled());

    // Languages lists the installed dictionaries; the test needs two of them to pick a different
    // one.
    const QStringList installed = ui::Speller::Languages();
    if (installed.size() < 2) QSKIP("fewer than two dictionaries installed");
    // Takes whichever installed language is not the current one.
    const QString other = installed.front() == next->spellLanguage() ? installed[1] : installed[0];
    auto* menu = child<QMenu>(next, "mnuTools_SpellLanguage");
    QVERIFY(menu);
    // Emitting aboutToShow fills the menu the way opening it would, after which its actions are
    // matched by their text.
    emit menu->aboutToShow();
    QAction* pick = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == other) pick = a;
    QVERIFY(pick);
    pick->trigger();
    QCOMPARE(next->spellLanguage(), other);
    QCOMPARE(child<QLabel>(next, "lblSpelling")->text(), other);
    // A window opened after the choice starts with the chosen language.
    ui::TfrmNewMessage* third = open(TMainCmd::kNewMessage);
    QVERIFY(third);
    QCOMPARE(third->spellLanguage(), other);
  }

  // The status bar: the caret's place, a command's hint, what a save did.
  void statusBarShowsCaretHintsAndSaves() {
    ui::TfrmNewMessage* c = open(TMainCmd::kNewMessage);
    QVERIFY(c);
    auto* body = child<QPlainTextEdit>(c, "memBody");
    QTextCursor cur(body->document()->findBlockByNumber(3));
    cur.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
    body->setTextCursor(cur);
    QCOMPARE(child<QLabel>(c, "lblCaret")->text(), QString("Line 4, column 3"));
    // Commands carry status tips for the hint shown in the status bar.
    QVERIFY(!c->action("mnuFile_Save")->statusTip().isEmpty());
    QVERIFY(!c->action("tb_SendNow")->statusTip().isEmpty());
    // The status label starts empty, before anything has been saved.
    QCOMPARE(child<QLabel>(c, "lblStatus")->text(), QString());
    c->action("mnuFile_Save")->trigger();
    // Saving goes to Unfinished, and the message starts with the folder name followed by a time.
    QVERIFY2(child<QLabel>(c, "lblStatus")->text().startsWith("Saved in Unfinished at "),
             qPrintable(child<QLabel>(c, "lblStatus")->text()));
    snap(c, "compose-status-bar");
  }

  // "&About" is live and opens the program's about window.
  void aboutOpensTheProgramsAboutWindow() {
    ui::TfrmNewMessage* c = open(TMainCmd::kNewMessage);
    QVERIFY(c);
    QAction* about = c->action("mnuHelp_About");
    QVERIFY(about->isEnabled());
    QString shown;
    // Set up before the trigger, because the trigger does not return until the modal window is
    // closed.
    whenModalOpens([&shown](QDialog* d) {
      // The class name is recorded, then the dialog is rejected so that the trigger returns.
      shown = d->metaObject()->className();
      d->reject();
    });
    about->trigger();
    QCOMPARE(shown, QString("rp::ui::TfrmAbout"));
  }

  // The main window asks every composer first; a refusal cancels the exit.
  void exitAsksOpenComposersAndARefusalCancelsIt() {
    QPointer<ui::TfrmNewMessage> c = open(TMainCmd::kNewMessage);
    QVERIFY(c);
    // One typed letter marks the composer modified, so the main window's close asks it.
    QTest::keyClicks(child<QLineEdit>(c, "edtTo"), "x");
    // Cancel on the composer's Close confirmation refuses the whole exit: the composer and the
    // main window both stay.
    dialogs_.answers = {MsgResult::kCancel};
    QVERIFY(!w_->close());
    QVERIFY(c);
    QVERIFY(w_->isVisible());
    QCOMPARE(dialogs_.captions.back(), std::string("Close confirmation"));

    // Yes saves into Unfinished, then the exit goes on.
    dialogs_.answers = {MsgResult::kYes};
    QVERIFY(w_->close());
    QTRY_VERIFY(!c);
    // The saved draft is the one message in Unfinished.
    QCOMPARE(keys("Unfinished").size(), size_t(1));
  }

  // Misspelt words on screen are underlined; the body's menu offers
  // suggestions that replace the word.
  void spellingUnderlinesAndSuggests() {
    // Skipped unless an en_US dictionary is installed.
    if (!ui::Speller::Languages().contains("en_US")) QSKIP("no en_US dictionary installed");
    ui::TfrmNewMessage* c = open(TMainCmd::kNewMessage);
    QVERIFY(c);
    c->setSpellLanguage("en_US");
    auto* body = child<QPlainTextEdit>(c, "memBody");
    body->setPlainText("Thiss line is right\nnothing wrong here");
    // Lets the highlighter run over the blocks on screen.
    QApplication::processEvents();
    // Collects the words in a block's layout formats that carry the spell-check underline style.
    auto underlined = [body](int block) {
      QStringList words;
      const QTextBlock b = body->document()->findBlockByNumber(block);
      for (const QTextLayout::FormatRange& r : b.layout()->formats())
        if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
          words << b.text().mid(r.start, r.length);
      return words;
    };
    QCOMPARE(underlined(0), QStringList{"Thiss"});
    QVERIFY(underlined(1).isEmpty());
    snap(c, "compose-spelling");

    // The menu is asked for at the centre of the caret rectangle for the start of block 0, over
    // "Thiss".
    QMenu* m =
        c->bodyMenu(body->cursorRect(QTextCursor(body->document()->findBlockByNumber(0))).center());
    QAction* fix = nullptr;
    for (QAction* a : m->actions())
      if (a->text() == "This") fix = a;
    QVERIFY2(fix, "no suggestion This");
    bool can_add = false;
    // The menu also offers to add the word to the dictionary.
    for (QAction* a : m->actions()) can_add |= a->objectName() == "popBody_AddToDictionary";
    QVERIFY(can_add);
    // Choosing the suggestion replaces only the misspelt word.
    fix->trigger();
    QCOMPARE(body->toPlainText(), QString("This line is right\nnothing wrong here"));
    QApplication::processEvents();
    QVERIFY(underlined(0).isEmpty());

    // Switched off, nothing is underlined.
    body->setPlainText("Wrnog");
    QApplication::processEvents();
    QCOMPARE(underlined(0), QStringList{"Wrnog"});
    // Switching the highlighter off clears the underlines at once, without waiting for events.
    c->spellHighlighter()->setEnabled(false);
    QVERIFY(underlined(0).isEmpty());
    dialogs_.answers = {MsgResult::kNo};
  }

  // Without a dictionary the body is shown and edited as it is: nothing
  // is checked or underlined.
  void spellingWithoutADictionaryLeavesTheBodyAlone() {
    ui::TfrmNewMessage* c = open(TMainCmd::kNewMessage);
    QVERIFY(c);
    // An empty language means no dictionary, which the status label reports.
    c->setSpellLanguage("");
    QCOMPARE(child<QLabel>(c, "lblSpelling")->text(), QString("No dictionary"));
    auto* body = child<QPlainTextEdit>(c, "memBody");
    body->setPlainText("Thiss line\nnothing wrongg");
    // Scrolling and typing go through the paths that would check the text; every block's layout
    // still has no formats.
    body->verticalScrollBar()->setValue(1);
    QApplication::processEvents();
    QTest::keyClicks(body, "x");
    QCOMPARE(body->document()->firstBlock().text(), QString("xThiss line"));
    for (QTextBlock b = body->document()->begin(); b.isValid(); b = b.next())
      QVERIFY(b.layout()->formats().isEmpty());
    dialogs_.answers = {MsgResult::kNo};
  }

  // In a big body only the paragraphs on screen are checked.
  void spellingChecksOnlyWhatIsOnScreen() {
    if (ui::Speller::Languages().isEmpty()) QSKIP("no dictionary installed");
    ui::TfrmNewMessage* c = open(TMainCmd::kNewMessage);
    QVERIFY(c);
    auto* body = child<QPlainTextEdit>(c, "memBody");
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
      lines << "Somme wordz on a line of the big body, number" + QString::number(i);
    body->setPlainText(lines.join('\n'));
    QApplication::processEvents();
    // Counts the blocks whose user state is 1, which is how the highlighter marks a block it has
    // checked.
    auto checked = [body] {
      int n = 0;
      for (QTextBlock b = body->document()->begin(); b.isValid(); b = b.next())
        if (b.userState() == 1) ++n;
      return n;
    };
    const int first = checked();
    // Only the screenful is checked, between 1 and 199 blocks, not all 20000.
    QVERIFY2(first > 0 && first < 200, qPrintable(QString::number(first)));
    // The scroll bar of a QPlainTextEdit counts in lines, so block 10005 is a few lines below the
    // new top of the screen.
    body->verticalScrollBar()->setValue(10000);
    QApplication::processEvents();
    QVERIFY(body->document()->findBlockByNumber(10005).userState() == 1);
    // The first screen plus the new one stay under 400 checked blocks.
    QVERIFY(checked() < 400);
    dialogs_.answers = {MsgResult::kNo};
  }

  // To, CC and BCC complete from the address book once the list is built;
  // with "DisableAutoComplete" a composer builds none.
  void addressFieldsCompleteFromTheAddressBook() {
    addContact("Ann Lee", "ann@example.org");
    ui::TfrmNewMessage* c = open(TMainCmd::kNewMessage);
    QVERIFY(c);
    // The address list is built in the background, so the test waits until it is ready.
    QTRY_VERIFY(c->addressCompleter()->completer().Ready());
    auto* cc = child<QLineEdit>(c, "edtCC");
    c->activateWindow();
    // The window must be active for the keys and focus below to reach the field.
    QVERIFY(QTest::qWaitForWindowActive(c));
    cc->setFocus();
    // "AN" matches without regard to case: the field shows the contact's address, and only the
    // part after the typed letters is selected, for a possible overwrite.
    QTest::keyClicks(cc, "AN");
    QTRY_COMPARE(cc->text(), QString("ann@example.org"));
    QCOMPARE(cc->selectedText(), QString("n@example.org"));
    auto* to = child<QLineEdit>(c, "edtTo");
    to->setFocus();
    // After a comma only the current entry is completed, here by name; the space after the comma
    // is dropped and the entry becomes "Name <address>".
    QTest::keyClicks(to, "x@y, ann l");
    QTRY_COMPARE(to->text(), QString("x@y,Ann Lee <ann@example.org>"));
    snap(c, "compose-completion");
    dialogs_.answers = {MsgResult::kNo};
    QVERIFY(c->close());
    QTRY_VERIFY(w_->composers().empty());

    // The option is read when a composer opens, so this composer builds no list.
    settings_->OptionsFile->WriteBool("Options", "DisableAutoComplete", true);
    ui::TfrmNewMessage* d = open(TMainCmd::kNewMessage);
    QVERIFY(d);
    auto* bcc = child<QLineEdit>(d, "edtBCC");
    // BCC starts hidden, so it is shown before typing into it.
    d->action("mnuView_BCCField")->trigger();
    d->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d));
    bcc->setFocus();
    QTest::keyClicks(bcc, "an");
    // Waits 400 ms to give any completion time to appear; the field keeps exactly what was typed.
    QTest::qWait(400);
    QCOMPARE(bcc->text(), QString("an"));
    QVERIFY(!d->addressCompleter()->completer().Ready());
    dialogs_.answers = {MsgResult::kNo};
  }

  // A click on "T&o" opens the picker; its addresses are appended after a
  // comma. "&Address book" opens the main window's address book.
  void addressLabelOpensThePickerAndAppends() {
    addContact("Ann Lee", "ann@example.org");
    addContact("Ben Ode", "ben@example.org");
    ui::TfrmNewMessage* c = open(TMainCmd::kNewMessage);
    QVERIFY(c);
    auto* to = child<QLineEdit>(c, "edtTo");
    to->setText("x@y");
    bool picked = false;
    // Set up before the click, because the picker is modal and the click does not return until it
    // closes.
    whenModalOpens([&picked](QDialog* picker) {
      auto* top = picker->findChild<QTreeWidget*>("lstTop");
      // Both contacts are expected; otherwise the picker is rejected, picked stays false and the
      // test fails.
      if (!top || top->topLevelItemCount() != 2) return picker->reject();
      // The second contact is selected, added, then confirmed with OK.
      top->topLevelItem(1)->setSelected(true);
      picker->findChild<QPushButton*>("btnAdd")->click();
      picker->findChild<QPushButton*>("btnOK")->click();
      picked = true;
    });
    QTest::mouseClick(child<QLabel>(c, "lblTo"), Qt::LeftButton);
    QVERIFY(picked);
    // The picked address is appended to the existing text after a comma.
    QCOMPARE(to->text(), QString("x@y,ben@example.org"));
    QVERIFY(c->logic().IsModified());
    // Cancelled: the field stays as it was.
    auto* cc = child<QLineEdit>(c, "edtCC");
    // The trailing comma is kept, to show that a cancelled picker changes nothing at all.
    cc->setText("z@y,");
    whenModalOpens([](QDialog* picker) { picker->reject(); });
    QTest::mouseClick(child<QLabel>(c, "lblCC"), Qt::LeftButton);
    QCOMPARE(cc->text(), QString("z@y,"));

    QVERIFY(c->action("mnuTools_AddressBook")->isEnabled());
    c->action("mnuTools_AddressBook")->trigger();
    QVERIFY(w_->addressBook());
    QCOMPARE(w_->addressBook()->objectName(), QString("TfrmAddressBook"));
    // Closes the address book so that it does not stay open into cleanup.
    w_->addressBook()->close();
    dialogs_.answers = {MsgResult::kNo};
  }

  // "Send Mail" on the contact pane opens a composer to the selected
  // contacts, the subject focused.
  void contactPaneSendMailOpensAComposer() {
    addContact("Ann Lee", "ann@example.org", true);
    addContact("Ben Ode", "ben@example.org", true);
    // The pane is filled only after the contacts exist.
    w_->logic().ContactPane().Fill();
    auto* pane = child<QListWidget>(w_.get(), "lstContacts");
    QCOMPARE(pane->count(), 2);
    pane->item(0)->setSelected(true);
    pane->item(1)->setSelected(true);
    ui::TfrmNewMessage* c = open(TMainCmd::kSendMailToContacts);
    QVERIFY(c);
    // The addresses are joined with a comma and no space.
    QCOMPARE(child<QLineEdit>(c, "edtTo")->text(), QString("ann@example.org,ben@example.org"));
    // The subject gets the focus because To is already filled in.
    QCOMPARE(c->focusWidget(), child<QLineEdit>(c, "edtSubject"));
    dialogs_.answers = {MsgResult::kNo};
  }

  // Ctrl+Q pastes the clipboard quoted at the caret; the caret stays.
  void pasteQuotedByKey() {
    ui::TfrmNewMessage* c = open(TMainCmd::kNewMessage);
    QVERIFY(c);
    auto* body = child<QPlainTextEdit>(c, "memBody");
    body->setPlainText("top\nend");
    QTextCursor cur = body->textCursor();
    // Position 4 is the start of "end", just after "top\n".
    cur.setPosition(4);
    body->setTextCursor(cur);
    QApplication::clipboard()->setText("one\ntwo");
    c->activateWindow();
    body->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(c));
    QTest::keyClick(body, Qt::Key_Q, Qt::ControlModifier);
    // Each clipboard line goes in as its own line with ">" before it; the caret stays at 4, which
    // is now the start of ">one".
    QCOMPARE(body->toPlainText(), QString("top\n>one\n>two\nend"));
    QCOMPARE(body->textCursor().position(), 4);
    dialogs_.answers = {MsgResult::kNo};
  }
};

// Builds the QApplication and runs each private slot, with init before and cleanup after every
// one.
QTEST_MAIN(TestComposer)
#include "tst_composer.moc"
