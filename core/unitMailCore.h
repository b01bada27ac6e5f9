// cMailCore: the mail subsystems of one run, made and wired in one place.
//
// It owns the rules of both directions (read from their files when it is
// made), the folder tree, the mailbox access layer, the session log and the
// mail sessions, and makes them in the order the start-up needs: the rules
// first, so that nothing is filed before they are known; then the tree and
// the access layer over it; then the sessions, which file through the access
// layer and report to host. The access layer hands Unsent messages to the
// sessions. The tree is not read here: its owner calls Tree().BuildMailTree()
// and decides what a failure means (the desktop program shows it and goes
// on, the command-line tool stops).
//
// Ownership: settings, dialogs, host, view (which may be nullptr: no window)
// and the services of env are the caller's and must outlive the object.
// Destroying it ends the sessions first, then the access layer (which writes
// the open mailbox back), then the rest. One thread, like the rest of the
// program; windows take their collaborators from here by reference and must
// not keep them past the object.
#pragma once

#include <memory>

#include "platform/Env.h"
#include "rules/unitIncomingRulesSupport.h"
#include "rules/unitOutgoingRulesSupport.h"
#include "rules/unitRulesSharedUtils.h"
#include "shell/unitDialogs.h"
#include "shell/unitUtils.h"
#include "store/unitFoldersSupport.h"
#include "store/unitQDBDataModule.h"
#include "transport/unitLoggingSupport.h"
#include "transport/unitMailSessions.h"
#include "transport/unitSessionHost.h"

namespace rp {

class cMailCore {
 public:
  // settings must have been opened on env.Files(), with its locations
  // (MailFolder, AttachmentsFolder) resolved.
  cMailCore(cSettingsFiles& settings, const platform::Env& env, IDialogs& dialogs,
            ISessionHost& host, IMailboxView* view = nullptr);
  ~cMailCore();
  cMailCore(const cMailCore&) = delete;
  cMailCore& operator=(const cMailCore&) = delete;

  cSettingsFiles& Settings() { return settings_; }
  const platform::Env& Env() const { return env_; }
  IDialogs& Dialogs() { return dialogs_; }
  cMailTree& Tree() { return *tree_; }
  TQDBDataModule& Data() { return *data_; }
  cIncomingRules& IncomingRules() { return *incoming_; }
  cOutgoingRules& OutgoingRules() { return *outgoing_; }
  IRuleFolders& RuleFolders() { return *rule_folders_; }
  cSessionLog& Log() { return *log_; }
  cMailSessions& Sessions() { return *sessions_; }

 private:
  cSettingsFiles& settings_;
  platform::Env env_;
  IDialogs& dialogs_;

  std::unique_ptr<cDiskRuleFolders> rule_folders_;
  std::unique_ptr<cIncomingRules> incoming_;
  std::unique_ptr<cOutgoingRules> outgoing_;
  std::unique_ptr<cMailTree> tree_;
  std::unique_ptr<TQDBDataModule> data_;
  std::unique_ptr<cSessionLog> log_;
  std::unique_ptr<cMailSessions> sessions_;
};

}  // namespace rp
