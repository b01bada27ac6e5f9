// The main window's message commands on large mailboxes, headless, each
// alternating with its anchor in one run.
//
//   bench_message_commands gen DIR [MESSAGES] [BODY_BYTES]
//       makes DIR/ as a home folder with DIR/mail/Big.rvm and the Trash
//       DIR/mail/Trash.rvm, MESSAGES messages of about BODY_BYTES each, and
//       keeps a copy of both in DIR/pristine/
//   bench_message_commands run DIR [ROUNDS] [SELECTED]
//       delete: SELECTED messages spread over Big selected, "&Delete" (into
//               the Trash) until it returns; anchor: one cp of the Trash file
//       mark:   SELECTED unread messages of Big selected, "&Mark as read"
//               until it returns; anchor: listing Big once
//       The files are put back from the copies before each round (not
//       timed). Prints every round, the medians, the ratios and the load
//       average before and after.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "mainwindow/unitMain.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "shell/unitUtils.h"
#include "store/QDB.h"
#include "store/unitCRV3Message.h"

namespace {

using Clock = std::chrono::steady_clock;

// Set by Generate or Bench; MakeMailbox, Restore and Window build their paths from it.
std::string g_home;  // with a trailing "/"

// Returns the first three fields of /proc/loadavg, the 1, 5 and 15 minute load averages on Linux.
// They are printed before and after the rounds to show how busy the machine was.
std::string LoadAverage() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

// Runs a shell command and ends the program with status 1 if it does not return 0, so no round
// runs after a failed copy.
void Run(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    std::exit(1);
  }
}

// Keys as the program gives them to messages stored one after another:
// "DA3Message_" + (random 0..24,999 + attempt + count so far), the first
// that is free. Two mailboxes made so share many keys, as real ones do.
void MakeMailbox(const std::string& path, int count, int body_bytes, const char* what,
                 unsigned seed) {
  // The store is pointed at path; every message below is added to it and the name is cleared at
  // the end.
  rp::TQDB e(rp::platform::DefaultFileSystem(), rp::platform::WorkFolder(g_home));
  e.SetFileName(path);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> dist(0, 24999);
  std::unordered_set<int> used;
  const std::string line(76, 'x');
  for (int i = 0; i < count; ++i) {
    rp::cDA3Message m;
    m.Subject = std::string(what) + " number " + std::to_string(i) + " about the figures";
    m.FromName = "Sender " + std::to_string(i % 97);
    m.FromAddress = "sender" + std::to_string(i % 97) + "@example.org";
    m.From = m.FromName + " <" + m.FromAddress + ">";
    m.SendTo = "me@example.com";
    m.Account = i % 2 ? "Work" : "Home";
    m.Date = 45000.0 + i / 100.0;
    m.Read = i % 2 != 0;  // every other message unread
    for (int n = 0; n + 78 <= body_bytes; n += 78) m.Body.push_back(line);
    int n = 0;
    for (int attempt = 0;; ++attempt) {
      // For message 5, a draw of 100 gives DA3Message_105. If 105 is taken, attempt 1 draws again
      // and adds 1 + 5, and so on until a number is free, so keys never repeat within one mailbox.
      n = dist(rng) + attempt + i;
      if (used.insert(n).second) break;
    }
    e.AddItem(rp::MessageToStream(m, rp::platform::SystemClock()),
              "DA3Message_" + std::to_string(n));
  }
  e.SetFileName("");
}

// Makes DIR a home folder: the data folders, pristine/, the work folder and an options file with
// the Locations. Then it writes Big (seed 1) and Trash (seed 2), whose subjects differ but whose
// keys overlap, and copies both into pristine/ for Restore.
int Generate(const std::string& dir, int count, int body_bytes) {
  auto& fs = rp::platform::DefaultFileSystem();
  g_home = rp::platform::WithTrailingSlash(dir);
  for (const char* sub : {"mail", "attachments", "signatures", "contacts", "pristine"})
    rp::platform::CreateDirectories(fs, g_home + sub);
  rp::platform::CreateDirectories(fs, rp::platform::WorkFolder(g_home));
  {
    rp::platform::IniFile o(fs, g_home + rp::kOptionsFileName);
    rp::platform::IniFile::BatchUpdate batch(o);
    o.WriteString("Locations", "Mail", g_home + "mail/");
    o.WriteString("Locations", "Attachments", g_home + "attachments/");
    o.WriteString("Locations", "Signatures", g_home + "signatures/");
    o.WriteString("Locations", "Contacts", g_home + "contacts/");
    o.WriteString("Options", "MarkMsgRead", "0");
  }
  MakeMailbox(g_home + "mail/Big.rvm", count, body_bytes, "Message", 1);
  MakeMailbox(g_home + "mail/Trash.rvm", count, body_bytes, "Deleted", 2);
  // Copies both finished mailboxes into pristine/ in one cp; a failure ends the program through
  // Run.
  Run("cp '" + g_home + "mail/Big.rvm' '" + g_home + "mail/Trash.rvm' '" + g_home + "pristine/'");
  std::printf("made Big.rvm and Trash.rvm with %d messages each in %smail/\n", count,
              g_home.c_str());
  return 0;
}

// A window without widgets: the selection is what the benchmark sets.
class BenchView : public rp::IMainWindowView {
 public:
  // Keys the logic reads as the current selection; Select, SelectRow and RestoreSelection fill it.
  std::vector<std::string> selected;
  void TreeRebuilt() override {}
  void TreeNodeChanged(rp::cMailNode*) override {}
  void ShowTreeSelection(rp::cMailNode*) override {}
  void MakeNodeVisible(rp::cMailNode*) override {}
  void EditNodeCaption(rp::cMailNode*) override {}
  std::vector<std::string> SelectedKeys() const override { return selected; }
  std::string CurrentKey() const override { return selected.empty() ? "" : selected.front(); }
  // Set by Window right after the logic is made and before Create, since SelectRow reads the list
  // through it.
  rp::cMainWindowLogic* logic = nullptr;
  // Selecting one row replaces the whole selection with that row's key.
  void SelectRow(int row) override { selected = {logic->List().Row(row).Key}; }
  void RestoreSelection(const std::vector<std::string>& keys, const std::string&) override {
    selected = keys;
  }
  void ShowMessageHeader(const std::string&, const std::string&, const std::string&,
                         const std::string&) override {}
  void ShowMessageBody(const std::vector<std::string>&, bool) override {}
  void ShowAttachments(const std::vector<std::string>&) override {}
  void HideAttachments() override {}
  void ClearMessageView() override {}
  void SetCaption(const std::string&) override {}
  void CommandsChanged() override {}
  void SetControlVisible(rp::TMainControl, bool) override {}
  void SetStatusText(int, const std::string&) override {}
  void SetOfflineImage(bool) override {}
  void ResetTrayIcon(const std::string&) override {}
  // Every prompt is declined: names and passwords return false, and the empty-trash question gets
  // a default answer.
  bool AskName(rp::TNamePrompt, std::string&) override { return false; }
  bool AskMailboxPassword(const std::string&, std::string&) override { return false; }
  rp::cEmptyTrashAnswer AskEmptyTrash(rp::MsgResult) override { return {}; }
  void ShowFullScreen(bool) override {}
  bool FullScreenShown() const override { return false; }
  void CloseWindow() override {}
};

// Any message box prints its text and ends the process with status 1, so an unexpected question
// fails the run instead of being answered.
class NoDialogs : public rp::IDialogs {
 public:
  rp::MsgResult MessageBox(const std::string&, const std::string& text, rp::MsgIcon,
                           rp::MsgButtons) override {
    std::fprintf(stderr, "message box: %s\n", text.c_str());
    std::exit(1);
  }
};

// One run of the window over the home folder, with Big on screen.
struct Window {
  // Declared first, so the loop outlives the logic that was given SystemEnv(loop).
  rp::platform::SimpleEventLoop loop;
  std::unique_ptr<rp::cSettingsFiles> settings;
  NoDialogs dialogs;
  BenchView view;
  std::unique_ptr<rp::cMainWindowLogic> logic;
  // Opens and resolves the settings, makes the logic, hooks it to the view, creates it and selects
  // every node captioned Big. If the list is still empty afterward, the program ends.
  Window() {
    settings = rp::OpenSettingsFiles(rp::platform::DefaultFileSystem(), g_home);
    rp::ResolveLocations(*settings);
    logic = std::make_unique<rp::cMainWindowLogic>(*settings, dialogs, view,
                                                   rp::platform::SystemEnv(loop));
    view.logic = logic.get();
    logic->Create();
    for (rp::cMailNode* n : logic->Tree().Nodes())
      if (n->Caption == "Big") logic->SelectNode(n);
    if (logic->List().Count() == 0) {
      std::fprintf(stderr, "Big is not listed\n");
      std::exit(1);
    }
  }
  // Closes the logic with default positions before the members are destroyed.
  ~Window() { logic->Close(rp::cMainPositions{}); }
  // selected rows spread evenly over the list, unread ones only when asked.
  void Select(int count, bool unread_only) {
    view.selected.clear();
    const int rows = logic->List().Count();
    std::vector<std::string> pool;
    for (int i = 0; i < rows; ++i) {
      const rp::cMessageRow& r = logic->List().Row(i);
      if (!unread_only || r.Icon == rp::kIconUnread) pool.push_back(r.Key);
    }
    // Example: with 100000 rows all in the pool and count 1000, the step is 100 and rows 0, 100,
    // ..., 99900 are picked. With half the rows unread, the pool is 50000 and the step 50. Picking
    // stops at count keys, or sooner if the pool runs out.
    const size_t step = std::max<size_t>(1, pool.size() / static_cast<size_t>(count));
    for (size_t i = 0; i < pool.size() && view.selected.size() < static_cast<size_t>(count);
         i += step)
      view.selected.push_back(pool[i]);
    // The list's order, top to bottom.
    std::sort(view.selected.begin(), view.selected.end(), [&](const auto& a, const auto& b) {
      // FindKey gives each key's position in the list, so the keys sort top to bottom.
      return logic->List().FindKey(a) < logic->List().FindKey(b);
    });
    // Tells the logic the selection changed, as a click in the list would.
    logic->OnListSelectionChanged();
  }
};

// Wall time of one call on the steady clock, in seconds.
double Seconds(const std::function<void()>& fn) {
  const auto t0 = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Sorts its own copy. With an even count it averages the middle two, so {1, 2, 4, 9} gives 3.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Copies the pristine Big, and Trash when asked, back into mail/. Marking needs only Big restored,
// while deleting changes both files.
void Restore(bool trash_too) {
  Run("cp '" + g_home + "pristine/Big.rvm' " +
      (trash_too ? "'" + g_home + "pristine/Trash.rvm' " : std::string()) + "'" + g_home +
      "mail/'");
}

// Each round restores the files, builds a fresh window untimed and times one command next to its
// anchor. The order alternates by round so neither side always runs first. Returns 1 when the
// median delete takes more than three times the median cp.
int Bench(const std::string& dir, int rounds, int selected) {
  g_home = rp::platform::WithTrailingSlash(dir);
  const std::string trash = g_home + "mail/Trash.rvm";
  const std::string copy = g_home + "trash-copy.rvm";
  std::vector<double> del, cp, mark, list;
  const std::string load_before = LoadAverage();
  for (int r = 0; r < rounds; ++r) {
    // Delete round: the window is built and the rows are picked before timing. Afterwards the list
    // must have exactly selected fewer rows, or the program exits, so a partial delete is never
    // reported as a time.
    auto project_delete = [&] {
      Restore(true);
      Window w;
      w.Select(selected, false);
      const int before = w.logic->List().Count();
      const double s = Seconds([&] { w.logic->Execute(rp::TMainCmd::kDeleteMessage); });
      if (w.logic->List().Count() != before - selected) {
        std::fprintf(stderr, "delete left %d rows of %d\n", w.logic->List().Count(), before);
        std::exit(1);
      }
      del.push_back(s);
      std::printf("round %d delete  %8.3f s\n", r + 1, s);
    };
    auto anchor_cp = [&] {
      // Copies the Trash file to DIR/trash-copy.rvm through the shell, then removes the copy
      // outside the timed call.
      const double s = Seconds([&] { Run("cp '" + trash + "' '" + copy + "'"); });
      std::remove(copy.c_str());
      cp.push_back(s);
      std::printf("round %d cp      %8.3f s\n", r + 1, s);
    };
    // Mark round on a freshly restored Big with unread rows selected; project_first says whether
    // the mark or the listing runs first.
    auto marking = [&](bool project_first) {
      Restore(false);
      Window w;
      w.Select(selected, true);
      auto project = [&] {
        const double s = Seconds([&] { w.logic->Execute(rp::TMainCmd::kMarkRead); });
        mark.push_back(s);
        std::printf("round %d mark    %8.3f s\n", r + 1, s);
      };
      auto anchor = [&] {
        // The anchor clears the list and lists Big again through the data module.
        const double s = Seconds([&] {
          w.logic->DataModule()->ClearMessageList();
          w.logic->DataModule()->ListCurrentMailbox();
        });
        list.push_back(s);
        std::printf("round %d list    %8.3f s\n", r + 1, s);
      };
      if (project_first) {
        project();
        anchor();
      } else {
        anchor();
        // Selects again after the listing, so the mark starts from a selection made on the list
        // the listing left behind.
        w.Select(selected, true);
        project();
      }
    };
    // Even rounds delete before the cp and mark before the listing; odd rounds do both the other
    // way round.
    if (r % 2 == 0) {
      project_delete();
      anchor_cp();
    } else {
      anchor_cp();
      project_delete();
    }
    marking(r % 2 == 0);
  }
  const std::string load_after = LoadAverage();
  const double d = Median(del), c = Median(cp), m = Median(mark), l = Median(list);
  std::printf(
      "delete %d of Big into the Trash: median %.3f s; cp of the Trash: median %.3f s; "
      "ratio %.2fx (target <= 3)\n",
      selected, d, c, d / c);
  std::printf("mark %d read: median %.3f s; listing Big once: median %.3f s; ratio %.2fx\n",
              selected, m, l, m / l);
  std::printf("load average %s -> %s\n", load_before.c_str(), load_after.c_str());
  // Exit status is 0 only when the delete-to-cp ratio is at most 3.
  return d / c <= 3.0 ? 0 : 1;
}

}  // namespace

// Defaults: gen makes 100000 messages of 10600 bytes (135 body lines each), and run does 5 rounds
// with 1000 selected. Anything else prints the usage and returns 2.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "gen" && argc >= 3)
    return Generate(argv[2], argc > 3 ? std::atoi(argv[3]) : 100000,
                    argc > 4 ? std::atoi(argv[4]) : 10600);
  if (mode == "run" && argc >= 3)
    return Bench(argv[2], argc > 3 ? std::atoi(argv[3]) : 5, argc > 4 ? std::atoi(argv[4]) : 1000);
  std::fprintf(stderr,
               "usage: bench_message_commands gen DIR [MESSAGES] [BODY_BYTES]\n"
               "       bench_message_commands run DIR [ROUNDS] [SELECTED]\n");
  return 2;
}
