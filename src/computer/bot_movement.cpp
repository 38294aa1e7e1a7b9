/*
 * Turns an offer of pins into one move by the computer. The coroutine waits out the think time,
 * Decide asks the rules library about the board as it then stands, PinFor matches the answer to
 * the offer, and the token mover receives the chosen pin. Start replaces the default level only in
 * an offline match against the computer. The match, dice and mover singletons are fetched at the
 * moment of use and checked for null.
 */
#include "computer/bot_movement.h"

#include <spdlog/spdlog.h>

#include "match/dice_controller.h"
#include "match/game_controller.h"
#include "match/pin_handeller.h"
#include "match/player_controller.h"
#include "movement/pin_movement.h"
#include "online/computer_level.h"
#include "rules/search.h"
#include "rules/wall_deadline.h"

namespace korvani::computer {

BotMovement* BotMovement::Instance = nullptr;

void BotMovement::Awake() {
    Instance = this;
}

void BotMovement::Start() {
    match::GameController* gc = match::GameController::instance;
    if (gc && gc->IsOffline() && gc->IsVsComputer()) {
        level = online::GetComputerLevel();
        spdlog::info("BotMovement: the computer plays at level {}", rules::LevelName(level));
    }
}

void BotMovement::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

rules::Decision BotMovement::Decide() const {
    match::GameController* gc = match::GameController::instance;
    match::DiceController* dice = match::DiceController::instance;
    if (!gc || !dice) return {};
    const int seat = match::GameController::PlayerTurnIndex;
    const rules::MatchState state = gc->SnapshotState();
    if (level == rules::Level::Hard) {
        // The count keeps the choice the simulator measures; the wall budget bounds the frame
        // on a slow phone.
        rules::WallDeadline deadline;
        rules::SearchOptions options;
        // The options only point at the local deadline, so it has to stay in scope until
        // DecideHard returns.
        options.deadline = &deadline;
        return rules::DecideHard(state, seat, dice->DiceNumber, options);
    }
    return rules::DecideSixRules(state, seat, dice->DiceNumber);
}

// Walks the offer in order, keeping the first clickable pin as fallback while a later match still
// wins. With pins 2 and 3 clickable, a decision for 3 gives 3 and one for 1 gives 2. Null when no
// offered pin can be clicked.
match::PinHandeller* BotMovement::PinFor(const rules::Decision& d,
                                         const std::vector<match::PinHandeller*>& offered) {
    match::PinHandeller* first = nullptr;
    for (match::PinHandeller* pin : offered) {
        if (!pin || !pin->IsPinValidToClick) continue;
        if (!first) first = pin;
        if (d.has_value() && pin->Index == d.pin) return pin;
    }
    return first;
}

engine::Coroutine BotMovement::OnAutoPlayBotSelectPinToMove01(
    std::vector<match::PinHandeller*> MovablePinsList) {
    // Remembered before the wait so that a change of turn during it can be noticed.
    const int seat = match::GameController::PlayerTurnIndex;
    co_await engine::WaitForSeconds(kBotThinkSeconds);
    if (MovablePinsList.empty()) co_return;
    // The offer may have ended during the think (the scene is leaving, the turn moved on).
    if (!match::GameController::instance || match::GameController::PlayerTurnIndex != seat)
        co_return;
    movement::PinMovement* mover = movement::PinMovement::Instance;
    if (!mover) co_return;
    const rules::Decision d = Decide();
    match::PinHandeller* chosen = PinFor(d, MovablePinsList);
    if (!chosen) co_return;
    if (d.has_value() && chosen->Index != d.pin)
        spdlog::warn("BotMovement: pin {} of seat {} is not offered; the first offered pin moves",
                     d.pin, seat);
    mover->SelectedPin = chosen;
    // The back-move flag belongs to the pin the decision named; a fallback pin moves without it.
    mover->SetSelectedPin(chosen->Index == d.pin && d.is_back_move);
}

}  // namespace korvani::computer
