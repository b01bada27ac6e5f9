// The request a second start leaves in the home folder for the running
// instance, and how the running instance takes it back.
#include <gtest/gtest.h>

#include "platform/MemFileSystem.h"
#include "shell/unitDA3UniqueMessageIDWindow.h"

namespace rp {
namespace {

constexpr const char* kHome = "/home/ann/";
constexpr const char* kTempInfo = "/home/ann/DA3_TempInfo.ini";

// The fixture creates /home and then kHome, parent first, in a fresh in-memory file system for
// each test.
class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs_.CreateDirectory("/home");
    fs_.CreateDirectory(kHome);
  }
  platform::MemFileSystem fs_;
};

TEST_F(HandOverTest, SubjectMailToAndFileTravelAndTheFocusFollowsThem) {
  struct Row {
    const char* name;
    const char* mail_to;
    const char* subject;
    int focus;
  };
  // The focus taken back depends only on which of address and subject are set: both give 4, an
  // address alone gives 3, and no address gives 0. The FocusField of 2 that is sent is never
  // returned.
  const Row rows[] = {
      {"address and subject: the message text", "ann@example.org", "Hello", 4},
      {"address only: the subject", "ann@example.org", "", 3},
      {"subject only: the To field", "", "Hello", 0},
      {"nothing: the To field", "", "", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CustomDataRecord sent;
    sent.MailTo = r.mail_to;
    sent.Subject = r.subject;
    sent.AttachFile = "/tmp/Kept-On-The-Way.pdf";
    sent.AccountName = "Work";
    sent.FocusField = 2;
    WriteHandOverRequest(fs_, kHome, sent);
    ASSERT_TRUE(fs_.Exists(kTempInfo));
    const CustomDataRecord got = TakeHandOverRequest(fs_, kHome);
    EXPECT_EQ(got.MailTo, r.mail_to);
    EXPECT_EQ(got.Subject, r.subject);
    EXPECT_EQ(got.FocusField, r.focus);
    EXPECT_EQ(got.AttachFile, "/tmp/Kept-On-The-Way.pdf");
    // The account name is not carried over, and the file is removed once the request is taken.
    EXPECT_TRUE(got.AccountName.empty());
    EXPECT_FALSE(fs_.Exists(kTempInfo));
  }
}

TEST_F(HandOverTest, TheFileIsTheInfoSectionOfTheHomeFolder) {
  CustomDataRecord sent;
  sent.MailTo = "bob@example.org";
  sent.Subject = "Lunch";
  WriteHandOverRequest(fs_, kHome, sent);
  // Only the non-empty fields are written, Subject before MailTo, under [Info] with CR LF line
  // ends. The empty AttachFile and the focus do not appear.
  EXPECT_EQ(fs_.GetFile(kTempInfo), "[Info]\r\nSubject=Lunch\r\nMailTo=bob@example.org\r\n");
  // A file another program left is read the same way.
  fs_.PutFile(kTempInfo, "[info]\nmailto=carol@example.org\n");
  // Lower-case section and key names with bare LF line ends are read. The focus is derived again:
  // an address with no subject gives 3.
  const CustomDataRecord got = TakeHandOverRequest(fs_, kHome);
  EXPECT_EQ(got.MailTo, "carol@example.org");
  EXPECT_EQ(got.FocusField, 3);
}

TEST_F(HandOverTest, AHandedOverMailLinkIsReadAgainWithCcBccAndBody) {
  // Percent escapes in the link are decoded: %20 becomes a blank and %0D%0A becomes CR LF in the
  // body.
  auto sent = ParseMailtoLink(
      "mailto:ann@example.org?cc=bob@example.org&bcc=eve@example.org"
      "&subject=Hi%20there&body=Line%201%0D%0ALine%202");
  ASSERT_TRUE(sent);
  WriteHandOverRequest(fs_, kHome, *sent);
  const CustomDataRecord got = TakeHandOverRequest(fs_, kHome);
  EXPECT_EQ(got.MailTo, "ann@example.org");
  EXPECT_EQ(got.MailCC, "bob@example.org");
  EXPECT_EQ(got.MailBCC, "eve@example.org");
  EXPECT_EQ(got.Subject, "Hi there");
  EXPECT_EQ(got.Body, "Line 1\r\nLine 2");
  // Address and subject are both present, so the focus goes to the message text.
  EXPECT_EQ(got.FocusField, 4);
  EXPECT_FALSE(fs_.Exists(kTempInfo));

  // A link in the file that is not a mail link falls back to the plain keys.
  fs_.PutFile(kTempInfo, "[Info]\nMailTo=carol@example.org\nMailLink=http://evil.example/\n");
  const CustomDataRecord plain = TakeHandOverRequest(fs_, kHome);
  EXPECT_EQ(plain.MailTo, "carol@example.org");
  EXPECT_EQ(plain.FocusField, 3);
  EXPECT_TRUE(plain.Body.empty());
}

TEST_F(HandOverTest, NoFileIsAnEmptyRequest) {
  const CustomDataRecord got = TakeHandOverRequest(fs_, kHome);
  EXPECT_TRUE(got.MailTo.empty());
  EXPECT_TRUE(got.Subject.empty());
  EXPECT_EQ(got.FocusField, 0);
  EXPECT_FALSE(fs_.Exists(kTempInfo));
}

TEST_F(HandOverTest, AFailedWriteIsSwallowedAndLeavesNoRequest) {
  // Every write fails from the first one on. WriteHandOverRequest must not throw, and once the
  // faults are cleared there is no request to take.
  fs_.FailWritesAfter(0);
  CustomDataRecord sent;
  sent.MailTo = "ann@example.org";
  EXPECT_NO_THROW(WriteHandOverRequest(fs_, kHome, sent));
  fs_.ClearFaults();
  EXPECT_TRUE(TakeHandOverRequest(fs_, kHome).MailTo.empty());
}

TEST(HandOverMessage, IsRecognisedInWhateverArrives) {
  // The kHandOverMessage constant and the text 3017 are accepted, also with other text around
  // them. Empty text, the shorter 301 and unrelated text are refused.
  EXPECT_TRUE(IsHandOverMessage(kHandOverMessage));
  EXPECT_TRUE(IsHandOverMessage("3017"));
  EXPECT_TRUE(IsHandOverMessage("x3017\n3017\n"));
  EXPECT_FALSE(IsHandOverMessage(""));
  EXPECT_FALSE(IsHandOverMessage("301"));
  EXPECT_FALSE(IsHandOverMessage("hello\n"));
}

}  // namespace
}  // namespace rp
