// The address book window, its dialogs and the contact pane of the main
// window. With RP_SHOW_WINDOW set to a folder, each window is also saved
// there as a PNG for a look at its layout.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>
#include <deque>

#include "addressbook/unitContactsSupport.h"
#include "platform/MemFileSystem.h"
#include "tests/support/TempDir.h"
#include "ui/AddressCompletion.h"
#include "ui/QtPlatform.h"
#include "ui/TfrmAddressBook.h"
#include "ui/TfrmContactProperties.h"
#include "ui/TfrmInsertFromAddrBook.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmNewContact.h"

using namespace rp;
using namespace rp::ui;

namespace {

// Records every message box as caption|text in boxes and answers each with the next queued result
// from answers. Once the queue is empty it answers kNo, so a test that queues nothing declines
// every question it is asked.
class RecordingDialogs : public IDialogs {
 public:
  MsgResult MessageBox(const std::string& caption, const std::string& text, MsgIcon,
                       MsgButtons) override {
    boxes.append(QString::fromStdString(caption + "|" + text));
    if (answers.empty()) return MsgResult::kNo;
    MsgResult r = answers.front();
    answers.pop_front();
    return r;
  }
  QStringList boxes;
  std::deque<MsgResult> answers;
};

// Looks a control up by object name among all descendants of w. The whole run aborts through
// qFatal when it is absent, so callers never get null back.
template <class T>
T* Find(QObject* w, const char* name) {
  T* c = w->findChild<T*>(name);
  if (!c) qFatal("control %s not found", name);
  return c;
}

// Acts only when RP_SHOW_WINDOW is set and non-empty. It then shows the widget and waits 200 ms so
// layout and painting settle before it writes name.png into that folder.
void MaybeSave(QWidget* w, const char* name) {
  const QByteArray dir = qgetenv("RP_SHOW_WINDOW");
  if (dir.isEmpty()) return;
  w->show();
  QTest::qWait(200);
  w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// Every contact built here shares the same home address, country and phone. The memo panes read
// these back, for example "12 Harbour Road\nIreland" for the home pane. The page argument defaults
// to empty, which leaves the contact without a home page.
void Add(platform::IniFile& f, const char* name, const char* email, const char* page = "") {
  cContact c;
  c.Name = name;
  c.Email = email;
  c.HomePage = page;
  c.HomeAddress = "12 Harbour Road";
  c.HomeCountry = "Ireland";
  c.HomePhone = "+353 1 555 0101";
  AddContact(f, c);
}

// Column texts of the top-level rows in display order, so the result reflects any sorting the tree
// currently applies.
QStringList Column(QTreeWidget* t, int col = 0) {
  QStringList out;
  for (int i = 0; i < t->topLevelItemCount(); ++i) out << t->topLevelItem(i)->text(col);
  return out;
}

// Searches only top-level rows in column 0 with an exact, case-sensitive match and returns the
// first hit, or null when nothing matches.
QTreeWidgetItem* Row(QTreeWidget* t, const QString& text) {
  auto found = t->findItems(text, Qt::MatchExactly);
  return found.isEmpty() ? nullptr : found.first();
}

// The stage at which DragOnto stopped: enter refused, move refused, drop not accepted, or dropped.
enum class DragOutcome { kRefusedAtEntry, kRefusedOver, kNotDropped, kDropped };

// Drags data over item of tree and lets it go there, through the tree's own
// drag and drop handling, as the desktop does while the user drags.
DragOutcome DragOnto(QTreeWidget* tree, QTreeWidgetItem* item, const QMimeData* data) {
  // All three events aim at the centre of the item's rectangle in viewport coordinates, so the
  // tree resolves the same target item at every stage.
  const QPoint at = tree->visualItemRect(item).center();
  const Qt::DropActions offered = Qt::MoveAction | Qt::CopyAction;
  QDragEnterEvent enter(at, offered, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &enter);
  // A refused enter means the tree rejects the data itself, before any target item is considered.
  if (!enter.isAccepted()) return DragOutcome::kRefusedAtEntry;
  QDragMoveEvent move(at, offered, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &move);
  // The enter was accepted but the item under the cursor refused the move. The leave event ends
  // the drag so the tree drops its drag state, as it would when the cursor leaves.
  if (!move.isAccepted()) {
    QDragLeaveEvent leave;
    QApplication::sendEvent(tree->viewport(), &leave);
    return DragOutcome::kRefusedOver;
  }
  // The drop is sent only after both checks passed, and its acceptance tells whether the tree
  // handled it.
  QDropEvent drop(QPointF(at), offered, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &drop);
  return drop.isAccepted() ? DragOutcome::kDropped : DragOutcome::kNotDropped;
}

}  // namespace

// Exercises the address book window and its dialogs against an in-memory file system that init
// rebuilds before every test. Each test therefore starts from the same contacts and groups,
// whatever the previous one changed.
class TestAddressBook : public QObject {
  Q_OBJECT

  std::unique_ptr<platform::MemFileSystem> fs_;
  // Declared before w_, so the language destroys the window before the settings and the recorder
  // it was built from.
  std::unique_ptr<cSettingsFiles> s_;
  RecordingDialogs dialogs_;
  std::unique_ptr<TfrmAddressBook> w_;
  // Each mail request the window raises through RequestMail, in the order raised; init empties it.
  std::vector<cContactMailRequest> mail_;

  // WA_DeleteOnClose is turned off so close() only hides the window and w_ stays its sole owner;
  // otherwise w_ would later delete a window Qt already deleted. Reselecting the current group
  // loads its contacts, and CommandsChanged brings the actions up to date before a test reads
  // them.
  void open() {
    w_.reset(new TfrmAddressBook(*s_, dialogs_));
    w_->setAttribute(Qt::WA_DeleteOnClose, false);
    w_->logic().RequestMail = [this](const cContactMailRequest& r) { mail_.push_back(r); };
    w_->logic().SelectGroup(w_->logic().CurrentGroup());
    w_->CommandsChanged();
  }
  QTreeWidget* groups() { return Find<QTreeWidget>(w_.get(), "lstGroups"); }
  QTreeWidget* contacts() { return Find<QTreeWidget>(w_.get(), "lstGroupContacts"); }
  // Processing events after the change lets the window react to the new current group before the
  // test reads anything. An unknown caption makes Row return null, which clears the current item
  // instead.
  void selectGroup(const QString& caption) {
    groups()->setCurrentItem(Row(groups(), caption));
    QApplication::processEvents();
  }

 private slots:
  // Builds /home and /home/Contacts and opens settings there. It puts two contacts in the main
  // file, one with a home page, and creates the groups "work" and an empty "Family". "work" gets
  // three contacts, and the second of these has an empty address.
  void init() {
    fs_ = std::make_unique<platform::MemFileSystem>();
    fs_->CreateDirectory("/home");
    fs_->CreateDirectory("/home/Contacts");
    s_ = OpenSettingsFiles(*fs_, "/home/");
    s_->ContactsFolder = "/home/Contacts/";
    Add(*s_->ContactsFile, "Aoife Byrne", "aoife@example.ie", "https://aoife.example.ie");
    Add(*s_->ContactsFile, "Ben Okafor", "ben@example.org");
    CreateGroup(*s_, "work");
    CreateGroup(*s_, "Family");
    cGroupFile work(*s_, "work");
    Add(work.File(), "Carla Ruiz", "carla@work.example");
    Add(work.File(), "Dmitri Ivanov", "");
    Add(work.File(), "Emma Stone", "emma@work.example");
    // A fresh recorder drops boxes and answers left over from the previous test.
    dialogs_ = RecordingDialogs();
    mail_.clear();
    open();
  }
  void cleanup() { w_.reset(); }

  // The main group is listed ahead of the other groups. The first contact starts selected, and its
  // home address and phone fill the two memo panes.
  void opensOnContactsWithGroupsSortedAndControlsNamed() {
    QCOMPARE(w_->windowTitle(), QString("Orwick Raven Post - Address Book"));
    QCOMPARE(Column(groups()), (QStringList{"Contacts", "Family", "work"}));
    QCOMPARE(Column(contacts()), (QStringList{"Aoife Byrne", "Ben Okafor"}));
    QCOMPARE(contacts()->headerItem()->text(1), QString("E-Mail"));
    QVERIFY(contacts()->topLevelItem(0)->isSelected());
    QCOMPARE(Find<QPlainTextEdit>(w_.get(), "memHome")->toPlainText(),
             QString("12 Harbour Road\nIreland"));
    QCOMPARE(Find<QPlainTextEdit>(w_.get(), "memContacting")->toPlainText(),
             QString("(Home Phone)  +353 1 555 0101"));
    // The main group can neither get a new name nor be deleted.
    QVERIFY(!w_->action("mnuGroup_Rename")->isEnabled());
    QVERIFY(!w_->action("mnuGroup_Delete")->isEnabled());
    // In-place editing matches the disabled rename action: row 0, the main group, cannot be
    // edited, while row 1 can.
    QVERIFY(!(groups()->topLevelItem(0)->flags() & Qt::ItemIsEditable));
    QVERIFY(groups()->topLevelItem(1)->flags() & Qt::ItemIsEditable);
    MaybeSave(w_.get(), "abook-window");
  }

  // Column widths, order and sort state survive closing and reopening the window. A layout file
  // with damaged values falls back to the designed widths, the natural order and no sorting,
  // leaving the rows in file order.
  void columnsComeBackAfterARestartAndDamageFallsBack() {
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    QHeaderView* h = contacts()->header();
    const int designed_name = h->sectionSize(0);
    const int designed_email = h->sectionSize(1);
    h->resizeSection(0, 140);
    h->resizeSection(1, 260);
    h->moveSection(0, 1);  // "E-Mail", "Name", "Home Page"
    // A click on the "E-Mail" header sorts by it.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(1) + 20, h->height() / 2));
    QVERIFY(contacts()->isSortingEnabled());
    QCOMPARE(h->sortIndicatorSection(), 1);
    // The direction the click chose is recorded, not assumed, and must come back unchanged.
    const Qt::SortOrder order = h->sortIndicatorOrder();
    const QStringList rows = Column(contacts());
    // Close only hides the window. The state restored after open() below is what this close left
    // in the layout file.
    w_->close();

    open();
    h = contacts()->header();
    QCOMPARE(h->sectionSize(0), 140);
    QCOMPARE(h->sectionSize(1), 260);
    // logicalIndex takes a visual position: visual 0 now shows logical 1 (E-Mail) and visual 1
    // shows logical 0 (Name), the swap made by moveSection above.
    QCOMPARE(h->logicalIndex(0), 1);
    QCOMPARE(h->logicalIndex(1), 0);
    QVERIFY(contacts()->isSortingEnabled());
    QCOMPARE(h->sortIndicatorSection(), 1);
    QCOMPARE(h->sortIndicatorOrder(), order);
    QCOMPARE(Column(contacts()), rows);
    // The window is destroyed before the layout file is replaced, so the next open reads exactly
    // the content written below.
    w_.reset();

    // Every value is unusable. The widths are not numbers or are negative, the order names column
    // 2 twice, and the sort column lies beyond the three columns.
    fs_->PutFile("/home/DA3_Layout.ini",
                 "[RV_AB_LSTVIEW]\r\nWidths=wide,-4,x\r\nOrder=2,2\r\nSortColumn=9\r\n");
    open();
    h = contacts()->header();
    QCOMPARE(h->sectionSize(0), designed_name);
    QCOMPARE(h->sectionSize(1), designed_email);
    QCOMPARE(h->logicalIndex(0), 0);
    QVERIFY(!contacts()->isSortingEnabled());
    QCOMPARE(Column(contacts()), (QStringList{"Aoife Byrne", "Ben Okafor"}));  // file order
  }

  // The picker keeps the first column width of each of its two lists separately. 150 is the width
  // with no saved layout, and a rejected picker still stores the widths.
  void pickerListsKeepTheirColumns() {
    {
      TfrmInsertFromAddrBook picker(*s_);
      QCOMPARE(Find<QTreeWidget>(&picker, "lstTop")->header()->sectionSize(0), 150);
      Find<QTreeWidget>(&picker, "lstTop")->header()->resizeSection(0, 111);
      Find<QTreeWidget>(&picker, "lstBottom")->header()->resizeSection(0, 222);
      picker.reject();
    }
    // A new picker on the same settings reads both widths back, 111 and 222.
    TfrmInsertFromAddrBook again(*s_);
    QCOMPARE(Find<QTreeWidget>(&again, "lstTop")->header()->sectionSize(0), 111);
    QCOMPARE(Find<QTreeWidget>(&again, "lstBottom")->header()->sectionSize(0), 222);
  }

  // A zero-delay timer fires inside the modal loop that trigger() enters. It records the class of
  // the active modal widget and closes it so trigger() can return. shown stays empty if no modal
  // window appeared.
  void aboutShowsTheProgramsAboutWindow() {
    QString shown;
    QTimer::singleShot(0, this, [&shown] {
      if (QWidget* about = QApplication::activeModalWidget()) {
        shown = about->metaObject()->className();
        about->close();
      }
    });
    w_->action("tb_About")->trigger();
    QCOMPARE(shown, QString("rp::ui::TfrmAbout"));
  }

  // Renaming is enabled in "work", unlike in the main group. A contact with an empty address and
  // no home page disables sending mail and visiting a page, while properties stay available.
  void contactWithoutAddressDisablesSendMail() {
    selectGroup("work");
    QVERIFY(w_->action("mnuGroup_Rename")->isEnabled());
    contacts()->clearSelection();
    Row(contacts(), "Dmitri Ivanov")->setSelected(true);
    QVERIFY(!w_->action("tb_SendMail")->isEnabled());
    QVERIFY(!w_->action("tb_VisitHomePage")->isEnabled());
    QVERIFY(w_->action("tb_Properties")->isEnabled());
    QCOMPARE(Find<QPlainTextEdit>(w_.get(), "memHome")->toPlainText(),
             QString("12 Harbour Road\nIreland"));
  }

  void addingATakenNameIsRefused() {
    // Replaces the new-contact dialog. It declines when asked with a non-empty group, and for the
    // main group it answers with the second contact's name in lower case. The refusal therefore
    // shows the name check ignores case.
    w_->askNewContact = [](const std::string& group, std::string& name, std::string& email) {
      if (!group.empty()) return false;
      name = "ben okafor";
      email = "other@example.org";
      return true;
    };
    w_->action("tb_AddContact")->trigger();
    // Exactly one box is shown, ending with kContactExists. The existing entry keeps its address
    // and the list still has two rows.
    QCOMPARE(dialogs_.boxes.size(), 1);
    QVERIFY(dialogs_.boxes[0].endsWith(kContactExists));
    QCOMPARE(ReadContact(*s_->ContactsFile, "Ben Okafor").Email, std::string("ben@example.org"));
    QCOMPARE(contacts()->topLevelItemCount(), 2);
  }

  void groupsAreCreatedRenamedInPlaceAndDeleted() {
    // The requested name contains a slash, and the group appears as "ClubChess" with its file
    // ClubChess.mcg, so the slash is dropped from both the caption and the file name.
    w_->askGroupName = [](std::string& name) {
      name = "Club/Chess";
      return true;
    };
    w_->action("mnuGroup_New")->trigger();
    QCOMPARE(Column(groups()), (QStringList{"Contacts", "ClubChess", "Family", "work"}));
    QVERIFY(fs_->Exists("/home/Contacts/ClubChess.mcg"));

    selectGroup("work");
    // Setting an editable item's text goes through the tree's change handling as an in-place edit
    // would. QTRY polls because the outcome may only show once events are processed. A taken name
    // gives one box and the old caption stays.
    Row(groups(), "work")->setText(0, "Family");  // taken: refused
    QTRY_COMPARE(dialogs_.boxes.size(), 1);
    QCOMPARE(Column(groups()), (QStringList{"Contacts", "ClubChess", "Family", "work"}));
    // A free name renames the group file to Office.mcg and keeps its three contacts. The list
    // resorts, placing Office after Family.
    Row(groups(), "work")->setText(0, "Office");
    QTRY_VERIFY(fs_->Exists("/home/Contacts/Office.mcg"));
    QCOMPARE(Column(groups()), (QStringList{"Contacts", "ClubChess", "Family", "Office"}));
    QCOMPARE(Column(contacts()).size(), 3);

    // One queued yes answers the delete question; afterwards the file is gone and the main group
    // is current again.
    dialogs_.answers = {MsgResult::kYes};
    w_->action("mnuGroup_Delete")->trigger();
    QVERIFY(dialogs_.boxes.last().endsWith(kDeleteGroupQuestion));
    QCOMPARE(Column(groups()), (QStringList{"Contacts", "ClubChess", "Family"}));
    QVERIFY(!fs_->Exists("/home/Contacts/Office.mcg"));
    QCOMPARE(groups()->currentItem()->text(0), QString("Contacts"));
  }

  // A name that differs only in case is refused with a box and the row keeps its text. A free name
  // renames the section, and the address moves with it.
  void renamingAContactInPlaceRefusesATakenName() {
    Row(contacts(), "Ben Okafor")->setText(0, "AOIFE BYRNE");
    QTRY_COMPARE(dialogs_.boxes.size(), 1);
    QCOMPARE(Column(contacts()), (QStringList{"Aoife Byrne", "Ben Okafor"}));
    Row(contacts(), "Ben Okafor")->setText(0, "Ben O.");
    QTRY_VERIFY(s_->ContactsFile->SectionExists("Ben O."));
    QCOMPARE(Column(contacts()), (QStringList{"Aoife Byrne", "Ben O."}));
    QCOMPARE(ReadContact(*s_->ContactsFile, "Ben O.").Email, std::string("ben@example.org"));
  }

  // A double click on a group requests one mail to its members. Only non-empty addresses are
  // joined, with commas between them, and the request carries FocusField 3.
  void sendMailToAGroupLeavesOutContactsWithoutAddress() {
    emit groups()->itemDoubleClicked(Row(groups(), "work"), 0);
    QCOMPARE(mail_.size(), size_t(1));
    QCOMPARE(mail_[0].MailTo, std::string("carla@work.example,emma@work.example"));
    QCOMPARE(mail_[0].FocusField, 3);
  }

  // One yes deletes all three contacts of "work". Leaving the group and coming back reloads it,
  // and it is still empty, so the deletion reached the group file.
  void deletingThreeContactsAsks() {
    selectGroup("work");
    contacts()->selectAll();
    dialogs_.answers = {MsgResult::kYes};
    w_->action("tb_DeleteContact")->trigger();
    QVERIFY(dialogs_.boxes.last().endsWith(kDeleteContactsQuestion));
    QCOMPARE(contacts()->topLevelItemCount(), 0);
    selectGroup("Contacts");
    selectGroup("work");
    QCOMPARE(contacts()->topLevelItemCount(), 0);
  }

  // contact() copies the edits back. A line break typed into a single-line field comes back as a
  // space, memo line breaks come back as CR LF, and fields left alone, such as the home address,
  // keep their values. Each of the five pages is saved when RP_SHOW_WINDOW is set.
  void propertiesPagesTakeEveryField() {
    cContact c = ReadContact(*s_->ContactsFile, "Aoife Byrne");
    TfrmContactProperties form(c, {"Home", "Work"}, {"Short"});
    QCOMPARE(form.windowTitle(), QString("Aoife Byrne - Contact properties"));
    QVERIFY(Find<QLineEdit>(&form, "edtFullName")->isReadOnly());
    Find<QLineEdit>(&form, "edtNickName")->setText("Eefa");
    Find<QLineEdit>(&form, "edtWorkCompany")->setText("Harbour\nLtd");
    Find<QCheckBox>(&form, "chkShowOnContactPane")->setChecked(false);
    Find<QComboBox>(&form, "cboGender")->setCurrentIndex(2);
    Find<QComboBox>(&form, "cboUseAccount")->setEditText("Work");
    Find<QPlainTextEdit>(&form, "memNotes")->setPlainText("met at\nthe fair");
    QVERIFY(Find<QPushButton>(&form, "btnVisitHomePage")->isEnabled());
    const cContact out = form.contact();
    QCOMPARE(out.NickName, std::string("Eefa"));
    QCOMPARE(out.WorkCompany, std::string("Harbour Ltd"));
    QCOMPARE(out.ShowOnContactPane, false);
    QCOMPARE(out.Gender, 2);
    QCOMPARE(out.UseAccount, std::string("Work"));
    QCOMPARE(out.Notes, std::string("met at\r\nthe fair"));
    QCOMPARE(out.HomeAddress, c.HomeAddress);
    auto* pages = Find<QTabWidget>(&form, "pgcPages");
    QCOMPARE(pages->count(), 5);
    for (int i = 0; i < pages->count(); ++i) {
      pages->setCurrentIndex(i);
      MaybeSave(&form, ("abook-properties-" + std::to_string(i)).c_str());
    }
  }

  // The picker opens on the main group with nothing chosen and OK disabled. Add moves the selected
  // rows to the bottom list, and Add All moves every row of the group now shown, emptying the top
  // list. The chosen rows keep the order in which they were added.
  void pickerCollectsFromTwoGroupsAndAppends() {
    TfrmInsertFromAddrBook picker(*s_);
    QCOMPARE(picker.windowTitle(), QString("Insert from Address Book"));
    auto* top = Find<QTreeWidget>(&picker, "lstTop");
    auto* bottom = Find<QTreeWidget>(&picker, "lstBottom");
    auto* ok = Find<QPushButton>(&picker, "btnOK");
    QCOMPARE(Column(Find<QTreeWidget>(&picker, "lstGroups")),
             (QStringList{"Contacts", "Family", "work"}));
    QCOMPARE(Column(top), (QStringList{"Aoife Byrne", "Ben Okafor"}));
    QVERIFY(!ok->isEnabled());
    top->topLevelItem(1)->setSelected(true);
    Find<QPushButton>(&picker, "btnAdd")->click();
    QCOMPARE(Column(bottom), QStringList{"Ben Okafor"});
    QVERIFY(ok->isEnabled());
    auto* groups = Find<QTreeWidget>(&picker, "lstGroups");
    groups->setCurrentItem(Row(groups, "work"));
    Find<QPushButton>(&picker, "btnAddAll")->click();
    QCOMPARE(Column(bottom),
             (QStringList{"Ben Okafor", "Carla Ruiz", "Dmitri Ivanov", "Emma Stone"}));
    QCOMPARE(top->topLevelItemCount(), 0);
    MaybeSave(&picker, "abook-picker");
    // Dmitri has no address: no empty entry, no trailing comma.
    QCOMPARE(picker.logic().Apply("x@y"),
             std::string("x@y,ben@example.org,carla@work.example,emma@work.example"));
    // A removed row goes back to the top list even though "work" is shown there. Remove All
    // empties the choice and disables OK again.
    bottom->topLevelItem(0)->setSelected(true);
    Find<QPushButton>(&picker, "btnRemove")->click();
    QCOMPARE(Column(top), QStringList{"Ben Okafor"});
    Find<QPushButton>(&picker, "btnRemoveAll")->click();
    QVERIFY(!ok->isEnabled());
  }

  // Loading the contacts finishes asynchronously, so Ready is polled before typing. Typing "bE"
  // after a comma completes that part case-insensitively, drops the space after the comma and
  // selects the untyped rest of the address.
  void typingInAnAddressFieldCompletesAfterAPause() {
    QWidget host;
    auto* to = new QLineEdit(&host);
    to->setObjectName("edtTo");
    auto* cc = new QLineEdit(&host);
    QtEventPump pump;
    AddressFieldCompleter completion(pump, {to, cc});
    completion.StartLoading(*s_);
    QTRY_VERIFY(completion.completer().Ready());
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    to->setFocus();
    QTest::keyClicks(to, "a@b, bE");
    QTRY_COMPARE(to->text(), QString("a@b,ben@example.org"));
    QCOMPARE(to->selectedText(), QString("n@example.org"));
    MaybeSave(&host, "abook-completion");
    // Backspace never completes.
    to->setText("ca");
    QTest::keyClick(to, Qt::Key_Backspace);
    // The wait gives any pending completion time to run; the text stays as the backspace left it.
    QTest::qWait(400);
    QCOMPARE(to->text(), QString("c"));
    // Delete maps to its own completion key, kDelete.
    QCOMPARE(CompletionKeyOf(Qt::Key_Delete), TCompletionKey::kDelete);
  }

  // With the group fixed, the group list is disabled and OK stays off until a full name is typed.
  // With no fixed group the list stays enabled and the empty entry, the main group, is chosen.
  void newContactDialogFixesOrOffersTheGroup() {
    TfrmNewContact fixed({"", "Family", "work"}, "work", true);
    QVERIFY(!Find<QTreeWidget>(&fixed, "lstGroups")->isEnabled());
    QVERIFY(!Find<QPushButton>(&fixed, "btnOK")->isEnabled());
    Find<QLineEdit>(&fixed, "edtFullName")->setText("Fionn");
    QVERIFY(Find<QPushButton>(&fixed, "btnOK")->isEnabled());
    QCOMPARE(fixed.group(), std::string("work"));
    TfrmNewContact free({"", "Family", "work"}, "", false);
    QVERIFY(Find<QTreeWidget>(&free, "lstGroups")->isEnabled());
    QCOMPARE(free.group(), std::string(""));
    MaybeSave(&free, "abook-newcontact");
  }
};

// The address book opened from the main window.
class TestAddressBookFromMain : public QObject {
  Q_OBJECT

  std::unique_ptr<test::TempDir> home_;
  std::unique_ptr<cSettingsFiles> settings_;
  RecordingDialogs dialogs_;
  // Environment handed to the main window, created here from ui::QtEnv().
  platform::Env env_ = ui::QtEnv();
  std::unique_ptr<TfrmMain> w_;

 private slots:
  // Works on a real temporary folder through the default file system and creates the mail folder.
  // It adds one main contact and a "work" group of two, one without an address. The main window
  // must be exposed before any test starts.
  void init() {
    home_ = std::make_unique<test::TempDir>();
    auto& fs = platform::DefaultFileSystem();
    settings_ = OpenSettingsFiles(fs, home_->path() + "/");
    settings_->MailFolder = home_->path() + "/mail/";
    settings_->AttachmentsFolder = home_->path() + "/att/";
    settings_->ContactsFolder = home_->path() + "/contacts/";
    fs.CreateDirectory(settings_->MailFolder);
    Add(*settings_->ContactsFile, "Aoife Byrne", "aoife@example.ie");
    CreateGroup(*settings_, "work");
    cGroupFile work(*settings_, "work");
    Add(work.File(), "Carla Ruiz", "carla@work.example");
    Add(work.File(), "Dmitri Ivanov", "");
    w_ = std::make_unique<TfrmMain>(*settings_, env_, &dialogs_);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
  }
  void cleanup() { w_.reset(); }

  // Running the command twice reuses one address book window, and the window list holds a single
  // entry. Closing the book clears both once events run and stores its width under AddrWindow.
  void openingTwiceLeavesOneWindowInTheWindowList() {
    auto* pane = Find<QListWidget>(w_.get(), "lstContacts");
    QCOMPARE(pane->count(), 1);
    QVERIFY(w_->runCommand(TMainCmd::kAddressBook));
    TfrmAddressBook* book = w_->addressBook();
    QVERIFY(book);
    QVERIFY(w_->runCommand(TMainCmd::kAddressBook));
    QCOMPARE(w_->addressBook(), book);
    QCOMPARE(w_->logic().WindowList().Entries().size(), size_t(1));
    book->close();
    QTRY_VERIFY(!w_->addressBook());
    QTRY_COMPARE(w_->logic().WindowList().Entries().size(), size_t(0));
    QVERIFY(settings_->OptionsFile->ValueExists("AddrWindow", "Width"));
  }

  // On opening, the first contact is already selected, so both send-mail commands are enabled
  // without any click.
  void sendMailIsOfferedForTheFirstContactWhenTheWindowOpens() {
    QVERIFY(w_->runCommand(TMainCmd::kAddressBook));
    TfrmAddressBook* book = w_->addressBook();
    QCOMPARE(book->selectedNames(), std::vector<std::string>{"Aoife Byrne"});
    QVERIFY(book->action("tb_SendMail")->isEnabled());
    QVERIFY(book->action("mnuContact_SendMail")->isEnabled());
  }

  // The mouse picks the lower row first, yet selectedNames reports both rows in list order.
  void twoContactsDraggedOntoContactsShowInThePane() {
    QVERIFY(w_->runCommand(TMainCmd::kAddressBook));
    TfrmAddressBook* book = w_->addressBook();
    QVERIFY(QTest::qWaitForWindowExposed(book));
    auto* groups = Find<QTreeWidget>(book, "lstGroups");
    groups->setCurrentItem(Row(groups, "work"));
    auto* list = Find<QTreeWidget>(book, "lstGroupContacts");
    // Two rows chosen with the mouse, the lower one first.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(Row(list, "Dmitri Ivanov")).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualItemRect(Row(list, "Carla Ruiz")).center());
    QCOMPARE(book->selectedNames(), (std::vector<std::string>{"Carla Ruiz", "Dmitri Ivanov"}));
    // What the list hands to the drag it starts.
    std::unique_ptr<QMimeData> dragged(
        list->model()->mimeData(list->selectionModel()->selectedIndexes()));
    // The group tree checks for this format on entry, so plain text without it is refused at
    // entry.
    QVERIFY(dragged && dragged->hasFormat(kContactsMimeType));

    // Over the group shown nothing is taken; another application's drag is
    // not taken anywhere.
    QCOMPARE(DragOnto(groups, Row(groups, "work"), dragged.get()), DragOutcome::kRefusedOver);
    QMimeData text;
    text.setText("Carla Ruiz");
    QCOMPARE(DragOnto(groups, Row(groups, "Contacts"), &text), DragOutcome::kRefusedAtEntry);

    // Dropping onto the main group moves both contacts. The work file ends empty, while the main
    // file and the contact pane list all three contacts in file order.
    QCOMPARE(DragOnto(groups, Row(groups, "Contacts"), dragged.get()), DragOutcome::kDropped);
    QTRY_COMPARE(list->topLevelItemCount(), 0);
    auto* pane = Find<QListWidget>(w_.get(), "lstContacts");
    QCOMPARE(pane->count(), 3);
    QCOMPARE(pane->item(2)->text(), QString("Dmitri Ivanov"));
    QCOMPARE(settings_->ContactsFile->ReadSections(),
             (std::vector<std::string>{"Aoife Byrne", "Carla Ruiz", "Dmitri Ivanov"}));
    QVERIFY(cGroupFile(*settings_, "work").File().ReadSections().empty());

    // A drag started before another group was shown carries contacts that
    // are no longer in the list: refused.
    groups->setCurrentItem(Row(groups, "Contacts"));
    list->selectAll();
    dragged.reset(list->model()->mimeData(list->selectionModel()->selectedIndexes()));
    groups->setCurrentItem(Row(groups, "work"));
    QCOMPARE(DragOnto(groups, Row(groups, "Contacts"), dragged.get()),
             DragOutcome::kRefusedAtEntry);
    QCOMPARE(settings_->ContactsFile->ReadSections().size(), size_t(3));
  }

  // The tray menu is filled when it is about to show: the open command, a separator, the main
  // contacts, then one submenu per group. Each submenu is filled when it shows, and the work
  // submenu lists both of its members in file order.
  void trayContactsListsTheMainGroupThenEachGroup() {
    auto* menu = Find<QMenu>(w_.get(), "popTray_Contacts");
    emit menu->aboutToShow();
    QStringList texts;
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(texts, (QStringList{"&Open the address book", "-", "Aoife Byrne", "work"}));
    QMenu* work = menu->actions().last()->menu();
    QVERIFY(work);
    emit work->aboutToShow();
    QCOMPARE(work->actions().size(), 2);
    QCOMPARE(work->actions()[1]->text(), QString("Dmitri Ivanov"));
    menu->actions().first()->trigger();
    QVERIFY(w_->addressBook());
  }

  // With no main contacts, the entry after the separator is a disabled "No Contacts present". An
  // empty group's submenu holds only a disabled "No contacts present".
  void trayContactsSayWhenAGroupIsEmpty() {
    settings_->ContactsFile->EraseSection("Aoife Byrne");
    CreateGroup(*settings_, "empty");
    auto* menu = Find<QMenu>(w_.get(), "popTray_Contacts");
    emit menu->aboutToShow();
    QAction* none = menu->actions()[2];
    QCOMPARE(none->text(), QString("No Contacts present"));
    QVERIFY(!none->isEnabled());
    QMenu* empty = menu->actions().last()->menu();
    QVERIFY(empty);
    emit empty->aboutToShow();
    QCOMPARE(empty->actions().size(), 1);
    QCOMPARE(empty->actions()[0]->text(), QString("No contacts present"));
    QVERIFY(!empty->actions()[0]->isEnabled());
  }

  // An in-place rename in the pane renames the section once events run. Deleting the selected pane
  // item through the main command then empties both the pane and the file.
  void paneDeleteAndRenameReachTheFile() {
    auto* pane = Find<QListWidget>(w_.get(), "lstContacts");
    pane->item(0)->setText("Aoife B.");
    QTRY_VERIFY(settings_->ContactsFile->SectionExists("Aoife B."));
    QCOMPARE(pane->item(0)->text(), QString("Aoife B."));
    pane->item(0)->setSelected(true);
    QVERIFY(w_->runCommand(TMainCmd::kDeleteContact));
    QCOMPARE(pane->count(), 0);
    QVERIFY(settings_->ContactsFile->ReadSections().empty());
  }
};

// Both test objects share one QApplication and run one after the other with the same arguments.
// qExec returns the failure count, so OR-ing gives a non-zero status whenever either object has a
// failure.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int status = 0;
  {
    TestAddressBook t;
    status |= QTest::qExec(&t, argc, argv);
  }
  {
    TestAddressBookFromMain t;
    status |= QTest::qExec(&t, argc, argv);
  }
  return status;
}

#include "tst_addressbook.moc"
