#pragma once

#include <functional>
#include <string>

#include "engine/coroutine.h"
#include "engine/object.h"
#include "records/account.h"

namespace korvani {
namespace ui {
class ApplicationDialogManager;
}

// Whether a network is there, and whether the backend answers fast enough. The page fetched by
// the speed check is a setting; it defaults to the backend's own version path, so the check
// never leaves the machines the game already talks to.
class InternetChecker {
  public:
    static constexpr long kConnectionSlowMs = 3000;
    static constexpr long kSpeedCheckTimeoutMs = 10000;
    static inline const std::string kConnectionGood = "Connection Speed Good!";
    static inline const std::string kConnectionSlow = "Connection Speed Slow!";
    static inline const std::string kConnectionFailed = "No connection to the server";

    // Empty: the backend's "api/appversion" under `Constants::BASE_URL`.
    static inline std::string SpeedCheckUrl;

    static bool CheckInternet();
    // Downloads the page and waits for the end. A download that finished within
    // kConnectionSlowMs calls `IsConnectionGood`; a slower one, or one that failed, calls
    // `IsConnectionSlow` (a failure with kConnectionFailed and the error) — a failed download is
    // never reported as good.
    static void CheckConnectionSpeed(std::function<void(const std::string&)> IsConnectionGood,
                                     std::function<void(const std::string&)> IsConnectionSlow);
};

// The start scene's checks before the login screen: maintenance notices, then the application
// version (a forced update when outdated), then the relay connection, then "Login". A request
// that fails tells the player the server cannot be reached, offers to play offline, and tries
// again every kRetryS seconds (and whenever the relay manager reports the internet back). Also
// shows the reconnecting overlay in "Lobby" and "Game" when a relay connection is asked for
// without a network. Registers itself as `Instance`; lives in the start scene. Main thread only.
class LatLongEngine : public engine::Behaviour<LatLongEngine> {
  public:
    static inline LatLongEngine* Instance = nullptr;

    static constexpr float kRetryS = 5.0f;
    // The start screen is seen at least this long.
    static constexpr float kSplashShownS = 1.0f;
    static constexpr float kInternetRecheckS = 5.0f;
    static constexpr float kFirstInternetCheckS = 0.5f;
    // How long the relay may take before the player hears it cannot be reached.
    static constexpr float kRelayConnectWaitS = 10.0f;
    static inline const std::string kOutdatedMessage =
        "You are using outdated application \n Please Update";
    static inline const std::string kOverlayText = "Disconnected From Server  Reconnecting...";
    static inline const std::string kOfflineTitle = "Server not reachable";
    static inline const std::string kOfflineMessage =
        "Korvani cannot reach its server right now.\nYou can still play offline; the game keeps "
        "trying to connect.";
    static inline const std::string kOfflineButton = "Play Offline";

    // Where "Play Offline" goes (the lobby); set by the application.
    static inline std::function<void()> PlayOffline;

    bool IsMaintenanceEnable = false;
    engine::GameObject* InternetConnectionLosePopup = nullptr;  // overlay template
    engine::GameObject* popup = nullptr;                        // the overlay shown
    std::function<void()> OnConnectedToInternet;

    void MaintanaceMessage();
    void Checkappversion();
    void OnDisconnectFromRelay(std::function<void()> on_connected_to_internet);
    void CheckForInternet();
    void OnConnectedSuccessfully();
    // The relay manager's notice that the internet is back: the checks start over.
    void InternetConnectedAgain();

    // The newest version for this platform from the reply; the desktop build counts as the
    // Android client (the store link it reads is "LinkForAndroidAppUpdate").
    static records::Decimal NewestVersionFor(const std::string& platform,
                                             const records::ModelSocialProfile::AppVersion& v);
    // Whether the application's version text is below the newest; an unreadable version text
    // counts as outdated.
    static bool IsOutdated(const std::string& version_text, const records::Decimal& newest);

    void Start() override;
    void OnDestroy() override;

  private:
    engine::Coroutine LoadLoginOnceSeen();
    void ShowUnreachable();
    void HideUnreachable();
    void ScheduleRetry();
    void ConnectAndContinue();
    double started_at_s_ = 0;
    int check_generation_ = 0;  // a newer check makes the replies of older ones stale
    bool unreachable_shown_ = false;
    bool relay_connected_ = false;
};

// The push-message registration. No push service reaches a desktop build, so the stand-in hands
// out one token made from the device identifier (stored with `SetFcmToken`, sent by the lobby
// with "updatefcmtoken"); incoming messages are only logged here. Lives for the whole run.
class NotificationController : public engine::Behaviour<NotificationController> {
  public:
    static inline NotificationController* Instance = nullptr;
    void OnTokenReceived(const std::string& token);
    void OnMessageReceived(const std::string& message_json);
    void Start() override;
    void OnDestroy() override;
};

// Builds the checks' objects in the start scene: LatLongEngine with its overlay template, and
// the push stand-in (kept across scenes). Wires the start-up popups' buttons.
LatLongEngine* CreateStartupChecks();
// Points the three start-up popups' buttons back into the checks (maintenance again when forced,
// else the version check; the store link; the version check after a notice).
void WireStartupPopups(ui::ApplicationDialogManager& dialogs);

}  // namespace korvani
