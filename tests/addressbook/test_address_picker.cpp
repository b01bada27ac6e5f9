// The address picker's lists and what OK appends to the field.
#include <gtest/gtest.h>

#include "addressbook/unitContactsSupport.h"
#include "addressbook/unitInsertFromAddrBook.h"
#include "tests/addressbook/AddressBookFixture.h"

namespace rp {
namespace {

using test::AddressBookTest;

class RecordingPicker : public IAddressPickerView {
 public:
  void ShowUpper(const std::vector<cPickerEntry>& e) override { upper = e; }
  void ShowLower(const std::vector<cPickerEntry>& e) override { lower = e; }
  void SetOkEnabled(bool e) override { ok = e; }
  std::vector<cPickerEntry> upper, lower;
  bool ok = false;
};

class PickerTest : public AddressBookTest {
 protected:
  void SetUp() override {
    AddressBookTest::SetUp();
    auto add = [](platform::IniFile& f, const char* n, const char* e) {
      cContact c;
      c.Name = n;
      c.Email = e;
      AddContact(f, c);
    };
    add(*s->ContactsFile, "Ann", "ann@x");
    add(*s->ContactsFile, "Bob", "");
    add(*s->ContactsFile, "Cy", "cy@x");
    CreateGroup(*s, "work");
    CreateGroup(*s, "Friends");
    cGroupFile work(*s, "work");
    add(work.File(), "Wes", "wes@w");
  }
  RecordingPicker view;
};

TEST_F(PickerTest, GroupsAreTheMainOneThenSortedWithoutCase) {
  cAddressPickerLogic p(*s, view);
  EXPECT_EQ(p.Groups(), (std::vector<std::string>{"", "Friends", "work"}));
}

TEST_F(PickerTest, AddRemoveAndSwitchGroups) {
  cAddressPickerLogic p(*s, view);
  p.SelectGroup("");
  ASSERT_EQ(view.upper.size(), 3u);
  EXPECT_EQ(view.upper[0], (cPickerEntry{"Ann", "ann@x"}));
  EXPECT_FALSE(p.OkEnabled());
  p.Add({2, 0});
  EXPECT_EQ(view.lower, (std::vector<cPickerEntry>{{"Ann", "ann@x"}, {"Cy", "cy@x"}}));
  EXPECT_EQ(view.upper, (std::vector<cPickerEntry>{{"Bob", ""}}));
  EXPECT_TRUE(view.ok);
  p.SelectGroup("work");
  EXPECT_EQ(view.upper, (std::vector<cPickerEntry>{{"Wes", "wes@w"}}));
  EXPECT_EQ(p.Lower().size(), 2u);  // the chosen ones stay
  p.AddAll();
  EXPECT_TRUE(view.upper.empty());
  EXPECT_EQ(p.Lower().size(), 3u);
  p.Remove({0});
  EXPECT_EQ(view.upper, (std::vector<cPickerEntry>{{"Ann", "ann@x"}}));
  EXPECT_EQ(p.Apply(""), "cy@x,wes@w");
  p.RemoveAll();
  EXPECT_TRUE(view.lower.empty());
  EXPECT_FALSE(view.ok);
}

struct AppendCase {
  const char* name;
  std::string field;
  std::vector<std::string> picked;
  std::string result;
};

class AppendTest : public ::testing::TestWithParam<AppendCase> {};

TEST_P(AppendTest, Appends) {
  EXPECT_EQ(AppendPickedAddresses(GetParam().field, GetParam().picked), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppendTest,
    ::testing::Values(AppendCase{"EmptyField", "", {"a@x", "b@x"}, "a@x,b@x"},
                      AppendCase{"FieldEndingInComma", "z@x,", {"a@x"}, "z@x,a@x"},
                      AppendCase{"FieldWithOneAddress", "z@x", {"a@x", "b@x"}, "z@x,a@x,b@x"},
                      AppendCase{"ContactsWithoutAddressLeftOut", "", {"", "a@x", ""}, "a@x"},
                      AppendCase{"OnlyEmptyAddressesChangeNothing", "z@x", {""}, "z@x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PickerTest, LayoutKeepsTheDesignedSizeAsTheSmallest) {
  cAddressPickerLogic p(*s, view);
  cPickerLayout l = p.ReadLayout();
  EXPECT_EQ(l.Width, kPickerDesignedWidth);
  l.Width = 100;
  l.Height = 800;
  l.LeftPaneWidth = 200;
  p.SaveLayout(l);
  EXPECT_EQ(s->OptionsFile->ReadInteger("InsertFromAddrBook", "lstTopHeight", 0),
            kPickerDesignedTopHeight);
  cPickerLayout back = p.ReadLayout();
  EXPECT_EQ(back.Width, kPickerDesignedWidth);
  EXPECT_EQ(back.Height, 800);
  EXPECT_EQ(back.LeftPaneWidth, 200);
}

}  // namespace
}  // namespace rp
