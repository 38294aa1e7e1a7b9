/*
 * Draws pictures by name at a requested pixel size. A lookup finds the painter in a static table,
 * which gets up to three layers of equal size and a frame with the measurements. Painters describe
 * shapes as signed distances, negative inside, and fill them one over another, so the order of
 * fills within a layer matters. Grey shapes go to the tinted layer, to be coloured by whoever
 * shows them; shadows and full-colour art go under it, highlights and outlines over it. Avatars,
 * flags, stickers, shop pictures, icons and social art come from other painters registered in the
 * same table.
 */
#include "engine/sdl/sprite_library.h"

#include "engine/sdl/avatar_art.h"
#include "engine/sdl/chat_art.h"
#include "engine/sdl/icon_art.h"
#include "engine/sdl/shop_item_art.h"
#include "engine/sdl/social_art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>

namespace korvani::engine::sdl {
namespace {

constexpr float kPi = 3.14159265f;

// Geometry of the sprite being painted, in pixels.
struct Frame {
    float w = 0, h = 0, m = 0;  // width, height, the smaller of the two
    Point c;                    // centre
    // Turns fractions of the frame into pixels, so shapes placed with it stretch with a sprite
    // that is not square.
    Point At(float u, float v) const { return {u * w, v * h}; }
    Bounds All() const { return {0, 0, w, h}; }
};

// Lazily sized layers so that an unused one stays empty.
struct Layers {
    int w, h;
    SpriteImage image;
    Pixmap& Under() { return Use(image.under); }
    Pixmap& Tinted() { return Use(image.tinted); }
    Pixmap& Over() { return Use(image.over); }

  private:
    Pixmap& Use(Pixmap& p) {
        // Only the first request allocates. Later ones return the same pixels, so fills add up in
        // the order they are made and a reference kept by a painter stays valid.
        if (p.Empty()) p = Pixmap(w, h);
        return p;
    }
};

using Painter = std::function<void(Layers&, const Frame&)>;

// On signed distances this keeps only the overlap of two shapes; with the second negated, it cuts
// that shape out of the first.
float Max(float a, float b) {
    return std::max(a, b);
}
// On signed distances this joins two shapes.
float Min(float a, float b) {
    return std::min(a, b);
}
// Turns a shape into a line along its edge, `half_width` to each side: with 2, distances from -2
// to 2 are inside, so -1 gives -1 and -3 gives 1.
float Band(float d, float half_width) {
    return std::abs(d) - half_width;
}

// Scales brightness and leaves alpha alone. Channels are not clamped here, so a `k` above 1 can
// lift one past 1.
Rgba Shade(Rgba c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}
Rgba WithAlpha(Rgba c, float a) {
    return {c.r, c.g, c.b, a};
}

// A soft drop shadow below a rounded box.
void BoxShadow(Pixmap& layer, Point centre, Point half, float radius, float blur, float alpha) {
    // The box is drawn where it is given; callers move `centre` down themselves to make the shadow
    // show.
    Fill(
        layer, [=](Point p) { return shape::RoundBox(p, centre, half, radius); },
        paint::Solid(Grey(0, alpha)), blur);
}

// ---- shapes ---------------------------------------------------------------------------------

void PaintSquare(Layers& l, const Frame& f) {
    // A constant -10 counts as deep inside everywhere, so the whole frame is covered with no
    // softened edge.
    Fill(
        l.Tinted(), [](Point) { return -10.0f; }, paint::Solid(Grey(1)));
    (void)f;
}

void PaintRounded(Layers& l, const Frame& f) {
    // Half a pixel is left free on each side so that the smoothed edge is not cut off by the
    // frame. The radius is 22 for a 100 pixel sprite and stops growing at 64.
    const Point half{f.w / 2 - 0.5f, f.h / 2 - 0.5f};
    const float r = Min(0.22f * f.m, 64.0f);
    Fill(
        l.Tinted(), [=](Point p) { return shape::RoundBox(p, f.c, half, r); },
        paint::Solid(Grey(1)));
}

void PaintCircle(Layers& l, const Frame& f) {
    const Point radii{f.w / 2 - 0.5f, f.h / 2 - 0.5f};
    Fill(
        l.Tinted(), [=](Point p) { return shape::Ellipse(p, f.c, radii); }, paint::Solid(Grey(1)));
}

void PaintRing(Layers& l, const Frame& f) {
    const float t = Max(0.14f * f.m, 1.5f);
    // The line is centred on this ellipse, so it is drawn in by half the thickness. At 100 pixels
    // the thickness is 14 and the radius 42.5, and the ring runs from 35.5 to 49.5.
    const Point radii{f.w / 2 - 0.5f - t / 2, f.h / 2 - 0.5f - t / 2};
    Fill(
        l.Tinted(), [=](Point p) { return Band(shape::Ellipse(p, f.c, radii), t / 2); },
        paint::Solid(Grey(1)));
}

// A triangle given in unit coordinates of the frame.
Painter Triangle(std::array<Point, 3> unit) {
    // The corners are captured by value, because the painter is kept in the table long after this
    // call.
    return [unit](Layers& l, const Frame& f) {
        std::vector<Point> pts;
        for (const Point& u : unit) {
            // Maps 0 to 0.5 and 1 to the size less 0.5, keeping the same half-pixel margin as the
            // other shapes.
            pts.push_back({0.5f + u.x * (f.w - 1.0f), 0.5f + u.y * (f.h - 1.0f)});
        }
        Fill(
            l.Tinted(), [pts](Point p) { return shape::Polygon(p, pts); }, paint::Solid(Grey(1)));
    };
}

void PaintStar(Layers& l, const Frame& f) {
    // A five-pointed star standing on two points reaches a full radius up but only about 0.81 of
    // it down, so the centre is lowered to balance it in the frame.
    const Point centre{f.c.x, f.c.y + 0.05f * f.m};
    const auto pts = shape::StarPoints(centre, 0.5f * f.m - 0.5f, 0.21f * f.m, 5);
    Fill(
        l.Tinted(), [pts](Point p) { return shape::Polygon(p, pts); }, paint::Solid(Grey(1)));
}

// An arrow pointing up in unit space; `to_up` maps a unit point of the real sprite to it.
Painter Arrow(std::function<Point(Point)> to_up) {
    return [to_up](Layers& l, const Frame& f) {
        const std::vector<Point> head{{0.5f, 0.04f}, {0.94f, 0.5f}, {0.06f, 0.5f}};
        const float m = f.m;
        Fill(
            l.Tinted(),
            [=](Point p) {
                // Each pixel is turned back into the upright arrow's space, so one drawing serves
                // all four directions. For `arrow_left` the pixel at (0.04, 0.5) maps to (0.5,
                // 0.04), the tip.
                const Point q = to_up({p.x / f.w, p.y / f.h});
                const float d_head = shape::Polygon(q, head);
                // The shaft starts at 0.44, above the head's base at 0.5, so the two overlap and
                // leave no gap.
                const float d_shaft = shape::RoundBox(q, {0.5f, 0.7f}, {0.17f, 0.26f}, 0.03f);
                // The distance is in unit space; multiplying by the smaller side brings it to
                // pixels, which the edge smoothing works in. This is exact for a square sprite and
                // approximate for others.
                return Min(d_head, d_shaft) * m;
            },
            paint::Solid(Grey(1)));
    };
}

void PaintLock(Layers& l, const Frame& f) {
    const Point body_c = f.At(0.5f, 0.66f);
    const Point body_half{0.36f * f.w, 0.27f * f.h};
    const Point hoop_c = f.At(0.5f, 0.38f);
    const float hoop_r = 0.22f * f.m;
    const float hoop_t = 0.065f * f.m;
    // The legs end at 0.44 of the height while the body starts at 0.39. The body is filled later
    // and hides their ends.
    const float hoop_base = 0.44f * f.h;
    Fill(
        l.Tinted(),
        [=](Point p) {
            // The second term is negative only above the hoop's centre, so just the upper half of
            // the ring is kept; the two legs carry it down.
            const float arc = Max(Band(shape::Circle(p, hoop_c, hoop_r), hoop_t), p.y - hoop_c.y);
            const float leg_l = shape::Segment(p, {hoop_c.x - hoop_r, hoop_c.y},
                                               {hoop_c.x - hoop_r, hoop_base}, hoop_t);
            const float leg_r = shape::Segment(p, {hoop_c.x + hoop_r, hoop_c.y},
                                               {hoop_c.x + hoop_r, hoop_base}, hoop_t);
            return Min(arc, Min(leg_l, leg_r));
        },
        paint::Vertical(0, Grey(0.9f), f.h * 0.45f, Grey(0.7f)));
    Fill(
        l.Tinted(), [=](Point p) { return shape::RoundBox(p, body_c, body_half, 0.08f * f.m); },
        paint::Vertical(body_c.y - body_half.y, Grey(1), body_c.y + body_half.y, Grey(0.78f)));
    const Point hole = f.At(0.5f, 0.62f);
    // The keyhole goes on the over layer so that it stays dark whatever the tint.
    Fill(
        l.Over(),
        [=](Point p) {
            return Min(shape::Circle(p, hole, 0.06f * f.m),
                       shape::Segment(p, hole, {hole.x, hole.y + 0.12f * f.h}, 0.025f * f.m));
        },
        paint::Solid(Grey(0.12f, 0.75f)));
}

void PaintCrown(Layers& l, const Frame& f) {
    // The corners run round the outline in order, from the lower left over the three spikes to the
    // lower right; another order would make the edges cross.
    const std::vector<Point> pts{f.At(0.13f, 0.74f), f.At(0.08f, 0.3f),  f.At(0.32f, 0.52f),
                                 f.At(0.5f, 0.18f),  f.At(0.68f, 0.52f), f.At(0.92f, 0.3f),
                                 f.At(0.87f, 0.74f)};
    const Paint metal = paint::Vertical(0.1f * f.h, Grey(1), 0.9f * f.h, Grey(0.78f));
    Fill(
        l.Tinted(), [pts](Point p) { return shape::Polygon(p, pts); }, metal);
    // The band spans 0.72 to 0.88 of the height and so covers the crown's lower edge at 0.74.
    const Point band_c = f.At(0.5f, 0.8f);
    Fill(
        l.Tinted(),
        [=](Point p) {
            return shape::RoundBox(p, band_c, {0.38f * f.w, 0.08f * f.h}, 0.03f * f.m);
        },
        metal);
    // Each bead sits slightly above its spike's tip and overlaps it, so it looks attached.
    for (const Point tip : {f.At(0.08f, 0.26f), f.At(0.5f, 0.13f), f.At(0.92f, 0.26f)}) {
        Fill(
            l.Tinted(), [=](Point p) { return shape::Circle(p, tip, 0.065f * f.m); },
            paint::Solid(Grey(1)));
    }
    Fill(
        l.Over(), [=](Point p) { return shape::Circle(p, band_c, 0.045f * f.m); },
        paint::Solid(Grey(1, 0.7f)));
}

void PaintShadow(Layers& l, const Frame& f) {
    // The ellipse is smaller than the frame to leave room for the wide blur to fade out.
    const Point radii{f.w * 0.36f, f.h * 0.36f};
    Fill(
        l.Under(), [=](Point p) { return shape::Ellipse(p, f.c, radii); },
        paint::Solid(Grey(0, 0.55f)), 0.3f * f.m);
}

// Not in the contract's list: a soft round light for backgrounds.
void PaintGlow(Layers& l, const Frame& f) {
    // Built like the shadow, but white and on the tinted layer, so the light takes the shown
    // colour.
    const Point radii{f.w * 0.3f, f.h * 0.3f};
    Fill(
        l.Tinted(), [=](Point p) { return shape::Ellipse(p, f.c, radii); },
        paint::Solid(Grey(1, 1.0f)), 0.4f * f.m);
}

void PaintGradientPanel(Layers& l, const Frame& f) {
    const Point half{f.w / 2 - 0.5f, f.h / 2 - 0.5f};
    const float r = Min(0.08f * f.m, 36.0f);
    Fill(
        l.Tinted(), [=](Point p) { return shape::RoundBox(p, f.c, half, r); },
        paint::Vertical(0, Grey(1), f.h, Grey(0.74f)));
    const float edge = Max(1.0f, 0.006f * f.m);
    const Point inner{half.x - edge * 1.5f, half.y - edge * 1.5f};
    // The rim's alpha falls from 0.45 at the top to 0 at half height, so only the upper part of
    // the edge catches light.
    Fill(
        l.Over(), [=](Point p) { return Band(shape::RoundBox(p, f.c, inner, r - edge), edge / 2); },
        paint::Vertical(0, Grey(1, 0.45f), f.h * 0.5f, Grey(1, 0)));
}

void PaintButton(Layers& l, const Frame& f) {
    const float lip = 0.09f * f.h;
    const float shadow = 0.06f * f.h;
    const float r = Min(0.32f * f.h, 0.5f * f.w);
    // At a height of 100 the shadow strip is 6 and the lip 9: the body covers 0.5 to 93.5 and the
    // face 0.5 to 84.5, which leaves the 9 pixel lip showing darker below the face.
    const Point body_half{f.w / 2 - 1.0f, (f.h - shadow) / 2 - 0.5f};
    const Point body_c{f.c.x, body_half.y + 0.5f};
    // The shadow moves down into the strip kept free below the body and is a pixel narrower on
    // each side.
    BoxShadow(l.Under(), {body_c.x, body_c.y + shadow}, {body_half.x - 1, body_half.y}, r,
              shadow * 1.6f, 0.35f);
    Fill(
        l.Tinted(), [=](Point p) { return shape::RoundBox(p, body_c, body_half, r); },
        paint::Solid(Grey(0.62f)));
    const Point face_half{body_half.x, body_half.y - lip / 2};
    const Point face_c{body_c.x, body_c.y - lip / 2};
    Fill(
        l.Tinted(), [=](Point p) { return shape::RoundBox(p, face_c, face_half, r); },
        paint::Vertical(0, Grey(1), face_c.y + face_half.y, Grey(0.84f)));
    // The gloss covers roughly the face's upper half, inset at the sides, and fades almost to
    // nothing at its lower end so that no hard line shows.
    const Point gloss_half{face_half.x - 0.04f * f.h, face_half.y * 0.48f};
    const Point gloss_c{face_c.x, face_c.y - face_half.y * 0.46f};
    Fill(
        l.Over(), [=](Point p) { return shape::RoundBox(p, gloss_c, gloss_half, r * 0.8f); },
        paint::Vertical(gloss_c.y - gloss_half.y, Grey(1, 0.38f), gloss_c.y + gloss_half.y,
                        Grey(1, 0.04f)));
}

void PaintSpinner(Layers& l, const Frame& f) {
    const float t = 0.13f * f.m;
    // Puts the ring's outer edge one pixel inside the frame.
    const float r = 0.5f * f.m - t / 2 - 1.0f;
    Fill(
        l.Tinted(), [=](Point p) { return Band(shape::Circle(p, f.c, r), t / 2); },
        [=](Point p) {
            // The ring fades from its head (at the top) round to a gap.
            float a = std::atan2(p.y - f.c.y, p.x - f.c.x) + kPi / 2;
            // The angle now runs clockwise from the top. Straight right is a quarter turn, so
            // alpha is 1 - 0.25 * 0.9 = 0.775. Up-left comes out as -45 degrees, is wrapped to
            // 315, a fraction of 0.875, and falls in the gap.
            if (a < 0) a += 2 * kPi;
            const float frac = a / (2 * kPi);
            const float alpha = frac > 0.86f ? 0.0f : 1.0f - frac * 0.9f;
            return Grey(1, alpha);
        });
}

// ---- board ----------------------------------------------------------------------------------

void PaintCell(Layers& l, const Frame& f) {
    Fill(
        l.Tinted(), [](Point) { return -10.0f; }, paint::Solid(Grey(1)));
    // The grid line is at least one pixel, so small cells keep their borders; a 100 pixel cell
    // gets 4.5.
    const float edge = Max(1.0f, 0.045f * f.m);
    const Point half{f.w / 2, f.h / 2};
    const Point inner{half.x - edge, half.y - edge};
    Fill(
        l.Over(),
        [=](Point p) {
            // The full box less the inner one leaves a border lying wholly inside the cell, where
            // Band would straddle the edge. It is on the over layer, so the tint does not colour
            // it.
            return Max(shape::RoundBox(p, f.c, half, 0), -shape::RoundBox(p, f.c, inner, 0));
        },
        paint::Solid(Grey(0.1f, 0.55f)));
    // A faint inner bevel keeps large areas of one colour from looking flat.
    Fill(
        l.Over(), [=](Point p) { return Band(shape::RoundBox(p, f.c, inner, 0), edge * 0.6f); },
        paint::Vertical(0, Grey(1, 0.25f), f.h, Grey(0, 0.08f)), 1.0f, Bounds{0, 0, f.w, f.h});
}

void PaintCellStar(Layers& l, const Frame& f) {
    // The plain cell must come first: the star shares its over layer and has to lie on top of the
    // border and bevel.
    PaintCell(l, f);
    const auto pts = shape::StarPoints({f.c.x, f.c.y + 0.03f * f.m}, 0.36f * f.m, 0.15f * f.m, 5);
    Fill(
        l.Over(), [pts](Point p) { return shape::Polygon(p, pts); }, paint::Solid(Grey(0, 0.16f)));
    // The outline is drawn after the faint fill, so it stays even where the two overlap, and is at
    // least 0.6 to each side on small cells.
    Fill(
        l.Over(), [=](Point p) { return Band(shape::Polygon(p, pts), Max(0.6f, 0.025f * f.m)); },
        paint::Solid(Grey(0.15f, 0.55f)));
}

void PaintCellSafe(Layers& l, const Frame& f) {
    PaintCell(l, f);
    // A soft dark ring, slightly wider than the white one that follows, leaves a shadow round it
    // so the white still shows on a pale tint.
    Fill(
        l.Over(), [=](Point p) { return Band(shape::Circle(p, f.c, 0.28f * f.m), 0.05f * f.m); },
        paint::Solid(Grey(0, 0.3f)), 1.0f + 0.04f * f.m);
    Fill(
        l.Over(), [=](Point p) { return Band(shape::Circle(p, f.c, 0.28f * f.m), 0.04f * f.m); },
        paint::Solid(Grey(1, 0.95f)));
    Fill(
        l.Over(), [=](Point p) { return shape::Circle(p, f.c, 0.1f * f.m); },
        paint::Solid(Grey(1, 0.95f)));
}

void PaintPin(Layers& l, const Frame& f) {
    const float big_r = 0.42f * f.m;
    // Raised a little to make room for the shadow, which falls down and to the right, away from
    // the light.
    const Point c{f.c.x, f.c.y - 0.03f * f.m};
    Fill(
        l.Under(),
        [=](Point p) {
            return shape::Circle(p, {c.x + 0.02f * f.m, c.y + 0.07f * f.m}, big_r * 0.92f);
        },
        paint::Solid(Grey(0, 0.5f)), 0.14f * f.m);
    // Dome: lit from the top left.
    Fill(
        l.Tinted(), [=](Point p) { return shape::Circle(p, c, big_r); },
        paint::Radial({c.x - 0.3f * big_r, c.y - 0.35f * big_r}, 1.45f * big_r, Grey(1),
                      Grey(0.55f)));
    // Recessed cap in the middle.
    Fill(
        l.Tinted(), [=](Point p) { return shape::Circle(p, c, 0.5f * big_r); },
        paint::Radial({c.x + 0.15f * big_r, c.y + 0.2f * big_r}, 0.75f * big_r, Grey(1),
                      Grey(0.72f)));
    // The cap's bright centre lies at its lower right, opposite to the dome's, which makes it look
    // hollow. The remaining parts go on the over layer so that their white and black keep their
    // own tones on a pin of any colour.
    Pixmap& over = l.Over();
    Fill(
        over, [=](Point p) { return Band(shape::Circle(p, c, 0.5f * big_r), 0.035f * big_r); },
        paint::Vertical(c.y - big_r, Grey(0, 0.35f), c.y + big_r, Grey(1, 0.5f)));
    // This bright band runs from 0.785 to 0.955 of the dome's radius, between the cap and the dark
    // outline.
    Fill(
        over, [=](Point p) { return Band(shape::Circle(p, c, 0.87f * big_r), 0.085f * big_r); },
        paint::Vertical(c.y - big_r, Grey(1, 1.0f), c.y + big_r, Grey(0.86f, 1.0f)));
    // The line is drawn in by its own half width, so its outer side meets the dome's edge and does
    // not widen the pin.
    Fill(
        over, [=](Point p) { return Band(shape::Circle(p, c, big_r - 0.02f * f.m), 0.02f * f.m); },
        paint::Solid(Grey(0, 0.45f)));
    Fill(
        over,
        [=](Point p) {
            return shape::Ellipse(p, {c.x - 0.32f * big_r, c.y - 0.4f * big_r},
                                  {0.3f * big_r, 0.17f * big_r});
        },
        paint::Solid(Grey(1, 0.7f)), Max(1.0f, 0.12f * big_r));
}

void PaintPinRing(Layers& l, const Frame& f) {
    const float r = 0.4f * f.m;
    // The wide blurred ring comes first as a glow and the crisp one is painted on top; in the
    // opposite order the glow would soften the crisp edge.
    Fill(
        l.Tinted(), [=](Point p) { return Band(shape::Circle(p, f.c, r), 0.05f * f.m); },
        paint::Solid(Grey(1, 0.55f)), 0.14f * f.m);
    Fill(
        l.Tinted(), [=](Point p) { return Band(shape::Circle(p, f.c, r), 0.035f * f.m); },
        paint::Solid(Grey(1)));
    Fill(
        l.Over(), [=](Point p) { return Band(shape::Circle(p, f.c, r), 0.012f * f.m); },
        paint::Solid(Grey(1, 0.6f)));
}

void PaintYard(Layers& l, const Frame& f) {
    const Point half{f.w / 2 - 0.5f, f.h / 2 - 0.5f};
    Fill(
        l.Tinted(), [=](Point p) { return shape::RoundBox(p, f.c, half, 0.1f * f.m); },
        paint::Vertical(0, Grey(1), f.h, Grey(0.82f)));
    // The tinted border is 13 % of each side: at 100 pixels the half size drops from 49.5 to 36.5.
    const Point inner{half.x - 0.13f * f.w, half.y - 0.13f * f.h};
    // This dark blurred copy is mostly covered by the panel drawn next, so only a soft fringe
    // remains around it.
    Fill(
        l.Over(),
        [=](Point p) {
            return shape::RoundBox(p, {f.c.x, f.c.y + 0.01f * f.m}, inner, 0.07f * f.m);
        },
        paint::Solid(Grey(0, 0.3f)), 0.04f * f.m);
    // Being on the over layer, the panel stays near white while the border takes the tint.
    Fill(
        l.Over(), [=](Point p) { return shape::RoundBox(p, f.c, inner, 0.07f * f.m); },
        paint::Vertical(f.c.y - inner.y, Grey(0.93f), f.c.y + inner.y, Grey(1)));
}

void PaintYardSpot(Layers& l, const Frame& f) {
    const float r = 0.44f * f.m;
    Fill(
        l.Tinted(), [=](Point p) { return shape::Circle(p, f.c, r); },
        paint::Radial({f.c.x, f.c.y + 0.2f * r}, r, Grey(1), Grey(0.72f)));
    // Centred at 0.94 of the radius and 0.06 to each side, the line ends exactly at the disc's
    // edge. Dark above and light below makes the spot look sunken.
    Fill(
        l.Over(), [=](Point p) { return Band(shape::Circle(p, f.c, r - 0.06f * r), 0.06f * r); },
        paint::Vertical(f.c.y - r, Grey(0, 0.4f), f.c.y + r, Grey(1, 0.5f)));
}

Painter HomeCentre(int seat) {
    return [seat](Layers& l, const Frame& f) {
        // The triangle's base lies on the edge towards the seat's home column; the four together
        // fill the centre square. Seat 0 is bottom left, 1 top left, 2 top right, 3 bottom right,
        // and a seat's home column enters the centre from the bottom, left, top and right edge.
        std::vector<Point> pts;
        // All four triangles meet at this point, so their frames must be the same size and lie on
        // the same square to close it.
        const Point apex = f.c;
        switch (seat) {
            case 0:
                pts = {{0, f.h}, {f.w, f.h}, apex};
                break;
            case 1:
                pts = {{0, 0}, {0, f.h}, apex};
                break;
            case 2:
                pts = {{0, 0}, {f.w, 0}, apex};
                break;
            // Any seat other than 0 to 2 is drawn as seat 3.
            default:
                pts = {{f.w, 0}, {f.w, f.h}, apex};
                break;
        }
        // Slightly darker towards the shared apex, which gives the joined square some depth.
        Fill(
            l.Tinted(), [pts](Point p) { return shape::Polygon(p, pts); },
            paint::Radial(apex, 0.6f * f.m, Grey(0.8f), Grey(1)));
        Fill(
            l.Over(), [pts](Point p) { return Band(shape::Polygon(p, pts), 0.6f); },
            paint::Solid(Grey(0, 0.3f)));
    };
}

// ---- dice -----------------------------------------------------------------------------------

Painter Dice(int value) {
    return [value](Layers& l, const Frame& f) {
        // The whole die is painted on the under layer, so its white face and its pips are not
        // tinted.
        Pixmap& art = l.Under();
        const float inset = 0.07f * f.m;
        const Point half{f.w / 2 - inset, f.h / 2 - inset};
        const Point c{f.c.x, f.c.y - 0.02f * f.m};
        const float r = 0.2f * f.m;
        BoxShadow(art, {c.x, c.y + 0.045f * f.m}, half, r, 0.09f * f.m, 0.45f);
        Fill(
            art, [=](Point p) { return shape::RoundBox(p, c, half, r); },
            paint::Vertical(c.y - half.y, Grey(0.8f), c.y + half.y, Grey(0.66f)));
        // The face is smaller and sits higher than the body, so more of the side shows below. At
        // 100 pixels about 3 pixels of body remain above the face and 6 below.
        const Point face{half.x - 0.035f * f.m, half.y - 0.045f * f.m};
        const Point face_c{c.x, c.y - 0.015f * f.m};
        Fill(
            art, [=](Point p) { return shape::RoundBox(p, face_c, face, r * 0.85f); },
            paint::Radial({face_c.x - 0.2f * f.m, face_c.y - 0.25f * f.m}, 0.9f * f.m, Grey(1),
                          Grey(0.86f)));
        // Pip grid at 25 %, 50 % and 75 % of the face.
        static const std::map<int, std::vector<std::pair<int, int>>> kPips{
            {0, {}},
            {1, {{1, 1}}},
            {2, {{0, 0}, {2, 2}}},
            {3, {{0, 0}, {1, 1}, {2, 2}}},
            {4, {{0, 0}, {2, 0}, {0, 2}, {2, 2}}},
            {5, {{0, 0}, {2, 0}, {1, 1}, {0, 2}, {2, 2}}},
            {6, {{0, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {2, 2}}}};
        // A single pip is drawn larger and in red; the others are near black.
        const float pip_r = (value == 1 ? 0.12f : 0.085f) * f.m;
        const Rgba pip_colour = value == 1 ? ColourFromHex("#B6291D") : Grey(0.13f);
        // `at` throws for values outside 0 to 6. The table creates only 0 to 6, and 0 has no pips,
        // which gives the blank die.
        for (const auto& [col, row] : kPips.at(value)) {
            // Columns and rows 0, 1, 2 become -1, 0, 1 steps of 0.55 of the face's half size. At
            // 100 pixels that half is 39.5, so column 0 lies about 21.7 left of the centre.
            const Point pc{face_c.x + (static_cast<float>(col) - 1) * face.x * 0.55f,
                           face_c.y + (static_cast<float>(row) - 1) * face.y * 0.55f};
            // A light disc slightly higher than the pip is mostly covered by it and leaves a thin
            // bright edge on top.
            Fill(
                art,
                [=](Point p) {
                    return shape::Circle(p, {pc.x, pc.y - 0.01f * f.m}, pip_r);
                },
                paint::Solid(Grey(1, 0.8f)));
            Fill(
                art, [=](Point p) { return shape::Circle(p, pc, pip_r); },
                paint::Radial({pc.x + 0.3f * pip_r, pc.y + 0.3f * pip_r}, pip_r * 1.3f,
                              Shade(pip_colour, 1.25f), Shade(pip_colour, 0.7f)));
        }
    };
}

// ---- misc -----------------------------------------------------------------------------------

void PaintFlag(Layers& l, const Frame& f) {
    const Point half{f.w / 2 - 0.5f, f.h / 2 - 0.5f};
    const float r = 0.1f * f.m;
    const Rgba top = ColourFromHex("#3A6FD8");
    const Rgba bottom = ColourFromHex("#F1F3F6");
    Fill(
        l.Tinted(), [=](Point p) { return shape::RoundBox(p, f.c, half, r); },
        [=](Point p) { return p.y < f.h * 0.5f ? top : bottom; });
    // Painted after the two halves so that it lies over the upper one, near the left corner.
    const auto star = shape::StarPoints(f.At(0.25f, 0.27f), 0.16f * f.m, 0.07f * f.m, 5);
    Fill(
        l.Tinted(), [star](Point p) { return shape::Polygon(p, star); },
        paint::Solid(ColourFromHex("#F4C542")));
    Fill(
        l.Over(), [=](Point p) { return Band(shape::RoundBox(p, f.c, half, r), 0.5f); },
        paint::Solid(Grey(0, 0.35f)));
    // Covers the flag in a sheen that runs from light at the top to slightly dark at the bottom.
    Fill(
        l.Over(), [=](Point p) { return shape::RoundBox(p, f.c, half, r); },
        paint::Vertical(0, Grey(1, 0.22f), f.h, Grey(0, 0.1f)));
}

void PaintAvatar(Layers& l, const Frame& f, Rgba bg_top, Rgba bg_bottom, Rgba figure) {
    const Point radii{f.w / 2 - 0.5f, f.h / 2 - 0.5f};
    auto disc = [=](Point p) { return shape::Ellipse(p, f.c, radii); };
    Fill(l.Tinted(), disc, paint::Vertical(0, bg_top, f.h, bg_bottom));
    const Point head = f.At(0.5f, 0.4f);
    Fill(
        l.Tinted(),
        [=](Point p) {
            const float d_head = shape::Circle(p, head, 0.19f * f.m);
            const float d_body = shape::Ellipse(p, f.At(0.5f, 0.95f), {0.36f * f.w, 0.3f * f.h});
            // The shoulders are an ellipse that reaches below the frame; taking Max with the disc
            // clips the figure to the round picture.
            return Max(Min(d_head, d_body), disc(p));
        },
        paint::Solid(figure));
    // Adding 0.75 moves the line inward, so it covers distances from -1.5 to 0 and does not spill
    // outside the disc.
    Fill(
        l.Over(), [=](Point p) { return Band(disc(p) + 0.75f, 0.75f); },
        paint::Solid(Grey(0, 0.25f)));
}

void PaintBannerNotFound(Layers& l, const Frame& f) {
    const Point half{f.w / 2 - 0.5f, f.h / 2 - 0.5f};
    Fill(
        l.Tinted(), [=](Point p) { return shape::RoundBox(p, f.c, half, 0.06f * f.m); },
        paint::Vertical(0, ColourFromHex("#ECEEF2"), f.h, ColourFromHex("#C9CED6")));
    // The drawing is sized from the shorter side, so it keeps its proportions in the middle of a
    // wide banner.
    const float s = 0.5f * f.m;
    const Point c = f.c;
    const Rgba ink = ColourFromHex("#9AA2AE");
    Fill(
        l.Tinted(),
        [=](Point p) {
            return Band(shape::RoundBox(p, c, {0.55f * s, 0.42f * s}, 0.08f * s), 0.04f * s);
        },
        paint::Solid(ink));
    // One closed outline with two peaks; its base lies at the same height as both end points,
    // within the picture frame drawn above.
    const std::vector<Point> hills{{c.x - 0.45f * s, c.y + 0.32f * s},
                                   {c.x - 0.15f * s, c.y - 0.05f * s},
                                   {c.x + 0.05f * s, c.y + 0.15f * s},
                                   {c.x + 0.22f * s, c.y - 0.02f * s},
                                   {c.x + 0.45f * s, c.y + 0.32f * s}};
    Fill(
        l.Tinted(), [hills](Point p) { return shape::Polygon(p, hills); }, paint::Solid(ink));
    Fill(
        l.Tinted(),
        [=](Point p) {
            return shape::Circle(p, {c.x + 0.25f * s, c.y - 0.2f * s}, 0.08f * s);
        },
        paint::Solid(ink));
    // The strike goes on the over layer, so its red is not changed by a tint.
    Fill(
        l.Over(),
        [=](Point p) {
            return shape::Segment(p, {c.x - 0.6f * s, c.y + 0.5f * s},
                                  {c.x + 0.6f * s, c.y - 0.5f * s}, 0.035f * s);
        },
        paint::Solid(WithAlpha(ColourFromHex("#B6291D"), 0.85f)));
}

Painter Rank(int place) {
    return [place](Layers& l, const Frame& f) {
        static const char* kMetal[3][2] = {
            {"#FFE27A", "#C8921A"}, {"#F4F6F9", "#98A2AE"}, {"#F2B27E", "#9A5A2A"}};
        // `place` must be 1 to 3, because it indexes both the metal colours and the digit strokes
        // without a check.
        const Rgba light = ColourFromHex(kMetal[place - 1][0]);
        const Rgba dark = ColourFromHex(kMetal[place - 1][1]);
        const Point c = f.At(0.5f, 0.4f);
        const float r = 0.36f * f.m;
        const Rgba ribbon = ColourFromHex(place == 1   ? "#B6291D"
                                          : place == 2 ? "#269AFF"
                                                       : "#04A84D");
        // The sign mirrors one ribbon shape to both sides. The ribbons are filled before the medal
        // so that it covers their upper ends.
        for (float side : {-1.0f, 1.0f}) {
            const std::vector<Point> band{{c.x + side * 0.05f * f.w, c.y},
                                          {c.x + side * 0.3f * f.w, c.y + 0.05f * f.h},
                                          {c.x + side * 0.36f * f.w, c.y + 0.58f * f.h},
                                          {c.x + side * 0.24f * f.w, c.y + 0.5f * f.h},
                                          {c.x + side * 0.12f * f.w, c.y + 0.58f * f.h}};
            Fill(
                l.Tinted(), [band](Point p) { return shape::Polygon(p, band); },
                paint::Vertical(c.y, ribbon, c.y + 0.58f * f.h, Shade(ribbon, 0.7f)));
        }
        // The shadow has its own layer, so drawing it after the ribbons does not darken them.
        Fill(
            l.Under(),
            [=](Point p) {
                return shape::Circle(p, {c.x, c.y + 0.04f * f.m}, r);
            },
            paint::Solid(Grey(0, 0.4f)), 0.08f * f.m);
        Fill(
            l.Tinted(), [=](Point p) { return shape::Circle(p, c, r); },
            paint::Vertical(c.y - r, light, c.y + r, dark));
        // The same gradient upside down makes the inner disc look pressed in and leaves a raised
        // rim around it.
        Fill(
            l.Tinted(), [=](Point p) { return shape::Circle(p, c, 0.78f * r); },
            paint::Vertical(c.y - r, dark, c.y + r, light));
        // Each digit is an open line of points around the medal's centre, in units of 0.62 of its
        // radius, with y growing downwards.
        static const std::vector<std::vector<Point>> kDigits{
            {{-0.18f, -0.32f}, {0.04f, -0.5f}, {0.04f, 0.5f}},
            {{-0.3f, -0.3f},
             {-0.14f, -0.48f},
             {0.12f, -0.5f},
             {0.3f, -0.32f},
             {0.28f, -0.1f},
             {-0.32f, 0.5f},
             {0.34f, 0.5f}},
            {{-0.3f, -0.46f},
             {0.3f, -0.46f},
             {-0.02f, -0.06f},
             {0.22f, 0.0f},
             {0.32f, 0.22f},
             {0.2f, 0.45f},
             {-0.05f, 0.52f},
             {-0.32f, 0.4f}}};
        const auto& line = kDigits[place - 1];
        const float s = 0.62f * r;
        Fill(
            l.Over(),
            [=, &line](Point p) {
                // Starts far outside, then takes the nearest of the strokes between neighbouring
                // points. Neighbours share an end point, so the line has no breaks.
                float d = 1e9f;
                for (std::size_t i = 0; i + 1 < line.size(); ++i) {
                    d = Min(d, shape::Segment(p, {c.x + line[i].x * s, c.y + line[i].y * s},
                                              {c.x + line[i + 1].x * s, c.y + line[i + 1].y * s},
                                              0.11f * s));
                }
                return d;
            },
            paint::Solid(WithAlpha(Shade(dark, 0.75f), 1.0f)));
        Fill(
            l.Over(),
            [=](Point p) {
                return shape::Ellipse(p, {c.x - 0.35f * r, c.y - 0.5f * r}, {0.3f * r, 0.16f * r});
            },
            paint::Solid(Grey(1, 0.45f)), 0.12f * r);
    };
}

void PaintLogo(Layers& l, const Frame& f) {
    const Point half{f.w * 0.44f, f.h * 0.44f};
    const Point c{f.c.x, f.c.y - 0.015f * f.m};
    const float r = 0.2f * f.m;
    BoxShadow(l.Under(), {c.x, c.y + 0.03f * f.m}, half, r, 0.08f * f.m, 0.45f);
    Fill(
        l.Tinted(), [=](Point p) { return shape::RoundBox(p, c, half, r); }, paint::Solid(Grey(1)));
    // Four yards in the seat colours around a white cross, the board seen from above.
    const float gap = 0.045f * f.m;
    // Chosen so that two yards and their gaps fit the tile. At 100 pixels the half size is 44, the
    // gap 4.5 and `q` 18.625: a yard runs from 4.5 to 41.75 off the centre, giving a 9 pixel cross
    // and a 2.25 margin.
    const float q = (half.x - gap * 1.5f) / 2;
    // Listed in seat order: bottom left, top left, top right, bottom right, the same corners
    // HomeCentre uses, so the colours match the board.
    const std::array<Point, 4> quad{
        Point{c.x - gap / 2 - q - gap / 2, c.y + gap / 2 + q + gap / 2},
        Point{c.x - gap / 2 - q - gap / 2, c.y - gap / 2 - q - gap / 2},
        Point{c.x + gap / 2 + q + gap / 2, c.y - gap / 2 - q - gap / 2},
        Point{c.x + gap / 2 + q + gap / 2, c.y + gap / 2 + q + gap / 2}};
    for (int seat = 0; seat < 4; ++seat) {
        const Point qc = quad[seat];
        const Rgba col = SeatColour(seat);
        Fill(
            l.Tinted(),
            [=](Point p) {
                return shape::RoundBox(p, qc, {q, q}, r * 0.55f);
            },
            paint::Vertical(qc.y - q, Shade(col, 1.1f), qc.y + q, Shade(col, 0.82f)));
        // A white disc in each yard sets off the smaller coloured one painted next, which would
        // otherwise vanish into its own colour.
        Fill(
            l.Tinted(), [=](Point p) { return shape::Circle(p, qc, 0.42f * q); },
            paint::Solid(Grey(1)));
        Fill(
            l.Tinted(), [=](Point p) { return shape::Circle(p, qc, 0.24f * q); },
            paint::Radial({qc.x - 0.08f * q, qc.y - 0.08f * q}, 0.3f * q, Shade(col, 1.25f),
                          Shade(col, 0.85f)));
    }
    // Covers the yards' inner corners so that the star stands on plain white.
    Fill(
        l.Tinted(), [=](Point p) { return shape::Circle(p, c, 0.2f * f.m); },
        paint::Solid(Grey(1)));
    const auto star = shape::StarPoints({c.x, c.y + 0.01f * f.m}, 0.15f * f.m, 0.065f * f.m, 5);
    Fill(
        l.Tinted(), [star](Point p) { return shape::Polygon(p, star); },
        paint::Vertical(c.y - 0.15f * f.m, ColourFromHex("#FFD54A"), c.y + 0.15f * f.m,
                        ColourFromHex("#E09A12")));
    // The gloss fades to nothing at the tile's middle, where its shape ends, so no edge shows
    // there.
    Fill(
        l.Over(),
        [=](Point p) {
            return shape::RoundBox(p, {c.x, c.y - half.y * 0.5f}, {half.x, half.y * 0.5f}, r);
        },
        paint::Vertical(c.y - half.y, Grey(1, 0.28f), c.y, Grey(1, 0.0f)));
}

// A check mark: a short and a long stroke meeting low on the left.
void PaintTick(Layers& l, const Frame& f) {
    const float t = Max(0.09f * f.m, 1.0f);
    // Both strokes share point `b` and the same thickness, so the corner closes without a gap.
    const Point a = f.At(0.16f, 0.52f), b = f.At(0.41f, 0.78f), c = f.At(0.86f, 0.22f);
    Fill(
        l.Tinted(),
        [=](Point p) { return Min(shape::Segment(p, a, b, t), shape::Segment(p, b, c, t)); },
        paint::Solid(Grey(1)));
}

const std::map<std::string, Painter, std::less<>>& Painters() {
    // Built once, on first use, and kept until the program ends. Painters made in the loops below
    // therefore capture their number, code or name by value, since the loop variables are gone
    // when they run.
    static const std::map<std::string, Painter, std::less<>> table = [] {
        std::map<std::string, Painter, std::less<>> t;
        t["square"] = PaintSquare;
        t["rounded"] = PaintRounded;
        t["circle"] = PaintCircle;
        t["ring"] = PaintRing;
        t["triangle_up"] = Triangle({Point{0.5f, 0}, Point{1, 1}, Point{0, 1}});
        t["triangle_down"] = Triangle({Point{0, 0}, Point{1, 0}, Point{0.5f, 1}});
        t["triangle_left"] = Triangle({Point{0, 0.5f}, Point{1, 0}, Point{1, 1}});
        t["triangle_right"] = Triangle({Point{0, 0}, Point{1, 0.5f}, Point{0, 1}});
        t["star"] = PaintStar;
        // Each function leads from the real sprite back to the upright arrow, not the other way
        // round; for the two sideways arrows the difference matters.
        t["arrow_up"] = Arrow([](Point u) { return u; });
        t["arrow_down"] = Arrow([](Point u) { return Point{u.x, 1 - u.y}; });
        t["arrow_left"] = Arrow([](Point u) { return Point{u.y, u.x}; });
        t["arrow_right"] = Arrow([](Point u) { return Point{u.y, 1 - u.x}; });
        t["lock"] = PaintLock;
        t["tick"] = PaintTick;
        t["crown"] = PaintCrown;
        t["shadow"] = PaintShadow;
        t["glow"] = PaintGlow;
        t["gradient_panel"] = PaintGradientPanel;
        t["button"] = PaintButton;
        t["spinner"] = PaintSpinner;
        t["cell"] = PaintCell;
        t["cell_star"] = PaintCellStar;
        t["cell_safe"] = PaintCellSafe;
        t["pin"] = PaintPin;
        t["pin_ring"] = PaintPinRing;
        t["yard"] = PaintYard;
        t["yard_spot"] = PaintYardSpot;
        for (int seat = 0; seat < 4; ++seat) {
            t["home_centre_" + std::to_string(seat)] = HomeCentre(seat);
        }
        for (int v = 1; v <= 6; ++v)
            t["dice_" + std::to_string(v)] = Dice(v);
        t["dice_blank"] = Dice(0);
        t["flag"] = PaintFlag;
        // The head-and-shoulders picture is on the tinted layer, unlike the numbered avatars
        // registered below.
        t["avatar"] = [](Layers& l, const Frame& f) {
            PaintAvatar(l, f, ColourFromHex("#9DB4D3"), ColourFromHex("#5E789E"), Grey(1, 0.95f));
        };
        t["no_avatar"] = [](Layers& l, const Frame& f) {
            PaintAvatar(l, f, ColourFromHex("#D9DCE1"), ColourFromHex("#B3B8C0"),
                        ColourFromHex("#8D939C"));
        };
        // The built-in avatars are full-colour art: never tinted by the showing object.
        for (int n = 1; n <= kBuiltInAvatarCount; ++n)
            t["avatar_" + std::to_string(n)] = [n](Layers& l, const Frame&) {
                PaintBuiltInAvatar(n, l.Under());
            };
        for (const std::string& code : FlagCountryCodes())
            t["flag_" + code] = [code](Layers& l, const Frame&) {
                PaintCountryFlag(code, l.Under());
            };
        // The chat's stickers and gift emojis: full-colour art, never tinted.
        for (int n = 1; n <= kStickerCount; ++n)
            t["GamePlay/sticker_" + std::to_string(n)] = [n](Layers& l, const Frame&) {
                PaintSticker(n, l.Under());
            };
        for (int n = 1; n <= kGiftEmojiCount; ++n)
            t["emoji/" + std::to_string(n)] = [n](Layers& l, const Frame&) {
                PaintGiftEmoji(n, l.Under());
            };
        t["banner_notfound"] = PaintBannerNotFound;
        for (int n = 1; n <= kShopItemPictureCount; ++n)
            t["ShopItem/" + std::to_string(n)] = [n](Layers& l, const Frame&) {
                PaintShopItem(n, l.Under());
            };
        for (int place = 1; place <= 3; ++place)
            t["rank_" + std::to_string(place)] = Rank(place);
        // Icons are painted on the tinted layer, so they take the shown colour. Assignment
        // replaces an existing entry, so an icon whose name matches one above would take its
        // place.
        for (const std::string& name : IconNames())
            t[name] = [name](Layers& l, const Frame&) { PaintIcon(name, l.Tinted()); };
        // These keep their own colours and so go on the under layer.
        for (const std::string& name : SocialArtNames())
            t[name] = [name](Layers& l, const Frame&) { PaintSocialArt(name, l.Under()); };
        t["logo"] = PaintLogo;
        // A second name for the same painter; each request still paints its own image.
        t["ludo_share_icon"] = PaintLogo;  // the picture shared from the lobby
        return t;
    }();
    return table;
}

}  // namespace

const std::vector<std::string>& KnownSpriteNames() {
    // Filled once from the table, in the map's sorted order.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& [name, painter] : Painters())
            out.push_back(name);
        return out;
    }();
    return names;
}

bool IsKnownSprite(std::string_view name) {
    return Painters().contains(name);
}

std::optional<SpriteImage> PaintSprite(std::string_view name, int width, int height) {
    const auto it = Painters().find(name);
    if (it == Painters().end()) return std::nullopt;
    // A zero or negative size becomes 1 pixel and anything above 4096 is cut to it, so the image
    // can differ in size from the request. The layers start empty.
    Layers layers{std::clamp(width, 1, 4096), std::clamp(height, 1, 4096), {}};
    Frame frame;
    // The frame uses the clamped size, so shapes match the pixmaps actually created.
    frame.w = static_cast<float>(layers.w);
    frame.h = static_cast<float>(layers.h);
    frame.m = std::min(frame.w, frame.h);
    frame.c = {frame.w / 2, frame.h / 2};
    it->second(layers, frame);
    // The image is a member of a local object and would be copied on return; the move hands over
    // its pixels instead.
    return std::move(layers.image);
}

Rgba SeatColour(int colour_index) {
    static const char* kHex[4] = {"#B6291D", "#04A84D", "#E4D732", "#269AFF"};
    // Numbers outside the range take the nearest seat's colour: -1 gives the first and 7 the last.
    return ColourFromHex(kHex[std::clamp(colour_index, 0, 3)]);
}

}  // namespace korvani::engine::sdl
