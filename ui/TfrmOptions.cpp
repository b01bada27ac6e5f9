#include "ui/TfrmOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

namespace {

// The caption of each control.
const std::map<std::string, const char*>& Captions() {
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
  return c;
}

QString CaptionOf(const std::string& name) {
  auto it = Captions().find(name);
  return Q(Translate(it == Captions().end() ? name : it->second));
}

// "Wave files (*.wav)|*.wav|All files (*)|*" as a file dialog's filter.
QString DialogFilter(const std::string& filter) {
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

  std::vector<QFormLayout*> forms;
  for (const std::string& caption : OptionPages()) {
    auto* page = new QWidget(pages_);
    auto* form = new QFormLayout(page);
    forms.push_back(form);
    pages_->addTab(page, Q(Translate(caption)));
  }

  for (const cOptionControl& c : OptionControls()) {
    QFormLayout* form = forms[static_cast<size_t>(c.page)];
    QWidget* page = form->parentWidget();
    const std::string name = c.name;
    const QString caption = CaptionOf(name);
    switch (c.kind) {
      case TOptionControlKind::kCheck: {
        auto* box = new QCheckBox(caption, page);
        box->setObjectName(Q(name));
        form->addRow(box);
        if (name == "chkAdvanced_UseCostumBrowser")
          connect(box, &QCheckBox::toggled, this, [this] { logic_->BrowserCheckChanged(); });
        break;
      }
      case TOptionControlKind::kNumber: {
        auto* spin = new QSpinBox(page);
        spin->setObjectName(Q(name));
        spin->setRange(kOptionNumberMin, kOptionNumberMax);
        form->addRow(caption, spin);
        break;
      }
      case TOptionControlKind::kSigPosition: {
        auto* combo = new QComboBox(page);
        combo->setObjectName(Q(name));
        combo->addItem(Q(Translate("Before")));
        combo->addItem(Q(Translate("After")));
        auto* row = new QHBoxLayout;
        row->addWidget(combo);
        row->addWidget(new QLabel(Q(Translate(" the quoted message")), page));
        form->addRow(caption, row);
        break;
      }
      case TOptionControlKind::kFont: {
        auto* sample = new QLabel(page);
        sample->setObjectName(Q(name));
        auto* button = new QPushButton("...", page);
        button->setObjectName(Q("btn" + c.Key()));
        const std::string section = c.section;
        connect(button, &QPushButton::clicked, this,
                [this, section] { logic_->ChooseFont(section); });
        auto* row = new QHBoxLayout;
        row->addWidget(sample, 1);
        row->addWidget(button);
        form->addRow(caption, row);
        break;
      }
      default: {
        auto* edit = new QLineEdit(page);
        edit->setObjectName(Q(name));
        if (c.kind == TOptionControlKind::kStartupPwd) edit->setEchoMode(QLineEdit::Password);
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        const std::string key = c.Key();
        if (std::string(c.section) == "Sounds") {
          auto* browse = new QPushButton("...", page);
          browse->setObjectName(Q("btn" + key));
          auto* test = new QPushButton(Q(Translate("Test")), page);
          test->setObjectName(Q("btnTest" + key));
          connect(browse, &QPushButton::clicked, this, [this, key] { logic_->ChooseSound(key); });
          connect(test, &QPushButton::clicked, this, [this, key] { logic_->TestSound(key); });
          row->addWidget(browse);
          row->addWidget(test);
        } else if (key == "Advanced_Browser") {
          auto* browse = new QPushButton("...", page);
          browse->setObjectName("btnAdvanced_Browser");
          connect(browse, &QPushButton::clicked, this, [this] { logic_->ChooseBrowser(); });
          row->addWidget(browse);
        }
        form->addRow(caption, row);
        break;
      }
    }
  }
  forms[6]->addRow(
      new QLabel(Q(Translate("Changes require a restart. Use $APPDIR for relative paths.")),
                 forms[6]->parentWidget()));
  forms[7]->insertRow(0, new QLabel(Q(Translate("Use this feature to debug connection problems to "
                                                "your POP3 or SMTP servers.")),
                                    forms[7]->parentWidget()));
  forms[7]->addRow(
      new QLabel(QString::fromUtf8("\u2022") + Q(Translate(" The logfile's size limit is 100kb")),
                 forms[7]->parentWidget()));

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(Q(Translate("&OK")), QDialogButtonBox::AcceptRole);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(Q(Translate("&Cancel")), QDialogButtonBox::RejectRole);
  cancel->setObjectName("btnCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(pages_, 1);
  layout->addWidget(buttons);

  logic_ = std::make_unique<cOptionsWindowLogic>(settings, *this, sound);
  logic_->Open();
}

TfrmOptions::~TfrmOptions() = default;

std::optional<cOptionsApplied> TfrmOptions::Run() {
  if (exec() != QDialog::Accepted) return std::nullopt;
  return logic_->Save();
}

template <class W>
W* TfrmOptions::find(const std::string& name) const {
  return findChild<W*>(Q(name));
}

void TfrmOptions::ShowPage(int index) {
  pages_->setCurrentIndex(index);
}
void TfrmOptions::SetChecked(const std::string& c, bool on) {
  if (auto* w = find<QCheckBox>(c)) w->setChecked(on);
}
bool TfrmOptions::Checked(const std::string& c) const {
  auto* w = find<QCheckBox>(c);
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
  return w ? w->value() : kOptionNumberMin;
}
void TfrmOptions::SetChoice(const std::string& c, int index) {
  if (auto* w = find<QComboBox>(c)) w->setCurrentIndex(index);
}
int TfrmOptions::Choice(const std::string& c) const {
  auto* w = find<QComboBox>(c);
  return w ? w->currentIndex() : 0;
}
void TfrmOptions::SetEnabled(const std::string& c, bool enabled) {
  if (auto* w = find<QWidget>(c)) w->setEnabled(enabled);
}
void TfrmOptions::ShowFont(const std::string& c, const cFontSetting& f, const std::string& text) {
  auto* w = find<QLabel>(c);
  if (!w) return;
  QFont font(Q(f.Name));
  font.setPointSize(f.Size > 0 ? f.Size : 8);
  font.setBold(f.Bold);
  font.setItalic(f.Italic);
  font.setUnderline(f.Underline);
  font.setStrikeOut(f.StrikeOut);
  w->setFont(font);
  const int rgb = f.Color;
  w->setStyleSheet(QString("color: rgb(%1,%2,%3)")
                       .arg(rgb & 0xff)
                       .arg((rgb >> 8) & 0xff)
                       .arg((rgb >> 16) & 0xff));
  w->setText(Q(text));
}
bool TfrmOptions::AskFont(cFontSetting& f) {
  QFont start(Q(f.Name));
  start.setPointSize(f.Size > 0 ? f.Size : 8);
  start.setBold(f.Bold);
  start.setItalic(f.Italic);
  start.setUnderline(f.Underline);
  start.setStrikeOut(f.StrikeOut);
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, start, this);
  if (!ok) return false;
  f.Name = S(chosen.family());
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
  if (path.isEmpty()) return std::nullopt;
  return S(path);
}

}  // namespace rp::ui
