/*
 * Text helpers for case-insensitive ASCII comparison and search, UTF-8 decoding and case folding,
 * locale-aware ordering, line splitting, UTF-8 checking with a Windows-1252 fallback, and integer
 * parsing. cTextCollator folds the case of both texts before asking the user's UTF-8 locale
 * through strcoll_l. When there is no such locale, or strcoll_l finds the texts equal, it falls
 * back to CompareBuiltIn. CompareBuiltIn orders by base letters, then by folded letters, then by
 * raw bytes, so two different texts never compare equal. User() builds one collator from the
 * environment on its first call and keeps it for the rest of the process.
 */
#include "platform/Text.h"

#include <langinfo.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace rp {

char LowerAscii(char c) {
  // Only ASCII letters change; bytes of 0x80 and above pass through untouched, so UTF-8 sequences
  // survive.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = LowerAscii(c);
  return r;
}

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = UpperAscii(c);
  return r;
}

// Bytes are compared as unsigned after lower-casing, and a proper prefix sorts first: "ab" against
// "ABC" returns -1.
int CompareTextAscii(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(LowerAscii(a[i]));
    auto y = static_cast<unsigned char>(LowerAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  // The length test settles unequal lengths without scanning.
  return a.size() == b.size() && CompareTextAscii(a, b) == 0;
}

size_t FindTextAscii(std::string_view h, std::string_view n, size_t from) {
  // An empty needle matches at from while from is inside or at the end of h: ("abc", "", 3) gives
  // 3, and from 4 gives npos.
  if (n.empty()) return from <= h.size() ? from : std::string::npos;
  if (h.size() < n.size()) return std::string::npos;
  for (size_t i = from; i + n.size() <= h.size(); ++i) {
    size_t j = 0;
    while (j < n.size() && LowerAscii(h[i + j]) == LowerAscii(n[j])) ++j;
    if (j == n.size()) return i;
  }
  return std::string::npos;
}

namespace {

// A code point read from UTF-8; a byte that does not start a well-formed
// sequence reads as itself above the Unicode range, so it sorts last and
// stays distinct.
struct Decoded {
  char32_t cp;
  size_t len;
};

Decoded DecodeUtf8At(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // An invalid byte reads as 0x110000 plus the byte, with length 1, so callers step one byte and
  // resync. For example "\xC3\xA9" gives 0xE9 with length 2, while a lone "\xC3" at the end gives
  // 0x1100C3.
  const Decoded bad{0x110000u + b0, 1};
  if (b0 < 0x80) return {b0, 1};
  size_t len = 0;
  char32_t cp = 0;
  // Lead bytes 0xC0, 0xC1 and 0xF5 to 0xFF never start a sequence here.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return bad;
  }
  if (i + len > s.size()) return bad;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return bad;
    cp = (cp << 6) | (b & 0x3F);
  }
  // kMin holds, for each length, the smallest code point that needs it, so overlong forms fail: E0
  // 80 80 decodes to 0, which is below 0x800.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return bad;
  return {cp, len};
}

void AppendUtf8(std::string& out, char32_t c) {
  // The range picks the length: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Simple lower-case mapping of the scripts group names are written in.
char32_t FoldCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0xC0) return c;
  // Latin-1 capitals 0xC0 to 0xDE move up by 32, except 0xD7, which has no pair.
  if (c <= 0xDE) return c == 0xD7 ? c : c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130) return 'i';  // capital I with dot
    if (c == 0x178) return 0xFF;
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;  // no capital pair
    // In Latin Extended-A, capitals sit on even code points except in 0x139 to 0x148 and 0x179 to
    // 0x17E, where they are odd. So 0x100 gives 0x101, 0x139 gives 0x13A, and 0x13A stays.
    const bool odd_capital = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    return (c % 2 == (odd_capital ? 1u : 0u)) ? c + 1 : c;
  }
  // 0x3A2 is skipped because it has no letter.
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic
  // 0x400 to 0x40F map to 0x450 to 0x45F.
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

// Base letters of the folded accented Latin letters; a few letters stand
// for two.
struct BaseRange {
  char32_t first, last;
  const char* base;
};
// Ranges cover both cases, but only folded values reach the lookup. "É" folds to 0xE9, which lies
// in E8 to EB and so keys as "e"; "ß" becomes "ss", so "Straße" keys as "strasse".
constexpr BaseRange kBaseLetters[] = {
    {0xDF, 0xDF, "ss"},  {0xE0, 0xE5, "a"},    {0xE6, 0xE6, "ae"},  {0xE7, 0xE7, "c"},
    {0xE8, 0xEB, "e"},   {0xEC, 0xEF, "i"},    {0xF0, 0xF0, "d"},   {0xF1, 0xF1, "n"},
    {0xF2, 0xF6, "o"},   {0xF8, 0xF8, "o"},    {0xF9, 0xFC, "u"},   {0xFD, 0xFD, "y"},
    {0xFE, 0xFE, "th"},  {0xFF, 0xFF, "y"},    {0x100, 0x105, "a"}, {0x106, 0x10D, "c"},
    {0x10E, 0x111, "d"}, {0x112, 0x11B, "e"},  {0x11C, 0x123, "g"}, {0x124, 0x127, "h"},
    {0x128, 0x131, "i"}, {0x132, 0x133, "ij"}, {0x134, 0x135, "j"}, {0x136, 0x138, "k"},
    {0x139, 0x142, "l"}, {0x143, 0x14B, "n"},  {0x14C, 0x151, "o"}, {0x152, 0x153, "oe"},
    {0x154, 0x159, "r"}, {0x15A, 0x161, "s"},  {0x162, 0x167, "t"}, {0x168, 0x173, "u"},
    {0x174, 0x175, "w"}, {0x176, 0x178, "y"},  {0x179, 0x17E, "z"}, {0x17F, 0x17F, "s"},
};

// The folded code points of s; with base, accented letters as their base.
std::u32string CollationKey(std::string_view s, bool base) {
  std::u32string key;
  for (size_t i = 0; i < s.size();) {
    const Decoded d = DecodeUtf8At(s, i);
    i += d.len;
    const char32_t c = FoldCase(d.cp);
    const char* letters = nullptr;
    // Code points outside 0xDF to 0x17F, including the above-range values of invalid bytes, go
    // into the key folded but not reduced.
    if (base && c >= 0xDF && c <= 0x17F)
      for (const BaseRange& r : kBaseLetters)
        if (c >= r.first && c <= r.last) letters = r.base;
    if (letters) {
      for (const char* p = letters; *p; ++p) key += static_cast<char32_t>(*p);
    } else {
      key += c;
    }
  }
  return key;
}

int Sign(int v) {
  // Maps any magnitude from compare or strcoll_l onto -1, 0 or 1.
  return (v > 0) - (v < 0);
}

// The built-in order: base letters, then accents, then the bytes.
int CompareBuiltIn(std::string_view a, std::string_view b) {
  // "resume" and "résumé" tie on base letters; the second pass puts 'e' (0x65) before 0xE9.
  // "Resume" and "resume" tie twice, and the bytes then put 'R' first.
  if (int c = CollationKey(a, true).compare(CollationKey(b, true)); c != 0) return Sign(c);
  if (int c = CollationKey(a, false).compare(CollationKey(b, false)); c != 0) return Sign(c);
  return Sign(a.compare(b));
}

bool IsPlainCLocale(const std::string& name) {
  // These names, "C.UTF-8" among them, leave the collator without a locale, so only the built-in
  // order is used.
  return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

}  // namespace

std::string FoldCaseUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const Decoded d = DecodeUtf8At(s, i);
    // Invalid bytes are copied as they are. Folding can change the byte length (0x130 becomes
    // 'i'), so the reserve is only a hint.
    if (d.cp > 0x10FFFF)
      out += s[i];
    else
      AppendUtf8(out, FoldCase(d.cp));
    i += d.len;
  }
  return out;
}

cTextCollator::cTextCollator(const std::string& locale_name) {
  // For a plain C name, a name newlocale rejects, or a codeset other than UTF-8, loc_ is not set
  // and Compare uses the built-in order alone.
  if (IsPlainCLocale(locale_name)) return;
  locale_t loc = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, locale_name.c_str(), locale_t{});
  if (loc == locale_t{}) return;
  // The texts are UTF-8: a locale of another character set would collate
  // their bytes as something else.
  const char* codeset = nl_langinfo_l(CODESET, loc);
  if (!codeset || std::strcmp(codeset, "UTF-8") != 0) {
    freelocale(loc);
    return;
  }
  loc_ = loc;
}

cTextCollator::~cTextCollator() {
  if (loc_ != locale_t{}) freelocale(loc_);
}

int cTextCollator::Compare(std::string_view a, std::string_view b) const {
  if (loc_ != locale_t{}) {
    // Folding first keeps case from deciding the locale order; a tie, including one of case alone,
    // falls to CompareBuiltIn.
    const std::string fa = FoldCaseUtf8(a), fb = FoldCaseUtf8(b);
    if (int c = strcoll_l(fa.c_str(), fb.c_str(), loc_); c != 0) return Sign(c);
  }
  return CompareBuiltIn(a, b);
}

const cTextCollator& cTextCollator::User() {
  // Initialized once, on the first call; the first non-empty of LC_ALL, LC_COLLATE and LANG wins,
  // and later changes to the environment have no effect.
  static const cTextCollator user([] {
    for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"})
      if (const char* v = std::getenv(var); v && *v) return std::string(v);
    return std::string();
  }());
  return user;
}

int CompareTextUser(std::string_view a, std::string_view b) {
  return cTextCollator::User().Compare(a, b);
}

bool StartsWith(std::string_view s, std::string_view p) {
  // substr clamps, so a prefix longer than s simply fails the comparison.
  return s.substr(0, p.size()) == p;
}
bool EndsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(b, e - b));
}

// countr_zero on the loaded word must find the byte at the lowest address, which holds only for
// little-endian loads.
static_assert(std::endian::native == std::endian::little, "FindLineEnd reads words little-endian");

// Returns the first '\r' or '\n' in [p, end), or end when there is none.
const char* FindLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  // Sixteen bytes at a time where the processor has the instructions for
  // it (every x86-64 does).
  const __m128i cr16 = _mm_set1_epi8('\r'), lf16 = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hit =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr16), _mm_cmpeq_epi8(v, lf16)));
    // Bit i of the mask stands for byte i, so the lowest set bit gives the offset.
    if (hit) return p + std::countr_zero(static_cast<unsigned>(hit));
    p += 16;
  }
#endif
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  while (end - p >= 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    // XOR turns matching bytes into zero: with '\n' at byte 3, hit has its lowest bit at 31, and
    // 31 / 8 gives 3.
    const uint64_t lf = v ^ (kOnes * '\n'), cr = v ^ (kOnes * '\r');
    // A byte's high bit is set where the byte is 0, and the lowest one set
    // is exact (higher ones may be false).
    const uint64_t hit = (((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHigh;
    if (hit) return p + std::countr_zero(hit) / 8;
    p += 8;
  }
  while (p < end && *p != '\n' && *p != '\r') ++p;
  return p;
}

// CRLF, CR and LF each end a line, and CRLF counts once. Empty text gives no lines; "a\r\nb\n"
// gives {"a", "b"}, and "a\n\nb" gives {"a", "", "b"}.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* eol = FindLineEnd(p, end);
    lines.emplace_back(p, static_cast<size_t>(eol - p));
    if (eol == end) break;  // a last line without its line end
    p = eol + 1;
    if (*eol == '\r' && p < end && *p == '\n') ++p;
  }
  return lines;
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len;
    uint32_t cp;
    // Masks admit 0xC0, 0xC1 and 0xF5 to 0xF7, but the overlong and range checks below reject
    // them: F5 yields 0x140000.
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (int k = 1; k < len; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

namespace {

// Code points of Windows-1252 bytes 0x80-0x9F; undefined ones map to the
// C1 control of the same value, as most decoders do.
const uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

std::string Windows1252ToUtf8(std::string_view s) {
  std::string out;
  // Bytes 0xA0 to 0xFF equal their code points; 0x80 to 0x9F go through the table.
  out.reserve(s.size() + s.size() / 4);
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out += ch;
    else if (c < 0xA0)
      AppendUtf8(out, kCp1252High[c - 0x80]);
    else
      AppendUtf8(out, c);
  }
  return out;
}

std::string ToDisplayUtf8(std::string_view s) {
  // Text that is not valid UTF-8 is taken to be Windows-1252.
  return IsValidUtf8(s) ? std::string(s) : Windows1252ToUtf8(s);
}

bool ParseInteger(std::string_view s, int* out) {
  // "$" or "0x" selects hexadecimal and a sign only decimal; "$", "-" and "+" alone fail. "0x"
  // alone fails as decimal, since the 'x' is no digit.
  if (s.empty()) return false;
  int base = 10;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '$') {
    base = 16;
    i = 1;
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    i = 2;
  } else if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * base + d;
    // Stopping above 32 bits keeps the 64-bit accumulator from overflowing.
    if (v > 0xFFFFFFFFLL) return false;
  }
  if (base == 16) {
    // Hexadecimal values name the 32 bits directly ($FFFFFFFF is -1).
    *out = static_cast<int>(static_cast<uint32_t>(v));
    return true;
  }
  if (neg) v = -v;
  // "-2147483648" passes and "2147483648" fails.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace rp
