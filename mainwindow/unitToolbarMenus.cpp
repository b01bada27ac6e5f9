/*
 * Builds the toolbar's drop-down item lists from the section names of an accounts or templates
 * file, followed by fixed commands. The menu builders keep no state. cHoldButton tells a click
 * from a hold with a single-shot timer on the event pump. Press, the timer callback, Release and
 * Cancel each update pressed_, held_ and timer_ together.
 */
#include "mainwindow/unitToolbarMenus.h"

#include "shell/unitUtils.h"

namespace rp {

std::string MenuCaptionFor(const std::string& name) {
  // For example, "R&D" becomes "R&&D", which the menu shows as R&D instead of treating the "&" as
  // a mnemonic marker.
  return ReplaceAll(name, "&", "&&");
}

namespace {
// One item per section of the accounts file, or the disabled empty item.
void AddAccounts(std::vector<cDropDownItem>& items, const platform::IniFile& accounts,
                 const std::string& default_account) {
  const auto names = accounts.ReadSections();
  if (names.empty()) {
    cDropDownItem empty;
    empty.kind = cDropDownItem::kEmpty;
    empty.Caption = Translate("No accounts present");
    items.push_back(empty);
    return;
  }
  for (const std::string& name : names) {
    cDropDownItem item;
    item.kind = cDropDownItem::kAccount;
    item.Caption = MenuCaptionFor(name);
    item.Account = name;
    // An empty default_account marks no item, even if a section has an empty name.
    item.IsDefault = !default_account.empty() && name == default_account;
    items.push_back(item);
  }
}

cDropDownItem Separator() {
  cDropDownItem s;
  s.kind = cDropDownItem::kSeparator;
  return s;
}

cDropDownItem Command(const char* caption, TMainCmd cmd) {
  cDropDownItem c;
  c.kind = cDropDownItem::kCommand;
  c.Caption = Translate(caption);
  c.Cmd = cmd;
  return c;
}
}  // namespace

std::vector<cDropDownItem> CheckMailMenu(const platform::IniFile& accounts) {
  std::vector<cDropDownItem> items;
  // Passing an empty default makes no account the menu's default item.
  AddAccounts(items, accounts, "");
  items.push_back(Separator());
  items.push_back(Command("Check all accounts", TMainCmd::kCheckMail));
  return items;
}

std::vector<cDropDownItem> AccountsMenu(const platform::IniFile& accounts,
                                        const std::string& default_account) {
  std::vector<cDropDownItem> items;
  AddAccounts(items, accounts, default_account);
  items.push_back(Separator());
  items.push_back(Command("Manage accounts...", TMainCmd::kAccounts));
  return items;
}

std::vector<cDropDownItem> TemplatesMenu(const platform::IniFile& templates) {
  std::vector<cDropDownItem> items;
  for (const std::string& name : templates.ReadSections()) {
    cDropDownItem item;
    item.kind = cDropDownItem::kTemplate;
    item.Caption = MenuCaptionFor(name);
    item.Template = name;
    items.push_back(item);
  }
  // The test works because only template items have been added so far.
  if (items.empty()) {
    cDropDownItem empty;
    empty.kind = cDropDownItem::kEmpty;
    empty.Caption = Translate("No templates present");
    items.push_back(empty);
  }
  items.push_back(Separator());
  items.push_back(Command("&Manage templates", TMainCmd::kTemplates));
  return items;
}

std::vector<cDropDownItem> ReplyMenu() {
  return {Command("Reply", TMainCmd::kReplyAuthor),
          Command("Reply &quoted", TMainCmd::kReplyQuoted),
          Command("&Reply all", TMainCmd::kReplyAll)};
}

void cHoldButton::Press() {
  // Cancelling first means a second Press without a Release drops the earlier timer instead of
  // leaving two running.
  Cancel();
  pressed_ = true;
  held_ = false;
  timer_ = pump_.SingleShot(kHoldMs, [this] {
    // The fired id is cleared so that Release or Cancel never cancels a timer that has already
    // run. The check on pressed_ stops a late callback from opening the menu after the press has
    // ended.
    timer_ = 0;
    if (!pressed_) return;
    held_ = true;
    if (OnHeld) OnHeld();
  });
}

bool cHoldButton::Release() {
  // The press counts as a click only while it is still pressed and the hold never fired, so a
  // release after OnHeld returns false.
  const bool click = pressed_ && !held_;
  if (timer_) pump_.Cancel(timer_);
  timer_ = 0;
  pressed_ = false;
  held_ = false;
  return click;
}

void cHoldButton::Cancel() {
  if (timer_) pump_.Cancel(timer_);
  timer_ = 0;
  pressed_ = false;
  held_ = false;
}

}  // namespace rp
