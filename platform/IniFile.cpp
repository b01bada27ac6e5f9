/*
 * Keeps a settings file in memory as a preamble of raw lines plus a list of sections, each a list
 * of key or non-key lines, so comments and blanks survive a rewrite. Lookups go through
 * FindSection and FindKey with ASCII case folding and take the first match. Every mutation ends in
 * Changed, which marks the object dirty and rewrites the whole file unless a BatchUpdate is open;
 * the outermost BatchUpdate then writes once at its end. The constructor and Reload rebuild memory
 * from disk, and an unreadable file leaves it empty.
 */
#include "platform/IniFile.h"

#include "platform/Text.h"

namespace rp::platform {
namespace {

// Read values are cut to this many bytes; ReadRaw never cuts.
constexpr size_t kMaxValue = 2047;

// Turns CR and LF into blanks so a name or value can never split into extra lines when serialized.
std::string OneLine(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c == '\r' || c == '\n') c = ' ';
  return r;
}

// Trims first, then drops one pair of enclosing quotes: `  "a b "  ` reads as `a b `; a lone `"`
// has size 1 and stays as is.
std::string ProfileValue(const std::string& raw) {
  std::string v = Trim(raw);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  if (v.size() > kMaxValue) v.resize(kMaxValue);
  return v;
}

}  // namespace

IniFile::IniFile(FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {
  Reload();
}

IniFile::BatchUpdate::~BatchUpdate() {
  // The count drops first, so only the outermost BatchUpdate writes, and only if something
  // changed.
  if (--f_.batch_depth_ == 0 && f_.dirty_) {
    try {
      f_.UpdateFile();
    } catch (...) {
      // A destructor must not throw; the next write or UpdateFile tries again.
    }
  }
}

void IniFile::Reload() {
  preamble_.clear();
  sections_.clear();
  // Unwritten changes are discarded along with the old contents.
  dirty_ = false;
  std::string text;
  try {
    text = ReadFile(fs_, path_);
  } catch (const IoError&) {
    return;  // missing or unreadable: empty
  }
  Parse(text);
}

void IniFile::ReplaceContents(const std::string& text) {
  preamble_.clear();
  sections_.clear();
  Parse(text);
  // Unlike Reload, the new contents count as a change and are written at once, or at the batch
  // end.
  Changed();
}

void IniFile::Parse(const std::string& text) {
  Section* cur = nullptr;
  for (const std::string& line : SplitLines(text)) {
    std::string t = Trim(line);
    // A trimmed line starting with '[' opens a section even without ']': "[ Mail ]x" gives "Mail",
    // and "[Mail" gives "Mail" too.
    if (!t.empty() && t[0] == '[') {
      auto close = t.find(']');
      std::string name =
          Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      sections_.push_back({name, {}});
      cur = &sections_.back();
      continue;
    }
    // Lines before the first section are kept verbatim and written back first.
    if (!cur) {
      preamble_.push_back(line);
      continue;
    }
    auto eq = line.find('=');
    // A key line is not a ';' comment and has a nonempty name before its first '=': "a = b=c"
    // gives key "a" and raw text " b=c". Every other line keeps an empty key and is written back
    // unchanged.
    if (!t.empty() && t[0] != ';' && eq != std::string::npos && !Trim(line.substr(0, eq)).empty()) {
      cur->lines.push_back({Trim(line.substr(0, eq)), line.substr(eq + 1)});
    } else {
      cur->lines.push_back({"", line});
    }
  }
}

// Duplicate sections stay separate blocks, and key lines come out as the trimmed key, "=" and the
// raw text.
std::string IniFile::Serialize() const {
  std::string out;
  for (auto& l : preamble_) out += l + "\r\n";
  for (auto& s : sections_) {
    out += "[" + s.name + "]\r\n";
    for (auto& l : s.lines) {
      if (l.key.empty())
        out += l.text + "\r\n";
      else
        out += l.key + "=" + l.text + "\r\n";
    }
  }
  return out;
}

// Returns the first section of that name, so a later duplicate is never read or changed.
const IniFile::Section* IniFile::FindSection(const std::string& name) const {
  for (auto& s : sections_)
    if (SameTextAscii(s.name, name)) return &s;
  return nullptr;
}

IniFile::Section* IniFile::FindSection(const std::string& name) {
  for (auto& s : sections_)
    if (SameTextAscii(s.name, name)) return &s;
  return nullptr;
}

const IniFile::Line* IniFile::FindKey(const std::string& section, const std::string& key) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  for (auto& l : s->lines)
    if (!l.key.empty() && SameTextAscii(l.key, key)) return &l;
  return nullptr;
}

// A missing section is appended at the end. Only the first matching key is updated, and an
// unchanged value causes no write.
void IniFile::Set(const std::string& section, const std::string& key, const std::string& raw) {
  Section* s = FindSection(section);
  if (!s) {
    sections_.push_back({OneLine(section), {}});
    s = &sections_.back();
  }
  for (auto& l : s->lines) {
    if (!l.key.empty() && SameTextAscii(l.key, key)) {
      if (l.text == raw) return;
      l.text = raw;
      Changed();
      return;
    }
  }
  // New keys go after the last key line, before trailing blank lines.
  size_t pos = s->lines.size();
  while (pos > 0 && s->lines[pos - 1].key.empty() && Trim(s->lines[pos - 1].text).empty()) --pos;
  // With lines [a=1, "", ""] the walk stops at index 1, so the new key lands right after a=1. A
  // trailing comment line stops the walk, so the key goes after it.
  s->lines.insert(s->lines.begin() + static_cast<long>(pos), Line{OneLine(key), raw});
  Changed();
}

// If UpdateFile throws, dirty_ stays set, so Flush or the next write tries again.
void IniFile::Changed() {
  dirty_ = true;
  if (batch_depth_ == 0) UpdateFile();
}

// dirty_ is cleared only after the write succeeded.
void IniFile::UpdateFile() {
  AtomicWriteFile(fs_, path_, Serialize());
  dirty_ = false;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  const Line* l = FindKey(section, key);
  return l ? ProfileValue(l->text) : def;
}

// No quotes are added, so a value written with leading or trailing blanks reads back trimmed
// through ReadString.
void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  Set(section, key, OneLine(value));
}

std::string IniFile::ReadRaw(const std::string& section, const std::string& key,
                             const std::string& def) const {
  const Line* l = FindKey(section, key);
  return l ? l->text : def;
}

void IniFile::WriteRaw(const std::string& section, const std::string& key,
                       const std::string& value) {
  Set(section, key, OneLine(value));
}

// Parsing sees the trimmed, unquoted and cut value; a value that does not parse yields def just as
// a missing key does.
int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  const Line* l = FindKey(section, key);
  if (!l) return def;
  int v;
  return ParseInteger(ProfileValue(l->text), &v) ? v : def;
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  // def maps to 1 or 0, so a missing or unparsable key returns def, and any nonzero integer reads
  // as true.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

// Names that differ only in ASCII case are listed once, under their first spelling.
std::vector<std::string> IniFile::ReadSections() const {
  std::vector<std::string> out;
  for (auto& s : sections_) {
    bool seen = false;
    for (auto& o : out) seen = seen || SameTextAscii(o, s.name);
    if (!seen) out.push_back(s.name);
  }
  return out;
}

// Only the first section of that name is listed, but a key repeated inside it appears once per
// line.
std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> out;
  if (const Section* s = FindSection(section))
    for (auto& l : s->lines)
      if (!l.key.empty()) out.push_back(l.key);
  return out;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(
    const std::string& section) const {
  std::vector<std::pair<std::string, std::string>> out;
  if (const Section* s = FindSection(section))
    for (auto& l : s->lines)
      if (!l.key.empty()) out.emplace_back(l.key, ProfileValue(l.text));
  return out;
}

bool IniFile::SectionExists(const std::string& section) const {
  return FindSection(section);
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
  return FindKey(section, key);
}

// Removes every section of that name, duplicates included, and writes only if at least one went.
void IniFile::EraseSection(const std::string& section) {
  bool changed = false;
  for (auto it = sections_.begin(); it != sections_.end();) {
    if (SameTextAscii(it->name, section)) {
      it = sections_.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  if (changed) Changed();
}

// Only the first matching key line goes, so a later duplicate of that key becomes the visible one.
void IniFile::DeleteKey(const std::string& section, const std::string& key) {
  Section* s = FindSection(section);
  if (!s) return;
  for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
    if (!it->key.empty() && SameTextAscii(it->key, key)) {
      s->lines.erase(it);
      Changed();
      return;
    }
  }
}

}  // namespace rp::platform
