// Support functions for reading and writing internet messages: header
// lookup, address lists, the quoted-printable and encoded-word decoders,
// character-set conversion, identifiers and media types.
//
// Text is bytes (std::string). Decoders that know a character set return
// UTF-8; the rest pass bytes through.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mime/unitIntenetDateTime.h"
#include "mime/vek_util.h"

namespace rp {

using TStringList = std::vector<std::string>;

// Splits received text into lines at CR LF, lone CR or lone LF, as a
// retrieved message is loaded into TVekMsg::RawMail. A final line end does
// not start another (empty) line.
TStringList SplitMailLines(std::string_view text);

// True for four decimal numbers 0..255 separated by three dots.
bool IsIPAddress(std::string_view s);
// The n-th (1-based) blank-separated token of s as a number, else def.
int GetToken(std::string_view s, int n, int def);
// "--" followed by the boundary parameter of a Content-Type header text.
std::string GetBoundary(std::string_view content_type);
// The first header line of lines (up to the first empty line) whose upper
// case begins with name ("SUBJECT:"), with its folded continuation lines
// joined on (each fold keeps its blank). False when there is none.
bool FindHeader(std::string_view name, const TStringList& lines, std::string& value);
// The same over a range of lines [first, last).
bool FindHeader(std::string_view name, const std::string* first, const std::string* last,
                std::string& value);
// The text after the first occurrence of name in the upper case of text,
// trimmed and cut before the first ";".
std::string GetHeaderParam(std::string_view name, std::string_view header_text);
// A parameter of a structured header value (Content-Type, -Disposition):
// "charset", "name", "filename", "boundary" (any case). Reads quoted values,
// and the RFC 2231 forms (name*=charset''%xx, name*0=, name*0*=), which are
// decoded into UTF-8. Empty when absent.
std::string GetMimeParameter(std::string_view header_text, std::string_view param);
// Removes the leading header block and the blank lines after it.
void StripHeaderBlock(TStringList& lines);
std::string ExtractAddress(std::string_view s, bool add_brackets);
std::string ExtractDisplayName(std::string_view s, bool add_quotes);
// Bare lower-case addresses of a comma-separated list, for sending.
TStringList ParseRecipients(std::string_view list);
// The normalised display form of an address-list header value: entries
// '"Name" <address>' joined with ", ".
std::string FormatAddressList(std::string_view list);
// One address as a reader sees it: "Name <address>", or the address alone
// when there is no name (or the name is the address itself), or the name
// alone when there is no address. Quotes around the name and its escapes
// go; a comment after a bare address serves as its name; encoded words are
// decoded. Reads both a header as written and the normalised form above.
std::string AddressForDisplay(std::string_view entry);
// Each entry of an address list through AddressForDisplay, joined with
// ", ". A list without quotes, brackets, comments or encoded words comes
// back trimmed, as it is.
std::string AddressListForDisplay(std::string_view list);
std::string Unquote(std::string_view s);
std::string RemoveChars(std::string_view s, char c);
// "<VEK.yyyy.mm.dd.xxxxxxxx@host>", the date that of now (local time).
std::string MakeMessageId(std::string_view host, platform::TDateTime now);
// "--_VEK_bound_" followed by 12 random letters.
std::string MakeBoundary();
// A fresh path in the temporary folder whose name begins "vek"; the file
// does not exist in fs on return.
std::string GetTempName(platform::FileSystem& fs);
// Media type for the extension of a file name, from a built-in table of
// common types; "application/octet-stream" otherwise.
std::string GetMimeType(std::string_view file_name);
// A usual extension (with its ".") for a media type, or "" when unknown.
std::string ExtensionForMimeType(std::string_view mime_type);
std::string PadZeros(long long n, int width);

// Quoted-printable (RFC 2045); in header mode "_" is a blank.
std::string DecodeQuotedPrintable(std::string_view text, bool header_mode);
// Decodes the RFC 2047 encoded words of a header text into UTF-8, each by
// its own charset; the rest of the text is taken as UTF-8 when valid, else
// as Windows-1252. Whitespace between two adjacent encoded words is dropped.
// A word that cannot be decoded (an encoding letter other than B or Q, a
// charset that is empty or unknown) is kept as written.
std::string DecodeEncodedWords(std::string_view text);

// Converts bytes in a named character set into UTF-8 (iconv). An empty
// charset means "UTF-8 when valid, else Windows-1252"; an unknown charset
// keeps the bytes.
std::string ConvertToUtf8(std::string_view bytes, std::string_view charset);

}  // namespace rp
