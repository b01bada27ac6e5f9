// A home folder in memory with a contacts folder, for the address book's
// tests: settings opened, locations resolved, the group list read.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/MemFileSystem.h"
#include "shell/unitUtils.h"

namespace rp::test {

class AddressBookTest : public ::testing::Test {
 protected:
  static constexpr const char* kHome = "/home/";
  static constexpr const char* kContacts = "/home/Contacts/";

  void SetUp() override {
    fs.CreateDirectory("/home");
    fs.CreateDirectory("/home/Contacts");
    fs.PutFile("/home/DA3_Options.ini", "[Locations]\r\nContacts=$APPDIR/Contacts/\r\n");
    Open();
  }
  // Opens the settings again, as a new run would.
  void Open() {
    s = OpenSettingsFiles(fs, kHome);
    ResolveLocations(*s);
    LoadContactGroups(*s);
  }
  std::string MainFile() { return fs.GetFile("/home/DA3_Contacts.ini"); }
  std::string GroupFile(const std::string& g) { return fs.GetFile(kContacts + g + ".mcg"); }

  platform::MemFileSystem fs;
  std::unique_ptr<cSettingsFiles> s;
};

}  // namespace rp::test
