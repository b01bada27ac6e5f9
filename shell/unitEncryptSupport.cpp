/*
 * Converts account passwords to and from the escaped, scrambled form kept in settings files, and
 * stores and checks the start-up password as a salted PBKDF2 hash. Encode scrambles and then
 * escapes; Decode unescapes and then unscrambles, both through ScrambleBytes. CheckStartupPassword
 * accepts either stored form, and after a match in the scrambled form it calls SetStartupPassword
 * to replace that form with a hash.
 */
#include "shell/unitEncryptSupport.h"

#include <cstdint>
#include <vector>

#include "platform/Crypto.h"
#include "platform/Text.h"

namespace rp {
namespace {

// The scrambler's constants; values written with other constants do not
// unscramble.
constexpr uint16_t kInitialKey = 0x3B9A;
constexpr uint16_t kMultiplier = 0x6F4D;
constexpr uint16_t kAddend = 0x2C61;

constexpr const char* kHashPrefix = "%PBKDF2-SHA256%";

bool NeedsEscape(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '%';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Always returns at least one part: "" gives one empty part, and "a%%b" gives "a", "" and "b".
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts(1);
  for (char c : s) {
    if (c == sep)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

}  // namespace

std::string ScrambleBytes(const std::string& bytes, bool unscramble) {
  std::string out(bytes.size(), '\0');
  uint16_t key = kInitialKey;
  // Each output byte is the input byte XOR the key's high byte. The key then advances from the
  // scrambled byte, which is the input when unscrambling and the output when scrambling. Both
  // directions therefore see the same key sequence, and the output has the input's length. The
  // cast wraps the key at 16 bits.
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto in = static_cast<uint8_t>(bytes[i]);
    auto res = static_cast<uint8_t>(in ^ (key >> 8));
    out[i] = static_cast<char>(res);
    uint8_t scrambled = unscramble ? in : res;
    key = static_cast<uint16_t>((key + scrambled) * kMultiplier + kAddend);
  }
  return out;
}

std::string EncodeScrambledValue(const std::string& password) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (char ch : ScrambleBytes(password, false)) {
    auto c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string DecodeScrambledValue(const std::string& stored) {
  std::string raw;
  for (size_t i = 0; i < stored.size(); ++i) {
    // A "%" that is not followed by two hex digits is kept as a literal byte. Digits of either
    // case are read, though Encode writes upper case.
    if (stored[i] == '%' && i + 2 < stored.size() && HexDigit(stored[i + 1]) >= 0 &&
        HexDigit(stored[i + 2]) >= 0) {
      raw += static_cast<char>(HexDigit(stored[i + 1]) * 16 + HexDigit(stored[i + 2]));
      i += 2;
    } else {
      raw += stored[i];
    }
  }
  return ScrambleBytes(raw, true);
}

std::string ReadScrambled(platform::IniFile& file, const std::string& section,
                          const std::string& key) {
  // A missing key reads as "", which decodes to "".
  return DecodeScrambledValue(file.ReadRaw(section, key, ""));
}

void WriteScrambled(platform::IniFile& file, const std::string& section, const std::string& key,
                    const std::string& value) {
  file.WriteRaw(section, key, EncodeScrambledValue(value));
}

bool IsStartupPasswordHash(const std::string& stored) {
  return StartsWith(stored, kHashPrefix);
}

void SetStartupPassword(platform::IniFile& options, const std::string& password, int iterations) {
  if (password.empty()) {
    options.WriteRaw("Options", "StartupPwd", "");
    return;
  }
  // The salt is 16 random bytes and the hash is 32 bytes. The stored text is the prefix, then the
  // iteration count, the salt in hex and the hash in hex, separated by "%".
  const std::string salt = platform::RandomBytes(16);
  const std::string hash = platform::Pbkdf2Sha256(password, salt, iterations, 32);
  options.WriteRaw("Options", "StartupPwd",
                   std::string(kHashPrefix) + std::to_string(iterations) + "%" +
                       platform::ToHex(salt) + "%" + platform::ToHex(hash));
}

bool CheckStartupPassword(platform::IniFile& options, const std::string& typed) {
  const std::string stored = options.ReadRaw("Options", "StartupPwd", "");
  if (stored.empty()) return false;
  if (IsStartupPasswordHash(stored)) {
    auto parts = Split(stored.substr(std::string(kHashPrefix).size()), '%');
    int iterations = 0;
    std::string salt, hash;
    // Any malformed part (wrong number of parts, a bad count, bad hex or an empty hash) means no
    // match rather than an error. The hash is recomputed with the stored salt and count, at the
    // stored length.
    if (parts.size() != 3 || !ParseInteger(parts[0], &iterations) || iterations < 1 ||
        !platform::FromHex(parts[1], &salt) || !platform::FromHex(parts[2], &hash) || hash.empty())
      return false;
    return platform::ConstantTimeEquals(
        platform::Pbkdf2Sha256(typed, salt, iterations, hash.size()), hash);
  }
  // The rewrite uses the default iteration count.
  if (!platform::ConstantTimeEquals(DecodeScrambledValue(stored), typed)) return false;
  SetStartupPassword(options, typed);  // leave the reversible form behind
  return true;
}

}  // namespace rp
