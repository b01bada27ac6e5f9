// The rule managers' logic: the list of rules of one kind with its
// selection, the buttons' enabling, the list operations (new, properties,
// delete, up, down), the window's stored size, and the rule test.
//
// A manager edits the rule list the main window loaded at its creation and
// the mail sessions apply, never a copy: every operation goes through that
// list object, which rewrites its settings file at once, so a change is in
// force for the next message filed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "rules/unitIncomingRulesSupport.h"
#include "rules/unitOutgoingRulesSupport.h"
#include "rules/unitRuleDialog.h"
#include "rules/unitRuleDryRun.h"
#include "rules/unitSelectFolder.h"
#include "shell/unitDialogs.h"

namespace rp {

inline constexpr const char* kRulesWindowSection = "RulesWindow";
inline constexpr int kRulesWindowMinWidth = 363;
inline constexpr int kRulesWindowMinHeight = 301;

// Where the rule test finds its message.
class IRuleTestSource {
 public:
  virtual ~IRuleTestSource() = default;
  // The message selected in the main window, with its body; false when
  // none is selected.
  virtual bool SelectedMessage(cDA3Message& msg) = 0;
  // A message file in internet format, made into the record of a received
  // message; false with a reason the user can read when it cannot be read.
  virtual bool MessageFromFile(const std::string& path, cDA3Message& msg, std::string& error) = 0;
};

class IRulesWindowView {
 public:
  virtual ~IRulesWindowView() = default;
  // Rows() changed: show every row again.
  virtual void RowsChanged() = 0;
  // Show row as the selected one (-1: none), without reporting it back.
  virtual void ShowSelection(int row) = 0;
  virtual void FocusList() = 0;
  // Runs a rule dialog on dialog's state, modally; true when it ended with
  // OK.
  virtual bool RunRuleDialog(cRuleDialog& dialog) = 0;
  // Asks for a message file to test; false when cancelled.
  virtual bool AskMessageFile(std::string& path) = 0;
  // Shows the lines of a rule test in a small read-only window.
  virtual void ShowTestResult(const std::vector<std::string>& lines) = 0;
};

class cTRulesWindow {
 public:
  // Every reference must outlive the object. options: "DA3_Options.ini".
  cTRulesWindow(IRulesWindowView& view, platform::IniFile& options, const cMailTree& tree,
                IFolderPicker& picker, IRuleTestSource& tests, IDialogs& dialogs);
  virtual ~cTRulesWindow() = default;

  virtual std::string Caption() const = 0;
  virtual std::string Title() const = 0;
  virtual std::string Description() const = 0;

  // Fills the rows from the list and selects the first.
  void Open();
  // The stored size; nothing for a key that is missing.
  std::optional<int> StoredWidth() const;
  std::optional<int> StoredHeight() const;
  // The window is about to close at this size.
  void SaveSize(int width, int height);

  const std::vector<std::string>& Rows() const { return rows_; }
  int Selected() const { return selected_; }
  // The user selected a row (-1 or out of range: none).
  void Select(int row);
  // "&Properties", "&Delete", "UP" and "DN" are enabled while a row is
  // selected.
  bool RowButtonsEnabled() const { return selected_ >= 0; }

  void New();
  // Also what a double click on a row does.
  void Properties();
  void Delete();
  void Up();
  void Down();
  // "&Test...": the message selected in the main window, else a file the
  // user picks. Shows the report and selects the rule that fires.
  void Test();

 protected:
  virtual size_t Count() const = 0;
  virtual std::string RowText(size_t index) = 0;
  virtual void SwapRules(size_t a, size_t b) = 0;
  virtual void DeleteRule(size_t index) = 0;
  virtual TRuleKind Kind() const = 0;
  // Loads the rule at index into dialog; adds or replaces a rule with the
  // one the dialog holds after OK.
  virtual void LoadRule(size_t index, cRuleDialog& dialog) = 0;
  virtual void AddRule(const cRuleDialog& dialog) = 0;
  virtual void ReplaceRule(size_t index, const cRuleDialog& dialog) = 0;
  virtual cRuleDryRun DryRun(const cDA3Message& msg) = 0;

  const cMailTree& tree_;

 private:
  void Fill();
  void ShowRow(int row);
  void Move(int from, int to);

  IRulesWindowView& view_;
  platform::IniFile& options_;
  IFolderPicker& picker_;
  IRuleTestSource& tests_;
  IDialogs& dialogs_;
  std::vector<std::string> rows_;
  int selected_ = -1;
};

class cIncomingRulesWindow : public cTRulesWindow {
 public:
  cIncomingRulesWindow(cIncomingRules& rules, IRuleFolders& folders, IRulesWindowView& view,
                       platform::IniFile& options, const cMailTree& tree, IFolderPicker& picker,
                       IRuleTestSource& tests, IDialogs& dialogs)
      : cTRulesWindow(view, options, tree, picker, tests, dialogs),
        rules_(rules),
        folders_(folders) {}
  std::string Caption() const override;
  std::string Title() const override;
  std::string Description() const override;

 protected:
  size_t Count() const override { return rules_.Rules().size(); }
  std::string RowText(size_t index) override;
  void SwapRules(size_t a, size_t b) override { rules_.SwapIncomingRules(a, b); }
  void DeleteRule(size_t index) override { rules_.DeleteIncomingRule(index); }
  TRuleKind Kind() const override { return TRuleKind::kIncoming; }
  void LoadRule(size_t index, cRuleDialog& dialog) override;
  void AddRule(const cRuleDialog& dialog) override;
  void ReplaceRule(size_t index, const cRuleDialog& dialog) override;
  cRuleDryRun DryRun(const cDA3Message& msg) override;

 private:
  cIncomingRules& rules_;
  IRuleFolders& folders_;
};

class cOutgoingRulesWindow : public cTRulesWindow {
 public:
  cOutgoingRulesWindow(cOutgoingRules& rules, IRuleFolders& folders, IRulesWindowView& view,
                       platform::IniFile& options, const cMailTree& tree, IFolderPicker& picker,
                       IRuleTestSource& tests, IDialogs& dialogs)
      : cTRulesWindow(view, options, tree, picker, tests, dialogs),
        rules_(rules),
        folders_(folders) {}
  std::string Caption() const override;
  std::string Title() const override;
  std::string Description() const override;

 protected:
  size_t Count() const override { return rules_.Rules().size(); }
  std::string RowText(size_t index) override;
  void SwapRules(size_t a, size_t b) override { rules_.SwapOutgoingRules(a, b); }
  void DeleteRule(size_t index) override { rules_.DeleteOutgoingRule(index); }
  TRuleKind Kind() const override { return TRuleKind::kOutgoing; }
  void LoadRule(size_t index, cRuleDialog& dialog) override;
  void AddRule(const cRuleDialog& dialog) override;
  void ReplaceRule(size_t index, const cRuleDialog& dialog) override;
  cRuleDryRun DryRun(const cDA3Message& msg) override;

 private:
  cOutgoingRules& rules_;
  IRuleFolders& folders_;
};

// "&Create an incoming rule" and "Create an outgoing rule" on a message: a
// rule dialog whose criteria suggestions come from msg (run shows it and
// answers true for OK); on OK the rule is appended to the list. True when
// a rule was added.
bool CreateIncomingRuleFrom(const cDA3Message& msg, cIncomingRules& rules, const cMailTree& tree,
                            IFolderPicker& picker, const std::function<bool(cRuleDialog&)>& run);
bool CreateOutgoingRuleFrom(const cDA3Message& msg, cOutgoingRules& rules, const cMailTree& tree,
                            IFolderPicker& picker, const std::function<bool(cRuleDialog&)>& run);

}  // namespace rp
