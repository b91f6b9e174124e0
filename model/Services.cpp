// SPDX-License-Identifier: GPL-3.0-or-later
#include "Services.h"

#include <algorithm>

#include "FileIo.h"
#include "TableStore.h"
#include "ZelkorError.h"

namespace zelkor {
namespace {

const std::string ServicesFileName = "services.xml";
const std::string KeyFields = "MACHINE;SERVICENAME";

// Upper-cases only the letters a to z; every other character must match exactly.
bool SameTextFoldingAsciiLetters(const std::string& left, const std::string& right) {
  return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    return a == b;
  });
}

}  // namespace

TServices::TServices() : FStorage(std::make_unique<TTableStore>()) {
  // Should loading raise, the members already built are released by their own destructors.
  LoadServices();
  FStorage->SetLogChanges(false);
}

// Only the members' destructors run: the table is released unwritten, then the records from the last.
TServices::~TServices() {
  FStorage.reset();
  while (!FItems.empty()) FItems.pop_back();
}

int TServices::Count() const { return static_cast<int>(FItems.size()); }

TService* TServices::Items(int index) const { return FItems.at(static_cast<std::size_t>(index)).get(); }

namespace {

// Whether there is a list to load. A file that cannot even be looked at (a folder we may not enter,
// say) is a failed load, never an empty list that the next save would write over it.
bool ServicesFileExists() {
  try {
    return FileExists(ServicesFileName);
  } catch (const TFileSystemError& error) {
    throw TZelkorError("Cannot open file \"" + ExpandFileName(ServicesFileName) + "\". " + error.what());
  }
}

}  // namespace

void TServices::LoadServices() {
  if (ServicesFileExists()) {
    FStorage->LoadFromFile(ServicesFileName);
  } else {
    FStorage->FieldDefs().Add("MACHINE", ftString, 200, false);
    FStorage->FieldDefs().Add("SERVICENAME", ftString, 200, false);
    FStorage->FieldDefs().Add("SERVICEDESCRIPTION", ftString, 400, false);
    FStorage->CreateDataSet();
  }
  while (!FStorage->Eof()) {
    const std::string machine = FStorage->FieldByName("MACHINE").AsString();
    const std::string serviceName = FStorage->FieldByName("SERVICENAME").AsString();
    const std::string description = FStorage->FieldByName("SERVICEDESCRIPTION").AsString();
    auto service = std::make_unique<TService>();
    service->SetServiceDescription(description).SetServiceName(serviceName).SetMachine(machine);
    FItems.push_back(std::move(service));
    FStorage->Next();
  }
}

TService* TServices::FindService(const std::string& machine, const std::string& serviceName) const {
  for (const auto& service : FItems) {
    if (SameTextFoldingAsciiLetters(service->Machine(), machine) &&
        SameTextFoldingAsciiLetters(service->ServiceName(), serviceName)) {
      return service.get();
    }
  }
  return nullptr;
}

void TServices::RemoveItem(TService* pService) {
  const auto found = std::find_if(FItems.begin(), FItems.end(),
                                  [pService](const std::unique_ptr<TService>& item) { return item.get() == pService; });
  if (found != FItems.end()) FItems.erase(found);
}

void TServices::AddService(std::unique_ptr<TService> pService) {
  if (!pService) return;
  if (TService* existing = FindService(pService->Machine(), pService->ServiceName())) RemoveItem(existing);
  TService& added = *pService;
  FItems.push_back(std::move(pService));

  if (FStorage->Locate(KeyFields, {added.Machine(), added.ServiceName()}, loCaseInsensitive)) FStorage->Delete();
  FStorage->Insert();
  FStorage->FieldByName("MACHINE").SetAsString(added.Machine());
  FStorage->FieldByName("SERVICENAME").SetAsString(added.ServiceName());
  FStorage->FieldByName("SERVICEDESCRIPTION").SetAsString(added.ServiceDescription());
  FStorage->Post();
  Save();
}

void TServices::RemoveService(TService* pService) {
  if (pService == nullptr) return;
  if (FStorage->Locate(KeyFields, {pService->Machine(), pService->ServiceName()}, loCaseInsensitive)) {
    FStorage->Delete();
    Save();
  }
  RemoveItem(pService);
}

TServiceStatus TServices::GetAllStatus() {
  int active = 0;
  int other = 0;
  for (const auto& service : FItems) {
    // Every record is read, so that each stale cache is brought up to date.
    if (service->ServiceStatus() == ssActive) {
      ++active;
    } else {
      ++other;
    }
  }
  if (other == 0) return ssActive;
  return active == 0 ? ssStopped : ssUnknown;
}

void TServices::Save() { FStorage->SaveToFile(ServicesFileName, dfXMLUTF8); }

}  // namespace zelkor
