/*
 * Splits each body line at blanks into pieces, then appends the remainder, which may be empty.
 */
#include "mainwindow/unitWordWrap.h"

namespace rp {

std::vector<std::string> ManualWordWrap(const std::vector<std::string>& body) {
  std::vector<std::string> out;
  out.reserve(body.size());
  for (const std::string& line : body) {
    size_t pos = 0;
    while (line.size() - pos >= kWordWrapColumn) {
      // The search starts at the 76th character of the text not yet cut. A line of 80 characters
      // with a blank at index 77 gives pieces of 77 and 2 characters.
      const size_t blank = line.find(' ', pos + kWordWrapColumn - 1);
      if (blank == std::string::npos) break;
      out.push_back(line.substr(pos, blank - pos));
      pos = blank + 1;
    }
    out.push_back(line.substr(pos));
  }
  return out;
}

}  // namespace rp
