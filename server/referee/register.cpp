/*
 * Wires the referee into the relay: the registry receives a factory that builds one Referee per
 * room, with sodium dice.
 */
#include "referee/register.h"

#include "relay/plugin_registry.h"

#include "referee/referee.h"

namespace korvani::referee {

std::unique_ptr<relay::IRoomPlugin> CreateCustomPlugin(relay::IRoom& room,
                                                       const RefereeConfig& config) {
    return std::make_unique<Referee>(room, config, MakeSodiumDice());
}

bool Register(relay::PluginRegistry& registry, const RefereeConfig& config) {
    // The config is captured by copy, since the default argument dies with this call.
    return registry.Register(
        kPluginName, [config](relay::IRoom& room) { return CreateCustomPlugin(room, config); });
}

}  // namespace korvani::referee
