// The demo's sample mail: about two hundred messages over two years that
// show what the program handles — plain and HTML mail (some with a remote
// image the message view must not load), multipart/alternative, attachments
// of several types and sizes (PDF, PNG, iCalendar, zip), subjects and senders
// in several character sets, a long thread of replies, a forwarded message,
// mailing-list messages that an incoming rule files into a folder of their
// own, and one bounce.
//
// Everything is made here from a fixed seed, so the set is the same on
// every run and on every machine: no third-party sample files.
#pragma once

#include <string>
#include <vector>

namespace rp {

struct cDemoMessage {
  std::string name;   // a file name for it, "NNNN.eml", in date order
  std::string bytes;  // the whole message, CR LF line ends
};

// The text the subject of every mailing-list message holds; the demo's
// incoming rule files the messages whose subject contains it.
inline constexpr const char* kDemoListTag = "[raven-users]";

// The sample set, addressed to to_name <to_address>, oldest first.
std::vector<cDemoMessage> DemoSampleMessages(const std::string& to_name,
                                             const std::string& to_address);

}  // namespace rp
