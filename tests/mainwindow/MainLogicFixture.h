// The main window's logic against a real temporary home folder, with a
// recording view and dialogs that answer as each test says: the fixture
// shared by the logic's test files.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "mainwindow/unitMain.h"
#include "mime/VekMsg.h"
#include "platform/Env.h"
#include "platform/FileSystem.h"
#include "shell/unitOptions.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/SampleMessage.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnv.h"
#include "transport/unitGetMailSupport.h"

namespace rp::test_main {

// Message boxes are recorded; a question the test did not answer gets No.
class FakeDialogs : public test::RecordingDialogs {
 public:
  FakeDialogs() { answer = MsgResult::kNo; }
};

// Records everything the logic shows and answers every prompt from fields the test fills in
// beforehand; logic must be set before any list query, since SelectedKeys, CurrentKey and
// SelectRow dereference it.
class FakeView : public IMainWindowView {
 public:
  cMainWindowLogic* logic = nullptr;
  // Keys the test marks as selected; SelectedKeys filters them against the live list.
  std::vector<std::string> selected;
  std::string current;
  std::string caption, subject, from, to, date, cc;
  bool cc_shown = false;
  std::vector<std::string> body;
  bool body_html = false;
  std::vector<std::string> attachments;
  bool attachments_shown = false;
  std::string status[4];
  std::map<TMainControl, bool> visible;
  std::deque<std::string> names;  // answers to AskName; empty: cancel
  cMailNode* tree_selection = nullptr;
  cMailNode* editing = nullptr;
  bool full_screen = false;
  // Counts TreeRebuilt calls so a test can check that the tree was rebuilt.
  int tree_rebuilt = 0;

  void TreeRebuilt() override { ++tree_rebuilt; }
  void TreeNodeChanged(cMailNode*) override {}
  void ShowTreeSelection(cMailNode* n) override { tree_selection = n; }
  void MakeNodeVisible(cMailNode*) override {}
  void EditNodeCaption(cMailNode* n) override { editing = n; }
  // Only keys still found in the message list are returned, so keys of messages moved or deleted
  // after selection drop out.
  std::vector<std::string> SelectedKeys() const override {
    std::vector<std::string> live;
    for (auto& k : selected)
      if (logic->List().FindKey(k) >= 0) live.push_back(k);
    return live;
  }
  // Likewise an empty key once the current message is no longer in the list.
  std::string CurrentKey() const override {
    return logic->List().FindKey(current) >= 0 ? current : std::string();
  }
  // Makes the row's key current and the only selection, then notifies the logic, just as a click
  // in the list would.
  void SelectRow(int row) override {
    current = logic->List().Row(row).Key;
    selected = {current};
    logic->OnListSelectionChanged();
  }
  // Only stores the keys; unlike SelectRow it does not notify the logic.
  void RestoreSelection(const std::vector<std::string>& keys, const std::string& cur) override {
    selected = keys;
    current = cur;
  }
  void ShowMessageHeader(const std::string& s, const std::string& f, const std::string& t,
                         const std::string& d) override {
    subject = s;
    from = f;
    to = t;
    date = d;
  }
  // Cc counts as shown only when the text is non-empty.
  void ShowMessageCc(const std::string& c) override {
    cc = c;
    cc_shown = !c.empty();
  }
  void ShowMessageBody(const std::vector<std::string>& lines, bool html) override {
    body = lines;
    body_html = html;
  }
  void ShowAttachments(const std::vector<std::string>& p) override {
    attachments = p;
    attachments_shown = true;
  }
  void HideAttachments() override { attachments_shown = false; }
  // Leaves the attachment list and its shown flag alone; HideAttachments clears that flag.
  void ClearMessageView() override {
    subject = from = to = date = cc = "";
    cc_shown = false;
    body.clear();
  }
  void SetCaption(const std::string& c) override { caption = c; }
  void CommandsChanged() override {}
  void SetControlVisible(TMainControl c, bool v) override { visible[c] = v; }
  void SetStatusText(int panel, const std::string& t) override { status[panel] = t; }
  void SetOfflineImage(bool) override {}
  void ResetTrayIcon(const std::string&) override {}
  // Each call takes the next queued name; once the queue is empty it returns false, the same as a
  // cancelled prompt.
  bool AskName(TNamePrompt, std::string& text) override {
    if (names.empty()) return false;
    text = names.front();
    names.pop_front();
    return true;
  }
  std::optional<std::string> mailbox_password;  // answer to the password prompt; none: cancel
  int password_asked = 0;
  // Counts every call, whether answered or cancelled.
  bool AskMailboxPassword(const std::string&, std::string& password) override {
    ++password_asked;
    if (!mailbox_password) return false;
    password = *mailbox_password;
    return true;
  }
  cEmptyTrashAnswer trash_answer;
  int trash_asked = 0;
  std::optional<MsgResult> trash_default;
  // Records the default button the logic offers and returns trash_answer as the test set it.
  cEmptyTrashAnswer AskEmptyTrash(MsgResult default_button) override {
    ++trash_asked;
    trash_default = default_button;
    return trash_answer;
  }
  std::string selected_attachment;
  std::optional<std::string> save_file;    // answer to the save dialog; none: cancel
  std::optional<std::string> save_folder;  // answer to the folder dialog; none: cancel
  std::string save_proposed;               // the name the save dialog proposed
  std::string SelectedAttachment() const override { return selected_attachment; }
  // The proposed name is recorded even when the dialog is cancelled.
  bool AskSaveFile(const std::string& name, std::string& path) override {
    save_proposed = name;
    if (!save_file) return false;
    path = *save_file;
    return true;
  }
  bool AskSaveFolder(std::string& folder) override {
    if (!save_folder) return false;
    folder = *save_folder;
    return true;
  }
  std::optional<std::string> save_text;  // answer to the text save dialog; none: cancel
  bool AskSaveMessageText(std::string& path) override {
    if (!save_text) return false;
    path = *save_text;
    return true;
  }
  std::function<cMailNode*(const std::string&)> choose;  // the mailbox chooser
  // With no chooser set it returns null, so no mailbox is chosen.
  cMailNode* ChooseMailbox(const std::string& caption) override {
    return choose ? choose(caption) : nullptr;
  }
  cMessageProperties props;
  cWindowSize props_size_in, props_size_out;
  // The size passed in is kept in props_size_in and replaced by props_size_out, so a test sees the
  // size the logic offered and can hand back a different one.
  void ShowMessageProperties(const cMessageProperties& p, cWindowSize& size) override {
    props = p;
    props_size_in = size;
    size = props_size_out;
  }
  void ShowFullScreen(bool show) override { full_screen = show; }
  bool FullScreenShown() const override { return full_screen; }
  void CloseWindow() override {}
  void ShowContacts(const std::vector<std::string>& names) override {
    contacts = names;
    ++contacts_shown;
  }
  std::vector<std::string> SelectedContacts() const override { return selected_contacts; }
  void OpenComposer(const CustomDataRecord& request) override {
    composer_requests.push_back(request);
  }
  int brought_to_front = 0;
  void BringToFront() override { ++brought_to_front; }
  std::vector<CustomDataRecord> composer_requests;
  std::vector<std::string> contacts;
  std::vector<std::string> selected_contacts;
  int contacts_shown = 0;
};

// SetUp opens the settings files under a fresh temporary home, points the mail and attachments
// folders into it, creates only the mail folder and then calls Start.
class MainLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs_ = &platform::DefaultFileSystem();
    settings_ = OpenSettingsFiles(*fs_, home_.path() + "/");
    settings_->MailFolder = home_.path() + "/mail/";
    settings_->AttachmentsFolder = home_.path() + "/att/";
    // The attachments folder is not created here, only named.
    fs_->CreateDirectory(settings_->MailFolder);
    Start();
  }
  void Start() {
    // The system's services, but a desktop that records what it is asked.
    const platform::Env sys = platform::SystemEnv(loop_);
    logic_ = std::make_unique<cMainWindowLogic>(
        *settings_, dialogs_, view_,
        platform::Env(sys.Files(), sys.Pump(), sys.Time(), sys.Sockets(), sys.Sound(), desktop_));
    // Pointed at the new logic before Create, so any view query made during Create can reach the
    // list.
    view_.logic = logic_.get();
    logic_->Create();
  }
  // Returns the first tree node with that caption in Nodes order, or null when none matches.
  cMailNode* Node(const std::string& caption) {
    for (cMailNode* n : logic_->Tree().Nodes())
      if (n->Caption == caption) return n;
    return nullptr;
  }
  std::string PathOf(cMailNode* n) { return logic_->Tree().NodePath(n); }
  bool Enabled(TMainCmd c) { return logic_->Commands().Enabled(c); }
  platform::IniFile& Options() { return *settings_->OptionsFile; }

  test::TempDir home_;
  platform::FileSystem* fs_ = nullptr;
  std::unique_ptr<cSettingsFiles> settings_;
  FakeDialogs dialogs_;
  FakeView view_;
  platform::SimpleEventLoop loop_;
  test::RecordingOpener desktop_;
  // Declared last, so destroyed first: the logic goes before the view, dialogs, loop, desktop and
  // settings it was built on, and home_, declared first, outlives them all.
  std::unique_ptr<cMainWindowLogic> logic_;
};

}  // namespace rp::test_main
