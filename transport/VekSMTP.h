// TVekSMTP: the SMTP client (RFC 5321, with STARTTLS of RFC 3207, AUTH
// PLAIN/LOGIN of RFC 4954 and 8BITMIME of RFC 6152) and the writer of
// outgoing internet messages.
//
// Connect greets the server (EHLO, HELO when EHLO is refused), encrypts the
// connection as Security says and authenticates when AuthUserId is set.
// SendMessage builds the message text once and delivers it in up to three
// transactions (To, CC, BCC recipients), each MAIL FROM, RCPT TO..., DATA,
// the text, ".", RSET; when the server announces PIPELINING (RFC 2920),
// MAIL FROM and every RCPT TO go in one write and their replies are read in
// order. Replies may end their lines with CR LF or LF alone. Refusals and
// socket failures close the connection, raise OnQuit and OnError (with the
// reply code, or a socket or channel code) and leave Failed true; nothing
// more is sent after a failure. A message whose data the server accepted
// for every recipient is sent, even when the RSET after it then fails.
// Calls in a wrong state or with unusable data throw EVekTransportError.
//
// Outgoing headers carry no raw 8-bit bytes: a non-ASCII subject, display
// name or attachment name is written as UTF-8 encoded words; the text part
// declares charset=UTF-8 and goes as 8bit only when the server announced
// 8BITMIME, otherwise as base64, as it does when a line is longer than 998
// characters.
//
// The client waits on its socket on the caller's thread and lets the event
// pump run while waiting, between message lines and between attachment
// blocks; handlers run inside these calls. A handler may call Quit() or
// Cancel() then: the connection is dropped at once and the running
// operation fails quietly (Failed true, OnQuit raised once; SendMessage
// still returns true when only the last RSET was left). Other
// operations must not be called from a handler, and the client must not be
// destroyed by one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mime/VekMsg.h"
#include "platform/Env.h"
#include "platform/Socket.h"
#include "transport/VekTransport.h"

namespace rp {

// Codes passed to OnError besides reply codes and socket codes.
enum TVekSMTPError : int {
  kSmtpSecurityFailed = 2100,  // STARTTLS missing or refused, AUTH impossible or unsafe
  kSmtpBadReply = 2101,        // a reply that does not begin with a reply code
};

// The application's title, written in the X-Mailer header.
inline constexpr const char* kMailerTitle = "Ravenpost 3";

class TVekSMTP {
 public:
  // env: its pump runs while the client waits, attachments are read from
  // its files, and Connect takes a new socket from it.
  explicit TVekSMTP(const platform::Env& env);
  ~TVekSMTP();
  TVekSMTP(const TVekSMTP&) = delete;
  TVekSMTP& operator=(const TVekSMTP&) = delete;

  // --- Properties ---
  std::string Port = "25";
  std::string Host;
  uint16_t EncodeProgressStep = 10;
  uint16_t SendProgressStep = 10;

  TMailSecurity Security = msNone;
  // Credentials for AUTH; no authentication when AuthUserId is empty.
  std::string AuthUserId;
  std::string AuthPasswd;
  // Allows AUTH over an unencrypted connection to a host that is not a
  // loopback address.
  bool AllowPlainAuth = false;
  std::string TrustedCertSha256;
  std::string CAFile;
  // Longest wait for the greeting or one reply (and for a write to make
  // progress) before the connection is given up as stalled.
  int ReplyTimeoutMs = kDefaultReplyTimeoutMs;

  // --- Events ---
  std::function<void(TVekSMTP&)> OnConnect;
  std::function<void(TVekSMTP&)> OnQuit;
  std::function<void(TVekSMTP&, int code, const std::string& message)> OnError;
  std::function<void(TVekSMTP&)> OnBeforeSend;
  std::function<void(TVekSMTP&)> OnAfterSend;
  std::function<void(TVekSMTP&, const std::string& file_name, int64_t bytes)> OnEncodeStart;
  std::function<void(TVekSMTP&, uint16_t percent)> OnEncodeProgress;
  std::function<void(TVekSMTP&)> OnEncodeEnd;
  std::function<void(TVekSMTP&, uint16_t percent)> OnSendProgress;
  std::function<void(TVekSMTP&, platform::Socket&)> OnLookup;
  std::function<void(TVekSMTP&, platform::Socket&)> OnConnecting;
  // Text as written; AUTH exchanges are replaced by kSecretMask.
  std::function<void(TVekSMTP&, const std::string& text)> OnSendTextToSocket;
  // The last line of each reply.
  std::function<void(TVekSMTP&, const std::string& text)> OnReceiveTextFromSocket;

  // --- Operations ---
  void Connect();
  // Builds and delivers msg (its Date is replaced and attachments get their
  // EncodedLines). Returns true when the server accepted the message for
  // every recipient (the final "." of each transaction answered 250): the
  // message is sent, and must not be sent again. When only the RSET after
  // the last transaction failed (refused, or the connection lost) it still
  // returns true, with the connection closed, OnError raised (unless the
  // connection was dropped by Cancel) and Failed() true: nothing more can
  // be sent until the next Connect.
  bool SendMessage(TVekMsg& msg);
  void Quit();
  // Drops the connection at once without QUIT: the Stop of a window. May
  // be called from a handler while an operation waits; that operation then
  // fails quietly (Failed true, OnQuit raised once, no OnError); a
  // SendMessage whose last transaction had its final "." answered 250 still
  // returns true. A message whose final "." was written may still have been
  // accepted by the server. SendMessage then fails quietly too, until the
  // next Connect.
  void Cancel();

  // Builds the message text as SendMessage does (Date replaced, attachments
  // encoded), without sending. eight_bit: whether 8-bit text may be sent
  // unencoded (the server announced 8BITMIME).
  std::vector<std::string> BuildMessageText(TVekMsg& msg, bool eight_bit);

  // --- State ---
  bool Connected() const { return connected_; }
  bool Failed() const { return failed_; }
  const std::string& ReplyCode() const { return reply_code_; }
  const std::string& ReplyText() const { return reply_text_; }
  // EHLO keywords in upper case ("STARTTLS", "8BITMIME", "AUTH", ...).
  const std::vector<std::string>& Extensions() const { return extensions_; }
  bool HasExtension(const std::string& word) const;
  // The mechanisms after "AUTH" in the EHLO reply, upper case.
  const std::vector<std::string>& AuthMechanisms() const { return auth_mechanisms_; }
  bool IsEncrypted() const;
  // Result of the last transaction (1 delivered, -1..-6 as documented in
  // the .cpp).
  int LastTransactionResult() const { return last_transaction_; }
  // The recipients of the last SendMessage whose transaction the server
  // accepted. When SendMessage returned false these already have the
  // message: sending it again sends it to them a second time.
  const std::vector<std::string>& AcceptedRecipients() const { return accepted_; }

 private:
  enum class Rep { kOk, kOther, kLost };
  void Send(const std::string& text, const std::string& shown = "");
  // Reads one whole reply (all its lines). kLost: the connection failed and
  // has been reported.
  Rep ReadReply(std::vector<std::string>* lines = nullptr);
  // Sends text, reads the reply and compares the code with expect; sets
  // Failed to the opposite. kLost as above.
  Rep Expect(const std::string& text, const char* expect, const std::string& shown = "",
             std::vector<std::string>* lines = nullptr);
  void Fail(int code, const std::string& message);
  void FailWithReply();
  void FailChannel(TVekLineChannel::Result r);
  bool Greet();
  bool Ehlo();
  bool StartTls();
  bool Authenticate();
  int Transaction(const std::string& sender, const std::vector<std::string>& recipients,
                  const std::vector<std::string>& lines, bool eight_bit_body);
  void EncodeAttachment(TAttachedFile& item);

  platform::Env env_;
  std::unique_ptr<platform::Socket> socket_;
  std::unique_ptr<TVekLineChannel> channel_;
  bool failed_ = false;
  bool connected_ = false;
  int busy_ = 0;
  bool aborted_ = false;
  std::string reply_code_;
  std::string reply_text_;
  uint16_t last_send_progress_ = 0;
  uint16_t last_encode_progress_ = 0;
  std::vector<std::string> extensions_;
  std::vector<std::string> auth_mechanisms_;
  std::string local_host_;
  int last_transaction_ = 0;
  std::vector<std::string> accepted_;
  bool body_is_8bit_ = false;
};

// Header helpers of the writer, exposed for tests.
// Encodes text as UTF-8 "B" encoded words, never splitting a character; one
// word per returned item, each to go on its own line after one blank, so that
// no line exceeds 76 characters. first_prefix: the characters before the first
// word on its line ("Subject: " is 9).
std::vector<std::string> EncodeHeaderWords(std::string_view text, size_t first_prefix = 1);
// A display name ready for a header: as it is when it is printable ASCII
// without quotes or backslashes, otherwise one or more encoded words.
std::string EncodeDisplayName(std::string_view name);
// An address list for a To/CC/Reply-To header with non-ASCII display names
// encoded; ASCII entries stay as written.
std::string EncodeAddressListHeader(std::string_view list);

}  // namespace rp
