#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/coroutine.h"
#include "engine/event.h"
#include "engine/object.h"
#include "records/match_records.h"
#include "rules/turn.h"

namespace korvani::match {

class PlayerController;

// Euler rotation (degrees) that shows face `value` (1..6) of the dice model; none outside 1..6.
std::optional<engine::Vec3> DiceFaceRotation(int value);
// The face a rotation shows, 0 when it is none of the six.
int DiceFaceOf(engine::Vec3 euler);

// Seconds the roll animation of one value lasts before its end event.
inline constexpr float kDiceRollAnimationSeconds = 0.6f;
// The computer's roll waits this long after its turn begins.
inline constexpr float kComputerRollDelaySeconds = 0.8f;
inline constexpr float kSixEffectSeconds = 0.6f;
inline constexpr float kPassTurnPauseSeconds = 0.5f;

// The dice of one seat (on child 0 of the seat's dice holder, tagged "Dice"). Only the dice of
// the seat on turn is shown; a shown dice becomes the current one (`instance`). Offline it draws
// the value, applies the dice rules through the rules library (forced six, third six) and
// passes turns; online it asks for rolls and animates what the authority sends. Owner: its seat's
// dice holder. Main thread.
class DiceController : public engine::Behaviour<DiceController> {
  public:
    static DiceController* instance;
    static bool ValidToRoll;
    static int LastDiceNumber;

    engine::GameObject* Dice = nullptr;  // the model rotated to show a face
    int DiceNumber = 1;
    engine::GameObject* ParticlesOnSix = nullptr;
    PlayerController* PlayerOnTurn = nullptr;
    bool isAutoMove = false;
    std::function<void()> OnRolledDice;
    bool IsRollOnClick = false;

    void GetDiceNumber(bool IsRollOnClick);
    engine::Coroutine RollDice(int value, bool isAutoMove, std::function<void()> OnRolledDice);
    void OnAnimationComplete();
    void CheckDiceNumberConditions();
    engine::Coroutine AssignNextTurn();
    void CheckToRollDice();
    // Online roll with animation; a value outside 1..6 changes nothing and is logged.
    void RollAndSetDice(const records::ModelSocialProfile::DiceNumberModel& model);
    void SetLastDiceNumber();

    bool Rolling() const { return rolling_; }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void LateUpdate() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    engine::Coroutine RollAnimation(int value);
    engine::Coroutine SixEffect();
    bool rolling_ = false;
    std::uint64_t roll_turn_ = 0;           // GameController::RoomDecisions when the roll began
    engine::ListenerId undo_time_out_ = 0;  // on GameController::OnUndoDiceTimeOut while shown
    int shown_face_ = 1;
    float anim_clock_ = 0;
    std::optional<rules::RollOutcome> pending_roll_;
};

}  // namespace korvani::match
