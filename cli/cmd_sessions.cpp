// Mail sessions without windows:
//   fetch [--account NAME]            a get-mail session; prints the number of new messages
//   preview --account NAME [--delete|--fetch UID...]
//                                     lists (deletes, fetches) the messages on the server
//   send                              sends every message of Unsent; prints the number sent
//   queue --account NAME --to ADDRS [--cc ADDRS] [--bcc ADDRS] --subject TEXT
//         [--attach FILE]... [--body-file F]
//                                     files a new message into Unsent; prints its key
//   import MAILBOX FILE... | --mbox FILE | --maildir DIR [--rules]
//                                     files messages read from files; prints the number filed
// fetch and send run as background sessions: no questions are asked, every
// error (and every message box a windowed session would show) is printed on
// stderr, and the exit status is 1 when any error was listed.
#include <unistd.h>

#include <iostream>
#include <memory>
#include <ostream>
#include <sstream>

#include "cli/Cli.h"
#include "compose/unitNewMessage.h"
#include "core/unitMailCore.h"
#include "platform/EventPump.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "rules/unitRulesSharedUtils.h"
#include "shell/unitDialogs.h"
#include "shell/unitUtils.h"
#include "store/unitFoldersSupport.h"
#include "store/unitQDBDataModule.h"
#include "transport/VekPOP3.h"
#include "transport/unitAccountsSupport.h"
#include "transport/unitGetMailSupport.h"
#include "transport/unitMailImport.h"
#include "transport/unitMailSessions.h"
#include "transport/unitPreviewMail.h"
#include "transport/unitSendMailSupport.h"

namespace rp::cli {
namespace {

// Message boxes become error lines; questions are answered No.
class ListingDialogs : public IDialogs {
 public:
  explicit ListingDialogs(std::ostream& err) : err_(err) {}
  // CR and LF become spaces, so each box fills exactly one stderr line. Yes/No and Yes/No/Cancel
  // questions get No; every other box gets Ok.
  MsgResult MessageBox(const std::string& caption, const std::string& text, MsgIcon,
                       MsgButtons buttons) override {
    std::string one = text;
    for (char& c : one)
      if (c == '\r' || c == '\n') c = ' ';
    err_ << "ravenpost-cli: " << caption << ": " << one << "\n";
    ++count;
    return buttons == MsgButtons::kYesNo || buttons == MsgButtons::kYesNoCancel ? MsgResult::kNo
                                                                                : MsgResult::kOk;
  }
  // Every box shown adds one. World::ErrorStatus and RunImport turn a nonzero count into exit
  // status 1.
  int count = 0;

 private:
  std::ostream& err_;
};

// The sessions' host without windows.
class HeadlessHost : public ISessionHost {
 public:
  HeadlessHost(std::ostream& err, platform::IniFile& options) : err_(err), options_(options) {}
  // Set by World once the core exists. While it is null, SendUnsentMessages returns false.
  TQDBDataModule* data = nullptr;

  // No views are created: sessions run without any window.
  std::unique_ptr<IGetMailView> CreateGetMailView(ISessionWindowEvents&) override {
    return nullptr;
  }
  std::unique_ptr<ISendMailView> CreateSendMailView(ISessionWindowEvents&) override {
    return nullptr;
  }
  void AddToWindowList(const void*, const std::string&) override {}
  void RemoveFromWindowList(const void*) override {}
  void SetStatusPanel(int, const std::string&) override {}
  void SetTrayIcon(TTrayState, const std::string&) override {}
  void PlayEventSound(const std::string&) override {}
  void MarkMailboxNew(const std::string& path) override {
    // The desktop program shows the mailbox in bold at its next start.
    options_.WriteString("BoldedFolders", path, "1");
  }
  void MailboxChanged(const std::string&) override {}
  void SessionError(const std::string& text) override { err_ << "ravenpost-cli: " << text << "\n"; }
  void RefreshCurrentMailbox() override {}
  void NewMailArrived(const cNewMail&) override {}
  bool SendUnsentMessages() override { return data && data->SendUnsentMessages(); }
  // Never offline, and going online is always accepted. Password and certificate prompts are
  // refused, so a missing POP3 password or an untrusted certificate makes that session fail
  // instead of waiting for an answer.
  bool IsOffline() override { return false; }
  bool AskGoOnline() override { return true; }
  void OpenNewAccountWindowLater() override {}
  bool AskPOP3Password(const std::string&, std::string&) override { return false; }
  bool AskTrustCertificate(const cCertificatePrompt&) override { return false; }

 private:
  std::ostream& err_;
  platform::IniFile& options_;
};

// Thrown after Fail has already printed the reason. Each Run function catches it and returns code
// unchanged.
struct Exit {
  int code;
};

// Everything a session command works with: the mail subsystems on a loop of
// the command's own.
struct World {
  Context& ctx;
  platform::SimpleEventLoop& pump;
  std::unique_ptr<cSettingsFiles> settings;
  ListingDialogs dialogs;
  std::unique_ptr<HeadlessHost> host;
  std::unique_ptr<cMailCore> core;

  // A missing or absent mail folder is reported and thrown as Exit{kExitFailed} before any
  // subsystem is built.
  explicit World(Context& c) : ctx(c), pump(*c.loop), dialogs(*c.err) {
    settings = OpenSettingsFiles(*ctx.fs, ctx.home);
    ResolveLocations(*settings);
    if (settings->MailFolder.empty() ||
        !ctx.fs->IsDirectory(platform::WithoutTrailingSlash(settings->MailFolder))) {
      Fail(ctx, "no mail folder is configured (or it does not exist)");
      throw Exit{kExitFailed};
    }
    // The attachments folder is created, with its parents, before any session or import can save
    // into it.
    if (!settings->AttachmentsFolder.empty())
      platform::CreateDirectories(*ctx.fs,
                                  platform::WithoutTrailingSlash(settings->AttachmentsFolder));
    host = std::make_unique<HeadlessHost>(*ctx.err, *settings->OptionsFile);
    core = std::make_unique<cMailCore>(*settings, *ctx.env, dialogs, *host);
    core->Tree().BuildMailTree();
    ReportWorkFileRecovery(ctx, core->Data());
    // Only now can the host hand SendUnsentMessages on to the data module.
    host->data = &core->Data();
    // Nobody reads a closing window here: sessions end at once.
    core->Sessions().CloseDelayMs = 0;
  }
  // The core is destroyed first because it refers to settings and host. The settings files are
  // then closed while the pointer still owns them.
  ~World() {
    core.reset();
    if (settings) CloseSettingsFiles(*settings, true);
  }
  cMailTree& Tree() { return core->Tree(); }
  TQDBDataModule& Data() { return core->Data(); }
  cMailSessions& Sessions() { return core->Sessions(); }

  // Runs the event loop until every session has ended.
  void RunSessions() {
    // The loop runs until no session is active and none is busy. One more pass then handles events
    // that were still queued when the last session ended.
    pump.RunUntil([this] { return !Sessions().Active() && !Sessions().Busy(); });
    pump.ProcessPendingEvents();
  }
  int ErrorStatus() const {
    // "+" binds before ">", which binds before "?:". So one session error or one message box is
    // enough for kExitFailed.
    return core->Sessions().TotalErrors() + dialogs.count > 0 ? kExitFailed : kExitOk;
  }

  // Maps "Jobs/Work" onto the tree the same way the search command does, but accepts mailboxes
  // only. Trailing slashes are dropped, so "Jobs/" is looked up as the mailbox Jobs. An empty
  // name, an unknown node or a folder node exits with kExitNotFound via Exit.
  std::string MailboxPath(const std::string& name) const {
    std::string rest = name;
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    cMailTree& tree = core->Tree();
    std::string path = tree.MailFolder();
    size_t start = 0;
    for (size_t slash; (slash = rest.find('/', start)) != std::string::npos; start = slash + 1)
      path += rest.substr(start, slash - start) + kFolderExtension + "/";
    path += rest.substr(start) + kMailboxExtension;
    cMailNode* n = tree.FindNodeByPath(path);
    if (rest.empty() || !n || !n->IsMailbox()) {
      Fail(ctx, "no such mailbox: " + name, kExitNotFound);
      throw Exit{kExitNotFound};
    }
    return path;
  }
};

// Paths starting with "/" are returned as given, and others are joined to the current directory.
// If getcwd fails, for example because the directory is longer than the buffer, the relative path
// is returned unchanged.
std::string AbsolutePath(const std::string& p) {
  if (!p.empty() && p[0] == '/') return p;
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return p;
  return platform::JoinPath(buf, p);
}

int RunFetch(Context& ctx) {
  ParsedOptions opts;
  std::string error;
  if (!ParseOptions(ctx.args, {{"--account", true}}, &opts, &error))
    return UsageError(ctx, "fetch", error);
  if (!ctx.args.empty()) return UsageError(ctx, "fetch", "unexpected argument " + ctx.args[0]);
  try {
    World w(ctx);
    std::vector<cGetMailAccount> accounts;
    if (opts.Has("--account")) {
      const std::string name = opts.Get("--account");
      if (!AccountExists(*w.settings, name))
        return Fail(ctx, "no such account: " + name, kExitNotFound);
      // Without --account the list stays empty. The check below only makes sure that at least one
      // account is set up.
      accounts.push_back({name, false, {}});
    } else if (AccountNames(*w.settings).empty()) {
      return Fail(ctx, "no mail account is set up");
    }
    w.Sessions().StartGetMail(false, accounts, false, true);
    w.RunSessions();
    *ctx.out << w.Sessions().TotalNewMessages() << "\n";
    return w.ErrorStatus();
  } catch (const Exit& e) {
    return e.code;
  }
}

int RunSend(Context& ctx) {
  if (!ctx.args.empty()) return UsageError(ctx, "send", "send takes no arguments");
  try {
    World w(ctx);
    // A journal that could not be replayed, or one whose record was
    // refused, holds the run back: nothing goes out before the user has
    // read why (the error is on stderr).
    if (!w.Sessions().RecoverSendJournals()) {
      *ctx.out << 0 << "\n";
      return kExitFailed;
    }
    // This starts the send sessions; RunSessions then waits for them to end.
    w.Data().SendUnsentMessages();
    w.RunSessions();
    *ctx.out << w.Sessions().TotalSent() << "\n";
    return w.ErrorStatus();
  } catch (const Exit& e) {
    return e.code;
  }
}

int RunQueue(Context& ctx) {
  ParsedOptions o;
  std::string error;
  if (!ParseOptions(ctx.args,
                    {{"--account", true},
                     {"--to", true},
                     {"--cc", true},
                     {"--bcc", true},
                     {"--subject", true},
                     {"--attach", true, true},
                     {"--body-file", true}},
                    &o, &error))
    return UsageError(ctx, "queue", error);
  if (!ctx.args.empty()) return UsageError(ctx, "queue", "unexpected argument " + ctx.args[0]);
  if (!o.Has("--account") || !o.Has("--to") || !o.Has("--subject"))
    return UsageError(ctx, "queue", "queue needs --account, --to and --subject");
  try {
    World w(ctx);
    const std::string account = o.Get("--account");
    // The account is checked only after World has verified the mail folder, so a missing folder is
    // reported first.
    if (!AccountExists(*w.settings, account))
      return Fail(ctx, "no such account: " + account, kExitNotFound);
    std::string body;
    if (o.Has("--body-file")) {
      try {
        body = platform::ReadFile(*ctx.fs, o.Get("--body-file"));
      } catch (const std::exception& e) {
        // An unreadable body file exits with 2, the same status as a missing attachment.
        return Fail(ctx, e.what(), kExitNotFound);
      }
    } else {
      std::ostringstream s;
      // Standard input is read to end of file, so the command waits until input is closed.
      s << ctx.in->rdbuf();
      body = s.str();
    }
    // The record is made as the composer makes it.
    cComposedFields fields;
    fields.Subject = o.Get("--subject");
    fields.To = o.Get("--to");
    fields.CC = o.Get("--cc");
    fields.BCC = o.Get("--bcc");
    fields.Account = account;
    fields.Body = SplitLines(body);
    for (const std::string& f : o.GetAll("--attach")) {
      // Attachments are stored as absolute paths, so the message does not depend on the directory
      // the command ran in. A directory is rejected as if it were missing.
      const std::string path = AbsolutePath(f);
      if (!ctx.fs->Exists(path) || ctx.fs->IsDirectory(path))
        return Fail(ctx, "no such file: " + f, kExitNotFound);
      fields.Attachments.push_back(path);
    }
    cDA3Message m;
    BuildMessage(*w.settings, fields, m, platform::Now(ctx.env->Time()));
    cMailNode* unsent = w.Tree().UnsentNode();
    if (!unsent) return Fail(ctx, "the Unsent mailbox is missing");
    *ctx.out << w.Data().StoreMessage(w.Tree().NodePath(unsent), m, "") << "\n";
    return w.ErrorStatus();
  } catch (const Exit& e) {
    return e.code;
  } catch (const std::exception& e) {
    return Fail(ctx, e.what());
  }
}

int RunImport(Context& ctx) {
  ParsedOptions o;
  std::string error;
  if (!ParseOptions(ctx.args, {{"--mbox", true}, {"--maildir", true}, {"--rules", false}}, &o,
                    &error))
    return UsageError(ctx, "import", error);
  if (ctx.args.empty()) return UsageError(ctx, "import", "import needs a MAILBOX");
  const std::string mailbox = ctx.args[0];
  // The first argument is always the target mailbox; any further arguments are message files.
  const std::vector<std::string> files(ctx.args.begin() + 1, ctx.args.end());
  // Exactly one kind of source is allowed. For example, "import Inbox a.eml --mbox x" counts 2 and
  // is a usage error.
  const int sources =
      (files.empty() ? 0 : 1) + (o.Has("--mbox") ? 1 : 0) + (o.Has("--maildir") ? 1 : 0);
  if (sources != 1)
    return UsageError(ctx, "import", "give either FILE..., --mbox FILE or --maildir DIR");
  try {
    World w(ctx);
    // Filed messages go through this filer, and Flush below finishes them. A failure to flush
    // still counts as a failure.
    cMailboxFiler filer(w.Data());
    // MailboxPath may throw Exit(kExitNotFound) here. The rules pointer stays null unless --rules
    // is given.
    cImportTarget target{*ctx.fs,
                         ctx.env->Time(),
                         filer,
                         w.settings->AttachmentsFolder,
                         w.MailboxPath(mailbox),
                         o.Has("--rules") ? &w.core->IncomingRules() : nullptr,
                         ""};
    int filed = 0, failed = 0;
    // An attachment that could not be saved counts as a failure. Its message still counts as filed
    // when ImportMessage returns a non-empty result.
    auto failed_attachment = [&](const std::string& path) {
      *ctx.err << "ravenpost-cli: " << Translate("Could not save attachment to: ") << path << "\n";
      ++failed;
    };
    // A non-empty result counts as filed and an empty one counts as neither. An exception is
    // reported under what, counted, and the next message is tried.
    auto one = [&](const std::string& what, const std::string& text) {
      try {
        if (!ImportMessage(target, text, failed_attachment).empty()) ++filed;
      } catch (const std::exception& e) {
        *ctx.err << "ravenpost-cli: " << what << ": " << e.what() << "\n";
        ++failed;
      }
    };
    auto read_file = [&](const std::string& path, std::string& text) {
      try {
        text = platform::ReadFile(*ctx.fs, path);
        return true;
      } catch (const std::exception& e) {
        *ctx.err << "ravenpost-cli: " << e.what() << "\n";
        ++failed;
        return false;
      }
    };
    if (o.Has("--mbox")) {
      std::unique_ptr<cMboxReader> reader;
      try {
        // An mbox file that cannot be opened ends the command with status 2 before anything is
        // filed.
        reader = std::make_unique<cMboxReader>(*ctx.fs, o.Get("--mbox"));
      } catch (const std::exception& e) {
        return Fail(ctx, e.what(), kExitNotFound);
      }
      std::string text;
      int n = 0;
      while (reader->Next(text)) one("message #" + std::to_string(++n), text);
    } else {
      std::vector<std::string> list = files;
      if (o.Has("--maildir")) {
        const std::string dir = o.Get("--maildir");
        if (!ctx.fs->IsDirectory(dir)) return Fail(ctx, "no such folder: " + dir, kExitNotFound);
        list = MaildirFiles(*ctx.fs, dir);
      }
      for (const std::string& f : list) {
        std::string text;
        // Line ends are normalised only for single files and maildir files. Messages from the mbox
        // reader are passed on as returned.
        if (read_file(f, text)) one(f, NormaliseLineEnds(text));
      }
    }
    try {
      filer.Flush();
    } catch (const std::exception& e) {
      *ctx.err << "ravenpost-cli: " << e.what() << "\n";
      ++failed;
    }
    *ctx.out << filed << "\n";
    // The number filed is printed before this status, so a partial import still reports its count.
    return failed + w.dialogs.count > 0 ? kExitFailed : kExitOk;
  } catch (const Exit& e) {
    return e.code;
  }
}

// --- preview ------------------------------------------------------------------

// A client logged in to account's server, or an exit status with the reason
// printed.
// error receives the client's error texts and must outlive it.
int OpenPreviewClient(Context& ctx, cSettingsFiles& settings, const std::string& account,
                      TVekPOP& client, std::string& error) {
  // The lambda keeps a reference to error, which is why error must outlive the client.
  client.OnError = [&error](TVekPOP&, int, const std::string& text) { error = text; };
  if (!SetUpPOP3Client(client, settings, account))
    return Fail(ctx, account + ": the account's server, user or password is missing");
  client.Connect();
  if (client.Failed() || !client.Connected())
    return Fail(
        ctx, account + ": cannot connect to the POP3 server" + (error.empty() ? "" : ": " + error));
  // The refusal text is the client's last error when there is one; otherwise it is the server's
  // reply text.
  if (!client.Login() || client.Failed())
    return Fail(
        ctx, account + ": login refused: " +
                 Trim(client.ReplyStatus() + " " + (error.empty() ? client.ReplyText() : error)));
  return kExitOk;
}

std::string PreviewReason(const TVekPOP& client) {
  return Trim(client.ReplyStatus() + " " + client.ReplyText());
}

int RunPreview(Context& ctx) {
  ParsedOptions opts;
  std::string error;
  if (!ParseOptions(ctx.args, {{"--account", true}, {"--delete", false}, {"--fetch", false}}, &opts,
                    &error))
    return UsageError(ctx, "preview", error);
  if (!opts.Has("--account")) return UsageError(ctx, "preview", "preview needs --account");
  const bool del = opts.Has("--delete"), fetch = opts.Has("--fetch");
  if (del && fetch) return UsageError(ctx, "preview", "--delete and --fetch exclude each other");
  if ((del || fetch) && ctx.args.empty())
    return UsageError(ctx, "preview", "--delete and --fetch need at least one unique-id");
  if (!del && !fetch && !ctx.args.empty())
    return UsageError(ctx, "preview", "unexpected argument " + ctx.args[0]);
  const std::string account = opts.Get("--account");
  // Listing and --delete never build a World, so they need no mail folder. Only --fetch builds
  // one, after this connection has quit.
  std::unique_ptr<cSettingsFiles> settings = OpenSettingsFiles(*ctx.fs, ctx.home);
  if (!AccountExists(*settings, account))
    return Fail(ctx, "no such account: " + account, kExitNotFound);

  std::string client_error;
  TVekPOP client(*ctx.env);
  if (int rc = OpenPreviewClient(ctx, *settings, account, client, client_error); rc != kExitOk)
    return rc;
  client.GetStat();
  if (client.Failed()) return Fail(ctx, account + ": STAT refused: " + PreviewReason(client));
  std::map<int, std::string> uids;
  // When has_uidl is false but the client has not failed, the server lists no unique-ids. Listing
  // still works and prints "-"; --delete and --fetch are refused below.
  const bool has_uidl = client.GetUIDLList(&uids);
  if (client.Failed()) return Fail(ctx, account + ": UIDL failed: " + PreviewReason(client));

  if (!del && !fetch) {
    // POP3 numbers messages from 1 to the count that STAT reported.
    for (int i = 1; i <= client.MessageCount(); ++i) {
      std::unique_ptr<TVekMsg> msg;
      bool unreadable = false;
      try {
        msg = client.RetrieveHeaders(i);
      } catch (const std::exception&) {
        // Received whole but not readable as a message: listed without
        // its header fields, as the preview window lists it.
        unreadable = client.Connected() && !client.Failed();
      }
      std::string size;
      if ((msg || unreadable) && !client.Failed()) size = client.GetSize(i);
      // The listing stops at the first message it cannot read, and the lines already printed stay
      // on stdout.
      if ((!msg && !unreadable) || client.Failed())
        return Fail(ctx, account + ": the listing stopped at message " + std::to_string(i) + ": " +
                             PreviewReason(client));
      auto it = uids.find(i);
      std::string line = std::to_string(i) + "\t" + TsvField(it != uids.end() ? it->second : "-");
      // A default-built message supplies empty From, Subject and Date fields for an unreadable
      // message.
      const TVekMsg none;
      const TVekMsg& m = msg ? *msg : none;
      for (const std::string& f : {size, m.From, m.Subject, m.Date}) {
        line += "\t";
        AppendTsvField(line, f);
      }
      *ctx.out << line << "\n";
    }
    client.Quit();
    if (client.Failed()) return Fail(ctx, account + ": QUIT refused: " + PreviewReason(client));
    return kExitOk;
  }

  if (!has_uidl) {
    client.Quit();
    return Fail(ctx, account + ": the server does not list unique-ids (UIDL)");
  }
  // Every unique-id must be there before anything is done.
  std::vector<int> numbers;
  bool missing = false;
  for (const std::string& want : ctx.args) {
    // 0 means not found, since message numbers start at 1. If a unique-id appears more than once,
    // the last match in number order wins.
    int found = 0;
    for (const auto& [n, uid] : uids)
      if (uid == want) found = n;
    if (!found) {
      *ctx.err << "not found: " << want << "\n";
      missing = true;
    }
    numbers.push_back(found);
  }
  // Every unknown unique-id is printed before quitting. The exit is 2 without any further message.
  if (missing) {
    client.Quit();
    return kExitNotFound;
  }
  if (del) {
    for (int n : numbers) {
      // POP3 only marks a message on DELE and removes it when QUIT succeeds. That is why returning
      // without Quit after a refusal leaves every message in place.
      client.DeleteMessage(n);
      if (client.Failed())
        return Fail(ctx, account + ": DELE " + std::to_string(n) + " refused (" +
                             PreviewReason(client) + "): no message was deleted");
    }
    client.Quit();
    if (client.Failed())
      return Fail(ctx,
                  account + ": the server did not confirm the deletion: no message was deleted");
    // The unique-ids are echoed in the order they were given.
    for (const std::string& uid : ctx.args) *ctx.out << "deleted: " << uid << "\n";
    return kExitOk;
  }
  // The numbers stay as listed: this connection deleted nothing.
  client.Quit();
  try {
    World w(ctx);
    // The fetch session opens a connection of its own and is given both the message numbers and
    // the unique-ids.
    w.Sessions().StartGetMail(false, {{account, true, numbers, ctx.args}}, false, true);
    w.RunSessions();
    *ctx.out << w.Sessions().TotalNewMessages() << "\n";
    return w.ErrorStatus();
  } catch (const Exit& e) {
    return e.code;
  }
}

// Checks the raw argument list for --delete or --fetch anywhere, before any parsing. It is used as
// the fourth registration field of preview.
bool PreviewWrites(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--delete" || a == "--fetch") return true;
  return false;
}

// These four registrations pass nullptr as the fourth field, where the search commands pass Never
// and preview passes PreviewWrites.
const CommandRegistrar kFetch(
    {"fetch", "fetch [--account NAME]", RunFetch, nullptr,
     "Checks for mail as the desktop program does in the background: every account (or NAME alone) "
     "is fetched, the incoming rules file the new messages, and their number is printed. No "
     "question is asked; every error is printed on standard error and makes the exit status 1.",
     "--account NAME\tfetch this account only; exits 2 when there is no such account"});
const CommandRegistrar kSend(
    {"send", "send", RunSend, nullptr,
     "Sends every message of Unsent through its account's SMTP server, files each one sent into "
     "Sent Items or where the outgoing rules say, and prints the number sent. No question is "
     "asked; every error is printed on standard error and makes the exit status 1."});
const CommandRegistrar kQueue(
    {"queue",
     "queue --account NAME --to ADDRS [--cc ADDRS] [--bcc ADDRS] --subject TEXT [--attach FILE]... "
     "[--body-file F]",
     RunQueue, nullptr,
     "Files a new message into Unsent, from the account's name and address, to be sent by \"send\" "
     "or the desktop program, and prints its key. The body is read from --body-file F, or else "
     "from standard input.",
     "--account NAME\tthe account that sends it; exits 2 when there is no such account\n"
     "--to ADDRS\tthe recipients, separated by commas\n"
     "--cc ADDRS\tthe copy recipients\n"
     "--bcc ADDRS\tthe blind copy recipients\n"
     "--subject TEXT\tthe subject\n"
     "--attach FILE\ta file to attach; may be given more than once; exits 2 when it does not "
     "exist\n"
     "--body-file F\ta file holding the message text"});
const CommandRegistrar kImport(
    {"import",
     "import MAILBOX FILE... [--rules]\nimport MAILBOX --mbox FILE [--rules]\n"
     "import MAILBOX --maildir DIR [--rules]",
     RunImport, nullptr,
     "Files messages read from files into MAILBOX as fetched messages are filed, their attachments "
     "saved into the attachments folder, and prints the number filed. A message that cannot be "
     "read or filed is reported on standard error and makes the exit status 1.",
     "FILE...\tmessage files, one message each\n"
     "--mbox FILE\tan mbox file of messages\n"
     "--maildir DIR\ta maildir folder: the files of its new/ and cur/, or of DIR itself without "
     "them\n"
     "--rules\tlet the incoming rules choose each message's mailbox"});

const CommandRegistrar kPreview(
    {"preview",
     "preview --account NAME\npreview --account NAME --delete UID...\n"
     "preview --account NAME --fetch UID...",
     RunPreview, PreviewWrites,
     "Lists the messages waiting on the account's POP3 server without downloading them, one a "
     "line, tab-separated: number, unique-id (- when the server has none), size in bytes, From, "
     "Subject and Date as received. With --delete, deletes the messages of those unique-ids on the "
     "server (none when one of them is not there) and prints \"deleted: UID\" for each once the "
     "server has confirmed; with --fetch, fetches those messages as fetch does and prints the "
     "number of new messages.",
     "--account NAME\tthe account; exits 2 when there is no such account\n"
     "--delete UID...\tdelete these messages; an unknown unique-id is printed as \"not found: "
     "UID\" on standard error, nothing is deleted and the exit status is 2\n"
     "--fetch UID...\tfetch these messages; exits 2 when one is not on the server"});
}  // namespace
}  // namespace rp::cli
