#include "transport/unitPreviewMail.h"

#include "mime/VekMIME.h"
#include "platform/IniFile.h"
#include "platform/Text.h"
#include "shell/unitColumnLayout.h"
#include "shell/unitOptions.h"
#include "shell/unitUtils.h"
#include "transport/unitAccountsSupport.h"
#include "transport/unitGetMailSupport.h"
#include "transport/unitMailSessions.h"

namespace rp {

namespace {
constexpr const char* kSizeSection = "PreviewMailWindow";
constexpr const char* kNotConfirmed =
    "The server did not confirm the deletion: no message was deleted.";
}  // namespace

cPreviewMailLogic::cPreviewMailLogic(IPreviewMailView& view, cMailSessions& sessions)
    : view_(view), sessions_(sessions) {}

cPreviewMailLogic::~cPreviewMailLogic() {
  // A window torn down without Closing drops the connection without QUIT:
  // nothing it marked is deleted.
  if (client_ && client_->Connected()) client_->Cancel();
}

std::vector<std::string> cPreviewMailLogic::Open() {
  std::vector<std::string> names = AccountNames(sessions_.Context().Settings);
  view_.SetStatus(Translate("Not connected."));
  view_.EnableBegin(!names.empty());
  view_.EnableDownload(false);
  view_.EnableErase(false);
  view_.EnableDisconnect(false);
  return names;
}

bool cPreviewMailLogic::StoredSize(int& height, int& width) const {
  const platform::IniFile& f = *sessions_.Context().Settings.OptionsFile;
  height = f.ReadInteger(kSizeSection, "Height", 0);
  width = f.ReadInteger(kSizeSection, "Width", 0);
  return height > 0 && width > 0;
}

void cPreviewMailLogic::StoreSize(int height, int width) {
  platform::IniFile& f = *sessions_.Context().Settings.OptionsFile;
  f.WriteInteger(kSizeSection, "Height", height);
  f.WriteInteger(kSizeSection, "Width", width);
}

std::vector<int> cPreviewMailLogic::ColumnWidths() const {
  const cSettingsFiles& settings = sessions_.Context().Settings;
  try {
    const platform::IniFile layout(*settings.fs, settings.HomeFile(kLayoutFileName));
    std::vector<int> widths =
        ReadColumnLayout(layout, kPreviewColumnsSection, kPreviewColumnCount).Widths;
    if (!widths.empty()) return widths;
  } catch (const std::exception&) {
    // An unreadable layout file leaves the designed widths.
  }
  return {120, 100, 60, 58, 45};
}

void cPreviewMailLogic::StoreColumnWidths(const std::vector<int>& widths) {
  if (static_cast<int>(widths.size()) != kPreviewColumnCount) return;
  const cSettingsFiles& settings = sessions_.Context().Settings;
  try {
    platform::IniFile layout(*settings.fs, settings.HomeFile(kLayoutFileName));
    cColumnLayout c;
    c.Widths = widths;
    WriteColumnLayout(layout, kPreviewColumnsSection, c);
  } catch (const std::exception&) {
    // A convenience: the window closes anyway.
  }
}

std::string cPreviewMailLogic::Reason() const {
  if (!last_error_.empty()) return last_error_;
  const std::string reply = client_ ? client_->ReplyStatus() + " " + client_->ReplyText() : "";
  return Trim(reply);
}

bool cPreviewMailLogic::ConnectClient() {
  const auto make = [this] {
    client_ = std::make_unique<TVekPOP>(sessions_.Context().Env);
    client_->OnError = [this](TVekPOP&, int code, const std::string& text) {
      if (code == platform::kSocketTlsCertificateRejected) cert_error_ = text;
      last_error_ = text;
    };
  };
  make();
  cSettingsFiles& settings = sessions_.Context().Settings;
  SetUpPOP3Client(*client_, settings, account_, sessions_.RunPassword(account_));
  view_.SetStatus(Translate("Connecting..."));
  client_->Connect();
  if (!client_->Failed() && client_->Connected()) return true;
  if (cert_error_.empty()) return false;
  const cCertificatePrompt cert =
      RejectedCertificatePrompt(account_, "POP3", client_->Host, cert_error_);
  if (cert.Sha256.empty() ||
      sessions_.TrustCertificate(cert, true) != cMailSessions::TCertAnswer::kTrusted)
    return false;
  settings.AccountsFile->WriteString(account_, "POP3CertSHA256", cert.Sha256);
  make();
  SetUpPOP3Client(*client_, settings, account_, sessions_.RunPassword(account_));
  cert_error_.clear();
  last_error_.clear();
  client_->Connect();
  return !client_->Failed() && client_->Connected();
}

void cPreviewMailLogic::Idle() {
  view_.EnableBegin(true);
  view_.EnableDownload(false);
  view_.EnableErase(false);
  view_.EnableDisconnect(false);
}

void cPreviewMailLogic::Begin(const std::string& account) {
  if (account.empty()) return;
  if (client_ && client_->Connected()) {
    // A new listing starts on a new connection; the old one's deletions
    // are settled first.
    if (!Quit()) view_.SetStatus(Translate(kNotConfirmed));
  }
  view_.EnableBegin(false);
  account_ = account;
  last_error_.clear();
  cert_error_.clear();
  deletions_pending_ = false;
  rows_.clear();
  view_.ClearRows();
  if (!ConnectClient()) {
    view_.SetStatus(Translate("Cannot create connection to server"));
    client_.reset();
    Idle();
    return;
  }
  view_.SetStatus(Translate("Connected, authorizing..."));
  if (!client_->Login() || client_->Failed()) {
    // The server's reason, and "&Begin" again for another try.
    view_.SetStatus(Translate("Login refused: ") + Reason());
    Idle();
    return;
  }
  view_.SetStatus(Translate("Logged in, retrieving the number of messages..."));
  client_->GetStat();
  if (client_->Failed()) {
    view_.SetStatus(Translate("The server did not give the number of messages: ") + Reason());
    Idle();
    return;
  }
  const int count = client_->MessageCount();
  std::map<int, std::string> uids;
  // A server that announces UIDL but will not list the unique-ids at once
  // is asked message by message.
  bool uid_each = false;
  if (client_->Capabilities().empty() || client_->HasCapability("UIDL")) {
    if (!client_->GetUIDLList(&uids)) {
      uids.clear();
      uid_each = client_->HasCapability("UIDL");
    }
    if (client_->Failed()) {
      view_.SetStatus(Translate("The server did not list the unique-ids: ") + Reason());
      Idle();
      return;
    }
  }
  for (int i = 1; i <= count; ++i) {
    view_.SetStatus(Translate("Retrieving message #") + std::to_string(i) + Translate(" of ") +
                    std::to_string(count));
    std::unique_ptr<TVekMsg> msg;
    bool unreadable = false;
    try {
      msg = client_->RetrieveHeaders(i);
    } catch (const std::exception&) {
      // The server's answer arrived whole but could not be read as a
      // message: the row stays, without its header fields, so that the
      // message can still be erased or downloaded.
      unreadable = client_->Connected() && !client_->Failed();
    }
    std::string size;
    if ((msg || unreadable) && !client_->Failed()) size = client_->GetSize(i);
    if ((msg || unreadable) && !client_->Failed() && uid_each) uids[i] = client_->GetUIDL(i);
    if ((!msg && !unreadable) || client_->Failed()) {
      // The client has closed the connection: the rows so far stay.
      view_.SetStatus(Translate("The listing stopped at message #") + std::to_string(i) + ": " +
                      Reason());
      Idle();
      return;
    }
    cPreviewRow row;
    row.Number = i;
    auto it = uids.find(i);
    if (it != uids.end()) row.UID = it->second;
    if (msg) {
      row.Subject = msg->Subject;
      // Addresses as a reader sees them: a nameless one is the address alone.
      row.From = AddressListForDisplay(msg->From);
      row.To = AddressListForDisplay(msg->SendTo);
      row.Date = msg->Date;
    }
    row.Size = size;
    rows_.push_back(row);
    view_.AddRow(row);
  }
  view_.SetStatus(std::to_string(rows_.size()) + Translate(" headers retrieved."));
  view_.EnableDownload(true);
  view_.EnableErase(true);
  view_.EnableDisconnect(true);
}

void cPreviewMailLogic::SetChecked(int index, bool checked) {
  if (index >= 0 && index < static_cast<int>(rows_.size())) rows_[index].Checked = checked;
}

void cPreviewMailLogic::EraseMarked() {
  if (!client_ || !client_->Connected()) return;
  if (!view_.AskYesNo(
          Translate("Are you certain you wish to delete the selected emails from the server?"),
          Translate("Confirmation")))
    return;
  for (const cPreviewRow& row : rows_) {
    if (!row.Checked) continue;
    view_.SetStatus(Translate("Deleting message number ") + std::to_string(row.Number) + "...");
    client_->DeleteMessage(row.Number);
    if (client_->Failed() || !client_->Connected()) {
      // The client closed the connection without QUIT: no deletion of this
      // connection took effect, so every row stays.
      view_.SetStatus(Translate("Message number ") + std::to_string(row.Number) +
                      Translate(" was not deleted (") + Reason() +
                      Translate("): no message was deleted."));
      deletions_pending_ = false;
      client_.reset();
      Idle();
      return;
    }
    deletions_pending_ = true;
    view_.SetStatus(Translate("Message deleted!"));
  }
  view_.SetStatus(Translate("Done deleting messages."));
  for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i) {
    if (!rows_[i].Checked) continue;
    rows_.erase(rows_.begin() + i);
    view_.RemoveRow(i);
  }
}

bool cPreviewMailLogic::Quit() {
  if (!client_) return true;
  const bool had = deletions_pending_;
  if (client_->Connected()) client_->Quit();
  const bool confirmed = !client_->Failed();
  client_.reset();
  deletions_pending_ = false;
  if (had && confirmed) {
    // The server has removed the deleted messages and numbers the rest
    // 1, 2, ... in the order of the remaining rows.
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i].Number = static_cast<int>(i) + 1;
  }
  return !had || confirmed;
}

void cPreviewMailLogic::Disconnect() {
  if (client_ && client_->Connected()) {
    view_.SetStatus(Translate("Disconnecting..."));
    if (!Quit()) {
      view_.SetStatus(Translate(kNotConfirmed));
      Idle();
      return;
    }
  }
  view_.SetStatus(Translate("Disconnected."));
  Idle();
}

void cPreviewMailLogic::Closing() {
  if (client_ && client_->Connected() && !Quit())
    view_.ShowWarning(Translate(kNotConfirmed), Translate("Preview mail"));
  client_.reset();
}

void cPreviewMailLogic::DownloadSelected() {
  bool any = false;
  for (const cPreviewRow& r : rows_) any = any || r.Checked;
  if (!any) {
    view_.ShowWarning(Translate("No emails are checked for download!"),
                      Translate("No items checked"));
    return;
  }
  // Closing settles the deletions first, so that the numbers below are the
  // ones the server uses now.
  Closing();
  cGetMailAccount a;
  a.Name = account_;
  a.HasNumbers = true;
  // With their unique-ids: the session fetches the messages that carry them
  // even when another client has changed the numbering since.
  for (const cPreviewRow& r : rows_) {
    if (!r.Checked) continue;
    a.Numbers.push_back(r.Number);
    a.UIDs.push_back(r.UID);
  }
  view_.CloseWindow();
  sessions_.StartGetMail(true, {a}, false, false);
}

}  // namespace rp
