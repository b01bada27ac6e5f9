/*
 * Runs SimpleEventLoop's one-shot timers from a multimap ordered by due tick and then by id, so
 * timers that fall due together fire in the order they were made.
 */
#include "platform/EventPump.h"

#include <chrono>
#include <thread>

#include "platform/Clock.h"

namespace rp::platform {

void SimpleEventLoop::ProcessPendingEvents() {
  int64_t now = TickCountMs();
  while (!timers_.empty() && timers_.begin()->first.first <= now) {
    // Each timer is moved out and erased before it runs, so fn can add or cancel timers without
    // disturbing the loop.
    auto fn = std::move(timers_.begin()->second);
    timers_.erase(timers_.begin());
    fn();
  }
}

EventPump::TimerId SimpleEventLoop::SingleShot(int ms, std::function<void()> fn) {
  TimerId id = next_id_++;
  timers_.emplace(std::make_pair(TickCountMs() + ms, id), std::move(fn));
  return id;
}

void SimpleEventLoop::Cancel(TimerId id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->first.second == id) {
      timers_.erase(it);
      return;
    }
  }
}

bool SimpleEventLoop::RunUntil(const std::function<bool()>& done) {
  while (!done() && !timers_.empty()) {
    int64_t wait = timers_.begin()->first.first - TickCountMs();
    // Sleeps until the earliest timer is due; a zero or negative wait means it is already late and
    // runs at once.
    if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    ProcessPendingEvents();
  }
  return done();
}

}  // namespace rp::platform
