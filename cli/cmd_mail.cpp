// Mail folder commands over the configured mail folder:
//   tree · ls MAILBOX · show MAILBOX KEY (read only)
//   mkbox MAILBOX · mkdir FOLDER · mv/cp MAILBOX KEY... --to MAILBOX ·
//   rm MAILBOX KEY... · mark MAILBOX KEY... --read|--unread · empty MAILBOX ·
//   compress MAILBOX · recover MAILBOX · rename MAILBOX|FOLDER/ NEWNAME
// A MAILBOX is its path below the mail folder without extensions, folders
// separated by "/" ("Inbox", "Jobs/Clients/Work"). A protected mailbox takes
// its password from --password-file F.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "cli/Cli.h"
#include "mainwindow/unitMain.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "shell/unitDialogs.h"
#include "shell/unitOptions.h"
#include "shell/unitUtils.h"
#include "store/QDB.h"
#include "store/unitFoldersSupport.h"
#include "store/unitQDBDataModule.h"

namespace rp::cli {
namespace {

// Message boxes of the access layer become lines on stderr.
class StderrDialogs : public IDialogs {
 public:
  explicit StderrDialogs(std::ostream& err) : err_(err) {}
  // Texts are printed without a prefix. Yes/no and yes/no/cancel questions are answered kNo and
  // every other button set kOk, so the access layer never gets a confirmation.
  MsgResult MessageBox(const std::string&, const std::string& text, MsgIcon,
                       MsgButtons buttons) override {
    err_ << text << "\n";
    return buttons == MsgButtons::kYesNo || buttons == MsgButtons::kYesNoCancel ? MsgResult::kNo
                                                                                : MsgResult::kOk;
  }

 private:
  std::ostream& err_;
};

// A thrown exit: the message is already printed.
struct Exit {
  // The status WithSession returns once it catches this.
  int code;
};

// Everything a mail command works with.
struct MailSession {
  Context& ctx;
  // The constructor creates settings, tree and data module in that order. The data module gets
  // references to the tree and to dialogs, both declared before it, so both outlive it.
  std::unique_ptr<cSettingsFiles> settings;
  std::unique_ptr<cMailTree> tree;
  StderrDialogs dialogs;
  std::unique_ptr<TQDBDataModule> dm;
  // Holds the contents of --password-file while has_password is set. Engines opened here and the
  // data module's password prompt both use it.
  std::string password;
  bool has_password = false;
  // Set by the password prompt each time the data module calls it.
  bool asked = false;

  // Any setup failure is printed here and thrown as Exit, so a command body never runs on a
  // half-built session.
  MailSession(Context& c, const ParsedOptions& opts, bool writes) : ctx(c), dialogs(*c.err) {
    settings = OpenSettingsFiles(*ctx.fs, ctx.home);
    ResolveLocations(*settings);
    if (settings->MailFolder.empty()) {
      Fail(ctx, "no mail folder is configured");
      throw Exit{kExitFailed};
    }
    if (!ctx.fs->IsDirectory(platform::WithoutTrailingSlash(settings->MailFolder))) {
      Fail(ctx, "the mail folder " + settings->MailFolder + " does not exist");
      throw Exit{kExitFailed};
    }
    if (opts.Has("--password-file")) {
      password = ReadPasswordFile(*ctx.fs, opts.Get("--password-file"));
      has_password = true;
    }
    tree = std::make_unique<cMailTree>(*ctx.fs, settings->MailFolder,
                                       platform::WorkFolder(settings->HomeFolder));
    // The command decides whether the tree is built for writing; read-only commands pass false.
    tree->BuildMailTree(writes);
    dm = std::make_unique<TQDBDataModule>(*settings, ctx.env->Time(), *tree, dialogs, nullptr);
    ReportWorkFileRecovery(ctx, *dm);
    // The prompt fills pw with the file's password when one was given. Otherwise it returns false
    // and supplies nothing.
    dm->PasswordPrompt = [this](const std::string&, std::string& pw) {
      asked = true;
      if (!has_password) return false;
      pw = password;
      return true;
    };
  }

  // "Jobs/Clients/Work" for a mailbox, "Jobs/Clients/" for a folder.
  std::string DisplayName(const cMailNode* n) const {
    // Starts with the mailbox's caption, or empty for a folder, then prepends every folder up to
    // the root with a slash. Mailbox Work in Clients in Jobs gives "Jobs/Clients/Work"; the folder
    // Clients gives "Jobs/Clients/".
    std::string out;
    if (n->IsMailbox()) out = n->Caption;
    for (const cMailNode* p = n; p && !p->IsRoot(); p = p->Parent)
      if (p->IsFolder()) out = p->Caption + "/" + out;
    return out;
  }

  // The node of a MAILBOX or FOLDER argument; exit 2 when there is none.
  cMailNode* Find(const std::string& name, bool folder) const {
    // Trailing slashes are dropped first, so "Jobs/" and "Jobs" name the same folder.
    std::string rest = name;
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    std::string path = tree->MailFolder();
    size_t start = 0;
    while (true) {
      const size_t slash = rest.find('/', start);
      if (slash == std::string::npos) break;
      // Each segment before the last is a folder directory: its name, kFolderExtension and a
      // slash.
      path += rest.substr(start, slash - start) + kFolderExtension + "/";
      start = slash + 1;
    }
    const std::string last = rest.substr(start);
    // An empty name means the mail folder itself. For a folder argument that is the tree's root;
    // for a mailbox argument the lookup finds no mailbox and fails.
    if (rest.empty())
      path = tree->MailFolder();
    else
      path += folder ? last + kFolderExtension + "/" : last + kMailboxExtension;
    cMailNode* n = rest.empty() && folder ? tree->Root() : tree->FindNodeByPath(path);
    // A node of the wrong kind is rejected too: a folder where a mailbox is wanted, or the
    // reverse.
    if (!n || n->IsMailbox() == folder) {
      Fail(ctx, std::string(folder ? "no such folder: " : "no such mailbox: ") + name,
           kExitNotFound);
      throw Exit{kExitNotFound};
    }
    return n;
  }

  // Prints the translated wrong-password text without the program prefix and ends the command with
  // exit 1.
  [[noreturn]] void WrongPassword() const {
    *ctx.err << Translate(kInvalidPasswordText) << "\n";
    throw Exit{kExitFailed};
  }

  // A read-only engine on a mailbox: nothing is written, no work file made.
  std::unique_ptr<TQDB> OpenForReading(const cMailNode* n) {
    // Each reader gets its own read-only engine on the work folder. The password is set before the
    // file name, because SetFileName is where a wrong password throws.
    auto e = std::make_unique<TQDB>(*ctx.fs, platform::WorkFolder(settings->HomeFolder));
    e->SetReadOnly(true);
    if (has_password) e->SetPassword(password);
    try {
      e->SetFileName(tree->NodePath(n));
    } catch (const EQDBInvalidPW&) {
      WrongPassword();
    }
    // A reader leaves the work file of a crashed session where it is.
    if (dm->HasOrphanedWorkFile(tree->NodePath(n)))
      *ctx.err << "ravenpost-cli: " << DisplayName(n)
               << ": a work file of a crashed session holds changes not yet in this mailbox;"
                  " the next command that writes to it takes them in\n";
    return e;
  }

  // Opens a mailbox as the access layer's current one.
  void OpenCurrent(const cMailNode* n) {
    // Success leaves the mailbox as the data module's current one, which later engine calls and
    // CommitCurrentMailbox work on. Every failure prints its reason and throws Exit.
    if (dm->OpenCurrentMailbox(tree->NodePath(n))) return;
    if (dm->LastOpenWrongPassword()) WrongPassword();
    Fail(ctx, dm->LastOpenError());
    throw Exit{kExitFailed};
  }

  // The field the From/To column of a mailbox's list shows.
  cHeaderView::Field FromToField(const cMailNode* n) const {
    // Kinds kNodeUnsent through kNodeUnfinished are Unsent, Sent Items and Unfinished in the tree
    // help, and they show recipients. Other mailboxes show the full sender or only its name, as
    // ShowFullFrom says.
    if (n->Kind >= kNodeUnsent && n->Kind <= kNodeUnfinished) return cHeaderView::kSendTo;
    return ReadOption(*settings->OptionsFile, opt::ShowFullFrom) ? cHeaderView::kFrom
                                                                 : cHeaderView::kFromName;
  }
};

// The second member marks options that take a value. All mail commands share this list, so each
// one parses all four options and checks for itself which ones it uses.
const std::vector<OptionSpec> kSpecs = {
    {"--password-file", true}, {"--to", true}, {"--read", false}, {"--unread", false}};

// Runs body with a session; maps errors to exit codes.
template <class Body>
int WithSession(Context& ctx, const char* name, bool writes, ParsedOptions& opts, Body body) {
  std::string error;
  // Options are parsed before any settings are opened, so a usage error touches no file.
  if (!ParseOptions(ctx.args, kSpecs, &opts, &error)) return UsageError(ctx, name, error);
  try {
    MailSession s(ctx, opts, writes);
    // Exit is caught first because its message is already printed. Mailbox errors map to exit 2,
    // wrong passwords print the translated text, and other exceptions go through Fail.
    return body(s);
  } catch (const Exit& e) {
    return e.code;
  } catch (const EMailboxError& e) {
    return Fail(ctx, e.what(), kExitNotFound);
  } catch (const EQDBInvalidPW&) {
    *ctx.err << Translate(kInvalidPasswordText) << "\n";
    return kExitFailed;
  } catch (const std::exception& e) {
    return Fail(ctx, e.what());
  }
}

int RunTree(Context& ctx) {
  ParsedOptions opts;
  return WithSession(ctx, "tree", false, opts, [&](MailSession& s) {
    if (!ctx.args.empty()) return UsageError(ctx, "tree", "tree takes no arguments");
    for (cMailNode* n : s.tree->Nodes()) {
      if (n->IsRoot()) continue;
      int unread = 0;
      if (n->IsMailbox()) {
        try {
          // Each mailbox gets its own read-only engine for its unread count. A failure on one
          // mailbox is printed with its name, and its line still appears with 0 unread.
          auto e = std::make_unique<TQDB>(*ctx.fs, platform::WorkFolder(s.settings->HomeFolder));
          e->SetReadOnly(true);
          if (s.has_password) e->SetPassword(s.password);
          e->SetFileName(s.tree->NodePath(n));
          // The callback ignores every header; only the count ForEachMessageHeader returns is
          // used.
          unread = ForEachMessageHeader(*ctx.fs, *e, [](const std::string&, const cDA3Message&) {});
        } catch (const std::exception& ex) {
          *ctx.err << "ravenpost-cli: " << s.DisplayName(n) << ": " << ex.what() << "\n";
        }
      }
      *ctx.out << n->Kind << "\t" << TsvField(s.DisplayName(n)) << "\t" << unread << "\n";
    }
    return static_cast<int>(kExitOk);
  });
}

// Threads that read a mailbox's header blocks for ls, the fewest items worth
// a run of their own, and how many runs each thread gets to share out (a
// thread done with its runs early takes more).
constexpr int kLsMaxWorkers = 4;
constexpr int kLsItemsPerWorker = 4096;
constexpr int kLsRunsPerThread = 4;

int RunLs(Context& ctx) {
  ParsedOptions opts;
  return WithSession(ctx, "ls", false, opts, [&](MailSession& s) {
    if (ctx.args.size() != 1) return UsageError(ctx, "ls", "ls takes one MAILBOX");
    cMailNode* n = s.Find(ctx.args[0], false);
    auto e = s.OpenForReading(n);
    const cHeaderView::Field from_to = s.FromToField(n);
    const int count = e->Count();
    // hardware_concurrency may return 0; clamping to 1 through 4 keeps at least one thread.
    const int cores = static_cast<int>(
        std::clamp(std::thread::hardware_concurrency(), 1u, static_cast<unsigned>(kLsMaxWorkers)));
    // One run per 4096 items, at least 1 and at most four per thread. 50000 items on 4 threads
    // give 12 runs, 100 items give 1, and a million items stop at 16.
    const int runs = std::clamp(count / kLsItemsPerWorker, 1, cores * kLsRunsPerThread);
    // The list shows the last stored item first: descending key order. Each
    // run of items has its lines built in a buffer of its own; the buffers,
    // in order, are written at once.
    std::vector<std::string> texts(static_cast<size_t>(runs));
    // Each buffer is reserved for its share of the items at an estimated 96 bytes a line, so
    // appending seldom reallocates.
    for (auto& t : texts) t.reserve(static_cast<size_t>(count / runs + 1) * 96);
    cItemHeaderReader reader(*e);
    // The first callback argument indexes texts, which holds one buffer per run, so each run's
    // lines go to its own buffer.
    reader.ReadAll(
        runs, kLsItemsPerWorker, true,
        [&](int worker, int, std::string_view key, const cHeaderView& m) {
          std::string& text = texts[static_cast<size_t>(worker)];
          AppendTsvField(text, key);
          // Columns are key, R or U, A or -, date, the From/To field, account and subject, with
          // each text field escaped as a TSV field.
          text += m.Read ? "\tR\t" : "\tU\t";
          text += m.HasAttachments ? "A\t" : "-\t";
          platform::AppendDateTime(text, m.Date);
          text += '\t';
          AppendTsvField(text, m.fields[from_to]);
          text += '\t';
          AppendTsvField(text, m.fields[cHeaderView::kAccount]);
          text += '\t';
          AppendTsvField(text, m.fields[cHeaderView::kSubject]);
          text += '\n';
        },
        cores);
    // The buffers are written in vector order after ReadAll returns, so the listing keeps one
    // order whichever thread filled each buffer.
    for (const auto& t : texts) ctx.out->write(t.data(), static_cast<std::streamsize>(t.size()));
    return static_cast<int>(kExitOk);
  });
}

int RunShow(Context& ctx) {
  ParsedOptions opts;
  return WithSession(ctx, "show", false, opts, [&](MailSession& s) {
    if (ctx.args.size() != 2) return UsageError(ctx, "show", "show takes MAILBOX KEY");
    cMailNode* n = s.Find(ctx.args[0], false);
    // A read-only engine is used, so show writes nothing to the mailbox.
    auto e = s.OpenForReading(n);
    if (!e->FindKey(ctx.args[1]))
      return Fail(ctx, "no such message: " + ctx.args[1], kExitNotFound);
    cDA3Message m;
    MessageFromStream(e->GetItem(), true, m);
    std::ostream& o = *ctx.out;
    // Name and pointer pairs fix the print order of the string fields without copying the strings.
    const std::pair<const char*, const std::string*> fields[] = {{"Subject", &m.Subject},
                                                                 {"From", &m.From},
                                                                 {"FromName", &m.FromName},
                                                                 {"FromAddress", &m.FromAddress},
                                                                 {"ReplyTo", &m.ReplyTo},
                                                                 {"SendTo", &m.SendTo},
                                                                 {"CC", &m.CC},
                                                                 {"BCC", &m.BCC},
                                                                 {"MessageID", &m.MessageID},
                                                                 {"Account", &m.Account},
                                                                 {"ContentType", &m.ContentType},
                                                                 {"Sender", &m.Sender}};
    for (const auto& [name, value] : fields) o << name << ": " << *value << "\n";
    o << "Date: " << platform::FormatDateTime(m.Date) << "\n";
    o << "IsHTML: " << (m.IsHTML ? "yes" : "no") << "\n";
    o << "Read: " << (m.Read ? "yes" : "no") << "\n";
    o << "HasAttachments: " << (m.HasAttachments ? "yes" : "no") << "\n";
    o << "--headers--\n";
    for (const auto& l : m.Headers) o << l << "\n";
    o << "--attachments--\n";
    for (const auto& l : m.Attachments) o << l << "\n";
    o << "--body--\n";
    for (const auto& l : m.Body) o << l << "\n";
    return static_cast<int>(kExitOk);
  });
}

// "A/B/C" into the folder part "A/B" and the name "C".
std::pair<std::string, std::string> SplitLast(std::string name) {
  while (!name.empty() && name.back() == '/') name.pop_back();
  // With trailing slashes gone, the last slash separates parent from name. "A/B/C" gives "A/B" and
  // "C"; "C" gives an empty parent, which Find takes as the root folder.
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return {"", name};
  return {name.substr(0, slash), name.substr(slash + 1)};
}

int RunMkbox(Context& ctx) {
  ParsedOptions opts;
  return WithSession(ctx, "mkbox", true, opts, [&](MailSession& s) {
    if (ctx.args.size() != 1) return UsageError(ctx, "mkbox", "mkbox takes one MAILBOX");
    // The parent must be an existing folder; otherwise Find throws Exit with exit 2.
    auto [parent, name] = SplitLast(ctx.args[0]);
    cMailNode* folder = s.Find(parent, true);
    // The folder's node path ends in a slash, so appending the name and kMailboxExtension gives
    // the new mailbox's file path.
    if (ctx.fs->Exists(s.tree->NodePath(folder) + name + kMailboxExtension))
      return Fail(ctx, "the mailbox " + ctx.args[0] + " exists already");
    s.tree->NewMailbox(folder, name);
    return static_cast<int>(kExitOk);
  });
}

int RunMkdir(Context& ctx) {
  ParsedOptions opts;
  return WithSession(ctx, "mkdir", true, opts, [&](MailSession& s) {
    if (ctx.args.size() != 1) return UsageError(ctx, "mkdir", "mkdir takes one FOLDER");
    auto [parent, name] = SplitLast(ctx.args[0]);
    cMailNode* folder = s.Find(parent, true);
    // The folder's directory path is tested the same way, with kFolderExtension.
    if (ctx.fs->Exists(s.tree->NodePath(folder) + name + kFolderExtension))
      return Fail(ctx, "the folder " + ctx.args[0] + " exists already");
    s.tree->NewFolder(folder, name);
    return static_cast<int>(kExitOk);
  });
}

// mv and cp: prints "KEY<TAB>NEWKEY" for each message transferred.
int Transfer(Context& ctx, const char* name, bool move) {
  ParsedOptions opts;
  return WithSession(ctx, name, true, opts, [&](MailSession& s) {
    // MAILBOX and at least one KEY are required, plus --to naming the target mailbox.
    if (ctx.args.size() < 2 || !opts.Has("--to"))
      return UsageError(ctx, name, std::string(name) + " takes MAILBOX KEY... --to MAILBOX");
    cMailNode* from = s.Find(ctx.args[0], false);
    cMailNode* to = s.Find(opts.Get("--to"), false);
    const std::vector<std::string> keys(ctx.args.begin() + 1, ctx.args.end());
    // TransferMessages returns one entry per key, in key order: the new key, or an empty string
    // when the key was not found.
    const auto moved =
        s.dm->TransferMessages(s.tree->NodePath(from), keys, move, s.tree->NodePath(to));
    int code = kExitOk;
    for (size_t i = 0; i < keys.size(); ++i) {
      // When source and target are the same node nothing is printed and the code stays kExitOk.
      if (from == to) break;
      // A missing key sets exit 2, but the loop goes on, so every other key is still reported.
      if (moved[i].empty())
        code = Fail(ctx, "no such message: " + keys[i], kExitNotFound);
      else
        *ctx.out << TsvField(keys[i]) << "\t" << TsvField(moved[i]) << "\n";
    }
    return code;
  });
}

int RunMv(Context& ctx) {
  return Transfer(ctx, "mv", true);
}
int RunCp(Context& ctx) {
  return Transfer(ctx, "cp", false);
}

int RunRm(Context& ctx) {
  ParsedOptions opts;
  return WithSession(ctx, "rm", true, opts, [&](MailSession& s) {
    if (ctx.args.size() < 2) return UsageError(ctx, "rm", "rm takes MAILBOX KEY...");
    cMailNode* from = s.Find(ctx.args[0], false);
    const std::vector<std::string> keys(ctx.args.begin() + 1, ctx.args.end());
    int code = kExitOk;
    // Deleting from Trash works on the current mailbox and commits once after all keys. Found keys
    // are deleted even when others are missing.
    if (from == s.tree->TrashNode()) {
      // From Trash a message is deleted for good.
      s.OpenCurrent(from);
      for (const auto& k : keys) {
        if (!s.dm->CurrentEngine()->FindKey(k))
          code = Fail(ctx, "no such message: " + k, kExitNotFound);
        else
          s.dm->DeleteMessage(k);
      }
      s.dm->CommitCurrentMailbox();
      return code;
    }
    // Any other mailbox moves its messages into Trash, which must exist in the tree. Moved keys
    // print nothing.
    if (!s.tree->TrashNode()) return Fail(ctx, "there is no Trash mailbox");
    const auto moved = s.dm->TransferMessages(s.tree->NodePath(from), keys, true,
                                              s.tree->NodePath(s.tree->TrashNode()));
    for (size_t i = 0; i < keys.size(); ++i)
      if (moved[i].empty()) code = Fail(ctx, "no such message: " + keys[i], kExitNotFound);
    return code;
  });
}

int RunMark(Context& ctx) {
  ParsedOptions opts;
  return WithSession(ctx, "mark", true, opts, [&](MailSession& s) {
    // Exactly one of --read and --unread is required; both or neither make the two Has results
    // equal and give a usage error.
    if (ctx.args.size() < 2 || opts.Has("--read") == opts.Has("--unread"))
      return UsageError(ctx, "mark", "mark takes MAILBOX KEY... and one of --read, --unread");
    const bool read = opts.Has("--read");
    cMailNode* box = s.Find(ctx.args[0], false);
    s.OpenCurrent(box);
    int code = kExitOk;
    for (size_t i = 1; i < ctx.args.size(); ++i) {
      cDA3Message m;
      // Missing keys are reported and skipped. The commit below still writes the changes made to
      // the other messages.
      if (!s.dm->LoadMessage(ctx.args[i], "", m, true)) {
        code = Fail(ctx, "no such message: " + ctx.args[i], kExitNotFound);
        continue;
      }
      // Messages already in the wanted state are not rewritten.
      if (m.Read == read) continue;
      m.Read = read;
      s.dm->RewriteMessage(m, ctx.args[i]);
    }
    s.dm->CommitCurrentMailbox();
    return code;
  });
}

int RunEmpty(Context& ctx) {
  ParsedOptions opts;
  return WithSession(ctx, "empty", true, opts, [&](MailSession& s) {
    if (ctx.args.size() != 1) return UsageError(ctx, "empty", "empty takes one MAILBOX");
    cMailNode* box = s.Find(ctx.args[0], false);
    // Opened as current first, so a protected mailbox takes its password.
    s.OpenCurrent(box);
    s.dm->EmptyMailbox(s.tree->NodePath(box));
    s.dm->CommitCurrentMailbox();
    return static_cast<int>(kExitOk);
  });
}

int RunCompress(Context& ctx) {
  ParsedOptions opts;
  return WithSession(ctx, "compress", true, opts, [&](MailSession& s) {
    if (ctx.args.size() != 1) return UsageError(ctx, "compress", "compress takes one MAILBOX");
    s.OpenCurrent(s.Find(ctx.args[0], false));
    // As in every writing command here, the change to the current mailbox is followed by a commit.
    s.dm->CompressCurrentMailbox();
    s.dm->CommitCurrentMailbox();
    return static_cast<int>(kExitOk);
  });
}

int RunRecover(Context& ctx) {
  ParsedOptions opts;
  return WithSession(ctx, "recover", true, opts, [&](MailSession& s) {
    if (ctx.args.size() != 1) return UsageError(ctx, "recover", "recover takes one MAILBOX");
    cMailNode* box = s.Find(ctx.args[0], false);
    std::string backup;
    // backup is filled only when a previous file was kept. For kWrongPassword, WrongPassword
    // throws and never returns, so control does not reach the kRecovered case.
    switch (s.dm->RecoverMailbox(s.tree->NodePath(box), &backup)) {
      case TQDBDataModule::TRecoverResult::kNothingToRecover:
        return Fail(ctx,
                    "there is nothing to recover: no work file of a crashed session was found");
      case TQDBDataModule::TRecoverResult::kWrongPassword:
        s.WrongPassword();
      case TQDBDataModule::TRecoverResult::kRecovered:
        break;
    }
    *ctx.out << "recovered " << ctx.args[0];
    if (!backup.empty()) *ctx.out << "; the previous file is kept as " << backup;
    *ctx.out << "\n";
    return static_cast<int>(kExitOk);
  });
}

// "recovery": whether the desktop program's last run closed its window, and
// the mailbox it had open; "recovery run": rebuilds that mailbox as
// "recover" does and marks the run as closed, so the next start asks
// nothing.
int RunRecovery(Context& ctx) {
  ParsedOptions opts;
  // Only the run form writes, so the tree is built for writing only when arguments are given.
  return WithSession(ctx, "recovery", !ctx.args.empty(), opts, [&](MailSession& s) {
    const bool run = ctx.args.size() == 1 && ctx.args[0] == "run";
    if (!ctx.args.empty() && !run) return UsageError(ctx, "recovery", "recovery takes only run");
    platform::IniFile& options = *s.settings->OptionsFile;
    // ClosedCorrectly and LastOpenMailbox are read from the options file. LastOpenMailbox is a
    // full mailbox file path and may be empty.
    const bool clean = ReadOption(options, opt::ClosedCorrectly);
    const std::string path = ReadOption(options, opt::LastOpenMailbox);
    const cMailNode* node = path.empty() ? nullptr : s.tree->FindNodeByPath(path);
    // The MAILBOX form of the path, also for a mailbox that is gone.
    std::string name = "-";
    if (node && node->IsMailbox()) {
      name = s.DisplayName(node);
    } else if (!path.empty()) {
      // For a path the tree no longer holds, the name is rebuilt by hand: the mail folder prefix
      // is removed, each kFolderExtension plus slash becomes a slash, and kMailboxExtension is cut
      // off. The mail folder, "Jobs" with kFolderExtension, then "/Work" with kMailboxExtension
      // gives "Jobs/Work".
      name =
          StartsWith(path, s.tree->MailFolder()) ? path.substr(s.tree->MailFolder().size()) : path;
      name = ReplaceAll(name, std::string(kFolderExtension) + "/", "/");
      if (EndsWith(name, kMailboxExtension))
        name.resize(name.size() - std::string(kMailboxExtension).size());
    }
    if (!run) {
      // The report prints "clean", or "unclean", a TAB and the name; the name stays "-" when no
      // mailbox was recorded.
      if (clean)
        *ctx.out << "clean\n";
      else
        *ctx.out << "unclean\t" << TsvField(name) << "\n";
      return static_cast<int>(kExitOk);
    }
    // Recovery needs an unclean run, a recorded path, and a node at that path that is still a
    // mailbox.
    if (clean || path.empty())
      return Fail(ctx, "there is nothing to recover: the last run closed cleanly");
    if (!node || !node->IsMailbox()) return Fail(ctx, "no such mailbox: " + name, kExitNotFound);
    std::string backup;
    switch (s.dm->RecoverMailbox(path, &backup)) {
      case TQDBDataModule::TRecoverResult::kNothingToRecover:
        return Fail(ctx,
                    "there is nothing to recover: no work file of a crashed session was found");
      case TQDBDataModule::TRecoverResult::kWrongPassword:
        s.WrongPassword();
      case TQDBDataModule::TRecoverResult::kRecovered:
        break;
    }
    // The run is marked closed and the options file flushed only after a successful recovery.
    WriteOption(options, opt::ClosedCorrectly, true);
    options.Flush();
    *ctx.out << "recovered " << name;
    if (!backup.empty()) *ctx.out << "; the previous file is kept as " << backup;
    *ctx.out << "\n";
    return static_cast<int>(kExitOk);
  });
}

// "save-text": a message as "Save message as..." writes it.
int RunSaveText(Context& ctx) {
  ParsedOptions opts;
  return WithSession(ctx, "save-text", false, opts, [&](MailSession& s) {
    if (ctx.args.size() != 2 && ctx.args.size() != 3)
      return UsageError(ctx, "save-text", "save-text takes MAILBOX KEY [FILE]");
    cMailNode* n = s.Find(ctx.args[0], false);
    auto e = s.OpenForReading(n);
    if (!e->FindKey(ctx.args[1]))
      return Fail(ctx, "no such message: " + ctx.args[1], kExitNotFound);
    cDA3Message m;
    MessageFromStream(e->GetItem(), true, m);
    std::string text;
    // The lines come from the main window logic, with the date formatted as show formats it, and
    // each line ends in CR LF.
    for (const auto& line : cMainWindowLogic::MessageTextLines(m, platform::FormatDateTime(m.Date)))
      text += line + "\r\n";
    if (ctx.args.size() == 2) {
      *ctx.out << text;
      return static_cast<int>(kExitOk);
    }
    try {
      // Write errors are caught and reported with the file name and exit 1.
      platform::AtomicWriteFile(*ctx.fs, ctx.args[2], text);
    } catch (const std::exception& ex) {
      return Fail(ctx, "cannot write " + ctx.args[2] + ": " + ex.what());
    }
    return static_cast<int>(kExitOk);
  });
}

// Settings that name mailboxes by path follow a rename: the bold marks the
// desktop program restores at start, and the mailbox crash recovery offers.
// from and to are a mailbox's file paths, or a folder's paths with their
// trailing "/" (then everything inside it moves along).
void CarryPathsInOptions(platform::IniFile& options, const std::string& from,
                         const std::string& to) {
  // A from path ending in a slash is a folder, and every path under it moves along.
  const bool folder = EndsWith(from, "/");
  auto moved = [&](const std::string& path, std::string* out) {
    // A path matches when it equals from or, for a folder, starts with it; the new path is to
    // followed by the rest. Renaming folder path P/Jobs/ to P/Work/ turns P/Jobs/A into P/Work/A.
    if (path == from || (folder && StartsWith(path, from))) {
      *out = to + path.substr(from.size());
      return true;
    }
    return false;
  };
  std::string renamed;
  // Bold marks are keyed by path. Each matching key is deleted and written again under its new
  // path with the same value.
  for (const auto& [key, value] : options.ReadSectionValues(opt::BoldedFolders)) {
    if (!moved(key, &renamed)) continue;
    options.DeleteKey(opt::BoldedFolders, key);
    options.WriteString(opt::BoldedFolders, renamed, value);
  }
  // The last open mailbox follows too, so the recovery commands still find it.
  if (moved(ReadOption(options, opt::LastOpenMailbox), &renamed))
    WriteOption(options, opt::LastOpenMailbox, renamed);
  options.Flush();
}

// A mailbox is written under its new name through the access layer, as the
// main window renames the mailbox it shows: the engine opens it (asking for
// its password) and nothing half-renamed is left if writing fails. A folder's
// directory is renamed.
int RunRename(Context& ctx) {
  ParsedOptions opts;
  return WithSession(ctx, "rename", true, opts, [&](MailSession& s) {
    if (ctx.args.size() != 2)
      return UsageError(ctx, "rename", "rename takes MAILBOX|FOLDER/ NEWNAME");
    // A trailing slash on the first argument selects a folder rename.
    const bool folder = EndsWith(ctx.args[0], "/");
    std::string new_name = ctx.args[1];
    // One trailing slash of a new folder name is dropped, unless the name is "/" alone.
    if (folder && new_name.size() > 1 && EndsWith(new_name, "/")) new_name.pop_back();
    cMailNode* node = s.Find(ctx.args[0], folder);
    const std::string old_path = s.tree->NodePath(node);
    if (folder) {
      s.tree->RenameFolder(node, new_name);
    } else {
      // The tree checks the new mailbox name before anything is opened.
      s.tree->CheckMailboxRename(node, new_name);
      // Renaming to the current caption writes nothing and exits 0.
      if (new_name == node->Caption) return static_cast<int>(kExitOk);
      // Opened as current, so a protected mailbox takes its password. It is then renamed and
      // committed, and Caption is set only afterwards, so NodePath below yields the new path.
      s.OpenCurrent(node);
      s.dm->RenameCurrentMailbox(s.tree->RenamedMailboxPath(node, new_name));
      s.dm->CommitCurrentMailbox();
      node->Caption = new_name;
    }
    const std::string new_path = s.tree->NodePath(node);
    // Options are rewritten only when the node's path actually changed.
    if (new_path != old_path) CarryPathsInOptions(*s.settings->OptionsFile, old_path, new_path);
    return static_cast<int>(kExitOk);
  });
}

// The write predicate of the read-only commands: whatever the arguments, it returns false.
bool Never(const std::vector<std::string>&) {
  return false;
}

// Help line shared by the commands whose only option is the password file; a TAB separates the
// option from its description.
constexpr const char* kPasswordOption =
    "--password-file F\ta file holding the password of a protected mailbox";

const CommandRegistrar kTree(
    {"tree", "tree [--password-file F]", RunTree, Never,
     "Prints the folder tree in display order, one node a line: its kind (0 to 4 the default "
     "mailboxes Inbox, Unsent, Sent Items, Unfinished and Trash, 5 another mailbox, 7 a folder), "
     "TAB, its name (\"Jobs/Work\" for a mailbox, \"Jobs/\" for a folder), TAB and the number of "
     "unread messages. Reads only.",
     kPasswordOption});
const CommandRegistrar kLs(
    {"ls", "ls MAILBOX [--password-file F]", RunLs, Never,
     "Lists the messages of a mailbox, the last stored first, one a line: its key, TAB, R (read) "
     "or U (unread), TAB, A (attachments) or -, TAB, the date, TAB, the sender (the recipients in "
     "Unsent, Sent Items and Unfinished), TAB, the account and TAB, the subject. Reads only.",
     kPasswordOption});
const CommandRegistrar kShow(
    {"show", "show MAILBOX KEY [--password-file F]", RunShow, Never,
     "Prints one message: its fields as \"Name: value\" lines, then its header lines, the paths of "
     "its attachments and its body lines, after \"--headers--\", \"--attachments--\" and "
     "\"--body--\". Reads only.",
     kPasswordOption});
const CommandRegistrar kMkbox({"mkbox", "mkbox MAILBOX", RunMkbox, nullptr,
                               "Creates an empty mailbox in an existing folder. Fails when the "
                               "mailbox exists already."});
const CommandRegistrar kMkdir({"mkdir", "mkdir FOLDER", RunMkdir, nullptr,
                               "Creates a folder in an existing folder. Fails when the folder "
                               "exists already."});
const CommandRegistrar kMv(
    {"mv", "mv MAILBOX KEY... --to MAILBOX [--password-file F]", RunMv, nullptr,
     "Moves messages into another mailbox and prints the old key, TAB and the new key of each; a "
     "message takes a new key when the target holds its key already. A missing key exits 2 after "
     "the others have moved.",
     "--to MAILBOX\tthe mailbox the messages go to\n"
     "--password-file F\ta file holding the password of a protected mailbox"});
const CommandRegistrar kCp(
    {"cp", "cp MAILBOX KEY... --to MAILBOX [--password-file F]", RunCp, nullptr,
     "Copies messages into another mailbox and prints the old key, TAB and the new key of each. A "
     "missing key exits 2 after the others have been copied.",
     "--to MAILBOX\tthe mailbox the copies go to\n"
     "--password-file F\ta file holding the password of a protected mailbox"});
const CommandRegistrar kRm({"rm", "rm MAILBOX KEY... [--password-file F]", RunRm, nullptr,
                            "Moves messages into Trash; from Trash they are deleted for good. A "
                            "missing key exits 2 after the others have gone.",
                            kPasswordOption});
const CommandRegistrar kMark({"mark", "mark MAILBOX KEY... --read|--unread [--password-file F]",
                              RunMark, nullptr, "Marks messages as read or as unread.",
                              "--read\tmark them read\n"
                              "--unread\tmark them unread\n"
                              "--password-file F\ta file holding the password of a protected "
                              "mailbox"});
const CommandRegistrar kEmpty({"empty", "empty MAILBOX [--password-file F]", RunEmpty, nullptr,
                               "Deletes every message of a mailbox for good, without moving them "
                               "into Trash.",
                               kPasswordOption});
const CommandRegistrar kCompress({"compress", "compress MAILBOX [--password-file F]", RunCompress,
                                  nullptr,
                                  "Stores every message of a mailbox compressed and rewrites the "
                                  "file without the space that deleted messages left.",
                                  kPasswordOption});
const CommandRegistrar kRecover(
    {"recover", "recover MAILBOX [--password-file F]", RunRecover, nullptr,
     "Rebuilds a mailbox from the work files that a program which ended without closing it left "
     "behind, and prints what it did; the previous mailbox file is kept beside it under a backup "
     "name. Fails when there is nothing to recover.",
     kPasswordOption});
// Only "recovery run" counts as writing; the plain form only reports.
bool RecoveryWrites(const std::vector<std::string>& args) {
  return !args.empty() && args[0] == "run";
}
const CommandRegistrar kRecovery(
    {"recovery", "recovery\nrecovery run [--password-file F]", RunRecovery, RecoveryWrites,
     "Without run, reads only: prints \"clean\" when the desktop program's last run closed its "
     "window, else \"unclean\", a TAB and the mailbox it had open last (\"-\" for none). "
     "\"recovery run\" rebuilds that mailbox as \"recover\" does and marks the run as closed, so "
     "that the next start asks nothing; it exits 1 when there is nothing to recover and 2 when the "
     "mailbox no longer exists.",
     kPasswordOption});
const CommandRegistrar kSaveText(
    {"save-text", "save-text MAILBOX KEY [FILE] [--password-file F]", RunSaveText, Never,
     "Writes a message as the desktop program's \"Save message as...\" does: its Subject, From, "
     "To and Date lines, an empty line and its body, each line ending in CR LF, into FILE or on "
     "standard output. Reads only.",
     "FILE\tthe file to write; standard output without it\n"
     "--password-file F\ta file holding the password of a protected mailbox"});
const CommandRegistrar kRename(
    {"rename", "rename MAILBOX|FOLDER/ NEWNAME [--password-file F]", RunRename, nullptr,
     "Gives a mailbox or a folder a new name in the same folder; a folder is named with a trailing "
     "\"/\". Its mail stays as it is, and the desktop program's bold marks and crash recovery "
     "follow the new name. Prints nothing. Exits 2 when the mailbox or folder does not exist, and "
     "1 with the reason when the new name is taken or cannot be used, or the mailbox is a default "
     "one.",
     "NEWNAME\tthe new name alone, without its folder\n"
     "--password-file F\ta file holding the password of a protected mailbox"});

}  // namespace
}  // namespace rp::cli
