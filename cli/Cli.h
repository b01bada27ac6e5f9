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
#include <string_view>
#include <vector>

#include "platform/Env.h"
#include "platform/FileSystem.h"

namespace rp {
class TQDB;
class TQDBDataModule;
}  // namespace rp

namespace rp::cli {

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitNotFound = 2, kExitUsage = 64 };

struct Context {
  std::string home;                 // home folder, with a trailing "/"
  platform::FileSystem* fs;         // the file system (env->Files())
  const platform::Env* env;         // the program's environment
  platform::SimpleEventLoop* loop;  // env's pump, run by commands that wait
  std::vector<std::string> args;    // the command's arguments, after its name
  std::istream* in;
  std::ostream* out;
  std::ostream* err;
};

using Handler = int (*)(Context&);

struct Command {
  const char* name;  // first word, e.g. "config"
  // Its forms for the help text, one a line, each starting with the name:
  // "config get SECTION KEY [DEFAULT]\nconfig set SECTION KEY VALUE".
  const char* usage;
  Handler handler;
  // Decides from the arguments whether this invocation writes (and so takes
  // the home folder's lock). nullptr: it always writes.
  bool (*writes)(const std::vector<std::string>& args);
  // What it does, in sentences, for "COMMAND --help" and the manual page.
  const char* summary = "";
  // Its options and operands, one a line, each a term, a TAB and what it
  // means: "--to MAILBOX\tthe mailbox the messages go to".
  const char* options = "";
};

struct CommandRegistrar {
  explicit CommandRegistrar(const Command& c);
};

const std::vector<Command>& Commands();

// The program's help (--help): its forms, options, the command forms, exit
// statuses and files. The manual page is made from this text, so it keeps a
// fixed shape: a "usage:" block, a description whose first line names the
// program's purpose, then headed lists of two-space-indented items.
void PrintHelp(std::ostream& out);
// One command's help ("COMMAND --help"): its forms, what it does, and its
// options and operands, in the same shape.
void PrintCommandHelp(std::ostream& out, const Command& c);
// True when a command's arguments ask for its help: "--help" or "-h" as the
// first argument, or as the second after a subcommand word
// ("account add --help").
bool AsksForHelp(const std::vector<std::string>& args);

// Prints "ravenpost-cli: <msg>" and the forms of the command on err,
// returns kExitUsage.
int UsageError(Context& ctx, const std::string& command, const std::string& msg);
// Prints "ravenpost-cli: <msg>" on err and returns code.
int Fail(Context& ctx, const std::string& msg, int code = kExitFailed);

// A password file's bytes, less one trailing line end (LF or CR LF) when
// present. Throws platform::IoError when it cannot be read.
std::string ReadPasswordFile(platform::FileSystem& fs, const std::string& path);

// A writer that opens a mailbox takes in the work file a crashed session
// left for it; these say so on err, one line each.
void ReportWorkFileRecovery(Context& ctx, TQDBDataModule& dm);
void ReportWorkFileRecovery(Context& ctx, TQDB& engine);

// A field of tab-separated output: TAB, CR and LF become blanks.
std::string TsvField(const std::string& s);
// The same, appended to out.
void AppendTsvField(std::string& out, std::string_view s);
// A JSON string literal (quotes included) of bytes read as UTF-8, or as
// Windows-1252 where they are not valid UTF-8.
std::string JsonString(const std::string& s);

// Splits off "--name VALUE" and "--flag" options. Recognised options are
// removed from args; returns false (and sets *error) on a missing value.
struct OptionSpec {
  std::string name;  // "--account"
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
