#include "store/QDBCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/Crypto.h"

static_assert(std::endian::native == std::endian::little,
              "the scrambler and the blob reader assume a little-endian host");

namespace rp {

namespace {

constexpr unsigned kHashSize = 4096;
constexpr size_t kMaxRun = 4095;
constexpr size_t kMaxCopy = 18;
constexpr size_t kMaxDistance = 4095;
// Bytes the decoder may write past the end of a full piece before it notices.
constexpr size_t kDecodeSlack = 32;
// Room a group of 16 items needs for the decoder's fast path: input for 16
// copies and an 18-byte read; output for 16 longest copies and an 18-byte
// write.
constexpr ptrdiff_t kFastGroupIn = 16 * 2 + 18;
constexpr ptrdiff_t kFastGroupOut = 16 * 18 + 18;

// Byte values with their bits in reverse order.
constexpr std::array<uint8_t, 256> kReverse = [] {
  std::array<uint8_t, 256> r{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned x = 0;
    for (unsigned k = 0; k < 8; ++k) x |= ((b >> k) & 1u) << (7 - k);
    r[b] = static_cast<uint8_t>(x);
  }
  return r;
}();

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// A copy from fewer than 16 bytes back (o - s == dist, 1 to 15), where
// the bytes it repeats are partly its own output: 18 bytes are written,
// byte by byte or in 8-byte steps that each read only bytes already in
// place; only the copy's length counts.
inline void CopyNear(uint8_t* o, const uint8_t* s, size_t dist) {
  if (dist >= 8) {
    std::memcpy(o, s, 8);
    std::memcpy(o + 8, s + 8, 8);
    std::memcpy(o + 16, s + 16, 2);
  } else {
    for (size_t k = 0; k < kMaxCopy; ++k) o[k] = s[k];
  }
}

inline unsigned Hash3(const uint8_t* p) {
  const uint32_t h = ((((uint32_t{p[0]} << 4) ^ p[1]) << 4) ^ p[2]);
  return ((h * 40543u) >> 4) & (kHashSize - 1);
}

// Number of equal bytes at a and b, at most max_len (<= 18), eight at a time.
inline size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t max_len) {
  size_t len = 0;
  while (len + 8 <= max_len) {
    const uint64_t x = Load64(a + len) ^ Load64(b + len);
    if (x != 0) return len + static_cast<size_t>(std::countr_zero(x)) / 8;
    len += 8;
  }
  while (len < max_len && a[len] == b[len]) ++len;
  return len;
}

// Writes a run item for `run` (16 to 4,095) copies of `b` at out + o and
// returns the position after it.
inline size_t PutRun(uint8_t* out, size_t o, size_t run, uint8_t b) {
  const size_t r = run - 16;
  out[o] = 0;
  out[o + 1] = static_cast<uint8_t>(r >> 8);
  out[o + 2] = static_cast<uint8_t>(r);
  out[o + 3] = b;
  return o + 4;
}

// Bytes past a position the encoder's fast path may read: three 8-byte
// words, enough for the longest copy (18) and a run's first word.
constexpr size_t kFastTail = 24;
// The hash table's empty slot, and the mask that turns a slot into an
// offset in the piece (kEmptySlot gives 0).
constexpr uint16_t kEmptySlot = 0x8000;
constexpr size_t kSlotMask = 0x7FFF;
// Positions past the current one whose slots the encoder's fast path reads
// ahead (for a literal and copies of 3 and 4 bytes).
constexpr size_t kLookAhead = 4;
// Positions whose hashes are worked out at a time.
constexpr size_t kHashBlock = 1024;

}  // namespace

size_t QDBEncodeChunk(const uint8_t* in, size_t n, uint8_t* out) {
  // Slots hold a position (pieces are at most 32,768 bytes, so it fits 15
  // bits); an empty slot is kEmptySlot, which lies after every position and
  // so never yields a copy, and read through kSlotMask it points at the
  // piece's first byte, so a look-up never needs a test before reading.
  uint16_t table[kHashSize];
  std::fill(table, table + kHashSize, kEmptySlot);
  out[0] = 64;
  size_t ctrl_pos = 1;
  size_t o = 3;
  unsigned ctrl = 0;
  int items = 0;
  size_t i = 0;
  // While at least kFastTail bytes remain, every test reads whole words.
  //
  // Finding an item is one chain of dependent steps: the position's slot,
  // the bytes it points at, the match length, the next position. To keep
  // the table look-up out of that chain, each step reads (after putting
  // its own position in) the slots the next position will find if this
  // one is a literal, a copy of 3 or a copy of 4 bytes - most items in
  // text - and the literal or copy is then written and the next slot
  // chosen without a branch on which it is (the choice is unpredictable in
  // text). A longer copy takes a branch and looks its slot up afterwards.
  //
  // The hashes are worked out a block of positions ahead of the matching
  // (a loop the compiler runs on vectors), so a look-up waits on one load
  // instead of a load and the arithmetic; blocks keep them in the L1
  // cache with the piece and the table.
  const size_t fast_end = n > kFastTail ? n - kFastTail : 0;
  uint16_t hashes[kHashBlock + kLookAhead + kMaxCopy];
  size_t slot = kEmptySlot;  // what the table holds for position i
  while (i < fast_end && o <= n) {
    // Hashes for positions base .. block_end + kLookAhead + kMaxCopy - 1,
    // which is at most n - 3: each reads three bytes.
    const size_t base = i;
    const size_t block_end = std::min(fast_end, base + kHashBlock);
    for (size_t k = base; k < block_end + kLookAhead + kMaxCopy; ++k) {
      const uint32_t x = (uint32_t{in[k]} << 8) ^ (uint32_t{in[k + 1]} << 4) ^ in[k + 2];
      hashes[k - base] = static_cast<uint16_t>(static_cast<uint16_t>(x * 40543u) >> 4);
    }
    while (i < block_end && o <= n) {
      if (items == 16) {
        out[ctrl_pos] = static_cast<uint8_t>(ctrl >> 8);
        out[ctrl_pos + 1] = static_cast<uint8_t>(ctrl);
        ctrl_pos = o;
        o += 2;
        ctrl = 0;
        items = 0;
      }
      const uint64_t word = Load64(in + i);
      const auto b = static_cast<uint8_t>(word);
      // A run item needs 16 equal bytes, so fewer than 8 equal bytes at i
      // settle the question without counting.
      if (((word ^ (word >> 8)) << 8) == 0) [[unlikely]] {
        const uint64_t pattern = uint64_t{b} * 0x0101010101010101ull;
        size_t run = 8;
        for (;;) {
          if (i + run + 8 > n) {
            while (i + run < n && in[i + run] == b) ++run;
            break;
          }
          const uint64_t x = Load64(in + i + run) ^ pattern;
          if (x != 0) {
            run += static_cast<size_t>(std::countr_zero(x)) / 8;
            break;
          }
          run += 8;
          if (run >= kMaxRun) break;
        }
        run = std::min(run, kMaxRun);
        if (run >= 16) {
          o = PutRun(out, o, run, b);
          ctrl |= 0x8000u >> items;
          ++items;
          i += run;
          if (i < fast_end) slot = table[Hash3(in + i)];
          continue;
        }
      }
      const uint16_t* const h = hashes + (i - base);
      table[h[0]] = static_cast<uint16_t>(i);
      const size_t slot1 = table[h[1]];
      const size_t slot3 = table[h[3]];
      const size_t slot4 = table[h[4]];
      const size_t dist = i - slot;  // wraps to a huge value for an empty slot
      const uint8_t* const s = in + (slot & kSlotMask);
      const uint64_t x0 = Load64(s) ^ word;
      const size_t copy =
          static_cast<size_t>((x0 & 0xFFFFFF) == 0) & static_cast<size_t>(dist <= kMaxDistance);
      size_t len = static_cast<unsigned>(std::countr_zero(x0)) / 8;  // 8 when all match
      if (copy & (len > 4)) [[unlikely]] {
        if (len == 8) {
          const uint64_t x1 = Load64(s + 8) ^ Load64(in + i + 8);
          const uint64_t x2 = Load64(s + 16) ^ Load64(in + i + 16);
          len = x1 != 0 ? 8 + static_cast<unsigned>(std::countr_zero(x1)) / 8
                        : std::min<size_t>(16 + static_cast<unsigned>(std::countr_zero(x2)) / 8,
                                           kMaxCopy);
        }
        const unsigned v = static_cast<unsigned>(dist << 4) | static_cast<unsigned>(len - 3);
        out[o] = static_cast<uint8_t>(v >> 8);
        out[o + 1] = static_cast<uint8_t>(v);
        o += 2;
        ctrl |= 0x8000u >> items;
        ++items;
        slot = table[h[len]];
        i += len;
        continue;
      }
      const size_t mask = 0 - copy;
      const unsigned v = static_cast<unsigned>(dist << 4) | static_cast<unsigned>(len - 3);
      out[o] = static_cast<uint8_t>(b ^ ((b ^ (v >> 8)) & mask));
      out[o + 1] = static_cast<uint8_t>(v);
      o += 1 + copy;
      i += 1 + ((len - 1) & mask);
      const size_t slot34 = len == 3 ? slot3 : slot4;
      slot = copy ? slot34 : slot1;
      ctrl |= static_cast<unsigned>(copy) << (15 - items);
      ++items;
    }
  }
  // The last bytes, one at a time.
  while (i < n && o <= n) {
    if (items == 16) {
      out[ctrl_pos] = static_cast<uint8_t>(ctrl >> 8);
      out[ctrl_pos + 1] = static_cast<uint8_t>(ctrl);
      ctrl_pos = o;
      o += 2;
      ctrl = 0;
      items = 0;
    }
    const uint8_t b = in[i];
    if (i + 1 < n && in[i + 1] == b) {
      const size_t max_run = std::min(kMaxRun, n - i);
      size_t run = 2;
      while (run < max_run && in[i + run] == b) ++run;
      if (run >= 16) {
        o = PutRun(out, o, run, b);
        ctrl |= 0x8000u >> items;
        ++items;
        i += run;
        continue;
      }
    }
    if (n - i >= 3) {
      const unsigned h = Hash3(in + i);
      const size_t slot = table[h];
      table[h] = static_cast<uint16_t>(i);
      const size_t dist = i - slot;
      if (dist <= kMaxDistance) {
        const size_t len = MatchLength(in + i - dist, in + i, std::min(kMaxCopy, n - i));
        if (len >= 3) {
          const unsigned v = static_cast<unsigned>(dist << 4) | static_cast<unsigned>(len - 3);
          out[o] = static_cast<uint8_t>(v >> 8);
          out[o + 1] = static_cast<uint8_t>(v);
          o += 2;
          ctrl |= 0x8000u >> items;
          ++items;
          i += len;
          continue;
        }
      }
    }
    out[o++] = b;
    ++items;
    ++i;
  }
  out[ctrl_pos] = static_cast<uint8_t>(ctrl >> 8);
  out[ctrl_pos + 1] = static_cast<uint8_t>(ctrl);
  if (o > n) {
    out[0] = 128;
    std::memcpy(out + 1, in, n);
    return n + 1;
  }
  return o;
}

bool QDBDecodeChunk(const uint8_t* in, size_t n, std::string& out) {
  if (n < 2) return true;
  if (in[0] == 128) {
    if (n - 1 > kQDBPieceSize) return false;
    out.append(reinterpret_cast<const char*>(in + 1), n - 1);
    return true;
  }
  if (in[0] != 64) return false;
  const size_t base = out.size();
  out.resize(base + kQDBPieceSize + kDecodeSlack);
  uint8_t* const o0 = reinterpret_cast<uint8_t*>(out.data()) + base;
  uint8_t* o = o0;
  uint8_t* const oend = o0 + kQDBPieceSize;
  const uint8_t* p = in + 1;
  const uint8_t* const end = in + n;
  bool ok = true;
  // The output may be written up to kDecodeSlack bytes past what an item
  // needs (wide moves); every item is still checked to fit before oend.
  while (p < end) {
    if (end - p < 2) {
      ok = false;
      break;
    }
    uint32_t ctrl = (uint32_t{p[0]} << 8) | p[1];
    p += 2;
    int left = 16;
    // Fast path, while the group's items can neither run past the input
    // (with 16 bytes more to read) nor past the output. The copies are
    // taken in order from the control bits (reversed, so the lowest set
    // bit is the next copy); each step moves the literals before a copy
    // (16 bytes, of which the count of zero bits counts) and then the
    // copy (18 bytes, of which its length counts), so a step has no branch
    // on what the items are. A run, a copy from closer than 16 bytes back
    // or from before the start of the output leaves the rest of the group
    // to the checked loop below.
    if (end - p >= kFastGroupIn && oend - o >= kFastGroupOut) {
      unsigned copies = kReverse[ctrl >> 8] | (unsigned{kReverse[ctrl & 0xFF]} << 8);
      unsigned done = 0;  // items of the group handled
      bool rest = false;
      while (copies != 0) {
        const auto at = static_cast<unsigned>(std::countr_zero(copies));
        const size_t lits = at - done;
        std::memcpy(o, p, 16);
        o += lits;
        p += lits;
        done = at;
        const unsigned v = (unsigned{p[0]} << 8) | p[1];
        const size_t dist = v >> 4;
        const uint8_t* s = o - dist;
        if ((dist < 16) | (dist > static_cast<size_t>(o - o0))) [[unlikely]] {
          if (dist == 0 || dist > static_cast<size_t>(o - o0)) {
            rest = true;
            break;
          }
          CopyNear(o, s, dist);
        } else {
          std::memcpy(o, s, 16);
          std::memcpy(o + 16, s + 16, 2);
        }
        o += (v & 15) + 3;
        p += 2;
        done = at + 1;
        copies &= copies - 1;
      }
      if (!rest) {
        std::memcpy(o, p, 16);
        o += 16 - done;
        p += 16 - done;
        continue;
      }
      ctrl = (ctrl << done) & 0xFFFF;
      left = 16 - static_cast<int>(done);
    }
    while (left > 0 && p < end) {
      if (!(ctrl & 0x8000u)) {
        // A stretch of literals: as many as there are zero bits.
        size_t lits =
            std::min<size_t>(static_cast<size_t>(left),
                             static_cast<size_t>(std::countl_zero(static_cast<uint16_t>(ctrl))));
        const size_t k = std::min(lits, static_cast<size_t>(end - p));
        if (k > static_cast<size_t>(oend - o)) {
          ok = false;
          break;
        }
        if (end - p >= 16)
          std::memcpy(o, p, 16);
        else
          std::memcpy(o, p, k);
        o += k;
        p += k;
        ctrl <<= k;
        left -= static_cast<int>(k);
        continue;
      }
      ctrl <<= 1;
      --left;
      if (end - p < 2) {
        ok = false;
        break;
      }
      const unsigned v = (unsigned{p[0]} << 8) | p[1];
      const size_t dist = v >> 4;
      if (dist == 0) {
        if (end - p < 4) {
          ok = false;
          break;
        }
        const size_t r = ((size_t{p[1]} << 8) | p[2]) + 16;
        if (r > static_cast<size_t>(oend - o)) {
          ok = false;
          break;
        }
        std::memset(o, p[3], r);
        o += r;
        p += 4;
        continue;
      }
      const size_t len = (v & 15) + 3;
      if (dist > static_cast<size_t>(o - o0) || len > static_cast<size_t>(oend - o)) {
        ok = false;
        break;
      }
      const uint8_t* s = o - dist;
      if (dist >= 16) {
        std::memcpy(o, s, 16);
        std::memcpy(o + 16, s + 16, 2);
      } else {
        CopyNear(o, s, dist);
      }
      o += len;
      p += 2;
    }
    if (!ok) break;
  }
  out.resize(base + static_cast<size_t>(o - o0));
  return ok;
}

std::string QDBCompressBlob(std::string_view data) {
  std::string blob;
  blob.reserve(data.size() / 2 + 16);
  uint8_t buf[kQDBEncodeBufferSize];
  const auto* in = reinterpret_cast<const uint8_t*>(data.data());
  for (size_t at = 0; at < data.size(); at += kQDBPieceSize) {
    const size_t n = std::min(kQDBPieceSize, data.size() - at);
    const size_t len = QDBEncodeChunk(in + at, n, buf);
    blob.push_back(static_cast<char>(len & 0xFF));
    blob.push_back(static_cast<char>(len >> 8));
    blob.append(reinterpret_cast<const char*>(buf), len);
  }
  return blob;
}

bool QDBDecompressBlob(std::string_view blob, std::string& out) {
  out.clear();
  const auto* p = reinterpret_cast<const uint8_t*>(blob.data());
  size_t pos = 0;
  while (pos < blob.size()) {
    if (blob.size() - pos < 2) return false;
    const size_t len = size_t{p[pos]} | (size_t{p[pos + 1]} << 8);
    pos += 2;
    if (len > blob.size() - pos) return false;
    if (!QDBDecodeChunk(p + pos, len, out)) return false;
    pos += len;
  }
  return true;
}

QDBKey QDBPasswordKey(std::string_view password) {
  return platform::Sha1(password);
}

std::array<uint8_t, 20> QDBVerifier(const QDBKey& k) {
  size_t n = 0;
  while (n < k.size() && k[n] != 0) ++n;
  return platform::Sha1(std::string_view(reinterpret_cast<const char*>(k.data()), n));
}

namespace {

constexpr uint32_t kLcgA = 1664525u;
constexpr uint32_t kLcgC = 1013904223u;

// The generator state after `steps` steps from s0, by composing the affine
// map with itself (square and multiply), so a read from the middle of a
// section does not replay the keystream from the piece's start.
uint32_t LcgJump(uint32_t s0, uint64_t steps) {
  uint32_t acc_a = 1, acc_c = 0;  // identity
  uint32_t a = kLcgA, c = kLcgC;
  while (steps) {
    if (steps & 1) {
      acc_a = acc_a * a;
      acc_c = acc_c * a + c;
    }
    c = c * a + c;
    a = a * a;
    steps >>= 1;
  }
  return acc_a * s0 + acc_c;
}

uint32_t StartState(const QDBKey& k) {
  uint32_t s = 0;
  for (int w = 0; w < 5; ++w) {
    uint32_t v;
    std::memcpy(&v, k.data() + 4 * w, 4);
    s ^= v;
  }
  return s;
}

}  // namespace

void QDBScramble(const QDBKey& k, uint64_t section_len, uint64_t offset, uint8_t* buf, size_t n) {
  const uint32_t s0 = StartState(k);
  while (n > 0) {
    const uint64_t piece_start = offset - offset % kQDBScramblePiece;
    const uint64_t piece_len = std::min<uint64_t>(kQDBScramblePiece, section_len - piece_start);
    const uint64_t words_end = piece_len & ~uint64_t{3};
    uint64_t j = offset - piece_start;
    const size_t here = static_cast<size_t>(std::min<uint64_t>(n, piece_len - j));
    size_t done = 0;
    if (j < words_end) {
      // Keystream word w is the state after w + 1 steps.
      uint64_t w = j / 4;
      uint32_t s = LcgJump(s0, w + 1);
      // A slice that starts inside a word.
      while (done < here && (j % 4) != 0 && j < words_end) {
        buf[done++] ^= static_cast<uint8_t>(s >> (8 * (j % 4)));
        ++j;
        if (j % 4 == 0) s = s * kLcgA + kLcgC;
      }
      // Whole words.
      while (here - done >= 4 && j + 4 <= words_end) {
        uint32_t v;
        std::memcpy(&v, buf + done, 4);
        v ^= s;
        std::memcpy(buf + done, &v, 4);
        s = s * kLcgA + kLcgC;
        done += 4;
        j += 4;
      }
      // A slice that ends inside a word.
      while (done < here && j < words_end) {
        buf[done++] ^= static_cast<uint8_t>(s >> (8 * (j % 4)));
        ++j;
      }
    }
    // The 0 to 3 bytes after the last whole word of the piece.
    while (done < here) {
      const uint64_t t = j - words_end;
      const uint32_t s = LcgJump(s0, words_end / 4 + t + 1);
      buf[done++] ^= static_cast<uint8_t>(s);
      ++j;
    }
    buf += here;
    n -= here;
    offset += here;
  }
}

}  // namespace rp
