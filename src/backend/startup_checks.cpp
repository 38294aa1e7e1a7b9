/*
 * Runs the start-up sequence from the splash screen to the login scene, and handles a lost relay
 * connection later on. The maintenance check leads to the version check and that to the relay; a
 * failed request shows the offline dialog and schedules a fresh run from the maintenance check.
 * check_generation_ marks the newest request, so a late reply to an older one is dropped.
 * relay_connected_ and unreachable_shown_ keep the login load and the offline dialog from being
 * started twice. After a disconnect, a separate polling loop waits for the network and then runs
 * the caller's callback.
 */
#include "backend/startup_checks.h"

#include <spdlog/spdlog.h>

#include "backend/login_services.h"
#include "backend/preferences.h"
#include "engine/coroutine.h"
#include "engine/device.h"
#include "engine/http.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "records/constants.h"
#include "records/json.h"
#include "ui/application_dialog_manager.h"
#include "ui/open_url.h"
#include "ui/view_builder.h"

namespace korvani {

using records::Constants;
using records::Decimal;
using records::ModelJson::MessageNotification;
using records::ModelSocialProfile::AppVersion;
using records::ModelSocialProfile::VersionUpdate;

namespace {

constexpr const char* kLoginScene = "Login";
constexpr const char* kLobbyScene = "Lobby";
constexpr const char* kGameScene = "Game";
constexpr const char* kMaintenancePath = "api/Activemaintenance";
constexpr const char* kVersionPath = "api/appversion";
constexpr long kStartupRequestTimeoutMs = 10000;
// Shared by the overlay template and the sweep in OnConnectedSuccessfully; the two must agree.
constexpr const char* kInternetTag = "Internet";

// Connecting may use up half of the total: 5000 of 10000 ms.
engine::HttpTimeouts StartupTimeouts() {
    engine::HttpTimeouts t;
    t.connect_timeout_ms = kStartupRequestTimeoutMs / 2;
    t.total_timeout_ms = kStartupRequestTimeoutMs;
    return t;
}

using ui::Dialogs;

bool InMenuOrGame(const std::string& scene) {
    return scene == kLobbyScene || scene == kGameScene;
}

}  // namespace

// ---- InternetChecker ----

bool InternetChecker::CheckInternet() {
    // This reads the device's network status and sends no request, so true does not mean that the
    // server answers.
    return engine::Application::InternetReachability() !=
           engine::NetworkReachability::kNotReachable;
}

// Times one whole request, from just before it is sent until its reply is handled. A failed
// request goes to the slow callback too, with the error appended to the text. A time exactly at
// the limit still counts as good.
void InternetChecker::CheckConnectionSpeed(
    std::function<void(const std::string&)> IsConnectionGood,
    std::function<void(const std::string&)> IsConnectionSlow) {
    const std::string url =
        SpeedCheckUrl.empty() ? Constants::BASE_URL + kVersionPath : SpeedCheckUrl;
    engine::HttpTimeouts timeouts;
    timeouts.total_timeout_ms = kSpeedCheckTimeoutMs;
    // The clock gives seconds, so a reply after 0.25 s counts as 250 ms.
    const double started = engine::Time::RealtimeSinceStartup();
    auto request = engine::Http::Get(url, timeouts);
    request->OnDone([started, good = std::move(IsConnectionGood),
                     slow = std::move(IsConnectionSlow)](const engine::HttpResponse& r) {
        if (!r.ok) {
            spdlog::info("connection check failed: {}", r.error);
            if (slow) slow(kConnectionFailed + ": " + r.error);
            return;
        }
        const double took_ms = (engine::Time::RealtimeSinceStartup() - started) * 1000.0;
        if (took_ms > static_cast<double>(kConnectionSlowMs)) {
            if (slow) slow(kConnectionSlow);
            return;
        }
        if (good) good(kConnectionGood);
    });
}

// ---- LatLongEngine ----

void LatLongEngine::Start() {
    Instance = this;
    started_at_s_ = engine::Time::TimeSinceStart();
    if (Dialogs()) WireStartupPopups(*Dialogs());
    MaintanaceMessage();
}

void LatLongEngine::OnDestroy() {
    // A newer instance may have taken the slot, and it must stay registered.
    if (Instance == this) Instance = nullptr;
}

void LatLongEngine::InternetConnectedAgain() {
    // Past the splash screen the checks are over, and a returning connection must not start them
    // again.
    if (engine::SceneManager::ActiveSceneName() != "Splash") return;
    MaintanaceMessage();
}

void LatLongEngine::MaintanaceMessage() {
    // Each request takes the next number and its reply must still match it. If request 1 is slow
    // and a retry sends request 2, the late reply to 1 finds the counter at 2 and is ignored. The
    // pending retry is cancelled because this request takes its place.
    const int generation = ++check_generation_;
    CancelInvoke("Retry");
    auto request = engine::Http::Get(Constants::BASE_URL + kMaintenancePath, StartupTimeouts());
    request->OnDone([this, alive = engine::Ref<LatLongEngine>(this),
                     generation](const engine::HttpResponse& r) {
        // This test must come first, since the generation test below reads a member of the object.
        if (!alive.Get()) return;  // the checks were destroyed while the request was out
        if (generation != check_generation_) return;
        if (!r.ok) {
            spdlog::warn("maintenance check failed: {}", r.error);
            ShowUnreachable();
            return;
        }
        auto notice = records::Read<MessageNotification>(r.body);
        if (!notice) {
            spdlog::warn("maintenance reply unreadable: {}", notice.error());
            ShowUnreachable();
            return;
        }
        HideUnreachable();
        if (notice->data.empty()) {
            Checkappversion();
            return;
        }
        // With a notice up, nothing further is scheduled here; the popup's OK button, wired in
        // WireStartupPopups, carries on.
        IsMaintenanceEnable = true;
        // One popup view: a second message replaces the texts of the first.
        for (const auto& m : notice->data) {
            const std::string text =
                m.msg.str() + "\n\n from " + m.startDate.str() + "\n\n to " + m.stopDate.str();
            if (Dialogs()) Dialogs()->ShowMaintenanceMessage(m.title, text, m.isForcefully);
        }
    });
}

Decimal LatLongEngine::NewestVersionFor(const std::string& platform, const AppVersion& v) {
    // The conditional binds more loosely than ||, so both iOS names take the iOS version and any
    // other platform string takes appVersion.
    return platform == "IPhonePlayer" || platform == "iOS" ? v.appVersionIOS : v.appVersion;
}

// A version text that doesn't parse counts as outdated. Equal versions are current: 1.2 against
// 1.3 needs the update, 1.3 against 1.3 does not.
bool LatLongEngine::IsOutdated(const std::string& version_text, const Decimal& newest) {
    auto mine = Decimal::Parse(version_text);
    if (!mine) return true;
    return *mine < newest;
}

void LatLongEngine::Checkappversion() {
    // The counter is shared with the maintenance check, so starting either request makes an
    // outstanding reply to the other stale.
    const int generation = ++check_generation_;
    CancelInvoke("Retry");
    auto request = engine::Http::Get(Constants::BASE_URL + kVersionPath, StartupTimeouts());
    request->OnDone([this, alive = engine::Ref<LatLongEngine>(this),
                     generation](const engine::HttpResponse& r) {
        if (!alive.Get()) return;  // the checks were destroyed while the request was out
        if (generation != check_generation_) return;
        if (!r.ok) {
            spdlog::warn("version check failed: {}", r.error);
            ShowUnreachable();
            return;
        }
        auto update = records::Read<VersionUpdate>(r.body);
        // A reply that parses but holds no data is handled like a failed request, since there is
        // no version to compare.
        if (!update || !update->data) {
            spdlog::warn("version reply unreadable: {}", update ? "no data" : update.error());
            ShowUnreachable();
            return;
        }
        HideUnreachable();
        // The links are stored before the version is compared, because the update popup's button
        // reads them from the preferences.
        Preferences::SetString(PrefKeys::kLinkForAndroidAppUpdate, update->data->androidLink);
        Preferences::SetString(PrefKeys::kLinkFoIosAppUpdate, update->data->iosLink);
        Preferences::SetIsPaymentActive(update->isPaymentActive);
        const Decimal newest = NewestVersionFor(engine::Application::Platform(), *update->data);
        if (IsOutdated(engine::Application::Version(), newest)) {
            spdlog::info("application {} is older than {}: update needed",
                         engine::Application::Version(), newest.ToString());
            if (Dialogs()) Dialogs()->ShowAppUpdatePopup("Notice", kOutdatedMessage);
            // The sequence ends here for an outdated application: no relay connection is made and
            // no retry scheduled.
            return;
        }
        ConnectAndContinue();
    });
}

void LatLongEngine::ConnectAndContinue() {
    relay_connected_ = false;
    auto go_on = [this] {
        // A repeated connected signal must not start a second coroutine and load the login scene
        // again.
        if (relay_connected_) return;
        relay_connected_ = true;
        HideUnreachable();
        CancelInvoke("RelayWait");
        StartCoroutine(LoadLoginOnceSeen());
    };
    if (!ConnectToRelayHook) {
        go_on();
        return;
    }
    // The relay manager keeps trying by itself; the player hears about it after a while.
    Invoke("RelayWait", kRelayConnectWaitS, [this] {
        if (!relay_connected_) ShowUnreachable();
    });
    ConnectToRelay(go_on);
}

engine::Coroutine LatLongEngine::LoadLoginOnceSeen() {
    // The start screen stays up at least kSplashShownS, however fast the checks were.
    while (engine::Time::TimeSinceStart() - started_at_s_ < kSplashShownS)
        co_await engine::WaitForSeconds(0.05f);
    // The scene may have changed during the wait, and then the login scene must not replace it.
    if (engine::SceneManager::ActiveSceneName() == "Splash")
        engine::SceneManager::LoadScene(kLoginScene);
}

// The dialog opens once however often this is called, but a retry is requested on each call, even
// with no dialog manager. The sequence thus goes on by itself while the dialog is up, and
// HideUnreachable closes it when a check succeeds.
void LatLongEngine::ShowUnreachable() {
    if (!unreachable_shown_ && Dialogs()) {
        unreachable_shown_ = true;
        Dialogs()->ShowInfoDialog(kOfflineTitle, kOfflineMessage, kOfflineButton, [this] {
            unreachable_shown_ = false;
            ++check_generation_;  // the player chose; late replies change nothing
            // Without a name this drops every pending timer, the retry and the relay wait among
            // them, so none of them reopens the dialog after the player's choice.
            CancelInvoke();
            if (PlayOffline) PlayOffline();
        });
    }
    ScheduleRetry();
}

void LatLongEngine::HideUnreachable() {
    // The flag tells whether the checks opened the info dialog; one opened by others is left
    // alone.
    if (!unreachable_shown_) return;
    unreachable_shown_ = false;
    if (Dialogs()) Dialogs()->HideInfoDialog();
}

void LatLongEngine::ScheduleRetry() {
    // The relay wait retries on its own; a failed request is asked again.
    if (IsInvoking("Retry") || relay_connected_) return;
    Invoke("Retry", kRetryS, [this] { MaintanaceMessage(); });
}

// The callback replaces an earlier one and is stored even in other scenes, but polling starts only
// in the lobby or the game. The overlay is limited to multiplayer, and a second disconnect reuses
// the one already up.
void LatLongEngine::OnDisconnectFromRelay(std::function<void()> on_connected_to_internet) {
    OnConnectedToInternet = std::move(on_connected_to_internet);
    const std::string& scene = engine::SceneManager::ActiveSceneName();
    if (!InMenuOrGame(scene)) return;
    if (Constants::GamePlay == Constants::GamePlay_MultiPlayer && !popup &&
        InternetConnectionLosePopup) {
        engine::GameObject* canvas = engine::GameObject::Find("Canvas");
        popup = engine::GameObject::Instantiate(InternetConnectionLosePopup, canvas);
        popup->SetActive(true);
        // The first child is the panel, so the notice inside it shrinks along while the backdrop
        // keeps its size.
        if (popup->ChildCount() > 0) popup->GetChild(0)->SetLocalScale(0.7f);
    }
    Invoke("CheckForInternet", kFirstInternetCheckS, [this] { CheckForInternet(); });
}

void LatLongEngine::CheckForInternet() {
    if (!InternetChecker::CheckInternet()) {
        // Each check schedules the next one, so the polling ends by itself once the network is
        // reachable.
        Invoke("CheckForInternet", kInternetRecheckS, [this] { CheckForInternet(); });
        return;
    }
    OnConnectedSuccessfully();
}

void LatLongEngine::OnConnectedSuccessfully() {
    if (popup) {
        engine::GameObject::Destroy(popup);
        // Cleared so that the next disconnect creates a new overlay.
        popup = nullptr;
    }
    for (engine::GameObject* tagged : engine::GameObject::FindGameObjectsWithTag(kInternetTag))
        engine::GameObject::Destroy(tagged);
    // The member is emptied before the call, so a callback that leads to another
    // OnDisconnectFromRelay can store its successor without losing it.
    auto callback = std::move(OnConnectedToInternet);
    OnConnectedToInternet = nullptr;
    if (callback) callback();
}

// ---- NotificationController ----

void NotificationController::Start() {
    Instance = this;
    // Derives a token from the device identifier, so one is stored without a push service:
    // identifier abc gives local-abc.
    OnTokenReceived("local-" + engine::Application::DeviceUniqueIdentifier());
}

void NotificationController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void NotificationController::OnTokenReceived(const std::string& token) {
    // An empty token must not wipe the stored one, and an unchanged one needs no write.
    if (token.empty() || token == Preferences::GetFcmToken()) return;
    Preferences::SetFcmToken(token);
    spdlog::debug("push registration token stored");
}

void NotificationController::OnMessageReceived(const std::string& message_json) {
    // The log gets the size alone, which keeps the message's content out of it.
    spdlog::info("push message received ({} bytes)", message_json.size());
}

// ---- Building ----

LatLongEngine* CreateStartupChecks() {
    using engine::Color;
    using ui::Layout;
    engine::GameObject* root = engine::GameObject::Create("LatLongEngine");
    // The object must outlive scene loads: it loads the login scene itself and handles disconnects
    // in the lobby and the game.
    engine::GameObject::DontDestroyOnLoad(root);
    auto* checks = root->AddComponent<LatLongEngine>();

    // The reconnecting overlay's template: a dark backdrop with a panel and the notice.
    engine::GameObject* overlay =
        ui::MakeUiObject("InternetConnectionLosePopup", root, Layout{.stretch = true});
    ui::MakeImage("Panel", overlay, Layout{{900, 300}, {0, 0}}, "rounded", Color{0, 0, 0, 0.8f});
    // The text goes inside the panel, child 0 of the overlay, so the panel must be created first.
    ui::MakeText("TxtMessage", overlay->GetChild(0), Layout{{860, 260}, {0, 0}},
                 LatLongEngine::kOverlayText, 48, Color::White());
    overlay->SetTag(kInternetTag);
    // The template stays hidden; OnDisconnectFromRelay activates the copy it makes.
    overlay->SetActive(false);
    checks->InternetConnectionLosePopup = overlay;

    engine::GameObject* push = engine::GameObject::Create("NotificationController");
    engine::GameObject::DontDestroyOnLoad(push);
    push->AddComponent<NotificationController>();

    return checks;
}

// The start-up popups' buttons lead back into the checks.
void WireStartupPopups(ui::ApplicationDialogManager& dialogs) {
    if (dialogs.MaintanaceMessage_) {
        dialogs.MaintanaceMessage_->OnClickOk = [](bool forced) {
            if (!LatLongEngine::Instance) return;
            // A forced notice asks the server again, so the player gets past it only when the
            // reply has changed. An optional one moves on to the version check.
            if (forced)
                LatLongEngine::Instance->MaintanaceMessage();
            else
                LatLongEngine::Instance->Checkappversion();
        };
    }
    if (dialogs.UpdateApp_) {
        dialogs.UpdateApp_->OnClickUpdate = [] {
            const bool ios = engine::Application::Platform() == "IPhonePlayer";
            // The link is read at the click, which picks up what the latest version check stored.
            ui::OpenUrl(Preferences::GetString(ios ? PrefKeys::kLinkFoIosAppUpdate
                                                   : PrefKeys::kLinkForAndroidAppUpdate));
        };
    }
    if (dialogs.NotoificationForSplash_) {
        dialogs.NotoificationForSplash_->OnClickOk = [] {
            // Once a maintenance notice has been received, this button no longer leads on to the
            // version check.
            if (LatLongEngine::Instance && !LatLongEngine::Instance->IsMaintenanceEnable)
                LatLongEngine::Instance->Checkappversion();
        };
    }
}

}  // namespace korvani
