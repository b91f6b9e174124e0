// SPDX-License-Identifier: GPL-3.0-or-later
// The meaning of systemd both backends share: names and paths, the calls of a refresh and how their
// answers read, the reasons of a refused request.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ServiceManager.h"
#include "platform/systemd/BoundaryAnswers.h"
#include "platform/systemd/ReadingPlan.h"
#include "platform/systemd/UnitNames.h"

namespace zelkor {
namespace {

// Letters are kept, and digits are kept unless first. Every other byte becomes '_' plus two
// lowercase hex digits, and an empty name becomes "_". For example, "1a" gives "_31a", and each
// byte of a two-byte UTF-8 character is escaped on its own.
TEST(UnitNamesTest, ObjectPathsEscapeEveryByteButLettersAndLaterDigits) {
  struct TCase {
    std::string Unit;
    const char* Path;
  };
  const TCase cases[] = {
      {"cron.service", "/org/freedesktop/systemd1/unit/cron_2eservice"},
      {"", "/org/freedesktop/systemd1/unit/_"},
      {"a1", "/org/freedesktop/systemd1/unit/a1"},
      {"1a", "/org/freedesktop/systemd1/unit/_31a"},
      {"bad name.service", "/org/freedesktop/systemd1/unit/bad_20name_2eservice"},
      {"zsm-t@x.service", "/org/freedesktop/systemd1/unit/zsm_2dt_40x_2eservice"},
      {"_\xc3\xa9", "/org/freedesktop/systemd1/unit/_5f_c3_a9"},
      {"Z_9", "/org/freedesktop/systemd1/unit/Z_5f9"},
  };
  for (const TCase& test : cases) EXPECT_EQ(UnitObjectPath(test.Unit), test.Path) << test.Unit;
}

// A key name needs text before ".service". A template has '@' directly before ".service". Only key
// names that are not templates are asked of the listing, so "getty@.service" is a key but not
// listable.
TEST(UnitNamesTest, ServiceTemplateAndListableNames) {
  struct TCase {
    const char* Name;
    bool Key;       // may name a service
    bool Template;
    bool Listable;  // asked of the manager's listing by a refresh
  };
  const TCase cases[] = {
      {"cron.service", true, false, true},   {"getty@tty1.service", true, false, true},
      {"getty@.service", true, true, false}, {".service", false, false, false},
      {"", false, false, false},             {"cron", false, false, false},
      {"default.target", false, false, false}, {"odd@", false, false, false},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    EXPECT_EQ(IsServiceKeyName(test.Name), test.Key);
    EXPECT_EQ(IsTemplateUnitName(test.Name), test.Template);
    EXPECT_EQ(IsListableServiceName(test.Name), test.Listable);
  }
}

// The three authorization errors become AccessDenied with the message. Any other error becomes
// Refused with its message, or with the error name when the message is empty.
TEST(BoundaryAnswersTest, ARefusedRequestIsTheAccountsWantOfRightOrTheManagersReason) {
  struct TCase {
    const char* ErrorName;
    const char* Message;
    TManagerTrouble Expected;
  };
  const TCase cases[] = {
      {"org.freedesktop.DBus.Error.AccessDenied", "denied", {TTroubleKind::AccessDenied, "denied"}},
      {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", "", {TTroubleKind::AccessDenied, ""}},
      {"org.freedesktop.PolicyKit1.Error.NotAuthorized", "no", {TTroubleKind::AccessDenied, "no"}},
      {"org.freedesktop.systemd1.OnlyByDependency", "Operation refused", {TTroubleKind::Refused, "Operation refused"}},
      {"org.freedesktop.systemd1.NoSuchUnit", "", {TTroubleKind::Refused, "org.freedesktop.systemd1.NoSuchUnit"}},
  };
  for (const TCase& test : cases) EXPECT_EQ(JobRefusalTrouble(test.ErrorName, test.Message), test.Expected) << test.ErrorName;
}

// The load state is always read; query status adds the active state, and query config adds
// ExecStart. A reading with no active state gives no service state.
TEST(BoundaryAnswersTest, AHandleReadsWhatItsAccessAsksFor) {
  EXPECT_EQ(FactsForAccess(0), UnitLoadState);
  EXPECT_EQ(FactsForAccess(sc::ServiceQueryStatus), UnitLoadState | UnitActiveState);
  EXPECT_EQ(FactsForAccess(sc::ServiceQueryConfig), UnitLoadState | UnitExecStart);
  EXPECT_EQ(FactsForAccess(sc::ServiceAllAccess), UnitLoadState | UnitActiveState | UnitExecStart);
  EXPECT_EQ(ServiceStateOf(TUnitReading{"loaded", "active", "running", "", std::nullopt}), sc::StateRunning);
  EXPECT_EQ(ServiceStateOf(TUnitReading{"loaded", std::nullopt, std::nullopt, "", std::nullopt}), std::nullopt);
}

// A plan over a request whose answers the test gives; what the single readings were asked is kept.
class ReadingPlanTest : public ::testing::Test {
 protected:
  // The state list holds a duplicate a.service, a target, a template and an alias. The path list
  // holds an empty name at index 2.
  TReadingPlan Plan{TReadingRequest{{"a.service", "b.service", "x.target", "t@.service", "a.service", "alias.service"},
                                    {"b.service", "c.service", "", "a.service"}}};
  std::vector<std::string> SingleStates;
  std::vector<std::string> SinglePaths;
  std::map<std::size_t, std::vector<std::string>> Commands;  // by path index; missing: an error answer
  std::vector<std::size_t> CommandsRead;

  // The single-reading fakes record their names, so a test can see what the listing did not
  // answer. The command reader returns Malformed for an index missing from Commands and TooLong
  // for the {"too long"} marker.
  std::optional<TReadingAnswer> Answer(const std::vector<TListedUnitEntry>& listing) {
    TReadingPlan::TSingleReaders singles;
    singles.State = [this](const std::string& name) -> std::optional<std::uint32_t> {
      SingleStates.push_back(name);
      return sc::StatePaused;  // a state no listing gives
    };
    singles.Path = [this](const std::string& name) {
      SinglePaths.push_back(name);
      return "single " + name;
    };
    const auto command = [this](std::size_t index, std::optional<std::vector<std::string>>& argv) {
      CommandsRead.push_back(index);
      const auto found = Commands.find(index);
      if (found == Commands.end()) return TReplyText::Malformed;
      if (found->second == std::vector<std::string>{"too long"}) return TReplyText::TooLong;
      argv = found->second;
      return TReplyText::Read;
    };
    return Plan.Answer(listing, command, singles);
  }
};

TEST_F(ReadingPlanTest, AsksTheListingOfEachServiceNameOnceAndThePathsOfListedOnesOnly) {
  // Names appear once each, in order of first appearance across both lists. The target, the
  // template and the empty name are left out.
  EXPECT_EQ(Plan.ListedNames(), (std::vector<std::string>{"a.service", "b.service", "alias.service", "c.service"}));
  EXPECT_TRUE(Plan.ReadsCommandOf(0));
  EXPECT_TRUE(Plan.ReadsCommandOf(1));
  // Path index 2 is the empty name, which is not listed, so no command is read for it.
  EXPECT_FALSE(Plan.ReadsCommandOf(2));
  EXPECT_TRUE(Plan.ReadsCommandOf(3));
}

TEST_F(ReadingPlanTest, ReadsTheListingInItsOrderAndLeavesTheRestToSingleReadings) {
  // Index 0 (b.service) has an argument with a space; index 3 (a.service) has an empty argv.
  Commands = {{0, {"/bin/b", "two words"}}, {3, {}}};
  // An alias is listed under its unit's own name, in the place of the name asked.
  const std::optional<TReadingAnswer> answer =
      Answer({{"a.service", "loaded", "active", "running", ""},
              {"b.service", "loaded", "inactive", "dead", "start"},
              {"real.service", "loaded", "active", "running", "stop"},
              {"c.service", "not-found", "inactive", "dead", ""}});
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->Reached);
  // Reading b as inactive with a "start" job gives StartPending. The target and the template come
  // from single readings (Paused). The alias takes real.service's row and its "stop" job, giving
  // StopPending.
  EXPECT_EQ(answer->States, (std::vector<std::optional<std::uint32_t>>{sc::StateRunning, sc::StateStartPending,
                                                                       sc::StatePaused, sc::StatePaused,
                                                                       sc::StateRunning, sc::StateStopPending}));
  // The argument with a space is quoted. c.service is not found, so its path is "". The empty name
  // is read singly. a.service's empty argv gives "".
  EXPECT_EQ(answer->Paths, (std::vector<std::string>{"/bin/b \"two words\"", "", "single ", ""}));
  EXPECT_EQ(SingleStates, (std::vector<std::string>{"x.target", "t@.service"}));
  EXPECT_EQ(SinglePaths, (std::vector<std::string>{""}));
  EXPECT_EQ(CommandsRead, (std::vector<std::size_t>{0, 3})) << "no command is read of a unit that is not found";
}

// With only b listed, entries are matched by name and a.service is read singly. b's ExecStart has
// no entry in Commands, so it is an error answer.
TEST_F(ReadingPlanTest, AListingShortOfAnEntryIsMatchedByNameAndAnErrorAnswerReadSingly) {
  const std::optional<TReadingAnswer> answer = Answer({{"b.service", "loaded", "active", "running", ""}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->States[0], sc::StatePaused);
  EXPECT_EQ(answer->States[1], sc::StateRunning);
  EXPECT_EQ(answer->Paths[0], "single b.service") << "an error answer to ExecStart";
  EXPECT_EQ(answer->Paths[1], "single c.service") << "a unit the listing left out";
}

TEST_F(ReadingPlanTest, ACommandBeyondItsBoundAnswersNothing) {
  Commands = {{0, {"too long"}}};
  // A command beyond its bound makes the whole answer empty. NothingRead then gives the request's
  // shape: reached, with six empty states and four empty paths.
  EXPECT_FALSE(Answer({{"b.service", "loaded", "active", "running", ""}}));
  const TReadingAnswer nothing = Plan.NothingRead();
  EXPECT_TRUE(nothing.Reached);
  EXPECT_EQ(nothing.States, std::vector<std::optional<std::uint32_t>>(6));
  EXPECT_EQ(nothing.Paths, std::vector<std::string>(4));
}

}  // namespace
}  // namespace zelkor
