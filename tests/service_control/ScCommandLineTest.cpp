// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of an elevated start or stop: every key name must reach sc.exe exactly as it is.

#include "platform/win32/ScCommandLine.h"
#include "platform/win32/SshCommandLine.h"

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

// Windows' ssh gets exactly the options of the Linux program and no shared connection, the
// destination after "--" so that it can never read as an option.
TEST(SshCommandLine, StartsTheSystemsSshWithTheBridgeOptionsAndTheDestinationLast) {
  EXPECT_EQ(SshBridgeCommandLine("C:\\Windows\\System32\\OpenSSH\\ssh.exe", "ssh://admin@[::1]:2222"),
            "\"C:\\Windows\\System32\\OpenSSH\\ssh.exe\" -a -xT -o ClearAllForwardings=yes -o PermitLocalCommand=no "
            "-o BatchMode=yes -o ConnectTimeout=5 -o ControlMaster=no -o ControlPath=none -- ssh://admin@[::1]:2222 "
            "systemd-stdio-bridge");
}

TEST(SshCommandLine, EveryArgumentComesBackUnchanged) {
  for (const std::string& argument : OddServiceNames) {
    const std::string line = "ssh " + CommandLineArgument("-o") + " " + CommandLineArgument(argument) + " x";
    EXPECT_EQ(SplitLikeCommandLineToArgv(line), (std::vector<std::string>{"ssh", "-o", argument, "x"})) << line;
#ifdef _WIN32
    int count = 0;
    LPWSTR* split = CommandLineToArgvW(WideFromUtf8(line).c_str(), &count);
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(count, 4) << line;
    EXPECT_EQ(Utf8FromWide(split[2]), argument) << line;
    LocalFree(split);
#endif
  }
}

struct TTailCase {
  const char* Name;
  std::vector<std::string> Writes;
  std::size_t MaxBytes;
  std::string Expected;
};

TEST(SshCommandLine, TheTailKeepsTheLastLinesOfBoundedOutput) {
  const std::string manyLines = [] {
    std::string text;
    for (int line = 0; line < 1000; ++line) text += "line " + std::to_string(line) + "\r\n";
    return text;
  }();
  const TTailCase cases[] = {
      {"nothing said", {}, 2048, ""},
      {"one line", {"Host key verification failed.\r\n"}, 2048, "Host key verification failed."},
      {"the last two lines", {"first\r\n", "second\r\nthird\r\n"}, 2048, "second; third"},
      {"a line in pieces", {"ssh: connect to host 127.0.0.1 ", "port 22: Connection refused\r\n"}, 2048,
       "ssh: connect to host 127.0.0.1 port 22: Connection refused"},
      {"far more than the bound", {manyLines}, 64, "line 998; line 999"},
      {"far more in many writes", std::vector<std::string>(300, "again\n"), 32, "again; again"},
      {"a character halved by the bound", {"\xc3\xbc\xc3\xbc"}, 3, "\xc3\xbc"},
  };
  for (const TTailCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TOutputTail tail(test.MaxBytes);
    for (const std::string& write : test.Writes) tail.Append(write);
    EXPECT_LE(tail.Text().size(), test.MaxBytes);
    EXPECT_EQ(tail.LastWords(2), test.Expected);
  }
}

}  // namespace
}  // namespace zelkor::win32
