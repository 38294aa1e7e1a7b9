// A paid match from the online dialog to the money: a new player signs up on the login screen
// with the code the backend texted, gets the starting gold, chooses the 10-gold table in the
// online dialog and waits in the room the failed random join made; a second player (a simulated
// phone with the computer's choice) signs in and finds that room by random join. The screen's
// player never rolls, so the referee removes them after their lost turns and the phone wins.
// "getuserdata" then shows the winner's prize and the loser's stake, and the ledger balances.
// Also the early start of a four-seat table by its master.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backend/login_dialogs.h"
#include "load/match_follower.h"
#include "match/game_controller.h"
#include "match/match_popups.h"
#include "online/multiplayer_mode_dialog.h"
#include "online/player_searching.h"
#include "records/wire.h"
#include "referee/dice.h"
#include "referee/referee.h"
#include "services_fixture.h"

namespace korvani::testing {
namespace {

using json = nlohmann::json;
using online::LobbyController;
using online::MultiplayerModeDialogController;
using online::RelayManager;

// The second player: a relay client that random-joins the 10-gold table and plays it out.
struct Phone : relayclient::IListener {
    Phone(std::uint16_t port, const api::test::SignedIn& who)
        : follower(who.user_id), follower_id(who.user_id) {
        settings.port = port;
        settings.token = who.token;
        settings.device_id = who.device;
        client.SetListener(this);
        client.Connect(settings);
    }
    ~Phone() override { client.SetListener(nullptr); }
    void FindMatch(int seats = 2) {
        const std::string lobby = "multiplayer_Classic_10_" + std::to_string(seats);
        nlohmann::ordered_json rp{{"LobbyName", lobby},  {"BetId", "on-10"},
                                  {"BetType", "Online"}, {"GameMode", "Classic"},
                                  {"BetAmount", "10"},   {"MaxPlayer", seats},
                                  {"GameRoom", ""}};
        client.JoinRandomRoom(lobby, json{{"RoomProperties", rp.dump()}}, seats, true);
    }
    void RelayJoinRandomFailed(const relayclient::ErrorInfo&) override { ++random_failures; }
    void JoinedRoom() override { Raise(follower.Init()); }
    void OnEvent(std::uint8_t code, const std::string& content, int sender) override {
        if (sender != 0) return;
        if (code == records::Code(records::Constants::LudoEvent::SET_PLAYER_DATA))
            seat_data.push_back(content);
        for (const auto& request : follower.Apply(code, content))
            Raise(request);
    }
    // The user ids of the last seat data the referee sent.
    std::vector<std::string> Seated() const {
        std::vector<std::string> ids;
        if (seat_data.empty()) return ids;
        const json list = json::parse(seat_data.back(), nullptr, false);
        if (!list.is_array()) return ids;
        for (const auto& p : list)
            ids.push_back(p.value("UserId", ""));
        return ids;
    }
    // Leaves the table during the search as the game's exit confirmation does.
    void LeaveTable() {
        client.RaiseEvent(records::Code(records::Constants::LudoEvent::LEAVE_ROOM),
                          json{{"UserId", follower_id}, {"IsLeave", "True"}}.dump());
        client.LeaveRoom(relayclient::RelayClient::StayInactive::kYes);
    }
    void Raise(const load::Request& r) { client.RaiseEvent(r.code, r.content); }

    relayclient::ClientSettings settings;
    relayclient::RelayClient client;
    load::MatchFollower follower;
    std::string follower_id;
    std::vector<std::string> seat_data;
    int random_failures = 0;
};

// Sixes and fives in turn: whoever rolls first brings a pin out and moves it at once, so the
// match has begun before the idle player is out (a match nobody moved in is called off).
class SixFiveDice final : public referee::DiceSource {
  public:
    int Roll() override { return (rolls_++ % 2 == 0) ? 6 : 5; }
    std::string RandomHex(int bytes) override {
        std::string hex = std::to_string(++ids_);
        hex.insert(0,
                   static_cast<std::size_t>(std::max(0, bytes * 2 - static_cast<int>(hex.size()))),
                   '0');
        return hex;
    }

  private:
    int rolls_ = 0;
    int ids_ = 0;
};

class PaidMatchTest : public ServicesFixture {
  protected:
    bool RegisterReferee(const referee::RefereeConfig& rc) override {
        return plugins.Register(referee::kPluginName, [rc](relay::IRoom& room) {
            return std::make_unique<referee::Referee>(room, rc, std::make_unique<SixFiveDice>());
        });
    }
    // From the lobby: the online dialog with `seats` seats, the 10-gold fee, into the room.
    void TakeTenGoldTable(int seats) {
        LobbyController::Instance->OnClickPlayOnline(seats);
        ASSERT_TRUE(RunUntil([] {
            auto* d = MultiplayerModeDialogController::Instance;
            return d && !d->BetItems.empty();
        }));
        online::BetItem* fee = nullptr;
        for (auto* item : MultiplayerModeDialogController::Instance->BetItems)
            if (item->BetId() == "on-10") fee = item;
        ASSERT_NE(fee, nullptr);
        fee->Button->Click();
        ASSERT_TRUE(ReachScene("Game"));
        ASSERT_TRUE(RunUntil([] { return RelayManager::Instance->Client().InRoom(); }));
    }
    void ConfigureReferee(referee::RefereeConfig& rc) override {
        rc.search_seconds = 20;  // long enough for the second player to arrive
        rc.turn_seconds = 1;
        rc.extra_seconds = 1;
    }
    // Signs the screen's player in on the login screen (a new account) and reaches the lobby.
    void SignInOnScreen(const std::string& mobile) {
        ASSERT_TRUE(ReachScene("Login"));
        ASSERT_TRUE(RunUntil([] { return Login::Instance != nullptr; }));
        me = h.NewPlayer(mobile);
        Login::Instance->InputUsername->SetText(mobile);
        Login::Instance->InputPassword->SetText("secret1");
        Login::Instance->OnClickMain();
        ASSERT_TRUE(ReachScene("Lobby"));
        ASSERT_TRUE(RunUntil([] { return LobbyController::Instance != nullptr; }));
    }
    // At a four-seat 10-gold table with a phone seated beside the screen's player, both shown on
    // the search panel.
    void FourSeatTableWithAPhone(std::unique_ptr<Phone>& phone) {
        ASSERT_NO_FATAL_FAILURE(TakeTenGoldTable(4));
        online::PlayerSearchingScript* search = online::PlayerSearchingScript::Instance;
        ASSERT_NE(search, nullptr);
        const api::test::SignedIn other = h.NewPlayer("9400000322");
        phone = std::make_unique<Phone>(relay->Port(), other);
        other_clients.push_back(&phone->client);
        ASSERT_TRUE(RunUntil([&] { return phone->client.IsConnectedAndReady(); }));
        phone->FindMatch(4);
        ASSERT_TRUE(RunUntil([&] { return phone->client.InRoom(); }));
        ASSERT_TRUE(RunUntil([&] {
            return search->SearchingNameList[1]->text != online::PlayerSearchingScript::kWaiting;
        })) << "the phone's row";
        ASSERT_TRUE(RunUntil([&] { return phone->Seated().size() == 2; }));
    }
    api::test::SignedIn me;
};

// A player who leaves during the search leaves every other search panel: the row is free again
// and the master's Play is no longer usable (the referee would refuse it with one player).
TEST_F(PaidMatchTest, AnOpponentWhoLeavesTheSearchLeavesThePanelAndPlay) {
    ASSERT_NO_FATAL_FAILURE(SignInOnScreen("9400000321"));
    std::unique_ptr<Phone> phone;
    ASSERT_NO_FATAL_FAILURE(FourSeatTableWithAPhone(phone));
    online::PlayerSearchingScript* search = online::PlayerSearchingScript::Instance;
    ASSERT_TRUE(RunUntil([&] { return search->BtnPlay->interactable; }));

    phone->LeaveTable();
    EXPECT_TRUE(RunUntil([&] {
        return search->SearchingNameList[1]->text == online::PlayerSearchingScript::kWaiting;
    })) << "the row still shows "
        << search->SearchingNameList[1]->text;
    EXPECT_FALSE(search->BtnPlay->interactable);
    EXPECT_TRUE(search->SearchingPlayer->ActiveInHierarchy()) << "still searching";
    other_clients.clear();
}

// Back on the search panel, then "Yes": the referee is told (the phone's seat data no longer
// lists this player), the relay room is left and the lobby shows.
TEST_F(PaidMatchTest, BackAndYesDuringTheSearchGiveUpTheSeatAndLeaveTheRoom) {
    ASSERT_NO_FATAL_FAILURE(SignInOnScreen("9400000331"));
    std::unique_ptr<Phone> phone;
    ASSERT_NO_FATAL_FAILURE(FourSeatTableWithAPhone(phone));
    online::PlayerSearchingScript* search = online::PlayerSearchingScript::Instance;
    search->BtnBack->Click();
    engine::GameObject* popup = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        popup = engine::GameObject::Find("Panel_PopupExit(Clone)");
        return popup != nullptr;
    }));
    popup->GetComponent<match::PopUpHandeler>()->Button_Yes->Click();
    ASSERT_TRUE(ReachScene("Lobby"));
    EXPECT_TRUE(RunUntil([] { return !RelayManager::Instance->Client().InRoom(); }))
        << "still in the relay room";
    EXPECT_TRUE(RunUntil([&] { return phone->Seated().size() == 1; }))
        << "the referee still seats this player: " << phone->seat_data.back();
    const auto seated = phone->Seated();
    EXPECT_EQ(std::count(seated.begin(), seated.end(), me.user_id), 0);
    other_clients.clear();
}

// The online dialog offers a free table beside the fees: it joins a room of the free lobby,
// where nothing is staked.
TEST_F(PaidMatchTest, AFreeTableIsChosenFromTheOnlineDialog) {
    ASSERT_NO_FATAL_FAILURE(SignInOnScreen("9400000341"));
    const api::Minor start = h.backend->BalancesOf(me.user_id)->Total();
    LobbyController::Instance->OnClickPlayOnline(2);
    ASSERT_TRUE(RunUntil([] {
        auto* d = MultiplayerModeDialogController::Instance;
        return d && d->FreeItem && d->FreeItem->GetGameObject()->ActiveInHierarchy();
    })) << "no free table in the online dialog";
    online::BetItem* free = MultiplayerModeDialogController::Instance->FreeItem;
    EXPECT_EQ(free->TxtBetAmount->text, MultiplayerModeDialogController::kFreeTableText);
    free->Button->Click();
    ASSERT_TRUE(ReachScene("Game"));
    ASSERT_TRUE(RunUntil([] { return RelayManager::Instance->Client().InRoom(); }));
    const auto props = RelayManager::Instance->CurrentRoomProperties();
    ASSERT_TRUE(props);
    EXPECT_EQ(props->LobbyName.str().rfind("multiplayer_free", 0), 0u) << props->LobbyName.str();
    EXPECT_EQ(props->BetId.str(), "");
    // The search runs, then the referee fills the table with a computer player: a free match.
    ASSERT_TRUE(RunUntil([] { return !match::GameController::instance->IsCanShowSearching; },
                         std::chrono::seconds(30)))
        << "the free match did not start";
    EXPECT_EQ(h.backend->BalancesOf(me.user_id)->Total(), start) << "nothing staked";
}

TEST_F(PaidMatchTest, TheWinnersPrizeAndTheLosersStakeShowInTheirAccounts) {
    // The screen's player signs up with the texted code.
    const std::string mobile = "9400000301";
    ASSERT_TRUE(ReachScene("Login"));
    ASSERT_TRUE(RunUntil([] { return Login::Instance != nullptr; }));
    Login* login = Login::Instance;
    login->setLoginOption(true);
    login->InputRUsername->SetText("Meera");
    login->InputRPassword->SetText("secret1");
    login->InputRConfirmPassword->SetText("secret1");
    login->InputREmail->SetText("meera@example.com");
    login->InputRMobileNo->SetText(mobile);
    login->OnClickMain();
    OtpVerificationDialogController* otp = login->OtpVerificationDialog;
    ASSERT_TRUE(RunUntil([&] { return otp->GetGameObject()->ActiveInHierarchy(); }));
    otp->InputOtp->SetText(h.LastCode(mobile));
    otp->ClickSubmit();
    ASSERT_TRUE(ReachScene("Lobby"));
    ASSERT_TRUE(RunUntil([] { return LobbyController::Instance != nullptr; }));
    const std::string screen_user = Preferences::GetUserId();
    const api::Minor screen_start = h.backend->BalancesOf(screen_user)->Total();
    ASSERT_GE(screen_start, 10 * 100) << "the starting gold pays the stake";

    // The 10-gold table of two from the online dialog.
    ASSERT_NO_FATAL_FAILURE(TakeTenGoldTable(2));

    // The second player arrives and plays.
    const api::test::SignedIn other = h.NewPlayer("9400000302");
    const api::Minor other_start = h.backend->BalancesOf(other.user_id)->Total();
    Phone phone(relay->Port(), other);
    other_clients.push_back(&phone.client);
    ASSERT_TRUE(RunUntil([&] { return phone.client.IsConnectedAndReady(); }));
    phone.FindMatch();
    ASSERT_TRUE(RunUntil([&] { return phone.client.InRoom(); }));
    EXPECT_EQ(phone.random_failures, 0);
    EXPECT_EQ(phone.client.RoomName(), RelayManager::Instance->Client().RoomName());
    ASSERT_TRUE(RunUntil([&] { return phone.follower.over(); }, std::chrono::seconds(60)))
        << "the match did not end";
    other_clients.clear();

    // The referee settles with the backend: the stake of each, the prize to the winner.
    ASSERT_TRUE(RunUntil(
        [&] { return h.backend->BalancesOf(other.user_id)->Total() != other_start - 10 * 100; },
        std::chrono::seconds(10)));
    // Asked as the relay asks: with the session the screen's sign-in started.
    api::test::SignedIn screen{screen_user, Preferences::GetSessionToken(), mobile,
                               engine::Application::DeviceUniqueIdentifier()};
    const json loser =
        h.Rpc("getuserdata", {{"UserId", screen_user}, {"DeviceId", screen.device}}, screen);
    const json winner =
        h.Rpc("getuserdata", {{"UserId", other.user_id}, {"DeviceId", other.device}}, other);
    ASSERT_TRUE(loser.value("Status", false)) << loser.dump();
    ASSERT_TRUE(winner.value("Status", false)) << winner.dump();
    auto total = [](const json& reply) {
        const json& d = reply["Data"];
        return d.value("DepositBal", 0.0) + d.value("WinningBal", 0.0) + d.value("BonusBal", 0.0);
    };
    EXPECT_DOUBLE_EQ(total(loser), static_cast<double>(screen_start) / 100 - 10);
    // 9 gold per seat of the 10-gold table, two seats: 18 back for a stake of 10.
    EXPECT_DOUBLE_EQ(total(winner), static_cast<double>(other_start) / 100 - 10 + 18);
    EXPECT_TRUE(h.LedgerBalanced());
}

// A four-seat table: its maker is the master and may start early once one opponent sits; the
// referee then plays the match with the two of them.
TEST_F(PaidMatchTest, TheMasterOfAFourSeatTableStartsEarlyOnceAnOpponentSits) {
    const std::string mobile = "9400000311";
    ASSERT_TRUE(ReachScene("Login"));
    ASSERT_TRUE(RunUntil([] { return Login::Instance != nullptr; }));
    const api::test::SignedIn me = h.NewPlayer(mobile);
    const api::Minor my_start = h.backend->BalancesOf(me.user_id)->Total();
    Login::Instance->InputUsername->SetText(mobile);
    Login::Instance->InputPassword->SetText("secret1");
    Login::Instance->OnClickMain();
    ASSERT_TRUE(ReachScene("Lobby"));
    ASSERT_TRUE(RunUntil([] { return LobbyController::Instance != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(TakeTenGoldTable(4));
    RelayManager* manager = RelayManager::Instance;
    online::PlayerSearchingScript* search = online::PlayerSearchingScript::Instance;
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(RunUntil([&] { return search->SearchingPlayer->ActiveInHierarchy(); }));
    // Alone at the table: Play is offered to the master but not yet usable.
    ASSERT_TRUE(RunUntil([&] { return search->BtnPlay->GetGameObject()->ActiveInHierarchy(); }));
    EXPECT_FALSE(search->BtnPlay->interactable);

    const api::test::SignedIn other = h.NewPlayer("9400000312");
    const api::Minor other_start = h.backend->BalancesOf(other.user_id)->Total();
    Phone phone(relay->Port(), other);
    other_clients.push_back(&phone.client);
    ASSERT_TRUE(RunUntil([&] { return phone.client.IsConnectedAndReady(); }));
    phone.FindMatch(4);
    ASSERT_TRUE(RunUntil([&] { return phone.client.InRoom(); }));
    EXPECT_EQ(phone.client.RoomName(), manager->Client().RoomName());
    EXPECT_FALSE(phone.client.LocalPlayer() && phone.client.LocalPlayer()->is_master)
        << "the joiner is no master: it gets no Play button";
    ASSERT_TRUE(RunUntil([&] { return search->BtnPlay->interactable; }))
        << "one opponent seated: Play is usable";
    search->BtnPlay->Click();
    // The referee starts with the two seated: the panel goes and the match runs.
    ASSERT_TRUE(RunUntil([&] { return !search->SearchingPlayer->ActiveInHierarchy(); }))
        << "the match did not start on Play";
    EXPECT_EQ(records::Utility::NumberOfPlayersPlaying, 2);
    // The stakes of both were taken when the match began.
    EXPECT_TRUE(RunUntil([&] {
        return h.backend->BalancesOf(me.user_id)->Total() == my_start - 10 * 100 &&
               h.backend->BalancesOf(other.user_id)->Total() == other_start - 10 * 100;
    })) << "no stakes taken: the match did not begin";
    EXPECT_FALSE(match::GameController::instance->IsCanShowSearching);
    other_clients.clear();
}

}  // namespace
}  // namespace korvani::testing
