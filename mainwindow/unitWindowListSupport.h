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
  // A registered window's caption changed; unknown ids are ignored.
  void SetEntryCaption(EntryId id, const std::string& caption);

  const std::vector<Entry>& Entries() const { return entries_; }

  // A window open on the screen, as the binding knows it. A window that
  // registered itself is found by the pointer it registered with; a mail
  // session registers under its own id, so its progress window is found by
  // caption instead.
  struct OpenWindow {
    const void* window = nullptr;
    std::string caption;
    bool by_caption = false;
  };
  // For each entry of Entries(), the index in windows of the window it
  // stands for, or -1 when none is open. A window found by caption stands
  // for one entry only: two sessions with the same caption get one window
  // each, in order.
  std::vector<int> MatchWindows(const std::vector<OpenWindow>& windows) const;
  bool ButtonEnabled() const { return enabled_; }
  // Called after every change of the list or of the button's state.
  std::function<void()> OnChanged;

 private:
  std::vector<Entry> entries_;
  EntryId next_ = 1;
  bool enabled_ = false;
};

}  // namespace rp
