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
  // The mail link the request was read from, empty otherwise; handed over
  // to a running instance, which reads it again.
  std::string MailLink;
};

struct cCommandLine {
  std::optional<std::string> HomeFolder;           // "-ForceHomeDir", with a trailing "/"
  std::optional<CustomDataRecord> PendingRequest;  // the last request made
};

// Walks the arguments (without the program name). Options match in any
// letter case: "-ForceHomeDir DIR", "-NewMail LINK"; any other argument is a
// file to attach to a new message, made absolute against start_folder (the
// folder the program was started in) so that a running instance it is
// handed to finds it. An option without its value at the end is ignored; a
// "-NewMail" value that is not a mail link makes no request.
cCommandLine ParseCommandLine(const std::vector<std::string>& args,
                              const std::string& start_folder = {});

// Reads a mail link (RFC 6068) into a request: "mailto:" in any letter
// case, else nothing. The recipients before "?" and the "to" fields make
// MailTo (joined with ", "); "subject", "cc", "bcc" and "body" fill Subject,
// MailCC, MailBCC and Body; other fields are ignored (a link never attaches
// a file). Percent-escapes are decoded as UTF-8 (invalid bytes are read as
// Windows-1252); control characters in recipients and the subject become
// blanks, the body keeps its line breaks. FocusField is 4 (the
// text) when the link has a subject field, else 3 (the subject). MailLink
// keeps the link.
std::optional<CustomDataRecord> ParseMailtoLink(const std::string& link);

}  // namespace rp
