// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListBoxEntries.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "Handles.h"

namespace zelkor::win32 {
namespace {

class ListBoxEntriesTest : public ::testing::Test {
 protected:
  ListBoxEntriesTest()
      : FListBox(CreateWindowExW(0, L"LISTBOX", L"", WS_POPUP | LBS_EXTENDEDSEL | LBS_HASSTRINGS, 0, 0, 200, 200,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)),
        FEntries(FListBox.Get()) {}

  // Whatever the test left attached is taken back, as the dialog does when it goes.
  ~ListBoxEntriesTest() override { ClearListObjects(FEntries); }

  TOwnedWindow FListBox;
  TListBoxEntries FEntries;
};

TEST_F(ListBoxEntriesTest, EachEntryCarriesTheObjectHandedInUntilItIsTakenBack) {
  ASSERT_TRUE(FListBox);
  auto first = std::make_unique<TString>("Spooler");
  TString* const firstObject = first.get();
  FEntries.Append("Print Spooler", std::move(first));
  FEntries.Append("Event Log", std::make_unique<TString>("EventLog"));
  FEntries.Append("Without key", nullptr);

  ASSERT_EQ(FEntries.Count(), 3);
  EXPECT_EQ(FEntries.Object(0), firstObject);
  EXPECT_EQ(FEntries.Object(1)->Value, "EventLog");
  EXPECT_EQ(FEntries.Object(2), nullptr);

  // The displaced object comes back to the caller; the entry now holds the new one.
  std::unique_ptr<TString> taken = FEntries.ReplaceObject(0, std::make_unique<TString>("Other"));
  EXPECT_EQ(taken.get(), firstObject);
  EXPECT_EQ(FEntries.Object(0)->Value, "Other");

  ClearListObjects(FEntries);
  for (int index = 0; index < FEntries.Count(); ++index) EXPECT_EQ(FEntries.Object(index), nullptr) << index;
  EXPECT_EQ(FEntries.Count(), 3);  // the entries themselves stay
}

TEST_F(ListBoxEntriesTest, TextsComeBackAsTheyWereAppendedInOrderUnsorted) {
  FEntries.Append("Zeta", nullptr);
  FEntries.Append("Überwachung & \xE2\x82\xAC", nullptr);  // non-ASCII survives the UTF-16 round trip
  FEntries.Append("Alpha", nullptr);
  EXPECT_EQ(FEntries.Text(0), "Zeta");
  EXPECT_EQ(FEntries.Text(1), "Überwachung & \xE2\x82\xAC");
  EXPECT_EQ(FEntries.Text(2), "Alpha");
}

TEST_F(ListBoxEntriesTest, SelectionAndRemovalFollowTheListBox) {
  for (const char* text : {"a", "b", "c"}) FEntries.Append(text, std::make_unique<TString>(text));
  SendMessageW(FListBox.Get(), LB_SETSEL, TRUE, 1);
  EXPECT_FALSE(FEntries.IsSelected(0));
  EXPECT_TRUE(FEntries.IsSelected(1));

  // Removing closes up; the object was taken back first, as the rules do.
  std::unique_ptr<TString> object = FEntries.ReplaceObject(1, nullptr);
  FEntries.Remove(1);
  ASSERT_EQ(FEntries.Count(), 2);
  EXPECT_EQ(FEntries.Text(1), "c");
  EXPECT_EQ(FEntries.Object(1)->Value, "c");

  ClearListObjects(FEntries);
  FEntries.Clear();
  EXPECT_EQ(FEntries.Count(), 0);
}

TEST_F(ListBoxEntriesTest, AnIndexOutsideTheListRaisesAndTakesNothingOver) {
  FEntries.Append("only", std::make_unique<TString>("only"));
  for (const int index : {-1, 1, 7}) {
    EXPECT_THROW((void)FEntries.Text(index), std::out_of_range) << index;
    EXPECT_THROW((void)FEntries.Object(index), std::out_of_range) << index;
    EXPECT_THROW((void)FEntries.IsSelected(index), std::out_of_range) << index;
    EXPECT_THROW(FEntries.Remove(index), std::out_of_range) << index;
    // The object handed in is freed with the failed call, not left attached anywhere.
    EXPECT_THROW((void)FEntries.ReplaceObject(index, std::make_unique<TString>("x")), std::out_of_range) << index;
  }
  EXPECT_EQ(FEntries.Object(0)->Value, "only");
}

}  // namespace
}  // namespace zelkor::win32
