/*
 * Runs the start-up steps in a fixed order, and each step can end the run: hand-over to a running
 * instance, creating and locking the home folder, the settings and locations, the password, and
 * the first-run set-up. Exits taken before the settings are open just return the outcome with run
 * false. Later exits go through EndEarly, which closes the files without saving the fetched-id
 * list and drops the lock. On success the outcome holds the settings and the lock until the caller
 * passes it to FinishRun.
 */
#include "shell/unitStartup.h"

#include "shell/unitEncryptSupport.h"
#include "shell/unitOptions.h"

namespace rp {
namespace {

// A run that ends before the main window: close the settings files without
// writing anything, and let go of the home folder.
StartupOutcome EndEarly(StartupOutcome& out) {
  if (out.settings) CloseSettingsFiles(*out.settings, false);
  out.settings.reset();
  out.lock.reset();
  out.run = false;
  return std::move(out);
}

}  // namespace

StartupOutcome RunStartupSequence(platform::FileSystem& fs, const std::vector<std::string>& args,
                                  const std::string& default_home, IStartupHost& host) {
  StartupOutcome out;
  // Relative file arguments are made absolute against the current folder here, so they still
  // resolve after being handed to another instance.
  cCommandLine cl = ParseCommandLine(args, fs.AbsolutePath("."));
  const std::string home = StartupHomeFolder(cl, default_home);
  out.pending_request = cl.PendingRequest;

  // Returns with run false and no lock taken; the pending request has already gone to the other
  // instance.
  if (host.HandOverToRunningInstance(home, cl.PendingRequest)) return out;

  try {
    platform::CreateDirectories(fs, home);
    out.lock = platform::HomeLock::Acquire(fs, home, 0);
  } catch (const platform::IoError& e) {
    host.ShowMessage(Translate("Raven Post"),
                     Translate("The home folder cannot be used: ") + e.what(), MsgIcon::kError);
    return out;
  }
  if (!out.lock) {
    host.ShowMessage(
        Translate("Raven Post"),
        Translate("Raven Post is already running with this home folder (") + home + Translate(")."),
        MsgIcon::kWarning);
    return out;
  }

  out.settings = OpenSettingsFiles(fs, home);
  cSettingsFiles& s = *out.settings;
  ResolveLocations(s);
  LoadContactGroups(s);

  if (ReadOption(*s.OptionsFile, opt::PromptStartupPwd)) {
    std::string typed;
    if (!host.AskStartupPassword(&typed)) {
      return EndEarly(out);
    }
    if (!CheckStartupPassword(*s.OptionsFile, typed)) {
      host.ShowMessage(Translate("Invalid password"),
                       Translate("The password is wrong. Raven Post will now quit."),
                       MsgIcon::kWarning);
      return EndEarly(out);
    }
  }

  // An empty mail location counts as a first run: the set-up window must complete, and cancelling
  // it ends the run.
  if (s.MailFolder.empty()) {
    if (!host.RunFirstRunSetup(s)) {
      return EndEarly(out);
    }
    out.first_run = true;
  }

  out.start_hidden = ReadOption(*s.OptionsFile, opt::StartInTray);
  if (ReadOption(*s.OptionsFile, opt::VerifyDefClient)) host.CheckDefaultMailClient(s);
  out.run = true;
  return out;
}

std::string StartupHomeFolder(const cCommandLine& cl, const std::string& default_home) {
  return cl.HomeFolder ? *cl.HomeFolder : platform::WithTrailingSlash(default_home);
}

void FinishRun(StartupOutcome& outcome) {
  if (outcome.settings) CloseSettingsFiles(*outcome.settings);
  outcome.settings.reset();
  outcome.lock.reset();
}

}  // namespace rp
