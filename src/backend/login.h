#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "records/account.h"
#include "records/json.h"

namespace korvani {

class OtpVerificationDialogController;
class ForgotPasswordDialogController;
class SocialLoginDialog;

// The login screen: automatic sign-in from the stored login record, sign-in with mobile number
// and password, sign-up with the one-time code dialog, the forgot-password dialog, and the
// Facebook and Google routes through the sign-in provider (social_login.h). Every route ends in
// UserLogin, which sends "createuserprofile"; a successful reply stores the login record and the
// profile and loads "Lobby". Registers itself as `Instance` while it lives; listeners are wired
// once in Start, the sign-up event while the screen is enabled. Owner: the Login scene. Main
// thread only.
class Login : public engine::Behaviour<Login> {
  public:
    using LoginInfo = records::ModelSocialProfile::LoginInfo;
    using CountryInfo = records::CountryInfo;
    using SignUpVerificationDataModel = records::ModelJson::SignUpVerificationDataModel;

    static inline Login* Instance = nullptr;
    // The country chosen at start (an index into the packaged list).
    static constexpr int kDefaultCountryIndex = 97;
    static constexpr int kInputCharsMax = 64;

    // Sign-in.
    engine::InputField* InputUsername = nullptr;
    engine::InputField* InputPassword = nullptr;
    // Sign-up.
    engine::InputField* InputRUsername = nullptr;
    engine::InputField* InputRPassword = nullptr;
    engine::InputField* InputRConfirmPassword = nullptr;
    engine::InputField* InputREmail = nullptr;
    engine::InputField* InputRMobileNo = nullptr;
    engine::InputField* InputRReferCode = nullptr;
    engine::Dropdown* dropdownCountry = nullptr;
    engine::Text* TxtCountryCode = nullptr;
    std::vector<CountryInfo> countryList;
    std::string countryCode;
    std::string countryName;

    bool IsSignUp = false;
    bool IsLoginFromFacebook = false;
    bool IsLoginFromGoogle = false;
    engine::Toggle* ToggleAggriment = nullptr;
    engine::Toggle* ToggleShowPassword = nullptr;
    ForgotPasswordDialogController* ForgotPasswordDialog = nullptr;
    OtpVerificationDialogController* OtpVerificationDialog = nullptr;

    // Panels and buttons.
    engine::GameObject* SignInPanel = nullptr;
    engine::GameObject* SignUpPanel = nullptr;
    engine::Button* BtnMain = nullptr;
    engine::Text* TxtMain = nullptr;
    engine::Button* BtnShowSignUp = nullptr;
    engine::Button* BtnShowSignIn = nullptr;
    engine::Button* BtnForgotPassword = nullptr;
    engine::Button* BtnFacebook = nullptr;
    engine::Button* BtnGoogle = nullptr;
    engine::Button* BtnTerms = nullptr;
    engine::Button* BtnPrivacy = nullptr;
    // The screen's own response popup.
    engine::GameObject* ResponsePopup = nullptr;
    engine::Text* TxtResponseMessage = nullptr;
    engine::Button* BtnResponseOk = nullptr;

    void UserLogin(const LoginInfo& loginInfo);
    void SignUp();
    bool ValidateSignUp();
    bool ValidateLogin();
    static bool IsValidEmail(const std::string& text);
    void setLoginOption(bool IsSignup);
    void OnSelectCountry(int index);
    void LoadMenuScene();
    void ShowMessagePopup(const std::string& message);

    // The controls' actions (also what tests press).
    void OnClickMain();
    void OnClickFacebook();
    void OnClickGoogle();
    void OnClickForgotPassword();

    // The packaged country list ("country_codes.json"), read completely.
    static std::vector<CountryInfo> LoadCountryList();
    // The parameters of "createuserprofile" for a sign-in, in the backend's order.
    static records::Dict SignInParameters(const LoginInfo& info);

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void SignIn();
    void OnSignUpVerification(const SignUpVerificationDataModel& data);
    void OnLoginSucceeded(const LoginInfo& info, records::ModelSocialProfile::UserProfile profile);
    void OnLoginFailed(const std::string& message);
    void SocialSignIn(const LoginInfo& info);
    // The automatic sign-in of a stored Facebook or Google record: the provider's session gives
    // the access token the backend checks (the token itself is never stored). Without a session
    // the screen waits for the player.
    void ResumeSocialSignIn(const LoginInfo& info);
    static void AddDeviceFacts(records::Dict& d);
    // The provider's access token of a Facebook or Google sign-in on its way (never stored).
    std::string social_token_;
    engine::ListenerId sign_up_listener_ = 0;
    bool sign_up_subscribed_ = false;
};

// Builds the Login scene: the sign-in and sign-up panels, the code, forgot-password and sign-in
// provider dialogs, and the Login controller.
Login* BuildLoginScene();

}  // namespace korvani
