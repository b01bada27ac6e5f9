// Names shown to the user are ordered without regard to case and keep
// accented letters next to their base letters, whatever locale is installed.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Text.h"

namespace rp {
namespace {

const std::vector<std::string> kShuffled = {"Zoe2", "Émile", "zoe", "Bob", "anna"};
const std::vector<std::string> kOrdered = {"anna", "Bob", "Émile", "zoe", "Zoe2"};

std::vector<std::string> Sorted(const cTextCollator& c) {
  std::vector<std::string> v = kShuffled;
  std::sort(v.begin(), v.end(),
            [&c](const std::string& a, const std::string& b) { return c.Compare(a, b) < 0; });
  return v;
}

TEST(TextCollation, SortsNamesWithoutCaseAndAccentsByTheirBaseLetter) {
  // The C locales and an unknown one fall back to the built-in order; a
  // real UTF-8 locale, where installed, must agree with it on these names.
  const struct {
    const char* locale;
    bool built_in;
  } rows[] = {
      {"C", true},
      {"POSIX", true},
      {"C.UTF-8", true},
      {"", true},
      {"xx_NOPE.UTF-8", true},
      {"en_US.UTF-8", false},
      {"fr_FR.UTF-8", false},
      {"de_DE.UTF-8", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.locale);
    const cTextCollator c(r.locale);
    if (r.built_in) EXPECT_FALSE(c.UsesLocale());
    if (!r.built_in && !c.UsesLocale()) continue;  // not installed here
    EXPECT_EQ(Sorted(c), kOrdered);
  }
  EXPECT_EQ(Sorted(cTextCollator::User()), kOrdered);
}

TEST(TextCollation, BuiltInOrderPairs) {
  const cTextCollator c("C.UTF-8");
  const struct {
    const char* a;
    const char* b;
    int expected;
  } rows[] = {
      {"e", "é", -1},                                    // the accent after its base letter
      {"é", "f", -1},                                    // but before the next letter
      {"Émile", "emile", 1},                             // ties on letters break on the accent
      {"ÉMILE", "émile", -1},                            // then on the bytes, never equal
      {"Ärger", "Apfel", 1},                             // Ä as A, then the rest decides
      {"Straße", "Strasse", 1},                          // ß as ss
      {"Strasse", "Strat", -1}, {"Łódź", "Lublin", -1},  // Latin Extended-A
      {"ÿ", "Z", -1},           {"Оля", "ольга", 1},     // Cyrillic folded
      {"anna", "ANNA", 1},      {"same", "same", 0},
      {"a\xff", "a\xfe", 1},  // bytes that are not UTF-8 still order
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.a) + " / " + r.b);
    EXPECT_EQ(c.Compare(r.a, r.b), r.expected);
    EXPECT_EQ(c.Compare(r.b, r.a), -r.expected);
  }
}

TEST(TextCollation, FoldsCaseOfUtf8AndKeepsOtherBytes) {
  EXPECT_EQ(FoldCaseUtf8("ÉMILE Zoë ŁÓDŹ ΑΒΓ ЖЁ"), "émile zoë łódź αβγ жё");
  EXPECT_EQ(FoldCaseUtf8("A\xff"
                         "B"),
            "a\xff"
            "b");
}

}  // namespace
}  // namespace rp
