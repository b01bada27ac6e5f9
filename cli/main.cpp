// ravenpost-cli: the command-line companion of Raven Post.
#include <sys/stat.h>

#include <cstring>
#include <iostream>

#include "cli/Cli.h"
#include "platform/Env.h"
#include "platform/HomeLock.h"
#include "platform/Paths.h"

using namespace rp;

int main(int argc, char** argv) {
  umask(077);  // mail and passwords are private: files for the user alone
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string home;
  size_t i = 0;
  // Global options are read only before the command word. The first other word ends the loop and
  // is taken as the command. --version and --help answer at once, even after a --home.
  for (; i < args.size(); ++i) {
    if (args[i] == "--version") {
      std::cout << "ravenpost-cli " << RP_VERSION << "\n";
      return cli::kExitOk;
    }
    if (args[i] == "--help" || args[i] == "-h") {
      cli::PrintHelp(std::cout);
      return cli::kExitOk;
    }
    if (args[i] == "--home") {
      if (i + 1 >= args.size()) {
        std::cerr << "ravenpost-cli: --home needs a folder\n";
        return cli::kExitUsage;
      }
      home = args[++i];
      continue;
    }
    break;
  }
  // When there is no command word, the general help goes to standard error with the usage exit
  // code.
  if (i >= args.size()) {
    cli::PrintHelp(std::cerr);
    return cli::kExitUsage;
  }
  const std::string name = args[i];
  const cli::Command* cmd = nullptr;
  // Every registered command is compared, so if two share a name the last one wins.
  for (auto& c : cli::Commands())
    if (name == c.name) cmd = &c;
  if (!cmd) {
    std::cerr << "ravenpost-cli: unknown command '" << name
              << "'; \"ravenpost-cli --help\" lists the commands\n";
    return cli::kExitUsage;
  }

  // Help for a command is answered before the home folder is created or locked.
  if (cli::AsksForHelp(std::vector<std::string>(args.begin() + i + 1, args.end()))) {
    cli::PrintCommandHelp(std::cout, *cmd);
    return cli::kExitOk;
  }

  platform::SimpleEventLoop loop;
  const platform::Env env = platform::SystemEnv(loop);
  platform::FileSystem& fs = env.Files();
  // A folder given with --home gets a trailing slash; without one, the platform default is used.
  home = home.empty() ? platform::DefaultHomeFolder() : platform::WithTrailingSlash(home);

  cli::Context ctx{home,
                   &fs,
                   &env,
                   &loop,
                   std::vector<std::string>(args.begin() + i + 1, args.end()),
                   &std::cin,
                   &std::cout,
                   &std::cerr};

  std::unique_ptr<platform::HomeLock> lock;
  // A command with no write test counts as writing and is locked as well.
  if (!cmd->writes || cmd->writes(ctx.args)) {
    try {
      // The folder is created first so that the lock can be taken inside it. A null lock from
      // Acquire means another program holds the folder.
      platform::CreateDirectories(fs, home);
      lock = platform::HomeLock::Acquire(fs, home, 10000);
    } catch (const std::exception& e) {
      return cli::Fail(ctx, e.what());
    }
    if (!lock)
      return cli::Fail(ctx, "the home folder " + home +
                                " is in use by another Raven Post program; try again when it ends");
  }
  // lock stays alive until main returns, so it covers the whole handler.
  try {
    return cmd->handler(ctx);
  } catch (const std::exception& e) {
    return cli::Fail(ctx, e.what());
  }
}
