// FindKey plus GetItem of random small items, served from the cache or read
// from the data work file (real file system, folder $QDB_BENCH_DIR or /var/tmp).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <memory>
#include <random>

#include "bench_corpus.h"
#include "platform/FileSystem.h"
#include "store/QDB.h"

namespace {

// 20,000 items of 200 to 1999 bytes each (200 + rng() % 1800, fixed seed 1).
constexpr int kItems = 20000;

// Built once per process through Box(). The folder name carries the process id, so runs at the
// same time use separate files. The destructor closes the mailbox with SetFileName("") before
// removing its file and folders.
struct Mailbox {
  std::string dir;
  std::unique_ptr<rp::TQDB> db;
  std::vector<std::string> keys;
  Mailbox() {
    const char* base = std::getenv("QDB_BENCH_DIR");
    dir = std::string(base ? base : "/var/tmp") + "/qdb-lookup-bench-" + std::to_string(getpid());
    auto& fs = rp::platform::DefaultFileSystem();
    rp::platform::CreateDirectories(fs, dir);
    db = std::make_unique<rp::TQDB>(fs, dir + "/work");
    db->SetFileName(dir + "/box.rvm");
    const std::string prose = rp::bench::Prose();
    std::mt19937 rng(1);
    for (int i = 0; i < kItems; ++i) {
      keys.push_back("DA3Message_" + std::to_string(i));
      db->AddItem(rp::bench::MailMessage(i, 200 + rng() % 1800, prose), keys.back());
    }
    // The index is flushed once, after all 20,000 items are added.
    db->FlushIndex();
  }
  ~Mailbox() {
    auto& fs = rp::platform::DefaultFileSystem();
    db->SetFileName("");
    fs.Remove(dir + "/box.rvm");
    fs.RemoveDirectory(dir + "/work");
    fs.RemoveDirectory(dir);
  }
};

Mailbox& Box() {
  static Mailbox m;
  return m;
}

void BM_FindKeyGetItem(benchmark::State& st) {
  auto& m = Box();
  const bool cached = st.range(0) == 1;
  // With argument 1 the cache gets 256 MiB; with argument 0 its size is 0.
  m.db->SetCacheSize(cached ? (256u << 20) : 0);
  std::string out;
  // In the cached variant, every key is read once before timing so the items can already sit in
  // the cache.
  if (cached)
    for (const auto& k : m.keys) {
      m.db->FindKey(k);
      m.db->GetItem(out);
    }
  // Set to 0 after the warm-up, and read back as hit_percent once the timed loop ends.
  m.db->SetCacheFrequency(0);
  // Fixed seed 42, so both variants look up the same key sequence.
  std::mt19937 rng(42);
  for (auto _ : st) {
    m.db->FindKey(m.keys[rng() % m.keys.size()]);
    m.db->GetItem(out);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetItemsProcessed(st.iterations());
  st.counters["hit_percent"] = m.db->CacheFrequency();
}

BENCHMARK(BM_FindKeyGetItem)->Arg(1)->ArgName("cached");
BENCHMARK(BM_FindKeyGetItem)->Arg(0)->ArgName("cached");

}  // namespace
