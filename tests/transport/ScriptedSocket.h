// A socket that plays a server from a transcript, for protocol tests.
//
// A transcript is a list of steps: S(bytes) is what the server sends (each
// S step arrives as its own read, so a reply split over two reads is two S
// steps), C(bytes) is what the client must write next (its writes may come
// in any pieces), CUntil(end) is any client bytes up to and including end
// (for message data, which holds random identifiers), Tls() is the client starting TLS, Close() is
// the server closing the connection. When the next step is a C step, or the script is over, the
// server is silent: reads find nothing, as with a stalled server.
//
// The client owns the socket; the test keeps the shared Transcript to see
// what happened.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Env.h"
#include "platform/EventPump.h"
#include "platform/Socket.h"

namespace rp::test {

struct Step {
  enum Kind { kServer, kClient, kClientUntil, kTls, kClose } kind;
  std::string text;
};
inline Step S(std::string t) {
  return {Step::kServer, std::move(t)};
}
inline Step C(std::string t) {
  return {Step::kClient, std::move(t)};
}
inline Step CUntil(std::string end) {
  return {Step::kClientUntil, std::move(end)};
}
inline Step Tls() {
  return {Step::kTls, ""};
}
inline Step Close() {
  return {Step::kClose, ""};
}

struct Transcript {
  std::vector<Step> steps;
  size_t next = 0;
  size_t offset = 0;                // bytes of steps[next] already read (S steps)
  std::string pending;              // client bytes not yet matched
  std::string written;              // everything the client wrote
  std::vector<std::string> writes;  // the same, one item per Write call
  std::vector<std::string> mismatches;
  bool tls = false;
  bool loopback = false;  // what ConnectedToLoopback() answers
  bool open = false;
  bool peer_closed = false;
  int connect_error = 0;  // a SocketError code thrown by Connect
  int tls_error = 0;      // a SocketError code thrown by StartTls
  std::string host;
  int port = 0;
  int connects = 0;
  // Run while the server is silent, as the real socket runs its pump while
  // it waits; nullptr: nothing runs.
  platform::EventPump* pump = nullptr;

  bool Done() const { return next >= steps.size() && pending.empty(); }
  // Everything the script expected happened, and nothing else.
  bool Clean() const { return Done() && mismatches.empty(); }
};

class ScriptedSocket : public platform::Socket {
 public:
  explicit ScriptedSocket(std::shared_ptr<Transcript> t) : t_(std::move(t)) {}

  void Connect(const std::string& host, int port) override {
    t_->host = host;
    t_->port = port;
    ++t_->connects;
    if (t_->connect_error)
      throw platform::SocketError(t_->connect_error, "scripted connect failure");
    t_->open = true;
  }
  void StartTls(const platform::TlsOptions&) override {
    if (Next() != Step::kTls) {
      t_->mismatches.push_back("unexpected TLS start");
    } else {
      ++t_->next;
    }
    if (t_->tls_error) {
      t_->open = false;
      throw platform::SocketError(t_->tls_error, "scripted TLS failure");
    }
    t_->tls = true;
  }
  bool IsTls() const override { return t_->tls; }
  bool IsOpen() const override { return t_->open; }
  bool PeerClosed() const override { return t_->peer_closed; }
  bool ConnectedToLoopback() const override { return t_->open && t_->loopback; }

  bool WaitForData(int timeout_ms) override {
    if (!t_->open) return false;
    int k = Next();
    if (k == Step::kClose) {
      t_->peer_closed = true;
      ++t_->next;
      return true;
    }
    if (k == Step::kServer || t_->peer_closed) return true;
    // Silent server: let a little time pass so that time limits run out.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeout_ms, 2)));
    if (t_->pump) t_->pump->ProcessPendingEvents();
    return false;
  }
  std::string Read(size_t max) override {
    if (!t_->open) return "";
    if (Next() == Step::kClose) {
      t_->peer_closed = true;
      ++t_->next;
    }
    if (Next() != Step::kServer) return "";
    const std::string& text = t_->steps[t_->next].text;
    std::string out = text.substr(t_->offset, max);
    t_->offset += out.size();
    if (t_->offset >= text.size()) {
      ++t_->next;
      t_->offset = 0;
    }
    return out;
  }
  void Write(std::string_view bytes) override {
    if (!t_->open) throw platform::SocketError(platform::kSocketNotConnected, "Not connected.");
    t_->written.append(bytes);
    t_->writes.emplace_back(bytes);
    t_->pending.append(bytes);
    while (!t_->pending.empty()) {
      if (Next() == Step::kClientUntil) {
        size_t at = t_->pending.find(t_->steps[t_->next].text);
        if (at == std::string::npos) return;  // the rest comes later
        t_->pending.erase(0, at + t_->steps[t_->next].text.size());
        ++t_->next;
        continue;
      }
      if (Next() != Step::kClient) {
        t_->mismatches.push_back("unexpected write: " + t_->pending);
        t_->pending.clear();
        return;
      }
      const std::string& want = t_->steps[t_->next].text;
      size_t n = std::min(want.size(), t_->pending.size());
      if (want.compare(0, n, t_->pending, 0, n) != 0) {
        t_->mismatches.push_back("expected: " + want + " got: " + t_->pending);
        t_->pending.clear();
        ++t_->next;
        return;
      }
      if (t_->pending.size() < want.size()) return;  // the rest comes later
      t_->pending.erase(0, want.size());
      ++t_->next;
    }
  }
  void Close() override { t_->open = false; }
  void SetTimeouts(int, int, int) override {}
  std::string LocalHostName() override { return "client.example"; }

 private:
  int Next() const { return t_->next < t_->steps.size() ? t_->steps[t_->next].kind : -1; }
  std::shared_ptr<Transcript> t_;
};

// Hands out one scripted socket per transcript, in order, through the
// environment it gives a client: the kernel's files (for attachments) and a
// loop of its own, or the pump a test passes.
class ScriptedSockets {
 public:
  ScriptedSockets() = default;
  ScriptedSockets(const ScriptedSockets&) = delete;
  ScriptedSockets& operator=(const ScriptedSockets&) = delete;

  const platform::Env& Env() const { return env_; }
  platform::Env EnvWith(platform::EventPump& pump) {
    return platform::Env(platform::DefaultFileSystem(), pump, platform::SystemClock(), Factory(),
                         platform::SilentSoundPlayer(), platform::NoDesktopOpener());
  }

  std::shared_ptr<Transcript> Add(std::vector<Step> steps) {
    auto t = std::make_shared<Transcript>();
    t->steps = std::move(steps);
    transcripts_.push_back(t);
    return t;
  }

 private:
  platform::SocketFactory Factory() {
    return [this]() -> std::unique_ptr<platform::Socket> {
      if (used_ >= transcripts_.size()) transcripts_.push_back(std::make_shared<Transcript>());
      return std::make_unique<ScriptedSocket>(transcripts_[used_++]);
    };
  }

  std::vector<std::shared_ptr<Transcript>> transcripts_;
  size_t used_ = 0;
  platform::SimpleEventLoop loop_;
  platform::Env env_ = EnvWith(loop_);
};

}  // namespace rp::test
