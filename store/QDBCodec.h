// The byte-level codecs of the mailbox file: the chunk compressor and its
// decoder, the blob form made of chunks, the password verifier and the
// section scrambling. Pure functions over memory; no file access.
//
// Decoders never trust their input: every length, distance and count is
// checked against the bytes actually present and against the 32,768-byte
// limit of a decoded chunk, and a violation is reported as a false return,
// never as an out-of-bounds access.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rp {

// Bytes of item data per chunk before encoding.
inline constexpr size_t kQDBPieceSize = 32768;
// Largest chunk: the stored form of a full piece (flag byte + piece).
inline constexpr size_t kQDBMaxChunk = kQDBPieceSize + 1;
// Scrambling restarts its keystream every this many bytes of a section.
inline constexpr size_t kQDBScramblePiece = 524288;

// Encodes one piece (1 to 32,768 bytes) into out, which must hold at least
// kQDBEncodeBufferSize bytes. Returns the chunk's length: the encoded form
// (first byte 64) or, when that would be longer than the piece, the stored
// form (first byte 128, then the piece). Deterministic: equal input gives
// equal chunks.
inline constexpr size_t kQDBEncodeBufferSize = kQDBPieceSize + 16;
size_t QDBEncodeChunk(const uint8_t* in, size_t n, uint8_t* out);

// Decodes one chunk of n bytes, appending its bytes to out. Returns false
// (out then holds an unspecified prefix) when the chunk is malformed: an
// unknown first byte, an item cut off by the end of the chunk, a copy from
// before the start of the output, or more than 32,768 decoded bytes. A chunk
// of fewer than 2 bytes decodes to nothing.
bool QDBDecodeChunk(const uint8_t* in, size_t n, std::string& out);

// Whole blob in the compressed form: each piece as a 16-bit little-endian
// chunk length and the chunk. An empty item gives an empty blob.
std::string QDBCompressBlob(std::string_view data);
// Decodes a compressed blob. Returns false when a chunk length overruns the
// blob or a chunk is malformed.
bool QDBDecompressBlob(std::string_view blob, std::string& out);

// K: the SHA-1 digest of the password's bytes.
using QDBKey = std::array<uint8_t, 20>;
QDBKey QDBPasswordKey(std::string_view password);
// The 20-byte verifier stored in the password block: SHA-1 of K up to its
// first zero byte.
std::array<uint8_t, 20> QDBVerifier(const QDBKey& k);

// Scrambles (or unscrambles: the same operation) n bytes that lie at offset
// within a section of section_len bytes. Any offset and length may be
// given; the keystream is derived from the position, so a section can be
// processed in any slices, or a single blob read out of the middle.
void QDBScramble(const QDBKey& k, uint64_t section_len, uint64_t offset, uint8_t* buf, size_t n);

}  // namespace rp
