// ravenpost: the desktop program.
#include <sys/stat.h>

#include <QApplication>
#include <QIcon>

#include "platform/Paths.h"
#include "shell/unitStartup.h"
#include "ui/HandOver.h"
#include "ui/QtPlatform.h"
#include "ui/QtStartupHost.h"
#include "ui/QuitSignals.h"
#include "ui/TfrmMain.h"

int main(int argc, char** argv) {
  umask(077);  // mail and passwords are private: files for the user alone
  Q_INIT_RESOURCE(resources);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Ravenpost 3");
  QApplication::setDesktopFileName("ravenpost");
  QApplication::setWindowIcon(QIcon(":/icons/ravenpost.svg"));
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") QIcon::setThemeName("Adwaita");
  QIcon::setFallbackThemeName("Adwaita");
  rp::ui::InstallQtPlatform();

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  rp::ui::QtStartupHost host;
  rp::StartupOutcome outcome = rp::RunStartupSequence(
      rp::platform::DefaultFileSystem(), args, rp::platform::DefaultHomeFolder(), host);
  if (!outcome.run) return 0;

  int rc;
  {
    rp::ui::TfrmMain main(*outcome.settings);
    rp::ui::HandOverServer handover(outcome.settings->HomeFolder, [](const rp::CustomDataRecord&) {
      // Opening a composer for a handed-over request comes with the composer.
    });
    handover.listen();
    // A quit signal closes the window as Exit does (and is ignored when the
    // close is refused, as Exit would be).
    rp::ui::QuitSignals quit([&main] {
      if (main.close()) QApplication::quit();
    });
    if (!outcome.start_hidden) main.show();
    if (outcome.first_run) main.OpenNewAccountWindowLater();
    rc = QApplication::exec();
  }
  rp::FinishRun(outcome);
  return rc;
}
