// FNV-1a over 64 bits: the checksum the program's own work files (the
// rollback note of an append in place, the send journal) use to tell a
// record written whole from one cut short. Their formats depend on it, so
// it never changes.
#pragma once

#include <cstdint>
#include <string_view>

namespace rp {

inline uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace rp
