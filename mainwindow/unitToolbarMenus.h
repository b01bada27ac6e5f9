// The toolbar's menus: the drop-downs rebuilt from the accounts file each
// time they open, the fixed Reply menu, and the press-and-hold rule of the
// "New message" and "Reply to author" buttons.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mainwindow/unitMainCommands.h"
#include "platform/EventPump.h"
#include "platform/IniFile.h"

namespace rp {

// One item of a menu built when it opens.
struct cDropDownItem {
  enum Kind {
    kAccount,   // an account of the accounts file: Account names it
    kTemplate,  // a template of the templates file: Template names it
    kCommand,   // a fixed item running Cmd
    kEmpty,     // the disabled "No accounts present" or "No templates present"
    kSeparator,
  };
  Kind kind = kCommand;
  std::string Caption;  // as the menu shows it ("&" of names doubled)
  std::string Account;
  std::string Template;
  TMainCmd Cmd = TMainCmd::kNone;
  bool IsDefault = false;
};

// A name shown literally in a menu: every "&" doubled.
std::string MenuCaptionFor(const std::string& name);

// The "Check for mail" button's drop-down: one item per account in the
// file's order (or "No accounts present"), a separator, "Check all
// accounts".
std::vector<cDropDownItem> CheckMailMenu(const platform::IniFile& accounts);
// The "Account management" button's drop-down: the accounts, the default
// one marked as the menu's default item (or "No accounts present"), a
// separator, "Manage accounts...".
std::vector<cDropDownItem> AccountsMenu(const platform::IniFile& accounts,
                                        const std::string& default_account);
// The menu that holding "New message" opens: one item per template in the
// file's order (or "No templates present"), a separator, "&Manage
// templates".
std::vector<cDropDownItem> TemplatesMenu(const platform::IniFile& templates);
// The menu that holding "Reply to author" opens.
std::vector<cDropDownItem> ReplyMenu();

// A toolbar button that opens a menu when held down: Press starts a timer
// of HoldMs; when it fires before Release, OnHeld runs (the button's menu
// opens) and the release does nothing more; released earlier, the timer is
// cancelled and Release answers true: the press was a plain click.
class cHoldButton {
 public:
  static constexpr int kHoldMs = 500;
  explicit cHoldButton(platform::EventPump& pump) : pump_(pump) {}
  ~cHoldButton() { Cancel(); }
  cHoldButton(const cHoldButton&) = delete;
  cHoldButton& operator=(const cHoldButton&) = delete;

  std::function<void()> OnHeld;
  void Press();
  // Answers whether the press counts as a click.
  bool Release();
  void Cancel();
  bool Held() const { return held_; }

 private:
  platform::EventPump& pump_;
  platform::EventPump::TimerId timer_ = 0;
  bool pressed_ = false;
  bool held_ = false;
};

}  // namespace rp
