#include "compose/unitSignaturesSupport.h"

#include "platform/Text.h"
#include "shell/unitOptions.h"

namespace rp {

std::vector<std::string> SignatureNames(const cSettingsFiles& s) {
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
    if (!fs.Exists(path) || fs.IsDirectory(path)) return {};
    return SplitLines(platform::ReadFile(fs, path));
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace rp
