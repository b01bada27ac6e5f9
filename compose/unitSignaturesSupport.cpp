/*
 * Reads and changes the signatures kept in the index file and their text files. Each operation
 * re-reads the index and reports failure as a user message, with an empty string meaning success.
 * Saving a signature creates its text file first when needed, writes the lines into it, and only
 * then records the file's path under the signature's section. Deleting erases the section and
 * removes the text file only when it lies in the signatures folder.
 */
#include "compose/unitSignaturesSupport.h"

#include <cerrno>
#include <random>

#include "platform/Text.h"
#include "shell/unitOptions.h"

namespace rp {

std::vector<std::string> SignatureNames(const cSettingsFiles& s) {
  // With no index open there are no signatures, so the other readers see an empty list.
  if (!s.SignaturesFile) return {};
  return s.SignaturesFile->ReadSections();
}

std::string DefaultSignatureName(const cSettingsFiles& s) {
  std::string name = s.OptionsFile ? ReadOption(*s.OptionsFile, opt::DefaultSig) : std::string();
  if (!name.empty()) return name;
  const std::vector<std::string> names = SignatureNames(s);
  return names.empty() ? std::string() : names.front();
}

std::vector<std::string> SignatureLines(const cSettingsFiles& s, platform::FileSystem& fs,
                                        const std::string& name) {
  if (!s.SignaturesFile || name.empty()) return {};
  const std::string path = s.SignaturesFile->ReadString(name, "FileName", "");
  if (path.empty()) return {};
  try {
    // A missing path or a directory gives no lines. Read errors are swallowed in the same way, so
    // the editor simply opens empty.
    if (!fs.Exists(path) || fs.IsDirectory(path)) return {};
    return SplitLines(platform::ReadFile(fs, path));
  } catch (const std::exception&) {
    return {};
  }
}

namespace {

// File names run from Signature0.sig to Signature9999.sig.
constexpr int kSignatureFileNames = 10000;

bool SectionExistsAscii(const cSettingsFiles& s, const std::string& name) {
  // Re-reads the section list on every call, so a check always sees the index as it is on disk.
  for (const std::string& n : SignatureNames(s))
    if (SameTextAscii(n, name)) return true;
  return false;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string text;
  // Every line, the last included, ends with CR LF; no lines give an empty file.
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

std::string Folder(const std::string& path) {
  std::string f = path;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return f;
}

// A new empty file "Signature<n>.sig" in the signatures folder. The number
// is drawn at random and the names after it are tried in turn, each created
// only when it does not exist, so two windows never share a file and a full
// folder ends in an error rather than a search without end.
std::string CreateSignatureFile(const cSettingsFiles& s, platform::FileSystem& fs, unsigned seed,
                                std::string& error) {
  try {
    platform::CreateDirectories(fs, s.SignaturesFolder);
  } catch (const std::exception& e) {
    error = std::string("Cannot create the signatures folder: ") + e.what();
    return {};
  }
  std::minstd_rand gen(seed);
  // With start 9998 the names tried are 9998, 9999, 0, 1 and so on, so all 10000 are reached
  // exactly once.
  const int start = static_cast<int>(gen() % kSignatureFileNames);
  std::string folder = s.SignaturesFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  for (int i = 0; i < kSignatureFileNames; ++i) {
    const std::string path =
        folder + "Signature" + std::to_string((start + i) % kSignatureFileNames) + ".sig";
    try {
      // kCreate fails with EEXIST on a name in use, which moves on to the next name. Any other
      // error ends the search at once.
      fs.Open(path, platform::OpenMode::kCreate);
      return path;
    } catch (const platform::IoError& e) {
      if (e.error() != EEXIST) {
        error = std::string("Cannot create the signature file: ") + e.what();
        return {};
      }
    }
  }
  error = "Cannot create the signature file: every signature file name is taken.";
  return {};
}

}  // namespace

std::string CheckSignatureName(const std::string& name, std::string& error) {
  // The name is trimmed before it is checked, so "  " counts as empty.
  std::string n = Trim(name);
  error.clear();
  if (n.empty())
    error = "Please enter a name.";
  else if (n.find_first_of("[]\r\n") != std::string::npos)
    error = "A name cannot hold \"[\", \"]\" or a line break.";
  return error.empty() ? n : std::string();
}

void SetDefaultSignature(cSettingsFiles& s, const std::string& name) {
  if (s.OptionsFile) WriteOption(*s.OptionsFile, opt::DefaultSig, name);
}

std::string SaveSignature(cSettingsFiles& s, platform::FileSystem& fs, const std::string& name,
                          const std::vector<std::string>& lines, std::string path, unsigned seed) {
  if (!s.SignaturesFile) return "The signature index is not open.";
  std::string error;
  bool created = false;
  // An existing signature keeps writing to its own file; only a new one gets a fresh file.
  if (path.empty()) {
    path = CreateSignatureFile(s, fs, seed, error);
    if (path.empty()) return error;
    created = true;
  }
  try {
    // The file is written before the index points at it. If either step throws, the index is left
    // without the new path, and a file made by this call is removed again.
    platform::AtomicWriteFile(fs, path, JoinCrLf(lines));
    s.SignaturesFile->WriteString(name, "Filename", path);
  } catch (const std::exception& e) {
    if (created) {
      try {
        // A failed removal is ignored, so the user sees the original save error.
        fs.Remove(path);
      } catch (const std::exception&) {
      }
    }
    return std::string("The signature could not be saved: ") + e.what();
  }
  return {};
}

std::string AddSignature(cSettingsFiles& s, platform::FileSystem& fs, const std::string& name,
                         const std::vector<std::string>& lines, unsigned seed) {
  std::string error;
  const std::string n = CheckSignatureName(name, error);
  if (n.empty()) return error;
  // A name that differs from an existing one only in letter case also counts as taken.
  if (SectionExistsAscii(s, n)) return kSignatureExists;
  return SaveSignature(s, fs, n, lines, "", seed);
}

std::string SetSignatureLines(cSettingsFiles& s, platform::FileSystem& fs, const std::string& name,
                              const std::vector<std::string>& lines, unsigned seed) {
  if (!SectionExistsAscii(s, name)) return "There is no signature \"" + name + "\".";
  // An empty "FileName" here makes SaveSignature create a new file for the section.
  return SaveSignature(s, fs, name, lines, s.SignaturesFile->ReadString(name, "FileName", ""),
                       seed);
}

std::string RenameSignature(cSettingsFiles& s, const std::string& old_name,
                            const std::string& new_name) {
  std::string error;
  const std::string n = CheckSignatureName(new_name, error);
  if (n.empty()) return error;
  if (!SectionExistsAscii(s, old_name)) return "There is no signature \"" + old_name + "\".";
  // The clash check skips a change of case alone, because that would otherwise find the signature
  // itself.
  if (!SameTextAscii(old_name, n) && SectionExistsAscii(s, n)) return kSignatureExists;
  // Checked before the rename, because once the old section is gone the default could no longer be
  // matched to it.
  const bool was_default = SameTextAscii(DefaultSignatureName(s), old_name);
  try {
    RenameSection(*s.SignaturesFile, old_name, n);
    if (was_default) SetDefaultSignature(s, n);
  } catch (const std::exception& e) {
    return std::string("The signature could not be renamed: ") + e.what();
  }
  return {};
}

std::string DeleteSignature(cSettingsFiles& s, platform::FileSystem& fs, const std::string& name) {
  if (!SectionExistsAscii(s, name)) return "There is no signature \"" + name + "\".";
  const std::string path = s.SignaturesFile->ReadString(name, "FileName", "");
  try {
    // For folder "/h/sig/", the path "/h/sig/Signature7.sig" has directory "/h/sig/", and both
    // sides reduce to "/h/sig", so the file is removed. "/h/sig/sub/x.sig" reduces to "/h/sig/sub"
    // and is kept.
    const size_t slash = path.rfind('/');
    const bool in_folder = slash != std::string::npos && !s.SignaturesFolder.empty() &&
                           Folder(path.substr(0, slash + 1)) == Folder(s.SignaturesFolder) &&
                           path.find("/../") == std::string::npos;
    if (in_folder && fs.Exists(path) && !fs.IsDirectory(path)) fs.Remove(path);
    // The section is erased even when the file was kept or was already missing.
    s.SignaturesFile->EraseSection(name);
  } catch (const std::exception& e) {
    return std::string("The signature could not be deleted: ") + e.what();
  }
  return {};
}

}  // namespace rp
