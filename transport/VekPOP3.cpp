#include "transport/VekPOP3.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/Crypto.h"
#include "platform/EventPump.h"
#include "platform/Text.h"

namespace rp {
namespace {

// Message data is taken from the line channel in pieces of up to this size.
constexpr size_t kChunk = 64 * 1024;

std::string AfterFirstBlank(const std::string& s) {
  size_t p = s.find(' ');
  return p == std::string::npos ? s : s.substr(p + 1);
}

std::string Md5Hex(const std::string& s) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(s.data(), s.size(), md, &n, EVP_md5(), nullptr);
  return platform::ToHex(std::string_view(reinterpret_cast<const char*>(md), n));
}

// The "<...@...>" time stamp of an APOP-capable greeting, or "".
std::string GreetingTimestamp(const std::string& greeting) {
  size_t a = greeting.find('<');
  if (a == std::string::npos) return "";
  size_t b = greeting.find('>', a);
  if (b == std::string::npos) return "";
  std::string stamp = greeting.substr(a, b - a + 1);
  return stamp.find('@') != std::string::npos ? stamp : "";
}

// Where the data before the terminating "." line of a multi-line answer
// ends (just after the line end before the "."), or npos while it has not
// arrived. Lines end with CR LF, or with LF alone from a careless server.
size_t FindTerminator(const std::string& data, size_t from) {
  auto dot_line_at = [&](size_t p) {
    if (p >= data.size() || data[p] != '.') return false;
    if (p + 1 < data.size() && data[p + 1] == '\n') return true;
    return p + 2 < data.size() && data[p + 1] == '\r' && data[p + 2] == '\n';
  };
  if (from == 0 && dot_line_at(0)) return 0;
  for (size_t lf = data.find('\n', from); lf != std::string::npos; lf = data.find('\n', lf + 1)) {
    if (dot_line_at(lf + 1)) return lf + 1;
  }
  return std::string::npos;
}

}  // namespace

TVekPOP::TVekPOP(const platform::Env& env) : env_(env) {}

TVekPOP::~TVekPOP() {
  if (socket_) socket_->Close();
}

bool TVekPOP::HasCapability(const std::string& word) const {
  return std::find(capabilities_.begin(), capabilities_.end(), UpperAscii(word)) !=
         capabilities_.end();
}

bool TVekPOP::IsEncrypted() const {
  return socket_ && socket_->IsOpen() && socket_->IsTls();
}

std::string TVekPOP::TakeDeferredDeletes() {
  std::string out;
  for (int n : deferred_deletes_) {
    const std::string dele = "DELE " + std::to_string(n) + "\r\n";
    if (OnSendTextToSocket) OnSendTextToSocket(*this, dele);
    out += dele;
  }
  unanswered_deletes_ += deferred_deletes_.size();
  deferred_deletes_.clear();
  return out;
}

void TVekPOP::Send(const std::string& text, const std::string& shown) {
  const std::string deletes = TakeDeferredDeletes();
  socket_->Write(deletes.empty() ? text : deletes + text);
  if (OnSendTextToSocket) OnSendTextToSocket(*this, shown.empty() ? text : shown);
}

void TVekPOP::ParseStatus(const std::string& line) {
  const std::string body = WithoutLineEnd(line);
  reply_status_ = Trim(std::string_view(body).substr(0, std::min<size_t>(4, body.size())));
  reply_text_ = body.size() > 4 ? Trim(std::string_view(body).substr(4)) : std::string();
  // Only "+OK" is a success; "-ERR" and anything unintelligible are not.
  failed_ = reply_status_ != "+OK";
}

TVekPOP::Cmd TVekPOP::ReadReply() {
  // The replies to DELE commands that went out ahead of this command come
  // first; a refused one fails the session as an immediate DELE would.
  while (unanswered_deletes_ > 0) {
    --unanswered_deletes_;
    const Cmd c = ReadStatusLine();
    if (c == Cmd::kLost) return c;
    if (c == Cmd::kRefused) {
      Fail(kPopDeleteFailed, reply_text_);
      return Cmd::kLost;
    }
  }
  return ReadStatusLine();
}

TVekPOP::Cmd TVekPOP::ReadStatusLine() {
  std::string line;
  TVekLineChannel::Result r = channel_->ReadLine(line);
  if (r != TVekLineChannel::kOk) {
    FailChannel(r);
    return Cmd::kLost;
  }
  ParseStatus(line);
  if (OnReceiveTextFromSocket) OnReceiveTextFromSocket(*this, line);
  return failed_ ? Cmd::kRefused : Cmd::kOk;
}

TVekPOP::Cmd TVekPOP::Command(const std::string& text, const std::string& shown) {
  if (!DropRetrievalAhead()) return Cmd::kLost;
  Send(text, shown);
  return ReadReply();
}

void TVekPOP::SendRetrieval(int msg_num, const std::string& command) {
  const std::string list = "LIST " + std::to_string(msg_num) + "\r\n";
  const std::string deletes = TakeDeferredDeletes();
  socket_->Write(deletes + list + command);
  if (OnSendTextToSocket) OnSendTextToSocket(*this, list);
  if (OnSendTextToSocket) OnSendTextToSocket(*this, command);
}

bool TVekPOP::DropRetrievalAhead() {
  if (ahead_ == 0) return true;
  ahead_ = 0;
  ahead_command_.clear();
  // The LIST reply, then the RETR reply and its message; a refusal of
  // either concerns a message nobody waits for.
  Cmd c = ReadReply();
  if (c == Cmd::kLost) return false;
  c = ReadReply();
  if (c == Cmd::kLost) return false;
  failed_ = false;
  if (c == Cmd::kRefused) return true;
  std::string data;
  return ReadMultiline(data, 0, false);
}

void TVekPOP::CloseSocket() {
  deferred_deletes_.clear();
  unanswered_deletes_ = 0;
  ahead_ = 0;
  ahead_command_.clear();
  bool had = socket_ != nullptr;
  if (socket_) socket_->Close();
  connected_ = false;
  if (had && OnQuit) OnQuit(*this);
}

void TVekPOP::Abort() {
  aborted_ = true;
  failed_ = true;
  deleted_.clear();
  CloseSocket();
}

bool TVekPOP::Cancelled() {
  if (!aborted_) return false;
  failed_ = true;
  return true;
}

void TVekPOP::Fail(int code, const std::string& message) {
  failed_ = true;
  if (aborted_) return;  // already closed and reported by Abort()
  deleted_.clear();
  CloseSocket();
  connected_ = false;
  if (OnError) OnError(*this, code, message);
}

void TVekPOP::FailChannel(TVekLineChannel::Result r) {
  if (!connected_) {
    failed_ = true;
    return;
  }
  Fail(ChannelFailureCode(r), ChannelFailureText(r));
}

bool TVekPOP::ReadCapabilities() {
  capabilities_.clear();
  Cmd c = Command("CAPA\r\n");
  if (c == Cmd::kLost) return false;
  if (c == Cmd::kRefused) {
    failed_ = false;  // an old server without CAPA: nothing is known
    return true;
  }
  std::string data;
  if (!ReadMultiline(data, 0, false)) return false;
  for (const std::string& line : SplitLines(data)) {
    std::string t = Trim(line);
    if (t.empty()) continue;
    size_t sp = t.find(' ');
    capabilities_.push_back(UpperAscii(t.substr(0, sp)));
  }
  return true;
}

bool TVekPOP::StartTls() {
  Cmd c = Command("STLS\r\n");
  if (c == Cmd::kLost) return false;
  if (c == Cmd::kRefused) {
    Fail(kPopSecurityFailed, "The server refused STLS: " + reply_text_);
    return false;
  }
  if (!channel_->StartTls(TlsOptionsFor(Host, TrustedCertSha256, CAFile))) {
    Fail(kPopSecurityFailed, kDataBeforeHandshake);
    return false;
  }
  return true;
}

void TVekPOP::Connect() {
  TVekBusy busy(busy_);
  aborted_ = false;
  deleted_.clear();
  deferred_deletes_.clear();
  unanswered_deletes_ = 0;
  ahead_ = 0;
  ahead_command_.clear();
  message_count_ = 0;
  new_count_ = 0;
  capabilities_.clear();
  greeting_.clear();
  reply_status_.clear();
  reply_text_.clear();
  int port = PortNumber(Port, 110);
  OpenChannel(env_, socket_, channel_, ReplyTimeoutMs);
  failed_ = false;
  logged_in_ = false;
  try {
    if (!IsIPAddress(Host) && !platform::IsIPv6Literal(Host) && OnLookup) OnLookup(*this, *socket_);
    if (OnConnecting) OnConnecting(*this, *socket_);
    socket_->Connect(Host, port);
    connected_ = true;
    if (OnConnect) OnConnect(*this);
    if (Security == msTLS) socket_->StartTls(TlsOptionsFor(Host, TrustedCertSha256, CAFile));
    Cmd c = ReadReply();
    if (c == Cmd::kLost) return;
    if (c == Cmd::kRefused) {
      Fail(kPopGreetingFailed, reply_text_);
      return;
    }
    greeting_ = reply_text_;
    if (!ReadCapabilities()) return;
    bool offered = HasCapability("STLS");
    if (Security == msStartTLS && !offered) {
      Fail(kPopSecurityFailed,
           "The server does not offer STLS, so the connection cannot be encrypted.");
      return;
    }
    if ((Security == msStartTLS || Security == msStartTLSIfOffered) && offered) {
      if (!StartTls()) return;
      // What was announced before the handshake is not to be trusted.
      if (!ReadCapabilities()) return;
    }
  } catch (const platform::SocketError& e) {
    Fail(e.code(), e.what());
  }
}

bool TVekPOP::Login() {
  TVekBusy busy(busy_);
  if (!connected_) {
    if (Cancelled()) return false;
    throw EVekTransportError("Invalid Op. Not connected.");
  }
  try {
    if (!IsEncrypted() && Security != msNone && !socket_->ConnectedToLoopback()) {
      Fail(kPopSecurityFailed,
           "The connection is not encrypted; the password is not sent over it.");
      return false;
    }
    std::string stamp = GreetingTimestamp(greeting_);
    if (UseAPOP && !stamp.empty()) {
      Cmd c = Command("APOP " + UserId + " " + Md5Hex(stamp + UserPasswd) + "\r\n",
                      "APOP " + UserId + " " + std::string(kSecretMask) + "\r\n");
      if (c == Cmd::kLost) return false;
      if (c == Cmd::kRefused) {
        Fail(kPopLoginFailed, reply_text_);
        return false;
      }
      logged_in_ = true;
      return true;
    }
    Cmd c = Command("USER " + UserId + "\r\n");
    if (c == Cmd::kLost) return false;
    if (c == Cmd::kRefused) {
      Fail(kPopLoginFailed, reply_text_);
      return false;
    }
    c = Command("PASS " + UserPasswd + "\r\n", "PASS " + std::string(kSecretMask) + "\r\n");
    if (c == Cmd::kLost) return false;
    if (c == Cmd::kRefused) {
      Fail(kPopLoginFailed, reply_text_);
      return false;
    }
    logged_in_ = true;
    return true;
  } catch (const platform::SocketError& e) {
    Fail(e.code(), e.what());
    return false;
  }
}

void TVekPOP::GetStat() {
  TVekBusy busy(busy_);
  if (!connected_) {
    failed_ = true;  // nothing is sent over a closed connection
    return;
  }
  try {
    Cmd c = Command("STAT\r\n");
    if (c == Cmd::kLost) return;
    if (c == Cmd::kRefused) {
      Fail(kPopStatFailed, reply_text_);
      return;
    }
    message_count_ = std::max(0, GetToken(reply_text_, 1, 0));
    new_count_ = 0;
    last_supported_ = true;
    c = Command("LAST\r\n");
    if (c == Cmd::kLost) return;
    if (c == Cmd::kRefused) {
      last_supported_ = false;
      failed_ = false;
      return;
    }
    new_count_ = message_count_ - GetToken(reply_text_, 1, 0);
  } catch (const platform::SocketError& e) {
    Fail(e.code(), e.what());
  }
}

std::string TVekPOP::GetSize(int msg_num) {
  TVekBusy busy(busy_);
  if (!connected_) {
    if (Cancelled()) return "";
    throw EVekTransportError("Not connected.");
  }
  try {
    Cmd c = Command("LIST " + std::to_string(msg_num) + "\r\n");
    if (c == Cmd::kLost) return "";
    if (c == Cmd::kRefused) {
      Fail(kPopDeleteFailed, reply_text_);
      return "";
    }
    return AfterFirstBlank(reply_text_);
  } catch (const platform::SocketError& e) {
    Fail(e.code(), e.what());
    return "";
  }
}

std::string TVekPOP::GetUIDL(int msg_num) {
  TVekBusy busy(busy_);
  if (!connected_) {
    failed_ = true;
    return "";
  }
  try {
    Cmd c = Command("UIDL " + std::to_string(msg_num) + "\r\n");
    if (c == Cmd::kLost) return "";
    if (c == Cmd::kRefused) {
      Fail(kPopStatFailed, reply_text_);
      return "";
    }
    return AfterFirstBlank(reply_text_);
  } catch (const platform::SocketError& e) {
    Fail(e.code(), e.what());
    return "";
  }
}

bool TVekPOP::GetUIDLList(std::map<int, std::string>* out) {
  TVekBusy busy(busy_);
  out->clear();
  if (!connected_) {
    failed_ = true;
    return false;
  }
  try {
    Cmd c = Command("UIDL\r\n");
    if (c == Cmd::kLost) return false;
    if (c == Cmd::kRefused) {
      failed_ = false;  // an old server: ask message by message instead
      return false;
    }
    std::string data;
    if (!ReadMultiline(data, 0, false)) return false;
    for (const std::string& line : SplitLines(data)) {
      const std::string t = Trim(line);
      const size_t sp = t.find(' ');
      int n = 0;
      if (sp == std::string::npos || !ParseInteger(t.substr(0, sp), &n) || n < 1) continue;
      (*out)[n] = Trim(t.substr(sp + 1));
    }
    return true;
  } catch (const platform::SocketError& e) {
    Fail(e.code(), e.what());
    return false;
  }
}

void TVekPOP::DeleteMessage(int msg_num) {
  TVekBusy busy(busy_);
  if (!connected_) {
    if (Cancelled()) return;
    throw EVekTransportError("Not connected.");
  }
  platform::EventPump& pump = env_.Pump();
  pump.ProcessPendingEvents();
  if (!connected_) {  // an event handler closed the connection
    failed_ = true;
    return;
  }
  if (HasCapability("PIPELINING")) {
    // No round trip of its own: the command goes out with the next one
    // (the next message's LIST and RETR, or QUIT), whose reply is read
    // after its own.
    deferred_deletes_.push_back(msg_num);
    deleted_.push_back(std::to_string(msg_num));
    --message_count_;
    if (OnDelete) OnDelete(*this, Clamp16(msg_num));
    return;
  }
  try {
    Cmd c = Command("DELE " + std::to_string(msg_num) + "\r\n");
    if (c == Cmd::kLost) return;
    if (c == Cmd::kRefused) {
      Fail(kPopDeleteFailed, reply_text_);
      return;
    }
    deleted_.push_back(std::to_string(msg_num));
    --message_count_;
    if (OnDelete) OnDelete(*this, Clamp16(msg_num));
  } catch (const platform::SocketError& e) {
    Fail(e.code(), e.what());
  }
}

bool TVekPOP::ReadMultiline(std::string& data, int64_t expected_size, bool progress) {
  platform::EventPump& pump = env_.Pump();
  // The status line counts towards the size, as the server's LIST size
  // does not, so that a message read in one piece reaches 100.
  int64_t status_size = static_cast<int64_t>(reply_status_.size() + reply_text_.size() + 3);
  size_t scanned = 0;
  // What arrived together with the status line is the first chunk; it raises
  // no progress event.
  if (channel_->HasBuffered()) {
    std::string chunk;
    channel_->ReadSome(chunk, SIZE_MAX);
    data += chunk;
    if (OnReceiveTextFromSocket) OnReceiveTextFromSocket(*this, chunk);
  }
  for (;;) {
    // The terminator is a line holding only "."; the status line's own line
    // end precedes the first data line. Only the last four bytes of what was
    // searched before are searched again, for a terminator split over reads.
    size_t end = FindTerminator(data, scanned >= 4 ? scanned - 4 : 0);
    if (end != std::string::npos) {
      data.resize(end);
      return true;
    }
    scanned = data.size();
    pump.ProcessPendingEvents();
    if (!connected_) {
      failed_ = true;
      return false;
    }
    const size_t before = data.size();
    TVekLineChannel::Result r = channel_->ReadSome(data, kChunk);
    if (r != TVekLineChannel::kOk) {
      FailChannel(r);
      return false;
    }
    if (OnReceiveTextFromSocket) OnReceiveTextFromSocket(*this, data.substr(before));
    if (data.size() > MaxMessageBytes) {
      data.clear();
      Fail(kPopMessageTooLarge, "The server sent more than " + std::to_string(MaxMessageBytes) +
                                    " bytes without ending the message.");
      return false;
    }
    if (!progress || expected_size <= 0) continue;
    int64_t size = status_size + static_cast<int64_t>(data.size());
    last_progress_ = Clamp16(
        std::llround(static_cast<double>(size) * 100.0 / static_cast<double>(expected_size)));
    if (last_progress_ >= progress_threshold_) {
      if (OnRetrieveProgress) OnRetrieveProgress(*this, last_progress_);
      progress_threshold_ =
          Clamp16(static_cast<long long>(progress_threshold_) + RetrieveProgressStep);
    }
  }
}

std::unique_ptr<TVekMsg> TVekPOP::RetrieveImpl(int msg_num, const std::string& command, int next) {
  TVekBusy busy(busy_);
  if (!connected_) {
    if (Cancelled()) return nullptr;
    throw EVekTransportError("Not connected.");
  }
  if (OnBeforeRetrieve) OnBeforeRetrieve(*this, Clamp16(msg_num));
  try {
    const std::string list = "LIST " + std::to_string(msg_num) + "\r\n";
    const bool pipelining = HasCapability("PIPELINING");
    Cmd c;
    int expected;
    if (pipelining) {
      // One round trip instead of two: the server answers both in order.
      // They went out already when the previous retrieval named this one.
      if (ahead_ == msg_num && ahead_command_ == command) {
        ahead_ = 0;
        ahead_command_.clear();
      } else {
        if (!DropRetrievalAhead()) return nullptr;
        SendRetrieval(msg_num, command);
      }
      if (ReadReply() == Cmd::kLost) return nullptr;
      expected = GetToken(reply_text_, 2, 100);
      c = ReadReply();
    } else {
      c = Command(list);
      if (c == Cmd::kLost) return nullptr;
      expected = GetToken(reply_text_, 2, 100);
      c = Command(command);
    }
    if (c == Cmd::kLost) return nullptr;
    if (c == Cmd::kRefused) {
      Fail(kPopRetrieveFailed, reply_text_);
      return nullptr;
    }
    progress_threshold_ = RetrieveProgressStep;
    last_progress_ = 0;
    std::string data;
    if (!ReadMultiline(data, expected, true)) return nullptr;
    if (next > 0 && pipelining && !GetUIDLsOnRetrieve && connected_) {
      // The server sends the next message while this one is parsed and
      // filed. (A UIDL asked after the parse would have to wait for it.)
      const std::string next_command = "RETR " + std::to_string(next) + "\r\n";
      SendRetrieval(next, next_command);
      ahead_ = next;
      ahead_command_ = next_command;
    }
    if (last_progress_ < 100 && OnRetrieveProgress) OnRetrieveProgress(*this, 100);

    auto msg = std::make_unique<TVekMsg>();
    std::vector<std::string> lines = SplitLines(data);
    for (std::string& line : lines) {
      if (line.size() > 1 && line[0] == '.') line.erase(0, 1);
    }
    msg->RawMail = std::move(lines);
    msg->Parse();
    if (GetUIDLsOnRetrieve) msg->UIDL = GetUIDL(msg_num);
    if (OnAfterRetrieve) OnAfterRetrieve(*this);
    return msg;
  } catch (const platform::SocketError& e) {
    Fail(e.code(), e.what());
    return nullptr;
  }
}

std::unique_ptr<TVekMsg> TVekPOP::Retrieve(int msg_num, int next) {
  return RetrieveImpl(msg_num, "RETR " + std::to_string(msg_num) + "\r\n", next);
}

std::unique_ptr<TVekMsg> TVekPOP::RetrieveHeaders(int msg_num) {
  return RetrieveImpl(msg_num, "TOP " + std::to_string(msg_num) + " 0\r\n", 0);
}

void TVekPOP::Cancel() {
  if (!socket_ || (!connected_ && !socket_->IsOpen() && busy_ == 0)) return;
  if (aborted_) return;
  Abort();
}

void TVekPOP::Quit() {
  if (!connected_) return;
  if (busy_ > 0) {  // called by a handler in the middle of a command
    Abort();
    return;
  }
  try {
    Cmd c = Command("QUIT\r\n");
    if (c == Cmd::kLost) return;
    if (c == Cmd::kRefused) {
      Fail(kPopQuitFailed, reply_text_);
      return;
    }
    deleted_.clear();
    CloseSocket();
  } catch (const platform::SocketError& e) {
    Fail(e.code(), e.what());
  }
}

}  // namespace rp
