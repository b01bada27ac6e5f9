/*
 * Holds bytes in memory as a seekable stream, and turns bytes into base64 text and back as streams
 * that pass their output on to another TStream while input arrives. TMemoryStream keeps its bytes
 * in a string with a read/write position that may lie past the end. The encoder carries up to two
 * leftover bytes between writes, breaks lines every 76 characters, and writes the final padded
 * group only in Finish. The decoder carries a partial quantum between writes and skips characters
 * outside the alphabet; its Finish decodes a trailing unpadded quantum. EncodeBase64 and
 * DecodeBase64 run one whole string through these streams.
 */
#include "mime/vek_util.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/FileSystem.h"

namespace rp {

// --- TMemoryStream -------------------------------------------------------

size_t TMemoryStream::Read(void* buffer, size_t count) {
  // A position left past the end by Seek reads nothing instead of failing.
  if (pos_ >= data_.size()) return 0;
  const size_t n = std::min(count, data_.size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  if (pos_ == data_.size()) {
    data_.append(static_cast<const char*>(buffer), count);
  } else {
    // Seek may have left pos_ past the end, so the gap is zero-filled first: pos_ 10 on 4 bytes
    // gives six zero bytes, then the new data.
    if (pos_ > data_.size()) data_.resize(pos_, '\0');
    if (pos_ + count > data_.size()) data_.resize(pos_ + count);
    std::memcpy(data_.data() + pos_, buffer, count);
  }
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = static_cast<int64_t>(pos_);
  if (origin == TSeekOrigin::soEnd) base = static_cast<int64_t>(data_.size());
  int64_t p = base + offset;
  // Only negative results are clamped; a position past the end is kept and only matters at the
  // next Write.
  if (p < 0) p = 0;
  pos_ = static_cast<size_t>(p);
  return p;
}

void TMemoryStream::Clear() {
  data_.clear();
  data_.shrink_to_fit();
  pos_ = 0;
}

void TMemoryStream::SetBytes(std::string bytes) {
  data_ = std::move(bytes);
  pos_ = 0;
}

void TMemoryStream::SaveToFile(platform::FileSystem& fs, const std::string& path) const {
  // The whole content is written from offset 0 in one call, whatever pos_ is.
  auto f = fs.Open(path, platform::OpenMode::kCreateAlways);
  f->WriteAt(0, data_.data(), data_.size());
}

void TMemoryStream::LoadFromFile(platform::FileSystem& fs, const std::string& path) {
  SetBytes(platform::ReadFile(fs, path));
}

// --- Base64 --------------------------------------------------------------

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0..63 for the alphabet, 64 for "=", 255 for everything else.
struct DecodeTable {
  unsigned char v[256];
  DecodeTable() {
    std::memset(v, 255, sizeof v);
    for (int i = 0; i < 64; ++i)
      v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    v[static_cast<unsigned char>('=')] = 64;
  }
};
const DecodeTable kDecode;

// For the characters of a whole quantum, by place: an alphabet character's
// six bits where they go in the quantum's 24, anything else (the "="
// padding included) bit 24, so that the four or'd together are a quantum's
// three bytes, or above 0xFFFFFF when one of them is not in the alphabet.
struct QuantumTables {
  uint32_t at[4][256];
  QuantumTables() {
    for (int place = 0; place < 4; ++place) {
      for (int c = 0; c < 256; ++c) {
        const unsigned v = kDecode.v[c];
        // 'B' (value 1) in place 0 gives 1 << 18. Any character outside the alphabet sets bit 24,
        // so the OR of the four is above 0xFFFFFF.
        at[place][c] = v < 64 ? v << (18 - 6 * place) : 1u << 24;
      }
    }
  }
};
const QuantumTables kQuanta;
// The eight-byte store in the decoder relies on this byte order.
static_assert(std::endian::native == std::endian::little, "two quanta are stored as one word");

}  // namespace

TBase64EncodingStream::TBase64EncodingStream(TStream& target) : target_(target) {}

TBase64EncodingStream::~TBase64EncodingStream() {
  try {
    // Finish returns at once once finished_ is set, so a destructor after an explicit Finish
    // writes nothing more.
    Finish();
  } catch (...) {
    // A destructor must not throw; callers that care call Finish() first.
  }
}

size_t TBase64EncodingStream::Read(void*, size_t) {
  throw EStreamError();
}

size_t TBase64EncodingStream::Write(const void* buffer, size_t count) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  input_total_ += count;
  size_t i = 0;
  std::string out;
  // The estimate allows four characters per three bytes, plus a CRLF per 57 bytes (one
  // 76-character line).
  out.reserve((count + 2) / 3 * 4 + count / 57 * 2 + 8);
  auto emit_group = [&](unsigned char a, unsigned char b, unsigned char c) {
    out += kAlphabet[a >> 2];
    out += kAlphabet[((a & 3) << 4) | (b >> 4)];
    out += kAlphabet[((b & 15) << 2) | (c >> 6)];
    out += kAlphabet[c & 63];
    chars_written_ += 4;
    // Groups are four characters and 76 is a multiple of four, so a break falls after every 19th
    // group, counted across writes.
    if (chars_written_ % 76 == 0) out += "\r\n";
  };
  // Complete a pending group first.
  while (pending_count_ > 0 && pending_count_ < 3 && i < count)
    pending_[pending_count_++] = in[i++];
  if (pending_count_ == 3) {
    emit_group(pending_[0], pending_[1], pending_[2]);
    pending_count_ = 0;
  }
  for (; i + 3 <= count; i += 3) emit_group(in[i], in[i + 1], in[i + 2]);
  while (i < count) pending_[pending_count_++] = in[i++];
  if (!out.empty()) target_.Write(out.data(), out.size());
  return count;
}

int64_t TBase64EncodingStream::Seek(int64_t offset, TSeekOrigin origin) {
  const auto written = static_cast<int64_t>(chars_written_);
  if ((origin == TSeekOrigin::soCurrent && offset == 0) ||
      (origin == TSeekOrigin::soEnd && offset == 0) ||
      (origin == TSeekOrigin::soBeginning && offset == written))
    return written;
  throw EStreamError();
}

void TBase64EncodingStream::Finish() {
  if (finished_) return;
  finished_ = true;
  std::string out;
  // One leftover byte gives two characters and "==": "M" (0x4D) becomes "TQ==".
  if (input_total_ % 3 == 1 && pending_count_ == 1) {
    const unsigned char a = pending_[0];
    out += kAlphabet[a >> 2];
    out += kAlphabet[(a & 3) << 4];
    out += "==";
  } else if (input_total_ % 3 == 2 && pending_count_ == 2) {
    const unsigned char a = pending_[0], b = pending_[1];
    out += kAlphabet[a >> 2];
    out += kAlphabet[((a & 3) << 4) | (b >> 4)];
    out += kAlphabet[(b & 15) << 2];
    out += "=";
  }
  pending_count_ = 0;
  if (!out.empty()) {
    // The last group is counted, but no line break check follows it.
    chars_written_ += 4;
    target_.Write(out.data(), out.size());
  }
}

TBase64DecodingStream::TBase64DecodingStream(TStream& target) : target_(target) {}

size_t TBase64DecodingStream::Read(void*, size_t) {
  throw EStreamError();
}
int64_t TBase64DecodingStream::Seek(int64_t, TSeekOrigin) {
  throw EStreamError();
}

size_t TBase64DecodingStream::Write(const void* buffer, size_t count) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  const unsigned char* t = kDecode.v;
  unsigned char out[4096];
  size_t n_out = 0, produced = 0;
  auto flush = [&]() {
    target_.Write(out, n_out);
    produced += n_out;
    n_out = 0;
  };
  size_t i = 0;
  while (i < count) {
    // Flushing here keeps room for the three bytes one slow-path quantum can add.
    if (n_out > sizeof out - 3) flush();
    // Fast path: whole quanta of alphabet characters from a quantum start,
    // as many as there are and as fit, up to the first one that is not.
    if (quantum_count_ == 0 && count - i >= 4) {
      // This is bounded both by the whole quanta in the input and by output room at three bytes
      // each.
      const size_t most = std::min((count - i) / 4, (sizeof out - n_out) / 3);
      const unsigned char* q = in + i;
      unsigned char* o = out + n_out;
      size_t k = 0;
      // Two quanta at a time: their six bytes go out in one 8-byte store
      // (the two bytes beyond are written over next, or left unused; the
      // buffer keeps room for them).
      for (; k + 2 <= most && n_out + 3 * k + 8 <= sizeof out; k += 2, q += 8, o += 6) {
        const uint32_t v =
            kQuanta.at[0][q[0]] | kQuanta.at[1][q[1]] | kQuanta.at[2][q[2]] | kQuanta.at[3][q[3]];
        const uint32_t w =
            kQuanta.at[0][q[4]] | kQuanta.at[1][q[5]] | kQuanta.at[2][q[6]] | kQuanta.at[3][q[7]];
        // If either quantum of the pair holds a character outside the alphabet ("=", CR, LF), the
        // pair loop stops. The single loop below then retries the first quantum alone.
        if ((v | w) > 0xFFFFFF) break;
        // v = 0x010203 and w = 0x040506 become 0x0102030405060000. After the swap the store writes
        // 01 02 03 04 05 06 00 00.
        const uint64_t six =
            __builtin_bswap64((static_cast<uint64_t>(v) << 40) | (static_cast<uint64_t>(w) << 16));
        std::memcpy(o, &six, 8);
      }
      for (; k < most; ++k, q += 4, o += 3) {
        const uint32_t v =
            kQuanta.at[0][q[0]] | kQuanta.at[1][q[1]] | kQuanta.at[2][q[2]] | kQuanta.at[3][q[3]];
        if (v > 0xFFFFFF) break;
        o[0] = static_cast<unsigned char>(v >> 16);
        o[1] = static_cast<unsigned char>(v >> 8);
        o[2] = static_cast<unsigned char>(v);
      }
      i += 4 * k;
      n_out += 3 * k;
      // When no whole quantum decoded, the character-by-character path below takes over at i.
      if (k > 0) continue;
    }
    const unsigned char v = t[in[i++]];
    // CR, LF and anything else outside the alphabet are skipped (RFC 2045).
    if (v == 255) continue;
    quantum_[quantum_count_++] = v;
    if (quantum_count_ < 4) continue;
    quantum_count_ = 0;
    const unsigned w = quantum_[0], x = quantum_[1];
    unsigned y = quantum_[2], z = quantum_[3];
    // A quantum that begins with "=" yields nothing.
    if (w == 64) continue;
    int n = 3;
    // "=" in third place gives one byte, whatever is fourth. "=" only in fourth place gives two:
    // "TQ==" gives 0x4D.
    if (y == 64) {
      y = 0;
      z = 0;
      n = 1;
    } else if (z == 64) {
      z = 0;
      n = 2;
    }
    const unsigned char b3[3] = {static_cast<unsigned char>((w << 2) + (x >> 4)),
                                 static_cast<unsigned char>(((x & 15) << 4) + (y >> 2)),
                                 static_cast<unsigned char>(((y & 3) << 6) + z)};
    for (int k = 0; k < n; ++k) out[n_out++] = b3[k];
  }
  if (n_out) flush();
  // The count returned is of decoded bytes written out, not of input characters consumed.
  return produced;
}

size_t TBase64DecodingStream::Finish() {
  const int n = quantum_count_;
  quantum_count_ = 0;
  // A quantum of "=" only, or one that starts with "=", holds nothing; an
  // "=" in third place ends the data there.
  if (n < 2 || quantum_[0] == 64 || quantum_[1] == 64) return 0;
  const unsigned w = quantum_[0], x = quantum_[1];
  // Two leftover characters give one byte; three give two.
  const unsigned y = n == 3 ? quantum_[2] : 64;
  unsigned char b[2] = {static_cast<unsigned char>((w << 2) + (x >> 4)), 0};
  size_t count = 1;
  if (y != 64) {
    b[1] = static_cast<unsigned char>(((x & 15) << 4) + (y >> 2));
    count = 2;
  }
  target_.Write(b, count);
  return count;
}

std::string EncodeBase64(std::string_view bytes) {
  TMemoryStream mem;
  {
    TBase64EncodingStream enc(mem);
    enc.Write(bytes.data(), bytes.size());
    // Finish must run before mem is read so that the padding is included; the inner scope ends the
    // encoder while mem lives on.
    enc.Finish();
  }
  return mem.Bytes();
}

std::string DecodeBase64(std::string_view text) {
  TMemoryStream mem;
  TBase64DecodingStream dec(mem);
  dec.Write(text.data(), text.size());
  // Without this call, a trailing quantum of two or three characters would be lost.
  dec.Finish();
  return mem.Bytes();
}

}  // namespace rp
