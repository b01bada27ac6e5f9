// The message record: the one in-memory form of a stored e-mail message, and
// its stream form, which is what one mailbox item holds.
//
// Stream form:
//   int32 LE N, then N bytes: 15 lines each ended by CR LF (Subject, From,
//   FromName, FromAddress, ReplyTo, SendTo, CC, BCC, MessageID, Account,
//   ContentType, Sender, then IsHTML, Read, HasAttachments as "1"/"0");
//   then the Date as a little-endian IEEE double;
//   then, to the end of the item, lines ended by CR LF: a boundary line, the
//   Attachments, the boundary, the Headers, the boundary, the Body, the
//   boundary.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace rp {

struct cDA3Message {
  std::string Subject;
  std::string From;
  std::string FromName;
  std::string FromAddress;
  std::string ReplyTo;
  std::string SendTo;
  std::string CC;
  std::string BCC;
  std::string MessageID;
  std::string Account;
  std::string ContentType;
  std::string Sender;
  platform::TDateTime Date = 0;
  bool IsHTML = false;
  bool Read = false;
  bool HasAttachments = false;
  // Each copy of a record owns its own lists.
  std::vector<std::string> Body;
  std::vector<std::string> Headers;
  std::vector<std::string> Attachments;
};

// A stream shorter than the lengths it announces.
class EReadError : public std::runtime_error {
 public:
  EReadError() : std::runtime_error("Stream read error") {}
};
// A header block with fewer than 15 lines.
class EListError : public std::runtime_error {
 public:
  EListError() : std::runtime_error("List index out of bounds") {}
};

// Puts a record in its initial state: Subject and FromName through Account
// empty, ContentType "Text/Plain", Date now (the local time the caller's
// clock reads), the flags false and the lists empty. From and Sender keep
// their values.
void ResetMessage(cDA3Message& msg, platform::TDateTime now);
// Frees the three lists.
void ReleaseMessage(cDA3Message& msg);
// The record's stream form. A CR or LF inside a text field is written as a
// blank, so a field can never split into two lines and shift the others.
// The separator line comes from NewMessageBoundary(clock).
std::string MessageToStream(const cDA3Message& msg, platform::Clock& clock);
// Resets msg (Date 0: a record read whole has its own), then reads one
// stream form from data starting at *pos and advances *pos. Without bodies
// it stops after the date. Throws EReadError when data is shorter than
// announced and EListError when the header block has fewer than 15 lines.
void MessageFromStream(const std::string& data, size_t* pos, bool with_bodies, cDA3Message& msg);
// Convenience: reads from the start of data.
void MessageFromStream(const std::string& data, bool with_bodies, cDA3Message& msg);
// The separator line written between the three lists:
// "!Ravenpost3_xMailBoundary<seed>_<seed>", seed = the milliseconds since
// midnight of the UTC day that clock reads.
std::string NewMessageBoundary(platform::Clock& clock);

// Size in bytes of the prefix that holds everything up to and including the
// date (4 + N + 8), read from the first 4 bytes; 0 when fewer than 4 bytes are
// given or N is negative. Lets a lister read only the header block of an item.
size_t MessageHeaderPrefixSize(const std::string& first_bytes);

}  // namespace rp
