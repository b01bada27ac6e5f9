// The server preview window: binds its controls to cPreviewMailLogic.
#pragma once

#include <QDialog>
#include <memory>

#include "transport/unitPreviewMail.h"

class QListWidget;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace rp {
class cMailSessions;
}

namespace rp::ui {

class TfrmPreviewMail : public QDialog, public IPreviewMailView {
 public:
  TfrmPreviewMail(cMailSessions& sessions, QWidget* parent = nullptr);
  ~TfrmPreviewMail() override;

  cPreviewMailLogic& Logic() { return *logic_; }

  // IPreviewMailView
  void SetStatus(const std::string& text) override;
  void ClearRows() override;
  void AddRow(const cPreviewRow& row) override;
  void RemoveRow(int index) override;
  void EnableBegin(bool on) override;
  void EnableDownload(bool on) override;
  void EnableErase(bool on) override;
  void EnableDisconnect(bool on) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void ShowWarning(const std::string& text, const std::string& caption) override;
  void CloseWindow() override;

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  void begin();
  // The window's size and the list's column widths, for the next opening.
  void storeLayout();

  std::unique_ptr<cPreviewMailLogic> logic_;
  QListWidget* lstAccounts_;
  QLabel* lblStatus_;
  QTreeWidget* lstHeaders_;
  QPushButton *btnBegin_, *btnDownloadSelected_, *btnErase_, *btnDisconnect_, *btnClose_;
  bool closing_ = false;
};

// Shows the preview window modally.
void ShowPreviewMailWindow(cMailSessions& sessions, QWidget* parent = nullptr);

}  // namespace rp::ui
