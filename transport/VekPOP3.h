// TVekPOP: the POP3 client (RFC 1939, with STLS of RFC 2595 and CAPA of
// RFC 2449).
//
// One client opens one connection, logs in with USER and PASS (or APOP),
// asks for the message count, and retrieves, lists and deletes messages by
// number. Replies, and the "." line that ends a multi-line answer, may end
// with CR LF or with LF alone. Refusals and socket failures are not
// thrown: they close the connection, raise OnQuit and then OnError with a
// code, and leave Failed true, which callers test after every call. Calls
// made in a state where they cannot run throw EVekTransportError ("Not
// connected.").
//
// The client waits on its socket on the caller's thread; while it waits the
// socket lets the event pump run, so any event handler (timers, window
// events) may run inside these calls. A handler may call Quit() or Cancel()
// then: the connection is dropped at once (no QUIT can be sent in the middle
// of a command) and the running operation fails quietly, with Failed true
// and OnQuit raised once. Other operations must not be called from a handler,
// and the client must not be destroyed by one.
//
// A retrieval sends LIST and RETR (or TOP) together when the server
// announces PIPELINING, saving one round trip per message; DELE then has
// no round trip of its own either: it goes out with the next command (the
// next messages' LIST and RETR, or QUIT), and a refusal fails the command
// whose answer comes after it. A caller that knows which messages it
// retrieves next names them to Retrieve: once the current message has
// arrived, the LIST and RETR of up to MaxRetrievalsAhead of them are sent
// ahead in one write (and more each time half of them have been taken), so
// the server keeps sending while the caller parses and files. Each answer
// is read in turn, whatever arrives behind it. A retrieval of a message not
// next in that window, and any other command, first reads (and drops) the
// answers sent ahead of it.
//
// Security: with Security msTLS the connection is TLS from the start; with
// msStartTLS the client sends STLS after CAPA and fails (never falls back)
// when the server does not offer it; with msStartTLSIfOffered it uses STLS
// when offered. The password is never sent over a connection that is not
// encrypted, unless the connection goes to a loopback address or Security
// is msNone (the user's choice, or an account stored before there was a
// choice).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mime/VekMsg.h"
#include "platform/Env.h"
#include "platform/Socket.h"
#include "transport/VekTransport.h"

namespace rp {

// Codes passed to OnError besides the socket's own codes.
enum TVekPOPError : int {
  kPopGreetingFailed = 2000,
  kPopLoginFailed = 2001,
  kPopQuitFailed = 2002,
  kPopDeleteFailed = 2003,  // DELE or LIST refused
  kPopRetrieveFailed = 2004,
  kPopStatFailed = 2006,       // STAT or UIDL refused
  kPopSecurityFailed = 2010,   // STLS missing or refused, or the password would go out in clear
  kPopMessageTooLarge = 2011,  // a multi-line answer grew past MaxMessageBytes
};

class TVekPOP {
 public:
  // env: its pump runs while the client waits, and Connect takes a new
  // socket from it.
  explicit TVekPOP(const platform::Env& env);
  ~TVekPOP();
  TVekPOP(const TVekPOP&) = delete;
  TVekPOP& operator=(const TVekPOP&) = delete;

  // --- Properties, set before Connect ---
  std::string UserId;
  std::string UserPasswd;
  std::string Port = "110";  // decimal; 110 when it is not a number
  std::string Host;          // name, IPv4 or IPv6 address
  uint16_t RetrieveProgressStep = 10;
  bool GetUIDLsOnRetrieve = false;

  TMailSecurity Security = msNone;
  // Log in with APOP when the greeting carries a time stamp.
  bool UseAPOP = false;
  // Trust the server whose certificate has this SHA-256 digest (hex), for
  // self-signed servers; empty: the system's CA store and the host name.
  std::string TrustedCertSha256;
  // An extra PEM file of trusted certificates (besides the system's).
  std::string CAFile;
  // Longest wait for the greeting, a reply or the next part of a message
  // (and for a write to make progress) before the connection is given up
  // as stalled.
  int ReplyTimeoutMs = kDefaultReplyTimeoutMs;
  // Largest multi-line answer (one message, a CAPA or UIDL list) taken into
  // memory. A server that streams past it without the terminator fails the
  // retrieval and the connection instead of exhausting memory; the message
  // stays on the server.
  size_t MaxMessageBytes = size_t{1} << 30;
  // Most retrievals sent ahead of the one being read (with PIPELINING).
  // Their commands are a few dozen bytes each, far below what a socket
  // buffers, so sending them never waits for the server to read.
  size_t MaxRetrievalsAhead = 16;

  // --- Events ---
  std::function<void(TVekPOP&)> OnConnect;
  std::function<void(TVekPOP&)> OnQuit;
  std::function<void(TVekPOP&, int code, const std::string& message)> OnError;
  std::function<void(TVekPOP&, uint16_t msg_num)> OnBeforeRetrieve;
  std::function<void(TVekPOP&)> OnAfterRetrieve;
  std::function<void(TVekPOP&, uint16_t percent)> OnRetrieveProgress;
  std::function<void(TVekPOP&, uint16_t msg_num)> OnDelete;
  std::function<void(TVekPOP&, platform::Socket&)> OnLookup;
  std::function<void(TVekPOP&, platform::Socket&)> OnConnecting;
  // The command as written, line end included; a password is replaced by
  // kSecretMask ("PASS *******").
  std::function<void(TVekPOP&, const std::string& text)> OnSendTextToSocket;
  std::function<void(TVekPOP&, const std::string& text)> OnReceiveTextFromSocket;

  // --- Operations ---
  // Opens the connection (TLS as Security says) and reads the greeting.
  void Connect();
  // USER and PASS (or APOP). Throws "Invalid Op. Not connected." when not
  // connected.
  bool Login();
  // STAT, then LAST.
  void GetStat();
  // RETR n; nullptr on failure. The caller owns the message. then: the
  // messages the caller retrieves after this one, in that order (the first
  // MaxRetrievalsAhead of them are enough); with PIPELINING their LIST and
  // RETR are sent once this one has arrived, before it is parsed.
  std::unique_ptr<TVekMsg> Retrieve(int msg_num, std::span<const int> then);
  // The same with one message named (0: none).
  std::unique_ptr<TVekMsg> Retrieve(int msg_num, int next = 0);
  // TOP n 0; the same processing as Retrieve.
  std::unique_ptr<TVekMsg> RetrieveHeaders(int msg_num);
  // LIST n: the size as text.
  std::string GetSize(int msg_num);
  // UIDL n: the unique-id.
  std::string GetUIDL(int msg_num);
  // The unique-ids of every message in one exchange ("UIDL" without a
  // number), by message number. Returns false, the connection still usable
  // and Failed() false, when the server refuses it; a lost connection fails
  // as any command does.
  bool GetUIDLList(std::map<int, std::string>* out);
  void DeleteMessage(int msg_num);
  // QUIT and close; does nothing when not connected.
  void Quit();
  // Drops the connection at once without QUIT, so that no deletion of this
  // session takes effect on the server: the Stop of a window. May be called
  // from a handler while an operation waits (connecting, a reply, a
  // message): that operation then fails quietly (Failed true, OnQuit raised
  // once, no OnError). Later calls fail quietly too, until the next
  // Connect. Does nothing when there is no connection.
  void Cancel();

  // --- State ---
  bool Connected() const { return connected_; }
  bool Failed() const { return failed_; }
  bool LoggedIn() const { return logged_in_; }
  int MessageCount() const { return message_count_; }
  int NewCount() const { return new_count_; }
  bool LastSupported() const { return last_supported_; }
  const std::string& ReplyStatus() const { return reply_status_; }
  const std::string& ReplyText() const { return reply_text_; }
  // Numbers deleted in this session, as text.
  const std::vector<std::string>& DeletedMessages() const { return deleted_; }
  // What CAPA announced (upper-case words: "STLS", "TOP", "UIDL", ...);
  // empty when the server does not know CAPA.
  const std::vector<std::string>& Capabilities() const { return capabilities_; }
  bool HasCapability(const std::string& word) const;
  bool IsEncrypted() const;

 private:
  enum class Cmd { kOk, kRefused, kLost };
  // An answer owed by the server for a command written ahead, in the order
  // the commands went out: a DELE, or the LIST and RETR (or TOP) pair of a
  // retrieval.
  struct Owed {
    int num;
    std::string command;  // of a retrieval ("RETR 7\r\n"); empty for a DELE
  };
  void Send(const std::string& text, const std::string& shown = "");
  // Reads the answers of the DELE commands owed first, then one status line
  // into ReplyStatus/ReplyText/Failed. kLost: the connection failed (already
  // reported through Fail); a refused DELE fails the connection.
  Cmd ReadReply();
  Cmd ReadStatusLine();
  // The DELE commands held back for the next write, as one text; they are
  // then owed.
  std::string TakeDeferredDeletes();
  Cmd Command(const std::string& text, const std::string& shown = "");
  void ParseStatus(const std::string& line);
  void Fail(int code, const std::string& message);
  void FailChannel(TVekLineChannel::Result r);
  void CloseSocket();
  void Abort();
  // True (and Failed set) when Cancel or Quit from a handler dropped the
  // connection: later calls then fail quietly instead of throwing.
  bool Cancelled();
  bool ReadCapabilities();
  bool StartTls();
  std::unique_ptr<TVekMsg> RetrieveImpl(int msg_num, const std::string& command,
                                        std::span<const int> then);
  // Writes the deferred DELE commands with LIST and each command; their
  // answers are owed.
  void SendRetrievals(const std::vector<Owed>& retrievals);
  // After a message has arrived: sends the retrievals of then that are not
  // out yet, as far as the window allows, when those out are its start.
  void SendRetrievalsAhead(std::span<const int> then);
  // The retrievals sent ahead whose answers are owed.
  size_t RetrievalsAhead() const;
  // Reads and drops the answers of the first retrieval sent ahead, or of
  // all of them. False when the connection failed meanwhile.
  bool DropFirstRetrievalAhead();
  bool DropRetrievalsAhead();
  // Reads a multi-line body after a +OK status up to the terminating
  // line; data is appended without the terminator, and whatever follows it
  // stays in the channel for the next answer. False on failure (reported).
  bool ReadMultiline(std::string& data, int64_t expected_size, bool progress);

  platform::Env env_;
  std::unique_ptr<platform::Socket> socket_;
  std::unique_ptr<TVekLineChannel> channel_;
  bool logged_in_ = false;
  bool failed_ = false;
  bool connected_ = false;
  int busy_ = 0;          // operations running (a handler may run inside one)
  bool aborted_ = false;  // Quit() from a handler dropped the connection
  uint16_t progress_threshold_ = 0;
  std::string reply_status_;
  std::string reply_text_;
  bool last_supported_ = false;
  uint16_t last_progress_ = 0;
  std::vector<std::string> deleted_;
  std::vector<int> deferred_deletes_;  // DELE not yet written
  std::deque<Owed> owed_;              // written, answers not read yet
  int message_count_ = 0;
  int new_count_ = 0;
  std::string greeting_;
  std::vector<std::string> capabilities_;
};

}  // namespace rp
