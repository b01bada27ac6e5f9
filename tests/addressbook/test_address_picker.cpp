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

TEST_F(PickerTest, GroupsKeepAccentedNamesNextToTheirBaseLetter) {
  // Case folded by bytes, "Émile" would follow "zoe" and "Zoe2".
  for (const char* g : {"Émile", "zoe", "Zoe2", "anna", "Bob"}) CreateGroup(*s, g);
  cAddressPickerLogic p(*s, view);
  EXPECT_EQ(p.Groups(), (std::vector<std::string>{"", "anna", "Bob", "Émile", "Friends", "work",
                                                  "zoe", "Zoe2"}));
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

TEST_F(PickerTest, DamagedLayoutKeysGiveTheDesignedValues) {
  // A window past any screen and panes larger than the window are damage.
  s->OptionsFile->WriteString("InsertFromAddrBook", "Width", "900000");
  s->OptionsFile->WriteString("InsertFromAddrBook", "Height", "tall");
  s->OptionsFile->WriteInteger("InsertFromAddrBook", "LeftPaneWidth", 5000);
  s->OptionsFile->WriteInteger("InsertFromAddrBook", "lstTopHeight", -3);
  cAddressPickerLogic p(*s, view);
  const cPickerLayout l = p.ReadLayout();
  EXPECT_EQ(l.Width, kPickerDesignedWidth);
  EXPECT_EQ(l.Height, kPickerDesignedHeight);
  EXPECT_EQ(l.LeftPaneWidth, kPickerDesignedLeftPaneWidth);
  EXPECT_EQ(l.TopHeight, kPickerDesignedTopHeight);
}

TEST_F(PickerTest, EachListKeepsItsColumnsAcrossARestart) {
  {
    cAddressPickerLogic p(*s, view);
    EXPECT_TRUE(p.RestoreColumns(true).Widths.empty());
    cColumnLayout top, bottom;
    top.Widths = {120, 200};
    bottom.Widths = {90, 310};
    bottom.Order = {1, 0};
    p.SaveColumns(true, top);
    p.SaveColumns(false, bottom);
  }
  const std::string file = fs.GetFile("/home/DA3_Layout.ini");
  EXPECT_NE(file.find("[Software\\DA3\\BrowseContactsTop]"), std::string::npos);
  EXPECT_NE(file.find("[Software\\DA3\\BrowseContactsBottom]"), std::string::npos);
  Open();
  cAddressPickerLogic p(*s, view);
  EXPECT_EQ(p.RestoreColumns(true).Widths, (std::vector<int>{120, 200}));
  EXPECT_TRUE(p.RestoreColumns(true).Order.empty());
  EXPECT_EQ(p.RestoreColumns(false).Widths, (std::vector<int>{90, 310}));
  EXPECT_EQ(p.RestoreColumns(false).Order, (std::vector<int>{1, 0}));
  // A damaged list falls back alone.
  fs.PutFile("/home/DA3_Layout.ini",
             "[Software\\DA3\\BrowseContactsTop]\r\nWidths=1,2,3\r\n"
             "[Software\\DA3\\BrowseContactsBottom]\r\nWidths=70,80\r\n");
  Open();
  cAddressPickerLogic q(*s, view);
  EXPECT_TRUE(q.RestoreColumns(true).Widths.empty());
  EXPECT_EQ(q.RestoreColumns(false).Widths, (std::vector<int>{70, 80}));
}

}  // namespace
}  // namespace rp
