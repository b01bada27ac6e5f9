/*
 * Serves a main window's composers from its window logic: each call is passed on to that logic's
 * access layer, folder tree, send-mail sessions or settings. DataModule throws while no mailbox
 * folder is open, and the Unsent and Unfinished paths come back empty when the tree has no such
 * node. For commands that work on a message, the selected message is loaded by key and moved into
 * a shared const object. AssembleMessage borrows it through a plain pointer and can also keep the
 * shared pointer for a quotation. Every assembly is stamped with LocalNow, the environment clock's
 * Unix time shifted by its UTC offset.
 */
#include "mainwindow/unitComposerHost.h"

#include <stdexcept>

namespace rp {

TQDBDataModule& cMainComposerHost::DataModule() {
  TQDBDataModule* data = main_.DataModule();
  if (!data) throw std::runtime_error("The mail folder is not open.");
  return *data;
}

std::string cMainComposerHost::UnsentPath() {
  cMailNode* node = main_.Tree().UnsentNode();
  return node ? main_.Tree().NodePath(node) : std::string();
}

std::string cMainComposerHost::UnfinishedPath() {
  cMailNode* node = main_.Tree().UnfinishedNode();
  return node ? main_.Tree().NodePath(node) : std::string();
}

void cMainComposerHost::MailboxChanged(const std::string& path) {
  // The cast goes to the window's session-host MailboxChanged, which lists the open mailbox again
  // or schedules an unread count for any other one.
  static_cast<ISessionHost&>(main_).MailboxChanged(path);
}

bool cMainComposerHost::SendStoredMessage(const std::string& mailbox, const std::string& key) {
  cMailSessions* sessions = main_.Sessions();
  // With no sessions the answer is false and nothing is queued.
  return sessions && sessions->QueueForSending(mailbox, key);
}

platform::TDateTime cMainComposerHost::LocalNow() const {
  platform::Clock& clock = env_.Time();
  const double unix_now = clock.UnixTime();
  // The offset is asked for this instant, so it is the one in force now. For example, an offset of
  // 120 minutes adds 7200 seconds before the conversion.
  return platform::UnixToDateTime(unix_now + clock.UtcOffsetMinutes(unix_now) * 60.0);
}

std::optional<cMainComposerHost::cStoredMessage> cMainComposerHost::SelectedMessage() {
  TQDBDataModule* data = main_.DataModule();
  const std::string key = main_.SelectedKey();
  if (!data || key.empty()) return std::nullopt;
  cStoredMessage s;
  // A load that fails gives nullopt, never a partly filled message.
  if (!data->LoadMessage(key, "", s.Message, true)) return std::nullopt;
  s.Mailbox = data->CurrentMailboxPath();
  s.Key = key;
  return s;
}

std::optional<cComposeContent> cMainComposerHost::ContentFor(TMainCmd cmd) {
  cSettingsFiles& s = main_.Settings();
  if (cmd == TMainCmd::kNewMessage)
    return AssembleMessage(s, env_.Files(), TAssemblyKind::kNew, false, nullptr, nullptr,
                           LocalNow());
  std::optional<cStoredMessage> selected = SelectedMessage();
  if (!selected) return std::nullopt;
  // The message moves into a shared const object: m is borrowed for the assembly, and source lets
  // the content keep the message alive for its quotation.
  const auto source = std::make_shared<const cDA3Message>(std::move(selected->Message));
  const cDA3Message& m = *source;
  switch (cmd) {
    case TMainCmd::kReplyAuthor:
    case TMainCmd::kReplyQuoted:
      return AssembleMessage(s, env_.Files(), TAssemblyKind::kReply, cmd == TMainCmd::kReplyQuoted,
                             nullptr, &m, LocalNow(), source);
    case TMainCmd::kForward:
      return AssembleMessage(s, env_.Files(), TAssemblyKind::kForward, false, nullptr, &m,
                             LocalNow(), source);
    case TMainCmd::kReplyAll: {
      // Reply all is first turned into a request record from the settings and the message, then
      // assembled like any other request.
      const CustomDataRecord request = MakeReplyAllRequest(s, m);
      return AssembleMessage(s, env_.Files(), TAssemblyKind::kRequest, false, &request, &m,
                             LocalNow(), source);
    }
    default:
      return std::nullopt;
  }
}

cComposeContent cMainComposerHost::ContentFor(const CustomDataRecord& request) {
  std::shared_ptr<const cDA3Message> source;
  // Only a request that asks for a quotation loads the selected message; otherwise source stays
  // null and AssembleMessage gets nullptr for it.
  if (request.QuoteSelected)
    if (std::optional<cStoredMessage> selected = SelectedMessage())
      source = std::make_shared<const cDA3Message>(std::move(selected->Message));
  return AssembleMessage(main_.Settings(), env_.Files(), TAssemblyKind::kRequest, false, &request,
                         source.get(), LocalNow(), source);
}

}  // namespace rp
