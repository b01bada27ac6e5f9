#include "shell/unitDA3UniqueMessageIDWindow.h"

#include "platform/IniFile.h"
#include "shell/unitUtils.h"

namespace rp {

namespace {
constexpr const char* kInfo = "Info";
}  // namespace

bool IsHandOverMessage(const std::string& data) {
  return data.find("3017") != std::string::npos;
}

void WriteHandOverRequest(platform::FileSystem& fs, const std::string& home_folder,
                          const CustomDataRecord& request) {
  try {
    platform::IniFile ini(fs, home_folder + kTempInfoFileName);
    platform::IniFile::BatchUpdate batch(ini);
    ini.WriteString(kInfo, "Subject", request.Subject);
    ini.WriteString(kInfo, "MailTo", request.MailTo);
  } catch (...) {
    // The running instance then opens an empty composer.
  }
}

CustomDataRecord TakeHandOverRequest(platform::FileSystem& fs, const std::string& home_folder) {
  const std::string path = home_folder + kTempInfoFileName;
  CustomDataRecord r;
  try {
    const platform::IniFile ini(fs, path);
    r.Subject = ini.ReadString(kInfo, "Subject", "");
    r.MailTo = ini.ReadString(kInfo, "MailTo", "");
  } catch (...) {
    // An unreadable file reads as empty.
  }
  r.FocusField = r.MailTo.empty() ? 0 : (r.Subject.empty() ? 3 : 4);
  try {
    fs.Remove(path);
  } catch (...) {
    // Already gone (no request was written), or not removable: the next
    // hand-over writes over it.
  }
  return r;
}

}  // namespace rp
