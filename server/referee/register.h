// How the relay service gets the referee: one factory, registered as "CustomPlugin".
#pragma once

#include <memory>

#include "referee/config.h"
#include "relay/plugin.h"

namespace korvani::relay {
class PluginRegistry;
}

namespace korvani::referee {

inline constexpr const char* kPluginName = "CustomPlugin";

// A referee for `room` with the production dice (libsodium).
std::unique_ptr<relay::IRoomPlugin> CreateCustomPlugin(relay::IRoom& room,
                                                       const RefereeConfig& config);

// Adds the "CustomPlugin" factory; false when the name is taken already.
bool Register(relay::PluginRegistry& registry, const RefereeConfig& config = {});

}  // namespace korvani::referee
