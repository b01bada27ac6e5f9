#include <gtest/gtest.h>

#include "mainwindow/unitWordWrap.h"

namespace rp {
namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ManualWordWrap, LineWithoutBlanksStaysWhole) {
  const std::string line(200, 'x');
  const auto out = ManualWordWrap({line});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], line + "\r\n");  // the line keeps the end the join gave it
  EXPECT_EQ(out[1], "");
}

TEST(ManualWordWrap, WordsAreCutBeforeTheFirstBlankAtOrAfterColumn76) {
  // Ten-character words: the blank at or after the 76th character lies
  // after the eighth word.
  const std::string word = "abcdefghi ";
  const std::string line = Repeat(word, 30);
  const auto out = ManualWordWrap({line});
  ASSERT_GE(out.size(), 3u);
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    EXPECT_GE(out[i].size(), 75u) << i;
    EXPECT_EQ(out[i].find(' ', 75), std::string::npos) << i;
  }
  EXPECT_EQ(out[0], Repeat(word, 7) + "abcdefghi");
  // Nothing is lost but the blanks at the cuts.
  std::string joined;
  for (size_t i = 0; i < out.size(); ++i) joined += out[i] + (i + 1 < out.size() ? " " : "");
  EXPECT_EQ(joined, line + "\r\n");
}

TEST(ManualWordWrap, EmptyLineInsideTheWindowEndsTheLine) {
  const auto out = ManualWordWrap({"short", "", "after the empty line"});
  // The cut drops the LF CR pair inside the empty line; the rest keeps its
  // own line ends.
  EXPECT_EQ(out, (std::vector<std::string>{"short\r", "\nafter the empty line\r\n", ""}));
}

TEST(ManualWordWrap, EmptyBodyGivesOneEmptyLine) {
  const auto out = ManualWordWrap({});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], "");
}

}  // namespace
}  // namespace rp
