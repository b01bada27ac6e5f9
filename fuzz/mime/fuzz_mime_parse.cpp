// Parses one message made of the input bytes, then reads every field, text
// line and attachment byte, and runs the header decoders over the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mime/VekMIME.h"
#include "mime/VekMsg.h"
#include "mime/unitIntenetDateTime.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  rp::TVekMsg msg;
  msg.RawMail = rp::SplitMailLines(input);
  msg.Parse();
  size_t sink = msg.Subject.size() + msg.From.size() + msg.SendTo.size() + msg.CC.size() +
                msg.ContentType.size() + msg.Headers.size();
  for (const auto& l : msg.Text) sink += l.size();
  for (int i = 0; i < msg.AttachedFiles.Count(); ++i) {
    const rp::TAttachedFile& a = msg.AttachedFiles[i];
    sink += a.FileName.size() + a.MimeType.size();
    if (a.Data)
      for (unsigned char c : a.Data->Bytes()) sink += c;
  }
  // The header-level decoders on the raw input too.
  const std::string first_line = input.substr(0, input.find('\n'));
  sink += rp::DecodeEncodedWords(first_line).size();
  sink += rp::FormatAddressList(first_line).size();
  sink += rp::AddressListForDisplay(first_line).size();
  sink += rp::AddressListForDisplay(msg.From).size();
  sink += rp::GetMimeParameter(first_line, "filename").size();
  sink += static_cast<size_t>(rp::ParseInternetDate(first_line, rp::platform::SystemClock()) != 0);
  sink += rp::DecodeQuotedPrintable(first_line, true).size();
  sink += rp::GetBoundary(first_line).size();
  volatile size_t keep = sink;
  (void)keep;
  return 0;
}
