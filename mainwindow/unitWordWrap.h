// Manual word wrapping of a message body ("Manually add wordwrapping").
#pragma once

#include <string>
#include <vector>

namespace rp {

inline constexpr size_t kWordWrapColumn = 76;

// Joins body with CR LF after each line and cuts the text again: an empty
// line inside the first 76 characters ends a line there; otherwise a line
// ends just before the first blank at or after the 76th character (the
// blank is dropped), or runs to the end of the text when no blank follows.
// After a cut at a blank the loop stops once fewer than 76 characters
// remain; what remains (possibly empty) is the last line. A line keeps any
// CR or LF that lay inside it.
std::vector<std::string> ManualWordWrap(const std::vector<std::string>& body);

}  // namespace rp
