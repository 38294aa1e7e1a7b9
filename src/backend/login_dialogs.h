#pragma once

#include <functional>
#include <string>

#include "engine/coroutine.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "records/account.h"

namespace korvani {

// The one-time code dialog of a sign-up. Opening it (InitDialog) empties the code, names the
// mobile number and starts the resend countdown: one frame later "Resend OTP in 30s", then one
// step a second down to 0, and a second after 0 the resend button is active ("Resend OTP").
// At most one countdown runs; opening again restarts it, closing stops it. Owner: the login
// scene. Main thread only.
class OtpVerificationDialogController : public engine::Behaviour<OtpVerificationDialogController> {
  public:
    using SignUpVerificationDataModel = records::ModelJson::SignUpVerificationDataModel;
    static constexpr int kResendWaitS = 30;
    static constexpr int kOtpCharsMax = 12;

    engine::InputField* InputOtp = nullptr;
    engine::Text* TxtMessage = nullptr;
    engine::Button* BtnResend = nullptr;
    engine::Text* TxtResend = nullptr;
    engine::Button* BtnSubmit = nullptr;
    engine::Button* BtnClose = nullptr;
    engine::Color ResendActive = engine::Color::FromHex("#04A84D");
    engine::Color ResendInactive{0.55f, 0.58f, 0.63f, 1};
    std::function<void(const std::string& code)> OnSubmit;
    std::function<void()> OnResend;
    SignUpVerificationDataModel data;

    void InitDialog(const SignUpVerificationDataModel& data, std::function<void()> OnResend,
                    std::function<void(const std::string&)> OnSubmit);
    void ClickSubmit();
    void ClickResend();
    void Close();
    bool TimerRunning() const { return timer_.IsRunning(); }

    void Start() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    engine::Coroutine ResendTimer();
    engine::CoroutineHandle timer_;
    bool wired_ = false;
};

// Sends a temporary password to a registered mobile number ("forgotpassword"). Owner: the login
// scene. Main thread only.
class ForgotPasswordDialogController : public engine::Behaviour<ForgotPasswordDialogController> {
  public:
    engine::InputField* InputMobileNo = nullptr;
    engine::Button* BtnSubmit = nullptr;
    engine::Button* BtnClose = nullptr;

    void InitDialog();
    void ClickSubmit();
    void Close();
    void Start() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    bool wired_ = false;
};

// Changes the password of the signed-in account ("changepassword"), opened from the settings.
// The typed current password must equal the stored one; the new password is trimmed exactly as
// sign-in trims what is typed there, so the stored login record keeps working. Owner: the scene
// that opens it. Main thread only.
class ChangePasswordDialogController : public engine::Behaviour<ChangePasswordDialogController> {
  public:
    engine::InputField* InputCurrentPassword = nullptr;
    engine::InputField* InputNewPassword = nullptr;
    engine::InputField* InputConfirmPassword = nullptr;
    engine::Button* BtnSubmit = nullptr;
    engine::Button* BtnClose = nullptr;
    // The scene's own hiding on close (the close button itself only plays the click).
    std::function<void()> OnClose;

    void InitDialog();
    void ClickSubmit();
    void Start() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    bool wired_ = false;
};

// The details a new account completes on its first lobby visit ("profilecomplete"). The submit
// button follows the agreement toggle. Closing signs out and returns to "Login". Owner: the
// Lobby scene. Main thread only.
class LoginDetailController : public engine::Behaviour<LoginDetailController> {
  public:
    engine::InputField* InputUsername = nullptr;
    engine::InputField* InputMobileNumber = nullptr;
    engine::InputField* InputReferral = nullptr;
    // The code the backend texts to a number new to this account: a number is attached only
    // with it (the first submission asks for it, the second carries it as "OTP").
    engine::InputField* InputOtp = nullptr;
    engine::Toggle* toggleAgree = nullptr;
    engine::Button* BtnSubmit = nullptr;
    engine::Button* BtnClose = nullptr;
    engine::Button* BtnPrivacy = nullptr;
    engine::Button* BtnTerms = nullptr;
    engine::GameObject* Loader = nullptr;
    std::function<void()> OnUpdateLoginInfo;

    void InitDialog(std::function<void()> OnUpdateLoginInfo);
    void ClickSubmit();
    void ClickClose();
    void OnEnable() override;
    void Start() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void FollowToggle();
    bool wired_ = false;
};

// Views of the dialogs above, built hidden under `parent` (a canvas).
OtpVerificationDialogController* BuildOtpVerificationDialog(engine::GameObject* parent);
ForgotPasswordDialogController* BuildForgotPasswordDialog(engine::GameObject* parent);
ChangePasswordDialogController* BuildChangePasswordDialog(engine::GameObject* parent);
LoginDetailController* BuildLoginDetailDialog(engine::GameObject* parent);

// A labelled one-line input on a light chip, as every form of the account screens uses.
engine::InputField* MakeFormInput(
    const std::string& name, engine::GameObject* parent, engine::Vec2 position, float width,
    const std::string& placeholder,
    engine::InputContentType type = engine::InputContentType::kStandard);

}  // namespace korvani
