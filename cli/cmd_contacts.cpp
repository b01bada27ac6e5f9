// contacts ...: the address book from scripts. Groups, contacts, the
// completion list, and vCard import and export.
#include <istream>
#include <ostream>
#include <sstream>

#include "addressbook/unitAddressCompletion.h"
#include "addressbook/unitContactsSupport.h"
#include "addressbook/unitVCard.h"
#include "addressbook/unitcAutoCompleteListLoader.h"
#include "cli/Cli.h"
#include "platform/Text.h"
#include "shell/unitUtils.h"

namespace rp::cli {
namespace {

// One line per subcommand form. It is passed to the registrar as the usage text.
constexpr const char* kUsage =
    "contacts groups\n"
    "contacts mkgroup NAME\n"
    "contacts rmgroup NAME\n"
    "contacts list [--group G]\n"
    "contacts show NAME [--group G]\n"
    "contacts add NAME --email ADDR [--group G]\n"
    "contacts rm NAME [--group G]\n"
    "contacts complete TEXT\n"
    "contacts import FILE [--group G] [--replace]\n"
    "contacts export [--group G] [FILE]";

// Thrown by GroupOption after Fail has already reported the problem. It carries the exit status
// out to Run's catch, so callers need not check a return value.
struct Exit {
  int code;
};

// The locations are resolved and the contact groups loaded before any subcommand runs. Every
// subcommand, "complete" included, pays for this.
std::unique_ptr<cSettingsFiles> Open(Context& ctx) {
  auto s = OpenSettingsFiles(*ctx.fs, ctx.home);
  ResolveLocations(*s);
  LoadContactGroups(*s);
  return s;
}

// The group --group names: absent or "Contacts" is the main group.
std::string GroupOption(Context& ctx, const cSettingsFiles& s, const ParsedOptions& o) {
  // An empty name stands for the main group. So "--group Contacts" and no --group both become "".
  // A group that does not exist is reported with kExitNotFound and thrown as Exit.
  std::string g = o.Get("--group");
  if (g == kMainGroupCaption) g.clear();
  if (!GroupExists(s, g))
    throw Exit{Fail(ctx, "no contact group named '" + g + "'", kExitNotFound)};
  return g;
}

// A contact error of kind kNotFound maps to kExitNotFound. Every other kind maps to kExitFailed.
int Refused(Context& ctx, const cContactError& e) {
  return Fail(ctx, e.what(), e.kind() == cContactError::kNotFound ? kExitNotFound : kExitFailed);
}

// "\n" for every line break of the notes.
std::string OneLine(const std::string& v) {
  // CR LF is replaced first. Otherwise "a\r\nb" would become "a\r\\nb", keeping a stray CR in the
  // output.
  return ReplaceAll(ReplaceAll(v, "\r\n", "\\n"), "\n", "\\n");
}

int Run(Context& ctx) {
  std::vector<std::string> a = ctx.args;
  ParsedOptions o;
  std::string error;
  // Options the table knows are taken out of a. A word still beginning with '-' afterwards is an
  // unknown option. A lone "-" is kept, since it names standard input or output.
  if (!ParseOptions(a, {{"--group", true}, {"--email", true}, {"--replace", false}}, &o, &error))
    return UsageError(ctx, "contacts", error);
  if (a.empty()) return UsageError(ctx, "contacts", "contacts takes a subcommand");
  for (const auto& arg : a)
    if (arg.size() > 1 && arg[0] == '-' && arg != "-")
      return UsageError(ctx, "contacts", "unknown option " + arg);
  const std::string sub = a[0];
  // This is the count of operands after the subcommand: "show Alice" gives n = 1, and "export"
  // alone gives n = 0.
  const size_t n = a.size() - 1;
  auto s = Open(ctx);
  try {
    // Each branch matches on both the name and the operand count. A wrong count falls through to
    // the usage error after the try.
    if (sub == "groups" && n == 0) {
      for (const auto& g : s->ContactGroups) *ctx.out << TsvField(g) << "\n";
      return kExitOk;
    }
    if (sub == "mkgroup" && n == 1) {
      CreateGroup(*s, a[1]);
      return kExitOk;
    }
    if (sub == "rmgroup" && n == 1) {
      DeleteGroup(*s, a[1]);
      return kExitOk;
    }
    if (sub == "list" && n == 0) {
      cGroupFile g(*s, GroupOption(ctx, *s, o));
      for (const auto& name : ContactNames(g.File())) {
        const cContact c = ReadContact(g.File(), name);
        *ctx.out << TsvField(name) << "\t" << TsvField(c.Email) << "\t"
                 << TsvField(c.SecondaryEmail) << "\n";
      }
      return kExitOk;
    }
    if (sub == "show" && n == 1) {
      cGroupFile g(*s, GroupOption(ctx, *s, o));
      if (!ContactExists(g.File(), a[1]))
        return Fail(ctx, "no contact named '" + a[1] + "'", kExitNotFound);
      const cContact c = ReadContact(g.File(), a[1]);
      *ctx.out << "Name: " << c.Name << "\n";
      for (const auto& [key, value] : ContactValues(c))
        *ctx.out << key << ": " << (key == "Notes" ? OneLine(c.Notes) : value) << "\n";
      return kExitOk;
    }
    if (sub == "add" && n == 1) {
      if (!o.Has("--email")) return UsageError(ctx, "contacts", "add takes --email ADDR");
      cGroupFile g(*s, GroupOption(ctx, *s, o));
      // The group is checked for writability before the contact is built or added. Every changing
      // subcommand does this first.
      g.CheckWritable();
      cContact c;
      c.Name = a[1];
      // Only the name and the cleaned address are set. All other fields keep their defaults.
      c.Email = CleanContactField(o.Get("--email"));
      AddContact(g.File(), c);
      return kExitOk;
    }
    if (sub == "rm" && n == 1) {
      cGroupFile g(*s, GroupOption(ctx, *s, o));
      g.CheckWritable();
      if (!ContactExists(g.File(), a[1]))
        return Fail(ctx, "no contact named '" + a[1] + "'", kExitNotFound);
      DeleteContact(g.File(), a[1]);
      return kExitOk;
    }
    if (sub == "complete" && n == 1) {
      for (const auto& e : CompletionMatches(a[1], BuildCompletionList(*s)))
        *ctx.out << TsvField(e) << "\n";
      return kExitOk;
    }
    if (sub == "import" && n == 1) {
      cGroupFile g(*s, GroupOption(ctx, *s, o));
      g.CheckWritable();
      std::string text;
      try {
        // "-" reads the whole of standard input. Any other operand is read as a file.
        text = a[1] == "-" ? std::string(std::istreambuf_iterator<char>(*ctx.in), {})
                           : platform::ReadFile(*ctx.fs, a[1]);
      } catch (const platform::IoError& e) {
        // A file that cannot be read exits with the not-found status, not kExitFailed.
        return Fail(ctx, e.what(), kExitNotFound);
      }
      const cVCardRead read = ReadVCards(text);
      for (const auto& p : read.Problems) *ctx.err << "ravenpost-cli: " << p << "\n";
      // With --replace, a contact of the same name is replaced instead of being listed in Skipped.
      const cImportResult result = AddContacts(g.File(), read.Contacts, o.Has("--replace"));
      for (const auto& name : result.Skipped)
        *ctx.err << "ravenpost-cli: skipped '" << name
                 << "': a contact with this name already exists in this group\n";
      // Skipped counts both name clashes and read problems that mention "was skipped". For
      // example, 2 clashes and one such problem print "skipped: 3".
      int imported = result.Imported, skipped = static_cast<int>(result.Skipped.size());
      // Cards whose name could not be used count as skipped too.
      for (const auto& p : read.Problems)
        if (p.find("was skipped") != std::string::npos) ++skipped;
      *ctx.out << "imported: " << imported << "\n"
               << "skipped: " << skipped << "\n";
      return kExitOk;
    }
    // With no FILE, or with "-", the vCards go to standard output. Otherwise the file is written
    // whole through AtomicWriteFile.
    if (sub == "export" && n <= 1) {
      cGroupFile g(*s, GroupOption(ctx, *s, o));
      std::vector<cContact> all;
      for (const auto& name : ContactNames(g.File())) all.push_back(ReadContact(g.File(), name));
      const std::string text = WriteVCards(all);
      if (n == 1 && a[1] != "-") {
        platform::AtomicWriteFile(*ctx.fs, a[1], text);
      } else {
        *ctx.out << text;
      }
      return kExitOk;
    }
  } catch (const Exit& e) {
    return e.code;
  } catch (const cContactError& e) {
    return Refused(ctx, e);
  } catch (const platform::IoError& e) {
    return Fail(ctx, e.what());
  }
  // Reached when no branch matched the subcommand and operand count.
  return UsageError(ctx, "contacts", "unknown contacts subcommand or wrong number of arguments");
}

// Only the five subcommands that change groups or contacts count as writing. "export", the reading
// subcommands and no arguments do not, even though "export" may write FILE.
bool Writes(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  const std::string& s = args[0];
  return s == "mkgroup" || s == "rmgroup" || s == "add" || s == "rm" || s == "import";
}

// Registered at static initialization with the usage text, the handler, the writes test and the
// help text.
const CommandRegistrar kContacts(
    {"contacts", kUsage, Run, Writes,
     "Reads and changes the address book: the contact groups (the main group \"Contacts\" is "
     "\"DA3_Contacts.ini\" in the home folder, every other group a NAME.mcg file in the contacts "
     "folder), their contacts, and the completion list the composer offers. \"groups\" prints the "
     "group list, one name a line; \"list\" prints each contact's name, \"Email\" and "
     "\"SecondaryEmail\" separated by TABs; \"show\" prints one \"Key: value\" line per field, "
     "the notes' line breaks as \\n; \"complete\" prints every completion entry that begins with "
     "TEXT (ASCII case folded), in list order. \"import\" reads vCard 4.0, 3.0 and 2.1 and "
     "prints \"imported: N\" and \"skipped: N\"; a name the group holds is skipped and named on "
     "standard error unless --replace. \"export\" writes vCard 4.0 (UTF-8, CR LF) to FILE or "
     "standard output. A name the group holds, or one a contact or group cannot have, is "
     "refused with status 1.",
     "--group G\tthe contact group; the main group when absent or \"Contacts\"\n"
     "--email ADDR\tthe new contact's e-mail address\n"
     "--replace\ton import, replace a contact of the same name instead of skipping the card\n"
     "FILE\ta vCard file; \"-\" for standard input or output"});

}  // namespace
}  // namespace rp::cli
