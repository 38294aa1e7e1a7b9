#pragma once

#include "engine/math.h"

namespace korvani::engine {

class Camera;

// Conversions between the three spaces:
//  - screen: window pixels, origin top-left, y down (what the render back end and the pointer use);
//  - canvas: the 1080 x 1920 reference canvas, origin bottom-left, y up, scaled uniformly to fit
//    the window and centred (letterboxed);
//  - world: x right, z up on screen, y height; the camera's world rect maps onto the canvas.
// A null camera means Camera::Main(), or a default one centred at 0,0 with size 5.
struct ScreenSize {
    int width = 1080;
    int height = 1920;
};

ScreenSize CurrentScreenSize();
float CanvasScale();        // screen pixels per canvas unit
Rect CanvasRectOnScreen();  // where the canvas lies in the window (pixels, top-left origin)
Vec2 ScreenToCanvas(Vec2 screen);
Vec2 CanvasToScreen(Vec2 canvas);
Rect CanvasToScreen(Rect canvas);  // a canvas rect as a window rect (top-left origin)
Vec2 WorldToCanvas(Vec3 world, const Camera* camera = nullptr);
Vec3 CanvasToWorld(Vec2 canvas, const Camera* camera = nullptr);  // y = 0
Vec2 WorldToScreen(Vec3 world, const Camera* camera = nullptr);
Vec3 ScreenToWorld(Vec2 screen, const Camera* camera = nullptr);  // y = 0

}  // namespace korvani::engine
