// Listing and opening a large mailbox through the access layer.
//
//   bench_datamodule gen DIR [MESSAGES] [BODY_BYTES]
//       makes DIR/home/ and DIR/mail/ with the default mailboxes and
//       DIR/mail/Big.rvm holding MESSAGES messages of about BODY_BYTES each
//   bench_datamodule run DIR [benchmark flags]
//       BM_ListCurrentMailbox  ListCurrentMailbox into a view that draws nothing
//       BM_ReadWholeFile       reading Big.rvm once, 1 MiB at a time (as cat)
//       BM_OpenCurrentMailbox  OpenCurrentMailbox on the packed Big.rvm
//       BM_CopyFile            copying Big.rvm once (as cp), and with a sync
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "shell/unitDialogs.h"
#include "shell/unitUtils.h"
#include "store/QDB.h"
#include "store/unitCRV3Message.h"
#include "store/unitFoldersSupport.h"
#include "store/unitQDBDataModule.h"

namespace {

// Data folder given after gen or run. MailFolder, HomeFolder and BigPath build their paths from
// it, so it must be set before any of them, or Setup, is used.
std::string g_dir;

std::string MailFolder() {
  return g_dir + "/mail/";
}
std::string HomeFolder() {
  return g_dir + "/home/";
}
std::string BigPath() {
  return MailFolder() + "Big.rvm";
}

// A mailbox view that draws nothing. Only AddMessageRow does work: it counts rows and touches each
// subject so that building the rows cannot be dropped. ClearMessageList puts the count back to
// zero.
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

// Answers every message box with kOk, so no prompt waits for a user during a benchmark.
class NoDialogs : public rp::IDialogs {
 public:
  rp::MsgResult MessageBox(const std::string&, const std::string&, rp::MsgIcon,
                           rp::MsgButtons) override {
    return rp::MsgResult::kOk;
  }
};

// Builds the access layer as the program does: settings pointing at DIR/home/ and DIR/mail/, a
// mail tree built from the mail folder, then the data module over them with NullView as its view.
// dm is declared last, so it is destroyed before the settings, tree, dialogs and view it was
// constructed from.
struct Setup {
  rp::cSettingsFiles settings;
  std::unique_ptr<rp::cMailTree> tree;
  NoDialogs dialogs;
  NullView view;
  std::unique_ptr<rp::TQDBDataModule> dm;
  Setup() {
    auto& fs = rp::platform::DefaultFileSystem();
    settings.fs = &fs;
    settings.HomeFolder = HomeFolder();
    settings.MailFolder = MailFolder();
    settings.OptionsFile =
        std::make_unique<rp::platform::IniFile>(fs, HomeFolder() + "DA3_Options.ini");
    tree =
        std::make_unique<rp::cMailTree>(fs, MailFolder(), rp::platform::WorkFolder(HomeFolder()));
    // The tree is built before the data module is constructed over it.
    tree->BuildMailTree();
    dm = std::make_unique<rp::TQDBDataModule>(settings, rp::platform::SystemClock(), *tree, dialogs,
                                              &view);
  }
};

int Generate(const std::string& dir, int messages, size_t body_bytes) {
  auto& fs = rp::platform::DefaultFileSystem();
  rp::platform::CreateDirectories(fs, dir + "/home");
  rp::platform::CreateDirectories(fs, dir + "/mail");
  // Set before Setup, whose folder paths read g_dir.
  g_dir = dir;
  Setup s;  // makes the default mailboxes
  // The store is pointed at Big.rvm, and each AddItem below adds one message under its own key.
  rp::TQDB e(fs, rp::platform::WorkFolder(HomeFolder()));
  e.SetFileName(BigPath());
  const std::string line(76, 'x');
  for (int i = 0; i < messages; ++i) {
    rp::cDA3Message m;
    rp::ResetMessage(m, rp::platform::Now(rp::platform::SystemClock()));
    m.Subject = "Message number " + std::to_string(i);
    m.From = "Ann Example <ann@example.org>";
    m.FromName = "Ann Example";
    m.SendTo = "bob@example.org";
    m.Account = "Work";
    // Every third message (i = 0, 3, 6, ...) is left unread.
    m.Read = i % 3 != 0;
    m.Headers = {"From: Ann Example <ann@example.org>",
                 "Subject: Message number " + std::to_string(i)};
    // Each 76-character line counts as 78 bytes toward body_bytes. The default 10240 gives 131
    // lines (131 × 78 = 10218), and any value under 78 gives an empty body.
    for (size_t n = 0; n + 78 <= body_bytes; n += 78) m.Body.push_back(line);
    char key[32];
    // Keys run DA3Message_0, DA3Message_1, ..., and 32 bytes hold any int.
    std::snprintf(key, sizeof key, "DA3Message_%d", i);
    e.AddItem(rp::MessageToStream(m, rp::platform::SystemClock()), key);
  }
  // The file name is cleared before Big.rvm's size is read and printed.
  e.SetFileName("");
  std::printf("%s: %llu bytes, %d messages\n", BigPath().c_str(),
              static_cast<unsigned long long>(fs.FileSize(BigPath())), messages);
  return 0;
}

// Opens Big.rvm once, untimed, and times only ListCurrentMailbox. If the open fails, the benchmark
// is skipped with the module's own error text.
void BM_ListCurrentMailbox(benchmark::State& state) {
  Setup s;
  if (!s.dm->OpenCurrentMailbox(BigPath())) {
    state.SkipWithError(s.dm->LastOpenError().c_str());
    return;
  }
  for (auto _ : state) {
    // Reset on each pass so the messages counter reports the rows of one listing, not the sum over
    // all iterations.
    s.view.rows = 0;
    s.dm->ListCurrentMailbox();
  }
  state.counters["messages"] = s.view.rows;
  s.dm->CloseCurrentMailbox();
}

// Baseline for the listing: one sequential read of the whole file in 1 MiB reads. The byte counts
// are summed so the reads stay observable.
void BM_ReadWholeFile(benchmark::State& state) {
  std::vector<char> buf(1 << 20);
  uint64_t total = 0;
  for (auto _ : state) {
    const int fd = ::open(BigPath().c_str(), O_RDONLY);
    ssize_t n;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0) total += static_cast<uint64_t>(n);
    ::close(fd);
  }
  benchmark::DoNotOptimize(total);
}

// Times OpenCurrentMailbox alone. The close runs with timing paused, so each iteration opens from
// a closed state.
void BM_OpenCurrentMailbox(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    if (!s.dm->OpenCurrentMailbox(BigPath())) {
      state.SkipWithError(s.dm->LastOpenError().c_str());
      return;
    }
    state.PauseTiming();
    s.dm->CloseCurrentMailbox();
    state.ResumeTiming();
  }
}

// Arg 0 copies without syncing and arg 1 adds fdatasync on the copy, so the two runs show what
// forcing the data to disk adds to a plain cp.
void BM_CopyFile(benchmark::State& state) {
  const bool sync = state.range(0) != 0;
  const std::string copy = g_dir + "/home/work/copy.tmp";
  std::vector<char> buf(1 << 20);
  for (auto _ : state) {
    const int in = ::open(BigPath().c_str(), O_RDONLY);
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ssize_t n;
    while ((n = ::read(in, buf.data(), buf.size())) > 0)
      if (::write(out, buf.data(), static_cast<size_t>(n)) != n) state.SkipWithError("short write");
    if (sync) ::fdatasync(out);
    ::close(in);
    ::close(out);
    // Deleting the copy is untimed; O_TRUNC would also empty it if it were left behind.
    state.PauseTiming();
    ::unlink(copy.c_str());
    state.ResumeTiming();
  }
}

// Each iteration covers the whole mailbox, so iteration counts are fixed and small. Real time is
// reported because the work is mostly file input and output.
BENCHMARK(BM_ListCurrentMailbox)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_OpenCurrentMailbox)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CopyFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

// gen defaults to 100000 messages of 10240 bytes. Anything other than gen, or run with DIR, prints
// the usage and returns exit code 64.
int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "gen")
    return Generate(argv[2], argc > 3 ? std::atoi(argv[3]) : 100000,
                    argc > 4 ? static_cast<size_t>(std::atol(argv[4])) : 10 * 1024);
  if (argc < 3 || std::string(argv[1]) != "run") {
    std::fprintf(stderr,
                 "usage: bench_datamodule gen DIR [MESSAGES] [BODY_BYTES] | run DIR [flags]\n");
    return 64;
  }
  g_dir = argv[2];
  // Hands the benchmark library only the flags after DIR. argv[2] is overwritten with the program
  // name, so argv + 2 starts like a normal argv. For "run D --benchmark_filter=X", n is 2 and the
  // library sees the program name and the filter.
  int n = argc - 2;
  argv[2] = argv[0];
  benchmark::Initialize(&n, argv + 2);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
