// "Insert System Info" of the composer: a few lines about the computer and
// where the program keeps its data, for messages to a help desk.
#pragma once

#include <string>

#include "platform/FileSystem.h"
#include "shell/unitUtils.h"

namespace rp {

struct cSysInfo {
  std::string KernelName;     // uname's name ("Linux")
  std::string KernelRelease;  // uname's release
  std::string KernelVersion;  // uname's version (build text)
  std::string Distribution;   // PRETTY_NAME of os-release, else NAME
  std::string HomeFolder, MailFolder, ContactsFolder, SignaturesFolder, AttachmentsFolder;
  int Processors = 0;
  double UptimeSeconds = 0;
};

// Reads the kernel's name, release and version from /proc/sys/kernel, the
// distribution from /etc/os-release (else /usr/lib/os-release), the uptime
// from /proc/uptime, the processor count, and the data locations of s.
// What cannot be read stays empty (or 0).
cSysInfo ReadSysInfo(const cSettingsFiles& s, platform::FileSystem& fs);

// The text inserted into the body, every line ended by CR LF:
//   "Operating system: " distribution
//   "Kernel: " name, blank, release
//   (empty line) "Ravenpost folder locations:"
//   "App folder: ", "Mail: ", "Contacts: ", "Signatures: ", "Attachments: "
//   (empty line) "Number of processors: " count
//   "Platform: " name, "Platform version: " release,
//   "Additional info: " version
//   "Computer uptime: " hours (thousands separated, two decimals) " hours."
//   (empty line)
std::string SysInfoText(const cSysInfo& info);

// Hours with "," between thousands and two decimals: 1234.567 -> "1,234.57".
std::string FormatHours(double hours);

}  // namespace rp
