// The introduction line put above a quoted message ("On <date>, <name>
// wrote:"), built from the user's reply format.
#pragma once

#include <string>

namespace rp {

// With an empty format: "Original message from: " and the sender name.
// Otherwise the format with "$FROM" replaced by the sender name, "$DATE" by
// the date text and "$NL" by CR LF (case-sensitive). The three keywords are
// replaced in one left-to-right pass over the format, so text a
// replacement brings in (a sender name holding "$DATE") is never searched
// again.
std::string MakeReplyLine(const std::string& format, const std::string& sender_name,
                          const std::string& date_text);

}  // namespace rp
