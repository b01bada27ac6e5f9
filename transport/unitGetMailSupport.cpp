/*
 * Keeps the remembered unique-id list, builds a message record from a received message, saves its
 * attachments under free names, files records into mailboxes and sets up a POP3 client. The list
 * helpers parse every line again on each call, so each one walks the whole list. cMailboxFiler
 * shares three maps among its methods: File and Engine open a mailbox into held_ and count the
 * opening in openings_; Release hands an engine over untouched; Flush, through WriteBack, writes
 * every held engine back and records each failed opening in failed_, which WriteBackFailed reads.
 */
#include "transport/unitGetMailSupport.h"

#include <algorithm>
#include <set>

#include "mime/unitIntenetDateTime.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "shell/unitOptions.h"
#include "store/QDB.h"
#include "store/unitQDBDataModule.h"
#include "transport/VekPOP3.h"
#include "transport/unitAccountsSupport.h"
#include "transport/unitGetMail.h"
#include "transport/unitMailSessions.h"

namespace rp {

// --- Remembered unique-ids ------------------------------------------------------

cUIDEntry ParseUIDLine(const std::string& line) {
  // "acct TAB uid" gives Account "acct" and UID "uid"; "acct TAB uid TAB D" also sets
  // DeletePending. A third field other than exactly "D" leaves it false, and text after a third
  // TAB stays in that field.
  cUIDEntry e;
  const size_t tab = line.find('\t');
  if (tab == std::string::npos) {
    e.UID = line;
    return e;
  }
  e.Account = line.substr(0, tab);
  const size_t tab2 = line.find('\t', tab + 1);
  if (tab2 == std::string::npos) {
    e.UID = line.substr(tab + 1);
  } else {
    e.UID = line.substr(tab + 1, tab2 - tab - 1);
    e.DeletePending = line.substr(tab2 + 1) == "D";
  }
  return e;
}

std::string FormatUIDLine(const cUIDEntry& e) {
  // An entry without an account is written as a bare line, so its DeletePending is lost.
  if (e.Account.empty()) return e.UID;
  std::string s = e.Account + "\t" + e.UID;
  if (e.DeletePending) s += "\tD";
  return s;
}

namespace {

bool Mine(const cUIDEntry& e, const std::string& account) {
  // Bare lines never match, so IsDeletePending, RememberUID and ForgetUID pass over them; the
  // account compares without regard to ASCII case.
  return !e.Account.empty() && SameTextAscii(e.Account, account);
}

}  // namespace

bool IsNewUIDL(const TFetchedUIDList& list, const std::string& account, const std::string& uid) {
  for (const std::string& line : list) {
    const cUIDEntry e = ParseUIDLine(line);
    // A bare line matches any account: its uid is not new for any of them.
    if ((e.Account.empty() || Mine(e, account)) && SameTextAscii(e.UID, uid)) return false;
  }
  return true;
}

bool IsDeletePending(const TFetchedUIDList& list, const std::string& account,
                     const std::string& uid) {
  for (const std::string& line : list) {
    const cUIDEntry e = ParseUIDLine(line);
    // The first line of this account and uid decides, even when a later one differs in its flag.
    if (Mine(e, account) && SameTextAscii(e.UID, uid)) return e.DeletePending;
  }
  return false;
}

void RememberUID(TFetchedUIDList& list, const std::string& account, const std::string& uid,
                 bool delete_pending) {
  // The line is formatted once and written over the first matching line, which keeps its place in
  // the list; a bare line with the same uid is left as it is.
  const std::string line = FormatUIDLine({account, uid, delete_pending});
  for (std::string& l : list) {
    const cUIDEntry e = ParseUIDLine(l);
    if (Mine(e, account) && SameTextAscii(e.UID, uid)) {
      l = line;
      return;
    }
  }
  list.push_back(line);
}

void ForgetUID(TFetchedUIDList& list, const std::string& account, const std::string& uid) {
  std::erase_if(list, [&](const std::string& l) {
    const cUIDEntry e = ParseUIDLine(l);
    return Mine(e, account) && SameTextAscii(e.UID, uid);
  });
}

void KeepOnlyListedUIDs(TFetchedUIDList& list, const std::string& account,
                        const std::vector<std::string>& listed) {
  // Keys and the uids looked up are both lowered, so matching ignores ASCII case as SameTextAscii
  // does elsewhere.
  std::set<std::string> keys;
  for (const std::string& u : listed) keys.insert(LowerAscii(u));
  TFetchedUIDList out;
  out.reserve(list.size());
  // Only the first line kept for each uid survives: with lines "a TAB X" and "a TAB x TAB D" and
  // listed "x", just "a TAB X" stays. A converted bare line also counts, so a later line of the
  // account with that uid is dropped.
  std::set<std::string> have;  // uids of account already in out
  for (const std::string& l : list) {
    const cUIDEntry e = ParseUIDLine(l);
    const bool listed_here = keys.count(LowerAscii(e.UID)) != 0;
    if (Mine(e, account)) {
      if (listed_here && have.insert(LowerAscii(e.UID)).second) out.push_back(l);
    } else if (e.Account.empty() && listed_here) {
      // A bare line of an older file that this account's server lists
      // belongs to this account.
      if (have.insert(LowerAscii(e.UID)).second)
        out.push_back(FormatUIDLine({account, e.UID, false}));
    } else {
      // Lines of other accounts, and bare lines this server does not list, pass through unchanged
      // and keep their order.
      out.push_back(l);
    }
  }
  list.swap(out);
}

void DropBareUIDs(TFetchedUIDList& list) {
  // A bare line is one without any TAB.
  std::erase_if(list, [](const std::string& l) { return l.find('\t') == std::string::npos; });
}

// --- The record of a received message ---------------------------------------------

std::string SplitFromName(const std::string& from) {
  // "N <A>" gives the name "N " (the blank kept) and, below, the address "A".
  const size_t lt = from.find('<');
  return lt == std::string::npos ? from : from.substr(0, lt);
}

std::string SplitFromAddress(const std::string& from) {
  const size_t lt = from.find('<');
  if (lt == std::string::npos) return from;
  std::string rest = from.substr(lt + 1);
  // rest is empty when "<" is the last character; pop_back removes the closing character, whatever
  // it is.
  if (!rest.empty()) rest.pop_back();
  return rest;
}

cDA3Message MakeReceivedRecord(const TVekMsg& msg, const std::string& account,
                               platform::Clock& clock) {
  cDA3Message r;
  // ResetMessage is given the current moment, which stays as the Date unless the header below
  // parses.
  ResetMessage(r, platform::Now(clock));
  r.Subject = msg.Subject;
  r.From = msg.From;
  r.FromName = SplitFromName(msg.From);
  r.FromAddress = SplitFromAddress(msg.From);
  r.ReplyTo = msg.ReplyTo;
  r.SendTo = msg.SendTo;
  r.CC = msg.CC;
  r.BCC = msg.BCC;
  r.MessageID = msg.MessageId;
  r.Account = account;
  r.ContentType = msg.ContentType;
  // Only a content type equal to "text/html" (any case) counts; a value with parameters does not.
  r.IsHTML = LowerAscii(msg.ContentType) == "text/html";
  r.HasAttachments = msg.AttachedFiles.Count() > 0;
  r.Sender = msg.Sender;
  // A message without a readable Date header keeps the moment it was
  // received (set by ResetMessage) rather than day 0, 30 December 1899,
  // which would list it as the oldest mail there is.
  if (const platform::TDateTime d = ParseInternetDate(msg.Date, clock); d != 0) r.Date = d;
  r.Body.assign(msg.Text.begin(), msg.Text.end());
  r.Headers.assign(msg.Headers.begin(), msg.Headers.end());
  return r;
}

std::string CleanAttachmentName(const std::string& name) {
  std::string out;
  for (char c : name) {
    // Characters below 32 are dropped, as are the reserved ones in the next test.
    if (static_cast<unsigned char>(c) < 32) continue;
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) continue;
    out += c;
  }
  // A name that cleans to "." or ".." becomes empty, and SaveReceivedAttachments then skips it.
  if (out == "." || out == "..") out.clear();
  return out;
}

std::string FreeAttachmentPath(platform::FileSystem& fs, const std::string& folder,
                               const std::string& name) {
  // The name is appended to folder as it stands, so folder must end with its separator.
  std::string path = folder + name;
  if (!fs.Exists(path)) return path;
  // The last dot splits the extension: "a.tar.gz" taken becomes "a.tar (1).gz", then "a.tar
  // (2).gz"; a name without a dot gets " (k)" at its end. The loop runs until a free path turns
  // up.
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  for (int k = 1;; ++k) {
    path = folder + stem + " (" + std::to_string(k) + ")" + ext;
    if (!fs.Exists(path)) return path;
  }
}

namespace {

void WriteFile(platform::FileSystem& fs, const std::string& path, const std::string& bytes,
               bool sync) {
  // kCreateAlways leaves an empty file when bytes is empty; Sync runs only when sync is asked for.
  auto f = fs.Open(path, platform::OpenMode::kCreateAlways);
  if (!bytes.empty()) f->WriteAt(0, bytes.data(), bytes.size());
  if (sync) f->Sync();
}

}  // namespace

void SaveReceivedAttachments(platform::FileSystem& fs, const std::string& folder,
                             const TVekMsg& msg, cDA3Message& record,
                             const std::function<void(const std::string& path)>& failed,
                             std::vector<std::string>* unsynced) {
  bool wrote = false;
  for (int i = 0; i < msg.AttachedFiles.Count(); ++i) {
    const TAttachedFile& a = msg.AttachedFiles[i];
    const std::string name = CleanAttachmentName(a.FileName);
    if (name.empty()) continue;
    const std::string path = FreeAttachmentPath(fs, folder, name);
    // The path is listed before the write, so a file that failed stays in record.Attachments.
    record.Attachments.push_back(path);
    try {
      // A static empty string gives the reference a lasting target when an attachment has no Data.
      static const std::string kEmpty;
      WriteFile(fs, path, a.Data ? a.Data->Bytes() : kEmpty, unsynced == nullptr);
      if (unsynced) unsynced->push_back(path);
      wrote = true;
    } catch (const std::exception&) {
      if (failed) failed(path);
    }
  }
  // The folder is synced once, and only when at least one file was written and the files are being
  // synced here.
  if (wrote && !unsynced) {
    try {
      fs.SyncDirectory(platform::WithoutTrailingSlash(folder));
    } catch (const std::exception&) {
      // The files themselves are synced; a folder that cannot be synced
      // leaves only their names at risk on a power cut.
    }
  }
}

// --- Filing -----------------------------------------------------------------------

cMailboxFiler::cMailboxFiler(TQDBDataModule& data, bool keep_failed)
    : data_(data), keep_failed_(keep_failed) {}

cMailboxFiler::~cMailboxFiler() {
  try {
    // Errors are swallowed because the destructor must not throw.
    Flush();
  } catch (...) {
  }
}

std::string cMailboxFiler::File(const std::string& path, const cDA3Message& record) {
  // The current mailbox is never held: its record goes through StoreMessage so the access layer
  // keeps its list up to date.
  if (data_.CurrentEngine() && path == data_.CurrentMailboxPath()) {
    return data_.StoreMessage(path, record, "");
  }
  auto it = held_.find(path);
  if (it == held_.end()) {
    // Another session (or an operation still running) has the mailbox
    // open: the record goes in through that engine, whose index the access
    // layer flushes.
    if (data_.SharedEngine(path)) return data_.StoreMessage(path, record, "");
    std::unique_ptr<TQDB> e = data_.OpenMailbox(path);
    if (!e) throw EMailboxError("The mailbox " + path + " could not be opened.");
    it = held_.emplace(path, std::move(e)).first;
    // Each new opening is counted, so WriteBackFailed can name the opening whose write-back
    // failed.
    ++openings_[path];
  }
  TQDB& e = *it->second;
  try {
    const std::string key = NewMessageKey(e);
    e.AddItem(MessageToStream(record, data_.clock()), key);
    return key;
  } catch (...) {
    // An engine that failed is written back as it stands (what it held
    // before stays) and let go. It is looked up again: while the engine
    // ran events it may have been handed over to the access layer.
    auto again = held_.find(path);
    // Only the engine this call used is written back; if it was released or replaced while events
    // ran, it belongs to someone else now.
    if (again != held_.end() && again->second.get() == &e) {
      auto failed = std::move(again->second);
      held_.erase(again);
      try {
        WriteBack(path, *failed);
      } catch (...) {
      }
    }
    throw;
  }
}

void cMailboxFiler::WriteBack(const std::string& path, TQDB& engine) {
  try {
    // Clearing the file name is how WriteBack writes the engine back to its file.
    engine.SetFileName("");
  } catch (...) {
    // The failure is recorded in both modes before anything is rethrown, so WriteBackFailed
    // reports it either way.
    failed_.insert({path, Opening(path)});
    if (keep_failed_) throw;
    // The session fetches what it filed here again (it sends no QUIT, so the
    // server deleted nothing). Its work files are set aside, not deleted, so
    // that the next opening does not take them in as well and file each of
    // those messages twice.
    try {
      data_.SetAsideWorkFiles(path);
    } catch (...) {
    }
    throw;
  }
}

int cMailboxFiler::Opening(const std::string& path) const {
  auto it = openings_.find(path);
  // 0 when this filer never opened path.
  return it == openings_.end() ? 0 : it->second;
}

TQDB& cMailboxFiler::Engine(const std::string& path) {
  // Engine checks its own first, then the process's shared one, so a held engine is never opened a
  // second time.
  if (TQDB* own = Held(path)) return *own;
  if (TQDB* shared = data_.SharedEngine(path)) return *shared;
  std::unique_ptr<TQDB> e = data_.OpenMailbox(path);
  if (!e) throw EMailboxError("The mailbox " + path + " could not be opened.");
  TQDB& engine = *e;
  held_.emplace(path, std::move(e));
  ++openings_[path];
  return engine;
}

TQDB* cMailboxFiler::Held(const std::string& path) const {
  auto it = held_.find(path);
  return it == held_.end() ? nullptr : it->second.get();
}

std::unique_ptr<TQDB> cMailboxFiler::Release(const std::string& path) {
  auto it = held_.find(path);
  if (it == held_.end()) return nullptr;
  // openings_ and failed_ stay as they were, so the opening count goes on from here if path is
  // opened again.
  std::unique_ptr<TQDB> e = std::move(it->second);
  held_.erase(it);
  return e;
}

std::vector<std::string> cMailboxFiler::HeldPaths() const {
  std::vector<std::string> paths;
  paths.reserve(held_.size());
  for (const auto& [path, e] : held_) paths.push_back(path);
  return paths;
}

void cMailboxFiler::Flush() {
  std::exception_ptr first;
  // Each entry is removed before its write-back, so held_ ends empty even when write-backs fail.
  while (!held_.empty()) {
    auto it = held_.begin();
    const std::string path = it->first;
    auto e = std::move(it->second);
    held_.erase(it);
    try {
      WriteBack(path, *e);
    } catch (...) {
      // Only the first error is kept; later ones are dropped once that one is set.
      if (!first) first = std::current_exception();
    }
  }
  if (data_.CurrentEngine()) {
    try {
      // The current mailbox's index is flushed after the held ones are written back, and even when
      // one of them failed.
      data_.CurrentEngine()->FlushIndex();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

// --- Starting a session -----------------------------------------------------------

bool SetUpPOP3Client(TVekPOP& client, cSettingsFiles& settings, const std::string& account,
                     const std::string* run_password) {
  const cAccountSettings a = ReadAccountSettings(settings, account);
  client.Host = a.POP3Server;
  client.Port = std::to_string(EffectivePort(a.POP3Port, DefaultPOP3Port(a.POP3Security)));
  client.UserId = a.UserID;
  // A run password wins even when empty, which then makes the result false.
  client.UserPasswd = run_password ? *run_password : a.Password;
  client.Security = MailSecurityFromSetting(a.POP3Security);
  // The trusted fingerprint is read straight from the accounts file; empty when none is stored.
  client.TrustedCertSha256 = settings.AccountsFile->ReadString(account, "POP3CertSHA256", "");
  client.ReplyTimeoutMs = ServerTimeoutMs(*settings.OptionsFile);
  // The client is filled in even when this answers false.
  return !client.Host.empty() && !client.UserId.empty() && !client.UserPasswd.empty();
}

bool StartGetMail(cMailSessions& sessions, bool interactive,
                  const std::vector<cGetMailAccount>& accounts, bool prompt_no_account,
                  bool background) {
  try {
    // Any exception from the sessions counts as no session started.
    return sessions.StartGetMail(interactive, accounts, prompt_no_account, background);
  } catch (...) {
    return false;
  }
}

}  // namespace rp
