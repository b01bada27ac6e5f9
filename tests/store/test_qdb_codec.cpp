// The chunk compressor and decoder, the password verifier and scrambling.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/Crypto.h"
#include "store/QDBCodec.h"

namespace rp {
namespace {

std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

std::string EncodeChunk(const std::string& piece) {
  uint8_t buf[kQDBEncodeBufferSize];
  size_t n = QDBEncodeChunk(reinterpret_cast<const uint8_t*>(piece.data()), piece.size(), buf);
  return std::string(reinterpret_cast<char*>(buf), n);
}

bool DecodeChunk(const std::string& chunk, std::string& out) {
  out.clear();
  return QDBDecodeChunk(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), out);
}

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

std::string MailText(size_t n) {
  static const char* words[] = {"Received: from ",
                                "mail.example.org ",
                                "by ",
                                "with ESMTP ",
                                "Subject: ",
                                "Re: meeting ",
                                "tomorrow\r\n",
                                "the ",
                                "quarterly ",
                                "report ",
                                "attached. ",
                                "Regards,\r\n",
                                "Content-Type: text/plain; ",
                                "charset=utf-8\r\n",
                                "> quoted ",
                                "line\r\n"};
  std::mt19937 rng(7);
  std::string s;
  while (s.size() < n) s += words[rng() % 16];
  s.resize(n);
  return s;
}

struct RoundTripCase {
  const char* name;
  std::string data;
};

class ChunkRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(ChunkRoundTrip, BlobDecodesToTheOriginal) {
  const std::string& data = GetParam().data;
  std::string blob = QDBCompressBlob(data);
  std::string back;
  ASSERT_TRUE(QDBDecompressBlob(blob, back));
  EXPECT_EQ(back, data);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ChunkRoundTrip,
    testing::Values(RoundTripCase{"empty", ""}, RoundTripCase{"one_byte", "x"},
                    RoundTripCase{"two_bytes", "xy"},
                    RoundTripCase{"run_of_15", std::string(15, 'a')},
                    RoundTripCase{"run_of_16", std::string(16, 'a')},
                    RoundTripCase{"run_of_4095", std::string(4095, 'z')},
                    RoundTripCase{"run_of_4096", std::string(4096, 'z')},
                    RoundTripCase{"run_of_70000", std::string(70000, '\0')},
                    RoundTripCase{"random_full_piece", RandomBytes(32768, 1)},
                    RoundTripCase{"random_two_pieces_and_a_bit", RandomBytes(65537, 2)},
                    RoundTripCase{"mail_text_200k", MailText(200000)},
                    RoundTripCase{"periodic_17",
                                  [] {
                                    std::string s;
                                    for (int i = 0; i < 5000; ++i)
                                      s.push_back(static_cast<char>('a' + i % 17));
                                    return s;
                                  }()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QDBChunk, EmptyItemGivesEmptyBlob) {
  EXPECT_EQ(QDBCompressBlob(""), "");
}

TEST(QDBChunk, IncompressiblePieceIsStoredAs32769ByteChunkWithUnsignedLength) {
  std::string piece = RandomBytes(32768, 3);
  std::string blob = QDBCompressBlob(piece);
  ASSERT_EQ(blob.size(), 2u + 32769u);
  EXPECT_EQ(static_cast<uint8_t>(blob[0]), 0x01);  // 32769 = 0x8001, little-endian
  EXPECT_EQ(static_cast<uint8_t>(blob[1]), 0x80);
  EXPECT_EQ(static_cast<uint8_t>(blob[2]), 128);
  EXPECT_EQ(blob.substr(3), piece);
}

TEST(QDBChunk, RunOf16IsOneRunItemWithRZero) {
  EXPECT_EQ(EncodeChunk(std::string(16, 'a') + "bcdefghij"),
            Bytes({64, 0x80, 0x00, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}));
}

TEST(QDBChunk, RunOf4095IsOneItemWithR4079AndLongerRunsContinue) {
  std::string c = EncodeChunk(std::string(4095, 'q'));
  // Too short to beat the stored form?  4 + 3 = 7 bytes against 4,096.
  EXPECT_EQ(c, Bytes({64, 0x80, 0x00, 0x00, 0x0F, 0xEF, 'q'}));
  c = EncodeChunk(std::string(4095 + 20, 'q'));
  EXPECT_EQ(c, Bytes({64, 0xC0, 0x00, 0x00, 0x0F, 0xEF, 'q', 0x00, 0x00, 0x04, 'q'}));
}

TEST(QDBChunk, RunOf15IsNotARun) {
  // Fifteen equal bytes: a literal, then a copy of distance 1 and length 14.
  EXPECT_EQ(EncodeChunk(std::string(15, 'a')), Bytes({64, 0x40, 0x00, 'a', 0x00, 0x1B}));
}

TEST(QDBChunk, OverlappingCopiesRepeatTheirOwnOutput) {
  struct Case {
    const char* name;
    std::string chunk;
    std::string want;
  } cases[] = {
      // literal 'x', copy distance 1 length 18
      {"distance_1_length_18", Bytes({64, 0x40, 0x00, 'x', 0x00, 0x1F}), std::string(19, 'x')},
      // "ab", copy distance 2 length 7
      {"distance_2_length_7", Bytes({64, 0x20, 0x00, 'a', 'b', 0x00, 0x24}), "ababababa"},
      // "abc", copy distance 3 length 3 (no overlap)
      {"distance_3_length_3", Bytes({64, 0x10, 0x00, 'a', 'b', 'c', 0x00, 0x30}), "abcabc"},
      // 17 literals and a copy of distance 17: wide-copy path
      {"distance_17_length_18",
       Bytes({64,  0x00, 0x00, 'a', 'b', 'c', 'd', 'e',  'f',  'g', 'h',  'i',
              'j', 'k',  'l',  'm', 'n', 'o', 'p', 0x40, 0x00, 'q', 0x01, 0x1F}),
       "abcdefghijklmnopq"
       "abcdefghijklmnopqa"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_TRUE(DecodeChunk(c.chunk, out)) << c.name;
    EXPECT_EQ(out, c.want) << c.name;
  }
}

TEST(QDBChunk, MalformedChunksAreRejected) {
  struct Case {
    const char* name;
    std::string chunk;
  } cases[] = {
      {"unknown_first_byte", Bytes({65, 0, 0, 'a'})},
      {"copy_before_start", Bytes({64, 0x80, 0x00, 0x00, 0x13})},
      {"copy_distance_past_output", Bytes({64, 0x40, 0x00, 'a', 0x00, 0x20})},
      {"copy_cut_off", Bytes({64, 0x80, 0x00, 0x00})},
      {"run_cut_off", Bytes({64, 0x80, 0x00, 0x00, 0x00, 0x00})},
      {"control_word_cut_off", Bytes({64, 0x00})},
      {"stored_longer_than_a_piece", Bytes({128}) + std::string(32769, 'a')},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_FALSE(DecodeChunk(c.chunk, out)) << c.name;
  }
}

TEST(QDBChunk, DecodedChunkLongerThanAPieceIsRejected) {
  // Nine runs of 4,111 bytes = 36,999 bytes > 32,768.
  std::string chunk = Bytes({64, 0xFF, 0x80});
  for (int i = 0; i < 9; ++i) chunk += Bytes({0x00, 0x0F, 0xFF, 'r'});
  std::string out;
  EXPECT_FALSE(DecodeChunk(chunk, out));
  // Seven runs (28,777 bytes) are fine.
  chunk = Bytes({64, 0xFE, 0x00});
  for (int i = 0; i < 7; ++i) chunk += Bytes({0x00, 0x0F, 0xFF, 'r'});
  EXPECT_TRUE(DecodeChunk(chunk, out));
  EXPECT_EQ(out, std::string(7 * 4111, 'r'));
}

TEST(QDBChunk, ShortChunksDecodeToNothing) {
  std::string out;
  EXPECT_TRUE(DecodeChunk("", out));
  EXPECT_TRUE(DecodeChunk(Bytes({64}), out));
  EXPECT_TRUE(DecodeChunk(Bytes({128}), out));
  EXPECT_EQ(out, "");
}

TEST(QDBChunk, BlobWithChunkLengthOverrunIsRejected) {
  std::string blob = QDBCompressBlob("hello hello hello");
  std::string out;
  std::string longer = blob;
  longer[0] = static_cast<char>(longer[0] + 1);
  EXPECT_FALSE(QDBDecompressBlob(longer, out));
  EXPECT_FALSE(QDBDecompressBlob(blob.substr(0, blob.size() - 1), out));
  EXPECT_FALSE(QDBDecompressBlob(blob + "\x01", out));
}

// --- The codec against plain reference versions ----------------------------

// The encoder written out byte by byte as the format describes it: a run of
// 16 or more equal bytes (at most 4,095 per item), else a copy of 3 to 18
// bytes from the last position with the same hash of the next three bytes
// (within 4,095 back), else a literal; the stored form when the encoded one
// would be longer than the piece. The optimised encoder must give exactly
// these bytes.
std::string ReferenceEncode(const std::string& piece) {
  const auto* in = reinterpret_cast<const uint8_t*>(piece.data());
  const size_t n = piece.size();
  std::vector<int> table(4096, -1);
  std::string out(1, '\x40');
  size_t ctrl_at = 1;
  out.append(2, '\0');
  unsigned ctrl = 0;
  int items = 0;
  auto put_ctrl = [&] {
    out[ctrl_at] = static_cast<char>(ctrl >> 8);
    out[ctrl_at + 1] = static_cast<char>(ctrl);
  };
  size_t i = 0;
  while (i < n && out.size() <= n) {
    if (items == 16) {
      put_ctrl();
      ctrl_at = out.size();
      out.append(2, '\0');
      ctrl = 0;
      items = 0;
    }
    size_t run = 1;
    while (run < 4095 && i + run < n && in[i + run] == in[i]) ++run;
    if (run >= 16) {
      out +=
          Bytes({0, static_cast<int>((run - 16) >> 8), static_cast<int>((run - 16) & 255), in[i]});
      ctrl |= 0x8000u >> items++;
      i += run;
      continue;
    }
    if (n - i >= 3) {
      const unsigned h =
          ((((((unsigned{in[i]} << 4) ^ in[i + 1]) << 4) ^ in[i + 2]) * 40543u) >> 4) & 4095;
      const int prev = table[h];
      table[h] = static_cast<int>(i);
      if (prev >= 0 && i - static_cast<size_t>(prev) <= 4095) {
        size_t len = 0;
        while (len < 18 && i + len < n && in[prev + len] == in[i + len]) ++len;
        if (len >= 3) {
          const unsigned v =
              static_cast<unsigned>((i - static_cast<size_t>(prev)) << 4) | (len - 3);
          out += Bytes({static_cast<int>(v >> 8), static_cast<int>(v & 255)});
          ctrl |= 0x8000u >> items++;
          i += len;
          continue;
        }
      }
    }
    out.push_back(static_cast<char>(in[i]));
    ++items;
    ++i;
  }
  put_ctrl();
  if (out.size() > n) return std::string(1, '\x80') + piece;
  return out;
}

// The decoder written out byte by byte: the bytes of a chunk, or nothing
// when the chunk is malformed.
std::optional<std::string> ReferenceDecode(const std::string& chunk) {
  const auto* in = reinterpret_cast<const uint8_t*>(chunk.data());
  const size_t n = chunk.size();
  std::string out;
  if (n < 2) return out;
  if (in[0] == 128) {
    if (n - 1 > kQDBPieceSize) return std::nullopt;
    return chunk.substr(1);
  }
  if (in[0] != 64) return std::nullopt;
  size_t p = 1;
  while (p < n) {
    if (n - p < 2) return std::nullopt;
    const unsigned ctrl = (unsigned{in[p]} << 8) | in[p + 1];
    p += 2;
    for (int k = 0; k < 16 && p < n; ++k) {
      if (!(ctrl & (0x8000u >> k))) {
        if (out.size() + 1 > kQDBPieceSize) return std::nullopt;
        out.push_back(static_cast<char>(in[p++]));
        continue;
      }
      if (n - p < 2) return std::nullopt;
      const unsigned v = (unsigned{in[p]} << 8) | in[p + 1];
      if ((v >> 4) == 0) {
        if (n - p < 4) return std::nullopt;
        const size_t r = ((size_t{in[p + 1]} << 8) | in[p + 2]) + 16;
        if (out.size() + r > kQDBPieceSize) return std::nullopt;
        out.append(r, static_cast<char>(in[p + 3]));
        p += 4;
        continue;
      }
      const size_t dist = v >> 4, len = (v & 15) + 3;
      if (dist > out.size() || out.size() + len > kQDBPieceSize) return std::nullopt;
      for (size_t j = 0; j < len; ++j) out.push_back(out[out.size() - dist]);
      p += 2;
    }
  }
  return out;
}

// Pieces of many kinds: mail text, text from small alphabets (many hash
// collisions and short matches), runs of every length around 16 and 4,095,
// random bytes, and mixtures, at every length class from 1 to 32,768.
std::vector<std::string> VariedPieces() {
  std::vector<std::string> v;
  std::mt19937 rng(2026);
  const std::string mail = MailText(400000);
  const size_t sizes[] = {1,  2,  3,   4,    5,    15,   16,   17,    18,    19,   24,
                          31, 33, 100, 1000, 4095, 4096, 4097, 10000, 32767, 32768};
  for (size_t n : sizes) {
    v.push_back(mail.substr(rng() % (mail.size() - n), n));
    for (unsigned alphabet : {2u, 4u, 16u, 256u}) {
      std::string s(n, '\0');
      for (auto& c : s) c = static_cast<char>('a' + rng() % alphabet);
      v.push_back(s);
    }
  }
  // A run at the start, so the first position never enters the hash table,
  // and the same bytes again later: their slot is empty although the
  // piece's first bytes match them.
  for (size_t run : {16, 17, 40}) {
    std::string s(run, 'a');
    s += "xyz" + mail.substr(1000, 60) + "aaab" + mail.substr(5000, 100);
    v.push_back(s);
  }
  // Runs and copies ending on every position around the encoder's blocks
  // of 1,024 hashed positions and around the last 24 bytes, where its fast
  // path ends.
  for (size_t edge : {1024, 2048}) {
    for (size_t back = 0; back < 20; ++back) {
      std::string s = mail.substr(3000, edge - back - 16);
      s.append(16 + back % 3, '-');
      s += mail.substr(3000, 40 + back) + mail.substr(9000, 1500);
      v.push_back(s);
    }
  }
  for (size_t tail = 16; tail < 40; ++tail) {
    std::string s = mail.substr(7000, 2000);
    s += s.substr(100, tail);
    v.push_back(s);
    v.push_back(mail.substr(7000, 2000) + std::string(tail, 'q'));
  }
  for (int k = 0; k < 60; ++k) {
    // Runs and text mixed: run lengths cluster around the thresholds.
    std::string s;
    const size_t n = 1 + rng() % 32768;
    while (s.size() < n) {
      switch (rng() % 4) {
        case 0: {
          static const size_t lens[] = {2, 14, 15, 16, 17, 18, 19, 4094, 4095, 4096, 4111, 5000};
          s.append(lens[rng() % 12], static_cast<char>(rng() % 4));
          break;
        }
        case 1:
          s += mail.substr(rng() % 300000, rng() % 300);
          break;
        case 2: {
          // A repeat from up to 5,000 bytes back: distances around 4,095.
          if (s.empty()) break;
          const size_t back = 1 + rng() % std::min<size_t>(s.size(), 5000);
          const size_t len = 1 + rng() % 40;
          for (size_t j = 0; j < len; ++j) s.push_back(s[s.size() - back]);
          break;
        }
        default:
          for (int j = rng() % 50; j > 0; --j) s.push_back(static_cast<char>(rng()));
      }
    }
    s.resize(n);
    v.push_back(s);
  }
  return v;
}

TEST(QDBCodecReference, EncoderGivesTheReferenceBytes) {
  for (const std::string& piece : VariedPieces()) {
    const std::string chunk = EncodeChunk(piece);
    ASSERT_EQ(chunk, ReferenceEncode(piece)) << "piece of " << piece.size() << " bytes";
    std::string back;
    ASSERT_TRUE(DecodeChunk(chunk, back));
    ASSERT_EQ(back, piece);
  }
}

TEST(QDBCodecReference, DecoderAgreesWithTheReferenceOnDamagedChunks) {
  // Valid chunks with bytes changed, cut short or extended: the decoder
  // accepts exactly what the reference accepts, with the same bytes.
  std::mt19937 rng(14);
  int rejected = 0, accepted = 0;
  for (const std::string& piece : VariedPieces()) {
    const std::string chunk = EncodeChunk(piece);
    for (int k = 0; k < 40; ++k) {
      std::string bad = chunk;
      switch (k % 4) {
        case 0:
          for (int j = 0; j < 1 + k % 3; ++j)
            bad[1 + rng() % (bad.size() - 1)] = static_cast<char>(rng());
          break;
        case 1:
          bad.resize(rng() % (bad.size() + 1));
          break;
        case 2:
          bad += std::string(1 + rng() % 8, static_cast<char>(rng()));
          break;
        default:
          bad[0] = static_cast<char>(k % 8 == 3 ? 64 : 128);
          bad += chunk.substr(rng() % chunk.size());
      }
      const auto want = ReferenceDecode(bad);
      std::string got = "stale";
      got.clear();
      const bool ok = DecodeChunk(bad, got);
      ASSERT_EQ(ok, want.has_value()) << "chunk of " << bad.size() << " bytes, case " << k;
      if (ok) {
        ASSERT_EQ(got, *want);
        ++accepted;
      } else {
        ++rejected;
      }
    }
  }
  // Both outcomes must have been exercised.
  EXPECT_GT(accepted, 100);
  EXPECT_GT(rejected, 100);
}

// A chunk written item by item.
class ChunkWriter {
 public:
  void Literal(char c) {
    Item(false);
    chunk_.push_back(c);
    ++decoded_;
  }
  void Copy(size_t dist, size_t len) {
    Item(true);
    const unsigned v = static_cast<unsigned>(dist << 4) | static_cast<unsigned>(len - 3);
    chunk_ += Bytes({static_cast<int>(v >> 8), static_cast<int>(v & 255)});
    decoded_ += len;
  }
  void Run(size_t r, char c) {
    Item(true);
    chunk_ += Bytes({0, static_cast<int>(r >> 8), static_cast<int>(r & 255), c});
    decoded_ += r + 16;
  }
  // Bytes decoded so far, if the chunk is valid.
  size_t decoded() const { return decoded_; }
  std::string Done() {
    Flush();
    return chunk_;
  }

 private:
  void Item(bool copy) {
    if (items_ == 16) {
      Flush();
      ctrl_at_ = chunk_.size();
      chunk_.append(2, '\0');
      ctrl_ = 0;
      items_ = 0;
    }
    if (copy) ctrl_ |= 0x8000u >> items_;
    ++items_;
  }
  void Flush() {
    if (ctrl_at_ == 0) return;  // no group yet
    chunk_[ctrl_at_] = static_cast<char>(ctrl_ >> 8);
    chunk_[ctrl_at_ + 1] = static_cast<char>(ctrl_ & 255);
  }
  std::string chunk_ = std::string(1, '\x40');
  size_t ctrl_at_ = 0;
  unsigned ctrl_ = 0;
  int items_ = 16;
  size_t decoded_ = 0;
};

TEST(QDBCodecReference, DecoderAgreesWithTheReferenceAtEveryItemOfAGroup) {
  // One item of a group, at each of its 16 places, is a run, a copy from 1
  // to 15 bytes back, a copy from exactly the first decoded byte or from
  // one byte before it; the other items are literals and copies of every
  // length. The groups lie far from both ends of the chunk, where the
  // decoder takes its fast path and must hand a group over to its checked
  // loop midway without a difference.
  struct Special {
    const char* name;
    std::function<void(ChunkWriter&)> put;
  };
  std::vector<Special> specials;
  for (size_t d = 1; d < 16; ++d)
    for (size_t len : {3, 10, 18})
      specials.push_back({"near copy", [d, len](ChunkWriter& w) { w.Copy(d, len); }});
  specials.push_back({"run", [](ChunkWriter& w) { w.Run(0, 'r'); }});
  specials.push_back({"long run", [](ChunkWriter& w) { w.Run(300, 's'); }});
  specials.push_back({"copy from the first byte",
                      [](ChunkWriter& w) { w.Copy(std::min<size_t>(w.decoded(), 4095), 18); }});
  specials.push_back(
      {"copy from before the first byte", [](ChunkWriter& w) { w.Copy(w.decoded() + 1, 3); }});
  int accepted = 0, rejected = 0;
  for (const Special& sp : specials) {
    for (int at = 0; at < 16; ++at) {
      for (int lead : {0, 1, 5}) {
        ChunkWriter w;
        for (int k = 0; k < 20 + lead; ++k) w.Literal(static_cast<char>('a' + k % 26));
        // Fill up the group before the one under test with literals.
        for (int k = (20 + lead) % 16; k != 0 && k < 16; ++k) w.Literal('.');
        for (int k = 0; k < 16; ++k) {
          if (k == at)
            sp.put(w);
          else if (k % 3 == 1)
            w.Literal(static_cast<char>('A' + k));
          else
            w.Copy(16 + static_cast<size_t>(k), 3 + static_cast<size_t>(k + at) % 16);
        }
        for (int k = 0; k < 40; ++k) {
          if (k % 2)
            w.Copy(17, 3 + static_cast<size_t>(k) % 16);
          else
            w.Literal('z');
        }
        const std::string chunk = w.Done();
        const auto want = ReferenceDecode(chunk);
        std::string got;
        const bool ok = DecodeChunk(chunk, got);
        ASSERT_EQ(ok, want.has_value()) << sp.name << " at item " << at;
        if (ok) {
          ASSERT_EQ(got, *want) << sp.name << " at item " << at;
          ++accepted;
        } else {
          ++rejected;
        }
      }
    }
  }
  EXPECT_GT(accepted, 1000);
  EXPECT_GT(rejected, 10);
}

// --- Scrambling -------------------------------------------------------------

// The scrambling exactly as the format describes it, one piece at a time.
std::string ReferenceScramble(const QDBKey& k, std::string s) {
  uint32_t s0 = 0;
  for (int w = 0; w < 5; ++w) {
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v |= uint32_t{k[4 * w + b]} << (8 * b);
    s0 ^= v;
  }
  for (size_t start = 0; start < s.size(); start += kQDBScramblePiece) {
    size_t len = std::min(kQDBScramblePiece, s.size() - start);
    uint32_t st = s0;
    size_t i = 0;
    for (; i + 4 <= len; i += 4) {
      st = st * 1664525u + 1013904223u;
      for (int b = 0; b < 4; ++b) s[start + i + b] ^= static_cast<char>(st >> (8 * b));
    }
    for (; i < len; ++i) {
      st = st * 1664525u + 1013904223u;
      s[start + i] ^= static_cast<char>(st);
    }
  }
  return s;
}

TEST(QDBScramble, MatchesTheReferenceAtPieceBoundaries) {
  const QDBKey k = QDBPasswordKey("secret");
  for (size_t n : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{7}, size_t{524287},
                   size_t{524288}, size_t{524289}, size_t{1048576 + 3}}) {
    std::string data = RandomBytes(n, static_cast<unsigned>(n));
    std::string mine = data;
    QDBScramble(k, n, 0, reinterpret_cast<uint8_t*>(mine.data()), n);
    EXPECT_EQ(mine, ReferenceScramble(k, data)) << n;
    // Unscrambling is the same operation.
    QDBScramble(k, n, 0, reinterpret_cast<uint8_t*>(mine.data()), n);
    EXPECT_EQ(mine, data) << n;
  }
}

TEST(QDBScramble, KeystreamRestartsForTheSecondPiece) {
  const QDBKey k = QDBPasswordKey("pw");
  std::string one(524288, '\0'), two(524289, '\0');
  QDBScramble(k, one.size(), 0, reinterpret_cast<uint8_t*>(one.data()), one.size());
  QDBScramble(k, two.size(), 0, reinterpret_cast<uint8_t*>(two.data()), two.size());
  EXPECT_EQ(two.substr(0, 524288), one);
  // The one-byte second piece uses the first step of a fresh keystream: the
  // low byte of the first word of the first piece.
  EXPECT_EQ(two[524288], one[0]);
}

TEST(QDBScramble, AnySlicingGivesTheSameBytes) {
  const QDBKey k = QDBPasswordKey("slices");
  const size_t n = 524288 * 2 + 6;
  std::string data = RandomBytes(n, 11);
  std::string whole = data;
  QDBScramble(k, n, 0, reinterpret_cast<uint8_t*>(whole.data()), n);
  std::string sliced = data;
  std::mt19937 rng(5);
  for (size_t at = 0; at < n;) {
    size_t len = std::min<size_t>(n - at, 1 + rng() % 70000);
    QDBScramble(k, n, at, reinterpret_cast<uint8_t*>(sliced.data()) + at, len);
    at += len;
  }
  EXPECT_EQ(sliced, whole);
}

TEST(QDBPassword, DigestWithZeroFirstByteGivesTheVerifierOfEmptyText) {
  std::vector<std::string> zero_first;
  for (int i = 0; zero_first.size() < 2 && i < 100000; ++i) {
    std::string pw = "pw" + std::to_string(i);
    if (QDBPasswordKey(pw)[0] == 0) zero_first.push_back(pw);
  }
  ASSERT_EQ(zero_first.size(), 2u);
  const auto empty_digest = platform::Sha1("");
  for (const auto& pw : zero_first) EXPECT_EQ(QDBVerifier(QDBPasswordKey(pw)), empty_digest) << pw;
  // The verifier cannot tell them apart, the scrambling does.
  std::string a(64, '\0'), b(64, '\0');
  QDBScramble(QDBPasswordKey(zero_first[0]), 64, 0, reinterpret_cast<uint8_t*>(a.data()), 64);
  QDBScramble(QDBPasswordKey(zero_first[1]), 64, 0, reinterpret_cast<uint8_t*>(b.data()), 64);
  EXPECT_NE(a, b);
}

TEST(QDBPassword, VerifierIsDigestOfTheDigest) {
  const QDBKey k = QDBPasswordKey("abc");
  ASSERT_NE(k[0], 0);
  size_t n = 0;
  while (n < 20 && k[n]) ++n;
  EXPECT_EQ(QDBVerifier(k),
            platform::Sha1(std::string(reinterpret_cast<const char*>(k.data()), n)));
}

}  // namespace
}  // namespace rp
