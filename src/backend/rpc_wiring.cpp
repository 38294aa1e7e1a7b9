#include "backend/rpc_wiring.h"

#include "backend/rpc_controller.h"
#include "online/relay_manager.h"
#include "records/constants.h"

namespace korvani {

void WireRPCControllerToRelay(RPCController& rpc, online::RelayManager& relay) {
    rpc.SetChannel(&relay);
    // The relay manager is reached through its instance: it may be replaced by a test's.
    rpc.hooks.JoinRoomPrivateTable = [](const std::string& room) {
        if (auto* r = online::RelayManager::Instance) r->JoinRoomPrivateTable(room);
    };
    rpc.hooks.IsInRoom = [] {
        auto* r = online::RelayManager::Instance;
        return r && r->Client().InRoom();
    };
    rpc.hooks.LeaveRoom = [](const std::string& user_id) {
        auto* r = online::RelayManager::Instance;
        if (!r) return;
        records::Dict content{{"UserId", records::Text(user_id)}};
        content.SetBool("IsLeave", false);
        r->RaiseEvent(static_cast<std::uint8_t>(records::Constants::LudoEvent::LEAVE_ROOM),
                      records::Write(content));
        r->OnLeaveRoom(nullptr);
    };
    rpc.hooks.SessionToken = [] {
        auto* r = online::RelayManager::Instance;
        return r ? r->Client().Token() : std::string();
    };
}

}  // namespace korvani
