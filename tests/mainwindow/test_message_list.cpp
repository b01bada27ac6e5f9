/*
 * Unit tests for cMessageList on its own, with no main window behind it. Rows are added at the top
 * under their message key, ordered by header clicks, SortBy or Resort, changed in place by Update
 * and dropped by Remove. Row builds a row from the few fields a test needs, and Keys reads the
 * keys from the top down, so each expectation is written as a key list.
 */
#include <gtest/gtest.h>

#include "mainwindow/unitMessageList.h"

namespace rp {
namespace {

// Any field not passed keeps cMessageRow's default, with date 0 and the plain icon, so tests that
// only care about order give just a key and a subject.
cMessageRow Row(const std::string& key, const std::string& subject, double date = 0,
                int icon = kIconPlain) {
  cMessageRow r;
  r.Key = key;
  r.Subject = subject;
  r.Date = date;
  r.Icon = icon;
  return r;
}

std::vector<std::string> Keys(const cMessageList& l) {
  std::vector<std::string> out;
  for (int i = 0; i < l.Count(); ++i) out.push_back(l.Row(i).Key);
  return out;
}

TEST(MessageList, RowsAddedAtTheTopShowTheLastStoredFirst) {
  cMessageList l;
  l.AddTop(Row("k1", "a"));
  l.AddTop(Row("k2", "b"));
  l.AddTopMany({Row("k3", "c"), Row("k4", "d")});
  EXPECT_EQ(Keys(l), (std::vector<std::string>{"k4", "k3", "k2", "k1"}));
  EXPECT_EQ(l.FindKey("k3"), 1);
  EXPECT_EQ(l.FindKey("nope"), -1);
}

TEST(MessageList, DuplicateKeysAreNotListedTwice) {
  cMessageList l;
  // The first row with a key wins: "again" in the same batch and "third" added later are both
  // dropped, and the subject stays "a".
  l.AddTopMany({Row("k1", "a"), Row("k1", "again")});
  l.AddTop(Row("k1", "third"));
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(l.Row(0).Subject, "a");
}

TEST(MessageList, FirstHeaderClickSortsDescendingSecondReverses) {
  cMessageList l;
  // First click on Subject gives gamma, beta, Alpha (k3, k1, k2); the second click reverses this
  // to k2, k1, k3.
  l.AddTopMany({Row("k1", "beta"), Row("k2", "Alpha"), Row("k3", "gamma")});
  l.ClickHeader(kColSubject);
  EXPECT_EQ(Keys(l), (std::vector<std::string>{"k3", "k1", "k2"}));
  EXPECT_TRUE(l.SortDescending());
  l.ClickHeader(kColSubject);
  EXPECT_EQ(Keys(l), (std::vector<std::string>{"k2", "k1", "k3"}));
  // Another column starts descending again.
  l.ClickHeader(kColDate);
  EXPECT_EQ(l.SortColumn(), kColDate);
  EXPECT_TRUE(l.SortDescending());
}

TEST(MessageList, DatesSortByTimeNotByTheirText) {
  cMessageList l;
  // With a day-first text format "02/01" would sort before "10/12".
  l.SetDateFormatter([](platform::TDateTime t) {
    // As text, the older time's "10/12/1900" would sort after "02/01/2000"; ordering by the stored
    // time puts 36000 ("new") above 50 ("old") when descending.
    return t < 100 ? std::string("10/12/1900") : std::string("02/01/2000");
  });
  l.AddTopMany({Row("old", "x", 50), Row("new", "x", 36000)});
  l.SortBy(kColDate, true);
  EXPECT_EQ(Keys(l), (std::vector<std::string>{"new", "old"}));
}

TEST(MessageList, RowsAddedAfterASortStayWhereTheyArePut) {
  cMessageList l;
  l.AddTopMany({Row("k1", "b"), Row("k2", "a")});
  l.SortBy(kColSubject, false);
  // AddTop ignores the active ascending-subject sort and puts k3 at the top. Resort then applies
  // that sort again and moves "c" below "a" and "b".
  l.AddTop(Row("k3", "c"));
  EXPECT_EQ(Keys(l), (std::vector<std::string>{"k3", "k2", "k1"}));
  l.Resort();
  EXPECT_EQ(Keys(l), (std::vector<std::string>{"k2", "k1", "k3"}));
}

TEST(MessageList, UpdateKeepsTheIconAndRemoveDropsRows) {
  cMessageList l;
  l.AddTopMany({Row("k1", "a", 0, kIconUnread), Row("k2", "b")});
  EXPECT_EQ(l.UnreadCount(), 1);
  // Update answers true when the key is listed and replaces the row but keeps its old icon, so k1
  // stays unread even though the new row says plain.
  EXPECT_TRUE(l.Update(Row("k1", "changed", 0, kIconPlain)));
  EXPECT_EQ(l.Row(l.FindKey("k1")).Subject, "changed");
  EXPECT_EQ(l.Row(l.FindKey("k1")).Icon, kIconUnread);
  EXPECT_FALSE(l.Update(Row("zz", "x")));
  l.Remove({"k1"});
  EXPECT_EQ(Keys(l), (std::vector<std::string>{"k2"}));
  // UnreadCount follows the rows: with the unread k1 removed it falls from 1 to 0.
  EXPECT_EQ(l.UnreadCount(), 0);
  l.AddTop(Row("k1", "back"));  // a removed key may come back
  EXPECT_EQ(l.FindKey("k1"), 0);
}

}  // namespace
}  // namespace rp
