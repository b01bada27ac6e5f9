#include "shell/unitParamStrSupport.h"

#include <filesystem>

#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace rp {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
// The bytes are read as UTF-8, or as Windows-1252 when they are not valid
// UTF-8 (links written by older programs).
std::string PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = HexValue(s[i + 1]);
      const int lo = HexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return IsValidUtf8(out) ? out : Windows1252ToUtf8(out);
}

// Control characters (an encoded CR LF, a tab, NUL) would split or hide a
// header line: they become blanks.
std::string BlankControls(std::string s) {
  for (char& c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = ' ';
  }
  return s;
}

void AppendList(std::string& list, const std::string& more) {
  const std::string t = Trim(more);
  if (t.empty()) return;
  if (!list.empty()) list += ", ";
  list += t;
}

}  // namespace

std::optional<CustomDataRecord> ParseMailtoLink(const std::string& link) {
  constexpr std::string_view kScheme = "mailto:";
  if (link.size() < kScheme.size() || !SameTextAscii(link.substr(0, kScheme.size()), kScheme)) {
    return std::nullopt;
  }
  CustomDataRecord r;
  r.MailLink = link;
  std::string_view rest(link);
  rest.remove_prefix(kScheme.size());
  // A fragment is not part of the link's data.
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  const size_t q = rest.find('?');
  AppendList(r.MailTo, BlankControls(PercentDecode(rest.substr(0, q))));
  bool has_subject = false;
  if (q != std::string_view::npos) {
    std::string_view fields = rest.substr(q + 1);
    while (!fields.empty()) {
      const size_t amp = fields.find('&');
      const std::string_view field = fields.substr(0, amp);
      fields = amp == std::string_view::npos ? std::string_view() : fields.substr(amp + 1);
      const size_t eq = field.find('=');
      if (eq == std::string_view::npos) continue;
      const std::string name = LowerAscii(PercentDecode(field.substr(0, eq)));
      const std::string value = PercentDecode(field.substr(eq + 1));
      if (name == "to") {
        AppendList(r.MailTo, BlankControls(value));
      } else if (name == "cc") {
        AppendList(r.MailCC, BlankControls(value));
      } else if (name == "bcc") {
        AppendList(r.MailBCC, BlankControls(value));
      } else if (name == "subject") {
        r.Subject = BlankControls(value);
        has_subject = true;
      } else if (name == "body") {
        r.Body = value;
      }
      // Any other field (among them "attach") is ignored: a link from a web
      // page must not pick files off this computer.
    }
  }
  r.FocusField = has_subject ? 4 : 3;
  return r;
}

cCommandLine ParseCommandLine(const std::vector<std::string>& args,
                              const std::string& start_folder) {
  cCommandLine cl;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string lower = LowerAscii(args[i]);
    if (lower == "-forcehomedir") {
      if (i + 1 >= args.size()) break;
      cl.HomeFolder = platform::WithTrailingSlash(args[++i]);
    } else if (lower == "-newmail") {
      if (i + 1 >= args.size()) break;
      if (auto r = ParseMailtoLink(args[++i])) cl.PendingRequest = std::move(*r);
    } else {
      // The file keeps its letter case: on this file system case matters,
      // and the lowered name would not be found. A relative name is made
      // absolute here, as a running instance it is handed to has another
      // working folder.
      CustomDataRecord r;
      r.AttachFile = args[i];
      if (!StartsWith(r.AttachFile, "/") && !start_folder.empty()) {
        r.AttachFile =
            std::filesystem::path(platform::WithTrailingSlash(start_folder) + r.AttachFile)
                .lexically_normal()
                .string();
      }
      cl.PendingRequest = r;
    }
  }
  return cl;
}

}  // namespace rp
