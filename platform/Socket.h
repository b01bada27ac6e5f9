// The TCP client socket used by the mail protocol clients.
//
// Socket is the interface the POP3 and SMTP clients talk to; TcpSocket is
// the real one (POSIX sockets, OpenSSL for TLS), and tests hand the clients a
// scripted socket instead. Everything is blocking from the caller's point of
// view, but every wait runs in short slices and lets the event pump process
// pending events between them, so the windows stay alive while a server is
// slow. Code that calls these methods must therefore expect re-entry.
//
// Failures (host not found, connection refused or reset, a time-out, a TLS
// handshake or certificate that does not verify) are thrown as SocketError,
// which carries a numeric code from SocketErrorCode and a text for the user.
// A read that finds the connection closed by the peer is not an error: it
// returns no bytes and PeerClosed() becomes true.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rp::platform {

class EventPump;

// Numeric codes of socket failures, in the numbering of the Windows socket
// errors that mail programs traditionally show, so that they never collide
// with POP3 client codes (2000-2006) or SMTP reply codes (200-599).
enum SocketErrorCode : int {
  kSocketErrorGeneric = 10000,
  kSocketNotConnected = 10057,
  kSocketConnectionAborted = 10053,
  kSocketConnectionReset = 10054,
  kSocketTimedOut = 10060,
  kSocketConnectionRefused = 10061,
  kSocketNetworkUnreachable = 10051,
  kSocketHostUnreachable = 10065,
  kSocketHostNotFound = 11001,
  kSocketTlsHandshakeFailed = 12001,      // TLS could not be negotiated
  kSocketTlsCertificateRejected = 12002,  // the server's certificate does not verify
};

class SocketError : public std::runtime_error {
 public:
  SocketError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// How a TLS session verifies the server.
struct TlsOptions {
  // Name (or IPv4/IPv6 address) the certificate must be issued for; empty:
  // the host given to Connect.
  std::string verify_host;
  // When not empty, the server is trusted exactly when the SHA-256 digest of
  // its certificate (DER) equals this hexadecimal text (colons, blanks and
  // case ignored); chain and name are then not checked. For self-signed
  // servers the user has chosen to trust.
  std::string pinned_sha256;
  // Additional trusted certificates (PEM file); the system's store (OpenSSL's
  // default paths, so SSL_CERT_FILE and SSL_CERT_DIR apply) is always used.
  std::string ca_file;
};

class Socket {
 public:
  virtual ~Socket() = default;

  // Connects to host (a name, a dotted IPv4 address or an IPv6 address, with
  // or without brackets) and port. Waits at most the connect time-out.
  virtual void Connect(const std::string& host, int port) = 0;
  // Negotiates TLS over the open connection (implicit TLS right after
  // Connect, or after a STARTTLS/STLS reply). Throws SocketError with
  // kSocketTlsCertificateRejected when the certificate does not verify; the
  // connection is closed then.
  virtual void StartTls(const TlsOptions& options) = 0;
  virtual bool IsTls() const = 0;
  // True while a connection is open (also after the peer closed its side,
  // until Close()).
  virtual bool IsOpen() const = 0;
  // True once a read found the connection closed by the peer.
  virtual bool PeerClosed() const = 0;
  // True when the open connection goes to a loopback address (127.0.0.0/8,
  // ::1), judged by the address actually connected to, not by the name.
  virtual bool ConnectedToLoopback() const = 0;

  // Waits up to timeout_ms for data to read. Returns true when a Read would
  // return at once: data is there, or the peer has closed the connection.
  virtual bool WaitForData(int timeout_ms) = 0;
  // Reads at most max bytes, waiting up to the read time-out for some to
  // arrive. Returns what it got: nothing after a time-out or when the peer
  // has closed the connection.
  virtual std::string Read(size_t max) = 0;
  // The same, appending to out; returns the number of bytes appended. Saves
  // a copy for a reader that keeps its own buffer.
  virtual size_t ReadAppend(std::string& out, size_t max) {
    const std::string got = Read(max);
    out += got;
    return got.size();
  }
  // Writes all bytes, waiting up to the write time-out.
  virtual void Write(std::string_view bytes) = 0;
  // Closes the connection (a TLS session is shut down first). Never throws.
  // Called by an event handler while this socket waits (connecting, looking
  // up the name, waiting for data or to write), it ends that wait at once:
  // a Connect then throws kSocketConnectionAborted, a wait finds nothing.
  virtual void Close() = 0;

  // Time-outs in milliseconds (defaults: connect 15000, read 15000, write
  // 15000).
  virtual void SetTimeouts(int connect_ms, int read_ms, int write_ms) = 0;

  // The name of this machine as the system reports it.
  virtual std::string LocalHostName() = 0;
};

// The real TCP socket. The pump is run while it waits.
class TcpSocket : public Socket {
 public:
  explicit TcpSocket(EventPump& pump);
  ~TcpSocket() override;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  void Connect(const std::string& host, int port) override;
  void StartTls(const TlsOptions& options) override;
  bool IsTls() const override;
  bool IsOpen() const override;
  bool PeerClosed() const override;
  bool ConnectedToLoopback() const override;
  bool WaitForData(int timeout_ms) override;
  std::string Read(size_t max) override;
  size_t ReadAppend(std::string& out, size_t max) override;
  void Write(std::string_view bytes) override;
  void Close() override;
  void SetTimeouts(int connect_ms, int read_ms, int write_ms) override;
  std::string LocalHostName() override;

  // The address actually connected to ("127.0.0.1", "::1").
  const std::string& PeerAddress() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Makes the sockets the clients use (see Env::NewSocket); tests hand in a
// factory of scripted sockets.
using SocketFactory = std::function<std::unique_ptr<Socket>()>;

// Host names and addresses.
bool IsIPv4Literal(std::string_view s);
bool IsIPv6Literal(std::string_view s);  // brackets allowed
// True for "localhost", 127.0.0.0/8 and ::1: connections that never leave
// the machine.
bool IsLoopbackHost(std::string_view host);

// Lower-case hexadecimal SHA-256 of a PEM certificate file's first
// certificate (DER), or "" when the file holds none.
std::string CertificateFileSha256(const std::string& pem_path);

// What a session shows of a server certificate it puts to the user.
struct CertificateInfo {
  std::string sha256;      // lower-case hexadecimal SHA-256 of the DER form
  std::string subject;     // one line ("/CN=mail.example.org/O=...")
  std::string issuer;      // one line
  std::string not_before;  // "2026-01-31 12:00 UTC"
  std::string not_after;
  std::string reason;  // why it was rejected ("self-signed certificate")
};

// The last certificate a TLS handshake of this process rejected (thrown as
// kSocketTlsCertificateRejected), for a prompt right after the failure; a
// socket that rejects a certificate records it with
// SetLastRejectedCertificate.
CertificateInfo LastRejectedCertificate();
void SetLastRejectedCertificate(const CertificateInfo& info);
// Its subject alone.
std::string LastRejectedCertificateSubject();

}  // namespace rp::platform
