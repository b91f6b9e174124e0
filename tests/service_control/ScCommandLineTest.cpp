// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of an elevated start or stop: every key name must reach sc.exe exactly as it is.

#include "platform/win32/ScCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/win32/WideText.h"
#endif

namespace zelkor::win32 {
namespace {

// The documented rules by which CommandLineToArgvW (and the C runtime) split a command line, for the
// arguments after the program name: 2n backslashes before a quote give n and the quote opens or
// closes a quoted part; 2n+1 give n and a literal quote; backslashes elsewhere stand for themselves;
// blanks outside quotes separate arguments.
std::vector<std::string> SplitLikeCommandLineToArgv(const std::string& line) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  for (std::size_t index = 0; index < line.size(); ++index) {
    const char character = line[index];
    if (character == '\\') {
      std::size_t count = 0;
      while (index < line.size() && line[index] == '\\') {
        ++count;
        ++index;
      }
      inArgument = true;
      if (index < line.size() && line[index] == '"') {
        current.append(count / 2, '\\');
        if (count % 2 == 1) {
          current += '"';
          continue;
        }
        quoted = !quoted;
        continue;
      }
      current.append(count, '\\');
      --index;
      continue;
    }
    if (character == '"') {
      inArgument = true;
      quoted = !quoted;
      continue;
    }
    if ((character == ' ' || character == '\t') && !quoted) {
      if (inArgument) arguments.push_back(current);
      current.clear();
      inArgument = false;
      continue;
    }
    inArgument = true;
    current += character;
  }
  if (inArgument) arguments.push_back(current);
  return arguments;
}

// Key names that a careless quoting would split, cut short or change.
const std::vector<std::string> OddServiceNames = {
    "Spooler",
    "My Service",
    "  leading and trailing blanks  ",
    "tab\there",
    "say \"hello\"",
    "\"",
    "ends with a backslash\\",
    "ends with two\\\\",
    "backslash before a quote\\\"x",
    "two backslashes before a quote\\\\\"x",
    "mid\\dle back\\\\slashes",
    "",
    "%PATH% & | < > ^ ( ) ! ;",
    "Dienst für Überwachung \xe2\x9c\x93",
};

TEST(ScCommandLine, EveryKeyNameComesBackUnchangedAsTheLastArgument) {
  for (const std::string& name : OddServiceNames) {
    const std::string parameters = ScControlParameters("", TScAction::Start, name);
    const std::vector<std::string> arguments = SplitLikeCommandLineToArgv(parameters);
    EXPECT_EQ(arguments, (std::vector<std::string>{"start", name})) << parameters;
  }
}

#ifdef _WIN32
// The same names through the system's own parser: the program name first, as sc.exe's command line
// has it.
TEST(ScCommandLine, TheSystemsParserGivesBackEveryKeyName) {
  for (const std::string& name : OddServiceNames) {
    const std::wstring line = L"sc.exe " + WideFromUtf8(ScControlParameters("\\\\SRV01", TScAction::Stop, name));
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(arguments, nullptr);
    std::vector<std::string> split;
    for (int index = 1; index < count; ++index) split.push_back(Utf8FromWide(arguments[index]));
    LocalFree(arguments);
    EXPECT_EQ(split, (std::vector<std::string>{"\\\\SRV01", "stop", name})) << Utf8FromWide(line);
  }
}
#endif

struct TParametersCase {
  const char* Machine;
  TScAction Action;
  const char* ServiceName;
  const char* Expected;
};

TEST(ScCommandLine, NamesTheMachineOnlyWhenRemoteAndAlwaysWithTheLeadingBackslashes) {
  const TParametersCase cases[] = {
      {"", TScAction::Start, "Spooler", R"(start "Spooler")"},
      {"", TScAction::Stop, "My Service", R"(stop "My Service")"},
      {"SRV01", TScAction::Start, "Spooler", R"("\\SRV01" start "Spooler")"},
      {"\\\\SRV01", TScAction::Stop, "Spooler", R"("\\SRV01" stop "Spooler")"},
      {"", TScAction::Start, "a\\\"b\\", R"(start "a\\\"b\\")"},
  };
  for (const TParametersCase& row : cases) {
    EXPECT_EQ(ScControlParameters(row.Machine, row.Action, row.ServiceName), row.Expected)
        << row.Machine << " / " << row.ServiceName;
  }
}

}  // namespace
}  // namespace zelkor::win32
