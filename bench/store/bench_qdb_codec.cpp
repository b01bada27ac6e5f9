// The chunk compressor against zlib level 1 and LZ4 on the same mail text.
// Bytes/s are of uncompressed text in both directions; "ratio" is the
// compressed size over the original.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include "bench_corpus.h"
#include "store/QDBCodec.h"

namespace {

// The 8 MiB (8,388,608-byte) corpus is built once, on first use, and shared by all six benchmarks,
// so every codec sees the same text.
const std::string& Corpus() {
  static const std::string c = rp::bench::MailCorpus(8 << 20);
  return c;
}

void BM_QDB_Compress(benchmark::State& st) {
  const auto& in = Corpus();
  size_t out = 0;
  for (auto _ : st) {
    // Each iteration compresses the whole corpus. out keeps the last blob size for the ratio
    // counter.
    std::string blob = rp::QDBCompressBlob(in);
    out = blob.size();
    benchmark::DoNotOptimize(blob.data());
  }
  // Bytes processed is the uncompressed size times iterations, in both directions, so compress and
  // decompress speeds compare directly.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * in.size()));
  st.counters["ratio"] = static_cast<double>(out) / static_cast<double>(in.size());
}

void BM_QDB_Decompress(benchmark::State& st) {
  const auto& in = Corpus();
  // The blob is built once outside the loop, so only decoding is timed. The reserve gives 64 KiB
  // of headroom so out need not grow inside the loop.
  const std::string blob = rp::QDBCompressBlob(in);
  std::string out;
  out.reserve(in.size() + 65536);
  for (auto _ : st) {
    // A decode failure or a length mismatch marks the run as failed instead of reporting a speed.
    if (!rp::QDBDecompressBlob(blob, out) || out.size() != in.size())
      st.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * in.size()));
  st.counters["ratio"] = static_cast<double>(blob.size()) / static_cast<double>(in.size());
}

void BM_Zlib1_Compress(benchmark::State& st) {
  const auto& in = Corpus();
  // The buffer is sized to compressBound, zlib's worst case, so compress2 always has room.
  std::string out(compressBound(in.size()), '\0');
  uLongf len = 0;
  for (auto _ : st) {
    // compress2 reads len as the buffer capacity and overwrites it with the compressed length, so
    // it must be reset before every call. The last value feeds the ratio.
    len = out.size();
    compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(in.data()),
              in.size(), 1);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * in.size()));
  st.counters["ratio"] = static_cast<double>(len) / static_cast<double>(in.size());
}

void BM_Zlib1_Decompress(benchmark::State& st) {
  const auto& in = Corpus();
  // Compressed once before timing; zlen holds the compressed length passed to each uncompress.
  std::string z(compressBound(in.size()), '\0');
  uLongf zlen = z.size();
  compress2(reinterpret_cast<Bytef*>(z.data()), &zlen, reinterpret_cast<const Bytef*>(in.data()),
            in.size(), 1);
  std::string out(in.size(), '\0');
  for (auto _ : st) {
    // uncompress also treats len as capacity in and decoded length out, so it is reset on each
    // pass.
    uLongf len = out.size();
    uncompress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(z.data()),
               zlen);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * in.size()));
  st.counters["ratio"] = static_cast<double>(zlen) / static_cast<double>(in.size());
}

void BM_LZ4_Compress(benchmark::State& st) {
  const auto& in = Corpus();
  // The worst-case bound again; the int casts rely on the 8 MiB corpus fitting in an int.
  std::string out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(in.size()))), '\0');
  int len = 0;
  for (auto _ : st) {
    len = LZ4_compress_default(in.data(), out.data(), static_cast<int>(in.size()),
                               static_cast<int>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * in.size()));
  st.counters["ratio"] = static_cast<double>(len) / static_cast<double>(in.size());
}

void BM_LZ4_Decompress(benchmark::State& st) {
  const auto& in = Corpus();
  std::string z(static_cast<size_t>(LZ4_compressBound(static_cast<int>(in.size()))), '\0');
  const int zlen = LZ4_compress_default(in.data(), z.data(), static_cast<int>(in.size()),
                                        static_cast<int>(z.size()));
  std::string out(in.size(), '\0');
  for (auto _ : st) {
    // Decoding is bounded by out.size(), so the 8 MiB output can't overflow out.
    LZ4_decompress_safe(z.data(), out.data(), zlen, static_cast<int>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * in.size()));
  st.counters["ratio"] = static_cast<double>(zlen) / static_cast<double>(in.size());
}

// Times are reported in milliseconds for a whole-corpus pass.
BENCHMARK(BM_QDB_Compress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QDB_Decompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zlib1_Compress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zlib1_Decompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZ4_Compress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZ4_Decompress)->Unit(benchmark::kMillisecond);

}  // namespace
