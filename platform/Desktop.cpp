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

SoundPlayer* g_player = nullptr;
DesktopOpener* g_opener = nullptr;

}  // namespace

SoundPlayer& SilentSoundPlayer() {
  static SilentPlayer silent;
  return silent;
}

DesktopOpener& NoDesktopOpener() {
  static NoOpener none;
  return none;
}

SoundPlayer& DefaultSoundPlayer() {
  return g_player ? *g_player : SilentSoundPlayer();
}
void SetDefaultSoundPlayer(SoundPlayer* player) {
  g_player = player;
}

DesktopOpener& DefaultDesktopOpener() {
  return g_opener ? *g_opener : NoDesktopOpener();
}
void SetDefaultDesktopOpener(DesktopOpener* opener) {
  g_opener = opener;
}

}  // namespace rp::platform
