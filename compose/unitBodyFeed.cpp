#include "compose/unitBodyFeed.h"

namespace rp {

cBodyFeed::cBodyFeed(std::string before, cQuotation quote, std::string after)
    : before_(std::move(before)), quote_(std::move(quote)), after_(std::move(after)) {
  if (quote_.Lines && quote_.Lines->empty()) quote_ = {};
  // The quoted lines start lines of their own only after a line end; a
  // text in front without one (no assembly makes one) is joined at once.
  if (quote_.Lines && !before_.empty() && before_.back() != '\n') {
    AppendQuotation(before_, quote_);
    quote_ = {};
  }
  if (!quote_.Lines && !after_.empty()) {
    before_ += after_;
    std::string().swap(after_);
  }
}

bool cBodyFeed::AtEnd() const {
  return before_at_ >= before_.size() && (!quote_.Lines || quote_at_ >= quote_.Lines->size()) &&
         after_at_ >= after_.size();
}

namespace {

// The lines of text from at on, counted up to limit + 1.
size_t LinesIn(const std::string& text, size_t at, size_t limit) {
  size_t n = 0;
  while (at < text.size() && n <= limit) {
    ++n;
    const size_t end = text.find('\n', at);
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return n;
}

}  // namespace

bool cBodyFeed::MoreLinesThan(size_t count) const {
  size_t n = LinesIn(before_, before_at_, count);
  if (n > count) return true;
  if (quote_.Lines) n += quote_.Lines->size() - quote_at_;
  if (n > count) return true;
  return n + LinesIn(after_, after_at_, count - n) > count;
}

size_t cBodyFeed::Take(std::string& out, size_t count) {
  size_t taken = 0;
  // A text's lines go out as one piece: the line ends between them are
  // the separators the editor wants.
  auto takeText = [&](const std::string& text, size_t& at) {
    const size_t from = at;
    size_t end = at;
    size_t lines = 0;
    while (taken + lines < count && at < text.size()) {
      const size_t nl = text.find('\n', at);
      end = nl == std::string::npos ? text.size() : nl;
      at = nl == std::string::npos ? text.size() : nl + 1;
      ++lines;
    }
    if (lines == 0) return;
    if (started_) out += '\n';
    started_ = true;
    out.append(text, from, end - from);
    taken += lines;
  };
  takeText(before_, before_at_);
  if (quote_.Lines) {
    const std::vector<std::string>& lines = *quote_.Lines;
    for (; taken < count && quote_at_ < lines.size(); ++quote_at_, ++taken) {
      if (started_) out += '\n';
      started_ = true;
      out += quote_.Prefix;
      out += lines[quote_at_];
    }
  }
  takeText(after_, after_at_);
  return taken;
}

void cBodyFeed::Clear() {
  *this = cBodyFeed();
}

}  // namespace rp
