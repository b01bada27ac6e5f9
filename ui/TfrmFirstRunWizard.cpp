/*
 * Asks on the first run for the folder where the program keeps its data and leaves the rules to
 * cFirstRunWizard. "&Next" is enabled only while cFirstRunWizard::NextEnabled accepts the typed
 * text. Pressing it runs cFirstRunWizard::Next against the settings, which either yields an error
 * shown through dialogs or text to put back in the box before the window is accepted.
 * RunFirstRunSetup shows the window modally and reports whether it was accepted.
 */
#include "ui/TfrmFirstRunWizard.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "shell/unitFirstRunWizard.h"
#include "ui/QtText.h"

namespace rp::ui {

// CustomizeWindowHint with only WindowTitleHint asks for a title bar without the usual window
// buttons, leaving Cancel and Escape as the ways out.
TfrmFirstRunWizard::TfrmFirstRunWizard(cSettingsFiles& settings, IDialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      settings_(settings),
      dialogs_(dialogs) {
  setObjectName("TfrmFirstRunWizard");
  setWindowTitle(Q(Translate("First run wizard")));
  setModal(true);

  auto* lblWelcome = new QLabel(Q(Translate("Welcome!")), this);
  lblWelcome->setObjectName("lblWelcome");
  QFont big = lblWelcome->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  lblWelcome->setFont(big);

  auto* lblIntro = new QLabel(
      Q(Translate("Since this is the first time this program is being ran on your computer, you'll "
                  "need to fill some information in order to get started.")),
      this);
  lblIntro->setObjectName("lblIntro");
  lblIntro->setWordWrap(true);

  auto* imgFolder = new QLabel(this);
  imgFolder->setPixmap(
      QIcon::fromTheme("folder", style()->standardIcon(QStyle::SP_DirIcon)).pixmap(32, 32));
  auto* lblFolder = new QLabel(Q(Translate("Data storage folder")), this);
  lblFolder->setObjectName("lblFolder");
  QFont bold = lblFolder->font();
  bold.setBold(true);
  lblFolder->setFont(bold);

  edtFolder_ = new QLineEdit(this);
  edtFolder_->setObjectName("edtFolder");
  // The placeholder only suggests a folder under the home directory. The box's text stays empty
  // until something is typed or browsed.
  edtFolder_->setPlaceholderText(QDir::homePath() + "/RavenPost");
  btnBrowse_ = new QPushButton("...", this);
  btnBrowse_->setObjectName("btnBrowse");
  btnBrowse_->setToolTip(tr("Choose a folder"));
  btnBrowse_->setFixedWidth(40);
  lblFolder->setBuddy(edtFolder_);

  auto* tip = new QFrame(this);
  tip->setObjectName("pnlTip");
  // The style sheet is scoped by the object name pnlTip, so it colors only this frame and the
  // labels inside it.
  tip->setStyleSheet(
      "#pnlTip { background: #fff8d6; border: 1px solid #e8d98a; border-radius: 6px; }"
      "#pnlTip QLabel { color: #3d3a2a; background: transparent; }");
  auto* tipIcon = new QLabel(tip);
  tipIcon->setPixmap(QIcon::fromTheme("dialog-information",
                                      style()->standardIcon(QStyle::SP_MessageBoxInformation))
                         .pixmap(24, 24));
  auto* tipText = new QLabel(
      Q(Translate("This is the folder where Raven Post will store your e-mail, attachments, "
                  "signatures and contacts. Choose a folder that is backed up.")),
      tip);
  tipText->setWordWrap(true);
  auto* tipLayout = new QHBoxLayout(tip);
  tipLayout->setContentsMargins(10, 8, 10, 8);
  tipLayout->addWidget(tipIcon, 0, Qt::AlignTop);
  tipLayout->addWidget(tipText, 1);

  auto* lblNext = new QLabel(Q(Translate("You will next be asked for your mail settings.")), this);
  lblNext->setObjectName("lblNextStep");

  auto* buttons = new QDialogButtonBox(this);
  btnCancel_ = buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
  btnCancel_->setObjectName("btnCancel");
  btnNext_ = buttons->addButton(tr("&Next"), QDialogButtonBox::AcceptRole);
  btnNext_->setObjectName("btnNext");
  btnNext_->setDefault(true);
  // "&Next" stays disabled until the first textChanged, because the check below has not run on the
  // empty start text.
  btnNext_->setEnabled(false);

  connect(edtFolder_, &QLineEdit::textChanged, this,
          [this](const QString& t) { btnNext_->setEnabled(cFirstRunWizard::NextEnabled(S(t))); });
  connect(btnBrowse_, &QPushButton::clicked, this, &TfrmFirstRunWizard::browse);
  connect(btnNext_, &QPushButton::clicked, this, &TfrmFirstRunWizard::next);
  connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(edtFolder_, 1);
  folderRow->addWidget(btnBrowse_);
  auto* folderHead = new QHBoxLayout;
  folderHead->addWidget(imgFolder);
  folderHead->addWidget(lblFolder, 1);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(24, 20, 24, 16);
  main->setSpacing(12);
  main->addWidget(lblWelcome);
  main->addWidget(lblIntro);
  main->addSpacing(6);
  main->addLayout(folderHead);
  main->addLayout(folderRow);
  main->addWidget(tip);
  main->addWidget(lblNext);
  main->addStretch(1);
  main->addWidget(buttons);

  // The size is fixed at 520 by 380 and centered on the primary screen's available area. Without a
  // primary screen, the window stays where Qt places it.
  setFixedSize(520, 380);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TfrmFirstRunWizard::keyPressEvent(QKeyEvent* e) {
  // Escape rejects the dialog directly; every other key goes to QDialog's handling, where Enter
  // presses the default "&Next".
  if (e->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TfrmFirstRunWizard::browse() {
  QString dir = QFileDialog::getExistingDirectory(this, Q(Translate("Please select folder:")),
                                                  QDir::homePath(), QFileDialog::ShowDirsOnly);
  // A cancelled folder dialog returns an empty string, which leaves the typed text as it was.
  if (!dir.isEmpty()) edtFolder_->setText(dir);
}

void TfrmFirstRunWizard::next() {
  // Next receives the settings by reference. On failure the window stays open, with focus back in
  // the box for another try.
  auto r = cFirstRunWizard::Next(settings_, S(edtFolder_->text()));
  if (!r.ok) {
    dialogs_.MessageBox(r.error_caption, r.error_text, MsgIcon::kWarning);
    edtFolder_->setFocus();
    return;
  }
  // On success, the box shows the folder text that Next returned just before the window is
  // accepted.
  edtFolder_->setText(Q(r.box_text));
  accept();
}

bool RunFirstRunSetup(cSettingsFiles& settings, IDialogs& dialogs) {
  TfrmFirstRunWizard w(settings, dialogs);
  // The result is true only when "&Next" succeeded. Cancel and Escape give false.
  return w.exec() == QDialog::Accepted;
}

}  // namespace rp::ui
