#pragma once

namespace korvani::match {

inline constexpr const char* kGameSceneName = "Game";

// Builds the Game scene: camera, board (track, yards, home columns, centre), the four seats with
// their panels, dice and pins, the controllers and the match's popups, all wired together. Call
// from the scene builder registered for "Game" (it runs inside the engine's scene load).
void BuildGameScene();

// World height of the camera view and the board's place in it (board units).
inline constexpr float kCameraHalfHeightUnits = 36.5f;

}  // namespace korvani::match
