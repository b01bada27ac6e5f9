// What the main window gives its composers: the access layer it owns, the
// Unsent and Unfinished mailboxes of its tree, the send-mail sessions, and
// the content each message command opens a composer with.
#pragma once

#include <optional>
#include <string>

#include "compose/unitMessageAssembly.h"
#include "compose/unitNewMessage.h"
#include "mainwindow/unitMain.h"
#include "mainwindow/unitMainCommands.h"
#include "platform/Env.h"

namespace rp {

class cMainComposerHost : public IComposerHost {
 public:
  // main and env's services must outlive the object.
  cMainComposerHost(cMainWindowLogic& main, const platform::Env& env) : main_(main), env_(env) {}

  TQDBDataModule& DataModule() override;
  std::string UnsentPath() override;
  std::string UnfinishedPath() override;
  void MailboxChanged(const std::string& path) override;
  bool SendStoredMessage(const std::string& mailbox, const std::string& key) override;

  // The content of the composer a command opens: "New message", "Reply to
  // author", "Reply quoted", "Reply all" and "Forward". nullopt when the
  // command needs the selected message and there is none or it cannot be
  // read. A quotation in it shares the selected message (cComposeContent::
  // Quote): the window writes the quoted lines out as it shows them, and
  // the message, a while to free when long, goes once they are all in.
  std::optional<cComposeContent> ContentFor(TMainCmd cmd);
  // The content of a request another part of the program makes.
  cComposeContent ContentFor(const CustomDataRecord& request);
  // The selected message for "Edit message as new" (and a double click in
  // Unsent or Unfinished), with its mailbox and key; nullopt when none.
  struct cStoredMessage {
    cDA3Message Message;
    std::string Mailbox;
    std::string Key;
  };
  std::optional<cStoredMessage> SelectedMessage();

 private:
  platform::TDateTime LocalNow() const;

  cMainWindowLogic& main_;
  platform::Env env_;
};

}  // namespace rp
