#include "transport/VekTransport.h"

#include <algorithm>

#include "platform/Clock.h"

namespace rp {
namespace {
constexpr int kWaitSliceMs = 200;
// What one fill takes from the socket: everything it has buffered, in
// practice (a TLS record or one receive), not a kilobyte at a time.
constexpr size_t kReadChunk = 64 * 1024;
constexpr int kConnectTimeoutMs = 15000;
}  // namespace

int PortNumber(const std::string& text, int def) {
  if (text.empty() || text.size() > 5) return def;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return def;
    v = v * 10 + (c - '0');
  }
  return v >= 1 && v <= 65535 ? v : def;
}

platform::TlsOptions TlsOptionsFor(const std::string& host, const std::string& pinned_sha256,
                                   const std::string& ca_file) {
  platform::TlsOptions opt;
  opt.verify_host = host;
  opt.pinned_sha256 = pinned_sha256;
  opt.ca_file = ca_file;
  return opt;
}

std::string WithoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

void OpenChannel(const platform::Env& env, std::unique_ptr<platform::Socket>& socket,
                 std::unique_ptr<TVekLineChannel>& channel, int reply_timeout_ms) {
  if (socket) socket->Close();
  channel.reset();
  socket = env.NewSocket();
  socket->SetTimeouts(kConnectTimeoutMs, reply_timeout_ms, reply_timeout_ms);
  channel = std::make_unique<TVekLineChannel>(*socket);
  channel->reply_timeout_ms = reply_timeout_ms;
}

bool TVekLineChannel::StartTls(const platform::TlsOptions& options) {
  if (HasBuffered()) return false;
  socket_.StartTls(options);
  return true;
}

TVekLineChannel::Result TVekLineChannel::Fill(int64_t deadline) {
  for (;;) {
    if (socket_.WaitForData(kWaitSliceMs)) {
      // What was taken is dropped once it is at least as long as what is
      // left, so the buffer stays small while answers keep arriving behind
      // the one being read, at a cost linear in the bytes read.
      if (pos_ > 0 && pos_ >= buf_.size() - pos_) {
        buf_.erase(0, pos_);
        pos_ = 0;
      }
      if (socket_.ReadAppend(buf_, kReadChunk) > 0) return kOk;
      if (socket_.PeerClosed() || !socket_.IsOpen()) return kClosed;
    } else if (!socket_.IsOpen() || socket_.PeerClosed()) {
      return kClosed;
    }
    if (platform::TickCountMs() >= deadline) return kStalled;
  }
}

TVekLineChannel::Result TVekLineChannel::ReadLine(std::string& line) {
  int64_t deadline = platform::TickCountMs() + reply_timeout_ms;
  size_t scanned = pos_;
  for (;;) {
    size_t lf = buf_.find('\n', scanned);
    if (lf != std::string::npos) {
      line.assign(buf_, pos_, lf + 1 - pos_);
      pos_ = lf + 1;
      if (pos_ == buf_.size()) {
        buf_.clear();
        pos_ = 0;
      }
      return kOk;
    }
    scanned = buf_.size();
    if (buf_.size() - pos_ > max_line) return kTooLong;
    size_t before = pos_;
    Result r = Fill(deadline);
    if (r != kOk) return r;
    // Fill may have compacted the buffer when everything had been consumed.
    if (pos_ != before) scanned = pos_;
  }
}

void TVekLineChannel::Take(size_t n) {
  pos_ += std::min(n, buf_.size() - pos_);
  if (pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  }
}

TVekLineChannel::Result TVekLineChannel::ReadMore() {
  return Fill(platform::TickCountMs() + reply_timeout_ms);
}

int ChannelFailureCode(TVekLineChannel::Result r) {
  switch (r) {
    case TVekLineChannel::kClosed:
      return kChannelClosed;
    case TVekLineChannel::kTooLong:
      return kChannelLineTooLong;
    default:
      return kChannelStalled;
  }
}

std::string ChannelFailureText(TVekLineChannel::Result r) {
  switch (r) {
    case TVekLineChannel::kClosed:
      return "The server closed the connection.";
    case TVekLineChannel::kStalled:
      return "Waiting for the server's answer timed out";
    case TVekLineChannel::kTooLong:
      return "The server sent a reply line that is far too long.";
    default:
      return "";
  }
}

}  // namespace rp
