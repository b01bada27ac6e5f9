#include "shell/unitParamStrSupport.h"

#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace rp {

CustomDataRecord ParseMailtoLink(const std::string& link) {
  CustomDataRecord r;
  std::string rest = link.size() > 7 ? link.substr(7) : "";
  size_t q = FindTextAscii(rest, "?subject=");
  if (q != std::string::npos) {
    r.MailTo = rest.substr(0, q);
    r.Subject = rest.substr(q + 9);
    r.FocusField = 4;
  } else {
    r.MailTo = rest;
    r.FocusField = 3;
  }
  return r;
}

cCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  cCommandLine cl;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string lower = LowerAscii(args[i]);
    if (lower == "-forcehomedir") {
      if (i + 1 >= args.size()) break;
      cl.HomeFolder = platform::WithTrailingSlash(args[++i]);
    } else if (lower == "-newmail") {
      if (i + 1 >= args.size()) break;
      cl.PendingRequest = ParseMailtoLink(args[++i]);
    } else {
      // The file keeps its letter case: on this file system case matters,
      // and the lowered name would not be found.
      CustomDataRecord r;
      r.AttachFile = args[i];
      cl.PendingRequest = r;
    }
  }
  return cl;
}

}  // namespace rp
