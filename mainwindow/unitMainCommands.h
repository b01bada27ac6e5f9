// The main window's commands, the menus that show them, their enabled and
// checked state, and the key rules of the window.
//
// Menus are tables here so that the window binding builds them and tests
// can check them without a windowing toolkit. A command that has no action
// in this program yet is marked not available: it stays in its menus,
// disabled, whatever the enabling rules say.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace rp {

enum class TMainCmd : int {
  kNone = 0,
  // File
  kFolderNew,
  kFolderRename,
  kFolderDelete,
  kMailboxNew,
  kMailboxRename,
  kMailboxDelete,
  kMailboxCompress,
  kMailboxProtect,
  kMailboxUnprotect,
  kMailboxEmpty,
  kCopyMessageTo,
  kMoveMessageTo,
  kPrint,
  kSaveMessageAs,
  kWorkOffline,
  kExit,
  // View
  kViewToolbar,
  kViewContactPane,
  kViewSummaryPanel,
  kViewStatusBar,
  kViewPreferHTML,
  // Message
  kNewMessage,
  kReplyAuthor,
  kReplyQuoted,
  kReplyAll,
  kForward,
  kEditAsNew,
  kMarkRead,
  kMarkUnread,
  kDeleteMessage,
  // Tools
  kMinimizeToTray,
  kAddSender,
  kOpenAttachmentsFolder,
  kLaunchBrowser,
  kPreviewMail,
  kSendUnsent,
  kCheckMail,
  kFindMessage,
  // Configure
  kIncomingRules,
  kOutgoingRules,
  kSignatures,
  kTemplates,
  kAccounts,
  kOptions,
  // Help
  kVisitHomePage,
  kGetNotified,
  kTechSupport,
  kAbout,
  // Message list menu only
  kBlockSender,
  kCreateIncomingRule,
  kCreateOutgoingRule,
  kProperties,
  // View menu of the message view
  kCopyToClipboard,
  kLaunchHyperlink,
  kManualWordWrap,
  kSelectAllText,
  // Attachments menu
  kOpenAttachment,
  kSaveAttachmentAs,
  kSaveAllAttachments,
  // Contact pane
  kNewContact,
  kSendMailToContacts,
  kContactHomePage,
  kContactProperties,
  kDeleteContact,
  kAddContact,
  kOpenAddressBook,
  // Toolbar only
  kFullScreen,
  kAddressBook,
  kWindowList,
  kEmptyTrash,
  kCount
};

inline constexpr int kMainCmdCount = static_cast<int>(TMainCmd::kCount);

// One line of a menu table.
struct cMenuEntry {
  enum Kind { kItem, kSeparator, kSubmenu, kEnd };
  Kind kind;
  TMainCmd cmd;          // kItem only
  const char* caption;   // kItem, kSubmenu
  const char* shortcut;  // shown beside the caption ("Ctrl+P"), or ""
};

// The main menu: a list of top-level kSubmenu entries, each closed by kEnd;
// submenus nest the same way.
const std::vector<cMenuEntry>& MainMenuTable();
// The context menus, by the names of the window's controls.
enum class TPopupMenu {
  popMsgs,
  popMessage,
  popAttachment,
  popMailbox,
  popFolder,
  popContact,
  popContactPane,
  popInfoBar
};
const std::vector<cMenuEntry>& PopupMenuTable(TPopupMenu which);

// Whether a menu item carries a check mark: the View items and "&Work
// offline" do; the "Hide" items of the pop-up menus run the same View
// commands without one.
bool ShowsCheckMark(const cMenuEntry& e);

// A toolbar button: its command and hint; kNone is a separator.
struct cToolButton {
  TMainCmd cmd;
  const char* hint;
  const char* name;   // object name of the button
  const char* label;  // the short text shown with the icon
};
const std::vector<cToolButton>& ToolbarTable();

// Whether the program has an action for the command yet.
bool CommandAvailable(TMainCmd cmd);

// Enabled and checked state of every command. A command is enabled when
// the window's rules enable it and it is available.
class cCommandState {
 public:
  cCommandState();
  bool Enabled(TMainCmd c) const { return enabled_[Index(c)] && CommandAvailable(c); }
  bool Checked(TMainCmd c) const { return checked_[Index(c)]; }
  void SetEnabled(TMainCmd c, bool on) { enabled_[Index(c)] = on; }
  void SetChecked(TMainCmd c, bool on) { checked_[Index(c)] = on; }

  // The three enabling calls of the selection rules.
  // Folder commands: enabled when flag is set and the node is not the root.
  void EnableFolderCommands(bool flag, bool is_root);
  // Mailbox commands: "Rename", "Delete" and the two password commands
  // only for an ordinary mailbox; "Empty" and "Compress" for any mailbox.
  void EnableMailboxCommands(bool flag, bool is_default);
  // Commands that act on the selected messages.
  void EnableMessageCommands(bool flag);

 private:
  static size_t Index(TMainCmd c) { return static_cast<size_t>(c); }
  std::array<bool, kMainCmdCount> enabled_{};
  std::array<bool, kMainCmdCount> checked_{};
};

// The commands EnableMessageCommands switches.
const std::vector<TMainCmd>& MessageCommands();

// ---- Key rules -----------------------------------------------------------

enum class TKeyCode { kOther, kSpace, kEnter, kF11, kEscape, kDelete, kDown, kLetter };
enum class TKeyFocus { kList, kView, kTree, kContacts, kOther };

struct cKeyPress {
  TKeyCode code = TKeyCode::kOther;
  char letter = 0;  // upper-case 'A'..'Z' with kLetter
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
};

struct cKeyContext {
  TKeyFocus focus = TKeyFocus::kOther;
  // An in-place editor (a tree node or contact being renamed) has the focus:
  // the window leaves every key to it.
  bool editor_active = false;
  bool message_selected = false;
  bool contact_selected = false;
  bool full_screen_shown = false;
};

struct cKeyAction {
  enum Kind {
    kNone,     // the key goes on to the control with the focus
    kCommand,  // run cmd (when enabled); the key is consumed
    kPageDownView,
    kShowFullScreen,
    kLeaveFullScreen,
    kSelectAllList,
    kSelectAllView,
    kSelectAllContacts,
    kCopyView,
  };
  Kind kind = kNone;
  TMainCmd cmd = TMainCmd::kNone;
};

// What the window does with a key before the focused control sees it.
cKeyAction DecideKeyAction(const cKeyPress& key, const cKeyContext& ctx);

// Menu captions without the "&" access-key marks ("&&" stays one "&").
std::string StripAccelerator(const std::string& caption);

}  // namespace rp
