// Queueing messages for sending: QueueForSending hands one stored message to
// the send window of its account, creating and starting the window when
// there is none.
#pragma once

#include <string>

namespace rp {

class cMailSessions;

// Queues the message under key in mailbox (normally Unsent) with the send
// window of the record's account:
//   1. offline: asks whether to go online; a refusal stops here;
//   2. reads the record with its lists (a key that is not there stops);
//   3. finds or creates the account's send window;
//   4. appends the item unless that window already holds it;
//   5. starts the window when it has not started.
// Answers whether the message is queued (now or before).
bool QueueForSending(cMailSessions& sessions, const std::string& mailbox, const std::string& key);

}  // namespace rp
