#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/object.h"
#include "engine/ui.h"
#include "records/account.h"

namespace korvani {

enum class SignInProviderKind { Facebook, Google };

// What a sign-in provider vouches for: the account id at the provider, the player's name, e-mail
// and picture, and the access token the backend checks with the provider.
struct SocialIdentity {
    std::string id;
    std::string first_name;
    std::string email;
    std::string photo_url;
    std::string access_token;
};

// A Facebook or Google sign-in as the game uses it. A real provider (the platform's Facebook
// SDK, Google sign-in) implements this; the development provider below stands in on desktop
// builds. `done` runs on the main thread, with no identity when the player cancelled or the
// provider failed. docs/sign-in-providers.md tells how a real one plugs in.
class ISignInProvider {
  public:
    virtual ~ISignInProvider() = default;
    virtual void Login(SignInProviderKind kind,
                       std::function<void(std::optional<SocialIdentity>)> done) = 0;
    virtual void Logout(SignInProviderKind kind) = 0;
    // The session the provider still holds for `account_id` from an earlier sign-in, without
    // asking the player (the platform SDKs keep one: Facebook's current access token, Google's
    // silent sign-in). No identity when it holds none; this default holds none.
    virtual void SilentLogin(SignInProviderKind kind, const std::string& account_id,
                             std::function<void(std::optional<SocialIdentity>)> done) {
        (void)kind;
        (void)account_id;
        done(std::nullopt);
    }
};

// Facebook login (`SocialLogin.Instance` in the screens' terms) and Google sign-in over the
// installed provider. FacebookLogin reads the identity as the graph reply `FbLoginInfo`;
// GoogleLogin's callback gets a `User`, called only for an answer with an id. With no provider
// installed both routes fail at once. Main thread only.
class SocialLogin {
  public:
    using FbSuccess = std::function<void(const records::FbLoginInfo&, const std::string& token)>;
    using FbFailed = std::function<void(const std::string& error)>;

    static void SetProvider(ISignInProvider* provider) { provider_ = provider; }
    static ISignInProvider* Provider() { return provider_; }

    static void FacebookLogin(FbSuccess FbLoginSuccess, FbFailed FbLoginFailed);
    static void FBLogout();
    // Signs out of both providers (the login-details dialog's close, the settings' logout).
    static void Logout();

  private:
    static inline ISignInProvider* provider_ = nullptr;
};

class GoogleLogin {
  public:
    using Callback = std::function<void(const records::User&, const std::string& token)>;
    static void login(Callback callback);
    static void logout(Callback callback);
};

// The development sign-in provider: a small dialog asks for a name and vouches for the account
// "dev-<name>" with the token "<facebook|google>:dev-<name>", the form the backend's local test
// verifier accepts once the operator allowed it. Owner: the Login scene (the dialog view).
class DevSignInDialog : public engine::Behaviour<DevSignInDialog>, public ISignInProvider {
  public:
    engine::Text* TxtTitle = nullptr;
    engine::InputField* InputName = nullptr;
    engine::Button* BtnOk = nullptr;
    engine::Button* BtnCancel = nullptr;

    void Login(SignInProviderKind kind,
               std::function<void(std::optional<SocialIdentity>)> done) override;
    void Logout(SignInProviderKind) override {}
    // A development account ("dev-<name>") always still has its session.
    void SilentLogin(SignInProviderKind kind, const std::string& account_id,
                     std::function<void(std::optional<SocialIdentity>)> done) override;
    void ClickOk();
    void ClickCancel();
    // The identity the dialog vouches for when `name` is typed.
    static SocialIdentity IdentityFor(SignInProviderKind kind, const std::string& name);

    ~DevSignInDialog() override;
    void Start() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    SignInProviderKind kind_ = SignInProviderKind::Facebook;
    std::function<void(std::optional<SocialIdentity>)> done_;
    bool wired_ = false;
};

DevSignInDialog* BuildDevSignInDialog(engine::GameObject* parent);

}  // namespace korvani
