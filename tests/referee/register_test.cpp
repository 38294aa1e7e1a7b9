// The relay finds the referee under the name rooms give it.
#include <gtest/gtest.h>

#include "fake_room.h"
#include "referee/register.h"
#include "relay/plugin_registry.h"

namespace korvani::referee::testing {
namespace {

TEST(RefereeRegister, CustomPluginIsRegisteredOnce) {
    relay::PluginRegistry registry;
    ASSERT_TRUE(Register(registry));
    EXPECT_FALSE(Register(registry)) << "the name is taken";
    FakeRoom room;
    auto plugin = registry.Create("CustomPlugin", room);
    ASSERT_NE(plugin, nullptr);
    room.plugin = plugin.get();
    plugin->OnCreated();
    room.Join(1, "u1");
    room.Init(1);
    EXPECT_NE(room.Last(1, Ev::SET_POSITION), nullptr);
}

}  // namespace
}  // namespace korvani::referee::testing
