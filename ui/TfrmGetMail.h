// The windows of the mail sessions: "Retrieving mail" (TfrmGetMail) and the
// send windows (TfrmSendMail, in TfrmSendMail.h), both built on
// TfrmSessionWindow. They only show what their session tells them through
// IGetMailView / ISendMailView and pass the buttons and the close box on to
// the session through ISessionWindowEvents; the session owns the window.
#pragma once

#include <QWidget>

#include "transport/unitSessionHost.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace rp::ui {

// What both session windows share: a bold title, an optional description,
// the current account, a status group (connection, operation, progress),
// "&Errors ->", "&Stop" and "&Hide", and the error list shown when the
// window is enlarged. A session that has ended and waits for the user to
// read its errors shows "&Close" in place of "&Stop".
class TfrmSessionWindow : public QWidget {
  Q_OBJECT
 public:
  TfrmSessionWindow(ISessionWindowEvents& events, const std::string& caption,
                    const std::string& title, const std::string& description,
                    QWidget* parent = nullptr);

  // The session's view calls.
  void showWindow();
  void hideWindow();
  void focusWindow();
  void setAccountName(const std::string& text);
  void setConnectionStatus(const std::string& text);
  void setOperation(const std::string& text);
  void showProgress(bool visible);
  void setProgress(int percent);
  void addError(const std::string& text);
  void enableErrorsButton(bool enabled);
  void showErrorList();
  void repaintNow();
  void closeWindow();
  void setFinished(bool finished);

 protected:
  void closeEvent(QCloseEvent* e) override;
  // Lines a window adds to the status group, below the operation.
  QVBoxLayout* statusLayout() const { return status_layout_; }

 private:
  ISessionWindowEvents& events_;
  QLabel* lblAccount_;
  QLabel* lblConnection_;
  QLabel* lblOperation_;
  QProgressBar* pbProgress_;
  QLabel* lblPercent_;
  QPushButton* btnStop_;
  QPushButton* btnClose_;
  QPushButton* btnHide_;
  QPushButton* btnErrors_;
  QListWidget* lstErrors_;
  QVBoxLayout* status_layout_;
  bool closing_ = false;
};

// A session window that is also the session's view of kind View (IGetMailView
// or ISendMailView): the calls View shares with every session view go to the
// window. A window class derives from it and adds the calls of its own kind.
template <class View>
class TSessionWindowFor : public TfrmSessionWindow, public View {
 public:
  using TfrmSessionWindow::TfrmSessionWindow;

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
};

class TfrmGetMail : public TSessionWindowFor<IGetMailView> {
  Q_OBJECT
 public:
  explicit TfrmGetMail(ISessionWindowEvents& events, QWidget* parent = nullptr);

  void SetSummary(const std::string& line1, const std::string& line2) override;

 private:
  QLabel* lblSummary1_;
  QLabel* lblSummary2_;
};

}  // namespace rp::ui
