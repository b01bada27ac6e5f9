// The rule managers, the rule dialogs and the mailbox picker, driven through
// their logic with scripted windows.
#include <gtest/gtest.h>

#include <functional>

#include "RulesFixture.h"
#include "rules/unitRuleDialog.h"
#include "rules/unitSelectFolder.h"
#include "rules/unitTRulesWindow.h"

namespace rp {
namespace {

// The picker answers whatever node the test set, or cancels with nullptr.
class ScriptedPicker : public IFolderPicker {
 public:
  // Each call records its caption and start node so tests can check where the picker opened.
  const cMailNode* PickFolder(const std::string& caption, const cMailNode* start) override {
    captions.push_back(caption);
    starts.push_back(start);
    return answer;
  }
  const cMailNode* answer = nullptr;
  std::vector<std::string> captions;
  std::vector<const cMailNode*> starts;
};

// An empty sound answers as a cancel. The changes counter counts RuleChanged notifications from
// the dialog.
class ScriptedDialogView : public IRuleDialogView {
 public:
  void RuleChanged() override { ++changes; }
  bool AskSoundFile(std::string& path) override {
    if (sound.empty()) return false;
    path = sound;
    return true;
  }
  int changes = 0;
  std::string sound;
};

// The manager's window: the rule dialog runs a script on the dialog's state
// and answers its result.
class ScriptedRulesView : public IRulesWindowView {
 public:
  void RowsChanged() override { ++redraws; }
  // shown starts at -2 so that a call with -1, meaning nothing selected, can be told apart from no
  // call.
  void ShowSelection(int row) override { shown = row; }
  void FocusList() override { ++focused; }
  // Without a script, the dialog answers as Cancel.
  bool RunRuleDialog(cRuleDialog& dialog) override {
    ++dialogs_run;
    return script ? script(dialog) : false;
  }
  bool AskMessageFile(std::string& path) override {
    ++files_asked;
    if (file.empty()) return false;
    path = file;
    return true;
  }
  void ShowTestResult(const std::vector<std::string>& lines) override { result = lines; }

  std::function<bool(cRuleDialog&)> script;
  std::string file;
  int redraws = 0, shown = -2, focused = 0, dialogs_run = 0, files_asked = 0;
  std::vector<std::string> result;
};

class ScriptedTestSource : public IRuleTestSource {
 public:
  bool SelectedMessage(cDA3Message& msg) override {
    if (!selected) return false;
    msg = *selected;
    return true;
  }
  // Only "/tmp/sale.eml" can be read, giving subject "Sale on now". Any other path fills error
  // with "cannot read " plus the path and returns false.
  bool MessageFromFile(const std::string& path, cDA3Message& msg, std::string& error) override {
    if (path != "/tmp/sale.eml") {
      error = "cannot read " + path;
      return false;
    }
    ResetMessage(msg, platform::Now(platform::SystemClock()));
    msg.Subject = "Sale on now";
    return true;
  }
  std::optional<cDA3Message> selected;
};

// Unlike the dry-run message, Sender is set here, so the Sender field has a suggestion to offer.
cDA3Message Message() {
  cDA3Message m;
  ResetMessage(m, platform::Now(platform::SystemClock()));
  m.From = "Ann <ann@example.org>";
  m.Subject = "Quarterly invoice";
  m.SendTo = "bob@example.org";
  m.Sender = "list@example.org";
  m.CC = "carol@example.org";
  m.Account = "Work";
  m.Body = {"Hello"};
  return m;
}

class RuleEditorsTest : public test::RulesFixture {
 protected:
  // The mailbox is written before BuildMailTree so that the tree holds a second mailbox named Work
  // at the same depth as the one under Jobs.FLD.
  RuleEditorsTest() {
    platform::CreateDirectories(fs, "/mail/Private.FLD");
    fs.PutFile("/mail/Private.FLD/Work.rvm", "");
    tree.BuildMailTree();
  }

  cMailNode* Node(const std::string& path) { return tree.FindNodeByPath(path); }
  std::string InFile() { return platform::ReadFile(fs, "/home/DA3_IncomingRules.ini"); }

  // Criteria are added in order as Contains rules with the Ignore action and the default field,
  // which the rows show as SUBJECT.
  void AddRules(const std::vector<std::string>& criteria) {
    for (const std::string& c : criteria) {
      cIncomingRule r;
      r.Criteria = c;
      r.CriteriaType = kCmpContains;
      r.ActionType = kInActionIgnore;
      incoming.AddIncomingRule(r);
    }
  }
  std::vector<std::string> Criteria() const {
    std::vector<std::string> out;
    for (const auto& r : incoming.Rules()) out.push_back(r.Criteria);
    return out;
  }

  // Declaration order is construction order: the tree comes before tree_folders, the files before
  // the rules, and the fakes before the windows that hold them.
  cMailTree tree{fs, "/mail/", "/home/work"};
  cTreeRuleFolders tree_folders{tree};
  platform::IniFile in_file{fs, "/home/DA3_IncomingRules.ini"};
  platform::IniFile out_file{fs, "/home/DA3_OutgoingRules.ini"};
  platform::IniFile options{fs, "/home/DA3_Options.ini"};
  cIncomingRules incoming{in_file, tree_folders, dialogs, sounds};
  cOutgoingRules outgoing{out_file, tree_folders, dialogs, sounds};
  ScriptedPicker picker;
  ScriptedDialogView dialog_view;
  ScriptedRulesView view;
  ScriptedTestSource source;
  // Both windows share one view, one options file and one picker, so state recorded by one window
  // is visible when testing the other.
  cIncomingRulesWindow in_window{incoming, tree_folders, view,   options,
                                 tree,     picker,       source, dialogs};
  cOutgoingRulesWindow out_window{outgoing, tree_folders, view,   options,
                                  tree,     picker,       source, dialogs};
};

// ---- Rule dialogs ---------------------------------------------------------------

TEST_F(RuleEditorsTest, NewRuleDefaultsOfEachKind) {
  struct Case {
    TRuleKind kind;
    int action;
    const char* path;
    const char* shown;
    const char* caption;
  } cases[] = {
      {TRuleKind::kIncoming, kInActionDownload, "/mail/Inbox.rvm", "Inbox",
       "Incoming rule properties"},
      {TRuleKind::kOutgoing, kOutActionMove, "/mail/Sent Items.rvm", "Sent Items",
       "Outgoing rule properties"},
  };
  // A new dialog starts on Subject, Contains and an empty, unedited criteria. Incoming then
  // defaults to Download into Inbox, and outgoing to Move into Sent Items.
  for (const Case& c : cases) {
    cRuleDialog d(c.kind, tree, picker);
    EXPECT_EQ(d.Caption(), c.caption);
    EXPECT_EQ(d.Field(), kFieldSubject);
    EXPECT_EQ(d.Type(), kCmpContains);
    EXPECT_EQ(d.Criteria(), "");
    EXPECT_FALSE(d.CriteriaEdited());
    EXPECT_EQ(d.Action(), c.action);
    EXPECT_EQ(d.DestinationPath(), c.path);
    EXPECT_EQ(d.DestinationCaption(), c.shown);
  }
  cRuleDialog in(TRuleKind::kIncoming, tree, picker);
  cRuleDialog out(TRuleKind::kOutgoing, tree, picker);
  // Only the account caption differs by kind, at index 5.
  EXPECT_EQ(in.FieldCaptions()[5], "Account with which it was received");
  EXPECT_EQ(out.FieldCaptions()[5], "Account with which it was sent");
  EXPECT_EQ(in.FieldCaptions()[3], "\"Sender\" field");
  EXPECT_EQ(cRuleDialog::TypeCaptions(),
            (std::vector<std::string>{"Is", "Is not", "Contains", "Doesn't contain"}));
  // Incoming offers five actions with Play Sound last. Outgoing offers three, in the order Copy,
  // Move, Play Sound.
  ASSERT_EQ(in.ActionChoices().size(), 5u);
  EXPECT_EQ(in.ActionChoices()[4].Action, kInActionPlaySound);
  ASSERT_EQ(out.ActionChoices().size(), 3u);
  EXPECT_EQ(out.ActionChoices()[0].Action, kOutActionCopy);
  EXPECT_EQ(out.ActionChoices()[1].Action, kOutActionMove);
  EXPECT_EQ(out.ActionChoices()[2].Action, kOutActionPlaySound);
}

TEST_F(RuleEditorsTest, ExistingRuleShowsItsValuesAndAPathOutsideTheTreeAsInvalid) {
  struct Case {
    const char* path;
    const char* shown;
  } cases[] = {
      {"/mail/Jobs.FLD/Work.rvm", "Work"},
      {"/mail/Gone.rvm", "Gone.rvm <-- invalid file!"},
  };
  for (const Case& c : cases) {
    cIncomingRule r;
    r.Criteria = "x";
    r.CriteriaType = kCmpIsNot;
    r.CriteriaField = kFieldCC;
    r.ActionType = kInActionKeepOnServer;
    r.DownloadDestination = c.path;
    r.SoundFile = "/s/a.wav";
    cRuleDialog d(TRuleKind::kIncoming, tree, picker);
    // LoadIncoming marks the criteria as edited, so the later SuggestFrom cannot overwrite it.
    d.LoadIncoming(r);
    d.SuggestFrom(Message());
    d.Shown();
    EXPECT_EQ(d.DestinationCaption(), c.shown);
    EXPECT_TRUE(d.CriteriaEdited());
    EXPECT_EQ(d.Criteria(), "x");  // counts as edited: no suggestion replaces it
    // A path shown as invalid is still returned unchanged, and so is every other loaded value.
    const cIncomingRule back = d.TakeIncoming();
    EXPECT_EQ(back.DownloadDestination, c.path);
    EXPECT_EQ(back.Criteria, "x");
    EXPECT_EQ(back.CriteriaType, kCmpIsNot);
    EXPECT_EQ(back.CriteriaField, kFieldCC);
    EXPECT_EQ(back.ActionType, kInActionKeepOnServer);
    EXPECT_EQ(back.SoundFile, "/s/a.wav");
  }
}

TEST_F(RuleEditorsTest, SuggestionsReplaceTheCriteriaUntilTheUserEditsIt) {
  cRuleDialog d(TRuleKind::kIncoming, tree, picker);
  d.SetView(&dialog_view);
  // Until EditCriteria is called, each PickField replaces the criteria with that field's text from
  // the suggested message. Body suggests nothing.
  d.SuggestFrom(Message());
  d.PickField(kFieldAuthor);
  EXPECT_EQ(d.Criteria(), "Ann <ann@example.org>");
  d.Shown();
  EXPECT_EQ(d.Criteria(), "Ann <ann@example.org>");
  struct Step {
    int field;
    const char* criteria;
  } steps[] = {{kFieldSubject, "Quarterly invoice"},
               {kFieldRecipient, "bob@example.org"},
               {kFieldSender, "list@example.org"},
               {kFieldCC, "carol@example.org"},
               {kFieldAccount, "Work"},
               {kFieldBody, ""}};
  for (const Step& s : steps) {
    d.PickField(s.field);
    EXPECT_EQ(d.Criteria(), s.criteria) << s.field;
    EXPECT_FALSE(d.CriteriaEdited());
  }
  // Once typed, the criteria survives a field change and Shown.
  d.EditCriteria("typed");
  d.PickField(kFieldSubject);
  d.Shown();
  EXPECT_EQ(d.Criteria(), "typed");
  EXPECT_EQ(d.Field(), kFieldSubject);
  EXPECT_GT(dialog_view.changes, 0);
}

TEST_F(RuleEditorsTest, SoundFileChoosesPlayASoundAndTheRowNamesTheFile) {
  struct Case {
    TRuleKind kind;
    int action;
  } cases[] = {{TRuleKind::kIncoming, kInActionPlaySound},
               {TRuleKind::kOutgoing, kOutActionPlaySound}};
  for (const Case& c : cases) {
    cRuleDialog d(c.kind, tree, picker);
    d.SetView(&dialog_view);
    dialog_view.sound = "";
    // A cancelled pick leaves the action as it was. An accepted pick switches to this kind's Play
    // Sound action and stores the path.
    EXPECT_FALSE(d.PickSound());  // cancelled: nothing changes
    EXPECT_NE(d.Action(), c.action);
    dialog_view.sound = "/sounds/ding.wav";
    EXPECT_TRUE(d.PickSound());
    EXPECT_EQ(d.Action(), c.action);
    EXPECT_EQ(d.SoundFile(), "/sounds/ding.wav");
  }
  view.script = [&](cRuleDialog& d) {
    d.SetView(&dialog_view);
    d.EditCriteria("beep");
    return d.PickSound();
  };
  // New runs the script, and the row describes the sound by its file name only.
  out_window.Open();
  out_window.New();
  ASSERT_EQ(out_window.Rows().size(), 1u);
  EXPECT_EQ(out_window.Rows()[0], "If the SUBJECT contains beep then Play a sound: ding.wav");
  EXPECT_EQ(outgoing.Rules()[0].ActionType, kOutActionPlaySound);
  // Stored through the "SoundFile" key, so it survives a restart.
  cOutgoingRules again(out_file, tree_folders, dialogs);
  again.LoadOutgoingRules();
  EXPECT_EQ(again.Rules()[0].SoundFile, "/sounds/ding.wav");
}

TEST_F(RuleEditorsTest, OkTakesEveryValueAndCancelChangesNothing) {
  // Cancel is tried on both Properties and New, and the file must stay byte-for-byte the same.
  AddRules({"a"});
  in_window.Open();
  const std::string before = InFile();
  view.script = [&](cRuleDialog& d) {
    d.PickField(kFieldBody);
    d.PickType(kCmpIs);
    d.EditCriteria("changed");
    d.PickAction(kInActionDelete);
    picker.answer = Node("/mail/Junk.rvm");
    d.PickDestination();
    return false;  // Cancel
  };
  in_window.Properties();
  in_window.New();
  EXPECT_EQ(InFile(), before);
  EXPECT_EQ(Criteria(), std::vector<std::string>{"a"});

  view.script = [&](cRuleDialog& d) {
    d.PickField(kFieldBody);
    d.PickType(kCmpIs);
    d.EditCriteria("changed");
    d.PickAction(kInActionKeepOnServer);
    picker.answer = Node("/mail/Junk.rvm");
    EXPECT_TRUE(d.PickDestination());
    // PickAction accepts only values among this kind's action choices, so Keep on Server remains.
    d.PickAction(99);  // not a choice: ignored
    return true;
  };
  in_window.Properties();
  ASSERT_EQ(incoming.Rules().size(), 1u);
  const cIncomingRule& r = incoming.Rules()[0];
  EXPECT_EQ(r.CriteriaField, kFieldBody);
  EXPECT_EQ(r.CriteriaType, kCmpIs);
  EXPECT_EQ(r.Criteria, "changed");
  EXPECT_EQ(r.ActionType, kInActionKeepOnServer);
  EXPECT_EQ(r.DownloadDestination, "/mail/Junk.rvm");
  EXPECT_EQ(in_window.Rows()[0],
            "If the BODY is changed then Download but do not delete from server");
  // The destination picker opens with the caption "Rule destination folder".
  EXPECT_EQ(picker.captions.back(), "Rule destination folder");
  EXPECT_NE(InFile(), before);
}

TEST_F(RuleEditorsTest, ALineBreakPastedIntoTheCriteriaReadsBackAsOneLine) {
  view.script = [&](cRuleDialog& d) {
    // Holds a CR LF pair and a lone LF, as a paste could.
    d.EditCriteria("first\r\nsecond\nthird");
    return true;
  };
  in_window.Open();
  in_window.New();
  cIncomingRules again(in_file, tree_folders, dialogs);
  again.LoadIncomingRules();
  ASSERT_EQ(again.Rules().size(), 1u);
  // Each CR and each LF becomes one space, so CR LF yields two spaces. The rule is written as a
  // single section.
  EXPECT_EQ(again.Rules()[0].Criteria, "first  second third");
  EXPECT_EQ(in_file.ReadSections(), std::vector<std::string>{"Rule #1"});
}

// ---- Managers -------------------------------------------------------------------

TEST_F(RuleEditorsTest, ManagerOpensOnTheFirstRowAndEnablesRowButtonsOnlyWithASelection) {
  // With no rules, no row is selected, and the row commands do nothing: no dialog runs.
  in_window.Open();
  EXPECT_TRUE(in_window.Rows().empty());
  EXPECT_EQ(view.shown, -1);
  EXPECT_FALSE(in_window.RowButtonsEnabled());
  in_window.Properties();
  in_window.Delete();
  in_window.Up();
  in_window.Down();
  EXPECT_EQ(view.dialogs_run, 0);

  AddRules({"a", "b"});
  in_window.Open();
  EXPECT_EQ(in_window.Rows().size(), 2u);
  EXPECT_EQ(view.shown, 0);
  EXPECT_TRUE(in_window.RowButtonsEnabled());
  // A selection of -1, or one past the last row, disables the row buttons again.
  in_window.Select(-1);
  EXPECT_FALSE(in_window.RowButtonsEnabled());
  in_window.Select(5);
  EXPECT_FALSE(in_window.RowButtonsEnabled());
  EXPECT_EQ(in_window.Caption(), "Incoming rules management");
  EXPECT_EQ(out_window.Caption(), "Outgoing rules management window");
  EXPECT_EQ(out_window.Title(), "Outgoing rules");
}

// Up on the first row and Down on the last change nothing: there is no save, no redraw and no
// focus.
TEST_F(RuleEditorsTest, UpAndDownSwapAndSaveAtOnceButNotPastTheEnds) {
  AddRules({"a", "b", "c"});
  in_window.Open();
  const std::string before = InFile();
  const int redraws = view.redraws;
  in_window.Select(0);
  in_window.Up();
  in_window.Select(2);
  in_window.Down();
  EXPECT_EQ(InFile(), before);
  EXPECT_EQ(view.redraws, redraws);
  EXPECT_EQ(view.focused, 0);

  in_window.Select(2);
  // Up swaps the rule with the one above, saves at once, and keeps the moved row selected, shown
  // and focused.
  in_window.Up();
  EXPECT_EQ(Criteria(), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(in_window.Selected(), 1);
  EXPECT_EQ(view.shown, 1);
  EXPECT_EQ(view.focused, 1);
  in_window.Select(0);
  // The order goes from a,c,b to c,a,b, and the selection follows "c" to row 1.
  in_window.Down();
  EXPECT_EQ(in_window.Selected(), 1);
  // The file follows every move.
  cIncomingRules again(in_file, tree_folders, dialogs);
  again.LoadIncomingRules();
  ASSERT_EQ(again.Rules().size(), 3u);
  EXPECT_EQ(again.Rules()[0].Criteria, "c");
  EXPECT_EQ(again.Rules()[1].Criteria, "a");
  EXPECT_EQ(again.Rules()[2].Criteria, "b");
  EXPECT_EQ(in_window.Rows()[0], "If the SUBJECT contains c then Ignore message");
}

TEST_F(RuleEditorsTest, DeletingTheSecondOfFourShowsTheFourthInItsPlace) {
  AddRules({"a", "b", "c", "d"});
  in_window.Open();
  in_window.Select(1);
  // The last rule is moved into the deleted slot, so a,b,c,d becomes a,d,c, and the selection
  // stays on row 1.
  in_window.Delete();
  EXPECT_EQ(Criteria(), (std::vector<std::string>{"a", "d", "c"}));
  EXPECT_EQ(in_window.Rows()[1], "If the SUBJECT contains d then Ignore message");
  EXPECT_EQ(in_window.Selected(), 1);
  in_window.Select(2);
  in_window.Delete();
  // Deleting the last row selects the new last row. Emptying the list gives -1 and removes every
  // section from the file.
  EXPECT_EQ(in_window.Selected(), 1);
  in_window.Delete();
  in_window.Delete();
  EXPECT_TRUE(in_window.Rows().empty());
  EXPECT_EQ(in_window.Selected(), -1);
  EXPECT_TRUE(in_file.ReadSections().empty());
}

// Of two mailboxes named Work at the same depth, the one picked is the one
// the rule files into.
TEST_F(RuleEditorsTest, TheSecondOfTwoSameNamedMailboxesCanBeTheDestination) {
  cMailNode* first = Node("/mail/Jobs.FLD/Work.rvm");
  cMailNode* second = Node("/mail/Private.FLD/Work.rvm");
  ASSERT_TRUE(first && second);
  struct Case {
    TRuleKind kind;
    cMailNode* picked;
    const char* path;
  } cases[] = {{TRuleKind::kIncoming, second, "/mail/Private.FLD/Work.rvm"},
               {TRuleKind::kIncoming, first, "/mail/Jobs.FLD/Work.rvm"},
               {TRuleKind::kOutgoing, second, "/mail/Private.FLD/Work.rvm"}};
  for (const Case& c : cases) {
    cRuleDialog d(c.kind, tree, picker);
    picker.answer = c.picked;
    ASSERT_TRUE(d.PickDestination());
    // A new dialog opens the picker on Inbox for incoming rules and on Sent Items for outgoing
    // ones.
    EXPECT_EQ(picker.starts.back(),
              c.kind == TRuleKind::kIncoming ? tree.InboxNode() : tree.SentItemsNode());
    picker.answer = nullptr;
    EXPECT_FALSE(d.PickDestination());
    // A cancelled pick returns false, and the next pick opens on the mailbox chosen before.
    EXPECT_EQ(picker.starts.back(), c.picked);  // starts on the mailbox picked before
    EXPECT_EQ(d.DestinationPath(), c.path);
    EXPECT_EQ(d.DestinationCaption(), "Work");
  }
  // A folder or nothing picked leaves the destination as it was.
  cRuleDialog d(TRuleKind::kIncoming, tree, picker);
  // Picking a folder is refused like a cancel, so the default Inbox path is kept.
  picker.answer = Node("/mail/Jobs.FLD/");
  EXPECT_FALSE(d.PickDestination());
  picker.answer = nullptr;
  EXPECT_FALSE(d.PickDestination());
  EXPECT_EQ(d.DestinationPath(), "/mail/Inbox.rvm");

  view.script = [&](cRuleDialog& dlg) {
    dlg.PickField(kFieldAccount);
    dlg.EditCriteria("Work");
    dlg.PickType(kCmpIs);
    picker.answer = second;
    return dlg.PickDestination();
  };
  in_window.Open();
  in_window.New();
  // The real evaluation files into the Private Work mailbox, not the first Work in the tree.
  EXPECT_EQ(incoming.ApplyIncomingRules(Message()).DownloadDestination,
            "/mail/Private.FLD/Work.rvm");
}

TEST_F(RuleEditorsTest, AnEditIsInForceForTheNextMessageFiled) {
  AddRules({"nothing"});
  EXPECT_EQ(incoming.ApplyIncomingRules(Message()).DownloadDestination, "/mail/Inbox.rvm");
  in_window.Open();
  view.script = [&](cRuleDialog& d) {
    d.EditCriteria("invoice");
    d.PickAction(kInActionDownload);
    picker.answer = Node("/mail/Invoices.rvm");
    return d.PickDestination();
  };
  // Properties edits the only rule, and ApplyIncomingRules uses the change straight away with no
  // reload and no warning.
  in_window.Properties();
  const cIncomingRule r = incoming.ApplyIncomingRules(Message());
  EXPECT_EQ(r.ActionType, kInActionDownload);
  EXPECT_EQ(r.DownloadDestination, "/mail/Invoices.rvm");
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(RuleEditorsTest, TestUsesTheSelectedMessageElseAFileAndSelectsTheRuleThatFires) {
  AddRules({"nothing", "invoice", "sale"});
  in_window.Open();
  source.selected = Message();
  // A selected message is used without asking for a file. The result starts with one row per rule,
  // so the summary begins at index 3.
  in_window.Test();
  EXPECT_EQ(view.files_asked, 0);
  ASSERT_GE(view.result.size(), 5u);
  EXPECT_EQ(view.result[0], "1\tno match\tIf the SUBJECT contains nothing then Ignore message");
  EXPECT_EQ(view.result[3], "rule: 2");
  // "invoice" is at offset 10 because "Quarterly " is 10 characters. The firing rule, index 1,
  // becomes the selection.
  EXPECT_EQ(view.result[5], "why: SUBJECT \"Quarterly invoice\" contains \"invoice\" at offset 10");
  EXPECT_EQ(in_window.Selected(), 1);
  EXPECT_EQ(view.shown, 1);

  source.selected.reset();
  view.file = "/tmp/sale.eml";
  // With no selection, a file is asked for. Its subject "Sale on now" fires rule 3.
  in_window.Test();
  EXPECT_EQ(view.files_asked, 1);
  EXPECT_EQ(view.result[3], "rule: 3");
  EXPECT_EQ(in_window.Selected(), 2);

  view.result.clear();
  view.file = "/tmp/missing.eml";
  // An unreadable file shows its error in one dialog and leaves the result untouched. A cancelled
  // file choice shows nothing.
  in_window.Test();
  EXPECT_TRUE(view.result.empty());
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text, "cannot read /tmp/missing.eml");
  view.file = "";
  in_window.Test();  // cancelled
  EXPECT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(Criteria(), (std::vector<std::string>{"nothing", "invoice", "sale"}));
}

TEST_F(RuleEditorsTest, SizeComesFromRulesWindowWhenStored) {
  // Nothing is stored yet, so both return empty.
  EXPECT_FALSE(in_window.StoredWidth());
  EXPECT_FALSE(in_window.StoredHeight());
  // Sizes go to the options file under the RulesWindow section, and the outgoing window reads them
  // back, so both managers share one size.
  in_window.SaveSize(500, 420);
  EXPECT_EQ(options.ReadInteger("RulesWindow", "Width", 0), 500);
  EXPECT_EQ(options.ReadInteger("RulesWindow", "Height", 0), 420);
  EXPECT_EQ(out_window.StoredWidth(), 500);
  EXPECT_EQ(out_window.StoredHeight(), 420);
}

TEST_F(RuleEditorsTest, ARuleFromAMessageStartsWithItsSuggestionsAndIsAppendedOnOk) {
  AddRules({"first"});
  std::string shown;
  auto run = [&](cRuleDialog& d, bool ok) {
    d.Shown();
    shown = d.Criteria();
    d.PickField(kFieldAuthor);
    return ok;
  };
  // The dialog opens on the message's Subject suggestion. Cancel returns false and adds no rule.
  EXPECT_FALSE(CreateIncomingRuleFrom(Message(), incoming, tree, picker,
                                      [&](cRuleDialog& d) { return run(d, false); }));
  EXPECT_EQ(shown, "Quarterly invoice");
  EXPECT_EQ(incoming.Rules().size(), 1u);
  EXPECT_TRUE(CreateIncomingRuleFrom(Message(), incoming, tree, picker,
                                     [&](cRuleDialog& d) { return run(d, true); }));
  ASSERT_EQ(incoming.Rules().size(), 2u);
  // On OK, the rule is appended after the existing one with the Author suggestion picked in the
  // script, and the new-rule default destination is kept.
  EXPECT_EQ(incoming.Rules()[1].Criteria, "Ann <ann@example.org>");
  EXPECT_EQ(incoming.Rules()[1].DownloadDestination, "/mail/Inbox.rvm");
  EXPECT_TRUE(CreateOutgoingRuleFrom(Message(), outgoing, tree, picker,
                                     [&](cRuleDialog& d) { return run(d, true); }));
  ASSERT_EQ(outgoing.Rules().size(), 1u);
  EXPECT_EQ(outgoing.Rules()[0].MoveDestination, "/mail/Sent Items.rvm");
  EXPECT_EQ(outgoing.Rules()[0].ActionType, kOutActionMove);
}

// ---- Mailbox picker -------------------------------------------------------------

TEST_F(RuleEditorsTest, PickerOkIsEnabledOnlyOnAMailbox) {
  // OK is enabled only on a mailbox node. The root, a folder and nullptr disable it, and Picked
  // then returns nullptr.
  cSelectFolder picker_logic(tree);
  struct Case {
    const cMailNode* node;
    bool ok;
  } cases[] = {
      {tree.Root(), false},
      {Node("/mail/Jobs.FLD/"), false},
      {Node("/mail/Inbox.rvm"), true},
      {Node("/mail/Private.FLD/Work.rvm"), true},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    picker_logic.Select(c.node);
    EXPECT_EQ(picker_logic.OkEnabled(), c.ok);
    EXPECT_EQ(picker_logic.Picked(), c.ok ? c.node : nullptr);
  }
  cMailNode stranger;
  // A node that is not part of the tree clears the selection instead of being kept.
  picker_logic.Select(&stranger);
  EXPECT_EQ(picker_logic.Selected(), nullptr);
  EXPECT_EQ(picker_logic.Nodes().front(), tree.Root());
}

}  // namespace
}  // namespace rp
