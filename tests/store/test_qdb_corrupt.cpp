// Damaged mailbox files: each is refused as "not a valid QDB file" (or read
// up to the damaged item), never crashes, and is left exactly as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "store/QDB.h"
#include "test_qdb_support.h"

namespace rp {
namespace {

using test::Le32;
using test::QdbEnv;

// A valid file: items "a" (stored, 5 bytes) and "b" (compressed), plain.
struct Layout {
  // Whole file image; the three offsets below point into this string and are what each damage
  // writes to.
  std::string file;
  size_t d_at;         // offset of D
  size_t index_mark;   // offset of "QIX\0"
  size_t first_entry;  // offset of the first index entry (key "b")
};

// The offsets come from the layout. "QDB\0" takes 4 bytes, the data length sits at 4 and the data
// starts at 8, so the index mark is at 8 + data.size(). After the mark come the index length and
// the entry count, 4 bytes each, so the first entry is at mark + 12. Within an entry, the key
// "b\0" is followed by position (+2), size (+6) and a third word (+10).
Layout ValidFile() {
  // The input is 103 bytes: 100 'z' then "end". UndamagedFixtureReadsBack expects exactly that
  // back.
  const std::string blob = QDBCompressBlob(std::string(100, 'z') + "end");
  const std::string data = "first" + blob;
  // Entry count 2, then "b" (position 5, right after "first", third word 2) and "a" (position 0,
  // size 5, third word 0). "b" comes first, so first_entry lands on it.
  const std::string index = Le32(2) + std::string("b\0", 2) + Le32(5) +
                            Le32(static_cast<int32_t>(blob.size())) + Le32(2) +
                            std::string("a\0", 2) + Le32(0) + Le32(5) + Le32(0);
  Layout l;
  l.d_at = 4;
  l.index_mark = 8 + data.size();
  l.first_entry = l.index_mark + 12;
  l.file = std::string("QDB\0", 4) + Le32(static_cast<int32_t>(data.size())) + data +
           std::string("QIX\0", 4) + Le32(static_cast<int32_t>(index.size())) + index;
  return l;
}

// One damage case. apply edits a copy of the valid file in place, and fails_on_open selects which
// of the test's two paths must be taken.
struct Damage {
  const char* name;
  std::function<void(const Layout&, std::string&)> apply;
  bool fails_on_open;  // else opening works and reading "b" fails
};

// Overwrites 4 bytes at `at` with Le32(v), leaving the string's length the same.
void Put32(std::string& s, size_t at, int32_t v) {
  s.replace(at, 4, Le32(v));
}

// d_at + 4 + 5 is the first byte of the blob: data starts at d_at + 4 and "first" is 5 bytes.
// Every case marked false leaves the header and index intact, so the file opens and only reading
// "b" fails.
const Damage kDamages[] = {
    {"file_mark_flipped", [](const Layout&, std::string& f) { f[0] ^= 0x20; }, true},
    {"file_mark_zero_byte_missing", [](const Layout&, std::string& f) { f[3] = 'X'; }, true},
    {"index_mark_flipped", [](const Layout& l, std::string& f) { f[l.index_mark + 1] ^= 1; }, true},
    {"truncated_to_nothing", [](const Layout&, std::string& f) { f.clear(); }, true},
    {"truncated_by_1", [](const Layout&, std::string& f) { f.pop_back(); }, true},
    {"truncated_by_13", [](const Layout&, std::string& f) { f.resize(f.size() - 13); }, true},
    {"truncated_in_data", [](const Layout& l, std::string& f) { f.resize(l.d_at + 8); }, true},
    {"data_length_past_end", [](const Layout& l, std::string& f) { Put32(f, l.d_at, 1 << 30); },
     true},
    {"data_length_negative", [](const Layout& l, std::string& f) { Put32(f, l.d_at, -8); }, true},
    {"index_length_past_end",
     [](const Layout& l, std::string& f) { Put32(f, l.index_mark + 4, 0x7FFFFFF0); }, true},
    {"index_length_negative",
     [](const Layout& l, std::string& f) { Put32(f, l.index_mark + 4, -1); }, true},
    {"entry_count_huge",
     [](const Layout& l, std::string& f) { Put32(f, l.index_mark + 8, 0x7FFFFFFF); }, true},
    {"entry_count_negative",
     [](const Layout& l, std::string& f) { Put32(f, l.index_mark + 8, -2); }, true},
    {"entry_count_one_too_many",
     [](const Layout& l, std::string& f) {
       // Declares 3 entries where only 2 exist.
       Put32(f, l.index_mark + 8, 3);
       f += std::string(3, '\0');  // room for a count check, not for an entry
     },
     true},
    {"entry_points_past_data",
     [](const Layout& l, std::string& f) { Put32(f, l.first_entry + 2, 1000000); }, true},
    {"entry_size_past_data",
     [](const Layout& l, std::string& f) { Put32(f, l.first_entry + 6, 1 << 20); }, true},
    {"entry_position_negative",
     [](const Layout& l, std::string& f) { Put32(f, l.first_entry + 2, -1); }, true},
    {"key_without_terminator",
     [](const Layout& l, std::string& f) {
       // Replace the whole index by one entry whose key runs to the end.
       f.resize(l.index_mark + 8);
       // Count 1 plus 300 'k' bytes makes 304. Writing that as the index length keeps the length
       // check passing, so only the missing key terminator is wrong.
       std::string idx = Le32(1) + std::string(300, 'k');
       Put32(f, l.index_mark + 4, static_cast<int32_t>(idx.size()));
       f += idx;
     },
     true},
    {"chunk_length_overruns_blob",
     [](const Layout& l, std::string& f) { f[l.d_at + 4 + 5] = static_cast<char>(0x7F); }, false},
    {"chunk_first_byte_unknown",
     [](const Layout& l, std::string& f) { f[l.d_at + 4 + 5 + 2] = 0x11; }, false},
    {"copy_before_start_of_output",
     [](const Layout& l, std::string& f) {
       // First item of the chunk made a copy: its control word's top bit set.
       f[l.d_at + 4 + 5 + 3] = static_cast<char>(0x80);
       f[l.d_at + 4 + 5 + 5] = 0x00;
       f[l.d_at + 4 + 5 + 6] = 0x13;
     },
     false},
    {"compressed_size_cut",
     [](const Layout& l, std::string& f) {
       // Reads b's current size so it can be cut by one. The entry then still lies inside the data
       // area and the file opens; only decompression runs short.
       int32_t size = 0;
       std::memcpy(&size, f.data() + l.first_entry + 6, 4);
       Put32(f, l.first_entry + 6, size - 1);
     },
     false},
};

// Matches a substring, so any extra text around the message is allowed.
bool IsNotValid(const std::string& msg) {
  return msg.find("is not a valid QDB file") != std::string::npos;
}

TEST(QDBCorrupt, DamagedFilesAreRefusedAndLeftAsTheyWere) {
  // Each case gets a fresh environment and a freshly built file, so damages never add up.
  for (const auto& d : kDamages) {
    QdbEnv env;
    Layout l = ValidFile();
    std::string bytes = l.file;
    d.apply(l, bytes);
    env.fs.PutFile("/mail/bad.rvm", bytes);
    // Damage must be refused the same way whether the mailbox is opened for writing or read-only.
    for (bool read_only : {false, true}) {
      auto db = env.Engine();
      db->SetReadOnly(read_only);
      try {
        db->SetFileName("/mail/bad.rvm");
        // Reaching here means opening succeeded, which cases marked fails_on_open must not do.
        ASSERT_FALSE(d.fails_on_open) << d.name << " opened";
        ASSERT_TRUE(db->FindKey("a")) << d.name;
        EXPECT_EQ(db->GetItem(), "first") << d.name;
        ASSERT_TRUE(db->FindKey("b")) << d.name;
        try {
          db->GetItem();
          ADD_FAILURE() << d.name << ": damaged item read";
        } catch (const EQDBIndexError& e) {
          EXPECT_TRUE(IsNotValid(e.what())) << d.name << ": " << e.what();
        }
        // Switching to read-only before closing keeps the close from rewriting the damaged file,
        // so the byte comparison below holds.
        db->SetReadOnly(true);  // nothing written back
        db->SetFileName("");
      } catch (const EQDBError& e) {
        // A failed open must come only from a case expected to fail there, with the standard
        // message, and must leave no file name set.
        EXPECT_TRUE(d.fails_on_open) << d.name << ": " << e.what();
        EXPECT_TRUE(IsNotValid(e.what())) << d.name << ": " << e.what();
        EXPECT_EQ(db->FileName(), "") << d.name;
      }
      // On both paths the file stays byte for byte as damaged, and no work file is left behind.
      EXPECT_EQ(env.fs.GetFile("/mail/bad.rvm"), bytes) << d.name;
      EXPECT_TRUE(env.WorkFiles().empty()) << d.name;
    }
  }
}

// Shows the fixture itself is valid, so the failures above come from the damage and not from the
// layout.
TEST(QDBCorrupt, UndamagedFixtureReadsBack) {
  QdbEnv env;
  env.fs.PutFile("/mail/good.rvm", ValidFile().file);
  auto db = env.Engine();
  db->SetFileName("/mail/good.rvm");
  ASSERT_TRUE(db->FindKey("b"));
  EXPECT_EQ(db->GetItem(), std::string(100, 'z') + "end");
}

// Every sample file kept in tests/data/store is refused the same way.
TEST(QDBCorrupt, KeptSamplesAreRefused) {
  const std::string dir = std::string(RP_TEST_DATA) + "/store";
  auto& disk = platform::DefaultFileSystem();
  // Skipped rather than failed when the samples folder is absent.
  if (!disk.IsDirectory(dir)) GTEST_SKIP() << "no samples";
  for (const auto& e : disk.ListDirectory(dir)) {
    // rfind with position 0 is a prefix test; only non-folder entries named "invalid-…" are tried.
    if (e.is_dir || e.name.rfind("invalid-", 0) != 0) continue;
    QdbEnv env;
    const std::string bytes = platform::ReadFile(disk, platform::JoinPath(dir, e.name));
    env.fs.PutFile("/mail/sample.rvm", bytes);
    auto db = env.Engine();
    try {
      db->SetFileName("/mail/sample.rvm");
      // Every item is read, because a sample may open fine and be damaged only inside an item.
      for (int i = 0; i < db->Count(); ++i) {
        db->GoToItem(i);
        db->GetItem();
      }
      ADD_FAILURE() << e.name << " was read";
    } catch (const EQDBError& err) {
      EXPECT_TRUE(IsNotValid(err.what())) << e.name << ": " << err.what();
    }
    // Abandon drops the engine without writing, so the sample file must be unchanged.
    db->Abandon();
    EXPECT_EQ(env.fs.GetFile("/mail/sample.rvm"), bytes) << e.name;
  }
}

}  // namespace
}  // namespace rp

namespace rp {
namespace {

// The valid samples kept in tests/data/store read back with their contents
// (files written by an earlier build must stay readable).
TEST(QDBSamples, KeptMailboxesRead) {
  const std::string dir = std::string(RP_TEST_DATA) + "/store";
  auto& disk = platform::DefaultFileSystem();
  // Each case gives a sample name, its password (empty for none), expected item count, a key to
  // find and the start of that item's body.
  struct Case {
    const char* file;
    const char* password;
    int count;
    const char* key;
    const char* starts;
  } cases[] = {
      {"plain-three-items.rvm", "", 3, "DA3Message_2", "Subject: sample 2\r\n\r\nbody 2"},
      {"password-fuzz.rvm", "fuzz", 3, "DA3Message_3", "Subject: sample 3\r\n\r\nbody 3"},
      {"compressed-items.rvm", "", 2, "DA3Message_1", "Subject: compressed 1\r\n\r\n"},
  };
  for (const auto& c : cases) {
    QdbEnv env;
    env.fs.PutFile("/mail/s.rvm", platform::ReadFile(disk, platform::JoinPath(dir, c.file)));
    auto db = env.Engine();
    db->SetPassword(c.password);
    db->SetFileName("/mail/s.rvm");
    EXPECT_EQ(db->Count(), c.count) << c.file;
    ASSERT_TRUE(db->FindKey(c.key)) << c.file;
    // A prefix check, since the item bodies are longer than the text given.
    EXPECT_EQ(db->GetItem().rfind(c.starts, 0), 0u) << c.file;
    // Closed again unchanged, it is byte for byte the same file.
    db->SetFileName("");
    // The kept sample is read from disk again and compared with what closing left in memory.
    EXPECT_EQ(env.fs.GetFile("/mail/s.rvm"),
              platform::ReadFile(disk, platform::JoinPath(dir, c.file)))
        << c.file;
  }
}

}  // namespace
}  // namespace rp
