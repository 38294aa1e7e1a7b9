/*
 * Checks the fee texts, the online dialog the lobby opens, and the lobby's small buttons, without
 * a real backend. The dialog tests store a profile, load the lobby, click for a number of seats
 * and answer the "betlist" request by hand through the fixture's channel. The profile has to be
 * stored before that click, because without an account the lobby goes to the login screen and asks
 * for no fees. Results are read from widgets and from shared state in Preferences, Constants and
 * the dialog's static members.
 */
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/sdl/sdl_render.h"
#include "login_fixture.h"
#include "match/match_popups.h"
#include "online/bet_item.h"
#include "online/multiplayer_mode_dialog.h"
#include "ui/open_url.h"

namespace korvani::testing {
namespace {

using online::BetItem;
using online::LobbyController;
using online::MultiplayerModeDialogController;
using BetDataModel = records::RPCController::BetDataModel;

// Amount and prize are per seat. The two counts are the players online for the two-seat and the
// four-seat table, and the id is built from the formatted amount.
BetDataModel Fee(double amount, double prize, int two_online = 0, int four_online = 0) {
    BetDataModel b;
    b.Type = records::Utility::GameMode::Online;
    b.BetAmt = amount;
    b.WinAmt = prize;
    b.BetId = "on-" + records::FormatAmount(amount);
    b.TwoPlayerOnline = two_online;
    b.FourPlayerOnline = four_online;
    return b;
}

TEST(BetItemTest, FeePrizeAndWaitingPlayersTexts) {
    struct Case {
        BetDataModel fee;
        int seats;
        bool payment_active;
        std::string fee_text, prize_text, online_text;
    };
    // The expected prize is the per-seat prize times the seats: 9 * 4 = 36, 9 * 2 = 18, 11.25 * 2
    // = 22.5. The last row has 7 players at four seats but none at two, so its empty text shows
    // that a zero count is hidden and the other table's count is not used instead.
    const Case cases[] = {
        {Fee(10, 9, 5, 2), 4, true, "Entry:10", "36", "Players: 2"},
        {Fee(10, 9, 5, 2), 4, false, "Entry:10Coins", "36Coins", "Players: 2"},
        {Fee(10, 9, 5, 0), 2, true, "Entry:10", "18", "Players: 5"},
        {Fee(12.5, 11.25, 0, 7), 2, true, "Entry:12.5", "22.5", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fee_text + " " + std::to_string(c.seats));
        EXPECT_EQ(BetItem::FeeText(c.fee, c.payment_active), c.fee_text);
        EXPECT_EQ(BetItem::PrizeText(c.fee, c.seats, c.payment_active), c.prize_text);
        EXPECT_EQ(BetItem::OnlineText(c.fee, c.seats), c.online_text);
    }
}

class OnlineDialogTest : public LoginFixture {
  protected:
    // Writes the account straight into Preferences, with no login request. Payment is set active,
    // so the fee and prize texts carry no "Coins" suffix.
    void SignIn(double deposit, double winning, double bonus, double bonus_percent) {
        Preferences::UserProfile profile;
        profile.userId = "u1";
        profile.Nickname = "Asha";
        profile.MobileNo = "9876543210";
        profile.DepositBal = deposit;
        profile.WinningBal = winning;
        profile.BonusBal = bonus;
        profile.BonusPer = bonus_percent;
        Preferences::SetUserProfile(profile);
        Preferences::SetIsPaymentActive(true);
    }
    // The first frame lets the request go out, and the reply must come after it; two more frames
    // let the dialog build its fee views.
    MultiplayerModeDialogController* OpenWithFees(int seats, const records::Any& fees) {
        Load("Lobby");
        LobbyController::Instance->OnClickPlayOnline(seats);
        engine_->RunFrame();
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_EQ(channel_.Sent("betlist").size(), 1u);
        channel_.Reply("betlist", true, "Success", fees);
        engine_->RunFrames(2);
        return MultiplayerModeDialogController::Instance;
    }
    // The private fee lies between the two online ones, so index 1 is "on-40" only if it was
    // filtered out. Each online fee has players at just one table size, which shows which count is
    // being read.
    static records::Any FeeList() {
        return records::Any::array(
            {{{"Type", "Online"},
              {"BetAmt", 50},
              {"WinAmt", 45},
              {"BetId", "on-50"},
              {"TwoPlayerOnline", 3},
              {"FourPlayerOnline", 0}},
             {{"Type", "Private"}, {"BetAmt", 20}, {"WinAmt", 18}, {"BetId", "pr-20"}},
             {{"Type", "Online"},
              {"BetAmt", 40},
              {"WinAmt", 36},
              {"BetId", "on-40"},
              {"TwoPlayerOnline", 0},
              {"FourPlayerOnline", 6}}});
    }
    // A hidden popup counts as empty, so a text left over from an earlier message is not taken for
    // one on show.
    std::string PopupText() {
        LobbyController* lobby = LobbyController::Instance;
        return lobby->ResponsePopup->ActiveInHierarchy() ? lobby->TextMessage->text : "";
    }
};

TEST_F(OnlineDialogTest, WithoutAnAccountPlayOnlineGoesToTheLoginScreen) {
    Load("Lobby");
    LobbyController::Instance->OnClickPlayOnline(2);
    engine_->RunFrames(2);
    EXPECT_EQ(Scene(), "Login");
    EXPECT_TRUE(channel_.Sent("betlist").empty());
}

TEST_F(OnlineDialogTest, OnlyOnlineFeesAreOfferedAndSeatsRebuildTheViews) {
    SignIn(500, 0, 0, 0);
    MultiplayerModeDialogController* dialog = OpenWithFees(2, FeeList());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->TxtTitle->text, "2 Player Online");
    // Opens on Classic in blue, whatever the toggles' groups did while the dialog was enabled.
    EXPECT_TRUE(dialog->toggleClassic->IsOn());
    EXPECT_FALSE(dialog->toggleFreeToPlay->IsOn());
    EXPECT_EQ(records::Constants::GameMode, "Classic");
    EXPECT_TRUE(dialog->toggleBlue->IsOn());
    ASSERT_EQ(dialog->BetItems.size(), 2u);
    EXPECT_EQ(dialog->BetItems[0]->TxtBetAmount->text, "Entry:50");
    // 45 per seat for two seats.
    EXPECT_EQ(dialog->BetItems[0]->TxtWinAmount->text, "90");
    EXPECT_EQ(dialog->BetItems[0]->TxtOnlinePlayer->text, "Players: 3");
    EXPECT_EQ(dialog->BetItems[1]->TxtOnlinePlayer->text, "");

    // The views are rebuilt on this change, so the checks below index BetItems again and keep no
    // item from before.
    dialog->toggle4Player->SetIsOn(true);
    engine_->RunFrames(2);
    EXPECT_EQ(dialog->player_total_Count, 4);
    // The title names the seats chosen in the dialog too.
    EXPECT_EQ(dialog->TxtTitle->text, "4 Player Online");
    // Still two: the new views replace the old ones and are not added to them. The prize is now 45
    // * 4 = 180.
    ASSERT_EQ(dialog->BetItems.size(), 2u);
    EXPECT_EQ(dialog->BetItems[0]->TxtWinAmount->text, "180");
    EXPECT_EQ(dialog->BetItems[1]->TxtOnlinePlayer->text, "Players: 6");
}

TEST_F(OnlineDialogTest, TheFourPlayerButtonOpensWithFourSeatsChosen) {
    SignIn(500, 0, 0, 0);
    MultiplayerModeDialogController* dialog = OpenWithFees(4, FeeList());
    EXPECT_EQ(dialog->TxtTitle->text, "4 Player Online");
    EXPECT_EQ(dialog->player_total_Count, 4);
    EXPECT_TRUE(dialog->toggle4Player->IsOn());
    EXPECT_FALSE(dialog->toggle2Player->IsOn());
}

// Deposit 0, winnings 40, bonus 100 of which 10 % of the fee is usable.
TEST_F(OnlineDialogTest, AFeeAboveThePlayableBalanceIsRefusedAndNothingIsJoined) {
    SignIn(0, 40, 100, 10);
    MultiplayerModeDialogController* dialog = OpenWithFees(2, FeeList());
    ASSERT_EQ(dialog->BetItems.size(), 2u);
    dialog->BetItems[0]->Button->Click();  // 50: 40 + 5 = 45 < 50
    EXPECT_EQ(PopupText(), std::string(records::Constants::MESSAGE_INSUFFICIENT_BALANCE));
    EXPECT_FALSE(dialog->GameJoin(2));
    // A refused fee must leave no amount behind in the static selection.
    EXPECT_EQ(MultiplayerModeDialogController::string_BetAmount, "");

    // 40: 40 + 4 = 44 >= 40 passes the check and goes on to the relay (none here).
    LobbyController::Instance->ResponsePopup->SetActive(false);
    dialog->BetItems[1]->Button->Click();
    // The popup was hidden before this click, so the balance message could only come from the
    // second fee. Another message is allowed.
    EXPECT_NE(PopupText(), std::string(records::Constants::MESSAGE_INSUFFICIENT_BALANCE));
    EXPECT_EQ(records::Constants::UserBetAmount, 40);
    EXPECT_EQ(MultiplayerModeDialogController::betData.BetId, "on-40");
    // The index counts the offered online fees: "on-40" is third in the reply but second in
    // BetItems.
    EXPECT_EQ(dialog->SelectedBetIndex, 1);
    EXPECT_EQ(records::Constants::Player_Mode_Number, 2);
    EXPECT_EQ(Preferences::GetTokenColor(), 3);
}

TEST_F(OnlineDialogTest, ANewRoomIsNamedByModeTimeAndUser) {
    const std::string name = LobbyController::NewRoomName("Classic", "u42");
    // Fatal, since the substr calls below rely on this length: 8 for "Classic_", 16 digits and 3
    // for "u42", 27 in all.
    ASSERT_EQ(name.size(), std::string("Classic_").size() + 16 + 3);
    EXPECT_EQ(name.rfind("Classic_", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 3), "u42");
    for (char c : name.substr(8, 16))
        EXPECT_TRUE(c >= '0' && c <= '9') << name;
}

// The lobby's own small buttons: the invitation goes to the share sheet with the picture
// resource written as a file, offers are not open yet, YouTube opens the stored address.
TEST_F(OnlineDialogTest, TheLobbySharesAnInvitationTellsOffersAreComingAndOpensYouTube) {
    std::string error;
    auto offscreen = engine::sdl::SdlRender::OpenOffscreen({540, 960}, &error);
    ASSERT_TRUE(offscreen) << error;
    engine_->SetRenderBackend(std::move(offscreen));
    SignIn(500, 0, 100, 10);
    // SignIn sets no referral code, so the stored profile is read back, extended and saved again
    // with its balances kept.
    auto profile = *Preferences::GetProfile();
    profile.ReferralCode = "ASHA42";
    Preferences::SetUserProfile(profile);
    records::ModelJson::ContactInfoModel contact;
    contact.web = "https://korvani.example/get";
    contact.youTube = "https://video.example/korvani";
    Preferences::SetContactInfo(contact);
    struct Shared {
        std::string path, subject, text;
    } shared;
    // Stands in for the share sheet and records its arguments. This handler and the next capture
    // locals by reference.
    match::ShareSheet = [&](const std::string& path, const std::string& subject,
                            const std::string& text) {
        shared = {path, subject, text};
    };
    std::string opened;
    ui::OpenUrlHandler = [&](const std::string& url) { opened = url; };
    Load("Lobby");
    LobbyController* lobby = LobbyController::Instance;

    // No frame runs between the clicks and their checks, so each button has to do its work within
    // Click.
    lobby->BtnShare->Click();
    EXPECT_EQ(std::filesystem::path(shared.path).filename(), "capture.png");
    EXPECT_EQ(shared.subject, "Let's play Korvani");
    EXPECT_EQ(shared.text,
              "I have gifted you exciting Bonus on Korvani\n"
              "Download the Korvani App from here:https://korvani.example/get\n"
              "Use my invite code-- ASHA42\n"
              "Play Big ..Win More..Have Fun");
    // Decoding the file shows that a complete picture was written, not merely that a path was
    // passed. The surface belongs to the test, which frees it.
    SDL_Surface* picture = IMG_Load(shared.path.c_str());
    ASSERT_NE(picture, nullptr) << shared.path;
    EXPECT_EQ(picture->w, LobbyController::kShareIconPixels);
    EXPECT_EQ(picture->h, LobbyController::kShareIconPixels);
    SDL_FreeSurface(picture);

    lobby->BtnOffers->Click();
    EXPECT_EQ(ToastText(), "Coming Soon!");
    lobby->BtnYouTube->Click();
    EXPECT_EQ(opened, "https://video.example/korvani");
    // Both handlers outlive the test body unless reset, while the locals they refer to do not.
    match::ShareSheet = nullptr;
    ui::OpenUrlHandler = nullptr;
}

}  // namespace
}  // namespace korvani::testing
