/*
 * Gathers facts about the computer from files under /proc and an os-release file, plus the data
 * folders of the settings, into a cSysInfo. It then formats them as CR-LF-ended text for the
 * message body. Any value that cannot be read stays empty or zero, and nothing here throws.
 */
#include "compose/unitSysInfoSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/Text.h"

namespace rp {

namespace {

std::string ReadFirstLine(platform::FileSystem& fs, const std::string& path) {
  try {
    if (!fs.Exists(path)) return {};
    const std::vector<std::string> lines = SplitLines(platform::ReadFile(fs, path));
    // Only the first line counts, trimmed of blanks.
    return lines.empty() ? std::string() : Trim(lines.front());
  } catch (const std::exception&) {
    return {};
  }
}

// The value of KEY=value in an os-release file, its quotes removed.
std::string OsReleaseValue(const std::vector<std::string>& lines, const std::string& key) {
  for (const std::string& line : lines) {
    // The key is matched with its "=", so "NAME" does not match a "PRETTY_NAME=" line. The first
    // matching line wins.
    if (!StartsWith(line, key + "=")) continue;
    std::string v = Trim(line.substr(key.size() + 1));
    // A value is unquoted only when it starts and ends with the same quote: "\"Debian 12\"" gives
    // Debian 12, while "\"x'" stays as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    return v;
  }
  return {};
}

}  // namespace

cSysInfo ReadSysInfo(const cSettingsFiles& s, platform::FileSystem& fs) {
  cSysInfo i;
  i.KernelName = ReadFirstLine(fs, "/proc/sys/kernel/ostype");
  i.KernelRelease = ReadFirstLine(fs, "/proc/sys/kernel/osrelease");
  i.KernelVersion = ReadFirstLine(fs, "/proc/sys/kernel/version");
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    try {
      if (!fs.Exists(path)) continue;
      const std::vector<std::string> lines = SplitLines(platform::ReadFile(fs, path));
      i.Distribution = OsReleaseValue(lines, "PRETTY_NAME");
      if (i.Distribution.empty()) i.Distribution = OsReleaseValue(lines, "NAME");
      // The first readable file ends the search even when it has neither key. A read error moves
      // on to the next file.
      break;
    } catch (const std::exception&) {
    }
  }
  const std::string uptime = ReadFirstLine(fs, "/proc/uptime");
  // strtod stops at the first blank, so "12345.67 456.78" gives 12345.67 seconds.
  if (!uptime.empty()) i.UptimeSeconds = std::strtod(uptime.c_str(), nullptr);
  // hardware_concurrency returns 0 when the count is unknown, and 0 is then printed.
  i.Processors = static_cast<int>(std::thread::hardware_concurrency());
  i.HomeFolder = s.HomeFolder;
  i.MailFolder = s.MailFolder;
  i.ContactsFolder = s.ContactsFolder;
  i.SignaturesFolder = s.SignaturesFolder;
  i.AttachmentsFolder = s.AttachmentsFolder;
  return i;
}

std::string FormatHours(double hours) {
  // NaN, infinity and negative hours print as "0.00".
  if (!std::isfinite(hours) || hours < 0) hours = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", hours);
  std::string digits(buf);
  const size_t dot = digits.find('.');
  std::string whole = digits.substr(0, dot);
  const std::string fraction = digits.substr(dot);
  std::string grouped;
  for (size_t k = 0; k < whole.size(); ++k) {
    // A comma goes before each digit that has a multiple of three digits after it: "1234567"
    // becomes "1,234,567".
    if (k > 0 && (whole.size() - k) % 3 == 0) grouped += ',';
    grouped += whole[k];
  }
  return grouped + fraction;
}

std::string SysInfoText(const cSysInfo& i) {
  const std::string nl = "\r\n";
  std::string t;
  t += "Operating system: " + i.Distribution + nl;
  t += "Kernel: " + i.KernelName + " " + i.KernelRelease + nl;
  t += nl + "Ravenpost folder locations:" + nl;
  t += "App folder: " + i.HomeFolder + nl;
  t += "Mail: " + i.MailFolder + nl;
  t += "Contacts: " + i.ContactsFolder + nl;
  t += "Signatures: " + i.SignaturesFolder + nl;
  t += "Attachments: " + i.AttachmentsFolder + nl + nl;
  t += "Number of processors: " + std::to_string(i.Processors) + nl;
  t += "Platform: " + i.KernelName + nl;
  t += "Platform version: " + i.KernelRelease + nl;
  t += "Additional info: " + i.KernelVersion + nl;
  // Seconds become hours: 7200 seconds print as "2.00".
  t += "Computer uptime: " + FormatHours(i.UptimeSeconds / 3600.0) + " hours." + nl;
  t += nl;
  return t;
}

}  // namespace rp
