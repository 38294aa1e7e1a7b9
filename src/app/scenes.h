#pragma once

namespace korvani::app {

struct AppSettings;

// The four scenes of the application. Each has its own builder in its own file, so the part of
// the client that owns a screen replaces only that function.
inline constexpr const char* kSplashScene = "Splash";
inline constexpr const char* kLoginScene = "Login";
inline constexpr const char* kLobbyScene = "Lobby";
inline constexpr const char* kGameScene = "Game";

// Registers the four scenes with the current engine.
void RegisterScenes(const AppSettings& settings);

void BuildSplashScene();
void BuildLoginScene();
void BuildLobbyScene();
void BuildGameScene();

}  // namespace korvani::app
