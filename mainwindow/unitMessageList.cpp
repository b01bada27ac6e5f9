/*
 * Keeps the message list's rows in three structures that must agree: store_ holds every row added
 * since the last Clear, order_ maps each display row to a store index, and by_key_ maps a key to
 * its store index. Adding, updating and removing look the key up in by_key_ first and then change
 * order_ or the stored row. Each change is wrapped in observer calls that speak of display rows.
 * Sorting rebuilds order_ only, so the store indices held in by_key_ stay valid.
 */
#include "mainwindow/unitMessageList.h"

#include <algorithm>

#include "platform/Text.h"

namespace rp {

std::string cMessageList::FormatDate(platform::TDateTime t) const {
  return formatter_ ? formatter_(t) : platform::FormatDateTime(t);
}

std::string cMessageList::CellText(int row, int column) const {
  const cMessageRow& r = Row(row);
  switch (column) {
    case kColSubject:
      return r.Subject;
    case kColWho:
      return r.FromTo;
    case kColAttach:
      return r.Attachment;
    case kColDate:
      return FormatDate(r.Date);
    case kColAccount:
      return r.Account;
    default:
      return "";
  }
}

// The key gives its store index at once, but its display row needs a linear scan of order_.
// Update, SetIcon and Remove pay this cost for each key. A removed key is gone from by_key_, so it
// answers -1 even though its row is still in store_.
int cMessageList::FindKey(const std::string& key) const {
  auto it = by_key_.find(key);
  if (it == by_key_.end()) return -1;
  for (size_t i = 0; i < order_.size(); ++i)
    if (order_[i] == it->second) return static_cast<int>(i);
  return -1;
}

int cMessageList::UnreadCount() const {
  int n = 0;
  // Only displayed rows are counted; removed rows left in store_ are no longer in order_ and so
  // are skipped.
  for (uint32_t i : order_) n += RowUnread(store_[i]) ? 1 : 0;
  return n;
}

void cMessageList::SetWhoHeading(const std::string& text) {
  // Equal text sends no HeadingChanged notice.
  if (text == who_heading_) return;
  who_heading_ = text;
  if (observer_) observer_->HeadingChanged();
}

void cMessageList::Clear() {
  if (observer_) observer_->BeginReset();
  store_.clear();
  order_.clear();
  by_key_.clear();
  if (observer_) observer_->EndReset();
}

void cMessageList::AddTop(cMessageRow row) {
  // For a duplicate key nothing is stored and the observer is not called.
  if (by_key_.count(row.Key)) return;
  if (observer_) observer_->BeginInsertTop(1);
  // The new row's index is the store size before push_back: with 3 rows stored, the new row gets
  // index 3.
  const auto idx = static_cast<uint32_t>(store_.size());
  by_key_.emplace(row.Key, idx);
  store_.push_back(std::move(row));
  order_.push_front(idx);
  if (observer_) observer_->EndInsert();
}

void cMessageList::AddTopMany(std::vector<cMessageRow> rows) {
  // Drop keys already listed or repeated within rows (the first wins).
  std::vector<cMessageRow> fresh;
  fresh.reserve(rows.size());
  for (cMessageRow& r : rows) {
    if (by_key_.count(r.Key)) continue;
    // Keys enter by_key_ as soon as they are accepted, so a key repeated later in rows is caught
    // by the check above. The index is the slot the row takes once pushed: with a store of 10 and
    // 2 rows accepted, the next one gets 12.
    by_key_.emplace(r.Key, static_cast<uint32_t>(store_.size() + fresh.size()));
    fresh.push_back(std::move(r));
  }
  if (fresh.empty()) return;
  if (observer_) observer_->BeginInsertTop(static_cast<int>(fresh.size()));
  const auto base = static_cast<uint32_t>(store_.size());
  store_.reserve(store_.size() + fresh.size());
  for (size_t i = 0; i < fresh.size(); ++i) {
    store_.push_back(std::move(fresh[i]));
    // Pushing each row to the front in turn reverses the batch: rows a, b, c show as c, b, a above
    // the old rows, just as three AddTop calls would.
    order_.push_front(base + static_cast<uint32_t>(i));
  }
  if (observer_) observer_->EndInsert();
}

bool cMessageList::Update(const cMessageRow& row, bool keep_image) {
  auto it = by_key_.find(row.Key);
  if (it == by_key_.end()) return false;
  cMessageRow& r = store_[it->second];
  // The old icon is saved because the assignment below overwrites the whole row.
  const int icon = r.Icon;
  r = row;
  if (keep_image) r.Icon = icon;
  // The row keeps its display position and only its content changes, so a single RowChanged is
  // enough.
  if (observer_) observer_->RowChanged(FindKey(row.Key));
  return true;
}

bool cMessageList::SetIcon(const std::string& key, int icon) {
  auto it = by_key_.find(key);
  if (it == by_key_.end()) return false;
  store_[it->second].Icon = icon;
  if (observer_) observer_->RowChanged(FindKey(key));
  return true;
}

void cMessageList::Remove(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    const int row = FindKey(key);
    if (row < 0) continue;
    if (observer_) observer_->BeginRemove(row, row);
    // Each key gets its own Begin/End pair because a removal shifts the later display rows, and
    // the next FindKey must see the new order.
    order_.erase(order_.begin() + row);
    by_key_.erase(key);  // the store keeps the dead row until the next Clear
    if (observer_) observer_->EndRemove();
  }
}

void cMessageList::SortOrder() {
  const int col = sort_column_;
  const bool desc = sort_descending_;
  // Rows that compare equal make less false both ways, so stable_sort keeps their previous display
  // order. A column outside the switch compares every pair as equal, which leaves the order
  // unchanged.
  auto less = [&](uint32_t a, uint32_t b) {
    const cMessageRow& x = store_[a];
    const cMessageRow& y = store_[b];
    int c = 0;
    switch (col) {
      case kColSubject:
        c = CompareTextAscii(x.Subject, y.Subject);
        break;
      case kColWho:
        c = CompareTextAscii(x.FromTo, y.FromTo);
        break;
      case kColAttach:
        c = CompareTextAscii(x.Attachment, y.Attachment);
        break;
      // Dates sort by time, not by their text, so that day and month
      // orders of the desktop's date format cannot scramble the list.
      case kColDate:
        c = x.Date < y.Date ? -1 : (x.Date > y.Date ? 1 : 0);
        break;
      case kColAccount:
        c = CompareTextAscii(x.Account, y.Account);
        break;
      default:
        break;
    }
    return desc ? c > 0 : c < 0;
  };
  std::vector<uint32_t> v(order_.begin(), order_.end());
  std::stable_sort(v.begin(), v.end(), less);
  order_.assign(v.begin(), v.end());
}

void cMessageList::SortBy(int column, bool descending) {
  // An out-of-range column leaves the remembered sort untouched and sends no notice.
  if (column < 0 || column >= kMsgColumnCount) return;
  sort_column_ = column;
  sort_descending_ = descending;
  Resort();
}

void cMessageList::Resort() {
  // Until SortBy has accepted a column, sort_column_ is -1 and nothing happens.
  if (sort_column_ < 0) return;
  // Any number of rows may move, so the whole model is reset rather than told about single moves.
  if (observer_) observer_->BeginReset();
  SortOrder();
  if (observer_) observer_->EndReset();
}

void cMessageList::ClickHeader(int column) {
  // For example, if the date column is sorted descending, a click on it sorts it ascending, while
  // a click on subject sorts subject descending.
  if (column == sort_column_)
    SortBy(column, !sort_descending_);
  else
    SortBy(column, true);
}

}  // namespace rp
