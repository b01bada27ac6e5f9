// The rows of the message list: one per item of the open mailbox, with the
// column texts, the row image and the item's key.
//
// Rows are kept in an append-only store plus a display order, so adding a
// row at the top, sorting and looking up a key stay cheap on mailboxes of
// 100,000 messages. Texts are bytes as stored; the binding shows bytes that
// are not UTF-8 as Windows-1252.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Clock.h"
#include "store/unitQDBDataModule.h"

namespace rp {

// Columns, in their designed order.
enum TMsgColumn : int {
  kColSubject = 0,
  kColWho = 1,
  kColAttach = 2,
  kColDate = 3,
  kColAccount = 4,
  kMsgColumnCount = 5
};

inline constexpr int kAttachColumnWidth = 18;

inline bool RowUnread(const cMessageRow& r) {
  return r.Icon == kIconUnread;
}

// A date as the list shows it. The default is "YYYY-MM-DD HH:MM:SS"; the
// window binding installs the desktop's short date and long time format.
using TDateFormatter = std::function<std::string(platform::TDateTime)>;

class cMessageList {
 public:
  // Change notices for the binding's item model. Rows are display rows.
  struct Observer {
    virtual ~Observer() = default;
    virtual void BeginReset() = 0;
    virtual void EndReset() = 0;
    virtual void BeginInsertTop(int count) = 0;
    virtual void EndInsert() = 0;
    virtual void BeginRemove(int first, int last) = 0;
    virtual void EndRemove() = 0;
    virtual void RowChanged(int row) = 0;
    virtual void HeadingChanged() = 0;
  };

  void SetObserver(Observer* o) { observer_ = o; }

  int Count() const { return static_cast<int>(order_.size()); }
  const cMessageRow& Row(int row) const { return store_[order_[static_cast<size_t>(row)]]; }
  // Text of a cell as shown (the date through the formatter).
  std::string CellText(int row, int column) const;
  // The display row of a key, or -1.
  int FindKey(const std::string& key) const;
  int UnreadCount() const;

  const std::string& WhoHeadingText() const { return who_heading_; }
  void SetWhoHeading(const std::string& text);
  void SetDateFormatter(TDateFormatter f) { formatter_ = std::move(f); }
  std::string FormatDate(platform::TDateTime t) const;

  // Empties the list.
  void Clear();
  // Adds a row at the top: rows added one after the other show the last
  // one first. A key already listed replaces nothing: keys are unique per
  // mailbox, so a second row with the same key is a caller's error and is
  // ignored.
  void AddTop(cMessageRow row);
  // Bulk form of AddTop for listing a whole mailbox: rows in storage order.
  void AddTopMany(std::vector<cMessageRow> rows);
  // Replaces the texts of the row with row.Key; the image stays as it was
  // unless keep_image is false. Returns false when the key is not listed.
  bool Update(const cMessageRow& row, bool keep_image = true);
  bool SetIcon(const std::string& key, int icon);
  // Removes the rows with these keys.
  void Remove(const std::vector<std::string>& keys);

  // Sorting by a header click: the first click on a column sorts it
  // descending, a click on the sorted column reverses it. Rows added later
  // stay where they are put until the next sort.
  void ClickHeader(int column);
  // Sorts by column (descending or not) and remembers it as the sort.
  void SortBy(int column, bool descending);
  // Applies the remembered sort again (after a store into the open mailbox).
  void Resort();
  int SortColumn() const { return sort_column_; }  // -1: unsorted
  bool SortDescending() const { return sort_descending_; }

 private:
  void SortOrder();

  std::vector<cMessageRow> store_;
  std::deque<uint32_t> order_;  // display row -> index into store_
  std::unordered_map<std::string, uint32_t> by_key_;
  std::string who_heading_ = "From";
  TDateFormatter formatter_;
  int sort_column_ = -1;
  bool sort_descending_ = false;
  Observer* observer_ = nullptr;
};

}  // namespace rp
