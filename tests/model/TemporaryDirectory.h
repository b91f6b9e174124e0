// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh directory under the system's temporary directory, removed with all it holds; and a scope
// that makes a directory the current one and goes back to the previous one.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

namespace zelkor::testing {

class TTemporaryDirectory {
 public:
  TTemporaryDirectory() {
    // create_directory answers false for a name that exists, so the directory is ours alone.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && FPath.empty(); ++attempt) {
      const auto candidate = std::filesystem::temp_directory_path() / ("zsm-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) FPath = candidate;
    }
    if (FPath.empty()) throw std::runtime_error("cannot create a temporary directory");
  }
  ~TTemporaryDirectory() {
    std::error_code ignored;
    // Permissions a test took away must not keep its files from going.
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(FPath, ignored);
  }
  TTemporaryDirectory(const TTemporaryDirectory&) = delete;
  TTemporaryDirectory& operator=(const TTemporaryDirectory&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  std::string File(const std::string& name) const { return (FPath / name).string(); }

 private:
  std::filesystem::path FPath;
};

class TScopedCurrentDirectory {
 public:
  explicit TScopedCurrentDirectory(const std::filesystem::path& directory)
      : FPrevious(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  ~TScopedCurrentDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(FPrevious, ignored);
  }
  TScopedCurrentDirectory(const TScopedCurrentDirectory&) = delete;
  TScopedCurrentDirectory& operator=(const TScopedCurrentDirectory&) = delete;

 private:
  std::filesystem::path FPrevious;
};

inline std::string ReadBytes(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + fileName);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& fileName, const std::string& bytes) {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + fileName);
  out << bytes;
}

// The number of entries in the directory, to see that nothing was left behind.
inline int CountEntries(const std::filesystem::path& directory) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++count;
  return count;
}

}  // namespace zelkor::testing
