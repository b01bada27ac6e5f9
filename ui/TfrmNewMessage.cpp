/*
 * The message composer: a QMainWindow with address, subject and body fields, an attachment list,
 * menus, a toolbar and a status bar. It forwards most commands to a cNewMessageLogic it owns. That
 * logic reads and drives the window through the getters and setters in the INewMessageView
 * section. A long body reaches the editor from a cBodyFeed in slices: the visible lines once the
 * window is shown, then one slice per event-loop turn. Any user input finishes the load first, so
 * edits, copies and reads see the whole text. Spell checking runs through a Speller and a
 * SpellHighlighter on the body, and the dictionary is chosen only after the first paint.
 */
#include "ui/TfrmNewMessage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "mainwindow/unitMain.h"
#include "shell/unitOptions.h"
#include "ui/AddressCompletion.h"
#include "ui/FileIcon.h"
#include "ui/MessageListModel.h"
#include "ui/QtDialogs.h"
#include "ui/QtPlatform.h"
#include "ui/QtText.h"
#include "ui/SpellChecker.h"
#include "ui/TfrmInsertFromAddrBook.h"
#include "ui/TfrmInsertSignature.h"
#include "ui/TfrmSignatures.h"

namespace rp::ui {

namespace {

// Translates a caption and converts it to a QString in one call.
QString T(const char* text) {
  return Q(Translate(text));
}

// Drops the last character of the joined text when there is one. InsertBodyLinesAtTop then adds
// its own '\n' after the lines.
QString JoinLines(const std::vector<std::string>& lines) {
  std::string text = BodyText(lines);
  if (!text.empty()) text.pop_back();
  return Q(text);
}

// The button bar's icons, made once for the run: looking them up in the
// icon theme and drawing their disabled look costs more than the rest of
// the bar. Never freed, as icons must not outlive the application object.
QIcon BarIcon(const char* theme_name, QStyle::StandardPixmap fallback, int size) {
  // The cache is keyed by theme name alone. A later call with the same name gets the first icon,
  // whatever fallback or size it passes.
  static auto* made = new std::map<std::string, QIcon>;
  auto it = made->find(theme_name);
  if (it != made->end()) return it->second;
  QIcon icon = WithDisabledLook(SymbolicIcon(theme_name, fallback), {size, size * 2});
  made->emplace(theme_name, icon);
  return icon;
}

// The icons of the button bar's buttons, at this size.
constexpr int kBarIconSize = 20;
// PrepareFirstWindow builds these icons ahead of time. Their theme names must be the ones
// buildToolbar asks BarIcon for, or the prepared icons are not the ones it uses.
const struct {
  const char* theme_name;
  QStyle::StandardPixmap fallback;
} kBarIcons[] = {
    {"mail-send", QStyle::SP_ArrowUp},
    {"mail-queue", QStyle::SP_FileDialogContentsView},
    {"document-save", QStyle::SP_DialogSaveButton},
    {"mail-attachment", QStyle::SP_FileLinkIcon},
    {"document-edit", QStyle::SP_FileIcon},
};

// A long body goes into the editor in slices: the first lines at once, so
// the window shows without waiting for a document of tens of thousands of
// paragraphs, the rest a slice per turn of the event loop once the first
// lines have been drawn.
constexpr size_t kFirstBodySlice = 150;
// The bulk slice also sets the threshold in startBody: a body of no more than kFirstBodySlice +
// kBodySlice lines (1150) goes in at once.
constexpr size_t kBodySlice = 1000;

// The Desktop choice answers the system's general font and ignores every other setting. A point
// size of zero or less keeps QFont's default size.
QFont EditorFont(const cSettingsFiles& settings) {
  cFontSetting f;
  ReadFontSetting(f, *settings.OptionsFile, opt::MsgCompFont);
  const cFontLook look = FontLookFrom(f);
  if (look.Desktop) return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  QFont font(Q(look.Family));
  if (look.PointSize > 0) font.setPointSize(look.PointSize);
  font.setBold(look.Bold);
  font.setItalic(look.Italic);
  font.setUnderline(look.Underline);
  font.setStrikeOut(look.StrikeOut);
  return font;
}

// Only local-file URLs count; others are skipped. Null mime data or data without URLs gives an
// empty list, which every caller treats as "not a file drop".
QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

}  // namespace

TfrmNewMessage::TfrmNewMessage(cSettingsFiles& settings, IComposerHost& host,
                               const platform::Env& env, IDialogs* dialogs, QWidget* parent)
    : QMainWindow(parent), settings_(settings), env_(env) {
  setObjectName("TfrmNewMessage");
  // The window deletes itself once it has closed, so a pointer a caller keeps to it goes stale
  // after OnClosed.
  setAttribute(Qt::WA_DeleteOnClose);
  // Read once for the run; never freed, as icons must not outlive the
  // application object.
  static const auto* icon = new QIcon(":/icons/ravenpost.png");
  setWindowIcon(*icon);
  // Without injected dialogs the window makes and owns a QtDialogs. An injected one is used as
  // given and is not owned here.
  if (!dialogs) {
    own_dialogs_ = std::make_unique<QtDialogs>(this);
    dialogs = own_dialogs_.get();
  }
  dialogs_ = dialogs;
  // The logic must exist before buildMenus, which binds a reference to it, and before any signal
  // connected below can fire. It gets *this as its view.
  logic_ = std::make_unique<cNewMessageLogic>(settings, *dialogs, *this, host, env);
  buildWidgets();
  // The completer takes the three address fields, so it must come after buildWidgets has made
  // them.
  completer_ = new AddressFieldCompleter(env.Pump(), {edtTo_, edtCC_, edtBCC_}, this);
  buildMenus();
  buildToolbar();
  buildStatusBar();
  memBody_->setFont(EditorFont(settings));
  setMinimumSize(kComposerWidth, kComposerHeight);
  // The minimum is set first, so a remembered size below it is raised by resize.
  const auto size = logic_->WindowSize();
  resize(size.Width, size.Height);
  setAcceptDrops(true);
  // Spelling needs memBody_ from buildWidgets, the spelling menu from buildMenus and the spelling
  // label from buildStatusBar.
  setUpSpelling();
  // Open comes last, since filling fields and body needs every widget, the spelling underliner and
  // the completer in place.
  logic_->Open();
}

// Fills the BarIcon cache with every toolbar icon at the bar's size. The first composer window
// then skips the theme lookups.
void TfrmNewMessage::PrepareFirstWindow() {
  for (const auto& icon : kBarIcons) BarIcon(icon.theme_name, icon.fallback, kBarIconSize);
}

TfrmNewMessage::~TfrmNewMessage() {
  // The body goes first, while the dictionary its underliner asks is still
  // there; the underliner goes with the body's document, which spares it
  // taking its marks off every paragraph one by one.
  disconnect(memBody_, nullptr, this, nullptr);
  // The filters are removed so that no event from the dying body reaches eventFilter.
  memBody_->viewport()->removeEventFilter(this);
  memBody_->removeEventFilter(this);
  delete memBody_;
  memBody_ = nullptr;
  // The highlighter went with the body; the pointer is cleared so nothing later uses it.
  spell_ = nullptr;
}

// ---- Spelling ------------------------------------------------------------------------

void TfrmNewMessage::setUpSpelling() {
  // speller_ is a member, so it outlives the highlighter that refers to it: the destructor deletes
  // the body, and with it the highlighter, before members are destroyed.
  speller_ = std::make_unique<Speller>();
  spell_ = new SpellHighlighter(memBody_, *speller_);
  // Listing the installed dictionaries and loading one take longer than
  // building the window: when that has not been done yet in this run, it
  // is done once the window has been drawn (or asked for before).
  spellLanguagePending_ = true;
  // On or off applies at once, even while no dictionary is loaded yet.
  SetSpellChecking(logic_->SpellCheckEnabled());
  // If dictionaries were already listed in this run, the chosen language is set now, but only when
  // it is empty or already loaded. Otherwise the flag stays pending until the first paint of the
  // body (eventFilter), the body's menu or the language menu resolves it.
  if (Speller::LanguagesListed()) {
    const QString tag = chosenSpellLanguage();
    if (tag.isEmpty() || Speller::Loaded(tag)) setSpellLanguage(tag);
  }
  memBody_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The body's menu is built fresh for each request at the clicked point and deleted after it
  // closes.
  connect(memBody_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    QMenu* m = bodyMenu(p);
    m->exec(memBody_->viewport()->mapToGlobal(p));
    m->deleteLater();
  });
  // The language menu is rebuilt each time it opens. It first resolves a pending language so the
  // check mark is right. It rereads the installed dictionaries so ones added during the run
  // appear. With none installed it shows a single disabled item.
  connect(spellMenu_, &QMenu::aboutToShow, this, [this] {
    resolveSpellLanguage();
    spellMenu_->clear();
    Speller::RefreshLanguages();
    const QStringList tags = Speller::Languages();
    if (tags.isEmpty()) spellMenu_->addAction(T("No dictionaries installed"))->setEnabled(false);
    for (const QString& t : tags) {
      QAction* a = spellMenu_->addAction(t);
      a->setCheckable(true);
      a->setChecked(t == speller_->language());
      connect(a, &QAction::triggered, this, [this, t] {
        // The choice is stored through the logic before it is applied to the speller.
        logic_->ChooseSpellLanguage(S(t));
        setSpellLanguage(t);
      });
    }
  });
}

// The logic picks from the installed tags, given the system locale name such as "de_DE". An empty
// answer means no dictionary, which shows as "No dictionary".
QString TfrmNewMessage::chosenSpellLanguage() const {
  std::vector<std::string> tags;
  for (const QString& t : Speller::Languages()) tags.push_back(S(t));
  return Q(logic_->SpellLanguage(tags, S(QLocale::system().name())));
}

// This acts only once: setSpellLanguage clears the flag, so later calls do nothing.
void TfrmNewMessage::resolveSpellLanguage() {
  if (spellLanguagePending_) setSpellLanguage(chosenSpellLanguage());
}

QString TfrmNewMessage::spellLanguage() const {
  // Resolving may load a dictionary, a change hidden from const callers.
  const_cast<TfrmNewMessage*>(this)->resolveSpellLanguage();
  return speller_->language();
}

void TfrmNewMessage::setSpellLanguage(const QString& tag) {
  spellLanguagePending_ = false;
  speller_->setLanguage(tag);
  // The whole body is marked again with the new dictionary.
  spell_->recheck();
  showSpellState();
}

void TfrmNewMessage::SetSpellChecking(bool on) {
  spell_->setEnabled(on);
  if (QAction* a = action("mnuTools_SpellCheck")) a->setChecked(on);
  showSpellState();
}

// Four states in turn: checking on with the language still pending shows nothing; checking off
// shows "Spelling off"; on with an empty language shows "No dictionary"; anything else shows the
// language tag. The null check covers calls made before buildStatusBar has made the label.
void TfrmNewMessage::showSpellState() {
  if (!lblSpelling_) return;
  if (spell_->enabled() && spellLanguagePending_)
    lblSpelling_->clear();  // for the moment until the dictionary is there
  else if (!spell_->enabled())
    lblSpelling_->setText(T("Spelling off"));
  else if (speller_->language().isEmpty())
    lblSpelling_->setText(T("No dictionary"));
  else
    lblSpelling_->setText(speller_->language());
}

QMenu* TfrmNewMessage::bodyMenu(const QPoint& pos) {
  resolveSpellLanguage();
  QMenu* m = memBody_->createStandardContextMenu(pos);
  m->setObjectName("popBody");
  // Spelling items are inserted before the first standard item, so they head the menu. With no
  // standard items first is null and insertAction appends them.
  QAction* first = m->actions().isEmpty() ? nullptr : m->actions().first();
  int start = 0;
  // start receives the document position where the misspelt word begins; an empty word means the
  // caret is not on one.
  const QString word = spell_->misspeltWordAt(memBody_->cursorForPosition(pos).position(), &start);
  if (!word.isEmpty()) {
    // At most six suggestions are offered.
    const QStringList suggestions = speller_->suggest(word).mid(0, 6);
    if (suggestions.isEmpty()) {
      auto* none = new QAction(T("(no suggestions)"), m);
      none->setEnabled(false);
      m->insertAction(first, none);
    }
    for (const QString& s : suggestions) {
      auto* a = new QAction(s, m);
      QFont f = a->font();
      f.setBold(true);
      a->setFont(f);
      // The word and its start are captured when the menu is built. The replacement happens only
      // if the text there still reads the same: for "teh" at 10, it selects 10 to 13 and writes
      // "the" only while that range still says "teh".
      connect(a, &QAction::triggered, this, [this, start, word, s] {
        QTextCursor c(memBody_->document());
        c.setPosition(start);
        c.setPosition(start + static_cast<int>(word.size()), QTextCursor::KeepAnchor);
        if (c.selectedText() == word) c.insertText(s);
      });
      m->insertAction(first, a);
    }
    auto* add = new QAction(T("Add to dictionary"), m);
    add->setObjectName("popBody_AddToDictionary");
    connect(add, &QAction::triggered, this, [this, word] {
      // The word goes into the speller, and the whole body is marked again so its other
      // occurrences lose their underline too.
      speller_->add(word);
      spell_->recheck();
    });
    m->insertAction(first, add);
    m->insertSeparator(first);
  }
  // This is the Edit menu's own action, so it shares that item's shortcut and handler.
  m->addSeparator();
  m->addAction(action("mnuEdit_PasteQuoted"));
  return m;
}

// Answers null for an unknown name. Unlike actions_[name], it never adds an empty entry.
QAction* TfrmNewMessage::action(const QString& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

// ---- Building ----------------------------------------------------------------------

void TfrmNewMessage::buildWidgets() {
  auto* central = new QWidget(this);
  central->setObjectName("pnlCompose");
  auto* v = new QVBoxLayout(central);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  auto* header = new QWidget(central);
  header->setObjectName("pnlHeader");
  auto* hv = new QVBoxLayout(header);
  hv->setContentsMargins(10, 8, 10, 8);
  hv->setSpacing(6);
  // The captions share one width: the widest of them.
  // (measured once per font, as it takes a label of each)
  static QString measured_font;
  static int label_width = 0;
  // The key covers the whole label font. When the application font changes, the next window
  // measures again. label_width is shared by every composer window.
  if (const QString font = QApplication::font("QLabel").key(); font != measured_font) {
    measured_font = font;
    label_width = 0;
    for (const char* caption : {"T&o:", "&CC:", "&BCC:", "Sub&ject:"})
      label_width = std::max(label_width, QLabel(T(caption)).sizeHint().width());
  }
  // Builds one caption-and-field line. edit is taken by reference, so the member pointer is set.
  // The line's container is returned so CC and BCC can be hidden whole.
  auto row = [&](const char* name, const char* caption, QLineEdit*& edit, const char* edit_name) {
    auto* w = new QWidget(header);
    w->setObjectName(name);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* l = new QLabel(T(caption), w);
    // The caption's name follows its field's: "edtTo" gives "lblTo".
    l->setObjectName(QString(edit_name).replace("edt", "lbl"));
    l->setFixedWidth(label_width);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit = new QLineEdit(w);
    edit->setObjectName(edit_name);
    edit->setClearButtonEnabled(false);
    // The buddy lets the caption's mnemonic, such as Alt+O for "T&o:", focus its field.
    l->setBuddy(edit);
    if (QString(edit_name) != "edtSubject") {
      // A click on an address field's caption opens the address picker.
      l->setCursor(Qt::PointingHandCursor);
      l->setToolTip(T("Click to insert addresses from the address book"));
      l->installEventFilter(this);
      // eventFilter looks a clicked caption up here to find the field that receives picked
      // addresses.
      pickLabels_[l] = edit;
    }
    h->addWidget(l);
    h->addWidget(edit, 1);
    hv->addWidget(w);
    return w;
  };
  row("pnlTo", "T&o:", edtTo_, "edtTo");
  // Only these rows, the account pane, the toolbar and the status bar enter bars_; the To and
  // Subject rows cannot be hidden.
  bars_[TComposerBar::kCCField] = row("pnlCC", "&CC:", edtCC_, "edtCC");
  bars_[TComposerBar::kBCCField] = row("pnlBCC", "&BCC:", edtBCC_, "edtBCC");
  row("pnlSubject", "Sub&ject:", edtSubject_, "edtSubject");

  auto* account = new QWidget(header);
  account->setObjectName("pnlAccount");
  auto* ah = new QHBoxLayout(account);
  // Indenting by the caption width plus the row spacing of 8 lines the account text up under the
  // fields.
  ah->setContentsMargins(label_width + 8, 0, 0, 0);
  ah->setSpacing(4);
  auto* intro = new QLabel(T("Send this message with the account"), account);
  intro->setObjectName("lblAccountIntro");
  intro->setEnabled(false);  // the quieter colour of secondary text
  lblAccount_ = new QLabel(account);
  lblAccount_->setObjectName("lblAccount");
  // Rich text turns the account name into a link; SetAccountLabel escapes the name.
  lblAccount_->setTextFormat(Qt::RichText);
  lblAccount_->setCursor(Qt::PointingHandCursor);
  lblAccount_->setToolTip(T("Click to choose the account"));
  // Any link in the label opens the account menu; its href is not looked at.
  connect(lblAccount_, &QLabel::linkActivated, this, [this] { showAccountMenu(); });
  ah->addWidget(intro);
  ah->addWidget(lblAccount_);
  ah->addStretch(1);
  hv->addWidget(account);
  bars_[TComposerBar::kAccountPane] = account;
  v->addWidget(header);

  auto* line = new QFrame(central);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  v->addWidget(line);

  memBody_ = new QPlainTextEdit(central);
  memBody_->setObjectName("memBody");
  memBody_->setFrameShape(QFrame::NoFrame);
  memBody_->setTabChangesFocus(false);
  memBody_->document()->setDocumentMargin(10);
  memBody_->installEventFilter(this);
  memBody_->viewport()->installEventFilter(this);
  v->addWidget(memBody_, 1);
  // A single-shot timer with a zero interval fires on a later turn of the event loop, after
  // pending events. Each slice restarts it, so loading alternates with painting and input.
  bodyLoader_ = new QTimer(this);
  bodyLoader_->setSingleShot(true);
  bodyLoader_->setInterval(0);
  connect(bodyLoader_, &QTimer::timeout, this, [this] { appendBodySlice(kBodySlice); });

  lstAttachedFiles_ = new QListWidget(central);
  lstAttachedFiles_->setObjectName("lstAttachedFiles");
  lstAttachedFiles_->setViewMode(QListView::ListMode);
  lstAttachedFiles_->setFlow(QListView::LeftToRight);
  lstAttachedFiles_->setWrapping(true);
  lstAttachedFiles_->setSpacing(4);
  lstAttachedFiles_->setIconSize(QSize(16, 16));
  lstAttachedFiles_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Two rows of files at most; more scroll.
  const int row_height = std::max(16, fontMetrics().height()) + 10;
  lstAttachedFiles_->setFixedHeight(row_height * 2 + 4);
  lstAttachedFiles_->setContextMenuPolicy(Qt::CustomContextMenu);
  lstAttachedFiles_->hide();
  v->addWidget(lstAttachedFiles_);
  connect(lstAttachedFiles_, &QListWidget::itemDoubleClicked, this, [this] { openAttachment(); });
  // With WidgetShortcut, Delete removes attachments only while the list has focus, so it never
  // takes the key from the body.
  auto* del = new QShortcut(QKeySequence::Delete, lstAttachedFiles_);
  del->setContext(Qt::WidgetShortcut);
  connect(del, &QShortcut::activated, this, [this] { removeAttachments(); });

  setCentralWidget(central);

  // Any change in an address field counts as an edit for the logic, whether typed, picked or set
  // by the logic itself.
  connect(edtTo_, &QLineEdit::textChanged, this, [this] { logic_->OnFieldChanged(); });
  connect(edtCC_, &QLineEdit::textChanged, this, [this] { logic_->OnFieldChanged(); });
  connect(edtBCC_, &QLineEdit::textChanged, this, [this] { logic_->OnFieldChanged(); });
  connect(edtSubject_, &QLineEdit::textChanged, this,
          [this](const QString& s) { logic_->OnSubjectChanged(S(s)); });
  connect(memBody_, &QPlainTextEdit::textChanged, this, [this] {
    // The rest of a long body arriving, or misspelt words being marked, is
    // no change of the user's.
    if (!appendingBody_ && !(spell_ && spell_->marking())) logic_->OnFieldChanged();
  });
}

// Makes a named, translated action, puts it in menu and registers it in actions_. Toolbar buttons,
// status hints and the spelling check mark find actions there by name. Empty keys give no shortcut
// and an empty run gives no handler. A second command under the same name replaces the first in
// actions_.
QAction* TfrmNewMessage::addCommand(QMenu* menu, const char* name, const char* text,
                                    const QKeySequence& keys, std::function<void()> run) {
  auto* a = new QAction(T(text), this);
  a->setObjectName(name);
  if (!keys.isEmpty()) {
    a->setShortcut(keys);
    // A window shortcut works from any widget in this composer, not only the focused one.
    a->setShortcutContext(Qt::WindowShortcut);
  }
  if (run) connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
  menu->addAction(a);
  actions_[name] = a;
  return a;
}

void TfrmNewMessage::buildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("mnuCompose");
  // The lambdas below capture the logic object by reference. They rely on logic_ holding the same
  // object for the window's life.
  auto& l = *logic_;

  QMenu* file = bar->addMenu(T("&File"));
  file->setObjectName("mnuFile");
  QAction* send = addCommand(file, "mnuFile_SendNow", "&Send now", {}, [&l] { l.SendNow(); });
  // Both keys send: Ctrl with the main Return key and Ctrl with the keypad Enter.
  send->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  addCommand(file, "mnuFile_SendLater", "&Send later", QKeySequence(Qt::CTRL | Qt::Key_L),
             [&l] { l.SendLater(); });
  addCommand(file, "mnuFile_FinishLater", "&Finish later",
             QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L), [&l] { l.FinishLater(); });
  addCommand(file, "mnuFile_Save", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S), [&l] { l.Save(); });
  file->addSeparator();
  addCommand(file, "mnuFile_Close", "Close", {}, [this] { close(); });

  QMenu* edit = bar->addMenu(T("&Edit"));
  edit->setObjectName("mnuEdit");
  // Each editing command finishes loading the body first, so undo, cut, copy, paste, delete and
  // select-all act on the whole text.
  addCommand(edit, "mnuEdit_Undo", "&Undo", QKeySequence::Undo, [this] {
    finishBodyLoad();
    memBody_->undo();
  });
  edit->addSeparator();
  addCommand(edit, "mnuEdit_Cut", "&Cut", QKeySequence::Cut, [this] {
    finishBodyLoad();
    memBody_->cut();
  });
  addCommand(edit, "mnuEdit_Copy", "&Copy", QKeySequence::Copy, [this] {
    finishBodyLoad();
    memBody_->copy();
  });
  addCommand(edit, "mnuEdit_Paste", "&Paste", QKeySequence::Paste, [this] {
    finishBodyLoad();
    memBody_->paste();
  });
  addCommand(edit, "mnuEdit_PasteQuoted", "Paste &Quoted", QKeySequence(Qt::CTRL | Qt::Key_Q),
             [&l] { l.PasteQuoted(); });
  addCommand(edit, "mnuEdit_Delete", "&Delete", {}, [this] {
    finishBodyLoad();
    memBody_->textCursor().removeSelectedText();
  });
  edit->addSeparator();
  addCommand(edit, "mnuEdit_SelectAll", "&Select all", QKeySequence::SelectAll, [this] {
    finishBodyLoad();
    memBody_->selectAll();
  });
  // The editor keeps its own keys for these; the menu shows them.
  for (const char* n :
       {"mnuEdit_Undo", "mnuEdit_Cut", "mnuEdit_Copy", "mnuEdit_Paste", "mnuEdit_SelectAll"})
    actions_[n]->setShortcutContext(Qt::WidgetShortcut);

  QMenu* view = bar->addMenu(T("&View"));
  view->setObjectName("mnuView");
  struct BarItem {
    TComposerBar bar;
    const char* name;
    const char* text;
  };
  for (const BarItem& b :
       {BarItem{TComposerBar::kToolbar, "mnuView_Toolbar", "&Toolbar"},
        BarItem{TComposerBar::kCCField, "mnuView_CCField", "&CC field"},
        BarItem{TComposerBar::kBCCField, "mnuView_BCCField", "&BCC field"},
        BarItem{TComposerBar::kStatusBar, "mnuView_StatusBar", "&Status bar"},
        BarItem{TComposerBar::kAccountPane, "mnuView_AccountPane", "&Account information pane"}}) {
    // The bar is copied so the lambda captures a value, not the loop variable.
    const TComposerBar which = b.bar;
    QAction* a = addCommand(view, b.name, b.text, {}, [&l, which] { l.ToggleBar(which); });
    a->setCheckable(true);
    // SetBarVisible sets these check marks when the logic shows or hides a bar.
    barActions_[which] = a;
  }

  QMenu* insert = bar->addMenu(T("&Insert"));
  insert->setObjectName("mnuInsert");
  addCommand(insert, "mnuInsert_TextFile", "&Text file...", QKeySequence(Qt::CTRL | Qt::Key_T),
             [this] { insertTextFile(); });
  addCommand(insert, "mnuInsert_Attachment", "&File attachment",
             QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F), [this] { attachFiles(); });
  insert->addSeparator();
  addCommand(insert, "mnuInsert_Date", "Date", {}, [&l] { l.InsertDateStamp(TDateStamp::kDate); });
  addCommand(insert, "mnuInsert_Time", "Time", {}, [&l] { l.InsertDateStamp(TDateStamp::kTime); });
  // "&&" shows as one literal '&' in the menu.
  addCommand(insert, "mnuInsert_DateTime", "Date&&Time", QKeySequence(Qt::CTRL | Qt::Key_D),
             [&l] { l.InsertDateStamp(TDateStamp::kDateTime); });
  insert->addSeparator();
  addCommand(insert, "mnuInsert_Signature", "&Signature...", {}, [this] {
    // An empty name means no signature was picked.
    const std::string name = PickSignature(settings_, env_.Files(), this);
    if (!name.empty()) logic_->AppendSignature(name);
  });

  QMenu* tools = bar->addMenu(T("&Tools"));
  tools->setObjectName("mnuTools");
  // Disabled until the window that owns the address book sets
  // ShowAddressBook.
  addCommand(tools, "mnuTools_AddressBook", "&Address book", QKeySequence(Qt::CTRL | Qt::Key_B),
             [this] {
               if (ShowAddressBook) ShowAddressBook();
             })
      ->setEnabled(false);
  addCommand(tools, "mnuTools_ManageSignatures", "&Manage signatures", {},
             [this] { manageSignatures(); });
  tools->addSeparator();
  QAction* spelling = addCommand(tools, "mnuTools_SpellCheck", "Check s&pelling", {},
                                 [&l] { l.ToggleSpellCheck(); });
  spelling->setCheckable(true);
  spellMenu_ = tools->addMenu(T("Spelling &language"));
  spellMenu_->setObjectName("mnuTools_SpellLanguage");
  tools->addSeparator();
  // Both items make the same call: ROT13 applied twice gives back the original text.
  addCommand(tools, "mnuTools_EncodeROT13", "&Encode ROT13", {}, [&l] { l.Rot13(); });
  addCommand(tools, "mnuTools_DecodeROT13", "&Decode ROT13", {}, [&l] { l.Rot13(); });
  tools->addSeparator();
  addCommand(tools, "mnuTools_SysInfo", "&Insert System Info", {}, [&l] { l.InsertSystemInfo(); });

  QMenu* help = bar->addMenu(T("&Help"));
  help->setObjectName("mnuHelp");
  // The program's about window belongs to the main window; the item stays
  // disabled until the window that opens the composer sets ShowAbout.
  QAction* about = addCommand(help, "mnuHelp_About", "&About", {}, [this] {
    if (ShowAbout) ShowAbout();
  });
  about->setEnabled(false);

  // The attachment list's menu.
  popAttachments_ = new QMenu(this);
  popAttachments_->setObjectName("popAttachments");
  QAction* open =
      addCommand(popAttachments_, "popAttachments_Open", "&Open", {}, [this] { openAttachment(); });
  popAttachments_->setDefaultAction(open);
  addCommand(popAttachments_, "popAttachments_Remove", "&Remove", {},
             [this] { removeAttachments(); });
  popAttachments_->addSeparator();
  addCommand(popAttachments_, "popAttachments_Add", "&Add...", {}, [this] { attachFiles(); });
  // Open and Remove are enabled only when something is selected; Add always is.
  connect(lstAttachedFiles_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    const bool selected = !lstAttachedFiles_->selectedItems().isEmpty();
    actions_["popAttachments_Open"]->setEnabled(selected);
    actions_["popAttachments_Remove"]->setEnabled(selected);
    popAttachments_->popup(lstAttachedFiles_->viewport()->mapToGlobal(p));
  });
}

void TfrmNewMessage::buildToolbar() {
  tbCompose_ = new QToolBar(T("Toolbar"), this);
  tbCompose_->setObjectName("tbCompose");
  tbCompose_->setMovable(false);
  const int icon = kBarIconSize;
  tbCompose_->setIconSize(QSize(icon, icon));
  tbCompose_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  addToolBar(Qt::TopToolBarArea, tbCompose_);
  bars_[TComposerBar::kToolbar] = tbCompose_;
  // A toolbar button triggers the menu command's action, so both run one handler. The button has
  // its own icon, tooltip and registration in actions_ under its name.
  auto button = [&](const char* name, const char* text, const char* hint, const char* theme_name,
                    QStyle::StandardPixmap fallback, QAction* command) {
    auto* a = new QAction(BarIcon(theme_name, fallback, icon), T(text), tbCompose_);
    a->setToolTip(T(hint));
    connect(a, &QAction::triggered, command, &QAction::trigger);
    tbCompose_->addAction(a);
    // The object name goes on the button widget. actions_ keeps the action under the same name,
    // which is how buildStatusBar gives it a hint.
    if (QWidget* w = tbCompose_->widgetForAction(a)) w->setObjectName(name);
    actions_[name] = a;
    return a;
  };
  button("tb_SendNow", "Send now", "Send now (Ctrl+Enter)", "mail-send", QStyle::SP_ArrowUp,
         actions_["mnuFile_SendNow"]);
  button("tb_SendLater", "Send later", "Send later (Ctrl+L)", "mail-queue",
         QStyle::SP_FileDialogContentsView, actions_["mnuFile_SendLater"]);
  // The sending buttons carry their words; the others show their icon
  // alone (their hints name them), so the bar fits the smallest window.
  auto iconOnly = [this](QAction* a) {
    if (auto* b = qobject_cast<QToolButton*>(tbCompose_->widgetForAction(a)))
      b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  };
  tbCompose_->addSeparator();
  iconOnly(button("tb_Save", "Save", "Save (Ctrl+S)", "document-save", QStyle::SP_DialogSaveButton,
                  actions_["mnuFile_Save"]));
  iconOnly(button("tb_Attach", "Attach", "Attach a file", "mail-attachment",
                  QStyle::SP_FileLinkIcon, actions_["mnuInsert_Attachment"]));

  // The signature button: its main part appends the default signature, its
  // drop-down lists them all.
  auto* sig =
      new QAction(BarIcon("document-edit", QStyle::SP_FileIcon, icon), T("Signature"), tbCompose_);
  sig->setToolTip(T("Add a signature"));
  connect(sig, &QAction::triggered, this,
          [this] { logic_->AppendSignature(logic_->DefaultSignature()); });
  signatureMenu_ = new QMenu(this);
  signatureMenu_->setObjectName("popSignatures");
  connect(signatureMenu_, &QMenu::aboutToShow, this, [this] { rebuildSignatureMenu(); });
  sig->setMenu(signatureMenu_);
  tbCompose_->addAction(sig);
  if (auto* b = qobject_cast<QToolButton*>(tbCompose_->widgetForAction(sig))) {
    b->setObjectName("tb_Signature");
    // MenuButtonPopup: clicking the button runs the action; its arrow opens the list.
    b->setPopupMode(QToolButton::MenuButtonPopup);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  actions_["tb_Signature"] = sig;
  // The menu is built once now and rebuilt each time it opens, so changes made in the signatures
  // window show.
  rebuildSignatureMenu();
}

void TfrmNewMessage::buildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("sbCompose");
  bars_[TComposerBar::kStatusBar] = bar;
  // Left: what the last command did; a command's hint covers it while the
  // pointer rests on that command. Right: the caret's place in the body
  // and the spelling dictionary.
  lblStatus_ = new QLabel(bar);
  lblStatus_->setObjectName("lblStatus");
  bar->addWidget(lblStatus_, 1);
  lblCaret_ = new QLabel(bar);
  lblCaret_->setObjectName("lblCaret");
  lblCaret_->setContentsMargins(8, 0, 8, 0);
  // Permanent widgets sit on the right and are not covered by temporary status messages.
  bar->addPermanentWidget(lblCaret_);
  lblSpelling_ = new QLabel(bar);
  lblSpelling_->setObjectName("lblSpelling");
  lblSpelling_->setContentsMargins(8, 0, 8, 0);
  lblSpelling_->setToolTip(T("The spelling dictionary (Tools menu)"));
  bar->addPermanentWidget(lblSpelling_);
  connect(memBody_, &QPlainTextEdit::cursorPositionChanged, this, [this] { showCaret(); });
  showCaret();

  static const struct {
    const char* name;
    const char* hint;
  } kHints[] = {
      {"mnuFile_SendNow", "Sends the message now"},
      {"mnuFile_SendLater", "Puts the message into Unsent, to be sent with the next sending"},
      {"mnuFile_FinishLater", "Keeps the message in Unfinished and closes the window"},
      {"mnuFile_Save", "Saves the message; the window stays open"},
      {"mnuFile_Close", "Closes the window"},
      {"mnuEdit_Undo", "Undoes the last change of the body"},
      {"mnuEdit_Cut", "Moves the selected text to the clipboard"},
      {"mnuEdit_Copy", "Copies the selected text to the clipboard"},
      {"mnuEdit_Paste", "Inserts the clipboard's text"},
      {"mnuEdit_PasteQuoted", "Inserts the clipboard's text as a quotation"},
      {"mnuEdit_Delete", "Removes the selected text"},
      {"mnuEdit_SelectAll", "Selects the whole body"},
      {"mnuView_Toolbar", "Shows or hides the button bar"},
      {"mnuView_CCField", "Shows or hides the CC line"},
      {"mnuView_BCCField", "Shows or hides the BCC line"},
      {"mnuView_StatusBar", "Shows or hides the status bar"},
      {"mnuView_AccountPane", "Shows or hides the account line"},
      {"mnuInsert_TextFile", "Inserts a text file at the caret"},
      {"mnuInsert_Attachment", "Attaches files to the message"},
      {"mnuInsert_Date", "Inserts today's date above the first line"},
      {"mnuInsert_Time", "Inserts the time above the first line"},
      {"mnuInsert_DateTime", "Inserts the date and time above the first line"},
      {"mnuTools_AddressBook", "Opens the address book"},
      {"mnuTools_ManageSignatures", "Adds, changes and removes signatures"},
      {"mnuTools_SpellCheck", "Underlines misspelt words as you type"},
      {"mnuTools_EncodeROT13", "Scrambles the body with ROT13"},
      {"mnuTools_DecodeROT13", "Unscrambles a ROT13 body"},
      {"mnuTools_SysInfo", "Inserts facts about this computer above the first line"},
      {"mnuHelp_About", "Shows the program's version"},
      {"tb_SendNow", "Sends the message now"},
      {"tb_SendLater", "Puts the message into Unsent, to be sent with the next sending"},
      {"tb_Save", "Saves the message; the window stays open"},
      {"tb_Attach", "Attaches files to the message"},
      {"tb_Signature", "Adds the default signature at the end"},
  };
  // A name with no registered action is skipped through action()'s null. The tb_ entries exist
  // because buildToolbar runs before this.
  for (const auto& h : kHints)
    if (QAction* a = action(h.name)) a->setStatusTip(T(h.hint));
}

void TfrmNewMessage::showCaret() {
  const QTextCursor c = memBody_->textCursor();
  lblCaret_->setText(T("Line %1, column %2").arg(c.blockNumber() + 1).arg(c.positionInBlock() + 1));
}

void TfrmNewMessage::SetStatusText(const std::string& text) {
  lblStatus_->setText(Q(text));
}

void TfrmNewMessage::rebuildSignatureMenu() {
  // clear drops the previous entries, so each opening lists the current signatures.
  signatureMenu_->clear();
  const std::vector<std::string> names = logic_->SignatureChoices();
  const std::string def = logic_->DefaultSignature();
  if (names.empty()) {
    signatureMenu_->addAction(T("No signatures present"))->setEnabled(false);
  }
  for (const std::string& n : names) {
    const std::string name = n;
    QAction* a = signatureMenu_->addAction(Q(n));
    // The default signature is shown bold with " (default)" after its name.
    if (n == def) {
      QFont f = a->font();
      f.setBold(true);
      a->setFont(f);
      a->setText(Q(n) + T(" (default)"));
    }
    connect(a, &QAction::triggered, this, [this, name] { logic_->AppendSignature(name); });
  }
  signatureMenu_->addSeparator();
  connect(signatureMenu_->addAction(T("&Manage signatures...")), &QAction::triggered, this,
          [this] { manageSignatures(); });
}

void TfrmNewMessage::manageSignatures() {
  ShowSignaturesWindow(settings_, *dialogs_, env_, this);
}

QMenu* TfrmNewMessage::accountMenu() {
  // The menu is made on first use and refilled from the logic's choices on every call.
  if (!accountMenu_) {
    accountMenu_ = new QMenu(this);
    accountMenu_->setObjectName("popAccounts");
  }
  accountMenu_->clear();
  const std::vector<std::string> names = logic_->AccountChoices();
  const std::string def = logic_->DefaultAccountName();
  if (names.empty()) accountMenu_->addAction(T("No accounts present"))->setEnabled(false);
  for (const std::string& n : names) {
    const std::string name = n;
    QAction* a = accountMenu_->addAction(Q(n));
    if (n == def) {
      QFont f = a->font();
      f.setBold(true);
      a->setFont(f);
      a->setText(Q(n) + T(" (default)"));
    }
    connect(a, &QAction::triggered, this, [this, name] { logic_->ChooseAccount(name); });
  }
  return accountMenu_;
}

void TfrmNewMessage::showAccountMenu() {
  // The menu opens at the mouse pointer, where the link was clicked.
  accountMenu()->popup(QCursor::pos());
}

// ---- Commands with a dialog ------------------------------------------------------------

void TfrmNewMessage::attachFiles() {
  const QStringList files = QFileDialog::getOpenFileNames(this, T("Insert attachment..."),
                                                          QString(), T("All files (*.*)"));
  // A cancelled dialog gives an empty list and adds nothing; each chosen file goes to the logic in
  // turn.
  for (const QString& f : files) logic_->AddAttachment(S(f));
}

void TfrmNewMessage::insertTextFile() {
  const QString file = QFileDialog::getOpenFileName(this, T("Insert text file"), QString(),
                                                    T("Text files (*.txt);;All files (*.*)"));
  if (!file.isEmpty()) logic_->InsertTextFile(S(file));
}

void TfrmNewMessage::openAttachment() {
  QListWidgetItem* item = lstAttachedFiles_->currentItem();
  // Only a current item that is also selected is opened.
  if (!item || !item->isSelected()) return;
  const int row = lstAttachedFiles_->row(item);
  const auto& paths = logic_->AttachmentPaths();
  // The list row indexes the logic's paths, so the list and AttachmentPaths must stay in the same
  // order. An index outside them does nothing.
  if (row < 0 || static_cast<size_t>(row) >= paths.size()) return;
  // A file no program opens does nothing visible.
  LaunchFile(Q(paths[static_cast<size_t>(row)]), this, [] {});
}

void TfrmNewMessage::removeAttachments() {
  std::vector<int> rows;
  for (QListWidgetItem* item : lstAttachedFiles_->selectedItems())
    rows.push_back(lstAttachedFiles_->row(item));
  // Rows are passed in the order the selection lists them; what that order means is up to the
  // logic.
  logic_->RemoveAttachments(rows);
}

void TfrmNewMessage::dropFiles(const QStringList& paths) {
  for (const QString& p : paths) logic_->AddAttachment(S(p));
}

// ---- INewMessageView -------------------------------------------------------------------

std::string TfrmNewMessage::To() const {
  return S(edtTo_->text());
}
std::string TfrmNewMessage::CC() const {
  return S(edtCC_->text());
}
std::string TfrmNewMessage::BCC() const {
  return S(edtBCC_->text());
}
std::string TfrmNewMessage::Subject() const {
  return S(edtSubject_->text());
}

std::vector<std::string> TfrmNewMessage::BodyLines() const {
  // The load is finished first, so the answer covers the whole body. Each block gives one string
  // without its line break, and an empty editor still gives one empty line.
  const_cast<TfrmNewMessage*>(this)->finishBodyLoad();
  std::vector<std::string> lines;
  const QTextDocument* doc = memBody_->document();
  lines.reserve(static_cast<size_t>(doc->blockCount()));
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) lines.push_back(S(b.text()));
  return lines;
}

void TfrmNewMessage::SetTo(const std::string& text) {
  edtTo_->setText(Q(text));
}
void TfrmNewMessage::SetCC(const std::string& text) {
  edtCC_->setText(Q(text));
}
void TfrmNewMessage::SetBCC(const std::string& text) {
  edtBCC_->setText(Q(text));
}
void TfrmNewMessage::SetSubject(const std::string& text) {
  edtSubject_->setText(Q(text));
}

void TfrmNewMessage::SetBodyLines(const std::vector<std::string>& lines) {
  SetBodyText(BodyText(lines));
}

void TfrmNewMessage::SetBodyText(std::string text) {
  startBody(cBodyFeed(std::move(text)));
}

void TfrmNewMessage::SetQuotedBody(std::string before, cQuotation quote, std::string after) {
  startBody(cBodyFeed(std::move(before), std::move(quote), std::move(after)));
}

void TfrmNewMessage::startBody(cBodyFeed feed) {
  // What is still to come of an earlier body is replaced too.
  bodyLoader_->stop();
  // Data held for the earlier load is released.
  keptUntilLoaded_.reset();
  firstSlicePending_ = false;
  bodyFeed_ = std::move(feed);
  // Undo comes back on here, since an earlier long load may have turned it off. setPlainText also
  // clears the undo history of the old body.
  memBody_->document()->setUndoRedoEnabled(true);
  // A body of hardly more than a slice goes in whole.
  if (!bodyFeed_.MoreLinesThan(kFirstBodySlice + kBodySlice)) {
    std::string whole;
    // The largest size_t asks the feed for all that is left.
    bodyFeed_.Take(whole, std::numeric_limits<size_t>::max());
    memBody_->setPlainText(Q(whole));
    bodyFeed_.Clear();
    memBody_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return;
  }
  // Of a longer one, the lines the editor shows go in first: in a window
  // not shown yet, once it is shown and the editor has its height, so the
  // lines laid out for it are those it draws (showEvent). The rest waits;
  // the body's first drawing starts its loading (eventFilter). The slices
  // are no steps the user could undo. Nothing can be typed before they are
  // all in, since any input finishes the load first.
  memBody_->setPlainText(QString());
  memBody_->document()->setUndoRedoEnabled(false);
  // Such a body needs the scroll bar, which is there from the start then:
  // appearing with the first lines, it would narrow the editor and have
  // them laid out again.
  memBody_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  firstSlicePending_ = true;
  // A hidden window waits for showEvent to place the first lines. A visible one places them now
  // and queues the timer for the rest.
  if (isVisible()) {
    appendBodySlice(firstSliceLines());
    bodyLoader_->start();
  }
}

size_t TfrmNewMessage::firstSliceLines() const {
  // Every line that fits the editor, the one cut off at the bottom too.
  const int spacing = std::max(1, memBody_->fontMetrics().lineSpacing());
  // Lines that fit plus two, at most kFirstBodySlice. A 400-pixel viewport with a line spacing of
  // 17 gives 400 / 17 = 23, so 25 lines. The max with 1 keeps the division from being by zero.
  return std::min(kFirstBodySlice,
                  static_cast<size_t>(memBody_->viewport()->height() / spacing) + 2);
}

bool TfrmNewMessage::bodyLoading() const {
  // Loading lasts as long as the feed has text left.
  return !bodyFeed_.AtEnd();
}

void TfrmNewMessage::appendBodySlice(size_t max_lines) {
  if (!bodyLoading()) return;
  // The flag is read and cleared at once, so only one call places the first slice.
  const bool first = firstSlicePending_;
  firstSlicePending_ = false;
  std::string slice;
  bodyFeed_.Take(slice, max_lines);
  QTextDocument* doc = memBody_->document();
  {
    // While the slice goes in, textChanged does not count as a user edit; the old value comes back
    // when the block ends.
    QScopedValueRollback<bool> appending(appendingBody_, true);
    if (first) {
      // Into the empty editor, the caret staying at the start.
      memBody_->setPlainText(Q(slice));
    } else {
      QTextCursor c(doc);
      c.movePosition(QTextCursor::End);
      c.insertText(Q(slice));
    }
  }
  if (bodyLoading()) {
    // After the first slice the first drawing starts the loading.
    if (!first) bodyLoader_->start();
  } else {
    // Once the last slice is in, the timer stops, the feed and the kept data are dropped, undo
    // comes back and the scroll bar shows only when needed again.
    bodyLoader_->stop();
    bodyFeed_.Clear();
    keptUntilLoaded_.reset();
    doc->setUndoRedoEnabled(true);
    memBody_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
}

void TfrmNewMessage::finishBodyLoad() {
  // One call with no limit puts all that is left in at once.
  if (bodyLoading()) appendBodySlice(std::numeric_limits<size_t>::max());
}

void TfrmNewMessage::keepUntilBodyLoaded(std::shared_ptr<const void> data) {
  // Data is held only while a body is loading. It is released when loading ends or a new body
  // starts; when no load is running it is not kept at all.
  if (bodyLoading()) keptUntilLoaded_ = std::move(data);
}

void TfrmNewMessage::InsertBodyLinesAtTop(const std::vector<std::string>& lines) {
  finishBodyLoad();
  QTextCursor c(memBody_->document());
  c.movePosition(QTextCursor::Start);
  // The inserted text ends with a line break, so the old first line keeps a line of its own below
  // it.
  c.insertText(JoinLines(lines) + '\n');
}

void TfrmNewMessage::InsertBodyTextAtCaret(const std::string& text) {
  finishBodyLoad();
  QTextCursor c = memBody_->textCursor();
  // The caret goes back to where insertion began, at the start of any replaced selection, so the
  // inserted text follows the caret.
  const int pos = c.selectionStart();
  c.insertText(Q(text));
  c.setPosition(pos);
  memBody_->setTextCursor(c);
}

void TfrmNewMessage::SetCaretToStart() {
  memBody_->moveCursor(QTextCursor::Start);
}

void TfrmNewMessage::SetAccountLabel(const std::string& account) {
  // The name is HTML-escaped so that '<' or '&' shows as written.
  lblAccount_->setText(QString("<a href=\"account\">%1</a>").arg(Q(account).toHtmlEscaped()));
}

void TfrmNewMessage::AddAttachmentEntry(const std::string& path) {
  auto* item = new QListWidgetItem(FileIcon(Q(path)), QFileInfo(Q(path)).fileName());
  item->setToolTip(Q(path));
  lstAttachedFiles_->addItem(item);
}

void TfrmNewMessage::RemoveAttachmentEntry(int index) {
  // takeItem detaches the item and delete frees it. For an index out of range takeItem gives null,
  // and deleting null does nothing.
  delete lstAttachedFiles_->takeItem(index);
}

void TfrmNewMessage::SetAttachmentListVisible(bool visible) {
  lstAttachedFiles_->setVisible(visible);
}

void TfrmNewMessage::SetCaption(const std::string& caption) {
  setWindowTitle(Q(caption));
  // The callback gets windowTitle(), the title as the window now holds it.
  if (OnCaptionChanged) OnCaptionChanged(windowTitle());
}

void TfrmNewMessage::SetBarVisible(TComposerBar bar, bool visible) {
  // A part that already is as asked is left alone: showing one lays it out
  // again, which the opening window does once for all of them anyway.
  if (QWidget* w = bars_[bar]; w && w->isHidden() == visible) w->setVisible(visible);
  if (QAction* a = barActions_[bar]) a->setChecked(visible);
}

void TfrmNewMessage::FocusField(int field) {
  QWidget* w = nullptr;
  switch (field) {
    case kFocusTo:
      w = edtTo_;
      break;
    case kFocusCC:
      // A hidden CC or BCC row, or an unknown field value, leaves the focus where it is.
      w = bars_[TComposerBar::kCCField]->isHidden() ? nullptr : edtCC_;
      break;
    case kFocusBCC:
      w = bars_[TComposerBar::kBCCField]->isHidden() ? nullptr : edtBCC_;
      break;
    case kFocusSubject:
      w = edtSubject_;
      break;
    case kFocusBody:
      w = memBody_;
      break;
  }
  if (w) w->setFocus();
}

std::string TfrmNewMessage::ClipboardText() const {
  // The system clipboard's plain text.
  return S(QApplication::clipboard()->text());
}

void TfrmNewMessage::CloseWindow() {
  close();
}

// ---- Events -------------------------------------------------------------------------

void TfrmNewMessage::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // The window and its parts have their sizes now.
  if (firstSlicePending_) appendBodySlice(firstSliceLines());
}

void TfrmNewMessage::closeEvent(QCloseEvent* e) {
  // The logic decides whether the window may close. A refusal leaves it open with nothing else
  // done.
  if (!logic_->CloseQuery()) {
    e->ignore();
    return;
  }
  // The logic gets the window's size before OnClosed runs and before the window is deleted.
  logic_->Closed(width(), height());
  if (OnClosed) OnClosed();
  e->accept();
}

void TfrmNewMessage::dragEnterEvent(QDragEnterEvent* e) {
  // Only drags that carry local files are accepted over the window.
  if (!LocalFiles(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void TfrmNewMessage::dropEvent(QDropEvent* e) {
  const QStringList files = LocalFiles(e->mimeData());
  if (files.isEmpty()) return;
  dropFiles(files);
  e->acceptProposedAction();
}

void TfrmNewMessage::StartAddressCompletion() {
  // Loading the addresses for completion starts only when asked, not when the window is built.
  completer_->StartLoading(settings_);
}

void TfrmNewMessage::pickAddresses(QLineEdit* field) {
  // The field reports its new text to the logic as typing does.
  PickAddresses(settings_, field, this);
}

bool TfrmNewMessage::eventFilter(QObject* watched, QEvent* e) {
  // The first drawing of the body lets the dictionary come next.
  if (spellLanguagePending_ && e->type() == QEvent::Paint && watched == memBody_->viewport())
    QTimer::singleShot(0, this, [this] { resolveSpellLanguage(); });
  // The user's first touch of the body finishes loading it, so every edit
  // and undo step sees the whole text.
  if ((watched == memBody_ || watched == memBody_->viewport()) && bodyLoading()) {
    switch (e->type()) {
      case QEvent::Paint:
        // The first paint after the first slice starts the timer for the rest; a timer already
        // running is left alone.
        if (!bodyLoader_->isActive()) bodyLoader_->start();
        break;
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride:
      case QEvent::InputMethod:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::DragEnter:
      case QEvent::Drop:
      case QEvent::ContextMenu:
        // Loading finishes before the event reaches the editor, because the filter passes it on.
        finishBodyLoad();
        break;
      default:
        break;
    }
  }
  if (e->type() == QEvent::MouseButtonRelease) {
    const auto label = pickLabels_.find(watched);
    // A left-button release on an address caption opens the picker for its field and is consumed.
    if (label != pickLabels_.end() && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      pickAddresses(label->second);
      return true;
    }
  }
  // Files dropped on the body are attached, not pasted as their names.
  if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
    auto* d = static_cast<QDropEvent*>(e);
    if (!LocalFiles(d->mimeData()).isEmpty()) {
      d->acceptProposedAction();
      return true;
    }
  } else if (e->type() == QEvent::Drop) {
    auto* d = static_cast<QDropEvent*>(e);
    const QStringList files = LocalFiles(d->mimeData());
    if (!files.isEmpty()) {
      dropFiles(files);
      d->acceptProposedAction();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

}  // namespace rp::ui
