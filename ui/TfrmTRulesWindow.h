// The rule managers: the base window TfrmTRulesWindow (banner, the list
// lstRules, "UP"/"DN", "&New", "&Properties", "&Delete", "&Test...",
// "&Close") and TfrmIncomingRules / TfrmOutgoingRules, which bind it to the
// main window's rule lists. The rule test's result opens in TfrmRuleTest.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "rules/unitTRulesWindow.h"
#include "shell/unitDialogs.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace rp {
class cMainWindowLogic;
}

namespace rp::ui {

class QtFolderPicker;
class TfrmRuleDialog;

// What a manager works on: the main window's lists, tree and options, and
// where the rule test takes its message from. All must outlive the window.
struct cRulesWindowParts {
  cIncomingRules* incoming = nullptr;
  cOutgoingRules* outgoing = nullptr;
  IRuleFolders* folders = nullptr;
  const cMailTree* tree = nullptr;
  platform::IniFile* options = nullptr;
  IRuleTestSource* tests = nullptr;
  IDialogs* dialogs = nullptr;
};

// The small read-only window with a rule test's lines.
class TfrmRuleTest : public QDialog {
  Q_OBJECT
 public:
  TfrmRuleTest(const std::vector<std::string>& lines, QWidget* parent = nullptr);
  QString text() const;

 private:
  QPlainTextEdit* memResult_;
};

class TfrmTRulesWindow : public QDialog, public IRulesWindowView {
  Q_OBJECT
 public:
  ~TfrmTRulesWindow() override;

  cTRulesWindow& logic() { return *logic_; }
  QtFolderPicker& picker() { return *picker_; }

  // IRulesWindowView
  void RowsChanged() override;
  void ShowSelection(int row) override;
  void FocusList() override;
  bool RunRuleDialog(cRuleDialog& dialog) override;
  bool AskMessageFile(std::string& path) override;
  void ShowTestResult(const std::vector<std::string>& lines) override;

  // Runs a modal window (exec by default); tests put their own in place to
  // act on the rule dialogs and the test result.
  std::function<int(QDialog&)> runModal;
  // The open-file dialog for "&Test..." and the rule dialogs' sound file
  // (QFileDialog by default): caption and filter in, the path or "" out.
  std::function<QString(const QString&, const QString&)> askOpenFile;

 protected:
  TfrmTRulesWindow(const cRulesWindowParts& parts, QWidget* parent);
  // Builds the window around the logic a manager made.
  void build(std::unique_ptr<cTRulesWindow> logic);
  void done(int result) override;
  virtual TfrmRuleDialog* makeRuleDialog(cRuleDialog& dialog) = 0;

  cRulesWindowParts parts_;

 private:
  void updateButtons();
  void selectionChanged();
  template <class F>
  void guarded(F&& f);

  std::unique_ptr<QtFolderPicker> picker_;
  std::unique_ptr<cTRulesWindow> logic_;
  QListWidget* lstRules_ = nullptr;
  QPushButton* btnUp_ = nullptr;
  QPushButton* btnDown_ = nullptr;
  QPushButton* btnProperties_ = nullptr;
  QPushButton* btnDelete_ = nullptr;
  bool filling_ = false;
};

class TfrmIncomingRules : public TfrmTRulesWindow {
  Q_OBJECT
 public:
  TfrmIncomingRules(const cRulesWindowParts& parts, QWidget* parent = nullptr);

 protected:
  TfrmRuleDialog* makeRuleDialog(cRuleDialog& dialog) override;
};

class TfrmOutgoingRules : public TfrmTRulesWindow {
  Q_OBJECT
 public:
  TfrmOutgoingRules(const cRulesWindowParts& parts, QWidget* parent = nullptr);

 protected:
  TfrmRuleDialog* makeRuleDialog(cRuleDialog& dialog) override;
};

// Opens a manager modally on the main window's rule lists.
void ShowIncomingRulesWindow(cMainWindowLogic& main, IDialogs& dialogs, QWidget* parent);
void ShowOutgoingRulesWindow(cMainWindowLogic& main, IDialogs& dialogs, QWidget* parent);
// "&Create an incoming rule" / "Create an outgoing rule": the rule dialog
// on the message selected in the main window, its fields as suggestions;
// on OK the rule is appended to the main window's list. False when no
// message is selected or the dialog was cancelled.
bool ShowCreateRuleDialog(cMainWindowLogic& main, TRuleKind kind, QWidget* parent);

}  // namespace rp::ui
