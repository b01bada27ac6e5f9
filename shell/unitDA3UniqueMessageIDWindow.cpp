#include "shell/unitDA3UniqueMessageIDWindow.h"

#include "platform/Crypto.h"
#include "platform/IniFile.h"
#include "platform/LocalSocket.h"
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
    // The whole request travels: the file to attach, and the link, which
    // the running instance reads again for its cc, bcc and body.
    if (!request.AttachFile.empty()) ini.WriteString(kInfo, "AttachFile", request.AttachFile);
    if (!request.MailLink.empty()) ini.WriteString(kInfo, "MailLink", request.MailLink);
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
    r.FocusField = r.MailTo.empty() ? 0 : (r.Subject.empty() ? 3 : 4);
    const std::string link = ini.ReadString(kInfo, "MailLink", "");
    if (!link.empty()) {
      if (auto parsed = ParseMailtoLink(link)) r = std::move(*parsed);
    }
    r.AttachFile = ini.ReadString(kInfo, "AttachFile", "");
  } catch (...) {
    // An unreadable file reads as empty.
    r = CustomDataRecord();
  }
  try {
    fs.Remove(path);
  } catch (...) {
    // Already gone (no request was written), or not removable: the next
    // hand-over writes over it.
  }
  return r;
}

std::string HandOverSocketPath(const std::string& home_folder, const std::string& runtime_folder) {
  const auto digest = platform::Sha256(home_folder);
  const std::string hex =
      platform::ToHex(std::string_view(reinterpret_cast<const char*>(digest.data()), 8));
  const std::string dir = runtime_folder.empty() ? home_folder : runtime_folder;
  return platform::JoinPath(dir, "ravenpost-" + hex);
}

bool HandOverToRunningInstance(platform::FileSystem& fs, const std::string& home_folder,
                               const std::string& socket_path,
                               const std::optional<CustomDataRecord>& request) {
  platform::LocalSocketClient socket;
  if (!socket.Connect(socket_path, 1000)) return false;
  if (request) WriteHandOverRequest(fs, home_folder, *request);
  socket.Send(kHandOverMessage, 1000);
  return true;
}

}  // namespace rp
