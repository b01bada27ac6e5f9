// The main window's logic: its state, creation and closing steps, the
// folder tree selection, the message list selection, the folder and
// mailbox commands, the View commands, drag and drop rules, the key rules,
// and what the window shows and remembers of itself (fonts, sizes, column
// layout, context menus). It makes the run's mail subsystems (cMailCore:
// folder tree, rules, access layer, sessions) when it is created, as their
// view and host, and keeps them, with the unread tracking, for the whole run.
//
// The window binding implements IMainWindowView and forwards the user's
// actions here; it reads no settings and decides nothing itself.
// Everything runs on the user-interface thread; operations of the access
// layer may let events run, so every entry point checks the state it
// relies on again (ListUpdating, Closing).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "addressbook/unitContactPane.h"
#include "core/unitMailCore.h"
#include "mainwindow/unitMainCommands.h"
#include "mainwindow/unitMainLayout.h"
#include "mainwindow/unitMessageList.h"
#include "mainwindow/unitToolbarMenus.h"
#include "mainwindow/unitWindowListSupport.h"
#include "platform/Env.h"
#include "platform/EventPump.h"
#include "rules/unitIncomingRulesSupport.h"
#include "rules/unitOutgoingRulesSupport.h"
#include "shell/unitDialogs.h"
#include "shell/unitOptions.h"
#include "shell/unitParamStrSupport.h"
#include "shell/unitUtils.h"
#include "store/unitFoldersSupport.h"
#include "store/unitQDBDataModule.h"
#include "store/unitTreeViewItemBolder.h"
#include "transport/unitLoggingSupport.h"
#include "transport/unitMailSessions.h"
#include "transport/unitSessionHost.h"

namespace rp {

enum class TMainControl { kToolbar, kContactPane, kSummaryPanel, kStatusBar };
enum class TNamePrompt { kNewFolder, kNewMailbox, kProtectFolder };
// Where a right click opens a context menu that depends on the selection.
enum class TPopupPlace { kFolderTree, kMessageList, kContactPane };

inline constexpr const char* kMainCaption = "Orwick Raven Post";
// The maker's web pages that the Help menu opens.
inline constexpr const char* kHomePageAddress = "https://ravenpost.orwick.example/";
inline constexpr const char* kUpdatesAddress = "https://ravenpost.orwick.example/updates";
inline constexpr const char* kTechSupportAddress = "https://ravenpost.orwick.example/support";

// Status bar panels.
enum : int { kPanelFetch = 0, kPanelSend = 1, kPanelOnline = 2, kPanelCount = 3 };

// A font as the window applies it: the desktop's own font, or the family
// and style the user chose.
struct cFontLook {
  bool Desktop = true;  // the desktop's font; the fields below are unused
  std::string Family;
  int PointSize = 0;  // 0: the family's default size
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
};

struct cRgb {
  int Red = 0, Green = 0, Blue = 0;
};

// How the window looks, from the options file.
struct cMainAppearance {
  cFontLook ListFont;     // folder tree, contact pane, menu bar, attachments, message list
  cFontLook PreviewFont;  // message view
  std::optional<cRgb> PreviewColor;  // nullopt: the desktop's text colour
  bool TrayIcon = true;              // show the tray icon
};

// The designed default "MS Sans Serif" 8 (plain) stands for the desktop's
// font; any other family is used as it is (the toolkit falls back to a
// similar font when the family is not installed).
cFontLook FontLookFrom(const cFontSetting& f);
// A colour setting (red in the low byte, then green, then blue); 0, the
// designed black, stands for the desktop's text colour.
std::optional<cRgb> ColorFrom(int color);

// The longest mailbox password; longer input is cut to it.
inline constexpr size_t kMaxMailboxPasswordLength = 255;
void CutMailboxPassword(std::string& password);

// What the "Message properties window" shows of a message.
struct cMessageProperties {
  std::string From, SendTo, Subject, Date, Account;
  std::vector<std::string> Headers;
};

// A window size remembered in the options file; 0 leaves the designed one.
struct cWindowSize {
  int Width = 0;
  int Height = 0;
};

class IMainWindowView {
 public:
  virtual ~IMainWindowView() = default;
  // Folder tree: read the whole tree anew from Tree(); one node's caption or
  // bold state changed; show node as the selected one (without reporting a
  // selection change back); scroll node into view; start editing a caption.
  virtual void TreeRebuilt() = 0;
  virtual void TreeNodeChanged(cMailNode* node) = 0;
  virtual void ShowTreeSelection(cMailNode* node) = 0;
  virtual void MakeNodeVisible(cMailNode* node) = 0;
  virtual void EditNodeCaption(cMailNode* node) = 0;
  // Message list selection: keys of the selected rows from top to bottom;
  // selecting a row (selected, focused, current) reports the change back
  // through OnListSelectionChanged.
  virtual std::vector<std::string> SelectedKeys() const = 0;
  // The key of the focused row when it is selected, else empty.
  virtual std::string CurrentKey() const = 0;
  virtual void SelectRow(int row) = 0;
  // Selects the rows of keys again after the rows moved (a sort), without
  // reporting a change; current gets the focus.
  virtual void RestoreSelection(const std::vector<std::string>& keys,
                                const std::string& current) = 0;
  // Message view.
  // Addresses come in the form a reader sees (AddressListForDisplay).
  virtual void ShowMessageHeader(const std::string& subject, const std::string& from,
                                 const std::string& send_to, const std::string& date) = 0;
  // The Cc line of the summary panel: shown with the recipients, hidden
  // when cc is empty.
  virtual void ShowMessageCc(const std::string& /*cc*/) {}
  virtual void ShowMessageBody(const std::vector<std::string>& lines, bool html) = 0;
  virtual void ShowAttachments(const std::vector<std::string>& paths) = 0;
  virtual void HideAttachments() = 0;
  virtual void ClearMessageView() = 0;
  // Window.
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void CommandsChanged() = 0;
  virtual void SetControlVisible(TMainControl control, bool visible) = 0;
  virtual void SetStatusText(int panel, const std::string& text) = 0;
  virtual void SetOfflineImage(bool offline) = 0;
  virtual void ResetTrayIcon(const std::string& hint) = 0;
  // One-line prompts; false when cancelled.
  virtual bool AskName(TNamePrompt prompt, std::string& text) = 0;
  virtual bool AskMailboxPassword(const std::string& caption, std::string& password) = 0;
  // The "Empty Trash" question window, default_button being the one that
  // Enter presses.
  virtual cEmptyTrashAnswer AskEmptyTrash(MsgResult default_button) = 0;
  // The mail sessions' windows and questions. A view without windows keeps
  // these defaults: the sessions then run in the background.
  virtual std::unique_ptr<IGetMailView> CreateGetMailView(ISessionWindowEvents&) { return nullptr; }
  virtual std::unique_ptr<ISendMailView> CreateSendMailView(ISessionWindowEvents&) {
    return nullptr;
  }
  virtual void SetTrayImage(TTrayState, const std::string&) {}
  virtual bool AskPOP3Password(const std::string&, std::string&) { return false; }
  virtual bool AskRefusedPOP3Password(const std::string&, const std::string&, std::string&, bool&) {
    return false;
  }
  virtual bool AskTrustCertificate(const cCertificatePrompt&) { return false; }
  virtual void OpenNewAccountWindowLater() {}
  // Hides the window to the tray when the tray icon is shown, else
  // minimises it.
  virtual void MinimizeToTray() {}
  // The window list changed (entries or the button's state).
  virtual void WindowListChanged() {}
  // Shows or removes the tray icon (the options window changed it).
  virtual void ShowTrayIcon(bool) {}
  // The attachments pane: the path of the selected row, or empty.
  virtual std::string SelectedAttachment() const { return {}; }
  // Save dialogs; false when cancelled. AskSaveFile proposes name and
  // answers the chosen path (the dialog asks before replacing a file);
  // AskSaveFolder answers a folder.
  virtual bool AskSaveFile(const std::string& name, std::string& path) {
    (void)name;
    (void)path;
    return false;
  }
  virtual bool AskSaveFolder(std::string& folder) {
    (void)folder;
    return false;
  }
  // The contact pane: show these names, in order; the names of the selected
  // rows from top to bottom.
  virtual void ShowContacts(const std::vector<std::string>& names) { (void)names; }
  virtual std::vector<std::string> SelectedContacts() const { return {}; }
  // "&Save message as...": the save dialog for a text file (its name box
  // empty, asking before replacing a file); false when cancelled.
  virtual bool AskSaveMessageText(std::string& path) {
    (void)path;
    return false;
  }
  // The folder chooser of "&Copy message to..." and "&Move message to...":
  // the mailbox node picked in the tree, or nullptr when cancelled.
  virtual cMailNode* ChooseMailbox(const std::string& caption) {
    (void)caption;
    return nullptr;
  }
  // The "Message properties window", modal; size comes in as remembered
  // and goes back as the window was left.
  virtual void ShowMessageProperties(const cMessageProperties& props, cWindowSize& size) {
    (void)props;
    (void)size;
  }
  // Prints the message on screen: an HTML message as the view shows it,
  // any other as the given lines in the view's font.
  virtual void PrintMessage(const std::vector<std::string>& lines, bool html) {
    (void)lines;
    (void)html;
  }
  // The about window, modal.
  virtual void ShowAbout() {}
  // Shows the window (from the tray too), restored and in front.
  virtual void BringToFront() {}
  // Opens a composer filled from a new-message request.
  virtual void OpenComposer(const CustomDataRecord& request) { (void)request; }
  virtual void ShowFullScreen(bool show) = 0;
  virtual bool FullScreenShown() const = 0;
  virtual void CloseWindow() = 0;
};

class cMainWindowLogic : public IMailboxView, public ISessionHost {
 public:
  // settings, dialogs and view must outlive the object, and so must the
  // services of env (its event pump runs the timers and lets the window
  // paint; its sound player and desktop opener serve the window's sounds and
  // links).
  cMainWindowLogic(cSettingsFiles& settings, IDialogs& dialogs, IMainWindowView& view,
                   const platform::Env& env);
  ~cMainWindowLogic() override;
  cMainWindowLogic(const cMainWindowLogic&) = delete;
  cMainWindowLogic& operator=(const cMainWindowLogic&) = delete;

  // Hooks that later parts of the program fill; each is a plain call of the
  // creation steps and does nothing while empty.
  std::function<void()> FillContactPane;                                     // step 12
  std::function<void()> CheckMailOnStartup;                                  // step 16
  std::function<void()> StartNewMessageTimer;                                // step 17
  std::function<void(bool enabled, int interval_ms)> SetPeriodicFetchTimer;  // step 18

  // Creation steps 5 to 14 and 18, 19 (the binding does the windowing
  // ones: tray icon, fonts, full-screen viewer, sizes, painting, asking
  // Appearance(), RestoreColumns() and RestoreLayout() what to apply).
  void Create();
  // The closing steps after the close request was accepted: bold marks,
  // the open mailbox, "ClosedCorrectly". positions: the nine layout keys
  // as the window stands. Safe to call twice.
  void Close(const cMainPositions& positions);
  // After the options window's OK: the mark-read and periodic-fetch timers
  // and the tray icon follow the options file at once.
  void ApplyOptions();

  // The texts of the crash-recovery question and its outcomes.
  static std::string CrashRecoveryQuestion(const std::string& mailbox_path);

  // --- What the window shows and remembers ---
  // Fonts, colours and the tray icon flag as the options file says now
  // (ApplyFonts reads them again after the options window changed them).
  cMainAppearance Appearance() const;
  // The sizes to apply at start, from the "Positions" keys; a place off
  // every one of screens (their available areas) is dropped.
  cMainLayout RestoreLayout(const std::vector<cScreenRect>& screens = {}) const;
  // The message list's columns from "DA3_Layout.ini"; the saved sort is
  // applied to List() here. The attachment column keeps its designed width
  // (its width comes back 0: leave the column as it is).
  cColumnLayout RestoreColumns();
  // Saves the column layout (with List()'s sort) into "DA3_Layout.ini";
  // a failure is ignored, as the layout is a convenience.
  void SaveColumns(const std::vector<int>& widths, const std::vector<int>& order);
  // Closing as the window measures itself: saves the column layout, then
  // Close() with the positions of PositionsFromGeometry. Safe to call twice.
  void Close(const cMainWindowGeometry& geometry);
  // The account names, in the accounts file's order.
  std::vector<std::string> AccountNames() const;
  // The toolbar's drop-downs: accounts to check for mail, and accounts to
  // open the properties of (the default one marked).
  std::vector<cDropDownItem> CheckMailMenuItems() const;
  std::vector<cDropDownItem> AccountsMenuItems() const;
  // The templates menu of "New message".
  std::vector<cDropDownItem> TemplatesMenuItems() const;
  // Whether the window, just minimised, hides itself so that only the tray
  // icon remains: with "MinToTray" and while the tray icon is shown.
  bool HideWhenMinimised(bool tray_icon_shown) const;
  // Whether the window starts hidden: with "StartInTray" and while the
  // tray icon is shown (else nothing would bring it back).
  bool StartHidden(bool tray_icon_shown) const;
  // The command a double click on a message runs: editing a message of
  // Unsent or Unfinished, replying to any other.
  TMainCmd DoubleClickAction() const;

  // --- Contacts outside the pane ---
  // The tray's contact menu: with "ShowOnlyPeopleInContactPane" set, the
  // pane's names only (PaneOnly); otherwise the main group's contacts and
  // one submenu per contact group, filled by TrayGroupContacts on opening.
  struct cTrayContacts {
    bool PaneOnly = false;
    std::vector<std::string> Names;
    std::vector<std::string> Groups;
  };
  cTrayContacts TrayContacts() const;
  // The contacts of group in file order; nullopt when the group is gone.
  std::optional<std::vector<std::string>> TrayGroupContacts(const std::string& group) const;
  // The message to start for one contact of group ("" the main group);
  // nullopt when the group is gone.
  std::optional<cContactMailRequest> MailRequestForContact(const std::string& group,
                                                           const std::string& name) const;
  // The main group's contact name, for the pane's properties window.
  cContact PaneContact(const std::string& name) const;
  // Stores the edited contact into the main group (an error is shown, not
  // thrown) and refills the pane.
  void SavePaneContact(const cContact& c);
  // The contact groups, sorted, and the signature names, for the contact
  // windows the main window opens.
  std::vector<std::string> ContactGroups() const;
  std::vector<std::string> SignatureNames() const;

  // --- State ---
  bool ListUpdating() const { return list_updating_ > 0; }
  bool Closing() const { return closing_; }
  bool Offline() const { return offline_; }
  // The run's mail subsystems, from Create() on (other windows take their
  // collaborators from it).
  cMailCore& Core() { return *core_; }
  cMailTree& Tree() { return *tree_; }
  cMailNode* SelectedNode() const { return selected_; }
  cMailNode* InboxNode() const { return tree_ ? tree_->InboxNode() : nullptr; }
  cMessageList& List() { return list_; }
  const cCommandState& Commands() const { return commands_; }
  cWindowList& WindowList() { return windows_; }
  TQDBDataModule* DataModule() { return data_; }
  cIncomingRules* IncomingRules() { return core_ ? &core_->IncomingRules() : nullptr; }
  cOutgoingRules* OutgoingRules() { return core_ ? &core_->OutgoingRules() : nullptr; }
  cMailSessions* Sessions() { return sessions_; }
  const std::string& Caption() const { return caption_; }
  const std::string& CountLine() const { return count_line_; }
  const std::string& ShownKey() const { return shown_key_; }
  cSettingsFiles& Settings() { return settings_; }
  // The contact pane's contents and commands.
  cContactPane& ContactPane() { return contact_pane_; }
  // The sender of the selected message (its record without bodies), for
  // "&Add sender to address book"; false when none is selected.
  bool SelectedSender(std::string& name, std::string& address);

  // --- Folder tree ---
  // A selection change asked by the user; false when refused (Closing).
  bool SelectNode(cMailNode* node);
  // The confirmed in-place edit of a node's caption. Answers whether the
  // node now has the new caption.
  bool RenameNode(cMailNode* node, const std::string& new_caption);
  // Whether a node may be edited in place (ordinary mailboxes and folders).
  static bool CanEditNode(const cMailNode* node);
  // The unread count the tree shows beside a mailbox ("Inbox (3)"), or 0
  // for none. Only bold mailboxes show one: the mailbox on screen its
  // listed count, the others a count read from their file in the
  // background (none until it is known, and none for a mailbox that cannot
  // be read without its password). Display only: captions stay as they are.
  int UnreadShown(const cMailNode* node) const;
  // Reads the pending unread counts now (the background timer's work).
  void CountPendingUnread();

  // Dragging a tree node: BeginNodeDrag answers whether node may be
  // dragged (ordinary mailboxes and folders). From then until EndNodeDrag
  // no selection change is accepted, so no mailbox opens (and no password
  // is asked) while the pointer passes over the tree.
  bool BeginNodeDrag(cMailNode* node);
  void EndNodeDrag();
  bool NodeDragging() const { return node_drag_; }

  // Drag and drop: a node over a node, messages over a node.
  bool AcceptNodeDrop(cMailNode* dragged, cMailNode* target) const;
  bool AcceptMessageDrop(cMailNode* target) const;
  void DropNode(cMailNode* dragged, cMailNode* target);
  void DropMessages(cMailNode* target);

  // --- Message list ---
  // The list's selection or current row changed. Ignored while
  // ListUpdating.
  void OnListSelectionChanged();
  void OnHeaderClicked(int column);
  // The mark-read timer fired.
  void OnMarkReadTimer();
  // Moves (or copies) the selected messages into target.
  void MoveMessages(cMailNode* target, bool move);
  void MarkMessages(bool read);
  // Deletes the selected messages: moved into the Trash of the top level,
  // or removed for good when that Trash is the mailbox on screen.
  void DeleteMessages();
  // "&Copy message to..." / "&Move message to...": the chooser, then
  // MoveMessages with the node picked.
  void CopyOrMoveMessageTo(bool move);
  // The selected message as text: "Subject:", "From:", "To:" and "Date:"
  // lines, an empty line and the body (for an HTML message its source), as
  // "&Save message as..." writes it and plain-text printing prints it.
  static std::vector<std::string> MessageTextLines(const cDA3Message& msg, const std::string& date);
  void SaveMessageAs();
  void PrintMessage();
  void ShowMessageProperties();
  void BlockSender();
  // "&System info" of the about window: there is no system information
  // tool to start here, which is said.
  void ShowSystemInfo();

  // --- Commands ---
  // Runs a command when it is enabled; answers whether it ran.
  bool Execute(TMainCmd cmd);
  // The view's own menu: which of its items are enabled.
  void UpdateViewMenu(bool text_selected);
  // The attachments menu: "&Open" only while an attachment is selected.
  void UpdateAttachmentMenu(bool attachment_selected);
  // The context menu a right click at place opens, or nullopt for none: on
  // the tree the selected node's menu (none on the root), on the message
  // list popMsgs while a message is selected, on the contact pane popContact
  // while a contact is selected and popContactPane otherwise.
  std::optional<TPopupMenu> PopupFor(TPopupPlace place, bool contact_selected = false) const;
  // The selected row's key (the first selected row from the top), or empty.
  std::string SelectedKey() const override;
  // Manual word wrapping of the selected message.
  void ManualWordWrapSelected();
  // Empties the Trash of the top level; with ask, the question window runs
  // first while "TrashPrompt" is true.
  void EmptyTrash(bool ask);
  // The attachments pane's commands. OpenAttachment hands the file to
  // OpenFile; a file that is gone, or that OpenFile cannot hand to any
  // program, is said so in a message box. The two Save commands copy the
  // selected file, or every file of the shown message, where the user says.
  void OpenAttachment(const std::string& path);
  void SaveAttachmentAs(const std::string& path);
  void SaveAllAttachments();
  // The desktop reported after the fact that no program opened path.
  void AttachmentNotOpened(const std::string& path);
  // The files of the shown message's attachments pane.
  const std::vector<std::string>& ShownAttachments() const { return attachments_; }

  // Opens text as an address: a link of a message, the selected text, a
  // contact's home page. http, https and ftp go to the browser (the user's
  // own when the options name one); text without a scheme is taken as an
  // http address; a mail link opens a composer of this program. Anything
  // else is refused and the user told. Answers whether it was handed on.
  bool OpenWebAddress(const std::string& text);
  // "&Launch Browser": starts the default web browser without an address.
  void LaunchBrowser();
  // A new-message request of the command line or of a second start: it
  // opens a composer kPendingRequestDelayMs after it is set (after the
  // window's creation for one set before). One waits at a time; a later one
  // replaces it.
  void SetPendingRequest(const CustomDataRecord& request);
  static constexpr int kPendingRequestDelayMs = 500;
  // Starts fetching mail from every account: interactive from the commands
  // (may ask to go online, says when there is no account), quietly at
  // start-up and from the periodic timer (background: no progress window).
  void CheckMail(bool interactive, bool background);
  // Fetches mail from one account, as the user asked.
  void CheckMailAccount(const std::string& account);
  // Hands every message of the top-level Unsent mailbox to the send
  // windows.
  void SendUnsent();
  // "You are working offline now..." ; true when online afterwards.
  bool AskToGoOnline();
  // Offline mode: the flag, its key and the status image.
  void SetOffline(bool offline);

  // Keys: what the window does with a key before the focused control.
  cKeyAction KeyAction(const cKeyPress& key, TKeyFocus focus, bool editor_active,
                       bool contact_selected) const;

  // Web addresses and folders open through this (the desktop opener by
  // default).
  std::function<bool(const std::string&)> OpenUrl;
  // Attachment files open through this: false when no program can open
  // the file (OpenUrl when empty).
  std::function<bool(const std::string&)> OpenFile;

 private:
  // ISessionHost: what the mail sessions report and ask.
  std::unique_ptr<IGetMailView> CreateGetMailView(ISessionWindowEvents& events) override;
  std::unique_ptr<ISendMailView> CreateSendMailView(ISessionWindowEvents& events) override;
  void AddToWindowList(const void* id, const std::string& caption) override;
  void RemoveFromWindowList(const void* id) override;
  void SetStatusPanel(int panel, const std::string& text) override;
  void SetTrayIcon(TTrayState state, const std::string& hint) override;
  void PlayEventSound(const std::string& key) override;
  void NewMailRunStarted() override;
  void MarkMailboxNew(const std::string& path) override;
  void MailboxChanged(const std::string& path) override;
  void RefreshCurrentMailbox() override;
  void NewMailArrived(const cNewMail& mail) override;
  bool SendUnsentMessages() override;
  // The new-mail notification was clicked.
  void ShowMailboxFromNotice(const std::string& path);
  bool IsOffline() override { return offline_; }
  bool AskGoOnline() override { return AskToGoOnline(); }
  void OpenNewAccountWindowLater() override { view_.OpenNewAccountWindowLater(); }
  bool AskPOP3Password(const std::string& account, std::string& password) override {
    return view_.AskPOP3Password(account, password);
  }
  bool AskRefusedPOP3Password(const std::string& account, const std::string& reply,
                              std::string& password, bool& remember) override {
    return view_.AskRefusedPOP3Password(account, reply, password, remember);
  }
  bool AskTrustCertificate(const cCertificatePrompt& cert) override {
    return view_.AskTrustCertificate(cert);
  }
  void StartPeriodicFetch(int interval_ms);
  void ApplyTimerOptions();

  // IMailboxView: the access layer fills the list and the view.
  void SetFromToHeading(const std::string& heading) override;
  void BeginListUpdate() override;
  void EndListUpdate() override;
  void AddMessageRow(const cMessageRow& row) override;
  void UpdateMessageRow(const cMessageRow& row) override;
  void ClearMessageList() override;
  int MessageRowCount() const override;
  void SelectFirstRow() override;
  void SortMessageList() override;
  void ShowMessageHeader(const std::string& subject, const std::string& from,
                         const std::string& send_to, platform::TDateTime date) override;
  void ShowMessageCc(const std::string& cc) override;
  void ShowMessageBody(const std::vector<std::string>& lines, bool html) override;
  void ShowAttachments(const std::vector<std::string>& paths) override;
  void HideAttachments() override;
  void ClearMessageView() override;
  void SetStatusText(const std::string& text) override;
  void ResetTrayIcon(const std::string& hint) override;
  void EnableFolderCommands(bool rename_delete) override;
  void EnableMailboxCommands(bool rename_delete_protect, bool empty_compress) override;
  void EnableMessageCommands(bool enabled) override;

  // Creation: reads the folder tree from disk with its bold marks.
  void BuildTree();
  // Creation, before any mailbox opens: when the last run did not close
  // its window, asks whether to rebuild the mailbox it had open from the
  // work files it left. Yes rebuilds it (its old file kept as a backup
  // beside it); No moves those work files into the kept folder, where no
  // opening merges them and a later "recover" still finds them. Nothing is
  // deleted either way.
  void OfferCrashRecovery();

  // Selection helpers. OpenNode selects a node whatever drag is under way
  // (the logic's own moves of the selection).
  bool OpenNode(cMailNode* node);
  void SelectRoot();
  void OpenMailboxNode(cMailNode* node);
  void ShowFolderNode(cMailNode* node);
  void StopMarkReadTimer();
  void StartMarkReadTimer();
  void CommandsChanged() { view_.CommandsChanged(); }
  void ToggleView(TMainControl control, TMainCmd cmd, const BoolOption& key);
  bool SelectedIsOpenMailbox() const;
  void AfterRowsRemoved(int remembered_row);
  // Shows the HTML version of the message of key in place of its text
  // when "PreferHTML" is set and the message has one.
  void ShowHtmlVersion(const std::string& key);
  void TogglePreferHTML();
  // Copies an attachment file to target; false after saying why not.
  bool CopyAttachment(const std::string& path, const std::string& target);
  // Folder and mailbox commands.
  void CmdNewFolder();
  void CmdNewMailbox();
  void CmdRename(bool folder);
  void CmdDeleteMailbox();
  void CmdDeleteFolder();
  void CmdEmptyMailbox();
  void CmdProtect(bool set);
  void CmdCompress();
  // Shows an error of the store or the file system as a message box.
  void ShowError(const std::exception& e);
  // Unread counts of mailboxes not on screen.
  void NodeChanged(cMailNode* node);
  void ScheduleCount(const std::string& path, int delay_ms);
  void RecountBoldMailboxes();
  void KeepShownCount();

  struct ListUpdateGuard {
    explicit ListUpdateGuard(cMainWindowLogic& l) : l_(l) { ++l_.list_updating_; }
    ~ListUpdateGuard() { --l_.list_updating_; }
    cMainWindowLogic& l_;
  };

  cSettingsFiles& settings_;
  IDialogs& dialogs_;
  IMainWindowView& view_;
  platform::Env env_;
  platform::EventPump* pump_;

  std::unique_ptr<cMailCore> core_;
  // The parts of core_ this window works with most, null until Create().
  cMailTree* tree_ = nullptr;
  TQDBDataModule* data_ = nullptr;
  cMailSessions* sessions_ = nullptr;
  std::unique_ptr<cTreeViewItemBolder> bolder_;
  std::map<const void*, cWindowList::EntryId> session_entries_;
  platform::EventPump::TimerId periodic_timer_ = 0;

  cMessageList list_;
  cCommandState commands_;
  cContactPane contact_pane_;
  cWindowList windows_;

  cMailNode* selected_ = nullptr;
  int list_updating_ = 0;
  bool closing_ = false;
  bool closed_ = false;
  bool offline_ = false;
  std::string caption_;
  std::string count_line_;
  std::string shown_key_;
  // Rows the access layer adds during a full listing, in storage order.
  std::vector<cMessageRow> pending_rows_;
  bool buffering_rows_ = false;

  bool node_drag_ = false;
  std::vector<std::string> attachments_;  // the attachments pane's files
  // Exact unread counts of mailboxes not on screen, by path, and the paths
  // waiting to be counted.
  std::map<std::string, int> counted_;
  std::set<std::string> to_count_;
  platform::EventPump::TimerId count_timer_ = 0;
  void StartRequestTimer();
  std::optional<CustomDataRecord> pending_request_;
  platform::EventPump::TimerId request_timer_ = 0;
  bool created_ = false;

  // The mailbox password prompt was answered (not cancelled) while a
  // mailbox was being opened.
  bool password_typed_ = false;

  // Expires with this object: a notification clicked later does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  bool mark_read_enabled_ = true;
  int mark_read_ms_ = 5000;
  platform::EventPump::TimerId mark_read_timer_ = 0;
};

}  // namespace rp
