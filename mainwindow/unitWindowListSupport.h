// The window list: the non-modal secondary windows (composers, the address
// book, the fetch and send progress windows) that the toolbar's "Window
// list" button offers. Each window registers when it opens and drops its
// entry when it closes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rp {

class cWindowList {
 public:
  using EntryId = uint64_t;
  struct Entry {
    EntryId id;
    std::string caption;  // the window's caption when it registered
    void* window;         // the window it stands for (opaque here)
  };

  // Registers a window; the button becomes enabled.
  EntryId AddToWindowList(void* window, const std::string& caption);
  // Drops an entry; unknown ids are ignored. The button stays enabled only
  // while entries remain.
  void DropWindowListEntry(EntryId id);

  const std::vector<Entry>& Entries() const { return entries_; }
  bool ButtonEnabled() const { return enabled_; }
  // Called after every change of the list or of the button's state.
  std::function<void()> OnChanged;

 private:
  std::vector<Entry> entries_;
  EntryId next_ = 1;
  bool enabled_ = false;
};

}  // namespace rp
