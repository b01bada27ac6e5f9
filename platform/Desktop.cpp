/*
 * Provides do-nothing versions of the three desktop services, each handed out as one
 * function-local static shared by every caller; the opener and the notifier answer false.
 */
#include "platform/Desktop.h"

namespace rp::platform {
namespace {

class SilentPlayer : public SoundPlayer {
 public:
  void Play(const std::string&) override {}
};

class NoOpener : public DesktopOpener {
 public:
  bool Open(const std::string&) override { return false; }
};

class NoDesktopNotifier : public Notifier {
 public:
  bool Notify(const std::string&, const std::string&, std::function<void()>) override {
    return false;
  }
};

}  // namespace

SoundPlayer& SilentSoundPlayer() {
  static SilentPlayer silent;
  return silent;
}

DesktopOpener& NoDesktopOpener() {
  static NoOpener none;
  return none;
}

Notifier& NoNotifier() {
  static NoDesktopNotifier none;
  return none;
}

}  // namespace rp::platform
