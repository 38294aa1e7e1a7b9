#pragma once
// The settings under which the end-to-end suites run the referee and the relay against the real
// backend: short searches and turns, and the referee pacing its broadcasts at machine speed
// (animations are not watched), so a whole match takes well under a second of waiting.
#include <string>

#include "referee/config.h"
#include "relay/config.h"

namespace korvani::test {

inline referee::RefereeConfig FastRefereeConfig() {
    referee::RefereeConfig rc;
    rc.search_seconds = 2;
    rc.turn_seconds = 3;
    rc.extra_seconds = 1;
    rc.roll_animation_ms = 1;
    rc.action_time = 2;  // under 2 ms per cell
    rc.bite_cell_ms = 0;
    rc.settle_pause_ms = 1;
    rc.backend_retry_ms = 100;
    return rc;
}

// A relay on a free loopback port forwarding to the backend at `backend_port`; the phones answer
// at machine speed, so the message rate is not what is under test.
inline relay::Config FastRelayConfig(int backend_port, const std::string& internal_secret) {
    relay::Config config;
    config.port = 0;
    config.status_enabled = false;
    config.threads = 2;
    config.backend_url = "http://127.0.0.1:" + std::to_string(backend_port) + "/";
    config.internal_secret = internal_secret;
    config.messages_per_second_max = 10000;
    config.messages_burst_max = 10000;
    return config;
}

}  // namespace korvani::test
