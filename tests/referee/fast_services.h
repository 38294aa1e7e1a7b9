#pragma once
// The settings under which the end-to-end suites run the referee and the relay against the real
// backend: short searches and turns, and the referee pacing its broadcasts at machine speed
// (animations are not watched), so a whole match takes well under a second of waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "api_harness.h"
#include "referee/config.h"
#include "referee/register.h"
#include "relay/config.h"
#include "relay/plugin_registry.h"
#include "relay/relay_server.h"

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

// The real backend (SQLite) and a relay hosting the referee at those settings, and the phones a
// test connects; the phones go before the relay stops.
template <class Phone>
class FastServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(h.ok()) << h.error();
        ASSERT_TRUE(referee::Register(plugins, FastRefereeConfig()));
        relay = std::make_unique<relay::RelayServer>(FastRelayConfig(h.port, h.secret), plugins);
        std::string error;
        ASSERT_TRUE(relay->Start(error)) << error;
    }
    void TearDown() override {
        phones.clear();
        if (relay) relay->Stop(std::chrono::milliseconds(500));
    }

    api::test::Harness h{api::test::Store::Sqlite};
    relay::PluginRegistry plugins;
    std::unique_ptr<relay::RelayServer> relay;
    std::vector<std::unique_ptr<Phone>> phones;
};

}  // namespace korvani::test
