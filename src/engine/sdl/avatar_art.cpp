/*
 * Paints one of a fixed set of cartoon faces into a pixmap, driven by a table row that picks
 * colours, face shape, hair style and accessories. Each part is a signed distance function,
 * negative inside, handed to Fill with a paint; max intersects two shapes and min joins them.
 * Nothing is kept between calls, and the picture is built back to front, so the order of the fills
 * decides what hides what. Sizes are fractions of the picture's shorter side, and y grows
 * downwards.
 */
#include "engine/sdl/avatar_art.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace korvani::engine::sdl {
namespace {

// Sets only the half-axes of the face ellipse; hair, ears and beard are derived from those, so
// they follow a new shape.
enum class Face { kRound, kOval, kWide };
enum class Hair { kShort, kLong, kBun, kSpiky, kBald, kCurly, kCap, kScarf, kSidePart, kPony };

// One avatar's look. Backgrounds, shirts and hair are chosen so that neighbours in the list
// differ in at least two of them: players tell avatars apart at 40 pixels by colour first.
struct Look {
    // The four colours are hex strings, parsed on each paint by ColourFromHex.
    const char* bg;
    const char* shirt;
    const char* skin;
    // Also tints the brows and beard, and is the cloth colour for kScarf. With kCap it shows only
    // in brows and beard, because the cap takes the shirt colour.
    const char* hair;
    Face face;
    // kLong, kScarf and kPony are painted in two steps, one behind the shoulders and one over the
    // head, so a change to them touches both places.
    Hair style;
    bool glasses = false;
    bool beard = false;
    bool earrings = false;
};

// Row order is the avatar number: the first row is avatar 1, so moving rows changes the picture
// behind a number. The trailing flags are glasses, beard, earrings in that order. A missing row
// would still compile and leave null colour strings, since the array's size is fixed by the count.
const std::array<Look, kBuiltInAvatarCount> kLooks{{
    {"#FFB74D", "#1E88E5", "#F1C27D", "#3B2314", Face::kRound, Hair::kShort},
    {"#4DD0E1", "#E53935", "#8D5524", "#111111", Face::kOval, Hair::kLong, false, false, true},
    {"#AED581", "#6A1B9A", "#FFDBAC", "#E0A526", Face::kWide, Hair::kSpiky},
    {"#F48FB1", "#00897B", "#C68642", "#2B1B10", Face::kOval, Hair::kBun, true},
    {"#9FA8DA", "#F9A825", "#E0AC69", "#5D4037", Face::kWide, Hair::kBald, false, true},
    {"#FFF176", "#3949AB", "#5C3A21", "#0D0D0D", Face::kRound, Hair::kCurly},
    {"#80CBC4", "#D81B60", "#F1C27D", "#A1887F", Face::kOval, Hair::kCap},
    {"#CE93D8", "#43A047", "#C68642", "#1A237E", Face::kOval, Hair::kScarf, false, false, true},
    {"#90CAF9", "#FF7043", "#FFDBAC", "#B23A1A", Face::kRound, Hair::kSidePart, true},
    {"#FFCC80", "#5E35B1", "#8D5524", "#1B1B1B", Face::kWide, Hair::kShort, false, true},
    {"#A5D6A7", "#C62828", "#E0AC69", "#4E342E", Face::kOval, Hair::kPony, false, false, true},
    {"#EF9A9A", "#0277BD", "#F1C27D", "#8E8E8E", Face::kWide, Hair::kSidePart, true, true},
    {"#B39DDB", "#FFB300", "#5C3A21", "#111111", Face::kOval, Hair::kSpiky},
    {"#81D4FA", "#2E7D32", "#FFDBAC", "#6D4C41", Face::kRound, Hair::kLong, true},
    {"#FFAB91", "#283593", "#C68642", "#212121", Face::kRound, Hair::kCap, false, true},
    {"#C5E1A5", "#AD1457", "#E0AC69", "#F5F5F5", Face::kOval, Hair::kCurly, true},
}};

// Below 1 darkens and above 1 lightens, with alpha kept. Channels stop at 1 one by one, so strong
// lightening shifts the hue: #FFB74D at 1.12 keeps red at 1 while green goes from 0.72 to 0.80.
Rgba Shade(Rgba c, float k) {
    return {std::min(1.0f, c.r * k), std::min(1.0f, c.g * k), std::min(1.0f, c.b * k), c.a};
}

}  // namespace

void PaintBuiltInAvatar(int number, Pixmap& out) {
    // Out-of-range numbers give the nearest avatar: 0 becomes 1 and reads index 0, 20 becomes 16
    // and reads index 15.
    const Look& look =
        kLooks[static_cast<std::size_t>(std::clamp(number, 1, kBuiltInAvatarCount) - 1)];
    const float w = static_cast<float>(out.Width());
    const float h = static_cast<float>(out.Height());
    // The shorter side sets the scale, so features keep their proportions in a picture that isn't
    // square. At 200 by 100, m is 100 and P(0, 0) lands on pixel (50, 0).
    const float m = std::min(w, h);
    const Point c{w / 2, h / 2};
    // Unit space: the avatar is drawn in a square of side m around the centre.
    auto P = [&](float u, float v) { return Point{c.x + (u - 0.5f) * m, c.y + (v - 0.5f) * m}; };
    const float s = m;
    // Half a pixel short of the border on each side: a picture 64 wide gets a radius of 31.5.
    // Unlike the face, the disc stretches with the picture.
    const Point radii{w / 2 - 0.5f, h / 2 - 0.5f};
    // Background, clip limit and final rim in one. The rim's abs(disc + 0.75) - 0.75 is negative
    // for distances from -1.5 to 0, a band 1.5 pixels wide just inside the edge at every picture
    // size.
    auto disc = [=](Point p) { return shape::Ellipse(p, c, radii); };
    // The larger of two distances is negative only where both are, so this cuts a shape off at the
    // disc's edge. Parts that reach past the disc need it, or they would paint on the transparent
    // corners.
    auto clip = [=](Sdf sdf) { return [=](Point p) { return std::max(sdf(p), disc(p)); }; };

    const Rgba bg = ColourFromHex(look.bg);
    const Rgba shirt = ColourFromHex(look.shirt);
    const Rgba skin = ColourFromHex(look.skin);
    const Rgba hair = ColourFromHex(look.hair);
    const Rgba ink = ColourFromHex("#2A1E1A");

    // The gradient's centre sits up and to the left, and the face's gradient below is shifted the
    // same way, so both look lit from one side.
    Fill(out, disc, paint::Radial(P(0.38f, 0.3f), 0.75f * s, Shade(bg, 1.12f), Shade(bg, 0.82f)));
    // A light ring behind the head sets the face off the background.
    Fill(out, clip([=](Point p) { return shape::Circle(p, P(0.5f, 0.45f), 0.36f * s); }),
         paint::Solid(Rgba{1, 1, 1, 0.16f}));

    // Face geometry.
    Point face_r{0.2f * s, 0.23f * s};
    // Half-axes, not full sizes. In a 200 pixel picture the round face is 40 by 46, the oval 36 by
    // 50 and the wide one 45 by 43.
    if (look.face == Face::kOval) face_r = {0.18f * s, 0.25f * s};
    if (look.face == Face::kWide) face_r = {0.225f * s, 0.215f * s};
    const Point face_c = P(0.5f, 0.44f);
    auto face = [=](Point p) { return shape::Ellipse(p, face_c, face_r); };

    // Long hair and scarves fall behind the shoulders; paint them first.
    if (look.style == Hair::kLong) {
        Fill(out, clip([=](Point p) {
                 return shape::RoundBox(p, P(0.5f, 0.52f), {face_r.x + 0.06f * s, 0.27f * s},
                                        0.16f * s);
             }),
             paint::Solid(hair));
    }
    // The cloth behind the head; neck and face later cover its middle, and the band over the
    // forehead comes with the other hair styles.
    if (look.style == Hair::kScarf) {
        Fill(out, clip([=](Point p) {
                 return shape::RoundBox(p, P(0.5f, 0.5f), {face_r.x + 0.07f * s, 0.32f * s},
                                        0.2f * s);
             }),
             paint::Vertical(P(0, 0.2f).y, Shade(hair, 1.2f), P(0, 0.9f).y, Shade(hair, 0.8f)));
    }
    if (look.style == Hair::kPony) {
        Fill(out, clip([=](Point p) {
                 // Spans 0.66 to 0.82 across. An oval face reaches 0.68, so the tail is tucked
                 // slightly behind it and otherwise shows at one side.
                 return shape::Ellipse(p, P(0.74f, 0.5f), {0.08f * s, 0.17f * s});
             }),
             paint::Solid(hair));
    }

    // Shoulders and neck.
    Fill(out, clip([=](Point p) {
             // The ellipse is centred below the picture's square, at 1.02, and relies on clip to
             // trim it. Its top is at 1.02 - 0.3 = 0.72, where the shirt gradient starts.
             return shape::Ellipse(p, P(0.5f, 1.02f), {0.4f * s, 0.3f * s});
         }),
         paint::Vertical(P(0, 0.72f).y, Shade(shirt, 1.1f), P(0, 1.0f).y, Shade(shirt, 0.78f)));
    Fill(out, clip([=](Point p) {
             // Runs from 0.60 to 0.76, overlapping both chin and shirt so that no gap opens for
             // any face shape. The darker skin tone sets it apart from the face painted over it.
             return shape::RoundBox(p, P(0.5f, 0.68f), {0.075f * s, 0.08f * s}, 0.03f * s);
         }),
         paint::Solid(Shade(skin, 0.86f)));
    // A collar notch in the skin colour.
    Fill(out, clip([=](Point p) {
             // Starts at 0.73, inside the neck, and has the same colour, so the two merge into one
             // shape.
             return shape::Polygon(p, {P(0.42f, 0.73f), P(0.58f, 0.73f), P(0.5f, 0.82f)});
         }),
         paint::Solid(Shade(skin, 0.86f)));

    // Ears, then the face.
    for (float side : {-1.0f, 1.0f}) {
        // Centred almost on the face's edge: the face is painted afterwards and hides the inner
        // half.
        const Point ear = {face_c.x + side * face_r.x * 0.98f, face_c.y + 0.02f * s};
        Fill(out, clip([=](Point p) {
                 return shape::Ellipse(p, ear, {0.04f * s, 0.055f * s});
             }),
             paint::Solid(Shade(skin, 0.92f)));
        if (look.earrings) {
            // The ear's half-height is 0.055 and the earring's top is at 0.065 - 0.022 = 0.043
            // below the ear's centre, so the two overlap.
            const Point ring{ear.x, ear.y + 0.065f * s};
            Fill(out, clip([=](Point p) { return shape::Circle(p, ring, 0.022f * s); }),
                 paint::Solid(ColourFromHex("#FFD54A")));
        }
    }
    Fill(out, clip(face),
         paint::Radial({face_c.x - 0.06f * s, face_c.y - 0.08f * s}, 0.3f * s, Shade(skin, 1.06f),
                       Shade(skin, 0.9f)));

    // Hair over the top of the head.
    const float top = face_c.y - face_r.y;
    // There is no default: a new Hair value needs its own case here, or it gets no hair over the
    // head.
    switch (look.style) {
        case Hair::kShort:
        case Hair::kLong:
        case Hair::kPony:
            Fill(out, clip([=](Point p) {
                     const float cap = shape::Ellipse(p, {face_c.x, face_c.y - 0.06f * s},
                                                      {face_r.x + 0.02f * s, face_r.y * 0.9f});
                     // Keeps only what lies above a straight hairline at 0.44 - 0.08 = 0.36, clear
                     // of the eyes at 0.45. Without the cut the ellipse would cover the face.
                     return std::max(cap, p.y - (face_c.y - 0.08f * s));
                 }),
                 paint::Solid(hair));
            break;
        case Hair::kSidePart:
            Fill(out, clip([=](Point p) {
                     const float cap = shape::Ellipse(p, {face_c.x, face_c.y - 0.07f * s},
                                                      {face_r.x + 0.025f * s, face_r.y * 0.88f});
                     // The fringe sweeps down to one side.
                     const float cut = p.y - (face_c.y - 0.1f * s) - 0.35f * (p.x - face_c.x);
                     return std::max(cap, cut);
                 }),
                 paint::Solid(hair));
            break;
        case Hair::kBun:
            Fill(out, clip([=](Point p) {
                     const float cap = shape::Ellipse(p, {face_c.x, face_c.y - 0.05f * s},
                                                      {face_r.x + 0.015f * s, face_r.y * 0.9f});
                     const float bun = shape::Circle(p, {face_c.x, top - 0.04f * s}, 0.09f * s);
                     // The bun is joined after the cut is applied, so the hairline trims only the
                     // cap.
                     return std::min(std::max(cap, p.y - (face_c.y - 0.1f * s)), bun);
                 }),
                 paint::Solid(hair));
            break;
        case Hair::kSpiky: {
            std::vector<Point> spikes;
            const int n = 5;
            spikes.push_back({face_c.x - face_r.x - 0.01f * s, face_c.y - 0.06f * s});
            // Eleven points from one side of the face to the other: even ones are tips above the
            // crown, odd ones notches just below it, giving six tips and five notches. The points
            // pushed before and after the loop close the outline along the forehead.
            for (int i = 0; i <= 2 * n; ++i) {
                const float t = static_cast<float>(i) / (2 * n);
                const float x = face_c.x - face_r.x + t * 2 * face_r.x;
                const float y = (i % 2 == 0) ? top - 0.1f * s : top + 0.04f * s;
                spikes.push_back({x, y});
            }
            spikes.push_back({face_c.x + face_r.x + 0.01f * s, face_c.y - 0.06f * s});
            // The lambda copies the points, so the shape doesn't depend on the local vector.
            Fill(out, clip([spikes](Point p) { return shape::Polygon(p, spikes); }),
                 paint::Solid(hair));
            break;
        }
        case Hair::kBald:
            // A shine on the crown instead of hair.
            Fill(out, clip([=](Point p) {
                     return shape::Ellipse(p, {face_c.x - 0.05f * s, top + 0.06f * s},
                                           {0.06f * s, 0.03f * s});
                 }),
                 paint::Solid(Rgba{1, 1, 1, 0.45f}));
            break;
        case Hair::kCurly:
            Fill(out, clip([=](Point p) {
                     float d = 1e9f;
                     for (int i = 0; i < 7; ++i) {
                         // Seven curls from 9 to 171 degrees in steps of 27, left to right over
                         // the head; i = 3 gives 90 degrees, the crown.
                         const float a = 3.14159f * (0.05f + 0.9f * static_cast<float>(i) / 6);
                         const Point q{face_c.x - std::cos(a) * face_r.x * 1.02f,
                                       face_c.y - 0.04f * s - std::sin(a) * face_r.y * 0.95f};
                         d = std::min(d, shape::Circle(p, q, 0.075f * s));
                     }
                     return d;
                 }),
                 paint::Solid(hair));
            break;
        case Hair::kCap: {
            const Rgba cap = Shade(shirt, 0.9f);
            Fill(out, clip([=](Point p) {
                     const float dome = shape::Ellipse(p, {face_c.x, face_c.y - 0.07f * s},
                                                       {face_r.x + 0.03f * s, face_r.y * 0.85f});
                     return std::max(dome, p.y - (face_c.y - 0.1f * s));
                 }),
                 paint::Solid(cap));
            Fill(out, clip([=](Point p) {
                     // The peak is shifted right, so it juts out 0.14 past the face on that side
                     // and stops short of the edge on the other. It straddles the line where the
                     // dome is cut.
                     return shape::RoundBox(p, {face_c.x + 0.09f * s, face_c.y - 0.1f * s},
                                            {face_r.x + 0.05f * s, 0.025f * s}, 0.02f * s);
                 }),
                 paint::Solid(Shade(cap, 0.7f)));
            break;
        }
        case Hair::kScarf:
            Fill(out, clip([=](Point p) {
                     const float band = shape::Ellipse(p, {face_c.x, face_c.y - 0.04f * s},
                                                       {face_r.x + 0.04f * s, face_r.y * 0.98f});
                     return std::max(band, p.y - (face_c.y - 0.1f * s));
                 }),
                 paint::Solid(Shade(hair, 1.1f)));
            break;
    }

    // Eyes, brows, mouth.
    const float eye_y = face_c.y + 0.01f * s;
    const float eye_dx = 0.075f * s;
    for (float side : {-1.0f, 1.0f}) {
        const Point eye{face_c.x + side * eye_dx, eye_y};
        Fill(
            out,
            [=](Point p) {
                return shape::Ellipse(p, eye, {0.022f * s, 0.028f * s});
            },
            paint::Solid(ink));
        Fill(
            out,
            [=](Point p) {
                return shape::Segment(p, {eye.x - 0.03f * s, eye.y - 0.055f * s},
                                      {eye.x + 0.03f * s, eye.y - 0.06f * s - side * 0.004f * s},
                                      0.011f * s);
            },
            paint::Solid(Shade(hair, 0.8f)));
        if (look.glasses) {
            Fill(
                out,
                [=](Point p) {
                    // The absolute value turns the solid box into a frame, 0.008 to each side of
                    // its edge, which leaves the eye visible through it.
                    return std::abs(shape::RoundBox(p, eye, {0.05f * s, 0.04f * s}, 0.015f * s)) -
                           0.008f * s;
                },
                paint::Solid(ColourFromHex("#263238")));
        }
    }
    if (look.glasses) {
        Fill(
            out,
            [=](Point p) {
                // The lenses end 0.075 - 0.05 = 0.025 from the middle, exactly where the bridge
                // starts; moving the eyes or resizing the lenses means changing this too.
                return shape::Segment(p, {face_c.x - 0.025f * s, eye_y - 0.01f * s},
                                      {face_c.x + 0.025f * s, eye_y - 0.01f * s}, 0.007f * s);
            },
            paint::Solid(ColourFromHex("#263238")));
    }
    if (look.beard) {
        Fill(out, clip([=](Point p) {
                 return std::max(face(p) - 0.012f * s, -(p.y - (face_c.y + 0.06f * s)));
             }),
             paint::Solid(Shade(hair, 1.0f)));
    }
    // Cheeks.
    for (float side : {-1.0f, 1.0f}) {
        // Bearded faces get cheeks with alpha 0, which leaves no colour on the beard.
        const Point cheek{face_c.x + side * 0.12f * s, face_c.y + 0.08f * s};
        Fill(
            out, [=](Point p) { return shape::Circle(p, cheek, 0.035f * s); },
            paint::Solid(Rgba{0.95f, 0.35f, 0.35f, look.beard ? 0.0f : 0.22f}), 0.02f * s + 1);
    }
    // A smile: the lower half of a thin ring.
    const Point mouth{face_c.x, face_c.y + 0.075f * s};
    Fill(
        out,
        [=](Point p) {
            const float ring = std::abs(shape::Circle(p, mouth, 0.06f * s)) - 0.011f * s;
            // Keeps the part of the ring more than 0.015 below its centre, so the smile's ends are
            // cut level.
            return std::max(ring, mouth.y + 0.015f * s - p.y);
        },
        paint::Solid(look.beard ? ColourFromHex("#F5E6DA") : ColourFromHex("#8A2B2B")));

    // A thin dark rim keeps the disc readable on light panels.
    Fill(
        out, [=](Point p) { return std::abs(disc(p) + 0.75f) - 0.75f; },
        paint::Solid(Grey(0, 0.25f)));
}

}  // namespace korvani::engine::sdl
