#pragma once
// The profile popup's backend steps go out only over a connection known to be good. Without a
// network the player hears "No Internet Connection"; when the speed check takes too long or the
// server does not answer it, "Internet speed is too Slow"; in both cases nothing is sent.
#include <functional>
#include <string>

namespace korvani::social {

inline const std::string kSlowConnection = "Internet speed is too Slow";

// Runs `step` once the check found the connection good; otherwise toasts why and runs
// `refused` (to re-enable a button, say). `step` may run later (the check is a download); it is
// never run twice.
void WhenConnectionGood(std::function<void()> step, std::function<void()> refused = nullptr);

}  // namespace korvani::social
