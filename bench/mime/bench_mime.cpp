// Parse throughput on a generated corpus, this program's parser next to
// GMime 3, both parsing and decoding every part of the same messages.
//
//   bench_mime [benchmark flags]          run the throughput benchmarks
//   bench_mime --write-big FILE MB        write a message with an MB-sized
//                                         base64 attachment (for the
//                                         peak-memory measurement)
//   bench_mime --parse FILE               read and parse one message file
//                                         as `ravenpost-cli parse` does and
//                                         print the attachment bytes
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include <cmath>
#include <cstdio>
#include <cstring>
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

void BM_VekMsgParse(benchmark::State& state) {
  const auto& corpus = Corpus();
  size_t sink = 0;
  for (auto _ : state) {
    for (const auto& m : corpus) {
      rp::TVekMsg msg;
      msg.RawMail = rp::SplitMailLines(m);
      msg.Parse();
      for (const auto& l : msg.Text) sink += l.size();
      for (int i = 0; i < msg.AttachedFiles.Count(); ++i)
        sink += msg.AttachedFiles[i].Data->Bytes().size();
    }
  }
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

void BM_GMimeParse(benchmark::State& state) {
  const auto& corpus = Corpus();
  size_t sink = 0;
  for (auto _ : state) {
    for (const auto& m : corpus) {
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
  }
  benchmark::DoNotOptimize(sink);
  state.SetBytesProcessed(state.iterations() * CorpusBytes());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corpus.size()));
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
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_mime_shutdown();
  return 0;
}
