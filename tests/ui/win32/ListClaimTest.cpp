// SPDX-License-Identifier: GPL-3.0-or-later
// One running copy per list on Windows: copies are played by claims of this one process, which the
// named mutex and the window property cannot tell from claims of other processes. Each test takes a
// directory (a list) of its own, as CTest runs them side by side in one Wine session.

#include "ListClaim.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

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
  StartIn(L"C:\\windows\\help");
  auto first = std::make_unique<TListClaim>();
  ASSERT_EQ(first->Claim(), TCopyClaim::Claimed);
  first->AnswerLaterCopies(Window);
  first.reset();
  TListClaim next;
  EXPECT_EQ(next.Claim(), TCopyClaim::Claimed);
}

// What holds the list's mutex marks no window (another program that took the name, or a copy that
// never came up): the later copy looks for a while, then gives up instead of ending as if handed over.
TEST_F(ListClaimTest, AMutexHeldWithoutAWindowIsNoFirstCopy) {
  StartIn(L"C:\\windows\\inf");
  TListClaim squatter;
  ASSERT_EQ(squatter.Claim(), TCopyClaim::Claimed);
  TListClaim later;
  EXPECT_EQ(later.Claim(), TCopyClaim::HeldByAnother);
  EXPECT_FALSE(later.AskFirstCopyToShow());
}

// A first copy whose window no longer takes messages (hung, or stopped in a debugger) would never see
// a posted request: the later copy gives up on it rather than hand over to nobody.
TEST_F(ListClaimTest, AFirstCopyWhoseWindowDoesNotAnswerIsGivenUpOn) {
  StartIn(L"C:\\windows\\logs");
  TListClaim first;
  ASSERT_EQ(first.Claim(), TCopyClaim::Claimed);
  // The first copy's window belongs to a thread that stops taking messages once it is marked.
  const HANDLE marked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(marked, nullptr);
  ASSERT_NE(release, nullptr);
  std::thread hung([&] {
    const HWND window = CreateWindowExW(0, L"STATIC", L"hung first copy", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    if (window != nullptr) first.AnswerLaterCopies(window);
    SetEvent(marked);
    WaitForSingleObject(release, INFINITE);
    if (window != nullptr) DestroyWindow(window);
  });
  WaitForSingleObject(marked, INFINITE);

  TListClaim later;
  const TCopyClaim claim = later.Claim();
  const bool answered = later.AskFirstCopyToShow();
  SetEvent(release);
  hung.join();
  CloseHandle(marked);
  CloseHandle(release);
  EXPECT_EQ(claim, TCopyClaim::HeldByAnother);
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace zelkor::win32
