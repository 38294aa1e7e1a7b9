// Players who drop, come back, or send the app to the background.
#include <gtest/gtest.h>

#include "table.h"

namespace korvani::referee::testing {
namespace {

// Checks what each member is sent when a player drops, returns or goes to the background. Most
// tests note the length of the room's sent list, perform one action, and compare the codes sent
// after that mark with this list. The order is part of the check: the ON and OFF status messages
// enclose the pins and the count. Running supplies a match with a moved pin, while the tests that
// need a fresh turn or an unfinished search build their own table.
const std::vector<std::uint8_t> kRefresh = {
    Code(Ev::FORE_GROUND_STATUS_ON_UPDATE), Code(Ev::UPDATED_PLAYER_DATA),
    Code(Ev::FOREGROUND_COUNT), Code(Ev::FORE_GROUND_STATUS_OFF_UPDATE)};

struct Running : Table {
    // The scripted 6 brings a pin out to index 1 and the 3 takes it on to 4, which gives the two
    // pin responses waited for below.
    Running() : Table("multiplayer_free_Classic_0_2", 2, {}, {6, 3}) {
        Seat(1, "u1");
        Seat(2, "u2");
        // u1 brings a pin out and moves it: there is something on the board to refresh.
        PlayUntil([&] { return room.Count(Ev::RESPONSE_PIN_SELECTED) == 2; }, 60'000);
        Settle(5000);
    }
};

TEST(RefereeRejoin, DroppedPlayerKeepsTheSeatAndGetsTheRefreshWhenTheSameMemberReturns) {
    Running t;
    // An inactive member keeps its actor number, so it can come back through Rejoin as actor 2.
    // Its user id stays in rejoin_users until then.
    t.room.Drop(2, /*inactive=*/true);
    EXPECT_EQ(t.room.rejoin_users, std::vector<std::string>{"u2"});
    EXPECT_EQ(t.referee->PositionOf("u2"), 2);
    const size_t mark = t.room.sent.size();
    t.room.Rejoin(2);
    EXPECT_EQ(t.room.Codes(2, mark), kRefresh);
    EXPECT_TRUE(t.room.Inbox(1, mark).empty()) << "the refresh goes to the returning player only";
    const Sent* pins = t.room.Last(2, Ev::UPDATED_PLAYER_DATA);
    ASSERT_EQ(pins->content.size(), 2u);
    for (auto& entry : pins->content) {
        // Two players sit at positions 0 and 2, not 0 and 1, so the seat is taken from the user id
        // before PinId turns seat and pin into a board index.
        const int seat = entry["UserId"] == "u1" ? 0 : 2;
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(entry["PinIndexes"][p]["_PinIndex"],
                      t.referee->state().board_index[rules::PinId(seat, p)]);
    }
    // This makes the loop above meaningful: at least one compared pin has moved beyond its entry
    // square.
    EXPECT_GT(t.referee->state().board_index[0], 1);
    EXPECT_TRUE(t.room.rejoin_users.empty());
}

TEST(RefereeRejoin, PlayerReturningAsANewMemberGetsItsSeatBack) {
    Running t;
    // This time the old member is gone for good, so u2 returns under actor number 7 and the seat
    // has to be found by user id.
    t.room.Drop(2, /*inactive=*/false);
    t.room.Join(7, "u2");
    EXPECT_TRUE(t.room.removed.empty());
    const size_t mark = t.room.sent.size();
    // The request claims count 0 and position 0, but the answers below carry 1 and 2: the referee
    // uses its own figures.
    t.room.Raise(7, Ev::FOREGROUND, Json{{"UserId", "u2"}, {"BgCount", 0}, {"Pos", 0}});
    EXPECT_EQ(t.room.Codes(7, mark), kRefresh);
    const Sent* destroy = t.room.Last(1, Ev::DESTROY_PIN);
    ASSERT_NE(destroy, nullptr);
    EXPECT_EQ(destroy->to, std::vector<ActorNr>{1});
    EXPECT_EQ(destroy->content["UserId"], "u2");
    EXPECT_EQ(destroy->content["BgCount"], 1);
    EXPECT_EQ(destroy->content["Pos"], 2);
    const Sent* count = t.room.Last(7, Ev::FOREGROUND_COUNT);
    EXPECT_EQ(count->content["BgCount"], 1);
    // It plays on from the new member: the next turn reaches it.
    t.room.Advance(60'000);
    EXPECT_NE(t.room.Last(7, Ev::SET_TURN), nullptr);
}

TEST(RefereeRejoin, InitFromASeatedPlayerMidMatchIsAFullResync) {
    Running t;
    t.room.Drop(2, false);
    t.room.Join(7, "u2");
    const size_t mark = t.room.sent.size();
    t.room.Init(7);
    auto codes = t.room.Codes(7, mark);
    // The check is fatal because end() - 4 below would be invalid on a shorter list. What lies
    // between the two opening messages and the closing refresh is left open, apart from
    // GAME_RUNNING being present.
    ASSERT_GE(codes.size(), 5u);
    EXPECT_EQ(codes[0], Code(Ev::SET_POSITION));
    EXPECT_EQ(codes[1], Code(Ev::SET_PLAYER_DATA));
    EXPECT_NE(std::find(codes.begin(), codes.end(), Code(Ev::GAME_RUNNING)), codes.end());
    EXPECT_EQ(std::vector<std::uint8_t>(codes.end() - 4, codes.end()), kRefresh);
    EXPECT_TRUE(t.room.Inbox(1, mark).empty());
}

TEST(RefereeRejoin, StrangerCannotJoinARunningMatch) {
    Running t;
    t.room.Join(8, "intruder");
    ASSERT_EQ(t.room.removed.size(), 1u);
    EXPECT_EQ(t.room.removed[0].first, 8);
    // A request sent after the removal must not win the stranger a seat either.
    t.room.Raise(8, Ev::SEND_DICE_NUMBER, Json{{"UserId", "intruder"}});
    EXPECT_EQ(t.referee->SeatedCount(), 2);
}

TEST(RefereeRejoin, BackgroundOnOwnTurnGivesTheDiceBack) {
    Table t("multiplayer_free_Classic_0_2", 2);
    t.Seat(1, "u1");
    t.Seat(2, "u2");
    // Three seconds of u1's turn pass without a roll, so the refresh must show the dice enabled
    // and three seconds less than the full turn.
    t.room.Advance(3000);
    const size_t mark = t.room.sent.size();
    t.room.Raise(1, Ev::FOREGROUND, Json{{"UserId", "u1"}});
    EXPECT_EQ(t.room.Codes(1, mark), kRefresh);
    const Sent* count = t.room.Last(1, Ev::FOREGROUND_COUNT);
    EXPECT_EQ(count->content["IsDiceEnable"], true);
    EXPECT_EQ(count->content["UserId"], "u1");
    EXPECT_EQ(count->content["TotalActiontime"], t.config.turn_seconds);
    EXPECT_EQ(count->content["Remainingtime"], t.config.turn_seconds - 3);
    EXPECT_EQ(t.room.Codes(2, mark), std::vector<std::uint8_t>{Code(Ev::DESTROY_PIN)});
}

TEST(RefereeRejoin, BackgroundDuringTheSearchStillReleasesTheClient) {
    Table t("multiplayer_free_Classic_0_2", 2);
    t.Seat(1, "u1");
    const size_t mark = t.room.sent.size();
    t.room.Raise(1, Ev::FOREGROUND, Json{{"UserId", "u1"}});
    // No turn is running yet, so FOREGROUND_COUNT is left out and the seat data follows at the
    // end. The ON status must still be matched by its OFF.
    EXPECT_EQ(t.room.Codes(1, mark),
              (std::vector<std::uint8_t>{
                  Code(Ev::FORE_GROUND_STATUS_ON_UPDATE), Code(Ev::UPDATED_PLAYER_DATA),
                  Code(Ev::FORE_GROUND_STATUS_OFF_UPDATE), Code(Ev::SET_PLAYER_DATA)}));
}

}  // namespace
}  // namespace korvani::referee::testing
