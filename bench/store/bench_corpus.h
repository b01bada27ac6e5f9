// Mail-like text for the engine benchmarks: header blocks, quoted replies and
// prose (the system's licence texts when present), deterministic.
#pragma once

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace rp::bench {

// Concatenates whichever licence files can be read; a missing file adds nothing. If none exists,
// one sentence is repeated 2000 times, which still leaves MailMessage more than 600 bytes of prose
// to draw from.
inline std::string Prose() {
  std::string all;
  for (const char* f :
       {"/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/Apache-2.0",
        "/usr/share/common-licenses/MPL-2.0", "/usr/share/common-licenses/Artistic"}) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    all += ss.str();
  }
  if (all.empty()) {
    for (int i = 0; i < 2000; ++i)
      all += "The quarterly report is attached; please review the figures before the meeting. ";
  }
  return all;
}

// One message of about `size` bytes, varied by n.
inline std::string MailMessage(int n, size_t size, const std::string& prose) {
  // Seeded from n only, so the same n always gives the same message. The unsigned product wraps
  // modulo 2^32.
  std::mt19937 rng(static_cast<unsigned>(n) * 2654435761u);
  std::string m;
  m += "Received: from mx" + std::to_string(rng() % 50) + ".example.org (mx.example.org [192.0.2." +
       std::to_string(rng() % 255) + "])\r\n\tby mail.example.net with ESMTPS id " +
       std::to_string(rng()) + "\r\n";
  m += "Message-ID: <" + std::to_string(rng()) + "." + std::to_string(n) + "@example.org>\r\n";
  m += "From: \"Person " + std::to_string(rng() % 300) + "\" <person" +
       std::to_string(rng() % 300) + "@example.org>\r\nTo: team@example.net\r\nSubject: Re: item " +
       std::to_string(n) + "\r\nDate: Mon, 7 Dec 2026 10:" + std::to_string(10 + rng() % 50) +
       ":00 +0100\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
  while (m.size() < size) {
    // The offset stays at least 600 bytes before the end of prose, and the length is 200 to 599,
    // so each paragraph is a full slice.
    size_t at = rng() % (prose.size() - 600);
    size_t len = 200 + rng() % 400;
    // About one paragraph in three is quoted: "> " is put in front of its first line and after
    // every newline.
    bool quoted = rng() % 3 == 0;
    std::string para = prose.substr(at, len);
    if (quoted) {
      std::string q = "> ";
      for (char c : para) {
        q.push_back(c);
        if (c == '\n') q += "> ";
      }
      para = q;
    }
    m += para + "\r\n\r\n";
  }
  // Trims the last paragraph so the message is exactly size bytes. If size is smaller than the
  // header block, the header itself is cut.
  m.resize(size);
  return m;
}

inline std::string MailCorpus(size_t total) {
  const std::string prose = Prose();
  std::string all;
  // Message sizes cycle through 1500 to 10499 bytes: n=0 gives 1500, n=1 gives 1500 + 7919 = 9419,
  // and n=2 gives 1500 + 15838 % 9000 = 8338. The final resize trims the corpus to exactly total
  // bytes.
  for (int n = 0; all.size() < total; ++n) all += MailMessage(n, 1500 + (n * 7919) % 9000, prose);
  all.resize(total);
  return all;
}

}  // namespace rp::bench
