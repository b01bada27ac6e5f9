/*
 * Builds the main window and acts as the view of the cMainWindowLogic it owns. The constructor
 * builds the widgets, menus, toolbar, toolbar drop-downs and status bar, then the tray, fonts and
 * full-screen holder. It then restores the columns, lets the logic run Create and restores the
 * saved layout, so the logic and the restored sizes find every widget in place. Menu, toolbar,
 * tray and key actions all end in onCommand, which handles the commands that need a Qt dialog or
 * widget and passes the rest to logic_->Execute. The logic calls back through the view methods,
 * and the window keeps its composers, the address book and the window-list menu in step with it.
 */
#include "ui/TfrmMain.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTextDocument>
#include <QTimeZone>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <unordered_set>

#include <QMessageBox>
#include <QPrinter>
#include <QSignalBlocker>
#include "addressbook/unitInsertFromAddrBook.h"
#include "compose/unitTemplatesSupport.h"
#include "platform/EventPump.h"
#include "transport/unitAccountsSupport.h"
#include "ui/FileIcon.h"
#include "ui/FolderTreeWidget.h"
#include "ui/MessageListModel.h"
#include "ui/MessageView.h"
#include "ui/QtDialogs.h"
#include "ui/QtPlatform.h"
#include "ui/QtText.h"
#include "ui/ScreenAreas.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmAccountProperties.h"
#include "ui/TfrmAccounts.h"
#include "ui/TfrmAddAccount.h"
#include "ui/TfrmAddItemTemplate.h"
#include "ui/TfrmAddressBook.h"
#include "ui/TfrmCertificatePrompt.h"
#include "ui/TfrmContactProperties.h"
#include "ui/TfrmEmptyTrash.h"
#include "ui/TfrmFindMessage.h"
#include "ui/TfrmGetMail.h"
#include "ui/TfrmMsgProperties.h"
#include "ui/TfrmNewContact.h"
#include "ui/TfrmNewFolder.h"
#include "ui/TfrmNewMailbox.h"
#include "ui/TfrmNewMessage.h"
#include "ui/TfrmOptions.h"
#include "ui/TfrmPOP3Password.h"
#include "ui/TfrmPasswordPrompt.h"
#include "ui/TfrmPreviewMail.h"
#include "ui/TfrmProtectFolder.h"
#include "ui/TfrmSelectFolder.h"
#include "ui/TfrmSendMail.h"
#include "ui/TfrmSignatures.h"
#include "ui/TfrmTRulesWindow.h"
#include "ui/TfrmTemplates.h"

namespace rp::ui {

namespace {

// Maps a command to a desktop theme icon name with a style icon as fallback. Commands not listed
// get an empty icon, so their actions show text only.
QIcon CommandIcon(TMainCmd cmd) {
  const auto ThemeIcon = SymbolicIcon;  // one line style for menus and toolbar
  switch (cmd) {
    case TMainCmd::kNewMessage:
      return ThemeIcon("mail-message-new", QStyle::SP_FileIcon);
    case TMainCmd::kReplyAuthor:
      return ThemeIcon("mail-reply-sender", QStyle::SP_ArrowBack);
    case TMainCmd::kForward:
      return ThemeIcon("mail-forward", QStyle::SP_ArrowForward);
    case TMainCmd::kDeleteMessage:
      return ThemeIcon("edit-delete", QStyle::SP_DialogDiscardButton);
    case TMainCmd::kPrint:
      return ThemeIcon("document-print", QStyle::SP_FileDialogDetailedView);
    case TMainCmd::kCheckMail:
      return ThemeIcon("mail-send-receive", QStyle::SP_BrowserReload);
    case TMainCmd::kSendUnsent:
      return ThemeIcon("mail-send", QStyle::SP_ArrowUp);
    case TMainCmd::kFullScreen:
      return ThemeIcon("view-fullscreen", QStyle::SP_TitleBarMaxButton);
    case TMainCmd::kAccounts:
      return ThemeIcon("system-users", QStyle::SP_DirHomeIcon);
    case TMainCmd::kAddressBook:
      return ThemeIcon("x-office-address-book", QStyle::SP_FileDialogListView);
    case TMainCmd::kWindowList:
      return ThemeIcon("window-new", QStyle::SP_TitleBarNormalButton);
    case TMainCmd::kEmptyTrash:
      return ThemeIcon("user-trash-full", QStyle::SP_TrashIcon);
    case TMainCmd::kMarkRead:
      return ThemeIcon("mail-read", -1);
    case TMainCmd::kMarkUnread:
      return ThemeIcon("mail-unread", -1);
    case TMainCmd::kFolderNew:
      return ThemeIcon("folder-new", QStyle::SP_FileDialogNewFolder);
    case TMainCmd::kOpenAttachmentsFolder:
      return ThemeIcon("folder-open", QStyle::SP_DirOpenIcon);
    case TMainCmd::kExit:
      return ThemeIcon("application-exit", QStyle::SP_DialogCloseButton);
    case TMainCmd::kOptions:
      return ThemeIcon("preferences-system", -1);
    case TMainCmd::kFindMessage:
      return ThemeIcon("edit-find", -1);
    case TMainCmd::kCopyToClipboard:
      return ThemeIcon("edit-copy", -1);
    case TMainCmd::kSelectAllText:
      return ThemeIcon("edit-select-all", -1);
    default:
      return {};
  }
}

// A Desktop look returns the desktop font unchanged. Otherwise the family is set first and a
// PointSize of zero or less keeps that family's default size, so {Family, PointSize 0, Bold} gives
// a bold font at the default size.
QFont FontFrom(const cFontLook& f, const QFont& desktop) {
  if (f.Desktop) return desktop;
  QFont font(Q(f.Family));
  if (f.PointSize > 0) font.setPointSize(f.PointSize);
  font.setBold(f.Bold);
  font.setItalic(f.Italic);
  font.setUnderline(f.Underline);
  font.setStrikeOut(f.StrikeOut);
  return font;
}

QList<int> Sizes(const std::vector<int>& v) {
  return QList<int>(v.begin(), v.end());
}

QLabel* BoldLabel(const char* text, QWidget* parent) {
  auto* l = new QLabel(Q(Translate(text)), parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

// Header values are plain text that the mouse can select, each in the colour its caller names,
// applied through a style sheet.
QLabel* ValueLabel(const char* name, const char* color, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setTextFormat(Qt::PlainText);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l->setStyleSheet(QString("color: %1;").arg(color));
  return l;
}

}  // namespace

TfrmMain::TfrmMain(cSettingsFiles& settings, const platform::Env& env, IDialogs* dialogs,
                   QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs ? *dialogs : AppDialogs()), env_(env) {
  setObjectName("TfrmMain");
  setWindowTitle(Q(Translate(kMainCaption)));
  // The logic must exist before any widget: buildWidgets passes *logic_ to the folder tree and
  // logic_->List() to the message model.
  logic_ = std::make_unique<cMainWindowLogic>(settings, dialogs_, *this, env);
  logic_->List().SetDateFormatter([](platform::TDateTime t) {
    // The desktop's short date and long time, from the same calendar fields
    // the command line prints (rounded, not cut: 02:20:38 stays 02:20:38).
    const platform::DateParts p = platform::DecodeDateTime(t);
    // The decoded calendar fields are placed straight into QDate and QTime, so the text shows the
    // decoded seconds without any time-zone conversion. The " t" and "t" removals drop the zone
    // marker from the locale's long time format, so "h:mm:ss t" becomes "h:mm:ss".
    const QDate date(p.year, p.month, p.day);
    const QTime time(p.hour, p.minute, p.second, p.msec);
    const QLocale loc;
    return S(loc.toString(date, QLocale::ShortFormat) + " " +
             loc.toString(time, loc.timeFormat(QLocale::LongFormat).remove(" t").remove("t")));
  });
  // Attachments open with the desktop's program for their type; when none
  // can, the logic says so.
  logic_->OpenFile = [this](const std::string& path) {
    return LaunchFile(Q(path), this, [this, path] { logic_->AttachmentNotOpened(path); });
  };
  buildWidgets();
  buildMenus();
  buildToolbar();
  // This step needs the toolbar's buttons from buildToolbar and finds them by the object names set
  // there, so the two calls keep this order.
  buildToolbarMenus();
  buildStatusBar();
  resize(kDesignedWidth, kDesignedHeight);

  // Creation: tray icon, fonts, the hidden full-screen viewer, then the
  // logic's steps (rules, tree, Inbox, visibility, timers), then sizes.
  buildTray();
  // This call runs before any rows exist, so SelectedKeys is empty and no selection is restored.
  // It only sets the fonts of the lists, menu bar, model and view.
  ApplyFonts(true);
  // fullScreen_ is a child widget that covers the main window, not a separate window.
  // ShowFullScreen moves htmlView_ into it and sizes it to rect().
  fullScreen_ = new QWidget(this);
  fullScreen_->setObjectName("frmFullScreenViewer");
  fullScreen_->setWindowTitle(Q(Translate("Full screen viewer - Press ESCAPE to close")));
  fullScreen_->setAutoFillBackground(true);
  auto* fl = new QVBoxLayout(fullScreen_);
  fl->setContentsMargins(0, 0, 0, 0);
  fullScreen_->hide();

  // Columns are restored before Create and the window layout after it. The designed splitter sizes
  // from buildWidgets stay in force for any list that the logic's RestoreLayout leaves empty.
  restoreColumns();
  logic_->Create();
  restoreLayout();
  // An application-wide filter: eventFilter sees every key press and the hold buttons' mouse
  // events, which is why the destructor removes it first.
  qApp->installEventFilter(this);
  // A while after starting, the first composer's icons are made, so that
  // window opens as quickly as the next ones.
  QTimer::singleShot(2000, this, [] { TfrmNewMessage::PrepareFirstWindow(); });
}

TfrmMain::~TfrmMain() {
  // Removed first so that no event reaches eventFilter while the members it uses are being torn
  // down.
  qApp->removeEventFilter(this);
  // Composers still open work through this window's access layer: they go
  // first (a close that was refused left them open).
  for (TfrmNewMessage* c : composers()) delete c;
  // The address book reaches this window through its hooks.
  if (addressBook_) {
    addressBook_->close();
    // The book has no parent and its hooks capture this window, so it is deleted here, before the
    // logic goes.
    delete addressBook_.data();
  }
  // closeEvent sets closed_. If the window is destroyed without having been closed, the geometry
  // is still handed to logic_->Close, and only once.
  if (!closed_) {
    closed_ = true;
    logic_->Close(measureGeometry());
  }
  // The widgets outlive the logic by a moment (children go with the
  // QWidget base): they must not report anything to it any more.
  lstFolders_->blockSignals(true);
  // selectionModel() can be null, hence the check before blocking its signals.
  if (lstMsgs_->selectionModel()) lstMsgs_->selectionModel()->blockSignals(true);
  // The model observes the logic's list: it goes before the logic.
  lstMsgs_->setModel(nullptr);
  // The model was created without a parent, so nothing else deletes it. The view lets go of it
  // first.
  delete model_;
  model_ = nullptr;
}

// ---- Building ----------------------------------------------------------------

void TfrmMain::buildWidgets() {
  lstFolders_ = new FolderTreeWidget(*logic_, this);
  lstFolders_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lstFolders_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // PopupFor answers which menu fits the place, or nothing. A menu that buildMenus did not build
    // comes back null from popupMenu, and then no menu shows.
    if (const auto which = logic_->PopupFor(TPopupPlace::kFolderTree))
      if (QMenu* m = popupMenu(*which)) m->exec(lstFolders_->viewport()->mapToGlobal(p));
  });

  lstContacts_ = new QListWidget(this);
  lstContacts_->setObjectName("lstContacts");
  lstContacts_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lstContacts_->setEditTriggers(QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::SelectedClicked);
  // itemChanged fires for any change to an item, not only text. Comparing against the stored
  // UserRole name singles out real renames.
  connect(lstContacts_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const std::string old_name = S(item->data(Qt::UserRole).toString());
    const std::string typed = S(item->text());
    // The text is unchanged, so the edit ended without a rename and nothing is sent.
    if (old_name == typed) return;
    // The pane is rebuilt by the logic; not while the editor is closing.
    QTimer::singleShot(0, this, [this, old_name, typed] {
      // After a successful rename, refreshAddressBook("") re-reads the address book only if it is
      // showing the main group.
      if (logic_->ContactPane().Rename(old_name, typed)) refreshAddressBook("");
    });
  });
  // A double click on a contact writes to the selected contacts.
  connect(lstContacts_, &QListWidget::itemDoubleClicked, this,
          [this] { onCommand(TMainCmd::kSendMailToContacts); });
  lstContacts_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lstContacts_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    const bool contact = !lstContacts_->selectedItems().isEmpty();
    if (const auto which = logic_->PopupFor(TPopupPlace::kContactPane, contact))
      if (QMenu* m = popupMenu(*which)) m->exec(lstContacts_->viewport()->mapToGlobal(p));
  });

  splLeft_ = new QSplitter(Qt::Vertical, this);
  splLeft_->setObjectName("splLeft");
  splLeft_->addWidget(lstFolders_);
  splLeft_->addWidget(lstContacts_);
  splLeft_->setChildrenCollapsible(false);

  // The model has no parent and is deleted by hand in the destructor, after
  // lstMsgs_->setModel(nullptr).
  model_ = new MessageListModel(logic_->List(), nullptr);
  lstMsgs_ = new QTreeView(this);
  lstMsgs_->setObjectName("lstMsgs");
  lstMsgs_->setModel(model_);
  lstMsgs_->setRootIsDecorated(false);
  lstMsgs_->setUniformRowHeights(true);
  lstMsgs_->setItemsExpandable(false);
  lstMsgs_->setAllColumnsShowFocus(true);
  lstMsgs_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lstMsgs_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lstMsgs_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstMsgs_->setDragEnabled(true);
  lstMsgs_->setDragDropMode(QAbstractItemView::DragOnly);
  lstMsgs_->setDefaultDropAction(Qt::CopyAction);
  lstMsgs_->setAlternatingRowColors(true);
  lstMsgs_->setContextMenuPolicy(Qt::CustomContextMenu);
  lstMsgs_->setIconSize(QSize(16, 16));
  QHeaderView* header = lstMsgs_->header();
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(false);
  header->setStretchLastSection(true);
  header->setSectionResizeMode(kColAttach, QHeaderView::Fixed);
  header->resizeSection(kColSubject, 230);
  header->resizeSection(kColWho, 150);
  // The attachment column is fixed in width and never narrower than 24 pixels, whatever
  // kAttachColumnWidth holds.
  header->resizeSection(kColAttach, std::max(kAttachColumnWidth, 24));
  header->resizeSection(kColDate, 160);
  header->resizeSection(kColAccount, 100);
  // The logic sorts. The indicator is then taken from the list's own sort column and direction, so
  // repeated clicks show whatever order the logic settled on.
  connect(header, &QHeaderView::sectionClicked, this, [this](int col) {
    logic_->OnHeaderClicked(col);
    lstMsgs_->header()->setSortIndicatorShown(true);
    lstMsgs_->header()->setSortIndicator(
        logic_->List().SortColumn(),
        logic_->List().SortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
  });
  // Both a selection change and a current-row change are reported, so a move that changes only one
  // of them still reaches the logic.
  connect(lstMsgs_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { logic_->OnListSelectionChanged(); });
  connect(lstMsgs_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { logic_->OnListSelectionChanged(); });
  connect(lstMsgs_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (const auto which = logic_->PopupFor(TPopupPlace::kMessageList))
      if (QMenu* m = popupMenu(*which)) m->exec(lstMsgs_->viewport()->mapToGlobal(p));
  });
  connect(lstMsgs_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) {
    // A message of Unsent or Unfinished opens bound to itself.
    const TMainCmd cmd = logic_->DoubleClickAction();
    // Any other action runs through runCommand, which checks that the command is enabled. Only
    // kEditAsNew opens a composer bound to the message's mailbox and key.
    if (cmd != TMainCmd::kEditAsNew) return (void)runCommand(cmd);
    // The composer host is made the first time any composer path needs it; every such path repeats
    // this check.
    if (!composerHost_) composerHost_ = std::make_unique<cMainComposerHost>(*logic_, env_);
    if (auto m = composerHost_->SelectedMessage())
      openComposer(m->Message, m->Mailbox, true, m->Key);
  });

  // Summary panel.
  pnlMessageHeaders_ = new QWidget(this);
  pnlMessageHeaders_->setObjectName("pnlMessageHeaders");
  pnlMessageHeaders_->setContextMenuPolicy(Qt::CustomContextMenu);
  pnlMessageHeaders_->setAutoFillBackground(true);
  pnlMessageHeaders_->setBackgroundRole(QPalette::Base);
  connect(pnlMessageHeaders_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (QMenu* m = popupMenu(TPopupMenu::popInfoBar)) m->exec(pnlMessageHeaders_->mapToGlobal(p));
  });
  lblSubject_ = ValueLabel("lnlPnlHeaders_Subject", "navy", pnlMessageHeaders_);
  lblFrom_ = ValueLabel("lnlPnlHeaders_From", "purple", pnlMessageHeaders_);
  lblTo_ = ValueLabel("lnlPnlHeaders_To", "blue", pnlMessageHeaders_);
  lblDate_ = ValueLabel("lnlPnlHeaders_Date", "green", pnlMessageHeaders_);
  lblCc_ = ValueLabel("lnlPnlHeaders_Cc", "blue", pnlMessageHeaders_);
  QFont subj = lblSubject_->font();
  subj.setBold(true);
  lblSubject_->setFont(subj);
  // Ignored width lets the splitter shrink the subject below its text; the tooltip set in
  // ShowMessageHeader carries the full subject.
  lblSubject_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Long addresses are cut at the panel's edge rather than widening the
  // right pane (which would squeeze the folder tree).
  for (QLabel* l : {lblSubject_, lblFrom_, lblTo_, lblDate_, lblCc_}) l->setMinimumWidth(1);
  auto* grid = new QGridLayout(pnlMessageHeaders_);
  grid->setContentsMargins(10, 6, 10, 6);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(2);
  grid->addWidget(BoldLabel("Subject:", pnlMessageHeaders_), 0, 0, Qt::AlignRight);
  grid->addWidget(lblSubject_, 0, 1);
  grid->addWidget(BoldLabel("From:", pnlMessageHeaders_), 1, 0, Qt::AlignRight);
  auto* fromRow = new QHBoxLayout;
  fromRow->setSpacing(0);
  fromRow->addWidget(lblFrom_);
  fromRow->addSpacing(62);
  lblToCaption_ = BoldLabel("To:", pnlMessageHeaders_);
  fromRow->addWidget(lblToCaption_);
  fromRow->addSpacing(2 + 4);
  fromRow->addWidget(lblTo_, 1);
  grid->addLayout(fromRow, 1, 1);
  // The Cc line shows only for a message that has one.
  lblCcCaption_ = BoldLabel("Cc:", pnlMessageHeaders_);
  grid->addWidget(lblCcCaption_, 2, 0, Qt::AlignRight);
  grid->addWidget(lblCc_, 2, 1);
  // The Cc caption and value stay hidden until ShowMessageCc receives a non-empty string.
  lblCcCaption_->hide();
  lblCc_->hide();
  grid->addWidget(BoldLabel("Date:", pnlMessageHeaders_), 3, 0, Qt::AlignRight);
  grid->addWidget(lblDate_, 3, 1);
  grid->setColumnStretch(1, 1);

  htmlView_ = new MessageView(this);
  htmlView_->setContextMenuPolicy(Qt::CustomContextMenu);
  htmlView_->setFrameShape(QFrame::NoFrame);
  connect(htmlView_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    logic_->UpdateViewMenu(htmlView_->textCursor().hasSelection());
    if (QMenu* m = popupMenu(TPopupMenu::popMessage))
      m->exec(htmlView_->viewport()->mapToGlobal(p));
  });
  connect(htmlView_, &MessageView::linkOpened, this,
          [this](const QUrl& url) { logic_->OpenWebAddress(S(url.toString())); });

  viewHolder_ = new QWidget(this);
  viewHolder_->setObjectName("pnlView");
  auto* vl = new QVBoxLayout(viewHolder_);
  vl->setContentsMargins(0, 0, 0, 0);
  vl->setSpacing(0);
  vl->addWidget(pnlMessageHeaders_);
  auto* line = new QFrame(viewHolder_);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  vl->addWidget(line);
  vl->addWidget(htmlView_, 1);

  pnlAttachments_ = new QWidget(this);
  pnlAttachments_->setObjectName("pnlAttachments");
  lstAttachments_ = new QListWidget(pnlAttachments_);
  lstAttachments_->setObjectName("lstAttachments");
  lstAttachments_->setIconSize(QSize(16, 16));
  lstAttachments_->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* al = new QVBoxLayout(pnlAttachments_);
  al->setContentsMargins(0, 0, 0, 0);
  al->addWidget(lstAttachments_);
  connect(lstAttachments_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { logic_->OpenAttachment(S(item->text())); });
  connect(lstAttachments_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    logic_->UpdateAttachmentMenu(!lstAttachments_->selectedItems().isEmpty());
    if (QMenu* m = popupMenu(TPopupMenu::popAttachment))
      m->exec(lstAttachments_->viewport()->mapToGlobal(p));
  });
  // The attachments pane stays hidden until ShowAttachments, and HideAttachments hides it again.
  pnlAttachments_->hide();

  splView_ = new QSplitter(Qt::Vertical, this);
  splView_->setObjectName("splAttachments");
  splView_->addWidget(viewHolder_);
  splView_->addWidget(pnlAttachments_);
  splView_->setStretchFactor(0, 1);
  splView_->setChildrenCollapsible(false);

  splRight_ = new QSplitter(Qt::Vertical, this);
  splRight_->setObjectName("splRight");
  splRight_->addWidget(lstMsgs_);
  splRight_->addWidget(splView_);
  splRight_->setStretchFactor(1, 1);
  splRight_->setChildrenCollapsible(false);

  splMain_ = new QSplitter(Qt::Horizontal, this);
  splMain_->setObjectName("splMain");
  splMain_->addWidget(splLeft_);
  splMain_->addWidget(splRight_);
  splMain_->setStretchFactor(1, 1);
  splMain_->setChildrenCollapsible(false);
  // These are the designed sizes; restoreLayout later replaces each splitter's sizes with saved
  // ones when the logic returns a non-empty list. The splitter scales each pair to the room it
  // actually has, so giving splView_ the full designed height just favours the view over the
  // attachment pane.
  splMain_->setSizes({kDesignedLeftPaneWidth, kDesignedWidth - kDesignedLeftPaneWidth});
  splLeft_->setSizes({kDesignedHeight - kDesignedContactPaneHeight, kDesignedContactPaneHeight});
  splRight_->setSizes({kDesignedMessageListHeight, kDesignedHeight - kDesignedMessageListHeight});
  splView_->setSizes({kDesignedHeight, kDesignedAttachPaneHeight});

  auto* central = new QWidget(this);
  auto* cl = new QVBoxLayout(central);
  cl->setContentsMargins(4, 4, 4, 0);
  cl->addWidget(splMain_);
  setCentralWidget(central);
}

QAction* TfrmMain::makeAction(const cMenuEntry& e, QObject* parent) {
  QString text = Q(Translate(e.caption));
  // A non-empty shortcut is appended after a tab as menu text only. No QKeySequence is set, so the
  // keys themselves reach the window's filter and handleKey.
  if (*e.shortcut) text += "\t" + QString::fromLatin1(e.shortcut);
  auto* a = new QAction(CommandIcon(e.cmd), text, parent);
  // The command number is stored on the action so that menus can find an action by command, as
  // buildMenus does for the attachment menu's default item.
  a->setData(static_cast<int>(e.cmd));
  a->setIconVisibleInMenu(true);
  a->setCheckable(ShowsCheckMark(e));
  const TMainCmd cmd = e.cmd;
  connect(a, &QAction::triggered, this, [this, cmd] { onCommand(cmd); });
  actions_.emplace(cmd, a);
  return a;
}

// Reads entries from *pos into menu until a kEnd entry, which closes the current level. A submenu
// recurses with the same pos, so on return pos already points past that submenu's kEnd. For [Sub
// A, Item x, End, Item y], A receives x and y stays at the outer level.
QMenu* TfrmMain::buildMenu(const std::vector<cMenuEntry>& table, size_t* pos, QMenu* menu) {
  while (*pos < table.size()) {
    const cMenuEntry& e = table[(*pos)++];
    switch (e.kind) {
      case cMenuEntry::kEnd:
        return menu;
      case cMenuEntry::kSeparator:
        menu->addSeparator();
        break;
      case cMenuEntry::kSubmenu: {
        QMenu* sub = menu->addMenu(Q(Translate(e.caption)));
        buildMenu(table, pos, sub);
        break;
      }
      case cMenuEntry::kItem:
        menu->addAction(makeAction(e, menu));
        break;
    }
  }
  return menu;
}

void TfrmMain::buildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MenuToolbar");
  const auto& table = MainMenuTable();
  size_t pos = 0;
  // Only top-level kSubmenu entries become menu-bar menus. buildMenu consumes each one's contents
  // up to its kEnd, and the loop resumes after it.
  while (pos < table.size()) {
    const cMenuEntry& e = table[pos++];
    if (e.kind != cMenuEntry::kSubmenu) continue;
    QMenu* m = bar->addMenu(Q(Translate(e.caption)));
    m->setObjectName(QString("mnu") + Q(StripAccelerator(e.caption)));
    buildMenu(table, &pos, m);
  }
  const std::pair<TPopupMenu, const char*> pops[] = {{TPopupMenu::popMsgs, "popMsgs"},
                                                     {TPopupMenu::popMessage, "popMessage"},
                                                     {TPopupMenu::popAttachment, "popAttachment"},
                                                     {TPopupMenu::popMailbox, "popMailbox"},
                                                     {TPopupMenu::popFolder, "popFolder"},
                                                     {TPopupMenu::popContact, "popContact"},
                                                     {TPopupMenu::popContactPane, "popContactPane"},
                                                     {TPopupMenu::popInfoBar, "popInfoBar"}};
  for (const auto& [which, name] : pops) {
    auto* m = new QMenu(this);
    m->setObjectName(name);
    // Each popup has its own table, read from index 0 with its own position.
    const auto& t = PopupMenuTable(which);
    size_t p = 0;
    buildMenu(t, &p, m);
    popups_[which] = m;
  }
  // "&Open" is the attachments menu's default item.
  for (auto* a : popups_[TPopupMenu::popAttachment]->actions())
    if (a->data().toInt() == static_cast<int>(TMainCmd::kOpenAttachment))
      popups_[TPopupMenu::popAttachment]->setDefaultAction(a);
}

void TfrmMain::buildToolbar() {
  tbMain_ = new QToolBar(Q(Translate("Toolbar")), this);
  tbMain_->setObjectName("tbMain");
  // Icons of at least 24 pixels; the text goes beside them when the
  // desktop's toolbars put it there, else under them.
  const int icon = std::max(24, style()->pixelMetric(QStyle::PM_ToolBarIconSize));
  tbMain_->setIconSize(QSize(icon, icon));
  tbMain_->setToolButtonStyle(style()->styleHint(QStyle::SH_ToolButtonStyle) ==
                                      Qt::ToolButtonTextBesideIcon
                                  ? Qt::ToolButtonTextBesideIcon
                                  : Qt::ToolButtonTextUnderIcon);
  tbMain_->setMovable(false);
  addToolBar(Qt::TopToolBarArea, tbMain_);
  for (const cToolButton& b : ToolbarTable()) {
    if (b.cmd == TMainCmd::kNone) {
      tbMain_->addSeparator();
      continue;
    }
    auto* a = new QAction(WithDisabledLook(CommandIcon(b.cmd), {icon, icon * 2}),
                          Q(Translate(b.label)), tbMain_);
    a->setToolTip(Q(Translate(b.hint)));
    a->setData(static_cast<int>(b.cmd));
    const TMainCmd cmd = b.cmd;
    // The window-list button gets no triggered handler; its click only opens windowListMenu_,
    // since the button pops up at once.
    if (cmd != TMainCmd::kWindowList)
      connect(a, &QAction::triggered, this, [this, cmd] { onCommand(cmd); });
    tbMain_->addAction(a);
    actions_.emplace(cmd, a);
    // The button widget takes the table's name, which buildToolbarMenus uses with findChild.
    if (QWidget* w = tbMain_->widgetForAction(a)) w->setObjectName(b.name);
    if (cmd == TMainCmd::kWindowList) {
      tbWindowList_ = qobject_cast<QToolButton*>(tbMain_->widgetForAction(a));
      windowListMenu_ = new QMenu(this);
      windowListMenu_->setObjectName("popWindowList");
      a->setMenu(windowListMenu_);
      if (tbWindowList_) tbWindowList_->setPopupMode(QToolButton::InstantPopup);
    }
  }
}

void TfrmMain::fillDropDown(QMenu* menu, const std::vector<cDropDownItem>& items,
                            const std::function<void(const std::string&)>& on_account) {
  // The menu is cleared and refilled each time it is about to show, so it always lists the current
  // accounts, templates or commands.
  menu->clear();
  for (const cDropDownItem& item : items) {
    switch (item.kind) {
      case cDropDownItem::kSeparator:
        menu->addSeparator();
        break;
      case cDropDownItem::kEmpty:
        menu->addAction(Q(item.Caption))->setEnabled(false);
        break;
      case cDropDownItem::kAccount:
      case cDropDownItem::kTemplate: {
        QAction* a = menu->addAction(Q(item.Caption));
        // Template entries pass their template name and account entries their account name to the
        // same callback.
        const std::string name =
            item.kind == cDropDownItem::kTemplate ? item.Template : item.Account;
        connect(a, &QAction::triggered, this, [on_account, name] { on_account(name); });
        if (item.IsDefault) menu->setDefaultAction(a);
        break;
      }
      case cDropDownItem::kCommand: {
        QAction* a = menu->addAction(Q(item.Caption));
        const TMainCmd cmd = item.Cmd;
        // Command entries are enabled from the command state at filling time, and runCommand
        // checks again when one is chosen.
        a->setEnabled(logic_->Commands().Enabled(cmd));
        connect(a, &QAction::triggered, this, [this, cmd] { runCommand(cmd); });
        break;
      }
    }
  }
}

void TfrmMain::buildToolbarMenus() {
  // "Check for mail" and "Account management": a click runs the command,
  // the arrow opens the accounts as the file lists them now.
  auto dropDown = [this](const char* button_name, const char* name) {
    auto* button = tbMain_->findChild<QToolButton*>(button_name);
    auto* menu = new QMenu(this);
    menu->setObjectName(name);
    if (button) {
      button->setMenu(menu);
      button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    return menu;
  };
  // If a button is not found, its menu is not attached but is still returned, so the aboutToShow
  // connections below need no check.
  popCheckMail_ = dropDown("tb_CheckMail", "popCheckMail");
  connect(popCheckMail_, &QMenu::aboutToShow, this, [this] {
    fillDropDown(popCheckMail_, logic_->CheckMailMenuItems(),
                 [this](const std::string& account) { logic_->CheckMailAccount(account); });
  });
  popAccounts_ = dropDown("tb_Accounts", "popAccounts");
  connect(popAccounts_, &QMenu::aboutToShow, this, [this] {
    fillDropDown(popAccounts_, logic_->AccountsMenuItems(), [this](const std::string& account) {
      ShowAccountProperties(logic_->Settings(), dialogs_, account, this);
    });
  });

  // "Reply to author" held down opens the Reply menu below the pointer.
  popReply_ = new QMenu(this);
  popReply_->setObjectName("popReply");
  tbReply_ = tbMain_->findChild<QToolButton*>("tb_Reply");
  // The hold timing runs on the environment's event pump. eventFilter feeds it the button's
  // presses and releases.
  replyHold_ = std::make_unique<cHoldButton>(env_.Pump());
  replyHold_->OnHeld = [this] {
    if (!tbReply_ || !tbReply_->isEnabled()) return;
    tbReply_->setDown(false);
    // The Reply menu's command entries run through runCommand. The empty callback covers account
    // or template entries, which do nothing here.
    fillDropDown(popReply_, ReplyMenu(), [](const std::string&) {});
    popReply_->exec(QCursor::pos());
  };
  // The window's application-wide event filter sees the button's mouse
  // events; a filter on the button too would see each twice and take the
  // second release of a click for the end of a hold.

  // "New message": its templates, rebuilt at each opening, from the arrow
  // or by holding the button down.
  popNewMessage_ = dropDown("tb_NewMessage", "popNewMessage");
  connect(popNewMessage_, &QMenu::aboutToShow, this, [this] {
    fillDropDown(popNewMessage_, logic_->TemplatesMenuItems(),
                 [this](const std::string& name) { startFromTemplate(name); });
  });
  tbNewMessage_ = tbMain_->findChild<QToolButton*>("tb_NewMessage");
  newMessageHold_ = std::make_unique<cHoldButton>(env_.Pump());
  newMessageHold_->OnHeld = [this] {
    if (!tbNewMessage_ || !tbNewMessage_->isEnabled()) return;
    tbNewMessage_->setDown(false);
    // The templates menu opens just below the button's lower-left corner.
    popNewMessage_->exec(tbNewMessage_->mapToGlobal(QPoint(0, tbNewMessage_->height())));
  };
}

void TfrmMain::buildStatusBar() {
  QStatusBar* sb = statusBar();
  sb->setObjectName("sbMain");
  // Fixed widths for the four panels, where 0 means none. The last panel is added with stretch 1
  // and takes the remaining room.
  const int widths[4] = {200, 150, 25, 0};
  for (int i = 0; i < 4; ++i) {
    panels_[i] = new QLabel(sb);
    panels_[i]->setObjectName(QString("sbMainPanel%1").arg(i));
    if (i == 0) {
      // The fetch status: the new-mail image at the left, the text 20
      // pixels further right.
      auto* box = new QFrame(sb);
      box->setObjectName("sbMainFetch");
      box->setFixedWidth(widths[0]);
      box->setFrameShape(QFrame::StyledPanel);
      box->setFrameShadow(QFrame::Sunken);
      auto* hl = new QHBoxLayout(box);
      hl->setContentsMargins(4, 0, 4, 0);
      hl->setSpacing(4);
      fetchIcon_ = new QLabel(box);
      fetchIcon_->setPixmap(RowIcon(kIconUnread).pixmap(16, 16));
      fetchIcon_->hide();
      hl->addWidget(fetchIcon_);
      // panels_[0] is moved into the framed box next to the image, so the fetch text sits to the
      // right of the new-mail image inside one sunken frame.
      panels_[0]->setParent(box);
      hl->addWidget(panels_[0], 1);
      sb->addWidget(box);
      continue;
    }
    if (widths[i]) panels_[i]->setFixedWidth(widths[i]);
    panels_[i]->setFrameShape(QFrame::StyledPanel);
    panels_[i]->setFrameShadow(QFrame::Sunken);
    if (i == 3)
      sb->addWidget(panels_[i], 1);
    else
      sb->addWidget(panels_[i]);
  }
  panels_[0]->setAlignment(Qt::AlignCenter);
  panels_[2]->setAlignment(Qt::AlignCenter);
  panels_[2]->installEventFilter(this);  // double click switches offline mode
  sb->setSizeGripEnabled(true);
}

void TfrmMain::buildTray() {
  popTray_ = new QMenu(this);
  popTray_->setObjectName("popTray");
  QAction* show = popTray_->addAction(Q(Translate("&Show")));
  popTray_->setDefaultAction(show);
  // showNormal brings the window back from both the minimised and the hidden state, so Show works
  // after MinimizeToTray or changeEvent has hidden it.
  connect(show, &QAction::triggered, this, [this] {
    showNormal();
    raise();
    activateWindow();
  });
  popTray_->addSeparator();
  connect(popTray_->addAction(Q(Translate("&New message"))), &QAction::triggered, this,
          [this] { runCommand(TMainCmd::kNewMessage); });
  QMenu* contacts = popTray_->addMenu(Q(Translate("Contacts")));
  contacts->setObjectName("popTray_Contacts");
  connect(contacts, &QMenu::aboutToShow, this, [this, contacts] { fillTrayContacts(contacts); });
  popTray_->addSeparator();
  QMenu* receive = popTray_->addMenu(Q(Translate("&Receive new mail")));
  // The account list is rebuilt at each opening. With no accounts, a disabled line says so below
  // the all-accounts entry.
  connect(receive, &QMenu::aboutToShow, this, [this, receive] {
    receive->clear();
    connect(receive->addAction(Q(Translate("&Check on all accounts"))), &QAction::triggered, this,
            [this] { runCommand(TMainCmd::kCheckMail); });
    receive->addSeparator();
    const auto accounts = logic_->AccountNames();
    if (accounts.empty())
      receive->addAction(Q(Translate("No accounts present")))->setEnabled(false);
    for (const std::string& name : accounts)
      connect(receive->addAction(Q(name)), &QAction::triggered, this,
              [this, name] { logic_->CheckMailAccount(name); });
  });
  connect(popTray_->addAction(Q(Translate("&Send unsent mail"))), &QAction::triggered, this,
          [this] { runCommand(TMainCmd::kSendUnsent); });
  popTray_->addSeparator();
  QAction* close = popTray_->addAction(Q(Translate("&Close")));
  connect(close, &QAction::triggered, this, [this] { this->close(); });
  // The tray icon is made only when the appearance asks for it. ShowTrayIcon creates it later if
  // the option is turned on.
  if (logic_->Appearance().TrayIcon) createTrayIcon();
}

void TfrmMain::createTrayIcon() {
  tray_ = new QSystemTrayIcon(this);
  tray_->setObjectName("RxTrayIcon");
  tray_->setContextMenu(popTray_);
  setTrayImage(TrayImage::kNormal, Q(Translate(kMainCaption)));
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) {
      showNormal();
      raise();
      activateWindow();
    }
  });
  // Without a system tray the icon object exists but stays hidden. trayShown() is then false, and
  // MinimizeToTray minimises instead of hiding.
  if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

void TfrmMain::ShowTrayIcon(bool show) {
  if (!show) {
    if (tray_) tray_->hide();
    return;
  }
  if (!tray_)
    createTrayIcon();
  else if (QSystemTrayIcon::isSystemTrayAvailable())
    tray_->show();
}

void TfrmMain::showOptions() {
  TfrmOptions options(logic_->Settings(), env_.Sound(), this);
  const std::optional<cOptionsApplied> applied = options.Run();
  // A cancelled dialog returns no value and changes nothing. Fonts are reapplied only when the
  // dialog reports them changed; the logic applies the rest.
  if (!applied) return;
  if (applied->FontsChanged) ApplyFonts(true);
  logic_->ApplyOptions();
}

// ---- Commands ------------------------------------------------------------------

QAction* TfrmMain::actionFor(TMainCmd cmd) const {
  auto it = actions_.find(cmd);
  return it == actions_.end() ? nullptr : it->second;
}

QMenu* TfrmMain::popupMenu(TPopupMenu which) const {
  auto it = popups_.find(which);
  return it == popups_.end() ? nullptr : it->second;
}

bool TfrmMain::runCommand(TMainCmd cmd) {
  // Menu and toolbar actions call onCommand directly because disabled actions cannot fire. Keys,
  // drop-down commands and tray items come through here to be checked against the command state;
  // the answer is false when the command is disabled.
  if (!logic_->Commands().Enabled(cmd)) return false;
  onCommand(cmd);
  return true;
}

// Commands that need a widget or a Qt dialog are handled here. Every other command falls through
// to logic_->Execute.
void TfrmMain::onCommand(TMainCmd cmd) {
  switch (cmd) {
    case TMainCmd::kCopyToClipboard:
      htmlView_->copy();
      return;
    case TMainCmd::kLaunchHyperlink: {
      // The trimmed selected text is used as the address, and an empty selection does nothing.
      const QString text = htmlView_->textCursor().selectedText().trimmed();
      if (!text.isEmpty()) logic_->OpenWebAddress(S(text));
      return;
    }
    case TMainCmd::kSelectAllText:
      htmlView_->selectAll();
      return;
    case TMainCmd::kAccounts:
      ShowAccountsWindow(logic_->Settings(), dialogs_, this);
      return;
    case TMainCmd::kPreviewMail:
      // The preview window needs the logic's sessions; when there are none, the command does
      // nothing.
      if (logic_->Sessions()) ShowPreviewMailWindow(*logic_->Sessions(), this);
      return;
    case TMainCmd::kIncomingRules:
      ShowIncomingRulesWindow(*logic_, dialogs_, this);
      return;
    case TMainCmd::kOutgoingRules:
      ShowOutgoingRulesWindow(*logic_, dialogs_, this);
      return;
    case TMainCmd::kSignatures:
      ShowSignaturesWindow(logic_->Settings(), dialogs_, env_, this);
      return;
    case TMainCmd::kTemplates:
      ShowTemplatesWindow(logic_->Settings(), dialogs_, this);
      return;
    case TMainCmd::kCreateIncomingRule:
    case TMainCmd::kCreateOutgoingRule:
      try {
        ShowCreateRuleDialog(
            *logic_,
            cmd == TMainCmd::kCreateIncomingRule ? TRuleKind::kIncoming : TRuleKind::kOutgoing,
            this);
      } catch (const std::exception& e) {
        // The selected message could not be read.
        dialogs_.MessageBox(Translate(kMainCaption), e.what(), MsgIcon::kError);
      }
      return;
    case TMainCmd::kNewMessage:
    case TMainCmd::kReplyAuthor:
    case TMainCmd::kReplyQuoted:
    case TMainCmd::kReplyAll:
    case TMainCmd::kForward:
    case TMainCmd::kEditAsNew:
      // All composer commands share one path, which opens a window and reports read errors in a
      // message box.
      openComposerFor(cmd);
      return;
    case TMainCmd::kFindMessage:
      ShowFindMessageWindow(*this);
      return;
    case TMainCmd::kOptions:
      showOptions();
      return;
    case TMainCmd::kAddressBook:
    case TMainCmd::kOpenAddressBook:
      showAddressBook();
      return;
    case TMainCmd::kNewContact:
    case TMainCmd::kAddContact:
      newContactFromPane("", "");
      return;
    case TMainCmd::kContactProperties:
      contactPropertiesFromPane();
      return;
    case TMainCmd::kAddSender: {
      std::string name, address;
      if (logic_->SelectedSender(name, address)) newContactFromPane(name, address);
      return;
    }
    default:
      logic_->Execute(cmd);
  }
}

std::string TfrmMain::SelectedAttachment() const {
  QListWidgetItem* item = lstAttachments_->currentItem();
  if (!item || !item->isSelected()) return {};
  return S(item->text());
}

bool TfrmMain::AskSaveFile(const std::string& name, std::string& path) {
  const QString dir = saveFolder_.isEmpty() ? QDir::homePath() : saveFolder_;
  // The dialog starts in the folder last saved into, or in the home folder, and proposes the
  // attachment's name. The chosen file's folder becomes the next starting point for all three save
  // prompts.
  const QString chosen = QFileDialog::getSaveFileName(this, Q(Translate("Save attachment as")),
                                                      QDir(dir).filePath(Q(name)));
  if (chosen.isEmpty()) return false;
  saveFolder_ = QFileInfo(chosen).absolutePath();
  path = S(chosen);
  return true;
}

bool TfrmMain::AskSaveMessageText(std::string& path) {
  QFileDialog dlg(this, Q(Translate("Save message as")));
  dlg.setObjectName("dlgSaveMessage");
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setNameFilters({Q(Translate("Text files (*.txt)")), Q(Translate("All files (*)"))});
  dlg.setDefaultSuffix("txt");
  dlg.setDirectory(saveFolder_.isEmpty() ? QDir::homePath() : saveFolder_);
  // Both a cancel and an accept with no file count as no choice.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
  const QString chosen = dlg.selectedFiles().front();
  saveFolder_ = QFileInfo(chosen).absolutePath();
  path = S(chosen);
  return true;
}

void TfrmMain::BringToFront() {
  showNormal();
  raise();
  activateWindow();
}

void TfrmMain::ShowAbout() {
  TfrmAbout about([this] { logic_->ShowSystemInfo(); }, this);
  about.exec();
}

cMailNode* TfrmMain::ChooseMailbox(const std::string& caption) {
  QtFolderPicker picker(logic_->Tree(), this);
  return const_cast<cMailNode*>(picker.PickFolder(caption, nullptr));
}

void TfrmMain::ShowMessageProperties(const cMessageProperties& props, cWindowSize& size) {
  TfrmMsgProperties::Show(props, size, this);
}

void TfrmMain::PrintMessage(const std::vector<std::string>& lines, bool html) {
  QPrinter printer(QPrinter::HighResolution);
  if (!printer.isValid()) {
    dialogs_.MessageBox(Translate("Print"), Translate("No printer is set up on this computer."),
                        MsgIcon::kWarning);
    return;
  }
  if (html) {
    printer.setFromTo(1, 9999);
    htmlView_->print(&printer);
    return;
  }
  // Plain text is printed as a document with one line per entry, in the view's font.
  QTextDocument doc;
  doc.setDefaultFont(htmlView_->font());
  QString text;
  for (const std::string& line : lines) text += Q(line) + '\n';
  doc.setPlainText(text);
  doc.print(&printer);
}

bool TfrmMain::AskSaveFolder(std::string& folder) {
  const QString dir = saveFolder_.isEmpty() ? QDir::homePath() : saveFolder_;
  const QString chosen =
      QFileDialog::getExistingDirectory(this, Q(Translate("Save all attachments to")), dir);
  if (chosen.isEmpty()) return false;
  saveFolder_ = chosen;
  folder = S(chosen);
  return true;
}

void TfrmMain::CommandsChanged() {
  const cCommandState& s = logic_->Commands();
  // Every stored action is enabled from the logic's state, and checkable actions also take its
  // checked state.
  for (auto& [cmd, a] : actions_) {
    a->setEnabled(s.Enabled(cmd));
    if (a->isCheckable()) a->setChecked(s.Checked(cmd));
  }
}

// ---- Tree ------------------------------------------------------------------------

void TfrmMain::TreeRebuilt() {
  lstFolders_->rebuild();
}
void TfrmMain::TreeNodeChanged(cMailNode* node) {
  lstFolders_->updateNode(node);
}
void TfrmMain::ShowTreeSelection(cMailNode* node) {
  lstFolders_->showSelection(node);
}
void TfrmMain::MakeNodeVisible(cMailNode* node) {
  lstFolders_->makeVisible(node);
}
void TfrmMain::EditNodeCaption(cMailNode* node) {
  lstFolders_->editNode(node);
}

// ---- List --------------------------------------------------------------------------

std::vector<std::string> TfrmMain::SelectedKeys() const {
  std::vector<std::string> keys;
  // Without a view or selection model, the answer is an empty list.
  if (!lstMsgs_ || !lstMsgs_->selectionModel()) return keys;
  QModelIndexList rows = lstMsgs_->selectionModel()->selectedRows();
  // selectedRows() gives no row order, so the rows are sorted and the keys follow list order. Rows
  // selected as 5 then 2 give the keys of rows 2 and 5.
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  keys.reserve(static_cast<size_t>(rows.size()));
  for (const QModelIndex& i : rows) keys.push_back(model_->keyOf(i.row()));
  return keys;
}

std::string TfrmMain::CurrentKey() const {
  if (!lstMsgs_ || !lstMsgs_->selectionModel()) return {};
  const QModelIndex cur = lstMsgs_->selectionModel()->currentIndex();
  // A current row that is not selected, for example after a Ctrl-click has unselected it, gives an
  // empty key.
  if (!cur.isValid() || !lstMsgs_->selectionModel()->isRowSelected(cur.row(), QModelIndex()))
    return {};
  return model_->keyOf(cur.row());
}

void TfrmMain::SelectRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  const QModelIndex idx = model_->index(row, 0);
  lstMsgs_->selectionModel()->setCurrentIndex(
      idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  lstMsgs_->scrollTo(idx);
}

void TfrmMain::RestoreSelection(const std::vector<std::string>& keys, const std::string& current) {
  // Keys still in the list are selected across all columns, and keys no longer present are dropped
  // without notice.
  std::unordered_set<std::string> want(keys.begin(), keys.end());
  QItemSelection sel;
  int current_row = -1;
  const cMessageList& list = logic_->List();
  for (int r = 0; r < list.Count(); ++r) {
    const std::string& k = list.Row(r).Key;
    if (want.count(k)) sel.select(model_->index(r, 0), model_->index(r, kMsgColumnCount - 1));
    if (k == current) current_row = r;
  }
  QItemSelectionModel* sm = lstMsgs_->selectionModel();
  // The current row is set with NoUpdate before the selection, so setting it does not change the
  // selection. It is then scrolled into view.
  if (current_row >= 0)
    sm->setCurrentIndex(model_->index(current_row, 0), QItemSelectionModel::NoUpdate);
  sm->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (current_row >= 0) lstMsgs_->scrollTo(model_->index(current_row, 0));
}

// ---- View ------------------------------------------------------------------------

void TfrmMain::ShowMessageHeader(const std::string& subject, const std::string& from,
                                 const std::string& send_to, const std::string& date) {
  lblSubject_->setText(Q(subject));
  lblSubject_->setToolTip(Q(subject));
  lblFrom_->setText(Q(from));
  lblTo_->setText(Q(send_to));
  lblDate_->setText(Q(date));
}

void TfrmMain::ShowMessageCc(const std::string& cc) {
  lblCc_->setText(Q(cc));
  lblCc_->setToolTip(Q(cc));
  // The Cc caption and value show only for a non-empty Cc; ClearMessageView hides them by passing
  // an empty string.
  lblCc_->setVisible(!cc.empty());
  lblCcCaption_->setVisible(!cc.empty());
}

void TfrmMain::ShowMessageBody(const std::vector<std::string>& lines, bool html) {
  htmlView_->showBody(lines, html);
}

void TfrmMain::ShowAttachments(const std::vector<std::string>& paths) {
  lstAttachments_->clear();
  for (const std::string& p : paths) {
    // Empty paths are skipped. The pane is shown even when every path was empty.
    if (p.empty()) continue;
    auto* item = new QListWidgetItem(FileIcon(Q(p)), Q(p), lstAttachments_);
    item->setToolTip(Q(p));
  }
  pnlAttachments_->show();
}

void TfrmMain::HideAttachments() {
  lstAttachments_->clear();
  pnlAttachments_->hide();
}

void TfrmMain::ClearMessageView() {
  lblSubject_->clear();
  lblFrom_->clear();
  lblTo_->clear();
  lblDate_->clear();
  ShowMessageCc("");
  htmlView_->clear();
}

// ---- Window ----------------------------------------------------------------------

void TfrmMain::SetCaption(const std::string& caption) {
  setWindowTitle(Q(caption));
}

void TfrmMain::SetControlVisible(TMainControl control, bool visible) {
  switch (control) {
    case TMainControl::kToolbar:
      tbMain_->setVisible(visible);
      break;
    case TMainControl::kContactPane:
      lstContacts_->setVisible(visible);
      break;
    case TMainControl::kSummaryPanel:
      pnlMessageHeaders_->setVisible(visible);
      break;
    case TMainControl::kStatusBar:
      statusBar()->setVisible(visible);
      break;
  }
}

void TfrmMain::SetStatusText(int panel, const std::string& text) {
  // Indices outside 0 to 3 are ignored. The count panel and the send panel each have their own
  // label, and every other index goes to the fetch panel.
  if (panel < 0 || panel > 3) return;
  if (panel == kPanelCount) {
    panels_[3]->setText(Q(text));
    return;
  }
  if (panel == kPanelSend)
    setSendStatus(Q(text));
  else
    setFetchStatus(Q(text));
}

void TfrmMain::setFetchStatus(const QString& text) {
  // A status text gets the list's new-mail image at its left.
  fetchIcon_->setVisible(!text.isEmpty());
  if (text.isEmpty()) {
    panels_[0]->setText(QString());
    return;
  }
  panels_[0]->setText(text);
}

void TfrmMain::setSendStatus(const QString& text) {
  panels_[1]->setText(text);
}

void TfrmMain::SetOfflineImage(bool offline) {
  if (!panels_[2]) return;
  // Panel 2 shows an offline or online image with a matching tooltip; double-clicking it switches
  // modes through eventFilter.
  const QIcon icon = offline ? ThemeIcon("network-offline", QStyle::SP_MessageBoxWarning)
                             : ThemeIcon("network-idle", QStyle::SP_DialogYesButton);
  panels_[2]->setPixmap(icon.pixmap(16, 16));
  panels_[2]->setToolTip(Q(Translate(offline ? "Working offline" : "Online")));
}

void TfrmMain::setTrayImage(TrayImage image, const QString& hint) {
  if (!tray_) return;
  QIcon icon;
  switch (image) {
    case TrayImage::kNormal:
      icon = QApplication::windowIcon();
      break;
    case TrayImage::kNewMail:
      icon = ThemeIcon("mail-unread", QStyle::SP_MessageBoxInformation);
      break;
    case TrayImage::kBusy:
      icon = ThemeIcon("mail-send-receive", QStyle::SP_BrowserReload);
      break;
  }
  // If the application has no window icon or the theme lacks the image, the standard computer icon
  // keeps the tray from showing blank.
  if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_ComputerIcon);
  tray_->setIcon(icon);
  tray_->setToolTip(hint);
}

void TfrmMain::ResetTrayIcon(const std::string& hint) {
  setTrayImage(TrayImage::kNormal, Q(hint));
}

bool TfrmMain::AskName(TNamePrompt prompt, std::string& text) {
  bool ok = false;
  switch (prompt) {
    case TNamePrompt::kNewFolder:
      ok = TfrmNewFolder::Ask(this, text);
      break;
    case TNamePrompt::kNewMailbox:
      ok = TfrmNewMailbox::Ask(this, text);
      break;
    case TNamePrompt::kProtectFolder:
      ok = TfrmProtectFolder::Ask(this, text);
      break;
  }
  // An accepted dialog that leaves the name empty counts as cancelled.
  return ok && !text.empty();
}

bool TfrmMain::AskMailboxPassword(const std::string& caption, std::string& password) {
  return TfrmPasswordPrompt::Ask(this, caption, password);
}

std::unique_ptr<IGetMailView> TfrmMain::CreateGetMailView(ISessionWindowEvents& events) {
  auto w = std::make_unique<TfrmGetMail>(events, nullptr);
  // Ownership passes to the caller. session_windows_ only records the window, and
  // rebuildWindowListMenu skips entries that no longer test true.
  session_windows_.emplace_back(w.get());
  return w;
}

std::unique_ptr<ISendMailView> TfrmMain::CreateSendMailView(ISessionWindowEvents& events) {
  auto w = std::make_unique<TfrmSendMail>(events, nullptr);
  session_windows_.emplace_back(w.get());
  return w;
}

void TfrmMain::SetTrayImage(TTrayState state, const std::string& hint) {
  setTrayImage(state == TTrayState::kBusy      ? TrayImage::kBusy
               : state == TTrayState::kNewMail ? TrayImage::kNewMail
                                               : TrayImage::kNormal,
               Q(hint));
}

bool TfrmMain::AskPOP3Password(const std::string& account, std::string& password) {
  return TfrmPOP3Password::Ask(this, account, password);
}

bool TfrmMain::AskRefusedPOP3Password(const std::string& account, const std::string& reply,
                                      std::string& password, bool& remember) {
  return TfrmPOP3Password::AskAgain(this, account, reply, password, remember);
}

bool TfrmMain::AskTrustCertificate(const cCertificatePrompt& cert) {
  return TfrmCertificatePrompt::Ask(this, cert);
}

void TfrmMain::WindowListChanged() {
  rebuildWindowListMenu();
}

void TfrmMain::OpenNewAccountWindowLater() {
  // A half-second timer opens the window instead of opening it at once. The timer is tied to this
  // window, so it does not fire after the window is destroyed.
  QTimer::singleShot(500, this, [this] { ShowNewAccount(logic_->Settings(), dialogs_, this); });
}

bool TfrmMain::trayShown() const {
  return tray_ && tray_->isVisible();
}

void TfrmMain::MinimizeToTray() {
  // Hiding is used only when a tray icon is visible to bring the window back; otherwise the window
  // is minimised.
  if (trayShown())
    hide();
  else
    showMinimized();
}

void TfrmMain::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // Only a state change that leaves the window minimised is handled here.
  if (e->type() != QEvent::WindowStateChange || !isMinimized()) return;
  // Hidden after the state change has settled; "&Show" brings it back.
  if (logic_->HideWhenMinimised(trayShown()))
    QTimer::singleShot(0, this, [this] {
      // This is checked again because the window may have been restored before the queued call
      // ran.
      if (isMinimized()) hide();
    });
}

cEmptyTrashAnswer TfrmMain::AskEmptyTrash(MsgResult default_button) {
  return TfrmEmptyTrash::Ask(this, default_button);
}

void TfrmMain::ShowFullScreen(bool show) {
  // Asking for the current state does nothing, so htmlView_ is never re-added to the layout it is
  // already in.
  if (show == FullScreenShown()) return;
  if (show) {
    fullScreen_->layout()->addWidget(htmlView_);
    fullScreen_->setGeometry(rect());
    fullScreen_->show();
    fullScreen_->raise();
    htmlView_->setFocus();
  } else {
    // The view goes back into viewHolder_'s layout with stretch 1, below the header panel and
    // line, where buildWidgets placed it.
    static_cast<QVBoxLayout*>(viewHolder_->layout())->addWidget(htmlView_, 1);
    fullScreen_->hide();
    lstMsgs_->setFocus();
  }
}

bool TfrmMain::FullScreenShown() const {
  return fullScreen_ && fullScreen_->isVisible();
}

void TfrmMain::CloseWindow() {
  close();
}

void TfrmMain::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  // The full-screen holder follows every resize of the main window.
  if (FullScreenShown()) fullScreen_->setGeometry(rect());
}

// ---- Fonts and layout ------------------------------------------------------------

void TfrmMain::ApplyFonts(bool keep_selection) {
  const cMainAppearance look = logic_->Appearance();
  const QFont font = FontFrom(look.ListFont, QApplication::font());
  std::vector<std::string> keys;
  std::string current;
  if (keep_selection) {
    // The selection and current row are saved by key before the fonts change and restored
    // afterwards, and only when something was selected.
    keys = SelectedKeys();
    current = CurrentKey();
  }
  for (QWidget* w : std::initializer_list<QWidget*>{lstFolders_, lstContacts_, menuBar(),
                                                    lstAttachments_, lstMsgs_})
    if (w) w->setFont(font);
  model_->setBaseFont(font);
  if (keep_selection && !keys.empty()) RestoreSelection(keys, current);
  const QFont preview = FontFrom(look.PreviewFont, QApplication::font());
  // A stored preview colour is used as it is; without one, the palette's text colour is used.
  htmlView_->setPreviewFont(preview, look.PreviewColor
                                         ? QColor(look.PreviewColor->Red, look.PreviewColor->Green,
                                                  look.PreviewColor->Blue)
                                         : palette().color(QPalette::Text));
}

void TfrmMain::restoreLayout() {
  const cMainLayout l = logic_->RestoreLayout(AvailableScreenAreas());
  resize(l.Width, l.Height);
  // The position is applied only when the logic gives both coordinates. Otherwise the window
  // manager places the window.
  if (l.Left && l.Top) move(*l.Left, *l.Top);
  // Each empty split list keeps the designed sizes from buildWidgets.
  if (!l.MainSplit.empty()) splMain_->setSizes(Sizes(l.MainSplit));
  if (!l.LeftSplit.empty()) splLeft_->setSizes(Sizes(l.LeftSplit));
  if (!l.RightSplit.empty()) splRight_->setSizes(Sizes(l.RightSplit));
  if (!l.ViewSplit.empty()) splView_->setSizes(Sizes(l.ViewSplit));
}

cMainWindowGeometry TfrmMain::measureGeometry() const {
  cMainWindowGeometry g;
  // normalGeometry() holds the un-maximised rectangle; when it is invalid, the current geometry is
  // saved instead.
  const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
  g.Left = r.x();
  g.Top = r.y();
  g.Width = r.width();
  g.Height = r.height();
  for (auto [splitter, sizes] :
       {std::pair{splMain_, &g.MainSplit}, std::pair{splLeft_, &g.LeftSplit},
        std::pair{splRight_, &g.RightSplit}, std::pair{splView_, &g.ViewSplit}}) {
    const QList<int> s = splitter->sizes();
    sizes->assign(s.begin(), s.end());
  }
  g.ContactPaneVisible = lstContacts_->isVisible();
  g.AttachPaneVisible = pnlAttachments_->isVisible();
  const QHeaderView* h = lstMsgs_->header();
  // ColumnWidths is indexed by logical column. ColumnOrder lists the logical column at each visual
  // position, so with Date dragged to the front it starts with kColDate.
  for (int i = 0; i < kMsgColumnCount; ++i) g.ColumnWidths.push_back(h->sectionSize(i));
  for (int v = 0; v < kMsgColumnCount; ++v) g.ColumnOrder.push_back(h->logicalIndex(v));
  return g;
}

void TfrmMain::restoreColumns() {
  const cColumnLayout c = logic_->RestoreColumns();
  QHeaderView* h = lstMsgs_->header();
  // A saved width of zero or less keeps the column's current width.
  for (size_t i = 0; i < c.Widths.size(); ++i)
    if (c.Widths[i] > 0) h->resizeSection(static_cast<int>(i), c.Widths[i]);
  // Visual slots are filled from left to right, each with the logical column the saved order
  // names. For Order {2,0,1} starting from 0,1,2, column 2 moves to slot 0, which gives 2,0,1;
  // columns 0 and 1 are then already in slots 1 and 2 and do not move.
  for (size_t visual = 0; visual < c.Order.size(); ++visual) {
    const int from = h->visualIndex(c.Order[visual]);
    if (from != static_cast<int>(visual)) h->moveSection(from, static_cast<int>(visual));
  }
  // A negative sort column leaves no sort indicator shown.
  if (c.SortColumn >= 0) {
    h->setSortIndicatorShown(true);
    h->setSortIndicator(c.SortColumn, c.SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
}

// ---- Contact pane and address book -------------------------------------------------

void TfrmMain::ShowContacts(const std::vector<std::string>& names) {
  // Signals are blocked while the list is filled, so adding and editing items does not fire
  // itemChanged, which would be taken for renames.
  const QSignalBlocker block(lstContacts_);
  lstContacts_->clear();
  for (const auto& n : names) {
    auto* item = new QListWidgetItem(Q(n), lstContacts_);
    // UserRole keeps the stored name. An edit is compared against it, and SelectedContacts returns
    // stored names rather than half-edited text.
    item->setData(Qt::UserRole, Q(n));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setIcon(QIcon::fromTheme("avatar-default"));
  }
}

std::vector<std::string> TfrmMain::SelectedContacts() const {
  std::vector<std::string> out;
  for (int i = 0; i < lstContacts_->count(); ++i)
    if (lstContacts_->item(i)->isSelected())
      out.push_back(S(lstContacts_->item(i)->data(Qt::UserRole).toString()));
  return out;
}

void TfrmMain::OpenComposer(const CustomDataRecord& request) {
  openComposer(request);
}

void TfrmMain::fillTrayContacts(QMenu* menu) {
  menu->clear();
  connect(menu->addAction(Q(Translate("&Open the address book"))), &QAction::triggered, this,
          [this] { showAddressBook(); });
  menu->addSeparator();
  // Choosing a contact starts a message to it.
  auto addContacts = [this](QMenu* m, const std::vector<std::string>& names,
                            const std::string& group, const char* none) {
    if (names.empty()) m->addAction(Q(Translate(none)))->setEnabled(false);
    for (const auto& n : names)
      connect(m->addAction(Q(n)), &QAction::triggered, this,
              [this, n, group] { mailContact(group, n); });
  };
  // The main group's contacts (or those of them the pane shows).
  const auto tray = logic_->TrayContacts();
  // With no names to show, a disabled line says so.
  addContacts(menu, tray.Names, "", "No Contacts present");
  // When only the pane's contacts are listed, no group submenus are added.
  if (tray.PaneOnly) return;
  for (const auto& g : tray.Groups) {
    QMenu* sub = menu->addMenu(Q(g));
    // Filled the first time it opens.
    connect(sub, &QMenu::aboutToShow, this, [this, sub, g, addContacts] {
      // A submenu that already has entries keeps them, so later openings show the list from the
      // first one.
      if (!sub->isEmpty()) return;
      if (const auto names = logic_->TrayGroupContacts(g))
        addContacts(sub, *names, g, "No contacts present");
    });
  }
}

void TfrmMain::mailContact(const std::string& group, const std::string& name) {
  if (const auto r = logic_->MailRequestForContact(group, name)) openComposerForContacts(*r);
}

void TfrmMain::openComposerForContacts(const cContactMailRequest& r) {
  CustomDataRecord request;
  request.MailTo = r.MailTo;
  request.SignatureName = r.SignatureName;
  request.AccountName = r.AccountName;
  request.FocusField = r.FocusField;
  openComposer(request);
}

TfrmAddressBook* TfrmMain::addressBook() const {
  return addressBook_;
}

TfrmAddressBook* TfrmMain::showAddressBook() {
  // Only one address book exists at a time; a second request raises the open one and returns it.
  if (addressBook_) {
    addressBook_->showNormal();
    addressBook_->raise();
    addressBook_->activateWindow();
    return addressBook_;
  }
  // The book has no parent, so it is a top-level window. Its hooks capture this window, which is
  // why the destructor deletes the book itself.
  auto* book = new TfrmAddressBook(logic_->Settings(), dialogs_, nullptr);
  book->logic().MainGroupChanged = [this] { logic_->ContactPane().Fill(); };
  book->logic().OpenUrl = [this](const std::string& url) { return logic_->OpenWebAddress(url); };
  book->logic().RequestMail = [this](const cContactMailRequest& r) { openComposerForContacts(r); };
  book->accountNames = [this] { return logic_->AccountNames(); };
  book->signatureNames = [this] { return logic_->SignatureNames(); };
  book->systemInfo = [this] { logic_->ShowSystemInfo(); };
  book->logic().RefreshCommands();
  addressBook_ = book;
  const auto id = addToWindowList(book);
  // The window-list entry is dropped whenever the book is destroyed, whoever deletes it.
  connect(book, &QObject::destroyed, this, [this, id] { dropWindowListEntry(id); });
  book->show();
  return book;
}

void TfrmMain::refreshAddressBook(const std::string& group) {
  // Only an address book that is showing the given group is re-read. With any other group
  // selected, nothing changes.
  if (addressBook_ && addressBook_->logic().CurrentGroup() == group)
    addressBook_->logic().SelectGroup(group);
}

void TfrmMain::newContactFromPane(const std::string& name, const std::string& email) {
  std::string group, n = name, e = email;
  if (!TfrmNewContact::Ask(this, logic_->ContactGroups(), false, group, n, e)) return;
  if (logic_->ContactPane().AddContact(group, n, e)) refreshAddressBook(group);
}

void TfrmMain::contactPropertiesFromPane() {
  const auto names = SelectedContacts();
  // Properties open only when exactly one contact is selected.
  if (names.size() != 1) return;
  cContact c = logic_->PaneContact(names.front());
  if (!TfrmContactProperties::Edit(
          this, c, logic_->AccountNames(), logic_->SignatureNames(),
          [this](const std::string& address) {
            openComposerForContacts(logic_->ContactPane().MailRequestTo(address));
          },
          [this](const std::string& url) { logic_->OpenWebAddress(url); }))
    return;
  // The name is set back from the pane's selection before saving, so the contact is saved under
  // the name selected there.
  c.Name = names.front();
  logic_->SavePaneContact(c);
  refreshAddressBook("");
}

// ---- Window list ----------------------------------------------------------------

cWindowList::EntryId TfrmMain::addToWindowList(QWidget* window) {
  // listed_ keeps the window so that rebuildWindowListMenu can list it and skip it once it is
  // gone.
  listed_.emplace_back(window);
  const auto id = logic_->WindowList().AddToWindowList(window, S(window->windowTitle()));
  rebuildWindowListMenu();
  return id;
}

void TfrmMain::dropWindowListEntry(cWindowList::EntryId id) {
  logic_->WindowList().DropWindowListEntry(id);
  rebuildWindowListMenu();
}

// ---- Composers ------------------------------------------------------------------

TfrmNewMessage* TfrmMain::registerComposer(TfrmNewMessage* w) {
  // Composers open in a cascade over the main window.
  const int step = 28 * static_cast<int>(composers().size() % 8);
  // The step cycles through 0, 28 and so on up to 196 for 0 to 7 open composers, then starts
  // again. With 9 open, the next window goes 88 pixels right and down from the main window's
  // corner.
  w->move(frameGeometry().topLeft() + QPoint(60 + step, 60 + step));
  composers_.emplace_back(w);
  const cWindowList::EntryId id = addToWindowList(w);
  // Caption changes update the window-list entry, and closing drops it.
  w->OnCaptionChanged = [this, id](const QString& caption) {
    logic_->WindowList().SetEntryCaption(id, S(caption));
    rebuildWindowListMenu();
  };
  w->OnClosed = [this, id] { dropWindowListEntry(id); };
  w->ShowAddressBook = [this] { showAddressBook(); };
  // These menu items are enabled only now that their hooks are set.
  w->action("mnuTools_AddressBook")->setEnabled(true);
  w->ShowAbout = [this] { ShowAbout(); };
  w->action("mnuHelp_About")->setEnabled(true);
  return w;
}

TfrmNewMessage* TfrmMain::openComposer(cComposeContent content) {
  if (!composerHost_) composerHost_ = std::make_unique<cMainComposerHost>(*logic_, env_);
  auto* w = new TfrmNewMessage(logic_->Settings(), *composerHost_, env_, &dialogs_);
  // The content is filled before the window is registered and shown, so it opens with its fields
  // in place.
  w->logic().Fill(std::move(content));
  registerComposer(w)->show();
  w->raise();
  w->activateWindow();
  return w;
}

TfrmNewMessage* TfrmMain::openComposer(const cDA3Message& msg, const std::string& mailbox,
                                       bool bound, const std::string& key) {
  if (!composerHost_) composerHost_ = std::make_unique<cMainComposerHost>(*logic_, env_);
  auto* w = new TfrmNewMessage(logic_->Settings(), *composerHost_, env_, &dialogs_);
  w->logic().LoadFromMessage(msg, mailbox, bound, key);
  registerComposer(w)->show();
  w->raise();
  w->activateWindow();
  return w;
}

TfrmNewMessage* TfrmMain::openComposer(const CustomDataRecord& request) {
  if (!composerHost_) composerHost_ = std::make_unique<cMainComposerHost>(*logic_, env_);
  return openComposer(composerHost_->ContentFor(request));
}

TfrmNewMessage* TfrmMain::startFromTemplate(const std::string& name) {
  if (!composerHost_) composerHost_ = std::make_unique<cMainComposerHost>(*logic_, env_);
  auto* w = new TfrmNewMessage(logic_->Settings(), *composerHost_, env_, &dialogs_);
  // The composer opens even when the template fails, and the error is reported after it is shown.
  const std::string error = StartFromTemplate(logic_->Settings(), env_.Files(), name, w->logic());
  registerComposer(w)->show();
  w->raise();
  w->activateWindow();
  if (!error.empty()) dialogs_.MessageBox(Translate("Error"), error, MsgIcon::kError);
  return w;
}

std::vector<TfrmNewMessage*> TfrmMain::composers() const {
  std::vector<TfrmNewMessage*> open;
  // Composers that have closed test false and are left out, so callers receive only open windows.
  for (const auto& c : composers_)
    if (c) open.push_back(c.data());
  return open;
}

bool TfrmMain::openComposerFor(TMainCmd cmd) {
  if (!composerHost_) composerHost_ = std::make_unique<cMainComposerHost>(*logic_, env_);
  try {
    if (cmd == TMainCmd::kEditAsNew) {
      auto m = composerHost_->SelectedMessage();
      if (!m) return false;
      // Edit as new opens the message unbound, with no mailbox and no key, unlike the double click
      // in Unsent or Unfinished.
      openComposer(m->Message, "", false, "");
      return true;
    }
    auto content = composerHost_->ContentFor(cmd);
    // No content means no window opens and the answer is false.
    if (!content) return false;
    openComposer(std::move(*content));
    return true;
  } catch (const std::exception& e) {
    // A message that cannot be read arrives as an exception and is shown in an error box; the
    // answer is false.
    dialogs_.MessageBox(Translate("Error"), e.what(), MsgIcon::kError);
    return false;
  }
}

// The live windows go into open and their descriptions into described at matching indices, with
// session windows flagged. MatchWindows gives each entry of the logic's list an index into them,
// or -1. Entries with no window still appear, without an icon, and do nothing when chosen.
void TfrmMain::rebuildWindowListMenu() {
  windowListMenu_->clear();
  std::vector<QWidget*> open;
  std::vector<cWindowList::OpenWindow> described;
  for (const auto& p : listed_)
    if (p) {
      open.push_back(p);
      described.push_back({p.data(), S(p->windowTitle()), false});
    }
  for (const auto& p : session_windows_)
    if (p) {
      open.push_back(p);
      described.push_back({p.data(), S(p->windowTitle()), true});
    }
  const auto& entries = logic_->WindowList().Entries();
  const std::vector<int> match = logic_->WindowList().MatchWindows(described);
  for (size_t i = 0; i < entries.size(); ++i) {
    QWidget* w = match[i] >= 0 ? open[static_cast<size_t>(match[i])] : nullptr;
    QAction* a = windowListMenu_->addAction(w ? w->windowIcon() : QIcon(), Q(entries[i].caption));
    // The action may be triggered after its window is gone; the guard is then null and nothing
    // happens.
    QPointer<QWidget> guard(w);
    connect(a, &QAction::triggered, this, [guard] {
      if (!guard) return;
      guard->show();
      guard->raise();
      guard->activateWindow();
    });
  }
}

// ---- Keys ------------------------------------------------------------------------

TKeyFocus TfrmMain::focusArea() const {
  QWidget* f = QApplication::focusWidget();
  // A widget counts when it has the focus itself or contains the focused widget. The checks run in
  // the order list, view, tree, contacts.
  auto inside = [f](QWidget* w) { return f && w && (f == w || w->isAncestorOf(f)); };
  if (inside(lstMsgs_)) return TKeyFocus::kList;
  if (inside(htmlView_)) return TKeyFocus::kView;
  if (inside(lstFolders_)) return TKeyFocus::kTree;
  if (inside(lstContacts_)) return TKeyFocus::kContacts;
  return TKeyFocus::kOther;
}

bool TfrmMain::handleKey(QKeyEvent* ke) {
  cKeyPress k;
  const Qt::KeyboardModifiers m = ke->modifiers();
  k.ctrl = m & Qt::ControlModifier;
  k.alt = m & Qt::AltModifier;
  k.shift = m & Qt::ShiftModifier;
  const int key = ke->key();
  // Only these keys are mapped; any other key returns false and goes on to the focused widget.
  if (key == Qt::Key_Space)
    k.code = TKeyCode::kSpace;
  else if (key == Qt::Key_Return || key == Qt::Key_Enter)
    k.code = TKeyCode::kEnter;
  else if (key == Qt::Key_F11)
    k.code = TKeyCode::kF11;
  else if (key == Qt::Key_Escape)
    k.code = TKeyCode::kEscape;
  else if (key == Qt::Key_Delete)
    k.code = TKeyCode::kDelete;
  else if (key == Qt::Key_Down)
    k.code = TKeyCode::kDown;
  else if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    k.code = TKeyCode::kLetter;
    // Qt's letter codes are upper case, so Key_C gives 'C' whether or not Shift is held; Shift
    // travels separately in k.shift.
    k.letter = static_cast<char>('A' + (key - Qt::Key_A));
  } else {
    return false;
  }
  // An in-place editor of the tree or the contact pane keeps its keys.
  QWidget* focus = QApplication::focusWidget();
  // An editor is open when the tree reports one or when a line edit inside the contact pane or
  // tree has the focus.
  const bool editor = lstFolders_->editing() ||
                      (focus && qobject_cast<QLineEdit*>(focus) &&
                       (lstContacts_->isAncestorOf(focus) || lstFolders_->isAncestorOf(focus)));
  // The logic picks the action from the key, the focused area, the editor flag and whether any
  // contact is selected.
  const cKeyAction a =
      logic_->KeyAction(k, focusArea(), editor, !lstContacts_->selectedItems().isEmpty());
  switch (a.kind) {
    case cKeyAction::kNone:
      return false;
    case cKeyAction::kCommand:
      runCommand(a.cmd);
      return true;
    case cKeyAction::kPageDownView:
      htmlView_->pageDown();
      return true;
    case cKeyAction::kShowFullScreen:
      runCommand(TMainCmd::kFullScreen);
      return true;
    case cKeyAction::kLeaveFullScreen:
      ShowFullScreen(false);
      return true;
    case cKeyAction::kSelectAllList:
      lstMsgs_->selectAll();
      return true;
    case cKeyAction::kSelectAllView:
      htmlView_->selectAll();
      return true;
    case cKeyAction::kSelectAllContacts:
      lstContacts_->selectAll();
      return true;
    case cKeyAction::kCopyView:
      htmlView_->copy();
      return true;
  }
  return false;
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  // The button's mouse events arrive through the application-wide filter. A press starts the hold,
  // and the release tells whether the hold already fired.
  if (watched == tbNewMessage_ && newMessageHold_) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton)
      newMessageHold_->Press();
    else if (event->type() == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton &&
             !newMessageHold_->Release()) {
      // A false Release means the templates menu has already opened. The release is eaten so it
      // does not also click, and the pressed look is undone.
      tbNewMessage_->setDown(false);
      return true;
    }
  }
  if (watched == tbReply_ && replyHold_) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton)
      replyHold_->Press();
    else if (event->type() == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton &&
             !replyHold_->Release()) {
      // The menu was opened: the release is no click.
      tbReply_->setDown(false);
      return true;
    }
  }
  // A double click on the offline panel switches offline mode, subject to the command being
  // enabled.
  if (watched == panels_[2] && event->type() == QEvent::MouseButtonDblClick) {
    runCommand(TMainCmd::kWorkOffline);
    return true;
  }
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
    auto* w = qobject_cast<QWidget*>(watched);
    // Only keys meant for this window, not for a dialog or menu above it.
    if (!w || w->window() != this || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget())
      return QMainWindow::eventFilter(watched, event);
    auto* ke = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::ShortcutOverride) {
      // Claim the keys the window handles so that no widget shortcut takes
      // them first; the KeyPress that follows runs them.
      return false;
    }
    // Keys that handleKey runs stop here; all others go on to the base class.
    if (handleKey(ke)) return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::closeEvent(QCloseEvent* e) {
  // Every open composer is asked first; the first that refuses (or cannot
  // save) cancels the exit.
  if (!closed_)
    for (TfrmNewMessage* c : composers())
      if (!c->close()) {
        e->ignore();
        return;
      }
  if (!closed_) {
    closed_ = true;
    // Leaving full screen puts htmlView_ back into its pane before the logic saves the geometry.
    if (FullScreenShown()) ShowFullScreen(false);
    if (addressBook_) addressBook_->close();
    logic_->Close(measureGeometry());
  }
  // The tray icon is hidden so that no icon outlives the closed window.
  if (tray_) tray_->hide();
  // Once closed_ is set, a later close is accepted without asking the composers again.
  e->accept();
}

}  // namespace rp::ui
