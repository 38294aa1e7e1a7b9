#pragma once

#include <vector>

#include "engine/coroutine.h"
#include "engine/object.h"
#include "rules/computer.h"

namespace korvani::match {
class PinHandeller;
}

namespace korvani::computer {

// Seconds the computer thinks between the offer of its pins and its choice.
inline constexpr float kBotThinkSeconds = 1.0f;

// The computer player of an offline match against the computer: it chooses which of the offered
// pins a computer seat moves and hands the choice to the token mover exactly as a tap would. The
// level (Easy: the six fixed rules; Hard: the search over the dice) is read from the store when
// the Game scene starts; the decision itself is the rules library's, over the board as it stands
// after the think, so the scene and the simulator play alike. One decision per offer, no state
// between turns. Reached through `Instance` while the Game scene lives. Main thread.
class BotMovement : public engine::Behaviour<BotMovement> {
  public:
    static BotMovement* Instance;

    rules::Level level = rules::Level::Easy;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Started by the match when a computer seat's pins are offered: waits, then selects.
    engine::Coroutine OnAutoPlayBotSelectPinToMove01(
        std::vector<match::PinHandeller*> MovablePinsList);
    // The decision for the seat on turn and the current dice value, without waiting (tests).
    rules::Decision Decide() const;

  private:
    // The offered pin the decision names; the first offered pin when the decision names none
    // (every rule passed) or a pin that is not offered.
    static match::PinHandeller* PinFor(const rules::Decision& d,
                                       const std::vector<match::PinHandeller*>& offered);
};

}  // namespace korvani::computer
