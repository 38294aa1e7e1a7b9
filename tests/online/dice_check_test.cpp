// "Check the dice" on the device: the Game scene's event controller hands the referee's dice
// commitment to the check (which answers with this phone's own seed), and after a match played
// by the real referee the result dialog's button fetches the record through the web-call
// controller and replays it here: a true record is confirmed, a changed one is refused at its
// roll, a refused fetch says why.
#include <gtest/gtest.h>

#include "backend/rpc_controller.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "fairdice/record.h"
#include "match/game_controller.h"
#include "match/game_scene.h"
#include "match/match_popups.h"
#include "match/match_settings.h"
#include "match_fixture.h"
#include "online/dice_check.h"
#include "online/event_controller.h"
#include "online/player_searching.h"
#include "online/relay_manager.h"
#include "online/web_rpc_channel.h"
#include "table.h"

namespace korvani::online {
namespace {

using records::Code;
using Ev = records::Constants::LudoEvent;
namespace fd = korvani::fairdice;
namespace rt = korvani::referee::testing;

class Channel final : public IWebRpcChannel {
  public:
    void ReconnectToServer(std::function<void()> on_ready, bool) override { on_ready(); }
    void SendWebRpc(const std::string& method, const std::string& text) override {
        sent.emplace_back(method, text);
    }
    void SetWebRpcResponse(std::function<void(const std::string&)> handler) override {
        handler_ = std::move(handler);
    }
    void Reply(const nlohmann::json& reply) {
        if (handler_) handler_(reply.dump());
    }
    std::vector<std::pair<std::string, std::string>> sent;

  private:
    std::function<void(const std::string&)> handler_;
};

// The production dice source with a fixed seed, so the referee's rolls are derived.
class SeededDice final : public referee::DiceSource {
  public:
    int Roll() override { return 1; }
    std::string RandomHex(int bytes) override {
        std::string s = std::to_string(++counter_);
        return std::string(static_cast<size_t>(bytes) * 2 - s.size(), '0') + s;
    }
    std::optional<std::vector<std::uint8_t>> ServerSeed() override {
        return std::vector<std::uint8_t>(32, 0x21);
    }

  private:
    int counter_ = 0;
};

class DiceCheckTest : public match::testing::MatchTest {
  protected:
    void SetUp() override {
        MatchTest::SetUp();
        DiceCheck::Reset();
        Preferences::UserProfile me;
        me.userId = "u0";
        Preferences::SetUserProfile(me);
        CreateRelayManager();
        CreateRPCController(&channel_);
        engine::SceneManager::RegisterScene(match::kGameSceneName, [] {
            match::BuildGameScene();
            AddSearchPanel();
            AddEventController();
        });
        ASSERT_TRUE(driver_->StartOnlineScene());
        ASSERT_NE(EventController::Instance, nullptr);
        Send(Code(Ev::SET_POSITION), R"([{"Pos":0},{"Pos":1},{"Pos":2},{"Pos":3}])");
        Send(Code(Ev::SET_PLAYER_DATA), R"([{"UserId":"u0","UserName":"Asha","position":0},)"
                                        R"({"UserId":"u2","UserName":"Ravi","position":2}])");
    }
    void TearDown() override {
        DiceCheck::Reset();
        records::Constants::GamePlay = "GamePlay_Local";
        MatchTest::TearDown();
        RPCController::Instance = nullptr;
    }
    static void Send(std::uint8_t code, const std::string& content, int sender = 0) {
        EventController::Instance->ServerResponse(code, content, sender);
    }

    // A two-player match refereed for real: "u0" (this phone, actor 1) and "u2" (actor 2).
    // This phone gets the referee's commitment and its seed goes back to the referee, as the
    // relay would carry them. Returns the record the referee handed to the backend.
    nlohmann::json PlayMatch() {
        table_.referee = std::make_unique<referee::Referee>(table_.room, table_.config,
                                                            std::make_unique<SeededDice>());
        table_.room.plugin = table_.referee.get();
        table_.referee->OnCreated();
        table_.Seat(1, "u0");
        table_.Seat(2, "u2");
        for (const auto& s : table_.room.Inbox(1))
            if (s.code == fd::kDiceCommitmentEvent) Send(s.code, s.raw);
        EXPECT_TRUE(DiceCheck::Available());
        EXPECT_EQ(DiceCheck::MatchId(), table_.referee->match_id());
        table_.room.plugin->OnEvent(
            1, fd::kDiceSeedEvent,
            nlohmann::json{{"UserId", "u0"}, {"Seed", DiceCheck::OwnSeed()}}.dump());
        EXPECT_TRUE(table_.PlayUntil(
            [&] { return table_.referee->phase() == referee::Referee::Phase::Over; }));
        table_.Settle();
        for (const auto& s : table_.room.Inbox(1))
            if (s.code == Code(Ev::NEW_GAME_WIN) || s.code == fd::kDiceRevealEvent)
                Send(s.code, s.raw);
        for (auto& [path, body] : table_.room.calls)
            if (path == "internal/match/record") return body["Record"];
        return nullptr;
    }
    // Taps "Check the dice" and answers the web call with `reply`; the dialog's verdict.
    std::string CheckWith(const nlohmann::json& reply) {
        match::WinLooseDialogCongroller* dialog = match::GameController::instance->WinLooseDialog;
        EXPECT_TRUE(dialog->GetGameObject()->ActiveSelf());
        EXPECT_TRUE(dialog->BtnCheckDice->GetGameObject()->ActiveSelf());
        engine_->RunFrames(2);  // the dialog's first frame wires its buttons
        const std::size_t before = channel_.sent.size();
        dialog->BtnCheckDice->Click();
        engine_->RunFrames(2);
        EXPECT_EQ(dialog->TxtDiceCheck->text, DiceCheck::kCheckingText);
        EXPECT_EQ(channel_.sent.size(), before + 1);
        if (channel_.sent.size() == before + 1) {
            EXPECT_EQ(channel_.sent.back().first, "dicerecord");
            EXPECT_NE(channel_.sent.back().second.find(DiceCheck::MatchId()), std::string::npos);
        }
        channel_.Reply(reply);
        return dialog->TxtDiceCheck->text;
    }
    static nlohmann::json Reply(bool ok, const nlohmann::json& data, const std::string& message) {
        return {{"Status", ok},
                {"Message", message},
                {"Method", "dicerecord"},
                {"ActionCode", 0},
                {"Data", data}};
    }

    Channel channel_;
    rt::Table table_;
};

TEST_F(DiceCheckTest, TheResultDialogChecksTheRecordOnThePhone) {
    const nlohmann::json record = PlayMatch();
    ASSERT_TRUE(record.is_object());
    int rolls = 0;
    for (const auto& e : record["Events"])
        rolls += e["Kind"] == "Roll" ? 1 : 0;
    ASSERT_GT(rolls, 10);
    // This phone's seed is in the record.
    EXPECT_EQ(record["Seats"][0]["Seed"], DiceCheck::OwnSeed());

    EXPECT_EQ(CheckWith(Reply(true, record, "Success")),
              "Dice verified: all " + std::to_string(rolls) + " rolls verified.");

    nlohmann::json changed = record;
    for (auto& e : changed["Events"])
        if (e["Kind"] == "Roll" && e["N"] == 3) e["Drawn"] = e["Drawn"].get<int>() % 6 + 1;
    EXPECT_EQ(CheckWith(Reply(true, changed, "Success")).rfind("Dice check failed: roll 3: ", 0),
              0u);

    // A record made for another commitment than the one this phone was shown.
    nlohmann::json other = record;
    const fd::Bytes seed(32, 0x77);
    other["ServerSeed"] = fd::ToHex(seed);
    other["Commitment"] = fd::Commitment(seed);
    EXPECT_EQ(CheckWith(Reply(true, other, "Success")),
              "Dice check failed: commitment: the record's commitment is not the one announced "
              "in the match");

    EXPECT_EQ(CheckWith(Reply(false, nlohmann::json::object(), "No record of this match is yours")),
              "Dice check failed: No record of this match is yours");
}

TEST_F(DiceCheckTest, OnlyTheRoomsCommitmentCountsAndOtherPlayersSeedsAreIgnored) {
    std::vector<std::pair<std::uint8_t, std::string>> raised;
    auto raise = [&](std::uint8_t code, const std::string& c) { raised.emplace_back(code, c); };
    const std::string commitment = R"({"MatchId":"m-1","Scheme":"korvani-dice-v1","Commitment":")" +
                                   std::string(64, 'a') + R"(","SeedsOpen":true})";
    // From another member: not the referee's word.
    EXPECT_TRUE(DiceCheck::OnEvent(fd::kDiceCommitmentEvent, commitment, 3, raise));
    EXPECT_FALSE(DiceCheck::Available());
    // Another player's seed, relayed to everyone: nothing to do.
    EXPECT_TRUE(DiceCheck::OnEvent(fd::kDiceSeedEvent, R"({"UserId":"u2","Seed":"00"})", 3, raise));
    EXPECT_TRUE(DiceCheck::OnEvent(fd::kDiceCommitmentEvent, "not json", 0, raise));
    EXPECT_TRUE(raised.empty());
    EXPECT_TRUE(DiceCheck::OnEvent(fd::kDiceCommitmentEvent, commitment, 0, raise));
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].first, fd::kDiceSeedEvent);
    const auto seed = nlohmann::json::parse(raised[0].second);
    EXPECT_EQ(seed["UserId"], "u0");
    EXPECT_EQ(seed["Seed"].get<std::string>().size(), 64u);
    // A resync repeats the commitment: the seed is not sent again.
    EXPECT_TRUE(DiceCheck::OnEvent(fd::kDiceCommitmentEvent, commitment, 0, raise));
    EXPECT_EQ(raised.size(), 1u);
    // Every other code is the match's.
    EXPECT_FALSE(DiceCheck::OnEvent(Code(Ev::SET_TURN), "{}", 0, raise));
}

}  // namespace
}  // namespace korvani::online
