#pragma once

namespace korvani::online {
class RelayManager;
}

namespace korvani {

class RPCController;
struct RPCControllerHooks;

// The web-call controller's hooks served by the relay manager's instance of the moment (each
// does nothing while there is none): the rejoin of a running game, the room check and leave for
// a forced logout, and the session token the relay bound the connection with. The controller
// starts with these; tests replace them.
RPCControllerHooks HooksThroughRelayManager();

// Makes the relay manager the controller's web-call channel and gives the controller the hooks
// above. Both live for the whole run; call once both exist.
void WireRPCControllerToRelay(RPCController& rpc, online::RelayManager& relay);

}  // namespace korvani
