// Letting pending events run, and one-shot timers.
//
// The program has one thread. Code that waits (a socket read, a session
// step) calls ProcessPendingEvents() in short slices so the windows stay
// alive; sessions advance through one-shot timers. The desktop program
// implements this with Qt's event loop; tests and the command-line tool use
// SimpleEventLoop. Code that lets events run must expect re-entry.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace rp::platform {

class EventPump {
 public:
  using TimerId = uint64_t;
  virtual ~EventPump() = default;
  // Runs whatever is due now (timers, window events) and returns.
  virtual void ProcessPendingEvents() = 0;
  // Calls fn once, ms milliseconds from now, from the event loop.
  virtual TimerId SingleShot(int ms, std::function<void()> fn) = 0;
  // Cancels a timer that has not fired; unknown ids are ignored.
  virtual void Cancel(TimerId id) = 0;
};

// A loop of its own: timers fire from ProcessPendingEvents() or RunUntil().
class SimpleEventLoop : public EventPump {
 public:
  void ProcessPendingEvents() override;
  TimerId SingleShot(int ms, std::function<void()> fn) override;
  void Cancel(TimerId id) override;
  // Fires timers in order, sleeping until each is due, until done() is true
  // or no timer is left. Returns done().
  bool RunUntil(const std::function<bool()>& done);
  bool HasTimers() const { return !timers_.empty(); }

 private:
  struct Timer {
    int64_t due;
    TimerId id;
    std::function<void()> fn;
  };
  std::multimap<std::pair<int64_t, TimerId>, std::function<void()>> timers_;
  TimerId next_id_ = 1;
};

}  // namespace rp::platform
