// Arbitrary bytes as a mailbox file: opening must either refuse the file
// with an engine error or give an index whose every item reads (or is
// refused) without touching memory it does not own. The file must be left
// exactly as it was; a writable open, closed, must give a file that opens.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/MemFileSystem.h"
#include "store/QDB.h"

namespace {

void ReadEverything(rp::TQDB& db) {
  std::string out;
  for (int i = 0; i < db.Count(); ++i) {
    db.GoToItem(i);
    try {
      db.GetItem(out);
    } catch (const rp::EQDBIndexError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  rp::platform::MemFileSystem fs;
  fs.CreateDirectory("/mail");
  fs.PutFile("/mail/f.rvm", bytes);
  for (bool read_only : {true, false}) {
    rp::TQDB db(fs, "/work");
    db.SetReadOnly(read_only);
    db.SetPassword("fuzz");
    try {
      db.SetFileName("/mail/f.rvm");
    } catch (const rp::EQDBError&) {
      if (fs.GetFile("/mail/f.rvm") != bytes) std::abort();
      continue;
    }
    ReadEverything(db);
    if (read_only) {
      db.SetFileName("");
      if (fs.GetFile("/mail/f.rvm") != bytes) std::abort();
      continue;
    }
    // Writable: a change, a pack and a close must leave a file that opens.
    if (db.FindKey("fuzz-item-key"))
      db.ChangeItem("fuzz");
    else
      db.AddItem("fuzz", "fuzz-item-key");
    db.Pack();
    db.SetFileName("");
    rp::TQDB again(fs, "/work");
    again.SetPassword("fuzz");
    again.SetFileName("/mail/f.rvm");
    if (!again.FindKey("fuzz-item-key")) std::abort();
    ReadEverything(again);
  }
  return 0;
}
