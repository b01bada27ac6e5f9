/*
 * Builds the modal options dialog and acts as the view that its cOptionsWindowLogic reads and
 * writes by control name. The constructor makes one tab per OptionPages() entry, then one widget
 * per OptionControls() entry, each with its control name as object name. It then lays out each
 * page by hand, fetching those widgets by name, and only after every widget exists does it create
 * the logic and call Open. The IOptionsView methods find a widget by object name and type, so a
 * name that matches no widget of the expected type is ignored by setters and read back as a
 * default by getters. Run shows the dialog and asks the logic to Save only on OK.
 */
#include "ui/TfrmOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <map>

#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

namespace {

// The caption of each control.
const std::map<std::string, const char*>& Captions() {
  // Keyed by control name; the value is English text that CaptionOf passes through Translate. In
  // Qt captions a single & marks the next letter as the keyboard mnemonic ("&Minimize" gives
  // Alt+M) and && shows a literal ampersand, as in "name&&email".
  static const std::map<std::string, const char*> c = {
      {"chkTrashPrompt", "Prompt me on emptying the trash"},
      {"chkSendMailAfterFetch", "Send unsent messages after fetching mail"},
      {"chkCheckForMailOnStartup", "Check for new mail when Ravenpost starts"},
      {"chkStartInTray", "Start minimized in the system tray"},
      {"chkMinToTray", "&Minimize to the tray instead the taskbar"},
      {"chkShowFullFrom", "Show full address (name&&email) in the \"from\" column"},
      {"chkVerifyMail", "Check for new mail every"},
      {"sedVerifyMailInterval", "minutes."},
      {"chkMarkMsgRead", "Mark a message as read after"},
      {"sedMarkMsgReadTimeout", "Seconds"},
      {"chkDisableAutoComplete", "Disable the auto-complete in the msg comp. window"},
      {"chkShowOnlyPeopleInContactPane", "Show only the people in the contact pane in the tray"},
      {"chkNotifyNewMail", "Show a desktop notification when new mail arrives"},
      {"chkQuoteReplies", "Replying"},
      {"chkQuoteForwards", "Forwarding"},
      {"chkInsertDefSig", "Auto-insert default signature to messages"},
      {"chkInsertDateTime", "Insert Time&&Date to all new e-mails"},
      {"edtDefSubject", "Default subject"},
      {"edtDefBCC", "Default BCC"},
      {"edtMsgQuoteChar", "String for quoting a message:"},
      {"cmbSigPositionBottom", "Include signature"},
      {"edtReplyFormat", "Message replying introduction:"},
      {"edtReplyPrefix", "Replies:"},
      {"edtForwardPrefix", "Forwards:"},
      {"lblMainWindowFont", "Main window font:"},
      {"lblMsgPreviewFont", "In the message preview pane:"},
      {"lblMsgCompFont", "In the message composition window:"},
      {"edtNewMailSound", "New mail sound:"},
      {"edtMailErrorSound", "Error sound:"},
      {"edtMailSentSound", "Mail sent sound:"},
      {"edtMail", "Store all my e-mails, contacts and signatures in the following folder:"},
      {"edtAttachments", "Store attachments from incoming messages in this folder:"},
      {"edtContacts", "Put my address book groups in this location:"},
      {"chkLogPOP3", "POP3 communications (incoming mail)"},
      {"chkLogSMTP", "SMTP communications (outgoing mail)"},
      {"chkLogErrors", "Error messages"},
      {"chkVerifyDefClient", "Check that Raven Post is the default mail client"},
      {"chkHangUpAfterOp", "Hang up after fetching or sending mail"},
      {"chkAdvanced_UseCostumBrowser", "Use a user defined browser in RV"},
      {"edtAdvanced_Browser", "Browser:"},
      {"chkAdvanced_SuppressErrors", "Suppress error messages during mail operations"},
      {"chkDoNotShowSysTrayIcon", "&Do not show the system tray icon"},
      {"chkEmptyTrashOnQuit", "Empty the trash on exit"},
      {"chkDoNotLoadRAS", "Do not load RAS DLLs (useful on a LAN for faster start)"},
      {"chkPromptStartupPwd", "&Prompt me for password on startup"},
      {"edtStartupPwd", "Password:"},
  };
  // Built once on the first call; callers get a const reference to the same map.
  return c;
}

// Falls back to the control name itself when the map has no entry, so a missing caption shows as
// the name (passed through Translate) rather than an empty label; "chkLogErrors" yields "Error
// messages".
QString CaptionOf(const std::string& name) {
  auto it = Captions().find(name);
  return Q(Translate(it == Captions().end() ? name : it->second));
}

// "Wave files (*.wav)|*.wav|All files (*)|*" as a file dialog's filter.
QString DialogFilter(const std::string& filter) {
  // Splits into description/pattern pairs and keeps only each description, since Qt reads the
  // patterns from the parentheses in it. Traced on the example: four parts, i=0 and i=2 keep "Wave
  // files (*.wav)" and "All files (*)", joined as "Wave files (*.wav);;All files (*)". A trailing
  // unpaired part is dropped by i + 1 < size, and an empty filter gives an empty result.
  QStringList parts = Q(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i];
  return out.join(";;");
}

}  // namespace

TfrmOptions::TfrmOptions(cSettingsFiles& settings, platform::SoundPlayer& sound, QWidget* parent)
    : QDialog(parent), pages_(new QTabWidget(this)) {
  setObjectName("TfrmOptions");
  setModal(true);
  setWindowTitle(Q(Translate("Options")));
  auto* heading = new QLabel(Q(Translate("Raven Post Options")), this);
  heading->setObjectName("lblHeading");
  QFont hf = heading->font();
  hf.setBold(true);
  heading->setFont(hf);
  pages_->setObjectName("pcOptions");

  // pages[i] is tab i in OptionPages() order; the control loop indexes it with each control's page
  // number and the layout blocks below address pages 0 to 9 directly, so both need OptionPages()
  // to have at least ten entries in that order.
  std::vector<QWidget*> pages;
  for (const std::string& caption : OptionPages()) {
    auto* page = new QWidget(pages_);
    pages.push_back(page);
    pages_->addTab(page, Q(Translate(caption)));
  }

  // Each control first, on its page; the pages below place them.
  std::map<std::string, QWidget*> controls;
  // The map lets the layout blocks fetch a widget by name; assigning into it means a repeated name
  // would leave only the last widget reachable through at().
  for (const cOptionControl& c : OptionControls()) {
    QWidget* page = pages[static_cast<size_t>(c.page)];
    const std::string name = c.name;
    QWidget* made = nullptr;
    switch (c.kind) {
      case TOptionControlKind::kCheck: {
        auto* box = new QCheckBox(CaptionOf(name), page);
        // Only this check box is connected to the logic here; the other check boxes get no signal
        // connection in this file.
        if (name == "chkAdvanced_UseCostumBrowser")
          connect(box, &QCheckBox::toggled, this, [this] { logic_->BrowserCheckChanged(); });
        made = box;
        break;
      }
      case TOptionControlKind::kNumber: {
        auto* spin = new QSpinBox(page);
        // Every number control shares these bounds; a value outside them passed to SetNumber is
        // clamped by QSpinBox.
        spin->setRange(kOptionNumberMin, kOptionNumberMax);
        made = spin;
        break;
      }
      case TOptionControlKind::kSigPosition: {
        auto* combo = new QComboBox(page);
        // Index 0 is Before and 1 is After; SetChoice and Choice exchange exactly these indices
        // with the logic.
        combo->addItem(Q(Translate("Before")));
        combo->addItem(Q(Translate("After")));
        made = combo;
        break;
      }
      case TOptionControlKind::kFont: {
        // A font control is a framed label that previews the font; ShowFont sets its typeface,
        // colour and text, and the button beside it on the Fonts page asks the logic to choose a
        // new one.
        auto* sample = new QLabel(page);
        sample->setFrameShape(QFrame::StyledPanel);
        sample->setMinimumHeight(28);
        made = sample;
        break;
      }
      default: {
        // Every remaining kind becomes a line edit, which is what SetText and Text look for; only
        // the startup password one masks its characters.
        auto* edit = new QLineEdit(page);
        if (c.kind == TOptionControlKind::kStartupPwd) edit->setEchoMode(QLineEdit::Password);
        made = edit;
        break;
      }
    }
    // This object name is what find<W>() matches, tying the widget to the strings the logic passes
    // to the IOptionsView calls.
    made->setObjectName(Q(name));
    controls[name] = made;
  }
  // controls.at throws std::out_of_range for a name OptionControls() did not produce, so each
  // literal name in the layout blocks below must match one there.
  auto at = [&](const char* name) { return controls.at(name); };
  auto label = [&](const QString& text, QWidget* parent) {
    // Word wrap lets long explanatory text fit the page width.
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
  };
  auto bold = [&](const char* text, QWidget* parent) {
    auto* l = new QLabel(Q(Translate(text)), parent);
    QFont f = l->font();
    f.setBold(true);
    // A heading is bold and 15 percent larger: a 10 pt font becomes 11.5 pt.
    f.setPointSizeF(f.pointSizeF() * 1.15);
    l->setFont(f);
    return l;
  };
  // A control's caption stays on one line.
  auto caption = [&](const char* name, QWidget* parent) {
    return new QLabel(CaptionOf(name), parent);
  };
  // A "..." button beside a path box.
  auto browse = [&](const std::string& name, QWidget* parent) {
    auto* b = new QPushButton("...", parent);
    // The name lets the button be found like the controls, e.g. "btnAdvanced_Browser".
    b->setObjectName(Q(name));
    b->setFixedWidth(32);
    return b;
  };
  // A check box, then a number and its unit on the same line.
  auto checkWithNumber = [&](const char* check, const char* number, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->addWidget(at(check));
    row->addWidget(at(number));
    // The number's own caption serves as its unit after the spin box, giving "Check for new mail
    // every [n] minutes."; the stretch keeps the row packed to the left.
    row->addWidget(caption(number, parent));
    row->addStretch(1);
    return row;
  };

  {  // General
    QWidget* p = pages[0];
    // Constructing the layout with p installs it on the page; widgets added to it are reparented
    // to p.
    auto* l = new QVBoxLayout(p);
    for (const char* n : {"chkTrashPrompt", "chkSendMailAfterFetch", "chkCheckForMailOnStartup",
                          "chkStartInTray", "chkMinToTray", "chkShowFullFrom"})
      l->addWidget(at(n));
    l->addLayout(checkWithNumber("chkVerifyMail", "sedVerifyMailInterval", p));
    l->addLayout(checkWithNumber("chkMarkMsgRead", "sedMarkMsgReadTimeout", p));
    l->addStretch(1);
  }
  {  // More options
    auto* l = new QVBoxLayout(pages[1]);
    l->addWidget(at("chkDisableAutoComplete"));
    l->addWidget(at("chkShowOnlyPeopleInContactPane"));
    l->addStretch(1);
  }
  {  // Message
    QWidget* p = pages[2];
    auto* l = new QVBoxLayout(p);
    auto* quote = new QGroupBox(Q(Translate(" Quote previous message ")), p);
    quote->setObjectName("grpQuote");
    auto* ql = new QVBoxLayout(quote);
    ql->addWidget(label(Q(Translate("The original message should be inserted quoted when doing "
                                    "the following operations:")),
                        quote));
    // Both check boxes were created on the page; moving them into the group box puts them under
    // its frame and title.
    at("chkQuoteReplies")->setParent(quote);
    at("chkQuoteForwards")->setParent(quote);
    ql->addWidget(at("chkQuoteReplies"));
    ql->addWidget(at("chkQuoteForwards"));
    l->addWidget(quote);
    l->addWidget(at("chkInsertDefSig"));
    l->addWidget(at("chkInsertDateTime"));
    auto* sig = new QHBoxLayout;
    sig->addWidget(caption("cmbSigPositionBottom", p));
    sig->addWidget(at("cmbSigPositionBottom"));
    sig->addWidget(new QLabel(Q(Translate(" the quoted message")), p));
    sig->addStretch(1);
    l->addLayout(sig);
    auto* grid = new QGridLayout;
    int row = 0;
    for (const char* n : {"edtMsgQuoteChar", "edtDefSubject", "edtDefBCC"}) {
      grid->addWidget(caption(n, p), row, 0);
      grid->addWidget(at(n), row++, 1);
    }
    // The static_cast holds only while this control's kind falls to the default branch above and
    // so is a QLineEdit; the same goes for the prefix boxes below.
    static_cast<QLineEdit*>(at("edtMsgQuoteChar"))->setMaximumWidth(80);
    l->addLayout(grid);
    l->addStretch(1);
  }
  {  // Replying
    QWidget* p = pages[3];
    auto* l = new QVBoxLayout(p);
    l->addWidget(caption("edtReplyFormat", p));
    l->addWidget(at("edtReplyFormat"));
    auto* example = label(Q(Translate("On $DATE, $FROM has wisely spoken thusly:")), p);
    example->setObjectName("lblReplyFormatExample");
    // Disabled, the label shows a sample introduction in greyed text that illustrates the keywords
    // listed below.
    example->setEnabled(false);
    l->addWidget(example);
    auto* keys = new QGroupBox(Q(Translate(" Avaliable keywords ")), p);
    keys->setObjectName("grpKeywords");
    auto* kl = new QVBoxLayout(keys);
    for (const char* t : {"$FROM -> The sender's name and reply address",
                          "$DATE  -> The time&date of the email", "$NL -> New line"})
      kl->addWidget(label(Q(Translate(t)), keys));
    auto* note = label(Q(Translate("Keywords are case sensitive")), keys);
    QFont nf = note->font();
    nf.setItalic(true);
    note->setFont(nf);
    kl->addWidget(note);
    l->addWidget(keys);
    auto* prefixes = new QGroupBox(Q(Translate(" Subject prefixes ")), p);
    prefixes->setObjectName("grpPrefixes");
    // A form layout puts each caption in the left column and its edit box in the right.
    auto* pl = new QFormLayout(prefixes);
    for (const char* n : {"edtReplyPrefix", "edtForwardPrefix"}) {
      at(n)->setParent(prefixes);
      static_cast<QLineEdit*>(at(n))->setMaximumWidth(120);
      pl->addRow(caption(n, prefixes), at(n));
    }
    l->addWidget(prefixes);
    l->addStretch(1);
  }
  {  // Fonts
    QWidget* p = pages[4];
    auto* l = new QVBoxLayout(p);
    auto* grid = new QGridLayout;
    int row = 0;
    // Walks the control list again, so every font control gets a caption, its sample label and a
    // browse button, in list order, without being named here.
    for (const cOptionControl& c : OptionControls()) {
      if (c.kind != TOptionControlKind::kFont) continue;
      const std::string section = c.section;
      // The button is named "btn" plus the control's Key(), and section is copied into the lambda
      // so each button asks the logic for its own font.
      QPushButton* b = browse("btn" + c.Key(), p);
      connect(b, &QPushButton::clicked, this, [this, section] { logic_->ChooseFont(section); });
      // Each font takes two grid rows: the caption spans both columns on the first, the sample and
      // button share the second. Traced for two fonts: captions on rows 0 and 2, samples and
      // buttons on rows 1 and 3.
      grid->addWidget(caption(c.name, p), row++, 0, 1, 2);
      grid->addWidget(at(c.name), row, 0);
      grid->addWidget(b, row++, 1);
    }
    // Column 0 takes all extra width, so samples grow while the buttons keep their fixed 32
    // pixels.
    grid->setColumnStretch(0, 1);
    l->addLayout(grid);
    l->addStretch(1);
  }
  {  // Sounds
    QWidget* p = pages[5];
    auto* l = new QVBoxLayout(p);
    auto* grid = new QGridLayout;
    int row = 0;
    for (const char* n : {"edtNewMailSound", "edtMailErrorSound", "edtMailSentSound"}) {
      // Drops the three-letter prefix: "edtNewMailSound" gives "NewMailSound", so the buttons
      // become btnNewMailSound and btnTestNewMailSound and the logic receives "NewMailSound".
      const std::string key = std::string(n).substr(3);
      QPushButton* b = browse("btn" + key, p);
      auto* test = new QPushButton(Q(Translate("Test")), p);
      test->setObjectName(Q("btnTest" + key));
      // key is captured by value because the loop's copy is gone by the time a button is clicked.
      connect(b, &QPushButton::clicked, this, [this, key] { logic_->ChooseSound(key); });
      connect(test, &QPushButton::clicked, this, [this, key] { logic_->TestSound(key); });
      // Same two-row pattern as the Fonts page, with a third column for the Test button.
      grid->addWidget(caption(n, p), row++, 0, 1, 3);
      grid->addWidget(at(n), row, 0);
      grid->addWidget(b, row, 1);
      grid->addWidget(test, row++, 2);
    }
    grid->setColumnStretch(0, 1);
    l->addLayout(grid);
    l->addStretch(1);
  }
  {  // Folders
    QWidget* p = pages[6];
    auto* l = new QVBoxLayout(p);
    for (const char* n : {"edtMail", "edtAttachments", "edtContacts"}) {
      l->addWidget(caption(n, p));
      l->addWidget(at(n));
      l->addSpacing(4);
    }
    auto* note =
        label(Q(Translate("Changes require a restart. Use $APPDIR for relative paths.")), p);
    note->setObjectName("lblFoldersNote");
    l->addWidget(note);
    l->addStretch(1);
  }
  {  // Logging
    QWidget* p = pages[7];
    auto* l = new QVBoxLayout(p);
    l->addWidget(bold("Logging to file feature", p));
    l->addWidget(label(Q(Translate("Use this feature to debug connection problems to your POP3 "
                                   "or SMTP servers.")),
                       p));
    for (const char* n : {"chkLogPOP3", "chkLogSMTP", "chkLogErrors"}) l->addWidget(at(n));
    l->addWidget(
        label(QString::fromUtf8("\u2022") + Q(Translate(" The logfile's size limit is 100kb")), p));
    l->addStretch(1);
  }
  {  // Advanced
    QWidget* p = pages[8];
    auto* l = new QVBoxLayout(p);
    l->addWidget(at("chkVerifyDefClient"));
    l->addWidget(at("chkHangUpAfterOp"));
    // The group's title is its check box.
    auto* group = new QGroupBox(p);
    group->setObjectName("grpBrowser");
    auto* gl = new QVBoxLayout(group);
    // Moved into the group so the check box, path box and browse button are framed together.
    at("chkAdvanced_UseCostumBrowser")->setParent(group);
    at("edtAdvanced_Browser")->setParent(group);
    gl->addWidget(at("chkAdvanced_UseCostumBrowser"));
    auto* row = new QHBoxLayout;
    row->addWidget(caption("edtAdvanced_Browser", group));
    row->addWidget(at("edtAdvanced_Browser"), 1);
    QPushButton* b = browse("btnAdvanced_Browser", group);
    connect(b, &QPushButton::clicked, this, [this] { logic_->ChooseBrowser(); });
    row->addWidget(b);
    gl->addLayout(row);
    l->addWidget(group);
    for (const char* n : {"chkAdvanced_SuppressErrors", "chkDoNotShowSysTrayIcon",
                          "chkEmptyTrashOnQuit", "chkDoNotLoadRAS"})
      l->addWidget(at(n));
    l->addStretch(1);
  }
  {  // Security
    QWidget* p = pages[9];
    auto* l = new QVBoxLayout(p);
    l->addWidget(bold("Security settings", p));
    l->addWidget(label(
        Q(Translate("This page allows you to configure security settings for Raven Post.")), p));
    auto* group = new QGroupBox(Q(Translate(" Password on startup ")), p);
    group->setObjectName("grpStartupPwd");
    auto* gl = new QVBoxLayout(group);
    // As on the Advanced page, the check box and password box move from the page into the group's
    // frame.
    at("chkPromptStartupPwd")->setParent(group);
    at("edtStartupPwd")->setParent(group);
    gl->addWidget(at("chkPromptStartupPwd"));
    auto* row = new QHBoxLayout;
    row->addWidget(caption("edtStartupPwd", group));
    row->addWidget(at("edtStartupPwd"), 1);
    gl->addLayout(row);
    l->addWidget(group);
    l->addStretch(1);
  }

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(Q(Translate("&OK")), QDialogButtonBox::AcceptRole);
  ok->setObjectName("btnOK");
  // As the default button, OK is pressed by Enter in a line edit, accepting the dialog.
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(Q(Translate("&Cancel")), QDialogButtonBox::RejectRole);
  cancel->setObjectName("btnCancel");
  // accept and reject end exec() in Run with Accepted or Rejected.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(pages_, 1);
  layout->addWidget(buttons);
  // Every tab in sight (the tabs of the pages are never scrolled away), at
  // a size of its own.
  pages_->setUsesScrollButtons(false);
  // SetFixedSize pins the dialog to its layout's size hint, so the user can't resize it and the
  // largest page sets the size.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Open runs only after every named control exists, so any lookup by name made through this view
  // finds its widget.
  logic_ = std::make_unique<cOptionsWindowLogic>(settings, *this, sound);
  logic_->Open();
}

TfrmOptions::~TfrmOptions() = default;

std::optional<cOptionsApplied> TfrmOptions::Run() {
  // Any ending but OK (Cancel, Escape, closing the window) returns nullopt without calling Save.
  if (exec() != QDialog::Accepted) return std::nullopt;
  return logic_->Save();
}

template <class W>
W* TfrmOptions::find(const std::string& name) const {
  // findChild searches every descendant, so controls moved into group boxes are still found; it
  // gives nullptr when no descendant has that name and type W.
  return findChild<W*>(Q(name));
}

void TfrmOptions::ShowPage(int index) {
  pages_->setCurrentIndex(index);
}
void TfrmOptions::SetChecked(const std::string& c, bool on) {
  // Setters silently ignore a name with no matching widget.
  if (auto* w = find<QCheckBox>(c)) w->setChecked(on);
}
bool TfrmOptions::Checked(const std::string& c) const {
  auto* w = find<QCheckBox>(c);
  // A missing check box reads as unchecked.
  return w && w->isChecked();
}
void TfrmOptions::SetText(const std::string& c, const std::string& text) {
  if (auto* w = find<QLineEdit>(c)) w->setText(Q(text));
}
std::string TfrmOptions::Text(const std::string& c) const {
  auto* w = find<QLineEdit>(c);
  return w ? S(w->text()) : std::string();
}
void TfrmOptions::SetNumber(const std::string& c, int value) {
  if (auto* w = find<QSpinBox>(c)) w->setValue(value);
}
int TfrmOptions::Number(const std::string& c) const {
  auto* w = find<QSpinBox>(c);
  // A missing spin box reads as the lowest allowed number rather than 0.
  return w ? w->value() : kOptionNumberMin;
}
void TfrmOptions::SetChoice(const std::string& c, int index) {
  if (auto* w = find<QComboBox>(c)) w->setCurrentIndex(index);
}
int TfrmOptions::Choice(const std::string& c) const {
  auto* w = find<QComboBox>(c);
  // A missing combo box reads as index 0, i.e. Before.
  return w ? w->currentIndex() : 0;
}
void TfrmOptions::SetEnabled(const std::string& c, bool enabled) {
  // QWidget matches any control kind, so this enables or disables check boxes, edits, spin boxes
  // and samples alike.
  if (auto* w = find<QWidget>(c)) w->setEnabled(enabled);
}
void TfrmOptions::ShowFont(const std::string& c, const cFontSetting& f, const std::string& text) {
  auto* w = find<QLabel>(c);
  if (!w) return;
  QFont font(Q(f.Name));
  // A size of zero or less falls back to 8 points.
  font.setPointSize(f.Size > 0 ? f.Size : 8);
  font.setBold(f.Bold);
  font.setItalic(f.Italic);
  font.setUnderline(f.Underline);
  font.setStrikeOut(f.StrikeOut);
  w->setFont(font);
  const int rgb = f.Color;
  // The colour is packed with red in the low byte: 0x0000FF gives rgb(255,0,0) and 0xFF0000 gives
  // rgb(0,0,255).
  w->setStyleSheet(QString("color: rgb(%1,%2,%3)")
                       .arg(rgb & 0xff)
                       .arg((rgb >> 8) & 0xff)
                       .arg((rgb >> 16) & 0xff));
  w->setText(Q(text));
}
bool TfrmOptions::AskFont(cFontSetting& f) {
  QFont start(Q(f.Name));
  // The dialog starts from the stored font, with the same 8-point fallback as ShowFont.
  start.setPointSize(f.Size > 0 ? f.Size : 8);
  start.setBold(f.Bold);
  start.setItalic(f.Italic);
  start.setUnderline(f.Underline);
  start.setStrikeOut(f.StrikeOut);
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, start, this);
  // On Cancel f is left unchanged.
  if (!ok) return false;
  f.Name = S(chosen.family());
  // pointSize() is -1 for a font sized in pixels, and then the old size is kept; the dialog offers
  // no colour, so f.Color stays as it was.
  f.Size = chosen.pointSize() > 0 ? chosen.pointSize() : f.Size;
  f.Bold = chosen.bold();
  f.Italic = chosen.italic();
  f.Underline = chosen.underline();
  f.StrikeOut = chosen.strikeOut();
  return true;
}
std::optional<std::string> TfrmOptions::AskExistingFile(const std::string& filter,
                                                        const std::string& default_ext) {
  (void)default_ext;  // an existing file is chosen: it has its extension
  const QString path =
      QFileDialog::getOpenFileName(this, QString(), QString(), DialogFilter(filter));
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) return std::nullopt;
  return S(path);
}

}  // namespace rp::ui
