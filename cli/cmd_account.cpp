// account add NAME ... / account list / account rm NAME: the accounts of
// "DA3_Accounts.ini", written exactly as the new-account window writes them.
#include <ostream>

#include "cli/Cli.h"
#include "platform/Text.h"
#include "shell/unitUtils.h"
#include "transport/unitAccountsSupport.h"
#include "transport/unitAddAccount.h"

namespace rp::cli {
namespace {

// Each line is one form, without the program name, which PrintCommandHelp and UsageError prepend.
const char* kUsage =
    "account add NAME --name TEXT --email ADDR --pop3 HOST[:PORT] --smtp HOST[:PORT] --user ID "
    "--password-file F [--pop3-security none|starttls|tls] [--smtp-security none|starttls|tls] "
    "[--smtp-auth|--no-smtp-auth] [--leave-on-server] [--default]\n"
    "account list\n"
    "account rm NAME";

const char* kSummary =
    "\"add\" sets up the mail account NAME in \"DA3_Accounts.ini\" exactly as the new-account "
    "window does, and fails with that window's message when a field is refused (an account of that "
    "name exists, for one). \"list\" prints each account as its name, TAB, its e-mail address, TAB "
    "and \"*\" for the default account. \"rm\" deletes an account.";

// Each line is a term, a TAB, and its meaning, as ItemsOf splits them for the Options list.
const char* kOptions =
    "--name TEXT\tthe sender's name shown in the mail sent\n"
    "--email ADDR\tthe sender's e-mail address\n"
    "--pop3 HOST[:PORT]\tthe POP3 server, an IPv6 address in brackets; the port is 110, or 995 "
    "with tls, when not given\n"
    "--smtp HOST[:PORT]\tthe SMTP server; the port is 587 with starttls, 465 with tls, 25 with "
    "none, when not given\n"
    "--user ID\tthe user name on the servers\n"
    "--password-file F\ta file holding the password; one line end at its end is not part of it\n"
    "--pop3-security MODE\tnone, starttls (the default) or tls\n"
    "--smtp-security MODE\tnone, starttls (the default) or tls\n"
    "--smtp-auth, --no-smtp-auth\tlog in to the SMTP server (the default), or not\n"
    "--leave-on-server\tkeep fetched messages on the POP3 server\n"
    "--default\tmake it the default account";

// Matching is exact and case-sensitive. On an unknown word *out is left untouched.
bool ParseSecurity(const std::string& text, int* out) {
  if (text == "none")
    *out = kSecurityNone;
  else if (text == "starttls")
    *out = kSecurityStartTLS;
  else if (text == "tls")
    *out = kSecurityTLS;
  else
    return false;
  return true;
}

// "host", "host:port", "[v6]" or "[v6]:port". A bare address with more than
// one ":" is an IPv6 address without a port. The port stays empty when none
// is given.
bool ParseServer(const std::string& text, std::string* host, std::string* port) {
  // port is cleared first, so an empty port afterwards means none was given and the caller fills
  // in a default.
  port->clear();
  if (StartsWith(text, "[")) {
    size_t close = text.find(']');
    // "[]" (close at 1) would leave an empty host.
    if (close == std::string::npos || close == 1) return false;
    *host = text.substr(1, close - 1);
    std::string rest = text.substr(close + 1);
    if (!rest.empty()) {
      // After "]" only ":PORT" may follow, so "[::1]x" and "[::1]:" are refused.
      if (rest[0] != ':' || rest.size() == 1) return false;
      *port = rest.substr(1);
    }
  } else {
    size_t colon = text.find(':');
    // Only a single colon splits host from port: "mail.example.org:995" gives the host and "995",
    // while "fe80::1" is taken whole as a host without a port. "host:" is refused.
    if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
      *host = text.substr(0, colon);
      *port = text.substr(colon + 1);
      if (port->empty()) return false;
    } else {
      *host = text;
    }
  }
  if (host->empty()) return false;
  for (unsigned char c : *host)
    if (c <= 32 || c == 127) return false;
  if (!port->empty()) {
    int p = 0;
    // The port must lie in 1..65535 and start with a digit other than 0, so "0995", "+25" and "-1"
    // are refused.
    if (!ParseInteger(*port, &p) || p < 1 || p > 65535 || (*port)[0] == '0' || (*port)[0] == '$' ||
        (*port)[0] == '+' || (*port)[0] == '-')
      return false;
  }
  return true;
}

// args arrives by value because ParseOptions removes the options it recognises from it.
int RunAdd(Context& ctx, std::vector<std::string> args) {
  ParsedOptions o;
  std::string error;
  const std::vector<OptionSpec> specs = {{"--name", true},
                                         {"--email", true},
                                         {"--pop3", true},
                                         {"--smtp", true},
                                         {"--user", true},
                                         {"--password-file", true},
                                         {"--pop3-security", true},
                                         {"--smtp-security", true},
                                         {"--smtp-auth", false},
                                         {"--no-smtp-auth", false},
                                         {"--leave-on-server", false},
                                         {"--default", false}};
  if (!ParseOptions(args, specs, &o, &error)) return UsageError(ctx, "account", error);
  // Unknown options remain in args, so one leaves more than one operand and ends up here.
  if (args.size() != 1)
    return UsageError(ctx, "account", "account add takes one NAME and known options");
  for (const char* required :
       {"--name", "--email", "--pop3", "--smtp", "--user", "--password-file"})
    if (!o.Has(required)) return UsageError(ctx, "account", std::string("missing ") + required);
  if (o.Has("--smtp-auth") && o.Has("--no-smtp-auth"))
    return UsageError(ctx, "account", "--smtp-auth and --no-smtp-auth exclude each other");

  cNewAccountFields f;
  f.AccountName = args[0];
  f.YourName = o.Get("--name");
  f.Email = o.Get("--email");
  f.UserID = o.Get("--user");
  // Both security modes default to starttls. Their ports are filled in below, after both servers
  // have been parsed.
  if (!ParseSecurity(o.Get("--pop3-security", "starttls"), &f.POP3Security))
    return UsageError(ctx, "account", "--pop3-security takes none, starttls or tls");
  if (!ParseSecurity(o.Get("--smtp-security", "starttls"), &f.SMTPSecurity))
    return UsageError(ctx, "account", "--smtp-security takes none, starttls or tls");
  if (!ParseServer(o.Get("--pop3"), &f.POP3Server, &f.POP3Port))
    return UsageError(ctx, "account", "--pop3 takes HOST[:PORT] (an IPv6 address in brackets)");
  if (!ParseServer(o.Get("--smtp"), &f.SMTPServer, &f.SMTPPort))
    return UsageError(ctx, "account", "--smtp takes HOST[:PORT] (an IPv6 address in brackets)");
  // A missing port takes the default for the security mode just chosen.
  if (f.POP3Port.empty()) f.POP3Port = std::to_string(DefaultPOP3Port(f.POP3Security));
  if (f.SMTPPort.empty()) f.SMTPPort = std::to_string(DefaultSMTPPort(f.SMTPSecurity));
  f.SMTPAuth = !o.Has("--no-smtp-auth");
  f.LeaveMailOnServer = o.Has("--leave-on-server");
  f.MakeDefault = o.Has("--default");
  // The password file is read only after every argument has been checked. An unreadable file
  // throws rather than returning a status.
  f.Password = ReadPasswordFile(*ctx.fs, o.Get("--password-file"));

  auto s = OpenSettingsFiles(*ctx.fs, ctx.home);
  // Done decides whether the fields are accepted and writes them into the settings. On refusal
  // r.text holds the window's message and neither file is flushed.
  cAccountWindowError r = cAddAccount::Done(*s, f);
  if (!r.ok) return Fail(ctx, r.text);
  // Both files are flushed because Done works on the settings as a whole, not only on the accounts
  // file.
  s->AccountsFile->Flush();
  s->OptionsFile->Flush();
  return kExitOk;
}

int RunList(Context& ctx) {
  auto s = OpenSettingsFiles(*ctx.fs, ctx.home);
  // The default account is matched by name to mark it with "*". Names and addresses pass through
  // TsvField so they cannot break the columns.
  const std::string def = GetDefaultAccount(*s);
  for (const std::string& name : AccountNames(*s)) {
    *ctx.out << TsvField(name) << "\t" << TsvField(s->AccountsFile->ReadString(name, "Email"))
             << "\t" << (name == def ? "*" : "") << "\n";
  }
  return kExitOk;
}

int RunRemove(Context& ctx, const std::string& name) {
  auto s = OpenSettingsFiles(*ctx.fs, ctx.home);
  // An unknown name exits with kExitNotFound, and nothing is deleted or written.
  if (!AccountExists(*s, name)) return Fail(ctx, "no account named '" + name + "'", kExitNotFound);
  DeleteAccount(*s, name);
  s->AccountsFile->Flush();
  return kExitOk;
}

int RunAccount(Context& ctx) {
  const auto& a = ctx.args;
  if (a.empty()) return UsageError(ctx, "account", "account needs add, list or rm");
  if (a[0] == "add") return RunAdd(ctx, std::vector<std::string>(a.begin() + 1, a.end()));
  // "list" with extra words, or "rm" without exactly one name, falls through to the usage error.
  if (a[0] == "list" && a.size() == 1) return RunList(ctx);
  if (a[0] == "rm" && a.size() == 2) return RunRemove(ctx, a[1]);
  return UsageError(ctx, "account", "account takes add NAME ..., list, or rm NAME");
}

bool AccountWrites(const std::vector<std::string>& args) {
  // Only "account list" runs without the lock. Empty or unknown arguments count as writing, so the
  // lock is taken before the usage error.
  return args.empty() || args[0] != "list";
}

// Constructed during static initialisation, which appends the command to the registry before
// main() looks commands up.
const CommandRegistrar kAccount({"account", kUsage, RunAccount, AccountWrites, kSummary, kOptions});

}  // namespace
}  // namespace rp::cli
