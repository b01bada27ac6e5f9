// Reading the header block of every item of an engine at once, in runs of
// items split over threads.
#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <latch>
#include <mutex>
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
// Items whose pages are mapped together before they are read, in file
// order: a page that is not mapped yet holds up the read that finds it,
// and a request to fetch its bytes ahead (above) is dropped. Key order and
// file order differ, so the items of a group are sorted by place first.
constexpr int kPrepareItems = 64;
// Items further apart than this are in different stretches of the file.
constexpr uint64_t kPrepareGap = 64 * 1024;
// A stretch with fewer items is left to be mapped as it is read.
constexpr int kPrepareMinItems = 4;
// Reading one byte maps the pages around it as well (the kernel maps up
// to 64 KiB around a fault in a file's pages that it holds): one byte in
// each such window maps a stretch.
constexpr uint64_t kMapWindow = 64 * 1024;

// Maps the pages of bytes[from, to) by reading a byte in each window.
// Only called inside a guarded read: the file may be cut short meanwhile.
void MapPages(std::string_view bytes, uint64_t from, uint64_t to) {
  volatile char sink;
  for (uint64_t p = from; p < to; p += kMapWindow) sink = bytes[p];
  sink = bytes[to - 1];
  (void)sink;
}

// How much of the map a reading thread lets go of at a time, once all is
// read.
constexpr size_t kReleaseStep = 128 * 1024 * 1024;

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
    std::array<uint64_t, kPrepareItems> places;
    cHeaderView h;
    // The item being read, kept in memory: a read stopped by a cut file
    // returns from the middle of the loop.
    volatile int at_k = from(w);
    bool whole = true;
    try {
      whole = map_->ReadGuarded([&] {
        for (int k = from(w); k < end; ++k) {
          at_k = k;
          if ((k - from(w)) % kPrepareItems == 0) {
            const int stop = std::min(k + kPrepareItems, end);
            size_t count = 0;
            for (int j = k; j < stop; ++j) {
              const uint64_t at = start_of(item(j));
              if (at != bytes.size()) places[count++] = at;
            }
            std::sort(places.begin(), places.begin() + static_cast<std::ptrdiff_t>(count));
            for (size_t a = 0, b; a < count; a = b) {
              for (b = a + 1; b < count && places[b] - places[b - 1] <= kPrepareGap;) ++b;
              const uint64_t to = places[b - 1] + kHeaderGuess;
              if (b - a >= kPrepareMinItems)
                MapPages(bytes, places[a], std::min<uint64_t>(to, bytes.size()));
            }
          }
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
    std::atomic<size_t> next_release = 0;
    std::once_flag done_reading;
    std::vector<std::thread> started;
    std::latch all_read(threads);
    auto reader = [&] {
      for (int w; (w = next++) < workers;) read_run(w);
      // The pages mapped for the runs go in parallel rather than all at
      // once when the map goes: each thread takes the next stretch of the
      // file left (some stretches take longer to let go than others).
      all_read.arrive_and_wait();
      if (!map_cut_) std::call_once(done_reading, [this] { map_->DoneReading(); });
      if (threads > 1 && !map_cut_) {
        const size_t size = map_->Bytes().size();
        for (size_t at; (at = next_release.fetch_add(kReleaseStep)) < size;)
          map_->Release(at, kReleaseStep);
      }
    };
    int t = 1;
    try {
      for (; t < threads; ++t) started.emplace_back(reader);
    } catch (const std::system_error&) {
      // No more threads: those started and the calling thread read all.
    }
    all_read.count_down(threads - t);
    reader();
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
