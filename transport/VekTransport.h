// What the POP3 and SMTP clients share: the error raised for a wrong call,
// the connection security setting, the TLS set-up, and the line channel that
// reads server replies line by line however the bytes arrive.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Env.h"
#include "platform/Socket.h"
#include "platform/Text.h"

namespace rp {

// Raised for an operation the client cannot run in its state ("Not
// connected.") or with the data given; protocol refusals are not raised but
// reported through OnError and Failed.
class EVekTransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a client protects its connection.
enum TMailSecurity {
  msNone = 0,              // plain text; the password goes in the clear
  msStartTLS = 1,          // plain connect, then STLS/STARTTLS; fails when not offered
  msTLS = 2,               // TLS from the first byte (POP3S, SMTPS)
  msStartTLSIfOffered = 3  // STLS/STARTTLS when offered, else plain, but then no
                           // password leaves the machine unencrypted
};

// The client setting for an account's stored security choice (0 none,
// 1 STARTTLS, 2 SSL/TLS; anything else is none).
inline TMailSecurity MailSecurityFromSetting(int stored) {
  switch (stored) {
    case 1:
      return msStartTLS;
    case 2:
      return msTLS;
    default:
      return msNone;
  }
}

// The SHA-256 fingerprint that a rejected certificate's error text names
// ("... SHA-256 <64 hex digits> ..."), in lower case; empty when none.
inline std::string DigestInText(const std::string& text) {
  const std::string tag = "SHA-256 ";
  const size_t at = text.find(tag);
  if (at == std::string::npos) return "";
  std::string hex;
  for (size_t i = at + tag.size();
       i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i)
    hex += LowerAscii(text[i]);
  return hex.size() == 64 ? hex : "";
}

// The port in text (decimal, 1 to 65535), or def when the text is not one.
int PortNumber(const std::string& text, int def);

// A number for a 16-bit event argument (a percentage, a message number).
inline uint16_t Clamp16(long long v) {
  return static_cast<uint16_t>(std::clamp<long long>(v, 0, 65535));
}

// Counts a client operation as running for as long as it lives: an event
// handler that runs inside one may then only drop the connection.
struct TVekBusy {
  explicit TVekBusy(int& n) : n_(n) { ++n_; }
  ~TVekBusy() { --n_; }
  int& n_;
};

// The TLS check of a client's connection: the certificate must be issued for
// host, or have the SHA-256 digest pinned_sha256 when that is not empty;
// ca_file adds trusted certificates.
platform::TlsOptions TlsOptionsFor(const std::string& host, const std::string& pinned_sha256,
                                   const std::string& ca_file);

// The reply line without its line end ("\r\n", "\n" or stray CRs).
std::string WithoutLineEnd(std::string line);

// Text written in OnSendTextToSocket instead of a secret.
inline constexpr std::string_view kSecretMask = "*******";

// The longest wait for a server's greeting, for one reply, or for the next
// part of a message, unless the caller sets another (the sessions take the
// "ServerTimeout" option).
inline constexpr int kDefaultReplyTimeoutMs = 60000;

// Errors the channel reports in place of a socket code.
enum TVekChannelError : int {
  kChannelClosed = platform::kSocketConnectionAborted,  // peer closed while a reply was due
  kChannelStalled = platform::kSocketTimedOut,          // no complete reply within the limit
  kChannelLineTooLong = platform::kSocketErrorGeneric,  // a reply line beyond max_line
};

// Reads lines from a socket, keeping bytes that arrive after a line end for
// the next read. Waits in slices of 200 ms (the socket runs the event pump
// while waiting) and gives up after reply_timeout_ms without a complete
// line, or at once when the peer closes the connection or the socket is
// closed under it (a Stop pressed while it waits).
class TVekLineChannel {
 public:
  enum Result { kOk, kClosed, kStalled, kTooLong };

  explicit TVekLineChannel(platform::Socket& socket) : socket_(socket) {}

  int reply_timeout_ms = kDefaultReplyTimeoutMs;
  // Longest reply line accepted; a server that sends more without a line
  // end is not speaking the protocol, and is not allowed to fill memory.
  size_t max_line = 1 << 20;

  // One line with its line end ("\r\n", or a lone "\n" from a careless
  // server), or a failure. Throws platform::SocketError on socket errors.
  Result ReadLine(std::string& line);
  // True while bytes that came after the last line read are waiting.
  bool HasBuffered() const { return pos_ < buf_.size(); }
  // The bytes received and not taken yet, valid until the next call that
  // reads or takes; Take(n) takes the first n of them. A reader that must
  // leave what follows its own answer for the next one (a server that
  // answers commands sent ahead) works on these directly.
  std::string_view Buffered() const { return std::string_view(buf_).substr(pos_); }
  void Take(size_t n);
  // Waits, as ReadLine does, for more bytes and adds them to Buffered().
  Result ReadMore();
  // Starts TLS on the socket once the server has agreed to STLS/STARTTLS.
  // False, and nothing started, when the server has already sent more: bytes
  // read before the handshake may not be taken as protected. Throws
  // platform::SocketError when the handshake fails.
  bool StartTls(const platform::TlsOptions& options);
  // Drops buffered bytes.
  void Clear() {
    buf_.clear();
    pos_ = 0;
  }

 private:
  Result Fill(int64_t deadline);

  platform::Socket& socket_;
  std::string buf_;
  size_t pos_ = 0;
};

// A new socket from env for a connection (the one in socket closed first),
// with the channel that reads its replies: connecting gives up after 15 s, a
// read or write after reply_timeout_ms without progress.
void OpenChannel(const platform::Env& env, std::unique_ptr<platform::Socket>& socket,
                 std::unique_ptr<TVekLineChannel>& channel, int reply_timeout_ms);

// Text of the failure when TVekLineChannel::StartTls finds data.
inline constexpr const char* kDataBeforeHandshake =
    "The server sent data before the TLS handshake.";

// Code and text of a channel failure, for OnError.
int ChannelFailureCode(TVekLineChannel::Result r);
std::string ChannelFailureText(TVekLineChannel::Result r);

}  // namespace rp
