// The lobby's "Recent matches": the button opens the list of the player's online matches with
// checkable dice ("dicerecordlist"), and each row's "Check the dice" fetches that match's record
// and replays it on the phone.
#include <gtest/gtest.h>

#include "backend/rpc_controller.h"
#include "engine/coords.h"
#include "engine/sdl/screenshot.h"
#include "engine/ui.h"
#include "fairdice/record.h"
#include "lobby_fixture.h"
#include "online/dice_check.h"
#include "online/recent_matches_dialog.h"
#include "online/web_rpc_channel.h"
#include "rules/turn.h"

namespace korvani::online::testing {
namespace {

namespace fd = korvani::fairdice;
using json = nlohmann::json;

// Stands in for the server connection: requests are only logged in sent, and a test plays the
// server by calling Reply. No answer comes by itself, so a test can look at the waiting state
// between request and reply.
class Channel final : public IWebRpcChannel {
  public:
    // Reports ready at once, inside the call, so code that waits for a connection goes on without
    // any frames being run.
    void ReconnectToServer(std::function<void()> on_ready, bool) override { on_ready(); }
    void SendWebRpc(const std::string& method, const std::string& text) override {
        sent.emplace_back(method, text);
    }
    void SetWebRpcResponse(std::function<void(const std::string&)> handler) override {
        handler_ = std::move(handler);
    }
    // Wraps the data in the envelope the registered handler receives as JSON text. Method tells
    // which request is being answered. With no handler registered the reply is silently dropped.
    void Reply(const std::string& method, bool ok, const json& data, const std::string& message) {
        if (handler_)
            handler_(json{
                {"Status", ok},
                {"Message", message},
                {"Method", method},
                {"ActionCode", 0},
                {"Data",
                 data}}.dump());
    }
    std::vector<std::pair<std::string, std::string>> sent;

  private:
    std::function<void(const std::string&)> handler_;
};

// A record of a short two-player match played by the rules, as the referee writes it.
json Record(const std::string& match_id, int rolls) {
    // The same 32 bytes go in on every call, so the records do not depend on a random seed chosen
    // here.
    fd::MatchRecorder rec(fd::Bytes(32, 4));
    rules::MatchState s = *rules::NewMatch({2, rules::GameMode::Classic, false});
    // Stops on the number of rolls, not on a winner, so the record holds as many rolls as the
    // caller asks for.
    while (static_cast<int>(rec.rolls()) < rolls) {
        const int drawn = rec.Draw();
        const auto roll = rules::ApplyRoll(s, drawn);
        // The seat is recorded before the move and FinishRoll are applied to the state, while
        // s.turn still names the one who rolled.
        rec.Rolled(s.turn, drawn, roll.value);
        // A third six gets an empty move list without asking the rules for legal moves, so it
        // takes the same path as a roll that cannot be played.
        const auto moves =
            roll.third_six ? rules::MoveList{} : rules::LegalMoves(s, s.turn, roll.value);
        if (moves.empty()) {
            rec.NoMove();
            rules::FinishRoll(s, roll, nullptr);
            continue;
        }
        // The first legal move is always taken; the check needs a legal game, not a good one.
        const auto result = rules::ApplyMove(s, moves[0]);
        rec.Moved(moves[0]);
        rules::FinishRoll(s, roll, &result);
    }
    fd::MatchRecorder::Header h;
    h.match_id = match_id;
    h.player_count = 2;
    // Two players sit at seats 0 and 2, not 0 and 1.
    h.seats = {{0, "u0", "Asha", false}, {2, "u2", "Ravi", false}};
    h.end = "Finished";
    return rec.Record(h);
}

class RecentMatchesTest : public LobbyFixture {
  protected:
    void SetUp() override {
        LobbyFixture::SetUp();
        DiceCheck::Reset();
        CreateRPCController(&channel_);
        engine_->RunFrames(2);
        // Drops whatever was sent while starting up, so the first request a test causes is
        // sent[0].
        channel_.sent.clear();
    }
    void TearDown() override {
        LobbyFixture::TearDown();
        // The controller was given the address of channel_, which dies with this fixture; the
        // static pointer must not carry over into the next test.
        RPCController::Instance = nullptr;
    }
    Channel channel_;
};

TEST_F(RecentMatchesTest, ListsTheMatchesAndChecksEachOnThePhone) {
    auto* button = engine::GameObject::Find("BtnRecentMatches");
    ASSERT_NE(button, nullptr);
    auto* dialog = engine::GameObject::FindObjectOfType<RecentMatchesDialog>(true);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->Root->ActiveSelf());
    button->GetComponent<engine::Button>()->Click();
    engine_->RunFrames(2);
    EXPECT_TRUE(dialog->Root->ActiveSelf());
    EXPECT_EQ(dialog->TxtStatus->text, RecentMatchesDialog::kLoadingText);
    ASSERT_EQ(channel_.sent.size(), 1u);
    EXPECT_EQ(channel_.sent[0].first, "dicerecordlist");

    channel_.Reply("dicerecordlist", true,
                   json::array({{{"MatchId", "m-2"},
                                 {"GameMode", "Classic"},
                                 {"Rolls", 30},
                                 {"Time", "2026/12/24 10:00:00"}},
                                {{"MatchId", "m-1"},
                                 {"GameMode", "Master"},
                                 {"Rolls", 12},
                                 {"Time", "2026/12/23 09:00:00"}}}),
                   "Success");
    EXPECT_EQ(dialog->TxtStatus->text, "");
    ASSERT_TRUE(dialog->Rows[0].object->ActiveSelf());
    EXPECT_TRUE(dialog->Rows[1].object->ActiveSelf());
    // Two matches came back, so the third row stays hidden.
    EXPECT_FALSE(dialog->Rows[2].object->ActiveSelf());
    EXPECT_EQ(dialog->Rows[0].caption->text, "2026/12/24 10:00:00   Classic, 30 rolls");

    dialog->Rows[0].check->Click();
    engine_->RunFrames(2);
    EXPECT_EQ(dialog->Rows[0].verdict->text, DiceCheck::kCheckingText);
    // The list request is still in the log, so the record request is the second entry.
    ASSERT_EQ(channel_.sent.size(), 2u);
    EXPECT_EQ(channel_.sent[1].first, "dicerecord");
    EXPECT_NE(channel_.sent[1].second.find("m-2"), std::string::npos);
    channel_.Reply("dicerecord", true, Record("m-2", 30), "Success");
    EXPECT_EQ(dialog->Rows[0].verdict->text, "Dice verified: all 30 rolls verified.");
    // A picture for a look, next to the test binary.
    std::filesystem::create_directories("lobby-look");
    EXPECT_EQ(engine::sdl::RenderSceneToPng(*engine_, "", "lobby-look/recent_matches.png", {}),
              std::nullopt);

    json changed = Record("m-1", 12);
    // Turns the first drawn number into a different one that is still on the die: 3 becomes 4, and
    // 6 becomes 1. The check therefore has to notice the mismatch with the seeds, not a number out
    // of range.
    changed["Events"][0]["Drawn"] = changed["Events"][0]["Drawn"].get<int>() % 6 + 1;
    dialog->Rows[1].check->Click();
    engine_->RunFrames(2);
    channel_.Reply("dicerecord", true, changed, "Success");
    // rfind from position 0 compares only the beginning, leaving the rest of the message free. The
    // first event is reported as roll 1.
    EXPECT_EQ(dialog->Rows[1].verdict->text.rfind("Dice check failed: roll 1: the seeds give", 0),
              0u)
        << dialog->Rows[1].verdict->text;
}

// The server sends up to twenty: every one is listed, and the last, dragged into view, checks
// its own match when its button is tapped on the screen.
TEST_F(RecentMatchesTest, TwentyMatchesScrollAndTheLastOnesButtonChecksItsMatch) {
    engine::GameObject::Find("BtnRecentMatches")->GetComponent<engine::Button>()->Click();
    engine_->RunFrames(2);
    json list = json::array();
    // Counts down, so row 0 is m-20 with 30 rolls and row 19 is m-1 with 11.
    for (int i = 20; i >= 1; --i)
        list.push_back({{"MatchId", "m-" + std::to_string(i)},
                        {"GameMode", "Classic"},
                        {"Rolls", 10 + i},
                        {"Time", "2026/12/24 10:00:00"}});
    channel_.Reply("dicerecordlist", true, list, "Success");
    auto* dialog = engine::GameObject::FindObjectOfType<RecentMatchesDialog>(true);
    ASSERT_EQ(dialog->Rows.size(), 20u);
    EXPECT_TRUE(dialog->Rows[19].object->ActiveSelf());
    engine_->RunFrames(30);  // the dialog has opened
    engine::ScrollList* scroll = dialog->List;
    const engine::Rect box = engine::CanvasRectOf(scroll->GetGameObject());
    engine::InputQueue& q = engine_->GetInputQueue();
    // Each pass drags once across the list, starting and ending 60 units inside its edges. The
    // limit of ten ends the loop if the list does not scroll, and the assertion after it then
    // fails.
    for (int drag = 0; drag < 10 && scroll->ScrollOffset() < scroll->MaxScroll(); ++drag) {
        q.PressPointerCanvas({box.x + 100, box.y + 60});
        // MovePointer is given screen coordinates, unlike the press and release around it, hence
        // the conversion.
        q.MovePointer(engine::CanvasToScreen(engine::Vec2{box.x + 100, box.y + 400}));
        q.ReleasePointerCanvas({box.x + 100, box.y + box.h - 60});
        engine_->RunFrames(4);
    }
    ASSERT_FLOAT_EQ(scroll->ScrollOffset(), scroll->MaxScroll());
    EXPECT_EQ(dialog->Rows[0].verdict->text, "") << "a drag checked a match";
    const engine::Rect button = engine::CanvasRectOf(dialog->Rows[19].check->GetGameObject());
    const engine::Vec2 centre{button.x + button.w / 2, button.y + button.h / 2};
    // The button must lie within the visible list, or the tap below would not land on it.
    ASSERT_TRUE(box.Contains(centre));
    channel_.sent.clear();
    q.TapCanvas(centre);
    engine_->RunFrames(2);
    ASSERT_EQ(channel_.sent.size(), 1u);
    EXPECT_EQ(channel_.sent[0].first, "dicerecord");
    // The quotes matter: a bare m-1 would also be found in m-10 to m-19.
    EXPECT_NE(channel_.sent[0].second.find("\"m-1\""), std::string::npos)
        << channel_.sent[0].second;
    EXPECT_EQ(dialog->Rows[19].verdict->text, DiceCheck::kCheckingText);
}

TEST_F(RecentMatchesTest, AnEmptyListSaysSo) {
    engine::GameObject::Find("BtnRecentMatches")->GetComponent<engine::Button>()->Click();
    engine_->RunFrames(2);
    // A successful reply with no matches, so the status line must change from loading to the empty
    // text.
    channel_.Reply("dicerecordlist", true, json::array(), "Success");
    auto* dialog = engine::GameObject::FindObjectOfType<RecentMatchesDialog>(true);
    EXPECT_EQ(dialog->TxtStatus->text, RecentMatchesDialog::kEmptyText);
}

}  // namespace
}  // namespace korvani::online::testing
