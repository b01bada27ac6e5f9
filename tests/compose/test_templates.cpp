// Message templates: the record in its settings file, the refusals that
// keep one section per template, and the composer a template starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "compose/unitSignaturesSupport.h"
#include "compose/unitTemplates.h"
#include "compose/unitTemplatesSupport.h"
#include "shell/unitOptions.h"
#include "tests/compose/ComposeFixture.h"

namespace rp::test_compose {
namespace {

// Each test gets its own templates file object under kHome. Weekly returns a record with every
// field set, so reads and writes can be checked field by field.
class TemplateTest : public ComposeTest {
 protected:
  TemplateTest() {
    settings.TemplatesFile =
        std::make_unique<platform::IniFile>(t.fs, std::string(kHome) + "DA3_Templates.ini");
  }
  // The focus is CC rather than the body, so a value other than the editor's default makes the
  // round trip.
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

// The template is written under "Weekly" and read as "weekly", which shows that lookup ignores
// case.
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
  // The file gets one section per template, with keys in a fixed order, CRLF line endings, and the
  // focus written as its number.
  EXPECT_EQ(text,
            "[Weekly]\r\nSubject=Weekly report\r\nTo=boss@example.org\r\nCC=team@example.org\r\n"
            "BCC=me@example.org\r\nSignature=Work\r\nAccount=Office\r\n"
            "TextFile=/home/weekly.txt\r\nFocusedItem=3\r\n");
  // A record with only a name still gets all eight keys, so every section has the same shape.
  cMessageTemplate empty;
  empty.Name = "Empty";
  WriteTemplate(settings, empty);
  EXPECT_EQ(settings.TemplatesFile->ReadSection("Empty").size(), 8u);
  // A template that does not exist reads back with FocusedItem 0.
  EXPECT_EQ(ReadTemplate(settings, "Missing").FocusedItem, 0);
}

// SaveTemplate takes the old name, or "" for a new template. A new name or a rename that matches
// another template ignoring case is refused with kTemplateExists, and the stored template stays as
// it was.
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
  // Empty, blank, bracketed and multi-line names are all refused.
  for (const char* bad : {"", "  ", "a]b", "a[b", "a\nb"}) {
    cMessageTemplate b;
    b.Name = bad;
    EXPECT_FALSE(SaveTemplate(settings, "", b).empty()) << bad;
  }

  // Renaming to the same name in another case is allowed and keeps the template first in the file.
  // The real rename below moves it to the end, with the surrounding spaces dropped.
  w.Name = "weekly";
  w.Subject = "changed";
  ASSERT_EQ(SaveTemplate(settings, "Weekly", w), "");
  EXPECT_EQ(TemplateNames(settings), (std::vector<std::string>{"weekly", "Monthly"}));
  EXPECT_EQ(ReadTemplate(settings, "weekly").Subject, "changed");
  w.Name = "  Report  ";
  ASSERT_EQ(SaveTemplate(settings, "weekly", w), "");
  EXPECT_EQ(TemplateNames(settings), (std::vector<std::string>{"Monthly", "Report"}));
  // DeleteTemplate removes the section; it returns nothing to check.
  DeleteTemplate(settings, "Monthly");
  EXPECT_EQ(TemplateNames(settings), std::vector<std::string>{"Report"});
}

// CCField is saved as off before the cases run. Every case takes its headers from Weekly. The body
// holds the text file's lines, then two empty lines, then the signature, when those exist.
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
  // An unknown signature leaves two empty lines and no signature name leaves one. An unreadable
  // text file is named in the error, yet the signature, headers and focus still apply.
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
    // The account is copied as stored, even though no account of that name exists.
    tp.Account = "Nobody";  // no such account: kept as stored
    WriteTemplate(settings, tp);
    View v;
    auto composer = NewComposer(v);
    // Returns "" or an error text; the header fields are filled in either case.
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
    // A composer filled from a template counts as modified and stays open.
    EXPECT_TRUE(composer->IsModified()) << c.what;
    EXPECT_EQ(v.closed, 0) << c.what;
  }
  // Focusing CC from a template does not change the saved CCField option, and a later plain
  // composer still hides the CC bar.
  EXPECT_FALSE(settings.OptionsFile->ReadBool(kComposerSection, "CCField", true));
  View next;
  auto plain = NewComposer(next);
  EXPECT_FALSE(next.bars[TComposerBar::kCCField]);
}

// Filling from a template starts no address completion. A new message built through
// AssembleMessage and Fill starts it once, so the counter tells the two paths apart.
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

// Unlike the signature functions, template writes throw when a write fails.
TEST_F(TemplateTest, AWriteThatFailsIsReportedAndARenameKeepsTheOldTemplate) {
  cMessageTemplate w = Weekly();
  t.fs.FailWritesAfter(0);
  EXPECT_THROW(WriteTemplate(settings, w), std::exception);
  t.fs.FailWritesAfter(-1);
  // Reload drops whatever the failed write left in memory before the same template is saved for
  // real.
  settings.TemplatesFile->Reload();
  ASSERT_EQ(SaveTemplate(settings, "", w), "");

  // Renaming Weekly to Monthly while writes fail throws. Weekly is still listed in memory, and
  // after a reload the file holds only Weekly with its old subject.
  w.Name = "Monthly";
  t.fs.FailWritesAfter(0);
  EXPECT_THROW(SaveTemplate(settings, "Weekly", w), std::exception);
  t.fs.FailWritesAfter(-1);
  const std::vector<std::string> names = TemplateNames(settings);
  EXPECT_NE(std::find(names.begin(), names.end(), "Weekly"), names.end());
  settings.TemplatesFile->Reload();
  EXPECT_EQ(TemplateNames(settings), std::vector<std::string>{"Weekly"});
  EXPECT_EQ(ReadTemplate(settings, "Weekly").Subject, "Weekly report");
}

// The manager window as plain data; the editor answers from a script of
// attempts (the values typed, OK pressed) and is cancelled after them.
struct TemplatesView : ITemplatesView {
  std::vector<std::string> names;
  int selected = -1;
  bool commands = false;
  // Consumed front to back; an empty queue means the editor is cancelled.
  std::deque<cMessageTemplate> attempts;
  std::vector<cMessageTemplate> opened;  // what the editor was filled with
  // Counts the OK presses that kept the editor open.
  int refused = 0;

  void SetEntries(const std::vector<std::string>& n) override { names = n; }
  void SelectEntry(int i) override { selected = i; }
  int SelectedEntry() const override { return selected; }
  void SetEntryCommandsEnabled(bool e) override { commands = e; }
  // Records the starting values, then offers each attempt to accept until one is taken (true) or
  // the script runs out (false).
  bool RunEditor(const cMessageTemplate& t, const TTemplateAccept& accept) override {
    opened.push_back(t);
    while (!attempts.empty()) {
      const cMessageTemplate a = attempts.front();
      attempts.pop_front();
      if (accept(a)) return true;
      ++refused;
    }
    return false;
  }
};

// view is declared before logic, so it is constructed first.
class TemplateManagerTest : public TemplateTest {
 protected:
  TemplatesView view;
  cTemplatesLogic logic{settings, dialogs, view};
  // Builds a record with only a name and a subject set.
  cMessageTemplate Named(const std::string& name, const std::string& subject = "") {
    cMessageTemplate m;
    m.Name = name;
    m.Subject = subject;
    return m;
  }
};

// Unlike signatures, templates open in file order with entry 0 selected and the commands on.
// Clearing the selection turns the commands off.
TEST_F(TemplateManagerTest, OpensInFileOrderWithTheFirstSelected) {
  WriteTemplate(settings, Named("zeta"));
  WriteTemplate(settings, Named("Alpha"));
  logic.Open();
  EXPECT_EQ(view.names, (std::vector<std::string>{"zeta", "Alpha"}));
  EXPECT_EQ(view.selected, 0);
  EXPECT_TRUE(view.commands);
  view.selected = -1;
  logic.OnSelectionChanged();
  EXPECT_FALSE(view.commands);
}

// Add opens a blank editor focused on the body. WEEKLY clashes with Weekly and is refused with a
// warning. " Daily " is then saved without its spaces, added after Weekly and selected.
TEST_F(TemplateManagerTest, AddUnderAnExistingNameKeepsTheEditorOpen) {
  WriteTemplate(settings, Weekly());
  logic.Open();
  view.attempts = {Named("WEEKLY", "typed"), Named(" Daily ", "typed")};
  logic.Add();
  ASSERT_EQ(view.opened.size(), 1u);
  EXPECT_EQ(view.opened[0].Name, "");
  EXPECT_EQ(view.opened[0].FocusedItem, kTemplateFocusBody);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].caption, "Error");
  EXPECT_EQ(dialogs.shown[0].text, kTemplateExists);
  EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::kWarning);
  EXPECT_EQ(view.refused, 1);
  EXPECT_EQ(view.names, (std::vector<std::string>{"Weekly", "Daily"}));
  EXPECT_EQ(view.selected, 1);
  EXPECT_EQ(ReadTemplate(settings, "Weekly").Subject, "Weekly report");
  EXPECT_EQ(ReadTemplate(settings, "Daily").Subject, "typed");
}

// Properties fills the editor from the file. Renaming onto Monthly is refused; the case-only
// rename is then saved in place, so there is still one section and it stays at index 1.
TEST_F(TemplateManagerTest, PropertiesEditsInPlaceAndRenamesKeepOneSection) {
  WriteTemplate(settings, Named("Monthly", "m"));
  WriteTemplate(settings, Weekly());
  logic.Open();
  view.selected = 1;
  cMessageTemplate edited = Weekly();
  edited.Name = "weekly";
  edited.Subject = "changed";
  view.attempts = {Named("Monthly", "x"), edited};
  logic.Properties();
  ASSERT_EQ(view.opened.size(), 1u);
  EXPECT_EQ(view.opened[0].To, "boss@example.org");  // filled from the file
  EXPECT_EQ(view.opened[0].FocusedItem, kTemplateFocusCC);
  EXPECT_EQ(view.refused, 1);  // onto Monthly: refused
  EXPECT_EQ(view.names, (std::vector<std::string>{"Monthly", "weekly"}));
  EXPECT_EQ(view.selected, 1);
  EXPECT_EQ(TemplateNames(settings), (std::vector<std::string>{"Monthly", "weekly"}));
  EXPECT_EQ(ReadTemplate(settings, "weekly").Subject, "changed");
  EXPECT_EQ(ReadTemplate(settings, "Monthly").Subject, "m");

  // Cancelled: nothing changes.
  view.attempts.clear();
  // With no attempts queued, the editor is cancelled and the list stays as it was.
  logic.Properties();
  EXPECT_EQ(view.names, (std::vector<std::string>{"Monthly", "weekly"}));
}

// Delete asks a Yes/No question first. No keeps both templates. Yes removes the selection and
// selects entry 0. Removing the last one leaves no selection and the commands off.
TEST_F(TemplateManagerTest, DeleteAsksAndTheLastOneLeavesTheCommandsDisabled) {
  WriteTemplate(settings, Named("A"));
  WriteTemplate(settings, Named("B"));
  logic.Open();
  view.selected = 1;
  dialogs.answers = {MsgResult::kNo};
  logic.Delete();
  EXPECT_EQ(TemplateNames(settings).size(), 2u);
  dialogs.answers = {MsgResult::kYes};
  logic.Delete();
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[1].caption, "Confirmation");
  EXPECT_EQ(dialogs.shown[1].text, "Are you certain you wish to delete this template?");
  EXPECT_EQ(dialogs.shown[1].icon, MsgIcon::kQuestion);
  EXPECT_EQ(dialogs.shown[1].buttons, MsgButtons::kYesNo);
  EXPECT_EQ(view.names, std::vector<std::string>{"A"});
  EXPECT_EQ(view.selected, 0);
  dialogs.answers = {MsgResult::kYes};
  logic.Delete();
  EXPECT_TRUE(view.names.empty());
  EXPECT_EQ(view.selected, -1);
  EXPECT_FALSE(view.commands);
  EXPECT_TRUE(TemplateNames(settings).empty());
}

// The editor window as plain data.
struct TemplateView : ITemplateView {
  // Choices offered in the signature and account lists.
  std::vector<std::string> signatures, accounts;
  // The editor's fields: Values returns them and SetTextFile writes into them.
  cMessageTemplate values;
  bool ok = false;
  int focused_description = 0;
  // asked_from records the path the file dialog started from, and answer is what the dialog
  // returns, with "" meaning cancelled.
  std::string asked_from, answer;
  void SetSignatureChoices(const std::vector<std::string>& n) override { signatures = n; }
  void SetAccountChoices(const std::vector<std::string>& n) override { accounts = n; }
  void SetValues(const cMessageTemplate& t) override { values = t; }
  cMessageTemplate Values() const override { return values; }
  void SetTextFile(const std::string& p) override { values.TextFile = p; }
  void SetOkEnabled(bool e) override { ok = e; }
  void FocusDescription() override { ++focused_description; }
  std::string AskTextFile(const std::string& current) override {
    asked_from = current;
    return answer;
  }
};

TEST_F(TemplateTest, EditorListsTheChoicesAndEnablesOkByTheDescription) {
  AddSignature("Work", "w\r\n");
  AddSignature("Home", "h\r\n");
  AddAccount("Office", "Ann", "ann@example.org");
  TemplateView view;
  std::vector<std::string> accepted;
  // The callback records each name it is offered and refuses "Taken".
  cTemplateLogic editor(settings, view, [&](const cMessageTemplate& t) {
    accepted.push_back(t.Name);
    return t.Name != "Taken";
  });
  cMessageTemplate t = Weekly();
  t.Name = "";
  // A focus value outside the known range is shown as the body.
  t.FocusedItem = 9;  // out of range: shown as the body
  editor.Open(t);
  // Signatures are listed in index order, and accounts come from the account list.
  EXPECT_EQ(view.signatures, (std::vector<std::string>{"Work", "Home"}));
  EXPECT_EQ(view.accounts, std::vector<std::string>{"Office"});
  EXPECT_EQ(view.values.Subject, "Weekly report");
  EXPECT_EQ(view.values.FocusedItem, kTemplateFocusBody);
  // OK starts disabled because the description is empty, and Shown then moves the focus to the
  // description.
  EXPECT_FALSE(view.ok);
  editor.Shown();
  EXPECT_EQ(view.focused_description, 1);
  // Accept with no description fails without calling the callback.
  EXPECT_FALSE(editor.Accept());
  EXPECT_TRUE(accepted.empty());

  view.values.Name = "Taken";
  editor.OnDescriptionChanged();
  EXPECT_TRUE(view.ok);
  // When the callback refuses, Accept returns false and puts the focus back on the description.
  EXPECT_FALSE(editor.Accept());  // refused: the focus goes back
  EXPECT_EQ(view.focused_description, 2);
  view.values.Name = "Fine";
  EXPECT_TRUE(editor.Accept());
  EXPECT_EQ(accepted, (std::vector<std::string>{"Taken", "Fine"}));
  // When a description is present, Shown leaves the focus where it is.
  editor.Shown();  // a description is there: the focus stays
  EXPECT_EQ(view.focused_description, 2);

  // "...": the chosen file goes into the field; cancelled, it stays.
  view.answer = "/home/notes.txt";
  // The dialog starts from the current text file. A chosen path goes into the field, and an empty
  // answer keeps the old one.
  editor.BrowseTextFile();
  EXPECT_EQ(view.asked_from, "/home/weekly.txt");
  EXPECT_EQ(view.values.TextFile, "/home/notes.txt");
  view.answer = "";
  editor.BrowseTextFile();
  EXPECT_EQ(view.values.TextFile, "/home/notes.txt");
}

}  // namespace
}  // namespace rp::test_compose
