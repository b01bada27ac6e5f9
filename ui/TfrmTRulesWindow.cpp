/*
 * Provides the incoming and outgoing rule managers, their shared base TfrmTRulesWindow, and the
 * read-only test-result window. A subclass hands the base its rules logic in build, and the logic
 * then drives the list through RowsChanged and ShowSelection and asks for input through the Run,
 * Ask and Show callbacks. User clicks reach the logic through guarded. runModal and askOpenFile,
 * when set, replace exec and the file dialog in every nested window.
 */
#include "ui/TfrmTRulesWindow.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "mainwindow/unitMain.h"
#include "mainwindow/unitRuleTestSource.h"
#include "shell/unitUtils.h"
#include "ui/QtText.h"
#include "ui/TfrmAccounts.h"
#include "ui/TfrmRuleDialog.h"
#include "ui/TfrmSelectFolder.h"

namespace rp::ui {

// ---- The test result ----------------------------------------------------------

TfrmRuleTest::TfrmRuleTest(const std::vector<std::string>& lines, QWidget* parent)
    : QDialog(parent) {
  setObjectName("TfrmRuleTest");
  setWindowTitle(Q(Translate("Rule test")));
  setModal(true);
  memResult_ = new QPlainTextEdit(this);
  memResult_->setObjectName("memResult");
  memResult_->setReadOnly(true);
  memResult_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memResult_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // A tab stop is ten widths of "0" in the fixed font, so tab-separated columns line up.
  memResult_->setTabStopDistance(QFontMetricsF(memResult_->font()).horizontalAdvance("0") * 10);
  QString text;
  // Every line, the last one included, gets a trailing newline.
  for (const std::string& line : lines) text += Q(line) + "\n";
  memResult_->setPlainText(text);
  auto* btnClose = new QPushButton(Q(Translate("&Close")), this);
  btnClose->setObjectName("btnClose");
  btnClose->setDefault(true);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(14, 14, 14, 14);
  main->addWidget(memResult_, 1);
  main->addLayout(buttons);
  resize(800, 280);
}

QString TfrmRuleTest::text() const {
  return memResult_->toPlainText();
}

// ---- The manager base -----------------------------------------------------------

TfrmTRulesWindow::TfrmTRulesWindow(const cRulesWindowParts& parts, QWidget* parent)
    : QDialog(parent), parts_(parts), picker_(std::make_unique<QtFolderPicker>(*parts.tree, this)) {
  setModal(true);
  setMinimumSize(kRulesWindowMinWidth, kRulesWindowMinHeight);
}

TfrmTRulesWindow::~TfrmTRulesWindow() = default;

template <class F>
void TfrmTRulesWindow::guarded(F&& f) {
  // A failure to write the rules file becomes an error box; the list is
  // shown again as the rules now stand.
  try {
    f();
  } catch (const std::exception& e) {
    parts_.dialogs->MessageBox(Translate("Error"), e.what(), MsgIcon::kError, MsgButtons::kOk);
    logic_->Open();
  }
}

// Must be called from the subclass constructor and takes ownership of the logic. The widgets and
// connections come first, then the picker's runner and the stored size, and Open comes last so
// that anything it calls back finds the list ready.
void TfrmTRulesWindow::build(std::unique_ptr<cTRulesWindow> logic) {
  logic_ = std::move(logic);
  setWindowTitle(Q(logic_->Caption()));
  auto* header = MakeWindowHeader(this, logic_->Title(), logic_->Description());

  auto* lblRules = new QLabel(Q(Translate("Rules")), this);
  lblRules->setObjectName("lblRules");
  QFont bold = lblRules->font();
  bold.setBold(true);
  lblRules->setFont(bold);
  lstRules_ = new QListWidget(this);
  lstRules_->setObjectName("lstRules");
  lstRules_->setSelectionMode(QAbstractItemView::SingleSelection);
  lstRules_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lstRules_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstRules_->setAlternatingRowColors(true);
  lstRules_->setWordWrap(false);
  lstRules_->setTextElideMode(Qt::ElideRight);
  lstRules_->setStyleSheet("QListWidget::item { padding: 3px 4px; }");
  lblRules->setBuddy(lstRules_);

  // autoDefault is off on every button so that Enter reaches only Close, the single default.
  auto button = [this](const char* text, const char* name) {
    auto* b = new QPushButton(Q(Translate(text)), this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  btnUp_ = button("UP", "btnUp");
  btnUp_->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  btnUp_->setToolTip(Q(Translate("Move the rule up: it is tried earlier")));
  btnDown_ = button("DN", "btnDown");
  btnDown_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  btnDown_->setToolTip(Q(Translate("Move the rule down: it is tried later")));
  auto* btnNew = button("&New", "btnNew");
  btnProperties_ = button("&Properties", "btnProperties");
  btnDelete_ = button("&Delete", "btnDelete");
  auto* btnTest = button("&Test...", "btnTest");
  btnTest->setToolTip(Q(Translate(
      "Shows which rule would act on the selected message, or on a message file, and why")));
  auto* btnClose = button("&Close", "btnClose");
  btnClose->setDefault(true);
  btnClose->setAutoDefault(true);

  connect(btnUp_, &QPushButton::clicked, this, [this] { guarded([this] { logic_->Up(); }); });
  connect(btnDown_, &QPushButton::clicked, this, [this] { guarded([this] { logic_->Down(); }); });
  connect(btnNew, &QPushButton::clicked, this, [this] { guarded([this] { logic_->New(); }); });
  connect(btnProperties_, &QPushButton::clicked, this,
          [this] { guarded([this] { logic_->Properties(); }); });
  connect(btnDelete_, &QPushButton::clicked, this,
          [this] { guarded([this] { logic_->Delete(); }); });
  connect(btnTest, &QPushButton::clicked, this, [this] { guarded([this] { logic_->Test(); }); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(lstRules_, &QListWidget::itemSelectionChanged, this, &TfrmTRulesWindow::selectionChanged);
  connect(lstRules_, &QListWidget::itemDoubleClicked, this,
          [this] { guarded([this] { logic_->Properties(); }); });

  auto* moves = new QVBoxLayout;
  moves->setSpacing(6);
  moves->addWidget(btnUp_);
  moves->addWidget(btnDown_);
  moves->addStretch(1);
  auto* listRow = new QHBoxLayout;
  listRow->setSpacing(8);
  listRow->addWidget(lstRules_, 1);
  listRow->addLayout(moves);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addWidget(btnNew);
  buttons->addWidget(btnProperties_);
  buttons->addWidget(btnDelete_);
  buttons->addSpacing(12);
  buttons->addWidget(btnTest);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 0, 16, 14);
  body->setSpacing(8);
  body->addWidget(lblRules);
  body->addLayout(listRow, 1);
  body->addSpacing(4);
  body->addLayout(buttons);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(12);
  main->addWidget(header);
  main->addLayout(body, 1);

  // Folder picks also go through runModal when it is set, so they can be answered without a real
  // modal loop.
  picker_->run = [this](TfrmSelectFolder& w) { return runModal ? runModal(w) : w.exec(); };
  // With no stored size the window opens at 640 by 400, and the minimum size set earlier still
  // applies.
  resize(logic_->StoredWidth().value_or(640), logic_->StoredHeight().value_or(400));
  logic_->Open();
  lstRules_->setFocus();
}

void TfrmTRulesWindow::done(int result) {
  // done runs for accept, reject and closing alike, so the size is saved however the window
  // closes.
  logic_->SaveSize(width(), height());
  QDialog::done(result);
}

void TfrmTRulesWindow::RowsChanged() {
  // clear and addItem emit selection signals, and filling_ keeps those from reaching the logic.
  filling_ = true;
  lstRules_->clear();
  for (const std::string& row : logic_->Rows()) lstRules_->addItem(Q(row));
  for (int i = 0; i < lstRules_->count(); ++i)
    lstRules_->item(i)->setToolTip(lstRules_->item(i)->text());
  filling_ = false;
  updateButtons();
}

void TfrmTRulesWindow::ShowSelection(int row) {
  filling_ = true;
  lstRules_->clearSelection();
  // An out-of-range row, such as -1, leaves nothing selected.
  if (row >= 0 && row < lstRules_->count()) {
    lstRules_->setCurrentRow(row);
    lstRules_->item(row)->setSelected(true);
    lstRules_->scrollToItem(lstRules_->item(row));
  }
  filling_ = false;
  updateButtons();
}

void TfrmTRulesWindow::FocusList() {
  lstRules_->setFocus();
}

void TfrmTRulesWindow::selectionChanged() {
  if (filling_) return;
  const auto sel = lstRules_->selectedItems();
  // With nothing selected the logic receives -1.
  logic_->Select(sel.isEmpty() ? -1 : lstRules_->row(sel.first()));
  updateButtons();
}

void TfrmTRulesWindow::updateButtons() {
  const bool on = logic_->RowButtonsEnabled();
  // Up, Down, Properties and Delete share one switch from the logic; New, Test and Close stay
  // enabled.
  for (QPushButton* b : {btnUp_, btnDown_, btnProperties_, btnDelete_}) b->setEnabled(on);
}

bool TfrmTRulesWindow::RunRuleDialog(cRuleDialog& dialog) {
  // The unique_ptr deletes the dialog when this returns, even though it has a parent.
  std::unique_ptr<TfrmRuleDialog> w(makeRuleDialog(dialog));
  // Handing askOpenFile down lets the rule dialog's sound choice use the same replacement.
  w->askOpenFile = askOpenFile;
  return (runModal ? runModal(*w) : w->exec()) == QDialog::Accepted;
}

bool TfrmTRulesWindow::AskMessageFile(std::string& path) {
  const QString caption = Q(Translate("Test the rules on a message file"));
  // This filter is already in Qt's format, so it does not go through QtFileFilter.
  const QString filter = Q(Translate("Messages (*.eml *.txt);;All files (*)"));
  const QString chosen = askOpenFile ? askOpenFile(caption, filter)
                                     : QFileDialog::getOpenFileName(this, caption, {}, filter);
  if (chosen.isEmpty()) return false;
  path = S(chosen);
  return true;
}

void TfrmTRulesWindow::ShowTestResult(const std::vector<std::string>& lines) {
  TfrmRuleTest w(lines, this);
  if (runModal)
    runModal(w);
  else
    w.exec();
}

// ---- The two managers -----------------------------------------------------------

TfrmIncomingRules::TfrmIncomingRules(const cRulesWindowParts& parts, QWidget* parent)
    : TfrmTRulesWindow(parts, parent) {
  setObjectName("TfrmIncomingRules");
  // The window is the logic's view, and picker() is the folder picker made in the base
  // constructor.
  build(std::make_unique<cIncomingRulesWindow>(*parts.incoming, *parts.folders, *this,
                                               *parts.options, *parts.tree, picker(), *parts.tests,
                                               *parts.dialogs));
}

TfrmRuleDialog* TfrmIncomingRules::makeRuleDialog(cRuleDialog& dialog) {
  return new TfrmIncomingRule(dialog, this);
}

TfrmOutgoingRules::TfrmOutgoingRules(const cRulesWindowParts& parts, QWidget* parent)
    : TfrmTRulesWindow(parts, parent) {
  setObjectName("TfrmOutgoingRules");
  build(std::make_unique<cOutgoingRulesWindow>(*parts.outgoing, *parts.folders, *this,
                                               *parts.options, *parts.tree, picker(), *parts.tests,
                                               *parts.dialogs));
}

TfrmRuleDialog* TfrmOutgoingRules::makeRuleDialog(cRuleDialog& dialog) {
  return new TfrmOutgoingRule(dialog, this);
}

namespace {

template <class Window>
void ShowRulesWindow(cMainWindowLogic& main, IDialogs& dialogs, QWidget* parent) {
  // The lists exist once the main window is created.
  if (!main.IncomingRules() || !main.OutgoingRules()) return;
  // folders and tests live on this stack frame while parts holds their addresses; the modal exec
  // below ends before they go away.
  cTreeRuleFolders folders(main.Tree());
  cMainRuleTestSource tests(main, *main.Settings().fs);
  cRulesWindowParts parts;
  parts.incoming = main.IncomingRules();
  parts.outgoing = main.OutgoingRules();
  parts.folders = &folders;
  parts.tree = &main.Tree();
  parts.options = main.Settings().OptionsFile.get();
  parts.tests = &tests;
  parts.dialogs = &dialogs;
  Window w(parts, parent);
  w.exec();
}

}  // namespace

void ShowIncomingRulesWindow(cMainWindowLogic& main, IDialogs& dialogs, QWidget* parent) {
  ShowRulesWindow<TfrmIncomingRules>(main, dialogs, parent);
}

void ShowOutgoingRulesWindow(cMainWindowLogic& main, IDialogs& dialogs, QWidget* parent) {
  ShowRulesWindow<TfrmOutgoingRules>(main, dialogs, parent);
}

bool ShowCreateRuleDialog(cMainWindowLogic& main, TRuleKind kind, QWidget* parent) {
  // Answers false when the rule lists do not exist yet or when no message is selected.
  if (!main.IncomingRules() || !main.OutgoingRules()) return false;
  cMainRuleTestSource source(main, *main.Settings().fs);
  cDA3Message msg;
  if (!source.SelectedMessage(msg)) return false;
  QtFolderPicker picker(main.Tree(), parent);
  // Builds a dialog of the requested kind with parent as its owner and runs it with exec directly.
  auto run = [&](cRuleDialog& dialog) {
    std::unique_ptr<TfrmRuleDialog> w;
    if (kind == TRuleKind::kIncoming)
      w = std::make_unique<TfrmIncomingRule>(dialog, parent);
    else
      w = std::make_unique<TfrmOutgoingRule>(dialog, parent);
    return w->exec() == QDialog::Accepted;
  };
  if (kind == TRuleKind::kIncoming)
    return CreateIncomingRuleFrom(msg, *main.IncomingRules(), main.Tree(), picker, run);
  return CreateOutgoingRuleFrom(msg, *main.OutgoingRules(), main.Tree(), picker, run);
}

}  // namespace rp::ui
