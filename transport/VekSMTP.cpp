/*
 * An SMTP client that opens a connection, reads the greeting, optionally moves to TLS,
 * authenticates, and then sends messages it builds as MIME text. Connect runs Greet, Ehlo,
 * StartTls and Authenticate in that order, and each step reads the reply state (reply_code_,
 * reply_text_, extensions_) that ReadReply and Ehlo leave behind. SendMessage needs a connection
 * from Connect. It builds the message lines once, then runs one Transaction per recipient group
 * (To, CC, BCC) over the same connection. Every failure goes through Fail, which closes the socket
 * and fires OnQuit and OnError. Event handlers run inside ProcessPendingEvents and may call Quit
 * or Cancel; these set aborted_ so that later failures do not close or report twice.
 */
#include "transport/VekSMTP.h"

#include <algorithm>
#include <cmath>

#include "mime/unitIntenetDateTime.h"
#include "mime/vek_util.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace rp {
namespace {

// Attachments are read in chunks of this size; a read shorter than a chunk ends the file.
constexpr size_t kEncodeBlock = 1024;
// The longest line allowed before CR LF; it decides header folding and whether the body must be
// base64.
constexpr size_t kMaxRawLine = 998;
// Message lines are gathered into writes of about this size.
constexpr size_t kWriteBlock = 16384;
// Named both in encoded words and in the Content-Type charset parameter.
constexpr const char* kCharset = "UTF-8";

// Transaction results.
enum {
  // Only kDelivered is positive. SendMessage still counts kRsetRefused as a delivery, because the
  // data was already accepted.
  kDelivered = 1,
  kMailFromRefused = -1,
  kRcptRefused = -2,
  kDataRefused = -3,
  kEndOfDataRefused = -4,
  kRsetRefused = -5,
  kWriteFailed = -6,
};

// True for an empty string; tab and DEL count as not printable.
bool IsPrintableAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c < 32 || c > 126) return false;
  return true;
}

bool HasEightBit(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 128) return true;
  return false;
}

// A header line longer than the limit is folded at blanks.
void AddHeader(std::vector<std::string>& out, std::string line) {
  while (line.size() > kMaxRawLine) {
    // Searching back from index 997 keeps each emitted piece under the limit. A blank at index 0
    // is the leading blank of a continuation line, so folding stops there instead of looping
    // forever, and the long line is kept whole.
    size_t cut = line.rfind(' ', kMaxRawLine - 1);
    if (cut == std::string::npos || cut == 0) break;
    // For example, a 1200-character line whose last usable blank is at 990 becomes a 990-character
    // line, then a blank followed by the trimmed rest.
    std::string rest = Trim(std::string_view(line).substr(cut));
    line.resize(cut);
    out.push_back(std::move(line));
    line = " ";
    line += rest;
  }
  out.push_back(std::move(line));
}

// Control characters in a header value (a CR LF would start a header of the
// sender's choosing) become blanks.
std::string CleanHeaderValue(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 && c != '\t') c = ' ';
  return out;
}

// The program's text is UTF-8; bytes that are not (a message stored by an
// older version) are read as Windows-1252 so that the charset is true.
std::string AsUtf8(std::string_view s) {
  return ToDisplayUtf8(s);
}

// Addresses go between angle brackets in commands: one that could end the
// command or add another is refused.
bool SafeEnvelopeAddress(std::string_view a) {
  // DEL is refused as well. An empty address passes, since it contains no forbidden character.
  for (unsigned char c : a)
    if (c < 32 || c == 127 || c == '<' || c == '>') return false;
  return true;
}

// Splits at commas that lie outside double quotes and angle brackets, so a quoted display name
// that contains a comma stays whole. A trailing comma, or empty input, produces an empty entry; a
// '>' with no open '<' is ignored.
std::vector<std::string> SplitListOutsideQuotes(std::string_view list) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  int angle = 0;
  for (char c : list) {
    if (c == '"') quoted = !quoted;
    if (!quoted && c == '<') ++angle;
    if (!quoted && c == '>' && angle > 0) --angle;
    if (c == ',' && !quoted && angle == 0) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

}  // namespace

// Returns at least one encoded word, so empty text gives a single word with no base64. The first
// word leaves room for first_prefix on its line; each later word leaves room for the one blank
// that starts a continuation line.
std::vector<std::string> EncodeHeaderWords(std::string_view text, size_t first_prefix) {
  // A line holds the prefix, "=?UTF-8?B?" and "?=" (12), and base64 in
  // groups of 4 characters per 3 bytes, within 76 characters.
  auto max_bytes = [](size_t prefix) {
    // With prefix 9 ("Subject: "), avail is 55, giving 13 groups and 39 bytes: 9+12+52 = 73
    // characters. With prefix 1, 63 gives 45 bytes. A prefix above 60 falls back to 3 bytes per
    // word.
    size_t avail = prefix + 12 + 4 <= 76 ? 76 - prefix - 12 : 4;
    return avail / 4 * 3;
  };
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size() || words.empty()) {
    size_t kMaxBytes = max_bytes(words.empty() ? first_prefix : 1);
    size_t end = std::min(text.size(), i + kMaxBytes);
    // Never split a UTF-8 sequence: back off over continuation bytes.
    while (end < text.size() && end > i && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
      --end;
    // The range held only continuation bytes (malformed UTF-8), so the cut is made anyway to keep
    // i moving.
    if (end == i) end = std::min(text.size(), i + kMaxBytes);
    std::string b64 = EncodeBase64(text.substr(i, end - i));
    // Line breaks that EncodeBase64 may insert are removed, because an encoded word must be one
    // token.
    b64.erase(std::remove_if(b64.begin(), b64.end(), [](char c) { return c == '\r' || c == '\n'; }),
              b64.end());
    words.push_back(std::string("=?") + kCharset + "?B?" + b64 + "?=");
    i = end;
    // Without this, empty text would loop forever, since i never reaches a size greater than zero.
    if (text.empty()) break;
  }
  return words;
}

// A plain printable-ASCII name with no quote or backslash is returned as it is, so a caller can
// wrap it in quotes. Any other name becomes encoded words joined by single blanks.
std::string EncodeDisplayName(std::string_view name) {
  std::string clean = CleanHeaderValue(name);
  if (IsPrintableAscii(clean) && clean.find('"') == std::string::npos &&
      clean.find('\\') == std::string::npos)
    return clean;
  std::string joined;
  for (const std::string& w : EncodeHeaderWords(AsUtf8(clean))) {
    if (!joined.empty()) joined += ' ';
    joined += w;
  }
  return joined;
}

// A list with no 8-bit byte is returned only cleaned. Otherwise each entry is rebuilt: 7-bit
// entries are kept, and for 8-bit entries the display name is encoded. Empty entries are dropped,
// and entries are joined again with ", ".
std::string EncodeAddressListHeader(std::string_view list) {
  std::string clean = CleanHeaderValue(list);
  if (!HasEightBit(clean)) return clean;
  std::string out;
  for (const std::string& raw : SplitListOutsideQuotes(clean)) {
    std::string entry = Trim(raw);
    if (entry.empty()) continue;
    std::string piece;
    if (!HasEightBit(entry)) {
      piece = entry;
    } else {
      size_t lt = entry.find('<');
      std::string address = ExtractAddress(entry, true);
      // Without '<' the entry has no display name, so only the extracted address is written.
      std::string name = lt == std::string::npos ? "" : Trim(Unquote(Trim(entry.substr(0, lt))));
      piece = name.empty() ? address : EncodeDisplayName(name) + " " + address;
    }
    if (!out.empty()) out += ", ";
    out += piece;
  }
  return out;
}

TVekSMTP::TVekSMTP(const platform::Env& env) : env_(env) {}

// Closes the socket without sending QUIT.
TVekSMTP::~TVekSMTP() {
  if (socket_) socket_->Close();
}

bool TVekSMTP::HasExtension(const std::string& word) const {
  // Ehlo stores keywords upper-cased, so the lookup ignores the case of word.
  return std::find(extensions_.begin(), extensions_.end(), UpperAscii(word)) != extensions_.end();
}

bool TVekSMTP::IsEncrypted() const {
  return socket_ && socket_->IsOpen() && socket_->IsTls();
}

// shown lets the log see a masked form, such as AUTH without the credentials; an empty shown logs
// the real text.
void TVekSMTP::Send(const std::string& text, const std::string& shown) {
  socket_->Write(text);
  if (OnSendTextToSocket) OnSendTextToSocket(*this, shown.empty() ? text : shown);
}

// Reads lines until a final reply line. reply_code_ and reply_text_ come from the last line read,
// with the text cut to 64 characters after the code. lines receives every line of a multi-line
// reply.
TVekSMTP::Rep TVekSMTP::ReadReply(std::vector<std::string>* lines) {
  platform::EventPump& pump = env_.Pump();
  if (lines) lines->clear();
  for (;;) {
    std::string line;
    TVekLineChannel::Result r = channel_->ReadLine(line);
    if (r != TVekLineChannel::kOk) {
      FailChannel(r);
      return Rep::kLost;
    }
    const std::string body = WithoutLineEnd(line);
    reply_code_ = Trim(std::string_view(body).substr(0, std::min<size_t>(3, body.size())));
    reply_text_ = body.size() > 3 ? Trim(std::string_view(body).substr(3, 64)) : std::string();
    if (lines) lines->push_back(body);
    // Events are pumped after each line; a handler that closes the connection turns the reply into
    // kLost.
    pump.ProcessPendingEvents();
    if (!connected_) {
      failed_ = true;
      return Rep::kLost;
    }
    // "250 ok" (or a bare "250") ends a reply; "250-..." does not. A line
    // that does not begin with a code ends it too: the caller rejects it.
    bool numeric = body.size() >= 3 && std::all_of(body.begin(), body.begin() + 3,
                                                   [](char c) { return c >= '0' && c <= '9'; });
    if (!numeric || body.size() == 3 || (body.size() >= 4 && body[3] == ' ')) {
      // Only the final line of a reply reaches OnReceiveTextFromSocket.
      if (OnReceiveTextFromSocket) OnReceiveTextFromSocket(*this, line);
      return Rep::kOk;
    }
  }
}

// The code must equal expect exactly. kOther leaves the connection open, so the caller decides
// whether to fail.
TVekSMTP::Rep TVekSMTP::Expect(const std::string& text, const char* expect,
                               const std::string& shown, std::vector<std::string>* lines) {
  Send(text, shown);
  Rep r = ReadReply(lines);
  if (r == Rep::kLost) return r;
  failed_ = reply_code_ != expect;
  return failed_ ? Rep::kOther : Rep::kOk;
}

void TVekSMTP::Fail(int code, const std::string& message) {
  failed_ = true;
  // Quit or Cancel has already closed the connection and fired OnQuit, so only failed_ is set and
  // no OnError follows.
  if (aborted_) return;  // already closed by Quit() from a handler
  if (socket_) socket_->Close();
  connected_ = false;
  if (socket_ && OnQuit) OnQuit(*this);
  if (OnError) OnError(*this, code, message);
}

// A three-digit reply such as "421" becomes the error code with the reply text; anything else is
// reported as kSmtpBadReply.
void TVekSMTP::FailWithReply() {
  int code = 0;
  bool numeric =
      reply_code_.size() == 3 && std::all_of(reply_code_.begin(), reply_code_.end(),
                                             [](char c) { return c >= '0' && c <= '9'; });
  if (numeric) {
    code = std::stoi(reply_code_);
    Fail(code, reply_text_);
  } else {
    Fail(kSmtpBadReply, "The server's reply is not SMTP: " + reply_code_ + " " + reply_text_);
  }
}

void TVekSMTP::FailChannel(TVekLineChannel::Result r) {
  // A handler has already closed the connection, so the failure is recorded without reporting it
  // again.
  if (!connected_) {
    failed_ = true;
    return;
  }
  Fail(ChannelFailureCode(r), ChannelFailureText(r));
}

bool TVekSMTP::Ehlo() {
  std::vector<std::string> lines;
  // Each line after the first is parsed as a keyword and its parameters, upper-cased. For example,
  // "250-AUTH PLAIN LOGIN" adds the AUTH extension and the mechanisms PLAIN and LOGIN.
  Rep r = Expect("EHLO " + local_host_ + "\r\n", "250", "", &lines);
  if (r == Rep::kLost) return false;
  // Cleared even when EHLO is refused, so a server that answers only HELO is treated as offering
  // no extensions.
  extensions_.clear();
  auth_mechanisms_.clear();
  if (r == Rep::kOk) {
    // The first line is the server's greeting to us; the rest name one
    // extension each.
    for (size_t i = 1; i < lines.size(); ++i) {
      // substr(4) skips the code and its separator, "250-" or "250 ".
      std::string kw = lines[i].size() > 4 ? lines[i].substr(4) : "";
      std::vector<std::string> words;
      size_t p = 0;
      while (p < kw.size()) {
        size_t q = kw.find(' ', p);
        if (q == std::string::npos) q = kw.size();
        if (q > p) words.push_back(UpperAscii(kw.substr(p, q - p)));
        p = q + 1;
      }
      if (words.empty()) continue;
      extensions_.push_back(words[0]);
      if (words[0] == "AUTH")
        auth_mechanisms_.insert(auth_mechanisms_.end(), words.begin() + 1, words.end());
    }
    return true;
  }
  // An old server that knows only HELO.
  r = Expect("HELO " + local_host_ + "\r\n", "250");
  if (r == Rep::kLost) return false;
  if (r == Rep::kOther) {
    FailWithReply();
    return false;
  }
  return true;
}

bool TVekSMTP::StartTls() {
  Rep r = Expect("STARTTLS\r\n", "220");
  if (r == Rep::kLost) return false;
  if (r == Rep::kOther) {
    // The connection is closed rather than kept unencrypted.
    Fail(kSmtpSecurityFailed, "The server refused STARTTLS: " + reply_code_ + " " + reply_text_);
    return false;
  }
  if (!channel_->StartTls(TlsOptionsFor(Host, TrustedCertSha256, CAFile))) {
    Fail(kSmtpSecurityFailed, kDataBeforeHandshake);
    return false;
  }
  // What was announced before the handshake is not to be trusted.
  return Ehlo();
}

bool TVekSMTP::Authenticate() {
  // Credentials go only over TLS, over a loopback connection, or when AllowPlainAuth permits it.
  if (!IsEncrypted() && !socket_->ConnectedToLoopback() && !AllowPlainAuth) {
    Fail(kSmtpSecurityFailed, "The connection is not encrypted; the password is not sent over it.");
    return false;
  }
  auto has = [&](const char* m) {
    return std::find(auth_mechanisms_.begin(), auth_mechanisms_.end(), m) != auth_mechanisms_.end();
  };
  auto b64 = [](const std::string& s) {
    std::string e = EncodeBase64(s);
    e.erase(std::remove_if(e.begin(), e.end(), [](char c) { return c == '\r' || c == '\n'; }),
            e.end());
    return e;
  };
  // The mask is what the log shows in place of the encoded user id and password.
  const std::string mask(kSecretMask);
  Rep r;
  // PLAIN is chosen over LOGIN when both are offered. Its token is NUL, user id, NUL, password,
  // with an empty authorization identity.
  if (has("PLAIN")) {
    std::string token = b64(std::string(1, '\0') + AuthUserId + std::string(1, '\0') + AuthPasswd);
    r = Expect("AUTH PLAIN " + token + "\r\n", "235", "AUTH PLAIN " + mask + "\r\n");
  } else if (has("LOGIN")) {
    // LOGIN takes three round trips: two 334 prompts, then 235 after the password.
    r = Expect("AUTH LOGIN\r\n", "334");
    if (r == Rep::kOk) r = Expect(b64(AuthUserId) + "\r\n", "334", mask + "\r\n");
    if (r == Rep::kOk) r = Expect(b64(AuthPasswd) + "\r\n", "235", mask + "\r\n");
  } else {
    Fail(kSmtpSecurityFailed, auth_mechanisms_.empty()
                                  ? "The server does not offer authentication."
                                  : "The server offers neither AUTH PLAIN nor AUTH LOGIN.");
    return false;
  }
  if (r == Rep::kLost) return false;
  if (r == Rep::kOther) {
    FailWithReply();
    return false;
  }
  return true;
}

bool TVekSMTP::Greet() {
  // Replies before the greeting proper (some servers send a banner first)
  // are skipped; "421" or any other refusal ends the attempt.
  for (;;) {
    Rep r = ReadReply();
    if (r == Rep::kLost) return false;
    if (reply_code_ == "220") break;
    // Any 4xx or 5xx reply ends the attempt. Another numeric code that is not 220 loops to read
    // the next reply.
    if (!reply_code_.empty() && (reply_code_[0] == '4' || reply_code_[0] == '5')) {
      FailWithReply();
      return false;
    }
    bool numeric =
        reply_code_.size() == 3 && std::all_of(reply_code_.begin(), reply_code_.end(),
                                               [](char c) { return c >= '0' && c <= '9'; });
    if (!numeric) {
      FailWithReply();
      return false;
    }
  }
  return Ehlo();
}

void TVekSMTP::Connect() {
  // busy marks a command as under way for the call, which Quit and Cancel check.
  TVekBusy busy(busy_);
  aborted_ = false;
  int port = PortNumber(Port, 25);
  OpenChannel(env_, socket_, channel_, ReplyTimeoutMs);
  // The state is reset after the channel opens, so nothing from a previous connection survives.
  failed_ = false;
  connected_ = false;
  reply_code_.clear();
  reply_text_.clear();
  extensions_.clear();
  auth_mechanisms_.clear();
  try {
    local_host_ = socket_->LocalHostName();
    // A host given as an IPv4 or IPv6 literal skips OnLookup.
    if (!IsIPAddress(Host) && !platform::IsIPv6Literal(Host) && OnLookup) OnLookup(*this, *socket_);
    if (OnConnecting) OnConnecting(*this, *socket_);
    socket_->Connect(Host, port);
    connected_ = true;
    if (OnConnect) OnConnect(*this);
    // With msTLS the handshake happens before the greeting is read. The STARTTLS options below are
    // checked only after EHLO.
    if (Security == msTLS) socket_->StartTls(TlsOptionsFor(Host, TrustedCertSha256, CAFile));
    if (!Greet()) return;
    bool offered = HasExtension("STARTTLS");
    if (Security == msStartTLS && !offered) {
      Fail(kSmtpSecurityFailed,
           "The server does not offer STARTTLS, so the connection cannot be encrypted.");
      return;
    }
    // msStartTLSIfOffered upgrades only when the server offers STARTTLS, and otherwise continues
    // unencrypted.
    if ((Security == msStartTLS || Security == msStartTLSIfOffered) && offered) {
      if (!StartTls()) return;
    }
    // Authentication runs only when a user id is set.
    if (!AuthUserId.empty() && !Authenticate()) return;
    // A refused EHLO that HELO then recovered leaves failed_ true; a completed connection clears
    // it.
    failed_ = false;
  } catch (const platform::SocketError& e) {
    Fail(e.code(), e.what());
  }
}

// Reads the whole file, base64-encodes it into memory and stores the lines on item.EncodedLines.
// Progress is the share of bytes read, reported each time it reaches the next multiple of
// EncodeProgressStep. For example, with size 10000 and step 25, pos 3072 gives 31, which is
// reported, and the next threshold is 50.
void TVekSMTP::EncodeAttachment(TAttachedFile& item) {
  platform::FileSystem& fs = env_.Files();
  platform::EventPump& pump = env_.Pump();
  std::unique_ptr<platform::File> file = fs.Open(item.PathName, platform::OpenMode::kRead);
  uint64_t size = file->Size();
  if (OnEncodeStart) OnEncodeStart(*this, item.FileName, static_cast<int64_t>(size));
  TMemoryStream encoded;
  uint16_t threshold = EncodeProgressStep;
  last_encode_progress_ = 0;
  {
    TBase64EncodingStream encoder(encoded);
    uint64_t pos = 0;
    char block[kEncodeBlock];
    for (;;) {
      pump.ProcessPendingEvents();
      size_t n = file->ReadAt(pos, block, sizeof block);
      encoder.Write(block, n);
      pos += n;
      // An empty file has no percentage to report but the final 100.
      if (size > 0) {
        last_encode_progress_ =
            Clamp16(std::llround(static_cast<double>(pos) * 100.0 / static_cast<double>(size)));
        if (last_encode_progress_ >= threshold) {
          if (OnEncodeProgress) OnEncodeProgress(*this, last_encode_progress_);
          threshold = Clamp16(static_cast<long long>(threshold) + EncodeProgressStep);
        }
      }
      // A file whose size is a multiple of the chunk size ends on one extra read that returns 0.
      if (n < sizeof block) break;
    }
    // Ensures a final 100 reaches the handler, including for an empty file.
    if (last_encode_progress_ < 100 && OnEncodeProgress) OnEncodeProgress(*this, 100);
    // Flushes the last partial group before the stream leaves scope and encoded is read.
    encoder.Finish();
  }
  item.EncodedLines = SplitLines(encoded.Bytes());
  if (OnEncodeEnd) OnEncodeEnd(*this);
}

// Returns the message as lines without CR LF: headers, a blank line, then a single text part or a
// multipart/mixed body with each attachment base64-encoded. It also sets body_is_8bit_, which
// SendMessage passes on to ask for BODY=8BITMIME.
std::vector<std::string> TVekSMTP::BuildMessageText(TVekMsg& msg, bool eight_bit) {
  std::vector<std::string> out;
  if (local_host_.empty()) local_host_ = socket_ ? socket_->LocalHostName() : "localhost";

  // The body and its encoding.
  std::vector<std::string> body;
  body.reserve(msg.Text.size());
  bool needs_encoding = msg.TextEncoding == teBase64;
  bool has_8bit = false;
  for (const std::string& line : msg.Text) {
    body.push_back(AsUtf8(line));
    const std::string& l = body.back();
    if (HasEightBit(l)) has_8bit = true;
    // A line over 998 bytes, or one containing CR, LF or NUL, forces base64; the string has length
    // 3 so that NUL is included.
    if (l.size() > kMaxRawLine || l.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
      needs_encoding = true;
  }
  // An 8-bit body is sent as is only when the server announced 8BITMIME.
  if (has_8bit && !eight_bit) needs_encoding = true;
  std::string encoding_word = "8Bit";
  std::string subject = AsUtf8(msg.Subject);
  std::vector<std::string> subject_lines;
  // Above 900 characters a subject is encoded so that it can be split over several lines;
  // AddHeader would keep a long line without blanks whole.
  bool encode_subject =
      msg.TextEncoding == teBase64 || !IsPrintableAscii(subject) || subject.size() > 900;
  if (encode_subject) {
    // 9 is the length of "Subject: ", which shares the first line with the first word.
    std::vector<std::string> words = EncodeHeaderWords(subject, 9);
    subject_lines.push_back("Subject: " + words[0]);
    for (size_t i = 1; i < words.size(); ++i) subject_lines.push_back(" " + words[i]);
  } else {
    subject_lines.push_back("Subject: " + subject);
  }
  if (needs_encoding) {
    std::string joined;
    for (size_t i = 0; i < body.size(); ++i) {
      if (i) joined += "\r\n";
      joined += body[i];
    }
    // Lines are joined with CR LF before encoding, so the original line breaks are carried inside
    // the base64.
    body = SplitLines(EncodeBase64(joined));
    encoding_word = "base64";
  }
  body_is_8bit_ = !needs_encoding && has_8bit;

  // Header lines.
  AddHeader(out, "Message-Id: " + MakeMessageId(local_host_, platform::Now(env_.Time())));
  if (!msg.InReplyTo.empty()) AddHeader(out, "In-Reply-To: " + CleanHeaderValue(msg.InReplyTo));
  AddHeader(out, "Date: " + CleanHeaderValue(msg.Date));
  // Priority is written as its integer value plus one.
  AddHeader(out, "X-Priority: " + std::to_string(static_cast<int>(msg.Priority) + 1));
  std::string from = CleanHeaderValue(msg.From);
  if (msg.UserName.empty()) {
    AddHeader(out, "From: " + EncodeAddressListHeader(from));
  } else {
    std::string name = EncodeDisplayName(msg.UserName);
    // A name that was left plain is quoted; encoded words are not placed inside quotes.
    bool encoded = name != CleanHeaderValue(msg.UserName);
    std::string shown = encoded ? name : "\"" + name + "\"";
    // A From without '@' gets "@" and Host appended.
    if (from.find('@') != std::string::npos)
      AddHeader(out, "From: " + shown + " <" + from + ">");
    else
      AddHeader(out, "From: " + shown + " <" + from + "@" + Host + ">");
  }
  if (!msg.ReplyTo.empty()) AddHeader(out, "Reply-To: " + EncodeAddressListHeader(msg.ReplyTo));
  AddHeader(out, std::string("X-Mailer: ") + kMailerTitle);
  AddHeader(out, "To: " + EncodeAddressListHeader(msg.SendTo));
  if (!msg.CC.empty()) AddHeader(out, "CC: " + EncodeAddressListHeader(msg.CC));
  out.push_back("MIME-Version: 1.0");
  out.insert(out.end(), subject_lines.begin(), subject_lines.end());

  std::vector<std::string> tail;
  // Extra headers are cleaned but not folded. BCC never appears in the headers; its recipients are
  // reached only through the envelope.
  for (const std::string& h : msg.ExtraHeaders) tail.push_back(CleanHeaderValue(h));

  if (msg.AttachedFiles.Count() == 0) {
    out.push_back(std::string("Content-Type: Text/Plain; charset=") + kCharset);
    out.push_back("Content-Transfer-Encoding: " + encoding_word);
    out.insert(out.end(), tail.begin(), tail.end());
    out.push_back("");
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
  // With attachments, the text becomes the first part of a multipart/mixed body under a fresh
  // boundary.
  std::string b = MakeBoundary();
  out.push_back("Content-Type: multipart/mixed; boundary=\"" + b + "\"");
  out.insert(out.end(), tail.begin(), tail.end());
  out.push_back("");
  out.push_back("--" + b);
  out.push_back(std::string("Content-Type: Text/Plain; charset=") + kCharset);
  out.push_back("Content-Transfer-Encoding: " + encoding_word);
  out.push_back("");
  out.insert(out.end(), body.begin(), body.end());
  for (int i = 0; i < msg.AttachedFiles.Count(); ++i) {
    TAttachedFile& item = msg.AttachedFiles[i];
    // A parameter value for name="..." / FileName="...": encoded as a
    // display name is.
    std::string fname = EncodeDisplayName(item.FileName);
    out.push_back("--" + b);
    out.push_back("Content-Type: " + CleanHeaderValue(item.MimeType) + "; name=\"" + fname + "\"");
    out.push_back("Content-Transfer-Encoding: base64");
    out.push_back("Content-Disposition: inline; FileName=\"" + fname + "\"");
    out.push_back("");
    // Each file is read and encoded here, while the message is being built, so a missing file
    // fails before anything is sent.
    EncodeAttachment(item);
    out.insert(out.end(), item.EncodedLines.begin(), item.EncodedLines.end());
  }
  out.push_back("");
  // The closing boundary, marked by the trailing "--".
  out.push_back("--" + b + "--");
  out.push_back("");
  return out;
}

// Runs one envelope and data exchange for a single group of recipients. An empty group sends
// nothing and counts as delivered. Every refusal returns at once; the caller closes the
// connection.
int TVekSMTP::Transaction(const std::string& sender, const std::vector<std::string>& recipients,
                          const std::vector<std::string>& lines, bool eight_bit_body) {
  if (recipients.empty()) return kDelivered;
  platform::EventPump& pump = env_.Pump();
  std::string mail = "MAIL FROM:<" + sender + ">";
  if (eight_bit_body) mail += " BODY=8BITMIME";
  mail += "\r\n";
  if (HasExtension("PIPELINING")) {
    // The envelope in one write and one round trip; the replies come in
    // the order of the commands and are judged as if each had been awaited.
    std::vector<std::string> commands{mail};
    for (const std::string& r : recipients) commands.push_back("RCPT TO:<" + r + ">\r\n");
    std::string batch;
    for (const std::string& c : commands) batch += c;
    // The batch is written directly rather than through Send, so the log still sees one command
    // per call.
    socket_->Write(batch);
    if (OnSendTextToSocket)
      for (const std::string& c : commands) OnSendTextToSocket(*this, c);
    for (size_t i = 0; i < commands.size(); ++i) {
      const int refused = i == 0 ? kMailFromRefused : kRcptRefused;
      if (ReadReply() == Rep::kLost) return refused;
      failed_ = reply_code_ != "250";
      // The replies still owed are never read: the failure closes the
      // connection.
      if (failed_) return refused;
    }
  } else {
    if (Expect(mail, "250") != Rep::kOk) return kMailFromRefused;
    for (const std::string& r : recipients) {
      if (Expect("RCPT TO:<" + r + ">\r\n", "250") != Rep::kOk) return kRcptRefused;
    }
  }
  if (Expect("DATA\r\n", "354") != Rep::kOk) return kDataRefused;

  uint16_t threshold = SendProgressStep;
  last_send_progress_ = 0;
  std::string block;
  block.reserve(kWriteBlock + 1024);
  size_t n = lines.size();
  {
    for (size_t i = 0; i < n; ++i) {
      // Dot-stuffing of every line, whatever part it belongs to, so that no
      // line of the message can end the data early.
      if (!lines[i].empty() && lines[i][0] == '.') block += '.';
      block += lines[i];
      block += "\r\n";
      // Lines are gathered and written in blocks of about 16 KB rather than one write per line.
      if (block.size() >= kWriteBlock) {
        Send(block);
        block.clear();
      }
      last_send_progress_ =
          Clamp16(std::llround(static_cast<double>(i + 1) * 100.0 / static_cast<double>(n)));
      if (last_send_progress_ >= threshold) {
        if (OnSendProgress) OnSendProgress(*this, last_send_progress_);
        threshold = Clamp16(static_cast<long long>(threshold) + SendProgressStep);
      }
      pump.ProcessPendingEvents();
      if (!connected_) {  // an event handler closed the connection
        failed_ = true;
        return kWriteFailed;
      }
    }
    // The final write carries the rest of the lines and the end-of-data mark, a line that holds
    // only a dot.
    block += "\r\n.\r\n";
    Send(block);
  }
  Rep r = ReadReply();
  if (r == Rep::kLost) return kEndOfDataRefused;
  failed_ = reply_code_ != "250";
  if (failed_) return kEndOfDataRefused;
  // The server has taken the message for these recipients. RSET only
  // readies the connection for what follows: when it is refused or the
  // connection fails, the connection is closed, but the delivery stands
  // (SendMessage tells the two apart).
  try {
    if (Expect("RSET\r\n", "250") != Rep::kOk) return kRsetRefused;
  } catch (const platform::SocketError& e) {
    Fail(e.code(), e.what());
    return kRsetRefused;
  }
  if (OnSendProgress) OnSendProgress(*this, 100);
  last_send_progress_ = 100;
  return kDelivered;
}

// Throws EVekTransportError when not connected (unless a handler aborted), when From or SendTo is
// empty, or when an address is unsafe. Other failures return false. accepted_ lists the recipients
// of each group whose data the server accepted, and the built lines are reused for every group.
bool TVekSMTP::SendMessage(TVekMsg& msg) {
  TVekBusy busy(busy_);
  accepted_.clear();
  if (!connected_) {
    if (aborted_) {  // dropped by Cancel or Quit from a handler
      failed_ = true;
      return false;
    }
    throw EVekTransportError("Not connected.");
  }
  if (msg.From.empty()) throw EVekTransportError("\"From\" field not specified.");
  if (msg.SendTo.empty()) throw EVekTransportError("\"SendTo\" field not specified.");
  std::string sender = ExtractAddress(msg.From, false);
  std::vector<std::string> groups[3] = {ParseRecipients(msg.SendTo), ParseRecipients(msg.CC),
                                        ParseRecipients(msg.BCC)};
  // An empty entry (a list ending in a comma) names nobody; an address that
  // could end the command or add one of its own is refused before anything
  // is sent.
  for (auto& g : groups) g.erase(std::remove(g.begin(), g.end(), std::string()), g.end());
  if (!SafeEnvelopeAddress(sender)) throw EVekTransportError("Invalid sender address: " + sender);
  for (const auto& g : groups)
    for (const std::string& r : g)
      if (!SafeEnvelopeAddress(r)) throw EVekTransportError("Invalid recipient address: " + r);

  // Date is stamped on msg before the build, so the header carries the time of sending.
  msg.Date = FormatInternetDate(platform::Now(env_.Time()), env_.Time());
  std::vector<std::string> lines = BuildMessageText(msg, HasExtension("8BITMIME"));
  if (OnBeforeSend) OnBeforeSend(*this);
  last_send_progress_ = 0;
  // The last group with recipients: once its data is accepted, every
  // recipient has the message.
  size_t last_group = 0;
  // When every group is empty, last_group stays 0 and each transaction delivers without sending.
  for (size_t i = 0; i < 3; ++i)
    if (!groups[i].empty()) last_group = i;
  try {
    for (size_t i = 0; i < 3; ++i) {
      const auto& g = groups[i];
      int result = Transaction(sender, g, lines, body_is_8bit_);
      last_transaction_ = result;
      // A refused RSET comes after accepted data, so that group's recipients are counted as
      // reached.
      if (result == kDelivered || result == kRsetRefused)
        accepted_.insert(accepted_.end(), g.begin(), g.end());
      if (result == kRsetRefused && i == last_group) {
        // Only the RSET after the last data failed: the message went to
        // everyone and must not be sent again. The connection is closed
        // (Failed() stays true), so nothing more goes over it.
        if (connected_) FailWithReply();
        break;
      }
      // Any other result, or kRsetRefused before the last group, stops sending; later groups are
      // not tried.
      if (result != kDelivered) {
        // Nothing more goes over a connection that has failed.
        if (connected_) FailWithReply();
        return false;
      }
    }
  } catch (const platform::SocketError& e) {
    last_transaction_ = kWriteFailed;
    Fail(e.code(), e.what());
    return false;
  }
  if (last_send_progress_ < 100 && OnSendProgress) OnSendProgress(*this, 100);
  if (OnAfterSend) OnAfterSend(*this);
  return true;
}

// Does nothing when there is no socket, when already aborted, or when idle and closed. Otherwise
// it drops the connection without QUIT and sets aborted_, so a running SendMessage returns false
// instead of throwing and Fail does not close again.
void TVekSMTP::Cancel() {
  if (!socket_ || aborted_) return;
  if (!connected_ && !socket_->IsOpen() && busy_ == 0) return;
  aborted_ = true;
  failed_ = true;
  socket_->Close();
  connected_ = false;
  if (OnQuit) OnQuit(*this);
}

void TVekSMTP::Quit() {
  if (!connected_) return;
  // A reply is already being awaited, so QUIT cannot be sent; the connection is closed at once
  // instead.
  if (busy_ > 0) {  // called by a handler in the middle of a command
    aborted_ = true;
    failed_ = true;
    socket_->Close();
    connected_ = false;
    if (OnQuit) OnQuit(*this);
    return;
  }
  try {
    // A refused QUIT goes through FailWithReply, which closes the connection and reports the
    // reply.
    Rep r = Expect("QUIT\r\n", "221");
    if (r == Rep::kLost) return;
    if (r == Rep::kOther) {
      FailWithReply();
      return;
    }
  } catch (const platform::SocketError& e) {
    Fail(e.code(), e.what());
    return;
  }
  // Closed only after the server's 221 reply.
  socket_->Close();
  connected_ = false;
  if (OnQuit) OnQuit(*this);
}

}  // namespace rp
