// vCard import and export (RFC 6350, and the 3.0 and 2.1 forms that common
// programs still write) for the contacts of one group.
//
// Reading takes folded lines, escapes, 2.1's quoted-printable and charsets.
// A card is outside input: its values go through the same cleaning as typed
// ones (line breaks and control characters in one-line fields become
// blanks, 255-byte cut on a character boundary), a name a section cannot
// hold skips the card, and a home page that is not a web address (http,
// https, ftp, or no scheme) is dropped.
//
// Writing gives vCard 4.0 in UTF-8 with CR LF, lines folded at 75 octets
// without splitting a character. Export followed by import gives the same
// group file.
#pragma once

#include <string>
#include <vector>

#include "addressbook/unitCContact.h"

namespace rp {

struct cVCardRead {
  std::vector<cContact> Contacts;
  // One line per card or value left out, saying why.
  std::vector<std::string> Problems;
};

cVCardRead ReadVCards(const std::string& text);
std::string WriteVCards(const std::vector<cContact>& contacts);

// Folds one logical line at 75 octets (continuations begin with a blank),
// never inside a UTF-8 sequence; each physical line ends in CR LF.
std::string FoldVCardLine(const std::string& line);

}  // namespace rp
