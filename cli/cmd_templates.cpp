// templates list|show|set|rm: the message templates of "DA3_Templates.ini".
#include <ostream>

#include "cli/Cli.h"
#include "compose/unitTemplatesSupport.h"
#include "platform/Text.h"
#include "shell/unitUtils.h"

namespace rp::cli {
namespace {

// Indexed by the focus number, from 0 for body to 4 for bcc. Both --focus and show map through
// this table.
const char* const kFocusNames[] = {"body", "subject", "to", "cc", "bcc"};

// As with signatures, only list and show run without the home lock.
bool TemplatesWrite(const std::vector<std::string>& args) {
  return args.empty() || (args[0] != "list" && args[0] != "show");
}

// The stored name of a template, found without regard to ASCII case; empty
// when there is none.
std::string Find(const cSettingsFiles& s, const std::string& name) {
  // Returns the first match in index order, so the answer has the stored letter case and not the
  // typed one.
  for (const std::string& n : TemplateNames(s))
    if (SameTextAscii(n, name)) return n;
  return {};
}

int RunTemplates(Context& ctx) {
  ParsedOptions o;
  std::string error;
  // A malformed option is a usage error before the subcommand is looked at.
  if (!ParseOptions(ctx.args,
                    {{"--subject", true},
                     {"--to", true},
                     {"--cc", true},
                     {"--bcc", true},
                     {"--signature", true},
                     {"--account", true},
                     {"--text-file", true},
                     {"--focus", true}},
                    &o, &error))
    return UsageError(ctx, "templates", error);
  const std::vector<std::string>& a = ctx.args;
  if (a.empty()) return UsageError(ctx, "templates", "templates needs a subcommand");
  const std::string& sub = a[0];
  if (sub != "list" && sub != "show" && sub != "set" && sub != "rm")
    return UsageError(ctx, "templates", "unknown subcommand " + sub);
  if (a.size() != (sub == "list" ? 1u : 2u))
    return UsageError(ctx, "templates", "wrong number of operands");
  // Options given to list, show or rm are refused rather than silently ignored.
  if (sub != "set" && !o.values.empty())
    return UsageError(ctx, "templates", "options are for templates set");
  // -1 means no --focus was given. The value must match a table entry exactly, so "Body" is
  // refused.
  int focus = -1;
  if (o.Has("--focus")) {
    for (int i = 0; i < 5; ++i)
      if (o.Get("--focus") == kFocusNames[i]) focus = i;
    if (focus < 0) return UsageError(ctx, "templates", "--focus takes body|subject|to|cc|bcc");
  }
  try {
    auto settings = OpenSettingsFiles(*ctx.fs, ctx.home);
    cSettingsFiles& s = *settings;
    std::ostream& out = *ctx.out;
    if (sub == "list") {
      for (const std::string& n : TemplateNames(s)) out << n << "\n";
      return kExitOk;
    }
    const std::string stored = Find(s, a[1]);
    // set with an unknown name creates a new template; only show and rm need an existing one.
    if (sub != "set" && stored.empty())
      return Fail(ctx, "no such template: " + a[1], kExitNotFound);
    if (sub == "show") {
      const cMessageTemplate t = ReadTemplate(s, stored);
      // A stored focus outside 0..4 prints as body instead of reading past the table.
      const int f = t.FocusedItem >= 0 && t.FocusedItem < 5 ? t.FocusedItem : 0;
      out << "name: " << t.Name << "\n"
          << "subject: " << t.Subject << "\n"
          << "to: " << t.To << "\n"
          << "cc: " << t.CC << "\n"
          << "bcc: " << t.BCC << "\n"
          << "signature: " << t.Signature << "\n"
          << "account: " << t.Account << "\n"
          << "textfile: " << t.TextFile << "\n"
          << "focus: " << kFocusNames[f] << "\n";
      return kExitOk;
    }
    if (sub == "rm") {
      DeleteTemplate(s, stored);
      return kExitOk;
    }
    // The stored values are the base, so set changes only the fields whose options are given. A
    // new template starts from a default-constructed one.
    cMessageTemplate t = stored.empty() ? cMessageTemplate{} : ReadTemplate(s, stored);
    // The typed name replaces the stored one, which lets set change its letter case. SaveTemplate
    // still gets the old stored name, empty for a new template.
    t.Name = a[1];
    if (o.Has("--subject")) t.Subject = o.Get("--subject");
    if (o.Has("--to")) t.To = o.Get("--to");
    if (o.Has("--cc")) t.CC = o.Get("--cc");
    if (o.Has("--bcc")) t.BCC = o.Get("--bcc");
    if (o.Has("--signature")) t.Signature = o.Get("--signature");
    if (o.Has("--account")) t.Account = o.Get("--account");
    if (o.Has("--text-file")) t.TextFile = o.Get("--text-file");
    // Without --focus, the stored focus is kept.
    if (focus >= 0) t.FocusedItem = focus;
    // As with signatures, an empty error text from SaveTemplate means success.
    error = SaveTemplate(s, stored, t);
    return error.empty() ? kExitOk : Fail(ctx, error);
  } catch (const std::exception& e) {
    return Fail(ctx, e.what());
  }
}

const CommandRegistrar kTemplates(
    {"templates",
     "templates list\ntemplates show NAME\n"
     "templates set NAME [--subject T] [--to A] [--cc A] [--bcc A] [--signature S] "
     "[--account A] [--text-file F] [--focus body|subject|to|cc|bcc]\ntemplates rm NAME",
     RunTemplates, TemplatesWrite,
     "Manages the message templates. list prints one name a line in the order of the file. "
     "show prints \"name: \", \"subject: \", \"to: \", \"cc: \", \"bcc: \", \"signature: \", "
     "\"account: \", \"textfile: \" and \"focus: \" lines. set creates the template or changes "
     "the values given; NAME may change the letter case of an existing name. list and show "
     "only read.",
     "--subject T\tthe subject\n--to A\tthe To field\n--cc A\tthe CC field\n"
     "--bcc A\tthe BCC field\n--signature S\tthe signature appended\n"
     "--account A\tthe account, as written\n--text-file F\tthe file whose lines become the "
     "body\n--focus F\tthe field that gets the focus: body, subject, to, cc or bcc"});

}  // namespace
}  // namespace rp::cli
