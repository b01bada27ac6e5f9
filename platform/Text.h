// Byte-string helpers shared by every layer.
//
// Text in this program is bytes (std::string), normally UTF-8. Case folding
// touches only the ASCII letters A-Z/a-z, never the locale: comparisons must
// give the same answer on every machine and under every language setting.
#pragma once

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
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);

// Strips blanks and control characters (bytes <= 32) at both ends.
std::string Trim(std::string_view s);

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
