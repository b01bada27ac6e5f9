/*
 * Builds the rule-editing dialog around a cRuleDialog. The constructor lays out the "If" criteria
 * group and the "Then" action radio buttons, and connects each user edit to a matching call on the
 * logic. It then registers the dialog as the logic's view. From then on the logic pushes its state
 * back through RuleChanged and asks for a sound path through AskSoundFile. QtFileFilter turns
 * "Name|pattern|..." filter text into the ";;"-separated form that QFileDialog takes.
 */
#include "ui/TfrmRuleDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

// Reads the parts in name/pattern pairs, and a trailing name without a pattern is dropped by the i
// + 1 < size test. Example: "Sounds|*.wav;*.mp3" gives "Sounds (*.wav *.mp3)", while "Wave files
// (*.wav)|*.wav" keeps its name unchanged.
QString QtFileFilter(const std::string& filter) {
  const QStringList parts = Q(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    QString pattern = parts[i + 1];
    // The input separates patterns with ';', and Qt's filter syntax wants spaces.
    pattern.replace(';', ' ');
    // "Wave files (*.wav)" already names its patterns.
    out << (name.contains('(') ? name : name + " (" + pattern + ")");
  }
  return out.join(";;");
}

namespace {

// autoDefault is off so that Enter still goes to OK even when a "..." button has the focus.
QPushButton* BrowseButton(QWidget* parent, const char* name) {
  auto* b = new QPushButton("...", parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  b->setFixedWidth(36);
  return b;
}

// These fields change only through RuleChanged; ClickFocus keeps them out of the Tab order.
QLineEdit* ReadOnlyField(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::ClickFocus);
  return e;
}

}  // namespace

TfrmRuleDialog::TfrmRuleDialog(cRuleDialog& logic, QWidget* parent)
    : QDialog(parent), logic_(logic) {
  const bool incoming = logic.Kind() == TRuleKind::kIncoming;
  setObjectName(incoming ? "TfrmIncomingRule" : "TfrmOutgoingRule");
  setWindowTitle(Q(logic.Caption()));
  setModal(true);

  // If the message's <field> <comparison> <criteria>
  auto* grpIf = new QGroupBox(Q(Translate("If the message's")), this);
  grpIf->setObjectName("grpCriteria");
  cbCriteriaField_ = new QComboBox(grpIf);
  cbCriteriaField_->setObjectName("cbCriteriaField");
  // The combo index is passed straight to PickField, so the items must stay in FieldCaptions
  // order; the same holds for TypeCaptions and PickType.
  for (const std::string& c : logic.FieldCaptions()) cbCriteriaField_->addItem(Q(c));
  cbCriteriaType_ = new QComboBox(grpIf);
  cbCriteriaType_->setObjectName("cbCriteriaType");
  for (const std::string& c : cRuleDialog::TypeCaptions()) cbCriteriaType_->addItem(Q(c));
  edtCriteria_ = new QLineEdit(grpIf);
  edtCriteria_->setObjectName("edtCriteria");
  edtCriteria_->setClearButtonEnabled(true);
  auto* ifRows = new QGridLayout(grpIf);
  ifRows->setHorizontalSpacing(8);
  ifRows->setVerticalSpacing(8);
  // The field combo spans both columns of row 0; the comparison and the criteria share row 1, and
  // column 1 stretches.
  ifRows->addWidget(cbCriteriaField_, 0, 0, 1, 2);
  ifRows->addWidget(cbCriteriaType_, 1, 0);
  ifRows->addWidget(edtCriteria_, 1, 1);
  ifRows->setColumnStretch(1, 1);

  // Then: the action choices, with the destination and sound-file fields.
  auto* grpThen = new QGroupBox(Q(Translate("Then:")), this);
  grpThen->setObjectName("grpAction");
  auto* thenRows = new QGridLayout(grpThen);
  thenRows->setHorizontalSpacing(8);
  thenRows->setVerticalSpacing(6);
  thenRows->setColumnStretch(1, 1);
  actions_ = new QButtonGroup(this);
  edtDestination_ = ReadOnlyField(grpThen, "edtDestination");
  auto* btnDestination = BrowseButton(grpThen, "btnDestination");
  edtSoundFile_ = ReadOnlyField(grpThen, "edtSoundFile");
  auto* btnSoundFile = BrowseButton(grpThen, "btnSoundFile");
  int row = 0;
  for (const cRuleActionChoice& c : logic.ActionChoices()) {
    auto* rb = new QRadioButton(Q(Translate(c.Caption)), grpThen);
    rb->setObjectName(QString("rbAction%1").arg(c.Action));
    // Each button's id is its action value, so idClicked hands the action straight to PickAction
    // and radios_ maps an action back to its button.
    actions_->addButton(rb, c.Action);
    radios_[c.Action] = rb;
    const bool sound = c.Action == logic.SoundAction();
    // The incoming download choice carries the destination field on its row and the sound action
    // carries the sound field; every other choice spans all three columns.
    if (incoming && c.Action == kInActionDownload) {
      thenRows->addWidget(rb, row, 0);
      thenRows->addWidget(edtDestination_, row, 1);
      thenRows->addWidget(btnDestination, row, 2);
    } else if (sound) {
      thenRows->addWidget(rb, row, 0);
      thenRows->addWidget(edtSoundFile_, row, 1);
      thenRows->addWidget(btnSoundFile, row, 2);
    } else {
      thenRows->addWidget(rb, row, 0, 1, 3);
    }
    ++row;
    // Outgoing: the destination serves both "Copy it to..." and "Move it
    // to...", so it stands below them.
    if (!incoming && c.Action == kOutActionMove) {
      thenRows->addWidget(edtDestination_, row, 0, 1, 2);
      thenRows->addWidget(btnDestination, row, 2);
      ++row;
    }
  }

  auto* btnOK = new QPushButton(Q(Translate("&OK")), this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  auto* btnCancel = new QPushButton(Q(Translate("&Cancel")), this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(16, 14, 16, 14);
  main->setSpacing(12);
  main->addWidget(grpIf);
  main->addWidget(grpThen);
  main->addStretch(1);
  main->addLayout(buttons);

  // activated, textEdited and idClicked fire only on user input, so the setCurrentIndex, setText
  // and setChecked calls in RuleChanged do not feed back into the logic.
  connect(cbCriteriaField_, &QComboBox::activated, this,
          [this](int index) { logic_.PickField(index); });
  connect(cbCriteriaType_, &QComboBox::activated, this,
          [this](int index) { logic_.PickType(index); });
  connect(edtCriteria_, &QLineEdit::textEdited, this,
          [this](const QString& text) { logic_.EditCriteria(S(text)); });
  connect(actions_, &QButtonGroup::idClicked, this, [this](int id) { logic_.PickAction(id); });
  connect(btnDestination, &QPushButton::clicked, this, [this] { logic_.PickDestination(); });
  connect(btnSoundFile, &QPushButton::clicked, this, [this] { logic_.PickSound(); });
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // The view must be set before RuleChanged runs, so the logic can call back; that first
  // RuleChanged fills the widgets from the logic's starting state.
  logic_.SetView(this);
  RuleChanged();
  // The width is fixed at 500, and the height is whatever the layout asks for.
  resize(500, sizeHint().height());
}

TfrmRuleDialog::~TfrmRuleDialog() {
  // The logic outlives the window, so it is detached here to keep it from calling back into a
  // destroyed view.
  logic_.SetView(nullptr);
}

void TfrmRuleDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Shown runs on every show, but the focus moves to the criteria only on the first one.
  logic_.Shown();
  if (!shown_) edtCriteria_->setFocus();
  shown_ = true;
}

void TfrmRuleDialog::RuleChanged() {
  // An out-of-range value becomes -1, which leaves the combo with nothing chosen; for example,
  // Field() 7 with 5 items shows no field.
  cbCriteriaField_->setCurrentIndex(
      logic_.Field() >= 0 && logic_.Field() < cbCriteriaField_->count() ? logic_.Field() : -1);
  cbCriteriaType_->setCurrentIndex(
      logic_.Type() >= 0 && logic_.Type() < cbCriteriaType_->count() ? logic_.Type() : -1);
  const QString criteria = Q(logic_.Criteria());
  // Comparing first avoids a setText that would move the cursor to the end while the user is
  // typing.
  if (edtCriteria_->text() != criteria) edtCriteria_->setText(criteria);
  edtDestination_->setText(Q(logic_.DestinationCaption()));
  edtSoundFile_->setText(Q(logic_.SoundFile()));
  // A value no choice stands for (a hand-edited file) checks none.
  auto it = radios_.find(logic_.Action());
  if (it != radios_.end()) {
    it->second->setChecked(true);
  } else if (QAbstractButton* b = actions_->checkedButton()) {
    // An exclusive group refuses to uncheck its checked button, so exclusivity is switched off for
    // the moment of unchecking.
    actions_->setExclusive(false);
    b->setChecked(false);
    actions_->setExclusive(true);
  }
}

bool TfrmRuleDialog::AskSoundFile(std::string& path) {
  const QString caption = Q(Translate("Play a sound"));
  const QString filter = QtFileFilter(kSoundFileFilter);
  // The askOpenFile replacement is used when it is set; the default dialog starts from the current
  // path.
  const QString chosen = askOpenFile ? askOpenFile(caption, filter)
                                     : QFileDialog::getOpenFileName(this, caption, Q(path), filter);
  // An empty answer means cancel, so path is left as it was and the result is false.
  if (chosen.isEmpty()) return false;
  path = S(chosen);
  return true;
}

}  // namespace rp::ui
