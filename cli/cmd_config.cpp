// config get SECTION KEY [DEFAULT] / config set SECTION KEY VALUE:
// read and write "DA3_Options.ini" through the settings-file dialect.
#include <ostream>

#include "cli/Cli.h"
#include "platform/IniFile.h"

namespace rp::cli {
namespace {

// Only three argument shapes are accepted: "get SECTION KEY" and "get SECTION KEY DEFAULT" (3 or 4
// words, counting "get") and "set SECTION KEY VALUE" (4 words). Anything else, including no
// arguments, ends in a usage error.
int RunConfig(Context& ctx) {
  const auto& a = ctx.args;
  const std::string path = platform::JoinPath(ctx.home, "DA3_Options.ini");
  // For "get Locations Mail", a.size() is 3, so an empty DEFAULT is passed and a missing key
  // prints an empty line.
  if (!a.empty() && a[0] == "get" && (a.size() == 3 || a.size() == 4)) {
    platform::IniFile ini(*ctx.fs, path);
    *ctx.out << ini.ReadString(a[1], a[2], a.size() == 4 ? a[3] : "") << "\n";
    return kExitOk;
  }
  if (!a.empty() && a[0] == "set" && a.size() == 4) {
    // The file is opened only after the arguments are checked, so a malformed "set" never touches
    // it.
    platform::IniFile ini(*ctx.fs, path);
    ini.WriteString(a[1], a[2], a[3]);
    return kExitOk;
  }
  return UsageError(ctx, "config",
                    "config takes 'get SECTION KEY [DEFAULT]' or 'set SECTION KEY VALUE'");
}

// This looks only at the first word, before RunConfig checks the count. No arguments, or any word
// other than "get", counts as writing.
bool ConfigWrites(const std::vector<std::string>& args) {
  return args.empty() || args[0] != "get";
}

// Registered at static initialization. The same entry serves both "get" and "set".
const CommandRegistrar kGet({"config",
                             "config get SECTION KEY [DEFAULT]\nconfig set SECTION KEY VALUE",
                             RunConfig, ConfigWrites,
                             "Reads or writes one value of the options file \"DA3_Options.ini\" in "
                             "the home folder, in the settings-file dialect the desktop program "
                             "reads. \"get\" prints the value, or DEFAULT (empty when not given) "
                             "when the key is missing; \"set\" writes it.",
                             "SECTION\tthe section's name, without brackets (\"Locations\")\n"
                             "KEY\tthe key within the section\n"
                             "DEFAULT\tprinted when the key is missing\n"
                             "VALUE\tthe new value, stored as given"});

}  // namespace
}  // namespace rp::cli
