/*
 * Drives the find window: it holds a snapshot of the mail tree, the search settings and the result
 * rows, and tells the view what to show. BeginSearch runs a cMessageSearch on the calling thread,
 * and the search's hooks pump events between messages. That means BeginSearch, RequestClose or the
 * destructor can run in the middle of a search. The shared alive flag, restart_, close_pending_
 * and Stop let those nested calls end the running search. Only the outermost BeginSearch frame
 * restarts it, closes the window or clears running_. Hits arrive through OnHit and are inserted in
 * sorted place.
 */
#include "store/unitFindMessage.h"

#include <algorithm>

#include "store/unitQDBDataModule.h"
#include "store/unitSearchIndex.h"

namespace rp {
namespace {

// The file name without its extension.
std::string FileCaption(const std::string& path) {
  std::string name = platform::BaseName(path);
  const size_t dot = name.rfind('.');
  // dot > 0 keeps a name that only starts with a dot: "Notes.old.txt" gives "Notes.old", while
  // ".profile" stays whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

int CompareText(const std::string& a, const std::string& b) {
  const std::string fa = FoldAscii(a), fb = FoldAscii(b);
  return fa < fb ? -1 : (fb < fa ? 1 : 0);
}

}  // namespace

cFindMessageLogic::cFindMessageLogic(cMailTree& tree, TQDBDataModule& data,
                                     platform::EventPump& pump, IFindMessageView& view,
                                     cSearchIndex* index)
    : tree_(tree), data_(data), pump_(pump), view_(view), index_(index) {
  // The start tree: a copy of the main tree as it stands now.
  for (const cMailNode* n : tree_.Nodes()) {
    cFindStartNode c;
    c.Caption = n->Caption;
    c.Kind = n->Kind;
    // Depth counts ancestors, so the root is 0 and its children are 1; Nodes() lists the root
    // first.
    for (const cMailNode* p = n->Parent; p; p = p->Parent) ++c.Depth;
    c.Path = tree_.NodePath(n);
    // The mailbox paths of the copy are recorded so MayRead can tell them from files found on disk
    // later.
    if (n->IsMailbox()) copied_mailboxes_.insert(c.Path);
    nodes_.push_back(std::move(c));
  }
}

cFindMessageLogic::~cFindMessageLogic() {
  *alive_ = false;
  if (search_) search_->Stop();
}

void cFindMessageLogic::Open() {
  view_.SetCaption(caption_);
  UpdateEnabling();
  view_.ShowResults(rows_);
}

void cFindMessageLogic::SetStartIndex(int index) {
  if (index >= 0 && index < static_cast<int>(nodes_.size())) start_ = index;
}

void cFindMessageLogic::SetCriteria(const std::string& text) {
  settings_.Criteria = text;
  UpdateEnabling();
}
void cFindMessageLogic::SetCaseSensitive(bool on) {
  settings_.CaseSensitive = on;
}
void cFindMessageLogic::SetInSubject(bool on) {
  settings_.InSubject = on;
  UpdateEnabling();
}
void cFindMessageLogic::SetInAuthor(bool on) {
  settings_.InAuthor = on;
  UpdateEnabling();
}
void cFindMessageLogic::SetInBody(bool on) {
  settings_.InBody = on;
  UpdateEnabling();
}

void cFindMessageLogic::UpdateEnabling() {
  view_.EnableBeginSearch(BeginEnabled());
}

void cFindMessageLogic::SetCaption(const std::string& text) {
  caption_ = text;
  view_.SetCaption(text);
}

bool cFindMessageLogic::MayRead(const std::string& path) const {
  // A mailbox the copy held is read while the main tree still has it; one
  // found on disk only while its file is there (a read-only open never
  // creates one).
  if (copied_mailboxes_.count(path)) return tree_.FindNodeByPath(path) != nullptr;
  return tree_.fs().Exists(path);
}

void cFindMessageLogic::BeginSearch() {
  if (!BeginEnabled()) return;
  if (running_) {
    // The running search stops first; its frame runs this one after.
    restart_ = true;
    if (search_) search_->Stop();
    return;
  }
  // A local copy of the flag stays valid if the object is destroyed while RunSearch pumps events.
  const std::shared_ptr<bool> alive = alive_;
  running_ = true;
  // restart_ is set by a nested BeginSearch during event pumping. Looping here, rather than
  // searching from the nested call, keeps only one search on the stack.
  do {
    restart_ = false;
    RunSearch(alive);
    if (!*alive) return;  // freed meanwhile: nothing of it may be touched
  } while (restart_ && !close_pending_);
  running_ = false;
  search_.reset();
  if (close_pending_) view_.CloseWindow();
}

void cFindMessageLogic::RunSearch(const std::shared_ptr<bool>& alive) {
  // The settings are copied because the controls can change them while events run during the
  // search.
  const cSearchSettings s = settings_;
  SetCaption(kFindCaptionBusy);
  rows_.clear();
  view_.ClearResults();

  auto search = std::make_shared<cMessageSearch>(tree_.fs(), tree_.WorkFolder());
  // The local shared_ptr keeps the search alive until RunSearch returns, even if search_ is reset
  // or the object is destroyed meanwhile.
  search_ = search;
  search->Index = index_;
  // Every hook first asks whether this object still exists.
  search->SharedEngine = [this, alive](const std::string& path) -> TQDB* {
    return *alive ? data_.SharedEngine(path) : nullptr;
  };
  search->MayRead = [this, alive](const std::string& path) { return *alive && MayRead(path); };
  search->Password = [this, alive](const std::string& path, std::string& pw) {
    if (!*alive || !AskPassword) return false;
    const cMailNode* n = tree_.FindNodeByPath(path);
    return AskPassword((n ? n->Caption : FileCaption(path)) + " - password", pw);
  };
  // Yield captures a raw pointer instead of search itself, which would make the search hold a
  // reference to itself through its own member.
  cMessageSearch* const running = search.get();
  search->Yield = [this, alive, running] {
    if (!*alive) return;
    pump_.ProcessPendingEvents();
    if (!*alive) running->Stop();
  };
  search->OnHit = [this, alive](const cSearchHit& h) {
    if (*alive) AddHit(h);
  };

  const cFindStartNode& start = nodes_[static_cast<size_t>(start_)];
  // Kinds from kNodeInbox to kNodeMailbox are searched as one mailbox; any other start node is
  // searched as a folder.
  const bool mailbox = start.Kind >= kNodeInbox && start.Kind <= kNodeMailbox;
  if (mailbox)
    search->SearchMailbox(start.Path, s);
  else
    search->SearchFolder(start.Path, s);
  if (!*alive) return;
  // While a restart waits, the busy caption stays for the next run.
  if (!restart_) SetCaption(kFindCaptionDone);
}

bool cFindMessageLogic::Before(const cFindResultRow& a, const cFindResultRow& b) const {
  int c = 0;
  switch (sort_column_) {
    case kFindColFolder:
      c = CompareText(a.Folder, b.Folder);
      break;
    case kFindColSubject:
      c = CompareText(a.Subject, b.Subject);
      break;
    case kFindColFrom:
      c = CompareText(a.From, b.From);
      break;
    case kFindColDate:
      c = a.Date < b.Date ? -1 : (b.Date < a.Date ? 1 : 0);
      break;
    default:
      // An unknown column makes every pair compare equal, so a sort keeps the current order.
      return false;
  }
  return sort_descending_ ? c > 0 : c < 0;
}

void cFindMessageLogic::AddHit(const cSearchHit& h) {
  cFindResultRow r;
  if (const cMailNode* n = tree_.FindNodeByPath(h.Path)) {
    r.Folder = n->Caption;
    r.Picture = n->Kind;
  } else {
    r.Folder = FileCaption(h.Path);
    r.Picture = kNodeMailbox;
  }
  r.Subject = h.Subject;
  r.From = h.From;
  r.Date = h.Date;
  r.Path = h.Path;
  r.Key = h.Key;
  auto at = rows_.end();
  // upper_bound puts a hit after rows that compare equal, the same place stable_sort would give
  // it, so live inserts and heading sorts agree. With no sort column the hit is appended.
  if (sort_column_ >= 0)
    at = std::upper_bound(
        rows_.begin(), rows_.end(), r,
        [this](const cFindResultRow& a, const cFindResultRow& b) { return Before(a, b); });
  const int pos = static_cast<int>(at - rows_.begin());
  rows_.insert(at, r);
  view_.InsertResult(pos, r);
}

void cFindMessageLogic::OnHeaderClicked(int column) {
  if (column < 0 || column >= kFindColumnCount) return;
  if (column == sort_column_)
    sort_descending_ = !sort_descending_;
  else {
    sort_column_ = column;
    sort_descending_ = false;
  }
  std::stable_sort(
      rows_.begin(), rows_.end(),
      [this](const cFindResultRow& a, const cFindResultRow& b) { return Before(a, b); });
  view_.ShowResults(rows_);
}

void cFindMessageLogic::ActivateRow(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size()) || !ShowMessage) return;
  // The row is copied so the path and key passed stay valid whatever ShowMessage does to rows_.
  const cFindResultRow r = rows_[static_cast<size_t>(row)];
  ShowMessage(r.Path, r.Key);
}

bool cFindMessageLogic::RequestClose() {
  if (!running_) return true;
  // The window must stay until the outer BeginSearch frame has unwound; that frame then calls
  // CloseWindow.
  close_pending_ = true;
  if (search_) search_->Stop();
  return false;
}

}  // namespace rp
