// Digests and key derivation (OpenSSL underneath).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rp::platform {

std::array<uint8_t, 20> Sha1(std::string_view data);
std::array<uint8_t, 32> Sha256(std::string_view data);
// PBKDF2-HMAC-SHA256 of password and salt, out_len bytes.
std::string Pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations,
                         size_t out_len);
// Cryptographically random bytes; throws std::runtime_error on failure.
std::string RandomBytes(size_t n);
// Lower-case hexadecimal of bytes, and back (false on odd length or a bad digit).
std::string ToHex(std::string_view bytes);
bool FromHex(std::string_view hex, std::string* out);
// Compares two strings in time that does not depend on where they differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace rp::platform
