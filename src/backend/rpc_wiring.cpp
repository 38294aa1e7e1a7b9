/*
 * Connects the web-call controller to the relay connection and to the lobby's user interface. The
 * hooks are lambdas without captures that look up the instance they need when they run, so they
 * can be installed before that instance exists and keep working after it is replaced. Wiring sets
 * the channel and then overwrites the controller's hooks as a whole.
 */
#include "backend/rpc_wiring.h"

#include "backend/rpc_controller.h"
#include "online/challenge_mode_dialog.h"
#include "online/lobby_controller.h"
#include "online/relay_manager.h"
#include "records/constants.h"
#include "ui/application_dialog_manager.h"

namespace korvani {

RPCControllerHooks HooksThroughRelayManager() {
    using online::RelayManager;
    RPCControllerHooks hooks;
    hooks.JoinRoomPrivateTable = [](const std::string& room) {
        if (auto* r = RelayManager::Instance) r->JoinRoomPrivateTable(room);
    };
    hooks.IsInRoom = [] {
        auto* r = RelayManager::Instance;
        return r && r->Client().InRoom();
    };
    // The event is raised before OnLeaveRoom, so it goes out ahead of the local leave handling.
    hooks.LeaveRoom = [](const std::string& user_id) {
        auto* r = RelayManager::Instance;
        if (!r) return;
        records::Dict content{{"UserId", records::Text(user_id)}};
        content.SetBool("IsLeave", false);
        r->RaiseEvent(static_cast<std::uint8_t>(records::Constants::LudoEvent::LEAVE_ROOM),
                      records::Write(content));
        r->OnLeaveRoom(nullptr);
    };
    hooks.SetChallengeRoomCode = [](const std::string& code) {
        online::ChallengeModeDialogController::RoomCode = code;
    };
    // Without a lobby the dialog manager shows the message, after hiding the loader; with neither,
    // the message is dropped.
    hooks.ShowLobbyMessage = [](const std::string& message) {
        if (auto* lobby = online::LobbyController::Instance)
            return lobby->ShowMessagePopup(message);
        if (auto* d = ui::ApplicationDialogManager::Instance) {
            d->HideLoader();
            d->ShowNotificationPopup("Message", message);
        }
    };
    // An empty string stands for no relay.
    hooks.SessionToken = [] {
        auto* r = RelayManager::Instance;
        return r ? r->Client().Token() : std::string();
    };
    return hooks;
}

void WireRPCControllerToRelay(RPCController& rpc, online::RelayManager& relay) {
    rpc.SetChannel(&relay);
    rpc.hooks = HooksThroughRelayManager();
}

}  // namespace korvani
