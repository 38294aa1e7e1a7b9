#pragma once

namespace korvani::online {
class RelayManager;
}

namespace korvani {

class RPCController;

// Connects the web-call controller to the relay manager: the web-call channel, the rejoin of a
// running game, the leave of the room for a forced logout, and the session token the relay bound
// the connection with. Both live for the whole run; call once, after both are created (from the
// first scene's builder).
void WireRPCControllerToRelay(RPCController& rpc, online::RelayManager& relay);

}  // namespace korvani
