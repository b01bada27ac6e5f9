#include "store/unitQDBDataModule.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <random>
#include <unordered_set>
#include <utility>

#include "platform/Paths.h"
#include "platform/Text.h"
#include "shell/unitDialogs.h"
#include "shell/unitOptions.h"
#include "shell/unitUtils.h"
#include "store/unitTreeViewItemBolder.h"

namespace rp {

namespace {

constexpr char kQdbMark[4] = {'Q', 'D', 'B', 0};
constexpr char kQdbPasswordMark[4] = {'Q', 'P', 'W', 0};

std::string FileNameWithoutExtension(const std::string& path) {
  std::string name = platform::BaseName(path);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// Closes a short-lived engine on every way out of an operation. A close on
// an error path swallows its own error (the first error is what the caller
// sees); on the normal path CloseEngine reports it. While it is open the
// engine is listed in the access layer's register of open engines, so that
// an operation nested in this one (from a modal dialog's event loop) works
// through it instead of opening a second engine on the same file.
class ShortLived {
 public:
  explicit ShortLived(std::map<std::string, TQDB*>& open) : open_(open) {}
  ~ShortLived() {
    if (!e_) return;
    Unlist();
    // Left without Close: the operation failed part way. What an in-place
    // append wrote is undone, so the target is as it was before.
    if (e_->AppendingInPlace()) e_->SetSaveOnClose(false);
    try {
      e_->SetFileName("");
    } catch (...) {
    }
  }
  ShortLived(const ShortLived&) = delete;
  ShortLived& operator=(const ShortLived&) = delete;
  void Reset(const std::string& path, std::unique_ptr<TQDB> e) {
    e_ = std::move(e);
    path_ = path;
    if (e_) open_[path_] = e_.get();
  }
  TQDB* get() const { return e_.get(); }
  TQDB* operator->() const { return e_.get(); }
  explicit operator bool() const { return e_ != nullptr; }
  void Close() {
    if (!e_) return;
    Unlist();
    auto e = std::move(e_);
    e->SetFileName("");
  }

 private:
  void Unlist() {
    auto it = open_.find(path_);
    if (it != open_.end() && it->second == e_.get()) open_.erase(it);
  }
  std::map<std::string, TQDB*>& open_;
  std::unique_ptr<TQDB> e_;
  std::string path_;
};

}  // namespace

// --- Header reading ----------------------------------------------------------

void ParseMessageHeader(std::string_view data, cHeaderView& h) {
  if (data.size() < 4) throw EReadError();
  int32_t n;
  {
    const auto* b = reinterpret_cast<const unsigned char*>(data.data());
    n = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  }
  if (n < 0 || data.size() - 4 < static_cast<size_t>(n)) throw EReadError();
  const std::string_view block = data.substr(4, static_cast<size_t>(n));
  std::string_view flags[3];
  // Lines end with CR LF, CR or LF, as the record's reader splits them.
  size_t line = 0;
  const char* p = block.data();
  const char* const end = p + block.size();
  while (p < end && line < 15) {
    const char* eol = FindLineEnd(p, end);
    const std::string_view v(p, static_cast<size_t>(eol - p));
    if (line < cHeaderView::kFieldCount)
      h.fields[line] = v;
    else
      flags[line - cHeaderView::kFieldCount] = v;
    ++line;
    if (eol == end) break;  // a last line without its line end
    p = eol + 1;
    if (*eol == '\r' && p < end && *p == '\n') ++p;
  }
  if (line < 15) throw EListError();
  h.IsHTML = flags[0] == "1";
  h.Read = flags[1] == "1";
  h.HasAttachments = flags[2] == "1";
  const size_t date_at = 4 + static_cast<size_t>(n);
  if (data.size() - date_at < 8) throw EReadError();
  double d;
  static_assert(sizeof d == 8);
  std::memcpy(&d, data.data() + date_at, 8);  // little-endian, as on every target
  h.Date = d;
}

namespace {

// The text fields of a record in the order its header block stores them.
template <class Record>
auto RecordFields(Record& msg) {
  return std::array{&msg.Subject,   &msg.From,    &msg.FromName,    &msg.FromAddress,
                    &msg.ReplyTo,   &msg.SendTo,  &msg.CC,          &msg.BCC,
                    &msg.MessageID, &msg.Account, &msg.ContentType, &msg.Sender};
}
static_assert(std::tuple_size_v<decltype(RecordFields(std::declval<cDA3Message&>()))> ==
              cHeaderView::kFieldCount);

}  // namespace

void ParseMessageHeader(std::string_view data, cDA3Message& msg) {
  cHeaderView h;
  ParseMessageHeader(data, h);
  AssignMessageHeader(h, msg);
}

void AssignMessageHeader(const cHeaderView& h, cDA3Message& msg) {
  const auto fields = RecordFields(msg);
  for (size_t i = 0; i < fields.size(); ++i)
    fields[i]->assign(h.fields[i].data(), h.fields[i].size());
  msg.IsHTML = h.IsHTML;
  msg.Read = h.Read;
  msg.HasAttachments = h.HasAttachments;
  msg.Date = h.Date;
  msg.Body.clear();
  msg.Headers.clear();
  msg.Attachments.clear();
}

cHeaderView HeaderViewOf(const cDA3Message& msg) {
  cHeaderView h;
  const auto fields = RecordFields(msg);
  for (size_t i = 0; i < fields.size(); ++i) h.fields[i] = *fields[i];
  h.IsHTML = msg.IsHTML;
  h.Read = msg.Read;
  h.HasAttachments = msg.HasAttachments;
  h.Date = msg.Date;
  return h;
}

void CopyHeaderInto(cHeaderView& h, std::string& buf) {
  const char* lo = h.fields[0].data();
  const char* hi = lo + h.fields[0].size();
  for (const std::string_view f : h.fields) {
    lo = std::min(lo, f.data());
    hi = std::max(hi, f.data() + f.size());
  }
  const size_t n = static_cast<size_t>(hi - lo);
  if (buf.size() < n) buf.resize(std::max(n, 2 * buf.size()));
  std::memcpy(buf.data(), lo, n);
  for (std::string_view& f : h.fields) f = std::string_view(buf.data() + (f.data() - lo), f.size());
}

cItemHeaderReader::cItemHeaderReader(TQDB& engine) : engine_(engine) {
  // The very file the engine opened and checked is read (never the file
  // its path names now, which may have been replaced since), and held in
  // memory as well where the file system maps it: a header is then read
  // without a call to the file system.
  data_ = engine.PlainDataFile(&base_);
  if (data_) map_ = data_->View();
}

cItemHeaderReader::~cItemHeaderReader() = default;

void cItemHeaderReader::ReadCurrent(cDA3Message& msg) {
  if (data_) {
    const TIndex ix = engine_.CurrentIndex();
    if (!(ix.flags & kQDBCompressed) && ix.size >= 4 && ix.position >= 0) {
      const uint64_t at = base_ + static_cast<uint32_t>(ix.position);
      const size_t size = static_cast<size_t>(ix.size);
      if (map_ && !map_cut_ && at + size <= map_->Bytes().size()) {
        // One capture keeps the read within the function object's own room
        // (no allocation per item).
        struct {
          std::string_view item;
          cHeaderView h;
          std::string& buf;
        } r{map_->Bytes().substr(at, size), {}, buf_};
        if (map_->ReadGuarded([&r] {
              ParseMessageHeader(r.item, r.h);
              CopyHeaderInto(r.h, r.buf);
            })) {
          AssignMessageHeader(r.h, msg);
          return;
        }
        // The file was cut short under the map: read it from now on.
        map_cut_ = true;
      }
      try {
        // One read usually holds the whole header block; a longer one is
        // completed with a second read.
        constexpr size_t kGuess = 1024;
        size_t have = std::min(size, kGuess);
        buf_.resize(have);
        data_->ReadExact(at, buf_.data(), have);
        size_t want = MessageHeaderPrefixSize(buf_);
        if (want == 0 || want > size) want = size;
        if (want > have) {
          buf_.resize(want);
          data_->ReadExact(at + have, buf_.data() + have, want - have);
        }
        ParseMessageHeader(std::string_view(buf_.data(), want), msg);
        return;
      } catch (const platform::IoError&) {
        // Fall back to the engine's own read, which reports properly.
      }
    }
  }
  const std::string item = engine_.GetItem();
  ParseMessageHeader(item, msg);
}

int ForEachMessageHeader(platform::FileSystem&, TQDB& engine,
                         const std::function<void(const std::string&, const cDA3Message&)>& fn) {
  cItemHeaderReader reader(engine);
  cDA3Message msg;
  int unread = 0;
  const int n = engine.Count();
  for (int i = 0; i < n; ++i) {
    engine.GoToItem(i);
    reader.ReadCurrent(msg);
    if (!msg.Read) ++unread;
    fn(engine.Key(), msg);
  }
  return unread;
}

// --- Keys ------------------------------------------------------------------

namespace {

std::mt19937& KeyRandom() {
  // Seeded once per run: seeding at each call from the clock gave two keys
  // made within one millisecond the same number, so a message stored right
  // after another left got that one's key again.
  static std::mt19937 rng = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(),
                       static_cast<unsigned>(platform::TickCountMs())};
    return std::mt19937(seed);
  }();
  return rng;
}

// NewMessageKey for many stores into one engine: the engine's keys are read
// once, on the first call, and every key handed out is remembered, so a
// batch of n colliding keys does not read and sort the whole key list n
// times. A key added to the engine meanwhile by other means is avoided too
// (each candidate is also looked up in the engine, which moves its current
// item).
class cNewMessageKeys {
 public:
  explicit cNewMessageKeys(TQDB& engine) : engine_(engine) {}
  std::string Next();

 private:
  TQDB& engine_;
  bool loaded_ = false;
  std::unordered_set<std::string> taken_;  // folded to lower case
};

std::string cNewMessageKeys::Next() {
  if (!loaded_) {
    std::vector<std::string> keys;
    engine_.GetKeys(keys);
    taken_.reserve(keys.size() * 2);
    for (const auto& k : keys) taken_.insert(LowerAscii(k));
    loaded_ = true;
  }
  std::uniform_int_distribution<long long> dist(0, 24999);
  for (long long attempt = 0;; ++attempt) {
    const std::string candidate =
        kMessageKeyPrefix + std::to_string(dist(KeyRandom()) + attempt + engine_.Count());
    std::string folded = LowerAscii(candidate);
    if (taken_.count(folded) || engine_.FindKey(candidate)) continue;
    taken_.insert(std::move(folded));
    return candidate;
  }
}

}  // namespace

std::string NewMessageKey(TQDB& engine, const std::string& proposed) {
  if (!proposed.empty() && !engine.FindKey(proposed)) return proposed;
  std::mt19937& rng = KeyRandom();
  std::vector<std::string> keys;
  engine.GetKeys(keys);
  std::vector<std::string> folded;
  folded.reserve(keys.size());
  for (const auto& k : keys) folded.push_back(LowerAscii(k));
  std::sort(folded.begin(), folded.end());
  std::uniform_int_distribution<long long> dist(0, 24999);
  for (long long attempt = 0;; ++attempt) {
    const std::string candidate =
        kMessageKeyPrefix + std::to_string(dist(rng) + attempt + engine.Count());
    if (!std::binary_search(folded.begin(), folded.end(), LowerAscii(candidate))) return candidate;
  }
}

bool ConfirmEmptyTrash(platform::IniFile& options, const std::function<cEmptyTrashAnswer()>& ask) {
  if (!ReadOption(options, opt::TrashPrompt)) return true;
  const cEmptyTrashAnswer a = ask ? ask() : cEmptyTrashAnswer{};
  WriteOption(options, opt::TrashPrompt, !a.dont_ask_again);
  return a.yes;
}

// --- Construction ------------------------------------------------------------

TQDBDataModule::TQDBDataModule(cSettingsFiles& settings, platform::Clock& clock, cMailTree& tree,
                               IDialogs& dialogs, IMailboxView* view)
    : settings_(settings),
      fs_(*settings.fs),
      clock_(clock),
      tree_(tree),
      dialogs_(dialogs),
      view_(view),
      work_folder_(platform::WorkFolder(settings.HomeFolder)) {}

TQDBDataModule::~TQDBDataModule() {
  CloseCurrentMailbox();
}

std::unique_ptr<TQDB> TQDBDataModule::NewEngine(bool with_password_handler) {
  auto e = std::make_unique<TQDB>(fs_, work_folder_);
  e->OnRecovered = [this](const std::string& path, const std::string& work) {
    if (WorkFileRecovered) WorkFileRecovered(path, work);
  };
  e->OnSetAside = [this](const std::string& path, const std::string& kept) {
    if (WorkFileSetAside) WorkFileSetAside(path, kept);
  };
  if (with_password_handler) {
    TQDB* raw = e.get();
    e->OnDemandPassword = [this, raw](std::string& pw) { OnPassWordRequired(*raw, pw); };
  }
  return e;
}

void TQDBDataModule::CheckInTree(const std::string& path) const {
  if (!tree_.FindNodeByPath(path))
    throw EMailboxError(Translate("The mailbox " + path + " does not exist."));
}

TQDB* TQDBDataModule::Held(const std::string& path) const {
  if (path.empty()) return nullptr;
  auto it = open_.find(path);
  if (it != open_.end()) return it->second;
  if (!HeldMailboxes) return nullptr;
  return HeldMailboxes->HeldEngine(path);
}

TQDB* TQDBDataModule::SharedEngine(const std::string& path) const {
  if (current_ && path == current_path_) return current_.get();
  return Held(path);
}

void TQDBDataModule::CheckNotHeld(const std::string& path) const {
  if (path.empty()) return;
  const bool folder = path.back() == '/';
  CheckNotOpening(path);
  for (const auto& [open, engine] : open_) {
    if (open == path || (folder && StartsWith(open, path)))
      throw EMailboxError(
          Translate("The mailbox " + open + " is in use. Try again when the operation has ended."));
  }
  if (!HeldMailboxes) return;
  for (const std::string& held : HeldMailboxes->HeldPaths()) {
    if (held == path || (folder && StartsWith(held, path)))
      throw EMailboxError(
          Translate("The mailbox " + held +
                    " is in use by a mail session. Try again when the session has ended."));
  }
}

void TQDBDataModule::CheckNotOpening(const std::string& path) const {
  const bool folder = !path.empty() && path.back() == '/';
  for (const std::string& p : opening_) {
    if (p == path || (folder && StartsWith(p, path)))
      throw EMailboxError(
          Translate("The mailbox " + p + " is in use. Try again when the operation has ended."));
  }
}

std::unique_ptr<TQDB> TQDBDataModule::OpenShortLived(const std::string& path,
                                                     bool with_password_handler,
                                                     bool append_in_place) {
  CheckInTree(path);
  // Opening may ask for the password in a modal dialog, whose event loop
  // may start another operation: one on this very mailbox must not open a
  // second engine on it.
  CheckNotOpening(path);
  auto e = NewEngine(with_password_handler);
  e->SetAppendInPlace(append_in_place);
  opening_.insert(path);
  try {
    e->SetFileName(path);
  } catch (...) {
    opening_.erase(path);
    throw;
  }
  opening_.erase(path);
  return e;
}

void TQDBDataModule::OnPassWordRequired(TQDB& engine, std::string& password) {
  // The engine asks while it opens: its FileName is the file being opened.
  const std::string caption =
      FileNameWithoutExtension(engine.FileName()) + Translate(" - password");
  std::string entered;
  if (PasswordPrompt && PasswordPrompt(caption, entered)) password = entered.substr(0, 255);
}

void TQDBDataModule::ShowInvalidPassword() {
  dialogs_.MessageBox(Translate(kInvalidPasswordCaption), Translate(kInvalidPasswordText),
                      MsgIcon::kWarning);
}

void TQDBDataModule::CloseEngine(std::unique_ptr<TQDB>& engine) {
  if (!engine) return;
  auto e = std::move(engine);
  e->SetFileName("");
}

// --- The current mailbox -------------------------------------------------------

cMailNode* TQDBDataModule::CurrentNode() const {
  if (current_path_.empty()) return nullptr;
  return tree_.FindNodeByPath(current_path_);
}

bool TQDBDataModule::OpenCurrentMailbox(const std::string& path) {
  CloseCurrentMailbox();
  last_open_error_.clear();
  last_open_wrong_password_ = false;
  try {
    CheckInTree(path);
    // An operation still running (one that asks for a password) has its
    // own engine on the file: a second one would undo one side's changes.
    CheckNotOpening(path);
    if (open_.count(path))
      throw EMailboxError(
          Translate("The mailbox " + path + " is in use. Try again when the operation has ended."));
    // A mailbox a session is filing into is taken over with the session's
    // engine: a second engine on the file would lose one side's messages.
    if (HeldMailboxes) {
      if (std::unique_ptr<TQDB> held = HeldMailboxes->ReleaseHeldEngine(path)) {
        current_ = std::move(held);
        current_path_ = path;
        return true;
      }
    }
    auto e = NewEngine(true);
    e->SetFileName(path);
    current_ = std::move(e);
    current_path_ = path;
  } catch (const EQDBInvalidPW& e) {
    last_open_wrong_password_ = true;
    last_open_error_ = e.what();
    return false;
  } catch (const std::exception& e) {
    last_open_error_ = e.what();
    return false;
  }
  // Packing compacts the mailbox; one without unused space would only have
  // its blobs reordered at the cost of a full copy, so it is left alone.
  const TQDB::Stats st = current_->GetStats();
  if (st.used_bytes < st.data_bytes) current_->Pack();
  return true;
}

void TQDBDataModule::CloseCurrentMailbox() {
  if (!current_) return;
  try {
    CloseEngine(current_);
  } catch (...) {
    // The work files stay behind for crash recovery.
  }
  current_.reset();
  current_path_.clear();
}

void TQDBDataModule::CommitCurrentMailbox() {
  current_path_.clear();
  CloseEngine(current_);
}

namespace {

// A list row; to_column: the second column shows SendTo (Unsent, Sent Items
// and Unfinished of the top level); full_from: the option ShowFullFrom.
cMessageRow RowOf(const cDA3Message& msg, const std::string& key, bool to_column, bool full_from) {
  cMessageRow row;
  row.Key = key;
  row.Subject = msg.Subject;
  // An author written as "<address>" alone has no name: the address
  // stands in for it rather than leaving the cell empty.
  const std::string& name = Trim(msg.FromName).empty() ? msg.FromAddress : msg.FromName;
  row.FromTo = to_column ? msg.SendTo : (full_from ? msg.From : name);
  row.Attachment = msg.HasAttachments ? kAttachmentBullet : "";
  row.Date = msg.Date;
  row.Account = msg.Account;
  row.Icon = !msg.Read ? kIconUnread : (msg.IsHTML ? kIconHtml : kIconPlain);
  return row;
}

bool ShowsToColumn(const cMailNode* node) {
  return node && node->Kind >= kNodeUnsent && node->Kind <= kNodeUnfinished;
}

}  // namespace

cMessageRow TQDBDataModule::MakeRow(const cDA3Message& msg, const std::string& key) const {
  return RowOf(msg, key, ShowsToColumn(CurrentNode()),
               settings_.OptionsFile && ReadOption(*settings_.OptionsFile, opt::ShowFullFrom));
}

void TQDBDataModule::AddMessageRow(const cDA3Message& msg, const std::string& key) {
  if (view_) view_->AddMessageRow(MakeRow(msg, key));
}

void TQDBDataModule::UpdateMessageRow(const cDA3Message& msg, const std::string& key) {
  if (view_) view_->UpdateMessageRow(MakeRow(msg, key));
}

void TQDBDataModule::ListCurrentMailbox() {
  if (!current_) return;
  const bool to_column = ShowsToColumn(CurrentNode());
  const bool full_from =
      settings_.OptionsFile && ReadOption(*settings_.OptionsFile, opt::ShowFullFrom);
  if (view_) {
    view_->SetFromToHeading(Translate(to_column ? "To" : "From"));
    view_->BeginListUpdate();
  }
  int unread = 0;
  try {
    unread =
        ForEachMessageHeader(fs_, *current_, [&](const std::string& key, const cDA3Message& msg) {
          if (view_) view_->AddMessageRow(RowOf(msg, key, to_column, full_from));
        });
  } catch (...) {
    if (view_) view_->EndListUpdate();
    throw;
  }
  if (view_) {
    view_->EndListUpdate();
    if (view_->MessageRowCount() == 0) {
      view_->ClearMessageView();
      view_->EnableMessageCommands(false);
    } else {
      view_->SelectFirstRow();
    }
  }
  SetUnread(tree_, CurrentNode(), unread);
  ShowMailboxCounts();
}

void TQDBDataModule::ShowMailboxCounts() {
  if (!view_) return;
  const int rows = view_->MessageRowCount();
  const cMailNode* node = CurrentNode();
  const int unread = node ? node->Data : 0;
  view_->SetStatusText("  " + Translate("A total of") + " " + std::to_string(rows) + " " +
                       Translate("messages") + ", " + std::to_string(unread) + " " +
                       Translate("unread") + ".");
}

int TQDBDataModule::CountUnread(const std::string& path) {
  const auto none = [](const std::string&, const cDA3Message&) {};
  try {
    if (current_ && path == current_path_) return ForEachMessageHeader(fs_, *current_, none);
    // A session's engine may be in the middle of an operation: its mailbox
    // is counted once the session lets it go.
    if (Held(path)) return -1;
    if (HeldMailboxes) {
      for (const std::string& held : HeldMailboxes->HeldPaths())
        if (held == path) return -1;
    }
    CheckInTree(path);
    auto e = std::make_unique<TQDB>(fs_, work_folder_);
    e->SetReadOnly(true);
    e->SetFileName(path);
    const int unread = ForEachMessageHeader(fs_, *e, none);
    e->SetFileName("");
    return unread;
  } catch (const std::exception&) {
    return -1;
  }
}

void TQDBDataModule::ClearMessageList() {
  if (view_) view_->ClearMessageList();
}

void TQDBDataModule::ClearMessageView() {
  if (view_) view_->ClearMessageView();
}

void TQDBDataModule::DisplayMessage(const std::string& key) {
  if (!current_ || !view_ || !current_->FindKey(key)) return;
  cDA3Message msg;
  MessageFromStream(current_->GetItem(), true, msg);
  view_->ShowMessageHeader(msg.Subject, msg.From, msg.SendTo, msg.Date);
  view_->ShowMessageCc(msg.CC);
  view_->ShowMessageBody(msg.Body, msg.IsHTML);
  if (msg.HasAttachments)
    view_->ShowAttachments(msg.Attachments);
  else
    view_->HideAttachments();
  if (!msg.Read) view_->ResetTrayIcon(Translate(kAppTitle));
}

// --- Messages --------------------------------------------------------------------

bool TQDBDataModule::LoadMessage(const std::string& key, const std::string& path, cDA3Message& msg,
                                 bool with_bodies) {
  if (path.empty() || path == current_path_) {
    if (!current_ || !current_->FindKey(key)) return false;
    LoadMessageAt(current_->ItemIndex(), "", msg, current_.get(), with_bodies);
    return true;
  }
  if (TQDB* held = Held(path)) {
    if (!held->FindKey(key)) return false;
    LoadMessageAt(held->ItemIndex(), path, msg, held, with_bodies);
    return true;
  }
  if (std::unique_ptr<TQDB> reader = OpenReader(path)) {
    if (!reader->FindKey(key)) return false;
    LoadMessageAt(reader->ItemIndex(), path, msg, reader.get(), with_bodies);
    return true;
  }
  ShortLived e(open_);
  e.Reset(path, OpenShortLived(path, false));
  if (!e->FindKey(key)) return false;
  LoadMessageAt(e->ItemIndex(), path, msg, e.get(), with_bodies);
  return true;
}

std::unique_ptr<TQDB> TQDBDataModule::OpenReader(const std::string& path) {
  // A writable opening would first take in work files a crash left, and
  // create a missing file: only without those is the file itself what an
  // opening shows.
  if (!fs_.Exists(path) || HasOrphanedWorkFile(path)) return nullptr;
  CheckInTree(path);
  CheckNotOpening(path);
  auto e = std::make_unique<TQDB>(fs_, work_folder_);
  e->SetReadOnly(true);
  try {
    e->SetFileName(path);
  } catch (const EQDBInvalidPW&) {
    return nullptr;  // the writable opening reports it as before
  }
  return e;
}

void TQDBDataModule::LoadMessageAt(int position, const std::string& path, cDA3Message& msg,
                                   TQDB* engine, bool with_bodies) {
  try {
    std::unique_ptr<TQDB> own;
    TQDB* e = engine;
    if (!e) e = Held(path);
    if (!e && !path.empty() && path != current_path_) {
      own = OpenShortLived(path, false);
      e = own.get();
    }
    if (!e) e = current_.get();
    if (!e) throw EQDBNoFile("Illegal operation - no file assigned");
    e->GoToItem(position);
    MessageFromStream(e->GetItem(), with_bodies, msg);
    if (own) {
      try {
        CloseEngine(own);
      } catch (...) {
      }
    }
  } catch (...) {
    ResetMessage(msg, platform::Now(clock_));
  }
}

std::string TQDBDataModule::StoreMessage(const std::string& path, const cDA3Message& msg,
                                         const std::string& existing_key) {
  const bool is_current = current_ && path == current_path_;
  TQDB* const held = is_current ? nullptr : Held(path);
  ShortLived own(open_);
  TQDB* e = is_current ? current_.get() : held;
  if (!e) {
    try {
      // Nothing else has the mailbox open: the message is appended to the
      // file in place rather than the whole mailbox copied and merged back.
      own.Reset(path, OpenShortLived(path, true, true));
    } catch (const EQDBInvalidPW&) {
      ShowInvalidPassword();
      throw EQDBNoFile("Illegal operation - no file assigned");
    }
    e = own.get();
  }
  std::string key;
  const std::string data = MessageToStream(msg, clock_);
  if (!existing_key.empty() && e->FindKey(existing_key)) {
    key = e->Key();
    e->ChangeItem(data);
    if (is_current && view_) {
      if (view_->SelectedKey() == key) DisplayMessage(key);
      UpdateMessageRow(msg, key);
    }
  } else {
    key = NewMessageKey(*e, existing_key);
    e->AddItem(data, key);
    if (is_current && view_) {
      AddMessageRow(msg, key);
      view_->SortMessageList();
    }
  }
  if (own)
    own.Close();
  else
    e->FlushIndex();
  return key;
}

void TQDBDataModule::RewriteMessage(const cDA3Message& msg, const std::string& key) {
  if (current_ && current_->FindKey(key)) current_->ChangeItem(MessageToStream(msg, clock_));
}

void TQDBDataModule::FlushCurrentMailbox() {
  if (current_) current_->FlushIndex();
}

void TQDBDataModule::MarkTargetUnread(cMailNode* node, const std::string& path) {
  if (!node) node = tree_.FindNodeByPath(path);
  // The target is marked as holding unread mail; a count already above 0
  // stays as it is.
  if (node && node->Data == 0) SetUnread(tree_, node, 1);
}

bool TQDBDataModule::TransferMessage(const std::string& source_path, const std::string& key,
                                     TQDB* target_engine, bool move, cMailNode* target_node,
                                     const std::string& target_path) {
  if (source_path == target_path) return false;
  const bool source_current = current_ && source_path == current_path_;
  const bool target_current = !target_engine && current_ && target_path == current_path_;

  ShortLived src_own(open_);
  TQDB* src = source_current ? current_.get() : Held(source_path);
  if (!src) {
    try {
      src_own.Reset(source_path, OpenShortLived(source_path, true));
    } catch (const EQDBInvalidPW&) {
      ShowInvalidPassword();
      return false;
    }
    src = src_own.get();
  }
  if (!src || !src->FindKey(key)) return false;
  const std::string item = src->GetItem();
  const std::string source_key = src->Key();

  ShortLived dst_own(open_);
  TQDB* dst = target_engine;
  if (!dst && target_current) dst = current_.get();
  if (!dst) dst = Held(target_path);
  if (!dst) {
    try {
      dst_own.Reset(target_path, OpenShortLived(target_path, true));
    } catch (const EQDBInvalidPW&) {
      ShowInvalidPassword();
      throw EQDBNoFile("Illegal operation - no file assigned");
    }
    dst = dst_own.get();
  }
  const std::string target_key = dst->FindKey(source_key) ? NewMessageKey(*dst) : source_key;
  dst->AddItem(item, target_key);
  // The target must hold the message durably before the source lets go.
  if (dst_own)
    dst_own.Close();
  else
    dst->FlushIndex();

  if (move) {
    if (src->FindKey(source_key)) src->DeleteItem();
    if (src_own)
      src_own.Close();
    else if (!source_current)
      src->FlushIndex();
  }

  cDA3Message header;
  MessageFromStream(item, false, header);
  if (target_current && view_) {
    AddMessageRow(header, target_key);
    view_->SortMessageList();
  }
  if (!header.Read) MarkTargetUnread(target_node, target_path);
  return true;
}

namespace {

// One entry of a note of moves; a note is a run of them.
struct cMoveNoteEntry {
  std::string source_path, source_key, target_key;
};

// Each field ends with a zero byte.
void AppendMoveNoteEntry(std::string& note, const cMoveNoteEntry& e) {
  for (const std::string* part : {&e.source_path, &e.source_key, &e.target_key}) {
    note += *part;
    note.push_back('\0');
  }
}

// The entries of a note; an entry cut short or with an empty field ends it.
std::vector<cMoveNoteEntry> ParseMoveNote(const std::string& note) {
  std::vector<cMoveNoteEntry> out;
  size_t at = 0;
  while (at < note.size()) {
    cMoveNoteEntry e;
    for (std::string* part : {&e.source_path, &e.source_key, &e.target_key}) {
      const size_t end = note.find('\0', at);
      if (end == std::string::npos) return out;
      part->assign(note, at, end - at);
      at = end + 1;
    }
    if (e.source_path.empty() || e.source_key.empty() || e.target_key.empty()) return out;
    out.push_back(std::move(e));
  }
  return out;
}

std::string ReadMoveNote(TQDB& e) {
  return e.HasSetting(kMovedFromSetting) ? e.GetSetting(kMovedFromSetting) : std::string();
}

}  // namespace

bool TQDBDataModule::MoveSentMessage(const std::string& source_path, const std::string& key,
                                     const std::string& target_path, std::string* target_key_out) {
  if (source_path == target_path) return false;
  const bool target_current = current_ && target_path == current_path_;

  ShortLived src_own(open_);
  TQDB* src = SharedEngine(source_path);
  if (!src) {
    try {
      src_own.Reset(source_path, OpenShortLived(source_path, true));
    } catch (const EQDBInvalidPW&) {
      ShowInvalidPassword();
      return false;
    }
    src = src_own.get();
  }
  if (!src->FindKey(key)) return false;
  const std::string item = src->GetItem();
  const std::string source_key = src->Key();

  ShortLived dst_own(open_);
  TQDB* dst = SharedEngine(target_path);
  if (!dst) {
    try {
      dst_own.Reset(target_path, OpenShortLived(target_path, true));
    } catch (const EQDBInvalidPW&) {
      ShowInvalidPassword();
      throw EQDBNoFile("Illegal operation - no file assigned");
    }
    dst = dst_own.get();
  }
  std::string note = ReadMoveNote(*dst);
  if (ParseMoveNote(note).size() >= kMaxMoveNoteEntries) {
    // The sources' removals become durable before their entries go.
    FlushMoveSources(note);
    note.clear();
  }
  const std::string target_key = dst->FindKey(source_key) ? NewMessageKey(*dst) : source_key;
  dst->AddItem(item, target_key);
  AppendMoveNoteEntry(note, {source_path, source_key, target_key});
  dst->SetSetting(kMovedFromSetting, note);
  // The copy and its entry become durable together: from here on a crash
  // leaves a move that CompleteInterruptedMoves finishes.
  if (dst_own)
    dst_own.Close();
  else
    dst->FlushIndex();

  if (src->FindKey(source_key)) src->DeleteItem();
  if (src_own) src_own.Close();

  cDA3Message header;
  MessageFromStream(item, false, header);
  if (target_current && view_) {
    AddMessageRow(header, target_key);
    view_->SortMessageList();
  }
  if (!header.Read) MarkTargetUnread(nullptr, target_path);
  if (target_key_out) *target_key_out = target_key;
  return true;
}

void TQDBDataModule::ShowFiledMessage(const std::string& target_path, const std::string& item,
                                      const std::string& key) {
  cDA3Message header;
  MessageFromStream(item, false, header);
  if (current_ && target_path == current_path_ && view_) {
    AddMessageRow(header, key);
    view_->SortMessageList();
  }
  if (!header.Read) MarkTargetUnread(nullptr, target_path);
}

void TQDBDataModule::FlushMoveSources(const std::string& note) {
  std::set<std::string> sources;
  for (const cMoveNoteEntry& e : ParseMoveNote(note)) sources.insert(e.source_path);
  for (const std::string& path : sources) {
    // A source no engine has open was written back when it was let go.
    if (TQDB* e = SharedEngine(path)) e->FlushIndex();
  }
}

std::vector<std::pair<std::string, std::string>> TQDBDataModule::CompleteInterruptedMoves(
    const std::string& target_path) {
  ShortLived dst_own(open_);
  TQDB* dst = SharedEngine(target_path);
  if (!dst) {
    dst_own.Reset(target_path, OpenShortLived(target_path, true));
    dst = dst_own.get();
  }
  std::vector<std::pair<std::string, std::string>> removed;
  if (!dst->HasSetting(kMovedFromSetting)) return removed;
  std::map<std::string, std::vector<cMoveNoteEntry>> by_source;
  for (cMoveNoteEntry& e : ParseMoveNote(dst->GetSetting(kMovedFromSetting))) {
    if (e.source_path != target_path && tree_.FindNodeByPath(e.source_path))
      by_source[e.source_path].push_back(std::move(e));
  }
  for (const auto& [source_path, entries] : by_source) {
    ShortLived src_own(open_);
    TQDB* src = SharedEngine(source_path);
    if (!src) {
      src_own.Reset(source_path, OpenShortLived(source_path, true));
      src = src_own.get();
    }
    for (const cMoveNoteEntry& e : entries) {
      if (!dst->FindKey(e.target_key)) continue;
      const std::string item = dst->GetItem();
      // Only the very message the entry describes: a message stored later
      // under the freed key differs in its bytes.
      if (src->FindKey(e.source_key) && src->GetItem() == item) {
        src->DeleteItem();
        removed.emplace_back(source_path, e.source_key);
      }
    }
    if (src_own)
      src_own.Close();
    else
      src->FlushIndex();
  }
  dst->DeleteSetting(kMovedFromSetting);
  if (dst_own)
    dst_own.Close();
  else
    dst->FlushIndex();
  return removed;
}

bool TQDBDataModule::MayHaveMoveNote(const std::string& target_path) {
  if (TQDB* e = SharedEngine(target_path)) return e->HasSetting(kMovedFromSetting);
  if (!fs_.Exists(target_path)) return false;
  if (HasOrphanedWorkFile(target_path)) return true;
  try {
    TQDB probe(fs_, work_folder_);
    probe.SetReadOnly(true);
    probe.SetFileName(target_path);
    return probe.HasSetting(kMovedFromSetting);
  } catch (const platform::IoError&) {
    return false;
  } catch (const EQDBError&) {
    // A protected mailbox is not opened (and no password asked for) only
    // to look: its note is seen while a session holds it open. A damaged
    // one holds nothing to finish.
    return false;
  }
}

void TQDBDataModule::FlushMoves(const std::string& target_path) {
  ShortLived dst_own(open_);
  TQDB* dst = SharedEngine(target_path);
  if (!dst) {
    dst_own.Reset(target_path, OpenShortLived(target_path, true));
    dst = dst_own.get();
  }
  if (!dst->HasSetting(kMovedFromSetting)) return;
  FlushMoveSources(dst->GetSetting(kMovedFromSetting));
  dst->DeleteSetting(kMovedFromSetting);
  if (dst_own)
    dst_own.Close();
  else
    dst->FlushIndex();
}

std::vector<std::string> TQDBDataModule::TransferMessages(const std::string& source_path,
                                                          const std::vector<std::string>& keys,
                                                          bool move,
                                                          const std::string& target_path) {
  std::vector<std::string> result(keys.size());
  if (source_path == target_path || keys.empty()) return result;
  const bool source_current = current_ && source_path == current_path_;
  const bool target_current = current_ && target_path == current_path_;

  ShortLived src_own(open_);
  TQDB* src = source_current ? current_.get() : Held(source_path);
  if (!src) {
    try {
      src_own.Reset(source_path, OpenShortLived(source_path, true));
    } catch (const EQDBInvalidPW&) {
      ShowInvalidPassword();
      throw;
    }
    src = src_own.get();
  }
  ShortLived dst_own(open_);
  TQDB* dst = target_current ? current_.get() : Held(target_path);
  if (!dst) {
    try {
      // A target nothing else has open gets the messages appended in place:
      // the time taken follows what is moved, not the target's size.
      dst_own.Reset(target_path, OpenShortLived(target_path, true, true));
    } catch (const EQDBInvalidPW&) {
      ShowInvalidPassword();
      throw;
    }
    dst = dst_own.get();
  }
  std::vector<std::string> source_keys(keys.size());
  bool any_unread = false;
  std::vector<std::pair<std::string, cDA3Message>> added;
  cNewMessageKeys new_keys(*dst);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!src->FindKey(keys[i])) continue;
    const std::string item = src->GetItem();
    source_keys[i] = src->Key();
    const std::string target_key = dst->FindKey(source_keys[i]) ? new_keys.Next() : source_keys[i];
    dst->AddItem(item, target_key);
    result[i] = target_key;
    cDA3Message header;
    MessageFromStream(item, false, header);
    if (!header.Read) any_unread = true;
    if (target_current) added.emplace_back(target_key, std::move(header));
  }
  if (dst_own)
    dst_own.Close();
  else
    dst->FlushIndex();
  if (move) {
    for (const auto& k : source_keys)
      if (!k.empty() && src->FindKey(k)) src->DeleteItem();
    if (src_own)
      src_own.Close();
    else
      src->FlushIndex();
  }
  if (view_ && !added.empty()) {
    for (const auto& [k, h] : added) AddMessageRow(h, k);
    view_->SortMessageList();
  }
  if (any_unread) MarkTargetUnread(nullptr, target_path);
  return result;
}

void TQDBDataModule::DeleteMessage(const std::string& key) {
  if (current_ && current_->FindKey(key)) current_->DeleteItem();
}

// --- Mailboxes ---------------------------------------------------------------------

void TQDBDataModule::EmptyMailbox(const std::string& path) {
  cMailNode* node = tree_.FindNodeByPath(path);
  if (!node || !node->IsMailbox())
    throw EMailboxError(Translate("The mailbox " + path + " does not exist."));
  // Replacing the file under a session's engine would be undone (or lost)
  // when the session writes the mailbox back.
  CheckNotHeld(path);
  const bool is_current = current_ && path == current_path_;
  if (is_current) {
    try {
      CloseEngine(current_);
    } catch (...) {
      current_path_.clear();
      throw;
    }
    current_path_.clear();
  } else if (fs_.Exists(path)) {
    // Read-only open: checks that the file is a mailbox and, for a protected
    // one, fails with EQDBInvalidPW; nothing is copied or written.
    TQDB check(fs_, work_folder_);
    check.SetReadOnly(true);
    check.SetFileName(path);
    check.SetFileName("");
    // A work file a crash left would bring the messages back at the next
    // opening: it is kept aside instead.
    check.SetAsideWorkFiles(path);
  }
  // An empty mailbox is made beside the file and renamed over it, so the
  // mailbox is never missing, not even for a moment.
  const std::string temp = path + ".empty.tmp";
  try {
    if (fs_.Exists(temp)) fs_.Remove(temp);
    tree_.CreateMailboxFile(temp);
    fs_.Rename(temp, path);
    fs_.SyncDirectory(platform::DirName(path));
  } catch (...) {
    try {
      if (fs_.Exists(temp)) fs_.Remove(temp);
    } catch (...) {
    }
    if (is_current) OpenCurrentMailbox(path);
    throw;
  }
  if (is_current) {
    ClearMessageList();
    ClearMessageView();
    auto e = NewEngine(true);
    e->SetFileName(path);
    current_ = std::move(e);
    current_path_ = path;
  }
  SetUnread(tree_, node, 0);
}

void TQDBDataModule::CompressCurrentMailbox() {
  if (current_) current_->CompressFile();
}

void TQDBDataModule::SetMailboxPassword(const std::string& text) {
  if (current_) current_->SetPassword(text.substr(0, 255));
}

void TQDBDataModule::RenameCurrentMailbox(const std::string& new_path) {
  if (!current_) throw EMailboxError(Translate("No mailbox is open."));
  if (new_path == current_path_) return;
  if (fs_.Exists(new_path))
    throw EMailboxError(Translate("A mailbox " + new_path + " already exists."));
  const std::string old_path = current_path_;
  current_->SaveAs(new_path);
  current_path_ = new_path;
  try {
    fs_.Remove(old_path);
  } catch (const platform::IoError&) {
    // The mailbox lives on under its new name; the old copy stays behind.
  }
}

bool TQDBDataModule::SendUnsentMessages() {
  cMailNode* unsent = tree_.UnsentNode();
  if (!unsent) return false;
  const std::string path = tree_.NodePath(unsent);
  std::vector<std::string> keys;
  if (TQDB* shared = SharedEngine(path)) {
    if (shared->Count() > 0) shared->GetKeys(keys);
  } else if (std::unique_ptr<TQDB> reader = OpenReader(path)) {
    if (reader->Count() > 0) reader->GetKeys(keys);
  } else {
    auto e = NewEngine(false);
    e->SetSaveOnClose(false);
    e->SetFileName(path);
    if (e->Count() > 0) e->GetKeys(keys);
    CloseEngine(e);
  }
  for (const auto& k : keys)
    if (QueueUnsentMessage) QueueUnsentMessage(k, path);
  return !keys.empty();
}

std::vector<TWorkFileInfo> TQDBDataModule::OrphanedWorkFiles(const std::string& path) const {
  TQDB probe(fs_, work_folder_);
  return probe.OrphanedWorkFiles(path);
}

std::vector<std::string> TQDBDataModule::SetAsideWorkFiles(const std::string& path) {
  CheckNotHeld(path);
  TQDB probe(fs_, work_folder_);
  return probe.SetAsideWorkFiles(path);
}

std::string TQDBDataModule::NewestWorkFile(const std::string& path) const {
  TQDB probe(fs_, work_folder_);
  const std::vector<TWorkFileInfo> found = probe.OrphanedWorkFiles(path, true);
  return found.empty() ? std::string() : found.front().data_path;
}

std::string TQDBDataModule::RecoveryBackupName(const std::string& path) const {
  if (!fs_.Exists(path)) return path;
  const std::string dir = platform::DirName(path);
  std::string name = platform::BaseName(path);
  std::string ext;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    ext = name.substr(dot);
    name.resize(dot);
  }
  for (int n = 1;; ++n) {
    const std::string candidate =
        platform::JoinPath(dir, name + " (" + std::to_string(n) + ")" + ext);
    if (!fs_.Exists(candidate)) return candidate;
  }
}

TQDBDataModule::TRecoverResult TQDBDataModule::RecoverMailbox(const std::string& path,
                                                              std::string* backup_path) {
  CheckNotHeld(path);
  if (path == current_path_) CloseCurrentMailbox();
  // An in-place append a crash cut short is undone first: the file moved
  // to the backup name must be a whole mailbox.
  TQDB(fs_, work_folder_).RollBackAppend(path);
  const std::string work = NewestWorkFile(path);
  if (work.empty()) return TRecoverResult::kNothingToRecover;

  // A protected mailbox keeps its protection: the password is asked for
  // once and checked against the old file before anything moves.
  std::string password;
  if (fs_.Exists(path)) {
    bool asked = false;
    TQDB check(fs_, work_folder_);
    check.SetReadOnly(true);
    check.OnDemandPassword = [&](std::string& pw) {
      asked = true;
      OnPassWordRequired(check, pw);
    };
    try {
      check.SetFileName(path);
      if (asked) password = check.Password();
      check.SetFileName("");
    } catch (const EQDBInvalidPW&) {
      return TRecoverResult::kWrongPassword;
    } catch (const EQDBError&) {
      // A damaged mailbox file carries no password we could check.
    }
  }

  const std::string backup = RecoveryBackupName(path);
  if (backup != path) {
    // The old file is kept under the backup name; when it cannot be moved
    // aside nothing is replaced, so it is not lost.
    fs_.Rename(path, backup);
    if (backup_path) *backup_path = backup;
  }
  try {
    auto e = NewEngine(false);
    e->RecoverWorkFiles(path, work);
    if (!password.empty()) e->SetPassword(password);
    e->SetSaveOnClose(true);
    e->SetFileName("");
  } catch (...) {
    // Nothing was recovered: the mailbox file goes back where it was.
    if (backup != path && !fs_.Exists(path)) {
      try {
        fs_.Rename(backup, path);
        if (backup_path) backup_path->clear();
      } catch (...) {
      }
    }
    throw;
  }
  return TRecoverResult::kRecovered;
}

std::unique_ptr<TQDB> TQDBDataModule::OpenMailbox(const std::string& path) {
  CheckInTree(path);
  if (current_ && path == current_path_)
    throw EMailboxError(Translate("The mailbox " + path + " is already open."));
  CheckNotHeld(path);
  try {
    return OpenShortLived(path, true);
  } catch (const EQDBInvalidPW&) {
    ShowInvalidPassword();
    return nullptr;
  } catch (const EQDBError&) {
    return nullptr;
  }
}

// --- Command enabling --------------------------------------------------------------

void TQDBDataModule::FolderCommands(bool flag, bool is_root) {
  if (view_) view_->EnableFolderCommands(flag && !is_root);
}

void TQDBDataModule::MailboxCommands(bool flag, bool is_default) {
  if (view_) view_->EnableMailboxCommands(flag && !is_default, flag);
}

void TQDBDataModule::MessageCommands(bool flag) {
  if (view_) view_->EnableMessageCommands(flag);
}

}  // namespace rp
