// Web addresses given by a message, a contact or the user, and the one place
// that opens them for the whole program.
#pragma once

#include <string>

#include "platform/Desktop.h"
#include "platform/IniFile.h"

namespace rp {

enum class TAddressKind {
  kWeb,       // http, https or ftp: opened in a browser
  kMailLink,  // mailto: opens a composer of this program
  kRefused,   // anything else (file:, javascript:, a program's own scheme...)
};

struct cAddress {
  TAddressKind Kind = TAddressKind::kRefused;
  std::string Url;  // trimmed; "http://" put before text without a scheme
};

// Reads text as an address. Text without a scheme ("www.example.org") is
// taken as an http address; text with blanks or line breaks inside, and
// empty text, are refused.
cAddress ClassifyAddress(const std::string& text);

// Opens a web address (http, https or ftp; anything else is refused and
// false returned): when "Advanced_UseCostumBrowser" is set, the program
// named by "Advanced_Browser" is started directly with the address as its
// one argument; otherwise the desktop's opener gets it. False when nothing
// could be started.
bool OpenWebAddress(const platform::IniFile& options, platform::DesktopOpener& desktop,
                    const std::string& text);

// The text shown when an address is refused.
std::string RefusedAddressText(const std::string& text);

}  // namespace rp
