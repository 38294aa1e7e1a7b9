/*
 * Joins the running online match to the relay: the match's requests become events for the room,
 * and the room's events become calls on the match, dice, pins and panels. Start attaches it and
 * asks for the game's state; from then on ServerResponse filters what arrives by gate, sender and
 * content, and Apply acts on what passed. IsAllowEvents is the gate: an unanswered resume closes
 * it, a status-on event opens it again, and WatchGate repeats the request while none comes.
 * OnDestroy takes the hooks back off the relay and the match.
 */
#include "online/event_controller.h"

#include "online/dice_check.h"
#include "online/private_table_panel.h"

#include <spdlog/spdlog.h>

#include "backend/preferences.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/world_components.h"
#include "match/dice_controller.h"
#include "match/game_controller.h"
#include "match/match_chat.h"
#include "match/match_settings.h"
#include "match/pin_container_handller.h"
#include "match/pin_handeller.h"
#include "match/player_controller.h"
#include "movement/pin_movement.h"
#include "online/event_wire.h"
#include "online/player_searching.h"
#include "online/private_table_panel.h"
#include "records/json.h"
#include "records/wire.h"
#include "ui/application_dialog_manager.h"

namespace korvani::online {

namespace rec = records::ModelSocialProfile;
using match::DiceController;
using match::GameController;
using match::PinHandeller;
using match::PlayerController;
using movement::PinMovement;
using records::Constants;
using records::Read;
using Kind = records::Constants::LudoEventKind;

namespace {

// The one protocol event a closed gate lets in; dice events are handled before the gate is looked
// at.
constexpr std::uint8_t kStatusOn =
    records::Code(Constants::LudoEvent::FORE_GROUND_STATUS_ON_UPDATE);

// Reads a content that CheckBroadcast has accepted already.
template <class T>
T Checked(const std::string& data) {
    // A failed read gives a default record instead of an error, so callers have no failure case to
    // handle.
    auto value = Read<T>(data);
    return value ? *value : T{};
}

// The match's hook takes over the scene change when it is set; the scene is loaded directly only
// without one.
void LoadLobby() {
    if (GameController::LoadSceneHook)
        GameController::LoadSceneHook(std::string(Constants::Scene_Lobby));
    else
        engine::SceneManager::LoadScene(std::string(Constants::Scene_Lobby));
}

void HidePanel(engine::GameObject* panel) {
    if (panel) panel->SetActive(false);
}

// Offer rings off and the tap pulse reset for every pin of a seat.
void ClearSeatPins(GameController& gc, const PlayerController* seat) {
    // A null seat, or one whose position has no container, is passed over, so callers can hand in
    // the result of GetPlayer unchecked.
    if (!seat) return;
    if (match::PinContainerHandller* c = gc.GetContainer(seat->Position))
        for (PinHandeller* pin : c->Pins)
            if (pin) pin->RemoveRings();
}

void HideSeatDice(PlayerController* seat) {
    if (!seat || !seat->DiceObject) return;
    // Index 2 needs at least three children; a dice object with fewer is only hidden as a whole.
    if (seat->DiceObject->ChildCount() > 2) seat->DiceObject->GetChild(2)->SetActive(false);
    seat->DiceObject->SetActive(false);
}

// Unlike HideSeatDice this leaves the dice object active and disables just the collider on its
// first child.
void DiceColliderOff(PlayerController* seat) {
    if (!seat || !seat->DiceObject || seat->DiceObject->ChildCount() == 0) return;
    if (auto* collider = seat->DiceObject->GetChild(0)->GetComponent<engine::Collider>())
        collider->SetEnabled(false);
}

}  // namespace

void AddEventController() {
    engine::GameObject::Create("EventController")->AddComponent<EventController>();
}

// ---- Life ----

void EventController::Start() {
    RelayManager* relay = RelayManager::Instance;
    // Returning before Instance is set matters to OnDestroy as well, which does nothing for a
    // controller that is not the current instance.
    if (Constants::IsOfflineGamePlay() || !relay) return;  // stays idle: no events offline
    Instance = this;
    // Taken before the first seat data is applied, because SET_PLAYER_DATA overwrites the stored
    // amount with the base plus the bet.
    pot_base_ = match::settings::UserWinningAmount();
    pot_base_set_ = true;
    relay->Attach(this);
    // Detached first so that no earlier handler stays in place beside the one attached next.
    relay->DeAttachEvent();
    relay->AttachEvent([this](std::uint8_t code, const std::string& content, int sender) {
        ServerResponse(code, content, sender);
    });
    // These hooks, the event handler above and RaiseEvent below capture this as a bare pointer, so
    // OnDestroy has to take them off before the object is gone.
    relay->Hooks.RequestForegroundRefresh = [this] { RequestRefresh(); };
    relay->Hooks.OnGameResumed = [this] { OnResumed(); };
    // The match names its events as text; a name that ParseLudoEvent does not know is logged and
    // nothing is sent for it.
    GameController::RaiseEvent = [this](const std::string& name, const std::string& content) {
        const auto code = Constants::ParseLudoEvent(name);
        if (!code) {
            spdlog::warn("EventController: the match raised an unknown event {}", name);
            return;
        }
        RaiseEvent(*code, content);
    };
    // Sent last, so the handler and hooks are in place before the room can answer.
    SendGameinitEvent();
}

void EventController::OnDestroy() {
    // A controller that stayed idle, or whose place another instance has taken, must not clear
    // hooks that belong to the live one.
    if (Instance != this) return;
    Instance = nullptr;
    GameController::RaiseEvent = nullptr;
    if (RelayManager* relay = RelayManager::Instance) {
        // The callbacks are detached only while they still point here, which leaves another
        // receiver's registration alone.
        if (relay->RelayCallbacks == this) relay->Detach();
        relay->DeAttachEvent();
        relay->Hooks.RequestForegroundRefresh = nullptr;
        relay->Hooks.OnGameResumed = nullptr;
    }
}

// ---- Requests ----

std::string EventController::GetEventName(std::uint8_t code) {
    return Constants::GetEventName(code);
}

// The common way out for the requests below. Empty data is replaced by kNullContent, and without a
// relay the event is dropped, not queued.
void EventController::RaiseEvent(Ev EventCode, const std::string& data) {
    const std::uint8_t code = records::Code(EventCode);
    // One branch is a temporary string, so the conditional yields a temporary in both cases,
    // copying data when it is used; binding it to the const reference keeps it alive until the
    // function ends.
    const std::string& content = data.empty() ? std::string(wire::kNullContent) : data;
    spdlog::debug("EventController: raise {} {}", GetEventName(code), content);
    if (RelayManager* relay = RelayManager::Instance) relay->RaiseEvent(code, content);
}

void EventController::SendGameinitEvent() {
    RaiseEvent(Ev::SEND_GAME_INIT, wire::GameInitContent(match::settings::OwnUserId()));
}

void EventController::SendDiceNumberEvent(const std::string& UserID) {
    if (GameController* gc = GameController::instance) gc->ResetMasterPanel();
    RaiseEvent(Ev::SEND_DICE_NUMBER, wire::DiceNumberContent(UserID));
}

void EventController::PinSelected(const std::string& UserId, int PinName, int PosFrom, int PosTo,
                                  int Dice_Number, bool IsRepeatMyTurn, bool IsMove, bool IsBack) {
    RaiseEvent(Ev::PIN_SELECTED,
               wire::PinSelectedContent(
                   {UserId, PinName, PosFrom, PosTo, Dice_Number, IsRepeatMyTurn, IsMove, IsBack}));
}

void EventController::OnSelectDiceNumber(const std::string& userId, int value) {
    RaiseEvent(Ev::SELECT_DICE_NUMBER, wire::SelectDiceContent(userId, value));
}

// Two events in a fixed order: the undo, then a new dice request for the same user, which also
// resets the master panel.
void EventController::UndoDiceNumber(const std::string& userId) {
    RaiseEvent(Ev::UNDO_DICE_NUMBER, wire::UndoDiceContent(userId));
    SendDiceNumberEvent(userId);
}

// Only tells the room about the leaving; the exit itself goes through the relay's OnLeaveRoom, as
// in BackToLobby.
void EventController::LeaveRoom(const std::string& UserId, bool IsLeave) {
    RaiseEvent(Ev::LEAVE_ROOM, wire::LeaveRoomContent(UserId, IsLeave));
}

// RequestRefresh asks for the current board with this; the status-on event is what later marks the
// request as answered.
void EventController::ForeGround(const std::string& UserId) {
    RaiseEvent(Ev::FOREGROUND, wire::ForeGroundContent(UserId));
}

// Sends nothing. The work of a resume is done by OnResumed and the gate.
void EventController::BackGround(const std::string& UserId) {
    spdlog::debug("EventController: back from the background ({})", UserId);
}

void EventController::PlayPrivateGame() {
    RaiseEvent(Ev::ON_PRESS_PLAY_GAME, wire::kNullContent);
}

// Changes no screen by itself; the private table panel is hidden when Apply handles a
// START_PRIVATE_GAME event.
void EventController::StartPrivateGame() {
    RaiseEvent(Ev::START_PRIVATE_GAME, wire::kNullContent);
}

void EventController::PinWin(const std::string& UserId) {
    // Set before the event goes out, so the mover knows of the win even when there is no relay to
    // send through.
    if (PinMovement* mover = PinMovement::Instance) mover->PinWinStatus = true;
    RaiseEvent(Ev::PLAYER_WIN, wire::PinWinContent(UserId));
}

// ---- Pause and resume ----

void EventController::RequestRefresh() {
    if (GameController* gc = GameController::instance) gc->StopBlinking();
    // Gift bubbles belong to the moment: after a pause or a re-entry none is left standing.
    if (match::ChatHandeller* chat = match::ChatHandeller::Instance) chat->HideChatMessages();
    // Cleared before the request is sent, so a true flag at the resume means that a status-on
    // event was applied after this point.
    refresh_answered_ = false;
    ForeGround(match::settings::OwnUserId());
}

void EventController::OnResumed() {
    BackGround(match::settings::OwnUserId());
    // The refresh asked for at the pause may have been answered while in the background (the
    // app keeps running there); the board is current then, and a closed gate would wait for an
    // answer that never comes.
    if (refresh_answered_) return;
    IsAllowEvents = false;
    // Raising the generation retires the watchers of earlier resumes. If one resume starts watcher
    // 4 and the next starts watcher 5, watcher 4 finds 5 when it wakes and ends without asking.
    StartCoroutine(WatchGate(++gate_generation_));
}

// Waits, and asks for a full resync each time the gate is still closed, up to kGateRetriesMax
// times; then it waits once more and opens the gate itself. With a maximum of 3 that means three
// requests and an opening after the fourth wait. It ends early once the gate is open or a newer
// watcher has taken over.
engine::Coroutine EventController::WatchGate(int generation) {
    for (int attempt = 1; attempt <= kGateRetriesMax; ++attempt) {
        co_await engine::WaitForSecondsRealtime(kGateRetryS);
        if (IsAllowEvents || generation != gate_generation_) co_return;
        // A full resync ends with the same refresh, without counting another background visit.
        spdlog::info("EventController: no refresh after resuming; asking again ({}/{})", attempt,
                     kGateRetriesMax);
        SendGameinitEvent();
    }
    co_await engine::WaitForSecondsRealtime(kGateRetryS);
    if (IsAllowEvents || generation != gate_generation_) co_return;
    spdlog::warn("EventController: the refresh never came; events allowed again");
    // Without this the gate would stay closed until a status-on event arrived, and the other board
    // events would be dropped until then.
    IsAllowEvents = true;
}

// ---- Receiving ----

bool EventController::FromMaster(int sender) const {
    // With no relay, or a sender who is not among the client's current players, the answer is no,
    // so a start from someone unlisted is refused.
    RelayManager* relay = RelayManager::Instance;
    if (!relay) return false;
    for (const auto& p : relay->Client().Players())
        if (p.actor == sender) return p.is_master;
    return false;
}

// The same three codes that Apply hands to the chat display; a chat code added there needs adding
// here to come under the sender check.
bool EventController::IsChatCode(std::uint8_t code) {
    return code == records::Code(Ev::SEND_MESSAGE_EVENT) ||
           code == records::Code(Ev::SEND_TEXT_MESSAGE_EVENT) ||
           code == records::Code(Ev::SEND_EMOJI_MESSAGE_EVENT);
}

// Handed to CheckBroadcast as its test for user ids. Without a game controller nobody is known.
bool EventController::KnownUser(const std::string& user_id) const {
    GameController* gc = GameController::instance;
    return gc && gc->GetPlayer(user_id) != nullptr;
}

// Takes an event through a row of checks, each of which can end it: dice, gate, sender, kind,
// running match, table master, content. Apply builds on their results, as it uses the game
// controller without a null test and reads contents without reporting errors, so a new way into
// Apply needs the same checks first.
void EventController::ServerResponse(std::uint8_t eventCode, const std::string& data,
                                     int senderID) {
    // The dice scheme's events stand apart from the board (and are unknown to the protocol
    // table): a commitment must be answered even while the refresh gate is closed.
    if (DiceCheck::OnEvent(eventCode, data, senderID, [](std::uint8_t code, const std::string& c) {
            if (RelayManager* relay = RelayManager::Instance) relay->RaiseEvent(code, c);
        }))
        return;
    const std::string name = GetEventName(eventCode);
    if (!IsAllowEvents) {
        if (eventCode != kStatusOn) {
            spdlog::debug("EventController: {} dropped while waiting for the refresh", name);
            return;
        }
        IsAllowEvents = true;
    }
    const Kind kind = Constants::GetEventKind(eventCode);
    if (kind == Kind::Broadcast && senderID != 0) {
        spdlog::warn("EventController: {} from member {} ignored (only the room sends it)", name,
                     senderID);
        return;
    }
    // Chat is relayed by the referee in the sender's authenticated name; a member's own raise of
    // a chat code (an old relay, or a forgery) would let anyone speak for any seat.
    if (IsChatCode(eventCode) && senderID != 0) {
        spdlog::warn("EventController: {} from member {} ignored (the room relays chat)", name,
                     senderID);
        return;
    }
    // Events of other kinds end here, and just the unknown ones leave a line in the log.
    if (kind != Kind::Broadcast && kind != Kind::Client) {
        if (kind == Kind::Unknown) spdlog::debug("EventController: {} ignored", name);
        return;
    }
    // Apply dereferences this instance, so an event that arrives without a running match has to
    // stop here.
    if (!GameController::instance) return;
    // Only the table's master starts a private table: anyone else's start changes no screen.
    if (eventCode == static_cast<std::uint8_t>(Ev::START_PRIVATE_GAME) && !FromMaster(senderID)) {
        spdlog::warn("EventController: START_PRIVATE_GAME from member {} ignored", senderID);
        return;
    }
    // An empty answer means the content is acceptable; otherwise the text is the reason, used for
    // the log.
    if (const std::string why = wire::CheckBroadcast(
            eventCode, data, [this](const std::string& user) { return KnownUser(user); });
        !why.empty()) {
        spdlog::warn("EventController: {} dropped: {}", name, why);
        return;
    }
    spdlog::debug("EventController: received {} {}", name, data);
    Apply(static_cast<Ev>(eventCode), data);
    // Called after Apply has returned, so a listener does not run ahead of the change it is told
    // about.
    if (OnApplied) OnApplied(eventCode, data);
}

// Puts all seats into the off-turn state: rings off, timers stopped, dice hidden. SET_TURN calls
// it before GetPlayerTurn; the other way round it would stop the timer and hide the dice of the
// seat now on turn.
void EventController::ResetPlayer() {
    GameController* gc = GameController::instance;
    if (!gc) return;
    for (PinHandeller* pin : gc->GameBoardPins)
        if (pin) pin->RemoveRings();
    for (PlayerController* seat : gc->gamePlayers) {
        if (!seat) continue;
        gc->ManageTimer(false, seat);
        HideSeatDice(seat);
    }
    gc->HideDice(gc->PlayerOnTurnPosition);
}

void EventController::ShowLoaderPanel(bool show) {
    auto* dialogs = ui::ApplicationDialogManager::Instance;
    if (!dialogs) return;
    if (show)
        dialogs->ShowDataLoader();
    else
        dialogs->HideDataLoader();
}

void EventController::BackToLobby() {
    RelayManager* relay = RelayManager::Instance;
    // In a room the lobby load is given to OnLeaveRoom as its callback instead of being run here,
    // so that leaving comes first.
    if (relay && relay->Client().InRoom())
        relay->OnLeaveRoom([] { LoadLobby(); });
    else
        LoadLobby();
}

// Acts on an event that ServerResponse has let through, so the game controller is present. Other
// singletons, such as the search panel, the pin mover or the dialogs, may be missing, and the step
// that needs them is then skipped or replaced.
void EventController::Apply(Ev code, const std::string& data) {
    GameController& gc = *GameController::instance;
    switch (code) {
        case Ev::SET_PLAYER_DATA: {
            const auto list = Checked<std::vector<rec::Playerdata>>(data);
            // Until the match starts, seat data means the room is still filling: the search
            // panel shows it (nothing else brings the panel up).
            if (gc.IsCanShowSearching) {
                if (PlayerSearchingScript* search = PlayerSearchingScript::Instance) {
                    search->SearchingPlayerAnimationSetup();
                    if (search->SearchingPlayer) search->SearchingPlayer->SetActive(true);
                }
            }
            gc.SetPlayerData(list);
            if (PrivateTableCreated* table = PrivateTableCreated::Instance)
                table->CheckPlayerForPrivateTable();
            // The pot is the first record's amount once, not once more for every repeat of the
            // seat data (each join and resync sends it again).
            if (!pot_base_set_) {
                pot_base_ = match::settings::UserWinningAmount();
                pot_base_set_ = true;
            }
            // Counted from the fixed base, not from the stored amount. With a base of 100 and a
            // bet of 50 each repeat gives 150 again, where reading the stored amount back would
            // give 200 the second time.
            const double pot = pot_base_ + list.front().BetAmount;
            match::settings::SetUserWinningAmount(pot);
            if (gc.WinningAmount) {
                gc.WinningAmount->text = records::FormatAmount(pot) + " k Chips";
                // A pot of zero hides the whole panel, text included.
                if (engine::GameObject* panel = gc.WinningAmount->GetGameObject()->Parent())
                    panel->SetActive(pot > 0);
            }
            break;
        }
        case Ev::SET_POSITION: {
            const auto list = Checked<std::vector<rec::PositionModel>>(data);
            // The positions first: colouring finds each seat by the position it now shows.
            gc.SetPlayerPositions(list);
            gc.SetColor(list);
            break;
        }
        case Ev::SET_TURN: {
            const auto turn = Checked<rec::TurnModel>(data);
            ResetPlayer();
            // The turn and its colour are stored before GetPlayerTurn, so whatever reads them from
            // there on finds the new turn.
            Preferences::SetTurn(data);
            match::settings::SetStoredColor(turn.Color.str());
            gc.GetPlayerTurn(turn);
            break;
        }
        case Ev::GAME_RUNNING:
            // The event works both ways: a running game starts the match and then hides the search
            // panel, one not yet running brings the panel up.
            if (Checked<rec::GameRun>(data).isGameRunning) {
                gc.OnGameStart();
                HidePanel(gc.SearchingPanel);
            } else if (gc.SearchingPanel) {
                gc.SearchingPanel->SetActive(true);
            }
            break;
        case Ev::RESPONSE_DICE_NUMBER: {
            DiceController* dice = DiceController::instance;
            if (!dice) break;
            const auto model = Checked<rec::DiceNumberModel>(data);
            // Set ahead of both branches, since SetLastDiceNumber takes no argument and would
            // otherwise get nothing from this event.
            dice->DiceNumber = model.Dice_Number;
            if (model.IsDiceRotate)
                dice->RollAndSetDice(model);
            else
                dice->SetLastDiceNumber();
            break;
        }
        case Ev::RESPONSE_PIN_SELECTED:
            gc.PinMove(Checked<records::ModelJson::PinToMove>(data));
            // This is the mover's static flag, not the controller method called above; it is
            // lowered once that call has returned.
            PinMovement::PinMove = false;
            break;
        case Ev::PLAYER_WIN:
            PinMovement::PinMove = false;
            break;
        case Ev::RESPONSE_TURN_SKIP:
            gc.TurnSkipResponse(Checked<std::vector<rec::TurnSkipModel>>(data));
            break;
        case Ev::RESPONSE_PIN_BITE:
            if (PinMovement* mover = PinMovement::Instance)
                mover->OnlinePinBackToHome(Checked<rec::Online_PinBite>(data));
            break;
        case Ev::START_PRIVATE_GAME:
        case Ev::HIDE_PRIVATE_GAME_DIALOG:
            HidePanel(gc.PrivateTablePanel);
            break;
        case Ev::WARNING_MESSAGE:
            spdlog::debug("EventController: the referee warns: {}",
                          Checked<rec::WarningMessage>(data).Message.str());
            break;
        case Ev::START_GAME:
            GameController::IsGameStart = true;
            break;
        case Ev::PIN_WIN_HOME:
            // The content is not read: the check runs for the PlayerTurnIndex held at this moment.
            if (PinMovement* mover = PinMovement::Instance)
                mover->CheckWinningStatus(GameController::PlayerTurnIndex);
            break;
        case Ev::FLASH_MESSAGE:
            if (auto* dialogs = ui::ApplicationDialogManager::Instance)
                dialogs->ShowToast(Checked<rec::FlashMsgModel>(data).Msg.str());
            break;
        case Ev::FOREGROUND_COUNT:
            ApplyForegroundCount(data);
            break;
        case Ev::DESTROY_PIN: {
            const auto b = Checked<rec::BackgroundUserId>(data);
            // Without a user id there is no seat to clear, but the record still goes to
            // DestroyRoundCircleOfPins below.
            if (!b.UserId.empty()) {
                PlayerController* seat = gc.GetPlayer(b.UserId.str());
                ClearSeatPins(gc, seat);
                DiceColliderOff(seat);
            }
            gc.DestroyRoundCircleOfPins(b);
            break;
        }
        case Ev::LEAVE_PLAYER:
            BackToLobby();
            break;
        case Ev::EXTRA_TIMER:
            gc.SetPlayerTurnTimer(Checked<rec::TurnModel>(data));
            break;
        case Ev::SEND_MESSAGE_EVENT:
        case Ev::SEND_TEXT_MESSAGE_EVENT:
        case Ev::SEND_EMOJI_MESSAGE_EVENT:
            // The chat display is the match's; it shows nothing while the switch is off.
            if (Preferences::GetInt(PrefKeys::kGameChatOn) != 1) break;
            if (match::ChatHandeller* chat = match::ChatHandeller::Instance) {
                if (code == Ev::SEND_MESSAGE_EVENT)
                    chat->SetPlayersMessageList(Checked<rec::TextChatSendModel>(data));
                else if (code == Ev::SEND_TEXT_MESSAGE_EVENT)
                    chat->SetPlayerMessageInBoard(Checked<rec::MessageSendModel>(data));
                else
                    chat->SetPlayerEmojiMessageInBoard(Checked<rec::EmojiSendModel>(data));
            }
            break;
        case Ev::BOT_OPPONENT_CONTAINER_PIN_COUNT:
            gc.SetBotPinBiteData(Checked<std::vector<rec::BotPinList>>(data));
            break;
        case Ev::NO_PLAYER_FOUND: {
            const auto found = Checked<rec::NoPlayerFound>(data);
            RelayManager* relay = RelayManager::Instance;
            // Left at once and without a callback, because the lobby is loaded by the dialog's OK
            // button, or directly when there is no dialog manager.
            if (relay && relay->Client().InRoom()) relay->OnLeaveRoom(nullptr);
            if (auto* dialogs = ui::ApplicationDialogManager::Instance)
                dialogs->ShowInfoDialog(PlayerSearchingScript::kTitle, found.Msg.str(), "OK", [] {
                    ui::ApplicationDialogManager::ClickSound();
                    LoadLobby();
                });
            else
                LoadLobby();
            break;
        }
        case Ev::SET_WIN_AMOUNT_ON_START:
            gc.SetFinalWinAmount(Checked<rec::WinAmountData>(data));
            break;
        case Ev::SHOW_WAITING_TIMER: {
            PlayerSearchingScript* search = PlayerSearchingScript::Instance;
            if (!search || !search->WaitingDialog) break;
            search->WaitingDialog->Init(Checked<rec::WaitTimerDataModel>(data).TotalSeconds,
                                        [this] {
                                            // The leave event has to go out while still in the
                                            // room, before BackToLobby leaves it.
                                            LeaveRoom(match::settings::OwnUserId(), true);
                                            BackToLobby();
                                        });
            break;
        }
        case Ev::SET_GAME_MODE_AND_TIMER:
            if (PlayerSearchingScript* search = PlayerSearchingScript::Instance)
                search->InitSearchPanel(Checked<rec::GameInfoDataModel>(data));
            break;
        case Ev::SET_PLAYER_WIN_RANK:
            gc.SetPlayerWinRank(Checked<rec::RankDataModel>(data));
            break;
        case Ev::NEW_GAME_WIN:
            ApplyResult(data);
            break;
        case Ev::FORE_GROUND_STATUS_ON_UPDATE:
            // Lets OnResumed see that the refresh came while the app was in the background. The
            // loader shown here is taken down by the status-off event or by UPDATED_PLAYER_DATA.
            refresh_answered_ = true;
            ShowLoaderPanel(true);
            break;
        case Ev::FORE_GROUND_STATUS_OFF_UPDATE:
            ShowLoaderPanel(false);
            break;
        case Ev::UPDATED_PLAYER_DATA: {
            const auto list = Checked<std::vector<rec::UpdatedPlayerPosition>>(data);
            // An empty list changes no seat but still takes the loader down, so it is not left
            // standing for want of records.
            if (!list.empty()) gc.UpdatePlayerDataOnReturningForeground(list);
            ShowLoaderPanel(false);
            break;
        }
        default:
            spdlog::debug("EventController: {} has no receiver", GetEventName(records::Code(code)));
            break;
    }
}

// Stores and applies a turn much as SET_TURN does, but from the background count's record, and
// clears the other seats afterwards instead of all seats beforehand.
void EventController::ApplyForegroundCount(const std::string& data) {
    GameController& gc = *GameController::instance;
    const auto b = Checked<rec::BgCountModel>(data);
    rec::TurnModel turn;
    turn.UserId = b.UserId;
    turn.Pos = b.Pos;
    turn.Remainingtime = b.Remainingtime;
    turn.TotalActiontime = b.TotalActiontime;
    turn.Color = b.Color;
    turn.BgCount = b.BgCount;
    // Written out anew as a TurnModel, because the received content is a BgCountModel and the
    // store otherwise holds the turn event's own form.
    Preferences::SetTurn(records::Write(turn));
    match::settings::SetStoredColor(b.Color.str());
    // May be null for a position without a player; the helpers accept that, and the loop below
    // then clears all seats.
    PlayerController* on_turn = gc.GetPlayer(b.Pos);
    if (b.IsDiceEnable) {
        ClearSeatPins(gc, on_turn);
        gc.GetPlayerTurn(turn);
        // Comes after GetPlayerTurn, so with no time left the collider ends up off whatever that
        // call did to it.
        if (b.Remainingtime == 0) DiceColliderOff(on_turn);
    } else {
        gc.ForeGround_GetPlayerTurn(turn);
    }
    // Does not return, so the other seats below are still cleared.
    if (b.BgCount == wire::kBgCountMax) gc.Lobby();
    for (PlayerController* seat : gc.gamePlayers) {
        // The seat on turn is left out, as clearing it would stop the timer and hide the dice of
        // the turn just applied.
        if (!seat || seat == on_turn) continue;
        HideSeatDice(seat);
        ClearSeatPins(gc, seat);
        gc.ManageTimer(false, seat);
    }
}

// Hands the result to the match first, then leaves the room if this player's own record is marked
// as having left. No callback is given, so leaving does not load the lobby from here.
void EventController::ApplyResult(const std::string& data) {
    GameController& gc = *GameController::instance;
    const auto list = Checked<std::vector<rec::WinnerModel>>(data);
    gc.NewGameWin(list);
    const std::string own = match::settings::OwnUserId();
    for (const rec::WinnerModel& w : list) {
        // The test for an empty own id is needed because a record with an empty UserId would
        // otherwise count as this player's.
        if (own.empty() || w.UserId.str() != own || !w.IsLeftRoom) continue;
        if (RelayManager* relay = RelayManager::Instance) relay->OnLeaveRoom(nullptr);
    }
}

}  // namespace korvani::online
