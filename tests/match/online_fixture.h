/*
 * Builds a two-player online match on top of MatchTest, so that tests can hand it the room's
 * messages themselves. SetUp stores the signed-in profile before the scene starts, seats and names
 * both players and gives seat 0 the first turn. After that a test passes the turn on with SetTurn
 * and builds announced moves with Move.
 */
#pragma once

#include <string>
#include <vector>

#include "backend/preferences.h"
#include "match/match_settings.h"
#include "match_fixture.h"
#include "records/json.h"

namespace korvani::match::testing {

namespace rec = records::ModelSocialProfile;
using records::ModelJson::PinToMove;

// The Game scene as the online event handling sees it: seat 0 is the signed-in "u0", seat 2 "u2".
class OnlineTest : public MatchTest {
  protected:
    void SetUp() override {
        MatchTest::SetUp();
        Preferences::UserProfile me;
        me.userId = "u0";
        Preferences::SetUserProfile(me);
        ASSERT_TRUE(driver_->StartOnlineScene());
        std::vector<rec::PositionModel> positions(4);
        for (int i = 0; i < 4; ++i)
            positions[static_cast<std::size_t>(i)].Pos = i;
        gc()->SetPlayerPositions(positions);
        gc()->SetColor(positions);
        rec::Playerdata a, b;
        a.UserId = "u0";
        a.UserName = "Asha";
        a.position = 0;
        a.BetAmount = 50;
        b.UserId = "u2";
        b.UserName = "Ravi";
        b.position = 2;
        gc()->SetPlayerData({a, b});
        SetTurn("u0", 0);
    }
    void TearDown() override {
        // The constant is static and outlives the fixture, so it goes back to local play for
        // whichever test runs next.
        records::Constants::GamePlay = "GamePlay_Local";
        MatchTest::TearDown();
    }
    // Stores the turn first and then hands the same record to the controller, so the two agree.
    void SetTurn(const std::string& user, int pos, int total = 30, int remaining = 30) {
        rec::TurnModel t;
        t.UserId = user;
        t.Pos = pos;
        t.TotalActiontime = total;
        t.Remainingtime = remaining;
        Preferences::SetTurn(records::Write(t));
        gc()->GetPlayerTurn(t);
    }
    // The mover is u0 unless the test overwrites UserId on the result. An action time of 180 gives
    // 180 / 1200 = 0.15 s per hop.
    static PinToMove Move(int from, int to, std::vector<std::string> pins, int dice = 3,
                          std::string action = "180") {
        PinToMove m;
        m.UserId = "u0";
        m.PosFrom = from;
        m.PosTo = to;
        m.Dice_Number = dice;
        m.ActionTime = action;
        for (auto& p : pins)
            m.PinStartEndPos.push_back({records::Text(p)});
        return m;
    }
};

}  // namespace korvani::match::testing
