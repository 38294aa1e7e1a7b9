/*
 * Draws small white icons from signed distance functions instead of image files. Each glyph
 * function takes a pixel position and a Unit and returns a distance that is negative inside the
 * icon, built by combining simple shapes with Union, Cut and plain maxima. Glyphs maps icon names
 * to these functions, and both IconNames and PaintIcon read that one table. PaintIcon fits a Unit
 * to the target picture and hands the chosen glyph to Fill, which evaluates it per pixel and turns
 * distance into coverage.
 */
#include "engine/sdl/icon_art.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace korvani::engine::sdl {
namespace {

constexpr float kIconPi = 3.14159265f;

// Icons are drawn in a unit square (0..1 both ways) scaled to the picture's smaller side and
// centred, so a non-square picture keeps its glyph round.
struct Unit {
    float size = 0, ox = 0, oy = 0;
    // P places a position and so adds the centring offset, while L only scales a length such as a
    // radius or half width. In a 96 x 48 picture size is 48 and ox is 24, so P(0.5, 0.5) is (48,
    // 24) and L(0.25) is 12.
    Point P(float u, float v) const { return {ox + u * size, oy + v * size}; }
    float L(float d) const { return d * size; }
};

using Glyph = std::function<float(Point, const Unit&)>;

// A point is inside the union if it is inside either shape, so the smaller distance wins.
float Union(float a, float b) {
    return std::min(a, b);
}
// Negating b turns its inside out, so the result is negative only inside a and outside b. With a =
// -3 and b = -1 it gives max(-3, 1) = 1, which is outside. The order of the arguments matters.
float Cut(float a, float b) {
    return std::max(a, -b);
}
// The absolute value measures the distance to the circle's line from either side, so the band is 2
// * half_width thick and centred on radius r.
float Ring(Point p, Point c, float r, float half_width) {
    return std::abs(shape::Circle(p, c, r)) - half_width;
}

float Gear(Point p, const Unit& u) {
    const Point c = u.P(0.5f, 0.5f);
    float d = shape::Circle(p, c, u.L(0.3f));
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * kIconPi / 4;
        const Point tip{c.x + std::cos(a) * u.L(0.36f), c.y + std::sin(a) * u.L(0.36f)};
        // Eight spokes, 45 degrees apart, start at the centre. Their round ends reach 0.36 + 0.075
        // = 0.435 of the size, past the 0.3 disc, and so form the teeth.
        d = Union(d, shape::Segment(p, c, tip, u.L(0.075f)));
    }
    // The hole is cut last because the spokes run through the centre and would fill it again.
    return Cut(d, shape::Circle(p, c, u.L(0.13f)));
}

float Bell(Point p, const Unit& u) {
    const float dome = shape::RoundBox(p, u.P(0.5f, 0.5f), {u.L(0.26f), u.L(0.27f)}, u.L(0.2f));
    const float rim = shape::RoundBox(p, u.P(0.5f, 0.74f), {u.L(0.36f), u.L(0.05f)}, u.L(0.04f));
    const float clapper = shape::Circle(p, u.P(0.5f, 0.86f), u.L(0.08f));
    const float knob = shape::Circle(p, u.P(0.5f, 0.17f), u.L(0.06f));
    return Union(Union(dome, rim), Union(clapper, knob));
}

float Trophy(Point p, const Unit& u) {
    const float cup =
        Union(shape::RoundBox(p, u.P(0.5f, 0.3f), {u.L(0.25f), u.L(0.16f)}, u.L(0.04f)),
              shape::Circle(p, u.P(0.5f, 0.42f), u.L(0.23f)));
    // Since y grows downwards, this is negative below 0.14, and the maximum further down keeps
    // only the part of the cup under that line.
    const float top_cut = -(p.y - u.P(0, 0.14f).y);
    const float handles = Union(Ring(p, u.P(0.24f, 0.36f), u.L(0.11f), u.L(0.035f)),
                                Ring(p, u.P(0.76f, 0.36f), u.L(0.11f), u.L(0.035f)));
    const float stem = shape::RoundBox(p, u.P(0.5f, 0.72f), {u.L(0.05f), u.L(0.1f)}, 0);
    const float base = shape::RoundBox(p, u.P(0.5f, 0.86f), {u.L(0.2f), u.L(0.06f)}, u.L(0.03f));
    return Union(Union(std::max(cup, top_cut), handles), Union(stem, base));
}

float Person(Point p, const Unit& u, float cx, float scale) {
    const float head = shape::Circle(p, u.P(cx, 0.5f - 0.2f * scale), u.L(0.13f * scale));
    const float body =
        shape::RoundBox(p, u.P(cx, 0.5f + 0.22f * scale), {u.L(0.22f * scale), u.L(0.17f * scale)},
                        u.L(0.14f * scale));
    // Slices the rounded lower edge of the body flat. At scale 1 the box would reach 0.22 + 0.17 =
    // 0.39 below the middle, and the cut comes at 0.36.
    const float floor = p.y - u.P(0, 0.5f + 0.36f * scale).y;
    return Union(head, std::max(body, floor));
}

float People(Point p, const Unit& u) {
    const float back = Person(p, u, 0.66f, 0.8f);
    const float front = Person(p, u, 0.4f, 1.0f);
    // A gap between the two so they read as two at small size.
    const float halo = Person(p, u, 0.4f, 1.0f) - u.L(0.05f);
    return Union(front, Cut(back, halo));
}

float Team(Point p, const Unit& u) {
    return Union(Person(p, u, 0.29f, 0.85f), Person(p, u, 0.71f, 0.85f));
}

float Swords(Point p, const Unit& u) {
    // A huge distance stands for an empty shape, the neutral start for a chain of Union calls.
    float d = 1e9f;
    for (int side = 0; side < 2; ++side) {
        const float s = side == 0 ? 1.0f : -1.0f;
        // Mirrors x about the middle on the second pass, so one set of coordinates draws both
        // swords: x = 0.18 stays 0.18 at first and then becomes 0.82.
        const auto Q = [&](float x, float y) { return u.P(0.5f + s * (x - 0.5f), y); };
        d = Union(d, shape::Segment(p, Q(0.18f, 0.16f), Q(0.74f, 0.72f), u.L(0.05f)));
        d = Union(d, shape::Segment(p, Q(0.62f, 0.84f), Q(0.86f, 0.6f), u.L(0.045f)));
        d = Union(d, shape::Segment(p, Q(0.76f, 0.74f), Q(0.88f, 0.86f), u.L(0.05f)));
    }
    return d;
}

float Cup(Point p, const Unit& u) {
    // A league: a star over a podium.
    const auto star = shape::StarPoints(u.P(0.5f, 0.34f), u.L(0.27f), u.L(0.11f), 5);
    const float podium =
        Union(shape::RoundBox(p, u.P(0.5f, 0.78f), {u.L(0.12f), u.L(0.14f)}, u.L(0.02f)),
              Union(shape::RoundBox(p, u.P(0.25f, 0.84f), {u.L(0.12f), u.L(0.08f)}, u.L(0.02f)),
                    shape::RoundBox(p, u.P(0.75f, 0.86f), {u.L(0.12f), u.L(0.06f)}, u.L(0.02f))));
    return Union(shape::Polygon(p, star), podium);
}

float Plane(Point p, const Unit& u) {
    const std::vector<Point> wing{u.P(0.08f, 0.48f), u.P(0.9f, 0.14f), u.P(0.72f, 0.86f)};
    const std::vector<Point> fold{u.P(0.9f, 0.14f), u.P(0.44f, 0.62f), u.P(0.46f, 0.86f)};
    const float crease = shape::Segment(p, u.P(0.9f, 0.14f), u.P(0.44f, 0.62f), u.L(0.025f));
    // The crease is cut after the two polygons are joined, so it shows as a transparent line
    // through both of them.
    return Cut(Union(shape::Polygon(p, wing), shape::Polygon(p, fold)), crease);
}

float Chest(Point p, const Unit& u) {
    const float lid = shape::RoundBox(p, u.P(0.5f, 0.36f), {u.L(0.38f), u.L(0.14f)}, u.L(0.12f));
    const float box = shape::RoundBox(p, u.P(0.5f, 0.66f), {u.L(0.38f), u.L(0.18f)}, u.L(0.04f));
    const float seam = shape::Segment(p, u.P(0.08f, 0.5f), u.P(0.92f, 0.5f), u.L(0.025f));
    const float lock = shape::RoundBox(p, u.P(0.5f, 0.52f), {u.L(0.07f), u.L(0.08f)}, u.L(0.02f));
    // The lock joins after the seam has been cut, which keeps the seam from running through it.
    return Union(Cut(Union(lid, box), seam), lock);
}

float Video(Point p, const Unit& u) {
    const float screen = shape::RoundBox(p, u.P(0.5f, 0.5f), {u.L(0.4f), u.L(0.29f)}, u.L(0.08f));
    const std::vector<Point> play{u.P(0.42f, 0.34f), u.P(0.66f, 0.5f), u.P(0.42f, 0.66f)};
    // The play triangle is a hole, so whatever lies behind the icon shows through it.
    return Cut(screen, shape::Polygon(p, play));
}

float Plus(Point p, const Unit& u) {
    return Union(shape::Segment(p, u.P(0.5f, 0.18f), u.P(0.5f, 0.82f), u.L(0.09f)),
                 shape::Segment(p, u.P(0.18f, 0.5f), u.P(0.82f, 0.5f), u.L(0.09f)));
}

float Wallet(Point p, const Unit& u) {
    const float body = shape::RoundBox(p, u.P(0.47f, 0.56f), {u.L(0.38f), u.L(0.27f)}, u.L(0.07f));
    const float flap = shape::RoundBox(p, u.P(0.4f, 0.26f), {u.L(0.28f), u.L(0.07f)}, u.L(0.05f));
    const float pocket = shape::RoundBox(p, u.P(0.76f, 0.56f), {u.L(0.14f), u.L(0.1f)}, u.L(0.05f));
    const float clasp = shape::Circle(p, u.P(0.74f, 0.56f), u.L(0.04f));
    // The pocket must be cut before the clasp is added, because the clasp lies wholly inside the
    // pocket's hole and would vanish with it.
    return Union(Union(Cut(body, pocket), clasp), flap);
}

float Book(Point p, const Unit& u) {
    const float left = shape::Polygon(
        p, {u.P(0.1f, 0.22f), u.P(0.48f, 0.3f), u.P(0.48f, 0.86f), u.P(0.1f, 0.78f)});
    const float right = shape::Polygon(
        p, {u.P(0.52f, 0.3f), u.P(0.9f, 0.22f), u.P(0.9f, 0.78f), u.P(0.52f, 0.86f)});
    float lines = 1e9f;
    // The lines follow the slant of the pages: on the left they drop by 0.03 towards the spine,
    // and on the right they start 0.03 lower and rise away from it.
    for (float y : {0.42f, 0.54f, 0.66f}) {
        lines = Union(lines, shape::Segment(p, u.P(0.18f, y), u.P(0.4f, y + 0.03f), u.L(0.018f)));
        lines = Union(lines, shape::Segment(p, u.P(0.6f, y + 0.03f), u.P(0.82f, y), u.L(0.018f)));
    }
    return Cut(Union(left, right), lines);
}

float Bag(Point p, const Unit& u) {
    const float body = shape::RoundBox(p, u.P(0.5f, 0.62f), {u.L(0.34f), u.L(0.26f)}, u.L(0.06f));
    // Keeps the upper part of the ring only. The cut at 0.4 lies below the body's top edge (0.62 -
    // 0.26 = 0.36), so the handle's ends overlap the body and leave no gap.
    const float handle =
        std::max(Ring(p, u.P(0.5f, 0.36f), u.L(0.16f), u.L(0.04f)), p.y - u.P(0, 0.4f).y);
    return Union(body, handle);
}

float Gift(Point p, const Unit& u) {
    const float box = shape::RoundBox(p, u.P(0.5f, 0.64f), {u.L(0.33f), u.L(0.23f)}, u.L(0.03f));
    const float lid = shape::RoundBox(p, u.P(0.5f, 0.38f), {u.L(0.38f), u.L(0.07f)}, u.L(0.03f));
    // An endless vertical stripe, 0.07 wide, around the middle. It is only used to cut the box and
    // lid, and the bows are added afterwards so that it does not touch them.
    const float ribbon_gap = std::abs(p.x - u.P(0.5f, 0).x) - u.L(0.035f);
    const float bows = Union(Ring(p, u.P(0.38f, 0.22f), u.L(0.08f), u.L(0.03f)),
                             Ring(p, u.P(0.62f, 0.22f), u.L(0.08f), u.L(0.03f)));
    return Union(Cut(Union(box, lid), ribbon_gap), bows);
}

float Key(Point p, const Unit& u) {
    const float bow = Ring(p, u.P(0.3f, 0.38f), u.L(0.16f), u.L(0.06f));
    const float shaft = shape::Segment(p, u.P(0.42f, 0.5f), u.P(0.84f, 0.84f), u.L(0.055f));
    const float bit1 = shape::Segment(p, u.P(0.7f, 0.73f), u.P(0.62f, 0.83f), u.L(0.05f));
    const float bit2 = shape::Segment(p, u.P(0.8f, 0.81f), u.P(0.72f, 0.91f), u.L(0.05f));
    return Union(Union(bow, shaft), Union(bit1, bit2));
}

float Coins(Point p, const Unit& u) {
    float d = 1e9f;
    for (int i = 0; i < 3; ++i) {
        // The discs sit at 0.76, 0.6 and 0.44. Each is 0.14 high and the step is 0.16, which
        // leaves a gap of 0.02 between neighbours.
        const float y = 0.76f - 0.16f * static_cast<float>(i);
        d = Union(d, shape::RoundBox(p, u.P(0.5f, y), {u.L(0.3f), u.L(0.07f)}, u.L(0.07f)));
    }
    const float top = shape::Circle(p, u.P(0.5f, 0.3f), u.L(0.2f));
    return Union(Cut(d, shape::Segment(p, u.P(0.22f, 0.69f), u.P(0.78f, 0.69f), u.L(0.015f))),
                 Cut(top, shape::Circle(p, u.P(0.5f, 0.3f), u.L(0.1f))));
}

float Info(Point p, const Unit& u) {
    const float disc = Ring(p, u.P(0.5f, 0.5f), u.L(0.38f), u.L(0.06f));
    const float dot = shape::Circle(p, u.P(0.5f, 0.3f), u.L(0.06f));
    const float bar = shape::Segment(p, u.P(0.5f, 0.45f), u.P(0.5f, 0.72f), u.L(0.06f));
    return Union(disc, Union(dot, bar));
}

float Chat(Point p, const Unit& u) {
    const float bubble = shape::RoundBox(p, u.P(0.5f, 0.44f), {u.L(0.4f), u.L(0.28f)}, u.L(0.14f));
    const float tail = shape::Polygon(p, {u.P(0.26f, 0.64f), u.P(0.44f, 0.68f), u.P(0.2f, 0.88f)});
    float dots = 1e9f;
    for (float x : {0.32f, 0.5f, 0.68f})
        dots = Union(dots, shape::Circle(p, u.P(x, 0.44f), u.L(0.05f)));
    return Cut(Union(bubble, tail), dots);
}

float Logout(Point p, const Unit& u) {
    // Taking the absolute distance to the box and subtracting 0.045 turns the filled box into an
    // outline 0.09 thick.
    const float outline =
        std::abs(shape::RoundBox(p, u.P(0.36f, 0.5f), {u.L(0.22f), u.L(0.34f)}, u.L(0.04f))) -
        u.L(0.045f);
    // The door stands open on the side the arrow leaves by.
    const float door =
        Cut(outline, shape::RoundBox(p, u.P(0.6f, 0.5f), {u.L(0.1f), u.L(0.13f)}, 0));
    const float shaft = shape::Segment(p, u.P(0.42f, 0.5f), u.P(0.8f, 0.5f), u.L(0.05f));
    const float head = shape::Polygon(p, {u.P(0.94f, 0.5f), u.P(0.74f, 0.32f), u.P(0.74f, 0.68f)});
    return Union(door, Union(shaft, head));
}

// The table is built on the first call and lives until the program ends, so references into it
// stay valid. The transparent comparator std::less<> lets PaintIcon look up a string_view without
// building a std::string.
const std::map<std::string, Glyph, std::less<>>& Glyphs() {
    static const std::map<std::string, Glyph, std::less<>> table = {
        {"icon_gear", Gear},     {"icon_bell", Bell},     {"icon_trophy", Trophy},
        {"icon_people", People}, {"icon_team", Team},     {"icon_swords", Swords},
        {"icon_league", Cup},    {"icon_plane", Plane},   {"icon_chest", Chest},
        {"icon_video", Video},   {"icon_plus", Plus},     {"icon_wallet", Wallet},
        {"icon_book", Book},     {"icon_bag", Bag},       {"icon_gift", Gift},
        {"icon_key", Key},       {"icon_coins", Coins},   {"icon_info", Info},
        {"icon_chat", Chat},     {"icon_logout", Logout},
    };
    return table;
}

}  // namespace

const std::vector<std::string>& IconNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        // The map is sorted by key, so the names come out in alphabetical order, not in the order
        // of the table above.
        for (const auto& [name, glyph] : Glyphs())
            out.push_back(name);
        return out;
    }();
    return names;
}

bool PaintIcon(std::string_view name, Pixmap& out) {
    const auto it = Glyphs().find(name);
    if (it == Glyphs().end() || out.Empty()) return false;
    Unit u;
    // The shorter side sets the scale and the spare length is split evenly: 96 x 48 gives size 48,
    // ox 24 and oy 0.
    u.size = static_cast<float>(std::min(out.Width(), out.Height()));
    u.ox = (static_cast<float>(out.Width()) - u.size) / 2;
    u.oy = (static_cast<float>(out.Height()) - u.size) / 2;
    const Glyph& glyph = it->second;
    // No bounds are passed, so the glyph is evaluated at every pixel. Fill blends over what the
    // picture already holds, so the ground stays transparent only if it was so before.
    Fill(
        out, [&](Point p) { return glyph(p, u); }, paint::Solid(Grey(1)));
    return true;
}

}  // namespace korvani::engine::sdl
