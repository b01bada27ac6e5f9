// The composer's collaborators over an in-memory home folder: settings
// files, a mail tree with the default mailboxes, the access layer, a host
// that records what was sent, a view that holds the fields as plain data,
// and message boxes that answer as each test says.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compose/unitNewMessage.h"
#include "platform/MemFileSystem.h"
#include "store/QDB.h"
#include "store/unitFoldersSupport.h"
#include "tests/support/TestEnv.h"

namespace rp::test_compose {

// Home folder of the in-memory file system; the settings folders, the three ini files and the work
// folder of every engine are built under it.
inline constexpr const char* kHome = "/home/";
// Mail root shared by the settings and the tree; the fixture constructor creates it before the
// tree is built.
inline constexpr const char* kMail = "/home/mail/";

// Message boxes that record each call and answer from a queue the test fills in advance, using one
// answer per box, in order.
struct Dialogs : IDialogs {
  struct Box {
    std::string caption, text;
    MsgIcon icon;
    MsgButtons buttons;
  };
  std::vector<Box> shown;
  std::deque<MsgResult> answers;  // empty: Cancel
  // The box is recorded before answering, so a test can check caption, icon and buttons even when
  // the queue has run out and the answer falls back to Cancel.
  MsgResult MessageBox(const std::string& caption, const std::string& text, MsgIcon icon,
                       MsgButtons buttons) override {
    shown.push_back({caption, text, icon, buttons});
    if (answers.empty()) return MsgResult::kCancel;
    const MsgResult r = answers.front();
    answers.pop_front();
    return r;
  }
};

// The window as plain data: every setter reports back as the toolkit does.
struct View : INewMessageView {
  // Set by NewComposer; while null, edits change the fields without telling the logic, so no
  // change or subject notice reaches it.
  cNewMessageLogic* logic = nullptr;
  std::string to, cc, bcc, subject, account, caption, clipboard;
  // Starts as one empty line, and SetBodyLines puts that single line back when handed none.
  std::vector<std::string> body{""};
  int caret_line = 0;  // the caret stands at the start of this line
  std::vector<std::string> entries;
  bool attachments_visible = false;
  // Bars not yet set read as false through operator[], which also inserts them; FocusField relies
  // on that for the CC and BCC lines.
  std::map<TComposerBar, bool> bars;
  // Stays -1 until a focus request for a shown field arrives.
  int focus = -1;
  // Counts only closes the logic allowed.
  int closed = 0;

  std::string To() const override { return to; }
  std::string CC() const override { return cc; }
  std::string BCC() const override { return bcc; }
  std::string Subject() const override { return subject; }
  std::vector<std::string> BodyLines() const override { return body; }
  void SetTo(const std::string& t) override { Set(to, t); }
  void SetCC(const std::string& t) override { Set(cc, t); }
  void SetBCC(const std::string& t) override { Set(bcc, t); }
  // Unlike the other fields, a subject change goes to OnSubjectChanged rather than OnFieldChanged,
  // and an unchanged subject sends nothing.
  void SetSubject(const std::string& t) override {
    if (subject == t) return;
    subject = t;
    if (logic) logic->OnSubjectChanged(t);
  }
  void SetBodyLines(const std::vector<std::string>& lines) override {
    // A change is reported even when the new lines equal the old ones, since nothing compares
    // them.
    body = lines.empty() ? std::vector<std::string>{""} : lines;
    Changed();
  }
  void InsertBodyLinesAtTop(const std::vector<std::string>& lines) override {
    body.insert(body.begin(), lines.begin(), lines.end());
    caret_line += static_cast<int>(lines.size());
    Changed();
  }
  void InsertBodyTextAtCaret(const std::string& text) override {
    // text ends with "\n": whole lines go in front of the caret's line.
    std::vector<std::string> lines;
    // Splits at each "\n"; a trailing one adds no empty line because the loop stops at the end, so
    // "a\nb\n" gives {"a","b"} while "a\n\nb" gives {"a","","b"}.
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    // The caret index is left alone, so afterwards it points at the first inserted line and a
    // second insert goes in front of the first.
    body.insert(body.begin() + caret_line, lines.begin(), lines.end());
    Changed();
  }
  void SetCaretToStart() override { caret_line = 0; }
  void SetAccountLabel(const std::string& a) override { account = a; }
  void AddAttachmentEntry(const std::string& path) override { entries.push_back(path); }
  void RemoveAttachmentEntry(int i) override { entries.erase(entries.begin() + i); }
  void SetAttachmentListVisible(bool v) override { attachments_visible = v; }
  void SetCaption(const std::string& c) override { caption = c; }
  void SetBarVisible(TComposerBar b, bool v) override { bars[b] = v; }
  // A request to focus CC or BCC while its bar is hidden is dropped and the focus stays as it was.
  void FocusField(int f) override {
    if (f == kFocusCC && !bars[TComposerBar::kCCField]) return;
    if (f == kFocusBCC && !bars[TComposerBar::kBCCField]) return;
    focus = f;
  }
  std::string ClipboardText() const override { return clipboard; }
  // Counted so tests can tell which ways of opening a composer start address completion.
  void StartAddressCompletion() override { ++completion_started; }
  int completion_started = 0;
  void SetSpellChecking(bool on) override { spelling = on; }
  int spelling = -1;  // -1: never set
  void SetStatusText(const std::string& text) override { status = text; }
  std::string status;
  void CloseWindow() override {
    // As the toolkit does: closing asks the logic first.
    if (logic->CloseQuery()) ++closed;
  }

  // What the user types.
  void Type(std::string& field, const std::string& text) { Set(field, field + text); }

 private:
  // Assigns and reports only real changes, so setting a field to its current text does not mark
  // the message modified.
  void Set(std::string& field, const std::string& t) {
    if (field == t) return;
    field = t;
    Changed();
  }
  void Changed() {
    if (logic) logic->OnFieldChanged();
  }
};

// Host that hands the logic the fixture's data module and tree, records mailbox changes and sends,
// and can be told to refuse sending.
struct Host : IComposerHost {
  TQDBDataModule* data = nullptr;
  cMailTree* tree = nullptr;
  std::vector<std::pair<std::string, std::string>> sent;  // mailbox, key
  std::vector<std::string> changed;
  // When false, SendStoredMessage reports failure and records nothing, as when sending is declined
  // offline.
  bool send_answer = true;
  TQDBDataModule& DataModule() override { return *data; }
  // Paths are asked of the tree each time, so they match the ones the tests get from Unsent() and
  // Unfinished().
  std::string UnsentPath() override { return tree->NodePath(tree->UnsentNode()); }
  std::string UnfinishedPath() override { return tree->NodePath(tree->UnfinishedNode()); }
  void MailboxChanged(const std::string& path) override { changed.push_back(path); }
  bool SendStoredMessage(const std::string& mailbox, const std::string& key) override {
    if (!send_answer) return false;
    sent.emplace_back(mailbox, key);
    return true;
  }
};

class ComposeTest : public ::testing::Test {
 protected:
  // Order matters: the mail folder exists before the tree is built, settings and tree are complete
  // before the data module takes them, and the host gets its pointers last.
  ComposeTest() {
    platform::CreateDirectories(t.fs, kMail);
    settings.fs = &t.fs;
    settings.HomeFolder = kHome;
    settings.MailFolder = kMail;
    settings.SignaturesFolder = std::string(kHome) + "sigs/";
    settings.AttachmentsFolder = std::string(kHome) + "att/";
    settings.ContactsFolder = std::string(kHome) + "contacts/";
    // Each ini file sits directly in the home folder of the in-memory file system.
    auto ini = [&](const char* name) {
      return std::make_unique<platform::IniFile>(t.fs, std::string(kHome) + name);
    };
    settings.OptionsFile = ini("DA3_Options.ini");
    settings.AccountsFile = ini("DA3_Accounts.ini");
    settings.SignaturesFile = ini("DA3_Signatures.ini");
    tree.BuildMailTree();
    data = std::make_unique<TQDBDataModule>(settings, t.clock, tree, dialogs);
    host.data = data.get();
    host.tree = &tree;
  }

  // A new composer, opened as the main window opens one.
  std::unique_ptr<cNewMessageLogic> NewComposer(View& v) {
    // The view gets the logic before Open, so notices raised while opening already reach it.
    auto l = std::make_unique<cNewMessageLogic>(settings, dialogs, v, host, t.env);
    v.logic = l.get();
    l->Open();
    return l;
  }
  // Writes one account section; the ReplyAddress key is written only when a reply address is
  // given.
  void AddAccount(const std::string& name, const std::string& display, const std::string& email,
                  const std::string& reply = "") {
    settings.AccountsFile->WriteString(name, "name", display);
    settings.AccountsFile->WriteString(name, "email", email);
    if (!reply.empty()) settings.AccountsFile->WriteString(name, "ReplyAddress", reply);
  }
  void AddSignature(const std::string& name, const std::string& text) {
    // The signature file goes under the signatures folder and its path is recorded under the
    // name's section in the signatures file.
    const std::string path = settings.SignaturesFolder + name + ".sig";
    t.fs.PutFile(path, text);
    settings.SignaturesFile->WriteString(name, "Filename", path);
  }
  std::string Unsent() { return tree.NodePath(tree.UnsentNode()); }
  std::string Unfinished() { return tree.NodePath(tree.UnfinishedNode()); }
  // The keys in a mailbox, read with a short-lived engine.
  std::vector<std::string> Keys(const std::string& path) {
    // A mailbox whose file does not exist yet has no keys.
    if (!t.fs.Exists(path)) return {};
    // A separate read-only engine on its own work folder, apart from the data module.
    TQDB e(t.fs, std::string(kHome) + "work");
    e.SetReadOnly(true);
    e.SetFileName(path);
    std::vector<std::string> k;
    e.GetKeys(k);
    return k;
  }
  // A failed load is flagged as a test failure but still returns the message as it stood.
  cDA3Message Load(const std::string& path, const std::string& key) {
    cDA3Message m;
    EXPECT_TRUE(data->LoadMessage(key, path, m, true));
    return m;
  }

  // Member order is construction order: t comes before settings and tree, which use its file
  // system, and dialogs before data, which the constructor body makes.
  test::TestEnv t;
  cSettingsFiles settings;
  cMailTree tree{t.fs, kMail, std::string(kHome) + "work"};
  Dialogs dialogs;
  std::unique_ptr<TQDBDataModule> data;
  Host host;
};

}  // namespace rp::test_compose
