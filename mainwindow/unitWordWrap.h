// Manual word wrapping of a message body ("Manually add wordwrapping").
#pragma once

#include <string>
#include <vector>

namespace rp {

inline constexpr size_t kWordWrapColumn = 76;

// Cuts every body line of 76 characters or more just before the first blank
// at or after its 76th character (the blank is dropped), again and again
// until fewer than 76 characters remain; a long line without such a blank
// stays whole. Shorter lines, empty ones included, are kept as they are, so
// wrapping twice gives the same lines as wrapping once and nothing is added.
std::vector<std::string> ManualWordWrap(const std::vector<std::string>& body);

}  // namespace rp
