// Plays the input bytes back as a server's replies to TVekPOP or TVekSMTP
// and runs the client through a whole visit, whatever it is told: the
// server preview's listing (CAPA, login, STAT, the UIDL list, TOP and LIST
// of each message, with the rows' address forms), a retrieval, a deletion
// and QUIT; or an SMTP greeting, EHLO and one message.
//
// Input: the first byte picks the client and its options, the second the
// size of each read (so replies arrive split at every point), the rest is
// what the server says, whatever the client writes. When it runs out, the
// server has closed the connection.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "mime/VekMIME.h"
#include "platform/Env.h"
#include "platform/EventPump.h"
#include "platform/MemFileSystem.h"
#include "platform/Socket.h"
#include "transport/VekPOP3.h"
#include "transport/VekSMTP.h"

namespace {

class ReplaySocket : public rp::platform::Socket {
 public:
  ReplaySocket(std::string replies, size_t chunk) : in_(std::move(replies)), chunk_(chunk) {}
  void Connect(const std::string&, int) override { open_ = true; }
  void StartTls(const rp::platform::TlsOptions&) override {
    throw rp::platform::SocketError(rp::platform::kSocketTlsHandshakeFailed, "no TLS here");
  }
  bool IsTls() const override { return false; }
  bool IsOpen() const override { return open_; }
  bool PeerClosed() const override { return at_ >= in_.size(); }
  bool ConnectedToLoopback() const override { return true; }
  // Never waits: there is more to read, or the server has gone.
  bool WaitForData(int) override { return true; }
  std::string Read(size_t max) override {
    const size_t n = std::min({max, chunk_, in_.size() - at_});
    std::string s = in_.substr(at_, n);
    at_ += n;
    return s;
  }
  void Write(std::string_view bytes) override {
    if (!open_) throw rp::platform::SocketError(rp::platform::kSocketConnectionReset, "closed");
    written_ += bytes.size();
  }
  void Close() override { open_ = false; }
  void SetTimeouts(int, int, int) override {}
  std::string LocalHostName() override { return "client.test"; }

 private:
  std::string in_;
  size_t chunk_;
  size_t at_ = 0;
  bool open_ = false;
  size_t written_ = 0;
};

struct NoSound : rp::platform::SoundPlayer {
  void Play(const std::string&) override {}
};
struct NoDesktop : rp::platform::DesktopOpener {
  bool Open(const std::string&) override { return false; }
};
struct StoppedClock : rp::platform::Clock {
  double UnixTime() override { return 1.8e9; }
  int UtcOffsetMinutes(double) override { return 0; }
};

volatile size_t g_sink;

// Runs one client call; a call the client refuses in its state ("Not
// connected.") is part of its contract, anything else escapes and is a find.
template <class F>
void Call(F&& f) {
  try {
    f();
  } catch (const rp::EVekTransportError&) {
  }
}

void RunPop(const rp::platform::Env& env, uint8_t options) {
  rp::TVekPOP pop(env);
  pop.Host = "pop.test";
  pop.UserId = "ann";
  pop.UserPasswd = "secret";
  pop.UseAPOP = options & 2;
  pop.MaxMessageBytes = 1 << 20;
  pop.ReplyTimeoutMs = 1000;
  size_t sink = 0;
  Call([&] { pop.Connect(); });
  Call([&] { pop.Login(); });
  Call([&] { pop.GetStat(); });
  std::map<int, std::string> uids;
  Call([&] { pop.GetUIDLList(&uids); });
  for (const auto& [n, uid] : uids) sink += static_cast<size_t>(n) + uid.size();
  // The preview's rows, a handful of them.
  const int count = std::min(pop.MessageCount(), 6);
  for (int i = 1; i <= count && pop.Connected(); ++i) {
    Call([&] {
      std::unique_ptr<rp::TVekMsg> msg = pop.RetrieveHeaders(i);
      if (!msg) return;
      sink += rp::AddressListForDisplay(msg->From).size();
      sink += rp::AddressListForDisplay(msg->SendTo).size();
      sink += msg->Subject.size() + msg->Date.size();
    });
    Call([&] { sink += pop.GetSize(i).size(); });
  }
  // What "Download selected" and "Erase" then ask.
  Call([&] { sink += pop.GetUIDL(1).size(); });
  Call([&] {
    std::unique_ptr<rp::TVekMsg> msg = pop.Retrieve(1);
    if (msg) sink += msg->Text.size() + static_cast<size_t>(msg->AttachedFiles.Count());
  });
  Call([&] { pop.DeleteMessage(1); });
  Call([&] { pop.Quit(); });
  sink += pop.ReplyStatus().size() + pop.ReplyText().size() + pop.Capabilities().size();
  g_sink = sink;
}

void RunSmtp(const rp::platform::Env& env, uint8_t options) {
  rp::TVekSMTP smtp(env);
  smtp.Host = "smtp.test";
  if (options & 2) {
    smtp.AuthUserId = "ann";
    smtp.AuthPasswd = "secret";
  }
  smtp.ReplyTimeoutMs = 1000;
  Call([&] { smtp.Connect(); });
  rp::TVekMsg msg;
  msg.From = "Ann <ann@example.org>";
  msg.SendTo = "bob@example.org, Carol <carol@example.org>";
  msg.Subject = "Hello";
  msg.Text.push_back("A line.");
  Call([&] { smtp.SendMessage(msg); });
  Call([&] { smtp.Quit(); });
  g_sink = smtp.Failed() ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t options = data[0];
  const size_t chunk = data[1] == 0 ? 4096 : data[1];
  const std::string replies(reinterpret_cast<const char*>(data) + 2, size - 2);
  rp::platform::MemFileSystem fs;
  rp::platform::SimpleEventLoop pump;
  StoppedClock clock;
  NoSound sound;
  NoDesktop desktop;
  const rp::platform::Env env(
      fs, pump, clock, [&replies, chunk] { return std::make_unique<ReplaySocket>(replies, chunk); },
      sound, desktop);
  if (options & 1)
    RunSmtp(env, options);
  else
    RunPop(env, options);
  return 0;
}
