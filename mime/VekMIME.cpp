#include "mime/VekMIME.h"

#include <iconv.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <random>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace rp {
namespace {

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Decimal number of at most 9 digits, optional leading sign; false otherwise.
bool ReadNumber(std::string_view s, long long* out) {
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (!IsDigits(s) || s.size() > 9) return false;
  long long v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  *out = neg ? -v : v;
  return true;
}

std::mt19937& Random() {
  static std::mt19937 gen;
  return gen;
}

// Re-seeds from the clock, as identifiers and boundaries are made.
void Reseed() {
  std::random_device rd;
  Random().seed(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                rd());
}

std::string RandomLetters(int n, char last) {
  std::uniform_int_distribution<int> d(0, last - 'a');
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('a' + d(Random()));
  return s;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

TStringList SplitMailLines(std::string_view text) {
  return SplitLines(text);
}

bool IsIPAddress(std::string_view s) {
  int parts = 0;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find('.', start);
    std::string_view p =
        s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    long long v = -1;
    if (!IsDigits(p) || !ReadNumber(p, &v)) v = -1;
    if (v < 0 || v > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

int GetToken(std::string_view s, int n, int def) {
  std::string t = Trim(s);
  for (int i = 1; i < n; ++i) {
    size_t b = t.find(' ');
    if (b == std::string::npos) return def;
    t = Trim(std::string_view(t).substr(b));
  }
  std::string_view tok = t;
  if (size_t b = tok.find(' '); b != std::string_view::npos) tok = tok.substr(0, b);
  long long v = 0;
  if (!ReadNumber(tok, &v)) return def;
  return static_cast<int>(v);
}

std::string GetBoundary(std::string_view content_type) {
  // Read as a parameter when the header has the usual shape: the value is
  // then whole whatever its length and the blanks around "=", and a
  // parameter whose name merely contains "boundary" is not taken for it.
  if (std::string v = Trim(GetMimeParameter(content_type, "boundary")); !v.empty()) return "--" + v;
  const std::string up = UpperAscii(content_type);
  size_t p = up.find("BOUNDARY");
  if (p == std::string::npos) return "--";
  std::string s = Trim(content_type.substr(p + 8, 72));
  if (!s.empty()) s.erase(0, 1);
  s = Trim(s);
  if (!s.empty() && s[0] == '"') {
    s.erase(0, 1);
    if (size_t q = s.find('"'); q != std::string::npos) s.resize(q);
  }
  if (size_t q = s.find(';'); q != std::string::npos) s.resize(q);
  return "--" + Trim(s);
}

bool FindHeader(std::string_view name, const std::string* first, const std::string* last,
                std::string& value) {
  for (const std::string* it = first; it != last; ++it) {
    if (it->empty()) return false;
    if (it->size() < name.size() ||
        !SameTextAscii(std::string_view(*it).substr(0, name.size()), name))
      continue;
    value = *it;
    // Unfold (RFC 5322): a continuation line keeps its leading blank, so
    // 'Hello' folded onto ' World' reads 'Hello World'. A tab at the fold
    // becomes a blank.
    for (++it; it != last && !it->empty() && IsBlank((*it)[0]); ++it) {
      value += ' ';
      value.append(*it, 1, std::string::npos);
    }
    return true;
  }
  return false;
}

bool FindHeader(std::string_view name, const TStringList& lines, std::string& value) {
  return FindHeader(name, lines.data(), lines.data() + lines.size(), value);
}

std::string GetHeaderParam(std::string_view name, std::string_view header_text) {
  size_t p = FindTextAscii(header_text, name);
  if (p == std::string_view::npos) return "";
  std::string s = Trim(header_text.substr(p + name.size()));
  if (size_t q = s.find(';'); q != std::string::npos) s.resize(q);
  return Trim(s);
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// RFC 2231 percent-decoding.
std::string PercentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int h = HexValue(s[i + 1]), l = HexValue(s[i + 2]);
      if (h >= 0 && l >= 0) {
        out += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

struct Param {
  std::string name;  // lower case, without "*" and section number
  int section = -1;  // RFC 2231 continuation number, -1 when none
  bool extended = false;
  std::string value;  // quotes removed
};

// Splits the parameters of a structured header value (after the first ";"
// outside quotes).
std::vector<Param> SplitParams(std::string_view text) {
  std::vector<Param> out;
  size_t i = 0;
  const size_t n = text.size();
  // Skip the leading field name and media type up to the first ";".
  bool in_q = false;
  for (; i < n; ++i) {
    if (text[i] == '"') in_q = !in_q;
    if (text[i] == ';' && !in_q) break;
  }
  while (i < n) {
    ++i;  // past ";"
    while (i < n && (IsBlank(text[i]) || text[i] == '\r' || text[i] == '\n')) ++i;
    size_t ns = i;
    while (i < n && text[i] != '=' && text[i] != ';') ++i;
    std::string raw_name = Trim(text.substr(ns, i - ns));
    std::string value;
    if (i < n && text[i] == '=') {
      ++i;
      while (i < n && IsBlank(text[i])) ++i;
      if (i < n && text[i] == '"') {
        ++i;
        while (i < n && text[i] != '"') {
          if (text[i] == '\\' && i + 1 < n) ++i;
          value += text[i++];
        }
        if (i < n) ++i;  // closing quote
        while (i < n && text[i] != ';') ++i;
      } else {
        size_t vs = i;
        while (i < n && text[i] != ';') ++i;
        value = Trim(text.substr(vs, i - vs));
      }
    }
    if (raw_name.empty()) continue;
    Param p;
    std::string nm = LowerAscii(raw_name);
    if (!nm.empty() && nm.back() == '*') {
      p.extended = true;
      nm.pop_back();
    }
    if (size_t star = nm.find('*'); star != std::string::npos) {
      long long sec = -1;
      if (ReadNumber(std::string_view(nm).substr(star + 1), &sec) && sec >= 0 && sec < 1000)
        p.section = static_cast<int>(sec);
      nm.resize(star);
    }
    p.name = Trim(nm);
    p.value = std::move(value);
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

std::string GetMimeParameter(std::string_view header_text, std::string_view param) {
  const std::string want = LowerAscii(param);
  std::vector<Param> ps = SplitParams(header_text);
  // A plain "name=value" wins only when no RFC 2231 form is present.
  std::string plain;
  bool have_plain = false;
  std::map<int, const Param*> sections;
  const Param* single_ext = nullptr;
  for (const Param& p : ps) {
    if (p.name != want) continue;
    if (p.section >= 0) {
      sections.emplace(p.section, &p);
    } else if (p.extended) {
      if (!single_ext) single_ext = &p;
    } else if (!have_plain) {
      plain = p.value;
      have_plain = true;
    }
  }
  auto decode_ext = [](const std::string& v, std::string* charset) {
    // charset'language'percent-encoded
    size_t a = v.find('\'');
    size_t b = a == std::string::npos ? std::string::npos : v.find('\'', a + 1);
    if (b == std::string::npos) return PercentDecode(v);
    *charset = v.substr(0, a);
    return PercentDecode(std::string_view(v).substr(b + 1));
  };
  if (single_ext) {
    std::string cs;
    std::string raw = decode_ext(single_ext->value, &cs);
    return ConvertToUtf8(raw, cs);
  }
  if (!sections.empty()) {
    std::string cs, raw;
    int expect = 0;
    for (const auto& [sec, p] : sections) {
      if (sec != expect) break;  // a gap ends the value
      ++expect;
      if (p->extended) {
        if (sec == 0) {
          raw += decode_ext(p->value, &cs);
        } else {
          raw += PercentDecode(p->value);
        }
      } else {
        raw += p->value;
      }
    }
    return ConvertToUtf8(raw, cs);
  }
  return plain;
}

void StripHeaderBlock(TStringList& lines) {
  size_t i = 0;
  while (i < lines.size() && !Trim(lines[i]).empty()) ++i;
  while (i < lines.size() && Trim(lines[i]).empty()) ++i;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(i));
}

std::string ExtractAddress(std::string_view s, bool add_brackets) {
  // Removes each "(" through the first ")" after it, in one pass; an
  // unclosed "(" and what follows it stay.
  std::string t;
  t.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '(') {
      const size_t b = s.find(')', i);
      if (b == std::string_view::npos) {
        t.append(s.substr(i));
        break;
      }
      i = b;
      continue;
    }
    t += s[i];
  }
  t = Trim(t);
  size_t lt = t.find('<');
  if (lt != std::string::npos) {
    size_t gt = t.find('>', lt);
    if (gt != std::string::npos) t = t.substr(lt + 1, gt - lt - 1);
  }
  return add_brackets ? "<" + t + ">" : t;
}

std::string ExtractDisplayName(std::string_view s, bool add_quotes) {
  std::string t(s);
  size_t lt = t.find('<');
  if (lt != std::string::npos) {
    size_t gt = t.find('>', lt);
    if (gt != std::string::npos) t.erase(lt, gt - lt + 1);
  }
  size_t a = t.find('(');
  if (a != std::string::npos) {
    size_t b = t.find(')', a);
    if (b != std::string::npos) t = t.substr(a + 1, b - a - 1);
  }
  std::string u;
  for (char c : t)
    if (c != '"' && c != '\'') u += c;
  u = Trim(u);
  return add_quotes ? "\"" + u + "\"" : u;
}

namespace {

// Removes double-quoted strings with their quotes; an unmatched quote is
// just deleted.
std::string RemoveQuotedStrings(std::string_view s) {
  std::string t;
  t.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '"') {
      t += s[i];
      continue;
    }
    const size_t b = s.find('"', i + 1);
    if (b == std::string_view::npos) {
      t.append(s.substr(i + 1));  // an unmatched quote is just deleted
      break;
    }
    i = b;
  }
  return t;
}

// Splits at commas that are outside double quotes, angle brackets and
// parentheses.
std::vector<std::string> SplitAddressList(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  bool in_q = false;
  int angle = 0, paren = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (in_q) {
      if (c == '\\' && i + 1 < s.size()) {
        cur += c;
        cur += s[++i];
        continue;
      }
      if (c == '"') in_q = false;
    } else if (c == '"') {
      in_q = true;
    } else if (c == '<') {
      ++angle;
    } else if (c == '>' && angle > 0) {
      --angle;
    } else if (c == '(') {
      ++paren;
    } else if (c == ')' && paren > 0) {
      --paren;
    } else if (c == ',' && angle == 0 && paren == 0) {
      out.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  out.push_back(cur);
  return out;
}

}  // namespace

TStringList ParseRecipients(std::string_view list) {
  TStringList out;
  std::string t = LowerAscii(RemoveQuotedStrings(Trim(list)));
  if (t.empty()) return out;
  size_t start = 0;
  for (;;) {
    size_t c = t.find(',', start);
    std::string piece = t.substr(start, c == std::string::npos ? std::string::npos : c - start);
    std::string a = ExtractAddress(piece, false);
    if (!a.empty()) out.push_back(a);  // an empty piece ("a@b,") names nobody
    if (c == std::string::npos) break;
    start = c + 1;
  }
  return out;
}

std::string FormatAddressList(std::string_view list) {
  std::string out;
  for (const std::string& piece : SplitAddressList(list)) {
    if (Trim(piece).empty()) continue;
    const std::string decoded = DecodeEncodedWords(piece);
    // A bare address has no name: its entry gets an empty quoted name.
    const bool bare =
        decoded.find('<') == std::string::npos && decoded.find('(') == std::string::npos;
    std::string entry = (bare ? std::string("\"\"") : ExtractDisplayName(decoded, true)) + " " +
                        ExtractAddress(piece, true);
    if (!out.empty()) out += ", ";
    out += entry;
  }
  return out;
}

std::string AddressForDisplay(std::string_view entry) {
  std::string phrase, comment, addr;
  bool have_angle = false, quoted = false;
  const size_t n = entry.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = entry[i];
    if (c == '"') {
      quoted = true;
      for (++i; i < n && entry[i] != '"'; ++i) {
        if (entry[i] == '\\' && i + 1 < n) ++i;
        phrase += entry[i];
      }
    } else if (c == '(') {
      std::string text;
      int depth = 1;
      for (++i; i < n; ++i) {
        if (entry[i] == '\\' && i + 1 < n) {
          text += entry[++i];
          continue;
        }
        if (entry[i] == '(') ++depth;
        if (entry[i] == ')' && --depth == 0) break;
        text += entry[i];
      }
      if (comment.empty()) comment = Trim(text);
    } else if (c == '<' && !have_angle && entry.find('>', i) != std::string_view::npos) {
      const size_t gt = entry.find('>', i);
      addr = Trim(entry.substr(i + 1, gt - i - 1));
      have_angle = true;
      i = gt;
    } else {
      phrase += c;
    }
  }
  phrase = Trim(phrase);
  if (!have_angle && !quoted && phrase.find('@') != std::string::npos) {
    // A bare address, perhaps with its owner's name as a comment.
    addr = phrase;
    phrase = comment;
  } else if (!have_angle && phrase.empty()) {
    phrase = comment;
  }
  phrase = Trim(DecodeEncodedWords(phrase));
  if (phrase.empty() || SameTextAscii(phrase, addr)) return addr;
  if (addr.empty()) return phrase;
  return phrase + " <" + addr + ">";
}

std::string AddressListForDisplay(std::string_view list) {
  if (list.find_first_of("\"<(=") == std::string_view::npos) return Trim(list);
  std::string out;
  for (const std::string& piece : SplitAddressList(list)) {
    if (Trim(piece).empty()) continue;
    if (!out.empty()) out += ", ";
    out += AddressForDisplay(piece);
  }
  return out;
}

std::string Unquote(std::string_view s) {
  if (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  if (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  return std::string(s);
}

std::string RemoveChars(std::string_view s, char c) {
  std::string out;
  out.reserve(s.size());
  for (char x : s)
    if (x != c) out += x;
  return out;
}

std::string PadZeros(long long n, int width) {
  std::string s = std::to_string(n);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

std::string MakeMessageId(std::string_view host, platform::TDateTime now) {
  Reseed();
  const platform::DateParts d = platform::DecodeDateTime(now);
  return "<VEK." + PadZeros(d.year, 4) + "." + PadZeros(d.month, 2) + "." + PadZeros(d.day, 2) +
         "." + RandomLetters(8, 't') + "@" + std::string(host) + ">";
}

std::string MakeBoundary() {
  Reseed();
  return "--_VEK_bound_" + RandomLetters(12, 'y');
}

std::string GetTempName(platform::FileSystem& fs) {
  Reseed();
  const std::string dir = platform::TempFolder();
  for (;;) {
    std::string p = dir + "vek" + RandomLetters(10, 'z') + ".tmp";
    if (!fs.Exists(p)) return p;
  }
}

namespace {

struct MimeEntry {
  const char* ext;
  const char* type;
};

// Common extensions; the first entry of a type is its usual extension.
const MimeEntry kMimeTable[] = {
    {"txt", "text/plain"},
    {"text", "text/plain"},
    {"log", "text/plain"},
    {"ini", "text/plain"},
    {"html", "text/html"},
    {"htm", "text/html"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"xml", "text/xml"},
    {"rtf", "application/rtf"},
    {"ics", "text/calendar"},
    {"vcf", "text/vcard"},
    {"eml", "message/rfc822"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpe", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"bmp", "image/bmp"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"ico", "image/x-icon"},
    {"svg", "image/svg+xml"},
    {"webp", "image/webp"},
    {"pdf", "application/pdf"},
    {"ps", "application/postscript"},
    {"doc", "application/msword"},
    {"dot", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"zip", "application/zip"},
    {"gz", "application/gzip"},
    {"tgz", "application/gzip"},
    {"tar", "application/x-tar"},
    {"bz2", "application/x-bzip2"},
    {"xz", "application/x-xz"},
    {"7z", "application/x-7z-compressed"},
    {"rar", "application/vnd.rar"},
    {"json", "application/json"},
    {"js", "application/javascript"},
    {"exe", "application/x-msdownload"},
    {"bin", "application/octet-stream"},
    {"wav", "audio/wav"},
    {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},
    {"oga", "audio/ogg"},
    {"flac", "audio/flac"},
    {"m4a", "audio/mp4"},
    {"mid", "audio/midi"},
    {"midi", "audio/midi"},
    {"mp4", "video/mp4"},
    {"m4v", "video/mp4"},
    {"mpg", "video/mpeg"},
    {"mpeg", "video/mpeg"},
    {"avi", "video/x-msvideo"},
    {"mov", "video/quicktime"},
    {"webm", "video/webm"},
    {"mkv", "video/x-matroska"},
    {"wmv", "video/x-ms-wmv"},
};

}  // namespace

std::string GetMimeType(std::string_view file_name) {
  size_t dot = file_name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string ext = LowerAscii(file_name.substr(dot + 1));
    for (const MimeEntry& e : kMimeTable)
      if (ext == e.ext) return e.type;
  }
  return "application/octet-stream";
}

std::string ExtensionForMimeType(std::string_view mime_type) {
  const std::string t = LowerAscii(Trim(mime_type));
  if (t == "application/octet-stream") return "";
  for (const MimeEntry& e : kMimeTable)
    if (t == e.type) return std::string(".") + e.ext;
  return "";
}

std::string DecodeQuotedPrintable(std::string_view text, bool header_mode) {
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '=') {
      if (i + 1 < n && (text[i + 1] == '\r' || text[i + 1] == '\n')) {
        // Soft line break: "=" CR LF, or a lone CR or LF.
        ++i;
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        continue;
      }
      if (i + 2 >= n) break;  // "=" with fewer than two characters after it
      const int h = HexValue(text[i + 1]), l = HexValue(text[i + 2]);
      out += (h >= 0 && l >= 0) ? static_cast<char>(h * 16 + l) : '@';
      i += 2;
    } else if (c == '_' && header_mode) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

std::string NormaliseCharset(std::string_view cs) {
  std::string c = UpperAscii(Trim(Unquote(Trim(cs))));
  // RFC 2231 language suffix inside an encoded word: "UTF-8*EN".
  if (size_t star = c.find('*'); star != std::string::npos) c.resize(star);
  return c;
}

// One converter per charset, kept for the life of the thread.
struct IconvCache {
  std::map<std::string, iconv_t> by_name;
  ~IconvCache() { Clear(); }
  void Clear() {
    for (auto& [k, cd] : by_name)
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    by_name.clear();
  }
  iconv_t Get(const std::string& cs) {
    auto it = by_name.find(cs);
    if (it != by_name.end()) return it->second;
    // Names come from received mail: keep the cache small whatever it holds.
    if (by_name.size() >= 64) Clear();
    iconv_t cd = iconv_open("UTF-8", cs.c_str());
    by_name.emplace(cs, cd);
    return cd;
  }
};

// Charsets read without iconv (see ConvertToUtf8).
bool IsBuiltInCharset(const std::string& cs) {
  return cs.empty() || cs == "UTF-8" || cs == "UTF8" || cs == "US-ASCII" || cs == "ASCII" ||
         cs == "ISO-8859-1" || cs == "ISO8859-1" || cs == "LATIN1" || cs == "WINDOWS-1252" ||
         cs == "CP1252";
}

// The converter from a normalised charset name into UTF-8, or (iconv_t)-1
// when the name is not one that iconv knows.
iconv_t ConverterFor(const std::string& cs) {
  if (cs.size() > 64) return reinterpret_cast<iconv_t>(-1);  // no real charset has such a name
  static thread_local IconvCache cache;
  return cache.Get(cs);
}

// True when text in the charset can be converted: a named charset that is
// built in or that iconv knows.
bool IsKnownCharset(const std::string& cs) {
  if (cs.empty()) return false;
  return IsBuiltInCharset(cs) || ConverterFor(cs) != reinterpret_cast<iconv_t>(-1);
}

}  // namespace

std::string ConvertToUtf8(std::string_view bytes, std::string_view charset) {
  const std::string cs = NormaliseCharset(charset);
  if (IsBuiltInCharset(cs)) {
    // Plain ASCII needs no work. Latin-1 labels are read as Windows-1252, its
    // superset, as mail programs commonly mislabel one as the other; UTF-8
    // or ASCII labels with bytes that are not UTF-8 are read the same way.
    bool ascii = true;
    for (unsigned char c : bytes)
      if (c >= 0x80) {
        ascii = false;
        break;
      }
    if (ascii) return std::string(bytes);
    if ((cs == "UTF-8" || cs == "UTF8" || cs.empty() || cs == "US-ASCII" || cs == "ASCII") &&
        IsValidUtf8(bytes))
      return std::string(bytes);
    return Windows1252ToUtf8(bytes);
  }
  iconv_t cd = ConverterFor(cs);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);  // unknown: keep the bytes
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  out.resize(bytes.size() * 2 + 16);
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  size_t out_pos = 0;
  while (in_left > 0) {
    char* o = out.data() + out_pos;
    size_t o_left = out.size() - out_pos;
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out_pos = static_cast<size_t>(o - out.data());
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else if (errno == EILSEQ) {
      // An invalid sequence becomes U+FFFD; go on after its first byte.
      if (out.size() - out_pos < 3) out.resize(out.size() * 2);
      out.replace(out_pos, 3, "\xEF\xBF\xBD");
      out_pos += 3;
      ++in;
      --in_left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else {
      // Incomplete sequence at the end (EINVAL) or anything else.
      if (out.size() - out_pos < 3) out.resize(out.size() + 3);
      out.replace(out_pos, 3, "\xEF\xBF\xBD");
      out_pos += 3;
      break;
    }
  }
  // Flush any shift state.
  for (;;) {
    char* o = out.data() + out_pos;
    size_t o_left = out.size() - out_pos;
    size_t r = iconv(cd, nullptr, nullptr, &o, &o_left);
    out_pos = static_cast<size_t>(o - out.data());
    if (r != static_cast<size_t>(-1) || errno != E2BIG) break;
    out.resize(out.size() * 2);
  }
  out.resize(out_pos);
  return out;
}

std::string DecodeEncodedWords(std::string_view text) {
  std::string out;
  std::string pending;          // bytes of adjacent words in one charset
  std::string pending_charset;  // normalised
  bool have_pending = false;
  auto flush = [&]() {
    if (have_pending) out += ConvertToUtf8(pending, pending_charset);
    pending.clear();
    have_pending = false;
  };
  bool last_was_word = false;
  size_t i = 0;     // start of the text not yet written
  size_t from = 0;  // where the search for the next word starts
  const size_t n = text.size();
  while (from < n) {
    const size_t start = text.find("=?", from);
    if (start == std::string_view::npos) break;
    // "=?" charset "?" letter "?" encoded "?="
    const size_t q1 = text.find('?', start + 2);
    const bool shaped = q1 != std::string_view::npos && q1 + 2 < n && text[q1 + 2] == '?';
    // The "?" after the letter may itself begin the end ("=?cs?q??=" is empty).
    const size_t q2 = shaped ? text.find("?=", q1 + 2) : std::string_view::npos;
    if (q1 == std::string_view::npos || (shaped && q2 == std::string_view::npos)) break;
    if (!shaped) {
      from = start + 2;
      continue;
    }
    const std::string charset = NormaliseCharset(text.substr(start + 2, q1 - start - 2));
    const char letter = UpperAscii(text[q1 + 1]);
    if ((letter != 'Q' && letter != 'B') || !IsKnownCharset(charset)) {
      // A word that cannot be decoded is shown as written (RFC 2047).
      from = start + 2;
      continue;
    }
    std::string_view literal = text.substr(i, start - i);
    bool all_blank = true;
    for (char c : literal)
      if (!IsBlank(c) && c != '\r' && c != '\n') all_blank = false;
    if (!(last_was_word && all_blank)) {
      // Whitespace between two adjacent encoded words is dropped (RFC 2047).
      flush();
      out += ConvertToUtf8(literal, "");
    }
    std::string_view encoded = q2 > q1 + 2 ? text.substr(q1 + 3, q2 - q1 - 3) : std::string_view();
    i = from = q2 + 2;
    std::string bytes =
        letter == 'Q' ? DecodeQuotedPrintable(encoded, true) : DecodeBase64(encoded);
    if (!have_pending || pending_charset != charset) {
      flush();
      pending_charset = charset;
      have_pending = true;
    }
    pending += bytes;
    last_was_word = true;
  }
  // The rest is plain text.
  flush();
  out += ConvertToUtf8(text.substr(i), "");
  return out;
}

}  // namespace rp
