// The server preview: the header fields of the messages waiting on an
// account's POP3 server (TOP n 0 for each, one UIDL listing when offered),
// erasing ticked messages there, or downloading only the ticked ones through
// a get-mail session.
//
// Deletions take effect only when the server confirms QUIT: until then the
// rows that were erased are remembered as pending, and a QUIT that is not
// confirmed (refused, or the connection lost) means nothing was deleted. The
// numbers handed to the get-mail session follow from that: after a
// confirmed QUIT the server numbers the remaining messages 1, 2, ... in row
// order; otherwise every message keeps the number it was listed with. Each
// number goes with the message's unique-id (when the server has UIDL), and
// the session fetches by unique-id: a message another client deleted or
// renumbered in the meantime is never mistaken for another one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "transport/VekPOP3.h"

namespace rp {

class cMailSessions;
struct cSettingsFiles;

struct cPreviewRow {
  int Number = 0;   // the message's number when it was listed
  std::string UID;  // empty without UIDL
  std::string Subject, From, To, Date;
  std::string Size;  // bytes, as the server gave it
  bool Checked = false;
};

// The section of "DA3_Layout.ini" that keeps the message list's columns.
inline constexpr const char* kPreviewColumnsSection = "Software\\DA3\\PreviewMailColumns";
// The message list's columns: Subject, From, To, Date, Size.
inline constexpr int kPreviewColumnCount = 5;

class IPreviewMailView {
 public:
  virtual ~IPreviewMailView() = default;
  virtual void SetStatus(const std::string& text) = 0;
  virtual void ClearRows() = 0;
  virtual void AddRow(const cPreviewRow& row) = 0;
  // Removes the row at index (counting from 0).
  virtual void RemoveRow(int index) = 0;
  virtual void EnableBegin(bool on) = 0;
  virtual void EnableDownload(bool on) = 0;
  virtual void EnableErase(bool on) = 0;
  virtual void EnableDisconnect(bool on) = 0;
  // A Yes/No question with a question icon; true on Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
  virtual void ShowWarning(const std::string& text, const std::string& caption) = 0;
  virtual void CloseWindow() = 0;
};

class cPreviewMailLogic {
 public:
  cPreviewMailLogic(IPreviewMailView& view, cMailSessions& sessions);
  ~cPreviewMailLogic();
  cPreviewMailLogic(const cPreviewMailLogic&) = delete;
  cPreviewMailLogic& operator=(const cPreviewMailLogic&) = delete;

  // The accounts to show, in file order. Enables "&Begin" when there is one.
  std::vector<std::string> Open();
  // Lists account's messages.
  void Begin(const std::string& account);
  void SetChecked(int index, bool checked);
  void EraseMarked();
  void Disconnect();
  void DownloadSelected();
  // The window closes: disconnects when connected (a warning when the
  // deletions were not confirmed).
  void Closing();

  // The window's stored size ("PreviewMailWindow"); false when not stored.
  bool StoredSize(int& height, int& width) const;
  void StoreSize(int height, int width);
  // The message list's column widths, by column: the stored ones, else the
  // designed ones (120, 100, 60, 58, 45).
  std::vector<int> ColumnWidths() const;
  // The widths the list has when the window closes, kept for the next time.
  void StoreColumnWidths(const std::vector<int>& widths);

  const std::vector<cPreviewRow>& Rows() const { return rows_; }
  bool Connected() const { return client_ && client_->Connected(); }
  const std::string& Account() const { return account_; }

 private:
  // QUIT; answers whether the deletions made (if any) took effect.
  bool Quit();
  void Idle();
  bool ConnectClient();
  std::string Reason() const;

  IPreviewMailView& view_;
  cMailSessions& sessions_;
  std::unique_ptr<TVekPOP> client_;
  std::string account_;
  std::vector<cPreviewRow> rows_;
  bool deletions_pending_ = false;
  bool renumbered_ = false;  // a QUIT confirmed deletions since the listing
  std::string last_error_, cert_error_;
};

}  // namespace rp
