#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace korvani::engine::sdl {

// A colour with straight (not premultiplied) alpha, every channel 0..1.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

constexpr Rgba Grey(float v, float a = 1.0f) {
    return Rgba{v, v, v, a};
}
// Parses "#RRGGBB" or "#RRGGBBAA"; anything else gives opaque white.
Rgba ColourFromHex(const char* hex);

// A 2-D point in pixel space; y grows downwards as in the image.
struct Point {
    float x = 0, y = 0;
};

// A CPU image the procedural sprites are painted into before they become textures. It is plain
// memory, so sprites can be painted (and tested) without a window. Pixel (0,0) is the top left.
class Pixmap {
  public:
    Pixmap() = default;
    Pixmap(int width, int height) : width_(width), height_(height), px_(width * height) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return px_.empty(); }
    Rgba& At(int x, int y) { return px_[y * width_ + x]; }
    const Rgba& At(int x, int y) const { return px_[y * width_ + x]; }

    // Blends `src` over the pixel at (x, y) with the extra coverage `cover` (0..1).
    void BlendOver(int x, int y, Rgba src, float cover);
    // 8-bit RGBA bytes, row after row, in the byte order R, G, B, A.
    std::vector<std::uint8_t> ToRgba8() const;
    // The sum of alpha over all pixels: a cheap "is anything painted" measure for tests.
    double AlphaSum() const;

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Rgba> px_;
};

// Signed distance in pixels from a point to a shape's edge: negative inside, positive outside.
using Sdf = std::function<float(Point)>;
// The colour a fill takes at a point.
using Paint = std::function<Rgba(Point)>;

namespace shape {
float Circle(Point p, Point centre, float radius);
// Approximate distance to an axis-aligned ellipse; exact enough for anti-aliasing and glows.
float Ellipse(Point p, Point centre, Point radii);
float RoundBox(Point p, Point centre, Point half_size, float corner_radius);
float Segment(Point p, Point a, Point b, float half_width);
float Polygon(Point p, const std::vector<Point>& points);
// A regular star of `points` tips, the first tip pointing up.
std::vector<Point> StarPoints(Point centre, float outer_radius, float inner_radius, int points);
}  // namespace shape

namespace paint {
Paint Solid(Rgba c);
// Linear blend from `top` at y0 to `bottom` at y1, clamped outside.
Paint Vertical(float y0, Rgba top, float y1, Rgba bottom);
// Blend from `inner` at the centre to `outer` at `radius` (and beyond).
Paint Radial(Point centre, float radius, Rgba inner, Rgba outer);
}  // namespace paint

// Fills the shape with an anti-aliased edge `softness_px` wide (1 = crisp edge; larger values give
// glows and soft shadows). The pixels tested are limited to the shape's bounds when given.
struct Bounds {
    float x0 = -1e9f, y0 = -1e9f, x1 = 1e9f, y1 = 1e9f;
};
void Fill(Pixmap& target, const Sdf& sdf, const Paint& paint, float softness_px = 1.0f,
          Bounds bounds = {});

}  // namespace korvani::engine::sdl
