// What the main window does with a message's attachment files beyond
// listing them: finding the file that holds a message's HTML version,
// reading it as text, and the names used when attachments are saved
// elsewhere.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "store/unitCRV3Message.h"

namespace rp {

// The attachment file that holds the HTML version of a message whose body
// is plain text, or empty for none. A message that came as text and HTML
// alternatives keeps the text as its body and the HTML part as an
// attachment named after the subject with the extension ".html". So the
// HTML version is the first ".html" or ".htm" attachment of a message whose
// content type is multipart/alternative or multipart/related; in any other
// message (multipart/mixed above all, where an HTML file may be a real
// attachment) only one whose name starts with the name made from the
// subject. An HTML body has no other version.
std::string HtmlVersionPath(const cDA3Message& msg);

// The text of an HTML file as UTF-8: converted from the charset its
// "charset=" declaration names (a meta tag near its start), else taken as
// UTF-8 when valid and Windows-1252 otherwise. Split into lines for the
// view.
std::vector<std::string> HtmlLinesFromBytes(const std::string& bytes);

// The file name of an attachment path (the text after the last "/").
std::string AttachmentFileName(const std::string& path);

// Where "Save all attachments..." puts each file in folder: the file's own
// name, or, when that name is taken (by a file there or an earlier one of
// the same batch), the name with " (2)", " (3)" ... before its extension.
// exists answers whether a path is taken on disk.
std::vector<std::string> SaveAllTargets(const std::vector<std::string>& paths,
                                        const std::string& folder,
                                        const std::function<bool(const std::string&)>& exists);

}  // namespace rp
