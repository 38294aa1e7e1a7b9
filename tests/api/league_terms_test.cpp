// What the referee learns of a private table's name from the backend (internal/league): whether it
// is a league's table code, and then the league's own fee entry, seats and waiting minutes, as the
// operator's league records name them.
#include <gtest/gtest.h>

#include "api_harness.h"

namespace korvani::api::test {
namespace {

TEST(LeagueTerms, ARoomIsALeaguesTableOnlyByItsCodeAndCarriesTheLeaguesTerms) {
    Harness h(Store::Sqlite);
    ASSERT_TRUE(h.ok()) << h.error();
    const json records = json::array({
        {{"userId", "u1"}, {"roomName", "31234567"}, {"waitMinute", 2}, {"BetId", "pr-100"}},
        // The last record of a code counts, as on the phones.
        {{"userId", "u2"}, {"roomName", "21234567"}, {"waitMinute", 9}, {"BetId", "pr-500"}},
        {{"userId", "u3"}, {"roomName", "21234567"}, {"waitMinute", 0.25}, {"BetId", "pr-gone"}},
        {{"userId", "u4"}, {"roomName", "41234567"}, {"waitMinute", "soon"}},
        {{"userId", "u5"}, {"roomName", "not-a-code"}, {"BetId", "pr-100"}},
    });
    std::string error;
    ASSERT_TRUE(h.backend->SetContent("league_players", records, error)) << error;
    struct Case {
        json room;
        bool league;
        std::string bet;
        int seats;
        double wait;
    } cases[] = {
        {"31234567", true, "pr-100", 3, 2},
        {"21234567", true, "pr-50", 2, 0.25},  // a fee that is gone: the lowest `Private` one
        {"41234567", true, "pr-50", 4, 0},     // a wait that is no number: none
        {"not-a-code", false, "", 0, 0},       // only a private table's code is a league's
        {"29999999", false, "", 0, 0},         // a code of no league
        {"", false, "", 0, 0},
        {42, false, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room.dump());
        const json terms = h.Internal("league", {{"RoomName", c.room}});
        ASSERT_TRUE(terms.value("Ok", false)) << terms.dump();
        EXPECT_EQ(terms.value("League", true), c.league);
        if (!c.league) continue;
        EXPECT_EQ(terms.value("BetId", ""), c.bet);
        EXPECT_EQ(terms.value("MaxPlayer", 0), c.seats);
        EXPECT_DOUBLE_EQ(terms.value("WaitMinutes", -1.0), c.wait);
    }
}

}  // namespace
}  // namespace korvani::api::test
