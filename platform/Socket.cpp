#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Clock.h"
#include "platform/EventPump.h"

namespace rp::platform {
namespace {

// How long one wait lasts before the event pump runs again.
constexpr int kSliceMs = 20;
// Bytes taken from the kernel (or the TLS layer) at once; callers get them
// from the buffer in whatever portions they ask for. A message of a few
// dozen kilobytes arrives in one or two reads.
constexpr size_t kReadBlock = 64 * 1024;
// Bytes OpenSSL reads from the socket at once: several TLS records per
// system call instead of two calls (header, body) for every record.
constexpr size_t kTlsReadAhead = 64 * 1024;

// Writing to a connection the peer has closed raises SIGPIPE, which would
// end the program; OpenSSL writes through write(2), where MSG_NOSIGNAL
// cannot be passed. The signal is ignored once, unless someone installed a
// handler of their own.
void IgnoreSigpipeOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
      struct sigaction sa {};
      sa.sa_handler = SIG_IGN;
      sigemptyset(&sa.sa_mask);
      sigaction(SIGPIPE, &sa, nullptr);
    }
  });
}

int CodeForErrno(int err) {
  switch (err) {
    case ECONNREFUSED:
      return kSocketConnectionRefused;
    case ECONNRESET:
      return kSocketConnectionReset;
    case EPIPE:
    case ECONNABORTED:
      return kSocketConnectionAborted;
    case ETIMEDOUT:
      return kSocketTimedOut;
    case ENETUNREACH:
      return kSocketNetworkUnreachable;
    case EHOSTUNREACH:
      return kSocketHostUnreachable;
    case ENOTCONN:
      return kSocketNotConnected;
    default:
      return kSocketErrorGeneric;
  }
}

[[noreturn]] void ThrowErrno(const std::string& what, int err) {
  throw SocketError(CodeForErrno(err), what + ": " + std::strerror(err));
}

std::string OpenSslErrors() {
  std::string out;
  unsigned long e;
  while ((e = ERR_get_error()) != 0) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    if (!out.empty()) out += "; ";
    out += buf;
  }
  return out;
}

std::string StripBrackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return std::string(host.substr(1, host.size() - 2));
  return std::string(host);
}

bool SockaddrIsLoopback(const sockaddr_storage& ss) {
  if (ss.ss_family == AF_INET) {
    auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
    return (ntohl(a->sin_addr.s_addr) >> 24) == 127;
  }
  if (ss.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
    if (IN6_IS_ADDR_LOOPBACK(&a->sin6_addr)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr)) return a->sin6_addr.s6_addr[12] == 127;
  }
  return false;
}

std::string SockaddrText(const sockaddr* sa) {
  char buf[INET6_ADDRSTRLEN] = "";
  if (sa->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  else if (sa->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
  return buf;
}

std::string NormaliseHex(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == ':' || c == ' ' || c == '\t') continue;
    out += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  }
  return out;
}

CertificateInfo& LastRejected() {
  static CertificateInfo info;
  return info;
}

std::string NameLine(X509_NAME* name) {
  char buf[512] = {0};
  if (name) X509_NAME_oneline(name, buf, sizeof buf - 1);
  return buf;
}

// "2026-01-31 12:00 UTC", or "" when the time cannot be read.
std::string TimeText(const ASN1_TIME* t) {
  struct tm tm {};
  if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return "";
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm);
  return buf;
}

std::string CertSha256(X509* cert) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (X509_digest(cert, EVP_sha256(), md, &n) != 1) return "";
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < n; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

}  // namespace

struct TcpSocket::Impl {
  EventPump& pump;
  int fd = -1;
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  bool peer_closed = false;
  bool loopback = false;
  std::string peer_address;
  std::string host;  // as given to Connect, brackets removed
  // Bytes read and not handed out yet: block[begin, end).
  std::unique_ptr<char[]> block;
  size_t begin = 0, end = 0;
  int connect_ms = 15000, read_ms = 15000, write_ms = 15000;
  // Counts the calls of Close(), so that a Connect waiting for a name
  // look-up sees that an event handler closed the socket meanwhile.
  unsigned closes = 0;

  explicit Impl(EventPump& p) : pump(p) {}
  EventPump& Pump() { return pump; }

  size_t Buffered() const { return end - begin; }

  // Polls fd for events, at most timeout_ms, in slices with the pump run
  // between them. Returns the revents of the last poll (0 on time-out).
  short PollFor(short events, int timeout_ms) {
    int64_t deadline = TickCountMs() + timeout_ms;
    for (;;) {
      if (fd < 0) return 0;
      int64_t left = deadline - TickCountMs();
      int slice = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left, kSliceMs)));
      pollfd p{fd, events, 0};
      int r = ::poll(&p, 1, slice);
      if (r > 0) return p.revents;
      if (r < 0 && errno != EINTR) ThrowErrno("poll", errno);
      if (left <= 0) return 0;
      Pump().ProcessPendingEvents();
    }
  }

  void FreeTls() {
    if (ssl) SSL_free(ssl);
    ssl = nullptr;
    if (ctx) SSL_CTX_free(ctx);
    ctx = nullptr;
  }

  void CloseFd() {
    FreeTls();
    if (fd >= 0) ::close(fd);
    fd = -1;
    begin = end = 0;
  }

  // Fetches more bytes into the buffer without waiting. Returns true when
  // it got some; false when nothing is there yet. Sets peer_closed at the
  // end of the stream. The bytes go straight from the kernel (or the TLS
  // layer) into the buffer; over TLS every record already received is
  // taken, so that one fill hands over what one read of the socket brought.
  bool FillOnce() {
    if (fd < 0 || peer_closed) return false;
    if (begin == end) begin = end = 0;
    if (!block) block = std::make_unique<char[]>(kReadBlock);
    if (end == kReadBlock) {
      if (begin == 0) return false;  // full: the caller takes some first
      std::memmove(block.get(), block.get() + begin, end - begin);
      end -= begin;
      begin = 0;
    }
    if (ssl) {
      bool got = false;
      while (end < kReadBlock) {
        ERR_clear_error();
        int n = SSL_read(ssl, block.get() + end, static_cast<int>(kReadBlock - end));
        if (n > 0) {
          end += static_cast<size_t>(n);
          got = true;
          if (SSL_has_pending(ssl) == 0) break;
          continue;
        }
        int e = SSL_get_error(ssl, n);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return got;
        if (e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && errno == 0)) {
          peer_closed = true;
          return got;
        }
        // What arrived before a failure is handed out first; the failure
        // comes back with the next read.
        if (got) return true;
        if (e == SSL_ERROR_SYSCALL) {
          int err = errno;
          if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) return false;
          ThrowErrno("read", err);
        }
        throw SocketError(kSocketConnectionAborted, "TLS read failed: " + OpenSslErrors());
      }
      return got;
    }
    ssize_t n = ::recv(fd, block.get() + end, kReadBlock - end, 0);
    if (n > 0) {
      end += static_cast<size_t>(n);
      return true;
    }
    if (n == 0) {
      peer_closed = true;
      return false;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return false;
    ThrowErrno("read", errno);
  }

  // Bytes the TLS layer holds (decrypted, or records read ahead) are not
  // counted: WaitData takes them with FillOnce before it polls.
  bool DataReady() const { return Buffered() > 0 || peer_closed; }

  bool WaitData(int timeout_ms) {
    if (fd < 0) return false;
    if (DataReady()) return true;
    int64_t deadline = TickCountMs() + timeout_ms;
    for (;;) {
      if (FillOnce() || peer_closed) return true;
      int64_t left = deadline - TickCountMs();
      if (left <= 0) return false;
      // A TLS read may need to write (renegotiation); wait for either.
      short r = PollFor(POLLIN, static_cast<int>(left));
      if (fd < 0) return false;
      if (r == 0 && TickCountMs() >= deadline) {
        return FillOnce() || peer_closed;
      }
    }
  }

  void WriteAll(std::string_view bytes) {
    if (fd < 0) throw SocketError(kSocketNotConnected, "Not connected.");
    int64_t deadline = TickCountMs() + write_ms;
    size_t done = 0;
    while (done < bytes.size()) {
      if (fd < 0) throw SocketError(kSocketConnectionAborted, "Connection closed while sending.");
      short want = POLLOUT;
      if (ssl) {
        ERR_clear_error();
        int n = SSL_write(ssl, bytes.data() + done,
                          static_cast<int>(std::min<size_t>(bytes.size() - done, 1 << 30)));
        if (n > 0) {
          done += static_cast<size_t>(n);
          continue;
        }
        int e = SSL_get_error(ssl, n);
        if (e == SSL_ERROR_WANT_READ) {
          want = POLLIN;
        } else if (e != SSL_ERROR_WANT_WRITE) {
          if (e == SSL_ERROR_SYSCALL && errno != 0) ThrowErrno("write", errno);
          throw SocketError(kSocketConnectionAborted, "TLS write failed: " + OpenSslErrors());
        }
      } else {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
          done += static_cast<size_t>(n);
          continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
          ThrowErrno("write", errno);
      }
      int64_t left = deadline - TickCountMs();
      if (left <= 0) throw SocketError(kSocketTimedOut, "Timed out while sending to the server.");
      PollFor(want, static_cast<int>(left));
    }
  }
};

TcpSocket::TcpSocket(EventPump& pump) : impl_(std::make_unique<Impl>(pump)) {
  IgnoreSigpipeOnce();
}

TcpSocket::~TcpSocket() {
  Close();
}

void TcpSocket::SetTimeouts(int connect_ms, int read_ms, int write_ms) {
  impl_->connect_ms = connect_ms;
  impl_->read_ms = read_ms;
  impl_->write_ms = write_ms;
}

void TcpSocket::Connect(const std::string& host_in, int port) {
  Close();
  Impl& m = *impl_;
  const unsigned closes = m.closes;
  m.peer_closed = false;
  m.host = StripBrackets(host_in);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  if (IsIPv4Literal(m.host) || IsIPv6Literal(m.host)) hints.ai_flags = AI_NUMERICHOST;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  int64_t deadline = TickCountMs() + m.connect_ms;
  int gai = 0;
  if (hints.ai_flags == AI_NUMERICHOST) {
    gai = getaddrinfo(m.host.c_str(), service.c_str(), &hints, &list);
  } else {
    // A name lookup can take seconds; it runs on a thread of its own while
    // this one keeps the event pump going. A lookup that outlasts the
    // connect time-out is left to finish on its own.
    struct Lookup {
      std::mutex mu;
      bool done = false;
      int result = 0;
      addrinfo* list = nullptr;
      bool abandoned = false;
    };
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host = m.host, service, hints] {
      addrinfo* res = nullptr;
      int r = getaddrinfo(host.c_str(), service.c_str(), &hints, &res);
      std::lock_guard<std::mutex> lock(lookup->mu);
      if (lookup->abandoned) {
        if (res) freeaddrinfo(res);
        return;
      }
      lookup->result = r;
      lookup->list = res;
      lookup->done = true;
    }).detach();
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(lookup->mu);
        if (lookup->done) {
          gai = lookup->result;
          list = lookup->list;
          break;
        }
        if (TickCountMs() >= deadline) {
          lookup->abandoned = true;
          throw SocketError(kSocketTimedOut, "Timed out looking up " + m.host + ".");
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      m.Pump().ProcessPendingEvents();
      if (m.closes != closes) {  // closed by an event handler (a Stop)
        std::lock_guard<std::mutex> lock(lookup->mu);
        lookup->abandoned = true;
        if (lookup->done && lookup->list) freeaddrinfo(lookup->list);
        throw SocketError(kSocketConnectionAborted, "Connection closed while connecting.");
      }
    }
  }
  if (gai != 0 || !list) {
    if (list) freeaddrinfo(list);
    throw SocketError(kSocketHostNotFound,
                      "Host not found: " + m.host + " (" + gai_strerror(gai) + ")");
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(list, freeaddrinfo);
  int last_err = ECONNREFUSED;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    int fd =
        ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      last_err = errno;
      continue;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m.fd = fd;
    int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (r < 0 && errno != EINPROGRESS) {
      last_err = errno;
      m.CloseFd();
      continue;
    }
    if (r < 0) {
      int64_t left = deadline - TickCountMs();
      short ev = left > 0 ? m.PollFor(POLLOUT, static_cast<int>(left)) : 0;
      if (m.fd < 0 || m.closes != closes)
        throw SocketError(kSocketConnectionAborted, "Connection closed while connecting.");
      if (ev == 0) {
        m.CloseFd();
        throw SocketError(kSocketTimedOut, "Timed out connecting to " + m.host + ".");
      }
      int err = 0;
      socklen_t len = sizeof err;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      if (err != 0) {
        last_err = err;
        m.CloseFd();
        continue;
      }
    }
    m.peer_address = SockaddrText(ai->ai_addr);
    sockaddr_storage ss{};
    std::memcpy(&ss, ai->ai_addr, std::min<size_t>(ai->ai_addrlen, sizeof ss));
    m.loopback = SockaddrIsLoopback(ss);
    return;
  }
  ThrowErrno("Cannot connect to " + m.host + ":" + service, last_err);
}

void TcpSocket::StartTls(const TlsOptions& options) {
  Impl& m = *impl_;
  if (m.fd < 0) throw SocketError(kSocketNotConnected, "Not connected.");
  if (m.ssl) throw SocketError(kSocketTlsHandshakeFailed, "TLS is already active.");
  // Bytes the server sent before the handshake would be read as plain text
  // after it: a sign of an injection attempt, refused outright.
  if (m.Buffered() > 0) {
    m.CloseFd();
    throw SocketError(kSocketTlsHandshakeFailed, "The server sent data before TLS was started.");
  }
  ERR_clear_error();
  m.ctx = SSL_CTX_new(TLS_client_method());
  if (!m.ctx)
    throw SocketError(kSocketTlsHandshakeFailed, "TLS is not available: " + OpenSslErrors());
  SSL_CTX_set_min_proto_version(m.ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(m.ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
  SSL_CTX_set_read_ahead(m.ctx, 1);
  SSL_CTX_set_default_read_buffer_len(m.ctx, kTlsReadAhead);
  SSL_CTX_set_default_verify_paths(m.ctx);
  if (!options.ca_file.empty() &&
      SSL_CTX_load_verify_locations(m.ctx, options.ca_file.c_str(), nullptr) != 1) {
    std::string why = OpenSslErrors();
    m.CloseFd();
    throw SocketError(kSocketTlsHandshakeFailed,
                      "Cannot read the certificate file " + options.ca_file + ": " + why);
  }
  // Verification runs during the handshake and its result is checked below,
  // so that a rejected certificate gets its own clear reason.
  SSL_CTX_set_verify(m.ctx, SSL_VERIFY_NONE, nullptr);
  m.ssl = SSL_new(m.ctx);
  SSL_set_fd(m.ssl, m.fd);
  std::string name = StripBrackets(options.verify_host.empty() ? m.host : options.verify_host);
  bool is_ip = IsIPv4Literal(name) || IsIPv6Literal(name);
  if (!is_ip) SSL_set_tlsext_host_name(m.ssl, name.c_str());
  X509_VERIFY_PARAM* param = SSL_get0_param(m.ssl);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (is_ip)
    X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str());
  else
    X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0);

  int64_t deadline = TickCountMs() + m.connect_ms;
  for (;;) {
    ERR_clear_error();
    int r = SSL_connect(m.ssl);
    if (r == 1) break;
    int e = SSL_get_error(m.ssl, r);
    short want = 0;
    if (e == SSL_ERROR_WANT_READ)
      want = POLLIN;
    else if (e == SSL_ERROR_WANT_WRITE)
      want = POLLOUT;
    if (want == 0) {
      std::string why = OpenSslErrors();
      if (why.empty())
        why = e == SSL_ERROR_SYSCALL ? "the connection was closed" : "error " + std::to_string(e);
      m.CloseFd();
      throw SocketError(kSocketTlsHandshakeFailed,
                        "TLS handshake with " + name + " failed: " + why);
    }
    int64_t left = deadline - TickCountMs();
    if (left <= 0 || m.PollFor(want, static_cast<int>(left)) == 0) {
      m.CloseFd();
      throw SocketError(kSocketTimedOut, "Timed out during the TLS handshake with " + name + ".");
    }
    if (m.fd < 0)
      throw SocketError(kSocketConnectionAborted, "Connection closed during the TLS handshake.");
  }

  X509* cert = SSL_get1_peer_certificate(m.ssl);
  if (!cert) {
    LastRejected() = CertificateInfo{};
    LastRejected().reason = "no certificate";
    m.CloseFd();
    throw SocketError(kSocketTlsCertificateRejected,
                      "The server " + name + " presented no certificate.");
  }
  std::string digest = CertSha256(cert);
  // What a session shows when it asks the user whether to trust the server.
  CertificateInfo info;
  info.sha256 = digest;
  info.subject = NameLine(X509_get_subject_name(cert));
  info.issuer = NameLine(X509_get_issuer_name(cert));
  info.not_before = TimeText(X509_get0_notBefore(cert));
  info.not_after = TimeText(X509_get0_notAfter(cert));
  X509_free(cert);
  if (!options.pinned_sha256.empty()) {
    if (digest != NormaliseHex(options.pinned_sha256)) {
      info.reason = "not the certificate trusted for this account";
      LastRejected() = info;
      m.CloseFd();
      throw SocketError(kSocketTlsCertificateRejected,
                        "The certificate of " + name + " (SHA-256 " + digest +
                            ") is not the one trusted for this account.");
    }
    return;
  }
  long vr = SSL_get_verify_result(m.ssl);
  if (vr != X509_V_OK) {
    info.reason = X509_verify_cert_error_string(vr);
    LastRejected() = info;
    m.CloseFd();
    throw SocketError(kSocketTlsCertificateRejected,
                      "The certificate of " + name + " was rejected: " +
                          X509_verify_cert_error_string(vr) + " (SHA-256 " + digest + ").");
  }
}

bool TcpSocket::IsTls() const {
  return impl_->ssl != nullptr;
}
bool TcpSocket::IsOpen() const {
  return impl_->fd >= 0;
}
bool TcpSocket::PeerClosed() const {
  return impl_->peer_closed;
}
bool TcpSocket::ConnectedToLoopback() const {
  return impl_->fd >= 0 && impl_->loopback;
}
const std::string& TcpSocket::PeerAddress() const {
  return impl_->peer_address;
}

bool TcpSocket::WaitForData(int timeout_ms) {
  return impl_->WaitData(timeout_ms);
}

std::string TcpSocket::Read(size_t max) {
  Impl& m = *impl_;
  if (m.fd < 0) return "";
  if (m.Buffered() == 0) m.WaitData(m.read_ms);
  size_t n = std::min(max, m.Buffered());
  std::string out(m.block.get() + m.begin, n);
  m.begin += n;
  return out;
}

size_t TcpSocket::ReadAppend(std::string& out, size_t max) {
  Impl& m = *impl_;
  if (m.fd < 0) return 0;
  if (m.Buffered() == 0) m.WaitData(m.read_ms);
  size_t n = std::min(max, m.Buffered());
  out.append(m.block.get() + m.begin, n);
  m.begin += n;
  return n;
}

void TcpSocket::Write(std::string_view bytes) {
  impl_->WriteAll(bytes);
}

void TcpSocket::Close() {
  Impl& m = *impl_;
  ++m.closes;
  if (m.ssl && !m.peer_closed) {
    // A polite close_notify; the answer is not awaited.
    ERR_clear_error();
    SSL_shutdown(m.ssl);
  }
  m.CloseFd();
  m.loopback = false;
}

std::string TcpSocket::LocalHostName() {
  char buf[256] = "";
  if (gethostname(buf, sizeof buf - 1) != 0) return "localhost";
  return buf[0] ? std::string(buf) : std::string("localhost");
}

bool IsIPv4Literal(std::string_view s) {
  in_addr a{};
  return inet_pton(AF_INET, std::string(s).c_str(), &a) == 1;
}

bool IsIPv6Literal(std::string_view s) {
  in6_addr a{};
  return inet_pton(AF_INET6, StripBrackets(s).c_str(), &a) == 1;
}

bool IsLoopbackHost(std::string_view host_in) {
  std::string host = StripBrackets(host_in);
  std::string lower;
  for (char c : host) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "localhost" || lower == "localhost.") return true;
  sockaddr_storage ss{};
  if (inet_pton(AF_INET, host.c_str(), &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr) == 1) {
    ss.ss_family = AF_INET;
    return SockaddrIsLoopback(ss);
  }
  if (inet_pton(AF_INET6, host.c_str(), &reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr) == 1) {
    ss.ss_family = AF_INET6;
    return SockaddrIsLoopback(ss);
  }
  return false;
}

std::string CertificateFileSha256(const std::string& pem_path) {
  FILE* f = std::fopen(pem_path.c_str(), "rb");
  if (!f) return "";
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (!cert) return "";
  std::string d = CertSha256(cert);
  X509_free(cert);
  return d;
}

CertificateInfo LastRejectedCertificate() {
  return LastRejected();
}

void SetLastRejectedCertificate(const CertificateInfo& info) {
  LastRejected() = info;
}

std::string LastRejectedCertificateSubject() {
  return LastRejected().subject;
}

}  // namespace rp::platform
