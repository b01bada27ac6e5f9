#include "store/unitTreeViewItemBolder.h"

#include "shell/unitOptions.h"

namespace rp {

void SetUnread(cMailTree& tree, cMailNode* node, int value) {
  if (!node || !node->IsMailbox()) return;
  const int before = node->Data;
  node->Data = value < 0 ? 0 : value;
  if (node->Data > 0) {
    for (cMailNode* p = node->Parent; p; p = p->Parent) p->Expanded = true;
    if (tree.OnMakeVisible) tree.OnMakeVisible(node);
  }
  if (before != node->Data && tree.OnNodeChanged) tree.OnNodeChanged(node);
}

void AddUnread(cMailTree& tree, cMailNode* node, int delta) {
  if (!node) return;
  // Computed in 64 bits so that a large delta cannot overflow.
  long long v = static_cast<long long>(node->Data) + delta;
  if (v > 0x7fffffff) v = 0x7fffffff;
  SetUnread(tree, node, static_cast<int>(v < 0 ? 0 : v));
}

void MarkUnread(cMailTree& tree, const std::string& path) {
  if (cMailNode* node = tree.FindNodeByPath(path)) AddUnread(tree, node, 1);
}

cTreeViewItemBolder::cTreeViewItemBolder(cMailTree& tree, platform::IniFile& options,
                                         platform::EventPump* pump)
    : tree_(tree), options_(options), pump_(pump) {}

void cTreeViewItemBolder::ApplyBoldedFolders() {
  for (const std::string& path : options_.ReadSection(opt::BoldedFolders)) {
    MarkUnread(tree_, path);
    if (pump_) pump_->ProcessPendingEvents();
  }
}

void cTreeViewItemBolder::SaveBoldedFolders() {
  try {
    platform::IniFile::BatchUpdate batch(options_);
    options_.EraseSection(opt::BoldedFolders);
    for (cMailNode* n : tree_.Nodes())
      if (n->IsBold()) options_.WriteBool(opt::BoldedFolders, tree_.NodePath(n), true);
  } catch (...) {
    // Losing the bold marks must not stop the shut-down.
  }
}

void cTreeViewItemBolder::NoteNewMail(const std::string& path) {
  if (new_mail_.insert(path).second) {
    MarkUnread(tree_, path);
    return;
  }
  if (ShownMailboxPath && ShownMailboxPath() == path) MarkUnread(tree_, path);
}

}  // namespace rp
