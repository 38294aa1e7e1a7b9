// Requests the referee must refuse without changing the match, and the ones it answers in its
// own way (a chosen dice value, gifts).
#include <gtest/gtest.h>

#include "table.h"

namespace korvani::referee::testing {
namespace {

// A started two-player match with u1 (actor 1, position 0) to roll.
struct Started : Table {
    // The given rolls become the referee's dice in order, so a test can tell the referee's value
    // from one a client asked for.
    explicit Started(std::vector<int> rolls = {})
        : Table("multiplayer_free_Classic_0_2", 2, {}, std::move(rolls)) {
        // u1 is made the master, which lets the table of refusals send a start request from u2 as
        // a non-master.
        Seat(1, "u1", true);
        Seat(2, "u2");
        // Fatal assertions cannot be used in a constructor, so these are non-fatal and the test
        // body still runs after a failure.
        EXPECT_EQ(referee->phase(), Referee::Phase::Playing);
        EXPECT_EQ(referee->state().turn, 0);
    }
};

// One request to be refused. The actor is the member that really sends it, while the user id
// inside the content is only a claim and may name someone else. Content is kept as text so that a
// case can hold broken JSON.
struct RefusalCase {
    const char* what;
    ActorNr actor;
    Ev code;
    std::string content;
};

class RefereeRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefereeRefuses, WithoutChangingTheMatch) {
    const RefusalCase& c = GetParam();
    // The single scripted 4 also detects a refused roll that used up the dice: the proper roll at
    // the end must still show 4.
    Started t({4});
    // A copy is needed here, since the comparison after the request has to be made against the old
    // state.
    const rules::MatchState before = t.referee->state();
    const size_t mark = t.room.sent.size();
    t.room.Raise(c.actor, c.code, c.content);
    EXPECT_EQ(t.referee->state(), before) << c.what;
    EXPECT_EQ(t.referee->phase(), Referee::Phase::Playing) << c.what;
    std::vector<Sent> answer(t.room.sent.begin() + static_cast<long>(mark), t.room.sent.end());
    // A member gets exactly one warning, addressed to it alone. A sender outside the room, such as
    // actor 99, gets no answer at all.
    if (t.room.members.count(c.actor)) {
        ASSERT_EQ(answer.size(), 1u) << c.what;
        EXPECT_EQ(answer[0].code, Code(Ev::WARNING_MESSAGE)) << c.what;
        EXPECT_EQ(answer[0].to, std::vector<ActorNr>{c.actor}) << c.what;
    } else {
        EXPECT_TRUE(answer.empty()) << c.what;
    }
    // The turn goes on: the player on turn still rolls, with the referee's value.
    t.room.Raise(1, Ev::SEND_DICE_NUMBER, Json{{"UserId", "u1"}});
    // The roll is read from the other player's messages, which shows that it was announced to the
    // table and not just to the roller.
    const Sent* roll = t.room.Last(2, Ev::RESPONSE_DICE_NUMBER);
    ASSERT_NE(roll, nullptr) << c.what;
    EXPECT_EQ(roll->content["Dice_Number"], 4) << c.what;
}

Json U(const char* user) {
    return Json{{"UserId", user}};
}

// u1 is on turn and has not rolled. Requests from actor 1 are therefore refused for their content
// or for coming too early, and those from actor 2 for the turn, the name used or not being the
// master. A seat has pins 0 to 3, so "9" is well formed but out of range.
INSTANTIATE_TEST_SUITE_P(
    Table, RefereeRefuses,
    ::testing::Values(
        RefusalCase{"roll out of turn", 2, Ev::SEND_DICE_NUMBER, U("u2").dump()},
        RefusalCase{"roll in another's name", 2, Ev::SEND_DICE_NUMBER, U("u1").dump()},
        RefusalCase{"roll with broken JSON", 1, Ev::SEND_DICE_NUMBER, "{\"UserId\":"},
        RefusalCase{"roll with a number for the id", 1, Ev::SEND_DICE_NUMBER, "{\"UserId\":5}"},
        RefusalCase{"roll with null content", 1, Ev::SEND_DICE_NUMBER, "null"},
        RefusalCase{"pin before the roll", 1, Ev::PIN_SELECTED,
                    Json{{"UserId", "u1"}, {"PinName", "0"}}.dump()},
        RefusalCase{"pin out of range", 1, Ev::PIN_SELECTED,
                    Json{{"UserId", "u1"}, {"PinName", "9"}}.dump()},
        RefusalCase{"pin name not a number", 1, Ev::PIN_SELECTED,
                    Json{{"UserId", "u1"}, {"PinName", "x"}}.dump()},
        RefusalCase{"undo with nothing rolled", 1, Ev::UNDO_DICE_NUMBER, U("u1").dump()},
        RefusalCase{"chosen dice value out of range", 1, Ev::SELECT_DICE_NUMBER,
                    Json{{"UserId", "u1"}, {"DiceNo", 9}}.dump()},
        RefusalCase{"chosen dice out of turn", 2, Ev::SELECT_DICE_NUMBER,
                    Json{{"UserId", "u2"}, {"DiceNo", 6}}.dump()},
        RefusalCase{"leave in another's name", 2, Ev::LEAVE_ROOM,
                    Json{{"UserId", "u1"}, {"IsLeave", true}}.dump()},
        RefusalCase{"refresh in another's name", 2, Ev::FOREGROUND, U("u1").dump()},
        RefusalCase{"init in another's name", 2, Ev::SEND_GAME_INIT, U("u1").dump()},
        RefusalCase{"start request from a non-master", 2, Ev::ON_PRESS_PLAY_GAME, "null"},
        RefusalCase{"roll from a non-member", 99, Ev::SEND_DICE_NUMBER, U("u1").dump()},
        RefusalCase{"pin from a non-member", 99, Ev::PIN_SELECTED,
                    Json{{"UserId", "u1"}, {"PinName", "0"}}.dump()}));

TEST(RefereeRequests, ChosenDiceValueIsRefusedAndTheTurnGoesOnWithAnOrdinaryRoll) {
    // The scripted 2 differs from the requested 6, so the announced value shows whose choice
    // counted. Unlike the out-of-range 9 in the refusal table, a valid request on one's own turn
    // still leads to a roll.
    Started t({2});
    t.room.Raise(1, Ev::SELECT_DICE_NUMBER, Json{{"UserId", "u1"}, {"DiceNo", 6}});
    const Sent* roll = t.room.Last(2, Ev::RESPONSE_DICE_NUMBER);
    ASSERT_NE(roll, nullptr);
    EXPECT_EQ(roll->content["Dice_Number"], 2) << "the referee's value, not the chosen 6";
    // The turn passes only once the roll animation is over. A 2 cannot bring a pin out, so u1 has
    // nothing to pick and u2 is next.
    t.room.Advance(t.config.roll_animation_ms + 10);
    const Sent* turn = t.room.Last(2, Ev::SET_TURN);
    EXPECT_EQ(turn->content["UserId"], "u2") << "a 2 with every pin in the yard passes";
}

TEST(RefereeRequests, PinThatCannotMoveIsRefusedAndTheClientMayPickAgain) {
    // Two sixes bring pins 0 and 1 out; a 3 then lets either move, but not a yard pin.
    Started t({6, 6, 3});
    auto roll = [&] { t.room.Raise(1, Ev::SEND_DICE_NUMBER, Json{{"UserId", "u1"}}); };
    auto pick = [&](int pin) {
        t.room.Raise(1, Ev::PIN_SELECTED, Json{{"UserId", "u1"}, {"PinName", std::to_string(pin)}});
    };
    roll();
    // The pick has to wait for the roll animation; the longer wait after each pick lets the move
    // finish before the extra roll that the six earned.
    t.room.Advance(t.config.roll_animation_ms);
    pick(0);
    t.room.Advance(5000);
    roll();
    t.room.Advance(t.config.roll_animation_ms);
    pick(1);
    t.room.Advance(5000);
    roll();
    t.room.Advance(t.config.roll_animation_ms);
    // At this point pins 0 and 1 stand on index 1, pins 2 and 3 are in the yard, and a 3 is
    // waiting to be played.
    const rules::MatchState before = t.referee->state();
    const size_t mark = t.room.sent.size();
    pick(2);
    EXPECT_EQ(t.referee->state(), before);
    // PLAYER_WIN does not announce a winner here. It follows the warning in answer to the refused
    // pick, and the client may then choose again.
    EXPECT_EQ(t.room.Codes(1, mark),
              (std::vector<std::uint8_t>{Code(Ev::WARNING_MESSAGE), Code(Ev::PLAYER_WIN)}));
    EXPECT_TRUE(t.room.Inbox(2, mark).empty()) << "the answer goes to the sender only";
    // No new roll is needed, because the refused pick left the 3 unused: pin 1 goes from 1 to 1 +
    // 3 = 4. The client sends only the pin, never the squares.
    pick(1);
    const Sent* move = t.room.Last(2, Ev::RESPONSE_PIN_SELECTED);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->content["PinIndex"], 1);
    EXPECT_EQ(move->content["PosFrom"], 1);
    EXPECT_EQ(move->content["PosTo"], 4) << "the referee computes the landing itself";
}

TEST(RefereeRequests, GiftIsPaidAtTheServersPriceInTheSendersOwnName) {
    Started t;
    // The answer comes through a callback, so the clock is advanced to let the backend reply. It
    // must arrive within these 20 ms, because the callback writes to a local of this helper. An
    // empty result means that no answer came.
    auto call = [&](ActorNr actor, Json gift) {
        std::optional<relay::CallResult> out;
        t.referee->OnCall(actor, "SendGift", gift.dump(), [&](relay::CallResult r) { out = r; });
        t.room.Advance(20);
        return out;
    };
    // The Cost of 1 is deliberately not the real price, so the 5 in the delivered gift can only
    // come from the server's side.
    Json gift{{"Id", 3},   {"Message", ""},      {"type", 1},
              {"Cost", 1}, {"FromUserId", "u1"}, {"ToUserId", "u2"}};
    Json spoofed = gift;
    // Actor 1 names u2 as the payer. The zero call count below shows that the referee refuses this
    // itself, before the backend hears of it.
    spoofed["FromUserId"] = "u2";
    auto refused = call(1, spoofed);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->ok);
    EXPECT_EQ(t.room.CallCount("internal/gift"), 0);
    Json stranger = gift;
    stranger["ToUserId"] = "nobody";
    EXPECT_FALSE(call(1, stranger)->ok);
    auto paid = call(1, gift);
    ASSERT_TRUE(paid);
    ASSERT_TRUE(paid->ok);
    EXPECT_EQ(t.room.backend.last_body["internal/gift"]["FromUserId"], "u1");
    EXPECT_EQ(t.room.backend.last_body["internal/gift"]["GiftType"], "Emoji");
    // The answer's data is a string holding JSON, so it is taken out as text and parsed a second
    // time.
    Json delivered = Json::parse(paid->data.get<std::string>());
    EXPECT_EQ(delivered["Cost"], 5) << "the price is the server's";
}

// A player who leaves a four-seat table during the search (by LEAVE_ROOM, or by leaving the room
// for good) frees the seat, and those still seated get the seat data without them; a drop that
// may come back keeps the seat and sends nothing.
TEST(RefereeRequests, LeavingTheSearchSendsTheSeatDataWithoutTheLeaver) {
    // freed is the expected outcome: true when the seat must become empty, false when it must be
    // kept for a possible return.
    struct Case {
        const char* how;
        bool freed;
    };
    for (const Case c :
         {Case{"leave request", true}, Case{"left the room", true}, Case{"dropped", false}}) {
        SCOPED_TRACE(c.how);
        // Three players at a four-seat table leave one seat open, so the search is still running
        // when u3 goes.
        Table t("multiplayer_free_Classic_0_4", 4);
        t.Seat(1, "u1", /*master=*/true);
        t.Seat(2, "u2");
        t.Seat(3, "u3");
        const std::size_t before = t.room.sent.size();
        // Copying the label into a std::string makes the comparisons below compare text and not
        // pointers.
        const std::string how = c.how;
        // IsLeave is sent here as the text "True", while other tests send a boolean, so both forms
        // have to work.
        if (how == "leave request")
            t.room.Raise(3, Ev::LEAVE_ROOM, Json{{"UserId", "u3"}, {"IsLeave", "True"}});
        else
            t.room.Drop(3, /*inactive=*/how == "dropped");
        // The pointers refer to entries of the sent list, so nothing more may be sent while they
        // are in use.
        std::vector<const Sent*> seat_data;
        for (std::size_t i = before; i < t.room.sent.size(); ++i)
            if (t.room.sent[i].code == Code(Ev::SET_PLAYER_DATA))
                seat_data.push_back(&t.room.sent[i]);
        EXPECT_EQ(t.referee->phase(), Referee::Phase::Searching);
        EXPECT_EQ(t.referee->PositionOf("u3").has_value(), !c.freed);
        if (!c.freed) {
            EXPECT_TRUE(seat_data.empty());
            continue;
        }
        // One message addressed to both remaining members is expected, not one for each, and the
        // actor who left must not be among the receivers.
        ASSERT_EQ(seat_data.size(), 1u);
        EXPECT_EQ(seat_data[0]->to, (std::vector<ActorNr>{1, 2}));
        std::vector<std::string> users;
        for (const auto& p : seat_data[0]->content)
            users.push_back(p["UserId"]);
        EXPECT_EQ(users, (std::vector<std::string>{"u1", "u2"}));
    }
}

}  // namespace
}  // namespace korvani::referee::testing
