// Byte-string helpers shared by every layer.
//
// Text in this program is bytes (std::string), normally UTF-8. Case folding
// touches only the ASCII letters A-Z/a-z, never the locale: comparisons must
// give the same answer on every machine and under every language setting.
// The one exception is cTextCollator, which only orders names for display.
#pragma once

#include <locale.h>

#include <string>
#include <string_view>
#include <vector>

namespace rp {

char LowerAscii(char c);
char UpperAscii(char c);
std::string LowerAscii(std::string_view s);
std::string UpperAscii(std::string_view s);
// <0, 0, >0 like strcmp, on bytes with A-Z folded to a-z.
int CompareTextAscii(std::string_view a, std::string_view b);
bool SameTextAscii(std::string_view a, std::string_view b);
// Position of needle in haystack ignoring ASCII case, or npos.
size_t FindTextAscii(std::string_view haystack, std::string_view needle, size_t from = 0);

// Ordering of names shown to the user (group lists): UTF-8 compared without
// regard to case, in the user's language. Both sides are case folded (ASCII,
// Latin-1, Latin Extended-A, Greek and Cyrillic) and collated under the
// named locale. A C/POSIX locale, one that is not installed or one that is
// not UTF-8 collates by code point, which would put "Émile" after "Zoe"; then
// a built-in order is used instead that takes accented Latin letters as their
// base letter first ("é" as "e", "ß" as "ss") and the accent second. Texts
// that tie are ordered by their bytes, so only equal texts compare equal.
class cTextCollator {
 public:
  explicit cTextCollator(const std::string& locale_name);
  ~cTextCollator();
  cTextCollator(const cTextCollator&) = delete;
  cTextCollator& operator=(const cTextCollator&) = delete;

  // <0, 0, >0 like strcmp.
  int Compare(std::string_view a, std::string_view b) const;
  // False when the built-in order stands in for the locale's.
  bool UsesLocale() const { return loc_ != locale_t{}; }

  // The collation the user asked for through LC_ALL, LC_COLLATE or LANG,
  // read once.
  static const cTextCollator& User();

 private:
  locale_t loc_{};
};
// cTextCollator::User().Compare(a, b).
int CompareTextUser(std::string_view a, std::string_view b);
// The case folding the collator uses, as UTF-8; bytes that are not UTF-8
// are kept as they are.
std::string FoldCaseUtf8(std::string_view s);

bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);

// Strips blanks and control characters (bytes <= 32) at both ends.
std::string Trim(std::string_view s);

// The first CR or LF in [p, end), or end. Lines are short: one pass over
// 8-byte words beats a library search for each of the two bytes.
const char* FindLineEnd(const char* p, const char* end);

// Splits text into lines at CR LF, lone CR or lone LF. A final line end does
// not start another (empty) line; "a\r\n\r\n" gives {"a", ""}.
std::vector<std::string> SplitLines(std::string_view text);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view s);
// Reads bytes as Windows-1252 and returns UTF-8.
std::string Windows1252ToUtf8(std::string_view s);
// The bytes when they are valid UTF-8, else their Windows-1252 reading.
std::string ToDisplayUtf8(std::string_view s);

// Whole decimal integer with an optional sign, or "0x"/"0X" (longer than two
// characters) or "$" followed by hexadecimal digits. Returns false for
// anything else (blanks included) or when it does not fit a 32-bit int.
bool ParseInteger(std::string_view s, int* out);

}  // namespace rp
