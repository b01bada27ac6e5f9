// The contact record and its stored form in a group file.
//
// A group file is a settings file with one section per contact, named after
// the contact; the section holds the 24 keys below, all of them, in this
// order. Every text except the notes holds at most 255 bytes, cut on a
// character boundary; the notes keep their line breaks as "#13#10".
//
// Values are written so that they read back byte for byte: a value with
// leading or trailing blanks, or one enclosed in double quotes, is written
// between double quotes (the settings reader drops one surrounding pair).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/IniFile.h"

namespace rp {

inline constexpr size_t kContactFieldMax = 255;

struct cContact {
  std::string Name;
  std::string NickName;
  std::string Email;
  std::string SecondaryEmail;
  std::string HomePage;
  bool ShowOnContactPane = true;
  std::string HomeAddress;
  std::string HomeStateOrProvince;
  std::string HomeCountry;
  std::string HomePhone;
  std::string HomeFax;
  std::string HomeMobile;
  std::string WorkCompany;
  std::string WorkAddress;
  std::string WorkStateOrProvince;
  std::string WorkPhone;
  std::string WorkFax;
  std::string workPager;
  std::string BirthDate;
  std::string Anniversary;
  std::string ICQNumber;
  int Gender = 0;  // 0 unspecified, 1 male, 2 female
  std::string UseAccount;
  std::string UseSignature;
  std::string Notes;  // line breaks as CR LF

  bool operator==(const cContact&) const = default;
};

// The 24 file keys in the order they are written (the name is the section).
const std::vector<std::string>& ContactKeys();

// Puts the record in the new state: texts empty, shown on the contact pane,
// gender unspecified.
void ResetContact(cContact& c);

// The contact name of a section of file: every field from its key, with the
// defaults of a new record for missing keys, texts cut to 255 bytes and the
// notes decoded. A missing section reads as a new record of that name.
cContact ReadContact(const platform::IniFile& file, const std::string& name);

// Writes all 24 keys of c into the section named c.Name (created when
// needed) in one write of the file. One-line fields are cleaned and cut as
// CleanContactField does; the notes are encoded. Throws platform::IoError
// when the file cannot be written; the file object then holds what the disk
// holds again, so nothing half-written is shown.
void WriteContact(platform::IniFile& file, const cContact& c);

// The (key, value) pairs WriteContact stores for c, in order, as they read
// back (not quoted): "ShowOnContactPane" as "1"/"0", "Gender" in decimal,
// the notes encoded.
std::vector<std::pair<std::string, std::string>> ContactValues(const cContact& c);
// Sets one field of c from a key (ASCII case folded) and a stored value,
// as ReadContact does; unknown keys are ignored.
void SetContactValue(cContact& c, const std::string& key, const std::string& value);

// A text cut to at most max bytes, never inside a UTF-8 sequence (bytes that
// are not UTF-8 are cut as single bytes).
std::string CutToBytes(const std::string& s, size_t max);
// A one-line field as stored: CR, LF, TAB and other control characters
// become blanks, then the 255-byte cut.
std::string CleanContactField(const std::string& s);
// Notes as stored: every line break (CR LF, a lone LF or a lone CR) becomes
// "#13#10". DecodeNotes turns every "#13#10" back into CR LF.
std::string EncodeNotes(const std::string& notes);
std::string DecodeNotes(const std::string& stored);

// A value as written into the file so that it reads back unchanged.
std::string QuoteContactValue(const std::string& value);
// A value as read from the file: trimmed, one surrounding pair of double
// quotes dropped. No length cut.
std::string UnquoteContactValue(const std::string& raw);

// Runs fn, which changes file, and writes the file once at the end. When the
// write fails, file reloads what is on disk and the IoError is rethrown.
// Inside a BatchUpdate of the caller the file is written when that ends.
template <class Fn>
void ChangeGroupFile(platform::IniFile& file, Fn&& fn) {
  if (file.Batching()) {
    fn();
    return;
  }
  try {
    {
      platform::IniFile::BatchUpdate batch(file);
      fn();
    }
    file.Flush();
  } catch (...) {
    file.Reload();
    throw;
  }
}

}  // namespace rp
