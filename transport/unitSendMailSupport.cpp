/*
 * Hands the queueing to the sessions registry, which holds the account's send window.
 */
#include "transport/unitSendMailSupport.h"

#include "transport/unitMailSessions.h"

namespace rp {

// Answers the registry's result unchanged.
bool QueueForSending(cMailSessions& sessions, const std::string& mailbox, const std::string& key) {
  return sessions.QueueForSending(mailbox, key);
}

}  // namespace rp
