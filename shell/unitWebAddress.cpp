#include "shell/unitWebAddress.h"

#include <cctype>

#include "platform/Text.h"
#include "shell/unitOptions.h"
#include "shell/unitUtils.h"

namespace rp {

cAddress ClassifyAddress(const std::string& text) {
  cAddress a;
  std::string url = Trim(text);
  if (url.empty()) return a;
  // Bytes at or below space and DEL refuse the text, while bytes above 0x7f (such as UTF-8) pass.
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7f) return a;
  const size_t colon = url.find(':');
  const std::string scheme = colon == std::string::npos ? "" : LowerAscii(url.substr(0, colon));
  const bool scheme_like =
      !scheme.empty() &&
      scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+.-") == std::string::npos;
  if (scheme == "mailto") {
    a.Kind = TAddressKind::kMailLink;
  } else if (scheme == "http" || scheme == "https" || scheme == "ftp") {
    // Only the hierarchical form: "http:evil" is no web address.
    if (url.compare(colon, 3, "://") != 0) return a;
    a.Kind = TAddressKind::kWeb;
  } else if (scheme_like && (url.compare(colon, 3, "://") == 0 || colon + 1 == url.size() ||
                             !std::isdigit(static_cast<unsigned char>(url[colon + 1])))) {
    // Some other scheme (file:, javascript:, data:, a program's own one).
    // "example.org:8080/x" is a host and port, not a scheme.
    return a;
  } else {
    url = "http://" + url;
    a.Kind = TAddressKind::kWeb;
  }
  a.Url = url;
  return a;
}

bool OpenWebAddress(const platform::IniFile& options, platform::DesktopOpener& desktop,
                    const std::string& text) {
  const cAddress a = ClassifyAddress(text);
  if (a.Kind != TAddressKind::kWeb) return false;
  if (ReadOption(options, opt::UseCustomBrowser)) {
    const std::string browser = Trim(ReadOption(options, opt::CustomBrowser));
    // A custom browser that is switched on but unnamed fails rather than falling back to the
    // desktop opener.
    if (browser.empty()) return false;
    return desktop.StartProgram(browser, {a.Url});
  }
  return desktop.Open(a.Url);
}

std::string RefusedAddressText(const std::string& text) {
  return Translate("This address is not opened: ") + text +
         Translate("\r\nOnly web addresses (http, https, ftp) and mail links are opened.");
}

}  // namespace rp
