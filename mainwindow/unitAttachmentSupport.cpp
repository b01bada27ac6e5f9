/*
 * Works on a stored message's attachment files. It finds the attachment that is an HTML version of
 * a plain-text message, decodes HTML bytes into lines using the charset declared near their start,
 * and picks free target paths when every attachment is saved into one folder.
 */
#include "mainwindow/unitAttachmentSupport.h"

#include <set>

#include "mime/VekMIME.h"
#include "platform/Text.h"

namespace rp {

namespace {

bool HasHtmlExtension(const std::string& path) {
  const std::string lower = LowerAscii(path);
  return EndsWith(lower, ".html") || EndsWith(lower, ".htm");
}

// The name the parser gives a nameless HTML part: the subject without its
// extension and without the characters a file name cannot hold.
std::string SubjectStem(const std::string& subject) {
  std::string s = subject;
  const size_t dot = s.rfind('.');
  // The extension is cut only when no path separator follows the last dot. "Report v1.2" becomes
  // "Report v1".
  if (dot != std::string::npos && s.find_first_of("\\:/", dot) == std::string::npos) s.resize(dot);
  std::string out;
  for (unsigned char c : s) {
    if (c < 32 || c == 127) continue;
    if (std::string("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string::npos) continue;
    out += static_cast<char>(c);
  }
  // A subject of only dots and spaces, or one whose characters were all dropped, falls back to
  // "attachment".
  if (out.find_first_not_of(". ") == std::string::npos) out.clear();
  return out.empty() ? "attachment" : out;
}

}  // namespace

std::string AttachmentFileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string HtmlVersionPath(const cDA3Message& msg) {
  // Only a plain-text message with attachments can have an HTML version. In a
  // multipart/alternative or related message the first .htm or .html attachment is taken.
  // Otherwise its file name must start with the subject stem, so subject "Notes.txt" matches
  // "Notes.html".
  if (msg.IsHTML || !msg.HasAttachments) return "";
  const std::string type = LowerAscii(Trim(msg.ContentType));
  const bool alternative =
      StartsWith(type, "multipart/alternative") || StartsWith(type, "multipart/related");
  const std::string stem = SubjectStem(msg.Subject);
  for (const std::string& path : msg.Attachments) {
    if (path.empty() || !HasHtmlExtension(path)) continue;
    if (alternative || StartsWith(AttachmentFileName(path), stem)) return path;
  }
  return "";
}

std::vector<std::string> HtmlLinesFromBytes(const std::string& bytes) {
  // The declaration sits in the head: look at the first few kilobytes only.
  const std::string head = LowerAscii(bytes.substr(0, 4096));
  std::string charset;
  const size_t at = head.find("charset=");
  if (at != std::string::npos) {
    // Quotes and spaces after "charset=" are skipped. For charset="utf-8"> the value read is
    // "utf-8".
    size_t i = at + 8;
    while (i < head.size() && (head[i] == '"' || head[i] == '\'' || head[i] == ' ')) ++i;
    const size_t end = head.find_first_of("\"'; >/\t\r\n", i);
    charset = head.substr(i, end == std::string::npos ? std::string::npos : end - i);
  }
  const std::string text = ConvertToUtf8(bytes, charset);
  std::vector<std::string> lines;
  size_t start = 0;
  // The "<=" keeps a last empty line: "a\n" gives "a" and "", and empty text gives one empty line.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = nl + 1;
  }
  return lines;
}

std::vector<std::string> SaveAllTargets(const std::vector<std::string>& paths,
                                        const std::string& folder,
                                        const std::function<bool(const std::string&)>& exists) {
  std::string dir = folder;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  std::set<std::string> taken;
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const std::string& p : paths) {
    const std::string name = AttachmentFileName(p);
    const size_t dot = name.rfind('.');
    // A leading dot is not an extension, so ".profile" gets its suffix at the end: ".profile (2)".
    const bool has_ext = dot != std::string::npos && dot > 0;
    const std::string base = has_ext ? name.substr(0, dot) : name;
    const std::string ext = has_ext ? name.substr(dot) : "";
    std::string target = dir + name;
    // taken catches duplicates within this batch that do not exist on disk yet. A second "a.txt"
    // becomes "a (2).txt", and a third becomes "a (3).txt".
    for (int n = 2; taken.count(target) || exists(target); ++n)
      target = dir + base + " (" + std::to_string(n) + ")" + ext;
    taken.insert(target);
    out.push_back(target);
  }
  return out;
}

}  // namespace rp
