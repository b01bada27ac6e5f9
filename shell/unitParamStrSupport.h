// The command line of the desktop program, and the new-message request it
// (or a second instance) makes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rp {

// A request to open a new message window, filled by the command line, the
// hand-over from a second instance, the contact pane and the address book.
struct CustomDataRecord {
  std::string Subject;
  std::string MailTo;
  std::string SignatureName;
  std::string AccountName;
  std::string AttachFile;
  int FocusField = 0;  // 0 To, 1 CC, 2 BCC, 3 Subject, 4 the message text
  bool QuoteSelected = false;
  // Empty unless a producer sets them: CC ("Reply all", mail links), BCC
  // put before the default BCC, and text put at the top of the body (mail
  // links).
  std::string MailCC;
  std::string MailBCC;
  std::string Body;
};

struct cCommandLine {
  std::optional<std::string> HomeFolder;           // "-ForceHomeDir", with a trailing "/"
  std::optional<CustomDataRecord> PendingRequest;  // the last request made
};

// Walks the arguments (without the program name). Options match in any
// letter case: "-ForceHomeDir DIR", "-NewMail LINK"; any other argument is a
// file to attach to a new message. An option without its value at the end
// is ignored.
cCommandLine ParseCommandLine(const std::vector<std::string>& args);

// Reads a mail link into a request: drops the first seven characters (the
// "mailto:"), then splits at "?subject=" (any case) into MailTo and Subject.
CustomDataRecord ParseMailtoLink(const std::string& link);

}  // namespace rp
