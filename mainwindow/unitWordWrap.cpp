#include "mainwindow/unitWordWrap.h"

namespace rp {

std::vector<std::string> ManualWordWrap(const std::vector<std::string>& body) {
  std::string text;
  for (const std::string& line : body) {
    text += line;
    text += "\r\n";
  }
  std::vector<std::string> out;
  size_t pos = 0;  // start of the remaining text
  while (pos < text.size()) {
    const size_t window_end = std::min(text.size(), pos + kWordWrapColumn);
    // An LF directly followed by a CR inside the first 76 characters is the
    // inside of an empty line: the line ends before that LF.
    size_t empty_at = std::string::npos;
    for (size_t i = pos; i + 1 < window_end; ++i) {
      if (text[i] == '\n' && text[i + 1] == '\r') {
        empty_at = i;
        break;
      }
    }
    if (empty_at != std::string::npos) {
      out.push_back(text.substr(pos, empty_at - pos));
      pos = empty_at + 2;
      continue;
    }
    // The first blank at or after the 76th character (position 75 of the
    // remaining text).
    const size_t blank = text.find(' ', pos + kWordWrapColumn - 1);
    if (blank == std::string::npos) {
      out.push_back(text.substr(pos));
      pos = text.size();
      break;
    }
    out.push_back(text.substr(pos, blank - pos));
    pos = blank + 1;
    if (text.size() - pos < kWordWrapColumn) break;
  }
  out.push_back(text.substr(pos));
  return out;
}

}  // namespace rp
