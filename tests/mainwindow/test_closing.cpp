// The main window closing while a mail session's window is still open (a
// check that ended with errors, say): the window goes away first, and the
// logic it leaves behind must not report to it any more.
#include "tests/mainwindow/MainLogicFixture.h"

namespace rp::test_main {
namespace {

struct SessionWindow : IGetMailView {
  bool* finished;
  explicit SessionWindow(bool* f) : finished(f) {}
  void ShowWindow() override {}
  void HideWindow() override {}
  void FocusWindow() override {}
  void SetAccountName(const std::string&) override {}
  void SetConnectionStatus(const std::string&) override {}
  void SetOperation(const std::string&) override {}
  void ShowProgress(bool) override {}
  void SetProgress(int) override {}
  void AddError(const std::string&) override {}
  void EnableErrorsButton(bool) override {}
  void ShowErrorList() override {}
  void Repaint() override {}
  void CloseWindow() override {}
  void SetFinished(bool f) override { *finished = f; }
  void SetSummary(const std::string&, const std::string&) override {}
};

class WindowsView : public FakeView {
 public:
  bool finished = false;
  bool gone = false;  // the window is being destroyed
  int late_reports = 0;
  int window_list_changes = 0;
  std::unique_ptr<IGetMailView> CreateGetMailView(ISessionWindowEvents&) override {
    return std::make_unique<SessionWindow>(&finished);
  }
  void WindowListChanged() override {
    ++window_list_changes;
    if (gone) ++late_reports;
  }
};

TEST(MainWindowClosing, OpenSessionWindowsDoNotReportToTheClosedWindow) {
  test::TempDir home;
  platform::FileSystem& fs = platform::DefaultFileSystem();
  auto settings = OpenSettingsFiles(fs, home.path() + "/");
  settings->MailFolder = home.path() + "/mail/";
  fs.CreateDirectory(settings->MailFolder);
  // An account whose server refuses the connection: the check ends with an
  // error and its window stays open for the user to read it.
  auto& a = *settings->AccountsFile;
  a.WriteString("A", "Name", "Tester");
  a.WriteString("A", "Email", "tester@example.test");
  a.WriteString("A", "UserID", "tester");
  a.WriteString("A", "POP3Server", "127.0.0.1");
  a.WriteString("A", "POP3Port", "1");
  a.WriteString("A", "SMTPServer", "127.0.0.1");
  a.WriteString("A", "SMTPPort", "1");
  FakeDialogs dialogs;
  WindowsView view;
  platform::SimpleEventLoop loop;
  auto logic =
      std::make_unique<cMainWindowLogic>(*settings, dialogs, view, platform::SystemEnv(loop));
  view.logic = logic.get();
  logic->Create();
  ASSERT_TRUE(logic->Execute(TMainCmd::kCheckMail));
  loop.RunUntil([&] { return view.finished; });
  ASSERT_TRUE(view.finished);
  ASSERT_GE(view.window_list_changes, 1) << "the session's window was listed";

  view.gone = true;
  logic.reset();
  EXPECT_EQ(view.late_reports, 0);
}

}  // namespace
}  // namespace rp::test_main
