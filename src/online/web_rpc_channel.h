#pragma once

#include <functional>
#include <string>

namespace korvani::online {

// The road web calls take to the backend: through the relay service, which forwards a named call
// to the backend and hands its answer back. RelayManager is the one implementation in the game;
// tests of the web-call controller give it a fake. Main thread only: the reply handler is called
// from the frame loop, never from a network thread.
class IWebRpcChannel {
  public:
    virtual ~IWebRpcChannel() = default;

    // Runs `on_ready` once a connection to the relay is ready: at once when it already is,
    // otherwise after (re)connecting, with the "Connecting" loader and the no-internet handling
    // meanwhile. `on_ready` runs at most once. `dropped`: the caller knows the connection broke
    // (a connection that is ready again still runs `on_ready` at once); callers that only need a
    // connection pass false.
    virtual void ReconnectToServer(std::function<void()> on_ready, bool dropped) = 0;

    // Asks the relay to call the backend method `method` with `parameter_text` (the JSON text of
    // the whole request record). The reply arrives through the handler below.
    virtual void SendWebRpc(const std::string& method, const std::string& parameter_text) = 0;

    // The one receiver of web-call replies: the reply's text (the value with key 0 among the
    // relay's reply parameters). Setting it replaces the previous handler.
    virtual void SetWebRpcResponse(std::function<void(const std::string&)> handler) = 0;
};

}  // namespace korvani::online
