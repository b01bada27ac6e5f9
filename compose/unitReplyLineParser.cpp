/*
 * Builds the line placed above a quoted message by copying the format character by character and
 * swapping in the sender, the date or CR LF wherever a keyword starts; an empty format gives a
 * fixed fallback.
 */
#include "compose/unitReplyLineParser.h"

#include <string_view>

namespace rp {

std::string MakeReplyLine(const std::string& format, const std::string& sender_name,
                          const std::string& date_text) {
  if (format.empty()) return "Original message from: " + sender_name;
  struct Keyword {
    std::string_view name;
    const std::string* value;
  };
  static const std::string kLineEnd = "\r\n";
  const Keyword keywords[] = {{"$FROM", &sender_name}, {"$DATE", &date_text}, {"$NL", &kLineEnd}};
  std::string out;
  out.reserve(format.size() + sender_name.size() + date_text.size());
  const std::string_view f(format);
  size_t i = 0;
  while (i < f.size()) {
    bool replaced = false;
    // Only a "$" can start a keyword. A "$" followed by anything else is copied as it is, so "On
    // $DATE, $FROM wrote:$NL" with date "Mon" and name "Ann" gives "On Mon, Ann wrote:\r\n", while
    // "$X" stays "$X".
    if (f[i] == '$') {
      for (const Keyword& k : keywords) {
        if (f.substr(i, k.name.size()) == k.name) {
          out += *k.value;
          i += k.name.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += f[i++];
  }
  return out;
}

}  // namespace rp
