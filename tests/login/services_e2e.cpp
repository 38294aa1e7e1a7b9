#include <gtest/gtest.h>

#include "backend/login_dialogs.h"
#include "match/game_controller.h"
#include "online/multiplayer_mode_dialog.h"
#include "online/player_searching.h"
#include "services_fixture.h"

namespace korvani::testing {
namespace {

using online::LobbyController;
using online::MultiplayerModeDialogController;
using online::RelayManager;

class AccountAndLobbyTest : public ServicesFixture {
  protected:
    // A new player signs up on the login screen with the code the backend texted.
    void SignUp(const std::string& mobile) {
        ASSERT_TRUE(ReachScene("Login")) << "start-up checks did not pass";
        ASSERT_TRUE(RunUntil([] { return Login::Instance != nullptr; }));
        Login* login = Login::Instance;
        login->setLoginOption(true);
        login->InputRUsername->SetText("Asha" + mobile.substr(mobile.size() - 3));
        login->InputRPassword->SetText("secret1");
        login->InputRConfirmPassword->SetText("secret1 ");
        login->InputREmail->SetText("asha" + mobile + "@example.com");
        login->InputRMobileNo->SetText(mobile);
        login->OnClickMain();
        OtpVerificationDialogController* otp = login->OtpVerificationDialog;
        ASSERT_TRUE(RunUntil([&] { return otp->GetGameObject()->ActiveInHierarchy(); }));
        const std::string code = h.LastCode(mobile);
        ASSERT_FALSE(code.empty());
        otp->InputOtp->SetText(code);
        otp->ClickSubmit();
        ASSERT_TRUE(ReachScene("Lobby"));
        ASSERT_TRUE(RunUntil([] { return LobbyController::Instance != nullptr; }));
    }
    // Opens the online dialog and waits for the fee views.
    MultiplayerModeDialogController* OpenOnlineDialog() {
        LobbyController::Instance->OnClickPlayOnline(2);
        EXPECT_TRUE(RunUntil([] {
            auto* d = MultiplayerModeDialogController::Instance;
            return d && !d->BetItems.empty();
        }));
        return MultiplayerModeDialogController::Instance;
    }
    online::BetItem* FeeView(MultiplayerModeDialogController* dialog, const std::string& id) {
        for (auto* item : dialog->BetItems)
            if (item->BetId() == id) return item;
        return nullptr;
    }
};

TEST_F(AccountAndLobbyTest, ANewPlayerSignsUpWithTheTextedCodeAndGetsTheStartingGold) {
    SignUp("9400000101");
    auto profile = Preferences::GetProfile();
    ASSERT_TRUE(profile);
    const std::string user = profile->userId;
    ASSERT_FALSE(user.empty());
    const auto balances = h.backend->BalancesOf(user);
    ASSERT_TRUE(balances);
    EXPECT_GT(balances->Total(), 0);
    // What the player sees is what the backend holds.
    EXPECT_EQ(Preferences::GetPlayingBal(0) * 100, static_cast<double>(balances->deposit));
    // From now on the account signs in with its number and the trimmed password.
    auto login = Preferences::GetLoginInfo();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->UserName, "9400000101");
    EXPECT_EQ(login->Password, "secret1");
    EXPECT_TRUE(h.LedgerBalanced());
}

TEST_F(AccountAndLobbyTest, AFeeThePlayerCannotAffordJoinsNoRoom) {
    SignUp("9400000102");
    MultiplayerModeDialogController* dialog = OpenOnlineDialog();
    ASSERT_NE(dialog, nullptr);
    online::BetItem* fee = FeeView(dialog, "on-1000");
    ASSERT_NE(fee, nullptr);
    fee->Button->Click();
    LobbyController* lobby = LobbyController::Instance;
    EXPECT_TRUE(lobby->ResponsePopup->ActiveInHierarchy());
    EXPECT_EQ(lobby->TextMessage->text,
              std::string(records::Constants::MESSAGE_INSUFFICIENT_BALANCE));
    RunUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_FALSE(RelayManager::Instance->Client().InRoom());
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "Lobby");
}

TEST_F(AccountAndLobbyTest, ASearchWithoutOpponentsCreatesTheRoomAndOpensTheGame) {
    SignUp("9400000103");
    MultiplayerModeDialogController* dialog = OpenOnlineDialog();
    ASSERT_NE(dialog, nullptr);
    online::BetItem* fee = FeeView(dialog, "on-10");
    ASSERT_NE(fee, nullptr);
    fee->Button->Click();
    ASSERT_TRUE(ReachScene("Game"));
    RelayManager* relay = RelayManager::Instance;
    ASSERT_TRUE(RunUntil([&] { return relay->Client().InRoom(); }));
    // Nobody was waiting: the random join failed and this player made the room.
    EXPECT_EQ(relay->Client().RoomName().rfind("Classic_", 0), 0u) << relay->Client().RoomName();
    auto props = relay->CurrentRoomProperties();
    ASSERT_TRUE(props);
    EXPECT_EQ(props->BetAmount, "10");
    EXPECT_EQ(props->BetId, "on-10");
    EXPECT_EQ(props->MaxPlayer, 2);
    EXPECT_EQ(props->LobbyName, "multiplayer_Classic_10_2");
    // The search panel is up while the room fills: this player on the first row, the opponent's
    // row waiting, and the referee's search time counting down.
    online::PlayerSearchingScript* search = online::PlayerSearchingScript::Instance;
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(RunUntil([&] {
        return search->SearchingPlayer->ActiveInHierarchy() && !search->TxtTimer->text.empty();
    })) << "the search panel never showed the search time";
    EXPECT_EQ(match::GameController::instance->SearchingPanel, search->SearchingPlayer);
    EXPECT_TRUE(search->TxtTimer->GetGameObject()->ActiveInHierarchy());
    auto profile = Preferences::GetProfile();
    ASSERT_TRUE(profile);
    EXPECT_EQ(search->SearchingNameList[0]->text, profile->Nickname.str());
    EXPECT_EQ(search->SearchingNameList[1]->text, online::PlayerSearchingScript::kWaiting);
    EXPECT_NE(search->TxtBetAmount->text.find("10"), std::string::npos)
        << search->TxtBetAmount->text;
    const std::string started = search->TxtTimer->text;
    EXPECT_LE(started, "00:02");
    EXPECT_TRUE(RunUntil([&] { return search->TxtTimer->text < started; }, std::chrono::seconds(5)))
        << "the countdown stayed at " << started;
}

// A paid table nobody else joins: the referee ends the search (no computer seats for gold), the
// player hears it in the Game scene and goes back to the lobby, charged nothing.
TEST_F(AccountAndLobbyTest, ASearchNobodyJoinsEndsInNoPlayerFoundAndChargesNothing) {
    SignUp("9400000105");
    const std::string user = Preferences::GetUserId();
    const auto before = h.backend->BalancesOf(user)->Total();
    MultiplayerModeDialogController* dialog = OpenOnlineDialog();
    ASSERT_NE(dialog, nullptr);
    online::BetItem* fee = FeeView(dialog, "on-10");
    ASSERT_NE(fee, nullptr);
    fee->Button->Click();
    ASSERT_TRUE(ReachScene("Game"));
    auto* info = Dialogs().InfoDialog;
    ASSERT_TRUE(RunUntil([&] { return info->GetGameObject()->ActiveInHierarchy(); },
                         std::chrono::seconds(20)));
    EXPECT_FALSE(info->TxtMessage->text.empty()) << "title: " << info->TxtTitle->text;
    info->ClickAction();
    ASSERT_TRUE(ReachScene("Lobby"));
    // The room is left on the way (its answer may come a few frames later).
    EXPECT_TRUE(RunUntil([] { return !RelayManager::Instance->Client().InRoom(); },
                         std::chrono::seconds(5)));
    EXPECT_EQ(h.backend->BalancesOf(user)->Total(), before);
    EXPECT_TRUE(h.LedgerBalanced());
}

TEST_F(AccountAndLobbyTest, AFullPrivateTableShowsTheRelaysMessageAndReturnsToTheLobby) {
    SignUp("9400000104");
    // Two other players fill a table of two.
    std::vector<std::unique_ptr<relayclient::RelayClient>> others;
    for (const char* mobile : {"9400000201", "9400000202"}) {
        const auto who = h.NewPlayer(mobile);
        relayclient::ClientSettings settings;
        settings.port = relay->Port();
        settings.token = who.token;
        others.push_back(std::make_unique<relayclient::RelayClient>());
        others.back()->Connect(settings);
        other_clients.push_back(others.back().get());
    }
    ASSERT_TRUE(RunUntil(
        [&] { return others[0]->IsConnectedAndReady() && others[1]->IsConnectedAndReady(); }));
    relayclient::RoomOptions options;
    options.lobby = "private_table";
    options.max_members = 2;
    others[0]->JoinOrCreateRoom("12345678", options);
    ASSERT_TRUE(RunUntil([&] { return others[0]->InRoom(); }));
    others[1]->JoinRoom("12345678");
    ASSERT_TRUE(RunUntil([&] { return others[1]->InRoom(); }));

    int lobby_loads = 0;
    const auto listener = engine::SceneManager::ActiveSceneChanged().Add(
        [&](const std::string&, const std::string& now) { lobby_loads += now == "Lobby"; });
    records::Constants::GameType = "private_table";
    RelayManager::Instance->JoinRoomPrivateTable("12345678");
    auto* info = Dialogs().InfoDialog;
    ASSERT_TRUE(RunUntil([&] { return info->GetGameObject()->ActiveInHierarchy(); }));
    EXPECT_EQ(info->TxtMessage->text, "Game full");
    EXPECT_FALSE(RelayManager::Instance->Client().InRoom());
    // The lobby is shown afresh, the message still up.
    ASSERT_TRUE(RunUntil([&] { return lobby_loads >= 1 && LobbyController::Instance; }));
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "Lobby");
    RunUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(info->GetGameObject()->ActiveInHierarchy());
    engine::SceneManager::ActiveSceneChanged().Remove(listener);
    other_clients.clear();
}

TEST_F(AccountAndLobbyTest, ASignInElsewhereSendsThePlayerBackToTheLoginScreen) {
    const std::string mobile = "9400000107";
    SignUp(mobile);
    // The account signs in elsewhere, even naming this phone's device id (which is no secret):
    // the new sign-in's session is the account's only one.
    const std::string device = engine::Application::DeviceUniqueIdentifier();
    const nlohmann::json elsewhere = h.RpcRaw("createuserprofile",
                                              {{"registerType", "Login"},
                                               {"userName", mobile},
                                               {"password", "secret1"},
                                               {"deviceId", device}},
                                              "", device);
    ASSERT_TRUE(elsewhere.contains("Bind")) << elsewhere.dump();
    // The lobby's next profile refresh hears "Logout" through the relay.
    ASSERT_TRUE(ReachScene("Login", std::chrono::seconds(30)));
    auto* info = Dialogs().InfoDialog;
    ASSERT_TRUE(RunUntil([&] { return info->GetGameObject()->ActiveInHierarchy(); }));
    EXPECT_EQ(info->TxtMessage->text, "You have logged in from another device");
    EXPECT_FALSE(Preferences::GetLoginInfo());
}

}  // namespace
}  // namespace korvani::testing
