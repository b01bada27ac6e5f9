// Completing an address while the user types it in To, CC or BCC.
//
// Every key release in one of those fields stops the completion timer and,
// unless the key deletes, confirms or moves (Backspace, Clear, Enter, Shift,
// Ctrl, Alt, Caps Lock, Home, the arrows, Delete), starts it again once the
// completion list is ready; 250 ms after the last ordinary key the field
// with the focus is completed from the list. A composer owns one
// cAddressCompleter and its view says which field has the focus.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/EventPump.h"

namespace rp {

inline constexpr int kCompletionDelayMs = 250;

// Keys as the completion trigger tells them apart; the binding maps its
// toolkit's keys to these (every key not listed is kOrdinary).
enum class TCompletionKey {
  kOrdinary,
  kBackspace,
  kClear,
  kEnter,
  kShift,
  kCtrl,
  kAlt,
  kCapsLock,
  kHome,
  kLeft,
  kUp,
  kRight,
  kDown,
  kDelete,
};

// Whether the release of key (re)starts the completion timer.
bool KeyStartsCompletion(TCompletionKey key);

// The field after a completion: its whole text and the selected suggestion,
// as byte offsets into text (both on character boundaries).
struct cCompletedField {
  std::string text;
  size_t sel_start = 0;
  size_t sel_length = 0;
};

// Completes text from list: the part after the last "," (without its leading
// blanks and control characters) is matched, ASCII case folded, against the
// start of each entry in order; the first match replaces that part. Nothing
// when the typed part is empty or nothing matches.
std::optional<cCompletedField> CompleteAddress(const std::string& text,
                                               const std::vector<std::string>& list);

// The entries of list that begin with prefix (ASCII case folded), in order.
std::vector<std::string> CompletionMatches(const std::string& prefix,
                                           const std::vector<std::string>& list);

class IAddressFieldView {
 public:
  virtual ~IAddressFieldView() = default;
  // The text of the address field that has the focus now; false when the
  // focus is on no address field.
  virtual bool FocusedAddressText(std::string& text) const = 0;
  // Sets that field's text and selects the suggestion (byte offsets).
  virtual void SetFocusedAddressText(const cCompletedField& field) = 0;
};

class cAddressCompleter {
 public:
  cAddressCompleter(platform::EventPump& pump, IAddressFieldView& view);
  ~cAddressCompleter();
  cAddressCompleter(const cAddressCompleter&) = delete;
  cAddressCompleter& operator=(const cAddressCompleter&) = delete;

  // The list is ready: completion starts to work.
  void SetList(std::vector<std::string> list);
  bool Ready() const { return ready_; }
  const std::vector<std::string>& List() const { return list_; }

  // A key was released in To, CC or BCC.
  void KeyReleased(TCompletionKey key);
  // The timer fired (public so that a test can fire it).
  void TimerFired();
  bool TimerRunning() const { return timer_ != 0; }

 private:
  void StopTimer();

  platform::EventPump& pump_;
  IAddressFieldView& view_;
  std::vector<std::string> list_;
  bool ready_ = false;
  platform::EventPump::TimerId timer_ = 0;
};

}  // namespace rp
