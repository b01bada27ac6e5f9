/*
 * Holds the command registry and the helpers every command shares: help formatting, error
 * reporting, tab-separated and JSON field encoding, and option parsing. Each command file's static
 * CommandRegistrar appends its Command to a function-local list, and main() reads that list
 * through Commands(). Help text is built from a Command's strings. LinesOf splits usage into forms
 * and ItemsOf splits options into term and text at a TAB. PrintList lines the items up, and Wrap
 * breaks every line at kWidth columns. ParseOptions moves recognised options out of the arguments
 * into ParsedOptions, which keeps repeats in the order given.
 */
#include "cli/Cli.h"

#include <algorithm>
#include <ostream>

#include "platform/Text.h"
#include "store/QDB.h"
#include "store/unitQDBDataModule.h"

namespace rp::cli {
namespace {

// A function-local static is built on first use, so a registrar in another file can append to it
// during static initialisation without depending on the order files are initialised in.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

}  // namespace

// Commands appear in help in the order their registrars run.
CommandRegistrar::CommandRegistrar(const Command& c) {
  Registry().push_back(c);
}

const std::vector<Command>& Commands() {
  return Registry();
}

namespace {

constexpr size_t kWidth = 79;
constexpr const char* kInvocation = "ravenpost-cli [--home DIR] ";

// Splits at LF only. A final LF adds no empty last line, but an empty line between two others is
// kept: "a\nb\n" gives {"a","b"}, "" gives {}.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Writes line followed by the words of text, wrapped at kWidth; further
// lines start with indent blanks. An optional part of a command form
// ("[--smtp-security none|starttls|tls]") is kept on one line.
void Wrap(std::ostream& out, std::string line, const std::string& text, size_t indent) {
  bool empty = true;  // no word of text on this line yet
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    int depth = 0;
    // A word ends at a blank that is outside brackets. A stray "]" with no open bracket is
    // ignored, so "[--smtp-auth|--no-smtp-auth]" stays one word.
    for (; j < text.size() && (text[j] != ' ' || depth > 0); ++j) {
      if (text[j] == '[') ++depth;
      if (text[j] == ']' && depth > 0) --depth;
    }
    const std::string word = text.substr(i, j - i);
    // Steps over the blank. Runs of blanks then yield empty words, which the next line skips.
    i = j + 1;
    if (word.empty()) continue;
    // The line breaks only when it already holds a word, so a word longer than the width is never
    // split. It stands alone on an overlong line instead.
    if (!empty && line.size() + 1 + word.size() > kWidth) {
      out << line << "\n";
      line.assign(indent, ' ');
      empty = true;
    }
    if (!empty) line += ' ';
    line += word;
    empty = false;
  }
  // The last line is always written, so an empty text still prints the line it was given.
  out << line << "\n";
}

struct Item {
  std::string term, text;
};

// A headed list: "Heading:", then "  TERM  TEXT" a line, the texts lined up
// and wrapped under each other; a term alone wraps under itself.
void PrintList(std::ostream& out, const char* heading, const std::vector<Item>& items) {
  if (items.empty()) return;
  // The text column is 4 past the longest term that has text, up to 22 characters. Terms "0", "1",
  // "2" and "64" give 2 + 4 = 6, so "  64" becomes "  64  " and each text starts at column 6. With
  // no texts at all the column is 4.
  size_t column = 0;
  for (const auto& it : items)
    if (!it.text.empty() && it.term.size() <= 22) column = std::max(column, it.term.size());
  column += 4;
  out << "\n" << heading << "\n";
  for (const auto& it : items) {
    if (it.text.empty()) {
      // A term without text is wrapped on its own, and its continuation lines are indented by 6.
      Wrap(out, "  ", it.term, 6);
      continue;
    }
    std::string line = "  " + it.term;
    // A term that reaches the column gets just two blanks. Its text still wraps back to the shared
    // column.
    line.append(line.size() + 2 > column ? 2 : column - line.size(), ' ');
    Wrap(out, line, it.text, column);
  }
}

// Only the first TAB splits a line. A line without a TAB becomes a term with no text.
std::vector<Item> ItemsOf(const char* options) {
  std::vector<Item> items;
  for (const std::string& line : LinesOf(options)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos)
      items.push_back({line, ""});
    else
      items.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return items;
}

void PrintUsage(std::ostream& out, const std::vector<std::string>& forms) {
  // The first form follows "usage: ", and later forms start with seven blanks so they line up
  // under it.
  for (size_t i = 0; i < forms.size(); ++i) Wrap(out, i == 0 ? "usage: " : "       ", forms[i], 11);
}

}  // namespace

void PrintHelp(std::ostream& out) {
  PrintUsage(out, {std::string(kInvocation) + "COMMAND [ARGUMENT...]",
                   "ravenpost-cli COMMAND --help", "ravenpost-cli --help | --version"});
  out << "\nThe command-line companion of the Raven Post mail client.\n\n";
  Wrap(out, "",
       "It works on the desktop program's home folder, settings and mail folder, so that scripts "
       "can read and file mail, keep accounts, fetch and send. Commands that write take the home "
       "folder's lock, which the desktop program holds while it runs: they wait up to 10 seconds "
       "for it and then fail rather than write behind its back. Commands that only read take no "
       "lock and write nothing.",
       0);
  out << "\n";
  Wrap(out, "",
       "A MAILBOX is its path below the mail folder without extension, folders separated by \"/\" "
       "(\"Inbox\", \"Jobs/Clients/Work\"); a FOLDER is written the same way (\"Jobs/\"). A "
       "mailbox with a password takes --password-file F, a file holding the password. "
       "Tab-separated output writes a TAB, CR or LF inside a field as a blank. \"ravenpost-cli "
       "COMMAND --help\" describes a command and its options.",
       0);
  PrintList(out, "Options:",
            {{"--home DIR",
              "the home folder; by default $XDG_CONFIG_HOME/ravenpost/ (~/.config/ravenpost/)"},
             {"--help, -h", "print this help; after a command, that command's help"},
             {"--version", "print the program's version"}});
  std::vector<Item> forms;
  // Each usage line of each command becomes a term-only item, so the forms of one command sit on
  // consecutive lines.
  for (const auto& c : Commands())
    for (const std::string& form : LinesOf(c.usage)) forms.push_back({form, ""});
  PrintList(out, "Commands:", forms);
  PrintList(
      out, "Exit status:",
      {{"0", "success"},
       {"1", "the operation failed; the reason is on standard error"},
       {"2", "the thing acted on does not exist: a message, mailbox, folder, account or file"},
       {"64", "usage error: an unknown command or option, or a wrong number of arguments"}});
  PrintList(out, "Files:",
            {{"~/.config/ravenpost/",
              "the home folder ($XDG_CONFIG_HOME/ravenpost/ when XDG_CONFIG_HOME is set), unless "
              "--home names another; the files below are in it"},
             {"DA3_Options.ini",
              "the options; its section \"Locations\" names the mail, attachments, signatures and "
              "contacts folders"},
             {"DA3_Accounts.ini", "the mail accounts"},
             {"DA3_IncomingRules.ini", "the incoming rules"},
             {"DA3_OutgoingRules.ini", "the outgoing rules"},
             {"popUIDL.dat", "the unique-ids of the messages already fetched"},
             {"ravenpost.lock", "the home folder's lock"},
             {"ravenpost.log", "the log of the mail sessions, when the options switch it on"},
             {"work/", "the mailbox engine's work files, which crash recovery reads"},
             {"NAME.rvm, NAME.FLD/", "a mailbox file and a folder in the mail folder"}});
}

void PrintCommandHelp(std::ostream& out, const Command& c) {
  std::vector<std::string> forms;
  // Forms are stored without the program name, so the invocation with its --home option is
  // prepended here.
  for (const std::string& form : LinesOf(c.usage)) forms.push_back(kInvocation + form);
  PrintUsage(out, forms);
  // summary defaults to an empty string, and then no description paragraph is printed.
  if (*c.summary) {
    out << "\n";
    Wrap(out, "", c.summary, 0);
  }
  PrintList(out, "Options:", ItemsOf(c.options));
}

bool AsksForHelp(const std::vector<std::string>& args) {
  // Only the first two arguments are checked, so "--help" appearing later, for example as an
  // option value, is passed to the command.
  for (size_t i = 0; i < args.size() && i < 2; ++i)
    if (args[i] == "--help" || args[i] == "-h") return true;
  return false;
}

int UsageError(Context& ctx, const std::string& command, const std::string& msg) {
  *ctx.err << "ravenpost-cli: " << msg << "\n";
  // When no command has this name, only the message is printed.
  for (auto& c : Commands())
    if (command == c.name) {
      std::vector<std::string> forms;
      for (const std::string& form : LinesOf(c.usage)) forms.push_back(kInvocation + form);
      PrintUsage(*ctx.err, forms);
    }
  return kExitUsage;
}

int Fail(Context& ctx, const std::string& msg, int code) {
  *ctx.err << "ravenpost-cli: " << msg << "\n";
  return code;
}

std::string ReadPasswordFile(platform::FileSystem& fs, const std::string& path) {
  std::string s = platform::ReadFile(fs, path);
  // Only one line end is removed, so "pw\n\n" yields "pw\n".
  if (EndsWith(s, "\r\n"))
    s.resize(s.size() - 2);
  else if (EndsWith(s, "\n"))
    s.resize(s.size() - 1);
  return s;
}

namespace {

void SayRecovered(Context& ctx, const std::string& path, const std::string& work) {
  *ctx.err << "ravenpost-cli: " << path << ": recovered the changes a crashed session left in "
           << work << "\n";
}

void SaySetAside(Context& ctx, const std::string& path, const std::string& kept) {
  *ctx.err << "ravenpost-cli: " << path << ": a work file of a crashed session was set aside as "
           << kept << "\n";
}

}  // namespace

void ReportWorkFileRecovery(Context& ctx, TQDBDataModule& dm) {
  // Both callbacks keep a reference to ctx, so ctx must outlive every call dm makes to them.
  dm.WorkFileRecovered = [&ctx](const std::string& path, const std::string& work) {
    SayRecovered(ctx, path, work);
  };
  dm.WorkFileSetAside = [&ctx](const std::string& path, const std::string& kept) {
    SaySetAside(ctx, path, kept);
  };
}

void ReportWorkFileRecovery(Context& ctx, TQDB& engine) {
  engine.OnRecovered = [&ctx](const std::string& path, const std::string& work) {
    SayRecovered(ctx, path, work);
  };
  engine.OnSetAside = [&ctx](const std::string& path, const std::string& kept) {
    SaySetAside(ctx, path, kept);
  };
}

std::string TsvField(const std::string& s) {
  std::string r;
  AppendTsvField(r, s);
  return r;
}

// Blanking starts at the old end of out, so separators already written there stay TABs.
void AppendTsvField(std::string& out, std::string_view s) {
  const size_t at = out.size();
  out += s;
  for (size_t i = at; i < out.size(); ++i)
    if (out[i] == '\t' || out[i] == '\r' || out[i] == '\n') out[i] = ' ';
}

std::string JsonString(const std::string& s) {
  // After conversion only the characters JSON requires are escaped. Bytes from 0x80 upward are
  // copied unchanged.
  const std::string u = ToDisplayUtf8(s);
  std::string out = "\"";
  for (unsigned char c : u) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          static const char* kHex = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

bool ParsedOptions::Has(const std::string& name) const {
  for (auto& [n, v] : values)
    if (n == name) return true;
  return false;
}

// When a name appears more than once, the last value given wins; when it is absent, def is
// returned.
std::string ParsedOptions::Get(const std::string& name, const std::string& def) const {
  std::string r = def;
  for (auto& [n, v] : values)
    if (n == name) r = v;
  return r;
}

// Values come back in the order given; a flag contributes one empty string each time it appears.
std::vector<std::string> ParsedOptions::GetAll(const std::string& name) const {
  std::vector<std::string> r;
  for (auto& [n, v] : values)
    if (n == name) r.push_back(v);
  return r;
}

// Arguments that match no spec keep their order in rest, including unknown "--x" words, which the
// command must reject itself. A value is taken even when it looks like an option, so "--name
// --email" sets --name to "--email".
bool ParseOptions(std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
                  ParsedOptions* out, std::string* error) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const OptionSpec* spec = nullptr;
    for (auto& s : specs)
      if (args[i] == s.name) spec = &s;
    if (!spec) {
      rest.push_back(args[i]);
      continue;
    }
    if (spec->takes_value) {
      if (i + 1 >= args.size()) {
        *error = "option " + spec->name + " needs a value";
        // On failure args is left unchanged, but out may already hold the options parsed before
        // the error.
        return false;
      }
      out->values.emplace_back(spec->name, args[++i]);
    } else {
      out->values.emplace_back(spec->name, "");
    }
  }
  args = rest;
  return true;
}

}  // namespace rp::cli
