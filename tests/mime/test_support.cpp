// The support functions of the message code: addresses, header lookup,
// parameters, tokens and media types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime/VekMIME.h"
#include "mime/VekMsg.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace rp {
namespace {

// Only four dot-separated decimal parts, each 0 to 255, pass. Missing or extra parts, a trailing
// dot, a sign, a host name or empty text all fail.
TEST(IsIPAddress, Table) {
  struct Row {
    const char* text;
    bool expected;
  };
  for (const Row& r : std::vector<Row>{{"10.0.0.1", true},
                                       {"255.255.255.255", true},
                                       {"10.0.0.256", false},
                                       {"10.0.1", false},
                                       {"10.0.0.1.5", false},
                                       {"mail.example.com", false},
                                       {"10.0.0.", false},
                                       {"-1.0.0.1", false},
                                       {"", false}})
    EXPECT_EQ(IsIPAddress(r.text), r.expected) << r.text;
}

// The index counts blank-separated fields from 1, and runs of blanks count as one separator. The
// third argument is returned when the field is missing or is not a number, as with "abc".
TEST(GetToken, ReadsTheNthBlankSeparatedNumber) {
  EXPECT_EQ(GetToken("1 1234", 2, -1), 1234);
  EXPECT_EQ(GetToken("  1   1234  ", 2, -1), 1234);
  EXPECT_EQ(GetToken("+OK 3 1200", 3, -1), 1200);
  EXPECT_EQ(GetToken("1 1234", 3, -1), -1);
  EXPECT_EQ(GetToken("1 abc", 2, 7), 7);
  EXPECT_EQ(GetToken("", 1, 9), 9);
}

// The result is always "--" plus the parameter value, so a missing boundary gives "--" alone. The
// name matches in any case, blanks may stand around "=", and a parameter whose name only contains
// "boundary" is skipped.
TEST(GetBoundary, Table) {
  struct Row {
    const char* name;
    std::string header, expected;
  };
  const std::vector<Row> rows = {
      {"quoted", "Content-Type: multipart/mixed; boundary=\"abc def\"", "--abc def"},
      {"unquoted with a following parameter",
       "Content-Type: multipart/mixed; boundary=xyz; charset=a", "--xyz"},
      {"any case", "content-type: multipart/alternative; BOUNDARY = \"q\"", "--q"},
      {"missing", "Content-Type: multipart/mixed", "--"},
      {"seventy characters quoted still fit", "boundary=\"" + std::string(70, 'b') + "\"",
       "--" + std::string(70, 'b')},
      // Regression: the value was read from at most 72 characters after the
      // word, so blanks around "=" cut a long boundary short and the whole
      // message came out empty.
      {"seventy characters with blanks around the equals sign",
       "Content-Type: multipart/mixed; boundary = \"" + std::string(70, 'c') + "\"",
       "--" + std::string(70, 'c')},
      {"parameter whose name holds the word comes first",
       "Content-Type: multipart/mixed; x-boundary-hint=no; boundary=\"yes\"", "--yes"},
      {"folded before the parameter", "Content-Type: multipart/mixed;  boundary=\"f\"", "--f"},
  };
  for (const auto& r : rows) EXPECT_EQ(GetBoundary(r.header), r.expected) << r.name;
}

// The name is passed upper-case with its colon, and the whole unfolded line, name included, comes
// back. Each continuation line, whether it starts with a blank or a tab, is joined with one blank,
// and the search ends at the first empty line, so the body's "Subject:" is never seen.
TEST(FindHeader, UnfoldingKeepsTheBlankAtEachFold) {
  const TStringList lines = {"Subject: Hello", " World", "\tagain", "To: a@b", "", "Subject: body"};
  std::string v;
  ASSERT_TRUE(FindHeader("SUBJECT:", lines, v));
  EXPECT_EQ(v, "Subject: Hello World again");
  ASSERT_TRUE(FindHeader("TO:", lines, v));
  EXPECT_EQ(v, "To: a@b");
  EXPECT_FALSE(FindHeader("CC:", lines, v));
}

TEST(FindHeader, StopsAtTheFirstEmptyLine) {
  // The Cc line follows the empty line, so it is outside the header block and is not found.
  const TStringList lines = {"X: 1", "", "Cc: c@d"};
  std::string v;
  EXPECT_FALSE(FindHeader("CC:", lines, v));
}

TEST(GetHeaderParam, CutsBeforeTheSemicolonAndKeepsCase) {
  // The value is cut at the first ";" and keeps its case, and a header that is absent gives an
  // empty string.
  EXPECT_EQ(GetHeaderParam("CONTENT-TYPE:", "Content-Type: Text/Plain; charset=x"), "Text/Plain");
  EXPECT_EQ(GetHeaderParam("DATE:", "X: 1"), "");
}

TEST(GetMimeParameter, Table) {
  struct Row {
    const char* name;
    std::string header, param, expected;
  };
  // Quotes are removed and a backslash-escaped quote is unescaped, while a ";" inside quotes
  // stays. "name" does not match inside "filename". The starred forms are percent-decoded and
  // converted from their charset to UTF-8, the numbered pieces are joined in order, and the
  // starred form wins over the plain one.
  const std::vector<Row> rows = {
      {"quoted value", "Content-Type: image/png; name=\"a b.png\"", "name", "a b.png"},
      {"bare value", "Content-Type: text/plain; charset=utf-8", "charset", "utf-8"},
      {"semicolon inside quotes", "attachment; filename=\"a;b.txt\"", "filename", "a;b.txt"},
      {"escaped quote", "attachment; filename=\"a\\\"b\"", "filename", "a\"b"},
      {"name does not match filename", "attachment; filename=x.txt", "name", ""},
      {"RFC 2231 UTF-8", "attachment; filename*=UTF-8''%E2%82%AC%20rates.txt", "filename",
       "\xE2\x82\xAC rates.txt"},
      {"RFC 2231 Latin-1 with language", "attachment; filename*=iso-8859-1'en'caf%E9.txt",
       "filename", "caf\xC3\xA9.txt"},
      {"RFC 2231 continuations",
       "attachment; filename*0*=UTF-8''%C3%A9t%C3%A9; filename*1=\"_report\"; filename*2*=.pdf",
       "filename", "\xC3\xA9t\xC3\xA9_report.pdf"},
      {"RFC 2231 form wins over the plain one",
       "attachment; filename=\"old.txt\"; filename*=UTF-8''new.txt", "filename", "new.txt"},
      {"absent", "inline", "filename", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(GetMimeParameter(r.header, r.param), r.expected) << r.name;
}

TEST(StripHeaderBlock, RemovesHeadersAndTheBlankLinesAfterThem) {
  // Header lines are removed up to the first empty line, along with any blank-only lines after it,
  // while an empty line inside the body stays. With no headers, only the leading empty lines go.
  TStringList l = {"A: 1", "B: 2", "", " ", "body", "", "more"};
  StripHeaderBlock(l);
  EXPECT_EQ(l, (TStringList{"body", "", "more"}));
  TStringList lead = {"", "", "text"};
  StripHeaderBlock(lead);
  EXPECT_EQ(lead, TStringList{"text"});
}

TEST(Addresses, ExtractAddressAndDisplayName) {
  // A true second argument adds angle brackets to the address, or quotes to the name. A comment
  // after the address serves as the name. Unquote also strips a lone opening quote, and PadZeros
  // pads on the left to the given width.
  EXPECT_EQ(ExtractAddress("John <j@x.org>", false), "j@x.org");
  EXPECT_EQ(ExtractAddress("j@x.org (John)", true), "<j@x.org>");
  EXPECT_EQ(ExtractAddress(" j@x.org ", false), "j@x.org");
  EXPECT_EQ(ExtractDisplayName("John Smith <j@x.org>", true), "\"John Smith\"");
  EXPECT_EQ(ExtractDisplayName("j@x.org (John)", false), "John");
  EXPECT_EQ(ExtractDisplayName("'John' <j@x.org>", false), "John");
  EXPECT_EQ(Unquote("\"a\""), "a");
  EXPECT_EQ(Unquote("'a"), "a");
  EXPECT_EQ(RemoveChars("a-b-c", '-'), "abc");
  EXPECT_EQ(PadZeros(7, 3), "007");
}

TEST(FormatAddressList, Table) {
  struct Row {
    const char* name;
    std::string value, expected;
  };
  // Every entry comes out as "\"name\" <address>". Lists are split only at commas outside quotes,
  // empty pieces are dropped, a comment becomes the name, and encoded words are decoded even
  // inside quotes.
  const std::vector<Row> rows = {
      {"quoted name is kept", "\"John Smith\" <j@x.org>", "\"John Smith\" <j@x.org>"},
      {"bare address gets an empty name", "a@b.c", "\"\" <a@b.c>"},
      {"quoted name and bare address", "\"A\" <a@x>, b@y", "\"A\" <a@x>, \"\" <b@y>"},
      {"comma inside quotes does not split", "\"Smith, John\" <j@x.org>, k@y",
       "\"Smith, John\" <j@x.org>, \"\" <k@y>"},
      {"unquoted name", "John Smith <j@x.org>", "\"John Smith\" <j@x.org>"},
      {"comment name", "j@x.org (John)", "\"John\" <j@x.org>"},
      {"encoded-word name", "=?utf-8?q?J=C3=B6rg?= <j@x.de>", "\"J\xC3\xB6rg\" <j@x.de>"},
      {"encoded word inside quotes", "\"=?iso-8859-1?q?J=F6rg?=\" <j@x.de>",
       "\"J\xC3\xB6rg\" <j@x.de>"},
      {"empty pieces name nobody", "a@b,, c@d,", "\"\" <a@b>, \"\" <c@d>"},
  };
  for (const auto& r : rows) EXPECT_EQ(FormatAddressList(r.value), r.expected) << r.name;
}

// What the reader sees of an address: no quotes, no empty name, the
// address alone when there is no name.
TEST(AddressListForDisplay, Table) {
  struct Row {
    const char* name;
    std::string value, expected;
  };
  // Beyond the rules above: escaped quotes are unescaped, a name equal to its address is shown
  // once, empty pieces are dropped, and a list with no names comes back unchanged.
  const std::vector<Row> rows = {
      {"address in brackets alone", "<alice@example.test>", "alice@example.test"},
      {"normalised entry without a name", "\"\" <alice@example.test>", "alice@example.test"},
      {"quoted name loses its quotes", "\"Dr. Carol Q. Public\" <carol@example.test>",
       "Dr. Carol Q. Public <carol@example.test>"},
      {"quoted name alone (a FromName)", "\"Dr. Carol Q. Public\" ", "Dr. Carol Q. Public"},
      {"unquoted name alone (a FromName)", "Carol Public ", "Carol Public"},
      {"bare address stays", "alice@example.test", "alice@example.test"},
      {"comment after a bare address is its name", "alice@example.test (Alice)",
       "Alice <alice@example.test>"},
      {"escaped quote inside a quoted name", "\"Bob \\\"B\\\" Smith\" <b@x>",
       "Bob \"B\" Smith <b@x>"},
      {"name equal to the address shows once", "\"alice@example.test\" <alice@example.test>",
       "alice@example.test"},
      {"apostrophe in a name stays", "\"Dan O'Neil\" <dan@x>", "Dan O'Neil <dan@x>"},
      {"comma inside a quoted name", "\"Public, Carol\" <c@x>, \"\" <d@y>",
       "Public, Carol <c@x>, d@y"},
      {"encoded-word name", "=?utf-8?q?J=C3=B6rg?= <j@x.de>", "J\xC3\xB6rg <j@x.de>"},
      {"plain list comes back as it is", "a@x, b@y", "a@x, b@y"},
      {"empty pieces name nobody", "\"\" <a@b>, , <c@d>", "a@b, c@d"},
      {"empty text", "", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(AddressListForDisplay(r.value), r.expected) << r.name;
}

TEST(ParseRecipients, BareLowerCaseAddresses) {
  // Only bare addresses remain, lower-cased. Names and comments are dropped, blank text gives an
  // empty list, and a trailing comma adds no empty entry.
  EXPECT_EQ(ParseRecipients("\"Smith, J\" <J@X.org>, b@Y.c (Bee)"),
            (TStringList{"j@x.org", "b@y.c"}));
  EXPECT_TRUE(ParseRecipients("  ").empty());
  EXPECT_EQ(ParseRecipients("a@b,"), TStringList{"a@b"});
}

TEST(Identifiers, MessageIdAndBoundaryHaveTheirShapes) {
  platform::DateParts day;
  day.year = 2024;
  day.month = 3;
  day.day = 7;
  day.hour = 23;
  // Only the date fields reach the id: the hour is set but does not show. The length is compared
  // with a sample of the same shape, "<VEK.", the date, a dot, 8 letters, then "@host>".
  const std::string id = MakeMessageId("host.example", platform::EncodeDateTime(day));
  ASSERT_EQ(id.size(), std::string("<VEK.2024.01.01.abcdefgh@host.example>").size());
  EXPECT_EQ(id.substr(0, 16), "<VEK.2024.03.07.");
  EXPECT_EQ(id.substr(id.size() - 14), "@host.example>");
  for (char c : id.substr(16, 8)) EXPECT_TRUE(c >= 'a' && c <= 't') << id;
  // A boundary is the 13-character prefix plus 12 letters from a to y, and two calls in a row must
  // differ.
  const std::string b = MakeBoundary();
  ASSERT_EQ(b.size(), 13u + 12u);
  EXPECT_EQ(b.substr(0, 13), "--_VEK_bound_");
  for (char c : b.substr(13)) EXPECT_TRUE(c >= 'a' && c <= 'y') << b;
  EXPECT_NE(MakeBoundary(), MakeBoundary());
  const std::string t = GetTempName(platform::DefaultFileSystem());
  EXPECT_NE(t.find("/vek"), std::string::npos);
}

TEST(GetMimeType, Table) {
  struct Row {
    const char* file;
    const char* type;
  };
  // The type is chosen by the last extension alone, ignoring case and any directory, so "a.tar.gz"
  // is gzip. No extension or an unknown one gives application/octet-stream.
  for (const Row& r : std::vector<Row>{
           {"a.txt", "text/plain"},
           {"C:/dir/photo.JPG", "image/jpeg"},
           {"report.pdf", "application/pdf"},
           {"x.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
           {"a.tar.gz", "application/gzip"},
           {"song.mp3", "audio/mpeg"},
           {"clip.mp4", "video/mp4"},
           {"noext", "application/octet-stream"},
           {"odd.qqq", "application/octet-stream"}})
    EXPECT_EQ(GetMimeType(r.file), r.type) << r.file;
  // The reverse lookup ignores case, and an unknown type gives an empty extension.
  EXPECT_EQ(ExtensionForMimeType("IMAGE/JPEG"), ".jpg");
  EXPECT_EQ(ExtensionForMimeType("application/x-nothing"), "");
}

TEST(AttachedFiles, AddSplitsTheNameAndSaveNeedsData) {
  // Add keeps the full path in PathName, takes the name after the last "/" or "\", and sets
  // MimeType from the extension.
  TAttachedFiles files;
  TAttachedFile& a = files.Add("/home/u/doc/report.pdf");
  EXPECT_EQ(a.FileName, "report.pdf");
  EXPECT_EQ(a.PathName, "/home/u/doc/report.pdf");
  EXPECT_EQ(a.MimeType, "application/pdf");
  EXPECT_EQ(files.Add("C:\\temp\\x.txt").FileName, "x.txt");
  EXPECT_EQ(files.Count(), 2);
  // The attachment has no Data, so SaveToFile must throw EVekError with "Invalid op." instead of
  // writing anything.
  try {
    a.SaveToFile(platform::DefaultFileSystem(), "/nonexistent/should-not-be-written");
    FAIL();
  } catch (const EVekError& e) {
    EXPECT_STREQ(e.what(), "Invalid op.");
  }
  files.Clear();
  EXPECT_EQ(files.Count(), 0);
}

}  // namespace
}  // namespace rp

namespace rp {
namespace {

// Lines as the byte-by-byte rule gives them: CR LF, a lone CR and a lone
// LF each end one; a final line end starts no further line.
std::vector<std::string> LinesByteByByte(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0, i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    lines.emplace_back(text.substr(start, i - start));
    // A CR directly followed by LF ends only one line. "a\r\r\nb" gives "a", "" and "b", because
    // the first CR is followed by another CR and so ends a line on its own.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = ++i;
  }
  // Text after the last line end becomes a final line, while a trailing line end adds no empty
  // line.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

TEST(SplitMailLines, EndsLinesAtCrLfLoneCrAndLoneLf) {
  const std::vector<std::string> inputs = {"",         "a",      "a\n",     "a\r\n", "a\r",
                                           "a\r\nb",   "a\nb\n", "a\rb\rc", "\n\n",  "\r\n\r\n",
                                           "a\r\r\nb", "x\n\ry", "end\r",   "\r",    "a\n\r\n\rb"};
  // Hand-picked edge cases first: empty text, lone CRs, lone LFs, mixed runs and line ends at the
  // very start and end.
  for (const auto& s : inputs) EXPECT_EQ(SplitMailLines(s), LinesByteByByte(s)) << '"' << s << '"';
  // Every text of up to seven of "a", CR and LF, behind 0 to 9 letters, so
  // that each line end falls at every place in and across 8-byte words,
  // and then a line longer than a word.
  const char kBytes[] = {'a', '\r', '\n'};
  // A tail of length len is one of 3^len codes, up to 2187 at length 7. Each tail is tried with 0
  // to 9 leading letters, followed by a 16-byte line longer than an 8-byte word.
  for (int len = 0; len <= 7; ++len) {
    int count = 1;
    for (int k = 0; k < len; ++k) count *= 3;
    for (int code = 0; code < count; ++code) {
      std::string tail;
      // Each base-3 digit of code picks a byte. For example, len 2 and code 5 give 5 % 3 = 2, a
      // LF, then 5 / 3 = 1, a CR, so the tail is "\n\r".
      for (int k = 0, c = code; k < len; ++k, c /= 3) tail += kBytes[c % 3];
      for (size_t pad = 0; pad <= 9; ++pad) {
        const std::string text = std::string(pad, 'x') + tail + "\r\n0123456789abcdef";
        if (SplitMailLines(text) != LinesByteByByte(text)) {
          ADD_FAILURE() << "pad " << pad << ", code " << code << " of length " << len;
          // The loop stops at the first mismatch, so one failing pattern does not flood the
          // output.
          return;
        }
      }
    }
  }
}

}  // namespace
}  // namespace rp

namespace rp {
namespace {

TEST(Addresses, CommentsAndQuotedStringsAreRemovedPairByPair) {
  // Each "(" is paired with the next ")", so in "a(x(y)b)c" the text "(x(y)" is removed and "b)c"
  // stays. A "(" with no ")" after it is left in place.
  EXPECT_EQ(ExtractAddress("a(x)b(y)c", false), "abc");
  EXPECT_EQ(ExtractAddress("a(x(y)b)c", false), "ab)c");
  EXPECT_EQ(ExtractAddress("a(open", false), "a(open");
  // A quoted string is removed whole, while a lone quote is dropped and the text after it is kept.
  EXPECT_EQ(ParseRecipients("\"q\"a@b, \"unmatched c@d"), (TStringList{"a@b", "unmatched c@d"}));
  // Long runs stay fast: one pass, not one pass per comment.
  std::string many;
  // 200000 pairs make 400000 characters, and all of them must be removed, leaving just the
  // address.
  for (int i = 0; i < 200000; ++i) many += "()";
  EXPECT_EQ(ExtractAddress(many + "a@b", false), "a@b");
}

}  // namespace
}  // namespace rp
