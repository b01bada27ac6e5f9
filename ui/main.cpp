// ravenpost-desktop: the desktop program. Users start the ravenpost launcher
// (launcher.cpp), which hands a second start's request over without loading
// the toolkit and otherwise replaces itself by this program with the same
// arguments; started directly, this program does the same hand-over itself.
#include <sys/stat.h>

#include <cstring>
#include <iostream>

#include <QApplication>
#include <QIcon>

#include "platform/Paths.h"
#include "platform/Process.h"
#include "shell/unitDA3UniqueMessageIDWindow.h"
#include "shell/unitDemoLaunch.h"
#include "shell/unitStartup.h"
#include "ui/DesktopRun.h"
#include "ui/QtPlatform.h"
#include "ui/QuitSignals.h"
#include "ui/TfrmMain.h"

namespace {

// The manual page is made from this text at build time: a usage block, a
// title line, the description, then headed lists of two-space-indented
// items whose text starts after two blanks.
constexpr const char* kHelp = R"(usage: ravenpost [-ForceHomeDir DIR] [-NewMail LINK | FILE]
       ravenpost --demo | --demo-keep DIR
       ravenpost --help | --version

The Raven Post mail client for the desktop.

Fetches mail from POP3 accounts through incoming rules into local mailboxes
in a tree of folders, and sends the messages of its Unsent mailbox through
SMTP. A second start hands its new-message request to the program already
running and ends. The options match in any letter case.

Options:
  -ForceHomeDir DIR  keep the settings in DIR instead of the home folder;
                     "$APPDIR" in a configured folder stands for it
  -NewMail LINK      open a new message for a "mailto:" link
                     (mailto:ADDRESS?subject=TEXT)
  FILE               open a new message with FILE attached
  --demo             run on a demo set-up of its own: private mail servers
                     on 127.0.0.1 with sample mail, and a demo home folder
                     with two accounts, all removed when the program ends
                     (needs root and the packages dovecot-core,
                     dovecot-pop3d and postfix)
  --demo-keep DIR    the same, keeping the demo home and the servers' state
                     in DIR instead of removing them
  --help             print this help
  --version          print the program's version

Exit status:
  0  the program ended, or handed its request to the program already running

Files:
  ~/.config/ravenpost/   the home folder ($XDG_CONFIG_HOME/ravenpost/ when
                         XDG_CONFIG_HOME is set); the files below are in it
  DA3_Options.ini        the options; its section "Locations" names the mail,
                         attachments, signatures and contacts folders
  DA3_Accounts.ini       the mail accounts
  DA3_IncomingRules.ini  the incoming rules
  DA3_OutgoingRules.ini  the outgoing rules
  DA3_Layout.ini         the columns of the lists
  popUIDL.dat            the unique-ids of the messages already fetched
  ravenpost.lock         held while the program runs, so that ravenpost-cli
                         does not write behind its back
  ravenpost.log          the log of the mail sessions, when the options
                         switch it on
  work/                  the work files of the open mailbox, which crash
                         recovery reads
  NAME.rvm, NAME.FLD/    a mailbox file and a folder in the mail folder
)";

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so they work without a display.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kHelp;
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "ravenpost " << RP_VERSION << "\n";
    return 0;
  }
  // The demo runs this program again, on a home folder of its own.
  if (const auto demo = rp::ParseDemoRequest({argv + 1, argv + argc}); demo.asked)
    return rp::ExecDemo(demo, RP_CLI_PATH);
  umask(077);  // mail and passwords are private: files for the user alone
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  {
    // A second start hands its request to the running instance before the
    // toolkit is loaded, so that it ends at once.
    rp::platform::FileSystem& fs = rp::platform::DefaultFileSystem();
    const rp::cCommandLine cl = rp::ParseCommandLine(args, fs.AbsolutePath("."));
    const std::string home = rp::StartupHomeFolder(cl, rp::platform::DefaultHomeFolder());
    if (rp::HandOverToRunningInstance(
            fs, home, rp::HandOverSocketPath(home, rp::platform::UserRuntimeFolder()),
            cl.PendingRequest))
      return 0;
  }
  Q_INIT_RESOURCE(resources);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Ravenpost 3");
  QApplication::setDesktopFileName("ravenpost");
  QApplication::setWindowIcon(QIcon(":/icons/ravenpost.png"));
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor")
    QIcon::setThemeName("Adwaita");
  QIcon::setFallbackThemeName("Adwaita");
  const rp::platform::Env env = rp::ui::QtEnv();

  rp::platform::PosixProgramRunner runner;
  rp::ui::DesktopRun run(env, runner, args, rp::platform::DefaultHomeFolder());
  if (!run.running()) return 0;
  if (!run.listening())
    std::cerr << "ravenpost: a second start cannot hand its request to this one\n";
  rp::ui::TfrmMain& main = run.main();
  // A quit signal closes the window as Exit does (and is ignored when the
  // close is refused, as Exit would be).
  rp::ui::QuitSignals quit([&main] {
    if (main.close()) QApplication::quit();
  });
  const int rc = QApplication::exec();
  return rc;
}
