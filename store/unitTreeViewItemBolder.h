// Unread tracking: the unread count and bold mark of each mailbox node, and
// the set of bold mailboxes that outlives a run ("BoldedFolders" of the
// options file).
//
// The count is exact for the mailbox on screen (set when it is listed) and
// a marker of 1 for the others. Everything runs on the user-interface thread.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "platform/EventPump.h"
#include "platform/IniFile.h"
#include "store/unitFoldersSupport.h"

namespace rp {

// count = max(0, count + delta); a node whose count is above 0 is bold and
// is scrolled into view (its parents expanded, tree.OnMakeVisible called).
// Folders and the root are never counted.
void AddUnread(cMailTree& tree, cMailNode* node, int delta);
// Sets the count to value (at least 0), with the same effects.
void SetUnread(cMailTree& tree, cMailNode* node, int value);
// AddUnread(node, +1) for the node whose path is path; nothing when none.
void MarkUnread(cMailTree& tree, const std::string& path);

class cTreeViewItemBolder {
 public:
  // options: the options file; pump: lets the user interface run between
  // keys at start-up (nullptr: none).
  cTreeViewItemBolder(cMailTree& tree, platform::IniFile& options,
                      platform::EventPump* pump = nullptr);

  // Start-up: MarkUnread for every key of "BoldedFolders", in file order.
  // Keys whose mailbox is not in the tree are ignored.
  void ApplyBoldedFolders();
  // Shut-down: rewrites "BoldedFolders" with the path of every bold mailbox
  // in tree order, value "1". Errors are ignored.
  void SaveBoldedFolders();

  // The get-mail session starts a run: the new-mail list is emptied.
  void BeginNewMailRun() { new_mail_.clear(); }
  // A message was stored into path during the get-mail run. The first one
  // for a mailbox marks it; later ones count only in the shown mailbox.
  void NoteNewMail(const std::string& path);

  // The path of the mailbox on screen (NodePath of the selected node), used
  // by NoteNewMail. Empty when none.
  std::function<std::string()> ShownMailboxPath;

 private:
  cMailTree& tree_;
  platform::IniFile& options_;
  platform::EventPump* pump_;
  std::set<std::string> new_mail_;
};

}  // namespace rp
