#pragma once

namespace korvani::engine {
class Engine;
}

namespace korvani::app {

// How long the splash stays before the lobby, in seconds.
inline constexpr float kSplashWaitS = 1.0f;

// The start-up path of the shell: points the stored preferences at the engine's stores and lets
// the Splash scene continue to "Lobby" after kSplashWaitS, so offline play never needs a server.
// Call after RegisterScenes and before the engine starts.
void InstallStartupPath(engine::Engine& engine);

}  // namespace korvani::app
