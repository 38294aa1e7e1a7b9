// The lobby's private-table dialog, its join-by-code panel and the team-up popup on the headless
// engine with the web calls answered by hand: the fee views and their rebuild by seats, the
// messages of a join by code, the team-up calls, the pictures of the screens (written beside
// the binary, every text inside its box).
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/draw_list.h"
#include "engine/sdl/screenshot.h"
#include "engine/sdl/sprite_library.h"
#include "login_fixture.h"
#include "online/challenge_mode_dialog.h"
#include "online/game_info_dialog.h"
#include "online/player_searching.h"
#include "online/private_table_panel.h"
#include "online/variation_popups.h"

namespace korvani::testing {
namespace {

using online::ChallengeModeDialogController;
using online::LobbyController;
using online::PopupVariationTeamUp;

// Three Private records with stakes 10, 20 and 50, then one Online record of 100. WinAmt is the
// prize share of one seat: 10 gives 9, which the dialog shows as 18 for two seats and 36 for four.
records::Any FeeList() {
    records::Any list = records::Any::array();
    for (double fee : {10.0, 20.0, 50.0})
        list.push_back({{"Type", "Private"},
                        {"BetAmt", fee},
                        {"WinAmt", fee * 0.9},
                        {"BetId", "pr-" + records::FormatAmount(fee)}});
    // The odd one out keeps the two lists apart: a private dialog that shows four fees, or a
    // four-player popup that opens on 10, has mixed up the types.
    list.push_back({{"Type", "Online"}, {"BetAmt", 100}, {"WinAmt", 90}, {"BetId", "on-100"}});
    return list;
}

// Builds the answer a room lookup would give. The fee is passed as text because it serves twice,
// as the stake and as the tail of the id, so "20" yields "pr-20" and matches an entry of FeeList.
relayclient::RoomInfo Table(const std::string& code, int members, int seats, bool open,
                            const std::string& fee) {
    records::ModelJson::RoomProperties p;
    p.LobbyName = records::Text("private_table");
    p.BetId = records::Text("pr-" + fee);
    p.BetType = records::Text("Private");
    p.GameMode = records::Text("Quick");
    p.BetAmount = records::Text(fee);
    // The seat count goes into the properties and into max_members below, so both sources agree
    // whichever one the join reads.
    p.MaxPlayer = seats;
    p.GameRoom = records::Text(code);
    relayclient::RoomInfo room;
    room.name = code;
    room.member_count = members;
    room.max_members = seats;
    room.open = open;
    // The properties travel as one JSON text under a single key, so the dialog has to parse the
    // record before it knows the fee or the mode.
    room.properties = {{"RoomProperties", records::Write(p)}};
    return room;
}

// Signs a player in, opens the dialogs through the lobby's own buttons and plays the server by
// answering on channel_. Nothing is answered by itself, so a test that skips a Reply leaves its
// dialog without fees.
class FriendsDialogsTest : public LoginFixture {
  protected:
    using LoginFixture::Shown;
    // Declaring this overload would hide the inherited ones, hence the using line before it. A
    // null object counts as not shown.
    static bool Shown(const engine::GameObject* object) {
        return object && object->ActiveInHierarchy();
    }
    // The profile is stored before the lobby loads, so the scene starts with this balance. Only
    // the deposit is set, which makes it the amount the fees are compared with. A second call
    // loads the lobby anew, and the dialog must then be fetched again.
    void SignIn(double deposit) {
        Preferences::UserProfile profile;
        profile.userId = "u1";
        profile.Nickname = "Asha";
        profile.MobileNo = "9876543210";
        profile.DepositBal = deposit;
        Preferences::SetUserProfile(profile);
        Preferences::SetIsPaymentActive(true);
        Load("Lobby");
    }
    ChallengeModeDialogController* OpenPrivateTable() {
        // The channel remembers earlier calls, and a test may open the dialog twice, so the check
        // is one call more than before and not a total of one.
        const std::size_t asked = channel_.Sent("betlist").size();
        LobbyController::Instance->BtnPrivateTable->Click();
        engine_->RunFrame();
        EXPECT_EQ(channel_.Sent("betlist").size(), asked + 1);
        channel_.Reply("betlist", true, "Success", FeeList());
        engine_->RunFrames(2);
        return ChallengeModeDialogController::Instance;
    }
    // A hidden popup reads as an empty text, which lets the tables of cases write "no message" as
    // "".
    std::string Popup() {
        LobbyController* lobby = LobbyController::Instance;
        return Shown(lobby->TextMessage) ? lobby->TextMessage->text : "";
    }
    void ClosePopup() { LobbyController::Instance->ResponsePopup->SetActive(false); }
    // The picture of the screen as drawn now, and the faults it would show: an unknown sprite, a
    // text outside its box or cut short.
    void Shoot(const std::string& name) {
        engine_->RunFrames(2);
        const auto dir = std::filesystem::current_path() / "friends-look";
        std::filesystem::create_directories(dir);
        engine::sdl::ScreenshotOptions options;
        auto error =
            engine::sdl::RenderSceneToPng(*engine_, "", (dir / (name + ".png")).string(), options);
        // The message is only evaluated when the check fails, and then error holds a value. A
        // failed assertion leaves Shoot alone; the calling test goes on.
        ASSERT_EQ(error, std::nullopt) << *error;
        for (const auto& item : engine::BuildDrawList()) {
            // A sprite has no text to measure, so its name is checked and the rest of the loop is
            // skipped.
            if (item.kind == engine::DrawItem::Kind::kSprite) {
                EXPECT_TRUE(engine::sdl::IsKnownSprite(item.sprite)) << name << " " << item.sprite;
                continue;
            }
            if (item.text.empty()) continue;
            const engine::Rect drawn = engine::DrawnTextRect(item);
            // One unit of slack on each side keeps rounding in the text measure from failing a
            // text that fits.
            EXPECT_LE(drawn.w, item.rect.w + 1) << name << ": " << item.text;
            EXPECT_LE(drawn.h, item.rect.h + 1) << name << ": " << item.text;
            // These three bytes are the ellipsis in UTF-8, the sign of a text that was shortened
            // to fit. The size checks alone would pass such a text.
            EXPECT_EQ(item.text.find("\xE2\x80\xA6"), std::string::npos)
                << name << ": cut short: " << item.text;
        }
    }
};

TEST_F(FriendsDialogsTest, PrivateFeesAreToggleViewsRebuiltForTheSeats) {
    SignIn(500);
    ChallengeModeDialogController* d = OpenPrivateTable();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(Shown(d->CreatePanel));
    ASSERT_EQ(d->BetItems.size(), 3u) << "the Private records only, in the server's order";
    EXPECT_EQ(d->BetItems[0]->data.BetAmt, 10);
    EXPECT_EQ(d->betID, "pr-10") << "the first fee is chosen";
    EXPECT_TRUE(d->BtnStartGame->interactable);
    // The first fee's share of 9 times the two seats.
    EXPECT_EQ(d->TxtWinAmount->text, "Win      :   18");
    Shoot("challenge_create");

    // Moves the choice off the first fee; otherwise the return to "pr-10" after the change of
    // seats would prove nothing.
    d->BetItems[2]->Toggle->Click();
    EXPECT_EQ(d->betID, "pr-50");
    d->toggle4Player->Click();
    ASSERT_EQ(d->BetItems.size(), 3u);
    EXPECT_EQ(d->betID, "pr-10") << "new seats choose the first fee again";
    // The second fee pays 18 a seat, so four seats make 72, and the chosen first fee makes 9 times
    // 4, or 36.
    EXPECT_EQ(d->BetItems[1]->TxtWinAmount->text, "72") << "prizes for four seats";
    EXPECT_EQ(d->TxtWinAmount->text, "Win      :   36");
    EXPECT_EQ(records::Utility::NumberOfPlayersPlaying, 4);

    // Too little to play: the popup, and no table is made.
    SignIn(5);
    d = OpenPrivateTable();
    d->BtnStartGame->Click();
    EXPECT_EQ(Popup(), records::Constants::MESSAGE_INSUFFICIENT_BALANCE);
    // Both members are static and may hold values from before, so either an empty code or an unset
    // flag is enough to show that no table was made.
    EXPECT_TRUE(ChallengeModeDialogController::RoomCode.empty() ||
                !ChallengeModeDialogController::RoomCodeCreated);
}

TEST_F(FriendsDialogsTest, JoinByCodeSaysWhyOrAsksAndJoinsNothingOnNo) {
    // With 45 the fee of 20 can be paid and the fee of 50 cannot, which the last two cases below
    // rely on.
    SignIn(45);
    ChallengeModeDialogController* d = OpenPrivateTable();
    d->toggleJoinGame->Click();
    EXPECT_TRUE(Shown(d->JoinPanel));
    Shoot("challenge_join");
    d->BtnJoinGame->Click();
    ASSERT_TRUE(Shown(d->gameJoinPanel));
    // A single digit is typed just for the picture and cleared again before Play is pressed, so
    // the toast answers an empty field.
    d->gameJoinPanel->InputFieldRoomCode->SetText("2");
    Shoot("join_panel");
    d->gameJoinPanel->InputFieldRoomCode->SetText("");
    d->gameJoinPanel->BtnPlay->Click();
    EXPECT_EQ(ToastText(), online::GameJoinPanel::kEmptyCode);

    const std::string code = "21234567";
    const struct {
        const char* what;
        std::optional<relayclient::RoomInfo> room;
        std::string popup;
        bool asks;
    } cases[] = {
        {"unknown code", std::nullopt, "Invalid code", false},
        {"full table", Table(code, 2, 2, true, "10"), "Game full", false},
        {"started table", Table(code, 1, 2, false, "10"), "This table has already started", false},
        {"fee above the playable 45", Table(code, 1, 2, true, "50"),
         std::string(records::Constants::MESSAGE_INSUFFICIENT_BALANCE), false},
        {"a fee the player can pay", Table(code, 1, 2, true, "20"), "", true},
    };
    // The order of the cases matters: the one that asks comes last, because its dialog stays open
    // and would break the "not shown" check of any case after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClosePopup();
        // Makes this code the one being asked about; OnRoomFound compares its answer with it.
        d->JoinByCode(code, 1);
        ClosePopup();  // without a relay the lookup cannot go out; its answer is handed in
        d->OnRoomFound(code, c.room);
        engine_->RunFrame();
        EXPECT_EQ(Popup(), c.popup);
        EXPECT_EQ(Shown(LobbyController::Instance->gameInfoDialog), c.asks);
        // An answer about another code than the one asked is not this join's.
        d->OnRoomFound("31234567", Table("31234567", 1, 3, true, "10"));
        EXPECT_EQ(Popup(), c.popup);
    }
    EXPECT_EQ(records::Constants::GameMode, "Quick") << "the table's mode";
    // The stray answer in the loop described a table of three seats, so a 2 here also shows that
    // it changed nothing.
    EXPECT_EQ(records::Constants::Player_Max, 2);
    Shoot("join_confirm");
    LobbyController::Instance->gameInfoDialog->btnNo->Click();
    // Several frames pass so that a scene change started by the button would have shown itself.
    engine_->RunFrames(3);
    EXPECT_FALSE(Shown(LobbyController::Instance->gameInfoDialog));
    EXPECT_EQ(Scene(), "Lobby") << "No keeps the player in the lobby";
    EXPECT_FALSE(ChallengeModeDialogController::RoomCodeCreated);
}

TEST_F(FriendsDialogsTest, TeamUpPopupAsksTheBackendForACodeOrJoinsWithOne) {
    // 25 gold lies between the stakes of 20 and 50, so the stepper must stop at the second entry
    // although the list goes on.
    SignIn(25);
    LobbyController::Instance->BtnTeamUp->Click();
    engine_->RunFrame();
    auto* popup = PopupVariationTeamUp::Instance;
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(Shown(popup));
    channel_.Reply("betlist", true, "Success", FeeList());
    engine_->RunFrames(2);
    EXPECT_EQ(popup->TextGoldAmount->text, "10Coins");
    popup->MinusGoldAmount->Click();
    EXPECT_EQ(popup->TextGoldAmount->text, "10Coins") << "not below the first stake";
    popup->AddGoldAmount->Click();
    EXPECT_EQ(popup->TextGoldAmount->text, "20Coins");
    popup->AddGoldAmount->Click();
    EXPECT_EQ(popup->TextGoldAmount->text, "20Coins") << "not above the player's 25 gold";
    // The button writes the shared GameMode setting, and the create call below sends that value as
    // its gameVariation.
    popup->ClassicMaster->Click();
    EXPECT_EQ(records::Constants::GameMode, "Master");
    Shoot("team_up");

    popup->CreateTable->Click();
    const auto made = channel_.Sent("team-up-room");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]["playerAction"], "play");
    EXPECT_EQ(made[0]["betId"], "pr-20") << "the stake is a fee list entry";
    EXPECT_EQ(made[0]["gameVariation"], "Master");
    channel_.Reply("team-up-room", true, "Table created",
                   {{"Lobby", "team_up"},
                    {"GameVariation", "Master"},
                    {"Bet", "20"},
                    {"UserId", "u1"},
                    {"ShareCode", "4821339012"},
                    {"RoomName", "team_up_ab12"},
                    {"IsUsed", "false"}});
    // The share code is what a friend types and the room name is what the relay knows; the reply
    // carries both, and they are kept in separate statics.
    EXPECT_EQ(PopupVariationTeamUp::RoomCode, "4821339012");
    EXPECT_EQ(PopupVariationTeamUp::RoomName, "team_up_ab12");
    EXPECT_TRUE(popup->Creat);

    popup->InputFieldRoomCode->SetText("");
    popup->JoinTable->Click();
    EXPECT_EQ(Popup(), PopupVariationTeamUp::kEnterCode);
    ClosePopup();
    popup->InputFieldRoomCode->SetText("1234567890");
    popup->JoinTable->Click();
    // Still only the second call in all: the empty code was stopped in the popup and never reached
    // the backend.
    ASSERT_EQ(channel_.Sent("team-up-room").size(), 2u);
    EXPECT_EQ(channel_.Sent("team-up-room")[1]["shareCode"], "1234567890");
    // The backend's refusal reaches the lobby's popup.
    channel_.Reply("team-up-room", false, "This code has already been used",
                   records::Any::object());
    EXPECT_EQ(Popup(), "This code has already been used");
}

TEST_F(FriendsDialogsTest, FourPlayerPopupShowsItsStakeAndModes) {
    SignIn(500);
    LobbyController::Instance->BtnPlay4Players->Click();
    engine_->RunFrame();
    auto* popup = online::PopupVariation4Players::Instance;
    ASSERT_NE(popup, nullptr);
    channel_.Reply("betlist", true, "Success", FeeList());
    engine_->RunFrames(2);
    // 100 is the stake of the Online record; had the private fees been taken, this would read
    // 10Coins.
    EXPECT_EQ(popup->TextGoldAmount->text, "100Coins") << "the online fee list";
    Shoot("four_players");
}

// The Game scene's search panel in its private form with the private-table panel on it.
TEST_F(FriendsDialogsTest, PrivateTablePanelShowsTheCodeAndTheLeaveQuestion) {
    SignIn(500);
    // Registers a Game scene of just these two panels, so the test needs no board or running
    // match.
    engine::SceneManager::RegisterScene("Game", [] {
        online::AddSearchPanel();
        online::AddPrivateTablePanel();
    });
    // These settings are static and outlast the change of scene, which is how the lobby's choice
    // reaches the panels.
    records::Constants::GameType = "private_table";
    ChallengeModeDialogController::RoomCode = "41234567";
    ChallengeModeDialogController::RoomCodeCreated = true;
    Load("Game");
    auto* search = online::PlayerSearchingScript::Instance;
    ASSERT_NE(search, nullptr);
    records::ModelSocialProfile::GameInfoDataModel info;
    info.RoomName = records::Text("41234567");
    info.IsPrivate = true;
    search->InitSearchPanel(info);
    search->SearchingPlayer->SetActive(true);
    engine_->RunFrames(2);
    auto* table = online::PrivateTableCreated::Instance;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->RoomCodeText->text, "41234567");
    Shoot("private_table");
    // Back only raises the question here; No must close it again and leave the table as it was.
    search->BtnBack->Click();
    EXPECT_TRUE(Shown(table->txtDialogMessage));
    EXPECT_EQ(table->txtDialogMessage->text, online::PrivateTableCreated::kMemberLeaves)
        << "without a room this phone is no master";
    Shoot("private_table_leave");
    table->No->Click();
    EXPECT_FALSE(Shown(table->txtDialogMessage));
    // The master's wording is asked for directly, since no room exists here in which this phone
    // could be the master.
    EXPECT_EQ(online::PrivateTableCreated::BackMessage(true),
              "If you exit, then all the players who are using your code will also exit.");
}

}  // namespace
}  // namespace korvani::testing
