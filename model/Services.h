// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The watched services: an ordered, owning list of records mirrored in a table that is written to
// "services.xml" after every change.

#include <memory>
#include <string>
#include <vector>

#include "Service.h"

namespace zelkor {

class TTableStore;

class TServices {
 public:
  // Builds the collection from "services.xml" in the current directory, or empty when there is none.
  // Raises the loading error (a TZelkorError) when the file cannot be read as a services table.
  TServices();
  // Frees the table without writing it, then every record.
  ~TServices();
  TServices(const TServices&) = delete;
  TServices& operator=(const TServices&) = delete;

  int Count() const;
  // The record at index (0 ≤ index < Count()). It stays valid until the collection next changes.
  TService* Items(int index) const;

  // Takes pService over, replaces a watched service with the same machine and key name, and writes
  // the file. A failed write raises after the list and the table already hold the change.
  void AddService(std::unique_ptr<TService> pService);
  // Deletes the service's row, writes the file, then removes and frees pService if it is in the list;
  // a record that is not in the list is left alone.
  void RemoveService(TService* pService);
  // ssActive when every record (or none) runs, ssStopped when none runs, ssUnknown for a mixture.
  TServiceStatus GetAllStatus();
  // Writes the whole table to "services.xml".
  void Save();

 private:
  TService* FindService(const std::string& machine, const std::string& serviceName) const;
  void LoadServices();
  void RemoveItem(TService* pService);

  std::vector<std::unique_ptr<TService>> FItems;
  std::unique_ptr<TTableStore> FStorage;
};

}  // namespace zelkor
