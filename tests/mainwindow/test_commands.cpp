/*
 * Tests the main window's command tables and rules: the top-level submenus and nesting of the menu
 * table, which entries show check marks and shortcuts, the enable rules of cCommandState, the
 * mapping of key presses to actions, and accelerator stripping. Menu tables are flat lists in
 * which a kSubmenu entry opens a level and a kEnd entry closes it, so the tests walk them with a
 * depth counter. DecideKeyAction is checked against a table of key presses, each in a context of
 * focus and flags, expecting either a command or a view action with no command.
 */
#include <gtest/gtest.h>

#include <set>

#include "mainwindow/unitMainCommands.h"

namespace rp {
namespace {

// depth++ == 0 compares the depth before the increment, so only submenus opened at depth 0 are
// collected while every submenu still raises the depth; for File (0 to 1), a nested submenu (1 to
// 2, skipped), its kEnd (back to 1), File's kEnd (back to 0), View is taken next.
std::vector<std::string> TopLevelCaptions() {
  std::vector<std::string> out;
  int depth = 0;
  for (const auto& e : MainMenuTable()) {
    if (e.kind == cMenuEntry::kSubmenu && depth++ == 0) out.push_back(e.caption);
    if (e.kind == cMenuEntry::kEnd) --depth;
  }
  return out;
}

TEST(MainMenu, HasTheSixSubmenusInOrderAndBalancedNesting) {
  EXPECT_EQ(TopLevelCaptions(), (std::vector<std::string>{"&File", "&View", "&Message", "&Tools",
                                                          "&Configure", "&Help"}));
  // The depth may never drop below zero at any entry, so no kEnd comes before its submenu, and
  // must end at zero, so every submenu is closed.
  int depth = 0;
  for (const auto& e : MainMenuTable()) {
    if (e.kind == cMenuEntry::kSubmenu) ++depth;
    if (e.kind == cMenuEntry::kEnd) --depth;
    ASSERT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
}

TEST(MainMenu, ViewItemsAndWorkOfflineCarryACheckMarkButHideItemsDoNot) {
  std::multiset<std::string> checked;
  // The main menu and eight popup menus are all scanned, so a check mark in any of them counts.
  std::vector<const std::vector<cMenuEntry>*> tables = {&MainMenuTable()};
  for (TPopupMenu p : {TPopupMenu::popMsgs, TPopupMenu::popMessage, TPopupMenu::popAttachment,
                       TPopupMenu::popMailbox, TPopupMenu::popFolder, TPopupMenu::popContact,
                       TPopupMenu::popContactPane, TPopupMenu::popInfoBar})
    tables.push_back(&PopupMenuTable(p));
  // A multiset, so a caption that carries a check mark in two tables appears twice and fails the
  // comparison.
  for (const auto* table : tables)
    for (const auto& e : *table)
      if (ShowsCheckMark(e)) checked.insert(e.caption);
  EXPECT_EQ(checked, (std::multiset<std::string>{"&Work offline", "&Toolbar", "&Contact Pane",
                                                 "Message summary panel", "&Status bar",
                                                 "Show HTML version"}));
  // Entries built here with Hide captions for the contact pane and summary panel commands carry no
  // check mark, and neither does a submenu header.
  EXPECT_FALSE(
      ShowsCheckMark({cMenuEntry::kItem, TMainCmd::kViewContactPane, "Hide Contacts Pane", ""}));
  EXPECT_FALSE(ShowsCheckMark({cMenuEntry::kItem, TMainCmd::kViewSummaryPanel, "&Hide", ""}));
  EXPECT_FALSE(ShowsCheckMark({cMenuEntry::kSubmenu, TMainCmd::kNone, "&View", ""}));
}

TEST(MainMenu, ShortcutsAreShownBesideTheirItems) {
  std::set<std::pair<std::string, std::string>> got;
  // Only items whose shortcut string is non-empty are collected; comparing whole sets of caption
  // and key pairs means no item may lack its shortcut or have one that is not listed.
  for (const auto& e : MainMenuTable())
    if (e.kind == cMenuEntry::kItem && *e.shortcut) got.insert({e.caption, e.shortcut});
  const std::set<std::pair<std::string, std::string>> want = {
      {"&Print", "Ctrl+P"},
      {"&Work offline", "Ctrl+W"},
      {"&New message", "Ctrl+N"},
      {"&Reply to author", "Ctrl+R"},
      {"Reply &quoted", "Ctrl+Q"},
      {"&Forward message", "Ctrl+F"},
      {"&Edit message as new", "Ctrl+S"},
      {"&Mark as read", "Alt+R"},
      {"&Mark as unread", "Alt+U"},
      {"&Delete", "Del"},
      {"&Minimize to tray", "Ctrl+Shift+Down"},
      {"&Add sender to address book", "Ctrl+B"},
      {"&Open the attachment folder", "Ctrl+G"},
      {"Preview mail....", "Ctrl+V"},
      {"Send unsent messages", "Ctrl+E"},
      {"Check for new mail", "Ctrl+M"},
      {"&Find message...", "Ctrl+Shift+F"},
      {"Accounts...", "Ctrl+L"},
      {"&Options", "Ctrl+O"}};
  EXPECT_EQ(got, want);
}

TEST(CommandState, SelectionRulesEnableFolderMailboxAndMessageCommands) {
  cCommandState s;
  // At first nothing that needs a selection is enabled, the View items are
  // checked and the window list is disabled.
  EXPECT_FALSE(s.Enabled(TMainCmd::kFolderRename));
  EXPECT_FALSE(s.Enabled(TMainCmd::kMailboxEmpty));
  EXPECT_FALSE(s.Enabled(TMainCmd::kMarkRead));
  EXPECT_FALSE(s.Enabled(TMainCmd::kWindowList));
  EXPECT_TRUE(s.Checked(TMainCmd::kViewStatusBar));

  // With is_root true, delete stays disabled on the root folder even though a folder is selected.
  s.EnableFolderCommands(true, /*is_root=*/true);
  EXPECT_FALSE(s.Enabled(TMainCmd::kFolderDelete));
  s.EnableFolderCommands(true, false);
  EXPECT_TRUE(s.Enabled(TMainCmd::kFolderDelete));

  // On the default mailbox, emptying and compressing are allowed but renaming and protecting are
  // not.
  s.EnableMailboxCommands(true, /*is_default=*/true);
  EXPECT_TRUE(s.Enabled(TMainCmd::kMailboxEmpty));
  EXPECT_TRUE(s.Enabled(TMainCmd::kMailboxCompress));
  EXPECT_FALSE(s.Enabled(TMainCmd::kMailboxRename));
  EXPECT_FALSE(s.Enabled(TMainCmd::kMailboxProtect));
  // A mailbox that is not the default also enables unprotect.
  s.EnableMailboxCommands(true, false);
  EXPECT_TRUE(s.Enabled(TMainCmd::kMailboxUnprotect));

  s.EnableMessageCommands(true);
  EXPECT_TRUE(s.Enabled(TMainCmd::kMarkUnread));
}

TEST(CommandState, CommandsWithTheirWindowsAreEnabled) {
  cCommandState s;
  s.EnableMessageCommands(true);
  // The accounts, preview, find, composer, address book, options,
  // signatures and templates windows exist: their commands work.
  EXPECT_TRUE(s.Enabled(TMainCmd::kAccounts));
  EXPECT_TRUE(s.Enabled(TMainCmd::kPreviewMail));
  EXPECT_TRUE(s.Enabled(TMainCmd::kFindMessage));
  EXPECT_TRUE(s.Enabled(TMainCmd::kAddressBook));
  EXPECT_TRUE(s.Enabled(TMainCmd::kSendMailToContacts));
  EXPECT_TRUE(s.Enabled(TMainCmd::kOptions));
  EXPECT_TRUE(s.Enabled(TMainCmd::kSignatures));
  EXPECT_TRUE(s.Enabled(TMainCmd::kTemplates));
  // Once message commands are enabled, the composer commands are all enabled as well.
  for (TMainCmd c : {TMainCmd::kNewMessage, TMainCmd::kReplyAuthor, TMainCmd::kReplyQuoted,
                     TMainCmd::kReplyAll, TMainCmd::kForward, TMainCmd::kEditAsNew})
    EXPECT_TRUE(s.Enabled(c)) << static_cast<int>(c);
  // The message commands that need no other window work.
  for (TMainCmd c : {TMainCmd::kDeleteMessage, TMainCmd::kProperties, TMainCmd::kMoveMessageTo,
                     TMainCmd::kSaveMessageAs, TMainCmd::kBlockSender,
                     TMainCmd::kCreateIncomingRule, TMainCmd::kCreateOutgoingRule})
    EXPECT_TRUE(s.Enabled(c)) << static_cast<int>(c);
  // The Help menu's web pages.
  for (TMainCmd c : {TMainCmd::kVisitHomePage, TMainCmd::kGetNotified, TMainCmd::kTechSupport})
    EXPECT_TRUE(s.Enabled(c)) << static_cast<int>(c);
}

// Builds a letter key press with only Ctrl held; the three flags follow the order ctrl, alt,
// shift, as shift_del and alt_enter below show.
cKeyPress Ctrl(char c) {
  return {TKeyCode::kLetter, c, true, false, false};
}
cKeyPress Key(TKeyCode k) {
  return {k, 0, false, false, false};
}

struct KeyCase {
  const char* name;
  cKeyPress key;
  cKeyContext ctx;
  cKeyAction::Kind kind;
  TMainCmd cmd;
};

// The editor, full screen and contact flags default to false, so most cases name only the focus
// and whether a message is selected.
cKeyContext Ctx(TKeyFocus f, bool msg, bool editor = false, bool full = false,
                bool contact = false) {
  cKeyContext c;
  c.focus = f;
  c.message_selected = msg;
  c.editor_active = editor;
  c.full_screen_shown = full;
  c.contact_selected = contact;
  return c;
}

TEST(KeyRules, Table) {
  using K = cKeyAction;
  const cKeyPress shift_del{TKeyCode::kDelete, 0, false, false, true};
  const cKeyPress alt_enter{TKeyCode::kEnter, 0, false, true, false};
  const cKeyPress ctrl_shift_down{TKeyCode::kDown, 0, true, false, true};
  // Cases pair the same key with different contexts: Delete does nothing while a name is being
  // edited or with no message, Enter goes full screen only when it is not already shown and sends
  // mail on a selected contact, and Escape acts only in full screen.
  const KeyCase cases[] = {
      {"delete with a message selected", Key(TKeyCode::kDelete), Ctx(TKeyFocus::kList, true),
       K::kCommand, TMainCmd::kDeleteMessage},
      {"delete with any modifier", shift_del, Ctx(TKeyFocus::kView, true), K::kCommand,
       TMainCmd::kDeleteMessage},
      {"delete while renaming a mailbox", Key(TKeyCode::kDelete), Ctx(TKeyFocus::kTree, true, true),
       K::kNone, TMainCmd::kNone},
      {"delete without a message", Key(TKeyCode::kDelete), Ctx(TKeyFocus::kList, false), K::kNone,
       TMainCmd::kNone},
      {"delete in full screen", Key(TKeyCode::kDelete), Ctx(TKeyFocus::kView, true, false, true),
       K::kCommand, TMainCmd::kDeleteMessage},
      {"ctrl+w needs a message", Ctrl('W'), Ctx(TKeyFocus::kList, false), K::kNone,
       TMainCmd::kNone},
      {"ctrl+w with a message", Ctrl('W'), Ctx(TKeyFocus::kList, true), K::kCommand,
       TMainCmd::kWorkOffline},
      {"space pages the view", Key(TKeyCode::kSpace), Ctx(TKeyFocus::kList, true), K::kPageDownView,
       TMainCmd::kNone},
      {"space in the tree", Key(TKeyCode::kSpace), Ctx(TKeyFocus::kTree, true), K::kNone,
       TMainCmd::kNone},
      {"enter shows full screen", Key(TKeyCode::kEnter), Ctx(TKeyFocus::kList, true),
       K::kShowFullScreen, TMainCmd::kNone},
      {"f11 shows full screen", Key(TKeyCode::kF11), Ctx(TKeyFocus::kView, true),
       K::kShowFullScreen, TMainCmd::kNone},
      {"enter when already full screen", Key(TKeyCode::kEnter),
       Ctx(TKeyFocus::kView, true, false, true), K::kNone, TMainCmd::kNone},
      {"escape leaves full screen", Key(TKeyCode::kEscape),
       Ctx(TKeyFocus::kView, true, false, true), K::kLeaveFullScreen, TMainCmd::kNone},
      {"escape otherwise", Key(TKeyCode::kEscape), Ctx(TKeyFocus::kList, true), K::kNone,
       TMainCmd::kNone},
      {"alt+enter properties", alt_enter, Ctx(TKeyFocus::kList, true), K::kCommand,
       TMainCmd::kProperties},
      {"alt+r marks read",
       {TKeyCode::kLetter, 'R', false, true, false},
       Ctx(TKeyFocus::kList, true),
       K::kCommand,
       TMainCmd::kMarkRead},
      {"ctrl+a in the list", Ctrl('A'), Ctx(TKeyFocus::kList, false), K::kSelectAllList,
       TMainCmd::kNone},
      {"ctrl+a in the view", Ctrl('A'), Ctx(TKeyFocus::kView, true), K::kSelectAllView,
       TMainCmd::kNone},
      {"ctrl+a in the contacts", Ctrl('A'), Ctx(TKeyFocus::kContacts, false), K::kSelectAllContacts,
       TMainCmd::kNone},
      {"ctrl+a in an editor", Ctrl('A'), Ctx(TKeyFocus::kTree, false, true), K::kNone,
       TMainCmd::kNone},
      {"ctrl+c in the view", Ctrl('C'), Ctx(TKeyFocus::kView, false), K::kCopyView,
       TMainCmd::kNone},
      {"ctrl+m always", Ctrl('M'), Ctx(TKeyFocus::kTree, false), K::kCommand, TMainCmd::kCheckMail},
      {"ctrl+g always", Ctrl('G'), Ctx(TKeyFocus::kOther, false), K::kCommand,
       TMainCmd::kOpenAttachmentsFolder},
      {"ctrl+shift+f finds",
       {TKeyCode::kLetter, 'F', true, false, true},
       Ctx(TKeyFocus::kList, false),
       K::kCommand,
       TMainCmd::kFindMessage},
      {"ctrl+shift+down to tray", ctrl_shift_down, Ctx(TKeyFocus::kList, false), K::kCommand,
       TMainCmd::kMinimizeToTray},
      {"enter on a contact", Key(TKeyCode::kEnter),
       Ctx(TKeyFocus::kContacts, false, false, false, true), K::kCommand,
       TMainCmd::kSendMailToContacts},
  };
  // Both kind and command are compared, so view actions must carry kNone; each failure names its
  // case.
  for (const auto& c : cases) {
    const cKeyAction a = DecideKeyAction(c.key, c.ctx);
    EXPECT_EQ(a.kind, c.kind) << c.name;
    EXPECT_EQ(a.cmd, c.cmd) << c.name;
  }
}

// A single ampersand marks the accelerator and is dropped, while a doubled one collapses to one
// literal ampersand.
TEST(StripAccelerator, DropsMarksAndKeepsDoubledAmpersand) {
  EXPECT_EQ(StripAccelerator("Reply &quoted"), "Reply quoted");
  EXPECT_EQ(StripAccelerator("Date&&Time"), "Date&Time");
}

}  // namespace
}  // namespace rp
