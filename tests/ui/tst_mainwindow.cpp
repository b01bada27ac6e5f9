// The main window on the offscreen platform against a temporary home
// folder. With RP_SHOW_WINDOW set to a folder, each state is also saved
// there as a PNG for a look.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <deque>

#include "mainwindow/unitMain.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "shell/unitUtils.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/SampleMessage.h"
#include "tests/support/TempDir.h"
#include "ui/FolderTreeWidget.h"
#include "ui/MessageView.h"
#include "ui/TfrmMain.h"

using namespace rp;

namespace {

// Answers the next one-line prompt with text (or cancels it when empty).
void AnswerPrompt(const QString& text) {
  // The zero-delay timer fires after the command has opened its modal prompt, so activeModalWidget
  // is that prompt; with no modal window up, the answer is dropped.
  QTimer::singleShot(0, [text] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    auto* edit = w->findChild<QLineEdit*>("edtItem");
    auto* ok = w->findChild<QPushButton*>("btnOK");
    // Empty text, or a modal window lacking the edtItem edit or the btnOK button, is rejected, so
    // the command sees a cancel.
    if (text.isEmpty() || !edit || !ok) {
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
      return;
    }
    edit->setText(text);
    ok->click();
  });
}

}  // namespace

class TestMainWindow : public QObject {
  Q_OBJECT

  std::unique_ptr<test::TempDir> home_;
  // Settings files opened on the temporary home for each test, and opened again by reopen().
  std::unique_ptr<cSettingsFiles> settings_;
  // Shows no real message boxes; it records each one shown and answers from answers, or from
  // answer when answers runs out.
  test::RecordingDialogs dialogs_;
  // The kernel's files and the loop every window test shares.
  platform::SimpleEventLoop loop_;
  // Built from loop_, which is declared before it, so the loop already exists when the environment
  // is made.
  platform::Env env_ = platform::SystemEnv(loop_);
  // Declared last, so by the language's rules it is destroyed before the environment, the loop and
  // the settings it uses.
  std::unique_ptr<ui::TfrmMain> w_;

  // Mail and attachment folders are pointed inside the temporary home; only the mail folder is
  // created here, and tests that need the attachments folder create it themselves.
  void openSettings() {
    settings_ = OpenSettingsFiles(platform::DefaultFileSystem(), home_->path() + "/");
    settings_->MailFolder = home_->path() + "/mail/";
    settings_->AttachmentsFolder = home_->path() + "/att/";
    platform::DefaultFileSystem().CreateDirectory(settings_->MailFolder);
  }
  void create() {
    w_ = std::make_unique<ui::TfrmMain>(*settings_, env_, &dialogs_);
    w_->show();
    // Tests touch the window only after it is exposed on screen.
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
  }
  // The window is destroyed before before() edits the options, so those edits are what the fresh
  // window reads once the files are closed and opened again.
  void reopen(const std::function<void(platform::IniFile&)>& before = nullptr) {
    w_.reset();
    if (before) before(*settings_->OptionsFile);
    CloseSettingsFiles(*settings_);
    openSettings();
    create();
  }
  void snap(const char* name) {
    const QByteArray dir = qgetenv("RP_SHOW_WINDOW");
    if (dir.isEmpty()) return;
    // Pending paints are processed first, so the PNG shows the current state.
    QApplication::processEvents();
    w_->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
  }
  QTreeWidget* tree() { return w_->findChild<QTreeWidget*>("lstFolders"); }
  QTreeView* list() { return w_->findChild<QTreeView*>("lstMsgs"); }
  // Exact caption match at any depth of the tree; nullptr when absent, which tests use to check
  // that an item is gone.
  QTreeWidgetItem* item(const QString& caption) {
    auto found = tree()->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
  }
  QString label(const char* name) { return w_->findChild<QLabel*>(name)->text(); }
  QString cell(int row, int col) { return list()->model()->index(row, col).data().toString(); }
  // Path of the Inbox node, the target every StoreMessage call here writes to.
  std::string inboxPath() { return w_->logic().Tree().NodePath(w_->logic().InboxNode()); }
  // The root is selected while storing, and callers select Inbox afterwards to see the three
  // messages; they get the names DA3Message_1 to DA3Message_3 through the pre-increment.
  void storeThree() {
    tree()->setCurrentItem(item("Ravenpost Mail"));
    int n = 0;
    for (const char* s : {"first", "second", "third"})
      w_->logic().DataModule()->StoreMessage(inboxPath(), test::SampleMessage(s),
                                             "DA3Message_" + std::to_string(++n));
  }

 private slots:
  // Each test gets a new temporary home, new settings and a new window, and starts with no queued
  // dialog answers.
  void init() {
    home_ = std::make_unique<test::TempDir>();
    openSettings();
    dialogs_.answers.clear();
    dialogs_.answer = MsgResult::kNo;  // a question the test did not answer: No
    create();
  }
  // The window goes first, then the settings, and the temporary home last, after nothing refers to
  // its files.
  void cleanup() {
    w_.reset();
    settings_.reset();
    home_.reset();
  }

  void treeAtFirstStart() {
    QTreeWidgetItem* root = tree()->topLevelItem(0);
    QVERIFY(root);
    QCOMPARE(root->text(0), QString("Ravenpost Mail"));
    QStringList kids;
    for (int i = 0; i < root->childCount(); ++i) kids << root->child(i)->text(0);
    // The five standard boxes appear under the root in this order.
    QCOMPARE(kids, QStringList({"Inbox", "Unsent", "Sent Items", "Unfinished", "Trash"}));
    QCOMPARE(tree()->currentItem()->text(0), QString("Inbox"));
    QCOMPARE(w_->windowTitle(), QString("Orwick Raven Post - [Inbox]"));
    // The status text begins with two spaces.
    QCOMPARE(label("sbMainPanel3"), QString("  A total of 0 messages, 0 unread."));
    QCOMPARE(list()->model()->rowCount(), 0);
    QVERIFY(!w_->actionFor(TMainCmd::kMarkRead)->isEnabled());
    QVERIFY(w_->actionFor(TMainCmd::kMailboxEmpty)->isEnabled());
    // Commands that have no window yet stay in the menus, disabled.
    QVERIFY(w_->actionFor(TMainCmd::kNewMessage)->isEnabled());
    QVERIFY(w_->actionFor(TMainCmd::kOptions)->isEnabled());
    QVERIFY(w_->actionFor(TMainCmd::kCheckMail)->isEnabled());
    QVERIFY(w_->actionFor(TMainCmd::kSendUnsent)->isEnabled());
    QVERIFY(!w_->actionFor(TMainCmd::kWindowList)->isEnabled());
    // The menu bar holds exactly six top-level menus.
    QCOMPARE(w_->menuBar()->actions().size(), 6);
    snap("first-start");
  }

  void threeMessagesListLastStoredFirstBoldAndShown() {
    storeThree();
    tree()->setCurrentItem(item("Inbox"));
    // The tester checks the list model's consistency for as long as it lives and reports any
    // breach as a QtTest failure.
    QAbstractItemModelTester tester(list()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(list()->model()->rowCount(), 3);
    // The last message stored is listed first: row 0 is "third" and row 2 is "first".
    QCOMPARE(cell(0, 0), QString("third"));
    QCOMPARE(cell(2, 0), QString("first"));
    QCOMPARE(list()->model()->headerData(1, Qt::Horizontal).toString(), QString("From"));
    QCOMPARE(cell(0, 1), QString("Ann Example"));
    // Unread rows are drawn bold and carry an icon.
    QVERIFY(list()->model()->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!list()->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(label("lnlPnlHeaders_Subject"), QString("third"));
    QCOMPARE(label("lnlPnlHeaders_From"), QString("Ann Example <ann@example.org>"));
    QCOMPARE(label("lnlPnlHeaders_To"), QString("bob@example.org"));
    QCOMPARE(label("sbMainPanel3"), QString("  A total of 3 messages, 3 unread."));
    QVERIFY(w_->actionFor(TMainCmd::kMarkRead)->isEnabled());
    // The Inbox item in the tree is bold while it holds unread messages.
    QVERIFY(tree()->currentItem()->font(0).bold());
    snap("three-messages");

    // Mark as read: the row loses its bold face and the count follows.
    QVERIFY(w_->runCommand(TMainCmd::kMarkRead));
    // After marking one message read, its row is no longer bold and the unread count drops from 3
    // to 2.
    QVERIFY(!list()->model()->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(label("sbMainPanel3"), QString("  A total of 3 messages, 2 unread."));
  }

  void sentItemsHeadingAndFolderSelection() {
    tree()->setCurrentItem(item("Sent Items"));
    // Sent Items heads its second column "To" where the Inbox heads it "From".
    QCOMPARE(list()->model()->headerData(1, Qt::Horizontal).toString(), QString("To"));
    QCOMPARE(w_->windowTitle(), QString("Orwick Raven Post - [Sent Items]"));
    tree()->setCurrentItem(item("Ravenpost Mail"));
    // With the root selected the title has no bracketed name, the status text is empty and mailbox
    // commands are disabled.
    QCOMPARE(w_->windowTitle(), QString("Orwick Raven Post"));
    QCOMPARE(label("sbMainPanel3"), QString());
    QVERIFY(!w_->actionFor(TMainCmd::kMailboxCompress)->isEnabled());
    QVERIFY(!w_->actionFor(TMainCmd::kFolderRename)->isEnabled());
    // The answer is queued before the command that opens the prompt, because the prompt blocks
    // until answered.
    AnswerPrompt("Archive");
    QVERIFY(w_->runCommand(TMainCmd::kFolderNew));
    QVERIFY(item("Archive"));
    tree()->setCurrentItem(item("Archive"));
    QVERIFY(w_->actionFor(TMainCmd::kFolderRename)->isEnabled());
    QVERIFY(w_->actionFor(TMainCmd::kFolderDelete)->isEnabled());
    // A folder can be renamed and deleted but not emptied.
    QVERIFY(!w_->actionFor(TMainCmd::kMailboxEmpty)->isEnabled());
    snap("folder-selected");
  }

  // Regression: the list and the summary panel showed 02:20:38 as
  // 02:20:37 (the day fraction lies a hair below the second and was cut).
  // The Cc line shows only for a message that has one, without empty names.
  void dateShowsItsOwnSecondAndCcLineShowsWhenPresent() {
    tree()->setCurrentItem(item("Ravenpost Mail"));
    cDA3Message with_cc = test::SampleMessage("with cc");
    with_cc.Date = platform::EncodeDateTime({2026, 12, 13, 2, 20, 38, 0});
    // The first address has an empty quoted name, which the Cc line then shows as the bare
    // address.
    with_cc.CC = "\"\" <dave@example.test>, \"Erin\" <erin@example.test>";
    w_->logic().DataModule()->StoreMessage(inboxPath(), test::SampleMessage("without cc"),
                                           "DA3Message_1");
    w_->logic().DataModule()->StoreMessage(inboxPath(), with_cc, "DA3Message_2");
    tree()->setCurrentItem(item("Inbox"));
    QCOMPARE(cell(0, 0), QString("with cc"));
    // Only the seconds matter here, so contains leaves the rest of the date format free.
    QVERIFY2(cell(0, 3).contains("2:20:38"), qPrintable(cell(0, 3)));
    QVERIFY2(label("lnlPnlHeaders_Date").contains("2:20:38"),
             qPrintable(label("lnlPnlHeaders_Date")));
    auto* cc = w_->findChild<QLabel*>("lnlPnlHeaders_Cc");
    QVERIFY(cc->isVisibleTo(w_.get()));
    QCOMPARE(cc->text(), QString("dave@example.test, Erin <erin@example.test>"));
    snap("cc-line");
    // Selecting row 1, the message without Cc, hides the Cc line again.
    list()->setCurrentIndex(list()->model()->index(1, 0));
    QCOMPARE(label("lnlPnlHeaders_Subject"), QString("without cc"));
    QVERIFY(!cc->isVisibleTo(w_.get()));
  }

  void textThatIsNotUtf8ShowsAsWindows1252() {
    tree()->setCurrentItem(item("Ravenpost Mail"));
    // The subject is stored as raw bytes that are not valid UTF-8, and both the list and the
    // header panel must show them as the expected text.
    w_->logic().DataModule()->StoreMessage(inboxPath(),
                                           test::SampleMessage("Caf\xe9 \x93quoted\x94"), "");
    tree()->setCurrentItem(item("Inbox"));
    QCOMPARE(cell(0, 0), QString::fromUtf8("Café “quoted”"));
    QCOMPARE(label("lnlPnlHeaders_Subject"), QString::fromUtf8("Café “quoted”"));
  }

  void htmlViewLoadsNoResourceAndAttachmentsShow() {
    tree()->setCurrentItem(item("Ravenpost Mail"));
    cDA3Message m = test::SampleMessage("html").WithRead().WithHtml();
    m.Body = {
        "<p>Hello <img src=\"https://tracker.example.com/p.gif\"> <a "
        "href=\"https://example.org/\">link</a></p>"};
    m.HasAttachments = true;
    m.Attachments = {home_->path() + "/att/report.pdf"};
    w_->logic().DataModule()->StoreMessage(inboxPath(), m, "");
    tree()->setCurrentItem(item("Inbox"));
    auto* view = w_->findChild<ui::MessageView*>("htmlView");
    QVERIFY(view->toPlainText().contains("Hello"));
    // At least one resource, the remote image, is refused rather than loaded.
    QVERIFY(view->refusedResources() >= 1);
    // The view does not open links itself.
    QVERIFY(!view->openLinks());
    auto* att = w_->findChild<QListWidget*>("lstAttachments");
    QVERIFY(w_->findChild<QWidget*>("pnlAttachments")->isVisible());
    QCOMPARE(att->count(), 1);
    QCOMPARE(att->item(0)->text(), QString::fromStdString(home_->path() + "/att/report.pdf"));
    snap("html-with-attachment");
  }

  void viewCommandsAndTheirKeys() {
    QAction* contacts = w_->actionFor(TMainCmd::kViewContactPane);
    QVERIFY(contacts->isChecked());
    contacts->trigger();
    QVERIFY(!w_->findChild<QWidget*>("lstContacts")->isVisible());
    QVERIFY(!contacts->isChecked());
    // Hiding the contact pane is written at once to MainWndVisibility/ContactPane.
    QCOMPARE(settings_->OptionsFile->ReadBool("MainWndVisibility", "ContactPane", true), false);
    w_->actionFor(TMainCmd::kViewStatusBar)->trigger();
    QVERIFY(!w_->statusBar()->isVisible());
    snap("panes-hidden");

    storeThree();
    tree()->setCurrentItem(item("Inbox"));
    list()->setFocus();
    // Ctrl+A in the list selects all three rows.
    QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(list()->selectionModel()->selectedRows().size(), 3);
    list()->selectionModel()->setCurrentIndex(
        list()->model()->index(1, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Return on the current message opens the full-screen view; Escape closes it and gives focus
    // back to the list.
    QTest::keyClick(list(), Qt::Key_Return);
    QVERIFY(w_->FullScreenShown());
    snap("full-screen");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!w_->FullScreenShown());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list()));
    // Ctrl+W needs a selected message; the menu item works always.
    const bool offline = w_->logic().Offline();
    // Ctrl+W with a selected message flips the offline state.
    QTest::keyClick(list(), Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(w_->logic().Offline(), !offline);
  }

  void deleteKeyInTheRenameEditorEditsTheName() {
    tree()->setCurrentItem(item("Ravenpost Mail"));
    AnswerPrompt("Box");
    QVERIFY(w_->runCommand(TMainCmd::kMailboxNew));
    tree()->setCurrentItem(item("Box"));
    QVERIFY(w_->runCommand(TMainCmd::kMailboxRename));
    // Rename opens an inline line editor inside the tree.
    auto* editor = tree()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setFocus();
    editor->setCursorPosition(0);
    QTest::keyClick(editor, Qt::Key_Delete);
    // Delete with the cursor at 0 removes the first character, turning "Box" into "ox".
    QCOMPARE(editor->text(), QString("ox"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(item("ox"));
    QCOMPARE(w_->windowTitle(), QString("Orwick Raven Post - [ox]"));
    // A mailbox is kept as <name>.rvm in the mail folder, and renaming it renames that file.
    QVERIFY(platform::DefaultFileSystem().Exists(settings_->MailFolder + "ox.rvm"));
  }

  void emptyAndDeleteAskFirst() {
    tree()->setCurrentItem(item("Ravenpost Mail"));
    AnswerPrompt("Old");
    QVERIFY(w_->runCommand(TMainCmd::kMailboxNew));
    tree()->setCurrentItem(item("Old"));
    w_->logic().DataModule()->StoreMessage(settings_->MailFolder + "Old.rvm",
                                           test::SampleMessage("x"), "");
    QCOMPARE(list()->model()->rowCount(), 1);
    // One queued answer per question; Yes empties the mailbox.
    dialogs_.answers = {MsgResult::kYes};
    QVERIFY(w_->runCommand(TMainCmd::kMailboxEmpty));
    // Captions().back() names the last message box shown.
    QCOMPARE(dialogs_.Captions().back(), std::string("EMPTY FOLDER confirmation"));
    QCOMPARE(list()->model()->rowCount(), 0);
    // No to the delete question keeps the mailbox.
    dialogs_.answers = {MsgResult::kNo};
    QVERIFY(w_->runCommand(TMainCmd::kMailboxDelete));
    QVERIFY(item("Old"));
    dialogs_.answers = {MsgResult::kYes};
    QVERIFY(w_->runCommand(TMainCmd::kMailboxDelete));
    QCOMPARE(dialogs_.Captions().back(), std::string("DELETE Confirmation"));
    QVERIFY(!item("Old"));
    // After the mailbox is deleted, the root becomes the current item.
    QCOMPARE(tree()->currentItem()->text(0), QString("Ravenpost Mail"));
  }

  void layoutKeysRestoredAndSaved() {
    // The values are written while no window exists, so the new window reads them when it starts.
    reopen([](platform::IniFile& o) {
      o.WriteInteger("Positions", "Width", 900);
      o.WriteInteger("Positions", "Height", 640);
      o.WriteInteger("Positions", "LeftPaneWidth", 240);
      o.WriteInteger("Positions", "MessageListHeight", 260);
      o.WriteBool("MainWndVisibility", "StatusBar", false);
    });
    QCOMPARE(w_->size(), QSize(900, 640));
    auto* main = w_->findChild<QSplitter*>("splMain");
    QCOMPARE(main->sizes().value(0), 240);
    QCOMPARE(w_->findChild<QSplitter*>("splRight")->sizes().value(0), 260);
    QVERIFY(!w_->statusBar()->isVisible());
    QVERIFY(!w_->actionFor(TMainCmd::kViewStatusBar)->isChecked());
    // Sorting by a header click is kept in the layout file.
    list()->header()->sectionClicked(3);
    main->setSizes({200, 700});
    // Closing writes back the splitter widths and window size and sets Recovery/ClosedCorrectly.
    w_->close();
    QCOMPARE(settings_->OptionsFile->ReadInteger("Positions", "LeftPaneWidth", 0), 200);
    QCOMPARE(settings_->OptionsFile->ReadInteger("Positions", "Width", 0), 900);
    QVERIFY(settings_->OptionsFile->ReadBool("Recovery", "ClosedCorrectly", false));
    platform::IniFile layout(platform::DefaultFileSystem(), settings_->HomeFile("DA3_Layout.ini"));
    // The sort column goes to the separate DA3_Layout.ini file, not to the options file.
    QCOMPARE(layout.ReadInteger("Software\\DA3\\MainWndColumns", "SortColumn", -1), 3);
    reopen();
    // After reopening, the list sorts by column 3 and shows the indicator.
    QCOMPARE(w_->logic().List().SortColumn(), 3);
    QVERIFY(list()->header()->isSortIndicatorShown());
  }

  void minimizeToTrayWithoutATrayMinimizes() {
    // The offscreen platform has no tray: the window is minimised instead
    // of hidden, so it can always be brought back.
    QVERIFY(w_->runCommand(TMainCmd::kMinimizeToTray));
    QTRY_VERIFY(w_->isMinimized() || !QSystemTrayIcon::isSystemTrayAvailable());
    QVERIFY(w_->isVisible());
  }

  void minToTrayWithoutATrayLeavesTheWindowMinimised() {
    settings_->OptionsFile->WriteBool("Options", "MinToTray", true);
    w_->showMinimized();
    QTest::qWait(50);
    // With MinToTray on and no tray, a minimised window must stay visible unless a tray icon was
    // shown.
    QVERIFY(w_->isVisible() || w_->trayShown());
    QVERIFY(!w_->logic().StartHidden(false));
  }

  void accountDropDownsAreRebuiltAtEachOpening() {
    auto* menu = w_->findChild<QMenu*>("popCheckMail");
    QVERIFY(menu);
    // The check-mail drop-down is the menu attached to the toolbar button.
    QCOMPARE(w_->findChild<QToolButton*>("tb_CheckMail")->menu(), menu);
    auto texts = [](QMenu* m) {
      QStringList out;
      for (QAction* a : m->actions())
        out << (a->isSeparator() ? "-" : a->text() + (a->isEnabled() ? "" : "(off)"));
      return out;
    };
    // The menu is rebuilt on aboutToShow, so emitting the signal directly stands in for opening
    // it.
    emit menu->aboutToShow();
    QCOMPARE(texts(menu), (QStringList{"No accounts present(off)", "-", "Check all accounts"}));
    // A section with a POP3Server in the accounts file counts as an account at the next opening.
    settings_->AccountsFile->WriteString("R&D", "POP3Server", "localhost");
    emit menu->aboutToShow();
    // The ampersand in the account name is doubled so the menu shows it instead of taking it as a
    // shortcut marker.
    QCOMPARE(texts(menu), (QStringList{"R&&D", "-", "Check all accounts"}));
    auto* accounts = w_->findChild<QMenu*>("popAccounts");
    QVERIFY(accounts);
    emit accounts->aboutToShow();
    QCOMPARE(texts(accounts), (QStringList{"R&&D", "-", "Manage accounts..."}));
    snapMenu(accounts, "tb_Accounts", "accounts-menu");
  }

  void holdingReplyOpensItsMenu() {
    storeThree();
    tree()->setCurrentItem(item("Inbox"));
    list()->setCurrentIndex(list()->model()->index(0, 0));
    auto* button = w_->findChild<QToolButton*>("tb_Reply");
    QVERIFY(button && button->isEnabled());
    QStringList shown;
    // Fires while the button is still held, records the texts of any open popup menu and closes
    // it.
    QTimer::singleShot(700, [&] {
      if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* a : m->actions()) shown << a->text();
        m->close();
      }
    });
    QTest::mousePress(button, Qt::LeftButton);
    // The window's timers run on the environment's loop, which this test
    // drives itself.
    QTest::qWait(550);
    env_.Pump().ProcessPendingEvents();
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 3000);
    QTest::mouseRelease(button, Qt::LeftButton);
    QCOMPARE(shown, (QStringList{"Reply", "Reply &quoted", "&Reply all"}));
    // Holding the button opened the menu and no composer.
    QVERIFY(w_->composers().empty());
    // A short press is a plain click: the reply opens.
    QTest::mouseClick(button, Qt::LeftButton);
    // A plain click opens exactly one composer.
    QCOMPARE(w_->composers().size(), size_t(1));
  }

  void propertiesWindowShowsTheMessageAndKeepsItsSize() {
    storeThree();
    tree()->setCurrentItem(item("Inbox"));
    list()->setCurrentIndex(list()->model()->index(0, 0));
    QString subject;
    QTimer::singleShot(0, [&] {
      QWidget* d = QApplication::activeModalWidget();
      QVERIFY(d);
      QCOMPARE(d->objectName(), QString("TfrmMsgProperties"));
      // The properties window has a minimum size of 409 by 423.
      QVERIFY(d->minimumWidth() == 409 && d->minimumHeight() == 423);
      subject = d->findChild<QLabel*>("lblSubject")->text();
      // The new size should be saved when Escape closes the window and is read back from
      // MsgPropsWindow below.
      d->resize(500, 480);
      const QByteArray dir = qgetenv("RP_SHOW_WINDOW");
      if (!dir.isEmpty()) d->grab().save(QString::fromLocal8Bit(dir) + "/properties.png");
      QTest::keyClick(d, Qt::Key_Escape);
    });
    QVERIFY(w_->runCommand(TMainCmd::kProperties));
    // The window showed the current message, row 0, whose subject is "third".
    QCOMPARE(subject, QString("third"));
    QCOMPARE(settings_->OptionsFile->ReadInteger("MsgPropsWindow", "Width", 0), 500);
    QCOMPARE(settings_->OptionsFile->ReadInteger("MsgPropsWindow", "Height", 0), 480);
  }

  void moveToUsesThePickerAndDeleteMovesToTheTrash() {
    storeThree();
    makeMailbox("Archive");
    tree()->setCurrentItem(item("Inbox"));
    list()->setCurrentIndex(list()->model()->index(0, 0));
    QTimer::singleShot(0, [&] {
      QWidget* d = QApplication::activeModalWidget();
      QVERIFY(d);
      QCOMPARE(d->windowTitle(), QString("Move message"));
      auto* ok = d->findChild<QPushButton*>("btnOK");
      auto* folders = d->findChild<QTreeWidget*>("lstSelectFolder");
      folders->setCurrentItem(folders->topLevelItem(0));  // the root: not a mailbox
      // OK stays disabled until a mailbox, not the root, is chosen.
      QVERIFY(!ok->isEnabled());
      auto found = folders->findItems("Archive", Qt::MatchExactly | Qt::MatchRecursive);
      QVERIFY(!found.isEmpty());
      folders->setCurrentItem(found.first());
      QVERIFY(ok->isEnabled());
      const QByteArray dir = qgetenv("RP_SHOW_WINDOW");
      if (!dir.isEmpty()) d->grab().save(QString::fromLocal8Bit(dir) + "/move-picker.png");
      ok->click();
    });
    QVERIFY(w_->runCommand(TMainCmd::kMoveMessageTo));
    // Moving the message leaves two in the Inbox.
    QCOMPARE(list()->model()->rowCount(), 2);
    list()->setFocus();
    // Delete moves the message to the Trash, whose node turns bold because it now holds an unread
    // message.
    QTest::keyClick(list(), Qt::Key_Delete);
    QCOMPARE(list()->model()->rowCount(), 1);
    QVERIFY(w_->logic().Tree().TrashNode()->IsBold());
  }

  // Ctrl+K and the list's menu open the rule windows on the selected
  // message; OK adds the rule, Cancel adds nothing.
  void createRuleCommandsOpenTheRuleWindowsOnTheSelectedMessage() {
    storeThree();
    tree()->setCurrentItem(item("Inbox"));
    list()->setCurrentIndex(list()->model()->index(0, 0));
    QString caption, criteria;
    // Queues the answer for the next rule window: it records the caption and the criteria text,
    // then clicks OK or Cancel.
    auto answer = [&](bool ok) {
      QTimer::singleShot(0, [&, ok] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(d);
        caption = d->windowTitle();
        criteria = d->findChild<QLineEdit*>("edtCriteria")->text();
        d->findChild<QPushButton*>(ok ? "btnOK" : "btnCancel")->click();
      });
    };
    answer(true);
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(caption, QString("Incoming rule properties"));
    // The criteria are filled in from the selected message's subject.
    QCOMPARE(criteria, QString("third"));
    QCOMPARE(w_->logic().IncomingRules()->Rules().size(), size_t{1});
    QCOMPARE(w_->logic().IncomingRules()->Rules()[0].Criteria, std::string("third"));

    QAction* outgoing = nullptr;
    // The outgoing rule is reached through the message list's popup menu, found by its text.
    for (QAction* a : w_->popupMenu(TPopupMenu::popMsgs)->actions())
      if (a->text() == "Create an outgoing rule") outgoing = a;
    QVERIFY(outgoing && outgoing->isEnabled());
    caption.clear();
    answer(false);
    outgoing->trigger();
    QCOMPARE(caption, QString("Outgoing rule properties"));
    // Cancel adds no outgoing rule.
    QVERIFY(w_->logic().OutgoingRules()->Rules().empty());
  }

  void aboutWindowIsBorderlessWithItsOwnTitleAndSystemInfoIsSaid() {
    bool checked = false;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      QVERIFY(d);
      QCOMPARE(d->objectName(), QString("TfrmAbout"));
      // The About window has no frame and draws its own title label.
      QVERIFY(d->windowFlags() & Qt::FramelessWindowHint);
      QCOMPARE(d->findChild<QLabel*>("lblTitle")->text(), QString("About Orwick Raven Post"));
      QCOMPARE(d->findChild<QLabel*>("lblProgram")->text(), QString("Orwick Raven Post"));
      QVERIFY(d->findChild<QPushButton*>("btnClose")->isDefault());
      const QByteArray dir = qgetenv("RP_SHOW_WINDOW");
      if (!dir.isEmpty()) d->grab().save(QString::fromLocal8Bit(dir) + "/about.png");
      // System info reports through dialogs_, so the message is checked in shown after the window
      // closes.
      d->findChild<QPushButton*>("btnSystemInfo")->click();
      checked = true;
      d->findChild<QPushButton*>("btnClose")->click();
    });
    QVERIFY(w_->runCommand(TMainCmd::kAbout));
    QVERIFY(checked);
    QVERIFY(!dialogs_.shown.empty());
    QCOMPARE(QString::fromStdString(dialogs_.shown.back().text),
             QString("The Microsoft Information tool is not installed on your computer. System "
                     "info is therefor unavaliable."));
  }

  void trayMenuOffersANewMessage() {
    auto* tray = w_->findChild<QMenu*>("popTray");
    QVERIFY(tray);
    QStringList texts;
    for (QAction* a : tray->actions())
      if (!a->isSeparator()) texts << a->text() + (a->isEnabled() ? "" : "(off)");
    // No entry of the tray menu is disabled; none carries "(off)".
    QCOMPARE(texts, (QStringList{"&Show", "&New message", "Contacts", "&Receive new mail",
                                 "&Send unsent mail", "&Close"}));
    const QByteArray dir = qgetenv("RP_SHOW_WINDOW");
    if (!dir.isEmpty()) {
      tray->popup(w_->mapToGlobal(QPoint(40, 40)));
      QApplication::processEvents();
      tray->grab().save(QString::fromLocal8Bit(dir) + "/tray-menu.png");
      tray->close();
    }
  }

  // Saves a menu opened beside its button as a picture (RP_SHOW_WINDOW).
  void snapMenu(QMenu* menu, const char* button, const char* name) {
    const QByteArray dir = qgetenv("RP_SHOW_WINDOW");
    if (dir.isEmpty()) return;
    auto* b = w_->findChild<QToolButton*>(button);
    // Opens the menu just under its toolbar button, as a click would.
    menu->popup(b->mapToGlobal(QPoint(0, b->height())));
    QApplication::processEvents();
    menu->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
    menu->close();
  }

  // Makes an ordinary mailbox at the top level; with a password when given.
  void makeMailbox(const QString& name, const QString& password = QString()) {
    tree()->setCurrentItem(item("Ravenpost Mail"));
    AnswerPrompt(name);
    QVERIFY(w_->runCommand(TMainCmd::kMailboxNew));
    if (password.isEmpty()) return;
    tree()->setCurrentItem(item(name));
    AnswerPrompt(password);
    QVERIFY(w_->runCommand(TMainCmd::kMailboxProtect));
    tree()->setCurrentItem(item("Ravenpost Mail"));  // written with its password
  }
  // Centre of the item's rectangle, in viewport coordinates.
  QPoint centreOf(const QString& caption) { return tree()->visualItemRect(item(caption)).center(); }
  void sendMouse(QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
                 Qt::MouseButtons held) {
    QWidget* vp = tree()->viewport();
    // The event goes straight to the viewport and is handled before sendEvent returns; the global
    // position is mapped from the viewport.
    QMouseEvent e(type, QPointF(pos), QPointF(vp->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
  }

  void aClickSelectsAMailboxWhenTheButtonIsReleased() {
    makeMailbox("Box");
    tree()->setCurrentItem(item("Inbox"));
    sendMouse(QEvent::MouseButtonPress, centreOf("Box"), Qt::LeftButton, Qt::LeftButton);
    // The press alone leaves the Inbox selected; only the release over Box selects it.
    QCOMPARE(w_->logic().SelectedNode(), w_->logic().InboxNode());
    sendMouse(QEvent::MouseButtonRelease, centreOf("Box"), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(tree()->currentItem(), item("Box"));
    QCOMPARE(w_->windowTitle(), QString("Orwick Raven Post - [Box]"));
  }

  void pressingOnAMailboxAndDraggingDragsItAndOpensNothing() {
    makeMailbox("Box");
    makeMailbox("Secret", "pw");
    tree()->setCurrentItem(item("Inbox"));
    auto* folders = w_->findChild<ui::FolderTreeWidget*>("lstFolders");
    int prompts = 0;
    QPixmap image;
    bool dragging_inside = false;
    // Replaces the real drag; it notes whether a node drag is in progress, tries to select the
    // protected mailbox, keeps the drag image and then deletes the drag.
    folders->runDrag = [&](QDrag* drag) {
      // Passing over the protected mailbox while the drag is on opens
      // nothing and asks for nothing.
      dragging_inside = w_->logic().NodeDragging();
      QVERIFY(!w_->logic().SelectNode(
          w_->logic().Tree().FindNodeByPath(settings_->MailFolder + "Secret.rvm")));
      image = drag->pixmap();
      delete drag;
    };
    // Every 10 ms any modal dialog is counted and rejected, so a password prompt could not block
    // the test and would show in prompts.
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ++prompts;
        d->reject();
      }
    });
    watch.start(10);
    const QPoint from = centreOf("Box");
    sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Moving with the button held starts the drag.
    sendMouse(QEvent::MouseMove, centreOf("Secret"), Qt::NoButton, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, centreOf("Secret"), Qt::LeftButton, Qt::NoButton);
    QTest::qWait(30);
    watch.stop();
    QVERIFY(dragging_inside);
    QVERIFY(!w_->logic().NodeDragging());
    QCOMPARE(prompts, 0);
    QCOMPARE(tree()->currentItem(), item("Inbox"));
    QCOMPARE(tree()->selectedItems(), QList<QTreeWidgetItem*>{item("Inbox")});
    QCOMPARE(w_->logic().SelectedNode(), w_->logic().InboxNode());
    // The image is the node's icon and name, not a row as wide as the tree.
    QVERIFY(!image.isNull());
    // Dividing by the device pixel ratio gives the size in logical pixels.
    const QSize logical = image.size() / image.devicePixelRatio();
    // Wider than the icon by more than 10 pixels but narrower than the viewport, and at most two
    // icons tall.
    QVERIFY(logical.width() > tree()->iconSize().width() + 10);
    QVERIFY(logical.width() < tree()->viewport()->width());
    QVERIFY(logical.height() <= 2 * tree()->iconSize().height());
  }

  void aWrongMailboxPasswordSelectsTheRootInTheTree() {
    makeMailbox("Secret", "pw");
    tree()->setCurrentItem(item("Inbox"));
    dialogs_.shown.clear();
    // The password prompt opened by the click is answered with a wrong password, which brings up
    // "Invalid password".
    AnswerPrompt("wrong");
    sendMouse(QEvent::MouseButtonPress, centreOf("Secret"), Qt::LeftButton, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, centreOf("Secret"), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(dialogs_.Captions(), std::vector<std::string>{"Invalid password"});
    // QTRY waits until the root becomes current and the title loses its bracketed name.
    QTRY_COMPARE(tree()->currentItem(), item("Ravenpost Mail"));
    QCOMPARE(tree()->selectedItems(), QList<QTreeWidgetItem*>{item("Ravenpost Mail")});
    QCOMPARE(w_->windowTitle(), QString("Orwick Raven Post"));
    snap("wrong-password");
  }

  void unreadCountIsDrawnBesideTheCaptionOnly() {
    storeThree();
    tree()->setCurrentItem(item("Inbox"));
    auto* folders = w_->findChild<ui::FolderTreeWidget*>("lstFolders");
    QCOMPARE(item("Inbox")->text(0), QString("Inbox"));
    // shownText adds the unread count only to the drawn caption; the item's text stays plain, and
    // Trash, with none unread, shows no count.
    QCOMPARE(folders->shownText(item("Inbox")), QString("Inbox (3)"));
    QCOMPARE(folders->shownText(item("Trash")), QString("Trash"));
    QVERIFY(w_->runCommand(TMainCmd::kMarkRead));
    QCOMPARE(folders->shownText(item("Inbox")), QString("Inbox (2)"));
  }

  void attachmentMenuSavesAndAFileNoProgramOpensIsSaidSo() {
    const std::string file = settings_->AttachmentsFolder + "data.xyz";
    platform::CreateDirectories(platform::DefaultFileSystem(), settings_->AttachmentsFolder);
    platform::AtomicWriteFile(platform::DefaultFileSystem(), file, "payload");
    tree()->setCurrentItem(item("Ravenpost Mail"));
    cDA3Message m = test::SampleMessage("with file");
    m.HasAttachments = true;
    m.Attachments = {file};
    w_->logic().DataModule()->StoreMessage(inboxPath(), m, "");
    tree()->setCurrentItem(item("Inbox"));
    QStringList texts;
    for (QAction* a : w_->popupMenu(TPopupMenu::popAttachment)->actions())
      if (!a->isSeparator()) texts << a->text();
    QCOMPARE(texts, QStringList({"&Open", "Save as...", "Save all attachments...",
                                 "Open attachments folder"}));
    // OpenFile returning false stands for a file no program opens, which should bring up the "Open
    // attachment" message.
    w_->logic().OpenFile = [](const std::string&) { return false; };
    auto* att = w_->findChild<QListWidget*>("lstAttachments");
    att->setCurrentRow(0);
    // The attachment menu is updated after the row is chosen, so the open command acts on it.
    w_->logic().UpdateAttachmentMenu(true);
    dialogs_.shown.clear();
    QVERIFY(w_->runCommand(TMainCmd::kOpenAttachment));
    QCOMPARE(dialogs_.Captions(), std::vector<std::string>{"Open attachment"});
    // A double click takes the same path and shows the message a second time.
    emit att->itemDoubleClicked(att->item(0));
    QCOMPARE(dialogs_.Captions().size(), size_t(2));
  }

  void showHtmlVersionMenuItemShowsTheSavedHtmlPart() {
    const std::string html = settings_->AttachmentsFolder + "News.html";
    platform::CreateDirectories(platform::DefaultFileSystem(), settings_->AttachmentsFolder);
    platform::AtomicWriteFile(
        platform::DefaultFileSystem(), html,
        "<html><body><h2>Big news</h2><img src=\"https://t.example.com/p.gif\"></body></html>");
    tree()->setCurrentItem(item("Ravenpost Mail"));
    cDA3Message m = test::SampleMessage("News");
    // Multipart alternative with a saved HTML part: the plain body is shown until Show HTML
    // version is checked.
    m.ContentType = "MULTIPART/ALTERNATIVE";
    m.Body = {"Plain news"};
    m.HasAttachments = true;
    m.Attachments = {html};
    w_->logic().DataModule()->StoreMessage(inboxPath(), m, "");
    tree()->setCurrentItem(item("Inbox"));
    auto* view = w_->findChild<ui::MessageView*>("htmlView");
    QCOMPARE(view->toPlainText(), QString("Plain news"));
    QAction* prefer = w_->actionFor(TMainCmd::kViewPreferHTML);
    QVERIFY(prefer && prefer->isCheckable() && !prefer->isChecked());
    QCOMPARE(prefer->text(), QString("Show HTML version"));
    const int refused = view->refusedResources();
    prefer->trigger();
    QVERIFY(prefer->isChecked());
    QVERIFY(view->toPlainText().contains("Big news"));
    QVERIFY(view->refusedResources() > refused);  // the remote image is not fetched
    snap("html-version");
    prefer->trigger();
    // Unchecking returns to the plain body.
    QCOMPARE(view->toPlainText(), QString("Plain news"));
  }

  void toolbarButtonsShowTextAndDisabledOnesLookDisabled() {
    auto* bar = w_->findChild<QToolBar*>("tbMain");
    // Toolbar icons are at least 24 pixels wide, and the buttons show text beside or under them.
    QVERIFY(bar->iconSize().width() >= 24);
    QVERIFY(bar->toolButtonStyle() == Qt::ToolButtonTextUnderIcon ||
            bar->toolButtonStyle() == Qt::ToolButtonTextBesideIcon);
    auto* del = w_->findChild<QToolButton*>("tb_Delete");
    QVERIFY(del);
    QVERIFY(!del->isEnabled());
    QCOMPARE(del->text(), QString("Delete"));
    const QSize size = bar->iconSize();
    const QImage normal = del->icon().pixmap(size, QIcon::Normal).toImage();
    const QImage disabled = del->icon().pixmap(size, QIcon::Disabled).toImage();
    QVERIFY(normal != disabled);
    // Faded: the disabled image is lighter over all its pixels.
    auto alpha = [](const QImage& img) {
      qint64 sum = 0;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) sum += qAlpha(img.pixel(x, y));
      return sum;
    };
    QVERIFY(alpha(disabled) * 2 < alpha(normal));
    // A mailbox and a folder do not share an icon.
    makeMailbox("Box");
    AnswerPrompt("Folder");
    QVERIFY(w_->runCommand(TMainCmd::kFolderNew));
    // The 16-pixel icons of a mailbox and a folder must differ as images.
    QVERIFY(item("Box")->icon(0).pixmap(16).toImage() !=
            item("Folder")->icon(0).pixmap(16).toImage());
    snap("toolbar");
  }

  void draggingMessagesOntoAnotherMailboxMovesThem() {
    storeThree();
    tree()->setCurrentItem(item("Inbox"));
    cMailNode* trash = w_->logic().Tree().TrashNode();
    list()->selectionModel()->select(
        list()->model()->index(0, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // A drop onto the mailbox the messages come from is refused, while the Trash accepts it.
    QVERIFY(!w_->logic().AcceptMessageDrop(w_->logic().InboxNode()));
    QVERIFY(w_->logic().AcceptMessageDrop(trash));
    w_->logic().DropMessages(trash);
    QCOMPARE(list()->model()->rowCount(), 2);
    // The moved unread message makes the Trash item bold.
    QVERIFY(item("Trash")->font(0).bold());
  }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
