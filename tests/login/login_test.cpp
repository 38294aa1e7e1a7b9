/*
 * Drives the login screen by filling its fields and calling its click handlers, then checks the
 * recorded requests, the toasts, the active scene and the stored login record. Apart from the
 * email check, which needs no engine, the tests share a fixture that has the Login scene loaded.
 * The usual path is fields, click, request, reply, frames, scene. A reply is handled inside the
 * Reply call, so dialogs can be checked at once, while a move to the lobby is checked after a few
 * frames.
 */
#include <gtest/gtest.h>

#include "backend/login_dialogs.h"
#include "backend/social_login.h"
#include "login_fixture.h"
#include "ui/view_builder.h"

namespace korvani::testing {
namespace {

using namespace login_text;

TEST(LoginFormTest, EmailAddressesAreCheckedWhole) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Each refused address breaks one rule: no dot in the domain, a second @, a dot that leads or
    // is doubled, a hyphen at the edge of a domain label, a space, nothing at all, or an
    // underscore in the domain. The underscore is fine before the @, as the third address shows.
    const Case cases[] = {
        {"asha@example.com", true},
        {"A.Sha+1@Mail.Example.IN", true},
        {"a!#$%&'*+/=?^_`{|}~-@x.io", true},
        {"asha@example", false},
        {"asha@@example.com", false},
        {".asha@example.com", false},
        {"as..ha@example.com", false},
        {"asha@-example.com", false},
        {"asha@example-.com", false},
        {"asha example@x.com", false},
        {"", false},
        {"asha@ex_ample.com", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidEmailAddress(c.text), c.valid) << c.text;
}

// The fixture with the Login scene already up. The pointer it keeps belongs to that first load and
// is not refreshed, so tests that load Login again check the channel instead of going through it.
class LoginScreenTest : public LoginFixture {
  protected:
    void BeforeStart() override {}
    // The base set-up comes first because it makes the engine and runs the first scene, which
    // creates the dialog manager and the web-call controller.
    void SetUp() override {
        LoginFixture::SetUp();
        Load("Login");
        login_ = Login::Instance;
        ASSERT_NE(login_, nullptr);
    }
    void FillSignUp(const std::string& name, const std::string& password,
                    const std::string& confirm, const std::string& email,
                    const std::string& mobile) {
        // Switches the screen to the sign-up form, so that the next OnClickMain takes the sign-up
        // route. The referral code and the agreement are left as they were.
        login_->setLoginOption(true);
        Type(login_->InputRUsername, name);
        Type(login_->InputRPassword, password);
        Type(login_->InputRConfirmPassword, confirm);
        Type(login_->InputREmail, email);
        Type(login_->InputRMobileNo, mobile);
    }
    Login* login_ = nullptr;
};

TEST_F(LoginScreenTest, SignUpValidationToastsComeInTheFormsOrderAndNothingIsSent) {
    struct Case {
        const char* name;
        const char* password;
        const char* confirm;
        const char* email;
        const char* mobile;
        std::string toast;
    };
    // A row reaches a later check only by passing the earlier ones, so the bad email in the middle
    // rows stays unnamed until the passwords are right. Lengths count after trimming: " abc  " has
    // six characters but only three that count, one fewer than "Asha", which passes. A
    // confirmation of "ab" is reported as short and not as a mismatch, so its length is checked
    // before the two are compared. The last number has nine digits.
    const Case cases[] = {
        // Every field wrong: the user name is named first.
        {"abc", "ab", "cd", "bad", "123", kShortUserName},
        {" abc  ", "abcd", "abcd", "a@b.co", "9876543210", kShortUserName},
        {"Asha", "abc", "abcd", "bad", "123", kShortPassword},
        {"Asha", "abcd", "ab", "bad", "123", kShortPassword},
        {"Asha", "abcd", "abce", "bad", "123", kPasswordMismatch},
        // Spaces around the password do not make the confirmation differ.
        {"Asha", " abcd ", "abcd", "bad", "123", kInvalidEmail},
        {"Asha", "abcd", "abcd", "asha@example.com", "987654321", kInvalidMobile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.password + "/" + c.email + "/" + c.mobile);
        FillSignUp(c.name, c.password, c.confirm, c.email, c.mobile);
        login_->OnClickMain();
        EXPECT_EQ(ToastText(), c.toast);
    }
    // Checked once for all rows: every refusal happened before a request was made.
    EXPECT_TRUE(channel_.sent.empty());
}

TEST_F(LoginScreenTest, TheAgreementMustBeAcceptedOnEveryRoute) {
    // The form is then filled with valid values, so the missing agreement is the only thing left
    // that can stop the sign-up.
    login_->ToggleAggriment->SetIsOn(false);
    FillSignUp("Asha", "abcd", "abcd", "asha@example.com", "9876543210");
    // One loop over pointers to the click handlers runs the same check on the form and on both
    // social routes.
    for (auto press : {&Login::OnClickMain, &Login::OnClickFacebook, &Login::OnClickGoogle}) {
        // Puts a blank toast on top, so the message left by the route before cannot pass for this
        // one's.
        Dialogs().ShowToast("", true);
        (login_->*press)();
        EXPECT_EQ(ToastText(), kAcceptAgreement);
    }
    EXPECT_TRUE(channel_.sent.empty());
}

TEST_F(LoginScreenTest, SignInTrimsWhatIsTypedStoresTheRecordAndLoadsTheLobby) {
    // Nine digits, one short: refused on the screen before anything is sent.
    Type(login_->InputUsername, "987654321");
    login_->OnClickMain();
    EXPECT_EQ(ToastText(), kInvalidMobile);
    EXPECT_TRUE(channel_.sent.empty());

    // Ten digits with spaces around them are accepted, and the request carries them without the
    // spaces. The password is trimmed in the same way, "  secret " to "secret".
    Type(login_->InputUsername, " 9876543210 ");
    Type(login_->InputPassword, "  secret ");
    login_->OnClickMain();
    const auto sent = channel_.Sent("createuserprofile");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["registerType"], "Login");
    EXPECT_EQ(sent[0]["userName"], "9876543210");
    EXPECT_EQ(sent[0]["password"], "secret");
    // The test does not set the device id, so it can only require that there is one.
    EXPECT_FALSE(sent[0]["deviceId"].get<std::string>().empty());

    channel_.Reply("createuserprofile", true, "Welcome", ProfileData("u1"));
    // The reply has been handled by now, but the scene change needs frames to take effect.
    engine_->RunFrames(3);
    EXPECT_EQ(Scene(), "Lobby");
    // The record keeps the mobile number and the trimmed password, which a later sign-in needs,
    // and not the profile's userName "Asha".
    auto stored = Preferences::GetLoginInfo();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->UserName, "9876543210");
    EXPECT_EQ(stored->Password, "secret");
    EXPECT_EQ(Preferences::GetUserId(), "u1");
}

TEST_F(LoginScreenTest, AFailedSignInShowsTheMessageAndForgetsTheRecord) {
    Type(login_->InputUsername, "9876543210");
    Type(login_->InputPassword, "wrong");
    login_->OnClickMain();
    channel_.Reply("createuserprofile", false, "Invalid mobile number or password",
                   records::Any::object());
    engine_->RunFrames(2);
    EXPECT_EQ(Scene(), "Login");
    EXPECT_EQ(ToastText(), "Invalid mobile number or password");
    // With no record left, the next load of the screen has nothing to sign in with by itself and
    // cannot repeat the wrong password.
    EXPECT_FALSE(Preferences::GetLoginInfo());
    // A loader left open would cover the form the player needs for another try.
    EXPECT_FALSE(Dialogs().LoaderDialog->GetGameObject()->ActiveInHierarchy());
}

TEST_F(LoginScreenTest, SignUpOpensTheCodeDialogWhoseResendWaitsThirtyOneSeconds) {
    // The spaces around the name and the referral code must be gone in the request checked below.
    FillSignUp(" Asha ", "abcd", "abcd", "asha@example.com", "9876543210");
    Type(login_->InputRReferCode, " FRIEND1 ");
    login_->OnClickMain();
    auto sent = channel_.Sent("createuserprofile");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["registerType"], "Signup");
    EXPECT_EQ(sent[0]["userName"], "Asha");
    EXPECT_EQ(sent[0]["MobileNo"], "9876543210");
    EXPECT_EQ(sent[0]["ReferralCode"], "FRIEND1");
    EXPECT_EQ(sent[0]["country_code"], login_->countryCode);
    // Nobody picked a country, so the name must be that of the default entry in the list.
    EXPECT_EQ(login_->countryName, login_->countryList.at(Login::kDefaultCountryIndex).name);

    // The user id in this reply is the one the verification request must carry later; the player
    // never types it.
    const records::Any otp = {{"OTP", ""}, {"UserId", "u7"}, {"MobileNo", "9876543210"}};
    // The sign-up request went out as createuserprofile, but the answer that opens the code dialog
    // arrives under another method name, signupotp.
    channel_.Reply("signupotp", true, "OTP sent to your mobile number", otp);
    OtpVerificationDialogController* dialog = login_->OtpVerificationDialog;
    ASSERT_TRUE(Shown(dialog));
    EXPECT_EQ(dialog->TxtMessage->text, "One Time Password has been sent to\n9876543210");
    EXPECT_FALSE(dialog->BtnResend->interactable);
    // The countdown starts at 31 seconds and shows whole seconds rounded down. One frame leaves a
    // little under 31, shown as 30; ten seconds later a little under 21 is left, shown as 20.
    engine_->RunFrame();
    EXPECT_EQ(dialog->TxtResend->text, "Resend OTP in 30s");
    engine_->RunFor(10.0);
    EXPECT_EQ(dialog->TxtResend->text, "Resend OTP in 20s");
    // About 30.5 seconds have passed and under half a second is left. That shows as 0s, yet the
    // wait is not over and the button must stay disabled.
    engine_->RunFor(20.5);
    EXPECT_EQ(dialog->TxtResend->text, "Resend OTP in 0s");
    EXPECT_FALSE(dialog->BtnResend->interactable);
    // This brings the total to just over 31 seconds, so the plain text, the active colour and the
    // button come back together.
    engine_->RunFor(0.6);
    EXPECT_EQ(dialog->TxtResend->text, "Resend OTP");
    EXPECT_TRUE(dialog->BtnResend->interactable);
    EXPECT_EQ(dialog->TxtResend->color, dialog->ResendActive);

    // A resend restarts the wait.
    dialog->ClickResend();
    // One in all: the first code was requested through createuserprofile, so only the resend goes
    // out under this name.
    ASSERT_EQ(channel_.Sent("signupotp").size(), 1u);
    channel_.Reply("signupotp", true, "OTP sent to your mobile number", otp);
    engine_->RunFrames(2);
    EXPECT_FALSE(dialog->BtnResend->interactable);
    EXPECT_EQ(dialog->TxtResend->text, "Resend OTP in 30s");

    // An empty code sends nothing; a typed one is verified, then the account signs in.
    Type(dialog->InputOtp, "   ");
    dialog->ClickSubmit();
    EXPECT_TRUE(channel_.Sent("otpvarification").empty());
    Type(dialog->InputOtp, "123456");
    dialog->ClickSubmit();
    sent = channel_.Sent("otpvarification");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["UserId"], "u7");
    EXPECT_EQ(sent[0]["OTP"], "123456");
    channel_.Reply("otpvarification", true, "Mobile number verified", records::Any::object());
    EXPECT_FALSE(Shown(dialog));
    // Closing the dialog must also stop the countdown that the resend restarted.
    EXPECT_FALSE(dialog->TimerRunning());
    channel_.Reply("createuserprofile", true, "Welcome", ProfileData("u7"));
    engine_->RunFrames(3);
    EXPECT_EQ(Scene(), "Lobby");
    // The sign-up is stored as an ordinary login: the mobile number replaces the name "Asha", the
    // type is Login and the referral code is empty. A later automatic sign-in therefore signs in
    // instead of registering again.
    auto stored = Preferences::GetLoginInfo();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->UserName, "9876543210");
    EXPECT_EQ(stored->loginType, records::ModelSocialProfile::LoginType::Login);
    EXPECT_EQ(stored->ReferralCode, "");
    EXPECT_EQ(stored->Password, "abcd");
}

TEST_F(LoginScreenTest, AStoredRecordSignsInByItselfOnceTheRelayIsThere) {
    // The set-up loaded the screen without a record. The record and the hook must both be in place
    // before the second load, which is when the screen looks for them.
    Preferences::LoginInfo info;
    info.UserName = "9876543210";
    info.Password = "secret";
    Preferences::SetLoginInfo(info);
    std::function<void()> connected;
    // Keeps the continuation instead of running it, so the test decides when the relay counts as
    // connected.
    ConnectToRelayHook = [&](std::function<void()> then) { connected = std::move(then); };
    Load("Login");
    // The record alone sends nothing; the request has to wait for the connection.
    EXPECT_TRUE(channel_.Sent("createuserprofile").empty());
    ASSERT_TRUE(connected);
    connected();
    const auto sent = channel_.Sent("createuserprofile");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["password"], "secret");
}

TEST_F(LoginScreenTest, AStoredSocialRecordSignsInWithTheProvidersSessionOrWaitsForThePlayer) {
    using LoginType = records::ModelSocialProfile::LoginType;
    struct Case {
        LoginType type;
        const char* account;  // what the record keeps as FacebookId or GoogleId
        const char* token;    // sent as AccessToken; none when the provider holds no session
    };
    // An id beginning with "dev-" gets a session whose token is the provider's name, a colon and
    // the id. The plain number and the empty id get none, so those records cannot sign in by
    // themselves.
    const Case cases[] = {
        {LoginType::Facebook, "dev-asha", "facebook:dev-asha"},
        {LoginType::Google, "dev-ravi-k", "google:dev-ravi-k"},
        {LoginType::Facebook, "1029384756", nullptr},
        {LoginType::Google, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        Preferences::LoginInfo info;
        info.loginType = c.type;
        info.UserName = c.account;
        info.Password = c.account;
        (c.type == LoginType::Facebook ? info.FacebookId : info.GoogleId) = c.account;
        info.Nickname = "Asha";
        Preferences::SetLoginInfo(info);
        // The channel lives through all the cases, so it is emptied for the count below to cover
        // this case alone.
        channel_.sent.clear();
        // A new, empty callback for each case, so a connection asked for by an earlier one cannot
        // count.
        std::function<void()> connected;
        ConnectToRelayHook = [&](std::function<void()> then) { connected = std::move(then); };
        Load("Login");
        if (!c.token) {
            // Without a session the screen does not even ask for the relay, so the hook was never
            // called.
            EXPECT_FALSE(connected) << "nothing to sign in with: the screen waits";
            EXPECT_TRUE(channel_.Sent("createuserprofile").empty());
            continue;
        }
        ASSERT_TRUE(connected);
        connected();
        const auto sent = channel_.Sent("createuserprofile");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]["registerType"], c.type == LoginType::Facebook ? "Facebook" : "Google");
        EXPECT_EQ(sent[0]["userName"], c.account);
        EXPECT_EQ(sent[0]["AccessToken"], c.token);
        EXPECT_EQ(sent[0]["Nickname"], "Asha");
    }
}

// A provider that vouches at once for an account with a picture.
class PictureProvider final : public ISignInProvider {
  public:
    static constexpr const char* kPicture = "http://127.0.0.1:9/asha.png";
    // Answers inside the call and ignores which provider was asked for, so the sign-in request is
    // already out when the click handler returns.
    void Login(SignInProviderKind,
               std::function<void(std::optional<SocialIdentity>)> done) override {
        done(SocialIdentity{"g-77", "Asha", "asha@example.com", kPicture, "google:g-77"});
    }
    void Logout(SignInProviderKind) override {}
};

TEST_F(LoginScreenTest, ASocialSignInBringsTheProvidersPictureAlongBeforeTheLobby) {
    PictureProvider provider;
    // Takes the place of the provider the screen installed. The pointer leads to a local object,
    // so it is taken back before the test ends.
    SocialLogin::SetProvider(&provider);
    login_->OnClickGoogle();
    ASSERT_EQ(channel_.Sent("createuserprofile").size(), 1u);
    channel_.Reply("createuserprofile", true, "Welcome", ProfileData("u7"));
    engine_->RunFrames(3);
    // Three frames are enough to reach the lobby after a plain sign-in, so still being on Login
    // shows that the picture holds the change back.
    EXPECT_EQ(Scene(), "Login") << "the lobby waits for the picture";
    // The cast holds because the fixture gave the engine a FakeHttp as its transport.
    auto& http = static_cast<engine::FakeHttp&>(engine_->HttpTransportRef());
    engine::HttpResponse picture;
    picture.ok = true;
    picture.status = 200;
    // The eight-byte PNG signature followed by 64 zero bytes: it begins like a PNG but holds no
    // real image data.
    picture.body = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0');
    ASSERT_TRUE(http.Answer(PictureProvider::kPicture, picture));
    engine_->RunFrames(3);
    EXPECT_EQ(Scene(), "Lobby");
    // The picture went on to the backend as the player's own.
    EXPECT_TRUE(std::any_of(http.Seen().begin(), http.Seen().end(), [](const auto& request) {
        // Looks for part of the URL only, so the check does not depend on the backend's host.
        return request.url.find("api/UploadProfilePic") != std::string::npos;
    }));
    // The screen's own provider went with the Login scene; the next one installs its own.
    SocialLogin::SetProvider(nullptr);
}

TEST_F(LoginScreenTest, SocialRoutesSignInOnlyWithAnIdentity) {
    auto* dev = engine::GameObject::FindObjectOfType<DevSignInDialog>(true);
    ASSERT_NE(dev, nullptr);
    // The screen has installed its own dialog as the provider, so the clicks below open this
    // object.
    ASSERT_EQ(SocialLogin::Provider(), dev);
    // Google with an empty answer (nothing typed) signs nobody in.
    login_->OnClickGoogle();
    ASSERT_TRUE(Shown(dev));
    dev->ClickCancel();
    EXPECT_TRUE(channel_.Sent("createuserprofile").empty());
    // Facebook cancelled: the screen's popup says so.
    login_->OnClickFacebook();
    dev->ClickCancel();
    // The popup is a game object while Shown takes a component, so its RectTransform stands in for
    // it.
    EXPECT_TRUE(Shown(login_->ResponsePopup->GetComponent<engine::RectTransform>()));
    EXPECT_EQ(login_->TxtResponseMessage->text, kFacebookFailed);
    // A name typed: the provider's id and token go to the backend.
    login_->OnClickGoogle();
    // The name is trimmed for the nickname, "Asha Rao". The id is made from it in lower case with
    // a hyphen for the space, "dev-asha-rao", and the token puts "google:" in front of that.
    Type(dev->InputName, " Asha Rao ");
    dev->ClickOk();
    const auto sent = channel_.Sent("createuserprofile");
    // One in all: neither cancelled attempt left a request behind.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["registerType"], "Google");
    EXPECT_EQ(sent[0]["GoogleId"], "dev-asha-rao");
    EXPECT_EQ(sent[0]["userName"], "dev-asha-rao");
    EXPECT_EQ(sent[0]["AccessToken"], "google:dev-asha-rao");
    EXPECT_EQ(sent[0]["Nickname"], "Asha Rao");
}

TEST_F(LoginScreenTest, ForgotPasswordChecksTheNumberAndClosesOnSuccessOnly) {
    login_->OnClickForgotPassword();
    ForgotPasswordDialogController* forgot = login_->ForgotPasswordDialog;
    ASSERT_TRUE(Shown(forgot));
    // Five digits and a space: refused with this dialog's own message, not the one the login form
    // uses.
    Type(forgot->InputMobileNo, "98765 ");
    forgot->ClickSubmit();
    EXPECT_EQ(ToastText(), kForgotInvalidMobile);
    Type(forgot->InputMobileNo, "9876543210");
    forgot->ClickSubmit();
    ASSERT_EQ(channel_.Sent("forgotpassword").size(), 1u);
    // The button is disabled while the request is out, so a second tap cannot send it twice.
    EXPECT_FALSE(forgot->BtnSubmit->interactable);
    // A refusal keeps the dialog open and gives the button back, so the same number can be sent
    // again without typing it anew.
    channel_.Reply("forgotpassword", false, "Mobile number not registered", records::Any::object());
    EXPECT_TRUE(Shown(forgot));
    EXPECT_TRUE(forgot->BtnSubmit->interactable);
    forgot->ClickSubmit();
    channel_.Reply("forgotpassword", true, "A temporary password was sent", records::Any::object());
    EXPECT_FALSE(Shown(forgot));
}

// The password typed in the change dialog is stored as sign-in will type it: trimmed.
TEST_F(LoginScreenTest, ChangePasswordTrimsTheNewPasswordSoTheNextSignInMatches) {
    // The current password is checked against this stored record, so a wrong one is refused
    // without asking the backend.
    Preferences::LoginInfo info;
    info.UserName = "9876543210";
    info.Password = "secret";
    Preferences::SetLoginInfo(info);
    Preferences::UserProfile profile;
    profile.userId = "u1";
    Preferences::SetUserProfile(profile);
    engine::GameObject* canvas = ui::MakeCanvas("Settings", 5);
    ChangePasswordDialogController* change = BuildChangePasswordDialog(canvas);
    engine_->RunFrame();
    change->InitDialog();
    engine_->RunFrame();
    struct Case {
        const char* current;
        const char* fresh;
        const char* confirm;
        std::string toast;
    };
    // The first row differs from the stored password only in the case of one letter. The second
    // has a matching confirmation but only three characters. The third is long enough but its
    // confirmation lacks the last letter.
    const Case refused[] = {
        {"Secret", "newpass", "newpass", kCurrentPasswordMismatch},
        {"secret", "new", "new", kShortPassword},
        {"secret", "newpass", "newpas", kPasswordMismatch},
    };
    for (const auto& c : refused) {
        Type(change->InputCurrentPassword, c.current);
        Type(change->InputNewPassword, c.fresh);
        Type(change->InputConfirmPassword, c.confirm);
        change->ClickSubmit();
        EXPECT_EQ(ToastText(), c.toast) << c.current << "/" << c.fresh;
    }
    EXPECT_TRUE(channel_.Sent("changepassword").empty());

    // As typed, the new password and its confirmation differ in their spaces, so this passes only
    // if they are compared after trimming.
    Type(change->InputCurrentPassword, " secret");
    Type(change->InputNewPassword, "  newpass  ");
    Type(change->InputConfirmPassword, "newpass");
    change->ClickSubmit();
    const auto sent = channel_.Sent("changepassword");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["NewPassword"], "newpass");
    EXPECT_EQ(sent[0]["CurrentPassword"], "secret");
    channel_.Reply("changepassword", true, "Password changed",
                   {{"CurrentPassword", ""}, {"NewPassword", ""}, {"UserId", "u1"}});
    EXPECT_FALSE(Shown(change));
    // Runs the expected value through TrimText, which gives "newpass", the form in which a sign-in
    // sends a password typed with spaces.
    EXPECT_EQ(Preferences::GetLoginInfo()->Password, TrimText(" newpass "));
}

}  // namespace
}  // namespace korvani::testing
