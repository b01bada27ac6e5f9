// Arbitrary bytes as a compressed blob and as a single chunk: the decoder
// must refuse or decode without reading or writing out of bounds and never
// give more than 32,768 bytes from one chunk. Whatever it decodes must come
// back unchanged through the compressor.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/QDBCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string out;
  if (rp::QDBDecodeChunk(data, size, out) && out.size() > rp::kQDBPieceSize) std::abort();
  const std::string_view blob(reinterpret_cast<const char*>(data), size);
  std::string decoded;
  const bool ok = rp::QDBDecompressBlob(blob, decoded);
  // The raw input, compressed and decompressed, must round-trip.
  std::string back;
  if (!rp::QDBDecompressBlob(rp::QDBCompressBlob(blob), back) || back != blob) std::abort();
  if (ok && !decoded.empty()) {
    if (!rp::QDBDecompressBlob(rp::QDBCompressBlob(decoded), back) || back != decoded) std::abort();
  }
  return 0;
}
