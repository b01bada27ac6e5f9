// After the options window's OK, the periodic fetch and the mark-read delay
// follow the options file at once.
#include "tests/mainwindow/MainLogicFixture.h"

namespace rp::test_main {
namespace {

TEST_F(MainLogicTest, ApplyOptionsResetsThePeriodicFetchFromTheFile) {
  std::vector<std::pair<bool, int>> calls;
  logic_->SetPeriodicFetchTimer = [&](bool on, int ms) { calls.emplace_back(on, ms); };
  platform::IniFile& ini = *settings_->OptionsFile;
  ini.WriteBool("Options", "VerifyMail", true);
  ini.WriteInteger("Options", "VerifyMailInterval", 7);
  logic_->ApplyOptions();
  ini.WriteBool("Options", "VerifyMail", false);
  ini.WriteInteger("Options", "VerifyMailInterval", 500);  // kept within 1 to 60
  logic_->ApplyOptions();
  EXPECT_EQ(calls, (std::vector<std::pair<bool, int>>{{true, 7 * 60000}, {false, 60 * 60000}}));
}

}  // namespace
}  // namespace rp::test_main
