#include "ui/DesktopRun.h"

#include "ui/HandOver.h"
#include "ui/QtStartupHost.h"
#include "ui/TfrmMain.h"

namespace rp::ui {

DesktopRun::DesktopRun(const platform::Env& env, platform::ProgramRunner& runner,
                       const std::vector<std::string>& args, const std::string& default_home) {
  QtStartupHost host(env.Files(), runner);
  outcome_ = RunStartupSequence(env.Files(), args, default_home, host);
  if (!outcome_.run) return;
  main_ = std::make_unique<TfrmMain>(*outcome_.settings, env);
  TfrmMain* main = main_.get();
  handover_ = std::make_unique<HandOverServer>(
      env.Files(), outcome_.settings->HomeFolder,
      [main](const CustomDataRecord& request) { main->logic().SetPendingRequest(request); });
  listening_ = handover_->listen();
  if (!outcome_.start_hidden || !main->logic().StartHidden(main->trayShown())) main->show();
  if (outcome_.first_run) main->OpenNewAccountWindowLater();
  // A request of the command line (a mail link, a file to attach) opens its
  // composer half a second after the main window is up.
  if (outcome_.pending_request) main->logic().SetPendingRequest(*outcome_.pending_request);
}

DesktopRun::~DesktopRun() {
  handover_.reset();
  main_.reset();
  FinishRun(outcome_);
}

}  // namespace rp::ui
