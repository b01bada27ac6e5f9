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
  EXPECT_EQ(ManualWordWrap({line}), std::vector<std::string>{line});
}

TEST(ManualWordWrap, WordsAreCutBeforeTheFirstBlankAtOrAfterColumn76) {
  // Ten-character words: the blank at or after the 76th character lies
  // after the eighth word.
  const std::string word = "abcdefghi ";
  const std::string line = Repeat(word, 30);
  const auto out = ManualWordWrap({line});
  ASSERT_EQ(out.size(), 4u);
  for (size_t i = 0; i + 1 < out.size(); ++i) EXPECT_EQ(out[i], Repeat(word, 7) + "abcdefghi") << i;
  EXPECT_EQ(out[3], Repeat(word, 6));
  // Nothing is lost but the blanks at the cuts.
  std::string joined;
  for (size_t i = 0; i < out.size(); ++i) joined += out[i] + (i + 1 < out.size() ? " " : "");
  EXPECT_EQ(joined, line);
}

TEST(ManualWordWrap, ShortAndEmptyLinesAreKeptAndWrappingAgainChangesNothing) {
  const std::vector<std::string> body = {"short", "", Repeat("word ", 40), "", "end"};
  const auto once = ManualWordWrap(body);
  EXPECT_EQ(once.front(), "short");
  EXPECT_EQ(once[1], "");
  EXPECT_EQ(once.back(), "end");
  EXPECT_EQ(ManualWordWrap(once), once);
  EXPECT_TRUE(ManualWordWrap({}).empty());
}

}  // namespace
}  // namespace rp
