// Message search over the configured mail folder, and its index:
//   search TEXT [--subject] [--from] [--body] [--case] [--in MAILBOX|FOLDER/]
//          [--password-file F] [--no-index]
//   search-index status|rebuild|drop
// Both only read the mail folder and take no home lock (the desktop program
// holds it while it runs); each mailbox is seen as last written. The index
// is a cache in the user's cache folder, written under its own lock.
#include <algorithm>
#include <memory>
#include <ostream>

#include "cli/Cli.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "shell/unitUtils.h"
#include "store/unitFoldersSupport.h"
#include "store/unitMessageSearch.h"
#include "store/unitSearchIndex.h"

namespace rp::cli {
namespace {

// The mail folder, checked.
struct MailFolder {
  std::unique_ptr<cSettingsFiles> settings;
  std::string path;  // with a trailing "/"
};

// Opens the settings files for ctx.home and resolves their locations before reading the mail
// folder. On failure it stores Fail's exit status in *code and returns false, which leaves out
// half set. The directory test uses the path without its trailing slash. Only after that test
// passes is out.path given exactly one trailing slash.
bool OpenMailFolder(Context& ctx, MailFolder& out, int* code) {
  out.settings = OpenSettingsFiles(*ctx.fs, ctx.home);
  ResolveLocations(*out.settings);
  out.path = out.settings->MailFolder;
  if (out.path.empty()) {
    *code = Fail(ctx, "no mail folder is configured");
    return false;
  }
  if (!ctx.fs->IsDirectory(platform::WithoutTrailingSlash(out.path))) {
    *code = Fail(ctx, "the mail folder " + out.path + " does not exist");
    return false;
  }
  // DisplayName cuts exactly this string's length off every mailbox path, so the slash must be
  // part of it. Otherwise each name would start with "/".
  out.path = platform::WithTrailingSlash(out.path);
  return true;
}

// "Jobs/Work" for ".../mail/Jobs.FLD/Work.rvm", as "tree" prints it.
std::string DisplayName(const std::string& mail_folder, const std::string& path) {
  // Precondition: path starts with mail_folder. Each directory component loses as many trailing
  // characters as kFolderExtension has, and the last component loses as many as kMailboxExtension
  // has. The characters are not compared, only counted. With the example above,
  // "Jobs.FLD/Work.rvm" gives "Jobs/" and then "Work".
  std::string rel = path.substr(mail_folder.size());
  std::string out;
  size_t start = 0;
  while (true) {
    const size_t slash = rel.find('/', start);
    if (slash == std::string::npos) break;
    std::string part = rel.substr(start, slash - start);
    part.resize(part.size() - std::string(kFolderExtension).size());
    out += part + "/";
    start = slash + 1;
  }
  std::string last = rel.substr(start);
  last.resize(last.size() - std::string(kMailboxExtension).size());
  return out + last;
}

// The path of a MAILBOX or FOLDER/ argument, or "" when the tree has no
// such node.
std::string ResolveIn(const cMailTree& tree, const std::string& name) {
  // A trailing "/" asks for a folder; any other name asks for a mailbox. Extra trailing slashes
  // are dropped before the name is split.
  const bool folder = !name.empty() && name.back() == '/';
  std::string rest = name;
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  // A name made only of slashes means the top of the tree, which is returned without a lookup. An
  // empty name matches nothing.
  if (rest.empty()) return folder ? tree.MailFolder() : "";
  std::string path = tree.MailFolder();
  size_t start = 0;
  while (true) {
    const size_t slash = rest.find('/', start);
    if (slash == std::string::npos) break;
    // Every component before the last names a folder: it gets kFolderExtension and a slash. So
    // "Jobs/Work" becomes MailFolder + "Jobs" + kFolderExtension + "/Work" + kMailboxExtension.
    path += rest.substr(start, slash - start) + kFolderExtension + "/";
    start = slash + 1;
  }
  path += rest.substr(start) + (folder ? std::string(kFolderExtension) + "/" : kMailboxExtension);
  const cMailNode* n = tree.FindNodeByPath(path);
  // The node's kind must match what the name asked for. So "Jobs/" fails when Jobs is a mailbox,
  // and "Jobs" fails when it is a folder.
  if (!n || n->IsMailbox() == folder) return "";
  return path;
}

// The bool says whether the option takes a value: only --in and --password-file do.
const std::vector<OptionSpec> kSearchSpecs = {
    {"--subject", false}, {"--from", false},         {"--body", false},    {"--case", false},
    {"--in", true},       {"--password-file", true}, {"--no-index", false}};

int RunSearch(Context& ctx) {
  ParsedOptions opts;
  std::string error;
  if (!ParseOptions(ctx.args, kSearchSpecs, &opts, &error)) return UsageError(ctx, "search", error);
  // After parsing, exactly one argument, the TEXT, must be left.
  if (ctx.args.size() != 1) return UsageError(ctx, "search", "search takes one TEXT");
  // A leftover word longer than two characters that begins with "--" is reported as an unknown
  // option instead of being searched for. A bare "--" still passes as TEXT.
  for (const auto& a : ctx.args)
    if (a.size() > 2 && a.compare(0, 2, "--") == 0)
      return UsageError(ctx, "search", "unknown option " + a);
  cSearchSettings s;
  s.Criteria = ctx.args[0];
  if (s.Criteria.empty()) return UsageError(ctx, "search", "the TEXT to search for is empty");
  s.CaseSensitive = opts.Has("--case");
  s.InSubject = opts.Has("--subject");
  s.InAuthor = opts.Has("--from");
  s.InBody = opts.Has("--body");
  // With no field flag given, only the subject is searched.
  if (!s.AnyField()) s.InSubject = true;  // as the window starts

  try {
    MailFolder mf;
    int code = kExitOk;
    if (!OpenMailFolder(ctx, mf, &code)) return code;
    cMailTree tree(*ctx.fs, mf.path, platform::WorkFolder(mf.settings->HomeFolder));
    tree.BuildMailTree(false);

    std::vector<std::string> boxes;
    if (opts.Has("--in")) {
      const std::string in = ResolveIn(tree, opts.Get("--in"));
      if (in.empty()) {
        // The wording depends on the raw argument's trailing slash, which is the same test
        // ResolveIn used.
        const bool folder = EndsWith(opts.Get("--in"), "/");
        return Fail(
            ctx, std::string(folder ? "no such folder: " : "no such mailbox: ") + opts.Get("--in"),
            kExitNotFound);
      }
      // A resolved path that ends in "/" is a folder, so SearchWalk collects its mailboxes.
      // Otherwise the path is the single mailbox.
      if (EndsWith(in, "/"))
        boxes = SearchWalk(*ctx.fs, in);
      else
        boxes.push_back(in);
    } else {
      boxes = SearchWalk(*ctx.fs, mf.path);
    }
    // Sorting gives the byte order of paths that the help text promises, whatever order the walk
    // returned.
    std::sort(boxes.begin(), boxes.end());

    std::string password;
    const bool has_password = opts.Has("--password-file");
    // The file is read once, before any mailbox is opened. Every protected mailbox is then offered
    // this same password.
    if (has_password) password = ReadPasswordFile(*ctx.fs, opts.Get("--password-file"));

    std::unique_ptr<cSearchIndex> index;
    // With --no-index, index stays null, so search.Index below is nullptr.
    if (!opts.Has("--no-index"))
      index = std::make_unique<cSearchIndex>(*ctx.fs, DefaultSearchCacheFolder(), mf.path);
    cMessageSearch search(*ctx.fs, platform::WorkFolder(mf.settings->HomeFolder));
    search.Index = index.get();
    // Without --password-file the callback declines. A protected mailbox then comes back as a
    // skip.
    search.Password = [&](const std::string&, std::string& pw) {
      if (!has_password) return false;
      pw = password;
      return true;
    };
    std::string line;
    std::string name;
    // name and line are captured by reference. The loop below sets name before each SearchMailbox
    // call, so every hit carries its own mailbox's display name. line is one buffer that each hit
    // reuses.
    search.OnHit = [&](const cSearchHit& h) {
      line.clear();
      AppendTsvField(line, name);
      line += '\t';
      AppendTsvField(line, h.Key);
      line += '\t';
      platform::AppendDateTime(line, h.Date);
      line += '\t';
      AppendTsvField(line, h.From);
      line += '\t';
      AppendTsvField(line, h.Subject);
      line += '\n';
      ctx.out->write(line.data(), static_cast<std::streamsize>(line.size()));
    };
    for (const std::string& box : boxes) {
      name = DisplayName(mf.path, box);
      // Skips only print a stderr line; the exit status stays kExitOk.
      switch (search.SearchMailbox(box, s)) {
        case TSearchSkip::kNone:
          break;
        case TSearchSkip::kMissing:
          break;  // gone since the walk listed it
        case TSearchSkip::kPassword:
        case TSearchSkip::kUnreadable:
        case TSearchSkip::kInterrupted:
          *ctx.err << "skipped: " << name << "\n";
          break;
      }
    }
    ctx.out->flush();
    return static_cast<int>(kExitOk);
  } catch (const std::exception& e) {
    // Any exception, including a failure to read the password file, becomes an error exit with
    // Fail's default status.
    return Fail(ctx, e.what());
  }
}

int RunSearchIndex(Context& ctx) {
  if (ctx.args.size() != 1 ||
      (ctx.args[0] != "status" && ctx.args[0] != "rebuild" && ctx.args[0] != "drop"))
    return UsageError(ctx, "search-index", "search-index takes one of status, rebuild, drop");
  try {
    MailFolder mf;
    int code = kExitOk;
    if (!OpenMailFolder(ctx, mf, &code)) return code;
    // The index uses the same cache folder and mail path as the search command, so both work on
    // the same cache.
    cSearchIndex index(*ctx.fs, DefaultSearchCacheFolder(), mf.path);
    const std::string& what = ctx.args[0];
    if (what == "status") {
      const auto st = index.Status();
      *ctx.out << "mailboxes: " << st.mailboxes << "\nmessages: " << st.messages
               << "\nstale: " << st.stale << "\nbytes: " << st.bytes << "\n";
      return static_cast<int>(kExitOk);
    }
    // Both drop and rebuild delete the index first, so rebuild starts from an empty cache.
    index.Drop();
    if (what == "drop") return static_cast<int>(kExitOk);
    // Every mailbox of the tree read whole once; protected ones are left out.
    cMessageSearch search(*ctx.fs, platform::WorkFolder(mf.settings->HomeFolder));
    search.Index = &index;
    // The walk's order is used here unsorted.
    for (const std::string& box : SearchWalk(*ctx.fs, mf.path)) search.IndexMailbox(box);
    return static_cast<int>(kExitOk);
  } catch (const std::exception& e) {
    return Fail(ctx, e.what());
  }
}

// Passed as the fourth field of both registrations in this file. It returns false for every
// argument list, whereas PreviewWrites returns true when --delete or --fetch is given.
bool Never(const std::vector<std::string>&) {
  return false;
}

// The fields are: name, synopsis, run function, predicate, description, and option table. Each
// table line is an option and its text separated by a TAB.
const CommandRegistrar kSearch(
    {"search",
     "search TEXT [--subject] [--from] [--body] [--case] [--in MAILBOX|FOLDER/] "
     "[--password-file F] [--no-index]",
     RunSearch, Never,
     "Finds the messages whose subject, author or body holds TEXT, as the desktop program's find "
     "window does, and prints one a line: the mailbox, TAB, the key, TAB, the date, TAB, the "
     "author and TAB, the subject; mailboxes in byte order of their paths, messages in ascending "
     "key order. Letters A to Z match in either case unless --case is given. A protected mailbox "
     "that the password does not open is skipped with \"skipped: MAILBOX\" on stderr. Exits 0 "
     "whether or not something was found, 2 when --in names nothing. Reads only; a search index "
     "in the user's cache folder is used and brought up to date on the way.",
     "TEXT\tthe text to look for (a plain substring)\n"
     "--subject\tlook in the subject (the default when no field is given)\n"
     "--from\tlook in the author, with the address in angle brackets\n"
     "--body\tlook in the body text\n"
     "--case\tletters must match in case\n"
     "--in MAILBOX|FOLDER/\tsearch one mailbox, or a folder and every folder below it (default: "
     "the whole tree)\n"
     "--password-file F\ta file holding the password of protected mailboxes\n"
     "--no-index\tread every mailbox whole, without the search index"});

const CommandRegistrar kSearchIndex(
    {"search-index", "search-index status|rebuild|drop", RunSearchIndex, Never,
     "Manages the search index of the mail folder, a cache that the search rebuilds on its own: "
     "status prints \"mailboxes: N\", \"messages: N\", \"stale: N\" and \"bytes: N\", one a line; "
     "rebuild indexes every mailbox that is not protected anew; drop deletes it. rebuild and drop "
     "print nothing.",
     "status\tprint what the index holds\n"
     "rebuild\tindex every mailbox anew\n"
     "drop\tdelete the index"});

}  // namespace
}  // namespace rp::cli
