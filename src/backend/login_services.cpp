/*
 * Holds the text checks behind the account forms, and a helper that runs a continuation through a
 * hook or directly. The form checks return the message of the first rule that fails, or nullopt
 * when the input passes. They measure trimmed copies, so a caller that sends the text on has to
 * trim it too.
 */
#include "backend/login_services.h"

#include <cctype>

namespace korvani {

void ConnectToRelay(std::function<void()> then) {
    // With a hook set, running `then` is the hook's task; without one it runs before this function
    // returns.
    if (ConnectToRelayHook) {
        ConnectToRelayHook(std::move(then));
        return;
    }
    if (then) then();
}

// Inner spaces stay: "  a b " has first 2 and last 4, which gives the three characters "a b".
std::string TrimText(const std::string& text) {
    const char* const space = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

std::optional<std::string> ValidateSignUpForm(const SignUpForm& form) {
    using namespace login_text;
    if (TrimText(form.user_name).size() <= 3) return kShortUserName;
    const std::string password = TrimText(form.password);
    const std::string confirm = TrimText(form.confirm_password);
    // Length comes before equality, so "abcd" with "abc" reports a short password, not a mismatch.
    if (password.size() <= 3 || confirm.size() <= 3) return kShortPassword;
    if (password != confirm) return kPasswordMismatch;
    if (!IsValidEmailAddress(TrimText(form.email))) return kInvalidEmail;
    if (TrimText(form.mobile).size() <= 9) return kInvalidMobile;
    return std::nullopt;
}

std::optional<std::string> ValidateLoginForm(const std::string& mobile) {
    if (TrimText(mobile).size() <= 9) return login_text::kInvalidMobile;
    return std::nullopt;
}

std::optional<std::string> ValidateNewPassword(const std::string& password,
                                               const std::string& confirm) {
    const std::string p = TrimText(password);
    const std::string c = TrimText(confirm);
    if (p.size() <= 3 || c.size() <= 3) return login_text::kShortPassword;
    if (p != c) return login_text::kPasswordMismatch;
    return std::nullopt;
}

namespace {

bool IsAsciiAlnum(char c) {
    // The cast is needed because isalnum is undefined for negative char values; the bound keeps
    // out letters a locale may add above ASCII.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 0x80;
}

bool IsLocalChar(char c) {
    static const std::string kExtra = "!#$%&'*+/=?^_`{|}~-";
    return IsAsciiAlnum(c) || kExtra.find(c) != std::string::npos;
}

// Dot-separated runs, none empty, each char accepted by `ok`.
template <class Accept>
bool DotRuns(const std::string& text, Accept ok) {
    if (text.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        // A trailing dot leaves start at the text's end, where substr gives an empty run, so "a."
        // fails just as "a..b" does.
        const std::string run = text.substr(start, dot == std::string::npos ? dot : dot - start);
        if (run.empty() || !ok(run)) return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

// Needs a non-empty label, which DotRuns ensures by testing for empty runs first. "a-b" passes and
// "-ab" fails.
bool IsLabel(const std::string& label) {
    if (!IsAsciiAlnum(label.front()) || !IsAsciiAlnum(label.back())) return false;
    for (char c : label)
        if (!IsAsciiAlnum(c) && c != '-') return false;
    return true;
}

}  // namespace

bool IsValidEmailAddress(const std::string& text) {
    const auto at = text.find('@');
    // Exactly one '@' is allowed, so the split below is unambiguous.
    if (at == std::string::npos || text.find('@', at + 1) != std::string::npos) return false;
    const std::string local = text.substr(0, at);
    const std::string domain = text.substr(at + 1);
    const bool local_ok = DotRuns(local, [](const std::string& run) {
        for (char c : run)
            if (!IsLocalChar(c)) return false;
        return true;
    });
    // At least two labels: the address pattern asks for one or more "label." before the last.
    return local_ok && domain.find('.') != std::string::npos && DotRuns(domain, IsLabel);
}

}  // namespace korvani
