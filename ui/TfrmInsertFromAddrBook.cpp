/*
 * Builds the address picker dialog and binds it to the cAddressPickerLogic it owns; the logic
 * answers through ShowUpper, ShowLower and SetOkEnabled. The constructor creates the logic first
 * and lists its groups. It then wires the buttons, double clicks and focus to Add and Remove calls
 * that carry the selected row numbers. Finally it restores sizes and column widths from the logic
 * and selects the first group, which hands that group to SelectGroup. done saves the layout and
 * columns on every close. PickAddresses replaces a field's text with what the logic's Apply
 * returns after OK.
 */
#include "ui/TfrmInsertFromAddrBook.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "addressbook/unitContactsSupport.h"
#include "ui/ListColumns.h"
#include "ui/QtText.h"

namespace rp::ui {
namespace {

QString T(const char* text) {
  return Q(Translate(text));
}

// Both contact lists share this setup: two columns, no tree decoration and extended selection, so
// Add and Remove can act on several rows at once.
QTreeWidget* ContactList(QWidget* parent, const char* name) {
  auto* l = new QTreeWidget(parent);
  l->setObjectName(name);
  l->setColumnCount(2);
  l->setHeaderLabels({T("Name"), T("E-Mail")});
  l->setRootIsDecorated(false);
  l->setSelectionMode(QAbstractItemView::ExtendedSelection);
  l->setAlternatingRowColors(true);
  l->header()->resizeSection(0, 150);
  return l;
}

void Fill(QTreeWidget* list, const std::vector<cPickerEntry>& entries) {
  list->clear();
  // Rows are appended in the order of the entries, so row i is entry i. selectedRows depends on
  // this when it hands row numbers back to the logic.
  for (const auto& e : entries) new QTreeWidgetItem(list, {Q(e.Name), Q(e.Email)});
}

}  // namespace

TfrmInsertFromAddrBook::TfrmInsertFromAddrBook(cSettingsFiles& settings, QWidget* parent)
    : QDialog(parent) {
  setObjectName("TfrmInsertFromAddrBook");
  setWindowTitle(T(kPickerCaption));
  setModal(true);
  // The logic is created before any widget because the group loop below reads logic_->Groups(). It
  // receives this dialog as its view.
  logic_ = std::make_unique<cAddressPickerLogic>(settings, *this);

  lstGroups_ = new QTreeWidget(this);
  lstGroups_->setObjectName("lstGroups");
  lstGroups_->setHeaderHidden(true);
  lstGroups_->setRootIsDecorated(false);
  for (const auto& g : logic_->Groups()) {
    // An empty group name shows the main-group caption. UserRole keeps the raw name, so
    // SelectGroup receives exactly what Groups() returned.
    auto* item = new QTreeWidgetItem(lstGroups_, {g.empty() ? T(kMainGroupCaption) : Q(g)});
    item->setData(0, Qt::UserRole, Q(g));
    item->setIcon(0, QIcon::fromTheme(g.empty() ? "x-office-address-book" : "folder",
                                      style()->standardIcon(g.empty() ? QStyle::SP_DirHomeIcon
                                                                      : QStyle::SP_DirIcon)));
  }
  lstTop_ = ContactList(this, "lstTop");
  lstBottom_ = ContactList(this, "lstBottom");

  btnAdd_ = new QPushButton(T("&Add"), this);
  btnAdd_->setObjectName("btnAdd");
  btnAddAll_ = new QPushButton(T("&Add all"), this);
  btnAddAll_->setObjectName("btnAddAll");
  btnRemove_ = new QPushButton(T("&Remove"), this);
  btnRemove_->setObjectName("btnRemove");
  btnRemoveAll_ = new QPushButton(T("Remove all"), this);
  btnRemoveAll_->setObjectName("btnRemoveAll");
  auto* moves = new QWidget(this);
  auto* mh = new QHBoxLayout(moves);
  mh->setContentsMargins(0, 4, 0, 4);
  mh->addWidget(btnAdd_);
  mh->addWidget(btnAddAll_);
  mh->addStretch(1);
  mh->addWidget(btnRemove_);
  mh->addWidget(btnRemoveAll_);

  auto* top = new QWidget(this);
  auto* tv = new QVBoxLayout(top);
  tv->setContentsMargins(0, 0, 0, 0);
  tv->addWidget(lstTop_, 1);
  tv->addWidget(moves);
  splRight_ = new QSplitter(Qt::Vertical, this);
  splRight_->setObjectName("splRight");
  splRight_->addWidget(top);
  splRight_->addWidget(lstBottom_);
  splRight_->setChildrenCollapsible(false);
  splLeft_ = new QSplitter(Qt::Horizontal, this);
  splLeft_->setObjectName("splLeft");
  splLeft_->addWidget(lstGroups_);
  splLeft_->addWidget(splRight_);
  splLeft_->setStretchFactor(1, 1);
  splLeft_->setChildrenCollapsible(false);

  auto* buttons = new QDialogButtonBox(this);
  btnOK_ = buttons->addButton(T("&OK"), QDialogButtonBox::AcceptRole);
  btnOK_->setObjectName("btnOK");
  buttons->addButton(T("&Cancel"), QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // accept() runs only while the logic has OK enabled. While it is disabled, a press that
    // reaches the button box leaves the dialog open.
    if (btnOK_->isEnabled()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(10, 10, 10, 10);
  v->addWidget(splLeft_, 1);
  v->addWidget(buttons);

  connect(lstGroups_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // item is null when the tree loses its current item, and then nothing is sent to the logic.
    if (item) logic_->SelectGroup(S(item->data(0, Qt::UserRole).toString()));
  });
  connect(btnAdd_, &QPushButton::clicked, this, [this] { logic_->Add(selectedRows(lstTop_)); });
  connect(btnAddAll_, &QPushButton::clicked, this, [this] { logic_->AddAll(); });
  connect(btnRemove_, &QPushButton::clicked, this,
          [this] { logic_->Remove(selectedRows(lstBottom_)); });
  connect(btnRemoveAll_, &QPushButton::clicked, this, [this] { logic_->RemoveAll(); });
  connect(lstTop_, &QTreeWidget::itemDoubleClicked, this,
          [this] { logic_->Add(selectedRows(lstTop_)); });
  connect(lstBottom_, &QTreeWidget::itemDoubleClicked, this,
          [this] { logic_->Remove(selectedRows(lstBottom_)); });
  // Enter adds from the upper list and removes from the lower one.
  lstTop_->installEventFilter(this);
  lstBottom_->installEventFilter(this);

  const cPickerLayout l = logic_->ReadLayout();
  // The designed size acts as a floor, and the saved size is applied on top of it.
  setMinimumSize(kPickerDesignedWidth, kPickerDesignedHeight);
  resize(l.Width, l.Height);
  // Each splitter gets its first pane plus the rest of the saved total. With Width 600 and
  // LeftPaneWidth 180, for example, the right side asks for 420.
  splLeft_->setSizes({l.LeftPaneWidth, l.Width - l.LeftPaneWidth});
  splRight_->setSizes({l.TopHeight, l.Height - l.TopHeight});
  ApplyColumnLayout(lstTop_, logic_->RestoreColumns(true));
  ApplyColumnLayout(lstBottom_, logic_->RestoreColumns(false));
  // OK starts disabled and only the logic enables it, through SetOkEnabled.
  SetOkEnabled(false);
  // Setting the first group as current fires currentItemChanged. That passes the group's stored
  // name to logic_->SelectGroup.
  lstGroups_->setCurrentItem(lstGroups_->topLevelItem(0));
}

TfrmInsertFromAddrBook::~TfrmInsertFromAddrBook() = default;

std::vector<int> TfrmInsertFromAddrBook::selectedRows(QTreeWidget* list) const {
  // The result holds indices of selected top-level rows in ascending order. With rows 0 and 2 of
  // three selected, it returns {0, 2}.
  std::vector<int> rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->isSelected()) rows.push_back(i);
  return rows;
}

void TfrmInsertFromAddrBook::ShowUpper(const std::vector<cPickerEntry>& entries) {
  Fill(lstTop_, entries);
}
void TfrmInsertFromAddrBook::ShowLower(const std::vector<cPickerEntry>& entries) {
  Fill(lstBottom_, entries);
}
void TfrmInsertFromAddrBook::SetOkEnabled(bool enabled) {
  btnOK_->setEnabled(enabled);
}

bool TfrmInsertFromAddrBook::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    // The default button follows the list that has the focus.
    btnAdd_->setDefault(watched == lstTop_);
    btnRemove_->setDefault(watched == lstBottom_);
    btnOK_->setDefault(false);
  }
  // The focus event is not consumed. The base class's answer is returned, so the lists still
  // receive it.
  return QDialog::eventFilter(watched, event);
}

void TfrmInsertFromAddrBook::done(int result) {
  cPickerLayout l;
  l.Width = width();
  l.Height = height();
  // value(0) gives 0 when a splitter reports no sizes, so reading the first pane never goes past
  // the list.
  l.LeftPaneWidth = splLeft_->sizes().value(0);
  l.TopHeight = splRight_->sizes().value(0);
  // done handles both OK and Cancel before the base class closes the dialog, so the layout is
  // saved either way.
  logic_->SaveLayout(l);
  logic_->SaveColumns(true, MeasureColumnLayout(lstTop_));
  logic_->SaveColumns(false, MeasureColumnLayout(lstBottom_));
  QDialog::done(result);
}

bool PickAddresses(cSettingsFiles& settings, QLineEdit* field, QWidget* parent) {
  TfrmInsertFromAddrBook form(settings, parent);
  if (form.exec() != QDialog::Accepted) return false;
  // The field's current text goes into Apply, and the result replaces the whole field. After
  // Cancel the field is left as it was.
  field->setText(Q(form.logic().Apply(S(field->text()))));
  return true;
}

}  // namespace rp::ui
