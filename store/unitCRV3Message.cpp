/*
 * Converts a message record to the bytes one mailbox item holds and back, and resets or frees
 * records. MessageToStream writes a length-prefixed header block of one-line fields and flags,
 * then the date's raw bits, then the three line lists between boundary lines. MessageFromStream
 * reads the same layout in the same field order, and can stop after the date so a lister skips the
 * lists. The byte helpers fix little-endian order whatever the host's order is.
 * MessageHeaderPrefixSize sizes that header-only read from the first four bytes.
 */
#include "store/unitCRV3Message.h"

#include <cstring>

#include "platform/Text.h"

namespace rp {
namespace {

std::string OneLine(const std::string& s) {
  if (s.find_first_of("\r\n") == std::string::npos) return s;
  std::string r = s;
  for (char& c : r)
    if (c == '\r' || c == '\n') c = ' ';
  return r;
}

void PutInt32(std::string& out, int32_t v) {
  // Going through uint32_t makes the shifts well defined for negative values; 0x01020304 is
  // written as the bytes 04 03 02 01.
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

int32_t GetInt32(const char* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i)
    u |= static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return static_cast<int32_t>(u);
}

void PutDouble(std::string& out, double d) {
  uint64_t u;
  static_assert(sizeof u == sizeof d);
  // memcpy moves the double's bit pattern into an integer of the same size, which the
  // static_assert enforces, so its bytes can be written in a fixed order.
  std::memcpy(&u, &d, sizeof u);
  for (int i = 0; i < 8; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

double GetDouble(const char* p) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i)
    u |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

}  // namespace

void ResetMessage(cDA3Message& msg, platform::TDateTime now) {
  msg.Subject.clear();
  msg.FromName.clear();
  msg.FromAddress.clear();
  msg.ReplyTo.clear();
  msg.SendTo.clear();
  msg.CC.clear();
  msg.BCC.clear();
  msg.MessageID.clear();
  msg.Account.clear();
  msg.ContentType = "Text/Plain";
  msg.Date = now;
  msg.IsHTML = msg.Read = msg.HasAttachments = false;
  msg.Body.clear();
  msg.Headers.clear();
  msg.Attachments.clear();
}

void ReleaseMessage(cDA3Message& msg) {
  // Swapping with an empty vector also gives up the storage, which the clear() calls in
  // ResetMessage keep.
  std::vector<std::string>().swap(msg.Body);
  std::vector<std::string>().swap(msg.Headers);
  std::vector<std::string>().swap(msg.Attachments);
}

std::string NewMessageBoundary(platform::Clock& clock) {
  const std::string seed = std::to_string(platform::MillisecondsSinceUtcMidnight(clock));
  return "!Ravenpost3_xMailBoundary" + seed + "_" + seed;
}

std::string MessageToStream(const cDA3Message& msg, platform::Clock& clock) {
  std::string header;
  // The order here must match the fields array in MessageFromStream; changing one list without the
  // other shifts every field.
  for (const std::string* f :
       {&msg.Subject, &msg.From, &msg.FromName, &msg.FromAddress, &msg.ReplyTo, &msg.SendTo,
        &msg.CC, &msg.BCC, &msg.MessageID, &msg.Account, &msg.ContentType, &msg.Sender}) {
    header += OneLine(*f);
    header += "\r\n";
  }
  header += msg.IsHTML ? "1\r\n" : "0\r\n";
  header += msg.Read ? "1\r\n" : "0\r\n";
  header += msg.HasAttachments ? "1\r\n" : "0\r\n";

  // Each line costs its length plus two for CR LF, so the reserve covers 4 for the length, the
  // header, 8 for the date, the lists and four boundary lines.
  size_t body_size = 0;
  for (auto* list : {&msg.Attachments, &msg.Headers, &msg.Body})
    for (auto& l : *list) body_size += l.size() + 2;
  const std::string boundary = NewMessageBoundary(clock);

  std::string out;
  out.reserve(4 + header.size() + 8 + body_size + 4 * (boundary.size() + 2));
  PutInt32(out, static_cast<int32_t>(header.size()));
  out += header;
  PutDouble(out, msg.Date);
  out += boundary + "\r\n";
  for (auto* list : {&msg.Attachments, &msg.Headers, &msg.Body}) {
    for (auto& l : *list) {
      out += l;
      out += "\r\n";
    }
    out += boundary + "\r\n";
  }
  return out;
}

void MessageFromStream(const std::string& data, size_t* pos, bool with_bodies, cDA3Message& msg) {
  ResetMessage(msg, 0);
  size_t p = *pos;
  // p is checked against the size first so that data.size() - p cannot wrap below zero.
  if (p > data.size() || data.size() - p < 4) throw EReadError();
  int32_t n = GetInt32(data.data() + p);
  p += 4;
  // A negative N (top bit of the fourth byte set) is rejected before the cast to size_t would turn
  // it into a huge length.
  if (n < 0 || data.size() - p < static_cast<size_t>(n)) throw EReadError();
  std::vector<std::string> lines =
      SplitLines(std::string_view(data).substr(p, static_cast<size_t>(n)));
  p += static_cast<size_t>(n);
  if (lines.size() < 15) throw EListError();
  std::string* fields[] = {&msg.Subject,   &msg.From,    &msg.FromName,    &msg.FromAddress,
                           &msg.ReplyTo,   &msg.SendTo,  &msg.CC,          &msg.BCC,
                           &msg.MessageID, &msg.Account, &msg.ContentType, &msg.Sender};
  for (int i = 0; i < 12; ++i) *fields[i] = std::move(lines[static_cast<size_t>(i)]);
  msg.IsHTML = lines[12] == "1";
  msg.Read = lines[13] == "1";
  msg.HasAttachments = lines[14] == "1";
  if (data.size() - p < 8) throw EReadError();
  msg.Date = GetDouble(data.data() + p);
  p += 8;
  if (!with_bodies) {
    *pos = p;
    return;
  }
  std::vector<std::string> body = SplitLines(std::string_view(data).substr(p));
  *pos = data.size();
  // With fewer than two lines there is no boundary followed by content, so the lists stay empty.
  if (body.size() < 2) return;
  const std::string& boundary = body[0];
  std::vector<std::string>* lists[] = {&msg.Attachments, &msg.Headers, &msg.Body};
  size_t li = 0;
  // Lines after the first boundary go to Attachments, then Headers, then Body. After the third
  // boundary li is 3 and the loop ends, so anything later is ignored. For example, B a1 B h1 B b1
  // b2 B gives Attachments a1, Headers h1 and Body b1 b2.
  for (size_t i = 1; i < body.size() && li < 3; ++i) {
    if (body[i] == boundary) {
      ++li;
      continue;
    }
    lists[li]->push_back(std::move(body[i]));
  }
}

void MessageFromStream(const std::string& data, bool with_bodies, cDA3Message& msg) {
  size_t pos = 0;
  MessageFromStream(data, &pos, with_bodies, msg);
}

size_t MessageHeaderPrefixSize(const std::string& first_bytes) {
  if (first_bytes.size() < 4) return 0;
  int32_t n = GetInt32(first_bytes.data());
  if (n < 0) return 0;
  // For N = 100 the prefix is 4 + 100 + 8 = 112 bytes.
  return 4 + static_cast<size_t>(n) + 8;
}

}  // namespace rp
