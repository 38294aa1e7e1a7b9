// The wire form of the match events: what the client writes is what the referee reads, what the
// referee writes passes the client's checks, and broken or hostile broadcasts never do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/event_wire.h"
#include "records/json.h"
#include "records/match_records.h"
#include "referee/wire.h"

namespace korvani::online {
namespace {

namespace rec = records::ModelSocialProfile;
using records::Code;
using Ev = records::Constants::LudoEvent;

// The comparison is on the raw text, so key order and value types count as well as the values.
// PIN_SELECTED writes its numbers and booleans as strings ("2", "False"), while SELECT_DICE_NUMBER
// writes DiceNo as a bare number.
TEST(EventWire, RequestContentsAreWrittenExactly) {
    struct Case {
        const char* what;
        std::string written;
        const char* expected;
    };
    // The pin initialisers run in the order user, pin, from, to, dice, repeat, move, back. So
    // {"u1", 2, 10, 13, 3, false, true, false} is pin 2 going from 10 to 13 on a 3. The second one
    // goes from -1 to 1 on a 6, which shows that PosTo is written as given and not worked out from
    // the dice.
    const Case cases[] = {
        {"SEND_GAME_INIT", wire::GameInitContent("u1"), R"({"UserId":"u1"})"},
        {"SEND_DICE_NUMBER", wire::DiceNumberContent("u1"), R"({"UserId":"u1"})"},
        {"UNDO_DICE_NUMBER", wire::UndoDiceContent("u1"), R"({"UserId":"u1"})"},
        {"PIN_SELECTED", wire::PinSelectedContent({"u1", 2, 10, 13, 3, false, true, false}),
         R"({"UserId":"u1","PinName":"2","PosFrom":"10","PosTo":"13","Dice_Number":"3",)"
         R"("IsRepeatMyTurn":"False","IsMove":"True","IsBack":"False"})"},
        {"PIN_SELECTED back", wire::PinSelectedContent({"u1", 0, -1, 1, 6, true, true, true}),
         R"({"UserId":"u1","PinName":"0","PosFrom":"-1","PosTo":"1","Dice_Number":"6",)"
         R"("IsRepeatMyTurn":"True","IsMove":"True","IsBack":"True"})"},
        {"SELECT_DICE_NUMBER", wire::SelectDiceContent("u1", 4), R"({"UserId":"u1","DiceNo":4})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.written, c.expected) << c.what;
}

// Here the contents are read back through the client's own record types instead of being compared
// as text, so a change in member order does not break the test. Each result is asserted before it
// is dereferenced, because reading can fail.
TEST(EventWire, RecordContentsCarryTheirMembers) {
    auto leave = records::Read<rec::PinWinHome>(wire::LeaveRoomContent("u1", true));
    ASSERT_TRUE(leave) << leave.error();
    EXPECT_EQ(leave->UserId.str(), "u1");
    EXPECT_TRUE(leave->IsLeave);
    EXPECT_TRUE(leave->RoomCode.empty());

    // The flag is tried both ways, as a writer that always sent true would pass the first half.
    auto stay = records::Read<rec::PinWinHome>(wire::LeaveRoomContent("u1", false));
    ASSERT_TRUE(stay);
    EXPECT_FALSE(stay->IsLeave);

    // Only the user is supplied, so the other members must come back as zero and not as leftover
    // values.
    auto fg = records::Read<rec::BackgroundUserId>(wire::ForeGroundContent("u1"));
    ASSERT_TRUE(fg) << fg.error();
    EXPECT_EQ(fg->UserId.str(), "u1");
    EXPECT_EQ(fg->BgCount, 0);
    EXPECT_EQ(fg->Pos, 0);
    EXPECT_EQ(fg->BetAmount, 0);

    auto win = records::Read<rec::PinWinHome>(wire::PinWinContent("u1"));
    ASSERT_TRUE(win);
    EXPECT_EQ(win->UserId.str(), "u1");
}

// The referee is the other end: every request reads back as what the client meant.
TEST(EventWire, TheRefereeReadsEveryRequest) {
    // These five requests share one reader because the referee needs nothing but the UserId from
    // them. A failed ASSERT ends the whole test, so the content printed is the first one that
    // could not be read.
    for (const std::string& content :
         {wire::GameInitContent("u1"), wire::DiceNumberContent("u1"), wire::UndoDiceContent("u1"),
          wire::ForeGroundContent("u1"), wire::PinWinContent("u1")}) {
        auto user = referee::ReadUserId(content);
        ASSERT_TRUE(user) << content;
        EXPECT_EQ(user->user_id, "u1") << content;
    }
    // On the wire the pin is the string "3" and the flag is the string "True"; the referee has to
    // turn them back into a number and a boolean.
    auto pin =
        referee::ReadPinSelected(wire::PinSelectedContent({"u1", 3, 20, 26, 6, true, true, true}));
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->user_id, "u1");
    EXPECT_EQ(pin->pin, 3);
    EXPECT_TRUE(pin->is_back);
    auto dice = referee::ReadDiceSelect(wire::SelectDiceContent("u1", 5));
    ASSERT_TRUE(dice);
    EXPECT_EQ(dice->dice_no, 5);
    for (bool is_leave : {true, false}) {
        auto leave = referee::ReadLeave(wire::LeaveRoomContent("u1", is_leave));
        ASSERT_TRUE(leave);
        EXPECT_EQ(leave->user_id, "u1");
        EXPECT_EQ(leave->is_leave, is_leave);
    }
}

// Stands in for the match's seat lookup, which CheckBroadcast takes as a callback. Any other id,
// such as "x9", "ghost" or "u3", counts as having no seat, so accepted contents must name one of
// these two.
bool Seated(const std::string& user) {
    return user == "u1" || user == "u2";
}

// Builds a turn that has just begun, with the remaining time equal to the total. The seconds must
// be above zero, since a timer total of 0 is refused.
referee::OrderedJson Turn(const std::string& user, int pos, int seconds) {
    referee::TurnOut t;
    t.user_id = user;
    t.pos = pos;
    t.remaining_s = seconds;
    t.total_s = seconds;
    return referee::TurnModel(t);
}

// What the referee writes is accepted as it is.
TEST(EventWire, TheRefereesBroadcastsPassTheChecks) {
    // Only the user and the position are filled in, so the check also has to accept whatever the
    // referee writes for members left at their defaults.
    referee::PlayerdataOut p;
    p.user_id = "u1";
    p.position = 2;
    // Several cases sit right on a limit: board indexes -1 and 57 are the lowest and highest
    // accepted, and a move may carry more than one pin. An empty list is fine for
    // UPDATED_PLAYER_DATA, although SET_PLAYER_DATA refuses one. "null" passes for the events that
    // need no content, but not for SET_TURN.
    const struct {
        Ev code;
        std::string content;
    } cases[] = {
        {Ev::SET_PLAYER_DATA, referee::OrderedJson::array({referee::Playerdata(p)}).dump()},
        {Ev::SET_TURN, Turn("u1", 2, 15).dump()},
        {Ev::EXTRA_TIMER, Turn("u2", 0, 5).dump()},
        {Ev::RESPONSE_DICE_NUMBER, referee::DiceNumberModel({"u1", 2, 6, 15, 15}).dump()},
        {Ev::RESPONSE_PIN_SELECTED, referee::PinToMove("u1", 6, 1, -1, 1, 240, {1}).dump()},
        {Ev::RESPONSE_PIN_SELECTED, referee::PinToMove("u2", 3, 0, 54, 57, 240, {0, 2}).dump()},
        {Ev::RESPONSE_PIN_BITE, referee::OnlinePinBite(3, "u2", 240, "u1").dump()},
        {Ev::UPDATED_PLAYER_DATA,
         referee::OrderedJson::array({{{"UserId", "u1"},
                                       {"PinIndexes", referee::PinIndexList({{0, -1}, {1, 57}})},
                                       {"BgCount", 1},
                                       {"IsBackGround", false}}})
             .dump()},
        {Ev::UPDATED_PLAYER_DATA, "[]"},
        {Ev::LEAVE_PLAYER, "null"},
        {Ev::FORE_GROUND_STATUS_ON_UPDATE, "null"},
    };
    // An empty string means the broadcast is accepted; otherwise CheckBroadcast returns the
    // reason, which then appears in the failure message.
    for (const auto& c : cases)
        EXPECT_EQ(wire::CheckBroadcast(Code(c.code), c.content, Seated), "")
            << records::Constants::GetEventName(Code(c.code)) << " " << c.content;
}

// The counterpart of the test above: values just past a limit must be refused, and for the right
// reason. Board index 57 passes there and 58 fails here, -1 passes and -2 fails, and a dice value
// of 6 passes while 7 fails.
TEST(EventWire, BroadcastsOutsideTheLimitsAreRefused) {
    // Most contents are acceptable apart from one member, so the reason shows which check fired.
    // Both ends of a move are covered: 56 to 58 is refused for its PosTo, and -2 to 1 for its
    // PosFrom. When a limit changes in the checks, the matching case here and its neighbour among
    // the accepted ones have to move together.
    const struct {
        Ev code;
        const char* content;
        const char* reason;  // a part of the expected reason
    } cases[] = {
        {Ev::SET_TURN, R"({"UserId":"u1","Pos":4,"TotalActiontime":15})", "position 4"},
        {Ev::SET_TURN, R"({"UserId":"u1","Pos":-1,"TotalActiontime":15})", "position -1"},
        {Ev::SET_TURN, R"({"UserId":"u1","Pos":0,"TotalActiontime":0})", "timer total 0"},
        {Ev::SET_TURN, R"({"UserId":"u1","Pos":0,"TotalActiontime":-3})", "timer total -3"},
        {Ev::SET_TURN, R"({"UserId":"x9","Pos":0,"TotalActiontime":15})", "x9 has no seat"},
        {Ev::SET_TURN, R"({"Pos":0,"TotalActiontime":15})", "no user id"},
        {Ev::SET_TURN, R"({"UserId":"u1","Pos":"zero","TotalActiontime":15})", "unreadable"},
        {Ev::SET_TURN, R"({"UserId":"u1",)", "unreadable"},
        {Ev::SET_TURN, "null", "unreadable"},
        {Ev::EXTRA_TIMER, R"({"UserId":"u1","Pos":0,"TotalActiontime":0})", "timer total"},
        {Ev::RESPONSE_DICE_NUMBER, R"({"UserId":"u1","Position":0,"Dice_Number":7})",
         "dice value 7"},
        {Ev::RESPONSE_DICE_NUMBER, R"({"UserId":"u1","Position":0,"Dice_Number":0})",
         "dice value 0"},
        {Ev::RESPONSE_DICE_NUMBER, R"({"UserId":"zz","Position":0,"Dice_Number":3})", "no seat"},
        {Ev::RESPONSE_PIN_SELECTED,
         R"({"UserId":"u1","Dice_Number":3,"PosFrom":10,"PosTo":13,"ActionTime":"240","PinStartEndPos":[{"PinIndex":"4"}]})",
         "pin 4"},
        {Ev::RESPONSE_PIN_SELECTED,
         R"({"UserId":"u1","Dice_Number":3,"PosFrom":10,"PosTo":13,"ActionTime":"240","PinStartEndPos":[{"PinIndex":"a"}]})",
         "not a number"},
        {Ev::RESPONSE_PIN_SELECTED,
         R"({"UserId":"u1","Dice_Number":3,"PosFrom":56,"PosTo":58,"ActionTime":"240","PinStartEndPos":[{"PinIndex":"1"}]})",
         "board index 58"},
        {Ev::RESPONSE_PIN_SELECTED,
         R"({"UserId":"u1","Dice_Number":3,"PosFrom":-2,"PosTo":1,"ActionTime":"240","PinStartEndPos":[{"PinIndex":"1"}]})",
         "board index -2"},
        {Ev::RESPONSE_PIN_SELECTED,
         R"({"UserId":"u1","Dice_Number":9,"PosFrom":1,"PosTo":4,"ActionTime":"240","PinStartEndPos":[{"PinIndex":"1"}]})",
         "dice value 9"},
        {Ev::RESPONSE_PIN_SELECTED,
         R"({"UserId":"u1","Dice_Number":3,"PosFrom":1,"PosTo":4,"ActionTime":"fast","PinStartEndPos":[{"PinIndex":"1"}]})",
         "ActionTime"},
        {Ev::RESPONSE_PIN_SELECTED,
         R"({"UserId":"u1","Dice_Number":3,"PosFrom":1,"PosTo":4,"ActionTime":"240","PinStartEndPos":[]})",
         "no pin"},
        {Ev::RESPONSE_PIN_BITE, R"({"BitePinIndex":5,"UserId":"u1"})", "pin 5"},
        {Ev::RESPONSE_PIN_BITE, R"({"BitePinIndex":1,"UserId":"ghost"})", "no seat"},
        {Ev::UPDATED_PLAYER_DATA,
         R"([{"UserId":"u1","PinIndexes":[{"PinName":1,"_PinIndex":60}]}])", "board index 60"},
        {Ev::UPDATED_PLAYER_DATA,
         R"([{"UserId":"u1","PinIndexes":[{"PinName":-1,"_PinIndex":3}]}])", "pin -1"},
        {Ev::UPDATED_PLAYER_DATA, R"([{"UserId":"u3","PinIndexes":[]}])", "no seat"},
        {Ev::BOT_OPPONENT_CONTAINER_PIN_COUNT, R"([{"PinName":4,"_PinIndex":3,"UserId":"u1"}])",
         "pin 4"},
        {Ev::FOREGROUND_COUNT, R"({"BgCount":7,"Pos":0,"UserId":"u1","TotalActiontime":15})",
         "background count 7"},
        {Ev::FOREGROUND_COUNT, R"({"BgCount":1,"Pos":0,"UserId":"u1","TotalActiontime":0})",
         "timer total 0"},
        {Ev::DESTROY_PIN, R"({"UserId":"u1","BgCount":1,"Pos":9})", "position 9"},
        {Ev::SET_POSITION, "[]", "positions"},
        {Ev::SET_POSITION, R"([{"Pos":0},{"Pos":5}])", "position 5"},
        {Ev::SET_PLAYER_DATA, "[]", "no seat records"},
        {Ev::SET_PLAYER_DATA, R"([{"UserId":"u1","position":6}])", "position 6"},
        {Ev::SET_PLAYER_DATA, R"([{"UserId":"u1","position":0,"BetAmount":-5}])", "BetAmount"},
        {Ev::SET_PLAYER_WIN_RANK, R"({"UserId":"u1","Pos":0,"Rank":5})", "rank 5"},
        {Ev::SET_WIN_AMOUNT_ON_START, R"({"Winner1st":-1,"Winner2nd":0})", "Winner1st"},
        {Ev::SHOW_WAITING_TIMER, R"({"TotalSeconds":0})", "waiting time"},
        {Ev::NEW_GAME_WIN, R"([{"UserId":"u1","Rank":9,"Pos":0}])", "rank 9"},
        {Ev::NEW_GAME_WIN, R"({"UserId":"u1"})", "unreadable"},
    };
    // The reason is matched as a substring, so the wording around it may change freely. A
    // broadcast wrongly accepted gives an empty string, in which no expected part can be found, so
    // it fails here as well. EXPECT lets the remaining cases run after a failure.
    for (const auto& c : cases) {
        const std::string why = wire::CheckBroadcast(Code(c.code), c.content, Seated);
        EXPECT_NE(why.find(c.reason), std::string::npos)
            << records::Constants::GetEventName(Code(c.code)) << " " << c.content << " -> '" << why
            << "'";
    }
}

}  // namespace
}  // namespace korvani::online
