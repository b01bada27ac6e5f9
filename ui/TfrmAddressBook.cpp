/*
 * Acts as the view for cAddressBookLogic. The logic decides the contents and calls back
 * ShowGroups, ShowContacts, ShowSummary and CommandsChanged, while actions on the group tree, the
 * contact list, the menus and the toolbar are forwarded to logic methods. Contacts move between
 * groups by dragging rows from ContactList onto GroupTree. The drag carries a ContactsPayload that
 * is checked against this process and the group shown now, and the drop reaches the logic on the
 * next event-loop turn. filling_ silences selection and edit signals while the trees are rebuilt.
 * Window place and column layout are read at construction and saved on close.
 */
#include "ui/TfrmAddressBook.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "ui/ListColumns.h"
#include "ui/QtText.h"
#include "ui/ScreenAreas.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmContactProperties.h"
#include "ui/TfrmNewContact.h"
#include "ui/TfrmNewContactGroup.h"

namespace rp::ui {

namespace {

// What a drag of contacts carries: the process it started in, the group the
// contacts come from and their names in list order. A payload from another
// process, or from a group that is no longer shown, is not taken.
struct ContactsPayload {
  qint64 Process = 0;
  QString Group;
  QStringList Names;
};

// Written with QDataStream in the order Process, Group, Names; DecodePayload reads back in the
// same order.
QByteArray EncodePayload(const ContactsPayload& p) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << p.Process << p.Group << p.Names;
  return bytes;
}

// Answers nothing when the data is missing, the format is absent, the stream reports an error or
// the name list is empty.
std::optional<ContactsPayload> DecodePayload(const QMimeData* data) {
  if (!data || !data->hasFormat(kContactsMimeType)) return std::nullopt;
  QByteArray bytes = data->data(kContactsMimeType);
  QDataStream in(&bytes, QIODevice::ReadOnly);
  ContactsPayload p;
  in >> p.Process >> p.Group >> p.Names;
  if (in.status() != QDataStream::Ok || p.Names.isEmpty()) return std::nullopt;
  return p;
}

}  // namespace

// The contact list: a drag carries the dragged contacts' names.
class ContactList : public QTreeWidget {
 public:
  explicit ContactList(TfrmAddressBook* book) : QTreeWidget(book), book_(book) {}

 protected:
  QStringList mimeTypes() const override { return {kContactsMimeType}; }
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
    // The items come in no particular order; the names go in list order.
    QList<QTreeWidgetItem*> rows = items;
    std::sort(rows.begin(), rows.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
      return indexOfTopLevelItem(a) < indexOfTopLevelItem(b);
    });
    ContactsPayload p;
    p.Process = QCoreApplication::applicationPid();
    // The group shown when the drag starts; ours() compares it with the shown group again when the
    // drop happens.
    p.Group = Q(book_->logic().CurrentGroup());
    // Names come from UserRole, the stored contact name, not from the visible caption.
    for (const QTreeWidgetItem* item : rows) p.Names << item->data(0, Qt::UserRole).toString();
    // The item view hands this object to the drag, which takes ownership of it.
    auto* data = new QMimeData;
    data->setData(kContactsMimeType, EncodePayload(p));
    return data;
  }

 private:
  TfrmAddressBook* book_;
};

// The group tree: takes contacts dragged from the list onto another group.
class GroupTree : public QTreeWidget {
 public:
  explicit GroupTree(TfrmAddressBook* book) : QTreeWidget(book), book_(book) {
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // DropOnly: the group tree never starts drags of its own.
    setDragDropMode(QAbstractItemView::DropOnly);
  }

 protected:
  // The dragged contacts, when they come from this window's list as it
  // shows its group now.
  std::optional<ContactsPayload> ours(const QDropEvent* e) const {
    auto p = DecodePayload(e->mimeData());
    if (!p || p->Process != QCoreApplication::applicationPid() ||
        S(p->Group) != book_->logic().CurrentGroup())
      return std::nullopt;
    return p;
  }
  // The group under the pointer that takes the drop.
  std::optional<std::string> target(const QDropEvent* e) const {
    // The pointer position in viewport coordinates picks the target row; empty space yields no
    // target.
    const QTreeWidgetItem* item = itemAt(e->position().toPoint());
    if (!item) return std::nullopt;
    const std::string group = TfrmAddressBook::groupOf(item);
    // The logic decides which groups may take the drop.
    if (!book_->logic().AcceptDrop(group)) return std::nullopt;
    return group;
  }
  // Entering checks only the payload, since the pointer may not yet be over a row; moving checks
  // the target as well.
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (ours(e))
      e->acceptProposedAction();
    else
      e->ignore();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (ours(e) && target(e))
      e->acceptProposedAction();
    else
      e->ignore();
  }
  void dropEvent(QDropEvent* e) override {
    const auto payload = ours(e);
    const auto group = target(e);
    if (!payload || !group) {
      e->ignore();
      return;
    }
    std::vector<std::string> names;
    for (const QString& n : payload->Names) names.push_back(S(n));
    // The logic moves the contacts and refills the list; the list itself
    // must not remove the rows when the drag ends.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    // The move runs after the drag has ended and this handler has returned, because the logic
    // rebuilds the trees. Names and group are copied into the lambda, since the payload is gone
    // when this call ends, and the call is tied to book_ as its context.
    QTimer::singleShot(0, book_,
                       [book = book_, names, g = *group] { book->dropOnGroup(names, g); });
  }

 private:
  TfrmAddressBook* book_;
};

namespace {

QString T(const char* text) {
  return Q(Translate(text));
}

QIcon Themed(const char* name, QStyle* style, QStyle::StandardPixmap fallback) {
  return QIcon::fromTheme(name, style->standardIcon(fallback));
}

}  // namespace

TfrmAddressBook::TfrmAddressBook(cSettingsFiles& settings, IDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent) {
  setObjectName("TfrmAddressBook");
  setWindowTitle(T(kAddressBookCaption));
  // After closeEvent, the window deletes itself.
  setAttribute(Qt::WA_DeleteOnClose);
  logic_ = std::make_unique<cAddressBookLogic>(settings, dialogs, *this);

  lstGroups_ = new GroupTree(this);
  lstGroups_->setObjectName("lstGroups");
  lstGroups_->setHeaderHidden(true);
  lstGroups_->setRootIsDecorated(false);
  // Group captions are edited only with the platform edit key or through cmdRenameGroup.
  lstGroups_->setEditTriggers(QAbstractItemView::EditKeyPressed);
  lstGroups_->setContextMenuPolicy(Qt::CustomContextMenu);

  lstGroupContacts_ = new ContactList(this);
  lstGroupContacts_->setObjectName("lstGroupContacts");
  lstGroupContacts_->setColumnCount(3);
  lstGroupContacts_->setHeaderLabels({T("Name"), T("E-Mail"), T("Home Page")});
  lstGroupContacts_->setRootIsDecorated(false);
  lstGroupContacts_->setAlternatingRowColors(true);
  lstGroupContacts_->setUniformRowHeights(true);
  lstGroupContacts_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lstGroupContacts_->setDragEnabled(true);
  lstGroupContacts_->setDragDropMode(QAbstractItemView::DragOnly);
  // Contact names can be edited in place with the edit key or a click on an already selected row.
  lstGroupContacts_->setEditTriggers(QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::SelectedClicked);
  lstGroupContacts_->setContextMenuPolicy(Qt::CustomContextMenu);
  lstGroupContacts_->header()->setSectionsClickable(true);
  lstGroupContacts_->header()->resizeSection(0, 190);
  lstGroupContacts_->header()->resizeSection(1, 220);
  lstGroupContacts_->header()->setStretchLastSection(true);
  // Rows come in file order; a click on a header sorts by that column.
  connect(lstGroupContacts_->header(), &QHeaderView::sectionClicked, this,
          [this] { lstGroupContacts_->setSortingEnabled(true); });

  memHome_ = new QPlainTextEdit(this);
  memHome_->setObjectName("memHome");
  memContacting_ = new QPlainTextEdit(this);
  memContacting_->setObjectName("memContacting");
  for (QPlainTextEdit* m : {memHome_, memContacting_}) {
    m->setReadOnly(true);
    m->setFrameShape(QFrame::NoFrame);
    // The summary boxes are read-only and capped at 84 px, so the contact list keeps most of the
    // height.
    m->setMaximumHeight(84);
  }
  auto* grpHome = new QGroupBox(T(" Home "), this);
  grpHome->setObjectName("grpHome");
  (new QVBoxLayout(grpHome))->addWidget(memHome_);
  auto* grpContacting = new QGroupBox(T(" Contacting"), this);
  grpContacting->setObjectName("grpContacting");
  (new QVBoxLayout(grpContacting))->addWidget(memContacting_);
  auto* summary = new QWidget(this);
  auto* sh = new QHBoxLayout(summary);
  sh->setContentsMargins(0, 6, 0, 0);
  sh->addWidget(grpHome);
  sh->addWidget(grpContacting);

  auto* right = new QWidget(this);
  auto* rv = new QVBoxLayout(right);
  rv->setContentsMargins(0, 0, 0, 0);
  rv->addWidget(lstGroupContacts_, 1);
  rv->addWidget(summary);

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setObjectName("splMain");
  split->addWidget(lstGroups_);
  split->addWidget(right);
  split->setStretchFactor(1, 1);
  // Starting widths are 180 and 600 px; with stretch factor 1, only the right side grows with the
  // window.
  split->setSizes({180, 600});
  split->setChildrenCollapsible(false);
  auto* central = new QWidget(this);
  auto* cv = new QVBoxLayout(central);
  cv->setContentsMargins(8, 8, 8, 8);
  cv->addWidget(split);
  setCentralWidget(central);

  buildMenus();

  // Also fires while ShowGroups refills the tree; groupSelected ignores those calls through
  // filling_.
  connect(lstGroups_, &QTreeWidget::currentItemChanged, this, [this] { groupSelected(); });
  connect(lstGroups_, &QTreeWidget::itemChanged, this, &TfrmAddressBook::groupRenamed);
  // A double-click on a group sends mail to that whole group, going by its stored name.
  connect(lstGroups_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { logic_->SendMailToGroup(groupOf(item)); });
  connect(lstGroups_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // Commands are refreshed before the menu opens, so its enabled states match the current group.
    CommandsChanged();
    popGroups_->exec(lstGroups_->viewport()->mapToGlobal(p));
  });
  connect(lstGroupContacts_, &QTreeWidget::itemSelectionChanged, this,
          [this] { contactsSelected(); });
  connect(lstGroupContacts_, &QTreeWidget::itemChanged, this, &TfrmAddressBook::contactRenamed);
  connect(lstGroupContacts_, &QTreeWidget::itemDoubleClicked, this, [this] { cmdSendMail(); });
  // The contact menu opens only when at least one contact is selected.
  connect(lstGroupContacts_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (!logic_->SelectedContacts().empty())
      popContact_->exec(lstGroupContacts_->viewport()->mapToGlobal(p));
  });

  // AskNewContact, AskGroupName and EditContact call these hooks. The group goes through a local
  // copy, so any change Ask makes to it does not reach the caller.
  askNewContact = [this](const std::string& group, std::string& name, std::string& email) {
    std::string g = group;
    return TfrmNewContact::Ask(this, logic_->Groups(), true, g, name, email);
  };
  askGroupName = [this](std::string& name) { return TfrmNewContactGroup::Ask(this, name); };
  // The properties window gets account and signature names from optional providers, with empty
  // lists when none is set. It gets a send-mail callback only while the logic has RequestMail, and
  // a URL opener that does nothing without OpenUrl.
  editContact = [this](cContact& c) {
    return TfrmContactProperties::Edit(
        this, c, accountNames ? accountNames() : std::vector<std::string>{},
        signatureNames ? signatureNames() : std::vector<std::string>{},
        logic_->RequestMail ? std::function<void(const std::string&)>(
                                  [this](const std::string& a) { logic_->SendMailToAddress(a); })
                            : nullptr,
        [this](const std::string& url) {
          if (logic_->OpenUrl) logic_->OpenUrl(url);
        });
  };

  // The place is read by the logic given the available screen areas. A negative Left or Top leaves
  // positioning to the window system.
  const cWindowPlace place = logic_->ReadPlace(AvailableScreenAreas());
  resize(place.Width, place.Height);
  if (place.Left >= 0 && place.Top >= 0) move(place.Left, place.Top);
  ApplyColumnLayout(lstGroupContacts_, logic_->RestoreColumns());
  // Open runs last, once every widget, menu, hook and column layout exists.
  logic_->Open();
}

TfrmAddressBook::~TfrmAddressBook() = default;

QTreeWidget* TfrmAddressBook::groupTree() const {
  return lstGroups_;
}

// Each action is a child of the window with its own object name, so action() and CommandsChanged
// can find it by that name later.
QAction* TfrmAddressBook::makeAction(const char* name, const char* text, const char* icon,
                                     void (TfrmAddressBook::*slot)()) {
  auto* a = new QAction(T(text), this);
  a->setObjectName(name);
  if (icon) a->setIcon(QIcon::fromTheme(icon));
  connect(a, &QAction::triggered, this, slot);
  return a;
}

// Searches the window's children by object name and returns null when no such action exists.
QAction* TfrmAddressBook::action(const char* name) const {
  return findChild<QAction*>(name);
}

void TfrmAddressBook::buildMenus() {
  QStyle* st = style();
  // Menu bar.
  QMenu* file = menuBar()->addMenu(T("&File"));
  file->setObjectName("mnuFile");
  QAction* close = file->addAction(T("&Close"));
  close->setObjectName("mnuFile_Close");
  connect(close, &QAction::triggered, this, &QWidget::close);

  QMenu* contact = menuBar()->addMenu(T("&Contact"));
  contact->setObjectName("mnuContact");
  contact->addAction(makeAction("mnuContact_Add", "&Add", nullptr, &TfrmAddressBook::cmdAdd));
  contact->addAction(
      makeAction("mnuContact_Properties", "&Properties", nullptr, &TfrmAddressBook::cmdProperties));
  contact->addAction(
      makeAction("mnuContact_Delete", "&Delete", nullptr, &TfrmAddressBook::cmdDelete));
  contact->addSeparator();
  contact->addAction(
      makeAction("mnuContact_SendMail", "Send E-Mail", nullptr, &TfrmAddressBook::cmdSendMail));
  contact->addAction(makeAction("mnuContact_VisitHomePage", "Visit Home Page", nullptr,
                                &TfrmAddressBook::cmdVisitHomePage));

  QMenu* group = menuBar()->addMenu(T("&Group"));
  group->setObjectName("mnuGroup");
  group->addAction(
      makeAction("mnuGroup_New", "&New group", nullptr, &TfrmAddressBook::cmdNewGroup));
  group->addAction(
      makeAction("mnuGroup_Rename", "&Rename", nullptr, &TfrmAddressBook::cmdRenameGroup));
  group->addAction(
      makeAction("mnuGroup_Delete", "&Delete", nullptr, &TfrmAddressBook::cmdDeleteGroup));
  // Only the Group menu refreshes commands as it opens; the other entries keep the states last set
  // by CommandsChanged.
  connect(group, &QMenu::aboutToShow, this, [this] { CommandsChanged(); });

  QMenu* help = menuBar()->addMenu(T("&Help"));
  help->setObjectName("mnuHelp");
  help->addAction(makeAction("mnuHelp_About", "&About...", nullptr, &TfrmAddressBook::cmdAbout));

  // Toolbar: each button's hint is its command's text.
  QToolBar* bar = addToolBar(T("Toolbar"));
  bar->setObjectName("tbAddressBook");
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  bar->setIconSize(QSize(24, 24));
  struct Button {
    const char* name;
    const char* label;
    const char* hint;
    const char* icon;
    QStyle::StandardPixmap fallback;
    void (TfrmAddressBook::*slot)();
  };
  const Button buttons[] = {
      {"tb_AddContact", "New", "Add a new contact", "contact-new", QStyle::SP_FileIcon,
       &TfrmAddressBook::cmdAdd},
      {"tb_Properties", "Properties", "Contact properties", "document-properties",
       QStyle::SP_FileDialogDetailedView, &TfrmAddressBook::cmdProperties},
      {"tb_DeleteContact", "Delete", "Delete contact", "edit-delete",
       QStyle::SP_DialogDiscardButton, &TfrmAddressBook::cmdDelete},
      {"tb_SendMail", "Send mail", "Send mail to contact", "mail-message-new",
       QStyle::SP_ArrowRight, &TfrmAddressBook::cmdSendMail},
      {"tb_VisitHomePage", "Home page", "Visit contact's Home Page", "go-home",
       QStyle::SP_DirHomeIcon, &TfrmAddressBook::cmdVisitHomePage},
      {"tb_About", "About", "About", "help-about", QStyle::SP_MessageBoxInformation,
       &TfrmAddressBook::cmdAbout},
  };
  // Toolbar buttons are separate QAction objects from the menu entries, so CommandsChanged enables
  // each command's copies together. The icon is set after makeAction so the style's fallback can
  // apply.
  for (const auto& b : buttons) {
    QAction* a = makeAction(b.name, b.label, nullptr, b.slot);
    a->setIcon(Themed(b.icon, st, b.fallback));
    a->setToolTip(T(b.hint));
    bar->addAction(a);
    // A separator after the home-page button sets About apart.
    if (std::string(b.name) == "tb_VisitHomePage") bar->addSeparator();
  }

  // The tree's menu, its default entry first.
  popGroups_ = new QMenu(this);
  popGroups_->setObjectName("popGroups");
  // Drawn bold to mark it as the main entry; nothing else sets it as the menu's default.
  QAction* toGroup = makeAction("popGroups_SendMail", "Send mail to group", nullptr,
                                &TfrmAddressBook::cmdSendMailToGroup);
  QFont bold = toGroup->font();
  bold.setBold(true);
  toGroup->setFont(bold);
  popGroups_->addAction(toGroup);
  popGroups_->addSeparator();
  popGroups_->addAction(
      makeAction("popGroups_New", "&New group", nullptr, &TfrmAddressBook::cmdNewGroup));
  popGroups_->addAction(
      makeAction("popGroups_Rename", "&Rename", nullptr, &TfrmAddressBook::cmdRenameGroup));
  popGroups_->addAction(
      makeAction("popGroups_Delete", "&Delete", nullptr, &TfrmAddressBook::cmdDeleteGroup));

  popContact_ = new QMenu(this);
  popContact_->setObjectName("popContact");
  popContact_->addAction(
      makeAction("popContact_New", "&New contact", nullptr, &TfrmAddressBook::cmdAdd));
  popContact_->addAction(
      makeAction("popContact_Properties", "Properties", nullptr, &TfrmAddressBook::cmdProperties));
  popContact_->addAction(
      makeAction("popContact_Delete", "Delete", nullptr, &TfrmAddressBook::cmdDelete));
  popContact_->addAction(
      makeAction("popContact_SendMail", "Send Mail", nullptr, &TfrmAddressBook::cmdSendMail));
  popContact_->addAction(makeAction("popContact_VisitHomePage", "Visit Home Page", nullptr,
                                    &TfrmAddressBook::cmdVisitHomePage));
}

// Reads the stored group name from UserRole; it can differ from the caption, which ShowGroups may
// replace with kMainGroupCaption.
std::string TfrmAddressBook::groupOf(const QTreeWidgetItem* item) {
  return item ? S(item->data(0, Qt::UserRole).toString()) : "";
}

// Walks the rows in display order rather than using selectedItems(), and returns the stored names
// from UserRole.
std::vector<std::string> TfrmAddressBook::selectedNames() const {
  std::vector<std::string> out;
  for (int i = 0; i < lstGroupContacts_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lstGroupContacts_->topLevelItem(i);
    if (item->isSelected()) out.push_back(S(item->data(0, Qt::UserRole).toString()));
  }
  return out;
}

// ---- IAddressBookView ---------------------------------------------------------

void TfrmAddressBook::ShowGroups(const std::vector<std::string>& groups,
                                 const std::string& selected) {
  // Rebuilds the tree under filling_. The row whose stored name equals selected becomes current;
  // with no match, none does.
  filling_ = true;
  lstGroups_->clear();
  QTreeWidgetItem* current = nullptr;
  for (const auto& g : groups) {
    auto* item = new QTreeWidgetItem(lstGroups_, {g.empty() ? T(kMainGroupCaption) : Q(g)});
    item->setData(0, Qt::UserRole, Q(g));
    item->setIcon(0, g.empty() ? Themed("x-office-address-book", style(), QStyle::SP_DirHomeIcon)
                               : Themed("folder", style(), QStyle::SP_DirIcon));
    // Only groups the logic allows to be renamed become editable, so the edit key does nothing on
    // the others.
    if (cAddressBookLogic::CanRenameGroup(g)) item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (g == selected) current = item;
  }
  if (current) lstGroups_->setCurrentItem(current);
  filling_ = false;
}

void TfrmAddressBook::ShowContacts(const std::vector<cAddressRow>& rows,
                                   const std::string& select) {
  filling_ = true;
  // Rows go in in file order and are sorted once at the end. Turning
  // sorting off also makes the header unclickable, so it is done only while
  // sorting is on and the header stays clickable either way.
  const bool sorting = lstGroupContacts_->isSortingEnabled();
  if (sorting) lstGroupContacts_->setSortingEnabled(false);
  lstGroupContacts_->clear();
  QTreeWidgetItem* chosen = nullptr;
  for (const auto& r : rows) {
    // UserRole keeps the name as loaded, so contactRenamed can compare it with the typed caption
    // after an in-place edit.
    auto* item = new QTreeWidgetItem(lstGroupContacts_, {Q(r.Name), Q(r.Email), Q(r.HomePage)});
    item->setData(0, Qt::UserRole, Q(r.Name));
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    item->setIcon(0, Themed("avatar-default", style(), QStyle::SP_FileIcon));
    if (r.Name == select) chosen = item;
  }
  if (sorting) lstGroupContacts_->setSortingEnabled(true);
  lstGroupContacts_->header()->setSectionsClickable(true);
  // The row whose name equals select becomes current and selected; filling_ keeps this from
  // reaching SelectContacts.
  if (chosen) {
    lstGroupContacts_->setCurrentItem(chosen);
    chosen->setSelected(true);
  }
  filling_ = false;
}

void TfrmAddressBook::ShowSummary(const std::string& home, const std::string& contacting) {
  // CRLF line endings become LF before display.
  memHome_->setPlainText(Q(ReplaceAll(home, "\r\n", "\n")));
  memContacting_->setPlainText(Q(ReplaceAll(contacting, "\r\n", "\n")));
}

void TfrmAddressBook::CommandsChanged() {
  // Enables every copy of each command across the menu bar, toolbar and pop-ups from
  // logic_->Commands(), skipping names with no matching action. Send mail to group depends only on
  // whether a RequestMail handler is set.
  const auto& c = logic_->Commands();
  auto set = [this](std::initializer_list<const char*> names, bool on) {
    for (const char* n : names)
      if (QAction* a = action(n)) a->setEnabled(on);
  };
  set({"mnuContact_Properties", "tb_Properties", "popContact_Properties"}, c.Properties);
  set({"mnuContact_Delete", "tb_DeleteContact", "popContact_Delete"}, c.Delete);
  set({"mnuContact_SendMail", "tb_SendMail", "popContact_SendMail"}, c.SendMail);
  set({"mnuContact_VisitHomePage", "tb_VisitHomePage", "popContact_VisitHomePage"},
      c.VisitHomePage);
  set({"mnuGroup_Rename", "popGroups_Rename"}, c.RenameGroup);
  set({"mnuGroup_Delete", "popGroups_Delete"}, c.DeleteGroup);
  set({"popGroups_SendMail"}, static_cast<bool>(logic_->RequestMail));
}

bool TfrmAddressBook::AskNewContact(const std::string& group, std::string& name,
                                    std::string& email) {
  // An unset hook answers false, just as a cancelled prompt does.
  return askNewContact && askNewContact(group, name, email);
}

bool TfrmAddressBook::AskGroupName(std::string& name) {
  return askGroupName && askGroupName(name);
}

bool TfrmAddressBook::EditContact(cContact& contact) {
  return editContact && editContact(contact);
}

// ---- User actions ---------------------------------------------------------------

void TfrmAddressBook::groupSelected() {
  // Selection changes made while the tree is being filled, or that leave no current item, are not
  // passed on.
  if (filling_) return;
  QTreeWidgetItem* item = lstGroups_->currentItem();
  if (!item) return;
  logic_->SelectGroup(groupOf(item));
  CommandsChanged();
}

void TfrmAddressBook::contactsSelected() {
  if (filling_) return;
  // Sends the stored names of the selected rows in list order, or an empty list when none are
  // selected.
  logic_->SelectContacts(selectedNames());
}

void TfrmAddressBook::contactRenamed(QTreeWidgetItem* item, int column) {
  if (filling_ || column != 0) return;
  // The stored name is compared with the typed caption; committing an unchanged caption does
  // nothing.
  const std::string old_name = S(item->data(0, Qt::UserRole).toString());
  const std::string typed = S(item->text(0));
  if (typed == old_name) return;
  // The list is rebuilt by the logic; not while the editor is closing.
  QTimer::singleShot(0, this, [this, old_name, typed] { logic_->RenameContact(old_name, typed); });
}

void TfrmAddressBook::groupRenamed(QTreeWidgetItem* item, int column) {
  if (filling_ || column != 0) return;
  // old_name and typed are copied into the deferred call, because the logic rebuilds the tree and
  // item does not outlive that.
  const std::string old_name = groupOf(item);
  const std::string typed = S(item->text(0));
  if (typed == old_name) return;
  QTimer::singleShot(0, this, [this, old_name, typed] { logic_->RenameGroup(old_name, typed); });
}

void TfrmAddressBook::cmdAdd() {
  logic_->AddContact();
}
void TfrmAddressBook::cmdProperties() {
  logic_->Properties();
}
void TfrmAddressBook::cmdDelete() {
  logic_->DeleteSelected();
}
void TfrmAddressBook::cmdSendMail() {
  logic_->SendMail();
}
void TfrmAddressBook::cmdVisitHomePage() {
  logic_->VisitHomePage();
}
void TfrmAddressBook::cmdAbout() {
  // systemInfo is passed through to the About window, which runs modally over this one.
  TfrmAbout about(systemInfo, this);
  about.exec();
}
void TfrmAddressBook::cmdNewGroup() {
  logic_->NewGroup();
}
void TfrmAddressBook::cmdRenameGroup() {
  // Only starts the in-place editor; the new name reaches the logic through groupRenamed.
  QTreeWidgetItem* item = lstGroups_->currentItem();
  if (item && cAddressBookLogic::CanRenameGroup(groupOf(item))) lstGroups_->editItem(item, 0);
}
void TfrmAddressBook::cmdDeleteGroup() {
  logic_->DeleteGroup();
}
void TfrmAddressBook::cmdSendMailToGroup() {
  logic_->SendMailToGroup(logic_->CurrentGroup());
}

// Reached from GroupTree's deferred drop with the stored contact names from the drag.
void TfrmAddressBook::dropOnGroup(const std::vector<std::string>& names, const std::string& group) {
  logic_->DropContacts(names, group);
}

// x() and y() include the window frame while width() and height() exclude it, which matches how
// the constructor's move and resize use the saved values. The base handler then accepts the close.
void TfrmAddressBook::closeEvent(QCloseEvent* e) {
  cWindowPlace p;
  p.Left = x();
  p.Top = y();
  p.Width = width();
  p.Height = height();
  logic_->SavePlace(p);
  logic_->SaveColumns(MeasureColumnLayout(lstGroupContacts_));
  QMainWindow::closeEvent(e);
}

}  // namespace rp::ui
