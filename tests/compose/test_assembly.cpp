// The pre-filling of new messages, replies, forwards and requests: whole
// bodies line by line, subjects, recipients, account and focus.
#include <gtest/gtest.h>

#include "compose/unitMessageAssembly.h"
#include "compose/unitReplyLineParser.h"
#include "platform/Text.h"
#include "tests/compose/ComposeFixture.h"

namespace rp::test_compose {
namespace {

using Lines = std::vector<std::string>;

// An empty subject still gets the prefix, an empty prefix changes nothing, and "R" gets the prefix
// because only the whole prefix counts as present.
TEST(PrefixSubject, AddsThePrefixUnlessTheSubjectStartsWithItInAnyCase) {
  struct Case {
    const char *subject, *prefix, *want;
  } cases[] = {
      {"Lunch", "RE:", "RE:Lunch"},
      {"Re: Lunch", "RE:", "Re: Lunch"},
      {"rE:Lunch", "RE:", "rE:Lunch"},
      {"fw: party", "FW:", "fw: party"},
      {"", "RE:", "RE:"},
      {"R", "RE:", "RE:R"},
      {"Ré: x", "RÉ:", "RÉ:Ré: x"},  // only A to Z fold
      {"Lunch", "", "Lunch"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrefixSubject(c.subject, c.prefix), c.want) << c.subject;
}

// An empty format falls back to a fixed sentence; keywords inside the inserted name or date are
// not expanded again, $NL becomes CR LF, and a lone or partial $ stays as typed, so "$$FROM$"
// gives "$Ann$".
TEST(MakeReplyLine, ReplacesTheThreeKeywordsOnlyWhereTheFormatHasThem) {
  struct Case {
    const char *format, *name, *date, *want;
  } cases[] = {
      {"", "Ann", "d", "Original message from: Ann"},
      {"On $DATE, $FROM has wisely spoken thusly:", "Ann Smith ", "2025-12-09 12:00:00",
       "On 2025-12-09 12:00:00, Ann Smith  has wisely spoken thusly:"},
      {"$FROM wrote:$NL", "Ann", "d", "Ann wrote:\r\n"},
      {"$FROM$NL$DATE", "a $DATE b $FROM $NL", "D", "a $DATE b $FROM $NL\r\nD"},
      {"$from $Date", "Ann", "d", "$from $Date"},  // keywords are case-sensitive
      {"$$FROM$", "Ann", "d", "$Ann$"},
      {"$FRO", "Ann", "d", "$FRO"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakeReplyLine(c.format, c.name, c.date), c.want) << c.format;
}

// Head content and comments are dropped, &nbsp; becomes a plain space, br breaks a line, blocks
// are separated by one empty line with none after the last, and numeric entities come out as UTF-8
// bytes.
TEST(HtmlToTextLines, DropsTagsDecodesEntitiesAndKeepsParagraphsAsLines) {
  const std::string html =
      "<html><head><title>T</title><style>p{color:red}</style></head><body>\n"
      "<p>Hello&nbsp;<b>Bob</b>,</p>\n<p>Fish &amp; chips<br>at 5 &lt;pm&gt; &#8364;3 &#x263A;"
      "</p><!-- hidden --><div>bye</div></body></html>";
  EXPECT_EQ(HtmlToTextLines(html), (Lines{"Hello Bob,", "", "Fish & chips",
                                          "at 5 <pm> \xE2\x82\xAC"
                                          "3 \xE2\x98\xBA",
                                          "", "bye"}));
}

// Commas inside quotes or angle brackets do not split; semicolons split too, parts are trimmed and
// empty parts dropped.
TEST(SplitAddressList, SplitsAtCommasOutsideQuotesAndBrackets) {
  EXPECT_EQ(SplitAddressList(R"("Smith, Ann" <ann@x.org>, bob@y.org ,, <c@z.org>; d@w.org)"),
            (Lines{R"("Smith, Ann" <ann@x.org>)", "bob@y.org", "<c@z.org>", "d@w.org"}));
}

// Two accounts and one signature, so the first account, the source's account and the default
// signature can all be told apart.
class AssemblyTest : public ComposeTest {
 protected:
  AssemblyTest() {
    AddAccount("Work", "Bob", "bob@work.example");
    AddAccount("Home", "Bob", "Bob.Home@example.org");
    // CR LF signature text; bodies expect it as the two lines "-- " and "Bob".
    AddSignature("Sig", "-- \r\nBob\r\n");
    source.Subject = "Lunch";
    source.From = "Ann Smith <ann@example.org>";
    // The trailing space is kept and shows up in the reply line as a double space before the next
    // word.
    source.FromName = "Ann Smith ";
    source.FromAddress = "ann@example.org";
    source.SendTo = "bob@work.example, Carl <carl@example.org>";
    // Holds a comma inside quotes, the author in other case and the Home account's address in
    // other case, for reply-all's filtering.
    source.CC = "\"Dee, D.\" <dee@example.org>, ANN@example.org, bob.home@EXAMPLE.org";
    source.Account = "Home";
    // This date fills $DATE in the reply line, while the 46100.25 passed as now fills the date
    // line.
    source.Date = 46000.5;
    source.Body = {"A", "B"};
  }
  void Set(const char* section, const char* key, const std::string& value) {
    settings.OptionsFile->WriteString(section, key, value);
  }
  cComposeContent Assemble(TAssemblyKind kind, bool force = false,
                           const CustomDataRecord* r = nullptr, bool with_source = true) {
    // Without a source, assembly gets null, as for a new message from scratch.
    return AssembleMessage(settings, t.fs, kind, force, r, with_source ? &source : nullptr,
                           46100.25);
  }
  // The same with the quotation left to the window: it must share the
  // source's lines (or the text of its HTML) and join to the same body.
  cComposeContent AssembleQuotingLater(TAssemblyKind kind, bool force = false,
                                       const CustomDataRecord* r = nullptr) {
    // For a plain-text source the quotation must point at this owner's own Body, not a copy; for
    // HTML it holds converted lines instead.
    auto owner = std::make_shared<const cDA3Message>(source);
    cComposeContent c =
        AssembleMessage(settings, t.fs, kind, force, r, owner.get(), 46100.25, owner);
    if (c.Quote.Lines && !source.IsHTML) EXPECT_EQ(c.Quote.Lines.get(), &owner->Body);
    return c;
  }
  cDA3Message source;
};

// Each case resets the three option sections, applies its own options and expects both assembly
// paths to give the same lines; a default signature naming a missing one, as "Gone", gives no
// signature lines.
TEST_F(AssemblyTest, WholeBodiesFollowTheSignatureQuoteAndDateSettings) {
  const std::string intro = "Original message from: Ann Smith ";
  struct Case {
    const char* name;
    std::vector<std::tuple<const char*, const char*, const char*>> options;
    TAssemblyKind kind;
    bool force;
    Lines want;
  } cases[] = {
      {"new message, defaults", {}, TAssemblyKind::kNew, false, {"", "", "-- ", "Bob"}},
      {"reply, signature before the quote",
       {},
       TAssemblyKind::kReply,
       false,
       {"", "", "-- ", "Bob", "", intro, ">A", ">B"}},
      {"reply, signature at the bottom",
       {{"Message", "SigPositionBottom", "1"}},
       TAssemblyKind::kReply,
       false,
       {"", intro, ">A", ">B", "", "", "-- ", "Bob"}},
      {"reply without a signature",
       {{"Message", "InsertDefSig", "0"}},
       TAssemblyKind::kReply,
       false,
       {"", "", "", intro, ">A", ">B"}},
      {"reply with QuoteReplies off does not quote",
       {{"Message", "QuoteReplies", "0"}},
       TAssemblyKind::kReply,
       false,
       {"", "", "-- ", "Bob"}},
      {"reply quoted quotes whatever QuoteReplies says",
       {{"Message", "QuoteReplies", "0"}, {"Message", "MsgQuoteChar", "> >"}},
       TAssemblyKind::kReply,
       true,
       {"", "", "-- ", "Bob", "", intro, "> >A", "> >B"}},
      {"new message with the date line",
       {{"Message", "InsertDateTime", "1"}},
       TAssemblyKind::kNew,
       false,
       {"2026-03-19 06:00:00", "", "", "", "-- ", "Bob"}},
      {"reply with the date line and no signature",
       {{"Message", "InsertDateTime", "1"}, {"Message", "InsertDefSig", "0"}},
       TAssemblyKind::kReply,
       false,
       {"2026-03-19 06:00:00", "", "", "", "", intro, ">A", ">B"}},
      {"reply format with a line break",
       {{"Replying", "ReplyFormat", "On $DATE, $FROM wrote:$NL--"},
        {"Signatures", "DefaultSig", "Gone"}},
       TAssemblyKind::kReply,
       false,
       {"", "", "", "On 2025-12-09 12:00:00, Ann Smith  wrote:", "--", ">A", ">B"}},
      {"forward with QuoteForwards off",
       {{"Message", "QuoteForwards", "0"}},
       TAssemblyKind::kForward,
       false,
       {"", "", "-- ", "Bob"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Erasing the sections returns every option to its default, so no case inherits another's
    // settings.
    settings.OptionsFile->EraseSection("Message");
    settings.OptionsFile->EraseSection("Replying");
    settings.OptionsFile->EraseSection("Signatures");
    for (const auto& [section, key, value] : c.options) Set(section, key, value);
    // The direct result and the deferred-quote result joined by WholeBody must both equal the
    // whole body.
    EXPECT_EQ(Assemble(c.kind, c.force).Body, BodyText(c.want));
    EXPECT_EQ(WholeBody(AssembleQuotingLater(c.kind, c.force)), BodyText(c.want));
  }
}

// Keywords inside the sender's name stay as they are, as substitution is a single pass.
TEST_F(AssemblyTest, SenderNameHoldingKeywordsIsInsertedOnce) {
  source.FromName = "$FROM $DATE";
  Set("Replying", "ReplyFormat", "$FROM said");
  const cComposeContent c = Assemble(TAssemblyKind::kReply);
  // Index 5 is the reply line: two empty lines, the two signature lines and a separating empty
  // line come before it.
  EXPECT_EQ(SplitLines(c.Body).at(5), "$FROM $DATE said");
}

// An HTML source is turned into text lines before quoting; the two paragraphs give four lines with
// an empty one between, each then quoted.
TEST_F(AssemblyTest, HtmlSourceIsQuotedAsText) {
  source.IsHTML = true;
  source.Body = {"<p>Hi &amp; welcome</p>", "<p>Line<br/>two</p>"};
  Set("Message", "InsertDefSig", "0");
  const std::string want = BodyText(
      {"", "", "", "Original message from: Ann Smith ", ">Hi & welcome", ">", ">Line", ">two"});
  EXPECT_EQ(Assemble(TAssemblyKind::kReply).Body, want);
  const cComposeContent later = AssembleQuotingLater(TAssemblyKind::kReply);
  // Deferred quoting holds the four converted lines, not the two HTML source lines.
  EXPECT_EQ(later.Quote.Lines->size(), 4u);
  EXPECT_EQ(WholeBody(later), want);
}

// Per kind: defaults for new, sender or Reply-To and the source's account for reply, the subject
// kept and attachments carried for forward.
TEST_F(AssemblyTest, FieldsOfEachKind) {
  Set("Message", "DefBCC", "archive@example.org");
  Set("Message", "DefSubject", "Hello");
  Set("Accounts", "DefaultAccount", "Work");

  cComposeContent n = Assemble(TAssemblyKind::kNew, false, nullptr, false);
  EXPECT_EQ(n.Subject, "Hello");
  EXPECT_EQ(n.To, "");
  EXPECT_EQ(n.BCC, "archive@example.org");
  EXPECT_EQ(n.Account, "Work");
  EXPECT_EQ(n.FocusField, kFocusTo);

  cComposeContent r = Assemble(TAssemblyKind::kReply);
  EXPECT_EQ(r.Subject, "RE:Lunch");
  EXPECT_EQ(r.To, "ann@example.org");
  EXPECT_EQ(r.Account, "Home");
  EXPECT_EQ(r.FocusField, kFocusBody);
  source.ReplyTo = "list@example.org";
  // A Reply-To takes the place of the sender's address.
  EXPECT_EQ(Assemble(TAssemblyKind::kReply).To, "list@example.org");
  source.Account = "Deleted";
  EXPECT_EQ(Assemble(TAssemblyKind::kReply).Account, "Work");  // the first account

  source.Subject = "Fw: Party";
  source.Attachments = {"/home/att/a.pdf", "/home/att/gone.txt"};
  source.HasAttachments = true;
  cComposeContent f = Assemble(TAssemblyKind::kForward);
  // A subject already starting with "Fw:" in any case gets no FW: prefix.
  EXPECT_EQ(f.Subject, "Fw: Party");
  EXPECT_EQ(f.To, "");
  // Both paths are passed on unchanged, though neither file exists in the test file system.
  EXPECT_EQ(f.Attachments, source.Attachments);
  EXPECT_EQ(f.FocusField, kFocusTo);
}

// With no account sections left, the account label is a fixed warning text.
TEST_F(AssemblyTest, NoAccountAtAllReadsInvalidAccount) {
  settings.AccountsFile->EraseSection("Work");
  settings.AccountsFile->EraseSection("Home");
  EXPECT_EQ(Assemble(TAssemblyKind::kNew).Account, "INVALID ACCOUNT!");
}

// A request sets To, CC, BCC, body, focus, attachment and account; its BCC comes before the
// default BCC, joined by a comma.
TEST_F(AssemblyTest, RequestFillsCcBccBodyFocusAndAttachment) {
  Set("Message", "DefBCC", "archive@example.org");
  CustomDataRecord r;
  r.MailTo = "zed@example.org";
  r.MailCC = "cc@example.org";
  r.MailBCC = "hidden@example.org";
  // CR LF becomes LF, and the missing signature adds no text: the body is the two lines followed
  // by two empty lines.
  r.Body = "first\r\nsecond";
  r.FocusField = kFocusCC;
  r.AttachFile = "/tmp/x.txt";
  // The lower-case name is kept as given, not matched to the "Home" section.
  r.AccountName = "home";
  r.SignatureName = "Missing";
  const cComposeContent c = Assemble(TAssemblyKind::kRequest, false, &r, false);
  EXPECT_EQ(c.To, "zed@example.org");
  EXPECT_EQ(c.CC, "cc@example.org");
  // A CC in the request asks for the CC line to be shown.
  EXPECT_TRUE(c.ShowCC);
  EXPECT_EQ(c.BCC, "hidden@example.org,archive@example.org");
  EXPECT_EQ(c.Body, "first\nsecond\n\n\n");
  EXPECT_EQ(c.Attachments, (Lines{"/tmp/x.txt"}));
  EXPECT_EQ(c.Account, "home");
  EXPECT_EQ(c.FocusField, kFocusCC);
  EXPECT_EQ(c.Subject, "");

  // An empty request shows no CC line and keeps only the default BCC.
  CustomDataRecord plain;
  const cComposeContent p = Assemble(TAssemblyKind::kRequest, false, &plain, false);
  EXPECT_FALSE(p.ShowCC);
  EXPECT_EQ(p.BCC, "archive@example.org");
  EXPECT_EQ(p.Account, "Work");  // an empty name is the first account, not the default
}

TEST_F(AssemblyTest, ReplyAllAnswersEveryoneButTheUserAndDuplicates) {
  source.ReplyTo = "list@example.org";
  // To gets the author plus the Reply-To; CC gets everyone else from To and CC minus the user's
  // accounts and the author, compared without case.
  const CustomDataRecord r = MakeReplyAllRequest(settings, source);
  EXPECT_EQ(r.Subject, "RE:Lunch");
  EXPECT_EQ(r.MailTo, "ann@example.org,list@example.org");
  // bob@work and Bob.Home are the user's; ANN@ is the author again.
  EXPECT_EQ(r.MailCC, "Carl <carl@example.org>, \"Dee, D.\" <dee@example.org>");
  EXPECT_EQ(r.FocusField, kFocusBody);
  EXPECT_TRUE(r.QuoteSelected);
  EXPECT_EQ(r.SignatureName, "Sig");

  source.ReplyTo = "ann@example.org";
  // A Reply-To equal to the author is not added twice.
  EXPECT_EQ(MakeReplyAllRequest(settings, source).MailTo, "ann@example.org");

  // Fed back into assembly, the request quotes the source and adds the default signature, because
  // it asks for the quote and names that signature.
  const cComposeContent c = Assemble(TAssemblyKind::kRequest, false, &r);
  EXPECT_EQ(c.CC, r.MailCC);
  EXPECT_EQ(c.Body,
            BodyText({"", "", "-- ", "Bob", "", "Original message from: Ann Smith ", ">A", ">B"}));
}

}  // namespace
}  // namespace rp::test_compose
