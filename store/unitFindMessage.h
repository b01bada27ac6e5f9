// TfrmFindMessage's logic: the find window beside the main window.
//
// It copies the main window's folder tree when it opens (the start tree),
// takes the search settings from its controls, runs the search on the
// user-interface thread through cMessageSearch and lists each result as it
// is found. The window binding (ui/) implements IFindMessageView and only
// passes the controls' changes in.
//
// Which engine reads a mailbox: the one the process already has open on it
// (the access layer's SharedEngine: the current mailbox, a mailbox a fetch
// holds) or a read-only engine of the search's own; never OpenMailbox, which
// opens for writing. A mailbox of the copied tree is read only while its
// path is still a node of the main tree; a mailbox file found on disk that
// the copy did not hold is read as long as its file exists, and listed
// under its file name with the ordinary mailbox picture.
//
// Re-entry: the search lets events run between messages. "Begin search"
// pressed again stops the running search and starts the new one once the
// old has unwound; closing the window stops it and frees the window when it
// has unwound. The object may be destroyed from an event handler while its
// search runs: the running search notices at its next step and touches
// nothing of it any more.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "store/unitFoldersSupport.h"
#include "store/unitMessageSearch.h"

namespace rp {

class TQDBDataModule;
class cSearchIndex;

inline constexpr const char* kFindCaption = "Find Message";
inline constexpr const char* kFindCaptionBusy = "Find Message - Search in progress...";
inline constexpr const char* kFindCaptionDone = "Find Message - Search Done";
// The section of "DA3_Layout.ini" that keeps the result list's column sizes.
inline constexpr const char* kFindColumnsSection =
    "Software\\raven post\\Search window\\column sizes";

// Result list columns.
enum TFindColumn : int { kFindColFolder = 0, kFindColSubject, kFindColFrom, kFindColDate };
inline constexpr int kFindColumnCount = 4;

// One node of the start tree, in display order (the root first).
struct cFindStartNode {
  std::string Caption;
  int Kind = kNodeMailbox;  // also the picture
  int Depth = 0;            // 0 for the root
  std::string Path;         // NodePath when the tree was copied
};

// One row of "Results:".
struct cFindResultRow {
  std::string Folder;  // the mailbox node's caption (or the file name)
  int Picture = kNodeMailbox;
  std::string Subject;
  std::string From;
  platform::TDateTime Date = 0;
  std::string Path;  // the mailbox file
  std::string Key;
  bool operator==(const cFindResultRow&) const = default;
};

class IFindMessageView {
 public:
  virtual ~IFindMessageView() = default;
  virtual void SetCaption(const std::string& text) = 0;
  virtual void EnableBeginSearch(bool enabled) = 0;
  virtual void ClearResults() = 0;
  // A result row at position at (0: the top).
  virtual void InsertResult(int at, const cFindResultRow& row) = 0;
  // Every row anew, in this order (after a heading click).
  virtual void ShowResults(const std::vector<cFindResultRow>& rows) = 0;
  // Frees the window (a close that had to wait for the search to unwind).
  virtual void CloseWindow() = 0;
};

class cFindMessageLogic {
 public:
  // tree and data: the main window's; both must outlive the object or
  // destroy it first. pump: the user interface's event pump. index: the
  // search index to use (nullptr: none).
  cFindMessageLogic(cMailTree& tree, TQDBDataModule& data, platform::EventPump& pump,
                    IFindMessageView& view, cSearchIndex* index = nullptr);
  ~cFindMessageLogic();
  cFindMessageLogic(const cFindMessageLogic&) = delete;
  cFindMessageLogic& operator=(const cFindMessageLogic&) = delete;

  // A double click or Enter on a result: the main window selects the
  // mailbox's node and then the message's row.
  std::function<void(const std::string& path, const std::string& key)> ShowMessage;
  // The mailbox's password, asked with caption (name + " - password");
  // false when the user cancels. Empty: protected mailboxes are skipped.
  std::function<bool(const std::string& caption, std::string& password)> AskPassword;

  // The window opened: caption, enabling, the results as they stand.
  void Open();

  // --- The start tree ---
  const std::vector<cFindStartNode>& StartNodes() const { return nodes_; }
  int StartIndex() const { return start_; }
  void SetStartIndex(int index);

  // --- Settings (the controls) ---
  const cSearchSettings& Settings() const { return settings_; }
  void SetCriteria(const std::string& text);
  void SetCaseSensitive(bool on);
  void SetInSubject(bool on);
  void SetInAuthor(bool on);
  void SetInBody(bool on);
  bool BeginEnabled() const { return settings_.Ready(); }

  // --- Searching ---
  // "&Begin search": runs a search with the settings as they stand; while
  // one runs, stops it and runs the new one when it has unwound.
  void BeginSearch();
  bool Searching() const { return running_; }
  const std::string& Caption() const { return caption_; }

  // "&Close" or the window's close box. True when the window may be freed
  // now; otherwise the search is stopped and CloseWindow follows when it
  // has unwound.
  bool RequestClose();

  // --- Results ---
  const std::vector<cFindResultRow>& Rows() const { return rows_; }
  // A heading click: sorts on that column, the same column again toggles
  // the order. Rows found later go into their sorted place.
  void OnHeaderClicked(int column);
  int SortColumn() const { return sort_column_; }
  bool SortDescending() const { return sort_descending_; }
  // The result at row (as Rows() lists them) chosen.
  void ActivateRow(int row);

 private:
  void RunSearch(const std::shared_ptr<bool>& alive);
  void AddHit(const cSearchHit& h);
  bool Before(const cFindResultRow& a, const cFindResultRow& b) const;
  void SetCaption(const std::string& text);
  void UpdateEnabling();
  bool MayRead(const std::string& path) const;

  cMailTree& tree_;
  TQDBDataModule& data_;
  platform::EventPump& pump_;
  IFindMessageView& view_;
  cSearchIndex* index_;
  std::vector<cFindStartNode> nodes_;
  std::set<std::string> copied_mailboxes_;
  int start_ = 0;
  cSearchSettings settings_;
  std::vector<cFindResultRow> rows_;
  int sort_column_ = -1;
  bool sort_descending_ = false;
  std::string caption_ = kFindCaption;
  bool running_ = false;
  bool restart_ = false;
  bool close_pending_ = false;
  std::shared_ptr<cMessageSearch> search_;
  // False once the object is gone; a search still unwinding checks it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace rp
