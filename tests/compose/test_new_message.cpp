// The composer's logic: where each save goes, the close question, the
// commands that change the body, and the record a window builds.
#include <gtest/gtest.h>

#include "compose/unitSignaturesSupport.h"
#include "compose/unitSysInfoSupport.h"
#include "tests/compose/ComposeFixture.h"

namespace rp::test_compose {
namespace {

using Lines = std::vector<std::string>;

// Two accounts, one with a reply address and one without a display name, and a composer opened on
// a fresh view.
class NewMessageTest : public ComposeTest {
 protected:
  NewMessageTest() {
    AddAccount("Work", "Bob Brown", "bob@work.example", "replies@work.example");
    AddAccount("Bare", "", "bare@example.org");
    logic = NewComposer(view);
  }
  // Fills as an assembled composer would, which leaves the message unmodified.
  void Fill(const std::string& subject) {
    cComposeContent c;
    c.Account = "Work";
    c.To = "ann@example.org";
    c.Subject = subject;
    c.Body = "Hello\n";
    logic->Fill(c);
  }
  View view;
  std::unique_ptr<cNewMessageLogic> logic;
};

// The five ways a test ends a composition; kCloseYes answers Yes to the close question.
enum class Cmd { kSave, kSendLater, kFinishLater, kSendNow, kCloseYes };

// Per case the message lands in exactly one of Unsent and Unfinished, keeps its key when it stays
// in its bound mailbox, is stored unmodified, and closes or sends as listed.
TEST_F(NewMessageTest, EachCommandStoresWhereTheWindowBelongsAndClosesOrNot) {
  struct Case {
    const char* name;
    const char* bound_to;  // "", "Unsent", "Unfinished"
    Cmd cmd;
    const char* lands_in;
    bool closes;
    bool sent;
  } cases[] = {
      {"new, Save", "", Cmd::kSave, "Unfinished", false, false},
      {"new, Send later", "", Cmd::kSendLater, "Unsent", true, false},
      {"new, Finish later", "", Cmd::kFinishLater, "Unfinished", true, false},
      {"new, Send now", "", Cmd::kSendNow, "Unsent", true, true},
      {"new, Yes to the close question", "", Cmd::kCloseYes, "Unfinished", true, false},
      {"Unsent, Save", "Unsent", Cmd::kSave, "Unsent", false, false},
      {"Unsent, Finish later", "Unsent", Cmd::kFinishLater, "Unsent", true, false},
      {"Unsent, Yes to the close question", "Unsent", Cmd::kCloseYes, "Unsent", true, false},
      {"Unsent, Send now", "Unsent", Cmd::kSendNow, "Unsent", true, true},
      {"Unfinished, Save", "Unfinished", Cmd::kSave, "Unfinished", false, false},
      {"Unfinished, Finish later", "Unfinished", Cmd::kFinishLater, "Unfinished", true, false},
      // A message to be sent leaves Unfinished for Unsent.
      {"Unfinished, Send later", "Unfinished", Cmd::kSendLater, "Unsent", true, false},
      {"Unfinished, Send now", "Unfinished", Cmd::kSendNow, "Unsent", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both mailboxes are emptied and the records cleared, so each case starts alone.
    for (const std::string& box : {Unsent(), Unfinished()}) data->EmptyMailbox(box);
    host.sent.clear();
    dialogs.shown.clear();
    View v;
    auto l = NewComposer(v);
    std::string bound_path, bound_key;
    // A bound case stores an old message and loads it first, so the window belongs to that mailbox
    // under that key.
    if (*c.bound_to) {
      bound_path = std::string(c.bound_to) == "Unsent" ? Unsent() : Unfinished();
      cDA3Message old;
      ResetMessage(old, platform::Now(platform::SystemClock()));
      old.Subject = "old";
      bound_key = data->StoreMessage(bound_path, old, "");
      l->LoadFromMessage(old, bound_path, true, bound_key);
    }
    // A subject and typed body text make the window modified before the command.
    v.SetSubject("Tea");
    v.Type(v.body[0], "Two lumps");
    switch (c.cmd) {
      case Cmd::kSave:
        l->Save();
        break;
      case Cmd::kSendLater:
        l->SendLater();
        break;
      case Cmd::kFinishLater:
        l->FinishLater();
        break;
      case Cmd::kSendNow:
        l->SendNow();
        break;
      case Cmd::kCloseYes:
        dialogs.answers = {MsgResult::kYes};
        // CloseQuery is called directly; the view's own CloseWindow would ask it too and count the
        // close only when it returns true.
        if (l->CloseQuery()) ++v.closed;
        break;
    }
    const std::string want = std::string(c.lands_in) == "Unsent" ? Unsent() : Unfinished();
    const std::string other = want == Unsent() ? Unfinished() : Unsent();
    // One key in the target and none in the other: moving from Unfinished to Unsent leaves no old
    // copy behind.
    ASSERT_EQ(Keys(want).size(), 1u);
    EXPECT_TRUE(Keys(other).empty());
    EXPECT_EQ(l->StoredMailbox(), want);
    EXPECT_EQ(l->StoredKey(), Keys(want)[0]);
    // Staying in the same mailbox reuses the bound key instead of adding a message.
    if (!bound_key.empty() && want == bound_path) EXPECT_EQ(l->StoredKey(), bound_key);
    const cDA3Message m = Load(want, Keys(want)[0]);
    EXPECT_EQ(m.Subject, "Tea");
    EXPECT_EQ(m.Body, (Lines{"Two lumps"}));
    EXPECT_FALSE(l->IsModified());
    EXPECT_EQ(v.closed, c.closes ? 1 : 0);
    if (c.sent)
      EXPECT_EQ(host.sent,
                (std::vector<std::pair<std::string, std::string>>{{want, Keys(want)[0]}}));
    else
      EXPECT_TRUE(host.sent.empty());
    // Only the close question shows a box; the other commands store without asking.
    EXPECT_TRUE(dialogs.shown.size() == (c.cmd == Cmd::kCloseYes ? 1u : 0u));
  }
}

// A second Save overwrites under the same key rather than adding one.
TEST_F(NewMessageTest, LaterSavesReplaceTheFirstOne) {
  view.SetSubject("One");
  logic->Save();
  const std::string key = logic->StoredKey();
  view.SetSubject("Two");
  logic->Save();
  ASSERT_EQ(Keys(Unfinished()), (Lines{key}));
  EXPECT_EQ(Load(Unfinished(), key).Subject, "Two");
}

// When the host refuses sending, the window still closes and the message stays in Unsent, moved
// out of Unfinished.
TEST_F(NewMessageTest, SendNowDeclinedOfflineLeavesTheMessageInUnsent) {
  view.SetSubject("Offline");
  logic->Save();  // now in Unfinished
  host.send_answer = false;
  logic->SendNow();
  EXPECT_EQ(view.closed, 1);
  EXPECT_TRUE(Keys(Unfinished()).empty());
  EXPECT_EQ(Keys(Unsent()).size(), 1u);
}

// A file system whose writes fail from a chosen moment: a full disk.
TEST_F(NewMessageTest, FailedSaveKeepsTheWindowOpenWithItsContent) {
  view.SetSubject("Keep me");
  view.Type(view.to, "ann@example.org");
  logic->AddAttachment("/home/a.pdf");
  // From here the store's writes fail, so every command below must report the failure and keep the
  // window.
  t.fs.SetSpaceLimit(1);
  for (Cmd cmd : {Cmd::kSave, Cmd::kSendLater, Cmd::kFinishLater, Cmd::kSendNow, Cmd::kCloseYes}) {
    dialogs.shown.clear();
    // Yes is queued for the close question, so CloseQuery tries to save and must refuse to close
    // when that fails.
    dialogs.answers = {MsgResult::kYes};
    switch (cmd) {
      case Cmd::kSave:
        logic->Save();
        break;
      case Cmd::kSendLater:
        logic->SendLater();
        break;
      case Cmd::kFinishLater:
        logic->FinishLater();
        break;
      case Cmd::kSendNow:
        logic->SendNow();
        break;
      case Cmd::kCloseYes:
        EXPECT_FALSE(logic->CloseQuery());
        break;
    }
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().icon, MsgIcon::kError);
    EXPECT_EQ(view.closed, 0);
    EXPECT_TRUE(logic->IsModified());
    EXPECT_FALSE(logic->IsStored());
    EXPECT_TRUE(host.sent.empty());
    // The status line reports the failure after every command.
    EXPECT_EQ(view.status, "The message was not saved.");
  }
  EXPECT_EQ(view.subject, "Keep me");
  EXPECT_EQ(logic->AttachmentPaths(), (Lines{"/home/a.pdf"}));
  // With the faults cleared, the same content saves and the window closes.
  t.fs.ClearFaults();
  logic->SendLater();
  EXPECT_EQ(view.closed, 1);
  EXPECT_EQ(Keys(Unsent()).size(), 1u);
}

// A filled but untouched window closes without asking; after an edit, Cancel keeps it open and No
// closes without storing.
TEST_F(NewMessageTest, CloseQuestionOnlyWhenSomethingWouldBeLost) {
  Fill("Filled");
  EXPECT_FALSE(logic->IsModified());
  EXPECT_TRUE(logic->CloseQuery());
  EXPECT_TRUE(dialogs.shown.empty());

  view.Type(view.to, "x");
  EXPECT_TRUE(logic->IsModified());
  dialogs.answers = {MsgResult::kCancel};
  EXPECT_FALSE(logic->CloseQuery());
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].caption, "Close confirmation");
  EXPECT_EQ(dialogs.shown[0].text, "The message has been modified, would you like to save?");
  EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::kQuestion);
  EXPECT_EQ(dialogs.shown[0].buttons, MsgButtons::kYesNoCancel);
  dialogs.answers = {MsgResult::kNo};
  EXPECT_TRUE(logic->CloseQuery());
  EXPECT_TRUE(Keys(Unfinished()).empty());
}

// The same path added twice gives two entries; removing both hides the list and still counts as a
// change after a save.
TEST_F(NewMessageTest, AttachmentsAloneAreWorthAsking) {
  logic->AddAttachment("/home/a.pdf");
  logic->AddAttachment("/home/a.pdf");
  EXPECT_EQ(view.entries, (Lines{"/home/a.pdf", "/home/a.pdf"}));
  EXPECT_TRUE(view.attachments_visible);
  EXPECT_TRUE(logic->IsModified());
  logic->Save();
  logic->RemoveAttachments({1, 0});
  EXPECT_TRUE(logic->AttachmentPaths().empty());
  EXPECT_FALSE(view.attachments_visible);
  EXPECT_TRUE(logic->IsModified());
  // Attachments a fill brings are not a change.
  View v;
  auto l = NewComposer(v);
  cComposeContent c;
  c.Attachments = {"/x", "/y"};
  l->Fill(c);
  EXPECT_FALSE(l->IsModified());
  EXPECT_EQ(v.entries, (Lines{"/x", "/y"}));
}

// Completion starts once for a filled composer, not for one loaded from a stored message, and not
// when DisableAutoComplete is set.
TEST_F(NewMessageTest, OnlyAnAssembledComposerCompletesAddressesUnlessDisabled) {
  Fill("Plans");
  EXPECT_EQ(view.completion_started, 1);
  // A stored message opened again gets no completion list.
  View stored;
  auto l = NewComposer(stored);
  cDA3Message m;
  m.Subject = "Old";
  l->LoadFromMessage(m, "", false, "");
  EXPECT_EQ(stored.completion_started, 0);
  settings.OptionsFile->WriteBool("Options", "DisableAutoComplete", true);
  View off;
  auto d = NewComposer(off);
  d->Fill(cComposeContent{});
  EXPECT_EQ(off.completion_started, 0);
}

// With no subject the caption is the fixed title; otherwise it is the subject.
TEST_F(NewMessageTest, CaptionFollowsTheSubject) {
  EXPECT_EQ(view.caption, "Message composition");
  view.SetSubject("Plans");
  EXPECT_EQ(view.caption, "Plans");
  EXPECT_EQ(logic->Caption(), "Plans");
  view.SetSubject("");
  EXPECT_EQ(view.caption, "Message composition");
}

// BuildMessage replaces stale body lines with the window's, takes From, FromName and ReplyTo from
// the chosen account, and adds one X-Mailer-Version header.
TEST_F(NewMessageTest, BuildMessageFromTheWindowAndTheAccount) {
  Fill("Hi");
  view.cc = "c@example.org";
  view.bcc = "b@example.org";
  logic->AddAttachment("/home/one.txt");
  cDA3Message m;
  m.Body = {"stale"};
  logic->BuildMessage(m);
  EXPECT_EQ(m.Subject, "Hi");
  EXPECT_EQ(m.SendTo, "ann@example.org");
  EXPECT_EQ(m.CC, "c@example.org");
  EXPECT_EQ(m.BCC, "b@example.org");
  EXPECT_EQ(m.Account, "Work");
  EXPECT_EQ(m.From, "Bob Brown <bob@work.example>");
  EXPECT_EQ(m.FromName, "Bob Brown");
  EXPECT_EQ(m.ReplyTo, "replies@work.example");
  EXPECT_TRUE(m.Read);
  EXPECT_FALSE(m.IsHTML);
  EXPECT_TRUE(m.HasAttachments);
  EXPECT_EQ(m.Body, (Lines{"Hello"}));
  ASSERT_EQ(m.Headers.size(), 1u);
  EXPECT_TRUE(m.Headers[0].starts_with("X-Mailer-Version: v")) << m.Headers[0];
  EXPECT_EQ(m.Attachments, (Lines{"/home/one.txt"}));

  // An account without a display name gives the bare address as From; an unknown account gives an
  // empty From and FromAddress.
  logic->ChooseAccount("Bare");
  logic->BuildMessage(m);
  EXPECT_EQ(m.From, "bare@example.org");
  logic->ChooseAccount("Nobody");
  logic->BuildMessage(m);
  EXPECT_EQ(m.From, "");
  EXPECT_EQ(m.FromAddress, "");
}

// A quotation the assembly left to the window is stored as the whole body
// it stands for, and filling with it changes nothing of the user's.
TEST_F(NewMessageTest, FilledQuotationIsStoredAsTheWholeBody) {
  cComposeContent c;
  c.Account = "Work";
  c.Body = "\n\nIntro\n";
  // The "> " prefix on the empty quoted line gives "> " with its space kept.
  c.Quote = {std::make_shared<const Lines>(Lines{"A", "", "B"}), "> "};
  c.BodyAfterQuote = "\n\n-- \nBob\n";
  logic->Fill(c);
  EXPECT_FALSE(logic->IsModified());
  cDA3Message m;
  logic->BuildMessage(m);
  EXPECT_EQ(m.Body, (Lines{"", "", "Intro", "> A", "> ", "> B", "", "", "-- ", "Bob"}));
}

// The choice is shown, does not mark the message modified and becomes the default for the next
// assembly; the choice list keeps the accounts file order.
TEST_F(NewMessageTest, ChosenAccountBecomesTheDefault) {
  logic->ChooseAccount("Bare");
  EXPECT_EQ(view.account, "Bare");
  EXPECT_FALSE(logic->IsModified());
  EXPECT_EQ(
      AssembleMessage(settings, t.fs, TAssemblyKind::kNew, false, nullptr, nullptr, 0).Account,
      "Bare");
  EXPECT_EQ(logic->AccountChoices(), (Lines{"Work", "Bare"}));
}

// Letters A to Z move by 13 and every other byte stays, so two passes restore the text.
TEST_F(NewMessageTest, Rot13TwiceRestoresTheText) {
  view.SetBodyLines({"Hello, World 42!", "\xC3\xA9t\xC3\xA9"});
  logic->Rot13();
  EXPECT_EQ(view.body, (Lines{"Uryyb, Jbeyq 42!", "\xC3\xA9g\xC3\xA9"}));
  logic->Rot13();
  EXPECT_EQ(view.body, (Lines{"Hello, World 42!", "\xC3\xA9t\xC3\xA9"}));
}

// Clipboard lines are split at CR LF or LF, each gets the quote char and goes in front of the
// caret's line; the QuoteChar option replaces the default ">".
TEST_F(NewMessageTest, PasteQuotedPutsTheQuoteInFrontOfEveryLineAtTheCaret) {
  view.SetBodyLines({"top", "bottom"});
  view.caret_line = 1;
  view.clipboard = "one\r\ntwo";
  logic->PasteQuoted();
  EXPECT_EQ(view.body, (Lines{"top", ">one", ">two", "bottom"}));
  settings.OptionsFile->WriteString("Message", "QuoteChar", "|:");
  view.clipboard = "x\n";
  logic->PasteQuoted();
  EXPECT_EQ(view.body[1], "|:x");
}

// A readable file goes in at the caret with CR LF split into lines; a missing one leaves the body
// as it was and shows an error naming the path.
TEST_F(NewMessageTest, InsertTextFileAtTheCaretOrSayWhyNot) {
  t.fs.PutFile("/home/note.txt", "line 1\r\nline 2\r\n");
  view.SetBodyLines({"a", "b"});
  view.caret_line = 1;
  EXPECT_TRUE(logic->InsertTextFile("/home/note.txt"));
  EXPECT_EQ(view.body, (Lines{"a", "line 1", "line 2", "b"}));
  EXPECT_FALSE(logic->InsertTextFile("/home/missing.txt"));
  EXPECT_EQ(view.body.size(), 4u);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::kError);
  EXPECT_NE(dialogs.shown[0].text.find("/home/missing.txt"), std::string::npos);
}

TEST_F(NewMessageTest, DateStampGoesAboveTheFirstLine) {
  t.clock.Set(1700000000);  // 2023-11-14 22:13:20 UTC
  view.SetBodyLines({"body"});
  view.caret_line = 0;
  logic->InsertDateStamp(TDateStamp::kDateTime);
  logic->InsertDateStamp(TDateStamp::kDate);
  logic->InsertDateStamp(TDateStamp::kTime);
  EXPECT_EQ(view.body, (Lines{"22:13:20", "2023-11-14", "2023-11-14 22:13:20", "body"}));
}

// Text plus two empty lines plus three signature lines makes six; an unknown name still adds the
// two empty lines (six becomes eight), while an empty name adds nothing.
TEST_F(NewMessageTest, AppendSignatureAddsTwoEmptyLinesAndItsLines) {
  AddSignature("Short", "one\r\ntwo\r\nthree\r\n");
  view.SetBodyLines({"text"});
  logic->AppendSignature("Short");
  EXPECT_EQ(view.body, (Lines{"text", "", "", "one", "two", "three"}));
  logic->AppendSignature("Nobody");
  EXPECT_EQ(view.body.size(), 8u);
  logic->AppendSignature("");
  EXPECT_EQ(view.body.size(), 8u);
}

// The CC line starts shown and BCC hidden; toggling writes the new state under MsgComp so later
// windows open with it.
TEST_F(NewMessageTest, ViewTogglesAreKeptUnderMsgComp) {
  EXPECT_TRUE(view.bars[TComposerBar::kCCField]);
  EXPECT_FALSE(view.bars[TComposerBar::kBCCField]);
  logic->ToggleBar(TComposerBar::kBCCField);
  EXPECT_TRUE(view.bars[TComposerBar::kBCCField]);
  EXPECT_TRUE(settings.OptionsFile->ReadBool("MsgComp", "BCCField", false));
  logic->ToggleBar(TComposerBar::kCCField);
  EXPECT_FALSE(settings.OptionsFile->ReadBool("MsgComp", "CCField", true));

  // A request with CC shows the line in its own window only.
  View v;
  // This window reads CC as off from the option just written.
  auto l = NewComposer(v);
  EXPECT_FALSE(v.bars[TComposerBar::kCCField]);
  cComposeContent c;
  c.CC = "x@example.org";
  c.ShowCC = true;
  // ShowCC shows the line for this fill without writing the option.
  l->Fill(c);
  EXPECT_TRUE(v.bars[TComposerBar::kCCField]);
  EXPECT_FALSE(settings.OptionsFile->ReadBool("MsgComp", "CCField", true));
}

// With CC hidden, the fill's request to focus CC is dropped and the focus stays at -1.
TEST_F(NewMessageTest, FocusOnAHiddenCcLineStaysWhereItWas) {
  settings.OptionsFile->WriteBool("MsgComp", "CCField", false);
  View v;
  auto l = NewComposer(v);
  cComposeContent c;
  c.FocusField = kFocusCC;
  l->Fill(c);
  EXPECT_EQ(v.focus, -1);
}

// The size starts at 456 by 415; a closing size below that is raised back to it.
TEST_F(NewMessageTest, WindowSizeIsKeptAndNeverBelowTheDesignedSize) {
  EXPECT_EQ(logic->WindowSize().Width, 456);
  EXPECT_EQ(logic->WindowSize().Height, 415);
  logic->Closed(700, 500);
  EXPECT_EQ(logic->WindowSize().Width, 700);
  EXPECT_EQ(logic->WindowSize().Height, 500);
  logic->Closed(10, 10);
  EXPECT_EQ(logic->WindowSize().Width, 456);
}

// Matching uses the language part of the locale, ignoring encoding and modifier, case and '-'
// versus '_'; an exact region wins, then any region of the language, then en_US, then the first
// installed, and none installed gives "".
TEST(DefaultSpellLanguage, TheDesktopsLanguageElseEnglishElseTheFirst) {
  const Lines all = {"de_AT", "en_GB", "en_US", "fr"};
  struct Case {
    const char *locale, *want;
  } cases[] = {
      {"en_GB.UTF-8", "en_GB"}, {"de_DE.UTF-8", "de_AT"}, {"fr_CA", "fr"},
      {"nl_NL.UTF-8", "en_US"}, {"C", "en_US"},           {"EN-gb@euro", "en_GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultSpellLanguage(all, c.locale), c.want) << c.locale;
  EXPECT_EQ(DefaultSpellLanguage({"pt_BR"}, "C"), "pt_BR");
  EXPECT_EQ(DefaultSpellLanguage({}, "en_US"), "");
}

// Spell checking defaults to on when the option is absent.
TEST_F(NewMessageTest, SpellCheckIsOnUnlessTheOptionSaysNo) {
  EXPECT_TRUE(logic->SpellCheckEnabled());
  settings.OptionsFile->WriteBool("Message", "SpellCheck", false);
  EXPECT_FALSE(logic->SpellCheckEnabled());
}

// Toggling writes "0" or "1" to the shared option, and SpellCheckEnabled reads that option, so
// after the second window turns it back on the first reports on too.
TEST_F(NewMessageTest, SpellCheckSwitchIsKeptForTheNextWindows) {
  logic->ToggleSpellCheck();
  EXPECT_EQ(view.spelling, 0);
  EXPECT_EQ(settings.OptionsFile->ReadString("Message", "SpellCheck", ""), "0");
  View next_view;
  auto next = NewComposer(next_view);
  EXPECT_FALSE(next->SpellCheckEnabled());
  next->ToggleSpellCheck();
  EXPECT_EQ(next_view.spelling, 1);
  EXPECT_TRUE(logic->SpellCheckEnabled());
}

// A chosen language is stored and wins while it is installed; once it is gone, the locale-based
// default applies.
TEST_F(NewMessageTest, ChosenSpellLanguageIsKeptWhileInstalled) {
  const Lines installed = {"de_DE", "en_GB", "en_US"};
  EXPECT_EQ(logic->SpellLanguage(installed, "en_GB.UTF-8"), "en_GB");
  logic->ChooseSpellLanguage("de_DE");
  EXPECT_EQ(settings.OptionsFile->ReadString("Message", "SpellLanguage", ""), "de_DE");
  View next_view;
  auto next = NewComposer(next_view);
  EXPECT_EQ(next->SpellLanguage(installed, "en_GB.UTF-8"), "de_DE");
  // A dictionary since removed gives way to the desktop's language.
  EXPECT_EQ(next->SpellLanguage({"en_GB", "en_US"}, "en_GB.UTF-8"), "en_GB");
}

// The status names the mailbox and the clock time of the save; a sending save moves the message on
// and updates the text.
TEST_F(NewMessageTest, StatusBarSaysWhereAndWhenTheMessageWasSaved) {
  t.clock.Set(1700000000);  // 22:13:20 UTC
  view.SetSubject("Draft");
  EXPECT_EQ(view.status, "");
  logic->Save();
  EXPECT_EQ(view.status, "Saved in Unfinished at 22:13:20.");
  logic->SaveMessage(TSaveKind::kSending);  // moves it on to Unsent
  EXPECT_EQ(view.status, "Saved in Unsent at 22:13:20.");
}

// Lines end in CR LF, an empty line separates the groups, and hours are rounded to two decimals
// with comma thousands separators.
TEST(SysInfo, TextLinesInOrder) {
  cSysInfo i;
  i.KernelName = "Linux";
  i.KernelRelease = "6.1.0";
  i.KernelVersion = "#1 SMP";
  i.Distribution = "Debian GNU/Linux 12 (bookworm)";
  i.HomeFolder = "/h/";
  i.MailFolder = "/h/Mail";
  i.ContactsFolder = "/h/Contacts";
  i.SignaturesFolder = "/h/Sigs";
  i.AttachmentsFolder = "/h/Att";
  i.Processors = 2;
  i.UptimeSeconds = 1234.567 * 3600;
  EXPECT_EQ(SysInfoText(i),
            "Operating system: Debian GNU/Linux 12 (bookworm)\r\n"
            "Kernel: Linux 6.1.0\r\n"
            "\r\nRavenpost folder locations:\r\n"
            "App folder: /h/\r\nMail: /h/Mail\r\nContacts: /h/Contacts\r\nSignatures: /h/Sigs\r\n"
            "Attachments: /h/Att\r\n\r\n"
            "Number of processors: 2\r\n"
            "Platform: Linux\r\nPlatform version: 6.1.0\r\nAdditional info: #1 SMP\r\n"
            "Computer uptime: 1,234.57 hours.\r\n\r\n");
  // 0.004 rounds to 0.00, and 999.999 rounds up to 1,000.00.
  EXPECT_EQ(FormatHours(0.004), "0.00");
  EXPECT_EQ(FormatHours(999.999), "1,000.00");
  EXPECT_EQ(FormatHours(1234567.0), "1,234,567.00");
}

// Kernel name, release and uptime come from the proc files, the distribution from PRETTY_NAME; the
// kernel version has no file here and stays empty.
TEST_F(NewMessageTest, SysInfoReadsTheSystemFilesAndGoesOnTop) {
  t.fs.PutFile("/proc/sys/kernel/ostype", "Linux\n");
  t.fs.PutFile("/proc/sys/kernel/osrelease", "6.1.0-test\n");
  t.fs.PutFile("/etc/os-release", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian 12\"\n");
  t.fs.PutFile("/proc/uptime", "7200.00 100.0\n");
  const cSysInfo i = ReadSysInfo(settings, t.fs);
  EXPECT_EQ(i.KernelName, "Linux");
  EXPECT_EQ(i.KernelRelease, "6.1.0-test");
  EXPECT_EQ(i.KernelVersion, "");
  EXPECT_EQ(i.Distribution, "Debian 12");
  EXPECT_DOUBLE_EQ(i.UptimeSeconds, 7200.0);
  EXPECT_EQ(i.MailFolder, kMail);
  view.SetBodyLines({"mine"});
  // The system info goes on top, followed by an empty line, leaving the user's text last.
  logic->InsertSystemInfo();
  EXPECT_EQ(view.body.front(), "Operating system: Debian 12");
  EXPECT_EQ(view.body[view.body.size() - 3], "Computer uptime: 2.00 hours.");
  EXPECT_EQ(view.body[view.body.size() - 2], "");
  EXPECT_EQ(view.body.back(), "mine");
}

// With no signatures the default is empty; otherwise it is the first listed, unless DefaultSig
// names one, even a missing one; missing entries or files read as no lines, and a file without a
// final line end still gives its last line.
TEST_F(NewMessageTest, SignatureReads) {
  EXPECT_TRUE(SignatureNames(settings).empty());
  EXPECT_EQ(DefaultSignatureName(settings), "");
  AddSignature("First", "1\r\n");
  AddSignature("Second", "2a\r\n2b");
  EXPECT_EQ(SignatureNames(settings), (Lines{"First", "Second"}));
  EXPECT_EQ(DefaultSignatureName(settings), "First");
  settings.OptionsFile->WriteString("Signatures", "DefaultSig", "Deleted");
  EXPECT_EQ(DefaultSignatureName(settings), "Deleted");
  EXPECT_EQ(SignatureLines(settings, t.fs, "Second"), (Lines{"2a", "2b"}));
  EXPECT_TRUE(SignatureLines(settings, t.fs, "Deleted").empty());
  t.fs.Remove(settings.SignaturesFolder + "First.sig");
  EXPECT_TRUE(SignatureLines(settings, t.fs, "First").empty());
}

}  // namespace
}  // namespace rp::test_compose
