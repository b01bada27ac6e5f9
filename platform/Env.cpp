/*
 * NewSocket uses the factory when one was given, otherwise a TcpSocket that waits through the
 * Env's pump; SystemEnv gives none.
 */
#include "platform/Env.h"

namespace rp::platform {

std::unique_ptr<Socket> Env::NewSocket() const {
  if (sockets_) return sockets_();
  return std::make_unique<TcpSocket>(*pump_);
}

Env SystemEnv(EventPump& pump) {
  return Env(DefaultFileSystem(), pump, SystemClock(), nullptr, SilentSoundPlayer(),
             NoDesktopOpener());
}

}  // namespace rp::platform
