// The mailbox picker: a copy of the main window's folder tree in which the
// user picks a mailbox, for a rule's destination and for copying and moving
// messages. "&OK" is enabled only while a mailbox (not a folder or the
// root) is selected. The picker answers the node itself, so that of two
// mailboxes with the same caption at the same depth the one picked is the
// one used.
#pragma once

#include <string>
#include <vector>

#include "store/unitFoldersSupport.h"

namespace rp {

inline constexpr const char* kSelectFolderLabel = "Please select a folder:";
inline constexpr const char* kRuleDestinationCaption = "Rule destination folder";

class cSelectFolder {
 public:
  // tree must outlive the object.
  explicit cSelectFolder(const cMailTree& tree) : tree_(tree) {}

  const cMailTree& Tree() const { return tree_; }
  // The nodes to show, in the tree's order (root first, each node before its
  // children).
  std::vector<cMailNode*> Nodes() const { return tree_.Nodes(); }
  const cMailNode* Selected() const { return selected_; }
  // A node outside the tree selects nothing.
  void Select(const cMailNode* node);
  // True while a mailbox is selected: the node is not its own folder.
  bool OkEnabled() const;
  // The node "&OK" answers: the selected mailbox, or nullptr while OK is
  // disabled.
  const cMailNode* Picked() const { return OkEnabled() ? selected_ : nullptr; }

 private:
  const cMailTree& tree_;
  const cMailNode* selected_ = nullptr;
};

// Opens the picker with a caption, the start node selected (none for
// nullptr); answers the picked mailbox, or nullptr when the user cancelled.
class IFolderPicker {
 public:
  virtual ~IFolderPicker() = default;
  virtual const cMailNode* PickFolder(const std::string& caption, const cMailNode* start) = 0;
};

}  // namespace rp
