// Message templates: the record in its settings file, the refusals that
// keep one section per template, and the composer a template starts.
#include <gtest/gtest.h>

#include "compose/unitSignaturesSupport.h"
#include "compose/unitTemplatesSupport.h"
#include "shell/unitOptions.h"
#include "tests/compose/ComposeFixture.h"

namespace rp::test_compose {
namespace {

class TemplateTest : public ComposeTest {
 protected:
  TemplateTest() {
    settings.TemplatesFile =
        std::make_unique<platform::IniFile>(t.fs, std::string(kHome) + "DA3_Templates.ini");
  }
  cMessageTemplate Weekly() {
    cMessageTemplate w;
    w.Name = "Weekly";
    w.Subject = "Weekly report";
    w.To = "boss@example.org";
    w.CC = "team@example.org";
    w.BCC = "me@example.org";
    w.Signature = "Work";
    w.Account = "Office";
    w.TextFile = "/home/weekly.txt";
    w.FocusedItem = kTemplateFocusCC;
    return w;
  }
};

TEST_F(TemplateTest, ARecordIsWrittenWithAllKeysAndReadBack) {
  WriteTemplate(settings, Weekly());
  const cMessageTemplate r = ReadTemplate(settings, "weekly");
  EXPECT_EQ(r.Subject, "Weekly report");
  EXPECT_EQ(r.To, "boss@example.org");
  EXPECT_EQ(r.CC, "team@example.org");
  EXPECT_EQ(r.BCC, "me@example.org");
  EXPECT_EQ(r.Signature, "Work");
  EXPECT_EQ(r.Account, "Office");
  EXPECT_EQ(r.TextFile, "/home/weekly.txt");
  EXPECT_EQ(r.FocusedItem, kTemplateFocusCC);
  const std::string text = platform::ReadFile(t.fs, "/home/DA3_Templates.ini");
  EXPECT_EQ(text,
            "[Weekly]\r\nSubject=Weekly report\r\nTo=boss@example.org\r\nCC=team@example.org\r\n"
            "BCC=me@example.org\r\nSignature=Work\r\nAccount=Office\r\n"
            "TextFile=/home/weekly.txt\r\nFocusedItem=3\r\n");
  cMessageTemplate empty;
  empty.Name = "Empty";
  WriteTemplate(settings, empty);
  EXPECT_EQ(settings.TemplatesFile->ReadSection("Empty").size(), 8u);
  EXPECT_EQ(ReadTemplate(settings, "Missing").FocusedItem, 0);
}

TEST_F(TemplateTest, RenamesKeepOneSectionAndRefuseAnotherTemplatesName) {
  cMessageTemplate w = Weekly();
  ASSERT_EQ(SaveTemplate(settings, "", w), "");
  cMessageTemplate m;
  m.Name = "Monthly";
  ASSERT_EQ(SaveTemplate(settings, "", m), "");

  cMessageTemplate again = Weekly();
  again.Name = "WEEKLY";
  EXPECT_EQ(SaveTemplate(settings, "", again), kTemplateExists);  // a new one
  m.Name = "weekly";
  EXPECT_EQ(SaveTemplate(settings, "Monthly", m), kTemplateExists);  // a rename
  EXPECT_EQ(ReadTemplate(settings, "Weekly").Subject, "Weekly report");
  for (const char* bad : {"", "  ", "a]b", "a[b", "a\nb"}) {
    cMessageTemplate b;
    b.Name = bad;
    EXPECT_FALSE(SaveTemplate(settings, "", b).empty()) << bad;
  }

  w.Name = "weekly";
  w.Subject = "changed";
  ASSERT_EQ(SaveTemplate(settings, "Weekly", w), "");
  EXPECT_EQ(TemplateNames(settings), (std::vector<std::string>{"weekly", "Monthly"}));
  EXPECT_EQ(ReadTemplate(settings, "weekly").Subject, "changed");
  w.Name = "  Report  ";
  ASSERT_EQ(SaveTemplate(settings, "weekly", w), "");
  EXPECT_EQ(TemplateNames(settings), (std::vector<std::string>{"Monthly", "Report"}));
  DeleteTemplate(settings, "Monthly");
  EXPECT_EQ(TemplateNames(settings), std::vector<std::string>{"Report"});
}

TEST_F(TemplateTest, StartFromTemplateFillsTheComposer) {
  AddSignature("Work", "-- \r\nAnn\r\n");
  t.fs.PutFile("/home/weekly.txt", "Done:\r\nTodo:\r\n");
  settings.OptionsFile->WriteBool(kComposerSection, "CCField", false);
  struct Case {
    const char* what;
    std::string text_file, signature;
    int focus;
    std::vector<std::string> body;
    int focused;
    std::string error_part;
  };
  const Case cases[] = {
      {"text file and signature",
       "/home/weekly.txt",
       "Work",
       kTemplateFocusBody,
       {"Done:", "Todo:", "", "", "-- ", "Ann"},
       kFocusBody,
       ""},
      {"signature only",
       "",
       "Work",
       kTemplateFocusSubject,
       {"", "", "-- ", "Ann"},
       kFocusSubject,
       ""},
      {"no such signature", "", "Gone", kTemplateFocusTo, {"", ""}, kFocusTo, ""},
      {"CC hidden", "", "", kTemplateFocusCC, {""}, kFocusCC, ""},
      {"unreadable text file",
       "/home/none.txt",
       "Work",
       kTemplateFocusBCC,
       {"", "", "-- ", "Ann"},
       kFocusBCC,
       "/home/none.txt"},
  };
  for (const Case& c : cases) {
    cMessageTemplate tp = Weekly();
    tp.Name = "T";
    tp.TextFile = c.text_file;
    tp.Signature = c.signature;
    tp.FocusedItem = c.focus;
    tp.Account = "Nobody";  // no such account: kept as stored
    WriteTemplate(settings, tp);
    View v;
    auto composer = NewComposer(v);
    const std::string error = StartFromTemplate(settings, t.fs, "T", *composer);
    if (c.error_part.empty()) {
      EXPECT_EQ(error, "") << c.what;
    } else {
      EXPECT_NE(error.find(c.error_part), std::string::npos) << c.what << ": " << error;
    }
    EXPECT_EQ(v.body, c.body) << c.what;
    EXPECT_EQ(v.focus, c.focused) << c.what;
    EXPECT_EQ(v.subject, "Weekly report") << c.what;
    EXPECT_EQ(v.to, "boss@example.org") << c.what;
    EXPECT_EQ(v.cc, "team@example.org") << c.what;
    EXPECT_EQ(v.bcc, "me@example.org") << c.what;
    EXPECT_EQ(v.account, "Nobody") << c.what;
    EXPECT_TRUE(composer->IsModified()) << c.what;
    EXPECT_EQ(v.closed, 0) << c.what;
  }
  EXPECT_FALSE(settings.OptionsFile->ReadBool(kComposerSection, "CCField", true));
  View next;
  auto plain = NewComposer(next);
  EXPECT_FALSE(next.bars[TComposerBar::kCCField]);
}

TEST_F(TemplateTest, AComposerStartedFromATemplateBuildsNoAddressCompletion) {
  WriteTemplate(settings, Weekly());
  View from_template;
  auto composer = NewComposer(from_template);
  StartFromTemplate(settings, t.fs, "Weekly", *composer);
  EXPECT_EQ(from_template.completion_started, 0);
  // A new message assembled the usual way still builds it.
  View plain;
  auto other = NewComposer(plain);
  other->Fill(AssembleMessage(settings, t.fs, TAssemblyKind::kNew, false, nullptr, nullptr, 0));
  EXPECT_EQ(plain.completion_started, 1);
}

}  // namespace
}  // namespace rp::test_compose
