/*
 * Paints small country flags from a text table that is parsed once, on first use, into a map
 * shared by the lookup and the code list. Painting a flag looks up its code, fills the striped
 * field, lays the marks over it in table order, then adds the edge and shading. Shapes are signed
 * distances, negative inside, so max intersects two shapes, min joins them and a minus sign turns
 * one inside out. Table positions are fractions that are scaled to the pixmap at paint time, so
 * one entry serves every size.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "engine/sdl/avatar_art.h"

namespace korvani::engine::sdl {
namespace {

// Every flag of the packaged country list as a few layers, one line per country: the field
// ("h" horizontal or "v" vertical stripes of equal width, colours by letter) and then, after
// "|", the marks painted over it in order. Positions are fractions of the width (x) and height
// (y); radii and half-widths are fractions of the height. The marks:
//   box C x0 y0 x1 y1     tri C depth (at the hoist)   disc/star C x y r   cres C x y r
//   ring C x y r w        half C x y r (lower half)    cross/nord/salt/diag C w
//   cross1 C x y w arm    split C (lower-right half)   dia C (lozenge)     uj/ujf (Union Flag
//   in the canton / whole)
// Detail that would not survive 24 pixels (coats of arms, writing) is left out or shown as its
// main colour shape, the way flag emoji do at small sizes.
constexpr const char* kFlags = R"flags(
AF v k r g | disc w .5 .5 .14 | ring g .5 .5 .14 .03
AX h b | nord y .2 | nord r .09
AL h r | star k .5 .5 .3
DZ v G w | cres r .5 .5 .24 | star r .58 .5 .1
AS h n | tri w .9 | tri n .75
AD v b y r | disc o .5 .5 .12
AO h r k | star y .5 .5 .16
AI h n | uj | disc o .75 .5 .14
AG h r | tri k .5 | star y .5 .3 .12
AR h l w l | disc y .5 .5 .1
AM h r b o
AW h s | box y 0 .62 1 .68 | box y 0 .74 1 .8 | star r .18 .25 .12
AU h n | uj | star w .25 .75 .12 | star w .75 .3 .08 | star w .8 .7 .08
AT h r w r
AZ h s r g | cres w .48 .5 .12 | star w .56 .5 .05
BS h s y s | tri k .4
BH v w r r r | box r .3 0 1 1
BD h G | disc r .45 .5 .27
BB v n y n | star k .5 .5 .14
BY h r r g | box w 0 0 .1 1
BE v k y r
BZ h b | box r 0 0 1 .1 | box r 0 .9 1 1 | disc w .5 .5 .25
BJ h y r | box g 0 0 .4 1
BM h r | uj | disc w .75 .5 .13
BT h y | split o | disc w .5 .5 .12
BO h r y g
BA h b | tri y .55 | star w .3 .2 .05 | star w .45 .5 .05 | star w .6 .8 .05
BW h s | box w 0 .36 1 .64 | box k 0 .42 1 .58
BR h g | dia y | disc b .5 .5 .2
IO h w s w s w | uj
VG h n | uj | disc g .75 .5 .14
BN h y | diag w .18 | diag k .08 | disc r .5 .5 .14
BG h w g r
BF h r g | star y .5 .5 .16
BI h g | salt w .14 | disc w .5 .5 .2 | star r .5 .5 .08
KH h b r r b | disc w .5 .5 .12
CM v g r y | star y .5 .5 .12
CA v r w w r | star r .5 .5 .2
CV h b b w r w b b | ring y .35 .6 .14 .03
KY h n | uj | disc w .75 .5 .14
CF h b w g y | box r .42 0 .58 1 | star y .15 .12 .08
TD v b y r
CL h w r | box b 0 0 .33 .5 | star w .16 .25 .1
CN h r | star y .2 .28 .16 | star y .38 .12 .05 | star y .44 .25 .05 | star y .44 .42 .05
CX h b | tri g 1 | disc y .5 .5 .12
CC h g | disc y .3 .3 .14 | star y .72 .4 .08 | star y .8 .7 .08
CO h y y r b
KM h y w r b | tri g .45 | cres w .17 .5 .17
CG h y | tri g .8 | diag y .05
CK h n | uj | ring w .75 .5 .15 .03
CR h b w r r w b
HR h r w b | box r .42 .3 .58 .62 | box w .46 .38 .5 .46
CU h b w b w b | tri r .45 | star w .16 .5 .09
CW h b b b b y b b | star w .18 .2 .06 | star w .28 .3 .07
CY h w | disc o .5 .45 .18 | box g .4 .7 .6 .75
CZ h w r | tri b .5
CD h s | diag y .16 | diag r .1 | star y .16 .2 .1
DK h r | nord w .12
DJ h s g | tri w .5 | star r .16 .5 .08
DM h g | cross y .1 | cross k .06 | disc r .5 .5 .18
DO h b r | box b .55 .5 1 1 | box r 0 .5 .45 1 | cross w .08
EC h y y r b | disc o .5 .5 .12
EG h r w k | disc y .5 .5 .1
SV h b w b | disc y .5 .5 .08
GQ h g w r | tri b .25 | disc w .5 .5 .1
ER h g b | tri r 1 | disc y .25 .5 .12
EE h b k w
SZ h b y r r y b | disc w .5 .5 .16 | box k .5 .35 .66 .65
ET h g y r | disc b .5 .5 .2 | star y .5 .5 .14
FK h n | uj | disc w .75 .5 .14
FO h w | nord b .2 | nord r .1
FJ h s | uj | disc w .75 .5 .14
FI h w | nord b .14
FR v b w r
GF v b w r
PF h r w w r | disc o .5 .5 .14
GA h g y b
GM h r r b g g | box w 0 .36 1 .4 | box w 0 .6 1 .64
GE h w | cross r .1 | star r .2 .2 .08 | star r .8 .2 .08 | star r .2 .8 .08 | star r .8 .8 .08
DE h k r y
GH h r y g | star k .5 .5 .16
GI h w w r | box r .4 .2 .6 .62
GR h b w b w b w b w b | box b 0 0 .38 .56 | cross1 w .19 .28 .055 .28
GL h w r | disc r .36 .5 .3 | half w .36 .5 .3
GD h r | box y .1 .15 .9 .85 | salt g .4 | star y .5 .5 .12
GP h r | disc y .5 .5 .2
GU h r | box n .05 .08 .95 .92 | disc s .5 .5 .22
GT v s w s | disc g .5 .5 .12
GG h w | cross r .14 | cross y .06
GN v r y g
GW h y g | box r 0 0 .33 1 | star k .16 .5 .1
GY h g | tri y 1 | tri r .5
HT h b r | box w .35 .35 .65 .65
HN h b w b | star b .5 .5 .07
HK h r | star w .5 .5 .28
HU h r w g
IS h b | nord w .2 | nord r .1
IN h p w g | ring n .5 .5 .14 .025
ID h r w
IR h g w r | disc r .5 .5 .1
IQ h r w k | star g .5 .5 .09
IE v g w o
IM h r | ring w .5 .5 .2 .05
IL h w | box b 0 .1 1 .22 | box b 0 .78 1 .9 | star b .5 .5 .17
IT v g w r
CI v o w g
JM h g | salt y .14 | tri k .4
JP h w | disc r .5 .5 .28
JE h w | salt r .1 | disc r .5 .2 .1
JO h k w g | tri r .5 | star w .17 .5 .07
KZ h s | disc y .5 .45 .2 | box y .05 0 .1 1
KE h k r g | box w 0 .3 1 .34 | box w 0 .66 1 .7 | disc r .5 .5 .18
KI h r r w b | disc y .5 .35 .14
KW h g w r | tri k .3
KG h r | disc y .5 .5 .22 | disc r .5 .5 .11
LA h r b b r | disc w .5 .5 .18
LV h m m w m m
LB h r w w r | star g .5 .5 .2
LS h b w w g | star k .5 .5 .12
LR h r w r w r w r w r w r | box n 0 0 .4 .45 | star w .2 .22 .12
LY h r k k g | cres w .48 .5 .16 | star w .56 .5 .06
LI h b r | disc y .2 .25 .08
LT h y g r
LU h r w s
MO h g | disc w .5 .5 .26 | star y .5 .3 .08
MG v w r | box g .33 .5 1 1
MW h k r g | disc r .5 .2 .14
MY h r w r w r w r w r w r w r w | box n 0 0 .5 .57 | cres y .2 .28 .16 | star y .34 .28 .07
MV h r | box g .22 .25 .78 .75 | cres w .52 .5 .15
ML v g y r
MT v w r | cross1 s .1 .16 .025 .08
MH h b | diag w .1 | diag o .05 | star w .2 .25 .12
MQ h b | salt w .12
MR h r g g g g r | cres y .5 .55 .2 | star y .5 .38 .07
MU h r b y g
MX v g w r | disc o .5 .5 .17 | ring g .5 .5 .17 .04
FM h s | star w .5 .25 .1 | star w .5 .75 .1 | star w .3 .5 .1 | star w .7 .5 .1
MD v b y r | disc o .5 .5 .12
MC h r w
MN v r b r | disc y .16 .5 .1
ME h o | box r .05 .07 .95 .93 | disc o .5 .5 .2
MS h n | uj | disc s .75 .5 .14
MA h r | star g .5 .5 .24
MZ h g k y | tri r .45 | star y .16 .5 .1
MM h y g r | star w .5 .5 .3
NA h b | split g | diag w .16 | diag r .11 | star y .18 .22 .1
NR h b | box y 0 .46 1 .54 | star w .28 .72 .12
NP h w | tri r 1 | star w .25 .7 .1
NL h r w b
NC h b r g | disc y .4 .5 .22
NZ h n | uj | star r .72 .3 .07 | star r .82 .55 .07 | star r .66 .75 .07
NI h b w b | disc y .5 .5 .08
NE h o w g | disc o .5 .5 .1
NG v g w g
MK h r | disc y .5 .5 .2 | salt y .08 | cross y .08
NO h r | nord w .2 | nord n .1
OM h w r g | box r 0 0 .3 1
PK v w G G G | cres w .62 .5 .22 | star w .72 .38 .07
PW h s | disc y .42 .5 .26
PS h k w g | tri r .45
PA h w | box r .5 0 1 .5 | box b 0 .5 .5 1 | star b .25 .25 .1 | star r .75 .75 .1
PG h r | tri k 1 | disc y .7 .3 .12
PY h r w b | disc y .5 .5 .08
PE v r w r
PH h b r | tri w .45 | disc y .15 .5 .08
PL h w r
PT v g r r | disc y .4 .5 .18 | disc r .4 .5 .1
PR h r w r w r | tri b .5 | star w .17 .5 .1
QA v w m m m | box m .3 0 1 1
RE h b | tri r .8 | disc y .5 .75 .14
RO v b y r
RU h w b r
RW h s s y g | disc y .82 .25 .1
KN h g | tri r 1 | diag y .2 | diag k .14 | star w .35 .6 .07 | star w .65 .4 .07
LC h s | tri w .5 | tri k .42 | tri y .35
VC v b y y g | disc g .5 .5 .1
WS h r | box n 0 0 .5 .5 | star w .25 .25 .1
SM h w s | disc y .5 .5 .1
ST h g y y g | tri r .3 | star k .45 .5 .1 | star k .65 .5 .1
SA h G | box w .25 .4 .75 .48 | box w .25 .65 .7 .69
SN v g y r | star g .5 .5 .14
RS h r b w | disc r .35 .45 .14
SC h b | split g | diag y .2 | diag r .1
SL h g w b
SG h r w | cres w .2 .25 .12 | star w .3 .25 .05
SK h w b r | disc r .35 .5 .16
SI h w b r | box b .2 .2 .4 .62 | disc w .3 .4 .08
SB h b | split g | diag y .06 | star w .2 .2 .08
SO h s | star w .5 .5 .25
ZA h r r w g g w b b | box g .3 .38 1 .62 | tri w .5 | tri g .44 | tri y .36 | tri k .32
KR h w | disc r .5 .42 .18 | half b .5 .5 .18
SS h k w r w g | tri b .45 | star y .15 .5 .09
ES h r y y r
LK h o | box g .05 .1 .15 .9 | box o .17 .1 .27 .9 | box m .32 .1 .95 .9 | star y .63 .5 .15
SD h r w k | tri g .4
SR h g w r r w g | star y .5 .5 .16
SE h b | nord y .14
CH h r | box w .42 .25 .58 .75 | box w .3 .42 .7 .58
SY h r w k | star g .38 .5 .09 | star g .62 .5 .09
TW h r | box n 0 0 .5 .5 | disc w .25 .25 .12
TJ h r w w g | disc y .5 .5 .1
TZ h g | split s | diag y .2 | diag k .12
TH h r w n n w r
TL h r | tri y .55 | tri k .35 | star w .14 .5 .07
TG h g y g y g | box r 0 0 .4 .6 | star w .2 .3 .12
TO h r | box w 0 0 .42 .5 | cross1 r .21 .25 .05 .17
TT h r | diag w .2 | diag k .14
TN h r | disc w .5 .5 .26 | cres r .5 .5 .18 | star r .56 .5 .07
TR h r | cres w .4 .5 .22 | star w .55 .5 .09
TM h g | box r .18 0 .36 1 | cres w .5 .25 .12
TV h s | uj | star y .7 .4 .06 | star y .8 .7 .06 | star y .6 .75 .06
UG h k y r k y r | disc w .5 .5 .18
UA h b y
AE h g w k | box r 0 0 .27 1
GB h n | ujf
US h r w r w r w r w r w r w r | box n 0 0 .42 .54 | star w .1 .14 .05 | star w .21 .14 .05 | star w .32 .14 .05 | star w .15 .3 .05 | star w .27 .3 .05 | star w .1 .44 .05 | star w .21 .44 .05 | star w .32 .44 .05
UY h w b w b w b w b w | box w 0 0 .38 .56 | disc y .19 .28 .12
UZ h s w g | box r 0 .31 1 .35 | box r 0 .65 1 .69 | cres w .16 .18 .1
VU h r g | tri k .45 | disc y .15 .5 .08
VE h y b r | star w .5 .5 .06
VN h r | star y .5 .5 .28
YE h r w k
ZM h g | box r .6 .4 .7 1 | box k .7 .4 .8 1 | box o .8 .4 .9 1 | disc o .8 .2 .1
ZW h g y r k r y g | tri w .45 | star r .14 .5 .08
)flags";

// Case matters: 'g' is the mid green and 'G' the dark one. A letter outside the list gives mid
// grey, so a mistyped colour shows up as a grey stripe or mark and parsing carries on.
Rgba Letter(char c) {
    switch (c) {
        case 'k':
            return ColourFromHex("#111111");
        case 'w':
            return ColourFromHex("#FFFFFF");
        case 'r':
            return ColourFromHex("#D21034");
        case 'g':
            return ColourFromHex("#009A49");
        case 'G':
            return ColourFromHex("#01411C");
        case 'y':
            return ColourFromHex("#FCD116");
        case 'o':
            return ColourFromHex("#F7A600");
        case 'b':
            return ColourFromHex("#0039A6");
        case 'n':
            return ColourFromHex("#012169");
        case 'l':
            return ColourFromHex("#74ACDF");
        case 's':
            return ColourFromHex("#3FA9F5");
        case 'm':
            return ColourFromHex("#8D1B3D");
        case 'p':
            return ColourFromHex("#FF9933");
        default:
            return ColourFromHex("#888888");
    }
}

// One painted layer of a flag, still in fractions. PaintCountryFlag turns it into pixels, so the
// same mark works at any size.
struct Mark {
    // Matched by exact spelling when painting; a kind that no branch knows parses without
    // complaint and paints nothing.
    std::string kind;
    // Left at its default for "uj" and "ujf", which carry no letter because UnionFlag picks its
    // own colours.
    Rgba colour;
    // The numbers in table order, with a meaning that depends on the kind: a box reads two
    // corners, a disc a centre and a radius, a cross just a half-width. Read them through Arg,
    // since the count is not checked.
    std::vector<float> n;
};

// A parsed table line. The order of both lists matters: stripes run from the top or the left, and
// later marks cover earlier ones.
struct Flag {
    bool vertical = false;
    // Equal shares of the field, so a wider band is written by repeating its letter: "r y y r"
    // gives a red quarter, a yellow half and a red quarter.
    std::vector<Rgba> stripes;
    std::vector<Mark> marks;
};

// Builds the table on the first call and hands out the same one afterwards. The static is
// initialised once even when threads race to it, and it is never changed later, so references into
// it stay good. The transparent comparator std::less<> lets find take a string_view without
// building a string.
const std::map<std::string, Flag, std::less<>>& Flags() {
    static const std::map<std::string, Flag, std::less<>> table = [] {
        std::map<std::string, Flag, std::less<>> t;
        std::istringstream lines(kFlags);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream parts(line);
            std::string code, field;
            // The raw string opens with a newline, so the first line read is empty; this skips it
            // along with any line lacking a code and a field.
            if (!(parts >> code >> field)) continue;
            Flag flag;
            // Only "v" means vertical; any other word is taken as horizontal.
            flag.vertical = field == "v";
            std::string word;
            // Stops at the first "|" or at the end of the line. In the second case the failed read
            // leaves the stream false, so a plain flag such as "AM h r b o" never enters the mark
            // loop below.
            while (parts >> word && word != "|")
                flag.stripes.push_back(Letter(word[0]));
            // Each pass takes one mark and swallows the "|" after it. Reading the last word of a
            // line sets only the end flag, not failure, so the stream still tests true until a
            // further read finds nothing.
            while (parts) {
                Mark mark;
                if (!(parts >> mark.kind)) break;
                // These two go straight from the kind to the separator. Reading a colour here
                // would swallow the "|" and run the next mark into this one.
                if (mark.kind != "uj" && mark.kind != "ujf") {
                    std::string c;
                    parts >> c;
                    mark.colour = Letter(c.empty() ? '?' : c[0]);
                }
                // Everything up to the next "|" must be a number: std::stof throws on a word that
                // does not start with one, and the exception would leave through the first call of
                // Flags.
                while (parts >> word && word != "|")
                    mark.n.push_back(std::stof(word));
                flag.marks.push_back(std::move(mark));
            }
            // Should a code appear twice, the later line replaces the earlier one.
            t[code] = std::move(flag);
        }
        return t;
    }();
    return table;
}

// Gives 0 for a number the table line left out, so short marks can be read without a length check.
// PaintCountryFlag relies on this, as it reads three numbers for every mark, even a "tri" that has
// one.
float Arg(const Mark& m, std::size_t i) {
    return i < m.n.size() ? m.n[i] : 0.0f;
}

// The Union Flag in the box (x0, y0)-(x1, y1).
void UnionFlag(Pixmap& out, Bounds b) {
    // Stroke widths below are fractions of this box's height, not the pixmap's, so the canton
    // version is the whole flag at half scale.
    const float w = b.x1 - b.x0, h = b.y1 - b.y0;
    const Point tl{b.x0, b.y0}, br{b.x1, b.y1}, tr{b.x1, b.y0}, bl{b.x0, b.y1};
    const Point c{b.x0 + w / 2, b.y0 + h / 2};
    // Cuts a shape to the box. The saltire strokes end at the corners and the cross bars have no
    // ends at all, so without this they would spill into the rest of the flag.
    auto in_box = [=](float d, Point p) {
        return std::max(d, shape::RoundBox(p, c, {w / 2, h / 2}, 0));
    };
    // The five layers must stay in this order: navy ground, white saltire, red saltire, white
    // cross, red cross. Each red is narrower than the white beneath it and leaves a white border,
    // and the cross covers the middle of the saltire.
    Fill(
        out,
        [=](Point p) {
            return shape::RoundBox(p, c, {w / 2, h / 2}, 0);
        },
        paint::Solid(Letter('n')), 1.0f, b);
    // Both diagonals joined; hw is half the stroke's thickness.
    auto saltire = [=](Point p, float hw) {
        return std::min(shape::Segment(p, tl, br, hw), shape::Segment(p, tr, bl, hw));
    };
    Fill(
        out, [=](Point p) { return in_box(saltire(p, 0.1f * h), p); }, paint::Solid(Letter('w')),
        1.0f, b);
    Fill(
        out, [=](Point p) { return in_box(saltire(p, 0.04f * h), p); }, paint::Solid(Letter('r')),
        1.0f, b);
    // Two endless bars through the centre of the box. With a box 40 high the white half-width is
    // 6.8 and the red 4, leaving 2.8 of white along each side of the red.
    auto cross = [=](Point p, float hw) {
        return std::min(std::abs(p.x - c.x) - hw, std::abs(p.y - c.y) - hw);
    };
    Fill(
        out, [=](Point p) { return in_box(cross(p, 0.17f * h), p); }, paint::Solid(Letter('w')),
        1.0f, b);
    Fill(
        out, [=](Point p) { return in_box(cross(p, 0.1f * h), p); }, paint::Solid(Letter('r')),
        1.0f, b);
}

}  // namespace

// Codes come out in the map's sorted order, not the table's: AD comes before AF although its line
// is further down. The list is built once and the reference stays valid for the rest of the
// program.
const std::vector<std::string>& FlagCountryCodes() {
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> out;
        for (const auto& [code, flag] : Flags())
            out.push_back(code);
        return out;
    }();
    return codes;
}

// Returns false and leaves the pixmap untouched when the code has no entry or the pixmap is empty.
// The match is exact, so codes must be in upper case as in the table.
bool PaintCountryFlag(std::string_view code, Pixmap& out) {
    const auto it = Flags().find(code);
    if (it == Flags().end() || out.Empty()) return false;
    const Flag& flag = it->second;
    const float w = static_cast<float>(out.Width());
    const float h = static_cast<float>(out.Height());
    const Point c{w / 2, h / 2};
    // Rounding grows with the flag up to a height of 50, then stays at 4: a flag 24 high gets a
    // radius of 1.92.
    const float corner = std::min(0.08f * h, 4.0f);
    // The flag's outline, set half a pixel in from each side of the pixmap. Stripes, clipped
    // marks, edge and shading are all measured from this one shape, so they share the same
    // corners.
    auto field = [=](Point p) {
        return shape::RoundBox(p, c, {w / 2 - 0.5f, h / 2 - 0.5f}, corner);
    };
    // Every mark stays inside the flag's rounded outline.
    auto clip = [=](Sdf sdf) { return [=](Point p) { return std::max(sdf(p), field(p)); }; };

    // At least 1, so that count - 1 below cannot wrap round when a flag has no stripes; such a
    // field is painted grey.
    const std::size_t count = std::max<std::size_t>(flag.stripes.size(), 1);
    const std::vector<Rgba> stripes = flag.stripes;
    const bool vertical = flag.vertical;
    Fill(out, field, [=](Point p) {
        // How far across the stripes the point lies, from 0 to 1. With three horizontal stripes on
        // a height of 30, y = 9.5 gives 0.95 and picks stripe 0, while y = 10.5 gives 1.05 and
        // picks stripe 1.
        const float t = vertical ? p.x / w : p.y / h;
        // Both clamps matter: a negative float has no defined conversion to an unsigned index, and
        // t = 1 would give an index one past the last stripe.
        const auto i = std::min(count - 1, static_cast<std::size_t>(std::max(0.0f, t) * count));
        return stripes.empty() ? Grey(0.6f) : stripes[i];
    });
    for (const Mark& m : flag.marks) {
        const Paint ink = paint::Solid(m.colour);
        // Worked out for every kind, but meaningful only for marks that start with a centre; the
        // others ignore them and read their own numbers. x scales with the width and y with the
        // height.
        const Point at{Arg(m, 0) * w, Arg(m, 1) * h};
        // Radii use the height alone, which keeps discs and stars in proportion on a wide flag.
        const float r = Arg(m, 2) * h;
        if (m.kind == "box") {
            // Opposite corners, turned below into a centre and half-sizes. On a height of 50, "0
            // .36 1 .64" runs from y = 18 to 32, so the centre is 25 and the half-height 7.
            const Point a{Arg(m, 0) * w, Arg(m, 1) * h}, z{Arg(m, 2) * w, Arg(m, 3) * h};
            Fill(out, clip([=](Point p) {
                     return shape::RoundBox(p, {(a.x + z.x) / 2, (a.y + z.y) / 2},
                                            {(z.x - a.x) / 2, (z.y - a.y) / 2}, 0);
                 }),
                 ink);
        } else if (m.kind == "tri") {
            // The base is the whole left side and the tip lies at mid-height. Depth is a fraction
            // of the width, so 1 reaches the far edge.
            const std::vector<Point> pts{{0, 0}, {Arg(m, 0) * w, h / 2}, {0, h}};
            Fill(out, clip([pts](Point p) { return shape::Polygon(p, pts); }), ink);
        } else if (m.kind == "disc") {
            Fill(out, clip([=](Point p) { return shape::Circle(p, at, r); }), ink);
        } else if (m.kind == "half") {
            // at.y - p.y is negative below the centre, because y grows downwards, so the
            // intersection keeps the lower half. Painted over a disc of the same centre and
            // radius, it makes a two-coloured disc.
            Fill(out, clip([=](Point p) { return std::max(shape::Circle(p, at, r), at.y - p.y); }),
                 ink);
        } else if (m.kind == "ring") {
            // The full thickness, spread evenly about the radius: on a height of 100, radius .14
            // and thickness .03 cover 12.5 to 15.5 from the centre.
            const float t = Arg(m, 3) * h;
            Fill(out, clip([=](Point p) { return std::abs(shape::Circle(p, at, r)) - t / 2; }),
                 ink);
        } else if (m.kind == "star") {
            // Five points with an inner radius of 0.42 of the outer, a little fuller than a
            // regular pentagram's 0.38.
            const auto pts = shape::StarPoints(at, r, 0.42f * r, 5);
            Fill(out, clip([pts](Point p) { return shape::Polygon(p, pts); }), ink);
        } else if (m.kind == "cres") {
            // The crescent is a disc minus a smaller one shifted to the right. With r = 25 the cut
            // is centred 7.5 across with radius 20.5, which leaves 12 at the left and passes 3
            // beyond the right rim, so the horns open to the right.
            const Point cut{at.x + 0.3f * r, at.y};
            Fill(out, clip([=](Point p) {
                     return std::max(shape::Circle(p, at, r), -shape::Circle(p, cut, 0.82f * r));
                 }),
                 ink);
        } else if (m.kind == "cross" || m.kind == "nord") {
            // The two kinds differ only in where the upright stands: the middle, or 0.36 of the
            // width from the left.
            const float x = m.kind == "cross" ? w / 2 : 0.36f * w;
            // Half the bar's thickness, so "nord w .2" is a bar 0.4 of the height. Bordered
            // crosses are two marks, the wider one first.
            const float hw = Arg(m, 0) * h;
            Fill(out, clip([=](Point p) {
                     return std::min(std::abs(p.x - x), std::abs(p.y - h / 2)) - hw;
                 }),
                 ink);
        } else if (m.kind == "cross1") {
            // Unlike "cross", this one has ends: hw is half a bar's thickness and arm half its
            // length. Both scale with the height, so the four arms are equal; .055 and .28 on a
            // height of 100 give bars 11 thick and 56 long.
            const float hw = Arg(m, 2) * h, arm = Arg(m, 3) * h;
            Fill(out, clip([=](Point p) {
                     return std::min(shape::RoundBox(p, at, {hw, arm}, 0),
                                     shape::RoundBox(p, at, {arm, hw}, 0));
                 }),
                 ink);
        } else if (m.kind == "salt") {
            // Half-width of two strokes that run corner to corner, so their angle follows the
            // shape of the pixmap.
            const float hw = Arg(m, 0) * h;
            Fill(out, clip([=](Point p) {
                     return std::min(shape::Segment(p, {0, 0}, {w, h}, hw),
                                     shape::Segment(p, {w, 0}, {0, h}, hw));
                 }),
                 ink);
        } else if (m.kind == "diag") {
            const float hw = Arg(m, 0) * h;
            // A width that is missing or zero paints no stroke at all. The stroke rises from the
            // bottom left to the top right.
            if (hw > 0)
                Fill(out, clip([=](Point p) {
                         return shape::Segment(p, {0, h}, {w, 0}, hw);
                     }),
                     ink);
        } else if (m.kind == "split") {
            // The half below the same diagonal that "diag" follows, so a "diag" after a "split"
            // lies along the seam between the two colours.
            const std::vector<Point> pts{{w, 0}, {w, h}, {0, h}};
            Fill(out, clip([pts](Point p) { return shape::Polygon(p, pts); }), ink);
        } else if (m.kind == "dia") {
            // The tips stop 8% of the width short of the sides and 10% of the height short of the
            // top and bottom, so the field shows all round.
            const std::vector<Point> pts{
                {0.08f * w, h / 2}, {w / 2, 0.1f * h}, {0.92f * w, h / 2}, {w / 2, 0.9f * h}};
            Fill(out, clip([pts](Point p) { return shape::Polygon(p, pts); }), ink);
        } else if (m.kind == "uj") {
            // The top left quarter of the flag. Marks listed after it, such as stars, go on top.
            UnionFlag(out, {0, 0, w / 2, h / 2});
        } else if (m.kind == "ujf") {
            UnionFlag(out, {0, 0, w, h});
        }
    }
    // A thin dark edge and a soft light from above, so white flags show on white panels.
    Fill(
        out, [=](Point p) { return std::abs(field(p) + 0.5f) - 0.5f; },
        paint::Solid(Grey(0, 0.3f)));
    // Comes last so that the light falls across stripes and marks alike.
    Fill(out, field, paint::Vertical(0, Grey(1, 0.18f), h, Grey(0, 0.08f)));
    return true;
}

}  // namespace korvani::engine::sdl
