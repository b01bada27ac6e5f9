// The completion list, completing an address, and its trigger.
#include <gtest/gtest.h>

#include "addressbook/unitAddressCompletion.h"
#include "addressbook/unitContactsSupport.h"
#include "addressbook/unitcAutoCompleteListLoader.h"
#include "tests/addressbook/AddressBookFixture.h"

namespace rp {
namespace {

using test::AddressBookTest;

void Add(platform::IniFile& f, const std::string& name, const std::string& email,
         const std::string& second = "") {
  cContact c;
  c.Name = name;
  c.Email = email;
  c.SecondaryEmail = second;
  AddContact(f, c);
}

class CompletionListTest : public AddressBookTest {
 protected:
  void SetUp() override {
    AddressBookTest::SetUp();
    Add(*s->ContactsFile, "Smith", "smith@a", "js@b");
    Add(*s->ContactsFile, "No Address", "");
    CreateGroup(*s, "Work");
    CreateGroup(*s, "Alpha");
    cGroupFile work(*s, "Work");
    Add(work.File(), "John", "", "john@w");
    cGroupFile alpha(*s, "Alpha");
    Add(alpha.File(), "Smith", "smith@a");
  }
};

TEST_F(CompletionListTest, EntriesComeContactByContactGroupByGroup) {
  EXPECT_EQ(BuildCompletionList(*s),
            (std::vector<std::string>{"smith@a", "Smith <smith@a>", "js@b", "Smith <js@b>",
                                      "john@w", "John <john@w>", "smith@a", "Smith <smith@a>"}));
}

TEST_F(CompletionListTest, TheSlicedLoaderGivesTheSameListAndStopsWhenDestroyed) {
  platform::SimpleEventLoop loop;
  std::vector<std::string> got;
  bool ready = false;
  {
    cCompletionListLoader loader(*s, loop, [&](std::vector<std::string> l) {
      got = std::move(l);
      ready = true;
    });
    loader.Start();
    EXPECT_FALSE(ready);  // nothing is read before the loop runs
    loop.RunUntil([&] { return ready; });
    EXPECT_TRUE(loader.Ready());
  }
  EXPECT_EQ(got, BuildCompletionList(*s));

  bool called = false;
  {
    cCompletionListLoader gone(*s, loop, [&](std::vector<std::string>) { called = true; });
    gone.Start();
  }
  loop.RunUntil([] { return false; });
  EXPECT_FALSE(called);
}

struct CompleteCase {
  const char* name;
  std::string text;
  bool completes;
  std::string result;
  size_t sel_start;
  size_t sel_length;
};

const std::vector<std::string> kList = {"smith@a", "Smith <smith@a>", "john@w", "John <john@w>",
                                        "Jo\xC3\xABl <joel@x>"};

class CompleteAddressTest : public ::testing::TestWithParam<CompleteCase> {};

TEST_P(CompleteAddressTest, Completes) {
  const auto& p = GetParam();
  auto r = CompleteAddress(p.text, kList);
  ASSERT_EQ(r.has_value(), p.completes);
  if (!r) return;
  EXPECT_EQ(r->text, p.result);
  EXPECT_EQ(r->sel_start, p.sel_start);
  EXPECT_EQ(r->sel_length, p.sel_length);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompleteAddressTest,
    ::testing::Values(CompleteCase{"FirstEntryInListOrder", "jo", true, "john@w", 2, 4},
                      CompleteCase{"AsciiCaseFolded", "SMI", true, "smith@a", 3, 4},
                      CompleteCase{"NameFormWhenOnlyItMatches", "smith ", true, "Smith <smith@a>",
                                   6, 9},
                      CompleteCase{"AfterAnAddressAndAComma", "a@b, jo", true, "a@b,john@w", 6, 4},
                      CompleteCase{"NothingTypedAfterTheComma", "a@b, ", false, "", 0, 0},
                      CompleteCase{"NoMatch", "zz", false, "", 0, 0},
                      CompleteCase{"EmptyField", "", false, "", 0, 0},
                      CompleteCase{"Utf8PrefixMatchesItsOwnBytes", "jo\xC3\xAB", true,
                                   "Jo\xC3\xABl <joel@x>", 4, 10}),
    [](const auto& info) { return std::string(info.param.name); });

class FakeField : public IAddressFieldView {
 public:
  bool FocusedAddressText(std::string& t) const override {
    if (!focused) return false;
    t = text;
    return true;
  }
  void SetFocusedAddressText(const cCompletedField& f) override {
    text = f.text;
    sel_start = f.sel_start;
    ++sets;
  }
  bool focused = true;
  std::string text;
  size_t sel_start = 0;
  int sets = 0;
};

struct TriggerCase {
  const char* name;
  TCompletionKey key;
  bool ready;
  bool focused;
  bool completes;
};

class CompletionTriggerTest : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(CompletionTriggerTest, CompletesOnlyAfterOrdinaryKeysOnceReady) {
  const auto& p = GetParam();
  platform::SimpleEventLoop loop;
  FakeField field;
  field.focused = p.focused;
  field.text = "jo";
  cAddressCompleter completer(loop, field);
  if (p.ready) completer.SetList(kList);
  completer.KeyReleased(p.key);
  loop.RunUntil([] { return false; });
  EXPECT_EQ(field.sets, p.completes ? 1 : 0);
  EXPECT_EQ(field.text, p.completes ? "john@w" : "jo");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompletionTriggerTest,
    ::testing::Values(TriggerCase{"OrdinaryKey", TCompletionKey::kOrdinary, true, true, true},
                      TriggerCase{"Backspace", TCompletionKey::kBackspace, true, true, false},
                      TriggerCase{"Delete", TCompletionKey::kDelete, true, true, false},
                      TriggerCase{"Arrow", TCompletionKey::kLeft, true, true, false},
                      TriggerCase{"Shift", TCompletionKey::kShift, true, true, false},
                      // DisableAutoComplete: the composer never hands a list.
                      TriggerCase{"ListNotReady", TCompletionKey::kOrdinary, false, true, false},
                      TriggerCase{"FocusLeftTheField", TCompletionKey::kOrdinary, true, false,
                                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompletionTrigger, ALaterKeyRestartsTheWaitAndADeletionCancelsIt) {
  platform::SimpleEventLoop loop;
  FakeField field;
  field.text = "jo";
  cAddressCompleter completer(loop, field);
  completer.SetList(kList);
  completer.KeyReleased(TCompletionKey::kOrdinary);
  EXPECT_TRUE(completer.TimerRunning());
  completer.KeyReleased(TCompletionKey::kBackspace);
  EXPECT_FALSE(completer.TimerRunning());
  loop.RunUntil([] { return false; });
  EXPECT_EQ(field.sets, 0);
}

TEST(CompletionMatches, ListsEveryEntryWithThePrefixInOrder) {
  EXPECT_EQ(CompletionMatches("J", kList),
            (std::vector<std::string>{"john@w", "John <john@w>", "Jo\xC3\xABl <joel@x>"}));
}

}  // namespace
}  // namespace rp
