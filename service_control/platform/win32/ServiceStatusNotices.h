// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The local Service Control Manager's own word on the watched services' changes:
// NotifyServiceStatusChangeW for each of them. Windows calls back as an asynchronous procedure call
// of the thread that asked, run only while that thread waits alertably (the program's message loop
// waits with MWMO_ALERTABLE), so every call here and every callback is on that one thread. A request
// serves one change: it is made again after each callback, when the changes are taken. Closing the
// service's handle cancels it.
//
// Remote machines keep to the periodic readings: a notification request there is one more
// connection held open to every watched server, and a server that drops it goes unnoticed.

#include <windows.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zelkor {

class TServiceStatusNotices {
 public:
  TServiceStatusNotices() = default;
  ~TServiceStatusNotices();
  TServiceStatusNotices(const TServiceStatusNotices&) = delete;
  TServiceStatusNotices& operator=(const TServiceStatusNotices&) = delete;

  // Asks for the changes of these local services (by key name) and cancels the requests of the others.
  void Watch(const std::set<std::string>& serviceNames);
  // The changes the callbacks brought since the last call (the latest state of each service), and
  // the requests they used up made again.
  std::vector<std::pair<std::string, DWORD>> TakeChanges();

 private:
  // One service's request; its address stays put while Windows may write to it.
  struct TRequest {
    TServiceStatusNotices* Owner = nullptr;
    std::string ServiceName;
    SC_HANDLE Service = nullptr;
    SERVICE_NOTIFYW Notify{};
    bool Armed = false;
  };

  static VOID CALLBACK OnChange(PVOID parameter);
  bool Arm(TRequest& request);
  // Closes the handles (which cancels their requests), then lets a callback already queued run
  // before the requests it points to go.
  void Cancel(std::vector<std::unique_ptr<TRequest>> requests);
  void CloseManager();

  SC_HANDLE FManager = nullptr;
  std::map<std::string, std::unique_ptr<TRequest>> FRequests;
  std::map<std::string, DWORD> FChanges;
};

}  // namespace zelkor
