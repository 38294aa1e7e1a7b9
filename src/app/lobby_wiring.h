#pragma once

namespace korvani::engine {
class Engine;
}

namespace korvani::app {

// How long the splash stays at least, in seconds.
inline constexpr float kSplashWaitS = 1.0f;

// The start-up path of the shell: points the stored preferences at the engine's stores and puts
// the start-up checks into the Splash scene (maintenance, version, relay, then "Login"). When the
// server cannot be reached the player is told so and can go on to "Lobby" to play offline.
// Call after RegisterScenes and before the engine starts.
void InstallStartupPath(engine::Engine& engine);

}  // namespace korvani::app
