/*
 * Takes a dice roll from the touch to its consequence: pins offered, or the turn passed on.
 * Offline, GetDiceNumber draws the value and asks the rules about it; online, the touch only sends
 * an event and RollAndSetDice starts the roll with a value given to it. Both paths meet in
 * RollDice, which plays the animation and then calls OnAnimationComplete and
 * CheckDiceNumberConditions. ValidToRoll is static and so shared by all dice: it closes when a
 * roll begins, and AssignNextTurn opens it again for the next offline turn.
 */
#include "match/dice_controller.h"

#include <array>
#include <cmath>
#include <random>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "engine/input.h"
#include "engine/physics.h"
#include "engine/time.h"
#include "engine/world_components.h"
#include "match/game_controller.h"
#include "match/match_settings.h"
#include "match/pin_container_handller.h"
#include "match/player_controller.h"
#include "movement/pin_movement.h"

namespace korvani::match {

DiceController* DiceController::instance = nullptr;
bool DiceController::ValidToRoll = true;
int DiceController::LastDiceNumber = 0;

namespace {

// Euler angles that bring each face up, indexed by value - 1: a 2 uses entry 1, {-90, 0, 0}.
// DiceFaceOf searches the same table backwards, so the six entries must stay distinct.
constexpr std::array<engine::Vec3, 6> kFaceRotations{
    {{0, 0, 90}, {-90, 0, 0}, {0, 0, 0}, {180, 0, 0}, {90, 0, 0}, {0, 90, -90}}};
// Faces flicker this often while the dice rolls.
constexpr float kFaceFlickerSeconds = 0.07f;

using movement::PinMovement;

std::string FaceSprite(int face) {
    return "dice_" + std::to_string(face);
}

}  // namespace

// Values outside 1..6 give nullopt, and the callers then leave the dice's rotation as it is.
std::optional<engine::Vec3> DiceFaceRotation(int value) {
    if (value < 1 || value > 6) return std::nullopt;
    return kFaceRotations[static_cast<std::size_t>(value - 1)];
}

// Inverse of DiceFaceRotation, with a tolerance of half a degree on each axis. An orientation
// between faces, such as {45, 0, 0}, gives 0.
int DiceFaceOf(engine::Vec3 e) {
    for (int i = 0; i < 6; ++i) {
        const engine::Vec3 r = kFaceRotations[static_cast<std::size_t>(i)];
        if (std::fabs(r.x - e.x) < 0.5f && std::fabs(r.y - e.y) < 0.5f &&
            std::fabs(r.z - e.z) < 0.5f)
            return i + 1;
    }
    return 0;
}

void DiceController::OnEnable() {
    instance = this;
    // An expired undo offer with nothing to play passes the turn, as a roll without a move does.
    undo_time_out_ = GameController::OnUndoDiceTimeOut.Add([this] {
        GameController* gc = GameController::instance;
        // Only the dice that is the current instance answers, so one expired offer passes the turn
        // once even if several dice are subscribed.
        if (!gc || instance != this) return;
        if (PinMovement::Instance) PinMovement::Instance->EmptyMovablePins = true;
        gc->last_move_result.reset();
        gc->StartCoroutine(AssignNextTurn());
    });
    if (GameController* gc = GameController::instance)
        PlayerOnTurn = gc->GetPlayer(gc->PlayerOnTurnPosition);
}

void DiceController::OnDisable() {
    GameController::OnUndoDiceTimeOut.Remove(undo_time_out_);
    // Another dice may have become the instance since, and its claim must not be wiped.
    if (instance == this) instance = nullptr;
    // A roll cut short by disabling never reaches OnAnimationComplete, and a flag left set would
    // keep LateUpdate from following the dice.
    rolling_ = false;
}

void DiceController::Update() {
    if (instance != this || !ValidToRoll || GameController::IsDiceTouchDeActive) return;
    if (!engine::Input::GetMouseButton(0)) return;
    const auto hit = engine::Physics::RaycastFromPointer();
    if (!hit || !hit->object || !hit->object->CompareTag("Dice")) return;
    GameController* gc = GameController::instance;
    if (!gc) return;
    // Closed before anything is drawn or sent: GetMouseButton stays true while the pointer is
    // held, so the next frame would roll again.
    ValidToRoll = false;
    if (gc->TurnAnimation) gc->TurnAnimation->SetActive(false);
    if (gc->IsOffline()) {
        GetDiceNumber(true);
        return;
    }
    gc->StopTurnWarning();
    if (PlayerOnTurn && !PlayerOnTurn->UserId.empty() && PlayerOnTurn->UserId == gc->OwnUserId()) {
        if (GameController::RaiseEvent)
            GameController::RaiseEvent("SEND_DICE_NUMBER",
                                       nlohmann::json{{"UserId", gc->OwnUserId()}}.dump());
        gc->ResetMasterPanel();
    }
}

// Draws and judges an offline roll, then starts its animation. The argument says whether the roll
// may be followed by an undo offer; it is turned off for local games and for computer games with
// no undos left.
void DiceController::GetDiceNumber(bool roll_on_click) {
    GameController* gc = GameController::instance;
    if (!gc) return;
    if (settings::GamePlay() == settings::kGamePlayLocal ||
        (gc->IsVsComputer() && settings::UndoCount() == 0))
        roll_on_click = false;
    IsRollOnClick = roll_on_click;

    // A chosen number goes first, 0 meaning none was chosen, then DiceSource. Anything outside
    // 1..6, including the 0 of an absent source, is replaced by a uniform draw.
    int drawn = gc->TakeChosenDiceNumber();
    if (drawn == 0) drawn = gc->DiceSource ? gc->DiceSource() : 0;
    if (drawn < 1 || drawn > 6) {
        spdlog::warn("GetDiceNumber: dice source gave {}; drawing uniformly instead", drawn);
        static std::mt19937 fallback{std::random_device{}()};
        drawn = std::uniform_int_distribution<int>(1, 6)(fallback);
    }
    const int seat = GameController::PlayerTurnIndex;
    // The rules work on a snapshot, so the roll count they update has to be copied back to the
    // container by hand. From here on roll.value is used, not drawn, because the rules have the
    // last word on the value.
    rules::MatchState state = gc->SnapshotState();
    const rules::RollOutcome roll = rules::ApplyRoll(state, drawn);
    if (PinContainerHandller* c = gc->PinContainers[static_cast<std::size_t>(seat)])
        c->GetPlayerTurnCount = state.yard_roll_count[static_cast<std::size_t>(seat)];
    // Kept for CheckDiceNumberConditions, which runs after the animation and needs the rules'
    // verdict on a third six.
    pending_roll_ = roll;
    gc->last_roll = roll;
    DiceNumber = roll.value;

    std::function<void()> on_rolled;
    if (seat == 0 && IsRollOnClick) {
        on_rolled = [] {
            if (GameController::instance)
                GameController::instance->StartUndoTimer(settings::OwnUserId(), 2);
        };
    }
    StartCoroutine(RollDice(roll.value, false, std::move(on_rolled)));
}

// Common path of both kinds of roll. The value is fixed before the animation starts; the coroutine
// only shows it and then triggers the consequences.
engine::Coroutine DiceController::RollDice(int value, bool auto_move,
                                           std::function<void()> on_rolled) {
    OnRolledDice = std::move(on_rolled);
    rolling_ = true;
    // Noted before the first wait, so that OnAnimationComplete can tell whether the room decided
    // anything while the dice was rolling.
    roll_turn_ = GameController::RoomDecisions;
    GameController* gc = GameController::instance;
    // Seats other than 0 are the computer's in this mode, and they pause before their dice moves.
    if (gc && gc->IsVsComputer() && GameController::PlayerTurnIndex != 0)
        co_await engine::WaitForSeconds(kComputerRollDelaySeconds);
    DiceNumber = value;
    ValidToRoll = false;
    isAutoMove = auto_move;
    if (gc) gc->PlaySound("DiceRoll");
    co_await RollAnimation(value);
    OnAnimationComplete();
}

engine::Coroutine DiceController::RollAnimation(int value) {
    // The roll clip: the faces flicker while the dice tumbles and swells, then it settles on
    // the value.
    engine::GameObject* self = GetGameObject();
    auto* sprite = GetComponent<engine::SpriteRenderer>();
    float t = 0;
    float next_flick = 0;
    int face = value;
    while (t < kDiceRollAnimationSeconds) {
        // The next flick is set from the planned time, not from t, so frame length does not slow
        // the rhythm; a late frame still changes the face only once.
        if (t >= next_flick) {
            // Steps to a different face every time without a random source. From 4 the sequence is
            // 5, 1, 3, 5: an even face moves on by one, an odd one by two, and 5 gives 7, which
            // wraps to 1.
            face = face % 6 + 1 + (face % 2);
            if (face > 6) face -= 6;
            if (sprite) sprite->sprite = FaceSprite(face);
            next_flick += kFaceFlickerSeconds;
        }
        const float k = t / kDiceRollAnimationSeconds;
        // The angle swings out and back: 0 at the start, 720 * 0.25 * 2 = 360 degrees halfway, 0
        // at the end. The scale peaks at 1.25 at the same moment.
        self->SetLocalEulerAngles({0, 720.0f * k * (1 - k) * 2, 0});
        self->SetLocalScale(1.0f + 0.25f * std::sin(k * 3.14159f));
        co_await engine::NextFrame();
        t += engine::Time::DeltaTime();
    }
    // The loop ends on the first frame past the duration and so never draws k = 1; the rest pose
    // has to be set exactly.
    self->SetLocalEulerAngles({0, 0, 0});
    self->SetLocalScale(1.0f);
    if (sprite) sprite->sprite = FaceSprite(value);
    // Tells LateUpdate that this face is already on the sprite.
    shown_face_ = value;
}

void DiceController::OnAnimationComplete() {
    rolling_ = false;
    LastDiceNumber = DiceNumber;
    if (Dice) {
        engine::Vec3 p = Dice->LocalPosition();
        p.y = 0;
        Dice->SetLocalPosition(p);
        Dice->SetLocalScale(1.0f);
        if (auto r = DiceFaceRotation(DiceNumber)) Dice->SetLocalEulerAngles(*r);
    }
    GameController* gc = GameController::instance;
    if (gc && !gc->IsOffline() && roll_turn_ != GameController::RoomDecisions) {
        // A phone that lagged behind plays the room's messages in a burst: the room announced
        // this roll's move, or gave the next turn, before the animation ended. Offering pins
        // now would offer a decision already made (the mover's pins stay clickable, on every
        // phone, and no tap on them is ever answered).
        spdlog::debug("OnAnimationComplete: the room decided this roll already; nothing offered");
        OnRolledDice = nullptr;
        return;
    }
    if (gc && !gc->IsOffline() && DiceNumber == 6) {
        if (auto turn = settings::StoredTurn())
            if (PinContainerHandller* c = gc->GetContainer(turn->Pos)) c->GetPlayerTurnCount = 0;
    }
    // The roll's own action (the undo offer) runs once the pins are offered: the offer expires
    // at once and plays the pin or passes the turn, which needs the offer made first.
    auto on_rolled = std::move(OnRolledDice);
    // Emptied before the calls below, so that an action stored during them is not lost.
    OnRolledDice = nullptr;
    CheckDiceNumberConditions();
    if (on_rolled) on_rolled();
}

// Decides what a finished roll leads to. A third six ends the turn without offering pins;
// otherwise the movable pins are offered, and a roll with none passes the turn. Offline that goes
// through AssignNextTurn, online through SendPositionOfPinsToServer.
void DiceController::CheckDiceNumberConditions() {
    GameController* gc = GameController::instance;
    if (!gc) return;
    PinMovement* mover = PinMovement::Instance;
    const bool offline = gc->IsOffline();
    PinContainerHandller* container = nullptr;
    int seat = GameController::PlayerTurnIndex;
    bool third_six = false;
    if (offline) {
        container = gc->PinContainers[static_cast<std::size_t>(seat)];
        if (mover) mover->EmptyMovablePins = false;
        // The rules decided the counter when the value was drawn.
        third_six = pending_roll_ && pending_roll_->third_six;
        if (container) {
            if (third_six || DiceNumber != 6)
                container->GetPlayerSixCount = 0;
            else
                container->GetPlayerSixCount += 1;
        }
        // The verdict belongs to one roll; left in place it could be applied to a later one.
        pending_roll_.reset();
    } else {
        const auto turn = settings::StoredTurn();
        container = turn ? gc->GetContainer(turn->Pos) : nullptr;
        if (!container) {
            spdlog::warn("CheckDiceNumberConditions: no container for the stored turn");
            return;
        }
        // The stored turn yields a container, while FindMovablePins wants a seat, so the seat is
        // found by comparing pointers.
        seat = 0;
        for (int i = 0; i < 4; ++i)
            if (gc->PinContainers[static_cast<std::size_t>(i)] == container) seat = i;
        // Online the sixes are counted here: 6, 6, 6 takes the counter through 1 and 2 to 3, which
        // sets third_six and clears it. Any other value in between starts again from 0.
        container->GetPlayerSixCount = DiceNumber == 6 ? container->GetPlayerSixCount + 1 : 0;
        if (container->GetPlayerSixCount >= 3) {
            third_six = true;
            container->GetPlayerSixCount = 0;
        }
    }

    if (!third_six) {
        gc->Allow = true;
        // An automatic move needs no choice, so no pins are offered; Allow has been set already.
        if (isAutoMove) return;
        gc->FindMovablePins(seat, IsRollOnClick);
        if (GameController::NumberOfMovablePins > 0) {
            if (offline && mover) mover->EmptyMovablePins = false;
            if (DiceNumber == 6) gc->StartCoroutine(SixEffect());
            PinMovement::IsRepeatMyTurn = true;
            return;
        }
        if (!offline) {
            PinMovement::IsRepeatMyTurn = false;
            if (mover) mover->SendPositionOfPinsToServer();
            return;
        }
        // The turn is held while seat 0 can still undo this roll. The handler added in OnEnable
        // passes it when the offer expires, so passing it here as well would skip a player.
        if (seat == 0 && settings::UndoCount() > 0 && IsRollOnClick &&
            settings::GamePlay() != settings::kGamePlayLocal)
            return;
        if (mover) mover->EmptyMovablePins = true;
        gc->last_move_result.reset();
        gc->StartCoroutine(AssignNextTurn());
        return;
    }
    // Reached only on a third six. Pins that could have moved are not even looked for.
    gc->Allow = false;
    if (container) container->GetPlayerSixCount = 0;
    if (!offline) {
        PinMovement::IsRepeatMyTurn = false;
        if (mover) mover->SendPositionOfPinsToServer();
        return;
    }
    gc->last_move_result.reset();
    gc->StartCoroutine(AssignNextTurn());
}

engine::Coroutine DiceController::SixEffect() {
    if (!ParticlesOnSix) co_return;
    // The local copy makes sure the object switched on is the one switched off, even if
    // ParticlesOnSix changes during the wait.
    engine::GameObject* effect = ParticlesOnSix;
    effect->SetActive(true);
    co_await engine::WaitForSeconds(kSixEffectSeconds);
    effect->SetActive(false);
}

// Passes the turn in offline games only; online it returns at once, as the room gives the next
// turn.
engine::Coroutine DiceController::AssignNextTurn() {
    GameController* gc = GameController::instance;
    if (!gc || !gc->IsOffline()) co_return;
    gc->ValidToBlinkContainer = false;
    co_await engine::WaitForSeconds(kPassTurnPauseSeconds);
    // The game may have been left during the pause, so the instance is fetched again, not reused.
    gc = GameController::instance;
    if (!gc) co_return;
    const int seat = GameController::PlayerTurnIndex;
    // Gives the cells of the seat that just played their player's colour back; the mask keeps the
    // colour index within 0..3.
    for (engine::GameObject* cell : gc->BoardContainerCells[static_cast<std::size_t>(seat)])
        if (auto* r = cell ? cell->GetComponent<engine::SpriteRenderer>() : nullptr)
            if (PlayerController* p = gc->gamePlayers[static_cast<std::size_t>(seat)])
                r->color = gc->CellMaterial[static_cast<std::size_t>(p->ColorIndex() & 3)];
    if (PinMovement::Instance) PinMovement::Instance->SelectedPin = nullptr;
    // Opened before TurnIndicator runs, so that whatever it starts for the next seat finds rolling
    // allowed.
    ValidToRoll = true;
    GameController::IsFirstTurn = false;
    gc->HideDice(seat);
    gc->TurnIndicator();
}

// Starts a roll without a touch on the dice. It closes the same gate as Update, so the two cannot
// both start one for the same turn.
void DiceController::CheckToRollDice() {
    if (!ValidToRoll) return;
    ValidToRoll = false;
    GameController* gc = GameController::instance;
    if (gc && !gc->IsOffline()) {
        if (GameController::RaiseEvent)
            GameController::RaiseEvent("SEND_DICE_NUMBER",
                                       nlohmann::json{{"UserId", gc->OwnUserId()}}.dump());
        return;
    }
    GetDiceNumber(true);
}

// Plays a roll whose value is already decided. A value outside 1..6 is dropped before any timer or
// field is touched.
void DiceController::RollAndSetDice(const records::ModelSocialProfile::DiceNumberModel& model) {
    if (model.Dice_Number < 1 || model.Dice_Number > 6) {
        spdlog::warn("RollAndSetDice: dice value {} is outside 1..6; ignored", model.Dice_Number);
        return;
    }
    GameController* gc = GameController::instance;
    if (gc) gc->SetDiceTimer(model);
    DiceNumber = model.Dice_Number;
    // The name and the undo time are copied because the action runs after the animation, when the
    // model may no longer exist.
    const std::string user = model.UserId.str();
    const int undo_s = model.DiceUndoTime;
    StartCoroutine(RollDice(model.Dice_Number, model.IsAutoMove, [user, undo_s] {
        if (GameController::instance) GameController::instance->StartUndoTimer(user, undo_s);
    }));
}

// Lays the dice back on the result of the last finished roll. Before the first roll LastDiceNumber
// is 0, which has no rotation, so only position and scale are reset.
void DiceController::SetLastDiceNumber() {
    if (!Dice) return;
    engine::Vec3 p = Dice->LocalPosition();
    p.y = 0;
    Dice->SetLocalPosition(p);
    Dice->SetLocalScale(1.0f);
    if (auto r = DiceFaceRotation(LastDiceNumber)) Dice->SetLocalEulerAngles(*r);
}

// Keeps the sprite in step when something else turns Dice, as SetLastDiceNumber does. It stands
// back while rolling, when the animation picks the sprites itself, and ignores orientations that
// match no face.
void DiceController::LateUpdate() {
    if (rolling_ || !Dice) return;
    const int face = DiceFaceOf(Dice->LocalEulerAngles());
    if (face == 0 || face == shown_face_) return;
    shown_face_ = face;
    if (auto* sprite = GetComponent<engine::SpriteRenderer>()) sprite->sprite = FaceSprite(face);
}

void DiceController::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(Dice);
    map.RemapInPlace(ParticlesOnSix);
}

}  // namespace korvani::match
