// SPDX-License-Identifier: GPL-3.0-or-later
// A listing that outgrows one enumeration buffer, against a real Service Control Manager. It fills the
// manager with services of its own, so it runs alone (see CMakeLists.txt): other tests' listings would
// otherwise be cut short by it.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "RegisteredTestService.h"
#include "ServiceUtils.h"
#include "VectorEntryList.h"
#include "platform/ServiceManager.h"

namespace zelkor {
namespace {

using testing::TRegisteredTestService;
using testing::TTestServiceOptions;
using testing::TVectorEntryList;

// Enough services with long names that one enumeration buffer cannot hold them all. Wine's manager
// never advances the resume handle, so each further call would give the first page again: the listing
// must still end, and list nothing twice.
TEST(Win32ServiceListing, ListingEndsOnAManagerThatDoesNotAdvanceTheResumeHandle) {
  const std::unique_ptr<TServiceManager> backend = CreatePlatformServiceManager();
  auto oneBufferHoldsAll = [&] {
    const ScHandle manager = backend->OpenManager(std::nullopt, sc::ManagerAllAccess);
    const auto page = backend->Enumerate(manager, sc::TypeWin32, sc::StateAll, sc::EnumBufferSize, 0);
    backend->Close(manager);
    return page && !page->MoreData;
  };
  std::vector<std::unique_ptr<TRegisteredTestService>> filler;
  TTestServiceOptions options;
  options.NameStem = L"ZsmFiller" + std::wstring(180, L'n');
  options.DisplayName = L"Zelkor filler " + std::wstring(200, L'd');
  while (oneBufferHoldsAll()) {
    ASSERT_LT(filler.size(), 600u) << "the listing never outgrew one buffer";
    for (int batch = 0; batch < 20; ++batch) filler.push_back(std::make_unique<TRegisteredTestService>(options));
  }

  TVectorEntryList entries;
  ASSERT_TRUE(ListServices("", sc::TypeWin32, sc::StateAll, entries));
  std::set<std::string> keyNames;
  for (const auto& entry : entries.Entries) {
    ASSERT_NE(entry.Object, nullptr);
    EXPECT_TRUE(keyNames.insert(entry.Object->Value).second) << "listed twice: " << entry.Object->Value;
  }
  EXPECT_GT(entries.Entries.size(), 100u) << "a full buffer's worth is listed";
  ClearListObjects(entries);
}

}  // namespace
}  // namespace zelkor
