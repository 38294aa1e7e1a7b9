/*
 * Paints anti-aliased shapes into a floating-point image in memory. A shape function gives the
 * signed distance from a point to an edge, a Paint gives the colour there, and Fill joins the two:
 * for each pixel it turns distance into coverage and lets BlendOver mix the colour into the
 * Pixmap. Later fills therefore lie on top of earlier ones, and their order matters. ToRgba8
 * converts the finished picture to bytes.
 */
#include "engine/sdl/pixmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvani::engine::sdl {
namespace {

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
float Dot(Point a, Point b) {
    return a.x * b.x + a.y * b.y;
}
Point Sub(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}
float Length(Point v) {
    return std::sqrt(Dot(v, v));
}
Rgba Mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Rgba ColourFromHex(const char* hex) {
    if (hex == nullptr || hex[0] != '#') return Grey(1);
    const std::size_t len = std::strlen(hex + 1);
    if (len != 6 && len != 8) return Grey(1);
    float channel[4] = {1, 1, 1, 1};
    // With six digits the loop runs three times and alpha keeps its preset 1, so "#FF8000" gives
    // about (1, 0.5, 0, 1).
    for (std::size_t i = 0; i < len / 2; ++i) {
        const int hi = HexDigit(hex[1 + 2 * i]);
        const int lo = HexDigit(hex[2 + 2 * i]);
        if (hi < 0 || lo < 0) return Grey(1);
        channel[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return {channel[0], channel[1], channel[2], channel[3]};
}

// Because alpha is straight, the colours are weighted by their alphas and divided by the resulting
// one. White with cover 0.5 over opaque black gives sa = 0.5, da = 0.5, out_a = 1 and a mid grey
// of 0.5. The position must lie inside the image, as At does not check it.
void Pixmap::BlendOver(int x, int y, Rgba src, float cover) {
    const float sa = Clamp01(src.a * cover);
    if (sa <= 0.0f) return;
    Rgba& dst = At(x, y);
    const float da = dst.a * (1.0f - sa);
    const float out_a = sa + da;
    if (out_a <= 0.0f) return;
    dst.r = (src.r * sa + dst.r * da) / out_a;
    dst.g = (src.g * sa + dst.g * da) / out_a;
    dst.b = (src.b * sa + dst.b * da) / out_a;
    dst.a = out_a;
}

std::vector<std::uint8_t> Pixmap::ToRgba8() const {
    std::vector<std::uint8_t> out(px_.size() * 4);
    for (std::size_t i = 0; i < px_.size(); ++i) {
        const Rgba& c = px_[i];
        out[i * 4 + 0] = static_cast<std::uint8_t>(std::lround(Clamp01(c.r) * 255.0f));
        out[i * 4 + 1] = static_cast<std::uint8_t>(std::lround(Clamp01(c.g) * 255.0f));
        out[i * 4 + 2] = static_cast<std::uint8_t>(std::lround(Clamp01(c.b) * 255.0f));
        out[i * 4 + 3] = static_cast<std::uint8_t>(std::lround(Clamp01(c.a) * 255.0f));
    }
    return out;
}

double Pixmap::AlphaSum() const {
    double sum = 0;
    for (const Rgba& c : px_)
        sum += c.a;
    return sum;
}

namespace shape {

float Circle(Point p, Point centre, float radius) {
    return Length(Sub(p, centre)) - radius;
}

float Ellipse(Point p, Point centre, Point radii) {
    const Point q = Sub(p, centre);
    const float k0 = Length({q.x / radii.x, q.y / radii.y});
    const float k1 = Length({q.x / (radii.x * radii.x), q.y / (radii.y * radii.y)});
    // At the centre k1 is zero and the division below would fail, so the distance to the nearest
    // edge, the smaller radius, is returned directly.
    if (k1 <= 1e-6f) return -std::min(radii.x, radii.y);
    return k0 * (k0 - 1.0f) / k1;
}

float RoundBox(Point p, Point centre, Point half_size, float corner_radius) {
    const float r = std::min({corner_radius, half_size.x, half_size.y});
    // Measures against the box shrunk by r and takes r off again at the end, which rounds the
    // corners. For half size (10, 5), r = 2 and a point 13 to the right of the centre, q is (5,
    // -3) and the result is 5 + 0 - 2 = 3.
    const Point q{std::abs(p.x - centre.x) - half_size.x + r,
                  std::abs(p.y - centre.y) - half_size.y + r};
    const Point outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
    return Length(outside) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

float Segment(Point p, Point a, Point b, float half_width) {
    const Point pa = Sub(p, a);
    const Point ba = Sub(b, a);
    const float len2 = Dot(ba, ba);
    // Position of the nearest point along the segment, clamped to its ends, which makes them
    // round. If a equals b, the shape becomes a circle.
    const float h = len2 > 0 ? Clamp01(Dot(pa, ba) / len2) : 0.0f;
    return Length({pa.x - ba.x * h, pa.y - ba.y * h}) - half_width;
}

float Polygon(Point p, const std::vector<Point>& v) {
    // Too few points for an area: the huge distance makes Fill paint nothing.
    if (v.size() < 3) return 1e9f;
    float d = Dot(Sub(p, v[0]), Sub(p, v[0]));
    float s = 1.0f;
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        const Point e = Sub(v[j], v[i]);
        const Point w = Sub(p, v[i]);
        const float t = Clamp01(Dot(w, e) / Dot(e, e));
        const Point b{w.x - e.x * t, w.y - e.y * t};
        d = std::min(d, Dot(b, b));
        const bool c0 = p.y >= v[i].y;
        const bool c1 = p.y < v[j].y;
        const bool c2 = e.x * w.y > e.y * w.x;
        // Flips the sign for each edge crossed by a horizontal ray from p, so an odd number of
        // crossings means inside, whichever way round the points are listed. Pairing >= with <
        // keeps a vertex level with p from being counted twice.
        if ((c0 && c1 && c2) || (!c0 && !c1 && !c2)) s = -s;
    }
    return s * std::sqrt(d);
}

std::vector<Point> StarPoints(Point centre, float outer_radius, float inner_radius, int points) {
    std::vector<Point> out;
    const float step = 3.14159265f / static_cast<float>(points);
    for (int i = 0; i < points * 2; ++i) {
        const float r = (i % 2 == 0) ? outer_radius : inner_radius;
        // Starts at -90 degrees, which is up because y grows downwards. Five tips give ten points
        // 36 degrees apart, alternating between the outer and inner radius.
        const float angle = -3.14159265f / 2 + step * static_cast<float>(i);
        out.push_back({centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)});
    }
    return out;
}

}  // namespace shape

namespace paint {

Paint Solid(Rgba c) {
    return [c](Point) { return c; };
}

Paint Vertical(float y0, Rgba top, float y1, Rgba bottom) {
    return [=](Point p) {
        const float t = y1 != y0 ? Clamp01((p.y - y0) / (y1 - y0)) : 0.0f;
        return Mix(top, bottom, t);
    };
}

Paint Radial(Point centre, float radius, Rgba inner, Rgba outer) {
    return [=](Point p) {
        const float t = radius > 0 ? Clamp01(Length(Sub(p, centre)) / radius) : 1.0f;
        return Mix(inner, outer, t);
    };
}

}  // namespace paint

void Fill(Pixmap& target, const Sdf& sdf, const Paint& paint, float softness_px, Bounds bounds) {
    // The lower limit prevents a division by zero when a softness of 0 is asked for.
    const float soft = std::max(softness_px, 0.01f);
    // Coverage ends soft / 2 outside the edge, so this margin around the bounds cuts nothing off.
    const float margin = soft + 1.0f;
    const int x0 = std::max(0, static_cast<int>(std::floor(bounds.x0 - margin)));
    const int y0 = std::max(0, static_cast<int>(std::floor(bounds.y0 - margin)));
    const int x1 = std::min(target.Width(), static_cast<int>(std::ceil(bounds.x1 + margin)));
    const int y1 = std::min(target.Height(), static_cast<int>(std::ceil(bounds.y1 + margin)));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // Samples at the pixel's centre, hence the half-pixel shift.
            const Point p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
            const float d = sdf(p);
            // The edge itself gets half coverage. With soft = 1, a distance of -0.5 gives 1 and
            // 0.5 gives 0; with soft = 8, a distance of 2 gives 0.25, which the next step lowers
            // to about 0.16.
            float cover = Clamp01(0.5f - d / soft);
            if (soft > 1.5f) cover = cover * cover * (3.0f - 2.0f * cover);  // smooth glow falloff
            if (cover <= 0.0f) continue;
            target.BlendOver(x, y, paint(p), cover);
        }
    }
}

}  // namespace korvani::engine::sdl
