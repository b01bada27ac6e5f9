// A body handed to the editor in slices: whatever the slices, they join to
// the editor text of the whole body, and a quotation in it is written out
// only as far as they reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "compose/unitBodyFeed.h"

namespace rp::test_compose {
namespace {

using Lines = std::vector<std::string>;
// Asks for every remaining line at once.
constexpr size_t kAll = std::numeric_limits<size_t>::max();

// Builds a quotation that shares the given lines under a prefix.
cQuotation Quote(Lines lines, std::string prefix = ">") {
  return {std::make_shared<const Lines>(std::move(lines)), std::move(prefix)};
}

// What the editor holds for a body text: its lines separated by line ends.
std::string EditorText(std::string body) {
  // One trailing line end is dropped, so "a\nb\n" is held as "a\nb", two lines.
  if (!body.empty() && body.back() == '\n') body.pop_back();
  return body;
}

// Lines are the line ends plus one, so "" counts as one line and "a\nb" as two.
size_t LineCount(const std::string& editor_text) {
  return static_cast<size_t>(std::count(editor_text.begin(), editor_text.end(), '\n')) + 1;
}

TEST(BodyFeed, SlicesOfAnySizeJoinToTheWholeBody) {
  struct Case {
    const char* name;
    std::string before;
    Lines quoted;  // empty: no quotation
    std::string after;
  } cases[] = {
      {"text alone", "a\nb\nc\n", {}, ""},
      {"text without a last line end", "a\n\nb", {}, ""},
      {"empty lines only", "\n\n\n", {}, ""},
      {"nothing at all", "", {}, ""},
      {"one empty line", "\n", {}, ""},
      {"quote between texts", "\n\n-- \nBob\n\nIntro\n", {"A", "", "B"}, ""},
      {"quote alone", "", {"x", "y"}, ""},
      {"quote with text after it", "Intro\n", {"A", "B"}, "\n\n-- \nBob\n"},
      {"quote of empty lines", "\n", {"", ""}, "\n"},
      {"text in front without a line end", "Intro", {"A", "B"}, "end\n"},
      {"text after without a line end", "", {"A"}, "x\ny"},
      {"texts around an empty quote", "a\n", {}, "b\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cQuotation quote = c.quoted.empty() ? cQuotation{} : Quote(c.quoted, "> ");
    cComposeContent content;
    content.Body = c.before;
    content.Quote = quote;
    content.BodyAfterQuote = c.after;
    const std::string want = EditorText(WholeBody(content));
    // First takes of 1, 2, 3 or all lines and then slices of 1, 2 or 5 put the slice edges inside
    // the text before, the quote and the text after.
    for (size_t first : {size_t{1}, size_t{2}, size_t{3}, kAll}) {
      for (size_t slice : {size_t{1}, size_t{2}, size_t{5}}) {
        SCOPED_TRACE(std::to_string(first) + "/" + std::to_string(slice));
        cBodyFeed feed(c.before, quote, c.after);
        std::string got;
        size_t lines = feed.Take(got, first);
        while (!feed.AtEnd()) {
          const size_t before = lines;
          lines += feed.Take(got, slice);
          // Each take before the end must deliver at least one line, or this loop would not
          // finish.
          ASSERT_GT(lines, before);
        }
        EXPECT_EQ(got, want);
        // An empty body counts zero lines, though LineCount of its empty editor text would say
        // one.
        EXPECT_EQ(lines, want.empty() && WholeBody(content).empty() ? 0 : LineCount(want));
        // Once at the end, further takes give nothing.
        EXPECT_EQ(feed.Take(got, slice), 0u);
      }
    }
  }
}

TEST(BodyFeed, CountsTheLinesStillToComeAcrossItsParts) {
  // Three lines of text, two quoted, two after: seven in all.
  cBodyFeed feed("a\nb\nc\n", Quote({"q", "r"}), "\ns\n");
  EXPECT_TRUE(feed.MoreLinesThan(6));
  EXPECT_FALSE(feed.MoreLinesThan(7));
  std::string out;
  EXPECT_EQ(feed.Take(out, 4), 4u);
  // Take joins with line ends but adds none after the last line taken; the next take adds it.
  EXPECT_EQ(out, "a\nb\nc\n>q");
  EXPECT_TRUE(feed.MoreLinesThan(2));
  EXPECT_FALSE(feed.MoreLinesThan(3));
  EXPECT_EQ(feed.Take(out, kAll), 3u);
  EXPECT_EQ(out, "a\nb\nc\n>q\n>r\n\ns");
  EXPECT_FALSE(feed.MoreLinesThan(0));
  EXPECT_TRUE(feed.AtEnd());
}

// After the reset the feed holds the only reference to the 1000 source lines; quoting two of them
// must not free them, but Clear must.
TEST(BodyFeed, QuotesOnlyTheLinesTakenAndLetsTheSourceGoWhenCleared) {
  auto source = std::make_shared<Lines>();
  for (int i = 0; i < 1000; ++i) source->push_back("line " + std::to_string(i));
  std::weak_ptr<Lines> watch = source;
  cBodyFeed feed("", {std::shared_ptr<const Lines>(source), ">"}, "");
  source.reset();
  std::string out;
  feed.Take(out, 2);
  EXPECT_EQ(out, ">line 0\n>line 1");
  EXPECT_FALSE(watch.expired());
  feed.Clear();
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(feed.AtEnd());
}

}  // namespace
}  // namespace rp::test_compose
