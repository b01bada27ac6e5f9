// signatures list|show|add|set|rename|default|rm: the signature index and
// the signature text files, as the signature manager changes them.
#include <istream>
#include <iterator>
#include <ostream>

#include "cli/Cli.h"
#include "compose/unitSignaturesSupport.h"
#include "platform/Text.h"
#include "shell/unitUtils.h"

namespace rp::cli {
namespace {

// Tells main whether the call writes. Every subcommand except list and show counts as writing, and
// so does an empty argument list, so main takes the home lock before this command's usage error is
// reported.
bool SignaturesWrite(const std::vector<std::string>& args) {
  return args.empty() || (args[0] != "list" && args[0] != "show");
}

// Compares without regard to ASCII case, so "Work" matches a signature stored as "work".
bool Known(const cSettingsFiles& s, const std::string& name) {
  for (const std::string& n : SignatureNames(s))
    if (SameTextAscii(n, name)) return true;
  return false;
}

// Reads standard input up to its end before splitting it, so add and set wait until the input is
// closed.
std::vector<std::string> InputLines(Context& ctx) {
  const std::string text((std::istreambuf_iterator<char>(*ctx.in)),
                         std::istreambuf_iterator<char>());
  return SplitLines(text);
}

// Current Unix time in milliseconds, cast to unsigned; AddSignature and SetSignatureLines receive
// it as their seed.
unsigned Seed(Context& ctx) {
  return static_cast<unsigned>(ctx.env->Time().UnixTime() * 1000.0);
}

int RunSignatures(Context& ctx) {
  const std::vector<std::string>& a = ctx.args;
  if (a.empty()) return UsageError(ctx, "signatures", "signatures needs a subcommand");
  const std::string& sub = a[0];
  // want counts the subcommand too: list takes no operand, rename takes two and the rest take one.
  // For example "rename a b" must have a size of 3. A want of 0 marks an unknown subcommand.
  const size_t want =
      sub == "list"                                                                        ? 1
      : sub == "rename"                                                                    ? 3
      : (sub == "show" || sub == "add" || sub == "set" || sub == "default" || sub == "rm") ? 2
                                                                                           : 0;
  if (want == 0) return UsageError(ctx, "signatures", "unknown subcommand " + sub);
  if (a.size() != want) return UsageError(ctx, "signatures", "wrong number of operands");
  try {
    auto settings = OpenSettingsFiles(*ctx.fs, ctx.home);
    ResolveLocations(*settings);
    cSettingsFiles& s = *settings;
    std::ostream& out = *ctx.out;
    if (sub == "list") {
      const std::string def = DefaultSignatureName(s);
      for (const std::string& n : SignatureNames(s))
        out << n << "\t" << (n == def ? "*" : "-") << "\t"
            << s.SignaturesFile->ReadString(n, "FileName", "") << "\n";
      return kExitOk;
    }
    // add skips this check; anything AddSignature refuses comes back through its error text.
    if (sub != "add" && !Known(s, a[1]))
      return Fail(ctx, "no such signature: " + a[1], kExitNotFound);
    std::string error;
    if (sub == "show") {
      for (const std::string& l : SignatureLines(s, *ctx.fs, a[1])) out << l << "\n";
      return kExitOk;
    } else if (sub == "add") {
      error = AddSignature(s, *ctx.fs, a[1], InputLines(ctx), Seed(ctx));
    } else if (sub == "set") {
      error = SetSignatureLines(s, *ctx.fs, a[1], InputLines(ctx), Seed(ctx));
    } else if (sub == "rename") {
      error = RenameSignature(s, a[1], a[2]);
    } else if (sub == "default") {
      // SetDefaultSignature reports nothing back, so default succeeds whenever the name is known.
      SetDefaultSignature(s, a[1]);
    } else {
      error = DeleteSignature(s, *ctx.fs, a[1]);
    }
    // An empty error text means success; any other text is passed to Fail with its default exit
    // code.
    return error.empty() ? kExitOk : Fail(ctx, error);
  } catch (const std::exception& e) {
    return Fail(ctx, e.what());
  }
}

const CommandRegistrar kSignatures(
    {"signatures",
     "signatures list\nsignatures show NAME\nsignatures add NAME\nsignatures set NAME\n"
     "signatures rename OLD NEW\nsignatures default NAME\nsignatures rm NAME",
     RunSignatures, SignaturesWrite,
     "Manages the signatures. list prints one signature a line in the order of the index: its "
     "name, a tab, \"*\" for the default signature or \"-\", a tab, and the path of its text "
     "file. show prints its lines. add and set take the lines from standard input; the file is "
     "written with CR LF line ends. rename keeps the default signature the default; a name "
     "another signature has is refused. rm deletes the text file only when it lies in the "
     "signatures folder. list and show only read.",
     "NAME\tthe signature's name\nOLD NEW\tthe current and the new name"});

}  // namespace
}  // namespace rp::cli
