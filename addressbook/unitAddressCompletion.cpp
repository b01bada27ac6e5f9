/*
 * Completes an address in the focused To, CC or BCC field from a list of known addresses. Each
 * ordinary key release restarts a single-shot timer on the event pump; when the timer fires, the
 * focused text is completed and written back with the suggestion selected. Completion stays off
 * until SetList supplies the list.
 */
#include "addressbook/unitAddressCompletion.h"

#include "platform/Text.h"

namespace rp {

bool KeyStartsCompletion(TCompletionKey key) {
  return key == TCompletionKey::kOrdinary;
}

std::vector<std::string> CompletionMatches(const std::string& prefix,
                                           const std::vector<std::string>& list) {
  std::vector<std::string> out;
  const std::string lowered = LowerAscii(prefix);
  // Entries shorter than the prefix can't match; only the entry's first prefix-length bytes are
  // folded and compared.
  for (const auto& entry : list)
    if (entry.size() >= lowered.size() && LowerAscii(entry.substr(0, lowered.size())) == lowered)
      out.push_back(entry);
  return out;
}

std::optional<cCompletedField> CompleteAddress(const std::string& text,
                                               const std::vector<std::string>& list) {
  std::string head;
  std::string typed = text;
  // The head keeps the comma but drops the blanks after it, so "a@x, bo" with the entry "bob@y"
  // gives "a@x,bob@y" with "b@y" selected.
  const size_t comma = text.rfind(',');
  if (comma != std::string::npos) {
    head = text.substr(0, comma + 1);
    size_t from = comma + 1;
    while (from < text.size() && static_cast<unsigned char>(text[from]) <= 32) ++from;
    typed = text.substr(from);
  }
  if (typed.empty()) return std::nullopt;
  const std::string lowered = LowerAscii(typed);
  for (const auto& entry : list) {
    if (entry.size() < lowered.size() || LowerAscii(entry.substr(0, lowered.size())) != lowered)
      continue;
    cCompletedField f;
    f.text = head + entry;
    // The typed bytes take the entry's own spelling, and the untyped rest of the entry is
    // selected.
    f.sel_start = head.size() + typed.size();
    f.sel_length = entry.size() - typed.size();
    return f;
  }
  return std::nullopt;
}

cAddressCompleter::cAddressCompleter(platform::EventPump& pump, IAddressFieldView& view)
    : pump_(pump), view_(view) {}

cAddressCompleter::~cAddressCompleter() {
  StopTimer();
}

void cAddressCompleter::SetList(std::vector<std::string> list) {
  list_ = std::move(list);
  ready_ = true;
}

void cAddressCompleter::StopTimer() {
  if (timer_) pump_.Cancel(timer_);
  timer_ = 0;
}

void cAddressCompleter::KeyReleased(TCompletionKey key) {
  StopTimer();
  if (!ready_ || !KeyStartsCompletion(key)) return;
  // The callback captures this; the destructor cancels a pending timer through StopTimer.
  timer_ = pump_.SingleShot(kCompletionDelayMs, [this] { TimerFired(); });
}

void cAddressCompleter::TimerFired() {
  StopTimer();
  std::string text;
  if (!view_.FocusedAddressText(text)) return;
  if (auto done = CompleteAddress(text, list_)) view_.SetFocusedAddressText(*done);
}

}  // namespace rp
