// The toolbar's drop-downs, rebuilt from the accounts and templates files at
// each opening, and the press-and-hold rule of its menu buttons.
#include <gtest/gtest.h>

#include <map>

#include "mainwindow/unitToolbarMenus.h"
#include "platform/MemFileSystem.h"

namespace rp {
namespace {

// "caption" for each item, "-" for a separator, "*" after the default,
// "(off)" after the disabled empty item.
std::vector<std::string> Shape(const std::vector<cDropDownItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) {
    switch (i.kind) {
      case cDropDownItem::kSeparator:
        out.push_back("-");
        break;
      case cDropDownItem::kEmpty:
        out.push_back(i.Caption + "(off)");
        break;
      default:
        out.push_back(i.Caption + (i.IsDefault ? "*" : ""));
    }
  }
  return out;
}

TEST(ToolbarMenus, AccountDropDownsFollowTheFileAtEachOpening) {
  using V = std::vector<std::string>;
  platform::MemFileSystem fs;
  platform::IniFile accounts(fs, "/DA3_Accounts.ini");
  EXPECT_EQ(Shape(CheckMailMenu(accounts)),
            (V{"No accounts present(off)", "-", "Check all accounts"}));
  EXPECT_EQ(Shape(AccountsMenu(accounts, "")),
            (V{"No accounts present(off)", "-", "Manage accounts..."}));

  accounts.WriteString("Work", "Server", "a");
  accounts.WriteString("Tom & Jerry", "Server", "b");
  const auto check = CheckMailMenu(accounts);
  EXPECT_EQ(Shape(check), (V{"Work", "Tom && Jerry", "-", "Check all accounts"}));
  EXPECT_EQ(check[1].Account, "Tom & Jerry");  // the name itself, not the caption
  EXPECT_EQ(check[3].Cmd, TMainCmd::kCheckMail);
  const auto manage = AccountsMenu(accounts, "Tom & Jerry");
  EXPECT_EQ(Shape(manage), (V{"Work", "Tom && Jerry*", "-", "Manage accounts..."}));
  EXPECT_EQ(manage[3].Cmd, TMainCmd::kAccounts);

  // Opened again after an account went: built anew.
  accounts.EraseSection("Work");
  EXPECT_EQ(Shape(CheckMailMenu(accounts)), (V{"Tom && Jerry", "-", "Check all accounts"}));
}

TEST(ToolbarMenus, TemplatesMenuFollowsTheFileAtEachOpening) {
  using V = std::vector<std::string>;
  platform::MemFileSystem fs;
  platform::IniFile templates(fs, "/DA3_Templates.ini");
  const auto none = TemplatesMenu(templates);
  EXPECT_EQ(Shape(none), (V{"No templates present(off)", "-", "&Manage templates"}));
  EXPECT_EQ(none[2].Cmd, TMainCmd::kTemplates);

  templates.WriteString("Weekly", "Subject", "a");
  templates.WriteString("Q&A", "Subject", "b");
  const auto two = TemplatesMenu(templates);
  EXPECT_EQ(Shape(two), (V{"Weekly", "Q&&A", "-", "&Manage templates"}));
  EXPECT_EQ(two[1].kind, cDropDownItem::kTemplate);
  EXPECT_EQ(two[1].Template, "Q&A");  // the name itself, not the caption

  templates.EraseSection("Weekly");
  EXPECT_EQ(Shape(TemplatesMenu(templates)), (V{"Q&&A", "-", "&Manage templates"}));
}

TEST(ToolbarMenus, ReplyMenuHoldsTheThreeReplies) {
  const auto items = ReplyMenu();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Caption, "Reply");
  EXPECT_EQ(items[1].Caption, "Reply &quoted");
  EXPECT_EQ(items[2].Caption, "&Reply all");
  EXPECT_EQ(items[2].Cmd, TMainCmd::kReplyAll);
}

// A pump whose timers the test fires by hand.
class HandPump : public platform::EventPump {
 public:
  void ProcessPendingEvents() override {}
  TimerId SingleShot(int ms, std::function<void()> fn) override {
    timers[++next] = {ms, std::move(fn)};
    return next;
  }
  void Cancel(TimerId id) override { timers.erase(id); }
  void FireAll() {
    auto t = std::move(timers);
    timers.clear();
    for (auto& [id, entry] : t) entry.second();
  }
  std::map<TimerId, std::pair<int, std::function<void()>>> timers;
  TimerId next = 0;
};

TEST(ToolbarMenus, HoldingOpensTheMenuAndReleasingEarlierIsAClick) {
  HandPump pump;
  cHoldButton button(pump);
  int menus = 0;
  button.OnHeld = [&] { ++menus; };

  // Released before the timer: a click, and the cancelled timer never
  // opens the menu.
  button.Press();
  ASSERT_EQ(pump.timers.size(), 1u);
  EXPECT_EQ(pump.timers.begin()->second.first, 500);
  EXPECT_TRUE(button.Release());
  EXPECT_TRUE(pump.timers.empty());
  EXPECT_EQ(menus, 0);

  // Held: the menu opens and the release is no click.
  button.Press();
  pump.FireAll();
  EXPECT_EQ(menus, 1);
  EXPECT_FALSE(button.Release());

  // A release without a press (the press went to another control) is no
  // click either.
  EXPECT_FALSE(button.Release());
}

}  // namespace
}  // namespace rp
