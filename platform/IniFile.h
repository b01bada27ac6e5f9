// Settings files in the dialect of the classic Windows profile functions.
//
// Properties the whole program relies on:
//   - a missing or unreadable file reads as empty; a write creates the file,
//     the section and the key as needed;
//   - section and key names compare with ASCII case folding; sections come
//     back in file order; when a section or key appears twice, the first wins;
//   - values are trimmed, and a value enclosed in double quotes reads back
//     without them (so quotes keep leading and trailing blanks);
//   - a value reads back cut to its first 2047 bytes;
//   - integers are written in decimal; "0x"/"0X" (longer than two characters)
//     and "$" read as hexadecimal; anything else that is not a whole number
//     reads as the caller's default; booleans are integers, nonzero is true;
//   - every write reaches the file at once (an atomic replace of the whole
//     file), unless a BatchUpdate is open, which writes once at its end;
//   - lines end in CR LF when written; CR LF, CR or LF are read;
//   - lines that are neither a section nor a key (comments, blanks) are kept.
//
// The byte-keeping variant (ReadRaw/WriteRaw) is the same file and the same
// code without trimming or quote handling of values, for values whose every
// byte counts. A value can never hold CR or LF: writers replace them by a
// blank (callers that must keep such bytes escape them first).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"

namespace rp::platform {

class IniFile {
 public:
  IniFile(FileSystem& fs, std::string path);
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const std::string& path() const { return path_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def = "") const;
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  void WriteInteger(const std::string& section, const std::string& key, int value);
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  void WriteBool(const std::string& section, const std::string& key, bool value);

  // Byte-keeping reads and writes: the value exactly as it stands after "=".
  std::string ReadRaw(const std::string& section, const std::string& key,
                      const std::string& def = "") const;
  void WriteRaw(const std::string& section, const std::string& key, const std::string& value);

  std::vector<std::string> ReadSections() const;
  // Key names of a section, in file order.
  std::vector<std::string> ReadSection(const std::string& section) const;
  // (key, value) pairs of a section, values read as ReadString does.
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(
      const std::string& section) const;
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  void EraseSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& key);

  // Writes the file now and makes it durable. Throws IoError on failure.
  void UpdateFile();
  // Writes the file when it holds changes not yet written (a failed write, an
  // open BatchUpdate); otherwise leaves it untouched.
  void Flush() {
    if (dirty_) UpdateFile();
  }
  // Reads the file again, dropping what is in memory.
  void Reload();
  // Replaces the whole file with text (parsed as if read from disk) and
  // writes it at once.
  void ReplaceContents(const std::string& text);

  // Whether a BatchUpdate is open (writes wait for its end).
  bool Batching() const { return batch_depth_ > 0; }

  // While one of these lives, writes stay in memory and the file is written
  // once when the last one ends.
  class BatchUpdate {
   public:
    explicit BatchUpdate(IniFile& f) : f_(f) { ++f_.batch_depth_; }
    ~BatchUpdate();
    BatchUpdate(const BatchUpdate&) = delete;
    BatchUpdate& operator=(const BatchUpdate&) = delete;

   private:
    IniFile& f_;
  };

  // The whole text as it would be written (for tests and tools).
  std::string Serialize() const;

 private:
  struct Line {
    std::string key;   // empty for a line that is not a key
    std::string text;  // the raw value after "=", or the whole line
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
  };

  const Section* FindSection(const std::string& name) const;
  Section* FindSection(const std::string& name);
  const Line* FindKey(const std::string& section, const std::string& key) const;
  void Set(const std::string& section, const std::string& key, const std::string& raw);
  void Changed();
  void Parse(const std::string& text);

  FileSystem& fs_;
  std::string path_;
  std::vector<std::string> preamble_;  // lines before the first section
  std::vector<Section> sections_;
  int batch_depth_ = 0;
  bool dirty_ = false;
};

}  // namespace rp::platform
