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

SoundPlayer& DefaultSoundPlayer() {
  static SilentPlayer silent;
  return g_player ? *g_player : silent;
}
void SetDefaultSoundPlayer(SoundPlayer* player) { g_player = player; }

DesktopOpener& DefaultDesktopOpener() {
  static NoOpener none;
  return g_opener ? *g_opener : none;
}
void SetDefaultDesktopOpener(DesktopOpener* opener) { g_opener = opener; }

}  // namespace rp::platform
