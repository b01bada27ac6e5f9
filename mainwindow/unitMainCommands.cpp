/*
 * Holds the main window's menus, pop-up menus and toolbar as static tables of command entries, the
 * enabled and checked state of each command, and the rules for what a key press does. Each table
 * is a function-local static built on the first call, so the references handed out stay valid for
 * the rest of the program. cCommandState keeps two flag arrays indexed by command; its constructor
 * enables everything and then runs the selection rules with a cleared selection. Shortcut texts in
 * the tables are display only: the keys themselves are decided by DecideKeyAction, so the two must
 * be kept in step by hand.
 */
#include "mainwindow/unitMainCommands.h"

namespace rp {

namespace {

using C = TMainCmd;
using E = cMenuEntry;

// Builds a kItem entry; an empty shortcut shows no key text beside the caption.
constexpr E Item(C c, const char* caption, const char* shortcut = "") {
  return E{E::kItem, c, caption, shortcut};
}
// Opens a submenu; nesting is read from order alone, so every Sub needs a later End or every
// following entry lands one level off.
constexpr E Sub(const char* caption) {
  return E{E::kSubmenu, C::kNone, caption, ""};
}
// Closes the innermost open submenu.
constexpr E End() {
  return E{E::kEnd, C::kNone, "", ""};
}
// Separator line; it carries neither command nor caption.
constexpr E Sep() {
  return E{E::kSeparator, C::kNone, "", ""};
}

}  // namespace

// The eight Sub entries here are matched by eight End entries. "&Folders" and "&Mailboxes" are
// each closed by their own End before the rest of "&File" continues, and the End after "Exit"
// closes "&File" itself.
const std::vector<cMenuEntry>& MainMenuTable() {
  // Built once on the first call; the static's initialisation is thread-safe under C++11.
  static const std::vector<cMenuEntry> table = {
      Sub("&File"),
      Sub("&Folders"),
      Item(C::kFolderNew, "&New folder"),
      Item(C::kFolderRename, "&Rename"),
      Item(C::kFolderDelete, "&Delete"),
      End(),
      Sub("&Mailboxes"),
      Item(C::kMailboxNew, "&New..."),
      Item(C::kMailboxRename, "&Rename"),
      Item(C::kMailboxDelete, "&Delete"),
      Item(C::kMailboxCompress, "Compress mailbox"),
      Item(C::kMailboxProtect, "Password-protect this mailbox"),
      Item(C::kMailboxUnprotect, "&Remove password protection"),
      Item(C::kMailboxEmpty, "&Empty"),
      End(),
      Sep(),
      Item(C::kCopyMessageTo, "&Copy message to..."),
      Item(C::kMoveMessageTo, "&Move message to..."),
      Sep(),
      Item(C::kPrint, "&Print", "Ctrl+P"),
      Item(C::kSaveMessageAs, "&Save message as..."),
      Sep(),
      Item(C::kWorkOffline, "&Work offline", "Ctrl+W"),
      Sep(),
      Item(C::kExit, "Exit"),
      End(),
      Sub("&View"),
      Item(C::kViewToolbar, "&Toolbar"),
      Item(C::kViewContactPane, "&Contact Pane"),
      Item(C::kViewSummaryPanel, "Message summary panel"),
      Item(C::kViewStatusBar, "&Status bar"),
      Sep(),
      Item(C::kViewPreferHTML, "Show HTML version"),
      End(),
      Sub("&Message"),
      Item(C::kNewMessage, "&New message", "Ctrl+N"),
      Sep(),
      Item(C::kReplyAuthor, "&Reply to author", "Ctrl+R"),
      Item(C::kReplyQuoted, "Reply &quoted", "Ctrl+Q"),
      Item(C::kReplyAll, "Reply &all"),
      Item(C::kForward, "&Forward message", "Ctrl+F"),
      Item(C::kEditAsNew, "&Edit message as new", "Ctrl+S"),
      Sep(),
      Item(C::kMarkRead, "&Mark as read", "Alt+R"),
      Item(C::kMarkUnread, "&Mark as unread", "Alt+U"),
      Sep(),
      Item(C::kDeleteMessage, "&Delete", "Del"),
      End(),
      Sub("&Tools"),
      Item(C::kMinimizeToTray, "&Minimize to tray", "Ctrl+Shift+Down"),
      Item(C::kAddSender, "&Add sender to address book", "Ctrl+B"),
      Item(C::kOpenAttachmentsFolder, "&Open the attachment folder", "Ctrl+G"),
      Item(C::kLaunchBrowser, "&Launch Browser"),
      Sep(),
      Item(C::kPreviewMail, "Preview mail....", "Ctrl+V"),
      Item(C::kSendUnsent, "Send unsent messages", "Ctrl+E"),
      Item(C::kCheckMail, "Check for new mail", "Ctrl+M"),
      Sep(),
      Item(C::kFindMessage, "&Find message...", "Ctrl+Shift+F"),
      End(),
      Sub("&Configure"),
      Item(C::kIncomingRules, "Manage &incoming rules"),
      Item(C::kOutgoingRules, "Manage &outgoing rules"),
      Item(C::kSignatures, "Manage signatures"),
      Item(C::kTemplates, "Manage message templates"),
      Sep(),
      Item(C::kAccounts, "Accounts...", "Ctrl+L"),
      Item(C::kOptions, "&Options", "Ctrl+O"),
      End(),
      Sub("&Help"),
      Item(C::kVisitHomePage, "&Visit Home Page"),
      Item(C::kGetNotified, "&Get notified of updates"),
      Item(C::kTechSupport, "&Tech support list"),
      Sep(),
      Item(C::kAbout, "&About..."),
      End(),
  };
  return table;
}

// Every static below is built on the first call, of whichever kind, because each is initialised as
// control passes its declaration, before the switch runs.
const std::vector<cMenuEntry>& PopupMenuTable(TPopupMenu which) {
  static const std::vector<cMenuEntry> msgs = {
      Item(C::kReplyAuthor, "&Reply to author"),
      Item(C::kReplyQuoted, "&Reply quoted"),
      Item(C::kReplyAll, "&Reply all"),
      Item(C::kForward, "&Forward"),
      Item(C::kEditAsNew, "&Edit message as new"),
      Sep(),
      Item(C::kAddSender, "&Add sender to address book"),
      Item(C::kBlockSender, "&Block sender"),
      Item(C::kCreateIncomingRule, "&Create an incoming rule", "Ctrl+K"),
      Item(C::kCreateOutgoingRule, "Create an outgoing rule"),
      Sep(),
      Item(C::kCopyMessageTo, "&Copy message to..."),
      Item(C::kMoveMessageTo, "&Move message to..."),
      Item(C::kMarkRead, "Mark as &read"),
      Item(C::kMarkUnread, "Mark as &unread"),
      Sep(),
      Item(C::kPrint, "&Print message"),
      Item(C::kDeleteMessage, "&Delete"),
      Sep(),
      Item(C::kProperties, "&Properties", "Alt+Enter"),
  };
  static const std::vector<cMenuEntry> message = {
      Item(C::kCopyToClipboard, "&Copy to clipboard"),
      Item(C::kLaunchHyperlink, "&Launch as hyperlink"),
      Item(C::kManualWordWrap, "&Manually add wordwrapping"),
      Sep(),
      Item(C::kSelectAllText, "&Select all"),
  };
  static const std::vector<cMenuEntry> attachment = {
      Item(C::kOpenAttachment, "&Open"),
      Item(C::kSaveAttachmentAs, "Save as..."),
      Item(C::kSaveAllAttachments, "Save all attachments..."),
      Sep(),
      Item(C::kOpenAttachmentsFolder, "Open attachments folder"),
  };
  static const std::vector<cMenuEntry> mailbox = {
      Item(C::kFolderNew, "&New folder"),
      Item(C::kMailboxNew, "&New mailbox"),
      Sep(),
      Item(C::kMailboxRename, "&Rename"),
      Item(C::kMailboxDelete, "&Delete"),
      Item(C::kMailboxEmpty, "Empty"),
  };
  // The same commands as the mailbox menu's first three lines, followed by the folder rename and
  // delete.
  static const std::vector<cMenuEntry> folder = {
      Item(C::kFolderNew, "&New folder"), Item(C::kMailboxNew, "&New mailbox"), Sep(),
      Item(C::kFolderRename, "&Rename"),  Item(C::kFolderDelete, "&Delete"),
  };
  static const std::vector<cMenuEntry> contact = {
      Item(C::kNewContact, "&New contact"),
      Item(C::kSendMailToContacts, "Send Mail"),
      Item(C::kContactHomePage, "Visit Home Page"),
      Item(C::kContactProperties, "Properties"),
      Sep(),
      Item(C::kDeleteContact, "Delete"),
  };
  // "Hide Contacts Pane" runs the View toggle command, but its caption starting with "Hide" keeps
  // ShowsCheckMark from giving it a mark.
  static const std::vector<cMenuEntry> contact_pane = {
      Item(C::kAddContact, "&Add contact"),
      Item(C::kViewContactPane, "Hide Contacts Pane"),
      Item(C::kOpenAddressBook, "Open Address Book"),
  };
  static const std::vector<cMenuEntry> info_bar = {
      Item(C::kViewSummaryPanel, "&Hide"),
  };
  // Each enumerator of TPopupMenu has a case here.
  switch (which) {
    case TPopupMenu::popMsgs:
      return msgs;
    case TPopupMenu::popMessage:
      return message;
    case TPopupMenu::popAttachment:
      return attachment;
    case TPopupMenu::popMailbox:
      return mailbox;
    case TPopupMenu::popFolder:
      return folder;
    case TPopupMenu::popContact:
      return contact;
    case TPopupMenu::popContactPane:
      return contact_pane;
    case TPopupMenu::popInfoBar:
      return info_bar;
  }
  // Reached only for a value outside the enumerators, for example one cast from an integer; it
  // gets the one-line info bar menu.
  return info_bar;
}

// Entries with kNone and empty strings are separators. The hint texts repeat the shortcut in
// parentheses by hand.
const std::vector<cToolButton>& ToolbarTable() {
  static const std::vector<cToolButton> table = {
      {C::kNewMessage, "New message (Ctrl+N)", "tb_NewMessage", "New"},
      {C::kReplyAuthor, "Reply to author (Ctrl+R)", "tb_Reply", "Reply"},
      {C::kForward, "Forward message (Ctrl+F)", "tb_Forward", "Forward"},
      {C::kDeleteMessage, "Delete message (Del)", "tb_Delete", "Delete"},
      {C::kPrint, "Print e-mail (Ctrl+P)", "tb_Print", "Print"},
      {C::kNone, "", "", ""},
      {C::kCheckMail, "Check for mail (Ctrl+M)", "tb_CheckMail", "Check mail"},
      {C::kSendUnsent, "Send unsent messages (Ctrl+E)", "tb_SendUnsent", "Send"},
      {C::kNone, "", "", ""},
      {C::kFullScreen, "View message in fullscreen (Enter)", "tb_FullScreen", "Full screen"},
      {C::kAccounts, "Account management (Ctrl+L)", "tb_Accounts", "Accounts"},
      {C::kAddressBook, "Address book", "tb_AddressBook", "Addresses"},
      {C::kNone, "", "", ""},
      {C::kWindowList, "Window list", "tb_WindowList", "Windows"},
      {C::kNone, "", "", ""},
      {C::kEmptyTrash, "Empty Trash", "tb_EmptyTrash", "Empty Trash"},
  };
  return table;
}

// Separators, submenus and End markers never carry a mark.
bool ShowsCheckMark(const cMenuEntry& e) {
  if (e.kind != cMenuEntry::kItem) return false;
  switch (e.cmd) {
    case C::kWorkOffline:
    case C::kViewPreferHTML:
      return true;
    case C::kViewToolbar:
    case C::kViewContactPane:
    case C::kViewSummaryPanel:
    case C::kViewStatusBar:
      // rfind with position 0 tests for a "Hide" prefix. "&Toolbar" strips to "Toolbar", which
      // gives npos, so the item is marked. "&Hide" strips to "Hide", which gives 0, so it is not.
      return StripAccelerator(e.caption).rfind("Hide", 0) != 0;
    default:
      return false;
  }
}

// This is a whitelist. A new TMainCmd must be added here, or Enabled reports it disabled whatever
// SetEnabled says. kNone and kCount fall to the default.
bool CommandAvailable(TMainCmd cmd) {
  switch (cmd) {
    case C::kFolderNew:
    case C::kFolderRename:
    case C::kFolderDelete:
    case C::kMailboxNew:
    case C::kMailboxRename:
    case C::kMailboxDelete:
    case C::kMailboxCompress:
    case C::kMailboxProtect:
    case C::kMailboxUnprotect:
    case C::kMailboxEmpty:
    case C::kWorkOffline:
    case C::kExit:
    case C::kViewToolbar:
    case C::kViewContactPane:
    case C::kViewSummaryPanel:
    case C::kViewStatusBar:
    case C::kViewPreferHTML:
    case C::kOpenAttachmentsFolder:
    case C::kLaunchBrowser:
    case C::kCopyToClipboard:
    case C::kLaunchHyperlink:
    case C::kManualWordWrap:
    case C::kSelectAllText:
    case C::kOpenAttachment:
    case C::kSaveAttachmentAs:
    case C::kSaveAllAttachments:
    case C::kFullScreen:
    case C::kWindowList:
    case C::kMarkRead:
    case C::kMarkUnread:
    case C::kEmptyTrash:
    case C::kCheckMail:
    case C::kSendUnsent:
    case C::kMinimizeToTray:
    case C::kAccounts:
    case C::kPreviewMail:
    case C::kIncomingRules:
    case C::kOutgoingRules:
    case C::kDeleteMessage:
    case C::kCopyMessageTo:
    case C::kMoveMessageTo:
    case C::kSaveMessageAs:
    case C::kPrint:
    case C::kProperties:
    case C::kBlockSender:
    case C::kAbout:
    case C::kNewMessage:
    case C::kReplyAuthor:
    case C::kReplyQuoted:
    case C::kReplyAll:
    case C::kForward:
    case C::kEditAsNew:
    case C::kFindMessage:
    case C::kAddressBook:
    case C::kOpenAddressBook:
    case C::kAddSender:
    case C::kNewContact:
    case C::kAddContact:
    case C::kContactProperties:
    case C::kContactHomePage:
    case C::kDeleteContact:
    case C::kSendMailToContacts:
    case C::kOptions:
    case C::kSignatures:
    case C::kTemplates:
    case C::kCreateIncomingRule:
    case C::kCreateOutgoingRule:
    case C::kVisitHomePage:
    case C::kGetNotified:
    case C::kTechSupport:
      return true;
    default:
      // A command without an action keeps its item disabled.
      return false;
  }
}

// The twelve commands EnableMessageCommands switches. A command not listed here, such as
// kProperties, keeps whatever the other rules set.
const std::vector<TMainCmd>& MessageCommands() {
  static const std::vector<TMainCmd> cmds = {C::kCopyMessageTo, C::kMoveMessageTo, C::kPrint,
                                             C::kSaveMessageAs, C::kReplyAuthor,   C::kReplyQuoted,
                                             C::kReplyAll,      C::kForward,       C::kMarkRead,
                                             C::kMarkUnread,    C::kDeleteMessage, C::kEditAsNew};
  return cmds;
}

cCommandState::cCommandState() {
  // Everything that does not depend on the selection starts enabled; the
  // selection rules switch the rest.
  enabled_.fill(true);
  // A false flag disables folder rename and delete whatever is_root says; kFolderNew is not
  // touched and stays enabled.
  EnableFolderCommands(false, true);
  // A false flag disables all six mailbox commands this call switches.
  EnableMailboxCommands(false, true);
  // Message commands stay disabled until a selection rule enables them.
  EnableMessageCommands(false);
  // checked_ starts all false from its brace initialiser. Only these four View commands start
  // checked; kWorkOffline and kViewPreferHTML start unchecked.
  SetEnabled(C::kWindowList, false);
  for (C c : {C::kViewToolbar, C::kViewContactPane, C::kViewSummaryPanel, C::kViewStatusBar})
    SetChecked(c, true);
}

// With flag true and is_root true, both commands are disabled. With flag true and is_root false,
// both are enabled.
void cCommandState::EnableFolderCommands(bool flag, bool is_root) {
  SetEnabled(C::kFolderRename, flag && !is_root);
  SetEnabled(C::kFolderDelete, flag && !is_root);
}

// With flag true and is_default true, Rename, Delete and the password commands are disabled while
// Empty and Compress are enabled.
void cCommandState::EnableMailboxCommands(bool flag, bool is_default) {
  for (C c : {C::kMailboxRename, C::kMailboxDelete, C::kMailboxProtect, C::kMailboxUnprotect})
    SetEnabled(c, flag && !is_default);
  SetEnabled(C::kMailboxEmpty, flag);
  SetEnabled(C::kMailboxCompress, flag);
}

void cCommandState::EnableMessageCommands(bool flag) {
  for (C c : MessageCommands()) SetEnabled(c, flag);
}

// The checks run in a fixed order, and the first match wins: the editor, then Escape, then keys
// that need a selected message, then global Ctrl keys, then Ctrl+Shift+Down, then Enter in
// contacts. Ctrl+B, Ctrl+F, Ctrl+K, Ctrl+P, Ctrl+Q, Ctrl+R, Ctrl+S and Ctrl+W only act while a
// message is selected; without one they reach the global switch and return none.
cKeyAction DecideKeyAction(const cKeyPress& key, const cKeyContext& ctx) {
  // Kind kNone: the key goes on to the focused control.
  cKeyAction none;
  // An in-place editor owns its keys: Delete, Ctrl+A, Enter and the rest
  // edit the name being typed and never reach the messages.
  if (ctx.editor_active) return none;
  auto cmd = [](C c) { return cKeyAction{cKeyAction::kCommand, c}; };
  const bool list_or_view = ctx.focus == TKeyFocus::kList || ctx.focus == TKeyFocus::kView;
  const bool plain = !key.ctrl && !key.alt && !key.shift;

  // Leaving the full-screen viewer works whatever is selected, so that a
  // viewer whose message went away can still be closed.
  if (key.code == TKeyCode::kEscape && plain && ctx.full_screen_shown)
    return {cKeyAction::kLeaveFullScreen, C::kNone};

  // A break inside this block lets the key fall through to the global rules below.
  if (ctx.message_selected) {
    switch (key.code) {
      case TKeyCode::kSpace:
        // Space without modifiers in the list or view pages the view; otherwise it reaches no
        // later rule and goes to the control.
        if (plain && list_or_view) return {cKeyAction::kPageDownView, C::kNone};
        break;
      case TKeyCode::kEnter:
        // Alt+Enter, with or without Shift, opens properties. Ctrl+Alt+Enter falls into the F11
        // rule, where plain is false, and ends as none.
        if (key.alt && !key.ctrl) return cmd(C::kProperties);
        [[fallthrough]];
      case TKeyCode::kF11:
        // Plain Enter or F11 in the list or view opens full screen only while it is not already
        // shown. With contacts focused, Enter breaks out and can reach the send-mail rule at the
        // end.
        if (plain && list_or_view && !ctx.full_screen_shown)
          return {cKeyAction::kShowFullScreen, C::kNone};
        break;
      case TKeyCode::kDelete:
        // Delete needs no modifier or focus check, so Shift+Delete also deletes the selected
        // messages.
        return cmd(C::kDeleteMessage);
      case TKeyCode::kLetter:
        // Ctrl letters not matched here, such as 'N', break out to the global switch below.
        if (key.ctrl && !key.alt && !key.shift) {
          switch (key.letter) {
            case 'B':
              return cmd(C::kAddSender);
            case 'F':
              return cmd(C::kForward);
            case 'K':
              return cmd(C::kCreateIncomingRule);
            case 'P':
              return cmd(C::kPrint);
            case 'Q':
              return cmd(C::kReplyQuoted);
            case 'R':
              return cmd(C::kReplyAuthor);
            case 'S':
              return cmd(C::kEditAsNew);
            case 'W':
              return cmd(C::kWorkOffline);
            default:
              break;
          }
        }
        if (key.alt && !key.ctrl && !key.shift) {
          if (key.letter == 'R') return cmd(C::kMarkRead);
          if (key.letter == 'U') return cmd(C::kMarkUnread);
        }
        break;
      default:
        break;
    }
  }

  // Ctrl+Shift accepts only F. Any other Ctrl+Shift letter returns none here, since no later rule
  // handles letters.
  if (key.code == TKeyCode::kLetter && key.ctrl && !key.alt) {
    if (key.shift) {
      if (key.letter == 'F') return cmd(C::kFindMessage);
      return none;
    }
    switch (key.letter) {
      case 'A':
        // Ctrl+A selects within the focused pane. With the tree or another control focused it
        // returns none, so the control handles it.
        if (ctx.focus == TKeyFocus::kList) return {cKeyAction::kSelectAllList, C::kNone};
        if (ctx.focus == TKeyFocus::kView) return {cKeyAction::kSelectAllView, C::kNone};
        if (ctx.focus == TKeyFocus::kContacts) return {cKeyAction::kSelectAllContacts, C::kNone};
        return none;
      case 'C':
        // Ctrl+C is taken over only in the message view; elsewhere it is left to the control.
        if (ctx.focus == TKeyFocus::kView) return {cKeyAction::kCopyView, C::kNone};
        return none;
      case 'E':
        return cmd(C::kSendUnsent);
      case 'G':
        return cmd(C::kOpenAttachmentsFolder);
      case 'L':
        return cmd(C::kAccounts);
      case 'M':
        return cmd(C::kCheckMail);
      case 'N':
        return cmd(C::kNewMessage);
      case 'O':
        return cmd(C::kOptions);
      case 'V':
        return cmd(C::kPreviewMail);
      default:
        return none;
    }
  }
  if (key.code == TKeyCode::kDown && key.ctrl && key.shift && !key.alt)
    return cmd(C::kMinimizeToTray);
  // Plain Enter sends mail only with the contacts focused and a contact selected.
  if (key.code == TKeyCode::kEnter && plain && ctx.focus == TKeyFocus::kContacts &&
      ctx.contact_selected)
    return cmd(C::kSendMailToContacts);
  return none;
}

// Each single '&' is dropped and each "&&" becomes one '&'. "Reply &quoted" gives "Reply quoted",
// and "A&&B" gives "A&B".
std::string StripAccelerator(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      // The bounds test keeps a trailing lone '&' from reading past the end; that '&' is dropped.
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

}  // namespace rp
