/*
 * Turns a provider's answer to a sign-in into the records the Facebook and Google callers expect,
 * and supplies a provider that works from a typed name. Both login routes go through the one
 * installed provider pointer and hand it a callback that checks the identity before passing it on.
 * The development dialog keeps its callback in done_ from Login until OK or Cancel, and clears it
 * as it answers. Its account id depends on the typed name alone, which lets SilentLogin rebuild an
 * identity without stored state.
 */
#include "backend/social_login.h"

#include <spdlog/spdlog.h>

#include <cctype>

#include "backend/login_dialogs.h"
#include "backend/login_services.h"
#include "online/lobby_look.h"
#include "ui/application_dialog_manager.h"
#include "ui/view_builder.h"

namespace korvani {

using records::FbLoginInfo;

// Without a provider, failed runs before this returns. An identity with an empty id counts as a
// failure, just like no identity.
void SocialLogin::FacebookLogin(FbSuccess success, FbFailed failed) {
    if (!provider_) {
        if (failed) failed("no Facebook sign-in on this device");
        return;
    }
    provider_->Login(SignInProviderKind::Facebook,
                     [success = std::move(success),
                      failed = std::move(failed)](std::optional<SocialIdentity> identity) {
                         if (!identity || identity->id.empty()) {
                             if (failed) failed("Facebook sign-in cancelled or failed");
                             return;
                         }
                         FbLoginInfo info;
                         info.id = identity->id;
                         info.first_name = identity->first_name;
                         info.email = identity->email;
                         // The picture address sits two levels down, at picture.data.url, so the
                         // wrappers are filled from the inside out.
                         FbLoginInfo::Picture picture;
                         FbLoginInfo::PictureData data;
                         data.url = identity->photo_url;
                         picture.data = data;
                         info.picture = picture;
                         if (success) success(info, identity->access_token);
                     });
}

void SocialLogin::FBLogout() {
    if (provider_) provider_->Logout(SignInProviderKind::Facebook);
}

void SocialLogin::Logout() {
    FBLogout();
    GoogleLogin::logout({});
}

// There is no failure callback here: with no provider, or after a cancelled sign-in, nothing is
// called, so a caller can't count on hearing back.
void GoogleLogin::login(Callback callback) {
    if (!SocialLogin::Provider()) return;
    SocialLogin::Provider()->Login(
        SignInProviderKind::Google,
        [callback = std::move(callback)](std::optional<SocialIdentity> identity) {
            // Only an answer with an id reaches the login callback.
            if (!identity || identity->id.empty() || !callback) return;
            records::User user;
            user.id = identity->id;
            user.status = true;
            user.email = identity->email;
            // The identity carries a single name, which fills both name fields.
            user.givenName = identity->first_name;
            user.displayName = identity->first_name;
            user.photoUrl = identity->photo_url;
            callback(user, identity->access_token);
        });
}

void GoogleLogin::logout(Callback) {
    if (SocialLogin::Provider()) SocialLogin::Provider()->Logout(SignInProviderKind::Google);
}

// ---- Development provider ----

SocialIdentity DevSignInDialog::IdentityFor(SignInProviderKind kind, const std::string& name) {
    // Letters and digits are lowercased and a run of other bytes becomes one dash, with none left
    // at either end: "Anna  Maria!" gives anna-maria, hence the id dev-anna-maria and the Google
    // token google:dev-anna-maria. Names that differ only in case share an account.
    std::string slug;
    for (char c : TrimText(name)) {
        // isalnum needs a value in the unsigned char range. The 0x80 test makes bytes of non-ASCII
        // characters act as separators.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && std::isalnum(u))
            slug += static_cast<char>(std::tolower(u));
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
    }
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    SocialIdentity id;
    // A name without an ASCII letter or digit yields an empty id, which ClickOk takes as no answer
    // yet.
    if (slug.empty()) return id;
    id.id = "dev-" + slug;
    id.first_name = TrimText(name);
    id.access_token =
        std::string(kind == SignInProviderKind::Facebook ? "facebook:" : "google:") + id.id;
    return id;
}

void DevSignInDialog::Login(SignInProviderKind kind,
                            std::function<void(std::optional<SocialIdentity>)> done) {
    // A sign-in still open is answered as cancelled before the next one starts.
    if (done_) std::exchange(done_, nullptr)(std::nullopt);
    // Kept for ClickOk, which needs it to choose the token's prefix.
    kind_ = kind;
    done_ = std::move(done);
    if (TxtTitle)
        TxtTitle->text = kind == SignInProviderKind::Facebook ? "Facebook (development)"
                                                              : "Google (development)";
    if (InputName) InputName->SetText("");
    GetGameObject()->SetActive(true);
}

void DevSignInDialog::SilentLogin(SignInProviderKind kind, const std::string& account_id,
                                  std::function<void(std::optional<SocialIdentity>)> done) {
    constexpr std::string_view kPrefix = "dev-";
    SocialIdentity identity;
    if (account_id.size() > kPrefix.size() && account_id.starts_with(kPrefix))
        identity = IdentityFor(kind, account_id.substr(kPrefix.size()));
    // Rebuilding from the part after the prefix must give back the same id: dev-anna passes, while
    // dev-Anna comes back as dev-anna and is refused.
    if (identity.id != account_id) return done(std::nullopt);
    identity.first_name.clear();  // the stored record keeps the name the player signed in with
    done(identity);
}

// A name that gives no id leaves the dialog open and done_ pending. Otherwise the dialog is hidden
// and done_ emptied before the callback runs, so a callback that starts another Login doesn't have
// its dialog hidden or its own callback lost.
void DevSignInDialog::ClickOk() {
    ui::ApplicationDialogManager::ClickSound();
    SocialIdentity identity = IdentityFor(kind_, InputName ? InputName->GetText() : "");
    if (identity.id.empty()) return;
    GetGameObject()->SetActive(false);
    if (done_) std::exchange(done_, nullptr)(identity);
}

void DevSignInDialog::ClickCancel() {
    ui::ApplicationDialogManager::ClickSound();
    GetGameObject()->SetActive(false);
    if (done_) std::exchange(done_, nullptr)(std::nullopt);
}

// wired_ keeps the handlers from being added twice, which would handle one click twice. The
// buttons must be set before this runs, because a missing one is not wired later.
void DevSignInDialog::Start() {
    if (wired_) return;
    wired_ = true;
    if (BtnOk) BtnOk->on_click.Add([this] { ClickOk(); });
    if (BtnCancel) BtnCancel->on_click.Add([this] { ClickCancel(); });
}

DevSignInDialog::~DevSignInDialog() {
    // The scene build installs the dialog while it is still hidden, and a component that never
    // woke gets no OnDestroy: the provider is let go here, where every dialog passes.
    if (SocialLogin::Provider() == this) SocialLogin::SetProvider(nullptr);
}

// A new view pointer must be added here too, or a clone would keep pointing at the original's
// widget.
void DevSignInDialog::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(TxtTitle);
    map.RemapInPlace(InputName);
    map.RemapInPlace(BtnOk);
    map.RemapInPlace(BtnCancel);
}

// The frame's close button doubles as Cancel, so closing the dialog answers the sign-in as
// cancelled. The dialog is not installed as the provider here; that is left to the caller.
DevSignInDialog* BuildDevSignInDialog(engine::GameObject* parent) {
    using ui::Layout;
    online::DialogFrame frame =
        online::MakeDialogFrame("DevSignInDialog", parent, {960, 760}, "Sign in");
    auto* dialog = frame.root->AddComponent<DevSignInDialog>();
    dialog->TxtTitle = frame.title;
    dialog->BtnCancel = frame.close;
    ui::MakeText("TxtInfo", frame.panel, Layout{{860, 120}, {0, -250}, {0.5f, 1}},
                 "Development sign-in: the name you type is your account.", 38,
                 online::look::kMuted);
    dialog->InputName = MakeFormInput("InputName", frame.panel, {0, -360}, 820, "Your name");
    dialog->BtnOk = ui::MakeButton("BtnOk", frame.panel, Layout{{560, 140}, {0, -540}, {0.5f, 1}},
                                   "Sign in", online::look::kGreen);
    return dialog;
}

}  // namespace korvani
