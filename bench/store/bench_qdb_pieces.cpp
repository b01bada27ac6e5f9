// The chunk codec against LZ4 on the same mail text in 32 KiB pieces, the
// two measured alternately in one loop.
//
//   bench_qdb_pieces [ROUNDS] [MIB]
//
// Every round times, over the whole corpus (MIB MiB, default 8, cut into
// 32,768-byte pieces), the chunk encoder, LZ4_compress_default, the chunk
// decoder and LZ4_decompress_safe, piece by piece, swapping the order of the
// two codecs every round. Speeds are MB/s of uncompressed text, taken from
// the thread's CPU time (the machine is shared; wall-clock speeds are
// printed beside them). Prints every round, the medians, the ratios to LZ4
// against the targets (0.65 compressing, 0.45 decompressing) and the load
// average; exits 1 when a target is missed. Every round also checks that
// each piece decodes to itself.
#include <lz4.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "store/QDBCodec.h"

namespace {

constexpr size_t kPiece = rp::kQDBPieceSize;
constexpr int kRepeats = 4;  // passes over the corpus per measurement

struct Clock {
  double cpu, wall;
};

Clock Now() {
  timespec c{}, w{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c);
  clock_gettime(CLOCK_MONOTONIC, &w);
  return {static_cast<double>(c.tv_sec) + static_cast<double>(c.tv_nsec) * 1e-9,
          static_cast<double>(w.tv_sec) + static_cast<double>(w.tv_nsec) * 1e-9};
}

std::string LoadAverage() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Corpus {
  std::string text;
  std::vector<std::pair<size_t, size_t>> pieces;  // offset, length
};

struct Encoded {
  std::vector<std::string> chunks;
};

// One timed measurement: MB/s by CPU time and by wall time.
template <class Fn>
std::pair<double, double> Time(size_t bytes, Fn fn) {
  const Clock t0 = Now();
  for (int r = 0; r < kRepeats; ++r) fn();
  const Clock t1 = Now();
  const double mb = static_cast<double>(bytes) * kRepeats / 1e6;
  return {mb / (t1.cpu - t0.cpu), mb / (t1.wall - t0.wall)};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  const size_t mib = argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : 8;
  Corpus c;
  c.text = rp::bench::MailCorpus(mib << 20);
  for (size_t at = 0; at < c.text.size(); at += kPiece)
    c.pieces.push_back({at, std::min(kPiece, c.text.size() - at)});
  const auto* in = reinterpret_cast<const uint8_t*>(c.text.data());

  // Encoded forms, made once for the decoders.
  std::vector<std::string> qdb(c.pieces.size()), lz4(c.pieces.size());
  size_t qdb_bytes = 0, lz4_bytes = 0;
  for (size_t i = 0; i < c.pieces.size(); ++i) {
    uint8_t buf[rp::kQDBEncodeBufferSize];
    const auto [at, n] = c.pieces[i];
    qdb[i].assign(reinterpret_cast<char*>(buf), rp::QDBEncodeChunk(in + at, n, buf));
    std::string z(static_cast<size_t>(LZ4_compressBound(static_cast<int>(n))), '\0');
    z.resize(static_cast<size_t>(LZ4_compress_default(
        c.text.data() + at, z.data(), static_cast<int>(n), static_cast<int>(z.size()))));
    lz4[i] = z;
    qdb_bytes += qdb[i].size();
    lz4_bytes += z.size();
  }
  std::printf("corpus %zu bytes in %zu pieces of %zu; encoded size: chunks %.3f, LZ4 %.3f\n",
              c.text.size(), c.pieces.size(), kPiece,
              static_cast<double>(qdb_bytes) / static_cast<double>(c.text.size()),
              static_cast<double>(lz4_bytes) / static_cast<double>(c.text.size()));

  const std::string load_before = LoadAverage();
  std::vector<double> qc, lc, qd, ld, qcw, lcw, qdw, ldw;
  uint8_t enc[rp::kQDBEncodeBufferSize];
  std::vector<char> zbuf(static_cast<size_t>(LZ4_compressBound(static_cast<int>(kPiece))));
  std::string out;
  out.reserve(kPiece + 64);
  std::vector<char> lout(kPiece);
  size_t sink = 0;
  bool ok = true;

  auto qdb_compress = [&] {
    for (const auto& [at, n] : c.pieces) sink += rp::QDBEncodeChunk(in + at, n, enc);
  };
  auto lz4_compress = [&] {
    for (const auto& [at, n] : c.pieces)
      sink += static_cast<size_t>(LZ4_compress_default(
          c.text.data() + at, zbuf.data(), static_cast<int>(n), static_cast<int>(zbuf.size())));
  };
  auto qdb_decompress = [&] {
    for (size_t i = 0; i < qdb.size(); ++i) {
      out.clear();
      if (!rp::QDBDecodeChunk(reinterpret_cast<const uint8_t*>(qdb[i].data()), qdb[i].size(), out))
        ok = false;
      sink += out.size();
    }
  };
  auto lz4_decompress = [&] {
    for (size_t i = 0; i < lz4.size(); ++i)
      sink += static_cast<size_t>(LZ4_decompress_safe(lz4[i].data(), lout.data(),
                                                      static_cast<int>(lz4[i].size()),
                                                      static_cast<int>(lout.size())));
  };

  for (int r = 0; r < rounds; ++r) {
    const bool swap = r % 2 == 1;
    auto measure = [&](auto& ours, auto& theirs, std::vector<double>& o, std::vector<double>& ow,
                       std::vector<double>& t, std::vector<double>& tw) {
      if (!swap) {
        auto [a, aw] = Time(c.text.size(), ours);
        auto [b, bw] = Time(c.text.size(), theirs);
        o.push_back(a), ow.push_back(aw), t.push_back(b), tw.push_back(bw);
      } else {
        auto [b, bw] = Time(c.text.size(), theirs);
        auto [a, aw] = Time(c.text.size(), ours);
        o.push_back(a), ow.push_back(aw), t.push_back(b), tw.push_back(bw);
      }
    };
    measure(qdb_compress, lz4_compress, qc, qcw, lc, lcw);
    measure(qdb_decompress, lz4_decompress, qd, qdw, ld, ldw);
    std::printf(
        "round %d: compress chunks %.0f LZ4 %.0f MB/s (wall %.0f / %.0f); "
        "decompress chunks %.0f LZ4 %.0f MB/s (wall %.0f / %.0f)\n",
        r + 1, qc.back(), lc.back(), qcw.back(), lcw.back(), qd.back(), ld.back(), qdw.back(),
        ldw.back());
  }
  // The decoded pieces must be the corpus.
  for (size_t i = 0; i < qdb.size(); ++i) {
    out.clear();
    const auto [at, n] = c.pieces[i];
    if (!rp::QDBDecodeChunk(reinterpret_cast<const uint8_t*>(qdb[i].data()), qdb[i].size(), out) ||
        out != c.text.substr(at, n))
      ok = false;
  }
  if (!ok) {
    std::printf("FAILED: a chunk did not decode to its piece\n");
    return 2;
  }
  const double rc = Median(qc) / Median(lc), rd = Median(qd) / Median(ld);
  std::printf(
      "codec: median compress chunks %.0f MB/s, LZ4 %.0f MB/s, ratio %.2fx the speed (target >= "
      "0.65): %s\n",
      Median(qc), Median(lc), rc, rc >= 0.65 ? "met" : "MISSED");
  std::printf(
      "codec: median decompress chunks %.0f MB/s, LZ4 %.0f MB/s, ratio %.2fx the speed (target >= "
      "0.45): %s\n",
      Median(qd), Median(ld), rd, rd >= 0.45 ? "met" : "MISSED");
  std::printf("codec: load average %s -> %s (sink %zu)\n", load_before.c_str(),
              LoadAverage().c_str(), sink % 10);
  return rc >= 0.65 && rd >= 0.45 ? 0 : 1;
}
