/*
 * Paints the numbered chat stickers and gift pictures into a pixmap from signed distance shapes.
 * Both entry points clamp the number, fit a centred square into the pixmap with Frame, and pass
 * that Canvas to a switch with one case per picture. The cases place parts in fractions of the
 * square and fill them through Outlined, which adds a dark border, or Solid, which doesn't. Fills
 * land on top of each other, so the order inside a case is back to front. No state is kept between
 * calls.
 */
#include "engine/sdl/chat_art.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace korvani::engine::sdl {
namespace {

constexpr float kPi = 3.14159265f;

// Geometry of the picture in pixels: the square it is drawn in, centred in `out`.
struct Canvas {
    // A reference, so the pixmap must outlive the Canvas. The [=] lambdas below copy the whole
    // Canvas, and each copy still refers to this same pixmap.
    Pixmap& out;
    float m, x0, y0;
    // At turns fractions into a position, offsets included, with v growing downwards.
    Point At(float u, float v) const { return {x0 + u * m, y0 + v * m}; }
    // For lengths such as radii and line widths: it scales but adds no offset.
    float S(float k) const { return k * m; }
};

Canvas Frame(Pixmap& out) {
    const float w = static_cast<float>(out.Width()), h = static_cast<float>(out.Height());
    // The shorter side sets the scale and the rest is split evenly. For 120 by 80, m is 80, x0 is
    // 20 and y0 is 0, so At(0.5, 0.5) is (60, 40), the middle of the pixmap.
    const float m = std::min(w, h);
    return Canvas{out, m, (w - m) / 2, (h - m) / 2};
}

const Rgba kInk = ColourFromHex("#2A1B0E");

// A shape with a dark outline `outline` wide around it, as stickers are drawn.
void Outlined(Canvas& c, const Sdf& sdf, const Paint& paint, float outline) {
    // Subtracting from the distance grows the shape on all sides. The grown copy goes down in ink
    // first and the real shape over it, leaving a ring of ink. A translucent paint would let the
    // ink show through the whole shape.
    Fill(
        c.out, [&](Point p) { return sdf(p) - outline; }, paint::Solid(kInk));
    Fill(c.out, sdf, paint);
}

// Without an outline, for details that lie on a shape already outlined and for thin lines.
void Solid(Canvas& c, const Sdf& sdf, Rgba colour) {
    Fill(c.out, sdf, paint::Solid(colour));
}

// The lower (smile) or upper (frown) half of a ring: a mouth or a brow.
Sdf Arc(Point centre, float radius, float half_width, bool lower) {
    return [=](Point p) {
        // A band of twice half_width centred on the circle: radius 0.2 with 0.035 covers distances
        // 0.165 to 0.235 from the centre.
        const float band = std::fabs(shape::Circle(p, centre, radius)) - half_width;
        // With y growing downwards, centre.y - p.y is negative below the centre, which keeps the
        // lower half. An upper arc therefore shows above its centre: the sad mouth, centred at 0.8
        // with radius 0.17, peaks around 0.63.
        const float half = lower ? centre.y - p.y : p.y - centre.y;
        return std::max(band, half);
    };
}

Sdf Heart(Point centre, float size) {
    // Two circles form the lobes and a triangle the point. Each circle's radius of 0.26 exceeds
    // its 0.25 offset, so they overlap at the middle. The heart reaches 0.51 of size to each side,
    // 0.38 up and 0.5 down, so centre isn't the middle of its height.
    const Point l{centre.x - 0.25f * size, centre.y - 0.12f * size};
    const Point r{centre.x + 0.25f * size, centre.y - 0.12f * size};
    const std::vector<Point> v{{centre.x - 0.49f * size, centre.y - 0.04f * size},
                               {centre.x + 0.49f * size, centre.y - 0.04f * size},
                               {centre.x, centre.y + 0.5f * size}};
    // Captures by value, because the returned shape is used after these locals are gone.
    return [=](Point p) {
        return std::min({shape::Circle(p, l, 0.26f * size), shape::Circle(p, r, 0.26f * size),
                         shape::Polygon(p, v)});
    };
}

// The yellow face every face sticker starts from.
void Face(Canvas& c, const char* colour = "#FFC93C") {
    // Must come before the features, since it covers nearly the whole square: radius 0.42 plus the
    // 0.035 outline leaves a margin of 0.045. The colour argument changes only the outer end of
    // the gradient; the highlight stays pale yellow.
    const Point centre = c.At(0.5f, 0.5f);
    Outlined(
        c, [=](Point p) { return shape::Circle(p, centre, c.S(0.42f)); },
        paint::Radial(c.At(0.4f, 0.36f), c.S(0.55f), ColourFromHex("#FFF3A6"),
                      ColourFromHex(colour)),
        c.S(0.035f));
}

// The size is the half-width of an eye, and the half-height is 1.4 times that, so 0.055 gives
// 0.077. A wink replaces the eye on the right of the picture with a short curve.
void Eyes(Canvas& c, bool wink_right = false, float size = 0.055f) {
    Solid(
        c,
        [=](Point p) {
            return shape::Ellipse(p, c.At(0.36f, 0.4f), {c.S(size), c.S(size * 1.4f)});
        },
        kInk);
    if (wink_right)
        Solid(c, Arc(c.At(0.64f, 0.38f), c.S(0.07f), c.S(0.022f), true), kInk);
    else
        Solid(
            c,
            [=](Point p) {
                return shape::Ellipse(p, c.At(0.64f, 0.4f), {c.S(size), c.S(size * 1.4f)});
            },
            kInk);
}

// A number without a case of its own gets the angry face from default, so a new sticker needs a
// case before it.
void PaintStickerFace(int n, Canvas& c) {
    switch (n) {
        case 1:  // a smile
            Face(c);
            Eyes(c);
            Solid(c, Arc(c.At(0.5f, 0.52f), c.S(0.2f), c.S(0.035f), true), kInk);
            break;
        case 2: {  // a laugh: the open mouth with a tongue
            Face(c);
            // Two upper arcs stand in for Eyes, as eyes squeezed shut.
            Solid(c, Arc(c.At(0.36f, 0.42f), c.S(0.07f), c.S(0.025f), false), kInk);
            Solid(c, Arc(c.At(0.64f, 0.42f), c.S(0.07f), c.S(0.025f), false), kInk);
            const Point m = c.At(0.5f, 0.58f);
            const Sdf mouth = [=](Point p) {
                // A half disc: the circle cut along a level line through its centre, from 0.58
                // down to 0.80.
                return std::max(shape::Circle(p, m, c.S(0.22f)), m.y - p.y);
            };
            Solid(c, mouth, kInk);
            Solid(
                c,
                [=](Point p) {
                    // Adding to the distance shrinks the mouth by 0.03, so a dark lip stays around
                    // the tongue. The tongue runs from 0.78 - 0.12 = 0.66 down to 0.77.
                    return std::max(mouth(p) + c.S(0.03f),
                                    shape::Circle(p, c.At(0.5f, 0.78f), c.S(0.12f)));
                },
                ColourFromHex("#F2637E"));
            break;
        }
        case 3:  // a wink with a grin
            Face(c);
            Eyes(c, true);
            Solid(c, Arc(c.At(0.5f, 0.5f), c.S(0.22f), c.S(0.04f), true), kInk);
            break;
        case 4:  // surprise: round eyes, an O mouth
            Face(c);
            Eyes(c, false, 0.07f);
            Outlined(
                c,
                [=](Point p) {
                    return shape::Ellipse(p, c.At(0.5f, 0.7f), {c.S(0.09f), c.S(0.11f)});
                },
                paint::Solid(ColourFromHex("#7A2E1C")), c.S(0.02f));
            break;
        case 5:  // sad, with a tear
            Face(c, "#F5B82E");
            Eyes(c);
            Solid(c, Arc(c.At(0.5f, 0.8f), c.S(0.17f), c.S(0.035f), false), kInk);
            Outlined(
                c,
                [=](Point p) {
                    // A circle joined to a triangle with its tip at 0.47. The triangle's base, at
                    // 0.585, is slightly narrower than the circle at that height, so no corners
                    // stick out.
                    return std::min(shape::Circle(p, c.At(0.3f, 0.6f), c.S(0.05f)),
                                    shape::Polygon(p, {c.At(0.3f, 0.47f), c.At(0.345f, 0.585f),
                                                       c.At(0.255f, 0.585f)}));
                },
                paint::Solid(ColourFromHex("#4FC3F7")), c.S(0.015f));
            break;
        case 6:  // a red heart
            // Fits with its outline: half the width is 0.51 * 0.86 = 0.44, plus 0.035 gives 0.474,
            // just under the 0.5 available.
            Outlined(c, Heart(c.At(0.5f, 0.52f), c.S(0.86f)),
                     paint::Radial(c.At(0.38f, 0.36f), c.S(0.6f), ColourFromHex("#FF7A8A"),
                                   ColourFromHex("#D81B3C")),
                     c.S(0.035f));
            Solid(
                c,
                [=](Point p) {
                    return shape::Ellipse(p, c.At(0.32f, 0.34f), {c.S(0.07f), c.S(0.045f)});
                },
                Grey(1, 0.75f));
            break;
        case 7: {  // thumbs up on a blue badge
            Outlined(
                c, [=](Point p) { return shape::Circle(p, c.At(0.5f, 0.5f), c.S(0.42f)); },
                paint::Solid(ColourFromHex("#2E86DE")), c.S(0.035f));
            const Sdf hand = [=](Point p) {
                // Joined into one shape before outlining, so the ink runs round the whole hand and
                // not between its parts. The upright box ends at 0.50 and the large one starts at
                // 0.45, so they overlap.
                return std::min(
                    {shape::RoundBox(p, c.At(0.52f, 0.6f), {c.S(0.17f), c.S(0.15f)}, c.S(0.06f)),
                     shape::RoundBox(p, c.At(0.47f, 0.36f), {c.S(0.06f), c.S(0.14f)}, c.S(0.05f)),
                     shape::RoundBox(p, c.At(0.29f, 0.6f), {c.S(0.05f), c.S(0.14f)}, c.S(0.02f))});
            };
            Outlined(c, hand, paint::Solid(ColourFromHex("#FFD59A")), c.S(0.025f));
            break;
        }
        default: {  // angry: red face, frowning brows
            Face(c, "#F4511E");
            for (float side : {-1.0f, 1.0f}) {
                // Mirrored by side: the outer end is at 0.3 and the inner one lower, at 0.38, so
                // both brows slope down towards the middle.
                const Point a = c.At(0.5f + side * 0.27f, 0.3f),
                            b = c.At(0.5f + side * 0.08f, 0.38f);
                Solid(
                    c, [=](Point p) { return shape::Segment(p, a, b, c.S(0.03f)); }, kInk);
            }
            Eyes(c);
            Solid(c, Arc(c.At(0.5f, 0.8f), c.S(0.15f), c.S(0.035f), false), kInk);
            break;
        }
    }
}

// Like the stickers, a number without its own case falls through to default, here the diamond.
void PaintGift(int n, Canvas& c) {
    // The outline for main shapes; small parts pass thinner ones so that ink doesn't swamp them.
    const float line = c.S(0.03f);
    switch (n) {
        case 1: {  // a rose
            // The stem starts at 0.5, while the bloom painted later reaches down to 0.56 and hides
            // its upper end.
            Solid(
                c,
                [=](Point p) {
                    return shape::Segment(p, c.At(0.5f, 0.5f), c.At(0.5f, 0.92f), c.S(0.03f));
                },
                ColourFromHex("#2E7D32"));
            Outlined(
                c,
                [=](Point p) {
                    return shape::Ellipse(p, c.At(0.64f, 0.74f), {c.S(0.11f), c.S(0.05f)});
                },
                paint::Solid(ColourFromHex("#43A047")), c.S(0.02f));
            Outlined(
                c,
                [=](Point p) {
                    // Three overlapping circles make one bloom with a single outline; the arc
                    // drawn on top suggests a fold.
                    return std::min({shape::Circle(p, c.At(0.5f, 0.36f), c.S(0.2f)),
                                     shape::Circle(p, c.At(0.36f, 0.3f), c.S(0.13f)),
                                     shape::Circle(p, c.At(0.64f, 0.3f), c.S(0.13f))});
                },
                paint::Radial(c.At(0.5f, 0.3f), c.S(0.3f), ColourFromHex("#FF5A6E"),
                              ColourFromHex("#B0102A")),
                line);
            Solid(c, Arc(c.At(0.5f, 0.3f), c.S(0.09f), c.S(0.018f), true),
                  ColourFromHex("#7F0A1E"));
            break;
        }
        case 2: {  // a birthday cake with a candle
            Outlined(
                c,
                [=](Point p) {
                    // Box sizes are half extents: this one spans 0.48 to 0.88 down the square.
                    return shape::RoundBox(p, c.At(0.5f, 0.68f), {c.S(0.36f), c.S(0.2f)},
                                           c.S(0.05f));
                },
                paint::Solid(ColourFromHex("#F8BBD0")), line);
            Solid(
                c,
                [=](Point p) {
                    // As wide as the cake and within its top edge, without ink of its own, so it
                    // reads as icing inside the cake's outline.
                    return shape::RoundBox(p, c.At(0.5f, 0.55f), {c.S(0.36f), c.S(0.06f)},
                                           c.S(0.05f));
                },
                Grey(1));
            for (float u : {0.3f, 0.5f, 0.7f})
                Solid(
                    c, [=](Point p) { return shape::Circle(p, c.At(u, 0.72f), c.S(0.035f)); },
                    ColourFromHex("#E91E63"));
            Outlined(
                c,
                [=](Point p) {
                    // Ends at 0.47, and its 0.015 outline carries it to 0.485, just meeting the
                    // cake's top at 0.48.
                    return shape::RoundBox(p, c.At(0.5f, 0.36f), {c.S(0.035f), c.S(0.11f)},
                                           c.S(0.01f));
                },
                paint::Solid(ColourFromHex("#42A5F5")), c.S(0.015f));
            Solid(
                c,
                [=](Point p) {
                    // The flame's lower end is at 0.18 + 0.07 = 0.25, exactly the candle's top.
                    return shape::Ellipse(p, c.At(0.5f, 0.18f), {c.S(0.045f), c.S(0.07f)});
                },
                ColourFromHex("#FFB300"));
            break;
        }
        case 3: {  // a gold trophy
            const Paint gold = paint::Vertical(c.S(0.1f), ColourFromHex("#FFE082"), c.S(0.9f),
                                               ColourFromHex("#F9A825"));
            Outlined(
                c,
                [=](Point p) {
                    // Two rings as handles, drawn before the cup so that it covers their inner
                    // sides.
                    return std::min(
                        {std::fabs(shape::Circle(p, c.At(0.24f, 0.36f), c.S(0.1f))) - c.S(0.03f),
                         std::fabs(shape::Circle(p, c.At(0.76f, 0.36f), c.S(0.1f))) - c.S(0.03f)});
                },
                gold, c.S(0.02f));
            Outlined(
                c,
                [=](Point p) {
                    // The cup is a circle kept only below 0.2 of the square. The limit is compared
                    // with p.y, a pixel position, so y0 has to be added to the scaled length.
                    return std::min(
                        {std::max(shape::Circle(p, c.At(0.5f, 0.2f), c.S(0.3f)),
                                  c.S(0.2f) + c.y0 - p.y),
                         shape::RoundBox(p, c.At(0.5f, 0.66f), {c.S(0.05f), c.S(0.1f)}, c.S(0.01f)),
                         shape::RoundBox(p, c.At(0.5f, 0.82f), {c.S(0.22f), c.S(0.07f)},
                                         c.S(0.03f))});
                },
                gold, line);
            Solid(
                c,
                [=](Point p) {
                    return shape::Polygon(
                        p, shape::StarPoints(c.At(0.5f, 0.34f), c.S(0.1f), c.S(0.045f), 5));
                },
                Grey(1, 0.9f));
            break;
        }
        case 4:  // a pink heart with a shine
            Outlined(c, Heart(c.At(0.5f, 0.52f), c.S(0.86f)),
                     paint::Radial(c.At(0.38f, 0.36f), c.S(0.6f), ColourFromHex("#FFC1E3"),
                                   ColourFromHex("#EC407A")),
                     line);
            // A smaller heart in translucent white, so the pink gradient shows through it.
            Solid(c, Heart(c.At(0.5f, 0.5f), c.S(0.36f)), Grey(1, 0.55f));
            break;
        case 5:  // a gold star
            Outlined(
                c,
                [=](Point p) {
                    // The two radii are the tips' and the notches'; bringing them closer together
                    // makes a blunter star.
                    return shape::Polygon(
                        p, shape::StarPoints(c.At(0.5f, 0.53f), c.S(0.46f), c.S(0.2f), 5));
                },
                paint::Radial(c.At(0.5f, 0.45f), c.S(0.5f), ColourFromHex("#FFF59D"),
                              ColourFromHex("#FFA000")),
                line);
            break;
        case 6: {  // a gift box with a ribbon
            Outlined(
                c,
                [=](Point p) {
                    return shape::RoundBox(p, c.At(0.5f, 0.64f), {c.S(0.34f), c.S(0.26f)},
                                           c.S(0.03f));
                },
                paint::Solid(ColourFromHex("#7E57C2")), line);
            Outlined(
                c,
                [=](Point p) {
                    // The lid spans 0.30 to 0.46 and sticks out 0.06 past the box on each side.
                    // The box starts at 0.38, so the lid overlaps its top and has to be painted
                    // after it.
                    return shape::RoundBox(p, c.At(0.5f, 0.38f), {c.S(0.4f), c.S(0.08f)},
                                           c.S(0.03f));
                },
                paint::Solid(ColourFromHex("#9575CD")), line);
            Solid(
                c,
                [=](Point p) {
                    // Starts at the lid's top edge and is painted after both lid and box, so one
                    // strip crosses the two. A corner radius of 0 keeps its ends square.
                    return shape::RoundBox(p, c.At(0.5f, 0.62f), {c.S(0.06f), c.S(0.32f)}, 0);
                },
                ColourFromHex("#FFCA28"));
            for (float side : {-1.0f, 1.0f})
                Outlined(
                    c,
                    [=](Point p) {
                        // The loops' inner edges are at 0.49 and 0.51, close enough for their 0.02
                        // outlines to overlap and read as one bow.
                        return shape::Ellipse(p, c.At(0.5f + side * 0.13f, 0.22f),
                                              {c.S(0.12f), c.S(0.07f)});
                    },
                    paint::Solid(ColourFromHex("#FFCA28")), c.S(0.02f));
            break;
        }
        case 7: {  // a red balloon on its string
            Solid(
                c,
                [=](Point p) {
                    // Painted first: the string starts at 0.72, and the balloon reaches 0.40 +
                    // 0.34 = 0.74, hiding where it begins.
                    return shape::Segment(p, c.At(0.5f, 0.72f), c.At(0.46f, 0.95f), c.S(0.012f));
                },
                kInk);
            Outlined(
                c,
                [=](Point p) {
                    return shape::Ellipse(p, c.At(0.5f, 0.4f), {c.S(0.3f), c.S(0.34f)});
                },
                paint::Radial(c.At(0.4f, 0.3f), c.S(0.45f), ColourFromHex("#FF8A80"),
                              ColourFromHex("#D32F2F")),
                line);
            Solid(
                c,
                [=](Point p) {
                    // The knot's tip lies inside the balloon and its red matches the outer end of
                    // the balloon's gradient, so no seam shows.
                    return shape::Polygon(
                        p, {c.At(0.5f, 0.72f), c.At(0.56f, 0.8f), c.At(0.44f, 0.8f)});
                },
                ColourFromHex("#D32F2F"));
            Solid(
                c,
                [=](Point p) {
                    return shape::Ellipse(p, c.At(0.4f, 0.28f), {c.S(0.06f), c.S(0.1f)});
                },
                Grey(1, 0.6f));
            break;
        }
        default: {  // a blue diamond
            // The corners are listed in order around the gem; swapping two would make the outline
            // cross itself.
            const std::vector<Point> gem{c.At(0.26f, 0.2f), c.At(0.74f, 0.2f), c.At(0.92f, 0.4f),
                                         c.At(0.5f, 0.9f), c.At(0.08f, 0.4f)};
            // The gradient's ends are pixel rows, so y0 is added to match the gem's top and bottom
            // in a tall pixmap.
            Outlined(
                c, [=](Point p) { return shape::Polygon(p, gem); },
                paint::Vertical(c.S(0.2f) + c.y0, ColourFromHex("#B3E5FC"), c.S(0.9f) + c.y0,
                                ColourFromHex("#0288D1")),
                line);
            // Facet lines: one across the widest part, two from the top edge down to it, and two
            // on to the bottom tip. Their ends repeat the gem's coordinates, so reshaping the gem
            // means moving these as well. The lambda captures the structured bindings a and b,
            // which standard C++ allows from C++20.
            for (const auto& [a, b] :
                 std::vector<std::pair<Point, Point>>{{c.At(0.08f, 0.4f), c.At(0.92f, 0.4f)},
                                                      {c.At(0.38f, 0.2f), c.At(0.3f, 0.4f)},
                                                      {c.At(0.62f, 0.2f), c.At(0.7f, 0.4f)},
                                                      {c.At(0.3f, 0.4f), c.At(0.5f, 0.9f)},
                                                      {c.At(0.7f, 0.4f), c.At(0.5f, 0.9f)}})
                Solid(
                    c, [=](Point p) { return shape::Segment(p, a, b, c.S(0.012f)); },
                    ColourFromHex("#01579B"));
            break;
        }
    }
    (void)kPi;
}

}  // namespace

// A number below 1 paints the first sticker and one above the count the last, so a bad number
// still gives a picture. Nothing is cleared first: pixels outside the shapes keep what the pixmap
// held, unless Fill changes them.
void PaintSticker(int number, Pixmap& out) {
    Canvas c = Frame(out);
    PaintStickerFace(std::clamp(number, 1, kStickerCount), c);
}

void PaintGiftEmoji(int number, Pixmap& out) {
    Canvas c = Frame(out);
    PaintGift(std::clamp(number, 1, kGiftEmojiCount), c);
}

}  // namespace korvani::engine::sdl
