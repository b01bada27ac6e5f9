// A send window, "Raven Post - Sending mail": one per account while its
// messages are sent. See TfrmGetMail.h for the shared layout.
#pragma once

#include "ui/TfrmGetMail.h"

namespace rp::ui {

class TfrmSendMail : public TfrmSessionWindow, public ISendMailView {
  Q_OBJECT
 public:
  explicit TfrmSendMail(ISessionWindowEvents& events, QWidget* parent = nullptr);

  void ShowWindow() override { showWindow(); }
  void HideWindow() override { hideWindow(); }
  void FocusWindow() override { focusWindow(); }
  void SetAccountName(const std::string& t) override { setAccountName(t); }
  void SetConnectionStatus(const std::string& t) override { setConnectionStatus(t); }
  void SetOperation(const std::string& t) override { setOperation(t); }
  void ShowProgress(bool v) override { showProgress(v); }
  void SetProgress(int p) override { setProgress(p); }
  void AddError(const std::string& t) override { addError(t); }
  void EnableErrorsButton(bool e) override { enableErrorsButton(e); }
  void ShowErrorList() override { showErrorList(); }
  void Repaint() override { repaintNow(); }
  void CloseWindow() override { closeWindow(); }
  void SetFinished(bool f) override { setFinished(f); }
  void SetMessageNumber(const std::string& text) override;

 private:
  QLabel* lblNumber_;
};

}  // namespace rp::ui
