#include "mime/VekMsg.h"

#include <cstring>

#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace rp {

// --- TAttachedFile / TAttachedFiles -------------------------------------

void TAttachedFile::SaveToFile(platform::FileSystem& fs, const std::string& path) const {
  if (!Data) throw EVekError("Invalid op.");
  Data->SaveToFile(fs, path);
}

TAttachedFile& TAttachedFiles::Add(const std::string& name) {
  auto item = std::make_unique<TAttachedFile>();
  const size_t cut = name.find_last_of("/\\:");
  item->FileName = cut == std::string::npos ? name : name.substr(cut + 1);
  item->PathName = name;
  item->MimeType = GetMimeType(name);
  items_.push_back(std::move(item));
  return *items_.back();
}

// --- Uudecoding ----------------------------------------------------------

namespace {

// Value of a uuencoding character: "`" and blank are 0, "!" to "_" are 1 to
// 63; -1 for anything else.
int UuValue(unsigned char c) {
  if (c == '`' || c == ' ') return 0;
  if (c >= '!' && c <= '_') return c - 32;
  return -1;
}

bool IsUuEndLine(const std::string& line) {
  const std::string t = LowerAscii(Trim(line));
  return t == "end" || t == "`";
}

}  // namespace

std::string CleanFileName(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c < 32 || c == 127) continue;
    if (std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
      continue;
    out += static_cast<char>(c);
  }
  if (out.find_first_not_of(". ") == std::string::npos) out.clear();
  return out;
}

void UUDecode(const std::string* first, const std::string* last, TStream& target) {
  if (first == last) return;
  // The block starts with its begin line; tolerate a block without one.
  const std::string* it = first;
  if (StartsWith(LowerAscii(std::string_view(*it).substr(0, 5)), "begin")) ++it;
  std::string out;
  for (; it != last; ++it) {
    const std::string& line = *it;
    if (IsUuEndLine(line)) break;
    if (line.empty()) continue;
    const int k0 = UuValue(static_cast<unsigned char>(line[0]));
    if (k0 < 0) throw EVekError("Oops...");
    const size_t k = static_cast<size_t>(k0);
    size_t chars = (k * 4 / 3 == 60) ? 60 : line.size() - 1;
    if (chars > 60) chars = 60;
    out.clear();
    unsigned acc = 0;
    int bits = 0;
    for (size_t i = 0; i < chars; ++i) {
      // A line shorter than its count says reads as padded with zeros.
      int v = 0;
      if (i + 1 < line.size()) {
        v = UuValue(static_cast<unsigned char>(line[i + 1]));
        if (v < 0) throw EVekError("Oops...");
      }
      acc = (acc << 6) | static_cast<unsigned>(v);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out += static_cast<char>((acc >> bits) & 0xFF);
      }
    }
    // A count beyond what the line holds writes only what was decoded.
    target.Write(out.data(), std::min(k, out.size()));
  }
}

void UUDecode(const TStringList& lines, TStream& target) {
  UUDecode(lines.data(), lines.data() + lines.size(), target);
}

// --- The parser ----------------------------------------------------------

namespace {

// Nesting deeper than this (multipart in multipart, message in message) is
// not walked further; the deeper body is kept as one attachment.
constexpr int kMaxDepth = 50;

struct Span {
  std::string* first;
  std::string* last;
  bool empty() const { return first == last; }
};

// One leaf of a multipart. A leaf that a delimiter line ends does not own
// the line end before that line (RFC 2046): its content stops at the end of
// its last line.
struct Leaf {
  Span span;
  int depth;
  bool before_delimiter;
};

// The description a body's header block gives.
struct Description {
  std::string content_type_line;  // the whole unfolded header, or empty
  std::string type;               // upper case, "TEXT/PLAIN" when missing
  std::string file_name;          // decoded; empty when none
  std::string encoding;           // upper case, "7BIT" when missing
  std::string charset;            // as written; empty when none
};

bool IsTextType(const std::string& type) {
  return StartsWith(type, "TEXT");
}
bool IsMessageType(const std::string& type) {
  return StartsWith(type, "MESSAGE/");
}

Description Describe(const Span& s) {
  Description d;
  std::string line;
  if (FindHeader("CONTENT-TYPE:", s.first, s.last, line)) {
    d.content_type_line = line;
    d.type = UpperAscii(GetHeaderParam("CONTENT-TYPE:", line));
    d.charset = GetMimeParameter(line, "charset");
    d.file_name = GetMimeParameter(line, "name");
  }
  if (d.type.empty()) d.type = "TEXT/PLAIN";
  std::string disp;
  const bool have_disp = FindHeader("CONTENT-DISPOSITION:", s.first, s.last, disp);
  if (d.file_name.empty() && have_disp) d.file_name = GetMimeParameter(disp, "filename");
  if (d.file_name.empty() && !d.content_type_line.empty())
    d.file_name = GetMimeParameter(d.content_type_line, "filename");
  if (d.file_name.empty() && have_disp) d.file_name = GetMimeParameter(disp, "name");
  if (!d.file_name.empty())
    d.file_name = Trim(DecodeEncodedWords(Trim(Unquote(Trim(d.file_name)))));
  if (FindHeader("CONTENT-TRANSFER-ENCODING:", s.first, s.last, line))
    d.encoding = UpperAscii(GetHeaderParam("CONTENT-TRANSFER-ENCODING:", line));
  if (d.encoding.empty()) d.encoding = "7BIT";
  return d;
}

// True when the line holds only blanks and control characters (what Trim
// removes).
bool IsBlankLine(const std::string& line) {
  for (unsigned char c : line)
    if (c > 32) return false;
  return true;
}

Span StripHeader(Span s) {
  while (s.first != s.last && !IsBlankLine(*s.first)) ++s.first;
  while (s.first != s.last && IsBlankLine(*s.first)) ++s.first;
  return s;
}

// A delimiter line matches exactly, or with trailing transport padding
// (blanks and tabs) as RFC 2046 allows.
bool IsDelimiter(const std::string& line, const std::string& delim) {
  if (line.size() < delim.size() || line.compare(0, delim.size(), delim) != 0) return false;
  for (size_t i = delim.size(); i < line.size(); ++i)
    if (line[i] != ' ' && line[i] != '\t') return false;
  return true;
}

}  // namespace

class VekMsgParser {
 public:
  VekMsgParser(TVekMsg& msg, bool may_free_lines) : m_(msg), free_lines_(may_free_lines) {}

  void ReadHeaderFields(const TStringList& headers);
  void ParseBody(Span body, int depth, bool before_delimiter);

 private:
  void SplitMultipart(Span body, int depth, bool before_delimiter, std::vector<Leaf>& leaves);
  void HandleLeaf(const Leaf& leaf);
  void ParseEmbeddedMessage(Span message, int depth, bool before_delimiter);
  void AppendText(Span lines, const Description& d, bool find_uu_blocks);
  void AppendDecodedText(std::string bytes, const std::string& charset);
  void MakeAttachment(Span lines, const std::string& type, const std::string& name,
                      const std::string& encoding, bool before_delimiter);
  void Release(Span s) {
    if (!free_lines_) return;
    for (std::string* p = s.first; p != s.last; ++p) std::string().swap(*p);
  }

  TVekMsg& m_;
  bool free_lines_;
};

void VekMsgParser::ReadHeaderFields(const TStringList& headers) {
  // A mailbox "From " separator line in front of the headers gives the
  // author until a From header says otherwise.
  if (!headers.empty() && StartsWith(headers[0], "From ")) m_.From = headers[0].substr(5, 72);
  std::string line;
  const std::string* b = headers.data();
  const std::string* e = b + headers.size();
  auto value = [&](const char* name) { return GetHeaderParam(name, line); };
  // Address lists are cut at the first ";" outside quotes only, so that a
  // quoted name holding one stays whole.
  auto address_value = [&](const char* name) {
    const size_t p = FindTextAscii(line, name);
    std::string v = Trim(std::string_view(line).substr(p + std::strlen(name)));
    bool in_q = false;
    for (size_t i = 0; i < v.size(); ++i) {
      if (v[i] == '"') in_q = !in_q;
      if (v[i] == ';' && !in_q) {
        v.resize(i);
        break;
      }
    }
    return FormatAddressList(Trim(v));
  };
  if (FindHeader("FROM:", b, e, line)) m_.From = DecodeEncodedWords(value("FROM:"));
  if (FindHeader("SENDER:", b, e, line)) m_.Sender = address_value("SENDER:");
  if (FindHeader("MESSAGE-ID:", b, e, line)) m_.MessageId = value("MESSAGE-ID:");
  if (FindHeader("IN-REPLY-TO:", b, e, line)) m_.InReplyTo = value("IN-REPLY-TO:");
  if (FindHeader("RETURN-PATH:", b, e, line)) m_.ReturnPath = value("RETURN-PATH:");
  if (FindHeader("REPLY-TO:", b, e, line)) m_.ReplyTo = address_value("REPLY-TO:");
  if (FindHeader("TO:", b, e, line)) m_.SendTo = address_value("TO:");
  if (FindHeader("CC:", b, e, line)) m_.CC = address_value("CC:");
  if (FindHeader("DATE:", b, e, line)) m_.Date = value("DATE:");
  if (FindHeader("SUBJECT:", b, e, line))
    m_.Subject = DecodeEncodedWords(Trim(std::string_view(line).substr(8)));
  m_.ContentType =
      FindHeader("CONTENT-TYPE:", b, e, line) ? UpperAscii(value("CONTENT-TYPE:")) : "";
  if (m_.ContentType.empty()) m_.ContentType = "TEXT/PLAIN";
  m_.ContentTransferEncoding = FindHeader("CONTENT-TRANSFER-ENCODING:", b, e, line)
                                   ? UpperAscii(value("CONTENT-TRANSFER-ENCODING:"))
                                   : "";
  if (m_.ContentTransferEncoding.empty()) m_.ContentTransferEncoding = "7BIT";
}

void VekMsgParser::ParseBody(Span body, int depth, bool before_delimiter) {
  const Description d = Describe(body);
  if (depth > kMaxDepth) {
    MakeAttachment(StripHeader(body), d.type, d.file_name, d.encoding, before_delimiter);
    return;
  }
  if (StartsWith(d.type, "MULTIPART")) {
    std::vector<Leaf> leaves;
    SplitMultipart(body, depth, before_delimiter, leaves);
    for (const Leaf& leaf : leaves) HandleLeaf(leaf);
    return;
  }
  if (IsTextType(d.type)) {
    AppendText(StripHeader(body), d, true);
    return;
  }
  if (d.type == "MESSAGE/RFC822") {
    ParseEmbeddedMessage(StripHeader(body), depth + 1, before_delimiter);
    return;
  }
  if (d.encoding == "BASE64" || d.encoding == "QUOTED-PRINTABLE" || d.encoding == "X-UUENCODE" ||
      !IsMessageType(d.type)) {
    // Anything that is neither text nor a message is an attachment, whatever
    // its encoding, so that no decoded part is lost.
    MakeAttachment(StripHeader(body), d.type, d.file_name, d.encoding, before_delimiter);
    return;
  }
  AppendText(StripHeader(body), d, false);
}

void VekMsgParser::SplitMultipart(Span body, int depth, bool before_delimiter,
                                  std::vector<Leaf>& leaves) {
  std::string ct;
  if (depth > kMaxDepth || !FindHeader("CONTENT-TYPE:", body.first, body.last, ct) ||
      UpperAscii(GetHeaderParam("CONTENT-TYPE:", ct)).find("MULTIPART") == std::string::npos) {
    leaves.push_back({body, depth, before_delimiter});
    return;
  }
  Span s = StripHeader(body);
  const std::string delim = GetBoundary(ct);
  const std::string close = delim + "--";
  while (s.first != s.last && !IsDelimiter(*s.first, delim)) ++s.first;
  if (s.first == s.last) return;  // no delimiter: neither text nor attachments
  std::string* part = ++s.first;
  for (std::string* it = s.first; it != s.last; ++it) {
    if (IsDelimiter(*it, close)) {
      // What follows the close delimiter is the epilogue: no part's content.
      SplitMultipart({part, it}, depth + 1, true, leaves);
      Release({it, s.last});
      return;
    }
    if (IsDelimiter(*it, delim)) {
      SplitMultipart({part, it}, depth + 1, true, leaves);
      part = it + 1;
    }
  }
  // No close delimiter: the last part runs to the end of the body.
  SplitMultipart({part, s.last}, depth + 1, before_delimiter, leaves);
}

void VekMsgParser::HandleLeaf(const Leaf& leaf) {
  const Description d = Describe(leaf.span);
  const Span content = StripHeader(leaf.span);
  if (d.type == "MESSAGE/RFC822" && leaf.depth <= kMaxDepth) {
    ParseEmbeddedMessage(content, leaf.depth + 1, leaf.before_delimiter);
    return;
  }
  if (d.type == "TEXT/HTML" || d.encoding == "X-UUENCODE" || !d.file_name.empty() ||
      (!IsTextType(d.type) && !IsMessageType(d.type)) || leaf.depth > kMaxDepth) {
    MakeAttachment(content, d.type, d.file_name, d.encoding, leaf.before_delimiter);
    return;
  }
  AppendText(content, d, false);
}

void VekMsgParser::ParseEmbeddedMessage(Span message, int depth, bool before_delimiter) {
  // A forwarded message shows who wrote it, when, to whom and about what
  // above its own text; its other header fields are not kept.
  TStringList lines;
  std::string line;
  auto add = [&](const char* label, const char* name, bool addresses) {
    if (!FindHeader(name, message.first, message.last, line)) return;
    std::string v = Trim(std::string_view(line).substr(std::strlen(name)));
    v = addresses ? AddressListForDisplay(v) : DecodeEncodedWords(v);
    lines.push_back(std::string(label) + " " + v);
  };
  if (depth <= kMaxDepth) {
    add("From:", "FROM:", true);
    add("Date:", "DATE:", false);
    add("To:", "TO:", true);
    add("Subject:", "SUBJECT:", false);
  }
  if (!lines.empty()) {
    if (!m_.Text.empty() && !IsBlankLine(m_.Text.back())) m_.Text.emplace_back();
    for (std::string& l : lines) m_.Text.push_back(std::move(l));
    m_.Text.emplace_back();
  }
  ParseBody(message, depth, before_delimiter);
}

void VekMsgParser::AppendDecodedText(std::string bytes, const std::string& charset) {
  const std::string utf8 = ConvertToUtf8(bytes, charset);
  bytes.clear();
  for (std::string& l : SplitLines(utf8)) m_.Text.push_back(std::move(l));
}

void VekMsgParser::AppendText(Span span, const Description& d, bool find_uu_blocks) {
  TStringList lines;
  lines.reserve(static_cast<size_t>(span.last - span.first));
  for (std::string* p = span.first; p != span.last; ++p) {
    if (free_lines_)
      lines.push_back(std::move(*p));
    else
      lines.push_back(*p);
  }
  if (find_uu_blocks) {
    // Moves each uuencoded block out of the text into an attachment; the
    // "end" line stays in the text. A block without an end line takes the
    // rest of the text.
    TStringList kept;
    kept.reserve(lines.size());
    for (size_t i = 0; i < lines.size();) {
      const std::string& l = lines[i];
      int mode = 0;
      const bool begins = l.size() > 10 &&
                          LowerAscii(std::string_view(l).substr(0, 5)) == "begin" &&
                          l.substr(6, 3).find_first_not_of("0123456789") == std::string::npos &&
                          ParseInteger(l.substr(6, 3), &mode) && mode > 0 && mode < 777;
      if (!begins) {
        kept.push_back(std::move(lines[i++]));
        continue;
      }
      const std::string name = l.substr(10, 64);
      TStringList block;
      for (; i < lines.size() && LowerAscii(Trim(lines[i])) != "end"; ++i)
        if (!lines[i].empty()) block.push_back(std::move(lines[i]));
      MakeAttachment({block.data(), block.data() + block.size()}, "APPLICATION/OCTET-STREAM", name,
                     "X-UUENCODE", false);
    }
    lines.swap(kept);
  }
  if (d.encoding == "QUOTED-PRINTABLE" || d.encoding == "BASE64") {
    std::string joined;
    size_t total = 0;
    for (const auto& l : lines) total += l.size() + 2;
    joined.reserve(total);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i) joined += "\r\n";
      joined += lines[i];
    }
    lines.clear();
    AppendDecodedText(
        d.encoding == "BASE64" ? DecodeBase64(joined) : DecodeQuotedPrintable(joined, false),
        d.charset);
    return;
  }
  // Unencoded text: convert line by line unless the charset needs the
  // whole text (multi-byte encodings whose line ends are not single bytes).
  const std::string cs = UpperAscii(Trim(d.charset));
  if (StartsWith(cs, "UTF-16") || StartsWith(cs, "UTF-32") || StartsWith(cs, "UCS")) {
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i) joined += "\n";
      joined += lines[i];
    }
    AppendDecodedText(std::move(joined), d.charset);
    return;
  }
  // Lines of printable ASCII read the same in every ASCII-compatible
  // charset and are moved over as they are.
  const bool ascii_compatible = !StartsWith(cs, "UTF-7");
  m_.Text.reserve(m_.Text.size() + lines.size());
  for (auto& l : lines) {
    bool plain = ascii_compatible;
    for (size_t i = 0; plain && i < l.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(l[i]);
      plain = (c >= 0x20 && c < 0x7F) || c == '\t';
    }
    if (plain)
      m_.Text.push_back(std::move(l));
    else
      m_.Text.push_back(ConvertToUtf8(l, d.charset));
  }
}

void VekMsgParser::MakeAttachment(Span lines, const std::string& type, const std::string& name_in,
                                  const std::string& encoding, bool before_delimiter) {
  std::string name = CleanFileName(name_in);
  if (type == "TEXT/HTML" && name.empty()) {
    // Named after the subject, its extension replaced by ".html".
    std::string subj = m_.Subject;
    const size_t dot = subj.rfind('.');
    if (dot != std::string::npos && subj.find_first_of("\\:/", dot) == std::string::npos)
      subj.resize(dot);
    name = CleanFileName(subj);
    name = (name.empty() ? "attachment" : name) + ".html";
  }
  if (name.empty()) name = "attachment" + ExtensionForMimeType(type);
  TAttachedFile& item = m_.AttachedFiles.Add(name);
  item.Data = std::make_unique<TMemoryStream>();
  TMemoryStream& data = *item.Data;
  if (encoding == "BASE64") {
    size_t total = 0;
    for (std::string* p = lines.first; p != lines.last; ++p) total += p->size();
    data.Reserve(total / 4 * 3 + 3);
    TBase64DecodingStream dec(data);
    for (std::string* p = lines.first; p != lines.last; ++p) {
      dec.Write(p->data(), p->size());
      if (free_lines_) std::string().swap(*p);
    }
    // A last group cut short still holds its one or two bytes.
    dec.Finish();
  } else if (encoding == "X-UUENCODE") {
    try {
      UUDecode(lines.first, lines.last, data);
    } catch (const EVekError&) {
      // A character outside the alphabet ends the block; what was decoded
      // before it is kept and the rest of the message is still read.
    }
    Release(lines);
  } else if (encoding == "QUOTED-PRINTABLE") {
    std::string joined;
    for (std::string* p = lines.first; p != lines.last; ++p) {
      if (p != lines.first) joined += "\r\n";
      joined += *p;
    }
    Release(lines);
    // Hard line breaks are CR LF; the decoded bytes are the content as they
    // stand, encoded line ends included.
    if (!before_delimiter && !lines.empty()) joined += "\r\n";
    data.SetBytes(DecodeQuotedPrintable(joined, false));
  } else {
    // Lines end in CR LF, except the last line of a part that a delimiter
    // ends: that line end belongs to the delimiter.
    for (std::string* p = lines.first; p != lines.last; ++p) {
      data.Write(*p);
      if (p + 1 != lines.last || !before_delimiter) data.Write("\r\n");
    }
    Release(lines);
  }
  data.Seek(0, TSeekOrigin::soBeginning);
}

TVekMsg::TVekMsg() = default;

void TVekMsg::Parse() {
  if (RawMail.empty()) return;
  Headers.clear();
  for (const std::string& l : RawMail) {
    if (l.empty()) break;
    Headers.push_back(l);
  }
  VekMsgParser p(*this, ClearRawMailAfterParse);
  p.ReadHeaderFields(Headers);
  p.ParseBody({RawMail.data(), RawMail.data() + RawMail.size()}, 0, false);
  if (ClearRawMailAfterParse) {
    RawMail.clear();
    RawMail.shrink_to_fit();
  }
}

}  // namespace rp
