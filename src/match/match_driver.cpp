/*
 * Plays a match from code by loading the board scene, feeding it dice values, queueing taps and
 * stepping the engine frame by frame. A start method loads the scene, and the match objects are
 * then looked up afresh through their static instances on every call, so a scene change leaves no
 * stale pointers here. Taps are merely queued, so they take effect once a Run method advances
 * frames. The dice queue is shared with the function installed in the game controller, which lets
 * values be added at any point of a match. The queries read live state and back the waiting
 * methods.
 */
#include "match/match_driver.h"

#include <random>

#include "backend/preferences.h"
#include "engine/coords.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "match/dice_controller.h"
#include "match/game_controller.h"
#include "match/game_scene.h"
#include "match/match_settings.h"
#include "match/mode_controls.h"
#include "match/pin_container_handller.h"
#include "match/pin_handeller.h"
#include "match/player_controller.h"
#include "movement/pin_movement.h"
#include "records/constants.h"

namespace korvani::match {

MatchDriver::MatchDriver(engine::Engine& engine, std::uint64_t seed)
    : engine_(engine), queue_(std::make_shared<std::deque<int>>()), seed_(seed) {}

// UseLocalMatch comes first and the computer settings are written over it, so the reverse order
// would lose them. The token colour is stored before the scene loads. False means that no
// controller appeared or that seat 0 could not roll within 5 virtual seconds.
bool MatchDriver::StartOfflineMatch(int players, Opponents opponents, int token_color) {
    settings::UseLocalMatch(players);
    if (opponents == Opponents::kComputer) {
        records::Constants::GamePlay = std::string(records::Constants::GamePlay_Vs_Comp);
        records::Constants::GameType = settings::kGameTypeComputer;
    }
    Preferences::SetTokenColor(token_color);
    if (!engine::SceneManager::HasScene(kGameSceneName))
        engine::SceneManager::RegisterScene(kGameSceneName, [] { BuildGameScene(); });
    engine::SceneManager::LoadScene(kGameSceneName);
    // The scene is built at the end of this frame; the controller's source is set right after.
    engine_.RunFrame();
    if (!TakeOverDice()) return false;
    return RunUntil([this] { return CanRoll(); }, 5);
}

// The installed function holds its own references to the queue and generator, so it stays valid if
// this driver is destroyed first. Every call builds a new generator from the same seed, so the
// random sequence starts over while values still queued are kept.
bool MatchDriver::TakeOverDice() {
    GameController* gc = GameController::instance;
    if (!gc) return false;
    auto queue = queue_;
    auto rng = std::make_shared<std::mt19937_64>(seed_);
    gc->DiceSource = [queue, rng] {
        if (!queue->empty()) {
            const int v = queue->front();
            queue->pop_front();
            return v;
        }
        // The remainder is 0..5 and the added 1 makes it a die face: a raw 13 leaves 1 and gives
        // 2.
        return static_cast<int>((*rng)() % 6) + 1;
    };
    return true;
}

// The dice source stays as the scene set it. Two frames pass before the controller is looked for,
// and its presence is the whole test of success.
bool MatchDriver::StartOnlineScene() {
    records::Constants::GamePlay = std::string(records::Constants::GamePlay_MultiPlayer);
    records::Constants::GameType = "multiplayer";
    if (!engine::SceneManager::HasScene(kGameSceneName))
        engine::SceneManager::RegisterScene(kGameSceneName, [] { BuildGameScene(); });
    engine::SceneManager::LoadScene(kGameSceneName);
    engine_.RunFrames(2);
    return GameController::instance != nullptr;
}

void MatchDriver::QueueDice(std::initializer_list<int> values) {
    for (int v : values)
        queue_->push_back(v);
}

GameController* MatchDriver::Controller() const {
    return GameController::instance;
}

PinHandeller* MatchDriver::Pin(int seat, int pin) const {
    GameController* gc = Controller();
    if (!gc || seat < 0 || seat > 3 || pin < 0 || pin > 3) return nullptr;
    PinContainerHandller* c = gc->PinContainers[static_cast<std::size_t>(seat)];
    return c ? c->Pins[static_cast<std::size_t>(pin)] : nullptr;
}

// Compares names on the controller's pin list and returns the first match, or null when there is
// none.
PinHandeller* MatchDriver::Pin(const std::string& name) const {
    GameController* gc = Controller();
    if (!gc) return nullptr;
    for (PinHandeller* p : gc->GameBoardPins)
        if (p && p->GetGameObject()->Name() == name) return p;
    return nullptr;
}

bool MatchDriver::TapDice() {
    DiceController* dice = DiceController::instance;
    if (!dice) return false;
    engine_.GetInputQueue().Tap(engine::WorldToScreen(dice->GetGameObject()->Position()));
    return true;
}

bool MatchDriver::TapPin(const std::string& name) {
    PinHandeller* pin = Pin(name);
    if (!pin) return false;
    engine_.GetInputQueue().Tap(engine::WorldToScreen(pin->GetGameObject()->Position()));
    return true;
}

// Goes through the pin's name, so both overloads queue the tap in the same way.
bool MatchDriver::TapPin(int seat, int pin) {
    PinHandeller* p = Pin(seat, pin);
    return p && TapPin(p->GetGameObject()->Name());
}

bool MatchDriver::TapUi(const engine::GameObject* object) {
    if (!object || !object->ActiveInHierarchy()) return false;
    const engine::Rect on_screen = engine::CanvasToScreen(engine::CanvasRectOf(object));
    engine_.GetInputQueue().Tap(on_screen.Center());
    return true;
}

void MatchDriver::PressBack() {
    engine_.GetInputQueue().PressKey(engine::Key::kEscape);
}

bool MatchDriver::CanRoll() const {
    DiceController* dice = DiceController::instance;
    movement::PinMovement* mover = movement::PinMovement::Instance;
    // The empty input queue matters: with a tap on the dice still waiting, the state would look
    // ready and a caller could tap twice. A missing mover counts as no walk under way.
    return dice && dice->GetGameObject()->ActiveInHierarchy() && DiceController::ValidToRoll &&
           !dice->Rolling() && (!mover || mover->RunningWalks() == 0) && !ResultShown() &&
           engine_.GetInputQueue().Empty();
}

std::vector<PinHandeller*> MatchDriver::OfferedPins() const {
    std::vector<PinHandeller*> out;
    GameController* gc = Controller();
    if (!gc) return out;
    for (PinHandeller* p : gc->GameBoardPins)
        if (p && p->IsPinValidToClick) out.push_back(p);
    return out;
}

bool MatchDriver::DirectionAsked() const {
    GameController* gc = Controller();
    return gc && gc->MoveModeDialog && gc->MoveModeDialog->IsShown();
}

bool MatchDriver::ResultShown() const {
    GameController* gc = Controller();
    return gc && gc->WinLosePopupForOfflineAndComp &&
           gc->WinLosePopupForOfflineAndComp->ActiveSelf();
}

// The condition is tested before the clock, so one that already holds costs no frame, and one met
// during the last frame still counts as success.
bool MatchDriver::RunUntil(const std::function<bool()>& condition, double max_seconds) {
    const double end = Now() + max_seconds;
    while (!condition()) {
        if (Now() >= end) return false;
        engine_.RunFrame();
    }
    return true;
}

bool MatchDriver::RunUntilDecision(double max_seconds) {
    // Queued taps are handled first: an offer still showing before the tap is no decision.
    while (!engine_.GetInputQueue().Empty())
        engine_.RunFrame();
    // One more frame lets the effects of the last tap appear before the first test.
    engine_.RunFrame();
    return RunUntil(
        [this] { return CanRoll() || !OfferedPins().empty() || DirectionAsked() || ResultShown(); },
        max_seconds);
}

void MatchDriver::RunFor(double seconds) {
    engine_.RunFor(seconds);
}

double MatchDriver::Now() const {
    return engine::Time::UnscaledTime();
}

std::array<int, 16> MatchDriver::BoardIndexes() const {
    std::array<int, 16> out{};
    for (int s = 0; s < 4; ++s)
        for (int n = 0; n < 4; ++n) {
            PinHandeller* p = Pin(s, n);
            // Slots are seat * 4 + pin, so seat 2, pin 3 is slot 11. A pin that does not exist
            // reads -99, which keeps the other slots in place.
            out[static_cast<std::size_t>(s * 4 + n)] = p ? p->CurrentBoardIndex : -99;
        }
    return out;
}

std::string MatchDriver::BoardText() const {
    std::string out;
    const auto b = BoardIndexes();
    for (int s = 0; s < 4; ++s) {
        out += std::to_string(s) + ":";
        for (int n = 0; n < 4; ++n) {
            out += ' ';  // appended apart: g++ 12 warns falsely on `" " + std::to_string(...)`
            out += std::to_string(b[static_cast<std::size_t>(s * 4 + n)]);
        }
        out += s < 3 ? " | " : "";
    }
    return out;
}

}  // namespace korvani::match
