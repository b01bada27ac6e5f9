/*
 * Opens a non-blocking Unix stream socket, connects with a wait bounded by poll, and writes a
 * message in as many sends as it takes. The descriptor is closed in the destructor, including one
 * left open by a failed Connect.
 */
#include "platform/LocalSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rp::platform {

LocalSocketClient::~LocalSocketClient() {
  if (fd_ >= 0) close(fd_);
}

bool LocalSocketClient::Connect(const std::string& path, int timeout_ms) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The zeroed address supplies the terminating zero, so the path must be shorter than sun_path.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return false;
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
  // A non-blocking connect may still be pending; poll waits for writability, and SO_ERROR then
  // tells whether it succeeded.
  if (errno != EINPROGRESS && errno != EAGAIN) return false;
  pollfd p{fd_, POLLOUT, 0};
  if (poll(&p, 1, timeout_ms) != 1) return false;
  int err = 0;
  socklen_t len = sizeof err;
  return getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

bool LocalSocketClient::Send(std::string_view data, int timeout_ms) {
  if (fd_ < 0) return false;
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a vanished peer an error return instead of SIGPIPE.
    const ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      // Each wait gets its own timeout_ms, so a send in many pieces can take longer in total.
      if (poll(&p, 1, timeout_ms) != 1) return false;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace rp::platform
