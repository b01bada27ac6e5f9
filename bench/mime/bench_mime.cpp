// Parse throughput on a generated corpus, this program's parser next to
// GMime 3, both parsing and decoding every part of the same messages.
//
//   bench_mime --rounds N                 parse the corpus with each parser
//                                         in turn, N rounds alternating (the
//                                         order swaps every round); prints
//                                         every round, the medians of thread
//                                         CPU time, the ratio and the load
//   bench_mime [benchmark flags]          the same two as Google benchmarks
//   bench_mime --write-big FILE MB        write a message with an MB-sized
//                                         base64 attachment (for the
//                                         peak-memory measurement)
//   bench_mime --parse FILE               read and parse one message file
//                                         as `ravenpost-cli parse` does and
//                                         print the attachment bytes
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "mime/VekMsg.h"
#include "mime/vek_util.h"
#include "platform/Text.h"

namespace {

std::string RandomBytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

std::string Words(std::mt19937& rng, size_t n) {
  static const char* kWords[] = {"mail",   "server",      "the",      "of",  "meeting",
                                 "report", "caf\xC3\xA9", "tomorrow", "and", "project",
                                 "please", "thanks",      "budget"};
  std::string s;
  size_t col = 0;
  while (s.size() < n) {
    const char* w = kWords[rng() % 13];
    s += w;
    col += std::strlen(w) + 1;
    if (col > 70) {
      s += "\r\n";
      col = 0;
    } else {
      s += ' ';
    }
  }
  return s + "\r\n";
}

std::string Headers(std::mt19937& rng, int i, const std::string& content) {
  return "Return-Path: <sender" + std::to_string(i) +
         "@example.org>\r\n"
         "Received: from mx.example.org by mail.example.net; Tue, 15 Jun 2021 10:30:00 +0200\r\n"
         "From: =?utf-8?q?J=C3=B6rg_Sender?= <sender" +
         std::to_string(i) +
         "@example.org>\r\n"
         "To: \"Recipient, A\" <a@example.net>, b@example.net\r\n"
         "Subject: =?iso-8859-1?Q?Caf=E9_report?= " +
         std::to_string(rng() % 1000) +
         "\r\n"
         "Date: Tue, 15 Jun 2021 10:30:00 +0200\r\n"
         "Message-ID: <" +
         std::to_string(i) +
         "@example.org>\r\n"
         "MIME-Version: 1.0\r\n" +
         content;
}

// A few thousand messages: plain text, multipart/alternative, and base64
// attachments from 10 KB to 2 MB (log-uniform).
const std::vector<std::string>& Corpus() {
  static std::vector<std::string> corpus = [] {
    std::mt19937 rng(42);
    std::vector<std::string> c;
    for (int i = 0; i < 2000; ++i) {
      const int kind = i % 10;
      if (kind < 6) {
        c.push_back(Headers(rng, i, "Content-Type: text/plain; charset=utf-8\r\n\r\n") +
                    Words(rng, 500 + rng() % 4000));
      } else if (kind < 9) {
        const std::string text = Words(rng, 1000 + rng() % 3000);
        c.push_back(
            Headers(rng, i, "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n") +
            "--b1\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: "
            "quoted-printable\r\n\r\n" +
            text + "--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>" + text +
            "</p></body></html>\r\n--b1--\r\n");
      } else {
        const double lo = std::log(10.0 * 1024), hi = std::log(2.0 * 1024 * 1024);
        const size_t size =
            static_cast<size_t>(std::exp(lo + (hi - lo) * (rng() % 10000) / 10000.0));
        c.push_back(
            Headers(rng, i, "Content-Type: multipart/mixed; boundary=\"b2\"\r\n\r\n") +
            "--b2\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + Words(rng, 800) +
            "--b2\r\nContent-Type: application/pdf; name=\"file" + std::to_string(i) +
            ".pdf\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; "
            "filename=\"file" +
            std::to_string(i) + ".pdf\"\r\n\r\n" + rp::EncodeBase64(RandomBytes(rng, size)) +
            "\r\n--b2--\r\n");
      }
    }
    return c;
  }();
  return corpus;
}

int64_t CorpusBytes() {
  int64_t n = 0;
  for (const auto& m : Corpus()) n += static_cast<int64_t>(m.size());
  return n;
}

// One pass of this program's parser over the corpus: split into lines,
// parse, decode every part.
size_t VekMsgPass() {
  size_t sink = 0;
  for (const auto& m : Corpus()) {
    rp::TVekMsg msg;
    msg.RawMail = rp::SplitMailLines(m);
    msg.Parse();
    for (const auto& l : msg.Text) sink += l.size();
    for (int i = 0; i < msg.AttachedFiles.Count(); ++i)
      sink += msg.AttachedFiles[i].Data->Bytes().size();
  }
  return sink;
}

void BM_VekMsgParse(benchmark::State& state) {
  const auto& corpus = Corpus();
  size_t sink = 0;
  for (auto _ : state) sink += VekMsgPass();
  benchmark::DoNotOptimize(sink);
  state.SetBytesProcessed(state.iterations() * CorpusBytes());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corpus.size()));
}

void DecodePart(GMimeObject*, GMimeObject* part, gpointer user_data) {
  auto* sink = static_cast<size_t*>(user_data);
  if (GMIME_IS_MESSAGE_PART(part)) return;  // its message's parts are visited too
  if (!GMIME_IS_PART(part)) return;
  if (GMIME_IS_TEXT_PART(part)) {
    char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));  // decoded and in UTF-8
    if (text) {
      *sink += std::strlen(text);
      g_free(text);
    }
    return;
  }
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
  if (!content) return;
  GMimeStream* out = g_mime_stream_mem_new();
  g_mime_data_wrapper_write_to_stream(content, out);  // decodes the transfer encoding
  *sink += static_cast<size_t>(g_mime_stream_length(out));
  g_object_unref(out);
}

// One pass of GMime over the same corpus, decoding every part the same way.
size_t GMimePass() {
  size_t sink = 0;
  for (const auto& m : Corpus()) {
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(m.data(), m.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* msg = g_mime_parser_construct_message(parser, nullptr);
    if (msg) {
      const char* subj = g_mime_message_get_subject(msg);
      if (subj) sink += std::strlen(subj);
      g_mime_message_foreach(msg, DecodePart, &sink);
      g_object_unref(msg);
    }
    g_object_unref(parser);
    g_object_unref(stream);
  }
  return sink;
}

void BM_GMimeParse(benchmark::State& state) {
  const auto& corpus = Corpus();
  size_t sink = 0;
  for (auto _ : state) sink += GMimePass();
  benchmark::DoNotOptimize(sink);
  state.SetBytesProcessed(state.iterations() * CorpusBytes());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corpus.size()));
}

double Seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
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

// The two parsers alternate in one loop, so a busy machine slows both
// alike; thread CPU time is what the ratio compares, the wall time is
// printed next to it so a round that waited shows.
int RunRounds(int rounds) {
  const double mb = static_cast<double>(CorpusBytes()) / 1e6;
  const std::string load_before = LoadAverage();
  std::vector<double> ours, theirs;
  size_t sink = 0;
  sink += VekMsgPass() + GMimePass();  // warm caches and the allocators
  for (int r = 0; r < rounds; ++r) {
    for (int side = 0; side < 2; ++side) {
      const bool project = (side == 0) != (r % 2 == 1);
      const double w0 = Seconds(CLOCK_MONOTONIC), c0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
      sink += project ? VekMsgPass() : GMimePass();
      const double cpu = Seconds(CLOCK_THREAD_CPUTIME_ID) - c0;
      const double wall = Seconds(CLOCK_MONOTONIC) - w0;
      (project ? ours : theirs).push_back(mb / cpu);
      std::printf("parse: round %d %-7s cpu %6.3f s  wall %6.3f s  %6.0f MB/s\n", r + 1,
                  project ? "project" : "GMime", cpu, wall, mb / cpu);
    }
  }
  const double o = Median(ours), t = Median(theirs);
  std::printf(
      "parse: median project %.0f MB/s, GMime %.0f MB/s, ratio %.2fx the speed, stretch target "
      ">= 1.5x: %s; load average %s -> %s (checksum %zu)\n",
      o, t, o / t, o / t >= 1.5 ? "met" : "missed", load_before.c_str(), LoadAverage().c_str(),
      sink % 1000);
  return 0;
}

BENCHMARK(BM_VekMsgParse)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_GMimeParse)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write-big") == 0) {
    std::mt19937 rng(7);
    const size_t mb = std::stoul(argv[3]);
    std::ofstream f(argv[2], std::ios::binary);
    f << Headers(rng, 1, "Content-Type: multipart/mixed; boundary=\"big\"\r\n\r\n")
      << "--big\r\nContent-Type: text/plain\r\n\r\nA big file.\r\n"
      << "--big\r\nContent-Type: application/octet-stream; "
         "name=\"big.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      << rp::EncodeBase64(RandomBytes(rng, mb * 1024 * 1024)) << "\r\n--big--\r\n";
    return f ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--parse") == 0) {
    rp::TVekMsg msg;
    {
      std::ifstream f(argv[2], std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      msg.RawMail = rp::SplitMailLines(bytes);
    }
    msg.Parse();
    size_t n = 0;
    for (int i = 0; i < msg.AttachedFiles.Count(); ++i)
      n += msg.AttachedFiles[i].Data->Bytes().size();
    std::printf("%zu attachment bytes\n", n);
    return 0;
  }
  g_mime_init();
  std::printf("corpus: %zu messages, %.1f MB\n", Corpus().size(), CorpusBytes() / 1048576.0);
  if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0) {
    const int status = RunRounds(std::max(1, std::atoi(argv[2])));
    g_mime_shutdown();
    return status;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_mime_shutdown();
  return 0;
}
