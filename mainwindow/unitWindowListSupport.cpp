/*
 * Keeps registered windows as entries whose ids come from a counter that starts at 1 and only
 * increases, so a dropped id is never given out again. Every change calls OnChanged. MatchWindows
 * pairs each entry with an open window, first by the registered pointer and then by caption.
 */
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
  auto it =
      std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
  if (it == entries_.end()) return;
  entries_.erase(it);
  enabled_ = !entries_.empty();
  if (OnChanged) OnChanged();
}

void cWindowList::SetEntryCaption(EntryId id, const std::string& caption) {
  for (Entry& e : entries_)
    if (e.id == id) {
      e.caption = caption;
      if (OnChanged) OnChanged();
      return;
    }
}

std::vector<int> cWindowList::MatchWindows(const std::vector<OpenWindow>& windows) const {
  std::vector<int> found;
  found.reserve(entries_.size());
  for (const Entry& e : entries_) {
    int match = -1;
    for (size_t i = 0; i < windows.size(); ++i)
      if (!windows[i].by_caption && windows[i].window == e.window) match = static_cast<int>(i);
    // The caption search runs only when no pointer matched, and it skips windows already claimed
    // by earlier entries. For example, two "Sending" entries and windows [Sending, Sending] get 0
    // and 1.
    for (size_t i = 0; match < 0 && i < windows.size(); ++i)
      if (windows[i].by_caption && windows[i].caption == e.caption &&
          std::find(found.begin(), found.end(), static_cast<int>(i)) == found.end())
        match = static_cast<int>(i);
    found.push_back(match);
  }
  return found;
}

}  // namespace rp
