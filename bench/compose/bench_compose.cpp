// The composer on a large message, on Qt's offscreen platform.
//
//   bench_compose DIR [BODY_BYTES] [ATTACHMENTS] [benchmark flags]
//       makes DIR/ as a home folder with one message of about BODY_BYTES
//       (2 MB by default) and ATTACHMENTS files (20) in its Inbox, then runs
//       BM_LoadOnly      LoadMessage of that message alone, with its lists
//       BM_QuotedReply   "Reply quoted" on the selected message in the main
//                        window until the composer is shown and painted
//       BM_QuotedReplyWholeBody  the same until the whole quoted body is in
//                        the editor (a long body arrives in slices after
//                        the window shows)
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "shell/unitUtils.h"
#include "store/unitCRV3Message.h"
#include "store/unitFoldersSupport.h"
#include "store/unitQDBDataModule.h"
#include "ui/QtPlatform.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmNewMessage.h"

namespace {

std::string g_home;  // with a trailing "/"
const char* kKey = "DA3Message_1";

class NoDialogs : public rp::IDialogs {
 public:
  rp::MsgResult MessageBox(const std::string&, const std::string& text, rp::MsgIcon,
                           rp::MsgButtons) override {
    std::fprintf(stderr, "message box: %s\n", text.c_str());
    return rp::MsgResult::kNo;
  }
};

std::unique_ptr<rp::cSettingsFiles> OpenHome() {
  auto s = rp::OpenSettingsFiles(rp::platform::DefaultFileSystem(), g_home);
  rp::ResolveLocations(*s);
  return s;
}

void Generate(int body_bytes, int attachments) {
  auto& fs = rp::platform::DefaultFileSystem();
  for (const char* sub : {"mail", "attachments", "signatures", "contacts"})
    rp::platform::CreateDirectories(fs, g_home + sub);
  {
    rp::platform::IniFile o(fs, g_home + rp::kOptionsFileName);
    rp::platform::IniFile::BatchUpdate batch(o);
    o.WriteString("Locations", "Mail", g_home + "mail/");
    o.WriteString("Locations", "Attachments", g_home + "attachments/");
    o.WriteString("Locations", "Signatures", g_home + "signatures/");
    o.WriteString("Locations", "Contacts", g_home + "contacts/");
    o.WriteString("Options", "MarkMsgRead", "0");
  }
  rp::cDA3Message m;
  rp::ResetMessage(m, rp::platform::Now(rp::platform::SystemClock()));
  m.Subject = "The quarterly figures";
  m.FromName = "Ann Example";
  m.FromAddress = "ann@example.org";
  m.From = "Ann Example <ann@example.org>";
  m.SendTo = "me@example.com";
  const std::string line = "The figures of the quarter, line by line, as the board asked for.";
  for (int n = 0; n < body_bytes; n += static_cast<int>(line.size()) + 2) m.Body.push_back(line);
  for (int i = 0; i < attachments; ++i) {
    const std::string path = g_home + "attachments/report" + std::to_string(i) + ".pdf";
    rp::platform::AtomicWriteFile(fs, path, "%PDF-1.4\n");
    m.Attachments.push_back(path);
  }
  m.HasAttachments = !m.Attachments.empty();
  auto settings = OpenHome();
  rp::cMailTree tree(fs, settings->MailFolder, rp::platform::WorkFolder(g_home));
  tree.BuildMailTree();
  NoDialogs dialogs;
  rp::TQDBDataModule dm(*settings, rp::platform::SystemClock(), tree, dialogs);
  dm.StoreMessage(settings->MailFolder + "Inbox.rvm", m, kKey);
}

// Minor page faults of the calling thread so far: a round's first touch
// of fresh memory costs kernel time that the counter "faults" shows.
double PageFaults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_minflt);
}

void BM_LoadOnly(benchmark::State& state) {
  auto settings = OpenHome();
  rp::cMailTree tree(*settings->fs, settings->MailFolder, rp::platform::WorkFolder(g_home));
  tree.BuildMailTree();
  NoDialogs dialogs;
  rp::TQDBDataModule dm(*settings, rp::platform::SystemClock(), tree, dialogs);
  size_t lines = 0;
  const double faults = PageFaults();
  for (auto _ : state) {
    rp::cDA3Message m;
    if (!dm.LoadMessage(kKey, settings->MailFolder + "Inbox.rvm", m, true))
      state.SkipWithError("no message");
    lines = m.Body.size();
    benchmark::DoNotOptimize(m.Body.data());
  }
  state.counters["faults"] = (PageFaults() - faults) / static_cast<double>(state.iterations());
  state.counters["lines"] = static_cast<double>(lines);
}

// Runs the event loop for a while, then finishes laying out the message the
// main window shows: it does that in the background, a step per timer
// event, which is no part of opening a composer and would otherwise go on
// in the timed rounds.
void Settle(QWidget& main, int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  for (QTextEdit* view : main.findChildren<QTextEdit*>())
    view->document()->documentLayout()->documentSize();
  QApplication::processEvents();
}

// One timed round: "Reply quoted" until the composer is shown and drawn
// (and, with whole_body, its body is all in). A function of its own, so a
// profiler can be told to count this alone (valgrind --tool=callgrind
// --toggle-collect='*OpenReply*').
[[gnu::noinline]] rp::ui::TfrmNewMessage* OpenReply(rp::ui::TfrmMain& w, bool whole_body) {
  if (!w.runCommand(rp::TMainCmd::kReplyQuoted)) return nullptr;
  rp::ui::TfrmNewMessage* c = w.composers().back();
  c->findChild<QPlainTextEdit*>("memBody")->viewport()->repaint();
  QApplication::processEvents();
  if (whole_body) c->finishBodyLoad();
  return c;
}

void QuotedReply(benchmark::State& state, bool whole_body) {
  auto settings = OpenHome();
  NoDialogs dialogs;
  rp::platform::Env env = rp::ui::QtEnv();
  rp::ui::TfrmMain w(*settings, env, &dialogs);
  w.resize(1200, 800);
  w.show();
  QApplication::processEvents();
  auto* list = w.findChild<QTreeView*>("lstMsgs");
  list->setCurrentIndex(list->model()->index(0, 0));
  QApplication::processEvents();
  if (w.logic().SelectedKey().empty()) state.SkipWithError("nothing selected");
  Settle(w, 3000);
  size_t lines = 0;
  bool modified = false;
  double faults = 0;
  for (auto _ : state) {
    const double round_start = PageFaults();
    rp::ui::TfrmNewMessage* c = OpenReply(w, whole_body);
    if (!c) {
      state.SkipWithError("no composer");
      break;
    }
    faults += PageFaults() - round_start;
    state.PauseTiming();
    // What the window leaves for after its first drawing runs before it
    // closes, as it would while the user reads it.
    QApplication::processEvents();
    c->finishBodyLoad();
    lines = static_cast<size_t>(c->findChild<QPlainTextEdit*>("memBody")->document()->blockCount());
    modified |= c->logic().IsModified();
    c->close();
    // The closed window is deleted here, not in the next timed round.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["faults"] = faults / static_cast<double>(state.iterations());
  state.counters["lines"] = static_cast<double>(lines);
  if (modified) state.SkipWithError("an untouched reply counts as modified");
}

void BM_QuotedReply(benchmark::State& state) {
  QuotedReply(state, false);
}
void BM_QuotedReplyWholeBody(benchmark::State& state) {
  QuotedReply(state, true);
}

BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QuotedReply)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QuotedReplyWholeBody)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_compose DIR [BODY_BYTES] [ATTACHMENTS] [flags]\n");
    return 64;
  }
  g_home = rp::platform::WithTrailingSlash(argv[1]);
  int next = 2;
  int body = 2 * 1024 * 1024, attachments = 20;
  if (argc > next && argv[next][0] != '-') body = std::atoi(argv[next++]);
  if (argc > next && argv[next][0] != '-') attachments = std::atoi(argv[next++]);
  Generate(body, attachments);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qargc = 1;
  QApplication app(qargc, argv);
  std::vector<char*> bargv{argv[0]};
  for (int i = next; i < argc; ++i) bargv.push_back(argv[i]);
  int bargc = static_cast<int>(bargv.size());
  benchmark::Initialize(&bargc, bargv.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
