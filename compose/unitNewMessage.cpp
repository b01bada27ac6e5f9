/*
 * Drives one composer window through INewMessageView and holds its state: whether it is bound to a
 * stored record (mailbox and key), the attached paths, the account and the modified flag. Open
 * resets that state and shows the bars from "MsgComp"; Fill or LoadFromMessage then put content
 * in. SaveMessage turns the view's fields into a record through BuildMessage, stores it and binds
 * the window to it, so each later save replaces that record. The commands save and close, and
 * CloseQuery asks about unsaved changes unless a command set closing_ first. Rot13Text,
 * QuoteLines, DefaultSpellLanguage and the free BuildMessage are the plain helpers these use.
 */
#include "compose/unitNewMessage.h"

#include <algorithm>

#include "compose/unitSignaturesSupport.h"
#include "compose/unitSysInfoSupport.h"
#include "platform/Text.h"
#include "shell/unitOptions.h"
#include "transport/unitAccountsSupport.h"

#ifndef RP_VERSION
// Used only for the X-Mailer-Version header that BuildMessage writes; a build may define it before
// this point.
#define RP_VERSION "3.0.0"
#endif

namespace rp {

namespace {

// Ties a bar to its option key and default; Open reads all entries, while BarShown and ToggleBar
// reach one through BarKey.
struct cBarKey {
  TComposerBar bar;
  BoolOption key;
};
// Every bar defaults to shown except the BCC line.
constexpr cBarKey kBarKeys[] = {
    {TComposerBar::kToolbar, {kComposerSection, "Toolbar", true}},
    {TComposerBar::kCCField, {kComposerSection, "CCField", true}},
    {TComposerBar::kBCCField, {kComposerSection, "BCCField", false}},
    {TComposerBar::kStatusBar, {kComposerSection, "StatusBar", true}},
    {TComposerBar::kAccountPane, {kComposerSection, "AccountPane", true}},
};

const BoolOption& BarKey(TComposerBar bar) {
  for (const cBarKey& k : kBarKeys)
    if (k.bar == bar) return k.key;
  // Each of the five TComposerBar values has an entry, so this line is only reached for a value
  // outside the enum.
  return kBarKeys[0].key;
}

}  // namespace

std::string Rot13Text(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // Only ASCII letters move: 'n' is 13, (13 + 13) % 26 = 0, giving 'a'. Bytes of multibyte UTF-8
    // characters are left untouched, and applying it twice gives back the text.
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>('a' + (c - 'a' + 13) % 26);
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>('A' + (c - 'A' + 13) % 26);
  }
  return out;
}

std::vector<std::string> QuoteLines(const std::vector<std::string>& lines,
                                    const std::string& quote) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  // No blank is added after the quote, and an empty line becomes just the quote.
  for (const std::string& line : lines) out.push_back(quote + line);
  return out;
}

cNewMessageLogic::cNewMessageLogic(cSettingsFiles& settings, IDialogs& dialogs,
                                   INewMessageView& view, IComposerHost& host,
                                   const platform::Env& env)
    : settings_(settings), dialogs_(dialogs), view_(view), host_(host), env_(env) {}

void cNewMessageLogic::Open() {
  // The binding and attachment list are cleared, so the first save of a reused object goes to
  // Unsent or Unfinished again.
  stored_ = false;
  stored_mailbox_.clear();
  stored_key_.clear();
  attachments_.clear();
  for (const cBarKey& k : kBarKeys) view_.SetBarVisible(k.bar, ReadOption(Options(), k.key));
  view_.SetAttachmentListVisible(false);
  view_.SetCaption(caption_);
}

bool cNewMessageLogic::BarShown(TComposerBar bar) const {
  return ReadOption(Options(), BarKey(bar));
}

void cNewMessageLogic::ToggleBar(TComposerBar bar) {
  const bool show = !BarShown(bar);
  WriteOption(Options(), BarKey(bar), show);
  view_.SetBarVisible(bar, show);
}

cNewMessageLogic::cSize cNewMessageLogic::WindowSize() const {
  const int h = Options().ReadInteger(kComposerSection, "Height", kComposerHeight);
  const int w = Options().ReadInteger(kComposerSection, "Width", kComposerWidth);
  // A stored size below the designed one is raised: a width of 300 opens at 456.
  return {std::max(w, kComposerWidth), std::max(h, kComposerHeight)};
}

void cNewMessageLogic::Closed(int width, int height) {
  Options().WriteInteger(kComposerSection, "Height", height);
  Options().WriteInteger(kComposerSection, "Width", width);
}

// ---- Filling -------------------------------------------------------------------

void cNewMessageLogic::Fill(cComposeContent c) {
  // While filling_ is set, AddAttachment leaves modified_ alone. The view's setters still report
  // OnFieldChanged, which is why modified_ is only set from the content after filling.
  filling_ = true;
  // A request can only show the CC or BCC line here, never hide it, and the option itself is not
  // written.
  if (c.ShowCC) view_.SetBarVisible(TComposerBar::kCCField, true);
  if (c.ShowBCC) view_.SetBarVisible(TComposerBar::kBCCField, true);
  // A non-null Quote.Lines means the quotation was left shared; otherwise Body already holds it
  // and only the text after it is appended.
  if (c.Quote.Lines)
    view_.SetQuotedBody(std::move(c.Body), std::move(c.Quote), std::move(c.BodyAfterQuote));
  else
    view_.SetBodyText(std::move(c.Body) + c.BodyAfterQuote);
  for (const std::string& path : c.Attachments) AddAttachment(path);
  view_.SetTo(c.To);
  view_.SetCC(c.CC);
  view_.SetSubject(c.Subject);
  view_.SetBCC(c.BCC);
  account_ = c.Account;
  view_.SetAccountLabel(account_);
  view_.SetCaretToStart();
  filling_ = false;
  modified_ = c.Modified;
  view_.FocusField(c.FocusField);
  if (c.AddressCompletion && !ReadOption(Options(), opt::DisableAutoComplete))
    view_.StartAddressCompletion();
}

void cNewMessageLogic::LoadFromMessage(const cDA3Message& msg, const std::string& mailbox,
                                       bool bound, const std::string& key) {
  // Attachments are appended to attachments_ as it stands; only Open clears it.
  filling_ = true;
  view_.SetSubject(msg.Subject);
  view_.SetTo(msg.SendTo);
  view_.SetCC(msg.CC);
  view_.SetBCC(msg.BCC);
  account_ = msg.Account;
  view_.SetAccountLabel(account_);
  view_.SetBodyLines(msg.Body);
  if (msg.HasAttachments)
    for (const std::string& path : msg.Attachments) AddAttachment(path);
  // When unbound, the stored fields stay as Open left them, so the first save picks Unsent or
  // Unfinished.
  if (bound) {
    stored_ = true;
    stored_mailbox_ = mailbox;
    stored_key_ = key;
  }
  filling_ = false;
  modified_ = false;
}

void cNewMessageLogic::OnFieldChanged() {
  modified_ = true;
}

void cNewMessageLogic::OnSubjectChanged(const std::string& subject) {
  // An empty subject brings the default caption back.
  caption_ = subject.empty() ? std::string(kComposerCaption) : subject;
  view_.SetCaption(caption_);
  modified_ = true;
}

// ---- Operations -------------------------------------------------------------------

void cNewMessageLogic::AddAttachment(const std::string& path) {
  view_.AddAttachmentEntry(path);
  attachments_.push_back(path);
  view_.SetAttachmentListVisible(true);
  // Losing an attached file is losing work too.
  if (!filling_) modified_ = true;
}

void cNewMessageLogic::RemoveAttachments(std::vector<int> indexes) {
  // Indexes are sorted and deduplicated, then removed from the highest down so an erase never
  // shifts one still to come: {2, 0, 2} becomes {0, 2}, and 2 is removed before 0.
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  bool removed = false;
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
    const int i = *it;
    // Out-of-range indexes are skipped; if none was valid, the window does not count as changed.
    if (i < 0 || static_cast<size_t>(i) >= attachments_.size()) continue;
    attachments_.erase(attachments_.begin() + i);
    view_.RemoveAttachmentEntry(i);
    removed = true;
  }
  if (!removed) return;
  modified_ = true;
  if (attachments_.empty()) view_.SetAttachmentListVisible(false);
}

void cNewMessageLogic::AppendSignature(const std::string& name) {
  if (name.empty()) return;
  std::vector<std::string> lines = view_.BodyLines();
  // Two empty lines separate the signature from the body above it.
  lines.push_back("");
  lines.push_back("");
  for (const std::string& line : SignatureLines(settings_, env_.Files(), name))
    lines.push_back(line);
  view_.SetBodyLines(lines);
}

void cNewMessageLogic::InsertDateStamp(TDateStamp kind) {
  platform::Clock& clock = env_.Time();
  const double unix_now = clock.UnixTime();
  const platform::TDateTime now =
      platform::UnixToDateTime(unix_now + clock.UtcOffsetMinutes(unix_now) * 60.0);
  std::string text;
  switch (kind) {
    case TDateStamp::kDate:
      text = ShortDateText(now);
      break;
    case TDateStamp::kTime:
      text = LongTimeText(now);
      break;
    case TDateStamp::kDateTime:
      text = ShortDateText(now) + " " + LongTimeText(now);
      break;
  }
  // The stamp goes above the first body line, not at the caret.
  view_.InsertBodyLinesAtTop({text});
}

void BuildMessage(const cSettingsFiles& settings, const cComposedFields& f, cDA3Message& msg,
                  platform::TDateTime now) {
  // The record is reset first and then filled from the fields alone.
  ResetMessage(msg, now);
  msg.Read = true;
  msg.IsHTML = false;
  msg.HasAttachments = !f.Attachments.empty();
  msg.Subject = f.Subject;
  msg.SendTo = f.To;
  msg.CC = f.CC;
  msg.BCC = f.BCC;
  msg.Account = f.Account;
  const platform::IniFile& a = *settings.AccountsFile;
  // An empty or unknown account leaves name, address and reply address empty.
  msg.FromName = a.ReadString(f.Account, "name", "");
  msg.FromAddress = a.ReadString(f.Account, "email", "");
  msg.ReplyTo = a.ReadString(f.Account, "ReplyAddress", "");
  // With a name this gives "Name <address>"; without one, the bare address.
  msg.From = msg.FromName.empty() ? msg.FromAddress : msg.FromName + " <" + msg.FromAddress + ">";
  msg.Body = f.Body;
  // Replaces any header list with this single version header.
  msg.Headers = {std::string("X-Mailer-Version: v") + RP_VERSION};
  msg.Attachments = f.Attachments;
}

void cNewMessageLogic::BuildMessage(cDA3Message& msg) const {
  cComposedFields f;
  f.Subject = view_.Subject();
  f.To = view_.To();
  f.CC = view_.CC();
  f.BCC = view_.BCC();
  f.Account = account_;
  f.Body = view_.BodyLines();
  f.Attachments = attachments_;
  rp::BuildMessage(settings_, f, msg, platform::Now(env_.Time()));
}

void cPlainComposerView::InsertBodyTextAtCaret(const std::string& text) {
  // The caret of a window without one stands at the start.
  std::vector<std::string> lines;
  // Splitting at '\n' leaves no empty last line: "a\nb\n" gives {"a", "b"} and "a\n\nb" gives
  // {"a", "", "b"}. An empty text inserts nothing.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  Fields.Body.insert(Fields.Body.begin(), lines.begin(), lines.end());
}

bool cNewMessageLogic::SaveMessage(TSaveKind kind) {
  try {
    const std::string unfinished = host_.UnfinishedPath();
    std::string target;
    std::string key;
    // An unbound window sends through Unsent and keeps drafts in Unfinished. A bound one always
    // rewrites its own record under its key, even when sending.
    if (!stored_) {
      target = kind == TSaveKind::kSending ? host_.UnsentPath() : unfinished;
    } else {
      target = stored_mailbox_;
      key = stored_key_;
    }
    // The throw is caught below, so the error shows in a dialog and the binding stays as it was.
    if (target.empty())
      throw std::runtime_error(kind == TSaveKind::kSending ? "The Unsent mailbox is missing."
                                                           : "The Unfinished mailbox is missing.");
    cDA3Message msg;
    BuildMessage(msg);
    TQDBDataModule& data = host_.DataModule();
    // The key StoreMessage returns may differ from the one passed in. The binding is only updated
    // after the store succeeds.
    key = data.StoreMessage(target, msg, key);
    stored_ = true;
    stored_mailbox_ = target;
    stored_key_ = key;
    host_.MailboxChanged(target);
    // A message to be sent must be where the sending looks for it: one kept
    // in Unfinished moves to Unsent (its new content is saved first, so a
    // failed move loses nothing).
    if (kind == TSaveKind::kSending && target == unfinished && !unfinished.empty()) {
      const std::string unsent = host_.UnsentPath();
      if (unsent.empty()) throw std::runtime_error("The Unsent mailbox is missing.");
      // The first key returned is the record's key in Unsent; the window is bound to it from then
      // on.
      const std::vector<std::string> moved = data.TransferMessages(unfinished, {key}, true, unsent);
      if (moved.empty() || moved.front().empty())
        throw std::runtime_error("The message could not be moved to the Unsent mailbox.");
      stored_mailbox_ = unsent;
      stored_key_ = moved.front();
      host_.MailboxChanged(unfinished);
      host_.MailboxChanged(unsent);
    }
  } catch (const std::exception& e) {
    // modified_ stays as it was, so closing the window will still ask.
    view_.SetStatusText(Translate("The message was not saved."));
    dialogs_.MessageBox(Translate("Error"),
                        Translate("The message could not be saved: ") + e.what(), MsgIcon::kError);
    return false;
  }
  // Reached only when the store and any move succeeded.
  modified_ = false;
  platform::Clock& clock = env_.Time();
  const double unix_now = clock.UnixTime();
  const platform::TDateTime now =
      platform::UnixToDateTime(unix_now + clock.UtcOffsetMinutes(unix_now) * 60.0);
  view_.SetStatusText(Translate("Saved in ") + MailboxName(stored_mailbox_) + Translate(" at ") +
                      LongTimeText(now) + ".");
  return true;
}

std::string cNewMessageLogic::MailboxName(const std::string& path) {
  if (path == host_.UnsentPath()) return "Unsent";
  if (path == host_.UnfinishedPath()) return "Unfinished";
  // A path without '/' is kept whole (npos + 1 wraps to 0). "mail/Work.mbx" gives "Work", while
  // dot > 0 keeps ".hidden" as it is.
  std::string name = path.substr(path.find_last_of('/') + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// ---- Commands -----------------------------------------------------------------------

void cNewMessageLogic::CloseNow() {
  // closing_ is set before CloseWindow, so the CloseQuery the window asks during closing answers
  // true without a question.
  closing_ = true;
  view_.CloseWindow();
}

void cNewMessageLogic::SendNow() {
  // The send session gets the record only after it is stored and, from Unfinished, moved to
  // Unsent.
  if (!SaveMessage(TSaveKind::kSending)) return;
  host_.SendStoredMessage(stored_mailbox_, stored_key_);
  CloseNow();
}

void cNewMessageLogic::SendLater() {
  if (SaveMessage(TSaveKind::kSending)) CloseNow();
}

void cNewMessageLogic::FinishLater() {
  if (SaveMessage(TSaveKind::kUnfinished)) CloseNow();
}

void cNewMessageLogic::Save() {
  SaveMessage(TSaveKind::kUnfinished);
}

void cNewMessageLogic::PasteQuoted() {
  const std::string quote = ReadOption(Options(), opt::QuoteChar);
  const std::vector<std::string> lines = SplitLines(view_.ClipboardText());
  // An empty clipboard inserts nothing and changes nothing.
  if (lines.empty()) return;
  // Each clipboard line gets the quote text, then joins into one text that InsertBodyTextAtCaret
  // splits again.
  view_.InsertBodyTextAtCaret(BodyText(QuoteLines(lines, quote)));
}

bool cNewMessageLogic::InsertTextFile(const std::string& path) {
  std::string bytes;
  try {
    bytes = platform::ReadFile(env_.Files(), path);
  } catch (const std::exception& e) {
    dialogs_.MessageBox(Translate("Error"),
                        Translate("Cannot read the file ") + path + ": " + e.what(),
                        MsgIcon::kError);
    return false;
  }
  // File bytes are converted for display before being split into lines.
  const std::vector<std::string> lines = SplitLines(ToDisplayUtf8(bytes));
  if (!lines.empty()) view_.InsertBodyTextAtCaret(BodyText(lines));
  return true;
}

void cNewMessageLogic::Rot13() {
  std::vector<std::string> lines = view_.BodyLines();
  for (std::string& line : lines) line = Rot13Text(line);
  view_.SetBodyLines(lines);
}

void cNewMessageLogic::InsertSystemInfo() {
  view_.InsertBodyLinesAtTop(SplitLines(SysInfoText(ReadSysInfo(settings_, env_.Files()))));
}

std::vector<std::string> cNewMessageLogic::AccountChoices() const {
  return AccountNames(settings_);
}

std::string cNewMessageLogic::DefaultAccountName() const {
  return GetDefaultAccount(settings_);
}

void cNewMessageLogic::ChooseAccount(const std::string& name) {
  account_ = name;
  view_.SetAccountLabel(name);
  // The chosen account also becomes the default for later windows.
  SetDefaultAccount(settings_, name);
}

std::vector<std::string> cNewMessageLogic::SignatureChoices() const {
  return SignatureNames(settings_);
}

std::string cNewMessageLogic::DefaultSignature() const {
  return DefaultSignatureName(settings_);
}

bool cNewMessageLogic::SpellCheckEnabled() const {
  return ReadOption(Options(), opt::SpellCheck);
}

void cNewMessageLogic::ToggleSpellCheck() {
  const bool on = !SpellCheckEnabled();
  WriteOption(Options(), opt::SpellCheck, on);
  view_.SetSpellChecking(on);
}

void cNewMessageLogic::ChooseSpellLanguage(const std::string& tag) {
  WriteOption(Options(), opt::SpellLanguage, tag);
}

namespace {
// "en-US" and "en_us" both become "en_us", so dictionary names compare alike.
std::string DictKey(std::string s) {
  for (char& c : s)
    if (c == '-') c = '_';
  return LowerAscii(s);
}
}  // namespace

std::string DefaultSpellLanguage(const std::vector<std::string>& available,
                                 const std::string& locale) {
  if (available.empty()) return {};
  // "de_DE.UTF-8@euro" -> "de_de"; "C" and "POSIX" name no language.
  std::string tag = locale.substr(0, locale.find_first_of(".@"));
  tag = DictKey(tag);
  if (tag == "c" || tag == "posix") tag.clear();
  // "de_de" gives the language "de"; a tag without '_' is its own language.
  const std::string language = tag.substr(0, tag.find('_'));
  if (!tag.empty()) {
    for (const std::string& a : available)
      if (DictKey(a) == tag) return a;
    for (const std::string& a : available) {
      const std::string k = DictKey(a);
      // The trailing "_" means "de" matches "de_AT" but not a name such as "den".
      if (k == language || StartsWith(k, language + "_")) return a;
    }
  }
  // Without a locale match, en_US is preferred, then the first installed dictionary.
  for (const std::string& a : available)
    if (DictKey(a) == "en_us") return a;
  return available.front();
}

std::string cNewMessageLogic::SpellLanguage(const std::vector<std::string>& available,
                                            const std::string& locale) const {
  const std::string chosen = DictKey(ReadOption(Options(), opt::SpellLanguage));
  // A stored choice counts only while a dictionary of that name is still available; otherwise the
  // locale decides.
  if (!chosen.empty())
    for (const std::string& a : available)
      if (DictKey(a) == chosen) return a;
  return DefaultSpellLanguage(available, locale);
}

// ---- Closing ---------------------------------------------------------------------

bool cNewMessageLogic::CloseQuery() {
  // An unmodified window, or one closed by a command, closes without asking.
  if (closing_ || !modified_) return true;
  switch (dialogs_.MessageBox(Translate("Close confirmation"),
                              Translate("The message has been modified, would you like to save?"),
                              MsgIcon::kQuestion, MsgButtons::kYesNoCancel)) {
    case MsgResult::kYes:
      // Yes keeps the draft in Unfinished (or the bound mailbox), and the window closes only if
      // that store succeeds.
      return SaveMessage(TSaveKind::kUnfinished);
    case MsgResult::kNo:
      return true;
    // Cancel, or any other answer, keeps the window open.
    default:
      return false;
  }
}

}  // namespace rp
