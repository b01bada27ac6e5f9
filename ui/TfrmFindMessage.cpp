/*
 * Runs the non-modal find window. Qt widgets sit on one side and a cFindMessageLogic on the other;
 * the logic receives every change to the criteria, options, start folder, sort header and row
 * activation. It answers through the IFindMessageView methods, which set the caption, enable the
 * search button and fill or clear the result list. The constructor builds the widgets, then the
 * logic, then the start tree from the logic's StartNodes, and only then the connections, ending
 * with Open. ShowFindMessageWindow reuses a find window already among the main window's direct
 * children, and it wires the column widths to the layout file and found messages to the main
 * window.
 */
#include "ui/TfrmFindMessage.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTime>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "mainwindow/unitMainLayout.h"
#include "platform/IniFile.h"
#include "shell/unitUtils.h"
#include "store/unitQDBDataModule.h"
#include "store/unitSearchIndex.h"
#include "ui/MessageListModel.h"
#include "ui/QtPlatform.h"
#include "ui/QtText.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmPasswordPrompt.h"

namespace rp::ui {
namespace {

// Shows a stored timestamp as the locale's short date, a space, and the long time format with its
// time-zone part taken out. For example, "HH:mm:ss t" becomes "HH:mm:ss". Removing " t" first
// drops the zone together with its space.
QString DateText(platform::TDateTime t) {
  const platform::DateParts p = platform::DecodeDateTime(t);
  const QLocale loc;
  return loc.toString(QDate(p.year, p.month, p.day), QLocale::ShortFormat) + " " +
         loc.toString(QTime(p.hour, p.minute, p.second, p.msec),
                      loc.timeFormat(QLocale::LongFormat).remove(" t").remove("t"));
}

// These are the widths in pixels for Folder, Subject, From and Date. They apply until
// applyColumnWidths supplies saved ones.
constexpr int kDesignedWidths[kFindColumnCount] = {120, 260, 200, 140};

}  // namespace

TfrmFindMessage::TfrmFindMessage(cMailTree& tree, TQDBDataModule& data, platform::EventPump* pump,
                                 std::unique_ptr<cSearchIndex> index, QWidget* parent)
    : QDialog(parent, Qt::Window), index_(std::move(index)) {
  // When no pump is given, the window makes and owns a QtEventPump. own_pump_ is declared before
  // logic_, so it outlives the logic that holds a reference to it.
  if (!pump) {
    own_pump_ = std::make_unique<QtEventPump>();
    pump = own_pump_.get();
  }
  setObjectName("TfrmFindMessage");
  // An accepted close destroys the window, so a pointer to it must not be kept past that.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  resize(700, 560);

  auto* lblCriteria = new QLabel(Q(Translate("&Search for")), this);
  edtCriteria_ = new QLineEdit(this);
  edtCriteria_->setObjectName("edtCriteria");
  lblCriteria->setBuddy(edtCriteria_);
  chkCaseSensitive_ = new QCheckBox(Q(Translate("Perform a case sensitive search")), this);
  chkCaseSensitive_->setObjectName("chkCaseSensitive");
  chkSubject_ = new QCheckBox(Q(Translate("Subject")), this);
  chkSubject_->setObjectName("chkSubject");
  // The box is checked before any connection exists, so this starting state never reaches the
  // logic through SetInSubject.
  chkSubject_->setChecked(true);
  chkAuthor_ = new QCheckBox(Q(Translate("Message author")), this);
  chkAuthor_->setObjectName("chkAuthor");
  chkBody_ = new QCheckBox(Q(Translate("Body of the email")), this);
  chkBody_->setObjectName("chkBody");

  auto* lblStart = new QLabel(Q(Translate("Start in folder:")), this);
  lstStartFolder_ = new QTreeWidget(this);
  lstStartFolder_->setObjectName("lstStartFolder");
  lstStartFolder_->setHeaderHidden(true);
  lblStart->setBuddy(lstStartFolder_);

  auto* lblResults = new QLabel(Q(Translate("Results:")), this);
  lstResults_ = new QTreeWidget(this);
  lstResults_->setObjectName("lstResults");
  lstResults_->setRootIsDecorated(false);
  lstResults_->setUniformRowHeights(true);
  lstResults_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lstResults_->setHeaderLabels({Q(Translate("Folder")), Q(Translate("Subject")),
                                Q(Translate("From")), Q(Translate("Date"))});
  lstResults_->header()->setSectionsClickable(true);
  lstResults_->header()->setStretchLastSection(false);
  // Each column starts at its designed width. With the last section not stretched, every column
  // keeps its own width.
  for (int c = 0; c < kFindColumnCount; ++c) lstResults_->setColumnWidth(c, kDesignedWidths[c]);
  lblResults->setBuddy(lstResults_);
  // The filter lets eventFilter see Enter on the result list before the default button takes it.
  lstResults_->installEventFilter(this);

  btnBeginSearch_ = new QPushButton(Q(Translate("&Begin search")), this);
  btnBeginSearch_->setObjectName("btnBeginSearch");
  btnBeginSearch_->setDefault(true);
  btnBeginSearch_->setAutoDefault(true);
  btnClose_ = new QPushButton(Q(Translate("&Close")), this);
  btnClose_->setObjectName("btnClose");

  auto* fields = new QVBoxLayout;
  fields->addWidget(chkSubject_);
  fields->addWidget(chkAuthor_);
  fields->addWidget(chkBody_);
  fields->addWidget(chkCaseSensitive_);
  fields->addStretch();
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(btnBeginSearch_);
  buttons->addWidget(btnClose_);
  buttons->addStretch();
  auto* top = new QGridLayout;
  top->addWidget(lblCriteria, 0, 0);
  top->addWidget(edtCriteria_, 0, 1);
  top->addLayout(buttons, 0, 2, 3, 1);
  top->addLayout(fields, 1, 0, 2, 1);
  top->addWidget(lblStart, 1, 1);
  top->addWidget(lstStartFolder_, 2, 1);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top, 2);
  all->addWidget(lblResults);
  all->addWidget(lstResults_, 3);

  // The logic gets this window as its view and the index, which may be null. It must exist before
  // StartNodes is read and before any of the signals below can fire.
  logic_ = std::make_unique<cFindMessageLogic>(tree, data, *pump, *this, index_.get());
  // Password questions from the logic open the prompt over this window. pw is filled in place, and
  // the prompt's return value goes back to the logic.
  logic_->AskPassword = [this](const std::string& caption, std::string& pw) {
    return TfrmPasswordPrompt::Ask(this, caption, pw);
  };

  // The start tree: the logic's copy, same pictures and order.
  std::vector<QTreeWidgetItem*> at_depth;
  // Nodes arrive in pre-order with depths, and at_depth holds the last item made at each depth, so
  // a node at depth d hangs under at_depth[d-1]. Cutting the list to d before pushing drops deeper
  // entries left over from an earlier branch. For depths 0,1,2,1, the second depth-1 node cuts the
  // list to [root] and becomes root's child. A node's depth is expected to be at most one more
  // than the previous node's.
  for (const auto& n : logic_->StartNodes()) {
    auto* item = n.Depth == 0 ? new QTreeWidgetItem(lstStartFolder_)
                              : new QTreeWidgetItem(at_depth[static_cast<size_t>(n.Depth - 1)]);
    item->setText(0, Q(n.Caption));
    item->setIcon(0, NodeIcon(n.Kind));
    at_depth.resize(static_cast<size_t>(n.Depth));
    at_depth.push_back(item);
  }
  // The first top-level node is expanded and made current, and scrolling to its first child brings
  // the branch into view. This runs before the currentItemChanged connection, so SetStartIndex is
  // not called here.
  if (QTreeWidgetItem* root = lstStartFolder_->topLevelItem(0)) {
    root->setExpanded(true);
    lstStartFolder_->setCurrentItem(root);
    if (root->childCount() > 0) lstStartFolder_->scrollToItem(root->child(0));
  }

  connect(edtCriteria_, &QLineEdit::textChanged, this,
          [this](const QString& t) { logic_->SetCriteria(S(t)); });
  connect(chkCaseSensitive_, &QCheckBox::toggled, this,
          [this](bool on) { logic_->SetCaseSensitive(on); });
  connect(chkSubject_, &QCheckBox::toggled, this, [this](bool on) { logic_->SetInSubject(on); });
  connect(chkAuthor_, &QCheckBox::toggled, this, [this](bool on) { logic_->SetInAuthor(on); });
  connect(chkBody_, &QCheckBox::toggled, this, [this](bool on) { logic_->SetInBody(on); });
  connect(lstStartFolder_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // Items were made in the order of StartNodes: find the item's position.
    int i = 0;
    // QTreeWidgetItemIterator walks the same pre-order in which the items were made, so the count
    // i at the matching item is its index in StartNodes. A null current item matches nothing and
    // sends nothing.
    for (QTreeWidgetItemIterator it(lstStartFolder_); *it; ++it, ++i)
      if (*it == item) logic_->SetStartIndex(i);
  });
  connect(btnBeginSearch_, &QPushButton::clicked, this, [this] { logic_->BeginSearch(); });
  connect(btnClose_, &QPushButton::clicked, this, &QWidget::close);
  // Qt never sorts the list itself. The header's arrow only mirrors the logic's SortColumn and
  // SortDescending after the logic has handled the click.
  connect(lstResults_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    logic_->OnHeaderClicked(column);
    lstResults_->header()->setSortIndicatorShown(true);
    lstResults_->header()->setSortIndicator(
        logic_->SortColumn(), logic_->SortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
  });
  connect(lstResults_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    // Results are top-level items only, so the item's top-level index is the row number the logic
    // expects.
    logic_->ActivateRow(lstResults_->indexOfTopLevelItem(item));
  });

  logic_->Open();
}

TfrmFindMessage::~TfrmFindMessage() {
  // The logic goes first: a search still unwinding must find it gone
  // before the widgets are.
  logic_.reset();
}

void TfrmFindMessage::applyColumnWidths(const std::vector<int>& widths) {
  // At most kFindColumnCount entries are used, and zero or negative widths leave their column as
  // designed. For example, {0, 300} changes only Subject, to 300.
  for (size_t c = 0; c < widths.size() && c < static_cast<size_t>(kFindColumnCount); ++c)
    if (widths[c] > 0) lstResults_->setColumnWidth(static_cast<int>(c), widths[c]);
}

void TfrmFindMessage::SetCaption(const std::string& text) {
  // The logic's text goes through Translate before it becomes the title.
  setWindowTitle(Q(Translate(text)));
}

void TfrmFindMessage::EnableBeginSearch(bool enabled) {
  btnBeginSearch_->setEnabled(enabled);
}

void TfrmFindMessage::ClearResults() {
  lstResults_->clear();
}

QTreeWidgetItem* TfrmFindMessage::makeRow(const cFindResultRow& r) const {
  auto* item = new QTreeWidgetItem;
  item->setText(kFindColFolder, Q(r.Folder));
  item->setIcon(kFindColFolder, NodeIcon(r.Picture));
  item->setText(kFindColSubject, Q(r.Subject));
  item->setText(kFindColFrom, Q(r.From));
  item->setText(kFindColDate, DateText(r.Date));
  return item;
}

void TfrmFindMessage::InsertResult(int at, const cFindResultRow& row) {
  // at is a top-level row position, and the list takes ownership of the item made for it.
  lstResults_->insertTopLevelItem(at, makeRow(row));
}

void TfrmFindMessage::ShowResults(const std::vector<cFindResultRow>& rows) {
  // All rows are replaced at once: the old ones are cleared and the new ones are added in a single
  // batch.
  lstResults_->clear();
  QList<QTreeWidgetItem*> items;
  for (const auto& r : rows) items.append(makeRow(r));
  lstResults_->addTopLevelItems(items);
}

void TfrmFindMessage::CloseWindow() {
  close();
}

bool TfrmFindMessage::eventFilter(QObject* watched, QEvent* e) {
  if (watched == lstResults_ && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    // Enter with no current item falls through to QDialog's own handling, which presses the
    // default button, "&Begin search". Returning true keeps Enter on a row from reaching that
    // button.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && lstResults_->currentItem()) {
      logic_->ActivateRow(lstResults_->indexOfTopLevelItem(lstResults_->currentItem()));
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

void TfrmFindMessage::reject() {
  // Routing Escape through close, rather than QDialog's reject, lets closeEvent ask the logic
  // first.
  close();
}

void TfrmFindMessage::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Focus goes to the search box only on the first show. Later shows, such as a reopen through
  // ShowFindMessageWindow, leave focus alone.
  if (!shown_once_) {
    shown_once_ = true;
    edtCriteria_->setFocus();
  }
}

void TfrmFindMessage::closeEvent(QCloseEvent* e) {
  if (!logic_->RequestClose()) {
    // The search stops first; CloseWindow closes again when it has.
    hide();
    // An ignored close neither destroys nor deletes the window, so while it is hidden
    // ShowFindMessageWindow can still find it and show it again.
    e->ignore();
    return;
  }
  // Widths are written at most once per window, and only when a saver has been set.
  if (!columns_saved_ && saveColumnWidths) {
    columns_saved_ = true;
    std::vector<int> widths;
    for (int c = 0; c < kFindColumnCount; ++c) widths.push_back(lstResults_->columnWidth(c));
    saveColumnWidths(widths);
  }
  e->accept();
}

TfrmFindMessage* ShowFindMessageWindow(TfrmMain& main) {
  // Only direct children of the main window are searched, which is where this function parents the
  // find window.
  if (auto* open = main.findChild<TfrmFindMessage*>(QString(), Qt::FindDirectChildrenOnly)) {
    open->show();
    open->raise();
    open->activateWindow();
    return open;
  }
  cMainWindowLogic& logic = main.logic();
  // Without a data module, no window is made and nullptr is returned.
  if (!logic.DataModule()) return nullptr;
  cSettingsFiles& settings = logic.Settings();
  auto index =
      std::make_unique<cSearchIndex>(*settings.fs, DefaultSearchCacheFolder(), settings.MailFolder);
  auto* w =
      new TfrmFindMessage(logic.Tree(), *logic.DataModule(), nullptr, std::move(index), &main);
  // The result list's column sizes live in the layout file, as the main
  // window's columns do.
  const std::string layout_path = settings.HomeFile(kLayoutFileName);
  platform::FileSystem& fs = *settings.fs;
  // Any exception while reading the layout file is caught, and the result list keeps its designed
  // widths.
  try {
    const platform::IniFile layout(fs, layout_path);
    w->applyColumnWidths(ReadColumnLayout(layout, kFindColumnsSection, kFindColumnCount).Widths);
  } catch (const std::exception&) {
    // The designed sizes stay.
  }
  // The saver captures fs by reference and the path by value. It runs on close, opens the layout
  // file again and writes only the find section.
  w->saveColumnWidths = [&fs, layout_path](const std::vector<int>& widths) {
    try {
      platform::IniFile layout(fs, layout_path);
      cColumnLayout c;
      c.Widths = widths;
      WriteColumnLayout(layout, kFindColumnsSection, c);
    } catch (const std::exception&) {
      // A convenience: the window closes anyway.
    }
  };
  // Jumps the main window to a found message. The folder is looked up by path and selected unless
  // it is already selected; the jump stops if the lookup or the selection fails, or if the opened
  // mailbox is not that path. Otherwise the row with key is selected and the main window is
  // brought forward.
  w->logic().ShowMessage = [&main](const std::string& path, const std::string& key) {
    cMainWindowLogic& l = main.logic();
    cMailNode* node = l.Tree().FindNodeByPath(path);
    if (!node) return;
    if (l.SelectedNode() != node && !l.SelectNode(node)) return;
    if (l.DataModule()->CurrentMailboxPath() != path) return;  // not opened (its password)
    main.SelectRow(l.List().FindKey(key));
    main.raise();
    main.activateWindow();
  };
  w->show();
  w->raise();
  w->activateWindow();
  return w;
}

}  // namespace rp::ui
