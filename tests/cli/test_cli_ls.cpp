// ls of a large mailbox, whose headers are read by several threads at once:
// the listing must be exactly the one line per message, in descending key
// order, that reading the messages one by one gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "store/QDB.h"
#include "store/unitCRV3Message.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

TEST(CliLs, ALargeMailboxListsEveryMessageInDescendingKeyOrder) {
  test::TempDir dir;
  const std::string mail = dir.path() + "/mail/", home = dir.path() + "/home";
  auto& fs = platform::DefaultFileSystem();
  platform::CreateDirectories(fs, mail);
  platform::CreateDirectories(fs, home);
  test::WriteFileBytes(home + "/DA3_Options.ini", "[Locations]\r\nMail=" + mail + "\r\n");
  // Enough messages for more than one reading thread; some stored
  // compressed, which the threads leave to the engine.
  constexpr int kMessages = 9000;
  std::string expected;
  {
    TQDB e(fs, platform::WorkFolder(home + "/"));
    e.SetFileName(mail + "Big.rvm");
    for (int i = 0; i < kMessages; ++i) {
      cDA3Message m;
      ResetMessage(m, platform::Now(platform::SystemClock()));
      m.Subject = "Message " + std::to_string(i) + (i % 11 == 0 ? "\twith\ra tab" : "");
      m.From = "Ann Example <ann@example.org>";
      m.FromName = i % 2 ? "Ann Example" : "Bob";
      m.Account = i % 3 ? "Work" : "";
      m.Date = 46000.0 + i / 7.0;
      m.Read = i % 3 == 0;
      m.HasAttachments = i % 5 == 0;
      m.Body = {std::string(static_cast<size_t>(i % 200), 'x')};
      e.SetCompression(i % 1000 == 7);
      e.AddItem(MessageToStream(m, platform::SystemClock()), "DA3Message_" + std::to_string(i));
    }
    e.SetFileName("");
    // The lines, from what reading each message one by one gives.
    e.SetReadOnly(true);
    e.SetFileName(mail + "Big.rvm");
    for (int i = e.Count() - 1; i >= 0; --i) {
      e.GoToItem(i);
      cDA3Message m;
      MessageFromStream(e.GetItem(), false, m);
      auto field = [](std::string s) {
        for (char& c : s)
          if (c == '\t' || c == '\r' || c == '\n') c = ' ';
        return s;
      };
      expected += e.Key() + (m.Read ? "\tR\t" : "\tU\t") + (m.HasAttachments ? "A\t" : "-\t") +
                  platform::FormatDateTime(m.Date) + "\t" + field(m.FromName) + "\t" +
                  field(m.Account) + "\t" + field(m.Subject) + "\n";
    }
  }
  const auto ls = test::RunProcess(RP_CLI, {"--home", home, "ls", "Big"});
  ASSERT_EQ(ls.exit_code, 0) << ls.err;
  if (ls.out != expected) {
    // Only the first line that differs: the whole listing is 9,000 lines.
    const size_t at = static_cast<size_t>(
        std::mismatch(ls.out.begin(), ls.out.end(), expected.begin(), expected.end()).first -
        ls.out.begin());
    const size_t line = ls.out.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = line == std::string::npos ? 0 : line + 1;
    ADD_FAILURE() << "listing differs at byte " << at << ": got \""
                  << ls.out.substr(from, ls.out.find('\n', from) - from) << "\", expected \""
                  << expected.substr(from, expected.find('\n', from) - from) << "\"";
  }
}

}  // namespace
}  // namespace rp
