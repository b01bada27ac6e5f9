// Reading the header blocks of every item at once, split over threads, on
// the real disk (where the mailbox file is mapped): it must give what
// reading the items one by one gives, damaged and compressed ones included.
#include <gtest/gtest.h>

#include <exception>
#include <mutex>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/Paths.h"
#include "store/unitQDBDataModule.h"
#include "test_datamodule_support.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

// One header as text, every field and flag in it.
std::string Describe(std::string_view key, const cHeaderView& h) {
  std::string s(key);
  for (const auto& f : h.fields) s += "|" + std::string(f);
  s += h.IsHTML ? "|H" : "|-";
  s += h.Read ? "R" : "U";
  s += h.HasAttachments ? "A|" : "-|";
  s += std::to_string(h.Date);
  return s;
}

struct Seen {
  int item;
  std::string text;
};

class ItemHeadersTest : public ::testing::Test {
 protected:
  ItemHeadersTest() { platform::CreateDirectories(fs, dir.path() + "/work"); }

  // A mailbox of 40 messages "K00".."K39" with different fields; K03 and
  // K21 are stored compressed. bad: keys whose item is stored as bytes
  // that are no message record.
  std::string Make(const std::string& name,
                   const std::vector<std::pair<std::string, std::string>>& bad = {}) {
    const std::string path = dir.file(name);
    TQDB e(fs, dir.file("work"));
    e.SetFileName(path);
    for (int i = 0; i < 40; ++i) {
      const std::string key = (i < 10 ? "K0" : "K") + std::to_string(i);
      test::SampleMessage m("subject " + key + (i % 5 == 0 ? "\twith a tab" : ""));
      m.WithRead(i % 3 == 0).WithHtml(i % 7 == 0);
      m.HasAttachments = i % 2 == 0;
      m.Account = i % 2 ? "Work" : "Home";
      m.Date = 46000.25 + i;
      e.SetCompression(i == 3 || i == 21);
      std::string data = MessageToStream(m, platform::SystemClock());
      for (const auto& [k, bytes] : bad)
        if (k == key) data = bytes;
      e.AddItem(data, key);
    }
    e.SetFileName("");
    return path;
  }

  // Reads every item one by one in the order given, as a lister would,
  // until the first that fails; answers the error's type ("" when none).
  std::string OneByOne(TQDB& e, bool descending, std::vector<Seen>& out) {
    cItemHeaderReader reader(e);
    cDA3Message m;
    try {
      for (int k = 0; k < e.Count(); ++k) {
        const int i = descending ? e.Count() - 1 - k : k;
        e.GoToItem(i);
        reader.ReadCurrent(m);
        out.push_back({i, Describe(e.Key(), HeaderViewOf(m))});
      }
    } catch (const std::exception& ex) {
      return typeid(ex).name();
    }
    return "";
  }

  platform::FileSystem& fs = platform::DefaultFileSystem();
  test::TempDir dir;
};

TEST_F(ItemHeadersTest, ReadingAllAtOnceGivesWhatReadingOneByOneGives) {
  const std::string good = Make("Good.rvm");
  // A record too short for its length, and one of fewer than fifteen lines.
  const std::string damaged = Make("Damaged.rvm", {{"K12", std::string("\x02\x00", 2)},
                                                   {"K30", std::string("\x06\x00\x00\x00"
                                                                       "a\r\nb\r\n",
                                                                       10)}});
  for (const std::string& path : {good, damaged}) {
    for (bool descending : {false, true}) {
      TQDB e(fs, dir.file("work"));
      e.SetReadOnly(true);
      e.SetFileName(path);
      std::vector<Seen> expected;
      const std::string expected_error = OneByOne(e, descending, expected);
      EXPECT_EQ(expected_error.empty(), path == good);
      // Seven runs read by two threads: each takes the next run left.
      for (auto [workers, threads] :
           std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 0}, {7, 0}, {7, 2}}) {
        SCOPED_TRACE(path + (descending ? " descending, " : " ascending, ") +
                     std::to_string(workers) + " workers, " + std::to_string(threads) + " threads");
        std::vector<std::vector<Seen>> seen(static_cast<size_t>(workers));
        std::mutex mutex;
        std::string error;
        cItemHeaderReader reader(e);
        try {
          reader.ReadAll(
              workers, 1, descending,
              [&](int w, int item, std::string_view key, const cHeaderView& h) {
                ASSERT_GE(w, 0);
                ASSERT_LT(w, workers);
                const std::lock_guard<std::mutex> lock(mutex);
                seen[static_cast<size_t>(w)].push_back({item, Describe(key, h)});
              },
              threads);
        } catch (const std::exception& ex) {
          error = typeid(ex).name();
        }
        EXPECT_EQ(error, expected_error);
        // The workers' calls, run after run, are the items in order; every
        // item before the first that fails was read.
        std::vector<Seen> all;
        for (const auto& s : seen) all.insert(all.end(), s.begin(), s.end());
        if (expected_error.empty()) {
          ASSERT_EQ(all.size(), expected.size());
        } else {
          ASSERT_GE(all.size(), expected.size());
          all.resize(expected.size());
        }
        for (size_t k = 0; k < expected.size(); ++k) {
          EXPECT_EQ(all[k].item, expected[k].item) << k;
          EXPECT_EQ(all[k].text, expected[k].text) << k;
        }
        // Forty items make a run for every worker (of a damaged mailbox,
        // runs after the first failing item may not be read).
        if (path == good) {
          for (const auto& s : seen) EXPECT_FALSE(s.empty());
        }
      }
    }
  }
}

// Everything ReadAll gives with two workers, run after run; error: the
// type of what it threw ("" when nothing).
std::vector<Seen> ReadAllWithTwoWorkers(cItemHeaderReader& reader, std::string& error) {
  std::vector<std::vector<Seen>> seen(2);
  std::mutex mutex;
  try {
    reader.ReadAll(2, 1, false, [&](int w, int item, std::string_view key, const cHeaderView& h) {
      const std::lock_guard<std::mutex> lock(mutex);
      seen[static_cast<size_t>(w)].push_back({item, Describe(key, h)});
    });
  } catch (const std::exception& ex) {
    error = typeid(ex).name();
  }
  std::vector<Seen> all = seen[0];
  all.insert(all.end(), seen[1].begin(), seen[1].end());
  return all;
}

TEST_F(ItemHeadersTest, ListsTheFileTheEngineOpenedWhenItsPathNamesAnotherOneMeanwhile) {
  const std::string path = Make("Good.rvm");
  const std::string other = Make("Other.rvm", {{"K02", "no record"}});
  TQDB e(fs, dir.file("work"));
  e.SetReadOnly(true);
  e.SetFileName(path);
  std::vector<Seen> expected;
  ASSERT_EQ(OneByOne(e, false, expected), "");
  // Another mailbox is put in its place after the engine read the index.
  fs.Rename(other, path);
  cItemHeaderReader reader(e);
  std::string error;
  const std::vector<Seen> all = ReadAllWithTwoWorkers(reader, error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(all.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(all[k].text, expected[k].text) << k;
  cDA3Message m;
  e.GoToItem(30);
  reader.ReadCurrent(m);
  EXPECT_EQ(Describe(e.Key(), HeaderViewOf(m)), expected[30].text);
}

TEST_F(ItemHeadersTest, AFileCutShortWhileMappedFailsTheReadInsteadOfKillingTheProcess) {
  const std::string path = Make("Good.rvm");
  const uint64_t size = fs.FileSize(path);
  ASSERT_GT(size, 3u * 4096u);
  TQDB e(fs, dir.file("work"));
  e.SetReadOnly(true);
  e.SetFileName(path);
  std::vector<Seen> expected;
  ASSERT_EQ(OneByOne(e, false, expected), "");
  cItemHeaderReader reader(e);
  cItemHeaderReader one_by_one(e);
  // Another program cuts the file short while both readers have it mapped:
  // a read of a mapped page past the new end raises SIGBUS.
  fs.Open(path, platform::OpenMode::kReadWrite)->Truncate(4096 + 100);
  std::string error;
  const std::vector<Seen> all = ReadAllWithTwoWorkers(reader, error);
  EXPECT_NE(error, "");
  EXPECT_LT(all.size(), expected.size());
  // What was listed is what the file held before.
  for (const Seen& s : all) EXPECT_EQ(s.text, expected[static_cast<size_t>(s.item)].text);
  cDA3Message m;
  e.GoToItem(e.Count() - 1);
  EXPECT_ANY_THROW(one_by_one.ReadCurrent(m));
}

}  // namespace
}  // namespace rp
