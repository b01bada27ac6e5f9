// draft new|reply|reply-quoted|reply-all|forward [MAILBOX KEY]: the fields a
// composer would open with, without a window; with --save, stores them into
// Unfinished as "Finish later" does.
#include <ostream>

#include "cli/Cli.h"
#include "compose/unitMessageAssembly.h"
#include "compose/unitNewMessage.h"
#include "compose/unitTemplatesSupport.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "shell/unitDialogs.h"
#include "shell/unitUtils.h"
#include "store/QDB.h"
#include "store/unitFoldersSupport.h"
#include "store/unitQDBDataModule.h"

namespace rp::cli {
namespace {

// Message boxes become lines on stderr; questions are answered No.
class DraftDialogs : public IDialogs {
 public:
  explicit DraftDialogs(std::ostream& err) : err_(err) {}
  // Every box is printed with the program prefix. Only a box offering just OK gets kOk; any other
  // button set is answered kNo, so a question never confirms an action.
  MsgResult MessageBox(const std::string&, const std::string& text, MsgIcon,
                       MsgButtons buttons) override {
    err_ << "ravenpost-cli: " << text << "\n";
    return buttons == MsgButtons::kOk ? MsgResult::kOk : MsgResult::kNo;
  }

 private:
  std::ostream& err_;
};

// Acts as the composer's host in place of the main window. It hands over the data module and the
// tree's Unsent and Unfinished paths, ignores mailbox-change notices and refuses to send, so a
// draft can only be stored.
class DraftHost : public IComposerHost {
 public:
  DraftHost(TQDBDataModule& data, cMailTree& tree) : data_(data), tree_(tree) {}
  TQDBDataModule& DataModule() override { return data_; }
  // The path is empty when the tree has no Unsent node, through Path below.
  std::string UnsentPath() override { return Path(tree_.UnsentNode()); }
  std::string UnfinishedPath() override { return Path(tree_.UnfinishedNode()); }
  void MailboxChanged(const std::string&) override {}
  // Every send request returns false: this command stores drafts and sends nothing.
  bool SendStoredMessage(const std::string&, const std::string&) override { return false; }

 private:
  // A null node maps to an empty string instead of being passed to NodePath.
  std::string Path(cMailNode* n) { return n ? tree_.NodePath(n) : std::string(); }
  TQDBDataModule& data_;
  cMailTree& tree_;
};

// Turns a composer focus constant into the word printed on the focus line. Any value other than
// the four listed falls to "to".
const char* FocusName(int field) {
  switch (field) {
    case kFocusCC:
      return "cc";
    case kFocusBCC:
      return "bcc";
    case kFocusSubject:
      return "subject";
    case kFocusBody:
      return "body";
    default:
      return "to";
  }
}

// The mailbox file of "Jobs/Work".
std::string MailboxPath(const cMailTree& tree, const std::string& name) {
  // Starts at the mail folder and appends each segment before the last with kFolderExtension and a
  // slash; the last segment gets kMailboxExtension. "Jobs/Work" becomes the mail folder, "Jobs"
  // with kFolderExtension and "/", then "Work" with kMailboxExtension.
  std::string path = tree.MailFolder();
  size_t start = 0;
  while (true) {
    const size_t slash = name.find('/', start);
    if (slash == std::string::npos) break;
    path += name.substr(start, slash - start) + kFolderExtension + "/";
    start = slash + 1;
  }
  return path + name.substr(start) + kMailboxExtension;
}

// Tells the registry whether a run writes by scanning the raw arguments for --save. Without it the
// command is read-only.
bool DraftWrites(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--save") return true;
  return false;
}

// Prints one line per field, one attach line per attachment, then the body after --body-- as
// stored, with no newline added after it.
void PrintContent(std::ostream& out, const cComposeContent& c) {
  out << "account: " << c.Account << "\n"
      << "to: " << c.To << "\n"
      << "cc: " << c.CC << "\n"
      << "bcc: " << c.BCC << "\n"
      << "subject: " << c.Subject << "\n"
      << "focus: " << FocusName(c.FocusField) << "\n";
  for (const std::string& a : c.Attachments) out << "attach: " << a << "\n";
  out << "--body--\n" << c.Body;
}

// draft template NAME: the composer as the template starts it.
int RunDraftTemplate(Context& ctx) {
  // args[0] is "template", so exactly one NAME must follow it.
  if (ctx.args.size() != 2) return UsageError(ctx, "draft", "draft template takes NAME");
  try {
    auto settings = OpenSettingsFiles(*ctx.fs, ctx.home);
    bool known = false;
    // The NAME is matched against every template name without regard to ASCII case, so a
    // differently cased NAME is still accepted.
    for (const std::string& n : TemplateNames(*settings))
      if (SameTextAscii(n, ctx.args[1])) known = true;
    if (!known) return Fail(ctx, "no such template: " + ctx.args[1], kExitNotFound);
    std::string error;
    // TemplateContent reports a problem through error and does not throw, so the content is
    // printed first and the error then decides the exit code.
    PrintContent(*ctx.out,
                 TemplateContent(*settings, *ctx.fs, ReadTemplate(*settings, ctx.args[1]), error));
    return error.empty() ? kExitOk : Fail(ctx, error);
  } catch (const std::exception& e) {
    return Fail(ctx, e.what());
  }
}

int RunDraft(Context& ctx) {
  ParsedOptions o;
  std::string error;
  // --password-file takes a value and --save is a flag. The kind and the positional arguments are
  // checked only after parsing.
  if (!ParseOptions(ctx.args, {{"--password-file", true}, {"--save", false}}, &o, &error))
    return UsageError(ctx, "draft", error);
  if (ctx.args.empty()) return UsageError(ctx, "draft", "draft needs a kind");
  const std::string kind = ctx.args[0];
  if (kind == "template") return RunDraftTemplate(ctx);
  const bool is_new = kind == "new";
  if (!is_new && kind != "reply" && kind != "reply-quoted" && kind != "reply-all" &&
      kind != "forward")
    return UsageError(ctx, "draft", "unknown kind " + kind);
  // new takes only the kind. Every other kind needs three arguments: the kind, MAILBOX and KEY.
  if (ctx.args.size() != (is_new ? 1u : 3u))
    return UsageError(
        ctx, "draft",
        is_new ? "draft new takes no MAILBOX KEY" : "draft " + kind + " takes MAILBOX KEY");
  const bool save = o.Has("--save");
  try {
    auto settings = OpenSettingsFiles(*ctx.fs, ctx.home);
    ResolveLocations(*settings);
    // The mail folder must be configured and must exist as a directory, tested without its
    // trailing slash, before the tree is built.
    if (settings->MailFolder.empty()) return Fail(ctx, "no mail folder is configured");
    if (!ctx.fs->IsDirectory(platform::WithoutTrailingSlash(settings->MailFolder)))
      return Fail(ctx, "the mail folder " + settings->MailFolder + " does not exist");
    const std::string work = platform::WorkFolder(settings->HomeFolder);
    cMailTree tree(*ctx.fs, settings->MailFolder, work);
    // The tree is built for writing only when the draft is going to be saved.
    tree.BuildMailTree(save);

    cDA3Message source;
    if (!is_new) {
      // The source message is read through a read-only engine, so a reply or forward leaves its
      // mailbox unchanged. A wrong password shows up as EQDBInvalidPW from SetFileName.
      const std::string path = MailboxPath(tree, ctx.args[1]);
      cMailNode* node = tree.FindNodeByPath(path);
      if (!node || !node->IsMailbox())
        return Fail(ctx, "no such mailbox: " + ctx.args[1], kExitNotFound);
      TQDB e(*ctx.fs, work);
      e.SetReadOnly(true);
      if (o.Has("--password-file"))
        e.SetPassword(ReadPasswordFile(*ctx.fs, o.Get("--password-file")));
      try {
        e.SetFileName(path);
      } catch (const EQDBInvalidPW&) {
        return Fail(ctx, "wrong password for " + ctx.args[1]);
      }
      if (!e.FindKey(ctx.args[2]))
        return Fail(ctx, "no such message: " + ctx.args[2], kExitNotFound);
      MessageFromStream(e.GetItem(), true, source);
    }

    platform::Clock& clock = ctx.env->Time();
    const double unix_now = clock.UnixTime();
    // Local time is the Unix time shifted by the current UTC offset in seconds. An offset of 120
    // minutes adds 7200 seconds before the conversion.
    const platform::TDateTime now =
        platform::UnixToDateTime(unix_now + clock.UtcOffsetMinutes(unix_now) * 60.0);
    cComposeContent c;
    if (is_new) {
      // A new message has no quoting flag, no request record and no source message.
      c = AssembleMessage(*settings, *ctx.fs, TAssemblyKind::kNew, false, nullptr, nullptr, now);
    } else if (kind == "reply-all") {
      // Reply-all is assembled as a request built from the source message, not through kReply.
      const CustomDataRecord r = MakeReplyAllRequest(*settings, source);
      c = AssembleMessage(*settings, *ctx.fs, TAssemblyKind::kRequest, false, &r, &source, now);
    } else {
      // Forward and both reply kinds share this call. Only reply-quoted passes true as the quoting
      // flag, and forward differs from the replies only in its assembly kind.
      c = AssembleMessage(*settings, *ctx.fs,
                          kind == "forward" ? TAssemblyKind::kForward : TAssemblyKind::kReply,
                          kind == "reply-quoted", nullptr, &source, now);
    }

    std::ostream& out = *ctx.out;
    PrintContent(out, c);
    // Without --save the content is printed and nothing is opened for writing.
    if (!save) return kExitOk;

    // Saving drives the same composer logic the window uses: a data module on the tree, a plain
    // view and DraftHost. The logic is opened, then filled with the assembled content, then
    // stored.
    DraftDialogs dialogs(*ctx.err);
    TQDBDataModule data(*settings, ctx.env->Time(), tree, dialogs, nullptr);
    ReportWorkFileRecovery(ctx, data);
    DraftHost host(data, tree);
    cPlainComposerView view;
    cNewMessageLogic logic(*settings, dialogs, view, host, *ctx.env);
    logic.Open();
    logic.Fill(std::move(c));
    // A failed save returns kExitFailed with no message of its own here. Boxes the logic raised
    // have gone to stderr through DraftDialogs.
    if (!logic.SaveMessage(TSaveKind::kUnfinished)) return kExitFailed;
    // The data module's current mailbox is closed before the stored key is printed as the last
    // line.
    data.CloseCurrentMailbox();
    out << "key: " << logic.StoredKey() << "\n";
    return kExitOk;
  } catch (const std::exception& e) {
    return Fail(ctx, e.what());
  }
}

// Registered with DraftWrites, so draft counts as a writing command only when --save is among its
// arguments.
const CommandRegistrar kDraft(
    {"draft",
     "draft new|reply|reply-quoted|reply-all|forward [MAILBOX KEY] [--password-file F] [--save]\n"
     "draft template NAME",
     RunDraft, DraftWrites,
     "Prints what a new message, a reply, a quoted reply, a reply to all or a forward of the "
     "message KEY of MAILBOX opens with, as the composer window would be filled: \"account: \", "
     "\"to: \", \"cc: \", \"bcc: \", \"subject: \" and \"focus: \" lines (the field that gets "
     "the focus: to, cc, bcc, subject or body), an \"attach: \" line for each attached file, "
     "then \"--body--\" and the body lines. Reads only, unless --save stores the draft into "
     "Unfinished as \"Finish later\" does and prints \"key: \" and its key last. draft "
     "template prints what a message started from the template NAME opens with.",
     "--password-file F\ta file holding the password of a protected mailbox\n"
     "--save\tstore the draft into Unfinished"});

}  // namespace
}  // namespace rp::cli
