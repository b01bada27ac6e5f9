// qdb: the mailbox engine's own tool, a small database shell over one
// mailbox file.
//
//   qdb create FILE | keys FILE | info FILE | get FILE KEY | export FILE DIR
//   qdb put FILE KEY [--compress] | del FILE KEY | import FILE DIR [--compress]
//   qdb pack FILE | compress FILE | passwd FILE --new-password-file F
//   qdb recover FILE WORKFILE
//   qdb workfiles
//   (every form takes --password-file F for a mailbox with a password)
//
// Engine errors print their message and exit 1; a missing key exits 2.
// keys, info, get and export open the mailbox read-only and write nothing
// in the home folder; workfiles lists the work files of the home folder's
// work folder and its kept folder, one per line: state (live, orphan or
// kept), the mailbox it serves ("-" when unknown), its index revision and
// entry count, when its index was last made durable (UTC) and its path.
#include <algorithm>
#include <iostream>
#include <iterator>
#include <ostream>

#include "cli/Cli.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "store/QDB.h"

namespace rp::cli {
namespace {

const char kUsage[] =
    "qdb create|keys|info|pack|compress FILE [--password-file F]\n"
    "qdb get|del FILE KEY [--password-file F]\n"
    "qdb put FILE KEY [--compress] [--password-file F]\n"
    "qdb import FILE DIR [--compress] [--password-file F]\n"
    "qdb export FILE DIR [--password-file F]\n"
    "qdb passwd FILE --new-password-file F [--password-file F]\n"
    "qdb recover FILE WORKFILE\n"
    "qdb workfiles";

const char kSummary[] =
    "A small database shell over one mailbox file, for looking inside and repairing. create makes "
    "an empty file; keys lists the keys; info prints the counts and flags; get writes an item's "
    "bytes to standard output; put stores standard input under KEY; del deletes an item; import "
    "stores each file of DIR under its name; export writes each item into DIR under its key; pack "
    "drops the space that deleted items left; compress stores every item compressed and packs; "
    "passwd writes the file with a new password (an empty file: none); recover builds the new FILE "
    "from an engine work file; workfiles lists the work files of the home folder with the "
    "mailbox each serves. keys, info, get, export and workfiles only read. A missing item exits "
    "2; an error of the engine exits 1 with its message.";

const char kOptions[] =
    "FILE\tthe mailbox file, with its extension\n"
    "--password-file F\ta file holding the password of a protected file\n"
    "--compress\tstore the items compressed\n"
    "--new-password-file F\ta file holding the new password\n"
    "WORKFILE\ta \"QDB*.tmp\" work file of the engine, from the home folder's work/";

// A key that can be used as a file name inside a folder as it stands.
bool IsPlainFileName(const std::string& key) {
  return !key.empty() && key != "." && key != ".." && key.find('/') == std::string::npos;
}

struct Session {
  Context& ctx;
  TQDB db;
  Session(Context& c, bool read_only, const std::string& password)
      : ctx(c), db(*c.fs, platform::WorkFolder(c.home)) {
    db.SetReadOnly(read_only);
    db.SetPassword(password);
    ReportWorkFileRecovery(c, db);
  }
};

int Run(Context& ctx) {
  std::vector<std::string> args = ctx.args;
  ParsedOptions opt;
  std::string error;
  if (!ParseOptions(
          args, {{"--password-file", true}, {"--new-password-file", true}, {"--compress", false}},
          &opt, &error))
    return UsageError(ctx, "qdb", error);
  if (args.size() == 1 && args[0] == "workfiles") {
    TQDB probe(*ctx.fs, platform::WorkFolder(ctx.home));
    for (const TWorkFileInfo& w : probe.ListWorkFiles(true)) {
      const double unix_time = static_cast<double>(w.written_ns) / 1e9;
      *ctx.out << (w.live   ? "live"
                   : w.kept ? "kept"
                            : "orphan")
               << "\t" << (w.mailbox.empty() ? std::string("-") : TsvField(w.mailbox)) << "\t"
               << w.revision << "\t" << w.entries << "\t"
               << (w.written_ns
                       ? platform::FormatDateTime(platform::UnixToDateTime(unix_time), true) + "Z"
                       : std::string("-"))
               << "\t" << TsvField(w.data_path) << "\n";
    }
    return kExitOk;
  }
  if (args.size() < 2) return UsageError(ctx, "qdb", "qdb needs a subcommand and a FILE");
  const std::string sub = args[0];
  const std::string file = args[1];
  auto want = [&](size_t n) { return args.size() == n; };

  std::string password;
  if (opt.Has("--password-file")) password = ReadPasswordFile(*ctx.fs, opt.Get("--password-file"));

  try {
    if (sub == "create" && want(2)) {
      if (ctx.fs->Exists(file)) return Fail(ctx, file + " already exists");
      Session s(ctx, false, password);
      s.db.SetFileName(file);
      s.db.SetSaveOnClose(false);  // leave the new file exactly as created
      s.db.SetFileName("");
      return kExitOk;
    }
    if (sub == "keys" && want(2)) {
      Session s(ctx, true, password);
      s.db.SetFileName(file);
      std::vector<std::string> keys;
      s.db.GetKeys(keys);
      for (const auto& k : keys) *ctx.out << k << "\n";
      return kExitOk;
    }
    if (sub == "info" && want(2)) {
      Session s(ctx, true, password);
      s.db.SetFileName(file);
      const auto st = s.db.GetStats();
      *ctx.out << "items: " << st.items << "\n"
               << "hidden: " << st.hidden << "\n"
               << "data-bytes: " << st.data_bytes << "\n"
               << "unused-bytes: " << (st.data_bytes - std::min(st.data_bytes, st.used_bytes))
               << "\n"
               << "compressed: " << st.compressed << "\n"
               << "password: " << (s.db.Password().empty() ? "no" : "yes") << "\n"
               << "case-sensitive: " << (s.db.CaseSensitive() ? "yes" : "no") << "\n";
      return kExitOk;
    }
    if (sub == "get" && want(3)) {
      Session s(ctx, true, password);
      s.db.SetFileName(file);
      if (!s.db.FindKey(args[2]))
        return Fail(ctx, "no item '" + args[2] + "' in " + file, kExitNotFound);
      const std::string data = s.db.GetItem();
      ctx.out->write(data.data(), static_cast<std::streamsize>(data.size()));
      ctx.out->flush();
      return kExitOk;
    }
    if (sub == "put" && want(3)) {
      const std::string data((std::istreambuf_iterator<char>(*ctx.in)),
                             std::istreambuf_iterator<char>());
      Session s(ctx, false, password);
      s.db.SetFileName(file);
      s.db.SetCompression(opt.Has("--compress"));
      if (s.db.FindKey(args[2]))
        s.db.ChangeItem(data);
      else
        s.db.AddItem(data, args[2]);
      s.db.SetFileName("");
      return kExitOk;
    }
    if (sub == "del" && want(3)) {
      Session s(ctx, false, password);
      s.db.SetFileName(file);
      if (!s.db.FindKey(args[2])) {
        s.db.SetFileName("");
        return Fail(ctx, "no item '" + args[2] + "' in " + file, kExitNotFound);
      }
      s.db.DeleteItem();
      s.db.SetFileName("");
      return kExitOk;
    }
    if (sub == "import" && want(3)) {
      const std::string dir = args[2];
      std::vector<std::string> names;
      for (const auto& e : ctx.fs->ListDirectory(dir))
        if (!e.is_dir) names.push_back(e.name);
      std::sort(names.begin(), names.end());
      Session s(ctx, false, password);
      s.db.SetFileName(file);
      s.db.SetCompression(opt.Has("--compress"));
      for (const auto& n : names) {
        const std::string data = platform::ReadFile(*ctx.fs, platform::JoinPath(dir, n));
        if (s.db.FindKey(n))
          s.db.ChangeItem(data);
        else
          s.db.AddItem(data, n);
      }
      s.db.SetFileName("");
      return kExitOk;
    }
    if (sub == "export" && want(3)) {
      const std::string dir = args[2];
      Session s(ctx, true, password);
      s.db.SetFileName(file);
      platform::CreateDirectories(*ctx.fs, dir);
      bool skipped = false;
      for (int i = 0; i < s.db.Count(); ++i) {
        s.db.GoToItem(i);
        const std::string key = s.db.Key();
        if (!IsPlainFileName(key)) {
          *ctx.err << "ravenpost-cli: warning: item '" << key
                   << "' is not a plain file name and was not exported\n";
          skipped = true;
          continue;
        }
        // Written beside and renamed into place: a symbolic link already
        // in DIR under that name is replaced, never followed.
        platform::AtomicWriteFile(*ctx.fs, platform::JoinPath(dir, key), s.db.GetItem());
      }
      return skipped ? kExitFailed : kExitOk;
    }
    if ((sub == "pack" || sub == "compress") && want(2)) {
      Session s(ctx, false, password);
      s.db.SetFileName(file);
      if (sub == "pack")
        s.db.Pack();
      else
        s.db.CompressFile();
      s.db.SetFileName("");
      return kExitOk;
    }
    if (sub == "passwd" && want(2)) {
      if (!opt.Has("--new-password-file"))
        return UsageError(ctx, "qdb", "qdb passwd needs --new-password-file F");
      const std::string fresh = ReadPasswordFile(*ctx.fs, opt.Get("--new-password-file"));
      Session s(ctx, false, password);
      s.db.SetFileName(file);
      s.db.SetPassword(fresh);  // the merge on closing writes with it
      s.db.SetFileName("");
      return kExitOk;
    }
    if (sub == "recover" && want(3)) {
      if (ctx.fs->Exists(file)) return Fail(ctx, file + " already exists; recover into a new file");
      if (!ctx.fs->Exists(args[2])) return Fail(ctx, "Could not find the file " + args[2]);
      Session s(ctx, false, "");
      s.db.RecoverWorkFiles(file, args[2]);
      s.db.SetFileName("");
      return kExitOk;
    }
  } catch (const EQDBError& e) {
    return Fail(ctx, e.what());
  } catch (const platform::IoError& e) {
    return Fail(ctx, e.what());
  }
  return UsageError(ctx, "qdb", "unknown qdb form '" + sub + "' or wrong number of arguments");
}

bool QdbWrites(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  const std::string& s = args[0];
  return !(s == "keys" || s == "info" || s == "get" || s == "export" || s == "workfiles");
}

const CommandRegistrar kQdb({"qdb", kUsage, Run, QdbWrites, kSummary, kOptions});

}  // namespace
}  // namespace rp::cli
