// Reading the header block of every item of an engine at once, in runs of
// items split over threads.
#include <algorithm>
#include <atomic>
#include <exception>
#include <latch>
#include <system_error>
#include <thread>
#include <vector>

#include "store/unitQDBDataModule.h"

namespace rp {

namespace {

// How many items ahead a worker asks for the first bytes of an item: items
// lie kilobytes apart, so no prefetcher of the processor sees the next one
// coming, and each read would otherwise wait for memory.
constexpr int kAhead = 8;
// The first bytes of an item that hold most header blocks.
constexpr uint64_t kHeaderGuess = 256;
constexpr uint64_t kCacheLine = 64;

}  // namespace

void cItemHeaderReader::ReadAll(int max_workers, int min_per_worker, bool descending,
                                const HeaderFn& fn, int max_threads) {
  const int n = engine_.Count();
  // The k-th item of the order.
  auto item = [&](int k) { return descending ? n - 1 - k : k; };
  int workers = 1;
  if (map_ && !map_cut_) {
    workers = std::max(max_workers, 1);
    if (min_per_worker > 0) workers = std::clamp(n / min_per_worker, 1, workers);
  }
  const int threads = max_threads > 0 ? std::min(max_threads, workers) : workers;
  // Run w is [k_w, k_{w+1}) of the order; its reader stops at done[w] when
  // an item is not for it.
  std::vector<int> done(static_cast<size_t>(workers), 0);
  std::vector<std::exception_ptr> errors(static_cast<size_t>(workers));
  auto from = [&](int w) { return static_cast<int>(static_cast<int64_t>(n) * w / workers); };

  // Reads run w from the map.
  auto read_run = [&](int w) {
    const int end = from(w + 1);
    if (map_cut_) {
      done[static_cast<size_t>(w)] = from(w);
      return;
    }
    const std::string_view bytes = map_->Bytes();
    // Where an item's blob starts in the view, or the view's size when the
    // blob cannot be read from the view.
    auto start_of = [&](int i) {
      const TIndex& ix = engine_.IndexAt(i);
      const uint64_t at = base_ + static_cast<uint32_t>(ix.position);
      if ((ix.flags & kQDBCompressed) || ix.size < 4 || ix.position < 0 ||
          at + static_cast<uint32_t>(ix.size) > bytes.size())
        return static_cast<uint64_t>(bytes.size());
      return at;
    };
    // Each header is copied out of the map before fn sees it: the file may
    // be cut short under the map while fn runs.
    std::string copy(1024, '\0');
    cHeaderView h;
    // The item being read, kept in memory: a read stopped by a cut file
    // returns from the middle of the loop.
    volatile int at_k = from(w);
    bool whole = true;
    try {
      whole = map_->ReadGuarded([&] {
        for (int k = from(w); k < end; ++k) {
          at_k = k;
          if (k + kAhead < end) {
            const uint64_t ahead = start_of(item(k + kAhead));
            const uint64_t stop = std::min<uint64_t>(ahead + kHeaderGuess, bytes.size());
            for (uint64_t p = ahead; p < stop; p += kCacheLine)
              __builtin_prefetch(bytes.data() + p);
          }
          const int i = item(k);
          const uint64_t at = start_of(i);
          if (at == bytes.size()) return;
          try {
            ParseMessageHeader(bytes.substr(at, static_cast<uint32_t>(engine_.IndexAt(i).size)), h);
          } catch (const EReadError&) {
            return;
          } catch (const EListError&) {
            return;
          }
          CopyHeaderInto(h, copy);
          fn(w, i, engine_.KeyAt(i), h);
        }
        at_k = end;
      });
    } catch (...) {
      errors[static_cast<size_t>(w)] = std::current_exception();
    }
    if (!whole) map_cut_ = true;
    done[static_cast<size_t>(w)] = at_k;
  };

  if (map_ && !map_cut_) {
    // Each thread takes the next run no thread has taken yet, so a thread
    // whose runs go quickly takes more of them. The calling thread is one.
    std::atomic<int> next = 0;
    std::vector<std::thread> started;
    std::latch all_read(threads);
    auto reader = [&](int t) {
      for (int w; (w = next++) < workers;) read_run(w);
      // The pages mapped for the runs go in parallel, each thread its share
      // of the file, rather than all at once when the map goes.
      all_read.arrive_and_wait();
      if (threads > 1 && !map_cut_) {
        const size_t size = map_->Bytes().size();
        const size_t share = (size + static_cast<size_t>(threads) - 1) / threads;
        map_->Release(share * static_cast<size_t>(t), share);
      }
    };
    int t = 1;
    try {
      for (; t < threads; ++t) started.emplace_back(reader, t);
    } catch (const std::system_error&) {
      // No more threads: those started and the calling thread read all.
    }
    all_read.count_down(threads - t);
    reader(0);
    for (auto& th : started) th.join();
    for (const auto& e : errors)
      if (e) std::rethrow_exception(e);
  }

  // What the workers left, through the engine.
  cDA3Message msg;
  for (int w = 0; w < workers; ++w) {
    for (int k = done[static_cast<size_t>(w)], end = from(w + 1); k < end; ++k) {
      const int i = item(k);
      engine_.GoToItem(i);
      ReadCurrent(msg);
      fn(w, i, engine_.Key(), HeaderViewOf(msg));
    }
  }
}

}  // namespace rp
