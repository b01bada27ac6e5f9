// Transfer encodings: base64 streams, quoted-printable, encoded words,
// uudecoding and character-set conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime/VekMIME.h"
#include "mime/VekMsg.h"
#include "mime/vek_util.h"

namespace rp {
namespace {

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

std::string Encode(const std::string& in) {
  TMemoryStream out;
  {
    TBase64EncodingStream enc(out);
    EXPECT_EQ(enc.Write(in.data(), in.size()), in.size());
  }  // the destructor writes the final group
  return out.Bytes();
}

TEST(Base64Encoding, Table) {
  const std::vector<Case> cases = {
      {"three bytes make one group", "abc", "YWJj"},
      {"two bytes pad with one equals sign", "ab", "YWI="},
      {"one byte pads with two equals signs", "a", "YQ=="},
      {"nothing writes nothing", "", ""},
      {"binary bytes", std::string("\x00\xff\x10", 3), "AP8Q"},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.input), c.expected) << c.name;
}

TEST(Base64Encoding, FiftySevenBytesMakeOneFullLineEndedByCrLf) {
  const std::string out = Encode(std::string(57, 'x'));
  ASSERT_EQ(out.size(), 78u);
  EXPECT_EQ(out.substr(76), "\r\n");
  EXPECT_EQ(out.find('\r'), 76u);
}

TEST(Base64Encoding, FiftyEightBytesAddAShortPaddedLine) {
  const std::string out = Encode(std::string(58, 'x'));
  ASSERT_EQ(out.size(), 82u);
  EXPECT_EQ(out.substr(76, 2), "\r\n");
  EXPECT_EQ(out.substr(78), "eA==");
}

TEST(Base64Encoding, PiecewiseWritesGiveTheSameOutputAsOneWrite) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7);
  TMemoryStream out;
  {
    TBase64EncodingStream enc(out);
    for (size_t i = 0; i < data.size(); i += 5) enc.Write(data.substr(i, 5));
  }
  EXPECT_EQ(out.Bytes(), Encode(data));
  EXPECT_EQ(DecodeBase64(out.Bytes()), data);
}

TEST(Base64Encoding, ReadAndOtherSeeksRaiseButPositionQuestionsAnswer) {
  TMemoryStream out;
  TBase64EncodingStream enc(out);
  enc.Write(std::string(60, 'a'));  // 20 groups = 80 characters, one CR LF
  EXPECT_EQ(enc.Seek(0, TSeekOrigin::soCurrent), 80);
  EXPECT_EQ(enc.Seek(0, TSeekOrigin::soEnd), 80);
  EXPECT_EQ(enc.Seek(80, TSeekOrigin::soBeginning), 80);
  EXPECT_THROW(enc.Seek(1, TSeekOrigin::soBeginning), EStreamError);
  char b[4];
  try {
    enc.Read(b, 4);
    FAIL() << "Read must raise";
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "Invalid stream operation");
  }
}

std::string DecodePieces(const std::vector<std::string>& pieces,
                         std::vector<size_t>* counts = nullptr) {
  TMemoryStream out;
  TBase64DecodingStream dec(out);
  for (const auto& p : pieces) {
    size_t n = dec.Write(p);
    if (counts) counts->push_back(n);
  }
  return out.Bytes();
}

TEST(Base64Decoding, Table) {
  struct Row {
    const char* name;
    std::vector<std::string> pieces;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"group split over two writes", {"YW", "Jj"}, "abc"},
      {"line break inside a group", {"YW\r\nJj"}, "abc"},
      {"two pad characters give one byte", {"YQ=="}, "a"},
      {"one pad character gives two bytes", {"YWI="}, "ab"},
      {"unpadded tail at the end is dropped", {"YWJjYQ"}, "abc"},
      {"characters outside the alphabet are skipped", {"Y W\tJ*j"}, "abc"},
      {"pad in first place writes nothing", {"=AAA"}, ""},
      {"empty input", {""}, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(DecodePieces(r.pieces), r.expected) << r.name;
}

// Finish() ends the input: a last quantum that lost its padding, or was cut
// short before a boundary, still gives the bytes its characters hold.
TEST(Base64Decoding, FinishDecodesAnIncompleteLastGroup) {
  struct Row {
    const char* name;
    std::vector<std::string> pieces;
    std::string expected;
    size_t finish_count;
  };
  const std::vector<Row> rows = {
      {"two characters hold one byte", {"YWJjYQ"}, "abca", 1},
      {"three characters hold two bytes", {"YWJjYWI"}, "abcab", 2},
      {"three characters split over two writes", {"YW", "I"}, "ab", 2},
      {"one pad character missing", {"YQ="}, "a", 1},
      {"a single character holds no whole byte", {"YWJjY"}, "abc", 0},
      {"a whole last group leaves nothing to finish", {"YWJj"}, "abc", 0},
      {"padded group leaves nothing to finish", {"YQ=="}, "a", 0},
      {"pad in second place holds nothing", {"Y="}, "", 0},
  };
  for (const auto& r : rows) {
    TMemoryStream out;
    TBase64DecodingStream dec(out);
    for (const auto& p : r.pieces) dec.Write(p);
    EXPECT_EQ(dec.Finish(), r.finish_count) << r.name;
    EXPECT_EQ(out.Bytes(), r.expected) << r.name;
    EXPECT_EQ(dec.Finish(), 0u) << r.name << ": a second Finish writes nothing";
  }
  EXPECT_EQ(DecodeBase64("YWJjYWI"), "abcab");
}

TEST(Base64Decoding, WriteReturnsTheBytesThatWriteProduced) {
  std::vector<size_t> counts;
  DecodePieces({"YW", "JjYWJj", "YQ=="}, &counts);
  EXPECT_EQ(counts, (std::vector<size_t>{0, 6, 1}));
}

TEST(Base64Decoding, ReadAndSeekRaise) {
  TMemoryStream out;
  TBase64DecodingStream dec(out);
  char b[1];
  EXPECT_THROW(dec.Read(b, 1), EStreamError);
  EXPECT_THROW(dec.Seek(0, TSeekOrigin::soCurrent), EStreamError);
}

TEST(QuotedPrintable, Table) {
  struct Row {
    const char* name;
    std::string input;
    bool header;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"escaped equals sign", "a=3Db", false, "a=b"},
      {"hex digits of either case", "=41=4a", false, "AJ"},
      {"soft line break CR LF", "a=\r\nb", false, "ab"},
      {"soft line break with a lone LF", "a=\nb", false, "ab"},
      {"bad hex gives the at sign", "=ZZ", false, "@"},
      {"underscore kept in a body", "a_b", false, "a_b"},
      {"underscore is a blank in a header word", "a_b", true, "a b"},
      {"equals sign at the end is dropped", "ab=", false, "ab"},
      {"equals sign with one character left ends decoding", "ab=4", false, "ab"},
      {"eight-bit byte", "caf=E9", false, "caf\xE9"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(DecodeQuotedPrintable(r.input, r.header), r.expected) << r.name;
}

TEST(EncodedWords, Table) {
  const std::vector<Case> rows = {
      {"Q word in Latin-1 becomes UTF-8", "=?iso-8859-1?Q?Caf=E9?=", "Caf\xC3\xA9"},
      {"B word in UTF-8", "=?UTF-8?B?Q2Fmw6k=?=", "Caf\xC3\xA9"},
      {"KOI8-R word", "=?koi8-r?B?8NLJ18XU?=", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"Shift_JIS word", "=?Shift_JIS?B?k/qWe4zq?=", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
      {"ISO-2022-JP word",
       "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
      {"text around a word is kept", "Re: =?utf-8?q?a_b?= end", "Re: a b end"},
      {"blank between adjacent words is dropped", "=?utf-8?q?a?= =?utf-8?q?b?=", "ab"},
      {"folding whitespace between words is dropped", "=?utf-8?q?a?=\r\n\t=?utf-8?q?b?=", "ab"},
      {"multibyte character split over two words", "=?utf-8?B?ww==?= =?utf-8?B?qQ==?=", "\xC3\xA9"},
      {"unknown encoding letter shows the word as written", "Bad letter =?utf-8?X?abc?= stays",
       "Bad letter =?utf-8?X?abc?= stays"},
      {"undecodable word between good ones keeps its blanks",
       "=?utf-8?q?a?= =?utf-8?X?b?= =?utf-8?q?c?=", "a =?utf-8?X?b?= c"},
      {"word without the question mark after its letter stays", "=?utf-8?qq?= x", "=?utf-8?qq?= x"},
      {"empty charset shows the word as written", "=??q?a?=", "=??q?a?="},
      {"empty encoded text gives nothing", "a=?utf-8?q??=b", "ab"},
      {"unpadded B word keeps its last bytes", "=?utf-8?B?Q2Fmw6k?=", "Caf\xC3\xA9"},
      {"equals-question without a question mark stays", "a =? b", "a =? b"},
      {"word without its end stays", "a =?utf-8?q?b", "a =?utf-8?q?b"},
      {"unknown charset shows the word as written",
       "=?x-nonesuch?q?a=41?=", "=?x-nonesuch?q?a=41?="},
      {"raw Latin-1 header bytes are read as Windows-1252", "Caf\xE9", "Caf\xC3\xA9"},
      {"raw UTF-8 header bytes stay", "Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"language suffix in the charset", "=?utf-8*en?q?ok?=", "ok"},
  };
  for (const auto& r : rows) EXPECT_EQ(DecodeEncodedWords(r.input), r.expected) << r.name;
}

TEST(Charset, Table) {
  struct Row {
    const char* name;
    std::string bytes, charset, expected;
  };
  const std::vector<Row> rows = {
      {"no charset, valid UTF-8 stays", "\xC3\xA9", "", "\xC3\xA9"},
      {"no charset, not UTF-8 read as Windows-1252", "\x93hi\x94", "",
       "\xE2\x80\x9Chi\xE2\x80\x9D"},
      {"ISO-8859-2", "\xB1", "iso-8859-2", "\xC4\x85"},
      {"quoted charset name", "\xE9", "\"ISO-8859-1\"", "\xC3\xA9"},
      {"UTF-16LE", std::string("h\0i\0", 4), "UTF-16LE", "hi"},
      {"invalid sequence becomes a replacement character",
       "a\xFF"
       "b",
       "EUC-JP",
       "a\xEF\xBF\xBD"
       "b"},
      {"unknown charset keeps the bytes", "\xE9", "x-unknown", "\xE9"},
  };
  for (const auto& r : rows) EXPECT_EQ(ConvertToUtf8(r.bytes, r.charset), r.expected) << r.name;
}

TEST(UUDecode, Table) {
  struct Row {
    const char* name;
    std::vector<std::string> lines;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"only a backquote line writes nothing", {"begin 644 a", "`"}, ""},
      {"short line", {"begin 644 a", "#86)C", "`", "end"}, "abc"},
      {"blank counts as zero", {"begin 644 a", "#86)C", " ", "end"}, "abc"},
      {"block of only its begin line", {"begin 644 a"}, ""},
      {"count beyond the line writes what was decoded", {"begin 644 a", "_86)C"}, "abc"},
  };
  for (const auto& r : rows) {
    TMemoryStream out;
    UUDecode(r.lines, out);
    EXPECT_EQ(out.Bytes(), r.expected) << r.name;
  }
}

TEST(UUDecode, FullLineDecodesSixtyCharactersWhateverItsLength) {
  TMemoryStream out;
  UUDecode(TStringList{"begin 644 a", "M86)C", "end"}, out);
  ASSERT_EQ(out.Bytes().size(), 45u);
  EXPECT_EQ(out.Bytes().substr(0, 3), "abc");
}

TEST(UUDecode, CharacterOutsideTheAlphabetRaisesOops) {
  TMemoryStream out;
  try {
    UUDecode(TStringList{"begin 644 a", "#ab~c"}, out);
    FAIL();
  } catch (const EVekError& e) {
    EXPECT_STREQ(e.what(), "Oops...");
  }
}

}  // namespace
}  // namespace rp

namespace rp {
namespace {

TEST(Base64Decoding, AnySplitOfTheInputGivesTheSameBytes) {
  std::string data;
  for (int i = 0; i < 10000; ++i) data += static_cast<char>((i * 131) ^ (i >> 3));
  const std::string lines = EncodeBase64(data);
  // Characters outside the alphabet sprinkled in, which the decoder skips;
  // and one run of the alphabet alone, longer than the decoder's buffer.
  std::string sprinkled = lines, unbroken;
  for (size_t i = 10; i < sprinkled.size(); i += 97) sprinkled.insert(i, " ");
  for (char c : lines)
    if (c != '\r' && c != '\n') unbroken += c;
  for (const std::string& text : {sprinkled, unbroken}) {
    for (size_t piece : {1ul, 2ul, 3ul, 5ul, 7ul, 64ul, 1000ul, text.size()}) {
      TMemoryStream out;
      TBase64DecodingStream dec(out);
      size_t produced = 0;
      for (size_t i = 0; i < text.size(); i += piece) produced += dec.Write(text.substr(i, piece));
      EXPECT_EQ(out.Bytes(), data) << "pieces of " << piece;
      EXPECT_EQ(produced, data.size()) << "pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace rp
