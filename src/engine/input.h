#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.h"

namespace korvani::engine {

class GameObject;

enum class Key { kEscape, kEnter, kBackspace, kTab, kLeft, kRight, kUp, kDown, kSpace };

// One raw input happening, in screen pixels. Back ends (SDL) and tests push them.
struct InputEvent {
    enum class Kind { kPointerMove, kPointerDown, kPointerUp, kKeyDown, kKeyUp, kText, kWheel };
    Kind kind = Kind::kPointerMove;
    Vec2 position{};  // pointer events
    Key key = Key::kEscape;
    std::string text;  // kText, UTF-8
    float wheel = 0;   // kWheel: notches, positive away from the user (towards a list's top)
};

// The queue raw input arrives in; the frame loop drains it at the start of each frame. Tests use
// the helpers to tap and type. Several presses queued for one frame are spread over frames (one
// press or release per frame) so "down this frame" never loses one.
class InputQueue {
  public:
    void Push(InputEvent e) { events_.push_back(std::move(e)); }
    void MovePointer(Vec2 screen);
    void PressPointer(Vec2 screen);    // move there and press
    void ReleasePointer(Vec2 screen);  // move there and release
    void PressPointerCanvas(Vec2 canvas);
    void ReleasePointerCanvas(Vec2 canvas);
    // Press now, release one frame later.
    void Tap(Vec2 screen);
    void TapCanvas(Vec2 canvas);
    void PressKey(Key key);  // down now, up one frame later
    void KeyDown(Key key);
    void KeyUp(Key key);
    void TypeText(const std::string& utf8);
    // The mouse wheel turned by `notches` where the pointer is (positive away from the user).
    void Wheel(float notches);
    bool Empty() const { return events_.empty(); }
    std::deque<InputEvent>& Events() { return events_; }

  private:
    std::deque<InputEvent> events_;
};

// Input as the game code reads it during a frame. Static facade over the current Engine.
class Input {
  public:
    static Vec2 PointerPosition();                   // screen pixels
    static Vec2 PointerCanvasPosition();             // canvas units
    static bool GetMouseButton(int button = 0);      // held
    static bool GetMouseButtonDown(int button = 0);  // pressed this frame
    static bool GetMouseButtonUp(int button = 0);    // released this frame
    static bool GetKey(Key key);
    static bool GetKeyDown(Key key);
    static bool GetKeyUp(Key key);
    static const std::string& TextThisFrame();
    // True when the pointer is over UI that blocks ray casts.
    static bool IsPointerOverUi();
    static InputQueue& Queue();
};

// Per-frame input state kept by the engine (read through Input).
struct InputState {
    Vec2 pointer{};
    bool held = false, down = false, up = false;
    bool keys[9] = {};
    bool keys_down[9] = {};
    bool keys_up[9] = {};
    std::string text;
    int backspaces = 0;
    bool enter = false;
    float wheel = 0;  // notches turned this frame
};

}  // namespace korvani::engine
