// Reads the input as vCards, stores every contact read into a group file in
// memory, and checks what a reader finds there: every name a section, every
// one-line field within 255 bytes, no value holding a line break; then
// writes the contacts out as vCards again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "addressbook/unitContactsSupport.h"
#include "addressbook/unitVCard.h"
#include "platform/MemFileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const rp::cVCardRead read = rp::ReadVCards(input);
  rp::platform::MemFileSystem fs;
  rp::platform::IniFile file(fs, "/g.mcg");
  for (const auto& c : read.Contacts) {
    try {
      rp::AddContact(file, c);
    } catch (const rp::cContactError&) {
      // a name taken twice in one file: refused, nothing changed
    }
  }
  rp::platform::IniFile again(fs, "/g.mcg");
  for (const auto& name : rp::ContactNames(again)) {
    const rp::cContact c = rp::ReadContact(again, name);
    for (const auto& [key, value] : rp::ContactValues(c)) {
      if (key != "Notes" && value.size() > rp::kContactFieldMax) std::abort();
      if (value.find_first_of("\r\n") != std::string::npos) std::abort();
    }
    if (rp::CleanContactName(name) != name) std::abort();
  }
  (void)rp::WriteVCards(read.Contacts);
  return 0;
}
