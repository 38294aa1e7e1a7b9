// The codes of friends' tables, the team a team-up joiner takes and the stake stepper.
#include <gtest/gtest.h>

#include <set>

#include "online/table_code.h"
#include "online/variation_popups.h"

namespace korvani::online {
namespace {

TEST(TableCode, EightDigitsTheSeatsFirstAndNoNineAfter) {
    for (int seats : {2, 3, 4}) {
        std::set<std::string> seen;
        for (int i = 0; i < 200; ++i) {
            const std::string code = CreateRandomRoomCode(seats);
            ASSERT_EQ(code.size(), 8u) << code;
            EXPECT_EQ(code[0], static_cast<char>('0' + seats)) << code;
            EXPECT_EQ(code.find('9', 1), std::string::npos) << code;
            EXPECT_TRUE(IsTableCode(code)) << code;
            seen.insert(code);
        }
        // 9^7 codes per seat count: two hundred draws from a real source do not repeat.
        EXPECT_EQ(seen.size(), 200u);
    }
    // Every draw is a digit 0..8 from the source asked for exactly nine values.
    std::uint32_t next = 0;
    const std::string scripted = CreateRandomRoomCode(3, [&](std::uint32_t upper) {
        EXPECT_EQ(upper, 9u);
        return next++;
    });
    EXPECT_EQ(scripted, "30123456");
}

TEST(TableCode, OnlyTheCodesFormIsAskedAbout) {
    const struct {
        const char* text;
        bool code;
    } cases[] = {
        {"20000000", true},  {"48888888", true},   {"31234567", true},  {"", false},
        {"2000000", false},  {"200000000", false}, {"10000000", false}, {"50000000", false},
        {"20000009", false}, {"2000000a", false},  {" 2000000", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTableCode(c.text), c.code) << c.text;
}

// The team-up join: the team name a joiner takes from the members already there.
TEST(TeamAssignment, TableOfTheJoinRules) {
    const struct {
        std::vector<TeamMate> others;
        std::string name;
    } cases[] = {
        {{}, "Team_1"},
        {{{"A", "Team_1"}}, "Team_1"},                   // my partner is there
        {{{"B", "Team_1"}}, "Team_2"},                   // a stranger only
        {{{"A", "Team_1"}, {"B", "Team_2"}}, "Team_1"},  // partner first
        {{{"A", "Team_1"}, {"A", "Team_1"}}, "Team_3"},  // two with my code: default
        {{{"B", "Team_1"}, {"A", "Team_2"}}, "Team_2"},  // partner second
        {{{"B", "Team_1"}, {"B", "Team_1"}}, "Team_2"},  // the other pair is complete
        {{{"B", "Team_1"}, {"C", "Team_2"}}, "Team_3"},  // nobody of mine
        {{{"A", "Team_1"}, {"B", "Team_2"}, {"B", "Team_2"}}, "Team_1"},
        {{{"A", "Team_1"}, {"B", "Team_2"}, {"C", "Team_3"}}, "Team_4"},  // o1, o2 differ
        {{{"B", "Team_2"}, {"A", "Team_1"}, {"C", "Team_3"}}, "Team_1"},
        {{{"B", "Team_2"}, {"A", "Team_1"}, {"B", "Team_2"}}, "Team_1"},
        {{{"B", "Team_2"}, {"A", "Team_1"}, {"A", "Team_1"}}, "Team_4"},  // r1 = r2 = mine
        {{{"B", "Team_2"}, {"B", "Team_2"}, {"A", "Team_1"}}, "Team_1"},
        {{{"B", "Team_2"}, {"C", "Team_3"}, {"D", "Team_4"}}, "Team_4"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& o : c.others)
            shown += o.room_name + "/" + o.team_name + " ";
        EXPECT_EQ(ChooseTeamName("A", c.others), c.name) << shown;
    }
}

TEST(TeamAssignment, TwoCompleteTeamsStartTheGame) {
    EXPECT_TRUE(TeamsComplete({"Team_1", "Team_2", "Team_1", "Team_2"}));
    EXPECT_FALSE(TeamsComplete({"Team_1", "Team_1", "Team_1", "Team_2"}));
    EXPECT_FALSE(TeamsComplete({"Team_1", "Team_2", "Team_3", "Team_4"}));
    EXPECT_FALSE(TeamsComplete({"Team_1", "Team_1"}));
    EXPECT_FALSE(TeamsComplete({}));
}

TEST(FeeStepper, StaysWithinTheListAndThePlayersGold) {
    FeeStepper s;
    EXPECT_EQ(s.Label(), "");
    EXPECT_FALSE(s.Plus(1000));
    for (double fee : {50.0, 100.0, 500.0}) {
        FeeStepper::BetDataModel b;
        b.BetAmt = fee;
        b.BetId = "pr-" + std::to_string(static_cast<int>(fee));
        s.fees.push_back(b);
    }
    EXPECT_EQ(s.Label(), "50Coins");
    EXPECT_FALSE(s.Minus()) << "never below the first stake";
    EXPECT_TRUE(s.Plus(120));
    EXPECT_EQ(s.Label(), "100Coins");
    EXPECT_FALSE(s.Plus(120)) << "never above the player's gold";
    EXPECT_TRUE(s.Plus(500));
    EXPECT_FALSE(s.Plus(10000)) << "never past the last";
    EXPECT_EQ(s.Current()->BetId, "pr-500");
    EXPECT_TRUE(s.Minus());
    EXPECT_EQ(s.Label(), "100Coins");
}

}  // namespace
}  // namespace korvani::online
