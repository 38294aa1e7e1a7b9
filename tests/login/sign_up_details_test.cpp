// A new player's way from the sign-up form to the lobby: the details dialog that follows comes
// filled with the name and number just typed, a filled-in name is replaced by what the player
// types (not added to), and the agreement shows a tick. Pictures of the sign-up form and the
// details dialog go to sign-up-look/ in the test's build folder.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "backend/login_dialogs.h"
#include "engine/sdl/sdl_render.h"
#include "login_fixture.h"
#include "online/lobby_controller.h"
#include "online/mode_dialogs.h"

namespace korvani::testing {
namespace {

class SignUpDetailsTest : public LoginFixture {
  protected:
    void SetUp() override {
        LoginFixture::SetUp();
        Load("Login");
        login_ = Login::Instance;
        ASSERT_NE(login_, nullptr);
    }
    // Draws the screen as it is now, offscreen, and keeps the picture.
    void Shoot(const std::string& name, engine::ScreenSize size = {540, 960}) {
        const auto dir = std::filesystem::current_path() / "sign-up-look";
        std::filesystem::create_directories(dir);
        std::string error;
        auto render = engine::sdl::SdlRender::OpenOffscreen(size, &error);
        ASSERT_TRUE(render) << error;
        engine_->SetRenderBackend(std::move(render));
        engine_->RunFrames(2);
        const std::string path = (dir / (name + ".png")).string();
        EXPECT_EQ(engine_->Render().CaptureScreenPng(path), std::nullopt) << path;
    }
    // Signs up as a player would: the form, the texted code, then the new account's profile
    // (which, for a new account, may not carry the number yet).
    LoginDetailController* SignUp(const std::string& name, const std::string& mobile) {
        login_->setLoginOption(true);
        Type(login_->InputRUsername, name);
        Type(login_->InputRPassword, "abcd");
        Type(login_->InputRConfirmPassword, "abcd");
        Type(login_->InputREmail, "asha@example.com");
        Type(login_->InputRMobileNo, mobile);
        Shoot("sign-up-540x960");
        Shoot("sign-up-720x1280", {720, 1280});
        login_->OnClickMain();
        channel_.Reply("signupotp", true, "OTP sent",
                       records::Any{{"OTP", ""}, {"UserId", "u7"}, {"MobileNo", mobile}});
        Type(login_->OtpVerificationDialog->InputOtp, "123456");
        login_->OtpVerificationDialog->ClickSubmit();
        channel_.Reply("otpvarification", true, "Mobile number verified", records::Any::object());
        records::Any profile = ProfileData("u7", 0, true, "");
        profile["Nickname"] = "";
        profile["userName"] = "";
        channel_.Reply("createuserprofile", true, "Welcome", profile);
        engine_->RunFrames(3);
        if (Scene() != "Lobby" || !online::LobbyController::Instance) return nullptr;
        return online::LobbyController::Instance->loginDetailDialog;
    }
    Login* login_ = nullptr;
};

TEST_F(SignUpDetailsTest, TheDetailsDialogComesFilledFromTheSignUp) {
    LoginDetailController* details = SignUp("Asha", "9876543210");
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(Shown(details));
    EXPECT_EQ(details->InputUsername->GetText(), "Asha");
    EXPECT_EQ(details->InputMobileNumber->GetText(), "9876543210");
    ASSERT_TRUE(details->toggleAgree->IsOn());
    // The agreement's tick shows while it is accepted, and goes when it is not.
    engine::GameObject* box = details->toggleAgree->GetGameObject()->FindChild("TickBox");
    ASSERT_NE(box, nullptr);
    engine::GameObject* tick = box->FindChild("Tick");
    ASSERT_NE(tick, nullptr);
    engine_->RunFrame();
    EXPECT_TRUE(tick->ActiveInHierarchy());
    Shoot("details-540x960");
    Shoot("details-720x1280", {720, 1280});
    details->toggleAgree->SetIsOn(false);
    engine_->RunFrame();
    EXPECT_FALSE(tick->ActiveInHierarchy());
    details->toggleAgree->SetIsOn(true);

    // Typing replaces a filled-in field; from then on it adds as usual.
    details->InputUsername->Focus();
    details->InputUsername->TypeText("Ravi");
    details->InputUsername->TypeText("k");
    EXPECT_EQ(details->InputUsername->GetText(), "Ravik");
    details->InputMobileNumber->Focus();
    details->InputMobileNumber->Backspace();
    EXPECT_EQ(details->InputMobileNumber->GetText(), "");
    details->ClickSubmit();
    const auto sent = channel_.Sent("profilecomplete");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["userName"], "Ravik");
}

TEST_F(SignUpDetailsTest, TypingIntoADefaultPlayerNameReplacesIt) {
    ASSERT_NE(SignUp("Asha", "9876543210"), nullptr);
    online::LobbyController::Instance->loginDetailDialog->GetGameObject()->SetActive(false);
    online::LobbyController::Instance->BtnPlayOffline->Click();
    online::OfflineModeDialogController* offline =
        online::LobbyController::Instance->OfflineModeDialog;
    ASSERT_TRUE(Shown(offline));
    engine::InputField* first = offline->InputPlayerNames[0];
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetText(), "Player 1");
    first->Focus();
    first->TypeText("Ravi");
    EXPECT_EQ(first->GetText(), "Ravi");
}

}  // namespace
}  // namespace korvani::testing
