// The signature store: the index, the default signature, the text files,
// and the checks that keep one section per name and the user's files safe.
#include <gtest/gtest.h>

#include "compose/unitInsertSignature.h"
#include "compose/unitSignatures.h"
#include "compose/unitSignaturesSupport.h"
#include "shell/unitOptions.h"
#include "tests/compose/ComposeFixture.h"

namespace rp::test_compose {
namespace {

// Each test starts with an empty signatures folder and index. Path and Bytes read back what the
// code under test stored, so assertions see the index entry and the exact file bytes rather than
// parsed lines.
class SignatureStoreTest : public ComposeTest {
 protected:
  // The folder is created up front because adding a signature writes its file there. The
  // full-folder and failed-write tests also count the files in it.
  SignatureStoreTest() { platform::CreateDirectories(t.fs, settings.SignaturesFolder); }
  // Returns the path recorded under the section's FileName key, or "" when the section or key is
  // absent, so a wrong lookup shows up as a failed comparison.
  std::string Path(const std::string& name) {
    return settings.SignaturesFile->ReadString(name, "FileName", "");
  }
  // Raw contents with line endings included, which lets the CRLF test compare "\r\n" byte for
  // byte.
  std::string Bytes(const std::string& path) { return platform::ReadFile(t.fs, path); }
};

// Each case rebuilds the index and the option, then checks the reported default. An empty option
// falls back to the first section. A set option wins even when no section of that name exists. An
// empty index with no option gives "".
TEST_F(SignatureStoreTest, DefaultSignatureFollowsTheOptionAndTheIndex) {
  struct Case {
    const char* what;
    std::vector<std::string> sigs;
    const char* option;
    const char* expected;
  };
  const Case cases[] = {
      {"no option: the first section", {"Work", "Home"}, "", "Work"},
      {"option set", {"Work", "Home"}, "Home", "Home"},
      {"option names a deleted signature", {"Work"}, "Gone", "Gone"},
      {"nothing at all", {}, "", ""},
  };
  for (const Case& c : cases) {
    // Clearing the index between cases stops sections from the previous case changing which one
    // comes first.
    settings.SignaturesFile->ReplaceContents("");
    for (const auto& n : c.sigs) AddSignature(n, "x\r\n");
    // Writing "" rather than skipping the write clears an option left over from the previous case.
    WriteOption(*settings.OptionsFile, opt::DefaultSig, c.option);
    EXPECT_EQ(DefaultSignatureName(settings), c.expected) << c.what;
  }
}

// Reading splits on CRLF and drops the final terminator, so "-- \r\nBob\r\n" becomes two lines. A
// section whose file does not exist and a name with no section both read as an empty list, not as
// an error.
TEST_F(SignatureStoreTest, LinesAreReadAndWrittenWithCrLfKeepingTheBytesTyped) {
  AddSignature("Crlf", "-- \r\nBob\r\n");
  settings.SignaturesFile->WriteString("Missing", "Filename", "/home/sigs/none.sig");
  EXPECT_EQ(SignatureLines(settings, t.fs, "Crlf"), (std::vector<std::string>{"-- ", "Bob"}));
  EXPECT_TRUE(SignatureLines(settings, t.fs, "Missing").empty());
  EXPECT_TRUE(SignatureLines(settings, t.fs, "NoSection").empty());

  // The rp:: prefix picks the library function over the fixture's AddSignature helper. An empty
  // return means success; any other value is the error text.
  ASSERT_EQ(rp::AddSignature(settings, t.fs, "Grüße", {"Grüße,", "Jörg"}, 7), "");
  // Non-ASCII characters come back unchanged, and every line, the last one included, ends in CRLF.
  EXPECT_EQ(Bytes(Path("Grüße")), "Grüße,\r\nJörg\r\n");
  // SetSignatureLines replaces the whole file: "Ciao" leaves nothing of the two earlier lines.
  ASSERT_EQ(SetSignatureLines(settings, t.fs, "Grüße", {"Ciao"}, 7), "");
  EXPECT_EQ(Bytes(Path("Grüße")), "Ciao\r\n");
}

// Both calls pass the same last argument, yet each signature must get its own file. Otherwise the
// two sections would share one file.
TEST_F(SignatureStoreTest, TwoNewSignaturesGetTwoFilesInTheSignaturesFolder) {
  ASSERT_EQ(rp::AddSignature(settings, t.fs, "One", {"1"}, 42), "");
  ASSERT_EQ(rp::AddSignature(settings, t.fs, "Two", {"2"}, 42), "");  // same draw
  const std::string a = Path("One"), b = Path("Two");
  EXPECT_NE(a, b);
  for (const std::string& p : {a, b}) {
    // rfind at position 0 is a prefix test: the path must begin with the signatures folder
    // followed by "Signature", and it must end in ".sig".
    EXPECT_EQ(p.rfind(settings.SignaturesFolder + "Signature", 0), 0u) << p;
    EXPECT_EQ(p.substr(p.size() - 4), ".sig");
  }
  // Names come back in the order the sections were added, not sorted.
  EXPECT_EQ(SignatureNames(settings), (std::vector<std::string>{"One", "Two"}));
}

// The name check ignores case, so "work" collides with "Work". The refusal returns
// kSignatureExists and leaves both the index and the old file's lines as they were.
TEST_F(SignatureStoreTest, AddUnderAnExistingNameIsRefusedAndChangesNothing) {
  AddSignature("Work", "old\r\n");
  EXPECT_EQ(rp::AddSignature(settings, t.fs, "work", {"new"}, 1), kSignatureExists);
  EXPECT_EQ(SignatureNames(settings), std::vector<std::string>{"Work"});
  EXPECT_EQ(SignatureLines(settings, t.fs, "Work"), std::vector<std::string>{"old"});
}

TEST_F(SignatureStoreTest, NamesASectionCannotHoldAreRefused) {
  AddSignature("Old", "x\r\n");
  // Each bad name is refused three ways: CheckSignatureName returns "" and fills error,
  // AddSignature returns a non-empty error, and renaming an existing section to it fails. The list
  // covers empty, blank, bracketed and multi-line names.
  for (const char* bad : {"", "   ", "a]b", "a[b", "two\nlines", "cr\rname"}) {
    std::string error;
    EXPECT_EQ(CheckSignatureName(bad, error), "") << bad;
    EXPECT_FALSE(error.empty()) << bad;
    EXPECT_FALSE(rp::AddSignature(settings, t.fs, bad, {"x"}, 1).empty()) << bad;
    EXPECT_FALSE(RenameSignature(settings, "Old", bad).empty()) << bad;
  }
  EXPECT_EQ(SignatureNames(settings), std::vector<std::string>{"Old"});
  // Leading and trailing spaces are dropped, so "  Work  " is stored and listed as "Work".
  ASSERT_EQ(rp::AddSignature(settings, t.fs, "  Work  ", {"w"}, 1), "");
  EXPECT_EQ(SignatureNames(settings), (std::vector<std::string>{"Old", "Work"}));
}

// Every case adds Work2 before Work, so with no option Work2 is the default by position. The table
// checks the resulting names and the default afterwards. For accepted renames of Work, it also
// checks the file path.
TEST_F(SignatureStoreTest, RenameKeepsTheDefaultAndRefusesAnotherSignaturesName) {
  struct Case {
    const char* what;
    const char* option;  // "DefaultSig" before
    const char* from;
    const char* to;
    const char* error;
    std::vector<std::string> names;
    const char* default_after;
  };
  // Row two shows that a renamed section keeps its position, so it stays first and stays the
  // default. Row four is refused because "WORK" matches Work ignoring case. Row five is allowed
  // because a case-only change to a section's own name is no clash, and DefaultSig follows it.
  const Case cases[] = {
      {"default by option", "Work", "Work", "Office", "", {"Work2", "Office"}, "Office"},
      {"default as first section", "", "Work2", "First", "", {"First", "Work"}, "First"},
      {"not the default", "Work", "Work2", "Other", "", {"Other", "Work"}, "Work"},
      {"onto another name", "Work", "Work2", "WORK", kSignatureExists, {"Work2", "Work"}, "Work"},
      {"case alone", "Work", "Work", "WORK", "", {"Work2", "WORK"}, "WORK"},
  };
  for (const Case& c : cases) {
    settings.SignaturesFile->ReplaceContents("");
    AddSignature("Work2", "2\r\n");
    AddSignature("Work", "1\r\n");
    const std::string work_file = Path("Work");
    WriteOption(*settings.OptionsFile, opt::DefaultSig, c.option);
    // A refused rename returns kSignatureExists and leaves both the names and the default as they
    // were.
    EXPECT_EQ(RenameSignature(settings, c.from, c.to), c.error) << c.what;
    EXPECT_EQ(SignatureNames(settings), c.names) << c.what;
    EXPECT_EQ(DefaultSignatureName(settings), c.default_after) << c.what;
    // Only the section is renamed: its FileName key still points at the file Work had before.
    if (std::string(c.from) == "Work" && std::string(c.error).empty()) {
      EXPECT_EQ(Path(c.to), work_file) << c.what;
    }
  }
}

// Two sections point outside the folder, one directly and one through "..". Only the file that is
// really inside the signatures folder may be removed, yet all three sections leave the index.
TEST_F(SignatureStoreTest, DeleteRemovesOnlyFilesInTheSignaturesFolder) {
  AddSignature("Mine", "m\r\n");
  const std::string mine = Path("Mine");
  t.fs.PutFile("/home/notes.txt", "keep me\r\n");
  settings.SignaturesFile->WriteString("Elsewhere", "Filename", "/home/notes.txt");
  t.fs.PutFile("/home/keep.sig", "keep\r\n");
  settings.SignaturesFile->WriteString("Sneaky", "Filename", "/home/sigs/../keep.sig");
  // Making Mine the default shows that deletion leaves DefaultSig alone: it still names "Mine"
  // afterwards.
  WriteOption(*settings.OptionsFile, opt::DefaultSig, "Mine");

  EXPECT_EQ(DeleteSignature(settings, t.fs, "Mine"), "");
  EXPECT_EQ(DeleteSignature(settings, t.fs, "Elsewhere"), "");
  EXPECT_EQ(DeleteSignature(settings, t.fs, "Sneaky"), "");
  EXPECT_FALSE(t.fs.Exists(mine));
  EXPECT_TRUE(t.fs.Exists("/home/notes.txt"));
  EXPECT_TRUE(t.fs.Exists("/home/keep.sig"));
  EXPECT_TRUE(SignatureNames(settings).empty());
  EXPECT_EQ(ReadOption(*settings.OptionsFile, opt::DefaultSig), "Mine");
  // Deleting a name that is no longer in the index returns an error text.
  EXPECT_FALSE(DeleteSignature(settings, t.fs, "Mine").empty());
}

TEST_F(SignatureStoreTest, AFailedWriteIsReportedAndLosesNothing) {
  AddSignature("Work", "old\r\n");
  // From here each write fails until FailWritesAfter(-1). Both calls must return an error string
  // rather than throw.
  t.fs.FailWritesAfter(0);
  EXPECT_FALSE(SetSignatureLines(settings, t.fs, "Work", {"new"}, 1).empty());
  EXPECT_FALSE(rp::AddSignature(settings, t.fs, "Home", {"home"}, 1).empty());
  t.fs.FailWritesAfter(-1);
  // The old lines survive, Home never reaches the index, and the folder still holds only Work's
  // file, so a failed add leaves no stray file behind.
  EXPECT_EQ(SignatureLines(settings, t.fs, "Work"), std::vector<std::string>{"old"});
  EXPECT_EQ(SignatureNames(settings), std::vector<std::string>{"Work"});
  EXPECT_EQ(t.fs.ListDirectory(settings.SignaturesFolder).size(), 1u);
}

// Occupies Signature0.sig through Signature9999.sig. The add must stop with an error saying every
// name is taken, and the index must stay empty.
TEST_F(SignatureStoreTest, AFullSignaturesFolderGivesAnErrorNotAnEndlessSearch) {
  for (int i = 0; i < 10000; ++i)
    t.fs.PutFile(settings.SignaturesFolder + "Signature" + std::to_string(i) + ".sig", "");
  const std::string error = rp::AddSignature(settings, t.fs, "One", {"1"}, 3);
  EXPECT_NE(error.find("every signature file name is taken"), std::string::npos) << error;
  EXPECT_TRUE(SignatureNames(settings).empty());
}

// The manager window as plain data; the editor answers from a script of
// attempts (name and lines typed, OK pressed) and is cancelled after them.
struct SignaturesView : ISignaturesView {
  // Entry names as last passed to SetEntries.
  std::vector<std::string> names;
  // The name the list marks as the default.
  std::string default_name;
  // -1 means nothing is selected.
  int selected = -1;
  bool commands = false;
  struct Attempt {
    std::string name;
    std::vector<std::string> lines;
  };
  // Consumed front to back; once the queue is empty, the editor behaves as if the user cancelled.
  std::deque<Attempt> attempts;
  std::vector<std::pair<std::string, std::vector<std::string>>> opened;  // editor filled with
  int refused = 0;  // OK presses that kept the editor open

  void SetEntries(const std::vector<std::string>& n, const std::string& d) override {
    names = n;
    default_name = d;
  }
  void SelectEntry(int i) override { selected = i; }
  int SelectedEntry() const override { return selected; }
  void SetEntryCommandsEnabled(bool e) override { commands = e; }
  // Records what the editor opened with, then offers each scripted attempt to accept. It returns
  // true on the first accepted attempt and false, a cancel, once the script runs out. The first
  // flag is ignored.
  bool RunEditor(bool, const std::string& name, const std::vector<std::string>& lines,
                 const TSignatureAccept& accept) override {
    opened.emplace_back(name, lines);
    while (!attempts.empty()) {
      const Attempt a = attempts.front();
      attempts.pop_front();
      if (accept(a.name, a.lines)) return true;
      ++refused;
    }
    return false;
  }
};

// view is declared before logic, so it is constructed first and logic's reference points at a live
// object.
class SignatureManagerTest : public SignatureStoreTest {
 protected:
  SignaturesView view;
  cSignaturesLogic logic{settings, dialogs, view, t.env};
};

// Sections are added as zeta, Alpha, beta, and the list shows them sorted ignoring case. The
// default mark stays on zeta, the first in the file. Commands stay off until a selection change is
// reported.
TEST_F(SignatureManagerTest, ListIsSortedWithTheDefaultMarkedAndNothingSelected) {
  AddSignature("zeta", "z\r\n");
  AddSignature("Alpha", "a\r\n");
  AddSignature("beta", "b\r\n");
  logic.Open();
  EXPECT_EQ(view.names, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
  EXPECT_EQ(view.default_name, "zeta");  // first section, no "DefaultSig"
  EXPECT_FALSE(view.commands);
  view.selected = 1;
  logic.OnSelectionChanged();
  EXPECT_TRUE(view.commands);
  // SetAsDefault writes the selected name into DefaultSig and marks it in the list again.
  logic.SetAsDefault();
  EXPECT_EQ(ReadOption(*settings.OptionsFile, opt::DefaultSig), "beta");
  EXPECT_EQ(view.default_name, "beta");
}

// The first attempt clashes with Work ignoring case, so a warning dialog shows kSignatureExists
// and the editor stays open. The second attempt, with the same typed lines, is saved and selected.
TEST_F(SignatureManagerTest, AddUnderAnExistingNameKeepsTheEditorOpenWithItsText) {
  AddSignature("Work", "old\r\n");
  logic.Open();
  view.attempts = {{"work", {"typed"}}, {"Home", {"typed"}}};
  logic.Add();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].caption, "Error");
  EXPECT_EQ(dialogs.shown[0].text, kSignatureExists);
  EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::kWarning);
  EXPECT_EQ(view.refused, 1);
  EXPECT_EQ(view.names, (std::vector<std::string>{"Work", "Home"}));
  EXPECT_EQ(view.selected, 1);
  EXPECT_EQ(SignatureLines(settings, t.fs, "Work"), std::vector<std::string>{"old"});
  EXPECT_EQ(SignatureLines(settings, t.fs, "Home"), std::vector<std::string>{"typed"});
}

// Properties opens the editor on the selected signature's name and lines. Renaming onto Home is
// refused. Office is then accepted, which renames the signature and rewrites its lines, and
// DefaultSig follows the new name.
TEST_F(SignatureManagerTest, RenamingTheDefaultInPropertiesKeepsItTheDefault) {
  AddSignature("Work", "old\r\n");
  AddSignature("Home", "h\r\n");
  WriteOption(*settings.OptionsFile, opt::DefaultSig, "Work");
  logic.Open();
  view.selected = 1;  // Work
  view.attempts = {{"Home", {"x"}}, {"Office", {"new", "lines"}}};
  logic.Properties();
  ASSERT_EQ(view.opened.size(), 1u);
  EXPECT_EQ(view.opened[0].first, "Work");
  EXPECT_EQ(view.opened[0].second, std::vector<std::string>{"old"});
  // On failure the message also prints the last dialog's text.
  EXPECT_EQ(view.refused, 1) << dialogs.shown.back().text;  // onto Home: refused
  EXPECT_EQ(view.names, (std::vector<std::string>{"Home", "Office"}));
  EXPECT_EQ(view.default_name, "Office");
  EXPECT_EQ(ReadOption(*settings.OptionsFile, opt::DefaultSig), "Office");
  EXPECT_EQ(SignatureLines(settings, t.fs, "Office"), (std::vector<std::string>{"new", "lines"}));
  EXPECT_EQ(SignatureLines(settings, t.fs, "Home"), std::vector<std::string>{"h"});
}

// A No answer deletes nothing. Yes deletes the selection and selects entry 0. Deleting the last
// entry leaves nothing selected and the commands off.
TEST_F(SignatureManagerTest, DeleteAsksAndSelectsTheFirstEntry) {
  AddSignature("A", "a\r\n");
  AddSignature("B", "b\r\n");
  logic.Open();
  view.selected = 1;
  dialogs.answers = {MsgResult::kNo};
  logic.Delete();
  EXPECT_EQ(view.names.size(), 2u);
  dialogs.answers = {MsgResult::kYes};
  logic.Delete();
  // One confirmation is shown for each Delete call that asked the question, the answered-No one
  // included.
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[1].caption, "Confirmation");
  EXPECT_EQ(dialogs.shown[1].text, "Are you certain you wish to delete this signature?");
  EXPECT_EQ(dialogs.shown[1].buttons, MsgButtons::kYesNo);
  EXPECT_EQ(view.names, std::vector<std::string>{"A"});
  EXPECT_EQ(view.selected, 0);
  EXPECT_TRUE(view.commands);
  EXPECT_EQ(SignatureNames(settings), std::vector<std::string>{"A"});
  dialogs.answers = {MsgResult::kYes};
  logic.Delete();
  EXPECT_EQ(view.selected, -1);
  EXPECT_FALSE(view.commands);
}

// The picker window as plain data.
struct PickerView : IInsertSignatureView {
  // preview holds the lines of the selected signature.
  std::vector<std::string> names, preview;
  int selected = -1;
  // Starts true so the tests can see Open disable it.
  bool ok = true;
  void SetEntries(const std::vector<std::string>& n) override { names = n; }
  void SelectEntry(int i) override { selected = i; }
  int SelectedEntry() const override { return selected; }
  void SetPreview(const std::vector<std::string>& lines) override { preview = lines; }
  void SetOkEnabled(bool e) override { ok = e; }
};

// Gone has a section but no file: it is still listed and can be chosen, with an empty preview.
TEST_F(SignatureStoreTest, PickerListsInFileOrderAndPreviewsTheSelection) {
  AddSignature("zeta", "-- \r\nZed\r\n");
  AddSignature("Alpha", "A\r\n");
  settings.SignaturesFile->WriteString("Gone", "Filename", settings.SignaturesFolder + "gone.sig");
  PickerView view;
  cInsertSignatureLogic picker(settings, t.fs, view);
  // Open lists entries in file order, selects entry 0 and previews it.
  picker.Open();
  // File order, not sorted; the first entry selected and previewed.
  EXPECT_EQ(view.names, (std::vector<std::string>{"zeta", "Alpha", "Gone"}));
  EXPECT_EQ(view.selected, 0);
  EXPECT_EQ(view.preview, (std::vector<std::string>{"-- ", "Zed"}));
  EXPECT_TRUE(view.ok);
  EXPECT_EQ(picker.Chosen(), "zeta");

  view.selected = 2;  // its file has gone: an empty preview, still choosable
  picker.OnSelectionChanged();
  EXPECT_TRUE(view.preview.empty());
  EXPECT_TRUE(view.ok);
  EXPECT_EQ(picker.Chosen(), "Gone");

  // With no selection, OK is disabled and Chosen returns "".
  view.selected = -1;
  picker.OnSelectionChanged();
  EXPECT_FALSE(view.ok);
  EXPECT_EQ(picker.Chosen(), "");

  // With an empty index, Open selects nothing and leaves OK disabled.
  settings.SignaturesFile->ReplaceContents("");
  PickerView empty;
  cInsertSignatureLogic none(settings, t.fs, empty);
  none.Open();
  EXPECT_TRUE(empty.names.empty());
  EXPECT_EQ(empty.selected, -1);
  EXPECT_FALSE(empty.ok);
}

// The picker preselects the only signature. AppendSignature adds two empty lines and then its
// lines below the body, and marks the message modified.
TEST_F(SignatureStoreTest, PickedSignatureIsAppendedAfterTwoEmptyLines) {
  AddSignature("Work", "Ann\r\nWork\r\nPhone\r\n");
  View v;
  auto composer = NewComposer(v);
  v.body = {"Hello"};
  PickerView view;
  cInsertSignatureLogic picker(settings, t.fs, view);
  picker.Open();
  composer->AppendSignature(picker.Chosen());
  EXPECT_EQ(v.body, (std::vector<std::string>{"Hello", "", "", "Ann", "Work", "Phone"}));
  EXPECT_TRUE(composer->IsModified());
}

}  // namespace
}  // namespace rp::test_compose
