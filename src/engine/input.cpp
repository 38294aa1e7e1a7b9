/*
 * Turns input calls into queued events and gives game code per-frame reads of the result. The
 * InputQueue half builds events and appends them through Push; its canvas variants convert to
 * screen pixels first, so queued pointer positions share one space. The Input half holds no state
 * of its own: it reads the InputState kept by the current Engine, so a queued event shows up there
 * only once the frame loop has drained it.
 */
#include "engine/input.h"

#include "engine/coords.h"
#include "engine/engine.h"
#include "engine/ui_input.h"

namespace korvani::engine {

void InputQueue::MovePointer(Vec2 screen) {
    // Non-key events carry Key::kEscape as filler, so code that reads an event must check kind
    // before key.
    Push({InputEvent::Kind::kPointerMove, screen, Key::kEscape, {}});
}
void InputQueue::PressPointer(Vec2 screen) {
    Push({InputEvent::Kind::kPointerDown, screen, Key::kEscape, {}});
}
void InputQueue::ReleasePointer(Vec2 screen) {
    Push({InputEvent::Kind::kPointerUp, screen, Key::kEscape, {}});
}
void InputQueue::PressPointerCanvas(Vec2 canvas) {
    PressPointer(CanvasToScreen(canvas));
}
void InputQueue::ReleasePointerCanvas(Vec2 canvas) {
    ReleasePointer(CanvasToScreen(canvas));
}
void InputQueue::Tap(Vec2 screen) {
    PressPointer(screen);
    ReleasePointer(screen);
}
void InputQueue::TapCanvas(Vec2 canvas) {
    Tap(CanvasToScreen(canvas));
}
void InputQueue::PressKey(Key key) {
    KeyDown(key);
    KeyUp(key);
}
void InputQueue::KeyDown(Key key) {
    Push({InputEvent::Kind::kKeyDown, {}, key, {}});
}
void InputQueue::KeyUp(Key key) {
    Push({InputEvent::Kind::kKeyUp, {}, key, {}});
}
void InputQueue::TypeText(const std::string& utf8) {
    Push({InputEvent::Kind::kText, {}, Key::kEscape, utf8});
}
void InputQueue::Wheel(float notches) {
    Push({InputEvent::Kind::kWheel, {}, Key::kEscape, {}, notches});
}

Vec2 Input::PointerPosition() {
    return Engine::Get().GetInputState().pointer;
}
Vec2 Input::PointerCanvasPosition() {
    return ScreenToCanvas(PointerPosition());
}
bool Input::GetMouseButton(int button) {
    // Only button 0 is tracked; another index gives false before the engine is even asked for.
    return button == 0 && Engine::Get().GetInputState().held;
}
bool Input::GetMouseButtonDown(int button) {
    return button == 0 && Engine::Get().GetInputState().down;
}
bool Input::GetMouseButtonUp(int button) {
    return button == 0 && Engine::Get().GetInputState().up;
}
bool Input::GetKey(Key key) {
    // The enum value is the array index. InputState has 9 slots for the 9 keys, so adding a Key
    // means enlarging all three arrays.
    return Engine::Get().GetInputState().keys[static_cast<int>(key)];
}
bool Input::GetKeyDown(Key key) {
    return Engine::Get().GetInputState().keys_down[static_cast<int>(key)];
}
bool Input::GetKeyUp(Key key) {
    return Engine::Get().GetInputState().keys_up[static_cast<int>(key)];
}
const std::string& Input::TextThisFrame() {
    return Engine::Get().GetInputState().text;
}
bool Input::IsPointerOverUi() {
    return UiInput::HitTest(PointerCanvasPosition()) != nullptr;
}
InputQueue& Input::Queue() {
    return Engine::Get().GetInputQueue();
}

}  // namespace korvani::engine
