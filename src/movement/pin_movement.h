#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/coroutine.h"
#include "engine/math.h"
#include "engine/object.h"
#include "records/match_records.h"

namespace korvani::match {
class PinHandeller;
class PinContainerHandller;
}  // namespace korvani::match

namespace korvani::movement {

// Seconds one offline hop takes; online the authority's ActionTime / 1200.
inline constexpr float kOfflineHopSeconds = 0.15f;
inline constexpr float kHopTimeDivisor = 1200.0f;
// Per hop the pin swells by this much per frame for the first half, then shrinks back.
inline constexpr float kHopScaleStep = 0.02f;
// A captured pin walks back one cell per this many seconds (offline).
inline constexpr float kWalkBackCellSeconds = 0.02f;
// How long a trail mark stays on a cell it was left on.
inline constexpr float kTrailSeconds = 0.45f;

using match::PinHandeller;

// Text colour of a seat colour index ("#B6291D" Red, "#04A84D" Green, "#269AFF" Blue, "#E4D732"
// Yellow and anything else).
const char* PinColorHex(int color_index);

// The single token mover of the Game scene: walks pins cell by cell along their seat's route with
// the hop animation, leaves the trail mark, resolves captures offline (through the rules'
// decision made when the move started), walks captured pins home, lays out pins that share a
// cell or have finished, and hands the end of a move back to the turn logic. Reached through
// `Instance`. Main thread.
class PinMovement : public engine::Behaviour<PinMovement> {
  public:
    static PinMovement* Instance;
    static bool PinMove;
    static bool IsRepeatMyTurn;

    PinHandeller* SelectedPin = nullptr;
    int StartPos = 0;
    int destination = 0;
    bool PinWin = false;
    bool PinHit = false;
    bool pinbite = false;
    bool EmptyMovablePins = false;
    bool PinWinStatus = false;  // the controller's own flag cleared by SendPositionOfPinsToServer
    std::map<PinHandeller*, engine::GameObject*> MatchedPinsList;
    std::map<PinHandeller*, engine::GameObject*> MatchedPinsPinList;
    engine::GameObject* TrailTemplate = nullptr;
    // Online: the hop time comes from the announced move's ActionTime.
    float online_hop_seconds = kOfflineHopSeconds;

    void Awake() override;
    void OnDestroy() override;

    void OnPinClick(const std::vector<PinHandeller*>& selectedPins, int PosFrom, int PosTo);
    void MovePinContainerToHome();
    engine::Coroutine MovePinHomeToDestination01(PinHandeller* pin, int posFrom, int posTo,
                                                 bool IsFinalPin);
    void PinMoveDone();
    bool CheckWinningStatus(int playerTurnIndex);
    void SetSelectedPin(bool IsBackMove);
    const char* GetCurrentPinColor() const;
    void DisableRoundAnimationFromPins();
    void DisableCircleAnimation();
    void OffAllPinsCollider();
    void SendPositionOfPinsToServer();

    // Captures and the walk home.
    void GetMatchedPinsOnSameBoardCell();
    void PinBite();
    using PinSet = std::shared_ptr<std::vector<PinHandeller*>>;
    // The pins of `set` walk back together (all those in it at each step, so a set shared by
    // several walks moves every pin named so far); `val` is not used.
    engine::Coroutine PinBackToHomeAnimation(PinSet set, int val);
    void OnlinePinBackToHome(const records::ModelSocialProfile::Online_PinBite& pinBiteResponse);

    // Stacking.
    void ResizeAllPins();
    void ResizeAllWinPins();

    // Walks still running (hops or walks home).
    int RunningWalks() const { return static_cast<int>(walking_.size() + walking_home_.size()); }
    // A captured pin on its way home counts as in the yard for the rules.
    bool IsWalkingHome(const PinHandeller* pin) const { return walking_home_.count(pin) > 0; }
    // The cell the pin stands on once the walks now running have ended: the last cell of its
    // walk, the yard for a captured pin on its way home, else where it is.
    int SettledIndex(const PinHandeller* pin) const;

  private:
    engine::Coroutine OnlineWalkBack(PinHandeller* pin);
    void LeaveTrail(engine::GameObject* cell, bool backward);
    void ResetCellColour(engine::GameObject* cell);
    bool IsOnline() const;
    void WalkEnded(const PinHandeller* pin);
    std::multiset<const PinHandeller*> walking_;
    std::map<const PinHandeller*, int> walk_to_;  // the newest walk's last cell, per pin
    std::multiset<const PinHandeller*> walking_home_;
};

}  // namespace korvani::movement
