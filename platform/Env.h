// The program's one environment: every service of the operating system and
// the desktop that the core uses, gathered in one object.
//
// The entry points (the desktop program, the command-line tool) build one Env
// at start-up and hand it down; owners pass it (or the one service a part
// needs) to what they create. Nothing in the core reaches for a process-wide
// service of its own. Tests build an Env of doubles: an in-memory file
// system, a loop they drive, a fixed clock, scripted sockets.
//
// Ownership: an Env refers to its services and owns none of them; whoever
// builds it keeps them alive for as long as the Env is used. It is a small
// value and may be copied. One thread, like the rest of the program.
#pragma once

#include <memory>

#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/Socket.h"

namespace rp::platform {

class Env {
 public:
  // sockets may be empty: NewSocket() then makes a real TCP socket that lets
  // pump run while it waits.
  Env(FileSystem& fs, EventPump& pump, Clock& clock, SocketFactory sockets, SoundPlayer& sound,
      DesktopOpener& desktop, Notifier& notifier = NoNotifier())
      : fs_(&fs),
        pump_(&pump),
        clock_(&clock),
        sockets_(std::move(sockets)),
        sound_(&sound),
        desktop_(&desktop),
        notifier_(&notifier) {}

  FileSystem& Files() const { return *fs_; }
  EventPump& Pump() const { return *pump_; }
  Clock& Time() const { return *clock_; }
  SoundPlayer& Sound() const { return *sound_; }
  DesktopOpener& Desktop() const { return *desktop_; }
  Notifier& Notifications() const { return *notifier_; }
  // A new, unconnected socket.
  std::unique_ptr<Socket> NewSocket() const;
  const SocketFactory& Sockets() const { return sockets_; }

 private:
  FileSystem* fs_;
  EventPump* pump_;
  Clock* clock_;
  SocketFactory sockets_;
  SoundPlayer* sound_;
  DesktopOpener* desktop_;
  Notifier* notifier_;
};

// The environment of a program without windows: the kernel's file system,
// the given loop, the system clock, real sockets waiting through that loop,
// no sound, no desktop and no notifications.
Env SystemEnv(EventPump& pump);

}  // namespace rp::platform
