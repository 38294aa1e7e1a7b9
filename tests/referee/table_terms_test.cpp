// The fee and the seats of a table against what its lobby promised the players who matched in it
// (or, for a table joined by its code, what its own properties show): a table that does not keep
// that promise seats nobody and charges nobody, and a stake of any other fee goes back.
#include <gtest/gtest.h>

#include "table.h"

namespace korvani::referee::testing {
namespace {

Json Props(const std::string& bet_id, const std::string& amount, int seats = 2) {
    Json rp{{"BetId", bet_id},     {"BetType", "Online"}, {"GameMode", "Classic"},
            {"BetAmount", amount}, {"MaxPlayer", seats},  {"GameRoom", "r"}};
    return Json{{"RoomProperties", rp.dump()}};
}

TEST(RefereeTableTerms, TableKeepsItsLobbysFeeAndSeatsOrSeatsNobody) {
    struct Case {
        const char* lobby;
        int seats;
        const char* bet_id;
        const char* shown;  // the fee the table's "RoomProperties" show
        double entry_fee;   // what the fee entry costs at the backend
        bool plays;
        double charged;
        const char* entry_type = "Online";  // the fee entry's list at the backend
        int shown_seats = 2;                // the seats the table's "RoomProperties" show
    } cases[] = {
        {"multiplayer_Classic_10_2", 2, "fee-10", "10", 10, true, 10},
        {"multiplayer_Classic_10_2", 2, "fee-500", "10", 500, false, 0},  // another fee's entry
        {"multiplayer_Classic_10_2", 4, "fee-10", "10", 10, false, 0},    // more seats
        {"multiplayer_Classic_10_2", 2, "", "10", 10, false, 0},          // a paid lobby, no entry
        {"multiplayer_free_Classic_0_2", 2, "fee-500", "500", 500, true, 0},
        {"multiplayer_Classic_0_2", 2, "", "0", 0, true, 0},
        {"private_table", 2, "fee-50", "50", 50, true, 50, "Private"},     // joined by code
        {"private_table", 2, "fee-500", "50", 500, false, 0, "Private"},   // would charge 500
        {"private_table", 2, "fee-50", "50", 50, false, 0, "Online"},      // a public entry
        {"private_table", 2, "fee-50", "50", 50, false, 0, "Private", 4},  // shows 4 seats
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lobby) + " " + std::to_string(c.seats) + " " + c.bet_id);
        Table t(c.lobby, c.seats, Props(c.bet_id, c.shown, c.shown_seats));
        // Again, with the backend's fee for the entry in place before the referee asks for it.
        t.room.backend.fee = c.entry_fee;
        t.room.backend.bet_type = c.entry_type;
        t.room.open = true;
        t.Create({});
        t.Seat(1, "u1");
        t.Seat(2, "u2");
        t.room.Advance(50);
        EXPECT_EQ(t.referee->phase() == Referee::Phase::Playing, c.plays);
        EXPECT_EQ(t.room.backend.Balance("u1"), 100 - c.charged);
        EXPECT_EQ(t.room.backend.Balance("u2"), 100 - c.charged);
        if (c.plays) continue;
        EXPECT_FALSE(t.room.open) << "a refused table takes no more joins";
        ASSERT_NE(t.room.Last(1, Ev::NO_PLAYER_FOUND), nullptr);
        EXPECT_NE(t.room.Last(1, Ev::NO_PLAYER_FOUND)
                      ->content["Msg"]
                      .get<std::string>()
                      .find("Nobody was charged"),
                  std::string::npos);
    }
}

TEST(RefereeTableTerms, StakeOfAnotherFeeThanTheTablesIsReturned) {
    Table t("multiplayer_Classic_10_2", 2, PaidProps());
    ASSERT_EQ(t.referee->money(), Referee::Money::Paid);
    t.room.backend.fee = 500;  // the fee list changed after the table was made
    t.Seat(1, "u1");
    t.Seat(2, "u2");
    t.room.Advance(50);
    EXPECT_EQ(t.referee->phase(), Referee::Phase::Aborted);
    EXPECT_EQ(t.room.backend.refunds_done, 1);
    EXPECT_EQ(t.room.backend.Balance("u1"), 100);
    EXPECT_EQ(t.room.backend.Balance("u2"), 100);
    EXPECT_EQ(t.room.Count(Ev::GAME_RUNNING), 0);
}

}  // namespace
}  // namespace korvani::referee::testing
