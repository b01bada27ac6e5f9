// The contact pane of the main window: filled from the main group at start,
// rebuilt after its own commands.
#include <gtest/gtest.h>

#include "addressbook/unitContactsSupport.h"
#include "shell/unitOptions.h"
#include "tests/mainwindow/MainLogicFixture.h"

namespace rp {
namespace {

using test_main::MainLogicTest;

// Adds four contacts to the main group's file, one of them kept off the pane, then closes and
// restarts the logic so that every test starts from a pane filled at start rather than one updated
// by adding.
class ContactPaneTest : public MainLogicTest {
 protected:
  void SetUp() override {
    MainLogicTest::SetUp();
    // Each address is the name plus "@x", so "Ann" gets "Ann@x"; the expected addresses in the
    // tests below come from this.
    auto add = [this](const char* name, bool shown, const char* page) {
      cContact c;
      c.Name = name;
      c.Email = std::string(name) + "@x";
      c.ShowOnContactPane = shown;
      c.HomePage = page;
      AddContact(*settings_->ContactsFile, c);
    };
    add("Ann", true, "ann.example");
    // Stays in the file but off the pane, so it shows up only where the whole group is listed,
    // such as the tray when PaneOnly is false.
    add("Hidden", false, "");
    add("Bob", true, "");
    add("Cy", true, "");
    // Set before Start, so the restarted run reads it.
    settings_->ContactsFolder = settings_->MailFolder + "contacts/";
    // A clean close, so the new start asks no crash-recovery question.
    logic_->Close(cMainPositions{});
    // The old logic is released before Start builds a new one over the same settings.
    logic_.reset();
    Start();
  }
};

TEST_F(ContactPaneTest, StartShowsTheMainGroupsPaneContactsInFileOrder) {
  // File order with "Hidden" skipped: Ann, Bob, Cy.
  EXPECT_EQ(view_.contacts, (std::vector<std::string>{"Ann", "Bob", "Cy"}));
  EXPECT_TRUE(Enabled(TMainCmd::kDeleteContact));
  EXPECT_TRUE(Enabled(TMainCmd::kAddressBook));
}

TEST_F(ContactPaneTest, DeleteRemovesTheSelectedContactsWithoutAsking) {
  // Ann and Cy are the first and last names on the pane; only Bob is left between them.
  view_.selected_contacts = {"Ann", "Cy"};
  EXPECT_TRUE(logic_->Execute(TMainCmd::kDeleteContact));
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_EQ(view_.contacts, std::vector<std::string>{"Bob"});
  // The file keeps the hidden contact: a delete from the pane touches only the selected names.
  EXPECT_EQ(settings_->ContactsFile->ReadSections(), (std::vector<std::string>{"Hidden", "Bob"}));
}

TEST_F(ContactPaneTest, RenamingOntoAnotherContactIsRefusedAndKeepsBoth) {
  // "bob" differs from "Bob" only in case and is still refused, so the clash check ignores case;
  // both addresses are read back below to show neither record was overwritten.
  EXPECT_FALSE(logic_->ContactPane().Rename("Ann", "bob"));
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].text, kContactExists);
  EXPECT_EQ(ReadContact(*settings_->ContactsFile, "Bob").Email, "Bob@x");
  EXPECT_EQ(ReadContact(*settings_->ContactsFile, "Ann").Email, "Ann@x");
  // A free name goes through and keeps Ann's place at the head of the pane.
  EXPECT_TRUE(logic_->ContactPane().Rename("Ann", "Anna"));
  EXPECT_EQ(view_.contacts, (std::vector<std::string>{"Anna", "Bob", "Cy"}));
}

TEST_F(ContactPaneTest, SendMailToSeveralJoinsTheirAddresses) {
  // With several contacts the request takes its account from this option, so a name other than the
  // first account shows that the option was read.
  settings_->OptionsFile->WriteString("Accounts", "DefaultAccount", "Second");
  const auto r = logic_->ContactPane().MailRequest({"Ann", "Bob", "Cy"});
  EXPECT_EQ(r.MailTo, "Ann@x,Bob@x,Cy@x");
  EXPECT_EQ(r.FocusField, 3);
  EXPECT_EQ(r.AccountName, "Second");  // the default account, not the first
  EXPECT_EQ(r.SignatureName, "");      // the default signature
}

// Dee carries her own signature and account; NoMail has no address, which tests that it is left
// out of the joined list.
TEST_F(ContactPaneTest, SendMailOpensAComposerToTheSelectedContacts) {
  cContact dee;
  dee.Name = "Dee";
  dee.Email = "dee@x";
  dee.UseSignature = "Work";
  dee.UseAccount = "Office";
  AddContact(*settings_->ContactsFile, dee);
  cContact nomail;
  nomail.Name = "NoMail";
  AddContact(*settings_->ContactsFile, nomail);
  struct Case {
    const char* name;
    std::vector<std::string> selected;
    std::string to, signature, account;
  };
  const Case cases[] = {
      {"one contact: its own signature and account", {"Dee"}, "dee@x", "Work", "Office"},
      {"several: the defaults", {"Ann", "Dee"}, "Ann@x,dee@x", "", ""},
      {"one without an address left out", {"Ann", "NoMail", "Bob"}, "Ann@x,Bob@x", "", ""},
  };
  for (const auto& c : cases) {
    // Cleared on every case so the single request checked belongs to this Execute.
    view_.composer_requests.clear();
    view_.selected_contacts = c.selected;
    EXPECT_TRUE(logic_->Execute(TMainCmd::kSendMailToContacts)) << c.name;
    ASSERT_EQ(view_.composer_requests.size(), 1u) << c.name;
    const CustomDataRecord& r = view_.composer_requests[0];
    EXPECT_EQ(r.MailTo, c.to) << c.name;
    EXPECT_EQ(r.SignatureName, c.signature) << c.name;
    EXPECT_EQ(r.AccountName, c.account) << c.name;
    EXPECT_EQ(r.FocusField, 3) << c.name;
    EXPECT_TRUE(r.Subject.empty()) << c.name;
  }
  // Nothing selected: no composer.
  view_.composer_requests.clear();
  view_.selected_contacts.clear();
  // Only the absence of a composer is checked here, not the return value.
  logic_->Execute(TMainCmd::kSendMailToContacts);
  EXPECT_TRUE(view_.composer_requests.empty());
}

TEST_F(ContactPaneTest, AddingToTheMainGroupShowsTheContact) {
  // An empty group name adds to the main group, and the new contact goes to the end of the pane.
  EXPECT_TRUE(logic_->ContactPane().AddContact("", "Dee", "dee@x"));
  EXPECT_EQ(view_.contacts.back(), "Dee");
  // A name that differs only in case is refused, and the first contact's address stays.
  EXPECT_FALSE(logic_->ContactPane().AddContact("", "dee", "other@x"));
  EXPECT_EQ(ReadContact(*settings_->ContactsFile, "Dee").Email, "dee@x");
}

TEST_F(ContactPaneTest, TheSelectedMessageGivesTheSenderToAdd) {
  std::string name, address;
  // With no message selected there is no sender, and the call returns false.
  EXPECT_FALSE(logic_->SelectedSender(name, address));
  const std::string inbox = logic_->Tree().NodePath(logic_->InboxNode());
  cDA3Message m = test::SampleMessage("hello");
  m.FromAddress = "ann@example.org";
  // Only the address is set here; the expected display name comes from the message SampleMessage
  // builds.
  logic_->DataModule()->StoreMessage(inbox, m, "DA3Message_1");
  logic_->SelectNode(logic_->InboxNode());
  // The node has to be selected first so that row 0 is the stored message.
  view_.SelectRow(0);
  ASSERT_TRUE(logic_->SelectedSender(name, address));
  EXPECT_EQ(name, "Ann Example");
  EXPECT_EQ(address, "ann@example.org");
}

// The tray's contact menu and the messages it starts, decided without a
// window: the main group and its groups, or the pane's people only.
TEST_F(ContactPaneTest, TrayListsTheMainGroupAndOffersEachGroup) {
  CreateGroup(*settings_, "Friends");
  {
    cGroupFile friends(*settings_, "Friends");
    cContact c;
    c.Name = "Fay";
    c.Email = "fay@x";
    c.UseSignature = "Work";
    AddContact(friends.File(), c);
  }
  const auto tray = logic_->TrayContacts();
  EXPECT_FALSE(tray.PaneOnly);
  // Not limited to the pane, so the hidden contact is listed too, in file order.
  EXPECT_EQ(tray.Names, (std::vector<std::string>{"Ann", "Hidden", "Bob", "Cy"}));
  EXPECT_EQ(tray.Groups, std::vector<std::string>{"Friends"});
  EXPECT_EQ(logic_->TrayGroupContacts("Friends"), std::vector<std::string>{"Fay"});

  // The signature comes from the contact's record in the named group.
  const auto fay = logic_->MailRequestForContact("Friends", "Fay");
  ASSERT_TRUE(fay);
  EXPECT_EQ(fay->MailTo, "fay@x");
  EXPECT_EQ(fay->SignatureName, "Work");
  // An empty group name looks the contact up in the main group, where a contact kept off the pane
  // can still be mailed.
  const auto hidden = logic_->MailRequestForContact("", "Hidden");
  ASSERT_TRUE(hidden);
  EXPECT_EQ(hidden->MailTo, "Hidden@x");

  // A group deleted while the menu was open lists and starts nothing.
  DeleteGroup(*settings_, "Friends");
  // Once the group is gone, both calls return an empty result rather than a list or a request.
  EXPECT_FALSE(logic_->TrayGroupContacts("Friends"));
  EXPECT_FALSE(logic_->MailRequestForContact("Friends", "Fay"));
}

TEST_F(ContactPaneTest, TrayListsOnlyThePanesPeopleWhenSoSet) {
  CreateGroup(*settings_, "Friends");
  // With this option the tray lists only the pane's people and no groups, even though a group
  // exists.
  WriteOption(*settings_->OptionsFile, opt::ShowOnlyPeopleInContactPane, true);
  const auto tray = logic_->TrayContacts();
  EXPECT_TRUE(tray.PaneOnly);
  EXPECT_EQ(tray.Names, (std::vector<std::string>{"Ann", "Bob", "Cy"}));
  EXPECT_TRUE(tray.Groups.empty());
}

TEST_F(ContactPaneTest, SavingAPaneContactWritesItAndRefillsThePane) {
  // Read from the file, so a contact kept off the pane can still be edited.
  cContact c = logic_->PaneContact("Hidden");
  EXPECT_EQ(c.Email, "Hidden@x");
  c.ShowOnContactPane = true;
  c.Email = "h@y";
  logic_->SavePaneContact(c);
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_EQ(ReadContact(*settings_->ContactsFile, "Hidden").Email, "h@y");
  // Now shown, "Hidden" takes its file position, second, after the pane is refilled.
  EXPECT_EQ(view_.contacts, (std::vector<std::string>{"Ann", "Hidden", "Bob", "Cy"}));
}

}  // namespace
}  // namespace rp
