#include "core/unitMailCore.h"

#include "platform/Paths.h"

namespace rp {

cMailCore::cMailCore(cSettingsFiles& settings, const platform::Env& env, IDialogs& dialogs,
                     ISessionHost& host, IMailboxView* view)
    : settings_(settings), env_(env), dialogs_(dialogs) {
  platform::FileSystem& fs = *settings_.fs;
  // The rules, read once into memory.
  rule_folders_ = std::make_unique<cDiskRuleFolders>(fs, settings_.MailFolder);
  incoming_ = std::make_unique<cIncomingRules>(*settings_.IncomingRulesFile, *rule_folders_,
                                               dialogs_, env_.Sound());
  outgoing_ = std::make_unique<cOutgoingRules>(*settings_.OutgoingRulesFile, *rule_folders_,
                                               dialogs_, env_.Sound());
  incoming_->LoadIncomingRules();
  outgoing_->LoadOutgoingRules();

  // The folder tree and the access layer over it.
  tree_ = std::make_unique<cMailTree>(fs, settings_.MailFolder,
                                      platform::WorkFolder(settings_.HomeFolder));
  data_ = std::make_unique<TQDBDataModule>(settings_, env_.Time(), *tree_, dialogs_, view);

  // The mail sessions, which file through the access layer; Unsent messages
  // reach them through it.
  log_ = std::make_unique<cSessionLog>(fs, LogFilePath(settings_.HomeFolder));
  sessions_ = std::make_unique<cMailSessions>(cSessionContext{
      settings_, *data_, *incoming_, *outgoing_, *log_, dialogs_, host, env_, nullptr});
  data_->QueueUnsentMessage = [this](const std::string& key, const std::string& path) {
    if (sessions_) sessions_->QueueForSending(path, key);
  };
}

cMailCore::~cMailCore() {
  // Sessions file into mailboxes through the access layer: they end first.
  sessions_.reset();
  // The access layer writes the open mailbox back and refers to the tree.
  data_.reset();
}

}  // namespace rp
