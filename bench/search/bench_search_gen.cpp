// Writes the search benchmark's mail folder: BOXES mailboxes "BoxNN.rvm" of
// PER_BOX messages of about SIZE bytes of mail text each, deterministic. The
// word WORD is planted in one message in a thousand: in the body of most,
// in the subject or the author of some, in varying case.
//   bench_search_gen MAIL_FOLDER WORK_FOLDER BOXES PER_BOX SIZE WORD
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "platform/FileSystem.h"
#include "store/QDB.h"
#include "store/unitCRV3Message.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr,
                 "usage: bench_search_gen MAIL_FOLDER WORK_FOLDER BOXES PER_BOX SIZE WORD\n");
    return 64;
  }
  const std::string mail = rp::platform::WithTrailingSlash(argv[1]);
  const std::string work = argv[2];
  const int boxes = std::atoi(argv[3]);
  const int per_box = std::atoi(argv[4]);
  const size_t size = static_cast<size_t>(std::atol(argv[5]));
  const std::string word = argv[6];
  auto& fs = rp::platform::DefaultFileSystem();
  rp::platform::CreateDirectories(fs, mail);
  const std::string prose = rp::bench::Prose();
  int n = 0;
  for (int b = 1; b <= boxes; ++b) {
    char name[32];
    std::snprintf(name, sizeof name, "Box%02d.rvm", b);
    rp::TQDB e(fs, work);
    e.SetFileName(mail + name);
    for (int i = 0; i < per_box; ++i, ++n) {
      rp::cDA3Message m;
      rp::ResetMessage(m, rp::platform::Now(rp::platform::SystemClock()));
      const std::string text = rp::bench::MailMessage(n, size, prose);
      const size_t body_at = text.find("\r\n\r\n");
      m.Subject = "Re: item " + std::to_string(n);
      m.From = "Person " + std::to_string(n % 300) + " <person" + std::to_string(n % 300) +
               "@example.org>";
      m.FromName = "Person " + std::to_string(n % 300);
      m.Date = 46000 + n / 100.0;
      for (const auto& line : Lines(text.substr(body_at + 4))) m.Body.push_back(line);
      if (n % 1000 == 7) {
        const std::string planted = (n / 1000) % 2 ? word : Upper(word);
        switch ((n / 1000) % 5) {
          case 0:
            m.Subject += " " + planted;
            break;
          case 1:
            m.From = planted + " <x@example.org>";
            break;
          default:
            m.Body.insert(m.Body.begin() + static_cast<long>(m.Body.size() / 2), planted);
        }
      }
      e.AddItem(rp::MessageToStream(m, rp::platform::SystemClock()),
                "DA3Message_" + std::to_string(n));
    }
    e.SetFileName("");
  }
  std::printf("%d messages in %d mailboxes\n", n, boxes);
  return 0;
}
