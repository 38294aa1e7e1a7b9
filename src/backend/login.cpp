/*
 * Builds the login screen and runs its ways in: the sign-in form, the sign-up form, Facebook,
 * Google and a stored login record. Each way fills a LoginInfo, waits for the relay and ends in a
 * LoginUser call on the web-call controller. Success stores the login record and the profile and
 * then loads the lobby, while failure takes the loader down and shows the message. The replies
 * arrive later, so their callbacks look up Login::Instance again instead of holding the screen
 * that started them. A provider's access token travels beside the LoginInfo in social_token_ and
 * must be set before UserLogin runs.
 */
#include "backend/login.h"

#include <spdlog/spdlog.h>

#include "backend/country_codes.h"
#include "backend/login_dialogs.h"
#include "backend/login_services.h"
#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "backend/social_login.h"
#include "engine/device.h"
#include "engine/scene.h"
#include "online/lobby_look.h"
#include "records/constants.h"
#include "ui/application_dialog_manager.h"
#include "ui/open_url.h"
#include "ui/view_builder.h"

namespace korvani {

using engine::Color;
using engine::GameObject;
using records::ModelSocialProfile::LoginType;
using records::ModelSocialProfile::UserProfile;
using ui::Layout;

namespace {

using ui::Dialogs;
using ui::Toast;
// Skips the loader when there is no dialog manager, so the routes below can call this without a
// check of their own.
void Loader(const std::string& text) {
    if (Dialogs()) Dialogs()->ShowLoader(text);
}
void Click() {
    ui::ApplicationDialogManager::ClickSound();
}
// A missing input reads as empty text, so the form checks treat it like a field left blank.
std::string TextOf(const engine::InputField* field) {
    return field ? field->GetText() : std::string();
}
void Clear(engine::InputField* field) {
    if (field) field->SetText("");
}
// These words are sent to the server as registerType, so they are part of the request format and
// not display text.
const char* LoginTypeName(LoginType type) {
    switch (type) {
        case LoginType::Login:
            return "Login";
        case LoginType::Signup:
            return "Signup";
        case LoginType::Facebook:
            return "Facebook";
        case LoginType::Google:
            return "Google";
    }
    // Reached only by a value outside the four cases, which then counts as a plain login.
    return "Login";
}

}  // namespace

// ---- Set-up ----

void Login::Awake() {
    Instance = this;
}

void Login::OnDestroy() {
    // If another login screen has already put itself in Instance, its entry must stay, so only the
    // registered screen clears it.
    if (Instance == this) Instance = nullptr;
}

// Adds the listeners that last as long as the screen, then tries the stored login record. The
// Facebook and Google buttons are left to OnEnable, because OnDisable strips their listeners.
void Login::Start() {
    if (BtnTerms)
        BtnTerms->on_click.Add([] {
            Click();
            // The contact record is read at the click, so a link stored after the screen started
            // still works. Without a record nothing opens.
            if (auto c = Preferences::GetContactInfo()) ui::OpenUrl(c->termsUrl);
        });
    if (BtnPrivacy)
        BtnPrivacy->on_click.Add([] {
            Click();
            if (auto c = Preferences::GetContactInfo()) ui::OpenUrl(c->privacyUrl);
        });
    if (BtnMain) BtnMain->on_click.Add([this] { OnClickMain(); });
    if (BtnShowSignUp)
        BtnShowSignUp->on_click.Add([this] {
            Click();
            setLoginOption(true);
        });
    if (BtnShowSignIn)
        BtnShowSignIn->on_click.Add([this] {
            Click();
            setLoginOption(false);
        });
    if (BtnForgotPassword) BtnForgotPassword->on_click.Add([this] { OnClickForgotPassword(); });
    if (ToggleShowPassword)
        ToggleShowPassword->on_value_changed.Add([this](bool on) {
            // Switches only the sign-in password between plain and masked; the two sign-up
            // password inputs keep their masked type.
            if (InputPassword)
                InputPassword->content_type =
                    on ? engine::InputContentType::kStandard : engine::InputContentType::kPassword;
        });
    if (dropdownCountry)
        dropdownCountry->on_value_changed.Add([this](int index) { OnSelectCountry(index); });
    if (BtnResponseOk)
        BtnResponseOk->on_click.Add([this] {
            Click();
            if (ResponsePopup) ResponsePopup->SetActive(false);
        });
    // Comes before the stored record is tried, so the panels, the main button's label and IsSignUp
    // agree even if that sign-in fails and the player has to type.
    setLoginOption(false);

    // A stored login record signs in by itself once the relay is there; the screen stays usable.
    if (auto stored = Preferences::GetLoginInfo()) {
        const LoginInfo info = *stored;
        // A social record cannot go straight to UserLogin: the access token is not among the
        // fields this code puts in the record, so the provider has to supply a new one first.
        if (info.loginType == LoginType::Facebook || info.loginType == LoginType::Google) {
            ResumeSocialSignIn(info);
            return;
        }
        // The record is captured by value, because the relay may become ready after this method
        // has returned.
        ConnectToRelay([info] {
            if (Instance) Instance->UserLogin(info);
        });
    }
}

// Asks the provider for the stored account without involving the player, then signs in with the
// stored record and the new token. It leaves the IsLoginFrom flags alone, so OnLoginSucceeded does
// not upload the picture again on this path.
void Login::ResumeSocialSignIn(const LoginInfo& info) {
    const bool facebook = info.loginType == LoginType::Facebook;
    const std::string account = facebook ? info.FacebookId.str() : info.GoogleId.str();
    ISignInProvider* provider = SocialLogin::Provider();
    // With no provider or no stored account id there is nothing to resume, and the player signs in
    // by hand.
    if (!provider || account.empty()) return;
    provider->SilentLogin(
        facebook ? SignInProviderKind::Facebook : SignInProviderKind::Google, account,
        [info, account, facebook](std::optional<SocialIdentity> identity) {
            if (!Instance) return;
            // The identity must be the stored account and carry a token. If the record holds
            // account "123" and the provider answers with "456", the sign-in stops here instead of
            // sending the token of one account with the record of another.
            if (!identity || identity->id != account || identity->access_token.empty()) {
                spdlog::info("the {} session has ended; the player signs in again",
                             facebook ? "Facebook" : "Google");
                return;
            }
            // Set before the relay is asked for, since UserLogin reads the token when the relay is
            // ready.
            Instance->social_token_ = identity->access_token;
            ConnectToRelay([info] {
                if (Instance) Instance->UserLogin(info);
            });
        });
}

// Refills the country list and adds the listeners that OnDisable takes away, so switching the
// screen off and on leaves one of each.
void Login::OnEnable() {
    countryList = LoadCountryList();
    if (dropdownCountry) {
        // Without this, enabling the screen a second time would list every country twice.
        dropdownCountry->ClearOptions();
        std::vector<std::string> names;
        names.reserve(countryList.size());
        for (const auto& c : countryList)
            names.push_back(c.name);
        dropdownCountry->AddOptions(names);
        // An index is valid only if the list is longer than it: index 5 needs at least six
        // entries. The value is set without notice because OnSelectCountry is called directly
        // below.
        if (static_cast<int>(countryList.size()) > kDefaultCountryIndex)
            dropdownCountry->SetValueWithoutNotify(kDefaultCountryIndex);
    }
    OnSelectCountry(kDefaultCountryIndex);
    // The flag keeps the subscription single, and the stored handle is what OnDisable needs to
    // remove it. The listener captures this screen, so it must not outlive it.
    if (!sign_up_subscribed_) {
        sign_up_listener_ = RPCController::OnSignUpVerifcation.Add(
            [this](const SignUpVerificationDataModel& data) { OnSignUpVerification(data); });
        sign_up_subscribed_ = true;
    }
    if (BtnFacebook) BtnFacebook->on_click.Add([this] { OnClickFacebook(); });
    if (BtnGoogle) BtnGoogle->on_click.Add([this] { OnClickGoogle(); });
}

// Undoes what OnEnable subscribed.
void Login::OnDisable() {
    if (sign_up_subscribed_) RPCController::OnSignUpVerifcation.Remove(sign_up_listener_);
    sign_up_subscribed_ = false;
    // RemoveAll drops every listener on the button, not just the one from OnEnable, so a listener
    // added elsewhere would be lost here as well.
    if (BtnFacebook) BtnFacebook->on_click.RemoveAll();
    if (BtnGoogle) BtnGoogle->on_click.RemoveAll();
}

// Parses the packaged JSON text. If it cannot be read, the error is logged and the list is empty,
// which leaves the drop-down without options.
std::vector<Login::CountryInfo> Login::LoadCountryList() {
    auto list = records::Read<std::vector<CountryInfo>>(kCountryCodesJson);
    if (!list) {
        spdlog::error("country list unreadable: {}", list.error());
        return {};
    }
    return std::move(*list);
}

// The index is a position in the drop-down, which matches countryList because OnEnable adds the
// names in list order. Sorting one without the other would pair a name with the wrong code.
void Login::OnSelectCountry(int index) {
    // Also covers the default index on an empty list; the earlier code and name then stay as they
    // were.
    if (index < 0 || index >= static_cast<int>(countryList.size())) return;
    const CountryInfo& c = countryList[static_cast<std::size_t>(index)];
    // Both values are kept for the sign-up request, where they become country_code and country.
    countryCode = c.code;
    countryName = c.name;
    if (TxtCountryCode) TxtCountryCode->text = countryCode;
}

// Shows one of the two panels and the link that leads to the other. IsSignUp, set here, later
// tells OnClickMain which form to send.
void Login::setLoginOption(bool IsSignup) {
    IsSignUp = IsSignup;
    if (SignUpPanel) SignUpPanel->SetActive(IsSignup);
    if (SignInPanel) SignInPanel->SetActive(!IsSignup);
    if (BtnShowSignIn) BtnShowSignIn->GetGameObject()->SetActive(IsSignup);
    if (BtnShowSignUp) BtnShowSignUp->GetGameObject()->SetActive(!IsSignup);
    if (TxtMain) TxtMain->text = IsSignup ? "Signup" : "Login";
    // Only the panel being opened is cleared, so each form starts blank whenever it is shown.
    if (IsSignup) {
        for (engine::InputField* f : {InputRUsername, InputRPassword, InputRConfirmPassword,
                                      InputREmail, InputRMobileNo, InputRReferCode})
            Clear(f);
    } else {
        Clear(InputUsername);
        Clear(InputPassword);
    }
}

// For messages that stay until the player closes them, unlike a toast. The loader goes first,
// because the route that raised it has ended.
void Login::ShowMessagePopup(const std::string& message) {
    if (Dialogs()) Dialogs()->HideLoader();
    if (TxtResponseMessage) TxtResponseMessage->text = message;
    if (ResponsePopup) ResponsePopup->SetActive(true);
}

// ---- Routes ----

void Login::OnClickMain() {
    Click();
    // A missing toggle counts as not accepted. The stored-record sign-in in Start does not pass
    // through this check.
    if (!ToggleAggriment || !ToggleAggriment->IsOn()) {
        Toast(login_text::kAcceptAgreement);
        return;
    }
    // IsSignUp and the inputs are read once the relay is ready, not at the click, so the form
    // checks also run only after the connection stands.
    ConnectToRelay([] {
        if (!Instance) return;
        if (Instance->IsSignUp)
            Instance->SignUp();
        else
            Instance->SignIn();
    });
}

void Login::OnClickForgotPassword() {
    Click();
    if (ForgotPasswordDialog) ForgotPasswordDialog->InitDialog();
}

bool Login::ValidateLogin() {
    // The check returns a message on failure and nothing on success. It is given the user name
    // alone; the password is not part of it.
    if (auto failure = ValidateLoginForm(TextOf(InputUsername))) {
        Toast(*failure);
        return false;
    }
    return true;
}

// Turns the sign-in form into a LoginInfo and hands it to UserLogin, the step it shares with the
// social and stored sign-ins.
void Login::SignIn() {
    if (!ValidateLogin()) return;
    LoginInfo info;
    info.UserName = TrimText(TextOf(InputUsername));
    // SignUp passes its password through TrimText too. The two must stay alike, or a password
    // accepted at sign-up might not match the same typing here.
    info.Password = TrimText(TextOf(InputPassword));
    info.loginType = LoginType::Login;
    UserLogin(info);
}

bool Login::IsValidEmail(const std::string& text) {
    return IsValidEmailAddress(text);
}

bool Login::ValidateSignUp() {
    // The fields go to the check as typed, and SignUp trims them afterwards. The referral code is
    // left out because it is optional.
    SignUpForm form{TextOf(InputRUsername), TextOf(InputRPassword), TextOf(InputRConfirmPassword),
                    TextOf(InputREmail), TextOf(InputRMobileNo)};
    if (auto failure = ValidateSignUpForm(form)) {
        Toast(*failure);
        return false;
    }
    return true;
}

// Adds the facts common to sign-in and sign-up requests. Position and device token come from the
// preferences, so they are the last stored values and not fresh readings.
void Login::AddDeviceFacts(records::Dict& d) {
    d.Set("deviceId", engine::Application::DeviceUniqueIdentifier());
    d.Set("deviceType", engine::Application::Platform());
    d.Set("latitude", Preferences::GetString(PrefKeys::kLatitude));
    d.Set("longitude", Preferences::GetString(PrefKeys::kLongitude));
    d.Set("devicetoken", Preferences::GetString(PrefKeys::kDeviceToken));
}

// Builds one set of keys for form, social and stored sign-ins; fields that a route did not fill go
// out as they stand in the record. The access token is added by UserLogin, and the mobile number
// and referral code belong to sign-up alone.
records::Dict Login::SignInParameters(const LoginInfo& info) {
    records::Dict d;
    d.Set("registerType", LoginTypeName(info.loginType));
    d.Set("userName", info.UserName);
    d.Set("Nickname", info.Nickname);
    d.Set("password", info.Password);
    d.Set("emailid", info.EmailId);
    d.Set("FacebookId", info.FacebookId);
    d.Set("GoogleId", info.GoogleId);
    d.Set("photo", info.PicUrl);
    AddDeviceFacts(d);
    return d;
}

// Sends its own request instead of going through UserLogin, because a new account also needs the
// mobile number, the referral code and the country.
void Login::SignUp() {
    if (!ValidateSignUp()) return;
    LoginInfo info;
    info.UserName = TrimText(TextOf(InputRUsername));
    // The nickname is a copy of the user name, so it survives when OnLoginSucceeded replaces the
    // user name with the mobile number.
    info.Nickname = info.UserName;
    info.Password = TrimText(TextOf(InputRPassword));
    info.EmailId = TrimText(TextOf(InputREmail));
    info.MobileNo = TrimText(TextOf(InputRMobileNo));
    info.ReferralCode = TrimText(TextOf(InputRReferCode));
    info.loginType = LoginType::Signup;

    records::Dict d;
    d.Set("registerType", "Signup");
    d.Set("userName", info.UserName);
    d.Set("Nickname", info.Nickname);
    d.Set("password", info.Password);
    d.Set("emailid", info.EmailId);
    d.Set("MobileNo", info.MobileNo);
    // The provider fields are sent empty, so the request has the same social keys as a sign-in.
    d.Set("FacebookId", "");
    d.Set("GoogleId", "");
    d.Set("photo", "");
    d.Set("ReferralCode", info.ReferralCode);
    d.Set("country_code", countryCode);
    d.Set("country", countryName);
    AddDeviceFacts(d);
    // Checked before the loader goes up, since without a controller no reply would come to take it
    // down.
    if (!RPCController::Instance) return;
    Loader(login_text::kConnecting);
    // The record rides along in the success callback, because the reply brings only the profile
    // and OnLoginSucceeded has to store both.
    RPCController::Instance->LoginUser(
        d,
        [info](const UserProfile& profile) {
            if (Instance) Instance->OnLoginSucceeded(info, profile);
        },
        [](const std::string& message) {
            if (Instance) Instance->OnLoginFailed(message);
        });
}

// The last step of the form, social and stored sign-ins; callers make sure of the relay first.
void Login::UserLogin(const LoginInfo& loginInfo) {
    if (!RPCController::Instance) return;
    Loader(login_text::kValidating);
    records::Dict d = SignInParameters(loginInfo);
    // The key is present only on social sign-ins. Form sign-ins find the token empty, because both
    // outcomes of a login clear it.
    if (!social_token_.empty()) d.Set("AccessToken", social_token_);
    RPCController::Instance->LoginUser(
        d,
        [loginInfo](const UserProfile& profile) {
            if (Instance) Instance->OnLoginSucceeded(loginInfo, profile);
        },
        [](const std::string& message) {
            if (Instance) Instance->OnLoginFailed(message);
        });
}

// Takes the record that was sent and the profile that came back, stores both, and moves on to the
// lobby, by way of the picture upload where one is due.
void Login::OnLoginSucceeded(const LoginInfo& signed_in, UserProfile profile) {
    LoginInfo info = signed_in;
    if (info.loginType == LoginType::Signup) {
        // From now on the account signs in with its mobile number and password.
        info.ReferralCode = "";
        // For example, a sign-up as "Ana" with mobile number 5550100 is stored with user name
        // 5550100, nickname "Ana" and type Login, so the next start takes the plain branch in
        // Start.
        info.UserName = info.MobileNo;
        info.loginType = LoginType::Login;
    }
    // Stored before the scene changes; this record is what Start looks for on the next run.
    Preferences::SetLoginInfo(info);
    Preferences::SetUserProfile(profile);
    social_token_.clear();
    // A Facebook or Google sign-in on this screen brings the provider's picture along first.
    const bool social_route = IsLoginFromFacebook || IsLoginFromGoogle;
    // Reset only after social_route has taken their value, so that a later form sign-in does not
    // count as a social one.
    IsLoginFromFacebook = IsLoginFromGoogle = false;
    // Without a picture address or a controller the upload is skipped and the lobby loads at once.
    if (social_route && !info.PicUrl.empty() && RPCController::Instance) {
        Loader(login_text::kLoadingData);
        // The lobby waits for the upload's callback, so the return below keeps the scene from
        // being loaded twice.
        RPCController::Instance->UploadSocialProfile(info.PicUrl, profile.userId.str(), [] {
            if (Instance) Instance->LoadMenuScene();
        });
        return;
    }
    LoadMenuScene();
}

// The counterpart of OnLoginSucceeded for a refused login. The stored login record is not touched,
// so the next start tries it again.
void Login::OnLoginFailed(const std::string& message) {
    if (Dialogs()) Dialogs()->HideLoader();
    // If a Facebook sign-in is refused and the player then types a mobile number, a token left
    // here would go out with that form's request.
    social_token_.clear();
    IsLoginFromFacebook = IsLoginFromGoogle = false;
    Toast(message);
}

void Login::LoadMenuScene() {
    Loader(login_text::kLoadingData);
    engine::SceneManager::LoadScene("Lobby");
}

// Runs when the server wants a new account's mobile number confirmed. The dialog gets two
// callbacks, one that requests another code and one that submits the typed code.
void Login::OnSignUpVerification(const SignUpVerificationDataModel& data) {
    // The loader from SignUp is still up at this point and has to make way for the code entry.
    if (Dialogs()) Dialogs()->HideLoader();
    if (!OtpVerificationDialog) return;
    // Both callbacks hold their own copy of the data, because the player may press a button long
    // after this event has returned.
    OtpVerificationDialog->InitDialog(
        data,
        [data] {
            if (!RPCController::Instance) return;
            Loader(login_text::kConnecting);
            RPCController::Instance->SendOTP(data.UserId, data.MobileNo);
        },
        [data](const std::string& code) {
            if (!RPCController::Instance) return;
            Loader(login_text::kConnecting);
            RPCController::Instance->OTPVarification(
                data.UserId, data.MobileNo, TrimText(code), [] {
                    // The account's sign-in reply follows; the loader stays up until it comes.
                    if (Instance && Instance->OtpVerificationDialog)
                        Instance->OtpVerificationDialog->Close();
                    Loader(login_text::kValidating);
                });
        });
}

// Callers set social_token_ first; UserLogin picks it up when the relay is ready.
void Login::SocialSignIn(const LoginInfo& info) {
    ConnectToRelay([info] {
        if (Instance) Instance->UserLogin(info);
    });
}

void Login::OnClickFacebook() {
    Click();
    if (!ToggleAggriment || !ToggleAggriment->IsOn()) {
        Toast(login_text::kAcceptAgreement);
        return;
    }
    // The provider's answer is turned into a LoginInfo keyed by the account id, the same id that
    // ResumeSocialSignIn later compares with the provider's answer.
    SocialLogin::FacebookLogin(
        [](const records::FbLoginInfo& fb, const std::string& token) {
            if (!Instance) return;
            LoginInfo info;
            info.UserName = fb.id;
            info.Password = fb.id;
            info.FacebookId = fb.id;
            info.Nickname = fb.first_name;
            info.EmailId = fb.email;
            // Both the picture and its data can be absent. PicUrl then stays empty and
            // OnLoginSucceeded goes to the lobby without an upload.
            if (fb.picture && fb.picture->data) info.PicUrl = fb.picture->data->url;
            info.loginType = LoginType::Facebook;
            // Marks this as a sign-in made on the screen, which is what makes OnLoginSucceeded
            // upload the picture.
            Instance->IsLoginFromFacebook = true;
            Instance->social_token_ = token;
            Instance->SocialSignIn(info);
        },
        [](const std::string& error) {
            if (Instance) Instance->ShowMessagePopup(login_text::kFacebookFailed);
            spdlog::info("Facebook sign-in failed: {}", error);
        });
}

void Login::OnClickGoogle() {
    Click();
    if (!ToggleAggriment || !ToggleAggriment->IsOn()) {
        Toast(login_text::kAcceptAgreement);
        return;
    }
    // Ends any earlier Google session before the new sign-in begins; the order of the two calls
    // matters.
    GoogleLogin::logout({});
    IsLoginFromGoogle = true;
    GoogleLogin::login([](const records::User& user, const std::string& token) {
        // An answer without an id names no account to sign in, so it goes no further.
        if (!Instance || user.id.str().empty()) return;
        LoginInfo info;
        info.Nickname = user.givenName;
        info.UserName = user.id;
        info.Password = user.id;
        info.GoogleId = user.id;
        info.EmailId = user.email;
        info.PicUrl = user.photoUrl;
        info.loginType = LoginType::Google;
        Instance->social_token_ = token;
        Instance->SocialSignIn(info);
    });
}

// Redirects the references through the clone map. A reference field added to the class has to be
// added here too.
void Login::RemapReferences(const engine::CloneMap& map) {
    // The list holds the addresses of the members, so the remap changes the fields themselves and
    // not copies of the pointers.
    for (engine::InputField** f :
         {&InputUsername, &InputPassword, &InputRUsername, &InputRPassword, &InputRConfirmPassword,
          &InputREmail, &InputRMobileNo, &InputRReferCode})
        map.RemapInPlace(*f);
    for (engine::Button** b : {&BtnMain, &BtnShowSignUp, &BtnShowSignIn, &BtnForgotPassword,
                               &BtnFacebook, &BtnGoogle, &BtnTerms, &BtnPrivacy, &BtnResponseOk})
        map.RemapInPlace(*b);
    map.RemapInPlace(dropdownCountry);
    map.RemapInPlace(TxtCountryCode);
    map.RemapInPlace(TxtMain);
    map.RemapInPlace(ToggleAggriment);
    map.RemapInPlace(ToggleShowPassword);
    map.RemapInPlace(ForgotPasswordDialog);
    map.RemapInPlace(OtpVerificationDialog);
    map.RemapInPlace(SignInPanel);
    map.RemapInPlace(SignUpPanel);
    map.RemapInPlace(ResponsePopup);
    map.RemapInPlace(TxtResponseMessage);
}

// ---- Views ----

namespace {

// On the card, 980 wide, this leaves (980 - 860) / 2 = 60 at each side.
constexpr float kFieldWidth = 860;

// Makes a button that looks like bare text. The image has zero alpha and serves as the button's
// body, with the label stretched over it.
engine::Button* LinkButton(const std::string& name, GameObject* parent, const Layout& layout,
                           const std::string& label, Color colour, int size = 40) {
    GameObject* body =
        ui::MakeImage(name, parent, layout, "square", Color{0, 0, 0, 0})->GetGameObject();
    auto* button = body->AddComponent<engine::Button>();
    ui::MakeText("Text", body, Layout{.stretch = true}, label, size, colour,
                 engine::FontStyle::kBold);
    return button;
}

}  // namespace

// Creates the whole screen in code and hands each widget to the Login component, whose Start and
// OnEnable attach most of the behaviour.
Login* BuildLoginScene() {
    using online::look::kChipOff;
    namespace look = online::look;
    GameObject* canvas = ui::MakeCanvas("Canvas", 0);
    ui::MakeImage("Background", canvas, Layout{.stretch = true}, "square", look::kNight);
    ui::MakeImage("Glow", canvas, Layout{{1500, 1500}, {0, 560}}, "glow",
                  Color{0.23f, 0.44f, 0.85f, 0.55f});
    ui::MakeImage("Logo", canvas, Layout{{220, 220}, {0, -170}, {0.5f, 1}}, "logo");
    ui::MakeText("Brand", canvas, Layout{{1000, 130}, {0, -345}, {0.5f, 1}},
                 records::Constants::BRAND_NAME, 100, Color::White(), engine::FontStyle::kBold);

    // The card with the two panels.
    GameObject* card = ui::MakeImage("Card", canvas, Layout{{980, 1080}, {0, -970}, {0.5f, 1}},
                                     "rounded", Color::White())
                           ->GetGameObject();
    // Made ahead of the panels so that each widget can be stored in its field as soon as it
    // exists.
    auto* login = GameObject::Create("Login", canvas)->AddComponent<Login>();

    GameObject* sign_in = ui::MakeUiObject("SignInPanel", card, Layout{.stretch = true});
    ui::MakeText("Title", sign_in, Layout{{900, 100}, {0, -70}, {0.5f, 1}}, "Sign in", 60,
                 look::kInk, engine::FontStyle::kBold);
    login->InputUsername = MakeFormInput("InputUsername", sign_in, {0, -170}, kFieldWidth,
                                         "Mobile No.", engine::InputContentType::kIntegerNumber);
    login->InputPassword = MakeFormInput("InputPassword", sign_in, {0, -320}, kFieldWidth,
                                         "Password", engine::InputContentType::kPassword);
    // This toggle and the link beside it are 400 wide and centred at -230 and 230, so they run
    // from -430 to 430, flush with the 860-wide fields above.
    login->ToggleShowPassword = online::MakeChipToggle("ToggleShowPassword", sign_in,
                                                       Layout{{400, 90}, {-230, -470}, {0.5f, 1}},
                                                       "Show password", nullptr, 36);
    login->BtnForgotPassword =
        LinkButton("BtnForgotPassword", sign_in, Layout{{400, 90}, {230, -470}, {0.5f, 1}},
                   "Forgot password?", look::kHeader, 36);

    GameObject* sign_up = ui::MakeUiObject("SignUpPanel", card, Layout{.stretch = true});
    ui::MakeText("Title", sign_up, Layout{{900, 70}, {0, -40}, {0.5f, 1}}, "Create account", 44,
                 look::kInk, engine::FontStyle::kBold);
    login->InputRUsername =
        MakeFormInput("InputRUsername", sign_up, {0, -130}, kFieldWidth, "User name");
    // The paired fields are 425 wide and centred at -217 and 217. They span -429.5 to 429.5 with a
    // gap of 9, which lines them up with the full-width fields.
    login->InputRPassword = MakeFormInput("InputRPassword", sign_up, {-217, -255}, 425, "Password",
                                          engine::InputContentType::kPassword);
    login->InputRConfirmPassword = MakeFormInput("InputRConfirmPassword", sign_up, {217, -255}, 425,
                                                 "Confirm", engine::InputContentType::kPassword);
    login->InputREmail = MakeFormInput("InputREmail", sign_up, {0, -380}, kFieldWidth, "E-mail",
                                       engine::InputContentType::kEmailAddress);
    GameObject* country =
        ui::MakeImage("dropdownCountry", sign_up, Layout{{425, 120}, {-217, -505}, {0.5f, 1}},
                      "rounded", kChipOff)
            ->GetGameObject();
    // Left without options here; OnEnable fills it from the country list.
    login->dropdownCountry = country->AddComponent<engine::Dropdown>();
    login->dropdownCountry->font_size = 36;
    login->dropdownCountry->text_color = look::kInk;
    // The drop-down's arrow says it opens a list.
    ui::MakeImage("Arrow", country, Layout{{34, 24}, {-36, 0}, {1, 0.5f}}, "triangle_down",
                  look::kMuted)
        ->raycast_target = false;
    // The country's dialling code stands before the number, as it is dialled: the chip holds
    // the code at its left and the number's input over the rest.
    GameObject* mobile_chip =
        ui::MakeImage("MobileChip", sign_up, Layout{{425, 120}, {217, -505}, {0.5f, 1}}, "rounded",
                      kChipOff)
            ->GetGameObject();
    // Centred 60 from the chip's left edge and 100 wide, the code covers 10 to 110.
    // OnSelectCountry writes its text.
    login->TxtCountryCode = ui::MakeText(
        "TxtCountryCode", mobile_chip, Layout{{100, 60}, {60, 0}, {0, 0.5f}}, "", 36, look::kMuted);
    // Centred 55 right of the chip's middle, at 267.5, and 315 wide, the input covers 110 to 425:
    // it starts where the code ends and reaches the chip's right edge.
    login->InputRMobileNo = MakeFormInput("InputRMobileNo", mobile_chip, {55, -60}, 315,
                                          "Mobile No.", engine::InputContentType::kIntegerNumber);
    login->InputRReferCode = MakeFormInput("InputRReferCode", sign_up, {0, -630}, kFieldWidth,
                                           "Referral code (optional)");
    // Matches the sign-in state that Start sets, so the two panels do not overlap before then.
    sign_up->SetActive(false);

    login->BtnMain = ui::MakeButton("BtnMain", card, Layout{{600, 150}, {0, 280}, {0.5f, 0}},
                                    "Login", look::kGreen);
    // The label is kept separately because setLoginOption changes it between "Login" and "Signup".
    login->TxtMain = ui::ButtonLabel(login->BtnMain);
    login->BtnShowSignUp = LinkButton("BtnShowSignUp", card, Layout{{800, 90}, {0, 130}, {0.5f, 0}},
                                      "New here? Create an account", look::kHeader);
    // Takes the same place as BtnShowSignUp; setLoginOption keeps only one of the two active.
    login->BtnShowSignIn = LinkButton("BtnShowSignIn", card, Layout{{800, 90}, {0, 130}, {0.5f, 0}},
                                      "Have an account? Sign in", look::kHeader);
    login->ToggleAggriment =
        online::MakeChipToggle("ToggleAggriment", card, Layout{{860, 90}, {0, 65}, {0.5f, 0}},
                               "I accept the user agreement and privacy policy", nullptr, 32);
    // The agreement starts out ticked, so the sign-in buttons are refused only after the player
    // clears it.
    login->ToggleAggriment->SetIsOnWithoutNotify(true);
    online::AddTickBox(login->ToggleAggriment);
    login->SignInPanel = sign_in;
    login->SignUpPanel = sign_up;

    // Social routes and the links below the card.
    login->BtnFacebook =
        ui::MakeButton("BtnFacebook", canvas, Layout{{440, 130}, {-235, 330}, {0.5f, 0}},
                       "Facebook", Color::FromHex("#3B5998"));
    login->BtnGoogle =
        ui::MakeButton("BtnGoogle", canvas, Layout{{440, 130}, {235, 330}, {0.5f, 0}}, "Google",
                       Color::FromHex("#DB4437"));
    login->BtnTerms = LinkButton("BtnTerms", canvas, Layout{{400, 80}, {-220, 190}, {0.5f, 0}},
                                 "Terms of use", Color{1, 1, 1, 0.8f}, 34);
    login->BtnPrivacy = LinkButton("BtnPrivacy", canvas, Layout{{400, 80}, {220, 190}, {0.5f, 0}},
                                   "Privacy policy", Color{1, 1, 1, 0.8f}, 34);
    ui::MakeText("TxtVersion", canvas, Layout{{1000, 70}, {0, 90}, {0.5f, 0}},
                 "Version " + engine::Application::Version(), 36, Color{1, 1, 1, 0.55f});

    // The dialogs get a canvas of their own with order 10, against 0 for the screen, to lie above
    // the card and its buttons.
    GameObject* dialogs = ui::MakeCanvas("LoginDialogs", 10);
    login->ForgotPasswordDialog = BuildForgotPasswordDialog(dialogs);
    login->OtpVerificationDialog = BuildOtpVerificationDialog(dialogs);
    DevSignInDialog* dev = BuildDevSignInDialog(dialogs);
    // A provider that was set earlier keeps its place; the dialog built here steps in only when
    // there is none.
    if (!SocialLogin::Provider()) SocialLogin::SetProvider(dev);

    online::DialogFrame popup =
        online::MakeDialogFrame("ResponsePopup", dialogs, {900, 640}, "Message");
    login->ResponsePopup = popup.root;
    login->TxtResponseMessage = ui::MakeText(
        "TextMessage", popup.panel, Layout{{800, 200}, {0, -280}, {0.5f, 1}}, "", 44, look::kInk);
    login->BtnResponseOk = ui::MakeButton(
        "BtnOk", popup.panel, Layout{{400, 130}, {0, 110}, {0.5f, 0}}, "OK", look::kGreen);
    // Closes the popup just as the OK button does. The root pointer is captured by itself because
    // the frame is a local that ends with this function.
    popup.close->on_click.Add([root = popup.root] { root->SetActive(false); });
    return login;
}

}  // namespace korvani
