#pragma once

#include <functional>
#include <optional>
#include <string>

namespace korvani {

// The relay manager's connect as the login and start-up screens use it: `then` runs once a
// connection to the relay service is ready. Wired by the application to
// `RelayManager::ConnectToRelay`; when it is not wired (a build or test without a relay) `then`
// runs at once.
inline std::function<void(std::function<void()> then)> ConnectToRelayHook;
void ConnectToRelay(std::function<void()> then);

// Every password, user name, e-mail, mobile number and code the player types is trimmed the same
// way (ASCII white space at both ends) before it is checked, sent or stored, so a password set
// in one dialog always matches the one typed at sign-in.
std::string TrimText(const std::string& text);

// The sign-up form as typed.
struct SignUpForm {
    std::string user_name;
    std::string password;
    std::string confirm_password;
    std::string email;
    std::string mobile;
};

// The first failing check's toast text, in the screen's order (user name, password length,
// confirmation, e-mail, mobile number); none when the form passes.
std::optional<std::string> ValidateSignUpForm(const SignUpForm& form);
// The sign-in form: the mobile number must be longer than 9 characters once trimmed.
std::optional<std::string> ValidateLoginForm(const std::string& mobile);
// New password and confirmation (change password): both longer than 3 once trimmed, and equal.
std::optional<std::string> ValidateNewPassword(const std::string& password,
                                               const std::string& confirm);
// The whole text, ignoring case, is a plain e-mail address (local part of the allowed characters
// in dot-separated runs, '@', dot-separated labels of letters, digits and inner hyphens).
bool IsValidEmailAddress(const std::string& text);

namespace login_text {
inline const std::string kAcceptAgreement = "Kindly accept the user agreement and privacy policy!";
inline const std::string kInvalidMobile = "Please Enter a valid Mobile No.!";
inline const std::string kShortUserName = "Username Minimum 4 character are required!";
inline const std::string kShortPassword = "Password Minimum 4 character are required!";
inline const std::string kPasswordMismatch = "Confirm password does not match!";
inline const std::string kInvalidEmail = "Please Enter a valid Email!";
inline const std::string kCurrentPasswordMismatch = "Current password does not match!";
inline const std::string kForgotInvalidMobile = "Enter valid Mobile Number!";
inline const std::string kAllFieldsRequired = "All fields are required!";
inline const std::string kFacebookFailed = "Facebook Login Failed";
inline const std::string kValidating = "Validating";
inline const std::string kConnecting = "Connecting";
inline const std::string kLoadingData = "Loading data";
}  // namespace login_text

}  // namespace korvani
