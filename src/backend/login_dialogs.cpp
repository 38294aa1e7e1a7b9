/*
 * Runs four account dialogs and builds their views: the sign-up code, the forgotten password, the
 * password change and the details of a new account. A Build function creates the controls and
 * stores them in a controller component, and the controller's Start wires the buttons to its
 * methods. InitDialog shows a dialog and takes the callbacks its owner passes in, so it has to run
 * before a submit can reach them. Three dialogs check the input, lock the submit button and call
 * RPCController, whose reply decides whether the dialog hides or takes input again. The code
 * dialog sends nothing itself and hands the typed code to its owner.
 */
#include "backend/login_dialogs.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "backend/login_services.h"
#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "backend/social_login.h"
#include "engine/scene.h"
#include "online/lobby_look.h"
#include "ui/application_dialog_manager.h"
#include "ui/dialog_views.h"
#include "ui/open_url.h"
#include "ui/view_builder.h"

namespace korvani {

using engine::Color;
using engine::GameObject;
using ui::Layout;

namespace {

using ui::Dialogs;
using ui::Toast;
void Click() {
    ui::ApplicationDialogManager::ClickSound();
}
// A missing button is skipped, so a view may leave a control out. Each call adds another listener,
// which is why the Start methods guard their wiring with wired_.
void Wire(engine::Button* button, std::function<void()> action) {
    if (button) button->on_click.Add(std::move(action));
}
// A missing field reads as empty text, so the checks in the submit methods treat it like a field
// left blank.
std::string TextOf(const engine::InputField* field) {
    return field ? field->GetText() : std::string();
}
void Clear(engine::InputField* field) {
    if (field) field->SetText("");
}
void SetInteractable(engine::Selectable* s, bool on) {
    if (s) s->interactable = on;
}

}  // namespace

// ---- Code dialog ----

void OtpVerificationDialogController::InitDialog(
    const SignUpVerificationDataModel& verification, std::function<void()> on_resend,
    std::function<void(const std::string&)> on_submit) {
    // The copy and both callbacks are replaced at each opening, so the buttons act for the latest
    // sign-up and not for an earlier one.
    data = verification;
    OnResend = std::move(on_resend);
    OnSubmit = std::move(on_submit);
    GetGameObject()->SetActive(true);
    Clear(InputOtp);
    if (TxtMessage) TxtMessage->text = "One Time Password has been sent to\n" + data.MobileNo.str();
    // Resend stays locked, in the inactive colour, until ResendTimer has run to its end.
    SetInteractable(BtnResend, false);
    if (TxtResend) TxtResend->color = ResendInactive;
    // The old countdown is stopped before its handle is overwritten; otherwise two coroutines
    // could write TxtResend in turn, and the older one would unlock the button too early.
    timer_.Stop();
    timer_ = StartCoroutine(ResendTimer());
}

// The loop includes 0, so with kResendWaitS at 30 it makes 31 passes of one second each, and the
// button unlocks about 31 seconds after the first text appears.
engine::Coroutine OtpVerificationDialogController::ResendTimer() {
    co_await engine::NextFrame{};
    for (int left = kResendWaitS; left >= 0; --left) {
        if (TxtResend) TxtResend->text = fmt::format("Resend OTP in {}s", left);
        co_await engine::WaitForSeconds(1.0f);
    }
    if (TxtResend) {
        TxtResend->text = "Resend OTP";
        TxtResend->color = ResendActive;
    }
    // Reached only when the countdown was not stopped. After Close the button stays locked until
    // InitDialog starts a new countdown.
    SetInteractable(BtnResend, true);
}

void OtpVerificationDialogController::ClickSubmit() {
    Click();
    // The trimmed text serves only the blank check; OnSubmit receives the code as typed. The
    // dialog stays open, so closing it is up to the owner.
    const std::string code = TextOf(InputOtp);
    if (TrimText(code).empty()) return;
    if (OnSubmit) OnSubmit(code);
}

void OtpVerificationDialogController::ClickResend() {
    Click();
    // Only forwards the press. The lock and the countdown begin again when the owner calls
    // InitDialog.
    if (OnResend) OnResend();
}

void OtpVerificationDialogController::Close() {
    timer_.Stop();
    GetGameObject()->SetActive(false);
}

void OtpVerificationDialogController::Start() {
    // A second run would add the listeners again, and one press would then submit twice.
    if (wired_) return;
    wired_ = true;
    Wire(BtnSubmit, [this] { ClickSubmit(); });
    Wire(BtnResend, [this] { ClickResend(); });
    Wire(BtnClose, [this] {
        Click();
        Close();
    });
}

// Passes the control pointers through the clone map, so that a cloned dialog works on its own
// controls. A new pointer field needs its own line here.
void OtpVerificationDialogController::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(InputOtp);
    map.RemapInPlace(TxtMessage);
    map.RemapInPlace(BtnResend);
    map.RemapInPlace(TxtResend);
    map.RemapInPlace(BtnSubmit);
    map.RemapInPlace(BtnClose);
}

// ---- Forgot password ----

void ForgotPasswordDialogController::InitDialog() {
    GetGameObject()->SetActive(true);
    Clear(InputMobileNo);
    SetInteractable(BtnSubmit, true);
}

void ForgotPasswordDialogController::ClickSubmit() {
    Click();
    const std::string mobile = TrimText(TextOf(InputMobileNo));
    // Counts characters after trimming, so 9 are refused and 10 pass. Whether they are digits is
    // not checked here.
    if (mobile.size() < 10) {
        Toast(login_text::kForgotInvalidMobile);
        return;
    }
    // Leaving before the lock and the loader keeps the dialog usable when there is no controller
    // to answer and undo them.
    if (!RPCController::Instance) return;
    SetInteractable(BtnSubmit, false);
    if (Dialogs()) Dialogs()->ShowDataLoader();
    // The button and the loader are reset for either result, so a failed request can be tried
    // again at once. Only success hides the dialog.
    RPCController::Instance->ForgotRequest(mobile, [this](bool status) {
        if (status) Close();
        SetInteractable(BtnSubmit, true);
        if (Dialogs()) Dialogs()->HideDataLoader();
    });
}

void ForgotPasswordDialogController::Close() {
    // The dialog can be closed while a request is still running, so the loader is taken down here
    // too. The request is not cancelled, and its reply still runs the callback above.
    if (Dialogs()) Dialogs()->HideDataLoader();
    GetGameObject()->SetActive(false);
}

void ForgotPasswordDialogController::Start() {
    if (wired_) return;
    wired_ = true;
    Wire(BtnSubmit, [this] { ClickSubmit(); });
    Wire(BtnClose, [this] {
        Click();
        Close();
    });
}

void ForgotPasswordDialogController::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(InputMobileNo);
    map.RemapInPlace(BtnSubmit);
    map.RemapInPlace(BtnClose);
}

// ---- Change password ----

void ChangePasswordDialogController::InitDialog() {
    GetGameObject()->SetActive(true);
    Clear(InputCurrentPassword);
    Clear(InputNewPassword);
    Clear(InputConfirmPassword);
    SetInteractable(BtnSubmit, true);
}

void ChangePasswordDialogController::ClickSubmit() {
    Click();
    const auto stored = Preferences::GetLoginInfo();
    const std::string current = TrimText(TextOf(InputCurrentPassword));
    // The typed password is compared with the stored record before anything is sent, so a wrong
    // one costs no request. Having no stored record counts as a mismatch.
    if (!stored || current != TrimText(stored->Password)) {
        Toast(login_text::kCurrentPasswordMismatch);
        return;
    }
    // Kept untrimmed because ValidateNewPassword trims its own copies. The request below trims in
    // the same way, so the checked and the sent value agree: " abcd " is checked and sent as
    // "abcd".
    const std::string fresh = TextOf(InputNewPassword);
    if (auto failure = ValidateNewPassword(fresh, TextOf(InputConfirmPassword))) {
        Toast(*failure);
        return;
    }
    if (!RPCController::Instance) return;
    records::Dict d;
    d.Set("CurrentPassword", current);
    d.Set("NewPassword", TrimText(fresh));
    d.Set("UserId", Preferences::GetUserId());
    SetInteractable(BtnSubmit, false);
    if (Dialogs()) Dialogs()->ShowDataLoader();
    RPCController::Instance->ChangePassword(d, [this](bool status) {
        // Success hides the dialog directly and does not call OnClose, which belongs to the close
        // button alone. An owner that has to react to both needs more than OnClose.
        if (status) GetGameObject()->SetActive(false);
        SetInteractable(BtnSubmit, true);
        if (Dialogs()) Dialogs()->HideDataLoader();
    });
}

void ChangePasswordDialogController::Start() {
    if (wired_) return;
    wired_ = true;
    Wire(BtnSubmit, [this] { ClickSubmit(); });
    Wire(BtnClose, [this] {
        Click();
        // Hiding is left entirely to OnClose. An owner that replaces the default from
        // BuildChangePasswordDialog has to hide the dialog itself.
        if (OnClose) OnClose();
    });
}

void ChangePasswordDialogController::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(InputCurrentPassword);
    map.RemapInPlace(InputNewPassword);
    map.RemapInPlace(InputConfirmPassword);
    map.RemapInPlace(BtnSubmit);
    map.RemapInPlace(BtnClose);
}

// ---- Login details ----

void LoginDetailController::InitDialog(std::function<void()> on_update) {
    OnUpdateLoginInfo = std::move(on_update);
    // What the player typed at sign-up is not asked again: the name and number come filled in
    // (from the stored profile, or else the sign-up's own record), ready to keep or to replace.
    const auto profile = Preferences::GetProfile();
    const auto login = Preferences::GetLoginInfo();
    // Gives the first option that is not blank, trimmed. With a Nickname of "  " and a userName of
    // " Ann " the result is "Ann"; if all are blank it is empty.
    auto first = [](std::initializer_list<std::string> options) {
        for (const std::string& o : options)
            if (!TrimText(o).empty()) return TrimText(o);
        return std::string();
    };
    // The order sets the priority: the profile's Nickname, then its userName, then the login
    // record. A missing profile or record contributes empty strings, which the helper passes over.
    const std::string name =
        first({profile ? profile->Nickname.str() : "", profile ? profile->userName.str() : "",
               login ? login->Nickname : ""});
    const std::string mobile =
        first({profile ? profile->MobileNo.str() : "", login ? login->MobileNo : ""});
    for (auto [input, value] :
         {std::pair{InputUsername, name}, std::pair{InputMobileNumber, mobile}}) {
        if (!input) continue;
        input->replace_prefilled = true;
        // Only an empty field is filled, so text the player typed before the dialog was opened
        // again is kept.
        if (input->GetText().empty() && !value.empty()) input->SetText(value);
    }
    GetGameObject()->SetActive(true);
}

void LoginDetailController::FollowToggle() {
    // A missing toggle counts as not agreed and leaves the button locked.
    SetInteractable(BtnSubmit, toggleAgree && toggleAgree->IsOn());
}

// Brings the view into a known state each time it is enabled: no loader left over from an earlier
// request, and a button that matches the toggle even if the toggle was set without notifying.
void LoginDetailController::OnEnable() {
    if (Loader) Loader->SetActive(false);
    FollowToggle();
}

void LoginDetailController::ClickSubmit() {
    Click();
    const std::string name = TrimText(TextOf(InputUsername));
    const std::string mobile = TrimText(TextOf(InputMobileNumber));
    if (name.empty() && mobile.empty()) {
        Toast(login_text::kAllFieldsRequired);
        return;
    }
    if (!RPCController::Instance) return;
    // The toggle is locked together with the button, because flipping it during the request would
    // run FollowToggle and unlock the button for a second submission.
    SetInteractable(toggleAgree, false);
    SetInteractable(BtnSubmit, false);
    if (Loader) Loader->SetActive(true);
    records::Dict d;
    d.Set("UserId", Preferences::GetUserId());
    d.Set("userName", name);
    d.Set("MobileNo", mobile);
    d.Set("ReferralCode", TrimText(TextOf(InputReferral)));
    // The key is left out when the field is blank, so a request without a code carries no "OTP"
    // entry at all.
    if (const std::string code = TrimText(TextOf(InputOtp)); !code.empty()) d.Set("OTP", code);
    RPCController::Instance->SetLoginDetail(d, [this](bool status) {
        if (Loader) Loader->SetActive(false);
        // This has to come before the next line, which reads the toggle's interactable flag. After
        // a failure the toggle is free again, so the button unlocks if it is on. After a success
        // the toggle is still locked, so the button stays locked as well.
        if (!status) SetInteractable(toggleAgree, true);
        SetInteractable(BtnSubmit, toggleAgree && toggleAgree->IsOn() && toggleAgree->interactable);
        if (!status) return;
        // The dialog is hidden first, so the owner's callback already finds it closed.
        GetGameObject()->SetActive(false);
        if (OnUpdateLoginInfo) OnUpdateLoginInfo();
    });
}

// The provider session and the stored record are dropped before the scene loads. The login screen
// signs in automatically from a stored record, so one left behind could bring the player straight
// back in.
void LoginDetailController::ClickClose() {
    Click();
    SocialLogin::Logout();
    Preferences::ClearLoginInfo();
    engine::SceneManager::LoadScene("Login");
}

void LoginDetailController::Start() {
    if (wired_) return;
    wired_ = true;
    Wire(BtnSubmit, [this] { ClickSubmit(); });
    Wire(BtnClose, [this] { ClickClose(); });
    // The new value is ignored because FollowToggle reads the toggle itself, which keeps the rule
    // for the button in one place.
    if (toggleAgree) toggleAgree->on_value_changed.Add([this](bool) { FollowToggle(); });
    Wire(BtnPrivacy, [] {
        Click();
        // Without stored contact details the press only makes the click sound.
        if (auto c = Preferences::GetContactInfo()) ui::OpenUrl(c->privacyUrl);
    });
    Wire(BtnTerms, [] {
        Click();
        if (auto c = Preferences::GetContactInfo()) ui::OpenUrl(c->termsUrl);
    });
}

void LoginDetailController::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(InputUsername);
    map.RemapInPlace(InputMobileNumber);
    map.RemapInPlace(InputReferral);
    map.RemapInPlace(InputOtp);
    map.RemapInPlace(toggleAgree);
    map.RemapInPlace(BtnSubmit);
    map.RemapInPlace(BtnClose);
    map.RemapInPlace(BtnPrivacy);
    map.RemapInPlace(BtnTerms);
    map.RemapInPlace(Loader);
}

// ---- Views ----

engine::InputField* MakeFormInput(const std::string& name, GameObject* parent,
                                  engine::Vec2 position, float width,
                                  const std::string& placeholder, engine::InputContentType type) {
    GameObject* object = ui::MakeImage(name, parent, Layout{{width, 120}, position, {0.5f, 1}},
                                       "rounded", online::look::kChipOff)
                             ->GetGameObject();
    auto* input = object->AddComponent<engine::InputField>();
    input->placeholder = placeholder;
    input->content_type = type;
    // A general limit. A caller that needs a tighter one sets it on the returned field, as the
    // code dialog does with kOtpCharsMax.
    input->character_limit = 64;
    input->font_size = 44;
    input->text_color = online::look::kInk;
    input->alignment = engine::TextAnchor::kMiddleLeft;
    return input;
}

namespace {

constexpr float kFormWidth = 820;

engine::Button* PanelButton(const std::string& name, GameObject* panel, float y,
                            const std::string& label, Color colour, float width = 560) {
    return ui::MakeButton(name, panel, Layout{{width, 140}, {0, y}, {0.5f, 1}}, label, colour);
}

}  // namespace

OtpVerificationDialogController* BuildOtpVerificationDialog(GameObject* parent) {
    online::DialogFrame frame =
        online::MakeDialogFrame("OtpVerificationDialog", parent, {960, 960}, "Verify Mobile");
    auto* dialog = frame.root->AddComponent<OtpVerificationDialogController>();
    dialog->BtnClose = frame.close;
    dialog->TxtMessage =
        ui::MakeText("TxtMessage", frame.panel, Layout{{860, 150}, {0, -260}, {0.5f, 1}}, "", 42,
                     online::look::kInk);
    dialog->InputOtp = MakeFormInput("InputOtp", frame.panel, {0, -380}, 600, "Enter OTP",
                                     engine::InputContentType::kIntegerNumber);
    dialog->InputOtp->character_limit = OtpVerificationDialogController::kOtpCharsMax;
    dialog->InputOtp->alignment = engine::TextAnchor::kMiddleCenter;
    // The image has zero alpha: it gives the button an area of 600 by 90 while only the text
    // placed on it is visible.
    dialog->BtnResend =
        ui::MakeImage("BtnResend", frame.panel, Layout{{600, 90}, {0, -540}, {0.5f, 1}}, "square",
                      Color{0, 0, 0, 0})
            ->GetGameObject()
            ->AddComponent<engine::Button>();
    dialog->TxtResend =
        ui::MakeText("Text", dialog->BtnResend->GetGameObject(), Layout{.stretch = true},
                     "Resend OTP", 40, dialog->ResendInactive, engine::FontStyle::kBold);
    dialog->BtnSubmit = PanelButton("BtnSubmit", frame.panel, -680, "Submit", online::look::kGreen);
    return dialog;
}

ForgotPasswordDialogController* BuildForgotPasswordDialog(GameObject* parent) {
    online::DialogFrame frame =
        online::MakeDialogFrame("ForgotPasswordDialog", parent, {960, 760}, "Forgot Password");
    auto* dialog = frame.root->AddComponent<ForgotPasswordDialogController>();
    dialog->BtnClose = frame.close;
    ui::MakeText("TxtInfo", frame.panel, Layout{{860, 120}, {0, -250}, {0.5f, 1}},
                 "A temporary password is sent to your registered mobile number.", 38,
                 online::look::kMuted);
    dialog->InputMobileNo = MakeFormInput("InputMobileNo", frame.panel, {0, -360}, kFormWidth,
                                          "Mobile No.", engine::InputContentType::kIntegerNumber);
    dialog->BtnSubmit = PanelButton("BtnSubmit", frame.panel, -540, "Send", online::look::kGreen);
    return dialog;
}

ChangePasswordDialogController* BuildChangePasswordDialog(GameObject* parent) {
    online::DialogFrame frame =
        online::MakeDialogFrame("ChangePasswordDialog", parent, {960, 1000}, "Change Password");
    auto* dialog = frame.root->AddComponent<ChangePasswordDialogController>();
    dialog->BtnClose = frame.close;
    // The default for OnClose. The root pointer is captured by value because `frame` is a local
    // that ends with this function.
    dialog->OnClose = [root = frame.root] { root->SetActive(false); };
    const auto pw = engine::InputContentType::kPassword;
    dialog->InputCurrentPassword = MakeFormInput("Current_Password", frame.panel, {0, -250},
                                                 kFormWidth, "Current password", pw);
    dialog->InputNewPassword =
        MakeFormInput("New_Password", frame.panel, {0, -400}, kFormWidth, "New password", pw);
    dialog->InputConfirmPassword = MakeFormInput("Confirm_Password", frame.panel, {0, -550},
                                                 kFormWidth, "Confirm password", pw);
    dialog->BtnSubmit = PanelButton("BtnSubmit", frame.panel, -730, "Change", online::look::kGreen);
    return dialog;
}

LoginDetailController* BuildLoginDetailDialog(GameObject* parent) {
    online::DialogFrame frame =
        online::MakeDialogFrame("LoginDetailDialog", parent, {960, 1370}, "Your Details");
    auto* dialog = frame.root->AddComponent<LoginDetailController>();
    dialog->BtnClose = frame.close;
    // The four inputs are spaced 150 apart, from -250 to -700. Each is 120 high, which leaves a
    // gap of 30, so another row means moving everything below it.
    dialog->InputUsername =
        MakeFormInput("InputUsername", frame.panel, {0, -250}, kFormWidth, "User name");
    dialog->InputMobileNumber =
        MakeFormInput("InputMobileNumber", frame.panel, {0, -400}, kFormWidth, "Mobile No.",
                      engine::InputContentType::kIntegerNumber);
    dialog->InputReferral =
        MakeFormInput("InputReferral", frame.panel, {0, -550}, kFormWidth, "Referral code");
    dialog->InputOtp =
        MakeFormInput("InputOtp", frame.panel, {0, -700}, kFormWidth, "Code sent to a new number",
                      engine::InputContentType::kIntegerNumber);
    dialog->toggleAgree =
        online::MakeChipToggle("toggleAgree", frame.panel, Layout{{820, 110}, {0, -870}, {0.5f, 1}},
                               "I accept the terms and privacy policy", nullptr, 38);
    // Starts agreed. No notification is needed, since OnEnable reads the toggle directly when it
    // sets the submit button.
    dialog->toggleAgree->SetIsOnWithoutNotify(true);
    online::AddTickBox(dialog->toggleAgree);
    // The two buttons share a row: centred at -210 and 210 with a width of 380, they leave a gap
    // of 40 in the middle.
    dialog->BtnTerms =
        ui::MakeButton("BtnTerms", frame.panel, Layout{{380, 90}, {-210, -990}, {0.5f, 1}}, "Terms",
                       online::look::kHeader);
    dialog->BtnPrivacy =
        ui::MakeButton("BtnPrivacy", frame.panel, Layout{{380, 90}, {210, -990}, {0.5f, 1}},
                       "Privacy", online::look::kHeader);
    dialog->BtnSubmit =
        PanelButton("BtnSubmit", frame.panel, -1130, "Submit", online::look::kGreen);
    GameObject* loader =
        ui::MakeImage("Loader", frame.panel, Layout{{110, 110}, {0, 150}, {0.5f, 0}}, "spinner",
                      online::look::kGold)
            ->GetGameObject();
    loader->AddComponent<ui::Spin>();
    // Hidden until ClickSubmit shows it for the length of a request.
    loader->SetActive(false);
    dialog->Loader = loader;
    return dialog;
}

}  // namespace korvani
