// A composer's body handed to its editor a number of lines at a time: a
// long body goes in as slices, and a quotation in it is written out only
// as far as the slices taken so far reach.
#pragma once

#include <cstddef>
#include <string>

#include "compose/unitMessageAssembly.h"

namespace rp {

class cBodyFeed {
 public:
  cBodyFeed() = default;
  // The body text before, then quote's lines, then after (texts as
  // BodyText makes them: each line followed by "\n"). The lines handed
  // out are those of WholeBody, without the empty one after its last line
  // end.
  cBodyFeed(std::string before, cQuotation quote, std::string after);
  explicit cBodyFeed(std::string text) : cBodyFeed(std::move(text), {}, {}) {}

  bool AtEnd() const;
  // True when more than count lines are still to come.
  bool MoreLinesThan(size_t count) const;
  // Appends up to count of the next lines to out, as an editor takes
  // them: lines separated by "\n", each after the body's first line after
  // its line end. Answers how many lines were appended.
  size_t Take(std::string& out, size_t count);
  // Drops what is still to come (and the source lines it shares).
  void Clear();

 private:
  std::string before_;
  size_t before_at_ = 0;
  cQuotation quote_;
  size_t quote_at_ = 0;
  std::string after_;
  size_t after_at_ = 0;
  bool started_ = false;
};

}  // namespace rp
