// Scrambled values in settings files, and the start-up password's hash.
//
// A scrambled value (account passwords) is the password run through a 16-bit
// running-key scrambler and written with the byte-keeping INI functions.
// Stored form: the scrambled bytes as they are, except the bytes that a
// one-line settings file cannot hold or that would be ambiguous - 0x00-0x1F
// (NUL, CR, LF...), 0x7F and "%" itself - which are written as "%" and two
// upper-case hexadecimal digits. So every password of any bytes and any
// length survives a write and a read, and a value whose scrambled bytes need
// no escape is stored exactly as the plain byte-keeping scheme would.
//
// The start-up password only has to be checked, never shown or sent, so it
// is not stored reversibly: its key holds
//   "%PBKDF2-SHA256%" iterations "%" salt-hex "%" hash-hex
// (PBKDF2-HMAC-SHA256). A scrambled value can never start with "%P" (its "%"
// is always followed by two hex digits), so the two forms cannot be confused.
// A value still in the scrambled form is accepted once and rewritten as a
// hash.
#pragma once

#include <string>

#include "platform/IniFile.h"

namespace rp {

// The scrambler itself (its own inverse when run with unscramble = true).
std::string ScrambleBytes(const std::string& bytes, bool unscramble);
// Password -> stored form, and back.
std::string EncodeScrambledValue(const std::string& password);
std::string DecodeScrambledValue(const std::string& stored);

// Reads and unscrambles a key (empty when missing).
std::string ReadScrambled(platform::IniFile& file, const std::string& section,
                          const std::string& key);
// Scrambles and writes a key; an empty value is stored as an empty value.
void WriteScrambled(platform::IniFile& file, const std::string& section, const std::string& key,
                    const std::string& value);

inline constexpr int kStartupPasswordIterations = 600000;

// Stores the hash of a new start-up password in "StartupPwd" of section
// "Options" (an empty password stores an empty value).
void SetStartupPassword(platform::IniFile& options, const std::string& password,
                        int iterations = kStartupPasswordIterations);
// True when typed is the stored start-up password (exact, case-sensitive).
// An empty stored value matches nothing. A value in the old scrambled form
// that matches is rewritten as a hash.
bool CheckStartupPassword(platform::IniFile& options, const std::string& typed);
// True when the stored value is a hash (not the scrambled form).
bool IsStartupPasswordHash(const std::string& stored);

}  // namespace rp
