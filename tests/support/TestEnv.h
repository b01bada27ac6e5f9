// An environment of test doubles, built in one line:
//
//   TestEnv t;                  // in-memory files, a loop the test drives,
//   Use(t.env);                 // a fixed clock, no sockets, no desktop
//
// The sound player, the opener and the notifier record what they were asked
// for; sockets come from the factory a test sets (t.sockets), and there is
// none by default so that a test that forgot to script one fails instead of
// dialling out.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Env.h"
#include "platform/MemFileSystem.h"

namespace rp::test {

// A clock stopped at one moment, in a zone east of UTC by a fixed offset.
class FixedClock : public platform::Clock {
 public:
  explicit FixedClock(double unix_time = 1.6e9, int offset_east_minutes = 0)
      : unix_(unix_time), offset_(offset_east_minutes) {}
  double UnixTime() override { return unix_; }
  int UtcOffsetMinutes(double) override { return offset_; }
  void Set(double unix_time) { unix_ = unix_time; }

 private:
  double unix_;
  int offset_;
};

class RecordingSoundPlayer : public platform::SoundPlayer {
 public:
  void Play(const std::string& path) override { played.push_back(path); }
  std::vector<std::string> played;
};

class RecordingOpener : public platform::DesktopOpener {
 public:
  bool Open(const std::string& url_or_path) override {
    opened.push_back(url_or_path);
    return answer;
  }
  bool StartProgram(const std::string& program, const std::vector<std::string>& args) override {
    std::vector<std::string> call{program};
    call.insert(call.end(), args.begin(), args.end());
    started.push_back(call);
    return answer;
  }
  bool LaunchBrowser() override {
    ++browsers_launched;
    return answer;
  }
  std::vector<std::string> opened;
  std::vector<std::vector<std::string>> started;  // each program, then its arguments
  int browsers_launched = 0;
  bool answer = true;
};

// Records every notification; Click() clicks the last one shown, as the
// desktop would (a notification replaced by a later one can no longer be).
class RecordingNotifier : public platform::Notifier {
 public:
  struct cShown {
    std::string title, text;
  };
  bool Notify(const std::string& title, const std::string& text,
              std::function<void()> clicked) override {
    shown.push_back({title, text});
    clicked_ = std::move(clicked);
    return answer;
  }
  void Click() {
    if (clicked_) clicked_();
  }
  std::vector<cShown> shown;
  bool answer = true;

 private:
  std::function<void()> clicked_;
};

struct TestEnv {
  platform::MemFileSystem fs;
  platform::SimpleEventLoop pump;
  FixedClock clock;
  RecordingSoundPlayer sound;
  RecordingOpener desktop;
  RecordingNotifier notifier;
  // Set by a test that connects; the default one refuses.
  platform::SocketFactory sockets = []() -> std::unique_ptr<platform::Socket> {
    throw std::logic_error("TestEnv: no socket factory set");
  };
  platform::Env env{fs, pump, clock, [this] { return sockets(); }, sound, desktop, notifier};
};

}  // namespace rp::test
