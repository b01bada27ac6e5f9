// rules list incoming|outgoing: the text of every rule, one a line, in the
// order the rules are tried.
// rules test incoming|outgoing (FILE | --message MAILBOX KEY): which rule
// would act on a message, and why, without filing anything.
#include <cerrno>
#include <memory>
#include <ostream>

#include "cli/Cli.h"
#include "mainwindow/unitRuleTestSource.h"
#include "platform/Paths.h"
#include "rules/unitIncomingRulesSupport.h"
#include "rules/unitOutgoingRulesSupport.h"
#include "rules/unitRuleDryRun.h"
#include "shell/unitUtils.h"
#include "store/QDB.h"
#include "store/unitFoldersSupport.h"
#include "store/unitQDBDataModule.h"

namespace rp::cli {
namespace {

// Listing and testing show no message box: the dry run reports the
// invalid-folder warning as a line instead.
class NoDialogs : public IDialogs {
 public:
  MsgResult MessageBox(const std::string&, const std::string&, MsgIcon, MsgButtons) override {
    // Answers every prompt with kCancel, so loading rules never waits on a user.
    return MsgResult::kCancel;
  }
};

// A thrown exit: the message is already printed.
struct Exit {
  // Helpers throw this after printing, and RunTest's single catch returns the code.
  int code;
};

int RunList(Context& ctx, const std::string& kind) {
  auto s = OpenSettingsFiles(*ctx.fs, ctx.home);
  // Locations are resolved before MailFolder and the rules files are used.
  ResolveLocations(*s);
  cDiskRuleFolders folders(*ctx.fs, s->MailFolder);
  NoDialogs dialogs;
  if (kind == "incoming") {
    cIncomingRules rules(*s->IncomingRulesFile, folders, dialogs);
    rules.LoadIncomingRules();
    // TsvField keeps each rule's text on one line, even when it contains breaks or tabs.
    for (const auto& r : rules.Rules()) *ctx.out << TsvField(rules.DescribeIncomingRule(r)) << "\n";
  } else {
    cOutgoingRules rules(*s->OutgoingRulesFile, folders, dialogs);
    rules.LoadOutgoingRules();
    for (const auto& r : rules.Rules()) *ctx.out << TsvField(rules.DescribeOutgoingRule(r)) << "\n";
  }
  return kExitOk;
}

// The record of a message file, made as the get-mail session makes the
// record of a message it received.
cDA3Message RecordFromFile(Context& ctx, const std::string& path, const std::string& account) {
  try {
    // Builds the record the same way the get-mail session builds one for a received message, using
    // the environment clock and the given account.
    return ReceivedRecordFromFile(*ctx.fs, ctx.env->Time(), path, account);
  } catch (const platform::IoError& e) {
    // ENOENT maps to kExitNotFound, and every other read error to kExitFailed.
    throw Exit{Fail(ctx, e.what(), e.error() == ENOENT ? kExitNotFound : kExitFailed)};
  }
}

// The node of a MAILBOX argument ("Jobs/Clients/Work"); exit 2 when there
// is none.
const cMailNode* FindMailbox(Context& ctx, const cMailTree& tree, const std::string& name) {
  // "Jobs/Clients/Work" becomes MailFolder + "Jobs" + kFolderExtension + "/" + "Clients" +
  // kFolderExtension + "/" + "Work" + kMailboxExtension. Every segment but the last names a
  // folder.
  std::string path = tree.MailFolder();
  size_t start = 0;
  while (true) {
    const size_t slash = name.find('/', start);
    if (slash == std::string::npos) break;
    path += name.substr(start, slash - start) + kFolderExtension + "/";
    start = slash + 1;
  }
  path += name.substr(start) + kMailboxExtension;
  // An empty name skips the lookup, and a node that is a folder rather than a mailbox is refused
  // in the same way.
  const cMailNode* n = name.empty() ? nullptr : tree.FindNodeByPath(path);
  if (!n || !n->IsMailbox()) throw Exit{Fail(ctx, "no such mailbox: " + name, kExitNotFound)};
  return n;
}

// A stored message, read through a read-only engine: nothing is written
// and no work file is made.
cDA3Message StoredRecord(Context& ctx, const cSettingsFiles& s, const std::string& mailbox,
                         const std::string& key, const std::string* password) {
  // Both checks come before the tree is built, so a missing mail folder gives a plain message.
  if (s.MailFolder.empty()) throw Exit{Fail(ctx, "no mail folder is configured")};
  if (!ctx.fs->IsDirectory(platform::WithoutTrailingSlash(s.MailFolder)))
    throw Exit{Fail(ctx, "the mail folder " + s.MailFolder + " does not exist")};
  cMailTree tree(*ctx.fs, s.MailFolder, platform::WorkFolder(s.HomeFolder));
  tree.BuildMailTree(false);
  const cMailNode* n = FindMailbox(ctx, tree, mailbox);
  TQDB engine(*ctx.fs, platform::WorkFolder(s.HomeFolder));
  engine.SetReadOnly(true);
  // With a null password the engine keeps its own default; an empty password read from a file is
  // still set.
  if (password) engine.SetPassword(*password);
  try {
    // Opening the file is where a wrong password surfaces. It prints the translated text and exits
    // with kExitFailed, not a generic Fail.
    engine.SetFileName(tree.NodePath(n));
  } catch (const EQDBInvalidPW&) {
    *ctx.err << Translate(kInvalidPasswordText) << "\n";
    throw Exit{kExitFailed};
  }
  if (!engine.FindKey(key)) throw Exit{Fail(ctx, "no such message: " + key, kExitNotFound)};
  cDA3Message m;
  MessageFromStream(engine.GetItem(), true, m);
  return m;
}

int RunTest(Context& ctx) {
  const auto& a = ctx.args;
  // a[1] is safe to read because RunRules checked kind_ok before calling this.
  const std::string kind = a[1];
  std::string file, mailbox, key, account, password_file;
  bool has_message = false, has_account = false, has_password = false, all = false;
  // The words are read by hand from index 2, after "test" and the kind.
  for (size_t i = 2; i < a.size(); ++i) {
    const std::string& w = a[i];
    if (w == "--message") {
      // --message needs two more words, so i + 2 must still be inside the list, and it may appear
      // only once.
      if (has_message || i + 2 >= a.size())
        return UsageError(ctx, "rules", "--message takes MAILBOX KEY");
      has_message = true;
      mailbox = a[++i];
      key = a[++i];
    } else if (w == "--account" || w == "--password-file") {
      if (i + 1 >= a.size()) return UsageError(ctx, "rules", w + " needs a value");
      (w == "--account" ? account : password_file) = a[++i];
      (w == "--account" ? has_account : has_password) = true;
    } else if (w == "--all") {
      all = true;
    } else if (w.size() > 1 && w[0] == '-') {
      return UsageError(ctx, "rules", "unknown option " + w);
    } else if (file.empty()) {
      file = w;
    } else {
      return UsageError(ctx, "rules", "rules test takes one FILE");
    }
  }
  // Exactly one source is allowed: both a FILE and --message, or neither, is a usage error.
  if (has_message == !file.empty())
    return UsageError(ctx, "rules", "rules test takes a FILE or --message MAILBOX KEY");
  if (has_password && !has_message)
    return UsageError(ctx, "rules", "--password-file goes with --message");

  try {
    auto s = OpenSettingsFiles(*ctx.fs, ctx.home);
    ResolveLocations(*s);
    cDA3Message msg;
    if (has_message) {
      std::string password;
      if (has_password) password = ReadPasswordFile(*ctx.fs, password_file);
      msg = StoredRecord(ctx, *s, mailbox, key, has_password ? &password : nullptr);
      // --account replaces the stored message's account. A file record gets the account at build
      // time, which is empty when none was given.
      if (has_account) msg.Account = account;
    } else {
      msg = RecordFromFile(ctx, file, account);
    }
    // The trailing slash is added once, then shared by the rule folders and the mailbox naming in
    // the report.
    const std::string mail_folder = platform::WithTrailingSlash(s->MailFolder);
    cDiskRuleFolders folders(*ctx.fs, mail_folder);
    NoDialogs dialogs;
    cRuleDryRun run;
    if (kind == "incoming") {
      cIncomingRules rules(*s->IncomingRulesFile, folders, dialogs);
      rules.LoadIncomingRules();
      run = DryRunIncomingRules(rules, folders, msg);
    } else {
      cOutgoingRules rules(*s->OutgoingRulesFile, folders, dialogs);
      rules.LoadOutgoingRules();
      run = DryRunOutgoingRules(rules, folders, msg);
    }
    std::string text;
    // The lambda turns destination paths into mailbox names relative to the mail folder. --all
    // adds the per-rule lines.
    for (const std::string& line : DryRunReport(run, all, [&](const std::string& path) {
           return MailboxNameBelow(mail_folder, path);
         }))
      text += line + "\n";
    // The report is built in full first, so a failure during building prints none of it.
    ctx.out->write(text.data(), static_cast<std::streamsize>(text.size()));
    return kExitOk;
  } catch (const Exit& e) {
    // The message behind this code has already been printed.
    return e.code;
  } catch (const EQDBInvalidPW&) {
    *ctx.err << Translate(kInvalidPasswordText) << "\n";
    return kExitFailed;
  } catch (const std::exception& e) {
    return Fail(ctx, e.what());
  }
}

int RunRules(Context& ctx) {
  const auto& a = ctx.args;
  const bool kind_ok = a.size() >= 2 && (a[1] == "incoming" || a[1] == "outgoing");
  // "test" is checked before the strict two-word form that list requires.
  if (!a.empty() && a[0] == "test") {
    if (!kind_ok) return UsageError(ctx, "rules", "rules test takes 'incoming' or 'outgoing'");
    return RunTest(ctx);
  }
  // list takes exactly two words: list and a kind.
  if (a.size() != 2 || a[0] != "list" || !kind_ok)
    return UsageError(ctx, "rules", "rules takes 'list incoming' or 'list outgoing'");
  return RunList(ctx, a[1]);
}

// Listing and testing change no file, so the rules command never asks for the write lock.
bool RulesWrites(const std::vector<std::string>&) {
  return false;
}

const CommandRegistrar kRules(
    {"rules",
     "rules list incoming|outgoing\n"
     "rules test incoming|outgoing (FILE | --message MAILBOX KEY [--password-file F]) "
     "[--account NAME] [--all]",
     RunRules, RulesWrites,
     "Prints the text of every incoming or outgoing rule, one a line, in the order the rules are "
     "tried. 'rules test' shows which rule would act on a message and why, as 'name: value' "
     "lines (rule, text, why, warning, action, destination), without filing the message, playing "
     "a sound or changing any file.",
     "FILE\ta message in internet format, taken as a received message\n"
     "--message MAILBOX KEY\ta stored message instead of a file\n"
     "--password-file F\ta file holding the password of a protected mailbox\n"
     "--account NAME\tthe account the message counts as received with\n"
     "--all\tfirst one line per rule: position, match or no match, the rule's text"});

}  // namespace
}  // namespace rp::cli
