/*
 * Maps a cContact to and from its section in a group settings file. A key table ties text keys to
 * member pointers, so reading, writing and single-field setting share one lookup, while
 * ShowOnContactPane, Gender and Notes get their own conversions. ReadContact unquotes each present
 * value and hands it to SetContactValue. WriteContact builds the pairs with ContactValues, quotes
 * them and writes them in one ChangeGroupFile. CutToBytes bounds every text without splitting a
 * UTF-8 sequence.
 */
#include "addressbook/unitCContact.h"

#include "platform/Text.h"
#include "shell/unitUtils.h"

namespace rp {
namespace {

using platform::IniFile;

constexpr const char* kNotesBreak = "#13#10";

struct TextField {
  const char* key;
  std::string cContact::*field;
};

// The text keys other than the notes, in file order, with the two
// non-text keys placed by position in ContactKeys().
const TextField kTextFields[] = {
    {"NickName", &cContact::NickName},
    {"Email", &cContact::Email},
    {"SecondaryEmail", &cContact::SecondaryEmail},
    {"HomePage", &cContact::HomePage},
    {"HomeAddress", &cContact::HomeAddress},
    {"HomeStateOrProvince", &cContact::HomeStateOrProvince},
    {"HomeCountry", &cContact::HomeCountry},
    {"HomePhone", &cContact::HomePhone},
    {"HomeFax", &cContact::HomeFax},
    {"HomeMobile", &cContact::HomeMobile},
    {"WorkCompany", &cContact::WorkCompany},
    {"WorkAddress", &cContact::WorkAddress},
    {"WorkStateOrProvince", &cContact::WorkStateOrProvince},
    {"WorkPhone", &cContact::WorkPhone},
    {"WorkFax", &cContact::WorkFax},
    {"workPager", &cContact::workPager},
    {"BirthDate", &cContact::BirthDate},
    {"Anniversary", &cContact::Anniversary},
    {"ICQNumber", &cContact::ICQNumber},
    {"UseAccount", &cContact::UseAccount},
    {"UseSignature", &cContact::UseSignature},
};

// The lookup ignores ASCII case, so "workpager" finds workPager; it returns nullptr for the three
// non-text keys.
std::string cContact::*TextFieldOf(const std::string& key) {
  for (const auto& f : kTextFields)
    if (SameTextAscii(key, f.key)) return f.field;
  return nullptr;
}

// Length of the UTF-8 sequence that starts with lead, or 1 when lead does
// not start a valid one.
size_t SequenceLength(unsigned char lead) {
  // 0xC0, 0xC1 and leads above 0xF4 are left out, as they start only overlong or out-of-range
  // forms; they count as single bytes.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

}  // namespace

// ContactValues treats every key here that is neither in the text table nor ShowOnContactPane or
// Gender as the notes, so a key added here needs a matching case there.
const std::vector<std::string>& ContactKeys() {
  static const std::vector<std::string> keys = {"NickName",
                                                "Email",
                                                "SecondaryEmail",
                                                "HomePage",
                                                "ShowOnContactPane",
                                                "HomeAddress",
                                                "HomeStateOrProvince",
                                                "HomeCountry",
                                                "HomePhone",
                                                "HomeFax",
                                                "HomeMobile",
                                                "WorkCompany",
                                                "WorkAddress",
                                                "WorkStateOrProvince",
                                                "WorkPhone",
                                                "WorkFax",
                                                "workPager",
                                                "BirthDate",
                                                "Anniversary",
                                                "ICQNumber",
                                                "Gender",
                                                "UseAccount",
                                                "UseSignature",
                                                "Notes"};
  return keys;
}

void ResetContact(cContact& c) {
  c = cContact{};
}

std::string CutToBytes(const std::string& s, size_t max) {
  if (s.size() <= max) return s;
  size_t i = 0;
  while (i < s.size()) {
    size_t n = SequenceLength(static_cast<unsigned char>(s[i]));
    // A lead byte whose continuation bytes are missing counts as one byte.
    for (size_t k = 1; k < n; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        n = 1;
        break;
      }
    }
    // A whole sequence that doesn't fit ends the cut: cutting "aé" (3 bytes) to 2 keeps only "a".
    if (i + n > max) break;
    i += n;
  }
  return s.substr(0, i);
}

std::string CleanContactField(const std::string& s) {
  std::string out = s;
  for (char& ch : out) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Bytes 128 and above are kept, so UTF-8 text passes through to the cut.
    if (c < 32 || c == 127) ch = ' ';
  }
  return CutToBytes(out, kContactFieldMax);
}

std::string EncodeNotes(const std::string& notes) {
  std::string out;
  out.reserve(notes.size());
  for (size_t i = 0; i < notes.size(); ++i) {
    if (notes[i] == '\r') {
      // CR LF counts as a single break, so "a\r\nb" and "a\nb" both store as "a#13#10b".
      if (i + 1 < notes.size() && notes[i + 1] == '\n') ++i;
      out += kNotesBreak;
    } else if (notes[i] == '\n') {
      out += kNotesBreak;
    } else {
      out += notes[i];
    }
  }
  return out;
}

std::string DecodeNotes(const std::string& stored) {
  // Every break reads back as CR LF, so a lone LF comes back as CR LF after a write and a read.
  return ReplaceAll(stored, kNotesBreak, "\r\n");
}

std::string QuoteContactValue(const std::string& value) {
  // A value is quoted when the reader would trim its blanks or strip its quotes: "\"hi\"" is
  // written as "\"\"hi\"\"", which reads back as "\"hi\"".
  const bool blanks = !value.empty() && (value.front() == ' ' || value.front() == '\t' ||
                                         value.back() == ' ' || value.back() == '\t');
  const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  return (blanks || quoted) ? "\"" + value + "\"" : value;
}

std::string UnquoteContactValue(const std::string& raw) {
  std::string v = Trim(raw);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

void SetContactValue(cContact& c, const std::string& key, const std::string& value) {
  if (auto field = TextFieldOf(key)) {
    c.*field = CutToBytes(value, kContactFieldMax);
  } else if (SameTextAscii(key, "ShowOnContactPane")) {
    int v = 1;
    // A value that doesn't parse leaves the contact shown; any parsed nonzero number also shows
    // it.
    c.ShowOnContactPane = ParseInteger(value, &v) ? v != 0 : true;
  } else if (SameTextAscii(key, "Gender")) {
    int v = 0;
    c.Gender = ParseInteger(value, &v) ? v : 0;
  } else if (SameTextAscii(key, "Notes")) {
    c.Notes = DecodeNotes(value);
  }
}

cContact ReadContact(const IniFile& file, const std::string& name) {
  cContact c;
  // The section is read under the uncut name; only the stored Name is cut.
  c.Name = CutToBytes(name, kContactFieldMax);
  for (const std::string& key : ContactKeys()) {
    // Absent keys keep the defaults of a new record.
    if (!file.ValueExists(name, key)) continue;
    SetContactValue(c, key, UnquoteContactValue(file.ReadRaw(name, key)));
  }
  return c;
}

std::vector<std::pair<std::string, std::string>> ContactValues(const cContact& c) {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(ContactKeys().size());
  for (const std::string& key : ContactKeys()) {
    // Texts are cleaned on write, so a control character in a one-line field never reaches the
    // file.
    if (auto field = TextFieldOf(key))
      out.emplace_back(key, CleanContactField(c.*field));
    else if (key == "ShowOnContactPane")
      out.emplace_back(key, c.ShowOnContactPane ? "1" : "0");
    else if (key == "Gender")
      out.emplace_back(key, std::to_string(c.Gender));
    else
      out.emplace_back(key, EncodeNotes(c.Notes));
  }
  return out;
}

void WriteContact(IniFile& file, const cContact& c) {
  const auto values = ContactValues(c);
  // All pairs are computed before the file changes, so an exception from ContactValues leaves the
  // file untouched.
  ChangeGroupFile(file, [&] {
    for (const auto& [key, value] : values) file.WriteRaw(c.Name, key, QuoteContactValue(value));
  });
}

}  // namespace rp
