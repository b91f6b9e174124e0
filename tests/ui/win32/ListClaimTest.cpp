// SPDX-License-Identifier: GPL-3.0-or-later
// One running copy per list on Windows: copies are played by claims of this one process, which the
// named mutex and the window property cannot tell from claims of other processes.

#include "ListClaim.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zelkor::win32 {
namespace {

class ListClaimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t directory[MAX_PATH]{};
    GetCurrentDirectoryW(MAX_PATH, directory);
    FStartDirectory = directory;
    Window = CreateWindowExW(0, L"STATIC", L"first copy", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(Window, nullptr);
  }
  void TearDown() override {
    DestroyWindow(Window);
    SetCurrentDirectoryW(FStartDirectory.c_str());
  }
  static void StartIn(const wchar_t* directory) { ASSERT_TRUE(SetCurrentDirectoryW(directory)) << "no such directory"; }
  bool ShowRequested() {
    MSG message{};
    return PeekMessageW(&message, Window, ShowMainWindowMessage(), ShowMainWindowMessage(), PM_REMOVE) != FALSE;
  }

  HWND Window = nullptr;

 private:
  std::wstring FStartDirectory;
};

TEST_F(ListClaimTest, ALaterCopyInTheSameDirectoryWhateverItsCaseAsksTheFirstToShowItself) {
  StartIn(L"C:\\windows\\system32");
  TListClaim first;
  ASSERT_EQ(first.Claim(), TCopyClaim::Claimed);
  first.AnswerLaterCopies(Window);

  StartIn(L"c:\\WINDOWS\\System32\\");
  TListClaim later;
  EXPECT_EQ(later.Claim(), TCopyClaim::HeldByAnother);
  EXPECT_TRUE(later.AskFirstCopyToShow());
  EXPECT_TRUE(ShowRequested());

  // Another directory is another list.
  StartIn(L"C:\\windows");
  TListClaim other;
  EXPECT_EQ(other.Claim(), TCopyClaim::Claimed);
}

TEST_F(ListClaimTest, ACopyThatEndedLeavesItsListFree) {
  StartIn(L"C:\\windows\\system32");
  auto first = std::make_unique<TListClaim>();
  ASSERT_EQ(first->Claim(), TCopyClaim::Claimed);
  first->AnswerLaterCopies(Window);
  first.reset();
  TListClaim next;
  EXPECT_EQ(next.Claim(), TCopyClaim::Claimed);
}

}  // namespace
}  // namespace zelkor::win32
