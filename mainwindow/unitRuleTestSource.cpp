/*
 * Supplies rule tests with a message record, either loaded through the main window's data module
 * for its selected key or built from a file parsed like a freshly received mail.
 */
#include "mainwindow/unitRuleTestSource.h"

#include "mainwindow/unitMain.h"
#include "mime/VekMIME.h"
#include "mime/VekMsg.h"
#include "transport/unitGetMailSupport.h"

namespace rp {

cDA3Message ReceivedRecordFromFile(platform::FileSystem& fs, platform::Clock& clock,
                                   const std::string& path, const std::string& account) {
  TVekMsg msg;
  msg.RawMail = SplitMailLines(platform::ReadFile(fs, path));
  msg.Parse();
  return MakeReceivedRecord(msg, account, clock);
}

bool cMainRuleTestSource::SelectedMessage(cDA3Message& msg) {
  const std::string key = main_.SelectedKey();
  // With no selection or no data module, false is returned and msg is left untouched.
  if (key.empty() || !main_.DataModule()) return false;
  return main_.DataModule()->LoadMessage(key, "", msg, true);
}

bool cMainRuleTestSource::MessageFromFile(const std::string& path, cDA3Message& msg,
                                          std::string& error) {
  try {
    // The account is empty. Any exception from reading or parsing becomes a false return, with its
    // text placed in error.
    msg = ReceivedRecordFromFile(fs_, main_.Core().Env().Time(), path, "");
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

}  // namespace rp
