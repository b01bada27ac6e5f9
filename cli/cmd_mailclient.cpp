// mailto URL: how the desktop program reads a mail link.
// register [--check] [--program PATH]: the desktop's mail client for mail
// links. Neither takes the home folder's lock; neither writes in the home.
#include <ostream>

#include "cli/Cli.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "shell/unitDefClientPrompt.h"
#include "shell/unitParamStrSupport.h"

namespace rp::cli {
namespace {

// One field on one line: each line break (CR LF, CR or LF) as "\n", and a
// backslash as "\\" so that the two cannot be mistaken.
std::string OneLine(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\r' || c == '\n') {
      // A CR directly followed by LF is one break, so "a\r\nb" becomes the four characters a,
      // backslash, n, b rather than two escapes.
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out += "\\n";
    } else if (c == '\\') {
      // Doubling the backslash keeps a field that already holds a backslash and an n apart from a
      // real line break: such a field prints as "\\n", while a real break prints as "\n".
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

int RunMailto(Context& ctx) {
  // Takes exactly one operand; none or two go to UsageError.
  if (ctx.args.size() != 1) return UsageError(ctx, "mailto", "mailto takes one link");
  const auto r = ParseMailtoLink(ctx.args[0]);
  // A link that does not parse returns kExitFailed directly, without calling Fail, so nothing at
  // all is printed.
  if (!r) return kExitFailed;
  std::ostream& out = *ctx.out;
  out << "to: " << OneLine(r->MailTo) << "\n";
  out << "cc: " << OneLine(r->MailCC) << "\n";
  out << "bcc: " << OneLine(r->MailBCC) << "\n";
  out << "subject: " << OneLine(r->Subject) << "\n";
  out << "body: " << OneLine(r->Body) << "\n";
  // FocusField is printed as a number and is not passed through OneLine.
  out << "focus: " << r->FocusField << "\n";
  return kExitOk;
}

// The desktop program: given, or beside this one (installed), or in the
// build tree's ui/ folder.
std::string DesktopProgram(const std::string& given) {
  // A given --program path is returned unchecked; RunRegister only tests that it starts with '/'.
  if (!given.empty()) return given;
  const std::string dir = platform::DirName(platform::ExecutablePath());
  // The installed place beside the running executable is tried before the build tree's ui/ folder,
  // and the first candidate FindProgram accepts wins.
  for (const std::string& candidate :
       {platform::JoinPath(dir, "ravenpost"), platform::JoinPath(dir, "../ui/ravenpost")}) {
    if (!platform::FindProgram(candidate).empty()) {
      // realpath resolves the "../ui" step and any links; when it returns null, the unresolved
      // candidate is kept. The buffer it allocates is released with free.
      char* real = realpath(candidate.c_str(), nullptr);
      std::string path = real ? real : candidate;
      free(real);
      return path;
    }
  }
  // An empty result means neither candidate was found, which RunRegister reports as a failure.
  return {};
}

int RunRegister(Context& ctx) {
  // Works on a copy because ParseOptions consumes the option words, so anything still left
  // afterwards is a stray operand.
  std::vector<std::string> args = ctx.args;
  ParsedOptions opts;
  std::string error;
  if (!ParseOptions(args, {{"--check", false}, {"--program", true}}, &opts, &error))
    return UsageError(ctx, "register", error);
  if (!args.empty()) return UsageError(ctx, "register", "register takes no operand");
  const std::string program = DesktopProgram(opts.Get("--program"));
  if (program.empty())
    return Fail(ctx, "the desktop program ravenpost was not found beside ravenpost-cli");
  // A relative path is refused before it can reach the registry's desktop entry.
  if (program[0] != '/') return Fail(ctx, "--program needs a full path");
  platform::PosixProgramRunner runner;
  cXdgMailClientRegistry registry(*ctx.fs, runner, cXdgDirs::FromEnvironment(), program);
  // --check returns before Register, so asking never changes the registration.
  if (opts.Has("--check")) {
    *ctx.out << (registry.IsDefault() ? "default" : "not default") << "\n";
    return kExitOk;
  }
  try {
    // Register reports failure by throwing; the message becomes a Fail.
    registry.Register();
  } catch (const std::exception& e) {
    return Fail(ctx, e.what());
  }
  *ctx.out << "registered: " << registry.EntryPath() << "\n";
  return kExitOk;
}

// Serves as the write predicate of both commands and answers false for any arguments.
bool NeverWrites(const std::vector<std::string>&) {
  return false;
}

const CommandRegistrar kMailto({"mailto", "mailto URL", RunMailto, NeverWrites,
                                "Reads a mail link the way the desktop program does for "
                                "\"ravenpost -NewMail URL\" and prints the new message it would "
                                "open: the lines to:, cc:, bcc:, subject:, body: (each line "
                                "break as \\n, a backslash as \\\\) and focus: (0 To, 3 the "
                                "subject, 4 the text). Exits 1 with nothing printed when URL is "
                                "not a mail link.",
                                "URL\ta link starting with \"mailto:\" in any letter case"});

const CommandRegistrar kRegister(
    {"register", "register [--check] [--program PATH]", RunRegister, NeverWrites,
     "Makes the desktop program the desktop's mail client: writes its desktop entry "
     "ravenpost.desktop into the user's applications folder ($XDG_DATA_HOME/applications/) "
     "and makes it the default for mail links with xdg-mime, then prints \"registered: \" and "
     "the entry's path. Nothing in the home folder is written.",
     "--check\tonly print \"default\" or \"not default\": whether mail links start the desktop "
     "program now\n"
     "--program PATH\tthe desktop program to register (by default ravenpost beside this "
     "program)"});

}  // namespace
}  // namespace rp::cli
