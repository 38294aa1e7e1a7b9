#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/coroutine.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "records/lobby.h"
#include "records/match_records.h"

namespace korvani::online {

// The search panel of an online match while its room fills: row 0 is the local player, rows 1
// to 3 follow the match controller's search slots (the seat shown in each); the referee's search
// time counts down ("mm:ss"), and a search still unanswered a grace after it ends here; the master
// of a three- or four-seat room may start early with Play. Becomes the match controller's
// `SearchingPanel`, which the event handling shows and hides. At most one countdown runs. Owner:
// the Game scene. Main thread only.
class WaitingDialogController;

class PlayerSearchingScript : public engine::Behaviour<PlayerSearchingScript> {
  public:
    static inline PlayerSearchingScript* Instance = nullptr;
    static inline const std::string kWaiting = "Waiting...";
    // The search panel's title; also the title of the popup that ends a search without players.
    static inline const std::string kTitle = "Finding players";

    engine::GameObject* SearchingPlayer = nullptr;  // the panel (shown and hidden by others)
    engine::GameObject* OnlinePanel = nullptr;
    engine::GameObject* PrivatePanel = nullptr;
    engine::Text* TxtRoomCode = nullptr;
    engine::Text* TxtTimer = nullptr;
    engine::Text* TxtBetAmount = nullptr;
    engine::Button* BtnPlay = nullptr;
    engine::Button* BtnBack = nullptr;
    engine::Button* BtnShare = nullptr;  // the private variant's
    std::array<engine::GameObject*, 4> Playerlist{};
    std::array<engine::Text*, 4> SearchingNameList{};
    std::array<engine::Image*, 4> SearchingImageList{};
    WaitingDialogController* WaitingDialog = nullptr;

    void InitSearchPanel(const records::ModelSocialProfile::GameInfoDataModel& data);
    void SetPlayButton(bool shown);
    void SetPlayButtonEnable(bool enabled);
    // The fee line and the rows shown for the seat count (once, when the panel first shows).
    void SearchingPlayerAnimationSetup();
    bool CountdownRunning() const { return countdown_.IsRunning(); }

    // "01:15" for 75 seconds.
    static std::string CountdownText(std::int64_t seconds);
    // The invitation shared from a private table: the brand, where to install it, the room code
    // and the room's seats, mode and fee.
    static std::string ShareText(const std::string& room_code, const std::string& web_address,
                                 const records::ModelJson::RoomProperties& room);
    static inline const std::string kShareFile = "capture.png";
    // Back: asks for the match's exit confirmation.
    void ClickBack();
    // Share: stops a share under way and starts a new one (a picture of the screen once this
    // frame is drawn, then the share sheet).
    void ClickShare();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;

    // How long after its search time the panel waits for the referee's answer before it ends
    // the search itself ("No player found with the properties you select", back to the Lobby).
    static constexpr float kSearchAnswerGraceS = 5.0f;
    // The clock that wait runs on: the wall clock, since the referee counts its search in real
    // time whatever pace the game's own clock keeps (a headless client runs a virtual one).
    // Tests replace it.
    static inline std::function<std::chrono::steady_clock::time_point()> WallClock = [] {
        return std::chrono::steady_clock::now();
    };

  private:
    engine::Coroutine Countdown(std::int64_t total_s);
    engine::Coroutine EndUnansweredSearch();
    engine::Coroutine Share();
    void RefreshRows();
    engine::CoroutineHandle countdown_;
    engine::CoroutineHandle search_end_;
    std::chrono::steady_clock::time_point search_answer_due_{};  // by WallClock
    engine::CoroutineHandle share_;
    bool set_up_ = false;
    bool sound_playing_ = false;
};

// The referee's waiting dialog: counts its seconds down ("mm:ss") and runs the cancel action when
// they are over (at once when opened with 0). Hiding it stops the countdown.
class WaitingDialogController : public engine::Behaviour<WaitingDialogController> {
  public:
    engine::Text* TxtTimer = nullptr;
    engine::Button* BtnCancelRequest = nullptr;
    std::function<void()> OnCancelRequest;

    void Init(int seconds, std::function<void()> cancel);
    void SetActive(bool shown);

    void RemapReferences(const engine::CloneMap& map) override;

  private:
    engine::Coroutine Countdown(int seconds);
    engine::CoroutineHandle countdown_;
};

// Adds the search panel and the waiting dialog to the Game scene being built and hands the panel
// to the match controller as its `SearchingPanel`.
PlayerSearchingScript* AddSearchPanel();

}  // namespace korvani::online
