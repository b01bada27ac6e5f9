// The desktop notification after a fetch that filed new mail: when it is
// shown, what it says, and where a click on it leads.
#include <gtest/gtest.h>

#include "MainLogicFixture.h"
#include "platform/Paths.h"
#include "tests/support/TestEnv.h"

namespace rp::test_main {
namespace {

// A fake home inside the test environment's file system. kInbox is where the Inbox file lands in
// the mail folder, checked below against CurrentMailboxPath.
const std::string kHome = "/home/";
const std::string kMail = "/home/mail/";
const std::string kInbox = "/home/mail/Inbox.rvm";

class NewMailNoticeTest : public ::testing::Test {
 protected:
  // Builds the logic directly on TestEnv so that notifications reach its recording notifier. The
  // mail folder must exist before the settings open, and view_.logic must be set before Create.
  NewMailNoticeTest() {
    platform::CreateDirectories(t_.fs, kMail);
    settings_ = OpenSettingsFiles(t_.fs, kHome);
    settings_->MailFolder = kMail;
    settings_->AttachmentsFolder = kHome + "att/";
    logic_ = std::make_unique<cMainWindowLogic>(*settings_, dialogs_, view_, t_.env);
    view_.logic = logic_.get();
    logic_->Create();
  }
  // NewMailArrived is reached through the ISessionHost interface, the way a fetch session calls
  // it.
  ISessionHost& Host() { return *logic_; }
  // count is the number of new messages and filed the number stored in a mailbox; the sender and
  // subject describe the newest message, and mailbox is where it went.
  static cNewMail Mail(int count, int filed, const std::string& name, const std::string& address,
                       const std::string& subject, const std::string& mailbox = kInbox) {
    cNewMail m;
    m.Count = count;
    m.Filed = filed;
    m.FromName = name;
    m.FromAddress = address;
    m.Subject = subject;
    m.Mailbox = mailbox;
    return m;
  }
  const std::vector<test::RecordingNotifier::cShown>& Shown() { return t_.notifier.shown; }

  test::TestEnv t_;
  std::unique_ptr<cSettingsFiles> settings_;
  FakeDialogs dialogs_;
  FakeView view_;
  std::unique_ptr<cMainWindowLogic> logic_;
};

TEST_F(NewMailNoticeTest, OneNoticeNamesTheFiledCountAndTheNewestSenderAndSubject) {
  struct Case {
    const char* name;
    cNewMail mail;
    const char* title;
    const char* text;
  };
  // The title counts Filed, not Count: 5 new with 2 filed reads "2 new message(s)". The trailing
  // space of "Ann Example " is trimmed, an empty name falls back to the address, and an empty
  // subject leaves "Subject: " with nothing after it.
  const Case cases[] = {
      {"named sender", Mail(3, 3, "Ann Example ", "ann@example.org", "Lunch"), "3 new message(s)",
       "From: Ann Example\nSubject: Lunch"},
      {"address only", Mail(1, 1, "", "bob@example.org", "Invoice 7"), "1 new message(s)",
       "From: bob@example.org\nSubject: Invoice 7"},
      // Messages deleted on the server by a rule are new but not filed.
      {"some deleted by rules", Mail(5, 2, "Cy", "cy@example.org", ""), "2 new message(s)",
       "From: Cy\nSubject: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t_.notifier.shown.clear();
    Host().NewMailArrived(c.mail);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].title, c.title);
    EXPECT_EQ(Shown()[0].text, c.text);
  }
}

TEST_F(NewMailNoticeTest, NoNoticeWhenNothingWasFiledOfflineOrSwitchedOff) {
  struct Case {
    const char* name;
    bool offline;
    bool option;
    cNewMail mail;
  };
  const Case cases[] = {
      {"nothing filed", false, true, Mail(2, 0, "Ann", "ann@example.org", "gone")},
      {"offline", true, true, Mail(1, 1, "Ann", "ann@example.org", "hi")},
      {"option off", false, false, Mail(1, 1, "Ann", "ann@example.org", "hi")},
  };
  // Each case turns off exactly one condition while the other two allow a notice.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logic_->SetOffline(c.offline);
    WriteOption(*settings_->OptionsFile, opt::NotifyNewMail, c.option);
    Host().NewMailArrived(c.mail);
    EXPECT_TRUE(Shown().empty());
  }
  // The option is on unless switched off.
  logic_->SetOffline(false);
  // With the key deleted, the option falls back to its default, which is on.
  settings_->OptionsFile->DeleteKey("Options", "NotifyNewMail");
  Host().NewMailArrived(Mail(1, 1, "Ann", "ann@example.org", "hi"));
  EXPECT_EQ(Shown().size(), 1u);
}

TEST_F(NewMailNoticeTest, AClickShowsTheWindowOnTheMailboxTheNewestMessageWentInto) {
  cMailNode* lists = logic_->Tree().NewMailbox(logic_->Tree().Root(), "Lists");
  const std::string path = logic_->Tree().NodePath(lists);
  logic_->DataModule()->StoreMessage(path, test::SampleMessage("list news"), "");
  // Before the click the Inbox is still the open mailbox, so the click has to switch mailboxes.
  ASSERT_EQ(logic_->DataModule()->CurrentMailboxPath(), kInbox);
  Host().NewMailArrived(Mail(1, 1, "Ann", "ann@example.org", "list news", path));
  // The click brings the window to the front, selects the mailbox named in the notice, and loads
  // its list.
  t_.notifier.Click();
  EXPECT_EQ(view_.brought_to_front, 1);
  EXPECT_EQ(logic_->SelectedNode(), lists);
  EXPECT_EQ(logic_->DataModule()->CurrentMailboxPath(), path);
  ASSERT_EQ(logic_->List().Count(), 1);
  EXPECT_EQ(logic_->List().Row(0).Subject, "list news");
  // A mailbox gone since then: the window still comes to the front.
  Host().NewMailArrived(Mail(1, 1, "Ann", "ann@example.org", "x", kMail + "Gone.rvm"));
  t_.notifier.Click();
  EXPECT_EQ(view_.brought_to_front, 2);
  EXPECT_EQ(logic_->SelectedNode(), lists);
  // Clicked after the window has gone: nothing happens.
  logic_.reset();
  t_.notifier.Click();
  EXPECT_EQ(view_.brought_to_front, 2);
}

}  // namespace
}  // namespace rp::test_main
