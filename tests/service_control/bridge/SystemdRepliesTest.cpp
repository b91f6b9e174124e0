// SPDX-License-Identifier: GPL-3.0-or-later
// The bridged backend's reading of the manager's answers: the same bounds as the sd-bus backend's
// (ReplyLimitsTest.cpp holds the same cases for it).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/bridge/SystemdReplies.h"

namespace zelkor {
namespace {

// Builds systemd reply bodies out of TDBusValue and checks the bridged backend's readers against
// them. UnitEntry makes one ten-field struct that fits the "(ssssssouso)" element signature.
// UnitList wraps any number of such entries, with names and descriptions of chosen lengths, in one
// array value that is the whole body. ExecStart does the same for an ExecStart property: a variant
// holding an array of "(sasbttttuii)" structs, one per argument vector. Each test hands a body to
// ReadLoadedUnits, ReadListedUnits, ReadUnitFiles, ReadTextProperty or ReadFirstCommand, then
// checks the TReplyText outcome and, on Read, the fields taken out.
TDBusValue UnitEntry(const std::string& name, const std::string& description = "a unit") {
  std::vector<TDBusValue> fields = {TDBusValue::String(name),       TDBusValue::String(description),
                                    TDBusValue::String("loaded"),   TDBusValue::String("active"),
                                    TDBusValue::String("running"),  TDBusValue::String(""),
                                    TDBusValue::ObjectPath("/u"),   TDBusValue::Uint32(0),
                                    TDBusValue::String(""),         TDBusValue::ObjectPath("/")};
  return TDBusValue::Struct(std::move(fields));
}

// With the default lengths every entry is named "nnnnnnnn" and described "dddddddd", which the
// field test below expects from UnitList(1).
std::vector<TDBusValue> UnitList(std::size_t units, std::size_t nameBytes = 8, std::size_t descriptionBytes = 8) {
  std::vector<TDBusValue> entries;
  for (std::size_t index = 0; index < units; ++index) {
    entries.push_back(UnitEntry(std::string(nameBytes, 'n'), std::string(descriptionBytes, 'd')));
  }
  return {TDBusValue::Array("(ssssssouso)", std::move(entries))};
}

TEST(SystemdRepliesTest, AListingBeyondABoundIsRefusedWhole) {
  struct TCase {
    const char* Name;
    std::size_t Units;
    std::size_t NameBytes;
    std::size_t DescriptionBytes;
    TReplyText Expected;
  };
  // Each bound is tried at its limit and one past it: MaximumListedUnits entries read but one more
  // is TooLong, and a name or description of MaximumReplyTextBytes reads but one byte more is
  // refused.
  const TCase cases[] = {
      {"within every bound", 100, 8, 8, TReplyText::Read},
      {"units at the bound", MaximumListedUnits, 8, 8, TReplyText::Read},
      {"one unit too many", MaximumListedUnits + 1, 8, 8, TReplyText::TooLong},
      {"a name at its bound", 1, MaximumReplyTextBytes, 8, TReplyText::Read},
      {"a name too long", 1, MaximumReplyTextBytes + 1, 8, TReplyText::TooLong},
      {"a description too long", 2, 8, MaximumReplyTextBytes + 1, TReplyText::TooLong},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    const std::vector<TDBusValue> body = UnitList(test.Units, test.NameBytes, test.DescriptionBytes);
    std::vector<TLoadedUnit> loaded;
    EXPECT_EQ(ReadLoadedUnits(body, loaded), test.Expected);
    // A refused listing must leave the output with 0 entries, never the entries read before the
    // bound was crossed; both readers are held to this.
    EXPECT_EQ(loaded.size(), test.Expected == TReplyText::Read ? test.Units : 0u);
    std::vector<TListedUnitEntry> listed;
    EXPECT_EQ(ReadListedUnits(body, listed), test.Expected);
    EXPECT_EQ(listed.size(), test.Expected == TReplyText::Read ? test.Units : 0u);
  }
}

TEST(SystemdRepliesTest, ListsReadEveryFieldTheBackendUses) {
  std::vector<TLoadedUnit> loaded;
  ASSERT_EQ(ReadLoadedUnits(UnitList(1), loaded), TReplyText::Read);
  EXPECT_EQ(loaded[0].Name, "nnnnnnnn");
  EXPECT_EQ(loaded[0].Description, "dddddddd");
  EXPECT_EQ(loaded[0].ActiveState, "active");
  EXPECT_EQ(loaded[0].SubState, "running");

  const std::vector<TDBusValue> files = {TDBusValue::Array(
      "(ss)", {TDBusValue::Struct({TDBusValue::String("/etc/x.service"), TDBusValue::String("alias")})})};
  std::vector<TUnitFile> read;
  ASSERT_EQ(ReadUnitFiles(files, read), TReplyText::Read);
  EXPECT_EQ(read[0].Path, "/etc/x.service");
  EXPECT_EQ(read[0].State, "alias");
  // A body holding a "(ssssssouso)" array where "(ss)" is expected is Malformed rather than read,
  // so ReadUnitFiles checks the element type and not only that an array is present.
  EXPECT_EQ(ReadUnitFiles(UnitList(1), read), TReplyText::Malformed) << "another list";

  std::string text;
  EXPECT_EQ(ReadTextProperty({TDBusValue::Variant(TDBusValue::String("Zelkor"))}, text), TReplyText::Read);
  EXPECT_EQ(text, "Zelkor");
  // ReadTextProperty takes a body of one variant: a variant holding a non-string is Malformed, and
  // a string one byte over MaximumReplyTextBytes is TooLong.
  EXPECT_EQ(ReadTextProperty({TDBusValue::Variant(TDBusValue::Uint32(1))}, text), TReplyText::Malformed);
  EXPECT_EQ(ReadTextProperty({TDBusValue::Variant(TDBusValue::String(std::string(MaximumReplyTextBytes + 1, 'x')))}, text),
            TReplyText::TooLong);
}

// Only the argument vector varies between entries; the path and the eight numeric and boolean
// fields are fixed so that the readers' outcome depends on argv alone.
std::vector<TDBusValue> ExecStart(std::vector<std::vector<std::string>> commands) {
  std::vector<TDBusValue> entries;
  for (const std::vector<std::string>& argv : commands) {
    entries.push_back(TDBusValue::Struct({TDBusValue::String("/bin/program"),
                                          TDBusValue::StringArray(argv), TDBusValue::Boolean(false),
                                          TDBusValue::Uint64(0), TDBusValue::Uint64(0), TDBusValue::Uint64(0),
                                          TDBusValue::Uint64(0), TDBusValue::Uint32(0), TDBusValue::Int32(0),
                                          TDBusValue::Int32(0)}));
  }
  return {TDBusValue::Variant(TDBusValue::Array("(sasbttttuii)", std::move(entries)))};
}

TEST(SystemdRepliesTest, ACommandLineBeyondItsBoundIsRefused) {
  struct TCase {
    const char* Name;
    std::size_t Arguments;
    std::size_t ArgumentBytes;
    TReplyText Expected;
  };
  // The cases imply that the bound counts arguments joined by one blank. Two arguments of (M-1)/2
  // bytes take at most M bytes in all, and M one-byte arguments take 2M-1 > M. Each empty argument
  // counts as 2 bytes, so n of them take 3n-1. n = (M+1)/3 fits, and n+1 needs at least M+1.
  const TCase cases[] = {
      {"ordinary", 3, 10, TReplyText::Read},
      {"one argument filling the bound", 1, MaximumCommandLineBytes, TReplyText::Read},
      {"two arguments filling the bound with their blank", 2, (MaximumCommandLineBytes - 1) / 2, TReplyText::Read},
      {"one argument of a megabyte", 1, 1 << 20, TReplyText::TooLong},
      {"many short arguments", MaximumCommandLineBytes, 1, TReplyText::TooLong},
      {"empty arguments filling the bound as shown", (MaximumCommandLineBytes + 1) / 3, 0, TReplyText::Read},
      {"empty arguments beyond the bound as shown", (MaximumCommandLineBytes + 1) / 3 + 1, 0, TReplyText::TooLong},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    std::optional<std::vector<std::string>> argv;
    EXPECT_EQ(ReadFirstCommand(ExecStart({std::vector<std::string>(test.Arguments, std::string(test.ArgumentBytes, 'a'))}), argv),
              test.Expected);
    // A refusal leaves argv as nullopt, not a partial vector; on Read it holds exactly the
    // arguments given.
    EXPECT_EQ(argv.has_value(), test.Expected == TReplyText::Read);
    if (argv) {
      EXPECT_EQ(argv->size(), test.Arguments);
    }
  }
}

TEST(SystemdRepliesTest, OnlyTheFirstCommandIsRead) {
  std::optional<std::vector<std::string>> argv;
  ASSERT_EQ(ReadFirstCommand(ExecStart({{"/bin/a", "x"}, {"/bin/b"}}), argv), TReplyText::Read);
  EXPECT_EQ(*argv, (std::vector<std::string>{"/bin/a", "x"}));
  // A property with no commands is Read with an empty vector, which differs from the nullopt a
  // Malformed reply leaves.
  ASSERT_EQ(ReadFirstCommand(ExecStart({}), argv), TReplyText::Read);
  EXPECT_TRUE(argv->empty()) << "a unit without ExecStart";
  EXPECT_EQ(ReadFirstCommand({TDBusValue::Variant(TDBusValue::String("/bin/a"))}, argv), TReplyText::Malformed);
  // The Malformed reply resets argv even though the call before it had filled it, so stale
  // arguments never survive a failed read.
  EXPECT_FALSE(argv);
}

}  // namespace
}  // namespace zelkor
