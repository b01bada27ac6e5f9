// The address book window's logic against a recording view.
#include <gtest/gtest.h>

#include <deque>

#include "addressbook/unitAddressBook.h"
#include "tests/addressbook/AddressBookFixture.h"

namespace rp {
namespace {

using test::AddressBookTest;

class AnsweringDialogs : public IDialogs {
 public:
  MsgResult MessageBox(const std::string& caption, const std::string& text, MsgIcon,
                       MsgButtons) override {
    shown.push_back(caption + ": " + text);
    if (answers.empty()) return MsgResult::kNo;
    MsgResult r = answers.front();
    answers.pop_front();
    return r;
  }
  std::vector<std::string> shown;
  std::deque<MsgResult> answers;
};

class RecordingBook : public IAddressBookView {
 public:
  void ShowGroups(const std::vector<std::string>& g, const std::string& sel) override {
    groups = g;
    selected_group = sel;
  }
  void ShowContacts(const std::vector<cAddressRow>& r, const std::string& sel) override {
    rows = r;
    selected_row = sel;
  }
  void ShowSummary(const std::string& h, const std::string& c) override {
    home = h;
    contacting = c;
  }
  void CommandsChanged() override {}
  bool AskNewContact(const std::string& group, std::string& name, std::string& email) override {
    asked_group = group;
    if (!new_name) return false;
    name = *new_name;
    email = new_email;
    return true;
  }
  bool AskGroupName(std::string& name) override {
    if (!group_name) return false;
    name = *group_name;
    return true;
  }
  bool EditContact(cContact& c) override {
    if (!edit) return false;
    edit(c);
    return true;
  }
  std::vector<std::string> groups;
  std::string selected_group, selected_row, home, contacting, asked_group;
  std::vector<cAddressRow> rows;
  std::optional<std::string> new_name, group_name;
  std::string new_email;
  std::function<void(cContact&)> edit;
};

class AddressBookWindowTest : public AddressBookTest {
 protected:
  void SetUp() override {
    AddressBookTest::SetUp();
    auto add = [](platform::IniFile& f, const char* n, const char* e, const char* page = "") {
      cContact c;
      c.Name = n;
      c.Email = e;
      c.HomePage = page;
      AddContact(f, c);
    };
    add(*s->ContactsFile, "Ann", "ann@x", "ann.example");
    CreateGroup(*s, "Work");
    cGroupFile work(*s, "Work");
    add(work.File(), "Wes", "wes@w");
    add(work.File(), "Xena", "");
    add(work.File(), "Yan", "yan@w");
    add(work.File(), "Ann", "other-ann@w");
    logic = std::make_unique<cAddressBookLogic>(*s, dialogs, view);
    logic->MainGroupChanged = [this] { ++pane_rebuilt; };
    logic->RequestMail = [this](const cContactMailRequest& r) { mail.push_back(r); };
    logic->OpenUrl = [this](const std::string& u) {
      urls.push_back(u);
      return true;
    };
    logic->Open();
  }
  AnsweringDialogs dialogs;
  RecordingBook view;
  std::unique_ptr<cAddressBookLogic> logic;
  int pane_rebuilt = 0;
  std::vector<cContactMailRequest> mail;
  std::vector<std::string> urls;
};

TEST_F(AddressBookWindowTest, OpensOnTheMainGroupWithTheFirstContactSummarised) {
  EXPECT_EQ(view.groups, (std::vector<std::string>{"", "Work"}));
  EXPECT_EQ(view.rows, (std::vector<cAddressRow>{{"Ann", "ann@x", "ann.example"}}));
  EXPECT_EQ(view.selected_row, "Ann");
  EXPECT_EQ(view.home, "(No home address)");
  EXPECT_EQ(view.contacting, "(No contact info)");
  const auto& c = logic->Commands();
  EXPECT_TRUE(c.SendMail && c.VisitHomePage && c.Properties && c.Delete);
  EXPECT_FALSE(c.RenameGroup || c.DeleteGroup);  // the main group keeps its name
  EXPECT_FALSE(logic->RenameGroup("", "Other"));
}

TEST_F(AddressBookWindowTest, TreeListsTheMainGroupThenNamesInTheUsersOrder) {
  for (const char* g : {"Émile", "zoe", "Zoe2", "anna", "Bob"}) CreateGroup(*s, g);
  view.group_name = "ärger";
  logic->NewGroup();
  EXPECT_EQ(view.groups,
            (std::vector<std::string>{"", "anna", "ärger", "Bob", "Émile", "Work", "zoe", "Zoe2"}));
}

TEST_F(AddressBookWindowTest, SendMailFollowsTheHookSetAfterOpening) {
  AnsweringDialogs d;
  RecordingBook v;
  cAddressBookLogic opened(*s, d, v);
  opened.Open();
  EXPECT_FALSE(opened.Commands().SendMail);  // nothing to send through yet
  opened.RequestMail = [](const cContactMailRequest&) {};
  opened.RefreshCommands();
  EXPECT_TRUE(opened.Commands().SendMail);
}

TEST(AddressBookSummary, HomeAndContactingLines) {
  cContact c;
  c.HomeAddress = "1 Main St";
  c.HomeCountry = "UK";
  c.HomeFax = "22";
  c.HomeMobile = "33";
  EXPECT_EQ(HomeSummary(c), "1 Main St\r\nUK");
  EXPECT_EQ(ContactingSummary(c), "(Home Fax)  22\r\n(Home Cellular)  33");
}

TEST_F(AddressBookWindowTest, ContactWithoutAddressOrPageDisablesThoseCommands) {
  logic->SelectGroup("Work");
  logic->SelectContacts({"Xena"});
  EXPECT_FALSE(logic->Commands().SendMail);
  EXPECT_FALSE(logic->Commands().VisitHomePage);
  EXPECT_TRUE(logic->Commands().Properties);
  EXPECT_TRUE(logic->Commands().RenameGroup);
}

TEST_F(AddressBookWindowTest, AddingATakenNameIsRefusedAndChangesNothing) {
  view.new_name = "ann";
  view.new_email = "new@x";
  const std::string before = MainFile();
  logic->AddContact();
  EXPECT_EQ(view.asked_group, "");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_NE(dialogs.shown[0].find(kContactExists), std::string::npos);
  EXPECT_EQ(MainFile(), before);
  view.new_name = "Bea";
  logic->AddContact();
  EXPECT_EQ(view.rows.back().Name, "Bea");
  EXPECT_EQ(view.selected_row, "Bea");
  EXPECT_EQ(pane_rebuilt, 1);
}

TEST_F(AddressBookWindowTest, DeletingThreeContactsAsksAndRemovesThem) {
  logic->SelectGroup("Work");
  logic->SelectContacts({"Wes", "Xena", "Yan"});
  logic->DeleteSelected();  // answered No
  EXPECT_EQ(view.rows.size(), 4u);
  dialogs.answers = {MsgResult::kYes};
  logic->DeleteSelected();
  EXPECT_EQ(dialogs.shown.back(), std::string(kDeleteCaption) + ": " + kDeleteContactsQuestion);
  logic->SelectGroup("");
  logic->SelectGroup("Work");
  EXPECT_EQ(view.rows, (std::vector<cAddressRow>{{"Ann", "other-ann@w", ""}}));
}

TEST_F(AddressBookWindowTest, DraggingTwoContactsOntoContactsMovesThemAndRebuildsThePane) {
  logic->SelectGroup("Work");
  EXPECT_FALSE(logic->AcceptDrop("Work"));
  EXPECT_TRUE(logic->AcceptDrop(""));
  // Ann is refused (the main group holds an Ann); the other two move.
  logic->DropContacts({"Wes", "Ann", "Yan"}, "");
  EXPECT_EQ(ContactNames(*s->ContactsFile), (std::vector<std::string>{"Ann", "Wes", "Yan"}));
  EXPECT_EQ(ReadContact(*s->ContactsFile, "Ann").Email, "ann@x");
  EXPECT_EQ(view.rows.size(), 2u);  // Xena and the refused Ann stay
  EXPECT_EQ(pane_rebuilt, 1);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_NE(dialogs.shown[0].find("Ann"), std::string::npos);
  EXPECT_EQ(ListContactPane(*s), (std::vector<std::string>{"Ann", "Wes", "Yan"}));
}

TEST_F(AddressBookWindowTest, GroupsAreCreatedRenamedAndDeleted) {
  view.group_name = "a/b*c";
  logic->NewGroup();
  EXPECT_EQ(view.groups, (std::vector<std::string>{"", "abc", "Work"}));
  view.group_name = ".hidden";
  logic->NewGroup();
  EXPECT_EQ(dialogs.shown.size(), 1u);

  logic->SelectGroup("Work");
  EXPECT_FALSE(logic->RenameGroup("Work", "ABC"));  // taken
  EXPECT_EQ(logic->CurrentGroup(), "Work");
  EXPECT_TRUE(logic->RenameGroup("Work", "Office"));
  EXPECT_EQ(logic->CurrentGroup(), "Office");
  EXPECT_EQ(view.rows.size(), 4u);  // read from the renamed file
  EXPECT_EQ(view.groups, (std::vector<std::string>{"", "abc", "Office"}));

  dialogs.answers = {MsgResult::kYes};
  logic->DeleteGroup();
  EXPECT_EQ(dialogs.shown.back(), std::string(kDeleteCaption) + ": " + kDeleteGroupQuestion);
  EXPECT_FALSE(fs.Exists("/home/Contacts/Office.mcg"));
  EXPECT_EQ(logic->CurrentGroup(), "");
  EXPECT_EQ(view.groups, (std::vector<std::string>{"", "abc"}));
}

TEST_F(AddressBookWindowTest, SendMailToAGroupLeavesOutContactsWithoutAddress) {
  logic->SendMailToGroup("Work");
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].MailTo, "wes@w,yan@w,other-ann@w");
  EXPECT_EQ(mail[0].FocusField, 3);
  logic->SendMail();
  EXPECT_EQ(mail.back().MailTo, "ann@x");
  logic->VisitHomePage();
  EXPECT_EQ(urls, std::vector<std::string>{"ann.example"});
}

// Mail to a group or to one address of the properties window goes through
// the default account, which need not be the first one.
TEST_F(AddressBookWindowTest, MailToAGroupOrAnAddressUsesTheDefaultAccount) {
  s->OptionsFile->WriteString("Accounts", "DefaultAccount", "Second");
  logic->SendMailToGroup("Work");
  logic->SendMailToAddress(" xena@w ");
  logic->SendMailToAddress("");  // nothing to send to
  ASSERT_EQ(mail.size(), 2u);
  for (const auto& r : mail) {
    EXPECT_EQ(r.AccountName, "Second");
    EXPECT_EQ(r.SignatureName, "");  // the default signature
    EXPECT_EQ(r.FocusField, 3);
  }
  EXPECT_EQ(mail[1].MailTo, "xena@w");
}

TEST_F(AddressBookWindowTest, PropertiesKeepTheNameAndRenameInPlaceRefusesTakenNames) {
  view.edit = [](cContact& c) {
    c.Name = "Changed";
    c.Notes = "a\nb";
  };
  logic->Properties();
  EXPECT_EQ(ReadContact(*s->ContactsFile, "Ann").Notes, "a\r\nb");
  EXPECT_FALSE(s->ContactsFile->SectionExists("Changed"));
  logic->SelectGroup("Work");
  EXPECT_FALSE(logic->RenameContact("Wes", "YAN"));
  EXPECT_TRUE(logic->RenameContact("Wes", "Wesley"));
  EXPECT_EQ(view.rows[0].Name, "Wesley");
}

TEST_F(AddressBookWindowTest, WindowPlaceRoundTripsAndDamagedSizesFallBack) {
  EXPECT_EQ(logic->ReadPlace().Width, kAddressBookDesignedWidth);
  logic->SavePlace({10, 20, 700, 500});
  const auto p = logic->ReadPlace();
  EXPECT_EQ(p.Left, 10);
  EXPECT_EQ(p.Height, 500);
  s->OptionsFile->WriteInteger("AddrWindow", "Width", 3);
  EXPECT_EQ(logic->ReadPlace().Width, kAddressBookDesignedWidth);
}

TEST_F(AddressBookWindowTest, PlaceOffEveryScreenGivesTheDesktopsPlacement) {
  const std::vector<cScreenRect> screen{{0, 0, 1280, 1024}};
  const struct {
    const char* name;
    int left, top;
    bool kept;
  } rows[] = {
      {"on the screen", 10, 20, true},
      {"partly off the right edge", 1000, 900, true},
      {"damaged Left", 99999, 20, false},
      {"damaged Top", 10, 99999, false},
      {"just past the bottom right", 1280, 1024, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    logic->SavePlace({r.left, r.top, 700, 500});
    const cWindowPlace p = logic->ReadPlace(screen);
    EXPECT_EQ(p.Left, r.kept ? r.left : -1);
    EXPECT_EQ(p.Top, r.kept ? r.top : -1);
    EXPECT_EQ(p.Width, 700);
    EXPECT_EQ(p.Height, 500);
  }
}

TEST_F(AddressBookWindowTest, ColumnsComeBackAfterARestart) {
  const cColumnLayout none = logic->RestoreColumns();
  EXPECT_TRUE(none.Widths.empty() && none.Order.empty());
  EXPECT_EQ(none.SortColumn, -1);
  cColumnLayout measured;
  measured.Widths = {150, 260, 90};
  measured.Order = {1, 0, 2};
  measured.SortColumn = kAbColEmail;
  measured.SortDescending = true;
  logic->SaveColumns(measured);
  EXPECT_NE(fs.GetFile("/home/DA3_Layout.ini").find("[RV_AB_LSTVIEW]"), std::string::npos);

  Open();  // a new run
  cAddressBookLogic again(*s, dialogs, view);
  const cColumnLayout back = again.RestoreColumns();
  EXPECT_EQ(back.Widths, measured.Widths);
  EXPECT_EQ(back.Order, measured.Order);
  EXPECT_EQ(back.SortColumn, kAbColEmail);
  EXPECT_TRUE(back.SortDescending);
}

struct DamagedColumns {
  const char* name;
  const char* text;  // the section's body
};

class AddressBookColumnsDamaged : public AddressBookTest,
                                  public ::testing::WithParamInterface<DamagedColumns> {};

// Damaged or missing values give the designed columns, in file order.
TEST_P(AddressBookColumnsDamaged, FallBackToTheDesignedColumns) {
  fs.PutFile("/home/DA3_Layout.ini", std::string("[RV_AB_LSTVIEW]\r\n") + GetParam().text + "\r\n");
  Open();
  AnsweringDialogs dialogs;
  RecordingBook view;
  const cColumnLayout c = cAddressBookLogic(*s, dialogs, view).RestoreColumns();
  EXPECT_TRUE(c.Widths.empty());
  EXPECT_TRUE(c.Order.empty());
  EXPECT_EQ(c.SortColumn, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressBookColumnsDamaged,
    ::testing::Values(
        DamagedColumns{"Absent", ""},
        DamagedColumns{"NotNumbers", "Widths=wide,narrow,x\r\nOrder=a\r\nSortColumn=name"},
        DamagedColumns{"TooFewAndNegative", "Widths=100,-5\r\nOrder=0,0,1\r\nSortColumn=-7"},
        DamagedColumns{"TooManyAndHuge", "Widths=100,100,100,100\r\nOrder=0,1,2,3\r\nSortColumn=3"},
        DamagedColumns{"ZeroWidthOutOfRangeOrder",
                       "Widths=0,100,100\r\nOrder=0,1,5\r\nSortColumn=99999999999"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rp
