/*
 * Keeps the picker's selection limited to nodes of the tree and enables OK only for a node that is
 * not its own folder.
 */
#include "rules/unitSelectFolder.h"

namespace rp {

void cSelectFolder::Select(const cMailNode* node) {
  selected_ = node && tree_.Contains(node) ? node : nullptr;
}

bool cSelectFolder::OkEnabled() const {
  if (!selected_) return false;
  return cMailTree::FolderOf(const_cast<cMailNode*>(selected_)) != selected_;
}

}  // namespace rp
