// Open and close of a large mailbox next to two plain copies of the file.
//
//   bench_qdb_openclose gen FILE [ITEMS] [BYTES]   writes the mailbox
//   bench_qdb_openclose run FILE                   opens and closes it
//
// "run" prints the wall time of the open, of the close and the peak
// resident memory of the process; the copies are timed by the script so
// that the engine and cp are measured side by side on the same file.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "platform/FileSystem.h"
#include "store/QDB.h"

namespace {

std::string Le32(uint32_t u) {
  return std::string{static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                     static_cast<char>(u >> 24)};
}

int Generate(const std::string& path, int items, uint64_t bytes) {
  auto& fs = rp::platform::DefaultFileSystem();
  auto f = fs.Open(path, rp::platform::OpenMode::kCreateAlways);
  const std::string prose = rp::bench::Prose();
  const uint64_t per = bytes / static_cast<uint64_t>(items);
  std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> entries;
  uint64_t pos = 0;
  std::string buf;
  // Messages repeat in a cycle of 1,000 bodies so that generation is quick;
  // each still gets its own header line.
  std::vector<std::string> bodies;
  for (int i = 0; i < 1000; ++i) bodies.push_back(rp::bench::MailMessage(i, per - 40, prose));
  f->WriteAt(0, "QDB\0", 4);
  for (int i = 0; i < items; ++i) {
    std::string m = "X-Item: " + std::to_string(i) + "\r\n" + bodies[static_cast<size_t>(i) % 1000];
    m.resize(per, ' ');
    entries.push_back({"DA3Message_" + std::to_string(i),
                       {static_cast<uint32_t>(pos), static_cast<uint32_t>(m.size())}});
    buf += m;
    pos += m.size();
    if (buf.size() > (8u << 20)) {
      f->WriteAt(8 + pos - buf.size(), buf.data(), buf.size());
      buf.clear();
    }
  }
  f->WriteAt(8 + pos - buf.size(), buf.data(), buf.size());
  f->WriteAt(4, Le32(static_cast<uint32_t>(pos)).data(), 4);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return rp::QDBCompareKeys(a.first, b.first, false) > 0;  // stored descending
  });
  std::string index = Le32(static_cast<uint32_t>(entries.size()));
  for (const auto& [k, e] : entries) {
    index += k;
    index.push_back('\0');
    index += Le32(e.first) + Le32(e.second) + Le32(0);
  }
  std::string tail = std::string("QIX\0", 4) + Le32(static_cast<uint32_t>(index.size())) + index;
  f->WriteAt(8 + pos, tail.data(), tail.size());
  f->Sync();
  std::printf("generated %s: %d items, %llu bytes\n", path.c_str(), items,
              static_cast<unsigned long long>(f->Size()));
  return 0;
}

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

int Run(const std::string& path) {
  auto& fs = rp::platform::DefaultFileSystem();
  const std::string work = rp::platform::DirName(path) + "/qdb-bench-work";
  rp::TQDB db(fs, work);
  auto t0 = std::chrono::steady_clock::now();
  db.SetFileName(path);
  const double open_s = Since(t0);
  const int count = db.Count();
  auto t1 = std::chrono::steady_clock::now();
  db.SetFileName("");
  const double close_s = Since(t1);
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  std::printf(
      "items %d\nopen_seconds %.3f\nclose_seconds %.3f\nopen_close_seconds %.3f\npeak_rss_mib "
      "%.1f\n",
      count, open_s, close_s, open_s + close_s, static_cast<double>(ru.ru_maxrss) / 1024.0);
  fs.RemoveDirectory(work);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "gen")
    return Generate(argv[2], argc > 3 ? std::atoi(argv[3]) : 100000,
                    argc > 4 ? std::strtoull(argv[4], nullptr, 10) : (1ull << 30));
  if (argc == 3 && std::string(argv[1]) == "run") return Run(argv[2]);
  std::fprintf(stderr, "usage: bench_qdb_openclose gen FILE [ITEMS] [BYTES] | run FILE\n");
  return 64;
}
