// The message parser on sample messages (tests/data/mime) and on small
// inline messages.
#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "mime/VekMsg.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

// Every test goes through this path: the text is cut into lines by SplitMailLines, stored in
// RawMail, and Parse runs on those lines, so a test sees what Parse would get from a mailbox file
// with the same bytes.
std::unique_ptr<TVekMsg> ParseText(const std::string& text) {
  auto m = std::make_unique<TVekMsg>();
  m->RawMail = SplitMailLines(text);
  m->Parse();
  return m;
}

// The sample is read as raw bytes so that its line ends and 8-bit bytes reach SplitMailLines
// exactly as stored on disk.
std::unique_ptr<TVekMsg> ParseFixture(const std::string& name) {
  return ParseText(test::ReadFileBytes(std::string(RP_TEST_DATA) + "/mime/" + name));
}

// A null Data gives an empty string, so an attachment without a payload fails the comparison
// instead of crashing the test.
std::string Bytes(const TAttachedFile& a) {
  return a.Data ? a.Data->Bytes() : std::string();
}

// The separator goes only between lines, so {"A","B"} gives "A\nB" and an empty list gives "",
// which InlineCases uses for a message with no text.
std::string Joined(const TStringList& l) {
  std::string s;
  for (size_t i = 0; i < l.size(); ++i) s += (i ? "\n" : "") + l[i];
  return s;
}

// A body without a Content-Type header gets the upper-cased defaults TEXT/PLAIN and 7BIT, and
// RawMail is empty afterwards because ClearRawMailAfterParse starts out true.
TEST(Parser, MessageWithoutContentTypeIsPlainSevenBitText) {
  auto m = ParseFixture("no-content-type-header.eml");
  EXPECT_EQ(m->ContentType, "TEXT/PLAIN");
  EXPECT_EQ(m->ContentTransferEncoding, "7BIT");
  EXPECT_EQ(m->Text, (TStringList{"first line", "", "last line"}));
  EXPECT_EQ(m->Subject, "Re: a; b");
  EXPECT_EQ(m->From, "plain@example.org");
  // Even a single bare address is normalised to the quoted-name form, here with an empty name.
  EXPECT_EQ(m->SendTo, "\"\" <x@example.net>");
  EXPECT_EQ(m->Date, "Tue, 15 Jun 1999 10:30:00 +0000");
  EXPECT_EQ(m->Headers.size(), 4u);
  EXPECT_TRUE(m->RawMail.empty());
  EXPECT_EQ(m->AttachedFiles.Count(), 0);
}

// In multipart/alternative the plain part stays as Text, and the HTML part becomes an attachment
// named after the Subject with ".html" added.
TEST(Parser, AlternativeKeepsPlainTextAndMakesHtmlAnAttachmentNamedAfterTheSubject) {
  auto m = ParseFixture("multipart-alternative-plain-and-html.eml");
  EXPECT_EQ(m->ContentType, "MULTIPART/ALTERNATIVE");
  EXPECT_EQ(m->Text, (TStringList{"Shall we meet at the caf\xC3\xA9 at noon? ", "See you there."}));
  ASSERT_EQ(m->AttachedFiles.Count(), 1);
  EXPECT_EQ(m->AttachedFiles[0].FileName, "Lunch plans v1.html");
  EXPECT_EQ(m->AttachedFiles[0].MimeType, "text/html");
  EXPECT_EQ(Bytes(m->AttachedFiles[0]), "<p>Shall we meet at the caf\xC3\xA9 at noon?</p>");
  EXPECT_EQ(m->SendTo, "\"Bob B.\" <bob@example.net>, \"\" <carol@example.com>");
  EXPECT_EQ(m->From, "Alice Example <alice@example.org>");
  EXPECT_EQ(m->MessageId, "<alt-1@example.org>");
  EXPECT_EQ(m->ReturnPath, "<alice@example.org>");
}

// Contrast with the alternative case: an HTML body that is the whole message is not split off and
// stays in Text.
TEST(Parser, SinglePartHtmlStaysText) {
  auto m = ParseText("Subject: h\nContent-Type: text/html\n\n<b>x</b>\n");
  EXPECT_EQ(m->ContentType, "TEXT/HTML");
  EXPECT_EQ(m->Text, TStringList{"<b>x</b>"});
  EXPECT_EQ(m->AttachedFiles.Count(), 0);
}

// The inner message's header lines are shown inside Text, but its Subject does not replace the
// outer one, and the inner attachment joins the outer list.
TEST(Parser, EmbeddedMessageAddsItsHeaderLinesTextAndAttachments) {
  auto m = ParseFixture("nested-rfc822-message.eml");
  EXPECT_EQ(m->Subject, "Fwd: report");
  EXPECT_EQ(m->Text, (TStringList{"Forwarding the report below.", "", "From: inner@example.com",
                                  "Subject: Inner subject that is not kept", "",
                                  "Inner text with caf\xC3\xA9."}));
  ASSERT_EQ(m->AttachedFiles.Count(), 1);
  EXPECT_EQ(m->AttachedFiles[0].FileName, "chart.png");
  // The expected image is every byte value 0 to 255 repeated three times, 768 bytes, so any byte
  // that is lost or changed while decoding shows up.
  std::string png;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 256; ++i) png += static_cast<char>(i);
  EXPECT_EQ(Bytes(m->AttachedFiles[0]), png);
  // After decoding, only the decoded Data is kept and EncodedLines is left empty.
  EXPECT_TRUE(m->AttachedFiles[0].EncodedLines.empty());
}

// The reader of a forwarded message sees who wrote it, when, to whom and
// about what, decoded and without quotes, above its text; the outer
// message's own fields are untouched.
TEST(Parser, ForwardedMessageShowsItsFromDateToAndSubjectAboveItsText) {
  auto m = ParseFixture("forwarded-message-shows-its-header-lines.eml");
  EXPECT_EQ(m->Subject, "Fwd: Minutes");
  EXPECT_EQ(m->From, "Bob <bob@example.net>");
  EXPECT_EQ(m->Date, "Mon, 7 Dec 2026 09:00:00 +0100");
  EXPECT_EQ(
      m->Text,
      (TStringList{
          "Here are the minutes Ann sent.", "", "From: Ann M\xC3\xBCller <ann@example.org>",
          "Date: Fri, 4 Dec 2026 17:45:10 +0000", "To: Bob B. <bob@example.net>, dave@example.net",
          "Subject: Minutes of Friday\xE2\x80\x99s meeting", "", "We agreed on the budget."}));
  EXPECT_EQ(m->AttachedFiles.Count(), 0);
}

TEST(Parser, ForwardedMessageAsTheWholeBodyStartsWithItsHeaderLines) {
  auto m = ParseText(
      "Subject: Fwd\nContent-Type: message/rfc822\n\nFrom: <ann@example.org>\nSubject: "
      "Hi\n\nhello\n");
  EXPECT_EQ(m->Text, (TStringList{"From: ann@example.org", "Subject: Hi", "", "hello"}));
}

// Regression: the last group of a base64 body that lost its padding (or was
// cut short before the boundary) lost the one or two bytes it holds.
TEST(Parser, Base64LastGroupWithoutPaddingKeepsItsBytes) {
  // Both samples end in a base64 group shorter than four characters: "hello world" is 11 bytes,
  // three full groups of 3 bytes plus 2 bytes that take 3 characters, and "hello worl" is 10
  // bytes, leaving 1 byte in 2 characters.
  auto m = ParseFixture("base64-last-group-without-padding.eml");
  EXPECT_EQ(m->Text, TStringList{"hi there"});
  ASSERT_EQ(m->AttachedFiles.Count(), 2);
  EXPECT_EQ(m->AttachedFiles[0].FileName, "three-left.bin");
  EXPECT_EQ(Bytes(m->AttachedFiles[0]), "hello world");
  EXPECT_EQ(m->AttachedFiles[1].FileName, "two-left.bin");
  EXPECT_EQ(Bytes(m->AttachedFiles[1]), "hello worl");
  // "aGVsbG8gd29ybGQ" is 15 characters: 12 form three full groups giving 9 bytes, and the 3 left
  // over give 2 more, so 11 bytes, "hello world".
  auto single = ParseText(
      "Content-Type: application/octet-stream\nContent-Transfer-Encoding: "
      "base64\n\naGVsbG8gd29ybGQ\n");
  ASSERT_EQ(single->AttachedFiles.Count(), 1);
  EXPECT_EQ(Bytes(single->AttachedFiles[0]), "hello world");
}

// Regression: text after a closing delimiter (the epilogue), at any level,
// joined the last part.
TEST(Parser, EpilogueAfterTheClosingDelimiterBelongsToNoPart) {
  // Text after the closing delimiter is dropped at every nesting level, so neither the inner text
  // nor the last attachment picks up extra lines.
  auto m = ParseFixture("epilogue-after-closing-delimiter.eml");
  EXPECT_EQ(m->Text, TStringList{"Inner text."});
  ASSERT_EQ(m->AttachedFiles.Count(), 1);
  EXPECT_EQ(m->AttachedFiles[0].FileName, "last.txt");
  EXPECT_EQ(Bytes(m->AttachedFiles[0]), "last part");
}

// Regression: the line end before a delimiter line belongs to the delimiter
// (RFC 2046), so an attachment that is not base64 gained one line end.
TEST(Parser, SavedAttachmentsHoldExactlyThePartContent) {
  // Each row is a part encoded differently: 7bit lines are rejoined with CR LF, 8-bit bytes pass
  // through unchanged, content that ends in an empty line keeps one CR LF, and a quoted-printable
  // soft break joins two lines.
  auto m = ParseFixture("attachments-end-before-the-delimiter-line-end.eml");
  EXPECT_EQ(m->Text, TStringList{"See the files."});
  struct Row {
    const char* name;
    std::string bytes;
  };
  const std::vector<Row> rows = {
      {"seven.txt", "first line\r\nsecond line"},
      {"eight.bin", "caf\xE9 au lait"},
      {"ends-with-line-end.txt", "one line that ends with its line end\r\n"},
      {"quoted.txt", "a=b and a soft break\r\nlast line"},
  };
  ASSERT_EQ(m->AttachedFiles.Count(), static_cast<int>(rows.size()));
  // Each attachment is written with SaveToFile and read back, so the check covers the bytes that
  // reach disk and not only Data.
  test::TempDir dir;
  for (size_t i = 0; i < rows.size(); ++i) {
    const TAttachedFile& a = m->AttachedFiles[static_cast<int>(i)];
    EXPECT_EQ(a.FileName, rows[i].name);
    a.SaveToFile(platform::DefaultFileSystem(), dir.file(rows[i].name));
    EXPECT_EQ(test::ReadFileBytes(dir.file(rows[i].name)), rows[i].bytes) << rows[i].name;
  }
  // A part that no delimiter ends keeps its last line end.
  auto single =
      ParseText("Content-Type: application/x-thing\nContent-Transfer-Encoding: 7bit\n\nx\ny\n");
  ASSERT_EQ(single->AttachedFiles.Count(), 1);
  EXPECT_EQ(Bytes(single->AttachedFiles[0]), "x\r\ny\r\n");
}

// The lines from "begin" through the encoded data are removed from Text. The "end" line stays in
// Text, as the expected list shows.
TEST(Parser, UuencodedBlockBecomesAnAttachmentAndLeavesTheText) {
  auto m = ParseFixture("uuencoded-block-in-plain-text.eml");
  ASSERT_EQ(m->AttachedFiles.Count(), 1);
  EXPECT_EQ(m->AttachedFiles[0].FileName, "a.txt");
  std::string expected;
  // Five decoded lines of 21 characters plus a line feed give 5 × 22 = 110 bytes.
  for (int i = 0; i < 5; ++i) expected += "hello uuencoded world\n";
  EXPECT_EQ(Bytes(m->AttachedFiles[0]), expected);
  EXPECT_EQ(m->Text, (TStringList{"Here is the file:", "", "end", "Thanks."}));
}

TEST(Parser, UuencodedBlockWithoutEndKeepsWhatWasDecoded) {
  // With no "end" line, the 110 bytes decoded before the text ran out are still kept, and the
  // block's lines are still removed from Text.
  auto m = ParseFixture("uuencoded-block-without-end.eml");
  ASSERT_EQ(m->AttachedFiles.Count(), 1);
  EXPECT_EQ(m->AttachedFiles[0].FileName, "cut.bin");
  EXPECT_EQ(Bytes(m->AttachedFiles[0]).size(), 5 * 22u);
  EXPECT_EQ(m->Text, TStringList{"Text before."});
}

TEST(Parser, FalseBeginLineWithBadCharactersDoesNotFailTheMessage) {
  // "begin 644" followed by ordinary words is taken as a block start, and the rest of the line
  // becomes the file name. The lower-case line after it cannot be decoded, yet Parse does not
  // fail, and that line leaves Text while "end" and "more" stay.
  auto m =
      ParseText("Subject: s\n\nbegin 644 is the mode we use\nlower case text here\nend\nmore\n");
  ASSERT_EQ(m->AttachedFiles.Count(), 1);
  EXPECT_EQ(m->AttachedFiles[0].FileName, "is the mode we use");
  EXPECT_EQ(m->Text, (TStringList{"end", "more"}));
}

TEST(Parser, AttachmentNamesLosePathCharacters) {
  // Characters that could form a path, such as the colon and the separators, are removed from
  // names, while dots stay, as the second name shows.
  auto m = ParseFixture("attachment-names-with-path-characters.eml");
  EXPECT_EQ(m->Text, TStringList{"body"});
  ASSERT_EQ(m->AttachedFiles.Count(), 3);
  EXPECT_EQ(m->AttachedFiles[0].FileName, "Ctempab.txt");
  EXPECT_EQ(Bytes(m->AttachedFiles[0]), "hello");
  EXPECT_EQ(m->AttachedFiles[1].FileName, "....etcpasswd");
  EXPECT_EQ(Bytes(m->AttachedFiles[1]), "root");
  // A name that is empty once cleaned is named after the part's type.
  EXPECT_EQ(m->AttachedFiles[2].FileName, "attachment");
  EXPECT_EQ(Bytes(m->AttachedFiles[2]), "x");
}

TEST(Parser, EncodedWordsInSeveralCharsetsBecomeUtf8) {
  // Encoded words in several charsets are converted to UTF-8 in From, Subject, To and Cc. In the
  // normalised address lists the decoded names stay inside quotes.
  auto m = ParseFixture("encoded-word-subjects-in-several-charsets.eml");
  EXPECT_EQ(m->From, "J\xC3\xB6rg M\xC3\xBCller <jm@example.de>");
  EXPECT_EQ(m->Subject, "Caf\xC3\xA9 \xE2\x82\xAC\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
  EXPECT_EQ(m->SendTo,
            "\"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\" <ivan@example.ru>, "
            "\"\xE5\xB1\xB1\xE7\x94\xB0\" <yamada@example.jp>");
  EXPECT_EQ(m->CC, "\"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\" <nihon@example.jp>");
}

TEST(Parser, TextPartWithANameIsAnAttachment) {
  // A text part with a name parameter is saved as an attachment, not added to Text. Its two lines
  // are joined with CR LF and have no trailing line end, because that line end belongs to the
  // delimiter.
  auto m = ParseFixture("text-part-with-name-parameter.eml");
  EXPECT_EQ(m->Text, TStringList{"Main text."});
  ASSERT_EQ(m->AttachedFiles.Count(), 1);
  EXPECT_EQ(m->AttachedFiles[0].FileName, "notes.txt");
  EXPECT_EQ(Bytes(m->AttachedFiles[0]), "line one\r\nline two");
}

TEST(Parser, PartsThatAreNotTextBecomeAttachmentsEvenWithoutAName) {
  // Parts that are not text always become attachments. The JPEG gets an extension from its type,
  // while the 8-bit part has no known extension and is named just "attachment".
  auto m = ParseFixture("image-part-without-file-name.eml");
  EXPECT_EQ(m->Text, TStringList{"See picture."});
  ASSERT_EQ(m->AttachedFiles.Count(), 2);
  EXPECT_EQ(m->AttachedFiles[0].FileName, "attachment.jpg");
  EXPECT_EQ(m->AttachedFiles[0].MimeType, "image/jpeg");
  EXPECT_EQ(Bytes(m->AttachedFiles[0]).substr(0, 4), "\xFF\xD8\xFF\xE0");
  EXPECT_EQ(Bytes(m->AttachedFiles[0]).size(), 108u);
  EXPECT_EQ(m->AttachedFiles[1].FileName, "attachment");
  EXPECT_EQ(Bytes(m->AttachedFiles[1]), "raw 8bit bytes");
}

TEST(Parser, SinglePartPdfWithoutANameIsAnAttachment) {
  // A body that is one non-text part leaves Text empty and becomes one attachment, named from its
  // type.
  auto m = ParseFixture("single-part-pdf-without-name.eml");
  EXPECT_TRUE(m->Text.empty());
  ASSERT_EQ(m->AttachedFiles.Count(), 1);
  EXPECT_EQ(m->AttachedFiles[0].FileName, "attachment.pdf");
  EXPECT_EQ(Bytes(m->AttachedFiles[0]), "%PDF-1.4\n%\xC7\xEC");
}

TEST(Parser, Rfc2231AndEncodedWordFileNamesAreDecoded) {
  auto m = ParseFixture("rfc2231-file-names.eml");
  ASSERT_EQ(m->AttachedFiles.Count(), 3);
  EXPECT_EQ(m->AttachedFiles[0].FileName, "\xE2\x82\xAC rates.pdf");
  EXPECT_EQ(m->AttachedFiles[1].FileName, "\xC3\xA9t\xC3\xA9_report.pdf");
  // The literal is split after the escape because \x would otherwise also read the hex letters "b"
  // and "e" of "ber" as part of the escape.
  EXPECT_EQ(m->AttachedFiles[2].FileName,
            "\xC3\xBC"
            "ber.pdf");
  EXPECT_EQ(Bytes(m->AttachedFiles[2]), "%PDF-");
}

TEST(Parser, TextPartsAreConvertedFromTheirOwnCharsets) {
  auto m = ParseFixture("text-parts-in-different-charsets.eml");
  // Each part is converted from its own charset, and the four parts give four lines of Text, in
  // order.
  EXPECT_EQ(m->Text, (TStringList{"Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87",
                                  "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
                                  "caf\xC3\xA9 without a charset", "kept bytes"}));
}

TEST(Parser, FoldedSubjectKeepsTheBlankAtTheFold) {
  auto m = ParseFixture("folded-subject.eml");
  // Unfolding leaves one blank where the fold was, so the two halves do not run together.
  EXPECT_EQ(m->Subject, "Hello World");
}

TEST(Parser, FirstLineEmptyGivesNoHeadersAndKeepsTheBody) {
  // An empty first line ends a header block that holds no lines, so the "From:" line below it is
  // body text and From stays empty.
  auto m = ParseFixture("first-line-empty.eml");
  EXPECT_TRUE(m->Headers.empty());
  EXPECT_EQ(m->From, "");
  EXPECT_EQ(m->ContentType, "TEXT/PLAIN");
  EXPECT_EQ(m->Text,
            (TStringList{"From: not-a-header@example.org", "Body after an empty first line."}));
}

TEST(Parser, DelimiterOnTheLastLineKeepsThePartBeforeIt) {
  // A delimiter that is the last line of the file still ends the part before it, and that part's
  // text is kept.
  auto m = ParseFixture("delimiter-on-last-line.eml");
  EXPECT_EQ(m->Text, TStringList{"kept text"});
  EXPECT_EQ(m->AttachedFiles.Count(), 0);
}

TEST(Parser, InlineCases) {
  struct Row {
    const char* name;
    std::string message;
    std::string text;
    int attachments;
  };
  // Each row is a whole message with its expected joined Text and attachment count. A multipart
  // with no delimiter line gives nothing at all. The base64 text part "aGkNCnRoZXJl" gives the two
  // lines "hi" and "there". The OpenDocument part counts as an attachment because only a top-level
  // "text/" type is text.
  const std::vector<Row> rows = {
      {"multipart without its delimiter yields nothing",
       "Content-Type: multipart/mixed; boundary=zz\n\nno parts here\n", "", 0},
      {"delimiter with trailing blanks still splits",
       "Content-Type: multipart/mixed; boundary=zz\n\n--zz  \n\nA\n--zz--\t\n", "A", 0},
      {"preamble and epilogue are dropped",
       "Content-Type: multipart/mixed; boundary=zz\n\npre\n--zz\n\nA\n--zz--\npost\n", "A", 0},
      {"nested multiparts are flattened in order",
       "Content-Type: multipart/mixed; boundary=o\n\n--o\nContent-Type: multipart/alternative; "
       "boundary=i\n\n"
       "--i\n\nA\n--i\n\nB\n--i--\n--o\n\nC\n--o--\n",
       "A\nB\nC", 0},
      {"base64 text part",
       "Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\naGkNCnRoZXJl\n", "hi\nthere",
       0},
      {"unknown transfer encoding leaves the text",
       "Content-Type: text/plain\nContent-Transfer-Encoding: x-weird\n\n=41\n", "=41", 0},
      {"single-part base64 octet stream",
       "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\neA==\n", "",
       1},
      {"long boundary with blanks around the equals sign",
       "Content-Type: multipart/mixed; boundary = \"" + std::string(70, 'L') + "\"\n\n--" +
           std::string(70, 'L') + "\n\nA\n--" + std::string(70, 'L') + "--\n",
       "A", 0},
      {"leaf without headers is plain text",
       "Content-Type: multipart/mixed; boundary=zz\n\n--zz\n\nplain\n--zz--\n", "plain", 0},
      {"text type is recognised only as a top-level text type",
       "Content-Type: multipart/mixed; boundary=zz\n\n--zz\nContent-Type: "
       "application/vnd.oasis.opendocument.text\n"
       "Content-Transfer-Encoding: base64\n\neA==\n--zz--\n",
       "", 1},
  };
  for (const auto& r : rows) {
    auto m = ParseText(r.message);
    EXPECT_EQ(Joined(m->Text), r.text) << r.name;
    EXPECT_EQ(m->AttachedFiles.Count(), r.attachments) << r.name;
  }
}

TEST(Parser, DeepNestingIsBoundedAndKeepsTheInnermostBody) {
  std::string msg;
  const int depth = 5000;
  // 5000 nested message/rfc822 headers. Parse stops walking them at some depth, as the comment
  // below says, so the walk cannot go as deep as the input.
  for (int i = 0; i < depth; ++i) msg += "Content-Type: message/rfc822\n\n";
  msg += "Subject: inner\n\ninner text\n";
  auto m = ParseText(msg);
  // Far too deep to walk: what is left is kept as one attachment.
  EXPECT_EQ(m->AttachedFiles.Count(), 1);
  EXPECT_TRUE(m->Text.empty());
}

TEST(Parser, EmptyRawMailDoesNothing) {
  // With nothing in RawMail, Parse leaves ContentType empty instead of filling in TEXT/PLAIN, and
  // the other defaults stay as they were.
  TVekMsg m;
  m.Parse();
  EXPECT_EQ(m.ContentType, "");
  EXPECT_EQ(m.CharSet, "ISO-8859-1");
  EXPECT_EQ(m.Priority, prNormal);
  EXPECT_TRUE(m.ClearRawMailAfterParse);
}

TEST(Parser, RawMailIsKeptWhenAsked) {
  TVekMsg m;
  // With ClearRawMailAfterParse false, RawMail must come through Parse unchanged. The 4 base64
  // characters "R0lG" make one full group, 3 bytes.
  m.ClearRawMailAfterParse = false;
  m.RawMail = {"Subject: s", "Content-Type: image/gif", "Content-Transfer-Encoding: base64", "",
               "R0lG"};
  const TStringList before = m.RawMail;
  m.Parse();
  EXPECT_EQ(m.RawMail, before);
  ASSERT_EQ(m.AttachedFiles.Count(), 1);
  EXPECT_EQ(Bytes(m.AttachedFiles[0]), "GIF");
}

TEST(Parser, MailboxFromLineGivesTheAuthorOnlyWithoutAFromHeader) {
  // A mailbox "From " line (no colon) gives From only when there is no From header, and everything
  // after "From " is kept, date included.
  EXPECT_EQ(ParseText("From someone@example.org Sat Jan  1 00:00:00 2000\nSubject: s\n\nx\n")->From,
            "someone@example.org Sat Jan  1 00:00:00 2000");
  // A "Received: from" line is not such a line, so From stays empty.
  EXPECT_EQ(ParseText("Received: from x\nSubject: s\n\nx\n")->From, "");
}

TEST(Parser, SavedAttachmentHoldsTheDecodedBytes) {
  auto m = ParseFixture("single-part-pdf-without-name.eml");
  test::TempDir dir;
  // The saved file holds the same bytes as Data, with no line-end rewriting of the binary payload.
  m->AttachedFiles[0].SaveToFile(platform::DefaultFileSystem(), dir.file("a.pdf"));
  EXPECT_EQ(test::ReadFileBytes(dir.file("a.pdf")), "%PDF-1.4\n%\xC7\xEC");
}

}  // namespace
}  // namespace rp

namespace rp {
namespace {

// Each row is wrapped as the single application/x-thing part of a multipart, so only
// Content-Transfer-Encoding decides how the body is decoded.
TEST(Parser, AttachmentBodiesAreDecodedByTheirEncoding) {
  struct Row {
    const char* name;
    std::string encoding;
    std::string body;
    std::string bytes;
  };
  // Tracing the first row: "=3D" gives "=", and the "=" at the end of the line is a soft break
  // that joins "b" to "c". The hard break before "d" becomes CR LF, and the encoded "=0D=0A" is
  // kept, giving "a=bc\r\nd\r\ne".
  const std::vector<Row> rows = {
      {"quoted-printable hard line breaks are CR LF, the last one the delimiter's",
       "quoted-printable", "a=3Db=\nc\nd=0D=0Ae", "a=bc\r\nd\r\ne"},
      {"quoted-printable empty lines kept", "quoted-printable", "a\n\nb", "a\r\n\r\nb"},
      {"quoted-printable encoded line feed stays a line feed", "quoted-printable", "a=0Ab", "a\nb"},
      {"seven-bit lines end in CR LF, the last one the delimiter's", "7bit", "x\ny", "x\r\ny"},
      {"seven-bit part ending in an empty line keeps one line end", "7bit", "x\n", "x\r\n"},
      {"base64 over several lines", "base64", "aGVs\nbG8g\nd29y\nbGQ=", "hello world"},
      {"base64 with stray characters", "base64", "aGVs*bG8=", "hello"},
      {"uuencode leaf", "x-uuencode", "begin 644 x\n#86)C\n`\nend", "abc"},
      {"uuencode leaf with a bad character keeps what came before", "x-uuencode",
       "begin 644 x\n#86)C\n#a~c\nend", "abc"},
  };
  for (const auto& r : rows) {
    // The body is followed by "\n--zz--", so its last line end belongs to the delimiter and must
    // not appear in the bytes.
    auto m = ParseText(
        "Content-Type: multipart/mixed; boundary=zz\n\n--zz\nContent-Type: application/x-thing\n"
        "Content-Transfer-Encoding: " +
        r.encoding + "\n\n" + r.body + "\n--zz--\n");
    ASSERT_EQ(m->AttachedFiles.Count(), 1) << r.name;
    EXPECT_EQ(Bytes(m->AttachedFiles[0]), r.bytes) << r.name;
  }
}

TEST(Parser, AddressHeadersAreNormalisedAndOthersKeptAsWritten) {
  // From, Sender, Reply-To and Cc are rewritten as quoted name plus bracketed address, and a bare
  // Sender gets an empty name. In-Reply-To keeps its text as written, and Subject loses only its
  // outer blanks.
  auto m = ParseText(
      "From: \"Ann\" <ann@x.org>\nSender: list@x.org\nReply-To: \"Ann; work\" <ann@work.org>\n"
      "In-Reply-To: <prev@x.org>\nCc: Bob <bob@y.org>\nSubject:   padded   \n\nbody\n");
  EXPECT_EQ(m->From, "\"Ann\" <ann@x.org>");
  EXPECT_EQ(m->Sender, "\"\" <list@x.org>");
  EXPECT_EQ(m->ReplyTo, "\"Ann; work\" <ann@work.org>");
  EXPECT_EQ(m->InReplyTo, "<prev@x.org>");
  EXPECT_EQ(m->CC, "\"Bob\" <bob@y.org>");
  EXPECT_EQ(m->Subject, "padded");
}

TEST(Parser, HtmlPartOfAMessageWithoutSubjectGetsAName) {
  // Without a Subject the HTML part is named "attachment.html". With the Subject "a/b: c", the "/"
  // and ":" are dropped, giving "ab c.html".
  auto m = ParseText(
      "Content-Type: multipart/alternative; boundary=zz\n\n--zz\nContent-Type: "
      "text/html\n\n<p/>\n--zz--\n");
  ASSERT_EQ(m->AttachedFiles.Count(), 1);
  EXPECT_EQ(m->AttachedFiles[0].FileName, "attachment.html");
  auto s = ParseText(
      "Subject: a/b: c\nContent-Type: multipart/alternative; boundary=zz\n\n--zz\nContent-Type: "
      "text/html\n\n<p/>\n--zz--\n");
  EXPECT_EQ(s->AttachedFiles[0].FileName, "ab c.html");
}

}  // namespace
}  // namespace rp

namespace rp {
namespace {

// Every sample message, the crash inputs kept from fuzzing (fuzz-*.eml)
// included, parses without an error, with or without keeping RawMail, and
// each attachment has its data and a non-empty name.
TEST(Parser, EverySampleMessageParsesAndWalks) {
  // Samples are counted so that a wrong RP_TEST_DATA or an empty directory fails the final check,
  // instead of the test passing with nothing walked.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::string(RP_TEST_DATA) + "/mime")) {
    if (e.path().extension() != ".eml") continue;
    ++files;
    // Each file is parsed twice, once clearing RawMail and once keeping it, so both ways through
    // Parse are walked.
    for (bool clear : {true, false}) {
      TVekMsg m;
      m.ClearRawMailAfterParse = clear;
      m.RawMail = SplitMailLines(test::ReadFileBytes(e.path().string()));
      ASSERT_NO_THROW(m.Parse()) << e.path();
      for (int i = 0; i < m.AttachedFiles.Count(); ++i) {
        EXPECT_TRUE(m.AttachedFiles[i].Data) << e.path();
        EXPECT_FALSE(m.AttachedFiles[i].FileName.empty()) << e.path();
      }
    }
  }
  EXPECT_GE(files, 10);
}

}  // namespace
}  // namespace rp

namespace rp {
namespace {

// Each block encodes "#86)C", which decodes to "abc", and is followed by its own "end" line. With
// 20000 blocks, the last one's name and bytes confirm that none was skipped.
TEST(Parser, ManyUuencodedBlocksAreAllFound) {
  std::string msg = "Subject: many\n\n";
  const int blocks = 20000;
  for (int i = 0; i < blocks; ++i) msg += "begin 644 f" + std::to_string(i) + ".bin\n#86)C\nend\n";
  auto m = ParseText(msg);
  ASSERT_EQ(m->AttachedFiles.Count(), blocks);
  EXPECT_EQ(m->AttachedFiles[blocks - 1].FileName, "f" + std::to_string(blocks - 1) + ".bin");
  EXPECT_EQ(Bytes(m->AttachedFiles[blocks - 1]), "abc");
  EXPECT_EQ(m->Text.size(), static_cast<size_t>(blocks));  // the "end" lines stay
}

}  // namespace
}  // namespace rp
