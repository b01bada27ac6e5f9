// TfrmFindMessage: the find window. Binds cFindMessageLogic to Qt widgets;
// every decision is the logic's.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "store/unitFindMessage.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace rp {
class cSearchIndex;
class TQDBDataModule;
}  // namespace rp

namespace rp::ui {

class TfrmMain;

// A dialog that is never modal: it gives "&Begin search" the Enter key
// and "&Close" the Escape key, and stays open beside the main window.
class TfrmFindMessage : public QDialog, public IFindMessageView {
  Q_OBJECT
 public:
  // tree and data: the main window's. pump: what lets events run during a
  // search (nullptr: Qt's event loop). index may be nullptr.
  TfrmFindMessage(cMailTree& tree, TQDBDataModule& data, platform::EventPump* pump,
                  std::unique_ptr<cSearchIndex> index, QWidget* parent = nullptr);
  ~TfrmFindMessage() override;

  cFindMessageLogic& logic() { return *logic_; }

  // Column widths to apply at start (empty: as designed), and where the
  // widths go when the window closes.
  void applyColumnWidths(const std::vector<int>& widths);
  std::function<void(const std::vector<int>& widths)> saveColumnWidths;

  // IFindMessageView
  void SetCaption(const std::string& text) override;
  void EnableBeginSearch(bool enabled) override;
  void ClearResults() override;
  void InsertResult(int at, const cFindResultRow& row) override;
  void ShowResults(const std::vector<cFindResultRow>& rows) override;
  void CloseWindow() override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  // Escape: closes as "&Close" does.
  void reject() override;
  // Enter on a result shows it, rather than pressing the default button.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QTreeWidgetItem* makeRow(const cFindResultRow& row) const;

  std::unique_ptr<platform::EventPump> own_pump_;
  std::unique_ptr<cSearchIndex> index_;
  std::unique_ptr<cFindMessageLogic> logic_;
  QLineEdit* edtCriteria_ = nullptr;
  QCheckBox* chkCaseSensitive_ = nullptr;
  QCheckBox* chkSubject_ = nullptr;
  QCheckBox* chkAuthor_ = nullptr;
  QCheckBox* chkBody_ = nullptr;
  QTreeWidget* lstStartFolder_ = nullptr;
  QTreeWidget* lstResults_ = nullptr;
  QPushButton* btnBeginSearch_ = nullptr;
  QPushButton* btnClose_ = nullptr;
  bool shown_once_ = false;
  bool columns_saved_ = false;
};

// "&Find message...": brings the open find window to the front, or opens
// one beside the main window.
TfrmFindMessage* ShowFindMessageWindow(TfrmMain& main);

}  // namespace rp::ui
