// The lister reads only the header block of each stored record; its reader
// must agree with the record's own reader on every stream.
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <typeinfo>

#include "store/unitQDBDataModule.h"
#include "test_datamodule_support.h"
#include "tests/support/TestEnv.h"

namespace rp {
namespace {

// The lister's own header reader must read every stream exactly as the
// record's reader does, malformed ones included.
TEST(ParseMessageHeaderTest, AgreesWithTheRecordReader) {
  auto le32 = [](int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
      s[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
    return s;
  };
  auto framed = [&](const std::string& block, bool date = true) {
    std::string s = le32(static_cast<int32_t>(block.size())) + block;
    if (date) s += std::string("\x00\x00\x00\x00\x00\x76\xE6\x40", 8);
    return s;
  };
  std::string fifteen;
  for (int i = 0; i < 12; ++i) fifteen += "field" + std::to_string(i) + "\r\n";
  fifteen += "1\r\n0\r\n1\r\n";
  // One clock for every stream written, so that equal records give equal
  // streams (the separator line is seeded from the clock).
  test::FixedClock clock;
  cDA3Message rich = test::SampleMessage("rich");
  rich.HasAttachments = true;
  rich.Attachments = {"/a"};
  const struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"a stored record", MessageToStream(rich, clock)},
      {"CR LF lines", framed(fifteen)},
      {"bare LF and CR line ends", framed("s\nf\rn\r\na\nr\ns\nc\nb\nm\nacc\nct\nsnd\n0\n1\n0")},
      {"last line without its end", framed(fifteen.substr(0, fifteen.size() - 2))},
      {"more than fifteen lines", framed(fifteen + "extra\r\nmore\r\n")},
      {"empty lines",
       framed(std::string(15 * 2, '\0')
                  .replace(0, 30, "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"))},
      {"fourteen lines", framed(fifteen.substr(0, fifteen.rfind("1\r\n")))},
      {"no date", framed(fifteen, false)},
      {"negative length", le32(-5) + fifteen},
      {"length past the end", le32(1000) + fifteen},
      {"three bytes", std::string("\x01\x00\x00", 3)},
      {"long lines ending at every place of a word", framed([] {
         std::string b;
         const char* ends[] = {"\r\n", "\n", "\r"};
         for (int i = 0; i < 12; ++i)
           b += std::string(static_cast<size_t>(5 + i * 3), static_cast<char>('a' + i)) +
                ends[i % 3];
         return b + "1\r0\n1";
       }())},
  };
  for (const auto& c : cases) {
    cDA3Message a, b;
    std::string ea, eb;
    try {
      MessageFromStream(c.data, false, a);
    } catch (const std::exception& e) {
      ea = typeid(e).name();
    }
    try {
      ParseMessageHeader(c.data, b);
    } catch (const std::exception& e) {
      eb = typeid(e).name();
    }
    EXPECT_EQ(ea, eb) << c.name;
    if (!ea.empty()) continue;
    EXPECT_EQ(MessageToStream(a, clock), MessageToStream(b, clock)) << c.name;
    EXPECT_EQ(a.Date, b.Date) << c.name;
  }
}

}  // namespace
}  // namespace rp
