// Dial-up networking: hanging up the dial-up connection after mail has been
// fetched or sent. This platform has no dial-up service the program can
// drive, so remote access always counts as unavailable and hanging up does
// nothing; the options "DoNotLoadRAS" and "HangUpAfterOp" stay in the
// options file and window.
#pragma once

#include "platform/IniFile.h"

namespace rp {

class cRemoteAccess {
 public:
  // Called once at start-up. Unless "DoNotLoadRAS" is set it looks for the
  // remote-access service, which this platform does not have.
  void LoadRemoteAccess(const platform::IniFile& options);
  // Called when a get-mail session or a send window closes: hangs up when
  // remote access is available and "HangUpAfterOp" is set. Returns true
  // when it hung up (never, here).
  bool HangUpIfConfigured(const platform::IniFile& options);

  bool Available() const { return available_; }
  bool Loaded() const { return loaded_; }  // LoadRemoteAccess has run

 private:
  bool available_ = false;
  bool loaded_ = false;
};

}  // namespace rp
