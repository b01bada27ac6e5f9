/*
 * Tests account management against an in-memory file system, so every write can be read back as
 * settings or as the raw accounts file text. Default-account helpers, cAddAccount's validation and
 * initial fields, the cAccountProperties load/OK round trip and the cAccountsWindow list model are
 * driven directly, with no real windows. The fixture opens the settings files under /home. A
 * recording dialog answers every confirmation. A scripted window object stands in for the
 * Properties and New Account windows and can edit settings as a user would before returning its
 * answer, so the list window's refresh afterwards sees those edits.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/MemFileSystem.h"
#include "shell/unitEncryptSupport.h"
#include "shell/unitOptions.h"
#include "tests/support/RecordingDialogs.h"
#include "transport/unitAccountProperties.h"
#include "transport/unitAccounts.h"
#include "transport/unitAccountsSupport.h"
#include "transport/unitAddAccount.h"

namespace rp {
namespace {

// Opens no window: reports the answer the test chose and runs an action
// standing for what the user did in the window.
class ScriptedWindows : public IAccountWindows {
 public:
  // Records the account asked for, in call order, then runs the optional action before returning
  // the chosen answer, so any edits made "in the window" are already in the settings when the
  // caller refreshes.
  bool ShowAccountProperties(const std::string& account) override {
    shown.push_back(account);
    if (on_properties) on_properties(account);
    return properties_ok;
  }
  // The action runs before the answer is returned; for example, a test adds account "C" here so
  // that the list window's refill finds it.
  bool ShowNewAccount() override {
    if (on_new) on_new();
    return new_ok;
  }
  // Answers returned to the caller; true stands for the user pressing OK in the window.
  bool properties_ok = true, new_ok = true;
  std::function<void(const std::string&)> on_properties;
  std::function<void()> on_new;
  std::vector<std::string> shown;
};

class AccountsTest : public ::testing::Test {
 protected:
  // The /home directory must exist before OpenSettingsFiles opens files under "/home/".
  AccountsTest() {
    platform::CreateDirectories(fs, "/home");
    s = OpenSettingsFiles(fs, "/home/");
    dialogs.answer = MsgResult::kYes;  // every question the test did not answer: Yes
  }
  // Goes through the same Done call as the New Account window, so key order and default handling
  // are the real ones. The ASSERT returns only from this helper: a failure is recorded, but the
  // calling test keeps running.
  void AddAccount(const std::string& name, const std::string& email = "",
                  bool make_default = false) {
    cNewAccountFields f;
    f.AccountName = name;
    f.Email = email;
    f.MakeDefault = make_default;
    ASSERT_TRUE(cAddAccount::Done(*s, f).ok);
  }
  // Raw bytes of the accounts file, used where a test must see the stored form itself, such as the
  // absence of a clear-text password or an exact "Password=" line.
  std::string AccountsText() { return fs.GetFile("/home/DA3_Accounts.ini"); }

  // Declared before s, so it is constructed first and destroyed last, and outlives the settings
  // object that reads and writes through it.
  platform::MemFileSystem fs;
  std::unique_ptr<cSettingsFiles> s;
  test::RecordingDialogs dialogs;
  ScriptedWindows windows;
};

// With no sections, both helpers return the sentinel "INVALID ACCOUNT!". Adding Home and then Work
// without make_default writes no default, so the first section wins. ResolveAccount("") still
// gives the first section "Home" even after the default becomes "Work". A name that matches a
// section in another case is returned as passed. A default that names no section falls back to the
// first section again.
TEST_F(AccountsTest, DefaultAccountResolvesToTheFirstSectionWhenUnsetOrGone) {
  EXPECT_EQ(GetDefaultAccount(*s), "INVALID ACCOUNT!");
  EXPECT_EQ(ResolveAccount(*s, "Anything"), "INVALID ACCOUNT!");
  AddAccount("Home");
  AddAccount("Work");
  EXPECT_EQ(GetDefaultAccount(*s), "Home");  // no "DefaultAccount"
  SetDefaultAccount(*s, "Work");
  EXPECT_EQ(s->OptionsFile->ReadString("Accounts", "DefaultAccount"), "Work");
  EXPECT_EQ(GetDefaultAccount(*s), "Work");
  EXPECT_EQ(ResolveAccount(*s, ""), "Home");
  EXPECT_EQ(ResolveAccount(*s, "work"), "work");  // section names ignore case
  SetDefaultAccount(*s, "Deleted");
  EXPECT_EQ(GetDefaultAccount(*s), "Home");
}

// B was made the default, then deleted. The option still says "B", but resolution falls back to A.
// After a deletion the selection moves to the remaining row. Answering No leaves the section in
// place and Delete returns false. Deleting the last row leaves no selection (-1), and both buttons
// report disabled.
TEST_F(AccountsTest, DeletingTheDefaultAccountLeavesTheOptionAndFallsBackToTheFirst) {
  AddAccount("A");
  AddAccount("B", "", true);
  cAccountsWindow w(*s, dialogs, windows);
  w.Select(1);
  ASSERT_TRUE(w.Delete());
  EXPECT_EQ(s->OptionsFile->ReadString("Accounts", "DefaultAccount"), "B");
  EXPECT_EQ(GetDefaultAccount(*s), "A");
  EXPECT_EQ(dialogs.Lines(), std::vector<std::string>{
                                 "Confirmation|Are you certain you wish to delete this account?"});
  EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::kWarning);
  ASSERT_EQ(w.Items().size(), 1u);
  EXPECT_EQ(w.Selected(), 0);
  dialogs.answer = MsgResult::kNo;
  EXPECT_FALSE(w.Delete());
  EXPECT_TRUE(s->AccountsFile->SectionExists("A"));
  dialogs.answer = MsgResult::kYes;
  EXPECT_TRUE(w.Delete());
  EXPECT_EQ(w.Selected(), -1);
  EXPECT_FALSE(w.PropertiesEnabled());
  EXPECT_FALSE(w.DeleteEnabled());
}

// Checks the exact order of the written keys and the values filled in when the fields are left at
// their defaults: ports 110 and 587, StartTLS for both servers, and SMTPAuth on. The password is
// stored scrambled, so the text "=pw" never appears in the file, yet ReadScrambled returns "pw".
// No make_default is set here, and the account still becomes the default because MakeDefault
// starts true.
TEST_F(AccountsTest, NewAccountWritesItsKeysInOrderWithSecureDefaults) {
  cNewAccountFields f;
  f.AccountName = "Home";
  f.YourName = "Ann";
  f.Email = "ann@example.com";
  f.UserID = "ann";
  f.Password = "pw";
  f.POP3Server = "pop.example.com";
  f.SMTPServer = "smtp.example.com";
  ASSERT_TRUE(cAddAccount::Done(*s, f).ok);
  const std::string text = AccountsText();
  std::vector<std::string> keys;
  for (const auto& [k, v] : s->AccountsFile->ReadSectionValues("Home")) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"Name", "Email", "UserID", "Password", "POP3Server",
                                            "POP3Port", "SMTPServer", "SMTPPort", "POP3Security",
                                            "SMTPSecurity", "SMTPAuth"}));
  EXPECT_EQ(s->AccountsFile->ReadString("Home", "POP3Port"), "110");
  EXPECT_EQ(s->AccountsFile->ReadString("Home", "SMTPPort"), "587");
  EXPECT_EQ(s->AccountsFile->ReadInteger("Home", "POP3Security", -1), kSecurityStartTLS);
  EXPECT_EQ(s->AccountsFile->ReadInteger("Home", "SMTPSecurity", -1), kSecurityStartTLS);
  EXPECT_TRUE(s->AccountsFile->ReadBool("Home", "SMTPAuth", false));
  EXPECT_EQ(text.find("=pw"), std::string::npos);  // never in the clear
  EXPECT_EQ(ReadScrambled(*s->AccountsFile, "Home", "Password"), "pw");
  EXPECT_EQ(GetDefaultAccount(*s), "Home");  // "make default" is ticked initially
}

TEST_F(AccountsTest, NewAccountWindowStartsWithoutSampleValuesAndDefaultOnlyForTheFirst) {
  cNewAccountFields first = cAddAccount::InitialFields(*s);
  EXPECT_EQ(first.AccountName, "My mail account");
  for (const std::string* sample :
       {&first.YourName, &first.Email, &first.UserID, &first.POP3Server, &first.SMTPServer})
    EXPECT_EQ(*sample, "");
  EXPECT_EQ(first.POP3Port, "110");
  EXPECT_EQ(first.SMTPPort, "587");
  EXPECT_TRUE(first.MakeDefault);
  ASSERT_TRUE(cAddAccount::Done(*s, first).ok);
  EXPECT_EQ(s->AccountsFile->ReadString("My mail account", "UserID", "?"), "");
  EXPECT_FALSE(cAddAccount::InitialFields(*s).MakeDefault);
}

// "  home " is refused as well, so the name is trimmed and compared ignoring case before the
// duplicate check. A refused Done reports its caption and text instead of writing anything.
TEST_F(AccountsTest, NewAccountWithAnExistingNameInAnyCaseIsRefused) {
  AddAccount("Home");
  cNewAccountFields f;
  for (const char* name : {"Home", "HOME", "  home "}) {
    f.AccountName = name;
    auto r = cAddAccount::Done(*s, f);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.caption, "Error");
    EXPECT_EQ(r.text, "An account bearing this name already exists. Please choose another one.");
  }
  EXPECT_EQ(AccountNames(*s), std::vector<std::string>{"Home"});
}

// Names containing ']', '[', a tab, or only spaces are all refused, and no section is created for
// any of them. DoneEnabled is tested only with an empty and a one-letter name.
TEST_F(AccountsTest, NamesASectionCannotHoldAreRefused) {
  cNewAccountFields f;
  for (const char* name : {"a]b", "[x", "tab\there", "   "}) {
    f.AccountName = name;
    EXPECT_FALSE(cAddAccount::Done(*s, f).ok) << name;
  }
  EXPECT_TRUE(AccountNames(*s).empty());
  EXPECT_TRUE(cAddAccount::DoneEnabled("x"));
  EXPECT_FALSE(cAddAccount::DoneEnabled(""));
}

// An empty box also gets the standard port (TLS proposes 995 and 465). Traced rows: StartTLS turns
// POP3 995 into 110 and SMTP 465 or 25 into 587; None turns SMTP 587 into 25. Values such as
// "2110" or "abc" are kept as typed.
TEST_F(AccountsTest, SecurityChoicesProposeTheirStandardPorts) {
  // Standard ports of the box's own server kind are replaced; anything
  // else the user typed stays.
  struct Case {
    int security;
    const char* pop3_now;
    const char* pop3;
    const char* smtp_now;
    const char* smtp;
  } cases[] = {
      {kSecurityTLS, "110", "995", "25", "465"},
      {kSecurityTLS, "", "995", "", "465"},
      {kSecurityStartTLS, "995", "110", "465", "587"},
      {kSecurityStartTLS, "110", "110", "25", "587"},
      {kSecurityNone, "995", "110", "587", "25"},
      {kSecurityTLS, "2110", "2110", "2525", "2525"},
      {kSecurityTLS, "abc", "abc", "abc", "abc"},
      {kSecurityTLS, "25", "25", "110", "110"},  // the other kind's port is not touched
  };
  // The security value and the typed port are streamed into the failure message so that a failing
  // row can be identified.
  for (const auto& c : cases) {
    EXPECT_EQ(cAddAccount::ProposePOP3Port(c.security, c.pop3_now), c.pop3)
        << c.security << c.pop3_now;
    EXPECT_EQ(cAddAccount::ProposeSMTPPort(c.security, c.smtp_now), c.smtp)
        << c.security << c.smtp_now;
  }
}

// The POP3 password holds '=', CR LF, a control byte, quotes, spaces and a byte above 0x7F, all of
// which a plain ini line could misread. The SMTP password has leading and trailing spaces. Both
// must come back unchanged after passing through the scrambled form. Ports are stored as typed,
// including the non-numeric "abc".
TEST_F(AccountsTest, PropertiesRoundTripEveryFieldAndBothScrambledPasswords) {
  AddAccount("Home");
  cAccountSettings a = cAccountProperties::Load(*s, "Home");
  a.Name = "Ann Smith";
  a.Email = "ann@example.com";
  a.ReplyAddress = "reply@example.com";
  a.Organization = "ACME";
  a.POP3Server = "::1";
  a.SMTPServer = "127.0.0.1";
  a.UserID = "ann";
  a.Password = std::string("p%w=\r\n\x01 \"q\" \xE9", 13);
  a.POP3Port = "1995";
  a.SMTPPort = "abc";
  a.LeaveMailOnServer = true;
  a.DoNotCheckMail = true;
  a.POP3Security = kSecurityTLS;
  a.SMTPSecurity = kSecurityNone;
  a.SMTPAuth = false;
  a.SMTPUserID = "relay";
  a.SMTPPassword = " secret ";
  ASSERT_TRUE(cAccountProperties::OK(*s, "Home", a).ok);

  // Through the file, as the next run sees it.
  s->AccountsFile->Reload();
  cAccountSettings b = cAccountProperties::Load(*s, "Home");
  EXPECT_EQ(b.Name, a.Name);
  EXPECT_EQ(b.Email, a.Email);
  EXPECT_EQ(b.ReplyAddress, a.ReplyAddress);
  EXPECT_EQ(b.Organization, a.Organization);
  EXPECT_EQ(b.POP3Server, a.POP3Server);
  EXPECT_EQ(b.SMTPServer, a.SMTPServer);
  EXPECT_EQ(b.UserID, a.UserID);
  EXPECT_EQ(b.Password, a.Password);
  EXPECT_EQ(b.POP3Port, "1995");
  EXPECT_EQ(b.SMTPPort, "abc");
  EXPECT_TRUE(b.LeaveMailOnServer);
  EXPECT_TRUE(b.DoNotCheckMail);
  EXPECT_EQ(b.POP3Security, kSecurityTLS);
  EXPECT_EQ(b.SMTPSecurity, kSecurityNone);
  EXPECT_FALSE(b.SMTPAuth);
  EXPECT_EQ(b.SMTPUserID, "relay");
  EXPECT_EQ(b.SMTPPassword, " secret ");
  // The SMTP password is scrambled too, so its text never appears in the file.
  EXPECT_EQ(AccountsText().find("secret"), std::string::npos);
  // Looking up the key "name" in lower case finds the stored "Name": key lookup ignores case.
  EXPECT_TRUE(s->AccountsFile->ValueExists("Home", "name"));
  // "abc" is not a port, so EffectivePort returns the default for SMTP with no security, 25.
  // "1995" is valid and is used as it stands.
  EXPECT_EQ(EffectivePort(b.SMTPPort, DefaultSMTPPort(b.SMTPSecurity)), 25);
  EXPECT_EQ(EffectivePort(b.POP3Port, DefaultPOP3Port(b.POP3Security)), 1995);
}

// POP3Server is set because OK refuses an account with both servers empty. An empty password is
// written as a bare "Password=" line between CRLFs, not as a scrambled form of the empty string,
// and it reads back empty.
TEST_F(AccountsTest, EmptyPasswordIsStoredAsAnEmptyValue) {
  AddAccount("Home");
  cAccountSettings a = cAccountProperties::Load(*s, "Home");
  a.POP3Server = "pop";
  a.Password = "";
  ASSERT_TRUE(cAccountProperties::OK(*s, "Home", a).ok);
  EXPECT_NE(AccountsText().find("\r\nPassword=\r\n"), std::string::npos);
  EXPECT_EQ(ReadScrambled(*s->AccountsFile, "Home", "Password"), "");
}

// OK checks the fields before it writes anything: the changed Email is refused along with the
// rest, and the file text stays byte-identical. Once one server is filled in, the same settings
// are accepted.
TEST_F(AccountsTest, PropertiesRefuseTwoEmptyServersAndWriteNothing) {
  AddAccount("Home");
  const std::string before = AccountsText();
  cAccountSettings a = cAccountProperties::Load(*s, "Home");
  a.POP3Server.clear();
  a.SMTPServer.clear();
  a.Email = "changed";
  auto r = cAccountProperties::OK(*s, "Home", a);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, "Please enter something for the POP3 and SMTP servers!");
  EXPECT_EQ(AccountsText(), before);
  a.SMTPServer = "smtp";  // one server is enough
  EXPECT_TRUE(cAccountProperties::OK(*s, "Home", a).ok);
}

// A section holding only POP3Server reads as no security and no SMTP auth, so the default ports
// are 110 and 25. "0" and "65536" fall outside the accepted range, and "-1" and " 12x" do not
// parse, so each of them gives the fallback 110.
TEST_F(AccountsTest, OlderSectionWithoutSecurityKeysReadsAsPlain) {
  s->AccountsFile->WriteString("Old", "POP3Server", "pop");
  cAccountSettings a = ReadAccountSettings(*s, "Old");
  EXPECT_EQ(a.POP3Security, kSecurityNone);
  EXPECT_EQ(a.SMTPSecurity, kSecurityNone);
  EXPECT_FALSE(a.SMTPAuth);
  EXPECT_EQ(EffectivePort(a.POP3Port, DefaultPOP3Port(a.POP3Security)), 110);
  EXPECT_EQ(EffectivePort(a.SMTPPort, DefaultSMTPPort(a.SMTPSecurity)), 25);
  for (const char* bad : {"0", "65536", "-1", " 12x"})
    EXPECT_EQ(EffectivePort(bad, 110), 110) << bad;
}

// The second column shows Email, or ReplyAddress when Email is empty (B has none). Checked is the
// inverse of DoNotCheckMail. The list opens with the first row selected, so Properties is enabled
// at once.
TEST_F(AccountsTest, ListShowsEmailOrReplyAddressTheCheckAndTheDefault) {
  AddAccount("A", "a@example.com");
  AddAccount("B");
  s->AccountsFile->WriteString("B", "ReplyAddress", "b-reply@example.com");
  s->AccountsFile->WriteBool("B", "DoNotCheckMail", true);
  SetDefaultAccount(*s, "B");
  cAccountsWindow w(*s, dialogs, windows);
  ASSERT_EQ(w.Items().size(), 2u);
  EXPECT_EQ(w.Selected(), 0);
  EXPECT_TRUE(w.PropertiesEnabled());
  EXPECT_EQ(w.Items()[0].Second, "a@example.com");
  EXPECT_TRUE(w.Items()[0].Checked);
  EXPECT_FALSE(w.Items()[0].IsDefault);
  EXPECT_EQ(w.Items()[1].Second, "b-reply@example.com");
  EXPECT_FALSE(w.Items()[1].Checked);
  EXPECT_TRUE(w.Items()[1].IsDefault);
}

// SetChecked writes the inverse value, stored as "1" when unticked and "0" when ticked again.
TEST_F(AccountsTest, UntickingAnAccountWritesDoNotCheckMail) {
  AddAccount("A");
  cAccountsWindow w(*s, dialogs, windows);
  w.SetChecked(0, false);
  EXPECT_EQ(s->AccountsFile->ReadString("A", "DoNotCheckMail"), "1");
  w.SetChecked(0, true);
  EXPECT_EQ(s->AccountsFile->ReadString("A", "DoNotCheckMail"), "0");
}

// After the window answers OK, New refills the list and selects the last row, index 2 for the
// added "C". When the window answers Cancel, New returns false and leaves the selection at 0.
TEST_F(AccountsTest, NewRefillsAndSelectsTheLastItem) {
  AddAccount("A");
  AddAccount("B");
  cAccountsWindow w(*s, dialogs, windows);
  windows.on_new = [&] { AddAccount("C"); };
  EXPECT_TRUE(w.New());
  ASSERT_EQ(w.Items().size(), 3u);
  EXPECT_EQ(w.Selected(), 2);
  windows.new_ok = false;
  windows.on_new = nullptr;
  w.Select(0);
  EXPECT_FALSE(w.New());
  EXPECT_EQ(w.Selected(), 0);
}

// Properties opens the selected row, A, which is selected when the list is built. After OK the row
// is re-read from the file: Email now empty gives the reply address, and DoNotCheckMail unticks
// the row.
TEST_F(AccountsTest, PropertiesRefreshTheItemAfterOk) {
  AddAccount("A", "old@example.com");
  cAccountsWindow w(*s, dialogs, windows);
  windows.on_properties = [&](const std::string& name) {
    cAccountSettings a = cAccountProperties::Load(*s, name);
    a.Email = "";
    a.ReplyAddress = "r@example.com";
    a.DoNotCheckMail = true;
    a.POP3Server = "p";
    cAccountProperties::OK(*s, name, a);
  };
  EXPECT_TRUE(w.Properties());
  EXPECT_EQ(windows.shown, std::vector<std::string>{"A"});
  EXPECT_EQ(w.Items()[0].Second, "r@example.com");
  EXPECT_FALSE(w.Items()[0].Checked);
}

// SetAsDefault writes the option and updates the IsDefault flag of every row, so the old default
// loses its mark.
TEST_F(AccountsTest, SetAsDefaultMarksTheItem) {
  AddAccount("A");
  AddAccount("B");
  cAccountsWindow w(*s, dialogs, windows);
  w.Select(1);
  w.SetAsDefault();
  EXPECT_EQ(GetDefaultAccount(*s), "B");
  EXPECT_TRUE(w.Items()[1].IsDefault);
  EXPECT_FALSE(w.Items()[0].IsDefault);
}

// Renaming keeps the section's keys and its place in the list, so "Home" stays first. "b" is
// refused because it matches B ignoring case, and the refusal shows the same error text as Done.
// An empty name is refused without changing the row. "HOME" is accepted because the only match is
// the row's own name.
TEST_F(AccountsTest, RenameKeepsTheKeysAndRefusesAnotherAccountsName) {
  AddAccount("A", "a@example.com", true);
  AddAccount("B");
  cAccountsWindow w(*s, dialogs, windows);
  EXPECT_TRUE(w.Rename(0, "Home"));
  EXPECT_EQ(AccountNames(*s), (std::vector<std::string>{"Home", "B"}));
  EXPECT_EQ(s->AccountsFile->ReadString("Home", "Email"), "a@example.com");
  // The default keeps the old name and so falls back to the first account.
  EXPECT_EQ(s->OptionsFile->ReadString("Accounts", "DefaultAccount"), "A");
  EXPECT_FALSE(w.Rename(0, "b"));
  EXPECT_EQ(dialogs.Lines().back(),
            "Error|An account bearing this name already exists. Please choose another one.");
  EXPECT_FALSE(w.Rename(0, ""));
  EXPECT_EQ(w.Items()[0].Name, "Home");
  EXPECT_TRUE(w.Rename(0, "HOME"));  // a change of case only
  EXPECT_EQ(AccountNames(*s), (std::vector<std::string>{"HOME", "B"}));
}

}  // namespace
}  // namespace rp
