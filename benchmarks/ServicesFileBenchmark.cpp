// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving the services file, and the collection's whole-file rewrite on every add.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Services.h"
#include "TableStore.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;

// A fresh working directory for one benchmark, removed afterwards.
class TBenchDirectory {
 public:
  // Remembers the working directory, then creates a uniquely named directory under the system temp
  // path. mkdtemp fills in the XXXXXX in place, which is why it writes into the string's own
  // buffer. A failure aborts the run, because every benchmark here reads and writes the relative
  // "services.xml" and must do so in its own directory.
  TBenchDirectory() : FPrevious(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "zsm-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    FPath = pattern;
    fs::current_path(FPath);
  }
  // Changes back to the earlier directory before removing the temporary tree, so the tree being
  // deleted is no longer the working directory. The error_code overload keeps a failed removal
  // from throwing out of the destructor.
  ~TBenchDirectory() {
    fs::current_path(FPrevious);
    std::error_code ignored;
    fs::remove_all(FPath, ignored);
  }
  // Copying is forbidden because two owners would each restore the directory and remove the same
  // tree.
  TBenchDirectory(const TBenchDirectory&) = delete;
  TBenchDirectory& operator=(const TBenchDirectory&) = delete;

 private:
  fs::path FPrevious;
  fs::path FPath;
};

// Adds three string fields and the given number of rows. Rows with row % 3 == 0 get an empty
// machine; the rest get "\\SRV" plus row % 17, so row 20 gets "\\SRV3". Each description holds an
// ampersand and non-ASCII bytes, so the XML save has to escape and encode text.
void FillServicesTable(TTableStore& table, int rows) {
  table.FieldDefs().Add("MACHINE", ftString, 200, false);
  table.FieldDefs().Add("SERVICENAME", ftString, 200, false);
  table.FieldDefs().Add("SERVICEDESCRIPTION", ftString, 400, false);
  table.CreateDataSet();
  table.SetLogChanges(false);
  for (int row = 0; row < rows; ++row) {
    table.Insert();
    table.FieldByName("MACHINE").SetAsString(row % 3 == 0 ? "" : "\\\\SRV" + std::to_string(row % 17));
    table.FieldByName("SERVICENAME").SetAsString("Service" + std::to_string(row));
    table.FieldByName("SERVICEDESCRIPTION").SetAsString("Caf\xC3\xA9 service & helper number " + std::to_string(row));
    table.Post();
  }
}

void BM_SaveToFile(benchmark::State& state) {
  TBenchDirectory directory;
  TTableStore table;
  FillServicesTable(table, static_cast<int>(state.range(0)));
  // Each iteration overwrites the same file with the same table.
  for (auto _ : state) table.SaveToFile("services.xml", dfXMLUTF8);
  state.SetComplexityN(state.range(0));
  // The file size is read once after the loop and multiplied by the iteration count, which is
  // valid because every save writes the same content.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size("services.xml")));
}
BENCHMARK(BM_SaveToFile)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// "services.xml" in the current directory with rowCount services.
void WriteServicesFile(int rowCount) {
  TTableStore table;
  FillServicesTable(table, rowCount);
  table.SaveToFile("services.xml", dfXMLUTF8);
}

void BM_LoadFromFile(benchmark::State& state) {
  TBenchDirectory directory;
  WriteServicesFile(static_cast<int>(state.range(0)));
  // A new table for every iteration, so each load starts empty rather than adding to the previous
  // one.
  for (auto _ : state) {
    TTableStore table;
    table.LoadFromFile("services.xml");
    benchmark::DoNotOptimize(table.RecordCount());
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size("services.xml")));
}
BENCHMARK(BM_LoadFromFile)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Every add rewrites the whole file, so n adds one by one cost about n²/2 rows written.
void BM_AddServicesOneByOne(benchmark::State& state) {
  TBenchDirectory directory;
  // Removing the file outside the timed region lets every iteration start with no services file,
  // so every run measures the same sequence of adds.
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ignored;
    fs::remove("services.xml", ignored);
    state.ResumeTiming();
    TServices services;
    for (int index = 0; index < state.range(0); ++index) {
      auto service = std::make_unique<TService>();
      service->SetServiceDescription("Description " + std::to_string(index))
          .SetServiceName("Service" + std::to_string(index))
          .SetMachine("");
      services.AddService(std::move(service));
    }
  }
}
BENCHMARK(BM_AddServicesOneByOne)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_BuildCollectionFromFile(benchmark::State& state) {
  TBenchDirectory directory;
  WriteServicesFile(static_cast<int>(state.range(0)));
  // Only constructing the collection is timed, in a directory that holds the written file. The
  // Count call keeps that construction from being optimized away.
  for (auto _ : state) {
    TServices services;
    benchmark::DoNotOptimize(services.Count());
  }
}
BENCHMARK(BM_BuildCollectionFromFile)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelkor
