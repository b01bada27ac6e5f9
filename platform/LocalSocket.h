// The client side of a local (Unix domain) stream socket, for the one short
// message a second start sends to the running instance. Plain POSIX, so a
// second start can hand over before any toolkit is loaded.
#pragma once

#include <string>
#include <string_view>

namespace rp::platform {

class LocalSocketClient {
 public:
  LocalSocketClient() = default;
  ~LocalSocketClient();
  LocalSocketClient(const LocalSocketClient&) = delete;
  LocalSocketClient& operator=(const LocalSocketClient&) = delete;

  // Connects to the socket at path; false when nothing listens there (no
  // socket, or one left by a program that died), or within timeout_ms.
  bool Connect(const std::string& path, int timeout_ms);
  // Writes all of data; false when the other side is gone.
  bool Send(std::string_view data, int timeout_ms);

 private:
  int fd_ = -1;
};

}  // namespace rp::platform
