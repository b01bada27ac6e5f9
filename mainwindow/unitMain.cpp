/*
 * Drives the main window. cMainWindowLogic owns the mail core (folder tree, access layer and
 * sessions), turns the view's commands into work on them, and takes back what the access layer and
 * the sessions report through callbacks such as AddMessageRow, ShowMessageHeader and
 * MailboxChanged. Create must run first: it builds the core and the tree, offers crash recovery
 * and opens the first node, and it marks the run as unclean until Close marks it clean. Unread
 * counts of mailboxes that are not on screen are gathered through a delayed timer into counted_,
 * while the open mailbox uses its node's Data. List changes the logic makes itself run inside
 * ListUpdateGuard, so the selection events they cause are ignored.
 */
#include "mainwindow/unitMain.h"

#include <algorithm>

#include "addressbook/unitInsertFromAddrBook.h"
#include "mainwindow/unitAttachmentSupport.h"
#include "mainwindow/unitWordWrap.h"
#include "mime/VekMIME.h"
#include "platform/Desktop.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "shell/unitWebAddress.h"
#include "store/QDB.h"
#include "transport/unitAccountsSupport.h"

namespace rp {

namespace {
// Unread counts of mailboxes not on screen are read this long after a
// change, so that a burst of changes (a fetch filing many messages) costs
// one reading; a mailbox a session holds is tried again after the retry
// delay.
constexpr int kCountDelayMs = 400;
// Used only for mailboxes that a session still holds: 2000 ms, five times the first delay, before
// each new try.
constexpr int kCountRetryMs = 2000;
}  // namespace

// A setting with the old default face at 8 points, and neither bold nor italic, keeps a
// default-constructed look. Any other setting gets its own family, size and styles, and a size of
// zero or less is stored as 0.
cFontLook FontLookFrom(const cFontSetting& f) {
  cFontLook look;
  if (f.Name == "MS Sans Serif" && f.Size == 8 && !f.Bold && !f.Italic) return look;
  look.Desktop = false;
  look.Family = f.Name;
  look.PointSize = f.Size > 0 ? f.Size : 0;
  look.Bold = f.Bold;
  look.Italic = f.Italic;
  look.Underline = f.Underline;
  look.StrikeOut = f.StrikeOut;
  return look;
}

// The colour holds red in its low byte, then green, then blue: 0x804020 gives red 0x20, green 0x40
// and blue 0x80. Zero is read as no colour set.
std::optional<cRgb> ColorFrom(int color) {
  if (color == 0) return std::nullopt;
  return cRgb{color & 0xff, (color >> 8) & 0xff, (color >> 16) & 0xff};
}

// Applied both to a password typed at the open prompt and to one set by Protect, so both are cut
// to the same length.
void CutMailboxPassword(std::string& password) {
  if (password.size() > kMaxMailboxPasswordLength) password.resize(kMaxMailboxPasswordLength);
}

// Only the contact pane is built here, and it sends its names to the view through the callback.
// The core, the tree and the timers wait until Create.
cMainWindowLogic::cMainWindowLogic(cSettingsFiles& settings, IDialogs& dialogs,
                                   IMainWindowView& view, const platform::Env& env)
    : settings_(settings),
      dialogs_(dialogs),
      view_(view),
      env_(env),
      pump_(&env.Pump()),
      contact_pane_(settings, dialogs,
                    [this](const std::vector<std::string>& names) { view_.ShowContacts(names); }) {
  // OpenUrl is a public hook that starts out as the desktop opener. OpenAttachment falls back on
  // it when OpenFile is unset, and the attachments-folder command uses it directly.
  OpenUrl = [this](const std::string& url) { return env_.Desktop().Open(url); };
  caption_ = Translate(kMainCaption);
  // The window-list command is enabled whenever the list reports a change, following whether its
  // button may be used.
  windows_.OnChanged = [this] {
    commands_.SetEnabled(TMainCmd::kWindowList, windows_.ButtonEnabled());
    view_.CommandsChanged();
  };
}

// The timers are cancelled first, so no callback that captured this can run once the object is
// gone.
cMainWindowLogic::~cMainWindowLogic() {
  StopMarkReadTimer();
  if (periodic_timer_ && pump_) pump_->Cancel(periodic_timer_);
  if (count_timer_ && pump_) pump_->Cancel(count_timer_);
  if (request_timer_ && pump_) pump_->Cancel(request_timer_);
  // The window this logic reports to is on its way out: the windows of the
  // sessions ending below leave the window list without telling it.
  session_entries_.clear();
  // The bold marks follow the tree; the core's sessions and access layer
  // report to this object: all of them go before it.
  bolder_.reset();
  // The raw pointers into the core are cleared before the core is destroyed, so nothing reaches
  // them while it is torn down.
  sessions_ = nullptr;
  data_ = nullptr;
  tree_ = nullptr;
  core_.reset();
}

void cMainWindowLogic::ShowError(const std::exception& e) {
  dialogs_.MessageBox(Translate("Error"), e.what(), MsgIcon::kError);
}

// ---- Creation and closing -----------------------------------------------

void cMainWindowLogic::Create() {
  // The rules, the folder tree, the access layer (which fills the list and
  // the view through us) and the mail sessions (which report to this
  // window).
  core_ = std::make_unique<cMailCore>(settings_, env_, dialogs_, *this, this);
  // tree_, data_ and sessions_ point into core_ and are valid only as long as it lives.
  tree_ = &core_->Tree();
  data_ = &core_->Data();
  sessions_ = &core_->Sessions();

  // The unread tracking of the tree.
  tree_->OnNodeChanged = [this](cMailNode* n) { NodeChanged(n); };
  tree_->OnMakeVisible = [this](cMailNode* n) { view_.MakeNodeVisible(n); };
  // The bolder keeps the bold marks of the tree in the options file and may use the pump. It
  // learns which mailbox is on screen through the callback below.
  bolder_ = std::make_unique<cTreeViewItemBolder>(*tree_, *settings_.OptionsFile, pump_);
  bolder_->ShownMailboxPath = [this] {
    return data_ ? data_->CurrentMailboxPath() : std::string();
  };

  // Offline mode as the last run left it.
  list_updating_ = 0;
  closing_ = false;
  // SetOffline also writes the option back and updates the offline command and image, so the state
  // and its display start out in step.
  SetOffline(ReadOption(*settings_.OptionsFile, opt::WorkOffline));

  // A cancelled prompt returns false. password_typed_ lets OpenMailboxNode tell a refused typed
  // password apart from a cancelled prompt.
  data_->PasswordPrompt = [this](const std::string& caption, std::string& password) {
    if (!view_.AskMailboxPassword(caption, password)) return false;
    CutMailboxPassword(password);
    password_typed_ = true;
    return true;
  };

  // The tree is built before recovery, because recovery looks up the last open mailbox by its path
  // in it.
  BuildTree();
  // Recovery is offered before any mailbox opens: opening the mailbox
  // would merge the crashed run's work files without asking.
  OfferCrashRecovery();
  // Messages a crashed send had sent are shown where they were filed.
  sessions_->RecoverSendJournals();
  // The Inbox on screen (the root when there is none).
  OpenNode(tree_->InboxNode() ? tree_->InboxNode() : tree_->Root());
  // A FillContactPane hook, when set, takes the place of the pane's own fill.
  if (FillContactPane)
    FillContactPane();
  else
    contact_pane_.Fill();

  // The toolbar follows its key; the other three were shown, so a
  // false key runs its View command once.
  const bool toolbar = ReadOption(*settings_.OptionsFile, opt::ShowToolbar);
  // The toolbar is set directly from its option. The other three controls start shown, so each
  // Execute below toggles a control whose option is false; ToggleView then writes that option
  // back.
  commands_.SetChecked(TMainCmd::kViewToolbar, toolbar);
  view_.SetControlVisible(TMainControl::kToolbar, toolbar);
  if (!ReadOption(*settings_.OptionsFile, opt::ShowContactPane))
    Execute(TMainCmd::kViewContactPane);
  if (!ReadOption(*settings_.OptionsFile, opt::ShowMessageHeaders))
    Execute(TMainCmd::kViewSummaryPanel);
  if (!ReadOption(*settings_.OptionsFile, opt::ShowStatusBar)) Execute(TMainCmd::kViewStatusBar);
  CommandsChanged();

  // Let the window paint before any long work.
  if (pump_) pump_->ProcessPendingEvents();

  // The first fetch, when the options ask for one at start.
  if (ReadOption(*settings_.OptionsFile, opt::CheckForMailOnStartup)) {
    // A CheckMailOnStartup hook, when set, takes the place of the non-interactive foreground
    // fetch.
    if (CheckMailOnStartup)
      CheckMailOnStartup();
    else
      CheckMail(false, false);
  }
  // A new-message request from the command line opens a little later.
  if (StartNewMessageTimer)
    StartNewMessageTimer();
  else
    StartRequestTimer();
  // From here on, SetPendingRequest starts the request timer itself instead of leaving the request
  // for Create.
  created_ = true;

  // Only the check mark is set here. The HTML version is applied each time ShowHtmlVersion reads
  // the option.
  commands_.SetChecked(TMainCmd::kViewPreferHTML,
                       ReadOption(*settings_.OptionsFile, opt::PreferHTML));
  CommandsChanged();

  // The mark-read delay and the periodic fetch.
  ApplyTimerOptions();

  // A run that ends without Close() is seen as a crash next time.
  WriteOption(*settings_.OptionsFile, opt::ClosedCorrectly, false);
}

void cMainWindowLogic::BuildTree() {
  // The tree from disk, with the bold marks of mailboxes holding unread mail.
  try {
    // A failed build is shown, and the view is still rebuilt from whatever the tree holds. After
    // that the bold marks are applied and their counts queued.
    tree_->BuildMailTree();
  } catch (const std::exception& e) {
    ShowError(e);
  }
  view_.TreeRebuilt();
  bolder_->ApplyBoldedFolders();
  RecountBoldMailboxes();
}

// The translated parts are joined with the mailbox path on a line of its own, between carriage
// returns.
std::string cMainWindowLogic::CrashRecoveryQuestion(const std::string& mailbox_path) {
  return Translate(
             "Ravenpost wasn't shutdown properly the last time it was run. The last open "
             "mailbox was: ") +
         "\r" + mailbox_path + "\r" +
         Translate(
             "Changes made prior to the crash were probably not saved. Would you like to "
             "attemp to recover them?") +
         "\r\n" + Translate("A backup copy of it will be created before the operation.");
}

void cMainWindowLogic::OfferCrashRecovery() {
  platform::IniFile& options = *settings_.OptionsFile;
  // The offer is made only after a run that ended without Close writing ClosedCorrectly as true,
  // and only when a mailbox was open at that time.
  if (ReadOption(options, opt::ClosedCorrectly)) return;
  const std::string path = ReadOption(options, opt::LastOpenMailbox);
  if (path.empty()) return;
  // A mailbox deleted or renamed outside the program since: there is
  // nothing to rebuild it into, and its work files stay where they are.
  const cMailNode* node = tree_->FindNodeByPath(path);
  // The node must still be a mailbox: a path that now names a folder is skipped as well.
  if (!node || !node->IsMailbox()) return;

  const std::string caption = Translate("Crash recovery");
  if (dialogs_.MessageBox(caption, CrashRecoveryQuestion(path), MsgIcon::kQuestion,
                          MsgButtons::kYesNo) != MsgResult::kYes) {
    // The mailbox opens as it was last closed; the changes of the crashed
    // run are kept for a later "recover".
    try {
      data_->SetAsideWorkFiles(path);
    } catch (const std::exception& e) {
      ShowError(e);
    }
    return;
  }
  TQDBDataModule::TRecoverResult result;
  std::string backup;
  try {
    // RecoverMailbox sets backup to a non-empty path when it made a copy. An exception leaves the
    // work files and shows only the error.
    result = data_->RecoverMailbox(path, &backup);
  } catch (const std::exception& e) {
    ShowError(e);
    return;
  }
  switch (result) {
    case TQDBDataModule::TRecoverResult::kRecovered:
      // The backup is a mailbox of the same folder: list it now.
      if (!backup.empty()) BuildTree();
      break;
    case TQDBDataModule::TRecoverResult::kNothingToRecover:
      dialogs_.MessageBox(caption,
                          Translate("No unsaved changes of the mailbox ") + path +
                              Translate(" were found. It is left as it was."),
                          MsgIcon::kInformation);
      break;
    case TQDBDataModule::TRecoverResult::kWrongPassword:
      // Nothing moved; the work files stay, and opening the mailbox with
      // its password merges them.
      dialogs_.MessageBox(Translate(kInvalidPasswordCaption), Translate(kInvalidPasswordText),
                          MsgIcon::kWarning);
      break;
  }
}

// closed_ makes any later call do nothing, so the geometry overload and a direct call cannot save
// twice. closing_ also stops timers and commands that are still pending.
void cMainWindowLogic::Close(const cMainPositions& positions) {
  if (closed_) return;
  closed_ = true;
  closing_ = true;
  ++list_updating_;  // from exit on, list changes are not acted on
  StopMarkReadTimer();
  // The Trash is emptied only when the option is set and the tree has a Trash; a failure leaves
  // its messages there.
  if (data_ && tree_ && ReadOption(*settings_.OptionsFile, opt::EmptyTrashOnQuit) &&
      tree_->TrashNode()) {
    try {
      data_->EmptyMailbox(tree_->NodePath(tree_->TrashNode()));
    } catch (const std::exception&) {
      // Exit goes on; the Trash keeps its messages.
    }
  }
  // (The Trash is emptied above without asking, as the option says.)
  if (bolder_) bolder_->SaveBoldedFolders();
  // Each write is caught on its own, so a failed position write still lets ClosedCorrectly be
  // written below.
  try {
    WriteMainPositions(*settings_.OptionsFile, positions);
  } catch (const std::exception&) {
  }
  // The mailbox is closed before ClosedCorrectly becomes true, so a crash during the close is
  // still seen as a crash on the next run.
  if (data_) data_->CloseCurrentMailbox();
  try {
    WriteOption(*settings_.OptionsFile, opt::ClosedCorrectly, true);
  } catch (const std::exception&) {
  }
}

// ---- Appearance and layout ----------------------------------------------

cMainAppearance cMainWindowLogic::Appearance() const {
  // Fonts, colour and tray icon are read from the options file on each call. The tray icon shows
  // unless the option that hides it is set.
  const platform::IniFile& options = *settings_.OptionsFile;
  cMainAppearance a;
  cFontSetting list;
  ReadFontSetting(list, options, opt::MainWindowFont);
  a.ListFont = FontLookFrom(list);
  cFontSetting preview;
  ReadFontSetting(preview, options, opt::MsgPreviewFont);
  a.PreviewFont = FontLookFrom(preview);
  a.PreviewColor = ColorFrom(preview.Color);
  a.TrayIcon = !ReadOption(options, opt::DoNotShowSysTrayIcon);
  return a;
}

cMainLayout cMainWindowLogic::RestoreLayout(const std::vector<cScreenRect>& screens) const {
  return LayoutFromPositions(ReadMainPositions(*settings_.OptionsFile), screens);
}

cColumnLayout cMainWindowLogic::RestoreColumns() {
  const platform::IniFile layout(*settings_.fs, settings_.HomeFile(kLayoutFileName));
  cColumnLayout c = ReadColumnLayout(layout, kMainWndColumnsSection, kMsgColumnCount);
  // The attachment column's width comes back as 0 whatever was saved, when the saved layout has
  // that many columns.
  if (static_cast<size_t>(kColAttach) < c.Widths.size()) c.Widths[kColAttach] = 0;
  // A saved sort column of 0 or more is applied to the list model with its direction; a negative
  // one means no sort.
  if (c.SortColumn >= 0) list_.SortBy(c.SortColumn, c.SortDescending);
  return c;
}

void cMainWindowLogic::SaveColumns(const std::vector<int>& widths, const std::vector<int>& order) {
  try {
    platform::IniFile layout(*settings_.fs, settings_.HomeFile(kLayoutFileName));
    cColumnLayout c;
    c.Widths = widths;
    c.Order = order;
    // The sort is read from the list model, not the view, so the last header click is saved with
    // the widths.
    c.SortColumn = list_.SortColumn();
    c.SortDescending = list_.SortDescending();
    WriteColumnLayout(layout, kMainWndColumnsSection, c);
  } catch (const std::exception&) {
    // The column layout is a convenience; exit goes on.
  }
}

// This overload checks closed_ itself, so the columns are saved only on the first close.
void cMainWindowLogic::Close(const cMainWindowGeometry& geometry) {
  if (closed_) return;
  SaveColumns(geometry.ColumnWidths, geometry.ColumnOrder);
  Close(PositionsFromGeometry(geometry));
}

// Each section of the accounts file is one account name.
std::vector<std::string> cMainWindowLogic::AccountNames() const {
  return settings_.AccountsFile->ReadSections();
}

std::vector<cDropDownItem> cMainWindowLogic::CheckMailMenuItems() const {
  return CheckMailMenu(*settings_.AccountsFile);
}

std::vector<cDropDownItem> cMainWindowLogic::AccountsMenuItems() const {
  return AccountsMenu(*settings_.AccountsFile, GetDefaultAccount(settings_));
}

std::vector<cDropDownItem> cMainWindowLogic::TemplatesMenuItems() const {
  return TemplatesMenu(*settings_.TemplatesFile);
}

cMainWindowLogic::cTrayContacts cMainWindowLogic::TrayContacts() const {
  cTrayContacts out;
  // With the pane-only option, the names come from the contact pane and no groups are given.
  // Otherwise all contacts are listed along with the groups.
  if (ReadOption(*settings_.OptionsFile, opt::ShowOnlyPeopleInContactPane)) {
    out.PaneOnly = true;
    out.Names = contact_pane_.Names();
    return out;
  }
  out.Names = ContactNames(*settings_.ContactsFile);
  out.Groups = settings_.ContactGroups;
  return out;
}

std::optional<std::vector<std::string>> cMainWindowLogic::TrayGroupContacts(
    const std::string& group) const {
  // A group with no file gives nullopt, so a menu item for a group that is gone does nothing.
  if (!GroupExists(settings_, group)) return std::nullopt;
  cGroupFile file(settings_, group);
  return ContactNames(file.File());
}

std::optional<cContactMailRequest> cMainWindowLogic::MailRequestForContact(
    const std::string& group, const std::string& name) const {
  // An empty group name means the main contacts file; any other name means that group's file,
  // which must exist.
  if (group.empty()) return rp::MailRequestForContact(*settings_.ContactsFile, name);
  if (!GroupExists(settings_, group)) return std::nullopt;
  cGroupFile file(settings_, group);
  return rp::MailRequestForContact(file.File(), name);
}

cContact cMainWindowLogic::PaneContact(const std::string& name) const {
  return ReadContact(*settings_.ContactsFile, name);
}

// Only cContactError is caught and shown. The pane is filled again either way, so it shows what
// the file now holds.
void cMainWindowLogic::SavePaneContact(const cContact& c) {
  try {
    UpdateContact(*settings_.ContactsFile, c);
  } catch (const cContactError& err) {
    dialogs_.MessageBox(Translate(kMainCaption), err.what(), MsgIcon::kError);
  }
  contact_pane_.Fill();
}

std::vector<std::string> cMainWindowLogic::ContactGroups() const {
  return SortedGroups(settings_);
}

std::vector<std::string> cMainWindowLogic::SignatureNames() const {
  return settings_.SignaturesFile->ReadSections();
}

TMainCmd cMainWindowLogic::DoubleClickAction() const {
  // Editing in a composer or replying comes with the composer; until then
  // a double click does what its command allows.
  const bool edit =
      selected_ && (selected_->Kind == kNodeUnsent || selected_->Kind == kNodeUnfinished);
  // A message in Unsent or Unfinished opens for editing; any other node, or no selection, replies
  // to the author.
  return edit ? TMainCmd::kEditAsNew : TMainCmd::kReplyAuthor;
}

// ---- Folder tree ----------------------------------------------------------

bool cMainWindowLogic::SelectNode(cMailNode* node) {
  // While a node is dragged the pointer passes over other nodes: none of
  // them is opened.
  if (node_drag_) return false;
  return OpenNode(node);
}

bool cMainWindowLogic::OpenNode(cMailNode* node) {
  // The order matters: the mark-read timer stops, and the mailbox leaving the screen stores its
  // count in counted_, before selected_ and the open mailbox change. The result is false while
  // closing, for null, or for a node not in the tree.
  if (closing_ || !node || !tree_ || !tree_->Contains(node)) return false;
  StopMarkReadTimer();
  KeepShownCount();
  selected_ = node;
  view_.ShowTreeSelection(node);
  if (node->IsMailbox())
    OpenMailboxNode(node);
  else
    ShowFolderNode(node);
  CommandsChanged();
  return true;
}

void cMainWindowLogic::SelectRoot() {
  if (tree_) OpenNode(tree_->Root());
}

// A folder or the root shows no messages: its commands are set, the list and view are emptied and
// the mailbox is closed. LastOpenMailbox is cleared, so a crash while a folder is shown offers no
// recovery.
void cMainWindowLogic::ShowFolderNode(cMailNode* node) {
  caption_ = Translate(kMainCaption);
  view_.SetCaption(caption_);
  data_->MailboxCommands(false, true);
  data_->FolderCommands(true, node->IsRoot());
  data_->MessageCommands(false);
  data_->ClearMessageList();
  data_->ClearMessageView();
  data_->CloseCurrentMailbox();
  SetStatusText("");
  WriteOption(*settings_.OptionsFile, opt::LastOpenMailbox, "");
}

void cMainWindowLogic::OpenMailboxNode(cMailNode* node) {
  const std::string path = tree_->NodePath(node);
  data_->ClearMessageList();
  data_->ClearMessageView();
  data_->MessageCommands(false);
  bool opened = false;
  // Reset before opening, so only a password typed during this open counts.
  password_typed_ = false;
  try {
    opened = data_->OpenCurrentMailbox(path);
  } catch (const std::exception& e) {
    // The pack after opening failed (a read-only file): the mailbox stays
    // open but is not listed.
    ShowError(e);
    // When the open itself failed, the access layer has no mailbox at this path, and the root is
    // selected in its place.
    if (data_->CurrentMailboxPath() != path) {
      SelectRoot();
      return;
    }
    // Otherwise the mailbox is open but not listed: commands, caption and LastOpenMailbox are set
    // as for a normal open.
    data_->MailboxCommands(true, node->IsDefaultMailbox());
    data_->FolderCommands(false, false);
    caption_ = Translate(kMainCaption) + " - [" + node->Caption + "]";
    view_.SetCaption(caption_);
    WriteOption(*settings_.OptionsFile, opt::LastOpenMailbox, path);
    return;
  }
  if (!opened) {
    // A password that was typed and refused is said so (a cancelled prompt
    // needs no message); the root is selected either way, so that the
    // mailbox does not look open over an empty list.
    if (data_->LastOpenWrongPassword() && password_typed_)
      dialogs_.MessageBox(Translate(kInvalidPasswordCaption), Translate(kInvalidPasswordText),
                          MsgIcon::kWarning);
    SelectRoot();
    return;
  }
  data_->MailboxCommands(true, node->IsDefaultMailbox());
  data_->FolderCommands(false, false);
  try {
    // A listing error is shown, and the mailbox stays open with whatever rows were listed.
    data_->ListCurrentMailbox();
  } catch (const std::exception& e) {
    ShowError(e);
  }
  caption_ = Translate(kMainCaption) + " - [" + node->Caption + "]";
  view_.SetCaption(caption_);
  // Recorded so that a crash from here on offers recovery of this mailbox.
  WriteOption(*settings_.OptionsFile, opt::LastOpenMailbox, path);
}

// Only plain mailboxes and folders pass; the other node kinds, the root among them, are never
// renamed or dragged.
bool cMainWindowLogic::CanEditNode(const cMailNode* node) {
  return node && (node->Kind == kNodeMailbox || node->Kind == kNodeFolder);
}

// ---- Unread counts in the tree ----------------------------------------------

int cMainWindowLogic::UnreadShown(const cMailNode* node) const {
  // The result is 0 for a node that is not bold, not in the tree, or not yet counted.
  if (!node || !node->IsBold() || !tree_ || !tree_->Contains(node)) return 0;
  const std::string path = tree_->NodePath(node);
  // The mailbox on screen was counted when it was listed and is kept up
  // to date by every command; the others by their last reading.
  if (data_ && path == data_->CurrentMailboxPath()) return node->Data;
  auto it = counted_.find(path);
  return it == counted_.end() ? 0 : it->second;
}

// A node that loses its bold loses its stored count. A bold mailbox that is not on screen is
// counted again after the delay, and the open one keeps node->Data. The view is told about every
// change, folders included.
void cMainWindowLogic::NodeChanged(cMailNode* node) {
  if (node && node->IsMailbox() && tree_ && data_) {
    const std::string path = tree_->NodePath(node);
    if (!node->IsBold())
      counted_.erase(path);
    else if (path != data_->CurrentMailboxPath())
      ScheduleCount(path, kCountDelayMs);
  }
  view_.TreeNodeChanged(node);
}

// Paths gather in to_count_, and only a call that finds no timer waiting starts one. So a burst
// costs one reading: a first change at 0 ms and others at 100 and 300 ms are all counted at 400
// ms.
void cMainWindowLogic::ScheduleCount(const std::string& path, int delay_ms) {
  if (closing_ || path.empty()) return;
  to_count_.insert(path);
  // Without a pump, the paths only wait in the queue.
  if (count_timer_ || !pump_) return;
  count_timer_ = pump_->SingleShot(delay_ms, [this] {
    count_timer_ = 0;
    CountPendingUnread();
  });
}

// Every bold node in the tree is queued for one batched reading, as after a rebuild, rename or
// move, when paths may have changed.
void cMainWindowLogic::RecountBoldMailboxes() {
  if (!tree_) return;
  for (cMailNode* n : tree_->Nodes())
    if (n->IsBold()) ScheduleCount(tree_->NodePath(n), kCountDelayMs);
}

void cMainWindowLogic::KeepShownCount() {
  // The mailbox leaving the screen keeps its listed count.
  if (!data_ || !tree_ || data_->CurrentMailboxPath().empty()) return;
  // A bold mailbox keeps node->Data as its count, because once it is no longer current UnreadShown
  // reads counted_.
  if (cMailNode* n = tree_->FindNodeByPath(data_->CurrentMailboxPath())) {
    if (n->IsBold())
      counted_[data_->CurrentMailboxPath()] = n->Data;
    else
      counted_.erase(data_->CurrentMailboxPath());
  }
}

void cMainWindowLogic::CountPendingUnread() {
  if (closing_ || !data_ || !tree_) return;
  // The queue is emptied by the swap before counting, so the held paths put back below form a
  // fresh batch.
  std::set<std::string> paths;
  paths.swap(to_count_);
  bool retry = false;
  for (const std::string& path : paths) {
    cMailNode* node = tree_->FindNodeByPath(path);
    if (!node || !node->IsBold() || path == data_->CurrentMailboxPath()) continue;
    if (data_->HeldMailboxes) {
      bool held = false;
      // A path is held when any path the sessions hold is equal to it.
      for (const std::string& h : data_->HeldMailboxes->HeldPaths()) held = held || h == path;
      if (held) {
        // A session is filing into it: counted once the session is done.
        to_count_.insert(path);
        retry = true;
        continue;
      }
    }
    // A negative count means the mailbox could not be read; its old count is dropped, so the tree
    // shows none.
    const int unread = data_->CountUnread(path);
    if (unread < 0)
      counted_.erase(path);
    else
      counted_[path] = unread;
    view_.TreeNodeChanged(node);
  }
  // One retry timer serves all held paths, 2000 ms later, unless a timer is already waiting; a
  // waiting timer will count them too.
  if (retry && pump_ && !count_timer_) {
    count_timer_ = pump_->SingleShot(kCountRetryMs, [this] {
      count_timer_ = 0;
      CountPendingUnread();
    });
  }
}

// ---- Dragging tree nodes -----------------------------------------------------

bool cMainWindowLogic::BeginNodeDrag(cMailNode* node) {
  // Only one drag at a time, and only of a mailbox or folder. node_drag_ keeps SelectNode from
  // opening the nodes the pointer passes over.
  if (closing_ || node_drag_ || !tree_ || !tree_->Contains(node) || !CanEditNode(node))
    return false;
  node_drag_ = true;
  return true;
}

void cMainWindowLogic::EndNodeDrag() {
  // Called when the drag ends, whether or not it was dropped, so that selection works again.
  node_drag_ = false;
}

bool cMainWindowLogic::RenameNode(cMailNode* node, const std::string& new_caption) {
  if (closing_ || !tree_ || !tree_->Contains(node) || !CanEditNode(node)) return false;
  // An empty or unchanged name does nothing and returns false.
  if (new_caption.empty() || new_caption == node->Caption) return false;
  try {
    // A mailbox a running fetch is filing into cannot change its name.
    data_->CheckNotHeld(tree_->NodePath(node));
    if (node->IsFolder()) {
      tree_->RenameFolder(node, new_caption);
    } else if (data_->CurrentMailboxPath() == tree_->NodePath(node)) {
      tree_->CheckMailboxRename(node, new_caption);
      const std::string new_path = tree_->RenamedMailboxPath(node, new_caption);
      data_->RenameCurrentMailbox(new_path);
      node->Caption = new_caption;
      caption_ = Translate(kMainCaption) + " - [" + new_caption + "]";
      view_.SetCaption(caption_);
      WriteOption(*settings_.OptionsFile, opt::LastOpenMailbox, new_path);
    } else {
      tree_->RenameMailbox(node, new_caption);
    }
  } catch (const std::exception& e) {
    // The view is told the node changed, so a caption edited in place goes back to the stored one.
    ShowError(e);
    view_.TreeNodeChanged(node);
    return false;
  }
  // After a rename the tree is sorted and rebuilt, the selection is shown again and the bold
  // mailboxes are counted again, since paths under a renamed folder change.
  tree_->Sort();
  view_.TreeRebuilt();
  if (selected_) view_.ShowTreeSelection(selected_);
  RecountBoldMailboxes();
  return true;
}

namespace {

// Walks up the parents, starting with node itself: the result is true when ancestor is node or any
// node above it.
bool IsInside(const cMailNode* node, const cMailNode* ancestor) {
  for (const cMailNode* p = node; p; p = p->Parent)
    if (p == ancestor) return true;
  return false;
}

}  // namespace

bool cMainWindowLogic::AcceptNodeDrop(cMailNode* dragged, cMailNode* target) const {
  if (closing_ || !tree_ || !dragged || !target || dragged == target) return false;
  if (!tree_->Contains(dragged) || !tree_->Contains(target)) return false;
  // The root and the default mailboxes stay where they are.
  if (!(dragged->Kind == kNodeMailbox || dragged->Kind == kNodeFolder)) return false;
  // FolderOf(target) is where the node would go. A drop that leaves the node in the folder it
  // already lies in is refused.
  cMailNode* dest = cMailTree::FolderOf(target);
  if (dest == cMailTree::FolderOf(dragged) || dest == dragged->Parent) return false;
  // A folder cannot go into itself or one of its subfolders.
  if (dragged->IsFolder() && IsInside(dest, dragged)) return false;
  return true;
}

// A message drop needs an open mailbox, and a mailbox node other than that one as the target.
bool cMainWindowLogic::AcceptMessageDrop(cMailNode* target) const {
  if (closing_ || !tree_ || !data_ || !target || !tree_->Contains(target)) return false;
  if (!target->IsMailbox()) return false;
  if (data_->CurrentMailboxPath().empty()) return false;
  return tree_->NodePath(target) != data_->CurrentMailboxPath();
}

void cMainWindowLogic::DropNode(cMailNode* dragged, cMailNode* target) {
  if (!AcceptNodeDrop(dragged, target)) return;
  try {
    // A node whose path a session holds is not moved, and nothing is closed.
    data_->CheckNotHeld(tree_->NodePath(dragged));
  } catch (const std::exception& e) {
    ShowError(e);
    return;
  }
  // The open mailbox may be the one that moves, or lie inside a moved
  // folder: it is closed first and the list emptied with it.
  data_->ClearMessageList();
  data_->ClearMessageView();
  data_->CloseCurrentMailbox();
  cMailNode* moved = nullptr;
  try {
    // MoveTreeNode returns the node at its new place; after an exception, moved stays null.
    moved = tree_->MoveTreeNode(dragged, target);
  } catch (const std::exception& e) {
    ShowError(e);
  }
  view_.TreeRebuilt();
  // Select the moved node so that the list and the view show what is open;
  // after a refused move, the node that was selected is opened again.
  cMailNode* select = moved ? moved : (tree_->Contains(selected_) ? selected_ : tree_->Root());
  selected_ = nullptr;
  OpenNode(select);
  RecountBoldMailboxes();
}

void cMainWindowLogic::DropMessages(cMailNode* target) {
  if (!AcceptMessageDrop(target)) return;
  MoveMessages(target, true);
}

// ---- Message list ----------------------------------------------------------

std::string cMainWindowLogic::SelectedKey() const {
  // The focused row comes first; without one, the first selected key; with nothing selected, an
  // empty key.
  std::string key = view_.CurrentKey();
  if (!key.empty()) return key;
  auto keys = view_.SelectedKeys();
  return keys.empty() ? std::string() : keys.front();
}

void cMainWindowLogic::OnListSelectionChanged() {
  // Selection events caused by the logic's own list changes (ListUpdating) are ignored.
  if (ListUpdating() || closing_ || !data_) return;
  StopMarkReadTimer();
  const auto keys = view_.SelectedKeys();
  if (keys.empty()) {
    data_->ClearMessageView();
    data_->MessageCommands(false);
    return;
  }
  // A selection with no focused row changes nothing. The message already shown, whose key
  // ShowMessageHeader recorded in shown_key_, is not shown again.
  const std::string current = view_.CurrentKey();
  if (current.empty()) return;
  if (current != shown_key_) {
    data_->DisplayMessage(current);
    // DisplayMessage shows the stored text first; ShowHtmlVersion may then put the HTML file in
    // its place.
    ShowHtmlVersion(current);
  }
  data_->MessageCommands(true);
  // Every selection change starts the mark-read delay again, so only a message left selected for
  // the whole delay is marked.
  StartMarkReadTimer();
}

// The sort moves rows, which would fire selection events; the guard hides them, and the selection
// is put back by key.
void cMainWindowLogic::OnHeaderClicked(int column) {
  const auto keys = view_.SelectedKeys();
  const std::string current = view_.CurrentKey();
  {
    ListUpdateGuard guard(*this);
    list_.ClickHeader(column);
    view_.RestoreSelection(keys, current);
  }
}

void cMainWindowLogic::StopMarkReadTimer() {
  if (mark_read_timer_ && pump_) pump_->Cancel(mark_read_timer_);
  mark_read_timer_ = 0;
}

void cMainWindowLogic::StartMarkReadTimer() {
  StopMarkReadTimer();
  // With mark-read off the timer stays stopped. With the option at 0 seconds it is started with 0
  // ms.
  if (!mark_read_enabled_ || !pump_) return;
  mark_read_timer_ = pump_->SingleShot(mark_read_ms_, [this] {
    mark_read_timer_ = 0;
    OnMarkReadTimer();
  });
}

void cMainWindowLogic::OnMarkReadTimer() {
  StopMarkReadTimer();
  if (closing_ || ListUpdating()) return;
  const auto keys = view_.SelectedKeys();
  // Only a single selected message whose row is still unread is marked.
  if (keys.size() != 1) return;
  const int row = list_.FindKey(keys.front());
  if (row < 0 || !RowUnread(list_.Row(row))) return;
  MarkMessages(true);
}

void cMainWindowLogic::MarkMessages(bool read) {
  if (!data_ || data_->CurrentMailboxPath().empty()) return;
  const auto selected = view_.SelectedKeys();
  std::vector<std::string> candidates;
  // A single selected message is rewritten whatever its state. With several, only those whose
  // state changes are taken: marking read takes the unread rows, and marking unread the read ones.
  if (selected.size() < 2) {
    candidates = selected;
  } else {
    for (const auto& k : selected) {
      const int row = list_.FindKey(k);
      if (row >= 0 && RowUnread(list_.Row(row)) == read) candidates.push_back(k);
    }
  }
  int changed = 0;
  {
    ListUpdateGuard guard(*this);
    for (const auto& key : candidates) {
      const int row = list_.FindKey(key);
      if (row < 0) continue;
      const bool was_unread = RowUnread(list_.Row(row));
      cDA3Message msg;
      try {
        if (!data_->LoadMessage(key, "", msg, true)) continue;
        msg.Read = read;
        data_->RewriteMessage(msg, key);
      } catch (const std::exception& e) {
        ShowError(e);
        // The first error stops the loop; messages already rewritten keep their mark and are
        // flushed below.
        break;
      }
      // The icon follows the new state: the HTML or plain icon when read, the unread icon
      // otherwise.
      list_.SetIcon(key, read ? (msg.IsHTML ? kIconHtml : kIconPlain) : kIconUnread);
      // Only real changes count: an unread message marked read, or a read one marked unread.
      if (was_unread == read) ++changed;
    }
    // The marks are on disk once the command has finished: a crash right
    // after keeps them (one flush for the whole selection).
    if (changed) {
      try {
        data_->FlushCurrentMailbox();
      } catch (const std::exception& e) {
        ShowError(e);
      }
    }
  }
  StopMarkReadTimer();
  // The selected node's unread count moves by the change: three messages marked read take 3 from
  // it.
  if (changed && selected_) AddUnread(*tree_, selected_, read ? -changed : changed);
  data_->ShowMailboxCounts();
}

void cMainWindowLogic::MoveMessages(cMailNode* target, bool move) {
  if (closing_ || !data_ || !target || !tree_->Contains(target) || !target->IsMailbox()) return;
  const std::string source = data_->CurrentMailboxPath();
  const std::string target_path = tree_->NodePath(target);
  if (source.empty() || source == target_path) return;
  const auto keys = view_.SelectedKeys();
  if (keys.empty()) return;
  // The first selected row's index is kept so that a nearby row can be selected once rows are
  // removed.
  const int remembered = list_.FindKey(keys.front());
  {
    ListUpdateGuard guard(*this);
    std::vector<std::string> result;
    bool failed = false;
    try {
      // result has one entry per key. After a move, a non-empty entry marks a message that left
      // the source.
      result = data_->TransferMessages(source, keys, move, target_path);
    } catch (const EQDBInvalidPW&) {
      return;  // the access layer has said so; nothing moved
    } catch (const std::exception& e) {
      ShowError(e);
      // A failed copy leaves the list as it was; a failed move goes on to match the rows to what
      // the mailbox still holds.
      if (!move) return;
      failed = true;
    }
    if (move) {
      // After a failure part way, the rows follow what the mailbox still
      // holds: a message that left it must not stay listed.
      std::set<std::string> left;
      if (failed) {
        std::vector<std::string> held;
        try {
          if (TQDB* engine = data_->CurrentEngine()) engine->GetKeys(held);
        } catch (const std::exception&) {
          // When even the remaining keys cannot be read, the rows are left untouched.
          return;
        }
        left.insert(held.begin(), held.end());
      }
      std::vector<std::string> gone;
      int unread_gone = 0;
      for (size_t i = 0; i < keys.size(); ++i) {
        // After a failure, a key still in the mailbox keeps its row; otherwise an empty entry
        // means the message stayed. For example, keys a, b and c with results x, empty and y
        // remove the rows of a and c.
        if (failed ? left.count(keys[i]) > 0 : result[i].empty()) continue;
        const int row = list_.FindKey(keys[i]);
        if (row >= 0 && RowUnread(list_.Row(row))) ++unread_gone;
        gone.push_back(keys[i]);
      }
      list_.Remove(gone);
      if (unread_gone && selected_) AddUnread(*tree_, selected_, -unread_gone);
    }
    data_->ShowMailboxCounts();
  }
  // The target's unread count is read again after the usual delay, for a copy as well as a move.
  ScheduleCount(target_path, kCountDelayMs);
  // Only a move removes rows and so needs a new selection.
  if (move) AfterRowsRemoved(remembered);
}

// Both options count only while the tray icon is shown; without the icon they have no effect.
bool cMainWindowLogic::HideWhenMinimised(bool tray_icon_shown) const {
  return tray_icon_shown && ReadOption(*settings_.OptionsFile, opt::MinToTray);
}

bool cMainWindowLogic::StartHidden(bool tray_icon_shown) const {
  return tray_icon_shown && ReadOption(*settings_.OptionsFile, opt::StartInTray);
}

void cMainWindowLogic::DeleteMessages() {
  if (closing_ || !data_ || !tree_) return;
  const std::string source = data_->CurrentMailboxPath();
  cMailNode* trash = tree_->TrashNode();
  if (source.empty() || !trash) return;
  const auto keys = view_.SelectedKeys();
  if (keys.empty()) return;
  if (source != tree_->NodePath(trash)) {
    // Into the Trash, through the same transfer as a move: the Trash is
    // written before any message leaves this mailbox.
    MoveMessages(trash, true);
    return;
  }
  // In the Trash itself: gone for good.
  const int remembered = list_.FindKey(keys.front());
  {
    ListUpdateGuard guard(*this);
    std::vector<std::string> gone;
    int unread_gone = 0;
    for (const auto& key : keys) {
      const int row = list_.FindKey(key);
      if (row < 0) continue;
      const bool unread = RowUnread(list_.Row(row));
      // Each message is deleted on its own. The first error stops the loop, and the messages
      // already deleted still leave the list.
      try {
        data_->DeleteMessage(key);
      } catch (const std::exception& e) {
        ShowError(e);
        break;
      }
      if (unread) ++unread_gone;
      gone.push_back(key);
    }
    list_.Remove(gone);
    if (unread_gone && selected_) AddUnread(*tree_, selected_, -unread_gone);
    data_->ShowMailboxCounts();
  }
  AfterRowsRemoved(remembered);
}

// The message is moved or copied to the node the view returns, which must be a mailbox still in
// the tree.
void cMainWindowLogic::CopyOrMoveMessageTo(bool move) {
  if (closing_ || SelectedKey().empty()) return;
  cMailNode* target =
      view_.ChooseMailbox(move ? Translate("Move message") : Translate("Copy message"));
  // The node itself is taken, never one found again by its name: two
  // mailboxes may share a name at the same depth.
  if (!target || !tree_->Contains(target) || !target->IsMailbox()) return;
  MoveMessages(target, move);
}

// Four headers with tab-aligned labels, a blank line, then the body lines as stored.
std::vector<std::string> cMainWindowLogic::MessageTextLines(const cDA3Message& msg,
                                                            const std::string& date) {
  std::vector<std::string> lines = {"Subject:\t" + msg.Subject, "From:   \t" + msg.From,
                                    "To:     \t" + msg.SendTo, "Date:   \t" + date, ""};
  lines.insert(lines.end(), msg.Body.begin(), msg.Body.end());
  return lines;
}

void cMainWindowLogic::SaveMessageAs() {
  const std::string key = SelectedKey();
  if (closing_ || key.empty() || !data_) return;
  cDA3Message msg;
  try {
    if (!data_->LoadMessage(key, "", msg, true)) return;
  } catch (const std::exception& e) {
    ShowError(e);
    return;
  }
  std::string path;
  if (!view_.AskSaveMessageText(path) || path.empty()) return;
  std::string text;
  // Every line ends with CRLF, the last one included.
  for (const auto& line : MessageTextLines(msg, list_.FormatDate(msg.Date))) text += line + "\r\n";
  try {
    platform::AtomicWriteFile(*settings_.fs, path, text);
  } catch (const std::exception&) {
    dialogs_.MessageBox(Translate("Error"),
                        Translate("An error has occured while saving") + ":\r" + path,
                        MsgIcon::kError);
  }
}

void cMainWindowLogic::PrintMessage() {
  const std::string key = SelectedKey();
  if (closing_ || key.empty() || !data_) return;
  cDA3Message msg;
  try {
    if (!data_->LoadMessage(key, "", msg, true)) return;
  } catch (const std::exception& e) {
    ShowError(e);
    return;
  }
  // An HTML message is printed by the view from what it shows, so no lines are passed.
  if (msg.IsHTML) {
    view_.PrintMessage({}, true);
    return;
  }
  view_.PrintMessage(MessageTextLines(msg, list_.FormatDate(msg.Date)), false);
}

void cMainWindowLogic::ShowMessageProperties() {
  const std::string key = SelectedKey();
  if (closing_ || key.empty() || !data_) return;
  cDA3Message msg;
  try {
    if (!data_->LoadMessage(key, "", msg, true)) return;
  } catch (const std::exception& e) {
    ShowError(e);
    return;
  }
  cMessageProperties props;
  props.From = msg.From;
  props.SendTo = msg.SendTo;
  props.Subject = msg.Subject;
  props.Date = list_.FormatDate(msg.Date);
  props.Account = msg.Account;
  props.Headers = msg.Headers;
  platform::IniFile& options = *settings_.OptionsFile;
  const char* kSection = "MsgPropsWindow";
  // The window never shrinks below its designed size.
  cWindowSize size;
  // 409 by 423 is both the default and the smallest size. The view may change size, and the new
  // size is stored clamped the same way.
  size.Width = std::max(409, options.ReadInteger(kSection, "Width", 409));
  size.Height = std::max(423, options.ReadInteger(kSection, "Height", 423));
  view_.ShowMessageProperties(props, size);
  try {
    options.WriteInteger(kSection, "Height", std::max(423, size.Height));
    options.WriteInteger(kSection, "Width", std::max(409, size.Width));
  } catch (const std::exception&) {
    // The size is a convenience.
  }
}

void cMainWindowLogic::ShowSystemInfo() {
  dialogs_.MessageBox(Translate(kMainCaption),
                      Translate("The Microsoft Information tool is not installed on your "
                                "computer. System info is therefor unavaliable."),
                      MsgIcon::kInformation);
}

void cMainWindowLogic::BlockSender() {
  const std::string key = SelectedKey();
  if (closing_ || key.empty() || !data_ || !core_) return;
  cDA3Message msg;
  try {
    // The rules receive the loaded message itself; a load or rule error is shown.
    if (!data_->LoadMessage(key, "", msg, false)) return;
    core_->IncomingRules().BlockSender(msg);
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

// shown_key_ is cleared so the row selected next is always displayed. For example, with rows 0 to
// 9 and three removed, 7 rows remain; a remembered row 9 is out of range, so the last row, 6, is
// selected.
void cMainWindowLogic::AfterRowsRemoved(int remembered_row) {
  shown_key_.clear();
  if (list_.Count() == 0) {
    data_->ClearMessageView();
    data_->MessageCommands(false);
    CommandsChanged();
    return;
  }
  const int row =
      (remembered_row >= 0 && remembered_row < list_.Count()) ? remembered_row : list_.Count() - 1;
  view_.SelectRow(row);
}

// ---- Commands ----------------------------------------------------------------

bool cMainWindowLogic::Execute(TMainCmd cmd) {
  // A disabled command does nothing and returns false; true means the logic handled the command
  // itself.
  if (closing_ || !commands_.Enabled(cmd)) return false;
  switch (cmd) {
    case TMainCmd::kViewToolbar:
      ToggleView(TMainControl::kToolbar, cmd, opt::ShowToolbar);
      break;
    case TMainCmd::kDeleteContact:
      contact_pane_.Delete(view_.SelectedContacts());
      break;
    case TMainCmd::kSendMailToContacts: {
      // One contact: its own address, signature and account; several: all
      // their addresses with the default signature and account.
      const auto names = view_.SelectedContacts();
      if (names.empty()) break;
      // The pane builds the addresses, signature, account and focus field; they are copied into a
      // request for a new composer.
      const cContactMailRequest r = contact_pane_.MailRequest(names);
      CustomDataRecord request;
      request.MailTo = r.MailTo;
      request.SignatureName = r.SignatureName;
      request.AccountName = r.AccountName;
      request.FocusField = r.FocusField;
      view_.OpenComposer(request);
      break;
    }
    case TMainCmd::kContactHomePage: {
      const auto names = view_.SelectedContacts();
      // The home page opens only when exactly one contact is selected and it has a page.
      if (names.size() == 1) {
        const std::string page = contact_pane_.HomePage(names.front());
        if (!page.empty()) OpenWebAddress(page);
      }
      break;
    }
    case TMainCmd::kViewContactPane:
      ToggleView(TMainControl::kContactPane, cmd, opt::ShowContactPane);
      break;
    case TMainCmd::kViewSummaryPanel:
      ToggleView(TMainControl::kSummaryPanel, cmd, opt::ShowMessageHeaders);
      break;
    case TMainCmd::kViewStatusBar:
      ToggleView(TMainControl::kStatusBar, cmd, opt::ShowStatusBar);
      break;
    case TMainCmd::kViewPreferHTML:
      TogglePreferHTML();
      break;
    case TMainCmd::kOpenAttachment:
      OpenAttachment(view_.SelectedAttachment());
      break;
    case TMainCmd::kSaveAttachmentAs:
      SaveAttachmentAs(view_.SelectedAttachment());
      break;
    case TMainCmd::kSaveAllAttachments:
      SaveAllAttachments();
      break;
    case TMainCmd::kExit:
      view_.CloseWindow();
      break;
    case TMainCmd::kWorkOffline:
      SetOffline(!offline_);
      break;
    case TMainCmd::kFullScreen:
      // Full screen needs a selected message, and returns false when it is already shown.
      if (SelectedKey().empty() || view_.FullScreenShown()) return false;
      view_.ShowFullScreen(true);
      break;
    case TMainCmd::kManualWordWrap:
      ManualWordWrapSelected();
      break;
    case TMainCmd::kOpenAttachmentsFolder:
      if (OpenUrl) OpenUrl(settings_.AttachmentsFolder);
      break;
    case TMainCmd::kLaunchBrowser:
      LaunchBrowser();
      break;
    case TMainCmd::kMarkRead:
      MarkMessages(true);
      break;
    case TMainCmd::kEmptyTrash:
      // The menu's Empty Trash asks first, through ConfirmEmptyTrash with the options file.
      EmptyTrash(true);
      break;
    case TMainCmd::kCheckMail:
      // A fetch started by the user may ask to go online and may ask about a missing account.
      CheckMail(true, false);
      break;
    case TMainCmd::kSendUnsent:
      SendUnsent();
      break;
    case TMainCmd::kMinimizeToTray:
      view_.MinimizeToTray();
      break;
    case TMainCmd::kMarkUnread:
      MarkMessages(false);
      break;
    case TMainCmd::kDeleteMessage:
      DeleteMessages();
      break;
    case TMainCmd::kCopyMessageTo:
      CopyOrMoveMessageTo(false);
      break;
    case TMainCmd::kMoveMessageTo:
      CopyOrMoveMessageTo(true);
      break;
    case TMainCmd::kSaveMessageAs:
      SaveMessageAs();
      break;
    case TMainCmd::kPrint:
      PrintMessage();
      break;
    case TMainCmd::kProperties:
      ShowMessageProperties();
      break;
    case TMainCmd::kBlockSender:
      BlockSender();
      break;
    case TMainCmd::kAbout:
      view_.ShowAbout();
      break;
    case TMainCmd::kVisitHomePage:
      OpenWebAddress(kHomePageAddress);
      break;
    case TMainCmd::kGetNotified:
      OpenWebAddress(kUpdatesAddress);
      break;
    case TMainCmd::kTechSupport:
      OpenWebAddress(kTechSupportAddress);
      break;
    case TMainCmd::kFolderNew:
      CmdNewFolder();
      break;
    case TMainCmd::kMailboxNew:
      CmdNewMailbox();
      break;
    case TMainCmd::kFolderRename:
      CmdRename(true);
      break;
    case TMainCmd::kMailboxRename:
      CmdRename(false);
      break;
    case TMainCmd::kMailboxDelete:
      CmdDeleteMailbox();
      break;
    case TMainCmd::kFolderDelete:
      CmdDeleteFolder();
      break;
    case TMainCmd::kMailboxEmpty:
      CmdEmptyMailbox();
      break;
    case TMainCmd::kMailboxProtect:
      CmdProtect(true);
      break;
    case TMainCmd::kMailboxUnprotect:
      CmdProtect(false);
      break;
    case TMainCmd::kMailboxCompress:
      CmdCompress();
      break;
    default:
      // The view's copy, link and select-all items, "&Open" of the
      // attachments and the window list act on controls: the binding
      // runs them.
      return false;
  }
  return true;
}

// The check mark holds the state: the new state is its opposite, and the view, the option and the
// menus follow it.
void cMainWindowLogic::ToggleView(TMainControl control, TMainCmd cmd, const BoolOption& key) {
  const bool show = !commands_.Checked(cmd);
  commands_.SetChecked(cmd, show);
  view_.SetControlVisible(control, show);
  WriteOption(*settings_.OptionsFile, key, show);
  CommandsChanged();
}

// Manual word wrap needs a selected message; copying and following a link need selected text.
void cMainWindowLogic::UpdateViewMenu(bool text_selected) {
  commands_.SetEnabled(TMainCmd::kCopyToClipboard, text_selected);
  commands_.SetEnabled(TMainCmd::kLaunchHyperlink, text_selected);
  commands_.SetEnabled(TMainCmd::kManualWordWrap, !SelectedKey().empty());
  CommandsChanged();
}

void cMainWindowLogic::UpdateAttachmentMenu(bool attachment_selected) {
  commands_.SetEnabled(TMainCmd::kOpenAttachment, attachment_selected);
  commands_.SetEnabled(TMainCmd::kSaveAttachmentAs, attachment_selected);
  // Save all depends on the attachments listed, not on the selection.
  commands_.SetEnabled(TMainCmd::kSaveAllAttachments, !attachments_.empty());
  CommandsChanged();
}

// ---- Attachments and the HTML version ------------------------------------------

void cMainWindowLogic::ShowHtmlVersion(const std::string& key) {
  // Nothing happens unless Prefer HTML is on. A load or read failure leaves the text body on
  // screen.
  if (!data_ || !ReadOption(*settings_.OptionsFile, opt::PreferHTML)) return;
  cDA3Message msg;
  try {
    if (!data_->LoadMessage(key, "", msg, true)) return;
  } catch (const std::exception&) {
    return;
  }
  // Empty for an HTML body, or when no attachment holds the HTML version.
  const std::string path = HtmlVersionPath(msg);
  if (path.empty()) return;
  std::string bytes;
  try {
    bytes = platform::ReadFile(*settings_.fs, path);
  } catch (const std::exception&) {
    return;  // the file is gone: the text stays
  }
  view_.ShowMessageBody(HtmlLinesFromBytes(bytes), true);
}

void cMainWindowLogic::TogglePreferHTML() {
  const bool on = !commands_.Checked(TMainCmd::kViewPreferHTML);
  commands_.SetChecked(TMainCmd::kViewPreferHTML, on);
  WriteOption(*settings_.OptionsFile, opt::PreferHTML, on);
  CommandsChanged();
  // Show the message on screen again in the chosen form.
  const std::string key = shown_key_;
  if (key.empty() || !data_) return;
  data_->DisplayMessage(key);
  ShowHtmlVersion(key);
}

void cMainWindowLogic::OpenAttachment(const std::string& path) {
  if (path.empty()) return;
  // A missing file gets its own warning before any opener is tried.
  if (!settings_.fs->Exists(path)) {
    dialogs_.MessageBox(Translate("Open attachment"),
                        Translate("The file \"") + AttachmentFileName(path) +
                            Translate("\" could not be found. It may have been moved or deleted."),
                        MsgIcon::kWarning);
    return;
  }
  // OpenFile when set, else OpenUrl. No opener, or one that returns false, counts as not opened.
  const auto& open = OpenFile ? OpenFile : OpenUrl;
  if (!open || !open(path)) AttachmentNotOpened(path);
}

void cMainWindowLogic::AttachmentNotOpened(const std::string& path) {
  // Once closing has begun, no message is shown.
  if (closing_) return;
  dialogs_.MessageBox(Translate("Open attachment"),
                      Translate("No program on this computer is set up to open \"") +
                          AttachmentFileName(path) +
                          Translate("\". Use \"Save as...\" to keep the file, then open it with "
                                    "a program of your choice."),
                      MsgIcon::kInformation);
}

// The whole file is read into memory and written with AtomicWriteFile. After an error message the
// result is false, which lets SaveAllAttachments stop.
bool cMainWindowLogic::CopyAttachment(const std::string& path, const std::string& target) {
  try {
    platform::AtomicWriteFile(*settings_.fs, target, platform::ReadFile(*settings_.fs, path));
  } catch (const std::exception& e) {
    dialogs_.MessageBox(
        Translate("Error"),
        Translate("The attachment could not be saved:") + "\n" + target + "\n" + e.what(),
        MsgIcon::kError);
    return false;
  }
  return true;
}

void cMainWindowLogic::SaveAttachmentAs(const std::string& path) {
  if (path.empty()) return;
  std::string target;
  if (!view_.AskSaveFile(AttachmentFileName(path), target) || target.empty()) return;
  if (target == path) return;  // saving a file onto itself changes nothing
  CopyAttachment(path, target);
}

void cMainWindowLogic::SaveAllAttachments() {
  if (attachments_.empty()) return;
  std::string folder;
  if (!view_.AskSaveFolder(folder) || folder.empty()) return;
  platform::FileSystem& fs = *settings_.fs;
  // The targets are worked out together, so that files of the same batch sharing a name get "
  // (2)", " (3)" and so on, as do names already in the folder.
  const std::vector<std::string> targets =
      SaveAllTargets(attachments_, folder, [&fs](const std::string& p) { return fs.Exists(p); });
  // dir ends in one slash, so it compares equal to each attachment's directory part, which keeps
  // its trailing slash.
  const std::string dir = folder.back() == '/' ? folder : folder + "/";
  for (size_t i = 0; i < attachments_.size(); ++i) {
    // A file that already lies in that folder is not copied beside itself.
    if (attachments_[i].substr(0, attachments_[i].rfind('/') + 1) == dir) continue;
    // The first failed copy ends the batch after its error message.
    if (!CopyAttachment(attachments_[i], targets[i])) return;
  }
}

std::optional<TPopupMenu> cMainWindowLogic::PopupFor(TPopupPlace place,
                                                     bool contact_selected) const {
  // The root has no menu; a folder and a mailbox each get their own. The message list gets a menu
  // only with a selection.
  switch (place) {
    case TPopupPlace::kFolderTree:
      if (!selected_ || selected_->IsRoot()) return std::nullopt;
      return selected_->IsFolder() ? TPopupMenu::popFolder : TPopupMenu::popMailbox;
    case TPopupPlace::kMessageList:
      if (view_.SelectedKeys().empty()) return std::nullopt;
      return TPopupMenu::popMsgs;
    case TPopupPlace::kContactPane:
      return contact_selected ? TPopupMenu::popContact : TPopupMenu::popContactPane;
  }
  // Reached only with a place value outside the enum.
  return std::nullopt;
}

void cMainWindowLogic::ManualWordWrapSelected() {
  const std::string key = SelectedKey();
  if (key.empty() || !data_) return;
  cDA3Message msg;
  try {
    // The wrapped body is written and flushed before it is shown, so the view never shows a wrap
    // that was not stored. An error leaves the view as it was.
    if (!data_->LoadMessage(key, "", msg, true)) return;
    msg.Body = ManualWordWrap(msg.Body);
    data_->RewriteMessage(msg, key);
    data_->FlushCurrentMailbox();
  } catch (const std::exception& e) {
    ShowError(e);
    return;
  }
  view_.ShowMessageBody(msg.Body, false);
}

void cMainWindowLogic::EmptyTrash(bool ask) {
  if (closing_ || !tree_ || !data_ || !tree_->TrashNode()) return;
  if (ask && !ConfirmEmptyTrash(*settings_.OptionsFile, [this] {
        // Enter must not erase the Trash: No is the default.
        return view_.AskEmptyTrash(MsgResult::kNo);
      }))
    return;
  const std::string path = tree_->NodePath(tree_->TrashNode());
  // Taken before emptying: only for the mailbox on screen are the view and counts reset.
  const bool shown = data_->CurrentMailboxPath() == path;
  try {
    // The guard lives only inside the try, so the list update ends before the view is cleared.
    ListUpdateGuard guard(*this);
    data_->EmptyMailbox(path);
  } catch (const std::exception& e) {
    ShowError(e);
  }
  if (shown) {
    data_->ClearMessageView();
    data_->MessageCommands(false);
    data_->ShowMailboxCounts();
  }
}

// name and address are filled only when the message loads; otherwise the result is false and they
// keep their values.
bool cMainWindowLogic::SelectedSender(std::string& name, std::string& address) {
  const std::string key = SelectedKey();
  if (closing_ || !data_ || key.empty()) return false;
  cDA3Message msg;
  try {
    if (!data_->LoadMessage(key, "", msg, false)) return false;
  } catch (const std::exception& e) {
    ShowError(e);
    return false;
  }
  name = msg.FromName;
  address = msg.FromAddress;
  return true;
}

bool cMainWindowLogic::OpenWebAddress(const std::string& text) {
  // ClassifyAddress decides. A mail link opens a composer when ParseMailtoLink accepts it, and a
  // web address goes to the browser. Anything else, and a mail link that does not parse, gets the
  // refused-address warning with the trimmed text.
  const cAddress a = ClassifyAddress(text);
  if (a.Kind == TAddressKind::kMailLink) {
    // A mail link opens our own composer, not the desktop's mail client.
    if (const auto request = ParseMailtoLink(a.Url)) {
      view_.OpenComposer(*request);
      return true;
    }
  } else if (a.Kind == TAddressKind::kWeb) {
    if (rp::OpenWebAddress(*settings_.OptionsFile, env_.Desktop(), a.Url)) return true;
    dialogs_.MessageBox(Translate(kMainCaption),
                        Translate("No web browser could be started for ") + a.Url + Translate("."),
                        MsgIcon::kWarning);
    return false;
  }
  dialogs_.MessageBox(Translate(kMainCaption), RefusedAddressText(Trim(text)), MsgIcon::kWarning);
  return false;
}

// Before Create is done the request only waits; Create then starts the timer, unless a
// StartNewMessageTimer hook is set.
void cMainWindowLogic::SetPendingRequest(const CustomDataRecord& request) {
  pending_request_ = request;
  if (created_) StartRequestTimer();
}

void cMainWindowLogic::StartRequestTimer() {
  if (!pending_request_ || !pump_) return;
  // A later request replaces the one still waiting, and waits again.
  if (request_timer_) pump_->Cancel(request_timer_);
  request_timer_ = pump_->SingleShot(kPendingRequestDelayMs, [this] {
    request_timer_ = 0;
    // The request is moved out and cleared before the composer opens, so one set meanwhile starts
    // its own wait instead of being opened twice.
    if (!pending_request_) return;
    const CustomDataRecord request = std::move(*pending_request_);
    pending_request_.reset();
    if (!closing_) view_.OpenComposer(request);
  });
}

void cMainWindowLogic::LaunchBrowser() {
  if (env_.Desktop().LaunchBrowser()) return;
  dialogs_.MessageBox(Translate(kMainCaption), Translate("No default web browser was found."),
                      MsgIcon::kWarning);
}

void cMainWindowLogic::CheckMail(bool interactive, bool background) {
  if (closing_ || !sessions_) return;
  // Only a start by the user may ask to go online; others do nothing
  // while offline.
  if (offline_ && !interactive) return;
  // prompt_no_account follows interactive: only a fetch started by the user asks about a missing
  // account.
  StartGetMail(*sessions_, interactive, {}, /*prompt_no_account=*/interactive, background);
}

void cMainWindowLogic::CheckMailAccount(const std::string& account) {
  if (closing_ || !sessions_) return;
  cGetMailAccount a;
  a.Name = account;
  // A single named account, always interactive and never a background fetch.
  StartGetMail(*sessions_, true, {a}, true, false);
}

// Sends through the access layer, which needs sessions; any error is shown.
void cMainWindowLogic::SendUnsent() {
  if (closing_ || !data_ || !sessions_) return;
  try {
    data_->SendUnsentMessages();
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

// Yes turns offline mode off, writes the option, updates the command and returns true.
bool cMainWindowLogic::AskToGoOnline() {
  if (dialogs_.MessageBox(
          Translate("Working offline"),
          Translate("You are working offline now. Would you like to return to online mode?"),
          MsgIcon::kQuestion, MsgButtons::kYesNo) != MsgResult::kYes)
    return false;
  SetOffline(false);
  return true;
}

void cMainWindowLogic::ApplyTimerOptions() {
  mark_read_enabled_ = ReadOption(*settings_.OptionsFile, opt::MarkMsgRead);
  // Seconds become milliseconds, and negative values count as 0: an option of 5 gives 5000 ms.
  mark_read_ms_ = std::max(0, ReadOption(*settings_.OptionsFile, opt::MarkMsgReadTimeout)) * 1000;
  if (!mark_read_enabled_) StopMarkReadTimer();
  const bool verify = ReadOption(*settings_.OptionsFile, opt::VerifyMail);
  // The interval is kept between 1 and 60 minutes: 0 becomes 1 minute (60000 ms), and 90 becomes
  // 60 minutes.
  const int minutes =
      std::clamp(ReadOption(*settings_.OptionsFile, opt::VerifyMailInterval), 1, 60);
  // A SetPeriodicFetchTimer hook takes over the periodic fetch, and the pump timer is left
  // untouched.
  if (SetPeriodicFetchTimer) {
    SetPeriodicFetchTimer(verify, minutes * 60000);
    return;
  }
  // Any running fetch timer is cancelled, so an option change starts the interval again from now.
  if (periodic_timer_ && pump_) pump_->Cancel(periodic_timer_);
  periodic_timer_ = 0;
  if (verify) StartPeriodicFetch(minutes * 60000);
}

void cMainWindowLogic::ApplyOptions() {
  ApplyTimerOptions();
  view_.ShowTrayIcon(Appearance().TrayIcon);
}

void cMainWindowLogic::StartPeriodicFetch(int interval_ms) {
  if (!pump_) return;
  // One-shot timers in a chain: each firing fetches in the background (CheckMail skips it while
  // offline) and starts the next. The chain stops once closing.
  periodic_timer_ = pump_->SingleShot(interval_ms, [this, interval_ms] {
    periodic_timer_ = 0;
    if (closing_) return;
    CheckMail(false, true);
    StartPeriodicFetch(interval_ms);
  });
}

std::unique_ptr<IGetMailView> cMainWindowLogic::CreateGetMailView(ISessionWindowEvents& events) {
  return view_.CreateGetMailView(events);
}

std::unique_ptr<ISendMailView> cMainWindowLogic::CreateSendMailView(ISessionWindowEvents& events) {
  return view_.CreateSendMailView(events);
}

void cMainWindowLogic::AddToWindowList(const void* id, const std::string& caption) {
  // An id that is already listed is removed first, so a new caption replaces its entry rather than
  // adding a second one.
  RemoveFromWindowList(id);
  session_entries_[id] = windows_.AddToWindowList(const_cast<void*>(id), caption);
  view_.WindowListChanged();
}

void cMainWindowLogic::RemoveFromWindowList(const void* id) {
  auto it = session_entries_.find(id);
  if (it == session_entries_.end()) return;
  windows_.DropWindowListEntry(it->second);
  session_entries_.erase(it);
  view_.WindowListChanged();
}

void cMainWindowLogic::SetStatusPanel(int panel, const std::string& text) {
  // Sessions write only the get-mail and send-mail panels; the count panel is left to the logic.
  if (panel == kGetMailStatusPanel || panel == kSendMailStatusPanel)
    view_.SetStatusText(panel, text);
}

void cMainWindowLogic::SetTrayIcon(TTrayState state, const std::string& hint) {
  view_.SetTrayImage(state, hint);
}

void cMainWindowLogic::PlayEventSound(const std::string& key) {
  rp::PlayEventSound(env_.Sound(), *settings_.OptionsFile, key, false);
}

void cMainWindowLogic::NewMailRunStarted() {
  if (bolder_) bolder_->BeginNewMailRun();
}

void cMainWindowLogic::MarkMailboxNew(const std::string& path) {
  if (bolder_) bolder_->NoteNewMail(path);
}

void cMainWindowLogic::MailboxChanged(const std::string& path) {
  if (!data_ || path.empty()) return;
  // The open mailbox is listed again at once; any other is counted after the usual delay.
  if (path == data_->CurrentMailboxPath())
    RefreshCurrentMailbox();
  else
    ScheduleCount(path, kCountDelayMs);
}

void cMainWindowLogic::RefreshCurrentMailbox() {
  // Skipped while the logic itself is updating the list.
  if (closing_ || !data_ || data_->CurrentMailboxPath().empty() || ListUpdating()) return;
  // The selected key is read before the list is cleared, so the same message can be found again.
  const std::string key = SelectedKey();
  try {
    data_->ClearMessageList();
    data_->ListCurrentMailbox();
  } catch (const std::exception& e) {
    ShowError(e);
    return;
  }
  // Keep the message that was shown selected when it is still there.
  const int row = key.empty() ? -1 : list_.FindKey(key);
  if (row > 0) view_.SelectRow(row);
}

void cMainWindowLogic::NewMailArrived(const cNewMail& mail) {
  // One desktop notification for a fetch that filed mail, naming its newest
  // message; a click on it shows the window on the mailbox that message
  // went into.
  if (closing_ || offline_ || mail.Filed <= 0) return;
  if (!ReadOption(*settings_.OptionsFile, opt::NotifyNewMail)) return;
  const std::string name = Trim(mail.FromName);
  // The trimmed name when there is one, else the address.
  const std::string sender = name.empty() ? mail.FromAddress : name;
  const std::string title = std::to_string(mail.Filed) + Translate(" new message(s)");
  const std::string text =
      Translate("From: ") + sender + "\n" + Translate("Subject: ") + mail.Subject;
  // The notice may be clicked after this object is gone: the weak pointer to alive_ expires with
  // it, and the click then does nothing.
  std::weak_ptr<bool> alive = alive_;
  env_.Notifications().Notify(title, text, [this, alive, path = mail.Mailbox] {
    if (!alive.expired()) ShowMailboxFromNotice(path);
  });
}

void cMainWindowLogic::ShowMailboxFromNotice(const std::string& path) {
  if (closing_) return;
  view_.BringToFront();
  cMailNode* node = tree_ ? tree_->FindNodeByPath(path) : nullptr;
  // A mailbox that is already selected is not opened again; a path no longer in the tree leaves
  // the selection as it is.
  if (node && node != selected_) SelectNode(node);
}

// Returns what the access layer reports, or false when there is none or an error was shown.
bool cMainWindowLogic::SendUnsentMessages() {
  try {
    return data_ && data_->SendUnsentMessages();
  } catch (const std::exception& e) {
    ShowError(e);
    return false;
  }
}

void cMainWindowLogic::SetOffline(bool offline) {
  // The state, the stored option, the check mark and the offline image are set together.
  offline_ = offline;
  WriteOption(*settings_.OptionsFile, opt::WorkOffline, offline);
  commands_.SetChecked(TMainCmd::kWorkOffline, offline);
  view_.SetOfflineImage(offline);
  CommandsChanged();
}

cKeyAction cMainWindowLogic::KeyAction(const cKeyPress& key, TKeyFocus focus, bool editor_active,
                                       bool contact_selected) const {
  // The decision belongs to DecideKeyAction; this only fills in the context from the view.
  cKeyContext ctx;
  ctx.focus = focus;
  ctx.editor_active = editor_active;
  ctx.message_selected = !view_.SelectedKeys().empty();
  ctx.contact_selected = contact_selected;
  ctx.full_screen_shown = view_.FullScreenShown();
  return DecideKeyAction(key, ctx);
}

// ---- Folder and mailbox commands ---------------------------------------------

void cMainWindowLogic::CmdNewFolder() {
  if (!selected_) return;
  std::string name;
  if (!view_.AskName(TNamePrompt::kNewFolder, name)) return;
  try {
    // The new node is made visible, while the selection stays on the node it was created in.
    cMailNode* node = tree_->NewFolder(selected_, name);
    tree_->Sort();
    view_.TreeRebuilt();
    view_.MakeNodeVisible(node);
    view_.ShowTreeSelection(selected_);
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

void cMainWindowLogic::CmdNewMailbox() {
  if (!selected_) return;
  std::string name;
  if (!view_.AskName(TNamePrompt::kNewMailbox, name)) return;
  try {
    cMailNode* node = tree_->NewMailbox(selected_, name);
    tree_->Sort();
    view_.TreeRebuilt();
    view_.MakeNodeVisible(node);
    view_.ShowTreeSelection(selected_);
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

void cMainWindowLogic::CmdRename(bool folder) {
  if (!selected_ || !CanEditNode(selected_)) return;
  // The folder command acts only on folders, and the mailbox command only on mailboxes.
  if (folder != selected_->IsFolder()) return;
  view_.EditNodeCaption(selected_);
}

void cMainWindowLogic::CmdDeleteMailbox() {
  cMailNode* node = selected_;
  // Only plain mailboxes are deleted here; the other node kinds are left alone.
  if (!node || node->Kind != kNodeMailbox) return;
  // Destructive questions default to No, so that Enter never deletes.
  if (dialogs_.MessageBoxWithDefault(
          Translate("DELETE Confirmation"),
          Translate("Are you certain you wish to PERMENANTLY delete this mailbox?"),
          MsgIcon::kWarning, MsgButtons::kYesNo, MsgResult::kNo) != MsgResult::kYes)
    return;
  try {
    // A mailbox a session holds is not deleted, and the selection stays.
    data_->CheckNotHeld(tree_->NodePath(node));
  } catch (const std::exception& e) {
    ShowError(e);
    return;
  }
  // Selecting the root closes the mailbox before its file goes.
  SelectRoot();
  try {
    tree_->DeleteMailbox(node);
  } catch (const std::exception& e) {
    ShowError(e);
  }
  // The tree is redrawn even after a failed delete, with the root still selected.
  view_.TreeRebuilt();
  view_.ShowTreeSelection(selected_);
}

void cMainWindowLogic::CmdDeleteFolder() {
  cMailNode* node = selected_;
  if (!node || !node->IsFolder()) return;
  if (dialogs_.MessageBoxWithDefault(
          Translate("DELETE confirmation"),
          Translate(
              "Are you certain you wish to PERMENANTLY DELETE the folder and all its mailboxes?"),
          MsgIcon::kWarning, MsgButtons::kYesNo, MsgResult::kNo) != MsgResult::kYes)
    return;
  try {
    data_->CheckNotHeld(tree_->NodePath(node));
  } catch (const std::exception& e) {
    ShowError(e);
    return;
  }
  // The open mailbox may lie inside the folder, so it is closed first.
  data_->CloseCurrentMailbox();
  try {
    tree_->DeleteFolder(node, &dialogs_);
  } catch (const std::exception& e) {
    ShowError(e);
  }
  view_.TreeRebuilt();
  // selected_ may point at a node that is gone; it is cleared before the Inbox, or the root when
  // there is none, is opened.
  selected_ = nullptr;
  OpenNode(tree_->InboxNode() ? tree_->InboxNode() : tree_->Root());
}

void cMainWindowLogic::CmdEmptyMailbox() {
  cMailNode* node = selected_;
  if (!node || !node->IsMailbox()) return;
  if (dialogs_.MessageBoxWithDefault(
          Translate("EMPTY FOLDER confirmation"),
          Translate("Are you certain you wish to empty the current selected mailbox?"),
          MsgIcon::kError, MsgButtons::kYesNo, MsgResult::kNo) != MsgResult::kYes)
    return;
  try {
    ListUpdateGuard guard(*this);
    data_->EmptyMailbox(tree_->NodePath(node));
  } catch (const std::exception& e) {
    ShowError(e);
  }
  // The list itself is emptied by the access layer; the shown key is cleared so the next selection
  // is displayed.
  shown_key_.clear();
  data_->ClearMessageView();
  data_->MessageCommands(false);
  data_->ShowMailboxCounts();
  CommandsChanged();
}

void cMainWindowLogic::CmdProtect(bool set) {
  // Acts on the open mailbox, not on the selected node. Unprotect sets an empty password.
  if (!data_ || data_->CurrentMailboxPath().empty()) return;
  std::string password;
  if (set) {
    if (!view_.AskName(TNamePrompt::kProtectFolder, password)) return;
    CutMailboxPassword(password);
  }
  data_->SetMailboxPassword(password);
}

void cMainWindowLogic::CmdCompress() {
  if (!data_ || data_->CurrentMailboxPath().empty()) return;
  try {
    data_->CompressCurrentMailbox();
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

// ---- What the access layer shows -------------------------------------------

void cMainWindowLogic::SetFromToHeading(const std::string& heading) {
  list_.SetWhoHeading(heading);
}

// Rows added while updating are held in pending_rows_ and put into the list together by
// EndListUpdate.
void cMainWindowLogic::BeginListUpdate() {
  ++list_updating_;
  buffering_rows_ = true;
  pending_rows_.clear();
}

void cMainWindowLogic::EndListUpdate() {
  if (buffering_rows_) {
    buffering_rows_ = false;
    list_.AddTopMany(std::move(pending_rows_));
    pending_rows_.clear();
    // A mailbox listed whole comes in the sort the user chose (kept from
    // the last run or a header click), so the first row is the first of
    // that order.
    list_.Resort();
  }
  // The count never goes below zero: an End without a Begin leaves it at zero.
  if (list_updating_ > 0) --list_updating_;
}

namespace {

// The row as the list shows it: the author or recipients without quotes or
// empty names.
cMessageRow RowForDisplay(const cMessageRow& row) {
  // Only FromTo changes; the other fields are copied as given.
  cMessageRow r = row;
  r.FromTo = AddressListForDisplay(row.FromTo);
  return r;
}

}  // namespace

void cMainWindowLogic::AddMessageRow(const cMessageRow& row) {
  // During a listing the row is buffered; otherwise it goes straight to the top of the list.
  if (buffering_rows_)
    pending_rows_.push_back(RowForDisplay(row));
  else
    list_.AddTop(RowForDisplay(row));
}

void cMainWindowLogic::UpdateMessageRow(const cMessageRow& row) {
  list_.Update(RowForDisplay(row), true);
}

void cMainWindowLogic::ClearMessageList() {
  ListUpdateGuard guard(*this);
  pending_rows_.clear();
  list_.Clear();
}

int cMainWindowLogic::MessageRowCount() const {
  // Buffered rows are counted too, so a count asked for during a listing includes them.
  return list_.Count() + static_cast<int>(pending_rows_.size());
}

void cMainWindowLogic::SelectFirstRow() {
  if (list_.Count() > 0) view_.SelectRow(0);
}

void cMainWindowLogic::SortMessageList() {
  // Without a sort column there is nothing to sort again.
  if (list_.SortColumn() < 0) return;
  const auto keys = view_.SelectedKeys();
  const std::string current = view_.CurrentKey();
  ListUpdateGuard guard(*this);
  list_.Resort();
  view_.RestoreSelection(keys, current);
}

void cMainWindowLogic::ShowMessageHeader(const std::string& subject, const std::string& from,
                                         const std::string& send_to, platform::TDateTime date) {
  // The shown key is recorded here, from the focused row, so that OnListSelectionChanged does not
  // display it again.
  shown_key_ = view_.CurrentKey();
  view_.ShowMessageHeader(subject, AddressListForDisplay(from), AddressListForDisplay(send_to),
                          list_.FormatDate(date));
  // Cc is cleared with each header; ShowMessageCc fills it when the message has one.
  view_.ShowMessageCc("");
}

void cMainWindowLogic::ShowMessageCc(const std::string& cc) {
  view_.ShowMessageCc(AddressListForDisplay(cc));
}

void cMainWindowLogic::ShowMessageBody(const std::vector<std::string>& lines, bool html) {
  view_.ShowMessageBody(lines, html);
}

void cMainWindowLogic::ShowAttachments(const std::vector<std::string>& paths) {
  // Empty paths are left out of the list that Save all uses, while the view still gets the paths
  // as given.
  attachments_.clear();
  for (const std::string& p : paths)
    if (!p.empty()) attachments_.push_back(p);
  view_.ShowAttachments(paths);
}

void cMainWindowLogic::HideAttachments() {
  attachments_.clear();
  view_.HideAttachments();
}

void cMainWindowLogic::ClearMessageView() {
  shown_key_.clear();
  view_.ClearMessageView();
  view_.HideAttachments();
}

void cMainWindowLogic::SetStatusText(const std::string& text) {
  // The line is kept in count_line_ as well as shown in the count panel.
  count_line_ = text;
  view_.SetStatusText(kPanelCount, text);
}

void cMainWindowLogic::ResetTrayIcon(const std::string& hint) {
  view_.ResetTrayIcon(hint);
}

void cMainWindowLogic::EnableFolderCommands(bool rename_delete) {
  commands_.SetEnabled(TMainCmd::kFolderRename, rename_delete);
  commands_.SetEnabled(TMainCmd::kFolderDelete, rename_delete);
  CommandsChanged();
}

void cMainWindowLogic::EnableMailboxCommands(bool rename_delete_protect, bool empty_compress) {
  // Rename, delete, protect and unprotect share one flag; empty and compress share the other.
  for (TMainCmd c : {TMainCmd::kMailboxRename, TMainCmd::kMailboxDelete, TMainCmd::kMailboxProtect,
                     TMainCmd::kMailboxUnprotect})
    commands_.SetEnabled(c, rename_delete_protect);
  commands_.SetEnabled(TMainCmd::kMailboxEmpty, empty_compress);
  commands_.SetEnabled(TMainCmd::kMailboxCompress, empty_compress);
  CommandsChanged();
}

void cMainWindowLogic::EnableMessageCommands(bool enabled) {
  commands_.EnableMessageCommands(enabled);
  CommandsChanged();
}

}  // namespace rp
