// SPDX-License-Identifier: GPL-3.0-or-later
// What README.md, docs/DEVELOPING.md and the manual page show a reader to type or open, held against
// the sources: the ssh command line to try by hand is the one the program runs, every file, folder
// and script of this tree they name is there, every section they refer to, the build folders they
// point into are the ones the scripts write, and every tier scripts/test runs is described.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/systemd/RemoteMachine.h"
#include "platform/win32/SshCommandLine.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;

const fs::path SourceRoot = ZSM_SOURCE_DIR;

// The documents a reader follows, each read from the tree.
const char* const Documents[] = {"README.md", "docs/DEVELOPING.md"};

std::string ReadText(const fs::path& path) {
  std::ifstream file(path);
  EXPECT_TRUE(file) << "cannot read " << path;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// What the documents write in place of the name typed into "Remote Machine".
constexpr const char* HostPlaceholder = "HOST";

// One argument as a user types it into a POSIX shell: bare when it holds only characters the
// shell takes literally, in single quotes otherwise.
std::string ShellWord(const std::string& argument) {
  const bool plain = !argument.empty() && std::all_of(argument.begin(), argument.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::string_view("@%+=:,./_-").find(c) != std::string_view::npos;
  });
  if (plain) return argument;
  std::string quoted = "'";
  for (const char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The command line the program runs for a machine, as typed into a shell: ssh by its name, since the
// user's shell finds it on PATH just as the program does.
std::string ProgramCommandLine(const std::string& machine) {
  std::vector<std::string> command = RemoteBridgeCommand(machine);
  std::string line;
  if (command.empty()) return line;
  const std::string::size_type slash = command.front().rfind('/');
  if (slash != std::string::npos) command.front().erase(0, slash + 1);
  for (const std::string& argument : command) line += (line.empty() ? "" : " ") + ShellWord(argument);
  return line;
}

// The ssh command lines in the README's code blocks.
std::vector<std::string> ReadmeSshLines() {
  std::vector<std::string> found;
  bool inCode = false;
  for (const std::string& line : Lines(ReadText(SourceRoot / "README.md"))) {
    if (line.starts_with("```")) inCode = !inCode;
    if (inCode && line.starts_with("ssh ")) found.push_back(line);
  }
  return found;
}

// The ssh command lines of the manual page, with its escaped hyphens ("\-") read as a reader sees them.
std::vector<std::string> ManualPageSshLines() {
  std::vector<std::string> found;
  for (std::string line : Lines(ReadText(SourceRoot / "packaging/zelkor-service-monitor.1"))) {
    if (!line.starts_with("ssh ")) continue;
    for (std::string::size_type at; (at = line.find("\\-")) != std::string::npos;) line.erase(at, 1);
    found.push_back(line);
  }
  return found;
}

TEST(DocumentationTest, TheSshCommandLineShownIsTheOneTheProgramRuns) {
  const std::string expected = ProgramCommandLine(HostPlaceholder);
  ASSERT_FALSE(expected.empty());
  const std::vector<std::string> readme = ReadmeSshLines();
  ASSERT_EQ(readme.size(), 1u) << "README.md shows one ssh command line to try by hand";
  EXPECT_EQ(readme.front(), expected) << "README.md shows another ssh command line than the program runs";
  const std::vector<std::string> manual = ManualPageSshLines();
  ASSERT_EQ(manual.size(), 1u) << "the manual page shows one ssh command line to try by hand";
  EXPECT_EQ(manual.front(), expected) << "the manual page shows another ssh command line than the program runs";
}

// The Windows program's command line, as typed into PowerShell: the system's ssh.exe, then the
// arguments (none of which PowerShell would change).
TEST(DocumentationTest, TheWindowsSshCommandLineShownIsTheOneTheWindowsProgramRuns) {
  std::string expected = "& \"$env:SystemRoot\\System32\\OpenSSH\\ssh.exe\"";
  for (const std::string& argument : win32::SshBridgeArguments(HostPlaceholder)) expected += " " + argument;
  std::vector<std::string> found;
  for (const std::string& line : Lines(ReadText(SourceRoot / "README.md"))) {
    const std::string_view text = std::string_view(line).substr(std::min(line.find_first_not_of(' '), line.size()));
    if (text.starts_with("& ") && text.find("ssh.exe") != std::string_view::npos) found.emplace_back(text);
  }
  ASSERT_EQ(found.size(), 1u) << "README.md shows one Windows ssh command line to try by hand";
  EXPECT_EQ(found.front(), expected) << "README.md shows another Windows ssh command line than the program runs";
}

// The top-level folders of the tree: a word that starts with one of them names something in it.
const char* const TreeFolders[] = {"app/",     "benchmarks/", "cmake/", "docs/",    "model/", "packaging/",
                                   "scripts/", "service_control/", "tests/", "ui/", ".ci/"};

// The words of a text, split at blanks, quotes, brackets and punctuation that never ends a path here.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    while (!word.empty() && (word.back() == '.' || word.back() == ',')) word.pop_back();
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (const char c : line) {
    if (std::isspace(static_cast<unsigned char>(c)) != 0 || std::string_view("`\"'()[];:").find(c) != std::string_view::npos)
      flush();
    else
      word += c;
  }
  flush();
  return words;
}

bool NamesSomethingInTheTree(const std::string& word) {
  if (word.find_first_of("<>*$%{}") != std::string::npos) return false;  // a pattern or a placeholder
  return std::any_of(std::begin(TreeFolders), std::end(TreeFolders),
                     [&word](const char* folder) { return word.starts_with(folder); });
}

// A program the build makes (such as benchmarks/zsm_services_file_benchmarks, run from the build
// folder) is named by its folder's CMakeLists.txt.
bool IsBuiltThere(const fs::path& path) {
  const fs::path lists = SourceRoot / path.parent_path() / "CMakeLists.txt";
  if (!fs::exists(lists)) return false;
  const std::regex target("add_executable\\(\\s*" + path.filename().string() + "[\\s)]");
  return std::regex_search(ReadText(lists), target);
}

TEST(DocumentationTest, EveryPathShownIsInTheTree) {
  for (const char* document : Documents) {
    std::set<std::string> checked;
    for (const std::string& line : Lines(ReadText(SourceRoot / document))) {
      for (const std::string& word : Words(line)) {
        if (!NamesSomethingInTheTree(word) || !checked.insert(word).second) continue;
        EXPECT_TRUE(fs::exists(SourceRoot / word) || IsBuiltThere(word)) << document << " names " << word;
      }
    }
    EXPECT_FALSE(checked.empty()) << document << " names no path at all: the check reads nothing";
  }
}

TEST(DocumentationTest, EveryLinkLeadsToAFile) {
  const std::regex link("\\]\\(([^)#]+)\\)");
  for (const char* document : Documents) {
    const std::string text = ReadText(SourceRoot / document);
    int links = 0;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), link); match != std::sregex_iterator(); ++match) {
      const std::string target = (*match)[1];
      if (target.find("://") != std::string::npos) continue;
      ++links;
      EXPECT_TRUE(fs::is_regular_file(SourceRoot / fs::path(document).parent_path() / target))
          << document << " links to " << target;
    }
    EXPECT_GT(links, 0) << document;
  }
}

// A reference such as (see "Remote Linux machines") names a heading of the same document, or a
// paragraph that starts with its name in bold ("**Upgrading.**").
TEST(DocumentationTest, EveryReferenceToASectionFindsIt) {
  for (const char* document : Documents) {
    std::string text = ReadText(SourceRoot / document);
    std::set<std::string> sections;
    for (const std::string& line : Lines(text)) {
      if (line.starts_with('#')) sections.insert(line.substr(std::min(line.size(), line.find(' ') + 1)));
      const std::string::size_type boldEnd = line.find(".**");
      if (line.starts_with("**") && boldEnd != std::string::npos) sections.insert(line.substr(2, boldEnd - 2));
    }
    // A reference may wrap onto the next line, indented.
    std::string flat;
    for (const char c : text) {
      const char blank = c == '\n' ? ' ' : c;
      if (blank != ' ' || flat.empty() || flat.back() != ' ') flat += blank;
    }
    // The quoted name at a place, and whether one was there.
    auto quoted = [&flat](std::string::size_type at, std::string& name) {
      if (at >= flat.size() || flat[at] != '"') return false;
      const std::string::size_type end = flat.find('"', at + 1);
      if (end == std::string::npos) return false;
      name = flat.substr(at + 1, end - at - 1);
      return true;
    };
    int references = 0;
    for (std::string::size_type at = 0; (at = flat.find("ee \"", at)) != std::string::npos; ++at) {
      if (at == 0 || (flat[at - 1] != 's' && flat[at - 1] != 'S')) continue;
      std::string name;
      if (!quoted(at + 3, name)) continue;
      ++references;
      EXPECT_TRUE(sections.contains(name)) << document << " refers to " << name;
      const std::string::size_type after = at + 3 + name.size() + 2;
      if (flat.compare(after, 7, " under ") == 0 && quoted(after + 7, name)) {
        EXPECT_TRUE(sections.contains(name)) << document << " refers to " << name;
      }
    }
    if (std::string_view(document) == "README.md") {
      EXPECT_GT(references, 0);
    }
  }
}

// "build/<folder>/<file>" as the documents show it: the folder is one a script builds into, under
// $ZSM_BUILD_ROOT (build/ by default).
TEST(DocumentationTest, BuildFoldersShownAreTheOnesTheScriptsWrite) {
  std::string scripts;
  for (const auto& entry : fs::recursive_directory_iterator(SourceRoot / "scripts"))
    if (entry.is_regular_file()) scripts += ReadText(entry.path());
  const std::regex shown("(^|[^A-Za-z0-9_/.-])\\.?/?build/([A-Za-z0-9_-]+)/[A-Za-z0-9_<>*.-]+");
  int folders = 0;
  for (const char* document : Documents) {
    const std::string text = ReadText(SourceRoot / document);
    for (auto match = std::sregex_iterator(text.begin(), text.end(), shown); match != std::sregex_iterator(); ++match) {
      const std::string folder = (*match)[2];
      ++folders;
      EXPECT_NE(scripts.find("$ZSM_BUILD_ROOT/" + folder + "\""), std::string::npos)
          << document << " shows build/" << folder << "/, which no script under scripts/ builds into";
    }
  }
  EXPECT_GT(folders, 0);
}

// Each tier scripts/test runs is a script of scripts/tiers and has its entry in docs/DEVELOPING.md.
TEST(DocumentationTest, EveryTierIsDescribed) {
  const std::string test = ReadText(SourceRoot / "scripts/test");
  std::smatch list;
  ASSERT_TRUE(std::regex_search(test, list, std::regex("\ntiers=\\(([^)]*)\\)"))) << "scripts/test names its tiers";
  const std::string developing = ReadText(SourceRoot / "docs/DEVELOPING.md");
  int tiers = 0;
  std::istringstream names(list[1].str());
  for (std::string tier; names >> tier; ++tiers) {
    EXPECT_TRUE(fs::is_regular_file(SourceRoot / "scripts/tiers" / (tier + ".sh"))) << tier;
    EXPECT_NE(developing.find("\n- `" + tier + "`: "), std::string::npos)
        << "docs/DEVELOPING.md has no entry \"- `" << tier << "`: …\"";
  }
  EXPECT_GT(tiers, 10);
}

}  // namespace
}  // namespace zelkor
