// Shared pieces of the folder-tree, access-layer and unread-tracking tests:
// a mail folder in a MemFileSystem, the recording message-box double, a
// recording view and a file system that refuses chosen deletions.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/MemFileSystem.h"
#include "shell/unitDialogs.h"
#include "shell/unitUtils.h"
#include "store/QDB.h"
#include "store/unitCRV3Message.h"
#include "store/unitFoldersSupport.h"
#include "store/unitQDBDataModule.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/SampleMessage.h"

namespace rp::test {

// kMail is the folder every tree is built in, and kHome is its parent: the engines' work folder is
// kHome plus "work", and the options file sits there too.
inline constexpr const char* kMail = "/home/mail/";
inline constexpr const char* kHome = "/home/";

// Counts the bytes read through it; Sync fails with EIO while its path is
// in refuse_sync (when given).
class CountingFile : public platform::File {
 public:
  // The counter is held by reference, so every file one RefusingFs hands out adds to the same
  // total; the counter and the refuse_sync set must outlive the file, and a null set means Sync is
  // never refused.
  CountingFile(std::unique_ptr<platform::File> f, uint64_t& counter,
               const std::set<std::string>* refuse_sync = nullptr)
      : f_(std::move(f)), n_(counter), refuse_sync_(refuse_sync) {}
  const std::string& path() const override { return f_->path(); }
  uint64_t Size() override { return f_->Size(); }
  // Only the bytes the inner read returned are counted, so a short read near the end of a file
  // adds what was got, not the n that was asked for.
  size_t ReadAt(uint64_t o, void* b, size_t n) override {
    const size_t got = f_->ReadAt(o, b, n);
    n_ += got;
    return got;
  }
  void WriteAt(uint64_t o, const void* b, size_t n) override { f_->WriteAt(o, b, n); }
  void Truncate(uint64_t s) override { f_->Truncate(s); }
  void Sync() override {
    // The check comes before forwarding, so a refused Sync never reaches the inner file.
    if (refuse_sync_ && refuse_sync_->count(f_->path()))
      throw platform::IoError("sync", f_->path(), EIO);
    f_->Sync();
  }

 private:
  std::unique_ptr<platform::File> f_;
  uint64_t& n_;
  const std::set<std::string>* refuse_sync_;
};

// Forwards to a MemFileSystem; Remove fails with EACCES for the paths in
// refuse_remove, Rename for sources in refuse_rename and for targets in
// refuse_rename_to, File::Sync (EIO) for files in refuse_sync. Counts bytes
// read and temporary files made.
class RefusingFs : public platform::FileSystem {
 public:
  // The MemFileSystem is held by reference and must outlive this object; the public sets are meant
  // to be filled after construction, before the code under test touches the paths.
  explicit RefusingFs(platform::MemFileSystem& inner) : in_(inner) {}
  // Paths are matched as exact strings, so an entry must be spelled the way the tested code spells
  // the path, for example "/home/mail/Stuck.rvm".
  std::set<std::string> refuse_remove, refuse_rename, refuse_rename_to, refuse_sync;
  uint64_t bytes_read = 0;
  int temps_made = 0;
  std::unique_ptr<platform::File> Open(const std::string& p, platform::OpenMode m,
                                       bool l) override {
    // Opened files get the refuse_sync set, so their Sync can be refused.
    return std::make_unique<CountingFile>(in_.Open(p, m, l), bytes_read, &refuse_sync);
  }
  std::unique_ptr<platform::File> CreateTemp(const std::string& d, const std::string& p,
                                             const std::string& s, bool l) override {
    ++temps_made;
    // Temporary files share the read counter but get no refuse set, so their Sync is never
    // refused.
    return std::make_unique<CountingFile>(in_.CreateTemp(d, p, s, l), bytes_read);
  }
  bool Exists(const std::string& p) override { return in_.Exists(p); }
  bool IsDirectory(const std::string& p) override { return in_.IsDirectory(p); }
  uint64_t FileSize(const std::string& p) override { return in_.FileSize(p); }
  void Remove(const std::string& p) override {
    // A refused path throws before the inner Remove, so the file stays in the MemFileSystem for
    // the test to check.
    if (refuse_remove.count(p)) throw platform::IoError("delete", p, EACCES);
    in_.Remove(p);
  }
  void Rename(const std::string& f, const std::string& t) override {
    // A listed source or a listed target refuses the whole rename, and the error names the source
    // path in both cases.
    if (refuse_rename.count(f) || refuse_rename_to.count(t))
      throw platform::IoError("rename", f, EACCES);
    in_.Rename(f, t);
  }
  bool CreateDirectory(const std::string& p) override { return in_.CreateDirectory(p); }
  void RemoveDirectory(const std::string& p) override { in_.RemoveDirectory(p); }
  std::vector<platform::DirEntry> ListDirectory(const std::string& p) override {
    return in_.ListDirectory(p);
  }
  void SyncDirectory(const std::string& p) override { in_.SyncDirectory(p); }
  bool IsLocked(const std::string& p) override { return in_.IsLocked(p); }
  bool IsReadOnlyFile(const std::string& p) override { return in_.IsReadOnlyFile(p); }

 private:
  platform::MemFileSystem& in_;
};

// Everything the view was asked to do, in order.
struct RecordingView : IMailboxView {
  // AddMessageRow inserts at the front, so rows come out in the reverse order of adding: adding A
  // and then B gives {B, A}.
  std::vector<cMessageRow> rows;  // display order: index 0 is the top
  // Only updates, list clears, selections, sorts and view clears are logged here; the other calls
  // just set the fields below.
  std::vector<std::string> calls;
  std::string heading, status, selected;
  std::string header_subject, header_from, header_to;
  std::vector<std::string> body, attachments;
  bool body_html = false, attachments_shown = false, updating = false;
  int tray_resets = 0;
  bool folder_cmds = false, mailbox_rename = false, mailbox_empty = false, message_cmds = false;

  void SetFromToHeading(const std::string& h) override { heading = h; }
  void BeginListUpdate() override { updating = true; }
  void EndListUpdate() override { updating = false; }
  void AddMessageRow(const cMessageRow& r) override { rows.insert(rows.begin(), r); }
  // Every row with the same key is replaced, but it keeps its old Icon; a key that has no row
  // still logs the call and changes nothing.
  void UpdateMessageRow(const cMessageRow& r) override {
    calls.push_back("update " + r.Key);
    for (auto& x : rows)
      if (x.Key == r.Key) {
        const int icon = x.Icon;
        x = r;
        x.Icon = icon;
      }
  }
  // The selection is cleared as well, so SelectedKey answers "" until SelectFirstRow runs.
  void ClearMessageList() override {
    rows.clear();
    selected.clear();
    calls.push_back("clear list");
  }
  int MessageRowCount() const override { return static_cast<int>(rows.size()); }
  std::string SelectedKey() const override { return selected; }
  void SelectFirstRow() override {
    // The top row is taken; on an empty list the selection is "" and the log gets "select " with
    // nothing after it.
    selected = rows.empty() ? "" : rows.front().Key;
    calls.push_back("select " + selected);
  }
  void SortMessageList() override { calls.push_back("sort"); }
  void ShowMessageHeader(const std::string& s, const std::string& f, const std::string& t,
                         platform::TDateTime) override {
    header_subject = s;
    header_from = f;
    header_to = t;
  }
  void ShowMessageBody(const std::vector<std::string>& lines, bool html) override {
    body = lines;
    body_html = html;
  }
  void ShowAttachments(const std::vector<std::string>& p) override {
    attachments = p;
    attachments_shown = true;
  }
  void HideAttachments() override {
    attachments.clear();
    attachments_shown = false;
  }
  void ClearMessageView() override {
    // Only the subject and the body are cleared; from, to and the attachments keep what was last
    // shown.
    header_subject.clear();
    body.clear();
    calls.push_back("clear view");
  }
  void SetStatusText(const std::string& t) override { status = t; }
  // Only counts the resets; the argument is ignored.
  void ResetTrayIcon(const std::string&) override { ++tray_resets; }
  void EnableFolderCommands(bool e) override { folder_cmds = e; }
  void EnableMailboxCommands(bool r, bool e) override {
    mailbox_rename = r;
    mailbox_empty = e;
  }
  void EnableMessageCommands(bool e) override { message_cmds = e; }
};

// A mailbox file at path holding msgs under the given keys (written with a
// short-lived engine on fs).
inline void WriteMailbox(platform::FileSystem& fs, const std::string& path,
                         const std::vector<std::pair<std::string, cDA3Message>>& msgs,
                         const std::string& password = "") {
  // Each call uses its own engine with the work folder under kHome; naming an empty file at the
  // end is its last step before the engine goes out of scope.
  TQDB e(fs, std::string(kHome) + "work");
  e.SetFileName(path);
  for (const auto& [k, m] : msgs) e.AddItem(MessageToStream(m, platform::SystemClock()), k);
  // The password is set only after all items are added, and an empty password skips SetPassword
  // entirely.
  if (!password.empty()) e.SetPassword(password);
  e.SetFileName("");
}

// The keys of the mailbox at path, read without changing it.
inline std::vector<std::string> MailboxKeys(platform::FileSystem& fs, const std::string& path,
                                            const std::string& password = "") {
  TQDB e(fs, std::string(kHome) + "work");
  // Read-only mode and the password are both set before the file is named, so they apply when the
  // engine opens the mailbox.
  e.SetReadOnly(true);
  e.SetPassword(password);
  e.SetFileName(path);
  std::vector<std::string> keys;
  e.GetKeys(keys);
  return keys;
}

}  // namespace rp::test
