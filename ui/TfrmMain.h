// The main window: folder tree and contact pane on the left; message list,
// summary panel, message view and attachments pane on the right; menu bar,
// toolbar, status bar and tray icon. It binds cMainWindowLogic to Qt
// widgets and holds no logic of its own.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>
#include <map>
#include <memory>

#include "mainwindow/unitComposerHost.h"
#include "mainwindow/unitMain.h"
#include "mainwindow/unitToolbarMenus.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeView;
class QWidget;

namespace rp::ui {

class FolderTreeWidget;
class TfrmAddressBook;
class MessageListModel;
class TfrmNewMessage;
class MessageView;

class TfrmMain : public QMainWindow, public IMainWindowView {
  Q_OBJECT
 public:
  // dialogs: where message boxes go (nullptr: the program's Qt message
  // boxes).
  // env's services must outlive the window.
  TfrmMain(cSettingsFiles& settings, const platform::Env& env, IDialogs* dialogs = nullptr,
           QWidget* parent = nullptr);
  ~TfrmMain() override;

  cMainWindowLogic& logic() { return *logic_; }
  // The tray icon is on the desktop.
  bool trayShown() const;

  // Tray images (normal, new mail, busy) and the fetch and send status.
  enum class TrayImage { kNormal, kNewMail, kBusy };
  void setTrayImage(TrayImage image, const QString& hint);
  void setFetchStatus(const QString& text);
  void setSendStatus(const QString& text);

  // Window list: a non-modal window registers while it is open.
  cWindowList::EntryId addToWindowList(QWidget* window);
  void dropWindowListEntry(cWindowList::EntryId id);

  // Opens a composer filled with content, or with a stored message (bound:
  // every save replaces it). Answers the window, shown.
  TfrmNewMessage* openComposer(cComposeContent content);
  TfrmNewMessage* openComposer(const cDA3Message& msg, const std::string& mailbox, bool bound,
                               const std::string& key);
  // Opens a composer for a request (a second start, a mail link).
  TfrmNewMessage* openComposer(const CustomDataRecord& request);
  // Opens a composer started from the named template; a text file that
  // cannot be read is said after the window shows.
  TfrmNewMessage* startFromTemplate(const std::string& name);
  // The composers open now.
  std::vector<TfrmNewMessage*> composers() const;

  // Runs a command as its menu item would (when enabled).
  bool runCommand(TMainCmd cmd);
  QAction* actionFor(TMainCmd cmd) const;
  QMenu* popupMenu(TPopupMenu which) const;

  // Opens the address book, or brings the open one to the front.
  TfrmAddressBook* showAddressBook();
  TfrmAddressBook* addressBook() const;

  // The font setting applied (ApplyFonts): keep_selection re-selects the
  // selected message afterwards.
  void ApplyFonts(bool keep_selection);

  // IMainWindowView
  void TreeRebuilt() override;
  void TreeNodeChanged(cMailNode* node) override;
  void ShowTreeSelection(cMailNode* node) override;
  void MakeNodeVisible(cMailNode* node) override;
  void EditNodeCaption(cMailNode* node) override;
  std::vector<std::string> SelectedKeys() const override;
  std::string CurrentKey() const override;
  void SelectRow(int row) override;
  void RestoreSelection(const std::vector<std::string>& keys, const std::string& current) override;
  void ShowMessageHeader(const std::string& subject, const std::string& from,
                         const std::string& send_to, const std::string& date) override;
  void ShowMessageCc(const std::string& cc) override;
  void ShowMessageBody(const std::vector<std::string>& lines, bool html) override;
  void ShowAttachments(const std::vector<std::string>& paths) override;
  void HideAttachments() override;
  void ClearMessageView() override;
  void SetCaption(const std::string& caption) override;
  void CommandsChanged() override;
  void SetControlVisible(TMainControl control, bool visible) override;
  void SetStatusText(int panel, const std::string& text) override;
  void SetOfflineImage(bool offline) override;
  void ResetTrayIcon(const std::string& hint) override;
  bool AskName(TNamePrompt prompt, std::string& text) override;
  bool AskMailboxPassword(const std::string& caption, std::string& password) override;
  cEmptyTrashAnswer AskEmptyTrash(MsgResult default_button) override;
  std::unique_ptr<IGetMailView> CreateGetMailView(ISessionWindowEvents& events) override;
  std::unique_ptr<ISendMailView> CreateSendMailView(ISessionWindowEvents& events) override;
  void SetTrayImage(TTrayState state, const std::string& hint) override;
  bool AskPOP3Password(const std::string& account, std::string& password) override;
  bool AskRefusedPOP3Password(const std::string& account, const std::string& reply,
                              std::string& password, bool& remember) override;
  bool AskTrustCertificate(const cCertificatePrompt& cert) override;
  void WindowListChanged() override;
  void MinimizeToTray() override;
  void ShowTrayIcon(bool show) override;
  // Opens the new-account window half a second from now (after a first run).
  void OpenNewAccountWindowLater() override;
  std::string SelectedAttachment() const override;
  bool AskSaveFile(const std::string& name, std::string& path) override;
  bool AskSaveFolder(std::string& folder) override;
  bool AskSaveMessageText(std::string& path) override;
  cMailNode* ChooseMailbox(const std::string& caption) override;
  void ShowMessageProperties(const cMessageProperties& props, cWindowSize& size) override;
  void PrintMessage(const std::vector<std::string>& lines, bool html) override;
  void ShowAbout() override;
  void BringToFront() override;
  void ShowFullScreen(bool show) override;
  bool FullScreenShown() const override;
  void CloseWindow() override;
  void ShowContacts(const std::vector<std::string>& names) override;
  std::vector<std::string> SelectedContacts() const override;
  void OpenComposer(const CustomDataRecord& request) override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void buildWidgets();
  void buildMenus();
  void buildToolbar();
  void buildStatusBar();
  void buildTray();
  void createTrayIcon();
  // The options window, modal; OK applies what changed at once.
  void showOptions();
  QMenu* buildMenu(const std::vector<cMenuEntry>& table, size_t* pos, QMenu* menu);
  QAction* makeAction(const cMenuEntry& e, QObject* parent);
  void onCommand(TMainCmd cmd);
  void restoreLayout();
  void restoreColumns();
  cMainWindowGeometry measureGeometry() const;
  bool handleKey(QKeyEvent* ke);
  TKeyFocus focusArea() const;
  void rebuildWindowListMenu();
  // Fills menu with items; accounts or templates chosen go to on_account.
  void fillDropDown(QMenu* menu, const std::vector<cDropDownItem>& items,
                    const std::function<void(const std::string&)>& on_account);
  void buildToolbarMenus();
  TfrmNewMessage* registerComposer(TfrmNewMessage* w);
  // Opens the composer a message command asks for; false when it needs a
  // selected message and there is none.
  bool openComposerFor(TMainCmd cmd);
  // The contact pane's dialogs: a new contact (group chosen in the dialog)
  // and the properties of the selected one; the address book is refreshed
  // when it shows the group changed.
  void newContactFromPane(const std::string& name, const std::string& email);
  void contactPropertiesFromPane();
  void refreshAddressBook(const std::string& group);
  // The tray's "Contacts" submenu, rebuilt each time it opens.
  void fillTrayContacts(QMenu* menu);
  // A new message to a contact of the main list (group empty) or of a group,
  // with its address, signature and account.
  void mailContact(const std::string& group, const std::string& name);
  void openComposerForContacts(const cContactMailRequest& r);

  IDialogs& dialogs_;
  const platform::Env env_;
  std::unique_ptr<cMainWindowLogic> logic_;

  FolderTreeWidget* lstFolders_ = nullptr;
  QListWidget* lstContacts_ = nullptr;
  QTreeView* lstMsgs_ = nullptr;
  MessageListModel* model_ = nullptr;
  QWidget* pnlMessageHeaders_ = nullptr;
  QLabel* lblSubject_ = nullptr;
  QLabel* lblFrom_ = nullptr;
  QLabel* lblToCaption_ = nullptr;
  QLabel* lblTo_ = nullptr;
  QLabel* lblDate_ = nullptr;
  QLabel* lblCcCaption_ = nullptr;
  QLabel* lblCc_ = nullptr;
  MessageView* htmlView_ = nullptr;
  QWidget* viewHolder_ = nullptr;
  QWidget* pnlAttachments_ = nullptr;
  QListWidget* lstAttachments_ = nullptr;
  QSplitter* splMain_ = nullptr;
  QSplitter* splLeft_ = nullptr;
  QSplitter* splRight_ = nullptr;
  QSplitter* splView_ = nullptr;
  QToolBar* tbMain_ = nullptr;
  QToolButton* tbWindowList_ = nullptr;
  QMenu* windowListMenu_ = nullptr;
  QMenu* popCheckMail_ = nullptr;
  QMenu* popAccounts_ = nullptr;
  QMenu* popReply_ = nullptr;
  QToolButton* tbReply_ = nullptr;
  std::unique_ptr<cHoldButton> replyHold_;
  QMenu* popNewMessage_ = nullptr;
  QToolButton* tbNewMessage_ = nullptr;
  std::unique_ptr<cHoldButton> newMessageHold_;
  QWidget* fullScreen_ = nullptr;
  QLabel* panels_[4] = {};
  QLabel* fetchIcon_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* popTray_ = nullptr;
  std::multimap<TMainCmd, QAction*> actions_;
  std::map<TPopupMenu, QMenu*> popups_;
  // Windows registered by addToWindowList, and the session windows (the
  // logic matches the latter to their entries by caption, as the sessions
  // register under their own ids).
  std::vector<QPointer<QWidget>> listed_;
  // The composers open now, and what they are given of this window.
  std::unique_ptr<cMainComposerHost> composerHost_;
  std::vector<QPointer<TfrmNewMessage>> composers_;
  std::vector<QPointer<QWidget>> session_windows_;
  // The folder the last save dialog ended in (the next one starts there).
  QString saveFolder_;
  QPointer<TfrmAddressBook> addressBook_;
  bool closed_ = false;
};

}  // namespace rp::ui
