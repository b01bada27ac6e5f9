#include "transport/VekPOP3.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Crypto.h"
#include "platform/EventPump.h"
#include "platform/Text.h"

namespace rp {
namespace {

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

// Where the terminating "." line of a multi-line answer is in the bytes
// received: end is where the data before it ends (just after the line end
// before the "."), next where the answer after it begins; end is npos while
// it has not arrived, and keep then counts the bytes at the end that may be
// the start of it (a "." or ".\r" at the start of a line) and must be
// looked at again with what comes next. line_start: the byte before buf
// ended a line. Lines end with CR LF, or with LF alone from a careless
// server.
struct TerminatorScan {
  size_t end = std::string_view::npos;
  size_t next = 0;
  size_t keep = 0;
};

TerminatorScan ScanForTerminator(std::string_view buf, bool line_start) {
  TerminatorScan r;
  // At a line start p: 2 the "." line is there, 1 it may be (not all of it
  // has arrived), 0 it is not.
  auto dot_line_at = [&](size_t p) {
    if (p >= buf.size()) return 1;
    if (buf[p] != '.') return 0;
    if (p + 1 >= buf.size()) return 1;
    if (buf[p + 1] == '\n') {
      r.next = p + 2;
      return 2;
    }
    if (buf[p + 1] != '\r') return 0;
    if (p + 2 >= buf.size()) return 1;
    if (buf[p + 2] != '\n') return 0;
    r.next = p + 3;
    return 2;
  };
  size_t last = std::string_view::npos;  // the last line start seen
  if (line_start) {
    if (dot_line_at(0) == 2) {
      r.end = 0;
      return r;
    }
    last = 0;
  }
  const char* const data = buf.data();
  size_t p = 0;
  while (p < buf.size()) {
    const void* lf = std::memchr(data + p, '\n', buf.size() - p);
    if (!lf) break;
    p = static_cast<size_t>(static_cast<const char*>(lf) - data) + 1;
    if (dot_line_at(p) == 2) {
      r.end = p;
      return r;
    }
    last = p;
  }
  if (last != std::string_view::npos && dot_line_at(last) == 1) r.keep = buf.size() - last;
  return r;
}

// The message's lines, split where SplitLines splits (CR LF, LF or a lone
// CR), each without the "." that the server puts before a line starting
// with ".".
std::vector<std::string> MessageLines(std::string_view text) {
  std::vector<std::string> lines;
  lines.reserve(text.size() / 64 + 1);
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* stop = lf ? lf : end;
    // A CR inside the line (not the one before the LF) ends a line too.
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(stop - p)));
    const char* line_end = stop;
    const char* next = lf ? lf + 1 : end;
    if (cr) {
      line_end = cr;
      next = cr + 1;
      if (next < end && *next == '\n') ++next;
    }
    const char* from = p;
    if (line_end - from > 1 && *from == '.') ++from;
    lines.emplace_back(from, static_cast<size_t>(line_end - from));
    p = next;
  }
  return lines;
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
  for (int n : deferred_deletes_) owed_.push_back({n, std::string()});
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
  while (!owed_.empty() && owed_.front().command.empty()) {
    owed_.pop_front();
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
  if (!DropRetrievalsAhead()) return Cmd::kLost;
  Send(text, shown);
  return ReadReply();
}

void TVekPOP::SendRetrievals(const std::vector<Owed>& retrievals) {
  std::string text = TakeDeferredDeletes();
  for (const Owed& r : retrievals) {
    text += "LIST " + std::to_string(r.num) + "\r\n";
    text += r.command;
    owed_.push_back(r);
  }
  socket_->Write(text);
  if (!OnSendTextToSocket) return;
  for (const Owed& r : retrievals) {
    OnSendTextToSocket(*this, "LIST " + std::to_string(r.num) + "\r\n");
    OnSendTextToSocket(*this, r.command);
  }
}

size_t TVekPOP::RetrievalsAhead() const {
  return static_cast<size_t>(
      std::count_if(owed_.begin(), owed_.end(), [](const Owed& o) { return !o.command.empty(); }));
}

void TVekPOP::SendRetrievalsAhead(std::span<const int> then) {
  // The retrievals out must be the start of what the caller names now;
  // otherwise it changed its plan, and they are dropped when it asks for
  // something else.
  size_t out = 0;
  for (const Owed& o : owed_) {
    if (o.command.empty()) continue;
    if (out >= then.size() || o.num != then[out] ||
        o.command != "RETR " + std::to_string(then[out]) + "\r\n")
      return;
    ++out;
  }
  // Topped up when half the window has been taken: one write (and one
  // wake-up of the server) for several messages.
  const size_t window = std::max<size_t>(MaxRetrievalsAhead, 1);
  if (out > window / 2) return;
  std::vector<Owed> more;
  for (size_t i = out; i < then.size() && i < window && then[i] > 0; ++i)
    more.push_back({then[i], "RETR " + std::to_string(then[i]) + "\r\n"});
  if (!more.empty()) SendRetrievals(more);
}

bool TVekPOP::DropFirstRetrievalAhead() {
  // The DELE answers before it, its LIST reply, then its RETR reply and
  // its message; a refusal of either concerns a message nobody waits for.
  Cmd c = ReadReply();
  if (c == Cmd::kLost) return false;
  owed_.pop_front();
  c = ReadStatusLine();
  if (c == Cmd::kLost) return false;
  failed_ = false;
  if (c == Cmd::kRefused) return true;
  std::string data;
  return ReadMultiline(data, 0, false);
}

bool TVekPOP::DropRetrievalsAhead() {
  while (RetrievalsAhead() > 0)
    if (!DropFirstRetrievalAhead()) return false;
  return true;
}

void TVekPOP::CloseSocket() {
  deferred_deletes_.clear();
  owed_.clear();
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
  owed_.clear();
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
  const int64_t status_size = static_cast<int64_t>(reply_status_.size() + reply_text_.size() + 3);
  // Bytes of this answer taken from the channel into data so far.
  size_t taken = 0;
  // Whether the byte before the channel's buffer ended a line (the status
  // line's own line end precedes the first data line).
  bool line_start = true;
  // What arrived together with the status line is looked at first; it
  // raises no progress event.
  bool fresh = false;
  for (;;) {
    const std::string_view buf = channel_->Buffered();
    const TerminatorScan scan = ScanForTerminator(buf, line_start);
    if (fresh && progress && expected_size > 0) {
      const size_t got = taken + (scan.end != std::string_view::npos ? scan.next : buf.size());
      last_progress_ = Clamp16(std::llround(static_cast<double>(status_size + got) * 100.0 /
                                            static_cast<double>(expected_size)));
      if (last_progress_ >= progress_threshold_) {
        if (OnRetrieveProgress) OnRetrieveProgress(*this, last_progress_);
        progress_threshold_ =
            Clamp16(static_cast<long long>(progress_threshold_) + RetrieveProgressStep);
      }
    }
    if (scan.end != std::string_view::npos) {
      data.append(buf.data(), scan.end);
      if (OnReceiveTextFromSocket)
        OnReceiveTextFromSocket(*this, std::string(buf.substr(0, scan.next)));
      channel_->Take(scan.next);
      return true;
    }
    // Everything but an unfinished terminator at the end goes into data.
    const size_t keep = scan.keep;
    data.append(buf.data(), buf.size() - keep);
    if (OnReceiveTextFromSocket && buf.size() > keep)
      OnReceiveTextFromSocket(*this, std::string(buf.substr(0, buf.size() - keep)));
    taken += buf.size() - keep;
    if (buf.size() > keep) line_start = buf[buf.size() - keep - 1] == '\n';
    channel_->Take(buf.size() - keep);
    if (data.size() > MaxMessageBytes) {
      data.clear();
      Fail(kPopMessageTooLarge, "The server sent more than " + std::to_string(MaxMessageBytes) +
                                    " bytes without ending the message.");
      return false;
    }
    pump.ProcessPendingEvents();
    if (!connected_) {
      failed_ = true;
      return false;
    }
    TVekLineChannel::Result r = channel_->ReadMore();
    if (r != TVekLineChannel::kOk) {
      FailChannel(r);
      return false;
    }
    fresh = true;
  }
}

std::unique_ptr<TVekMsg> TVekPOP::RetrieveImpl(int msg_num, const std::string& command,
                                               std::span<const int> then) {
  TVekBusy busy(busy_);
  if (!connected_) {
    if (Cancelled()) return nullptr;
    throw EVekTransportError("Not connected.");
  }
  if (OnBeforeRetrieve) OnBeforeRetrieve(*this, Clamp16(msg_num));
  try {
    const bool pipelining = HasCapability("PIPELINING");
    Cmd c;
    int expected;
    if (pipelining) {
      // One round trip instead of two: the server answers both in order.
      // They went out already when an earlier retrieval named this one;
      // the answers of retrievals sent ahead before it are dropped.
      auto is_this = [&](const Owed& o) { return o.num == msg_num && o.command == command; };
      if (std::any_of(owed_.begin(), owed_.end(), is_this)) {
        for (;;) {
          auto first = std::find_if(owed_.begin(), owed_.end(),
                                    [](const Owed& o) { return !o.command.empty(); });
          if (is_this(*first)) break;
          if (!DropFirstRetrievalAhead()) return nullptr;
        }
      } else {
        if (!DropRetrievalsAhead()) return nullptr;
        SendRetrievals({{msg_num, command}});
      }
      // The DELE answers before it, then its LIST and RETR replies.
      if (ReadReply() == Cmd::kLost) return nullptr;
      owed_.pop_front();
      expected = GetToken(reply_text_, 2, 100);
      c = ReadStatusLine();
    } else {
      c = Command("LIST " + std::to_string(msg_num) + "\r\n");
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
    // The server sends the next messages while this one is parsed and
    // filed. (A UIDL asked after the parse would have to wait for them.)
    // This message has arrived whole whatever becomes of that write: when
    // it fails, the answers still owed show the failure when they are read,
    // after those that arrived before it.
    if (pipelining && !GetUIDLsOnRetrieve && connected_) {
      try {
        SendRetrievalsAhead(then);
      } catch (const platform::SocketError&) {
      }
    }
    if (last_progress_ < 100 && OnRetrieveProgress) OnRetrieveProgress(*this, 100);

    auto msg = std::make_unique<TVekMsg>();
    msg->RawMail = MessageLines(data);
    data = std::string();
    msg->Parse();
    if (GetUIDLsOnRetrieve) msg->UIDL = GetUIDL(msg_num);
    if (OnAfterRetrieve) OnAfterRetrieve(*this);
    return msg;
  } catch (const platform::SocketError& e) {
    Fail(e.code(), e.what());
    return nullptr;
  }
}

std::unique_ptr<TVekMsg> TVekPOP::Retrieve(int msg_num, std::span<const int> then) {
  return RetrieveImpl(msg_num, "RETR " + std::to_string(msg_num) + "\r\n", then);
}

std::unique_ptr<TVekMsg> TVekPOP::Retrieve(int msg_num, int next) {
  if (next <= 0) return Retrieve(msg_num, std::span<const int>());
  return Retrieve(msg_num, std::span<const int>(&next, 1));
}

std::unique_ptr<TVekMsg> TVekPOP::RetrieveHeaders(int msg_num) {
  return RetrieveImpl(msg_num, "TOP " + std::to_string(msg_num) + " 0\r\n", {});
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
