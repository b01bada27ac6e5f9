// Shared fixture of the mailbox engine tests: an in-memory file system with
// a mail folder "/mail" and the work folder "/home/work".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/MemFileSystem.h"
#include "store/QDB.h"

namespace rp::test {

inline std::string Le32(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  return std::string{static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                     static_cast<char>(u >> 24)};
}

struct QdbEnv {
  platform::MemFileSystem fs;
  std::string work = "/home/work";
  QdbEnv() {
    fs.CreateDirectory("/home");
    fs.CreateDirectory("/mail");
    fs.SyncDirectory("/");
  }
  std::unique_ptr<TQDB> Engine() { return std::make_unique<TQDB>(fs, work); }
  std::vector<std::string> WorkFiles() {
    std::vector<std::string> out;
    for (const auto& f : fs.AllFiles())
      if (f.rfind(work + "/", 0) == 0) out.push_back(f);
    return out;
  }
};

}  // namespace rp::test
