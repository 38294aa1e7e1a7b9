#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/coroutine.h"
#include "engine/object.h"
#include "online/relay_manager.h"
#include "records/constants.h"

namespace korvani::online {

// The Game scene's end of the match event protocol: raises the player's requests to the room
// referee and applies every broadcast it receives through the match's operations. Only the
// referee (sender 0) may send broadcasts; client events (the private start, the win notice)
// count from any member, but chat only as the referee relays it (sender 0, in the sender's
// authenticated name); requests are ignored on receipt. Every broadcast is checked before it
// touches the board (wire::CheckBroadcast) and dropped with a log line when it fails.
//
// Lives in the Game scene and works only in online matches (it disables itself otherwise).
// While enabled it is `Instance`, the relay listener and the one match-event handler of
// RelayManager. `IsAllowEvents` closes when the app resumes and opens at the referee's
// FORE_GROUND_STATUS_ON_UPDATE; the refresh is asked for again while it stays closed, and after
// kGateRetriesMax unanswered requests the gate opens by itself, so it never stays shut. Main
// thread only.
class EventController : public engine::Behaviour<EventController>, public IRelayCallbacks {
  public:
    using Ev = records::Constants::LudoEvent;

    static inline EventController* Instance = nullptr;
    // Called after every event that was applied (code, content): tools and tests watch the match.
    static inline std::function<void(std::uint8_t, const std::string&)> OnApplied;

    // How long the gate waits for the refresh answer before asking again, and how often.
    static constexpr float kGateRetryS = 3.0f;
    static constexpr int kGateRetriesMax = 3;

    bool IsAllowEvents = true;

    // ---- Requests ----
    void RaiseEvent(Ev EventCode, const std::string& data);
    void SendGameinitEvent();
    void SendDiceNumberEvent(const std::string& UserID);
    void PinSelected(const std::string& UserId, int PinName, int PosFrom, int PosTo,
                     int Dice_Number, bool IsRepeatMyTurn, bool IsMove, bool IsBack);
    void OnSelectDiceNumber(const std::string& userId, int value);
    void UndoDiceNumber(const std::string& userId);
    void LeaveRoom(const std::string& UserId, bool IsLeave);
    void ForeGround(const std::string& UserId);
    void BackGround(const std::string& UserId);  // raises nothing
    void PlayPrivateGame();
    void StartPrivateGame();
    void PinWin(const std::string& UserId);

    // ---- Receiving ----
    void ServerResponse(std::uint8_t eventCode, const std::string& data, int senderID);
    static std::string GetEventName(std::uint8_t code);
    static bool IsChatCode(std::uint8_t code);
    // Before every SET_TURN: offer rings off, every seat's timer and dice off.
    void ResetPlayer();

    // Engine hooks.
    void Start() override;
    void OnDestroy() override;

  private:
    void Apply(Ev code, const std::string& data);
    void ApplyForegroundCount(const std::string& data);
    void ApplyResult(const std::string& data);
    void RequestRefresh();  // the Game scene's part of a pause or a re-entry
    void OnResumed();
    engine::Coroutine WatchGate(int generation);
    void ShowLoaderPanel(bool show);
    void BackToLobby();
    bool KnownUser(const std::string& user_id) const;
    bool FromMaster(int sender) const;  // the room's master client raised it

    double pot_base_ = 0;  // the winning amount before this match's seat data
    bool pot_base_set_ = false;
    int gate_generation_ = 0;
    bool refresh_answered_ = true;  // no refresh asked for since the last pause, or answered
};

// Adds the event controller to the Game scene being built (call from its builder).
void AddEventController();

}  // namespace korvani::online
