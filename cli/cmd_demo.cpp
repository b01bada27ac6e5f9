// demo start [--home-out FILE] / demo stop [--keep DIR] [HOME] / demo status [HOME]
// demo run [--keep DIR] -- PROGRAM [ARGUMENT...]
//
// A demo set-up on this machine, without an account anywhere: a private
// Dovecot and Postfix on free 127.0.0.1 ports (scripts/mail-servers.sh) with
// a certificate authority made for the run, the sample mail in the demo
// user's server mailbox, and a home folder of its own with two accounts,
// "Demo" and "Demo 2", each with its own server mailbox. Nothing of the
// user's own home folder or of the system's mail set-up is touched.
//
// The demo's folder is made under $XDG_RUNTIME_DIR (or the temporary folder)
// as "ravenpost-demo.XXXXXX" and holds "home/" and "demo.ini"; the servers'
// state is in "/tmp/rp-demo-servers.XXXXXX", a folder the servers' own users
// can reach. "stop" removes both, or moves them into the --keep folder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "cli/Cli.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "rules/unitIncomingRulesSupport.h"
#include "rules/unitRulesSharedUtils.h"
#include "shell/unitDemoMail.h"
#include "shell/unitFirstRunWizard.h"
#include "shell/unitOptions.h"
#include "shell/unitUtils.h"
#include "store/unitFoldersSupport.h"
#include "transport/unitAccountsSupport.h"
#include "transport/unitAddAccount.h"

namespace fs = std::filesystem;

namespace rp::cli {
namespace {

const char* kUsage =
    "demo start [--home-out FILE]\n"
    "demo stop [--keep DIR] [HOME]\n"
    "demo status [HOME]\n"
    "demo run [--keep DIR] -- PROGRAM [ARGUMENT...]";

const char* kSummary =
    "\"start\" starts a private Dovecot (POP3 with STLS, and POP3S) and Postfix (SMTP with "
    "STARTTLS and AUTH, and SMTPS) on free 127.0.0.1 ports with a certificate authority made for "
    "the run, puts the sample mail into the demo user's server mailbox, and makes a demo home "
    "folder under $XDG_RUNTIME_DIR (or /tmp) with the accounts \"Demo\" and \"Demo 2\", an "
    "incoming rule that files the mailing-list messages into \"Mailing list\", and checking for "
    "mail at start switched on. It prints \"NAME: VALUE\" lines: Home, Host, the four ports, the "
    "CA file and the accounts. Programs using the demo trust its servers through "
    "SSL_CERT_FILE=CA-FILE. The servers need root and the packages dovecot-core, dovecot-pop3d "
    "and postfix; when one cannot start, its own error is on standard error and the exit status "
    "is 1. \"stop\" stops the servers of the demo whose home folder is HOME (every demo of this "
    "user without HOME) and removes what \"start\" made. \"status\" prints the same lines for "
    "each demo and whether its servers run; exit status 2 when there is none. \"run\" starts a "
    "demo, runs PROGRAM with -ForceHomeDir HOME and the CA trusted, and stops the demo when it "
    "ends, returning its exit status.";

const char* kOptions =
    "--home-out FILE\talso write the demo home folder's path into FILE\n"
    "--keep DIR\tinstead of removing the demo home and the servers' state, move them into DIR "
    "(its home/ and servers/), for a bug report\n"
    "HOME\tthe home folder a \"start\" printed";

constexpr int kPortBase = 22100;  // the tests' servers start at 21100
constexpr const char* kDemoPrefix = "ravenpost-demo.";
constexpr const char* kServersPrefix = "/tmp/rp-demo-servers.";

struct DemoAccount {
  const char* account;
  const char* user;
  const char* name;
  int pop3_security;
  int smtp_security;
};
const DemoAccount kAccounts[] = {
    {"Demo", "demo", "Demo User", kSecurityStartTLS, kSecurityStartTLS},
    {"Demo 2", "demo2", "Demo Two", kSecurityTLS, kSecurityStartTLS},
};

// --- Finding things -------------------------------------------------------

std::string SelfExe() {
  std::error_code ec;
  const fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

// scripts/mail-servers.sh: installed beside the program
// (PREFIX/share/ravenpost/scripts/), else in the source tree it was built
// from.
std::string ServersScript() {
  std::error_code ec;
  const std::string exe = SelfExe();
  if (!exe.empty()) {
    const fs::path installed =
        fs::path(exe).parent_path() / ".." / "share" / "ravenpost" / "scripts" / "mail-servers.sh";
    if (fs::exists(installed, ec)) return fs::weakly_canonical(installed, ec).string();
  }
#ifdef RP_SOURCE_DIR
  const fs::path source = fs::path(RP_SOURCE_DIR) / "scripts" / "mail-servers.sh";
  if (fs::exists(source, ec)) return source.string();
#endif
  return "";
}

// The folder the demo folders are made in: $XDG_RUNTIME_DIR when it is a
// folder, else $TMPDIR, else /tmp. Never the user's home folder.
std::string DemoParent() {
  for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* v = std::getenv(var);
    std::error_code ec;
    if (v && *v == '/' && fs::is_directory(v, ec)) return v;
  }
  return "/tmp";
}

// The demo folders of this user in the parent folder, each holding a
// "demo.ini".
std::vector<std::string> DemoFolders() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(DemoParent(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(kDemoPrefix, 0) != 0) continue;
    struct stat st {};
    if (lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
      continue;
    if (fs::exists(e.path() / "demo.ini", ec)) out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The demo folder of a home folder "start" printed, or "" when it is none.
std::string DemoFolderOfHome(const std::string& home) {
  std::error_code ec;
  fs::path h = fs::weakly_canonical(fs::path(platform::WithoutTrailingSlash(home)), ec);
  if (ec || h.filename() != "home") return "";
  const fs::path demo = h.parent_path();
  if (demo.filename().string().rfind(kDemoPrefix, 0) != 0) return "";
  if (!fs::exists(demo / "demo.ini", ec)) return "";
  return demo.string();
}

// --- Running the servers' script ----------------------------------------------

volatile sig_atomic_t g_child = 0;

void ForwardSignal(int sig) {
  if (g_child > 0) kill(g_child, sig);
}

// Runs argv with extra environment variables; its standard output goes to
// our standard error when stdout_to_stderr. Returns its exit status (128+N for a
// signal N), or -1 when it could not be started.
int RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               bool stdout_to_stderr, bool forward_signals) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::cout.flush();
  std::cerr.flush();
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    if (stdout_to_stderr) dup2(2, 1);
    execvp(args[0], args.data());
    std::fprintf(stderr, "ravenpost-cli: cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  struct sigaction old_int {
  }, old_term{}, old_hup{};
  if (forward_signals) {
    // Ctrl+C reaches the program by itself; the others are passed on, and
    // in every case the demo is cleaned up after the program ends.
    g_child = pid;
    struct sigaction ignore {
    }, forward{};
    ignore.sa_handler = SIG_IGN;
    forward.sa_handler = ForwardSignal;
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGTERM, &forward, &old_term);
    sigaction(SIGHUP, &forward, &old_hup);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (forward_signals) {
    g_child = 0;
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

std::map<std::string, std::string> ReadEnvFile(const std::string& path) {
  std::map<std::string, std::string> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// --- The demo's parts -----------------------------------------------------------

// The sample mail, as new messages of user's Maildir on the server, owned by
// the user the server reads them as.
void DeliverSamples(const std::string& maildir, const std::string& user) {
  struct stat st {};
  if (stat(maildir.c_str(), &st) != 0)
    throw std::runtime_error("the mail folder " + maildir + " is missing");
  int n = 0;
  for (const cDemoMessage& m : DemoSampleMessages("Demo User", user)) {
    // Written into tmp/ and renamed into new/, as a delivery agent does. The
    // server numbers new messages in the order of the times their names
    // begin with: the oldest message comes first.
    const std::string unique = std::to_string(1700000000 + ++n) + ".M0P1.ravenpost-demo";
    const std::string tmp = maildir + "/tmp/" + unique;
    {
      std::ofstream out(tmp, std::ios::binary);
      out << m.bytes;
      if (!out) throw std::runtime_error("cannot write " + tmp);
    }
    if (chown(tmp.c_str(), st.st_uid, st.st_gid) != 0 || chmod(tmp.c_str(), 0600) != 0 ||
        rename(tmp.c_str(), (maildir + "/new/" + unique).c_str()) != 0)
      throw std::runtime_error("cannot deliver " + tmp + ": " + std::strerror(errno));
  }
}

// The demo home: the data folders, both accounts, checking for mail at
// start, and the rule that files the mailing list.
void MakeHome(Context& ctx, const std::string& home, const std::string& servers,
              std::map<std::string, std::string>& env) {
  platform::CreateDirectories(*ctx.fs, home);
  auto s = OpenSettingsFiles(*ctx.fs, home);
  const auto folders = cFirstRunWizard::Next(*s, home);
  if (!folders.ok) throw std::runtime_error(folders.error_text);
  WriteOption(*s->OptionsFile, opt::CheckForMailOnStartup, true);
  // A throwaway home does not offer to become the desktop's mail client.
  WriteOption(*s->OptionsFile, opt::VerifyDefClient, false);

  for (const DemoAccount& a : kAccounts) {
    cNewAccountFields f;
    f.AccountName = a.account;
    f.YourName = a.name;
    f.Email = std::string(a.user) + "@" + env["MS_DOMAIN"];
    f.UserID = a.user;
    f.Password = ReadLine(servers + "/passwords/" + a.user);
    f.POP3Server = env["MS_HOST"];
    f.SMTPServer = env["MS_HOST"];
    f.POP3Security = a.pop3_security;
    f.SMTPSecurity = a.smtp_security;
    f.POP3Port = env[a.pop3_security == kSecurityTLS ? "MS_POP3S_PORT" : "MS_POP3_PORT"];
    f.SMTPPort = env[a.smtp_security == kSecurityTLS ? "MS_SMTPS_PORT" : "MS_SMTP_PORT"];
    f.SMTPAuth = true;
    f.LeaveMailOnServer = false;
    f.MakeDefault = &a == &kAccounts[0];
    const cAccountWindowError r = cAddAccount::Done(*s, f);
    if (!r.ok) throw std::runtime_error(r.text);
  }

  // The mailing list's own mailbox, and the rule that fills it.
  cMailTree tree(*ctx.fs, s->MailFolder, platform::WorkFolder(s->HomeFolder));
  tree.BuildMailTree();
  const std::string list_box = s->MailFolder + "Mailing list.rvm";
  tree.CreateMailboxFile(list_box);
  struct QuietDialogs : IDialogs {
    MsgResult MessageBox(const std::string&, const std::string&, MsgIcon, MsgButtons) override {
      return MsgResult::kOk;
    }
  } dialogs;
  cDiskRuleFolders rule_folders(*ctx.fs, s->MailFolder);
  cIncomingRules rules(*s->IncomingRulesFile, rule_folders, dialogs);
  cIncomingRule rule;
  rule.Criteria = kDemoListTag;
  rule.CriteriaType = kCmpContains;
  rule.CriteriaField = kFieldSubject;
  rule.ActionType = kInActionDownload;
  rule.DownloadDestination = list_box;
  rules.AddIncomingRule(rule);

  s->AccountsFile->Flush();
  s->OptionsFile->Flush();
  s->IncomingRulesFile->Flush();
  CloseSettingsFiles(*s);
}

struct Demo {
  std::string folder;   // the demo folder
  std::string home;     // its home/, with a trailing "/"
  std::string servers;  // the servers' state folder
};

Demo ReadDemo(Context& ctx, const std::string& folder) {
  platform::IniFile ini(*ctx.fs, folder + "/demo.ini");
  return {folder, ini.ReadString("Demo", "Home", ""), ini.ReadString("Demo", "Servers", "")};
}

void PrintLines(std::ostream& out, const Demo& d) {
  auto env = ReadEnvFile(d.servers + "/servers.env");
  out << "Home: " << d.home << "\n"
      << "Host: " << env["MS_HOST"] << "\n"
      << "POP3 port: " << env["MS_POP3_PORT"] << "\n"
      << "POP3S port: " << env["MS_POP3S_PORT"] << "\n"
      << "SMTP port: " << env["MS_SMTP_PORT"] << "\n"
      << "SMTPS port: " << env["MS_SMTPS_PORT"] << "\n"
      << "CA file: " << env["MS_CA_FILE"] << "\n"
      << "Accounts: " << kAccounts[0].account << ", " << kAccounts[1].account << "\n";
}

// Only folders this command makes are ever removed: the names are checked
// before anything goes.
void RemoveMade(const std::string& path, bool servers) {
  if (path.empty()) return;
  const std::string name = fs::path(path).filename().string();
  if (servers ? path.rfind(kServersPrefix, 0) != 0 : name.rfind(kDemoPrefix, 0) != 0) return;
  std::error_code ec;
  fs::remove_all(path, ec);
}

// Copies a folder tree for keeping: folders, files and symbolic links; the
// sockets and pipes the stopped servers leave are of no use and skipped.
void CopyTree(const fs::path& from, const fs::path& to, std::error_code& ec, std::string* at) {
  *at = to.string();
  fs::create_directories(to, ec);
  if (ec) return;
  for (auto it = fs::recursive_directory_iterator(from, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path target = to / it->path().lexically_relative(from);
    *at = target.string();
    const fs::file_status st = it->symlink_status(ec);
    if (ec) return;
    if (fs::is_directory(st))
      fs::create_directories(target, ec);
    else if (fs::is_symlink(st))
      fs::copy_symlink(it->path(), target, ec);
    else if (fs::is_regular_file(st))
      fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
    if (ec) return;
  }
}

int StopDemo(Context& ctx, const Demo& d, const std::string& keep) {
  const std::string script = ServersScript();
  if (!d.servers.empty() && !script.empty())
    RunProcess({"bash", script, "stop", d.servers}, {}, true, false);
  if (!keep.empty()) {
    std::error_code ec;
    std::string at;
    if (!d.home.empty())
      CopyTree(platform::WithoutTrailingSlash(d.home), fs::path(keep) / "home", ec, &at);
    if (!ec && !d.servers.empty()) CopyTree(d.servers, fs::path(keep) / "servers", ec, &at);
    if (ec) {
      Fail(ctx, "could not keep the demo in " + keep + " (" + at + ": " + ec.message() +
                    "); it stays in " + d.folder + " and " + d.servers);
      return kExitFailed;
    }
    *ctx.err << "ravenpost-cli: the demo is kept in " << keep << "\n";
  }
  RemoveMade(d.servers, true);
  RemoveMade(d.folder, false);
  return kExitOk;
}

// Starts a demo; on success fills *out and returns 0.
int StartDemo(Context& ctx, Demo* out) {
  const std::string script = ServersScript();
  if (script.empty())
    return Fail(ctx, "scripts/mail-servers.sh is not installed beside ravenpost-cli");
  std::string tmpl = DemoParent() + "/" + kDemoPrefix + "XXXXXX";
  if (!mkdtemp(tmpl.data())) return Fail(ctx, "cannot make a folder in " + DemoParent());
  Demo d;
  d.folder = tmpl;
  d.home = d.folder + "/home/";
  std::string stmpl = std::string(kServersPrefix) + "XXXXXX";
  if (!mkdtemp(stmpl.data())) {
    RemoveMade(d.folder, false);
    return Fail(ctx, "cannot make a folder in /tmp");
  }
  d.servers = stmpl;
  {
    // Written first, so that "stop" finds what to remove whatever happens.
    platform::IniFile ini(*ctx.fs, d.folder + "/demo.ini");
    ini.WriteString("Demo", "Home", d.home);
    ini.WriteString("Demo", "Servers", d.servers);
    ini.Flush();
  }
  const char* base_env = std::getenv("RP_DEMO_PORT_BASE");
  const std::string base = base_env && *base_env ? base_env : std::to_string(kPortBase);
  std::vector<std::string> argv = {"bash", script, "start", d.servers, base};
  for (const DemoAccount& a : kAccounts) argv.push_back(a.user);
  const int rc = RunProcess(argv, {{"MS_SAY_PREFIX", "ravenpost-cli demo"}}, true, false);
  if (rc != 0) {
    StopDemo(ctx, d, "");
    return Fail(ctx, "the demo's mail servers did not start");
  }
  try {
    auto env = ReadEnvFile(d.servers + "/servers.env");
    DeliverSamples(env["MS_MAIL_DIR"] + "/" + kAccounts[0].user + "/Maildir",
                   std::string(kAccounts[0].user) + "@" + env["MS_DOMAIN"]);
    MakeHome(ctx, d.home, d.servers, env);
  } catch (const std::exception& e) {
    StopDemo(ctx, d, "");
    return Fail(ctx, std::string("setting up the demo failed: ") + e.what());
  }
  *out = d;
  return kExitOk;
}

int RunStart(Context& ctx, std::vector<std::string> args) {
  ParsedOptions o;
  std::string error;
  if (!ParseOptions(args, {{"--home-out", true}}, &o, &error))
    return UsageError(ctx, "demo", error);
  if (!args.empty()) return UsageError(ctx, "demo", "demo start takes only --home-out FILE");
  Demo d;
  if (const int rc = StartDemo(ctx, &d); rc != kExitOk) return rc;
  if (o.Has("--home-out")) {
    std::ofstream f(o.Get("--home-out"));
    f << d.home << "\n";
    if (!f) {
      StopDemo(ctx, d, "");
      return Fail(ctx, "cannot write " + o.Get("--home-out"));
    }
  }
  PrintLines(*ctx.out, d);
  return kExitOk;
}

// The demos an operand names: the one of HOME, or every one of this user.
bool Selected(Context& ctx, const std::vector<std::string>& args, std::vector<Demo>* out, int* rc) {
  if (args.size() > 1) {
    *rc = UsageError(ctx, "demo", "demo stop and status take at most one HOME");
    return false;
  }
  if (args.size() == 1) {
    const std::string folder = DemoFolderOfHome(args[0]);
    if (folder.empty()) {
      *rc = Fail(ctx, args[0] + " is not the home folder of a running demo", kExitNotFound);
      return false;
    }
    out->push_back(ReadDemo(ctx, folder));
    return true;
  }
  for (const std::string& f : DemoFolders()) out->push_back(ReadDemo(ctx, f));
  return true;
}

int RunStop(Context& ctx, std::vector<std::string> args) {
  ParsedOptions o;
  std::string error;
  if (!ParseOptions(args, {{"--keep", true}}, &o, &error)) return UsageError(ctx, "demo", error);
  std::vector<Demo> demos;
  int rc = kExitOk;
  if (!Selected(ctx, args, &demos, &rc)) return rc;
  if (o.Has("--keep") && demos.size() > 1)
    return UsageError(ctx, "demo", "--keep needs the HOME of one demo");
  for (const Demo& d : demos)
    if (StopDemo(ctx, d, o.Get("--keep")) != kExitOk) rc = kExitFailed;
  return rc;
}

bool PortAnswers(const std::string& port) {
  int p = 0;
  if (!ParseInteger(port, &p) || p < 1 || p > 65535) return false;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(p));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

int RunStatus(Context& ctx, const std::vector<std::string>& args) {
  std::vector<Demo> demos;
  int rc = kExitOk;
  if (!Selected(ctx, args, &demos, &rc)) return rc;
  if (demos.empty()) {
    *ctx.out << "State: no demo\n";
    return kExitNotFound;
  }
  for (size_t i = 0; i < demos.size(); ++i) {
    if (i) *ctx.out << "\n";
    PrintLines(*ctx.out, demos[i]);
    auto env = ReadEnvFile(demos[i].servers + "/servers.env");
    bool up = !env["MS_POP3_PORT"].empty();
    for (const char* k : {"MS_POP3_PORT", "MS_POP3S_PORT", "MS_SMTP_PORT", "MS_SMTPS_PORT"})
      up = up && PortAnswers(env[k]);
    *ctx.out << "State: " << (up ? "running" : "servers stopped") << "\n";
  }
  return kExitOk;
}

int RunRun(Context& ctx, std::vector<std::string> args) {
  std::vector<std::string> program;
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == "--") {
      program.assign(args.begin() + static_cast<long>(i) + 1, args.end());
      args.resize(i);
      break;
    }
  ParsedOptions o;
  std::string error;
  if (!ParseOptions(args, {{"--keep", true}}, &o, &error)) return UsageError(ctx, "demo", error);
  if (!args.empty() || program.empty())
    return UsageError(ctx, "demo", "demo run takes [--keep DIR] -- PROGRAM [ARGUMENT...]");
  Demo d;
  if (const int rc = StartDemo(ctx, &d); rc != kExitOk) return rc;
  PrintLines(*ctx.err, d);
  auto env = ReadEnvFile(d.servers + "/servers.env");
  program.push_back("-ForceHomeDir");
  program.push_back(d.home);
  int rc = RunProcess(program, {{"SSL_CERT_FILE", env["MS_CA_FILE"]}}, false, true);
  if (rc < 0) rc = Fail(ctx, "cannot start " + program[0]);
  if (StopDemo(ctx, d, o.Get("--keep")) != kExitOk && rc == 0) rc = kExitFailed;
  return rc;
}

int RunDemo(Context& ctx) {
  const auto& a = ctx.args;
  if (a.empty()) return UsageError(ctx, "demo", "demo needs start, stop, status or run");
  std::vector<std::string> rest(a.begin() + 1, a.end());
  if (a[0] == "start") return RunStart(ctx, rest);
  if (a[0] == "stop") return RunStop(ctx, rest);
  if (a[0] == "status") return RunStatus(ctx, rest);
  if (a[0] == "run") return RunRun(ctx, rest);
  return UsageError(ctx, "demo", "demo takes start, stop, status or run");
}

// The demo has its own home folder: the home folder of --home is neither
// made nor locked for it.
bool DemoWrites(const std::vector<std::string>&) {
  return false;
}

const CommandRegistrar kDemo({"demo", kUsage, RunDemo, DemoWrites, kSummary, kOptions});

}  // namespace
}  // namespace rp::cli
