// The command-line companion's framework.
//
// Conventions shared by every command:
//   exit 0 success; 1 the operation failed (message on stderr); 2 the thing
//   acted on does not exist (a key, a mailbox, an account); 64 usage error.
//   Tab-separated output writes a TAB, CR or LF inside a field as a blank.
//   Text is written as stored (bytes); JSON output is valid UTF-8, bytes that
//   are not UTF-8 being read as Windows-1252.
//   Commands that write take the home folder's lock for their duration
//   (waiting up to 10 s); commands that only read take no lock and never
//   write.
//
// Each command file defines its handlers and registers them with a static
// CommandRegistrar; main() finds them by name.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace rp::cli {

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitNotFound = 2, kExitUsage = 64 };

struct Context {
  std::string home;               // home folder, with a trailing "/"
  platform::FileSystem* fs;       // the file system
  std::vector<std::string> args;  // the command's arguments, after its name
  std::istream* in;
  std::ostream* out;
  std::ostream* err;
};

using Handler = int (*)(Context&);

struct Command {
  const char* name;   // first word, e.g. "config"
  const char* usage;  // one line for the help text, e.g. "config get SECTION KEY [DEFAULT]"
  Handler handler;
  // Decides from the arguments whether this invocation writes (and so takes
  // the home folder's lock). nullptr: it always writes.
  bool (*writes)(const std::vector<std::string>& args);
};

struct CommandRegistrar {
  explicit CommandRegistrar(const Command& c);
};

const std::vector<Command>& Commands();

// Prints "ravenpost-cli: <msg>" and the usage lines of the command on err,
// returns kExitUsage.
int UsageError(Context& ctx, const std::string& command, const std::string& msg);
// Prints "ravenpost-cli: <msg>" on err and returns code.
int Fail(Context& ctx, const std::string& msg, int code = kExitFailed);

// A password file's bytes, less one trailing line end (LF or CR LF) when
// present. Throws platform::IoError when it cannot be read.
std::string ReadPasswordFile(platform::FileSystem& fs, const std::string& path);

// A field of tab-separated output: TAB, CR and LF become blanks.
std::string TsvField(const std::string& s);
// The same, appended to out.
void AppendTsvField(std::string& out, const std::string& s);
// A JSON string literal (quotes included) of bytes read as UTF-8, or as
// Windows-1252 where they are not valid UTF-8.
std::string JsonString(const std::string& s);

// Splits off "--name VALUE" and "--flag" options. Recognised options are
// removed from args; returns false (and sets *error) on a missing value.
struct OptionSpec {
  std::string name;    // "--account"
  bool takes_value;
  bool repeatable = false;
};
struct ParsedOptions {
  std::vector<std::pair<std::string, std::string>> values;  // in order given
  bool Has(const std::string& name) const;
  std::string Get(const std::string& name, const std::string& def = "") const;
  std::vector<std::string> GetAll(const std::string& name) const;
};
bool ParseOptions(std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
                  ParsedOptions* out, std::string* error);

}  // namespace rp::cli
