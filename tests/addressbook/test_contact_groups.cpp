// Groups and the operations on their contacts.
#include <gtest/gtest.h>

#include "addressbook/unitContactsSupport.h"
#include "tests/addressbook/AddressBookFixture.h"

namespace rp {
namespace {

using test::AddressBookTest;

// Builds a contact with only a name and an optional email set, so every other field keeps its
// default and record comparisons see only what a test sets.
cContact Named(const std::string& name, const std::string& email = "") {
  cContact c;
  c.Name = name;
  c.Email = email;
  return c;
}

// CreateGroup drops characters it will not allow in a file name, so "a/b*c" comes back as "abc".
// It appends to ContactGroups in creation order, and the new group's file reads back empty. Open()
// rereads from disk, so the list surviving it shows the groups were stored. DeleteGroup removes
// both the .mcg file and the entry.
TEST_F(AddressBookTest, GroupsAreCreatedCleanedAndSurviveARestart) {
  EXPECT_EQ(CreateGroup(*s, "a/b*c"), "abc");
  EXPECT_EQ(CreateGroup(*s, "Friends"), "Friends");
  EXPECT_EQ(GroupFile("abc"), "");
  EXPECT_EQ(s->ContactGroups, (std::vector<std::string>{"abc", "Friends"}));
  Open();
  EXPECT_EQ(s->ContactGroups.size(), 2u);
  DeleteGroup(*s, "abc");
  EXPECT_FALSE(fs.Exists("/home/Contacts/abc.mcg"));
  Open();
  EXPECT_EQ(s->ContactGroups, std::vector<std::string>{"Friends"});
}

// One refused group name: the suffix for the test name, the text passed to CreateGroup, and the
// exact message the thrown error must carry.
struct RefusedGroup {
  const char* name;
  const char* typed;
  const char* text;
};

class GroupNameTest : public AddressBookTest, public ::testing::WithParamInterface<RefusedGroup> {};

// Every file is snapshotted after one valid group exists, so a refused name that still touched the
// disk or the in-memory list fails the last two checks. FAIL() is reached only if CreateGroup
// returns instead of throwing.
TEST_P(GroupNameTest, IsRefusedAndChangesNothing) {
  CreateGroup(*s, "Friends");
  const auto files = fs.AllFiles();
  try {
    CreateGroup(*s, GetParam().typed);
    FAIL() << "accepted";
  } catch (const cContactError& e) {
    EXPECT_EQ(e.kind(), cContactError::kRefused);
    EXPECT_EQ(std::string(e.what()), GetParam().text);
  }
  EXPECT_EQ(fs.AllFiles(), files);
  EXPECT_EQ(s->ContactGroups, std::vector<std::string>{"Friends"});
}

// The cases are a name that cleaning empties, a name of spaces, one starting with a dot, a
// case-only clash with an existing group, and the main contacts name. The main name is refused as
// existing although it is not in ContactGroups. The lambda makes each name field the test name.
INSTANTIATE_TEST_SUITE_P(Cases, GroupNameTest,
                         ::testing::Values(RefusedGroup{"EmptyAfterCleaning", "\\/:*?",
                                                        kBadGroupName},
                                           RefusedGroup{"Blank", "   ", kBadGroupName},
                                           RefusedGroup{"HiddenFile", ".secret", kBadGroupName},
                                           RefusedGroup{"ExistingName", "friends", kGroupExists},
                                           RefusedGroup{"TheMainGroup", "Contacts", kGroupExists}),
                         [](const auto& info) { return std::string(info.param.name); });

// 251 bytes is accepted and 252 throws, so the limit is pinned from both sides and an off-by-one
// shows up.
TEST_F(AddressBookTest, TooLongGroupNameIsRefused) {
  EXPECT_THROW(CreateGroup(*s, std::string(252, 'g')), cContactError);
  EXPECT_EQ(CreateGroup(*s, std::string(251, 'g')), std::string(251, 'g'));
}

// The renamed group keeps its index in ContactGroups, with C taking A's place ahead of B. Its file
// moves, so the old path is gone while the contact and its email read back under the new name.
TEST_F(AddressBookTest, RenamingAGroupKeepsItsContactsAndPlace) {
  CreateGroup(*s, "A");
  CreateGroup(*s, "B");
  cGroupFile a(*s, "A");
  AddContact(a.File(), Named("Ann", "ann@x"));
  EXPECT_EQ(RenameGroup(*s, "A", "C"), "C");
  EXPECT_EQ(s->ContactGroups, (std::vector<std::string>{"C", "B"}));
  EXPECT_FALSE(fs.Exists("/home/Contacts/A.mcg"));
  cGroupFile c(*s, "C");
  EXPECT_EQ(ReadContact(c.File(), "Ann").Email, "ann@x");
}

// The target "b" differs from the existing "B" only by case, so the clash check must fold case.
// B's file bytes are compared before and after to prove nothing overwrote them.
TEST_F(AddressBookTest, RenamingAGroupOntoAnotherIsRefused) {
  CreateGroup(*s, "A");
  CreateGroup(*s, "B");
  cGroupFile b(*s, "B");
  AddContact(b.File(), Named("Bob"));
  const std::string before = GroupFile("B");
  EXPECT_THROW(RenameGroup(*s, "A", "b"), cContactError);
  EXPECT_EQ(GroupFile("B"), before);
  EXPECT_EQ(s->ContactGroups, (std::vector<std::string>{"A", "B"}));
}

// Later.mcg exists on disk but is not in ContactGroups. The rename must fail with kFileError
// instead of treating the name as free, and it must leave the stray file's bytes, the list and A's
// file untouched.
TEST_F(AddressBookTest, AFileOfTheNewNameNotInTheListIsNeverReplaced) {
  CreateGroup(*s, "A");
  fs.PutFile("/home/Contacts/Later.mcg", "[Kept]\r\nEmail=k@x\r\n");
  try {
    RenameGroup(*s, "A", "Later");
    FAIL();
  } catch (const cContactError& e) {
    EXPECT_EQ(e.kind(), cContactError::kFileError);
  }
  EXPECT_EQ(GroupFile("Later"), "[Kept]\r\nEmail=k@x\r\n");
  EXPECT_EQ(s->ContactGroups, std::vector<std::string>{"A"});
  EXPECT_TRUE(fs.Exists("/home/Contacts/A.mcg"));
}

// The second contact differs from the first only in the case of its name, so AddContact compares
// names case-insensitively and the first record's email survives.
TEST_F(AddressBookTest, AddingUnderATakenNameIsRefusedAndTheOtherKept) {
  AddContact(*s->ContactsFile, Named("Ann", "ann@x"));
  cContact again = Named("ann", "other@x");
  again.Notes = "";
  try {
    AddContact(*s->ContactsFile, again);
    FAIL();
  } catch (const cContactError& e) {
    EXPECT_EQ(std::string(e.what()), kContactExists);
  }
  EXPECT_EQ(ReadContact(*s->ContactsFile, "Ann").Email, "ann@x");
}

// One contact name that both AddContact and RenameContact must refuse, with a suffix used as the
// test name.
struct BadContactName {
  const char* name;
  std::string typed;
};

class ContactNameTest : public AddressBookTest,
                        public ::testing::WithParamInterface<BadContactName> {};

// The main file's bytes are captured after one valid add. Both the add and the rename to the bad
// name must throw and leave those bytes unchanged.
TEST_P(ContactNameTest, IsRefusedForAddAndRename) {
  AddContact(*s->ContactsFile, Named("Ann"));
  const std::string before = MainFile();
  EXPECT_THROW(AddContact(*s->ContactsFile, Named(GetParam().typed)), cContactError);
  EXPECT_THROW(RenameContact(*s->ContactsFile, "Ann", GetParam().typed), cContactError);
  EXPECT_EQ(MainFile(), before);
}

// A name is written as a bracketed section header in the group file, so a "]" or a line break in
// it could not be stored. Empty and whitespace-only names are refused as well.
INSTANTIATE_TEST_SUITE_P(Cases, ContactNameTest,
                         ::testing::Values(BadContactName{"Empty", ""},
                                           BadContactName{"Blank", "  \t "},
                                           BadContactName{"Bracket", "a]b"},
                                           BadContactName{"LineBreak", "a\nb"},
                                           BadContactName{"CarriageReturn", "a\rb"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Renaming keeps every field, multi-line notes included, so the read-back record equals the
// original with only Name changed, and it keeps its place before Bob. A rename onto another
// contact's name in different case is refused, while a rename that only changes a contact's own
// case succeeds.
TEST_F(AddressBookTest, RenamingAContactKeepsItsValuesAndRefusesATakenName) {
  cContact ann = Named("Ann", "ann@x");
  ann.Notes = "n1\r\nn2";
  AddContact(*s->ContactsFile, ann);
  AddContact(*s->ContactsFile, Named("Bob", "bob@x"));
  EXPECT_EQ(RenameContact(*s->ContactsFile, "Ann", "Anna"), "Anna");
  cContact back = ReadContact(*s->ContactsFile, "Anna");
  ann.Name = "Anna";
  EXPECT_EQ(back, ann);
  EXPECT_EQ(ContactNames(*s->ContactsFile), (std::vector<std::string>{"Anna", "Bob"}));
  EXPECT_THROW(RenameContact(*s->ContactsFile, "Anna", "BOB"), cContactError);
  EXPECT_EQ(ReadContact(*s->ContactsFile, "Bob").Email, "bob@x");
  // A change of case only is a rename of the same contact.
  EXPECT_EQ(RenameContact(*s->ContactsFile, "Bob", "BOB"), "BOB");
  EXPECT_EQ(ContactNames(*s->ContactsFile), (std::vector<std::string>{"Anna", "BOB"}));
}

// MoveContact copies the whole record, work company included, into the target and removes the
// source section. When the target already has that name it throws and neither side changes. The
// pane lists the main file in its order, so Bob, added first, comes before the moved Ann.
TEST_F(AddressBookTest, MovingContactsCarriesEveryValueAndRefusesATakenName) {
  CreateGroup(*s, "Work");
  cGroupFile work(*s, "Work");
  cContact ann = Named("Ann", "ann@x");
  ann.WorkCompany = "Acme";
  AddContact(work.File(), ann);
  AddContact(work.File(), Named("Bob", "bob@x"));
  AddContact(*s->ContactsFile, Named("Bob", "home-bob@x"));
  MoveContact("Ann", work.File(), *s->ContactsFile);
  EXPECT_EQ(ReadContact(*s->ContactsFile, "Ann"), ann);
  EXPECT_FALSE(work.File().SectionExists("Ann"));
  EXPECT_THROW(MoveContact("Bob", work.File(), *s->ContactsFile), cContactError);
  EXPECT_EQ(ReadContact(*s->ContactsFile, "Bob").Email, "home-bob@x");
  EXPECT_TRUE(work.File().SectionExists("Bob"));
  EXPECT_EQ(ListContactPane(*s), (std::vector<std::string>{"Bob", "Ann"}));
}

// FailWritesAfter(0) makes the first write fail, so the target cannot be saved. The source section
// must remain both in memory and in the file's bytes, and the target must not gain it.
TEST_F(AddressBookTest, AMoveThatCannotWriteTheTargetLeavesTheSource) {
  CreateGroup(*s, "Work");
  cGroupFile work(*s, "Work");
  AddContact(work.File(), Named("Ann", "ann@x"));
  fs.FailWritesAfter(0);
  EXPECT_THROW(MoveContact("Ann", work.File(), *s->ContactsFile), cContactError);
  fs.ClearFaults();
  EXPECT_TRUE(work.File().SectionExists("Ann"));
  EXPECT_NE(GroupFile("Work").find("[Ann]"), std::string::npos);
  EXPECT_FALSE(s->ContactsFile->SectionExists("Ann"));
}

// With replace false, names already present or repeated in the batch are skipped
// case-insensitively. "ann" clashes with the stored record and "BOB" with the "Bob" just imported,
// so Imported is 1 and both land in Skipped. The sync count is taken first, to show the whole
// batch costs at most one file-plus-folder sync. With replace true, the stored record is
// overwritten and ends up after Bob.
TEST_F(AddressBookTest, AnImportSkipsTakenNamesUnlessReplacingAndWritesOnce) {
  AddContact(*s->ContactsFile, Named("Ann", "ann@x"));
  const long syncs = fs.SyncPoints();
  auto r =
      AddContacts(*s->ContactsFile, {Named("ann", "new@x"), Named("Bob"), Named("BOB")}, false);
  EXPECT_EQ(r.Imported, 1);
  EXPECT_EQ(r.Skipped, (std::vector<std::string>{"ann", "BOB"}));
  EXPECT_EQ(ReadContact(*s->ContactsFile, "Ann").Email, "ann@x");
  EXPECT_LE(fs.SyncPoints() - syncs, 2);  // one atomic replace: the file, its folder
  r = AddContacts(*s->ContactsFile, {Named("Ann", "new@x")}, true);
  EXPECT_EQ(r.Imported, 1);
  EXPECT_EQ(ReadContact(*s->ContactsFile, "Ann").Email, "new@x");
  EXPECT_EQ(ContactNames(*s->ContactsFile), (std::vector<std::string>{"Bob", "Ann"}));
}

// Three of four contacts are deleted in one call and the file is reopened, so finding only B
// proves the removal reached disk and not just memory.
TEST_F(AddressBookTest, DeletingThreeContactsRemovesThemFromTheFile) {
  for (const char* n : {"A", "B", "C", "D"}) AddContact(*s->ContactsFile, Named(n));
  DeleteContacts(*s->ContactsFile, {"A", "C", "D"});
  Open();
  EXPECT_EQ(ContactNames(*s->ContactsFile), std::vector<std::string>{"B"});
}

// A directory at the group file's path makes Open() list no group, so the name is pushed into the
// list by hand. The group then reports unreadable and lists no contacts, and CheckWritable throws
// instead of letting a write replace the path.
TEST_F(AddressBookTest, AGroupFileThatCannotBeReadIsNeverReplaced) {
  // A folder where the group file should be: it cannot be read as a file.
  fs.CreateDirectory("/home/Contacts/Odd.mcg");
  Open();
  ASSERT_EQ(s->ContactGroups, std::vector<std::string>{});
  s->ContactGroups.push_back("Odd");
  cGroupFile odd(*s, "Odd");
  EXPECT_FALSE(odd.Readable());
  EXPECT_TRUE(ContactNames(odd.File()).empty());
  EXPECT_THROW(odd.CheckWritable(), cContactError);
}

// A single-contact request copies the address, account and signature and expects FocusField 3. A
// group request joins the addresses with commas, leaves out contacts without an email, and leaves
// account and signature empty.
TEST_F(AddressBookTest, MailRequestsLeaveOutContactsWithoutAddress) {
  cContact ann = Named("Ann", "ann@x");
  ann.UseAccount = "Work";
  ann.UseSignature = "Formal";
  AddContact(*s->ContactsFile, ann);
  AddContact(*s->ContactsFile, Named("Nobody"));
  AddContact(*s->ContactsFile, Named("Bob", "bob@x"));
  AddContact(*s->ContactsFile, Named("Last"));
  const auto one = MailRequestForContact(*s->ContactsFile, "Ann");
  EXPECT_EQ(one.MailTo, "ann@x");
  EXPECT_EQ(one.AccountName, "Work");
  EXPECT_EQ(one.SignatureName, "Formal");
  EXPECT_EQ(one.FocusField, 3);
  const auto group = MailRequestForGroup(*s->ContactsFile);
  EXPECT_EQ(group.MailTo, "ann@x,bob@x");
  EXPECT_EQ(group.AccountName, "");
  EXPECT_EQ(group.SignatureName, "");
}

}  // namespace
}  // namespace rp
