// The main window on a large mailbox, on Qt's offscreen platform.
//
//   bench_mainwindow gen DIR [MESSAGES] [BODY_BYTES]
//       makes DIR/ as a home folder (settings with the data locations) and
//       DIR/mail/Big.rvm with MESSAGES messages of about BODY_BYTES each
//   bench_mainwindow run DIR [benchmark flags]
//       BM_ListOnly          open and list Big through the access layer into
//                            a view that keeps nothing (no window)
//       BM_WindowSelect      select Big in the main window's folder tree
//                            until the list is filled and painted
//       BM_ScrollTopToBottom page the painted list from the first row to the
//                            last
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "shell/unitUtils.h"
#include "store/QDB.h"
#include "store/unitCRV3Message.h"
#include "store/unitFoldersSupport.h"
#include "store/unitQDBDataModule.h"
#include "ui/QtPlatform.h"
#include "ui/TfrmMain.h"

namespace {

std::string g_home;                        // with a trailing "/"
const rp::platform::Env* g_env = nullptr;  // the desktop program's, built in main

std::string BigPath() {
  return g_home + "mail/Big.rvm";
}

int Generate(const std::string& dir, int count, int body_bytes) {
  auto& fs = rp::platform::DefaultFileSystem();
  const std::string home = rp::platform::WithTrailingSlash(dir);
  for (const char* sub : {"mail", "attachments", "signatures", "contacts"})
    rp::platform::CreateDirectories(fs, home + sub);
  rp::platform::CreateDirectories(fs, rp::platform::WorkFolder(home));
  {
    rp::platform::IniFile o(fs, home + rp::kOptionsFileName);
    rp::platform::IniFile::BatchUpdate batch(o);
    o.WriteString("Locations", "Mail", home + "mail/");
    o.WriteString("Locations", "Attachments", home + "attachments/");
    o.WriteString("Locations", "Signatures", home + "signatures/");
    o.WriteString("Locations", "Contacts", home + "contacts/");
    o.WriteString("Options", "MarkMsgRead", "0");
  }
  rp::TQDB e(fs, rp::platform::WorkFolder(home));
  e.SetFileName(home + "mail/Big.rvm");
  const std::string line(76, 'x');
  for (int i = 0; i < count; ++i) {
    rp::cDA3Message m;
    m.Subject = "Message number " + std::to_string(i) + " about the quarterly figures";
    // Senders cycle through 97 names and addresses, so many messages share a sender.
    m.FromName = "Sender " + std::to_string(i % 97);
    m.FromAddress = "sender" + std::to_string(i % 97) + "@example.org";
    m.From = m.FromName + " <" + m.FromAddress + ">";
    m.SendTo = "me@example.com";
    m.Account = i % 2 ? "Work" : "Home";
    // Dates rise by 1/100 per message, so each 100 messages span one whole unit of the date value.
    m.Date = 45000.0 + i / 100.0;
    m.Read = i % 4 != 0;
    // Every fifth message is flagged HTML and every seventh as having attachments; every fourth (i
    // % 4 == 0) is unread.
    m.IsHTML = i % 5 == 0;
    m.HasAttachments = i % 7 == 0;
    // At the default 2048 bytes this gives 26 lines (26 × 78 = 2028).
    for (int n = 0; n + 78 <= body_bytes; n += 78) m.Body.push_back(line);
    char key[32];
    // Keys start at DA3Message_100000, so they keep six digits for up to 900000 messages.
    std::snprintf(key, sizeof key, "DA3Message_%d", 100000 + i);
    e.AddItem(rp::MessageToStream(m, rp::platform::SystemClock()), key);
  }
  e.SetFileName("");
  std::printf("made %s with %d messages\n", (home + "mail/Big.rvm").c_str(), count);
  return 0;
}

// View for BM_ListOnly. It counts added rows and touches each subject so the row building stays
// observable. Every other call is ignored, and ClearMessageList zeroes the count.
class NullView : public rp::IMailboxView {
 public:
  int rows = 0;
  void SetFromToHeading(const std::string&) override {}
  void BeginListUpdate() override {}
  void EndListUpdate() override {}
  void AddMessageRow(const rp::cMessageRow& r) override {
    ++rows;
    benchmark::DoNotOptimize(r.Subject.data());
  }
  void UpdateMessageRow(const rp::cMessageRow&) override {}
  void ClearMessageList() override { rows = 0; }
  int MessageRowCount() const override { return rows; }
  std::string SelectedKey() const override { return ""; }
  void SelectFirstRow() override {}
  void SortMessageList() override {}
  void ShowMessageHeader(const std::string&, const std::string&, const std::string&,
                         rp::platform::TDateTime) override {}
  void ShowMessageBody(const std::vector<std::string>&, bool) override {}
  void ShowAttachments(const std::vector<std::string>&) override {}
  void HideAttachments() override {}
  void ClearMessageView() override {}
  void SetStatusText(const std::string&) override {}
  void ResetTrayIcon(const std::string&) override {}
  void EnableFolderCommands(bool) override {}
  void EnableMailboxCommands(bool, bool) override {}
  void EnableMessageCommands(bool) override {}
};

// Prints the text of any message box to stderr and answers kNo, so a question from the window is
// declined and shows in the output.
class NoDialogs : public rp::IDialogs {
 public:
  rp::MsgResult MessageBox(const std::string&, const std::string& text, rp::MsgIcon,
                           rp::MsgButtons) override {
    std::fprintf(stderr, "message box: %s\n", text.c_str());
    return rp::MsgResult::kNo;
  }
};

// Opens the settings files in g_home and resolves their locations, so MailFolder comes from the
// Locations section written by gen.
std::unique_ptr<rp::cSettingsFiles> OpenHome() {
  auto s = rp::OpenSettingsFiles(rp::platform::DefaultFileSystem(), g_home);
  rp::ResolveLocations(*s);
  return s;
}

// Times opening plus listing Big.rvm through the data module alone, with no window. The row reset
// and the close run with timing paused.
void BM_ListOnly(benchmark::State& state) {
  auto settings = OpenHome();
  rp::cMailTree tree(*settings->fs, settings->MailFolder, rp::platform::WorkFolder(g_home));
  tree.BuildMailTree();
  NoDialogs dialogs;
  NullView view;
  // The data module takes its time source from the Env that main built from QtEnv.
  rp::TQDBDataModule dm(*settings, g_env->Time(), tree, dialogs, &view);
  for (auto _ : state) {
    state.PauseTiming();
    view.rows = 0;
    state.ResumeTiming();
    if (!dm.OpenCurrentMailbox(BigPath())) state.SkipWithError("cannot open Big.rvm");
    dm.ListCurrentMailbox();
    state.PauseTiming();
    dm.CloseCurrentMailbox();
    state.ResumeTiming();
  }
  state.counters["rows"] = view.rows;
}

// Members initialise in declaration order: the settings, then the dialogs, then the main window
// built from both, then the folder tree and message list found by object name.
struct Window {
  std::unique_ptr<rp::cSettingsFiles> settings = OpenHome();
  NoDialogs dialogs;
  rp::ui::TfrmMain w{*settings, *g_env, &dialogs};
  QTreeWidget* tree = w.findChild<QTreeWidget*>("lstFolders");
  QTreeView* list = w.findChild<QTreeView*>("lstMsgs");
  Window() {
    w.resize(1200, 800);
    w.show();
    // Handles the show and first layout before any benchmark starts timing.
    QApplication::processEvents();
  }
  QTreeWidgetItem* item(const char* caption) {
    auto found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    // Exact, recursive match on the caption; returns nullptr when no folder has that caption.
    return found.isEmpty() ? nullptr : found.first();
  }
  void paint() {
    // repaint paints the viewport at once instead of queueing it, so the paint lands inside the
    // timed region.
    list->viewport()->repaint();
    QApplication::processEvents();
  }
};

// Each iteration first moves to the "Ravenpost Mail" folder, untimed, so selecting Big is a real
// change every time. Only selecting Big and painting the list are timed.
void BM_WindowSelect(benchmark::State& state) {
  Window win;
  for (auto _ : state) {
    state.PauseTiming();
    win.tree->setCurrentItem(win.item("Ravenpost Mail"));
    QApplication::processEvents();
    state.ResumeTiming();
    win.tree->setCurrentItem(win.item("Big"));
    win.paint();
  }
  // Rows in the list's model after the last selection.
  state.counters["rows"] = win.list->model()->rowCount();
}

// Big is selected and painted once before timing. Each iteration goes back to the top, then pages
// down one pageStep at a time with a paint after each step until the bar reaches its maximum. With
// a maximum of 99970 and pageStep 30, that is 3333 steps, the last one clamped to the maximum.
void BM_ScrollTopToBottom(benchmark::State& state) {
  Window win;
  win.tree->setCurrentItem(win.item("Big"));
  win.paint();
  QScrollBar* bar = win.list->verticalScrollBar();
  int pages = 0;
  for (auto _ : state) {
    bar->setValue(0);
    win.paint();
    pages = 0;
    while (bar->value() < bar->maximum()) {
      bar->setValue(bar->value() + bar->pageStep());
      win.paint();
      ++pages;
    }
  }
  // Pages of the last iteration only, since pages restarts at zero on each pass.
  state.counters["pages"] = pages;
}

// Fixed, small iteration counts, since each iteration lists or scrolls the whole mailbox; the
// scroll runs once.
BENCHMARK(BM_ListOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WindowSelect)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScrollTopToBottom)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// gen defaults to 100000 messages of 2048 bytes each.
int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "gen")
    return Generate(argv[2], argc > 3 ? std::atoi(argv[3]) : 100000,
                    argc > 4 ? std::atoi(argv[4]) : 2048);
  if (argc < 3 || std::string(argv[1]) != "run") {
    std::fprintf(stderr,
                 "usage: bench_mainwindow gen DIR [MESSAGES] [BODY_BYTES] | run DIR [flags]\n");
    return 64;
  }
  g_home = rp::platform::WithTrailingSlash(argv[2]);
  // Set before QApplication exists, so Qt picks the offscreen platform and the window needs no
  // display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt sees only the program name, so "run", DIR and the benchmark flags are not read as Qt
  // options.
  int qargc = 1;
  QApplication app(qargc, argv);
  const rp::platform::Env env = rp::ui::QtEnv();
  // env lives in main's frame for the whole benchmark run, so the pointer stays valid while the
  // benchmarks use it.
  g_env = &env;
  // Benchmark flags follow DIR.
  int bargc = argc - 2;
  // The library gets the program name, then argv[3] onward, skipping "run" and DIR.
  std::vector<char*> bargv{argv[0]};
  for (int i = 3; i < argc; ++i) bargv.push_back(argv[i]);
  bargc = static_cast<int>(bargv.size());
  benchmark::Initialize(&bargc, bargv.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
