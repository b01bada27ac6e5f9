// What the get-mail and send-mail sessions need from the program around
// them, and the views of their two windows.
//
// The sessions are plain C++ state machines (unitGetMail, unitSendMail).
// They never touch a widget: they report to an ISessionHost, which the main
// window implements with its status bar, tray icon, sound player, window
// list and message boxes, and which ravenpost-cli implements headless. Each
// session window is reached through a small view interface (IGetMailView,
// ISendMailView) that ui/ implements with Qt widgets; a host without
// windows hands out no view (nullptr) and the session runs in the
// background.
//
// Everything runs on the user-interface thread. Host calls may let events
// run (a modal question does); the sessions expect re-entry there.
#pragma once

#include <memory>
#include <string>

#include "platform/Env.h"

namespace rp {

class TQDBDataModule;
class cIncomingRules;
class cOutgoingRules;
class cSessionLog;
class cRemoteAccess;
class IDialogs;
struct cSettingsFiles;

// The tray icon's three pictures.
enum class TTrayState { kNormal, kNewMail, kBusy };

// The first status panel belongs to the get-mail session, the second to the
// send windows.
inline constexpr int kGetMailStatusPanel = 0;
inline constexpr int kSendMailStatusPanel = 1;

// What a get-mail run brought: how many messages were new, how many of
// them were filed into a mailbox, and the last one filed (the newest on
// the last server that had any), which a new-mail notice names.
struct cNewMail {
  int Count = 0;                               // new messages (the tray's number)
  int Filed = 0;                               // of them filed into a mailbox
  std::string FromName, FromAddress, Subject;  // the newest filed message
  std::string Mailbox;                         // the mailbox it was filed into
};

// A server certificate that did not verify, as shown to the user.
struct cCertificatePrompt {
  std::string Account;    // the account that met it first
  std::string Protocol;   // "POP3" or "SMTP"
  std::string Server;     // host name as configured
  std::string Sha256;     // lower-case hexadecimal SHA-256 of the DER form
  std::string Subject;    // the certificate's subject, one line
  std::string Issuer;     // its issuer, one line
  std::string NotBefore;  // validity ("2026-01-31 12:00 UTC"); empty when unknown
  std::string NotAfter;
  std::string Reason;  // why it was rejected, without the fingerprint
};

// What both session windows show. Texts arrive already translated.
class ISessionView {
 public:
  virtual ~ISessionView() = default;
  virtual void ShowWindow() = 0;   // show (and raise) the window
  virtual void HideWindow() = 0;   // "&Hide": the session goes on
  virtual void FocusWindow() = 0;  // bring to front
  virtual void SetAccountName(const std::string& text) = 0;
  virtual void SetConnectionStatus(const std::string& text) = 0;
  virtual void SetOperation(const std::string& text) = 0;
  // The progress bar and its percentage label, shown or hidden together.
  virtual void ShowProgress(bool visible) = 0;
  virtual void SetProgress(int percent) = 0;  // bar value and "<p>%"
  virtual void AddError(const std::string& text) = 0;
  virtual void EnableErrorsButton(bool enabled) = 0;
  // Enlarges the window so that the error list shows.
  virtual void ShowErrorList() = 0;
  // Lets the window repaint now (the session is about to block).
  virtual void Repaint() = 0;
  // Destroys the widgets. The view is not called again afterwards.
  virtual void CloseWindow() = 0;
  // true: the session has ended and the window waits for the user to read
  // its errors ("&Close" instead of "&Stop"); false: it works again.
  virtual void SetFinished(bool finished) = 0;
};

// The get-mail window ("Retrieving mail").
class IGetMailView : public ISessionView {
 public:
  // The two summary lines of the message being fetched.
  virtual void SetSummary(const std::string& line1, const std::string& line2) = 0;
};

// A send window ("Raven Post - Sending mail").
class ISendMailView : public ISessionView {
 public:
  // "Sending message #n out of a total of t."
  virtual void SetMessageNumber(const std::string& text) = 0;
};

// What a window does when the user acts on it; the session implements it and
// hands it to the view when the view is created.
class ISessionWindowEvents {
 public:
  virtual ~ISessionWindowEvents() = default;
  virtual void HideClicked() = 0;
  virtual void ErrorsClicked() = 0;
  // The user closed the window (title bar or when it waits with errors).
  virtual void WindowClosed() = 0;
  // "&Stop": the session stops at once, even in the middle of a wait for
  // the server; nothing filed or sent is lost. Ignored once it has ended.
  virtual void StopClicked() = 0;
};

class ISessionHost {
 public:
  virtual ~ISessionHost() = default;

  // --- Windows ---
  // A view for a session window, or nullptr when the host has no windows
  // (the session then runs as a background session). events outlives the
  // view.
  virtual std::unique_ptr<IGetMailView> CreateGetMailView(ISessionWindowEvents& events) = 0;
  virtual std::unique_ptr<ISendMailView> CreateSendMailView(ISessionWindowEvents& events) = 0;
  // The main window's window list. id identifies the entry until removed.
  virtual void AddToWindowList(const void* id, const std::string& caption) = 0;
  virtual void RemoveFromWindowList(const void* id) = 0;

  // --- Main window feedback ---
  // A blank followed by the text goes to the status panel (kGetMailStatusPanel
  // or kSendMailStatusPanel); the host adds nothing.
  virtual void SetStatusPanel(int panel, const std::string& text) = 0;
  virtual void SetTrayIcon(TTrayState state, const std::string& hint) = 0;
  // Plays the wave file named by key of section "Sounds" ("NewMailSound",
  // "MailErrorSound", "MailSentSound"); nothing when it is empty.
  virtual void PlayEventSound(const std::string& key) = 0;
  // A get-mail session starts: the set of mailboxes that received mail in
  // this run is emptied (cTreeViewItemBolder::BeginNewMailRun).
  virtual void NewMailRunStarted() {}
  // A message of this get-mail run was filed into path (called for every
  // one): the unread tracker marks the mailbox the first time and refreshes
  // it when it is the one shown (cTreeViewItemBolder::NoteNewMail).
  virtual void MarkMailboxNew(const std::string& path) = 0;
  // Messages were added to or removed from path: a list showing it
  // refreshes.
  virtual void MailboxChanged(const std::string& path) = 0;
  // An error was added to a session's error list (also when the session has
  // no window): a host without windows reports it.
  virtual void SessionError(const std::string& text) { (void)text; }
  // The current mailbox view is listed again.
  virtual void RefreshCurrentMailbox() = 0;
  // A get-mail session ended having found mail.Count (> 0) new messages.
  virtual void NewMailArrived(const cNewMail& mail) = 0;
  // The get-mail session asks for every message of Unsent to be sent
  // (option "SendMailAfterFetch"); true when Unsent held at least one.
  virtual bool SendUnsentMessages() = 0;

  // --- Questions (a host without windows answers without asking) ---
  // True when the program works offline.
  virtual bool IsOffline() = 0;
  // Asks whether to go online; true when it is online afterwards.
  virtual bool AskGoOnline() = 0;
  // "There is no mail account setup..." answered Yes: open the new-account
  // window shortly after.
  virtual void OpenNewAccountWindowLater() = 0;
  // The POP3 password prompt (caption: the account name + " POP3 password").
  // False on Cancel.
  virtual bool AskPOP3Password(const std::string& account, std::string& password) = 0;
  // The server refused the password of account (its reply in reply): asks
  // for it again ("The server refused the password for ACCOUNT.") with a
  // "Remember" box. False on Cancel. Only sessions with a window ask; a host
  // without windows keeps this default.
  virtual bool AskRefusedPOP3Password(const std::string& account, const std::string& reply,
                                      std::string& password, bool& remember) {
    (void)account, (void)reply, (void)password, (void)remember;
    return false;
  }
  // A certificate that did not verify: true when the user trusts it. The
  // sessions ask once per host and certificate in a run (cMailSessions) and
  // store the fingerprint in each account that meets it.
  virtual bool AskTrustCertificate(const cCertificatePrompt& cert) = 0;
};

// Everything a session reaches, created once by the main window (or the
// command-line tool) and outliving every session.
struct cSessionContext {
  cSettingsFiles& Settings;
  TQDBDataModule& Data;
  cIncomingRules& IncomingRules;
  cOutgoingRules& OutgoingRules;
  cSessionLog& Log;
  IDialogs& Dialogs;
  ISessionHost& Host;
  // The files, pump, clock and sockets of the sessions: a client connects
  // through a socket of Env's.
  platform::Env Env;
  cRemoteAccess* RemoteAccess = nullptr;  // nullptr: no hanging up
  // Env's pump, which the sessions use most.
  platform::EventPump& Pump = Env.Pump();
};

}  // namespace rp
