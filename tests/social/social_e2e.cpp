// The profile, friends, challenge and league screens driven from the lobby's buttons against the
// real backend (and the relay it is reached through), with the screenshots of the screens.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "api/picture.h"
#include "backend/login_dialogs.h"
#include "backend/startup_checks.h"
#include "engine/device.h"
#include "engine/draw_list.h"
#include "engine/sdl/screenshot.h"
#include "engine/sdl/sprite_library.h"
#include "engine/time.h"
#include "online/challenge_mode_dialog.h"
#include "online/private_table_panel.h"
#include "services_fixture.h"
#include "social/challenge_fee_dialog.h"
#include "social/connection_gate.h"
#include "social/freinddata_fields.h"
#include "social/friends_popup.h"
#include "social/league_dialog.h"
#include "social/profile_dialog.h"
#include "social/profile_gold.h"
#include "social/social_screens.h"
#include "text_box_check.h"
#include "ui/open_url.h"
#include "wallet/shop_dialog.h"
#include "wallet/web_view.h"

namespace korvani::testing {
namespace {

using online::LobbyController;
using social::FreinddataFields;
using social::PlayerProfileSetup_GamePlay;
using social::SocialScreens;
using json = nlohmann::json;

// Each test signs up a fresh player through the screens, works the lobby's dialogs by clicking
// their buttons, and then asks the backend directly, as `me` or as another player, whether the
// effect arrived. Clicks send requests whose replies come in later frames, so an expected change
// is waited for, while a change that must not happen is checked after a short pause.
class SocialScreensTest : public ServicesFixture {
  protected:
    // These hooks are static and outlive a test. The lambdas put there capture the test's locals
    // by reference, so they are removed before the base class takes the client down.
    void TearDown() override {
        ui::OpenUrlHandler = nullptr;
        social::PickImageHandler = nullptr;
        online::ChallengeModeDialogController::CodeDigits = nullptr;
        ServicesFixture::TearDown();
    }
    // A new player signs up on the login screen with the code the backend texted.
    void SignUp(const std::string& mobile) {
        SignUpThroughScreens("Asha", mobile);
        // An ASSERT that fails in a called function leaves just that function, so the failure is
        // looked for here before going on without a signed-in player.
        if (HasFatalFailure()) return;
        // Both objects are needed: the tests click the lobby's buttons and reach the dialogs
        // through SocialScreens right after this.
        ASSERT_TRUE(RunUntil([] { return LobbyController::Instance && SocialScreens::Instance; }));
        // Copies the identity of the client's own session, so direct calls made with `me` act as
        // the same player. The copy stays usable for a test after the client has dropped its
        // sign-in.
        me.user_id = Preferences::GetUserId();
        me.token = Preferences::GetSessionToken();
        me.device = Preferences::GetProfile()->deviceId.str();
        me.mobile = mobile;
    }
    // Dereferences the static instance, so it may be called only while the lobby is up, after
    // SignUp has succeeded.
    SocialScreens& Social() { return *SocialScreens::Instance; }
    PlayerProfileSetup_GamePlay& Profile() { return *Social().Profile; }
    // Gives up after ten seconds and returns false, which is why callers wrap it in ASSERT_TRUE or
    // EXPECT_TRUE.
    bool Wait(const std::function<bool()>& done) {
        return RunUntil(done, std::chrono::seconds(10));
    }
    // Runs frames for about `ms` of wall time.
    void Pause(int ms) {
        // The condition never holds, so the frames run until the time is up; the false result
        // means nothing here.
        RunUntil([] { return false; }, std::chrono::milliseconds(ms));
    }
    // Signs in with the same mobile number but another device id and returns the profile in the
    // first reply. This ends the session of the client under test, so calls made with `me.token`
    // have to come before it.
    json ProfileOnAnotherDevice() {
        json login = h.RpcRaw("createuserprofile", {{"registerType", "Login"},
                                                    {"userName", me.mobile},
                                                    {"password", "secret1"},
                                                    {"deviceId", "second-phone"}});
        return login["Replies"][0]["Data"];
    }
    // Besides writing the picture to `social-look` under the working directory, this checks the
    // scene as it stands: the sprites drawn must be known to the sprite library and the texts must
    // fit their boxes.
    void Shoot(const std::string& name) {
        const auto dir = std::filesystem::current_path() / "social-look";
        std::filesystem::create_directories(dir);
        engine::sdl::ScreenshotOptions options;
        options.frames = 4;
        auto error =
            engine::sdl::RenderSceneToPng(*engine_, "", (dir / (name + ".png")).string(), options);
        ASSERT_EQ(error, std::nullopt) << *error;
        // A misspelt sprite name would merely look wrong in the picture; going through the draw
        // list turns it into a failure that names the sprite.
        for (const auto& item : engine::BuildDrawList()) {
            if (item.kind == engine::DrawItem::Kind::kSprite) {
                EXPECT_TRUE(engine::sdl::IsKnownSprite(item.sprite)) << name << ": " << item.sprite;
            }
        }
        ExpectTextsInsideTheirBoxes(name);
    }
    // The client's stored profile as the backend has it now.
    void RefreshProfile(const std::function<bool()>& until) {
        // Needed after a test has changed something on the backend directly, since the client
        // learns of it only by asking. The reply comes later, so the caller passes the condition
        // that shows it has been stored.
        LobbyController::Instance->RequestPlayerProfileData();
        ASSERT_TRUE(Wait(until));
    }
    // Filled by SignUp; empty before that.
    api::test::SignedIn me;
};

TEST_F(SocialScreensTest, AProfileEditedOnTheScreensIsWhatAnotherDeviceSees) {
    SignUp("9400000201");
    LobbyController::Instance->BtnProfile->Click();
    ASSERT_TRUE(Profile().Root->ActiveInHierarchy());
    // The screen shows the backend's user id, which ties the client's stored profile to the
    // account used for direct calls.
    EXPECT_EQ(Profile().txtUserId->text, "Player ID:" + me.user_id);
    EXPECT_EQ(Profile().games_won->text, "0");

    // The built-in avatars, all sixteen.
    Profile().BtnEditProfile->Click();
    ASSERT_TRUE(Profile().AvtarImageDialog->GetGameObject()->ActiveInHierarchy());
    ASSERT_EQ(Profile().AvtarImageDialog->AvtarItem_.size(), 16u);
    Shoot("avatar_dialog");
    // Submitted without a new choice: nothing is sent, the dialog just closes.
    const std::string photo_before = Preferences::GetProfile()->photo.str();
    Profile().AvtarImageDialog->BtnSubmit->Click();
    EXPECT_FALSE(Profile().AvtarImageDialog->GetGameObject()->ActiveInHierarchy());
    // Gives a request sent by mistake the time to reach the backend before the stored photo is
    // compared.
    Pause(300);
    EXPECT_EQ(h.Rpc("getuserdata", {}, me)["Data"]["photo"], photo_before);
    // A built-in avatar chosen there is uploaded by its name and stored on the reply.
    Profile().BtnEditProfile->Click();
    // The list is counted from 0 and the picture names from 1, so item 4 is `avatar_5`.
    Profile().AvtarImageDialog->AvtarItem_[4].toggleAvtar->Click();
    Profile().AvtarImageDialog->BtnSubmit->Click();
    // The stored photo changes on the reply, so seeing the new name means the backend has accepted
    // it. The file name carries the ending; the sprite name below does not.
    ASSERT_TRUE(Wait([] { return Preferences::GetProfile()->photo.str() == "avatar_5.png"; }));
    EXPECT_EQ(Profile().PlayerProfilePicture->sprite, "avatar_5");

    // Name and avatar: 16 characters are refused on the screen, 15 are taken.
    Profile().BtnEditNameAndPicture->Click();
    social::EditProfileDialog* edit = Profile().editProfileDialog;
    ASSERT_TRUE(edit->GetGameObject()->ActiveInHierarchy());
    edit->UserNameEditProfile->SetText("Sixteen chars 16");
    edit->BtnSave->Click();
    // The toast is there right after the click with no frame in between, so the length check is
    // made on the client.
    EXPECT_EQ(ToastText(), social::EditProfileDialog::kNameTooLong);
    Pause(300);
    // The backend still has the name from the sign-up, which here ends in the last three digits of
    // the mobile number.
    EXPECT_EQ(h.Rpc("getuserdata", {}, me)["Data"]["UserName"], "Asha201");
    edit->UserNameEditProfile->SetText("Fifteen chars15");
    edit->Items[11].toggleAvtar->Click();  // avatar_12
    EXPECT_EQ(edit->SelectedProfilePicUrl, "avatar_12.png");
    // Shown as saved only when the backend answered.
    edit->BtnSave->Click();
    // No frame has run since the click, so the new name found here would mean it was stored before
    // the backend had answered.
    EXPECT_NE(Preferences::GetProfile()->userName.str(), "Fifteen chars15");
    ASSERT_TRUE(Wait([] { return Preferences::GetProfile()->userName.str() == "Fifteen chars15"; }))
        << ToastText();
    EXPECT_EQ(Preferences::GetProfile()->photo.str(), "avatar_12.png");
    EXPECT_EQ(Profile().username->text, "Fifteen chars15");
    EXPECT_EQ(Profile().PlayerProfilePicture->sprite, "avatar_12");
    // The picture in the lobby behind the dialog has to follow the same change.
    EXPECT_EQ(Social().LobbyPicture->sprite, "avatar_12");

    // Nickname.
    Profile().BtnEditName->Click();
    // The spaces around the nickname are there to be trimmed: the text shown and stored is "Ace".
    Profile().nameChangeDialog->InputNickName->SetText("  Ace  ");
    Profile().nameChangeDialog->BtnSubmit->Click();
    ASSERT_TRUE(Wait([&] { return Profile().nickname->text == "Ace"; }));

    // Country: the list comes from the backend; the choice is stored on the reply.
    Profile().BtnCountry->Click();
    social::CountryDialog* country = Profile().countryDialog;
    // The rows can be clicked only once the reply has brought the four countries.
    ASSERT_TRUE(Wait([&] { return country->Countries.size() == 4; }));
    country->Rows[2]->Click();  // Nepal
    EXPECT_EQ(country->SelectedCountryID, "2");
    // Confirming becomes possible through the choice of a row.
    ASSERT_TRUE(country->BtnConfirm->interactable);
    country->BtnConfirm->Click();
    ASSERT_TRUE(Wait([] { return Preferences::GetProfile()->countryName.str() == "Nepal"; }))
        << ToastText() << " / " << Preferences::GetProfile()->countryName.str();
    EXPECT_EQ(Profile().CountryName->text, "Nepal");

    // Payout: a UPI id.
    Profile().BtnUPIInfo->Click();
    Profile().payoutDialog->Field1->SetText("asha@okbank");
    Profile().payoutDialog->BtnSubmit->Click();
    ASSERT_TRUE(Wait([&] { return Profile().TxtUPIId->text == "asha@okbank"; }));

    // A friend's referral code: a wrong one is refused with the backend's message, the right
    // one is claimed once and the claim row goes.
    api::test::SignedIn ravi = h.NewPlayer("9400000297");
    const std::string code = h.Rpc("getuserdata", {}, ravi)["Data"]["ReferralCode"];
    ASSERT_TRUE(Profile().ClaimRow->ActiveInHierarchy());
    Profile().ReferCodeText->SetText("NOSUCHCODE");
    Profile().BtnClaim->Click();
    ASSERT_TRUE(Wait([&] { return ToastText() == "Invalid referral code"; })) << ToastText();
    // After a refusal the row has to stay, otherwise the right code could not be entered next.
    EXPECT_TRUE(Profile().ClaimRow->ActiveInHierarchy());
    Shoot("profile_dialog");
    Profile().ReferCodeText->SetText(code);
    Profile().BtnClaim->Click();
    ASSERT_TRUE(Wait([&] { return !Profile().ClaimRow->ActiveInHierarchy(); }));
    // The preference holds the word "true" as text, not a boolean.
    EXPECT_EQ(Preferences::GetString(PrefKeys::kIsRefered), "true");

    // Signed in again on another device (which ends this one's session), the player finds all
    // of it.
    json other = ProfileOnAnotherDevice();
    EXPECT_EQ(other["userName"], "Fifteen chars15");
    EXPECT_EQ(other["Nickname"], "Ace");
    EXPECT_EQ(other["photo"], "avatar_12.png");
    EXPECT_EQ(other["countryName"], "Nepal");
    EXPECT_EQ(other["UPIId"], "asha@okbank");
}

TEST_F(SocialScreensTest, APhonePictureArrivesAt560AndATextFileIsRefused) {
    SignUp("9400000202");
    LobbyController::Instance->BtnProfile->Click();
    // A folder of the test's own beside the fixture's directory, so the picked files do not mix
    // with the client's stored data.
    const auto dir = std::filesystem::path(dir_.string() + "-pictures");
    std::filesystem::create_directories(dir);
    api::Pixels pixels;
    pixels.width = 1000;
    pixels.height = 500;
    pixels.channels = 4;
    pixels.data.assign(1000 * 500 * 4, 200);
    {
        // Each stream is a temporary that closes at the end of its statement, so both files are
        // complete on disk before one is picked.
        std::ofstream(dir / "photo.png", std::ios::binary) << api::EncodePng(pixels);
        std::ofstream(dir / "notes.png", std::ios::binary) << "just some text, not a picture\n";
    }
    std::string picked;
    // Stands in for the system's file picker and answers at once. It holds `picked` by reference,
    // so changing that variable before a click decides which file the click delivers.
    social::PickImageHandler = [&](const std::string& title, auto done) {
        EXPECT_EQ(title, "Pick Image");
        done(picked);
    };
    social::ProfileGalleryDialogController* gallery = Profile().ProfileGalleryDialog;

    // A text file renamed to .png is refused with a message; the picture stays.
    Profile().BtnUploadImage->Click();
    picked = (dir / "notes.png").string();
    gallery->BtnGallery->Click();
    // Checked with no wait: the file is judged on the phone by its content, whatever its ending
    // says.
    EXPECT_EQ(gallery->TxtStatus->text, "This file is not a picture");
    // Taken after the refusal; the wait below ends when the name differs from this one, which
    // marks the upload's reply.
    const std::string before = Preferences::GetProfile()->photo.str();

    picked = (dir / "photo.png").string();
    gallery->BtnGallery->Click();
    ASSERT_TRUE(Wait([&] { return Preferences::GetProfile()->photo.str() != before; }));
    const std::string stored = Preferences::GetProfile()->photo.str();
    // The picture went in as a PNG but is uploaded as a JPEG, which shows in the stored name.
    EXPECT_TRUE(stored.ends_with(".jpg")) << stored;
    // Fetches the file back from the backend, so the size is measured on what was stored and not
    // on what the client meant to send.
    auto served = h.Get("/uploads/profile/" + stored, me.token);
    ASSERT_EQ(served.status, 200);
    api::PictureFormat format;
    api::Pixels back;
    std::string error;
    ASSERT_TRUE(api::DecodePicture(served.body, {}, format, back, error)) << error;
    // The longer side shrinks from 1000 to 560 and the shorter one by the same factor, 500 to 280.
    EXPECT_EQ(back.width, 560);
    EXPECT_EQ(back.height, 280);
    // The backend refuses a text posing as a picture too.
    auto refused = h.PostForm("/api/UploadProfilePic",
                              "Image=anVzdCBzb21lIHRleHQ%3D&AvtarName=&UserId=" + me.user_id,
                              "application/x-www-form-urlencoded", me.token);
    // 415 is HTTP's "Unsupported Media Type".
    EXPECT_EQ(refused.status, 415) << refused.body;
    // The text sent directly has not replaced the photo. This sign-in ends the session, so it
    // follows the calls that use the old token.
    EXPECT_EQ(ProfileOnAnotherDevice()["photo"], stored);
    std::filesystem::remove_all(dir);
}

TEST_F(SocialScreensTest, LoggingOutForgetsTheSignInAndShowsTheLoginScreen) {
    SignUp("9400000203");
    LobbyController::Instance->BtnProfile->Click();
    Profile().Btn_Fb_Logout->Click();
    ASSERT_TRUE(Profile().LogoutPopup->ActiveInHierarchy());
    // Answering no must only close the question; the second round then shows that the button still
    // works.
    Profile().BtnLogoutNo->Click();
    EXPECT_FALSE(Profile().LogoutPopup->ActiveInHierarchy());
    Profile().Btn_Fb_Logout->Click();
    Profile().BtnLogoutYes->Click();
    ASSERT_TRUE(ReachScene("Login"));
    EXPECT_FALSE(Preferences::GetLoginInfo());
    // The session is over on the backend too.
    ASSERT_TRUE(RunUntil([&] { return h.Rpc("getuserdata", {}, me)["Message"] == "Logout"; }));
}

TEST_F(SocialScreensTest, BuddiesChallengeAndTheFriendsProfile) {
    SignUp("9400000204");
    api::test::SignedIn ben = h.NewPlayer("9400000299");
    ASSERT_TRUE(h.Rpc("updatenickname", {{"Nickname", "Ben"}}, ben)["Status"]);
    // Each keeps the other as a buddy.
    ASSERT_TRUE(h.Rpc("addbuddy", {{"BuddyID", ben.user_id}}, me)["Status"]);
    ASSERT_TRUE(h.Rpc("addbuddy", {{"BuddyID", me.user_id}}, ben)["Status"]);
    // They played a private table for 50 and Ben won (settled by the referee's call).
    ASSERT_TRUE(h.Internal("match/stake", {{"MatchId", "pm1"},
                                           {"RoomName", "28001234"},
                                           {"BetId", "pr-50"},
                                           {"GameMode", "Classic"},
                                           {"MaxPlayer", 2},
                                           {"Players", {me.user_id, ben.user_id}}})["Ok"]);
    ASSERT_TRUE(h.Internal("match/settle",
                           {{"MatchId", "pm1"},
                            {"BetId", "pr-50"},
                            {"GameMode", "Classic"},
                            {"MaxPlayer", 2},
                            {"Ranks",
                             {{{"UserId", ben.user_id}, {"Rank", 1}, {"IsLeft", false}},
                              {{"UserId", me.user_id}, {"Rank", 2}, {"IsLeft", false}}}}})["Ok"]);

    LobbyController::Instance->BtnBuddy->Click();
    social::PopupFriendsActive* popup = Social().Friends;
    ASSERT_TRUE(Wait([&] { return popup->ImageFriendsActivePopup->ActiveInHierarchy(); }));
    // `Rows(false)` are the rows of the Facebook tab, `Rows(true)` those of the buddies tab. The
    // popup opens on the first, which has nobody to show.
    EXPECT_TRUE(popup->Rows(false).empty());
    EXPECT_EQ(popup->TxtEmpty->text, social::PopupFriendsActive::kNoFriends);
    Shoot("friends_popup_facebook");
    popup->Tabs.Buddy->Click();
    ASSERT_TRUE(Wait([&] { return popup->Rows(true).size() == 1; }));
    FreinddataFields* row = popup->Rows(true)[0];
    EXPECT_EQ(row->Text_UserName->text, "Ben");
    EXPECT_EQ(row->User_ID, ben.user_id);
    // The flag is static, so it is checked to be off before the click that must set it.
    EXPECT_FALSE(FreinddataFields::FbFreindChallengeActive);
    Shoot("friends_popup_buddies");

    // The challenge button marks Ben for the private table this player creates next.
    row->Btn_Challenge->Click();
    EXPECT_TRUE(FreinddataFields::FbFreindChallengeActive);
    EXPECT_EQ(FreinddataFields::IdOfFreindToWhomChallenged, ben.user_id);

    // Ben's profile: Ben's figures from the settled match, this player's own nickname line.
    row->Btn_PlayerProfile->Click();
    // The dialog is the one used for the player's own profile. Its `FriendId` says whose data it
    // shows, so this is the sign that Ben's reply has been put in.
    ASSERT_TRUE(Wait([&] { return Profile().FriendId == ben.user_id; }));
    EXPECT_EQ(Profile().username->text, "Ben");
    EXPECT_EQ(Profile().games_won->text, "1");
    EXPECT_EQ(Profile().twoplayer_win->text, "1");
    // A table of two at 50 pays 90: the fee's win amount of 45 for each of the two seats.
    EXPECT_EQ(Profile().total_earning->text, "90");
    EXPECT_EQ(Profile().private_table_win->text, "1");
    EXPECT_EQ(Profile().txtUserId->text, "Player ID:" + me.user_id);
    EXPECT_EQ(Profile().nickname->text, Preferences::GetProfile()->Nickname.str());
    // The nickname line is this player's own even here, but it cannot be edited from a friend's
    // profile.
    EXPECT_FALSE(Profile().BtnEditName->GetGameObject()->ActiveInHierarchy());
    ASSERT_TRUE(Profile().BuddyIcon->GetGameObject()->ActiveInHierarchy());
    Shoot("friend_profile");

    // Removing the buddy: the row goes 1 s after the reply.
    Profile().BuddyIcon->Click();
    // The popup closes on the backend's reply, which makes this the start of the one-second delay.
    ASSERT_TRUE(Wait([&] { return !Profile().Root->ActiveInHierarchy(); }));
    // Game time: the client runs on the engine's clock.
    const double replied = engine::Time::TimeSinceStart();
    // The row is about to be destroyed and the plain pointer would then dangle; the reference
    // turns null instead and can be asked safely.
    engine::Ref<FreinddataFields> gone(row);
    // The row must still exist at 0.9 s and be gone by 1.2 s, which leaves room for the length of
    // a frame on both sides of one second.
    ASSERT_TRUE(Wait([&] { return engine::Time::TimeSinceStart() - replied >= 0.9; }));
    EXPECT_TRUE(gone.Get()) << "the row went before its second";
    ASSERT_TRUE(Wait([&] { return !gone.Get(); }));
    EXPECT_LE(engine::Time::TimeSinceStart() - replied, 1.2);
    // The row's going is only the display; the backend's own list must be empty too.
    EXPECT_TRUE(h.Rpc("buddylist", {}, me)["Data"].empty());
}

TEST_F(SocialScreensTest, AChallengeFromABuddyShowsInTheLobbyWithItsTableCode) {
    SignUp("9400000205");
    api::test::SignedIn ben = h.NewPlayer("9400000298");
    ASSERT_TRUE(h.Rpc("updatenickname", {{"Nickname", "Ben"}}, ben)["Status"]);
    ASSERT_TRUE(h.Rpc("addbuddy", {{"BuddyID", ben.user_id}}, me)["Status"]);
    // In this request `FromUserId` names the player who is challenged, while the sender is known
    // from Ben's session. In the list of received challenges the same field names the challenger.
    json sent =
        h.Rpc("challangefriend",
              {{"TableCode", "21234567"}, {"BetAmt", "50"}, {"FromUserId", me.user_id}}, ben);
    ASSERT_TRUE(sent["Status"]) << sent.dump();
    // Asks for the challenges directly, so the test need not wait for the lobby to look by itself.
    Social().CheckChallenges();
    ASSERT_TRUE(Wait([&] { return Social().ChallengeCard->ActiveInHierarchy(); }));
    // The code is kept apart from the text shown, and it is this value that Join has to pass on.
    EXPECT_EQ(Social().ShownTableCode, "21234567");
    EXPECT_NE(Social().TxtChallenge->text.find("Ben challenges you!"), std::string::npos);
    EXPECT_NE(Social().TxtChallenge->text.find("21234567"), std::string::npos);
    Shoot("challenge_card");
    // Join goes to the private-table dialog's join by code, with that code.
    Social().BtnJoinChallenge->Click();
    EXPECT_FALSE(Social().ChallengeCard->ActiveInHierarchy());
    // The code is handed over through a static field of the dialog, which the join by code reads.
    EXPECT_EQ(online::ChallengeModeDialogController::RoomCode, "21234567");
    // Offered once: the next look does not bring it back.
    Social().CheckChallenges();
    // The look for challenges is answered later, so the card is given half a second to come back
    // before its absence counts.
    Pause(500);
    EXPECT_FALSE(Social().ChallengeCard->ActiveInHierarchy());
}

// The challenge goes out once the relay has made the table: when the first code drawn is a
// stranger's table, the friend is sent the code of the table the challenger really sits at.
TEST_F(SocialScreensTest, AChallengeCarriesTheCodeOfTheTableMadeNotOfATakenOne) {
    SignUp("9400000206");
    api::test::SignedIn ben = h.NewPlayer("9400000297");
    ASSERT_TRUE(h.Rpc("addbuddy", {{"BuddyID", me.user_id}}, ben)["Status"]);
    ASSERT_TRUE(h.Rpc("addbuddy", {{"BuddyID", ben.user_id}}, me)["Status"]);
    // A stranger's table holds the code drawn first.
    const auto stranger = h.NewPlayer("9400000296");
    // A second relay connection beside the client's own, signed in with the stranger's token,
    // because a room on the relay needs a member to exist.
    relayclient::ClientSettings settings;
    settings.port = relay->Port();
    settings.token = stranger.token;
    relayclient::RelayClient other;
    other.Connect(settings);
    // The list holds a plain pointer to this local object, so it is emptied again at the end of
    // the test, before the object goes.
    other_clients.push_back(&other);
    ASSERT_TRUE(RunUntil([&] { return other.IsConnectedAndReady(); }));
    relayclient::RoomOptions options;
    options.lobby = "private_table";
    options.max_members = 2;
    // The name has the form of a drawn code: a leading 2 and seven digits, here all 1.
    other.JoinOrCreateRoom("21111111", options);
    ASSERT_TRUE(RunUntil([&] { return other.InRoom(); }));
    int draws = 0;
    // Seven digits are drawn for a code. The first seven draws give 1, so the first code is the
    // taken 21111111; later draws give 2, so the next one is 22222222.
    online::ChallengeModeDialogController::CodeDigits = [&draws](std::uint32_t) {
        return draws++ < 7 ? 1u : 2u;
    };

    LobbyController::Instance->BtnBuddy->Click();
    social::PopupFriendsActive* popup = Social().Friends;
    ASSERT_TRUE(Wait([&] { return popup->ImageFriendsActivePopup->ActiveInHierarchy(); }));
    popup->Tabs.Buddy->Click();
    ASSERT_TRUE(Wait([&] { return popup->Rows(true).size() == 1; }));
    // This click marks the buddy and leads to the dialog for a private table; the challenge itself
    // waits until the table exists.
    popup->Rows(true)[0]->Btn_Challenge->Click();
    auto* dialog = LobbyController::Instance->ChallengeModeDialog;
    ASSERT_TRUE(Wait([&] { return dialog->BetItems.size() == 3; }));
    dialog->toggle2Player->SetIsOn(true);
    online::BetItem* fee = nullptr;
    // The fee is found by its amount and not by its place in the list, so the order of the items
    // does not matter.
    for (online::BetItem* item : dialog->BetItems)
        if (item->data.BetAmt == 50) fee = item;
    ASSERT_NE(fee, nullptr);
    fee->Toggle->SetIsOn(true);
    dialog->BtnStartGame->Click();
    ASSERT_TRUE(ReachScene("Game"));
    // The lambda refers to the local counter, so it is taken out once the table has its code.
    online::ChallengeModeDialogController::CodeDigits = nullptr;
    EXPECT_EQ(online::RelayManager::Instance->RoomName, "22222222");

    // The challenge goes out once the relay made the table; its call may still be on its way
    // when the game scene opens.
    json sent;
    // The result is not looked at: if nothing arrives, the size check below fails and prints what
    // was there.
    RunUntil([&] {
        sent = h.Rpc("getchallenges", {}, ben)["Data"];
        return !sent.empty();
    });
    Pause(200);  // a second challenge, if one were sent, would arrive within this
    sent = h.Rpc("getchallenges", {}, ben)["Data"];
    ASSERT_EQ(sent.size(), 1u) << sent.dump();
    EXPECT_EQ(sent[0]["TableCode"], "22222222");
    EXPECT_EQ(sent[0]["FromUserId"], me.user_id);
    EXPECT_FALSE(FreinddataFields::FbFreindChallengeActive) << "one table, one challenge";
    other_clients.clear();
}

TEST_F(SocialScreensTest, LeagueGroupsOpenThroughTheSystemAndTheStartButtonKeepsItsTime) {
    std::string error;
    // The groups are seeded before the sign-up: two for WhatsApp and one for Telegram, so each
    // button has to show a different part of the same list.
    ASSERT_TRUE(h.backend->Seed({{"content",
                                  {{"leagues",
                                    {{{"LeagueUrl", "https://chat.whatsapp.com/korvani-champions"},
                                      {"Name", "Korvani Champions"},
                                      {"Founder", "Korvani"},
                                      {"IsWhatsApp", true}},
                                     {{"LeagueUrl", "https://chat.whatsapp.com/weekend"},
                                      {"Name", "Weekend League"},
                                      {"Founder", "Ravi"},
                                      {"IsWhatsApp", true}},
                                     {{"LeagueUrl", "https://t.me/korvani_league"},
                                      {"Name", "Korvani Telegram League"},
                                      {"Founder", "Korvani"},
                                      {"IsWhatsApp", false}}}}}}},
                                error))
        << error;
    SignUp("9400000206");
    std::vector<std::string> opened;
    // Records the address instead of leaving the program for a browser or a chat client.
    ui::OpenUrlHandler = [&](const std::string& url) { opened.push_back(url); };

    LobbyController::Instance->BtnLeague->Click();
    social::LeagueDialogController* league = Social().League;
    // Two of the three seeded groups are WhatsApp ones; a third row would mean that the kind is
    // not filtered.
    ASSERT_TRUE(Wait([&] { return league->Items().size() == 2; }));
    EXPECT_EQ(league->TxtTitle->text, records::Constants::BRAND_NAME + " League");
    for (auto* item : league->Items()) {
        EXPECT_EQ(item->ImgBackground->sprite, social::LeagueItem::ImgWhatsAppBg);
        EXPECT_EQ(item->ImgIcon->sprite, social::LeagueItem::ImgWhatsAppIcon);
    }
    Shoot("league_dialog_whatsapp");
    league->Items()[1]->BtnLeague->Click();
    // The second row must open the second group's link, so a row that always used the first record
    // would be caught.
    ASSERT_EQ(opened, std::vector<std::string>{"https://chat.whatsapp.com/weekend"});
    league->BtnClose->Click();
    EXPECT_FALSE(league->Root->ActiveInHierarchy());

    LobbyController::Instance->BtnTelegram->Click();
    // The same dialog object is filled again. Its item count falls from two to one, which shows
    // that the earlier rows were removed.
    ASSERT_TRUE(Wait([&] { return league->Items().size() == 1; }));
    EXPECT_EQ(league->Items()[0]->ImgBackground->sprite, social::LeagueItem::ImgTelegramBg);
    EXPECT_EQ(league->Items()[0]->ImgIcon->sprite, social::LeagueItem::ImgTelegramIcon);
    Shoot("league_dialog_telegram");
    league->Items()[0]->BtnLeague->Click();
    EXPECT_EQ(opened.back(), "https://t.me/korvani_league");

    // The league players: the league time is 2 s after the server's now; this player plays in
    // it, so the start button comes with the league's table, and after the waiting minutes (0
    // here, plus 0.1 s) its picture goes off.
    // The server's clock, as "yyyy/MM/dd HH:mm:ss".
    auto server_time = [&](long long later_ms) {
        const std::time_t t = static_cast<std::time_t>((h.clock.NowMs() + later_ms) / 1000);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char text[32];
        std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &tm);
        return std::string(text);
    };
    // The record's `currentDate` lies far in the past on purpose: the countdown has to start near
    // two seconds, so the backend must put its own time there.
    ASSERT_TRUE(h.backend->Seed({{"content",
                                  {{"league_players",
                                    {{{"userId", me.user_id},
                                      {"userName", "Asha"},
                                      {"photo", "avatar_3.png"},
                                      {"countryName", "India"},
                                      {"countryFlag", "flag_in.png"},
                                      {"currentDate", "2000/01/01 00:00:00"},
                                      {"leagueDate", server_time(2000)},
                                      {"roomName", "41234567"},
                                      {"goldPrize", "500"},
                                      {"waitMinute", 0}}}}}}},
                                error))
        << error;
    league->BtnLeaguePlayers->Click();
    social::LeaguePlayersPanel* players = Social().LeaguePlayers;
    ASSERT_TRUE(Wait([&] { return players->Root->ActiveInHierarchy(); }));
    // `rfind` with position 0 tests for a prefix. The last digit is left open because some of the
    // two seconds may already have passed.
    EXPECT_EQ(players->Heading->text.rfind("League will start in 00:00:0", 0), 0u)
        << players->Heading->text;
    ASSERT_TRUE(
        Wait([&] { return players->Heading->text == social::LeaguePlayersPanel::kTimeComplete; }));
    social::StartLeagueGame* start = players->StartButton;
    ASSERT_TRUE(start->GetGameObject()->ActiveInHierarchy());
    // The button takes the table's code and the prize from this player's own league record.
    EXPECT_EQ(start->TableCode, "41234567");
    EXPECT_EQ(start->WinGoldAmt, "500");
    Shoot("league_players");
    // The wait is 0 minutes plus 0.1 s, so the picture goes off soon after the button has
    // appeared.
    ASSERT_TRUE(Wait([&] { return !start->Picture->Enabled(); }));
    EXPECT_FALSE(start->FirstChild->ActiveSelf());
    // The click is still taken after the picture has gone; it leaves the league's code in static
    // fields for the table to be made from.
    start->StartBtnLeague->Click();
    EXPECT_TRUE(social::StartLeagueGame::LeagueGame);
    EXPECT_EQ(social::StartLeagueGame::LeagueTableCode, "41234567");
    // The flag is static and would make the next test's private table a league table.
    social::StartLeagueGame::LeagueGame = false;
}

// A league table: the start-league button finds no table of the league's code, so this phone
// creates it under exactly that code, at the `Private` fee the backend's league record names
// (the lowest when it names none that exists). With two seated it waits for the league's
// minutes; then the master's phone starts it, and the referee closes the room.
TEST_F(SocialScreensTest, ALeagueTableIsMadeUnderItsCodeAtItsFeeAndStartsAfterTheWait) {
    std::string error;
    // Makes a league record that is due one second after the harness's clock, with a waiting time
    // of one minute. The fee is left out altogether when `bet_id` is empty, which is a different
    // case from naming one that does not exist.
    auto league_record = [&](const std::string& user, const std::string& bet_id) {
        const std::time_t t = static_cast<std::time_t>((h.clock.NowMs() + 1000) / 1000);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char text[32];
        std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &tm);
        json r = {{"userId", user},
                  {"userName", "Asha"},
                  {"photo", "avatar_3.png"},
                  {"countryName", "India"},
                  {"countryFlag", "flag_in.png"},
                  {"leagueDate", text},
                  {"roomName", "41234567"},
                  {"goldPrize", "90"},
                  {"waitMinute", 1}};
        if (!bet_id.empty()) r["BetId"] = bet_id;
        return r;
    };
    SignUp("9400000207");
    // Three cases in one list: a fee that exists, a fee that does not, and none at all. The last
    // is this player's, so the table further down is made at the fee the backend fills in.
    ASSERT_TRUE(
        h.backend->Seed({{"content",
                          {{"league_players",
                            {league_record("someone", "pr-100"), league_record("other", "pr-gone"),
                             league_record(me.user_id, "")}}}}},
                        error))
        << error;
    // The backend names each record's fee: a known `Private` one stays, else the lowest.
    const json listed = h.Rpc("leagueplayers", {}, me)["Data"];
    ASSERT_EQ(listed.size(), 3u) << listed.dump();
    EXPECT_EQ(listed[0]["BetId"], "pr-100");
    // "pr-gone" matches no `Private` fee, so the lowest one, "pr-50", takes its place.
    EXPECT_EQ(listed[1]["BetId"], "pr-50");
    EXPECT_EQ(listed[2]["BetId"], "pr-50");

    // With the record's one minute this makes a wait of 30 s. The value is static and is set back
    // to 60 at the end.
    social::StartLeagueGame::SecondsPerMinute = 30.0f;  // of the virtual clock
    LobbyController::Instance->BtnLeague->Click();
    social::LeagueDialogController* league = Social().League;
    ASSERT_TRUE(Wait([&] { return league->Root->ActiveInHierarchy(); }));
    league->BtnLeaguePlayers->Click();
    social::LeaguePlayersPanel* players = Social().LeaguePlayers;
    ASSERT_TRUE(
        Wait([&] { return players->Heading->text == social::LeaguePlayersPanel::kTimeComplete; }));
    social::StartLeagueGame* start = players->StartButton;
    EXPECT_EQ(start->BetId, "pr-50");
    start->StartBtnLeague->Click();
    ASSERT_TRUE(ReachScene("Game"));
    // The room has the league's code and not a drawn one, which is how the other league players
    // can find it.
    EXPECT_EQ(online::RelayManager::Instance->RoomName, "41234567");
    // Tells that this phone made the table; joining an existing one would leave the flag off.
    EXPECT_TRUE(online::ChallengeModeDialogController::RoomCodeCreated);
    EXPECT_EQ(online::ChallengeModeDialogController::betData.BetId.str(), "pr-50");
    // The amount behind "pr-50" has to be in place as well, since the table is played for it.
    EXPECT_EQ(records::Constants::UserBetAmount, 50);

    // The second league player arrives and sits: two of four may start, but only when the
    // league's minutes are over.
    const auto ben = h.NewPlayer("9400000298");
    relayclient::ClientSettings settings;
    settings.port = relay->Port();
    settings.token = ben.token;
    relayclient::RelayClient other;
    other.Connect(settings);
    other_clients.push_back(&other);
    ASSERT_TRUE(RunUntil([&] { return other.IsConnectedAndReady(); }));
    // Joins by name without the option to create, so it succeeds only if the first player's room
    // really exists under the league's code.
    other.JoinRoom("41234567");
    ASSERT_TRUE(RunUntil([&] { return other.InRoom(); }));
    // Being in the relay's room is not yet a seat: the newcomer also announces its user id, as a
    // client does when it enters the game.
    other.RaiseEvent(static_cast<std::uint8_t>(records::Constants::LudoEvent::SEND_GAME_INIT),
                     json{{"UserId", ben.user_id}}.dump());
    online::PrivateTableCreated* table = online::PrivateTableCreated::Instance;
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(Wait([&] { return table->TextWait->GetGameObject()->ActiveInHierarchy(); }));
    EXPECT_EQ(table->TextWait->text.rfind("League starts in 00:", 0), 0u) << table->TextWait->text;
    // An ordinary private table may be started by hand once two are seated; here the button stays
    // hidden until the wait has run out.
    EXPECT_FALSE(table->StartGame->GetGameObject()->ActiveSelf()) << "no early start in a league";
    // Half the wait gone with two seated: still open.
    ASSERT_TRUE(Wait([&] { return table->TextWait->text == "League starts in 00:15"; }))
        << table->TextWait->text;
    EXPECT_TRUE(other.RoomOpen()) << "a league table waits for its minutes";
    // Seen from the second player's connection: the room closing is the sign that the match was
    // started.
    ASSERT_TRUE(RunUntil([&] { return !other.RoomOpen(); })) << "the master's phone started it";
    EXPECT_FALSE(table->TextWait->GetGameObject()->ActiveSelf());
    // Both values are static and would otherwise shorten the wait and keep the league mode in
    // later tests.
    social::StartLeagueGame::SecondsPerMinute = 60.0f;
    social::StartLeagueGame::LeagueGame = false;
    other_clients.clear();
}

// The withdraw panel of the profile: the form's messages in their order, then a request the
// backend takes (the gold it names is stored and shown on the gold button), then one it refuses
// (its message is shown and the form stays).
TEST_F(SocialScreensTest, GoldIsWithdrawnFromTheProfilePanelAsTheBackendDecides) {
    SignUp("9400000208");
    std::string error;
    // The backend counts in hundredths, so 300 * 100 is what the client shows as 300.
    ASSERT_TRUE(h.backend->GrantGold(me.user_id, 300 * 100, api::Purse::Winnings, "won", error))
        << error;
    ASSERT_TRUE(h.Rpc("setupiid", {{"UPIId", "asha@okbank"}}, me)["Status"]);
    // The grant went straight to the backend; the form checks the amount against the client's
    // stored gold, so that has to be fetched first.
    RefreshProfile([] { return Preferences::GetProfile()->WinningBal == 300; });
    const double gold = Preferences::GetProfile()->currentGold;
    ASSERT_EQ(gold, 900);

    LobbyController::Instance->BtnProfile->Click();
    ASSERT_TRUE(Profile().BtnWithdraw->GetGameObject()->ActiveInHierarchy());
    Shoot("profile_gold_buttons");
    Profile().BtnWithdraw->Click();
    social::WithdrawGoldPanel* panel = Profile().withdrawPanel;
    ASSERT_TRUE(panel->Root->ActiveInHierarchy());
    EXPECT_EQ(panel->TextGoldCoin->text, "900");
    const struct {
        const char* amount;
        const char* email;
        int method;
        const char* message;
    } refusals[] = {
        {"", "", 0, social::kEnterGoldAmount},
        {"901", "", 0, social::kInvalidGoldAmount},
        {"150", "asha@", 0, social::kEnterValidEmail},
        {"150", "asha@mail.com", 0, social::kSelectPaymentMethod},
    };
    for (const auto& c : refusals) {
        panel->WithDrawGoldAmount->SetText(c.amount);
        panel->WithDrawMessage->SetText(c.email);
        panel->PaymentMethod->SetValue(c.method);
        panel->BtnSubmit->Click();
        // The toast is read without waiting, so these refusals come from the form itself.
        EXPECT_EQ(ToastText(), c.message) << c.amount << " / " << c.email;
    }
    Pause(300);
    // The backend's winnings are untouched, so none of the four attempts became a request.
    EXPECT_EQ(h.backend->BalancesOf(me.user_id)->winnings, 300 * 100) << "nothing was sent";
    // The amount of 150 and the e-mail are still in the form from the last refused row; the method
    // was all that was missing.
    panel->PaymentMethod->SetValue(2);  // UPI
    EXPECT_EQ(panel->PaymentMethod->CaptionText(), "UPI");
    Shoot("withdraw_panel");

    panel->BtnSubmit->Click();
    ASSERT_TRUE(Wait([&] { return !panel->Root->ActiveInHierarchy(); })) << ToastText();
    EXPECT_EQ(ToastText(), "Withdrawal request submitted");
    // The amount leaves the winnings when the request is taken, 300 - 150, and not when it is paid
    // out.
    EXPECT_EQ(h.backend->BalancesOf(me.user_id)->winnings, 150 * 100);
    // The gold is kept twice, as text in the preferences and as a number in the profile, and both
    // must follow the reply: 900 - 150 = 750.
    EXPECT_EQ(Preferences::GetString(PrefKeys::kCurrentGold), "750");
    EXPECT_EQ(Preferences::GetProfile()->currentGold, 750);
    EXPECT_NE(LobbyController::Instance->txtGold->text.find("Gold 750"), std::string::npos)
        << LobbyController::Instance->txtGold->text;
    const json pending = json::parse(h.backend->PendingWithdrawalsJson());
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0]["Amount"], "150");

    // A second one while the first waits: the backend says no, the screen says why and lets
    // the player try again later; the gold shown stays the backend's.
    Profile().BtnWithdraw->Click();
    // 100 is within the 750 gold and the 150 of winnings left, so the form lets it through and the
    // refusal can only be about the waiting request.
    panel->WithDrawGoldAmount->SetText("100");
    panel->WithDrawMessage->SetText("asha@mail.com");
    panel->PaymentMethod->SetValue(2);
    panel->BtnSubmit->Click();
    // The button goes off with the click and comes back with the reply, so a double click cannot
    // send two requests.
    EXPECT_FALSE(panel->BtnSubmit->interactable) << "one request at a time";
    ASSERT_TRUE(Wait([&] { return ToastText().find("still waiting") != std::string::npos; }))
        << ToastText();
    EXPECT_TRUE(panel->Root->ActiveInHierarchy());
    EXPECT_TRUE(panel->BtnSubmit->interactable);
    EXPECT_EQ(Preferences::GetString(PrefKeys::kCurrentGold), "750");
    EXPECT_EQ(h.backend->BalancesOf(me.user_id)->winnings, 150 * 100);
    panel->BtnClose->Click();
    EXPECT_FALSE(panel->Root->ActiveInHierarchy());
}

// The gold plans panel: one card per plan with its price rounded halves to even, and a plan's
// button opens the wallet's payment-route dialog for that plan's store key.
// Every backend step of the profile popup checks the connection first: with no network the
// player hears "No Internet Connection", when the speed check gets no answer "Internet speed is
// too Slow", and nothing reaches the backend; with a good connection the step goes out.
TEST_F(SocialScreensTest, ProfileStepsGoOutOnlyOverAGoodConnection) {
    SignUp("9400000211");
    // The toasts that came up since the last step began (the relay also speaks when the
    // network goes).
    std::set<const engine::GameObject*> old_toasts;
    // Removes nothing from the screen: it marks the present toasts as seen, so `toasts` reports
    // just those that come later.
    auto ClearToasts = [&] {
        for (auto& t : Dialogs().ToastObjectList)
            old_toasts.insert(t.Get());
    };
    auto toasts = [&] {
        std::string all;
        for (auto& t : Dialogs().ToastObjectList)
            if (engine::GameObject* o = t.Get(); o && !old_toasts.count(o))
                if (auto* c = o->GetComponent<ui::ToastController>())
                    all += c->TxtMessage->text + "|";
        // Each message ends in a bar, and the search below includes it, so a toast that merely
        // begins with the expected text does not match.
        return all;
    };
    auto toasted = [&](const std::string& m) {
        return Wait([&] { return toasts().find(m + "|") != std::string::npos; });
    };
    std::string error;
    ASSERT_TRUE(h.backend->GrantGold(me.user_id, 300 * 100, api::Purse::Winnings, "won", error))
        << error;
    ASSERT_TRUE(h.Rpc("setupiid", {{"UPIId", "asha@okbank"}}, me)["Status"]);
    RefreshProfile([] { return Preferences::GetProfile()->WinningBal == 300; });
    LobbyController::Instance->BtnProfile->Click();
    Profile().BtnWithdraw->Click();
    social::WithdrawGoldPanel* panel = Profile().withdrawPanel;
    // Fills in the whole form each time, valid in itself, so that the connection is the one thing
    // that can stop it.
    auto withdraw = [&] {
        panel->WithDrawGoldAmount->SetText("150");
        panel->WithDrawMessage->SetText("asha@mail.com");
        panel->PaymentMethod->SetValue(2);
        panel->BtnSubmit->Click();
    };
    // The code does not exist, but that does not matter as long as the step is stopped before the
    // backend sees it.
    auto claim = [&] {
        Profile().ReferCodeText->SetText("NOSUCHCODE");
        Profile().BtnClaim->Click();
    };
    const struct {
        const char* name;
        std::function<void()> step;
    } steps[] = {{"withdraw", withdraw}, {"claim", claim}};
    // First no network at all, then a network whose speed check goes to a local port where no
    // answer is expected.
    const struct {
        bool network;
        const char* speed_url;
        const std::string message;
    } bad[] = {{false, "", LobbyController::kNoInternet},
               {true, "http://127.0.0.1:1/", social::kSlowConnection}};
    for (const auto& c : bad) {
        engine::Application::SetInternetReachability(
            c.network ? engine::NetworkReachability::kReachableViaLocalArea
                      : engine::NetworkReachability::kNotReachable);
        InternetChecker::SpeedCheckUrl = c.speed_url;
        Pause(300);  // the relay's own word on the network first
        for (const auto& s : steps) {
            ClearToasts();
            s.step();
            EXPECT_TRUE(toasted(c.message)) << s.name << ": " << toasts();
        }
        EXPECT_TRUE(panel->BtnSubmit->interactable) << "the form is there for another try";
        ClearToasts();
        // Loading the plans is a backend step too: the same message comes up and the first card
        // stays hidden because no plans arrived.
        Profile().BtnGoldPlans->Click();
        EXPECT_TRUE(toasted(c.message)) << toasts();
        EXPECT_FALSE(Profile().goldPlansPanel->Items[0]->GetGameObject()->ActiveInHierarchy());
        Profile().goldPlansPanel->Close();
        // The withdraw panel is opened again for the next round, after the plans panel has been
        // used.
        Profile().BtnWithdraw->Click();
    }
    Pause(300);
    // Winnings and the list of waiting requests are both unchanged after two rounds of attempts.
    EXPECT_EQ(h.backend->BalancesOf(me.user_id)->winnings, 300 * 100) << "nothing was sent";
    EXPECT_EQ(json::parse(h.backend->PendingWithdrawalsJson()).size(), 0u);

    engine::Application::SetInternetReachability(
        engine::NetworkReachability::kReachableViaLocalArea);
    InternetChecker::SpeedCheckUrl.clear();
    // The same form as before now goes through, which shows that the connection was the reason for
    // the refusals.
    withdraw();
    ASSERT_TRUE(Wait([&] { return !panel->Root->ActiveInHierarchy(); })) << toasts();
    EXPECT_EQ(h.backend->BalancesOf(me.user_id)->winnings, 150 * 100);
}

TEST_F(SocialScreensTest, GoldPlansShowTheirRoundedPricesAndOpenThePaymentRoute) {
    std::string error;
    // Builds one plan record; the plans differ in id, name, price, coins and store key, and the
    // remaining fields are the same for each.
    auto plan = [](int id, const char* name, double price, int coins, const char* key) {
        return json{{"PurType", "gold"},  {"PlanId", id},  {"PlanName", name}, {"PlanFor", "all"},
                    {"PlanPrice", price}, {"Extra", 0},    {"Coins", coins},   {"StoreKey", key},
                    {"IsActive", true},   {"Status", true}};
    };
    ASSERT_TRUE(h.backend->Seed(
        {{"content",
          {{"plans",
            {plan(1, "Starter", 0.99, 100, "gold_100"), plan(2, "Even", 2.5, 300, "gold_300"),
             plan(3, "Big", 4.99, 600, "gold_600")}}}}},
        error))
        << error;
    SignUp("9400000209");
    LobbyController::Instance->BtnProfile->Click();
    Profile().BtnGoldPlans->Click();
    social::GoldPlansPanel* plans = Profile().goldPlansPanel;
    ASSERT_TRUE(plans->Root->ActiveInHierarchy());
    // The cards exist before the plans do and are switched on when filled, so the third one
    // showing means the reply is in. The fourth has no plan and stays off.
    ASSERT_TRUE(Wait([&] { return plans->Items[2]->GetGameObject()->ActiveInHierarchy(); }));
    EXPECT_FALSE(plans->Items[3]->GetGameObject()->ActiveInHierarchy());
    // 0.99 gives 1, 2.5 is a tie and goes to the even 2, and 4.99 gives 5.
    const char* prices[] = {"Buy\n1 USD", "Buy\n2 USD", "Buy\n5 USD"};
    const char* coins[] = {"100", "300", "600"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(plans->Items[i]->TxtPrice->text, prices[i]);
        EXPECT_EQ(plans->Items[i]->TxtCoins->text, coins[i]);
    }
    EXPECT_EQ(plans->TxtStatus->text, "");
    Shoot("gold_plans");

    plans->Items[2]->Button->Click();
    EXPECT_EQ(plans->ChosenStoreKey, "gold_600");
    wallet::PaymentOptionController* option = LobbyController::Instance->ShopDialog->PaymentOption;
    ASSERT_TRUE(option->Root->ActiveInHierarchy());
    // The payment dialog shows the rounded price as well; the exact one appears on the payment
    // page.
    EXPECT_EQ(option->TxtPack->text, "600 coins for 5");
    Shoot("gold_plan_payment_route");
    option->BtnClose->Click();
    EXPECT_FALSE(option->Root->ActiveInHierarchy());

    // The bank route opens the payment page of this plan, at the server's price of the plan;
    // the provider's confirmation credits the plan's coins once.
    std::vector<std::string> opened;
    // Catches the address of the payment page, which the test then requests itself in place of a
    // browser.
    wallet::SystemBrowserHandler = [&](const std::string& url) { opened.push_back(url); };
    plans->Items[2]->Button->Click();
    option->BtnBank->Click();
    ASSERT_EQ(opened.size(), 1u);
    // The ampersand closes the id, so "plan-30" would not pass for "plan-3".
    EXPECT_NE(opened[0].find("item=plan-3&"), std::string::npos) << opened[0];
    // The page's address is cut down to its path, because the test's HTTP helper is given paths.
    const api::test::HttpResult checkout = h.Get(opened[0].substr(opened[0].find("/pay/")));
    ASSERT_EQ(checkout.status, 200) << checkout.body;
    // Reads the value of a hidden form field out of the page's HTML by its name, and returns an
    // empty text when the field is not there.
    auto field = [&](const std::string& name) {
        const std::string marker = "name=\"" + name + "\" value=\"";
        const auto at = checkout.body.find(marker);
        if (at == std::string::npos) return std::string();
        const auto from = at + marker.size();
        return checkout.body.substr(from, checkout.body.find('"', from) - from);
    };
    // The plan is charged at 4.99 as stored on the server and not at the 5 written on the card.
    EXPECT_EQ(field("amount"), "4.99");
    const double deposit = Preferences::GetProfile()->DepositBal;
    // The confirmation repeats the payment id, amount and signature from the page, as the provider
    // would send them back.
    const std::string form = "payment_id=" + field("payment_id") +
                             "&outcome=completed&amount=" + field("amount") +
                             "&signature=" + field("signature");
    ASSERT_EQ(h.PostForm("/pay/callback", form, "application/x-www-form-urlencoded").status, 200);
    // Providers may repeat a confirmation. The second must be answered with 200 too, but add
    // nothing: the deposit below grows by 600, not by 1200.
    ASSERT_EQ(h.PostForm("/pay/callback", form, "application/x-www-form-urlencoded").status, 200);
    LobbyController::Instance->RequestPlayerProfileData();
    EXPECT_TRUE(Wait([&] { return Preferences::GetProfile()->DepositBal == deposit + 600; }))
        << Preferences::GetProfile()->DepositBal;

    // A UPI link carries rupees, the plan is priced in dollars: no link, and the route says so.
    plans->Items[0]->Button->Click();
    option->BtnUPI->Click();
    EXPECT_TRUE(Wait([&] { return ToastText() == "Invalid ->Intent Url Is Null"; })) << ToastText();
    // Still the one page from the bank route, so the refused UPI link was not handed to the
    // browser.
    EXPECT_EQ(opened.size(), 1u);
    // Not among the hooks TearDown clears, so it is removed here, before `opened` goes out of
    // scope.
    wallet::SystemBrowserHandler = nullptr;
    EXPECT_TRUE(h.LedgerBalanced());
}

// The challenge players dialog: choosing a player opens the fee dialog with the `Private`
// fees cheapest first; send makes a two-seat private table at the fee chosen and that player
// finds the challenge with the table's code.
TEST_F(SocialScreensTest, AChallengedPlayerGetsTheTableOfTheFeeChosenInTheFeeDialog) {
    SignUp("9400000210");
    api::test::SignedIn ben = h.NewPlayer("9400000295");
    ASSERT_TRUE(h.Rpc("updatenickname", {{"Nickname", "Ben"}}, ben)["Status"]);
    // Ben keeps this player as a buddy: the backend offers Ben for a challenge.
    ASSERT_TRUE(h.Rpc("addbuddy", {{"BuddyID", me.user_id}}, ben)["Status"]);

    LobbyController::Instance->BtnChallenge->Click();
    social::ChallengeGameDialog* players = Social().ChallengePlayers;
    // The rows are made beforehand and switched on when filled, so a row counts only while it is
    // active and carries Ben's id.
    ASSERT_TRUE(Wait([&] {
        for (const auto& r : players->Rows)
            if (r.object->ActiveInHierarchy() && r.data.UserId.str() == ben.user_id) return true;
        return false;
    }));
    for (const auto& r : players->Rows)
        if (r.object->ActiveInHierarchy() && r.data.UserId.str() == ben.user_id)
            r.BtnSendRequest->Click();
    social::FeeDialogController* fee = players->feeDialog;
    ASSERT_TRUE(fee->Root->ActiveInHierarchy());
    EXPECT_FALSE(players->Root->ActiveInHierarchy());
    EXPECT_EQ(fee->TxtName->text, "Ben");
    // The fees are loaded when the dialog opens; the texts and buttons below mean something only
    // after that.
    ASSERT_TRUE(Wait([&] { return fee->BetList.size() == 3; }));
    EXPECT_EQ(fee->TxtBetAmount->text, "Entry     :    50Coins");
    EXPECT_EQ(fee->TxtWinAmount->text, "Win       :    90Coins");
    // The list starts at its cheapest fee, so there is nothing below it and minus is off.
    EXPECT_FALSE(fee->BtnMinus->interactable);
    EXPECT_TRUE(fee->BtnPlus->interactable);
    EXPECT_TRUE(fee->BtnSendRequest->interactable);
    // Two steps go from 50 over 100 to 500, the end of the list, where plus goes off in its turn.
    fee->BtnPlus->Click();
    fee->BtnPlus->Click();
    EXPECT_FALSE(fee->BtnPlus->interactable);
    EXPECT_EQ(fee->TxtBetAmount->text, "Entry     :    500Coins");
    // Back to the middle fee: 100 to enter and 180 to win, twice the 90 that one seat brings.
    fee->BtnMinus->Click();
    EXPECT_EQ(fee->TxtBetAmount->text, "Entry     :    100Coins");
    EXPECT_EQ(fee->TxtWinAmount->text, "Win       :    180Coins");
    EXPECT_EQ(records::Constants::UserBetAmount, 100);
    Shoot("challenge_fee_dialog");

    fee->BtnSendRequest->Click();
    ASSERT_TRUE(ReachScene("Game"));
    const std::string code = online::RelayManager::Instance->RoomName;
    // A drawn code has eight characters and begins with 2.
    EXPECT_EQ(code.size(), 8u);
    EXPECT_EQ(code[0], '2');
    EXPECT_EQ(online::ChallengeModeDialogController::betData.BetId.str(), "pr-100");
    EXPECT_EQ(records::Constants::UserBetAmount, 100);
    // The challenge is sent once the table is made, so it may reach Ben after the game scene has
    // opened.
    ASSERT_TRUE(RunUntil([&] { return !h.Rpc("getchallenges", {}, ben)["Data"].empty(); }));
    const json sent = h.Rpc("getchallenges", {}, ben)["Data"];
    ASSERT_EQ(sent.size(), 1u) << sent.dump();
    EXPECT_EQ(sent[0]["TableCode"], code);
    EXPECT_EQ(sent[0]["FromUserId"], me.user_id);
    EXPECT_FALSE(FreinddataFields::FbFreindChallengeActive) << "one table, one challenge";
}

// A fee the player cannot pay: the lobby's message says so, no table is made and nobody is
// challenged.
TEST_F(SocialScreensTest, AChallengeFeeAboveThePlayableBalanceMakesNoTable) {
    std::string error;
    // The dear fee is listed first and an `Online` one stands between, so both the sorting and the
    // filter have something to do.
    ASSERT_TRUE(h.backend->Seed(
        {{"content",
          {{"betlist",
            {{{"Type", "Private"}, {"BetAmt", 5000}, {"WinAmt", 4500}, {"BetId", "pr-5000"}},
             {{"Type", "Online"}, {"BetAmt", 10}, {"WinAmt", 9}, {"BetId", "on-10"}},
             {{"Type", "Private"}, {"BetAmt", 50}, {"WinAmt", 45}, {"BetId", "pr-50"}}}}}}},
        error))
        << error;
    SignUp("9400000212");
    api::test::SignedIn ben = h.NewPlayer("9400000294");
    ASSERT_TRUE(h.Rpc("addbuddy", {{"BuddyID", me.user_id}}, ben)["Status"]);
    LobbyController::Instance->BtnChallenge->Click();
    social::ChallengeGameDialog* players = Social().ChallengePlayers;
    ASSERT_TRUE(Wait([&] { return players->Rows[0].object->ActiveInHierarchy(); }));
    ASSERT_EQ(players->Rows[0].data.UserId.str(), ben.user_id);
    players->Rows[0].BtnSendRequest->Click();
    social::FeeDialogController* fee = players->feeDialog;
    // Only the `Private` fees, cheapest first.
    ASSERT_TRUE(Wait([&] { return fee->BetList.size() == 2; }));
    EXPECT_EQ(fee->BetList[0].BetId.str(), "pr-50");
    // One step up from 50 is 5000, more than this player can pay.
    fee->BtnPlus->Click();
    EXPECT_EQ(fee->TxtBetAmount->text, "Entry     :    5000Coins");
    fee->BtnSendRequest->Click();
    auto* lobby = LobbyController::Instance;
    // The message is up right after the click, so the balance is checked before a table is asked
    // for.
    ASSERT_TRUE(lobby->ResponsePopup->ActiveInHierarchy());
    EXPECT_EQ(lobby->TextMessage->text,
              std::string(records::Constants::MESSAGE_INSUFFICIENT_BALANCE));
    EXPECT_TRUE(fee->Root->ActiveInHierarchy()) << "another fee may be chosen";
    // The mark for the next private table must not stay behind, or a later table of this player
    // would challenge Ben.
    EXPECT_FALSE(FreinddataFields::FbFreindChallengeActive);
    // Leaves time for a table or a challenge made by mistake to show up before the scene and Ben's
    // list are looked at.
    Pause(500);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "Lobby");
    EXPECT_TRUE(h.Rpc("getchallenges", {}, ben)["Data"].empty());
}

// More buddies than the popup shows at once: every one gets a row (the backend lists up to
// 200) and the list scrolls down to the last.
TEST_F(SocialScreensTest, AFriendsListLongerThanThePopupScrollsToItsLastRow) {
    SignUp("9400000211");
    constexpr int kBuddies = 45;
    for (int i = 0; i < kBuddies; ++i) {
        // The suffix runs from 10 to 54 and so always has two digits, which keeps the numbers at
        // ten digits and distinct.
        api::test::SignedIn b = h.NewPlayer("94100003" + std::to_string(10 + i));
        ASSERT_TRUE(h.Rpc("addbuddy", {{"BuddyID", b.user_id}}, me)["Status"]);
    }
    LobbyController::Instance->BtnBuddy->Click();
    social::PopupFriendsActive* popup = Social().Friends;
    ASSERT_TRUE(Wait([&] { return popup->ImageFriendsActivePopup->ActiveInHierarchy(); }));
    popup->Tabs.Buddy->Click();
    // Waits for most of the rows and then a little longer, so the exact count afterwards would
    // also notice rows added twice.
    ASSERT_TRUE(Wait([&] { return popup->Rows(true).size() >= 40; }));
    Pause(300);
    ASSERT_EQ(popup->Rows(true).size(), static_cast<std::size_t>(kBuddies));
    auto* list = popup->BuddyList->GetComponent<engine::ScrollList>();
    ASSERT_NE(list, nullptr);
    const engine::Rect box = engine::CanvasRectOf(popup->BuddyList);
    FreinddataFields* last = popup->Rows(true).back();
    // A row counts as inside when its whole height lies in the box; one unit of slack on each side
    // absorbs rounding.
    const auto inside = [&](FreinddataFields* row) {
        const engine::Rect r = engine::CanvasRectOf(row->GetGameObject());
        return r.y >= box.y - 1 && r.y + r.h <= box.y + box.h + 1;
    };
    EXPECT_FALSE(inside(last)) << "the last row starts below the view";
    EXPECT_GT(list->MaxScroll(), 0);
    // Each drag covers 0.6 of the box's height. The limit of 40 ends the loop if the list does not
    // move, and the check after it then fails.
    for (int drags = 0; drags < 40 && list->ScrollOffset() < list->MaxScroll(); ++drags)
        Drag({box.x + box.w / 2, box.y + box.h * 0.2f}, {box.x + box.w / 2, box.y + box.h * 0.8f});
    EXPECT_EQ(list->ScrollOffset(), list->MaxScroll());
    EXPECT_TRUE(inside(last)) << "the last row shows once scrolled to the end";
    // The first row has left the view, so the list has really moved and not just grown to show
    // everything.
    EXPECT_FALSE(inside(popup->Rows(true).front()));
    Shoot("friends_popup_scrolled");
    // Its buttons work where it was scrolled to.
    last->Btn_Challenge->Click();
    // The click must reach the row now shown there, so the marked player has to be the last row's
    // and not the one that stood there before scrolling.
    EXPECT_EQ(FreinddataFields::IdOfFreindToWhomChallenged, last->User_ID);
}

// The challenge players dialog lists every player the backend offers (up to 20), scrolling to
// the last of them.
TEST_F(SocialScreensTest, TheChallengePlayersListShowsEveryOfferedPlayerAndScrolls) {
    SignUp("9400000212");
    const int offered = social::ChallengeGameDialog::kRowsMax;
    for (int i = 0; i < offered; ++i) {
        api::test::SignedIn p = h.NewPlayer("94100004" + std::to_string(10 + i));
        // The backend offers those who keep this player as a buddy, so the entries are made from
        // their side.
        ASSERT_TRUE(h.Rpc("addbuddy", {{"BuddyID", me.user_id}}, p)["Status"]);
    }
    LobbyController::Instance->BtnChallenge->Click();
    social::ChallengeGameDialog* players = Social().ChallengePlayers;
    // Collects the active rows by address; an unfilled row stays inactive and is left out.
    const auto shown = [&] {
        std::vector<const social::ChallengeGameDialog::ChallengePlayerItem*> rows;
        for (const auto& r : players->Rows)
            if (r.object->ActiveInHierarchy()) rows.push_back(&r);
        return rows;
    };
    ASSERT_TRUE(Wait([&] { return shown().size() == static_cast<std::size_t>(offered); }))
        << shown().size();
    // The scrolling box is two levels above a row: the row's parent is the moving content, and the
    // box is around that.
    engine::GameObject* view = players->Rows.front().object->Parent()->Parent();
    auto* list = view->GetComponent<engine::ScrollList>();
    ASSERT_NE(list, nullptr);
    const engine::Rect box = engine::CanvasRectOf(view);
    const auto inside = [&](const social::ChallengeGameDialog::ChallengePlayerItem* row) {
        const engine::Rect r = engine::CanvasRectOf(row->object);
        return r.y >= box.y - 1 && r.y + r.h <= box.y + box.h + 1;
    };
    EXPECT_FALSE(inside(shown().back())) << "the last row starts below the view";
    // The list moves by drags on the box itself, as a finger would do it, and not by setting the
    // offset.
    for (int drags = 0; drags < 40 && list->ScrollOffset() < list->MaxScroll(); ++drags)
        Drag({box.x + box.w / 2, box.y + box.h * 0.2f}, {box.x + box.w / 2, box.y + box.h * 0.8f});
    EXPECT_GT(list->MaxScroll(), 0);
    EXPECT_EQ(list->ScrollOffset(), list->MaxScroll());
    EXPECT_TRUE(inside(shown().back())) << "the last row shows once scrolled to the end";
    Shoot("challenge_players_scrolled");
}

// 245 s is 4 minutes and 5 seconds. A started second counts in full, so 0.2 shows as 00:01, and a
// time already past shows as zero instead of a negative one.
TEST(LeagueWait, FormatsMinutesSeconds) {
    EXPECT_EQ(online::PrivateTableCreated::WaitText(245), "League starts in 04:05");
    EXPECT_EQ(online::PrivateTableCreated::WaitText(0.2), "League starts in 00:01");
    EXPECT_EQ(online::PrivateTableCreated::WaitText(-3), "League starts in 00:00");
}

// 7509 = 2 * 3600 + 5 * 60 + 9. Fractions go up and negative times stop at zero, so the text reads
// 00:00:00 only when the time has come.
TEST(LeagueCountdown, FormatsHoursMinutesSeconds) {
    EXPECT_EQ(social::LeaguePlayersPanel::Countdown(7509), "League will start in 02:05:09");
    EXPECT_EQ(social::LeaguePlayersPanel::Countdown(0.2), "League will start in 00:00:01");
    EXPECT_EQ(social::LeaguePlayersPanel::Countdown(-3), "League will start in 00:00:00");
}

}  // namespace
}  // namespace korvani::testing
