#include "mainwindow/unitWindowListSupport.h"

#include <algorithm>

namespace rp {

cWindowList::EntryId cWindowList::AddToWindowList(void* window, const std::string& caption) {
  const EntryId id = next_++;
  entries_.push_back({id, caption, window});
  enabled_ = true;
  if (OnChanged) OnChanged();
  return id;
}

void cWindowList::DropWindowListEntry(EntryId id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
  if (it == entries_.end()) return;
  entries_.erase(it);
  enabled_ = !entries_.empty();
  if (OnChanged) OnChanged();
}

}  // namespace rp
