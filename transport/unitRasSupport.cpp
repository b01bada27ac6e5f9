#include "transport/unitRasSupport.h"

namespace rp {

void cRemoteAccess::LoadRemoteAccess(const platform::IniFile& options) {
  // "DoNotLoadRAS" would keep the service from being loaded; there is no
  // dial-up service on this platform, so remote access is unavailable
  // either way.
  (void)options;
  loaded_ = true;
  available_ = false;
}

bool cRemoteAccess::HangUpIfConfigured(const platform::IniFile& options) {
  // Without remote access there is no connection to hang up, whatever
  // "HangUpAfterOp" says.
  (void)options;
  return false;
}

}  // namespace rp
