// The composer's logic: one object per composer window, holding what the
// window is bound to (the stored message it replaces on every save), the
// attached files, the account and whether anything the user would lose has
// changed; deciding where each save goes, what each command does and
// whether the window may close.
//
// The window binding implements INewMessageView and forwards the user's
// actions here; it reads no settings and decides nothing itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "compose/unitMessageAssembly.h"
#include "platform/Env.h"
#include "platform/Text.h"
#include "shell/unitDialogs.h"
#include "shell/unitUtils.h"
#include "store/unitCRV3Message.h"
#include "store/unitQDBDataModule.h"

namespace rp {

inline constexpr const char* kComposerCaption = "Message composition";
inline constexpr const char* kComposerSection = "MsgComp";
inline constexpr int kComposerWidth = 456;  // the designed size, also the smallest
inline constexpr int kComposerHeight = 415;

enum class TSaveKind { kSending, kUnfinished };
enum class TDateStamp { kDate, kTime, kDateTime };
// The parts the View menu shows and hides, each under its "MsgComp" key.
enum class TComposerBar { kToolbar, kCCField, kBCCField, kStatusBar, kAccountPane };

// What the composer needs of the rest of the program.
class IComposerHost {
 public:
  virtual ~IComposerHost() = default;
  // The access layer every save goes through (the one the main window owns,
  // so a mailbox open there or held by a session is written through its own
  // engine).
  virtual TQDBDataModule& DataModule() = 0;
  // The path of the top-level "Unsent" or "Unfinished" mailbox; empty when
  // there is none.
  virtual std::string UnsentPath() = 0;
  virtual std::string UnfinishedPath() = 0;
  // A mailbox's messages changed (the main window refreshes its list).
  virtual void MailboxChanged(const std::string& path) = 0;
  // Hands a stored message to the send-mail session at once. Offline, it
  // first asks to go online; false when nothing was handed on.
  virtual bool SendStoredMessage(const std::string& mailbox, const std::string& key) = 0;
};

class INewMessageView {
 public:
  virtual ~INewMessageView() = default;
  // Fields as typed.
  virtual std::string To() const = 0;
  virtual std::string CC() const = 0;
  virtual std::string BCC() const = 0;
  virtual std::string Subject() const = 0;
  virtual std::vector<std::string> BodyLines() const = 0;
  // Setting a field reports the change back (OnFieldChanged) as typing does.
  virtual void SetTo(const std::string& text) = 0;
  virtual void SetCC(const std::string& text) = 0;
  virtual void SetBCC(const std::string& text) = 0;
  virtual void SetSubject(const std::string& text) = 0;
  virtual void SetBodyLines(const std::vector<std::string>& lines) = 0;
  // The body from one text, each line followed by "\n" (BodyText); the
  // view may keep the text itself.
  virtual void SetBodyText(std::string text) { SetBodyLines(SplitLines(text)); }
  // The body from text before a quotation, the quotation and text after it
  // (cComposeContent's Body, Quote and BodyAfterQuote): the same body as
  // their WholeBody. A view may write the quoted lines out only as it
  // takes them in.
  virtual void SetQuotedBody(std::string before, cQuotation quote, std::string after) {
    AppendQuotation(before, quote);
    before += after;
    SetBodyText(std::move(before));
  }
  // Inserts lines above the first line of the body.
  virtual void InsertBodyLinesAtTop(const std::vector<std::string>& lines) = 0;
  // Inserts text (lines separated by "\n") at the caret; the caret stays in
  // front of it.
  virtual void InsertBodyTextAtCaret(const std::string& text) = 0;
  virtual void SetCaretToStart() = 0;
  virtual void SetAccountLabel(const std::string& account) = 0;
  // The attachment list: entries in the order of AttachmentPaths.
  virtual void AddAttachmentEntry(const std::string& path) = 0;
  virtual void RemoveAttachmentEntry(int index) = 0;
  virtual void SetAttachmentListVisible(bool visible) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // Shows or hides a part and sets its View menu check mark.
  virtual void SetBarVisible(TComposerBar bar, bool visible) = 0;
  // Gives the focus to a field (kFocusTo...); a hidden field is left alone.
  virtual void FocusField(int field) = 0;
  // The clipboard's text.
  virtual std::string ClipboardText() const = 0;
  // Closes the window; the logic has already agreed (CloseQuery answers
  // true from now on).
  virtual void CloseWindow() = 0;
  // Starts building the address completion list of To, CC and BCC; they
  // complete once it is ready. A view without address completion ignores it.
  virtual void StartAddressCompletion() {}
  // Switches the underlining of misspelt words on or off and sets the
  // check mark of its menu entry. A view without spelling ignores it.
  virtual void SetSpellChecking(bool) {}
  // What the status bar says of the last thing done (empty: nothing).
  virtual void SetStatusText(const std::string&) {}
};

class cNewMessageLogic {
 public:
  // Every reference must outlive the object.
  cNewMessageLogic(cSettingsFiles& settings, IDialogs& dialogs, INewMessageView& view,
                   IComposerHost& host, const platform::Env& env);

  // The opening steps: the parts shown or hidden from "MsgComp", the
  // caption. The window size and font are the binding's (WindowSize).
  void Open();
  // "Height" and "Width" of "MsgComp", never below the designed size.
  struct cSize {
    int Width, Height;
  };
  cSize WindowSize() const;

  // Fills the window from the assembly; IsModified becomes content.Modified.
  // Starts the address completion when the content asks for it, unless
  // "DisableAutoComplete" is set. The body text moves on to the view.
  void Fill(cComposeContent content);
  // Fills the window from a stored record; bound: every save replaces it.
  void LoadFromMessage(const cDA3Message& msg, const std::string& mailbox, bool bound,
                       const std::string& key);

  // The binding reports every change the user makes to To, CC, BCC,
  // Subject or the body.
  void OnFieldChanged();
  void OnSubjectChanged(const std::string& subject);

  // Operations.
  void AddAttachment(const std::string& path);
  // Removes the entries at indexes (any order).
  void RemoveAttachments(std::vector<int> indexes);
  void AppendSignature(const std::string& name);
  void InsertDateStamp(TDateStamp kind);
  void BuildMessage(cDA3Message& msg) const;
  // Stores the message; false after showing the error when it could not be
  // stored (the window then keeps everything and stays bound as it was).
  bool SaveMessage(TSaveKind kind);

  // Commands.
  void SendNow();
  void SendLater();
  void FinishLater();
  void Save();
  void PasteQuoted();
  // Inserts a text file's lines at the caret; false after saying why when
  // it cannot be read (nothing is inserted then).
  bool InsertTextFile(const std::string& path);
  void Rot13();
  void InsertSystemInfo();
  void ToggleBar(TComposerBar bar);
  bool BarShown(TComposerBar bar) const;
  // The account menu: names in file order, the default one marked.
  std::vector<std::string> AccountChoices() const;
  std::string DefaultAccountName() const;
  void ChooseAccount(const std::string& name);
  // The signature drop-down: names in file order (empty: "No signatures
  // present") and the default one.
  std::vector<std::string> SignatureChoices() const;
  std::string DefaultSignature() const;

  // Spell checking as the user types: on unless the option says no.
  bool SpellCheckEnabled() const;
  // "Check &spelling": switches it for this window and keeps the choice for
  // the next ones.
  void ToggleSpellCheck();
  // The dictionary a window starts with: the one last chosen while it is
  // still installed, else the desktop's (DefaultSpellLanguage).
  std::string SpellLanguage(const std::vector<std::string>& available,
                            const std::string& locale) const;
  // The user chose a dictionary: the next windows start with it.
  void ChooseSpellLanguage(const std::string& tag);

  // The close question: true when the window may close now. Asked for
  // every close (the close box, "Close", a program exit); a refused or
  // failed save keeps the window open.
  bool CloseQuery();
  // The window closes: its size is kept under "MsgComp".
  void Closed(int width, int height);

  // State.
  bool IsModified() const { return modified_; }
  bool IsStored() const { return stored_; }
  const std::string& StoredMailbox() const { return stored_mailbox_; }
  const std::string& StoredKey() const { return stored_key_; }
  const std::vector<std::string>& AttachmentPaths() const { return attachments_; }
  const std::string& Account() const { return account_; }
  const std::string& Caption() const { return caption_; }

 private:
  void CloseNow();
  // The name a mailbox path shows in the status bar.
  std::string MailboxName(const std::string& path);
  platform::IniFile& Options() const { return *settings_.OptionsFile; }

  cSettingsFiles& settings_;
  IDialogs& dialogs_;
  INewMessageView& view_;
  IComposerHost& host_;
  platform::Env env_;

  bool stored_ = false;
  std::string stored_mailbox_;
  std::string stored_key_;
  std::vector<std::string> attachments_;
  std::string account_;
  std::string caption_ = kComposerCaption;
  bool modified_ = false;
  bool closing_ = false;  // a command closes the window: no question
  bool filling_ = false;
};

// What a composer holds, as BuildMessage turns it into a record.
struct cComposedFields {
  std::string Subject, To, CC, BCC, Account;
  std::vector<std::string> Body;
  std::vector<std::string> Attachments;
};
// The one place a record to be sent is made: resets msg, then fills it
// from the fields and the account's "name", "email" and "ReplyAddress"
// (empty for an account that does not exist), read and plain text, with
// the program's version header.
void BuildMessage(const cSettingsFiles& settings, const cComposedFields& fields, cDA3Message& msg,
                  platform::TDateTime now);

// A composer without a window: its fields as plain data. The command-line
// tool drafts and saves through it.
class cPlainComposerView : public INewMessageView {
 public:
  cComposedFields Fields;
  std::vector<std::string> Entries;  // the attachment list
  int Focus = -1;
  bool Closed = false;
  std::string Clipboard;

  std::string To() const override { return Fields.To; }
  std::string CC() const override { return Fields.CC; }
  std::string BCC() const override { return Fields.BCC; }
  std::string Subject() const override { return Fields.Subject; }
  std::vector<std::string> BodyLines() const override { return Fields.Body; }
  void SetTo(const std::string& t) override { Fields.To = t; }
  void SetCC(const std::string& t) override { Fields.CC = t; }
  void SetBCC(const std::string& t) override { Fields.BCC = t; }
  void SetSubject(const std::string& t) override { Fields.Subject = t; }
  void SetBodyLines(const std::vector<std::string>& lines) override { Fields.Body = lines; }
  void InsertBodyLinesAtTop(const std::vector<std::string>& lines) override {
    Fields.Body.insert(Fields.Body.begin(), lines.begin(), lines.end());
  }
  void InsertBodyTextAtCaret(const std::string& text) override;
  void SetCaretToStart() override {}
  void SetAccountLabel(const std::string& a) override { Fields.Account = a; }
  void AddAttachmentEntry(const std::string& path) override { Entries.push_back(path); }
  void RemoveAttachmentEntry(int index) override { Entries.erase(Entries.begin() + index); }
  void SetAttachmentListVisible(bool) override {}
  void SetCaption(const std::string&) override {}
  void SetBarVisible(TComposerBar, bool) override {}
  void FocusField(int field) override { Focus = field; }
  std::string ClipboardText() const override { return Clipboard; }
  void CloseWindow() override { Closed = true; }
};

// ROT13 of text: ASCII letters move 13 places, keeping their case.
std::string Rot13Text(const std::string& text);

// The spelling dictionary a new composer starts with: the one of the
// desktop's locale ("de_DE.UTF-8": "de_DE", then any "de" one), else
// "en_US", else the first; empty when there is none. Dictionary names
// compare with "-" and "_" alike and ASCII case ignored.
std::string DefaultSpellLanguage(const std::vector<std::string>& available,
                                 const std::string& locale);

// The body lines with the quoting text in front of each.
std::vector<std::string> QuoteLines(const std::vector<std::string>& lines,
                                    const std::string& quote);

}  // namespace rp
