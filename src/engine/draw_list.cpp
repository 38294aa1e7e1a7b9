/*
 * Flattens the world's sprites and the canvases' widgets into one list of items in window pixels,
 * in painting order. BuildDrawList walks the object trees for sprites and sorts them, then lets
 * UiInput walk the canvases and appends items component by component, and last adds the rows of an
 * open dropdown. Text passes through Fit, which swaps in the text and font size the back end says
 * will fit and records the measured size that DrawnTextRect needs. The items hold plain pointers
 * to objects they do not own, so the list must not outlive those objects.
 */
#include "engine/draw_list.h"

#include <algorithm>
#include <cmath>

#include "engine/coords.h"
#include "engine/engine.h"
#include "engine/ui_input.h"
#include "engine/world.h"
#include "engine/world_components.h"

namespace korvani::engine {
namespace {

// Walks depth first, parent before children. An inactive object, one waiting for destruction or a
// canvas cuts off its whole subtree, while a disabled renderer drops only itself. The sort key is
// the height plus a thousandth per sorting order: order 5 at height 1.0 gives 1.005 and lands over
// order 0 at 1.004, but under order 0 at 1.006.
void CollectSprites(GameObject* g, std::vector<std::pair<float, const SpriteRenderer*>>& out) {
    if (!g->ActiveSelf() || g->IsDestroyPending()) return;
    if (g->GetComponent<Canvas>()) return;  // UI is drawn by the canvas pass
    for (const SpriteRenderer* s : g->GetComponents<SpriteRenderer>())
        if (s->Enabled())
            out.emplace_back(g->Position().y + 0.001f * static_cast<float>(s->sorting_order), s);
    for (int i = 0; i < g->ChildCount(); ++i)
        CollectSprites(g->GetChild(i), out);
}

std::optional<Rect> ClipToScreen(const std::optional<Rect>& clip) {
    // A missing clip must stay missing: it means unclipped, not an empty rect.
    if (!clip) return std::nullopt;
    return CanvasToScreen(*clip);
}

// Fits a text item into its rect with the back end's font metrics, as it will be drawn (whole
// pixel sizes, lines broken at the rect's whole-pixel width).
void Fit(DrawItem& d, TextFit fit, float min_font_px) {
    // Rounding can reach 0 on a very small canvas scale, hence the floor of 1.
    const int size = std::max(1, static_cast<int>(std::lround(d.font_px)));
    const bool bold = d.font_style == FontStyle::kBold || d.font_style == FontStyle::kBoldAndItalic;
    // The width is cut and the height rounded up: a rect of 100.7 by 20.2 becomes a box of 100 by
    // 21.
    const int box_w = std::max(1, static_cast<int>(d.rect.w));
    const int box_h = static_cast<int>(std::ceil(d.rect.h));
    // Only kShrink may go below the wanted size; for the other modes the lower limit equals it.
    const int smallest =
        fit == TextFit::kShrink ? std::max(1, static_cast<int>(std::lround(min_font_px))) : size;
    const auto& f = Engine::Current()->Render().FitText(d.text, size, bold, d.wrap, box_w, box_h,
                                                        fit == TextFit::kOverflow ? size : smallest,
                                                        fit != TextFit::kOverflow);
    d.font_px = static_cast<float>(f.pixel_size);
    d.text = f.text;
    d.text_width = static_cast<float>(f.width);
    d.text_height = static_cast<float>(f.height);
}

}  // namespace

// Splits the alignment's number into a column (a % 3) and a row (a / 3), so it relies on the order
// of TextAnchor's values. Value 5 gives column 2 and row 1, the right edge at middle height: in a
// rect at x 10 and 100 wide, text 40 wide starts at 70. Text larger than its rect sticks out, on
// both sides when centred.
Rect DrawnTextRect(const DrawItem& item) {
    Rect r{item.rect.x, item.rect.y, item.text_width, item.text_height};
    const int a = static_cast<int>(item.alignment);
    if (a % 3 == 1) r.x = item.rect.x + (item.rect.w - r.w) / 2;
    if (a % 3 == 2) r.x = item.rect.x + item.rect.w - r.w;
    if (a / 3 == 1) r.y = item.rect.y + (item.rect.h - r.h) / 2;
    if (a / 3 == 2) r.y = item.rect.y + item.rect.h - r.h;
    return r;
}

std::vector<DrawItem> BuildDrawList() {
    std::vector<DrawItem> items;
    // Fit uses the current engine without a check, so nothing past this point may run without one.
    if (!Engine::Current()) return items;
    const Camera* camera = Camera::Main();

    // World sprites: by height, then walking order (stable sort).
    std::vector<std::pair<float, const SpriteRenderer*>> sprites;
    for (GameObject* root : AllRoots())
        CollectSprites(root, sprites);
    std::stable_sort(sprites.begin(), sprites.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [y, s] : sprites) {
        const GameObject* g = s->GetGameObject();
        const Vec3 p = g->Position();
        const Vec3 sc = g->LossyScale();
        const Vec2 centre = WorldToScreen(p, camera);
        // The pixel size comes from projecting the centre and one corner of the unturned sprite,
        // which lies in the x-z plane. A size.x of 2 at scale 3 puts the corner 3 units from the
        // centre, and its distance in pixels is half the width. The turn is passed on separately
        // in rotation_deg.
        const Vec2 corner =
            WorldToScreen({p.x + s->size.x * sc.x / 2, p.y, p.z + s->size.y * sc.z / 2}, camera);
        // The absolute values keep the size positive where a world axis runs against its screen
        // axis.
        const float hw = std::abs(corner.x - centre.x), hh = std::abs(corner.y - centre.y);
        DrawItem d;
        d.kind = DrawItem::Kind::kSprite;
        d.object = g;
        d.rect = {centre.x - hw, centre.y - hh, 2 * hw, 2 * hh};
        d.rotation_deg = g->WorldYaw();
        d.color = s->color;
        d.sprite = s->sprite;
        items.push_back(std::move(d));
    }

    // UI.
    const float k = CanvasScale();
    // If several dropdowns are expanded, the last one met in the walk wins. Its rows wait until
    // the walk is over, so that no widget visited later is painted over them.
    const Dropdown* open = nullptr;
    UiInput::WalkCanvases([&](GameObject* g, const std::optional<Rect>& clip) {
        const float alpha = GroupAlpha(g);
        const Rect screen = CanvasToScreen(CanvasRectOf(g));
        // Items follow the component order, so an Image listed before a Text on the same object
        // lies under it.
        for (const auto& c : g->Components()) {
            if (!c->Enabled()) continue;
            if (const auto* img = dynamic_cast<const Image*>(c.get())) {
                DrawItem d;
                d.object = g;
                d.rect = screen;
                d.clip = ClipToScreen(clip);
                d.color = img->color;
                d.color.a *= alpha;
                d.sprite = img->sprite;
                d.image_type = img->type;
                d.fill_method = img->fill_method;
                d.fill_amount = img->fill_amount;
                d.fill_clockwise = img->fill_clockwise;
                d.fill_origin = img->fill_origin;
                d.preserve_aspect = img->preserve_aspect;
                items.push_back(std::move(d));
            } else if (const auto* txt = dynamic_cast<const Text*>(c.get())) {
                DrawItem d;
                d.kind = DrawItem::Kind::kText;
                d.object = g;
                d.rect = screen;
                d.clip = ClipToScreen(clip);
                d.color = txt->color;
                d.color.a *= alpha;
                d.text = txt->text;
                d.font_px = static_cast<float>(txt->font_size) * k;
                d.font_style = txt->font_style;
                d.alignment = txt->alignment;
                d.wrap = txt->wrap;
                // Without a minimum of its own, a text may shrink to half its size by integer
                // division: font_size 15 gives 7, which is then scaled by k like the size itself.
                Fit(d, txt->fit,
                    static_cast<float>(txt->min_font_size > 0 ? txt->min_font_size
                                                              : txt->font_size / 2) *
                        k);
                items.push_back(std::move(d));
            } else if (const auto* in = dynamic_cast<const InputField*>(c.get())) {
                DrawItem d;
                d.kind = DrawItem::Kind::kText;
                d.object = g;
                d.rect = screen;
                d.clip = ClipToScreen(clip);
                d.color = in->ShowingPlaceholder() ? in->placeholder_color : in->text_color;
                d.color.a *= alpha;
                // The cursor bar is added before Fit so that it is measured as part of the text.
                d.text = in->DisplayText() + (in->IsFocused() ? "|" : "");
                d.font_px = static_cast<float>(in->font_size) * k;
                d.alignment = in->alignment;
                d.wrap = false;
                Fit(d, TextFit::kShrink, d.font_px / 2);
                items.push_back(std::move(d));
            } else if (const auto* dd = dynamic_cast<const Dropdown*>(c.get())) {
                DrawItem d;
                d.kind = DrawItem::Kind::kText;
                d.object = g;
                d.rect = screen;
                d.clip = ClipToScreen(clip);
                d.color = dd->text_color;
                d.color.a *= alpha;
                d.text = dd->CaptionText();
                d.font_px = static_cast<float>(dd->font_size) * k;
                d.alignment = TextAnchor::kMiddleLeft;
                d.wrap = false;
                Fit(d, TextFit::kShrink, d.font_px / 2);
                items.push_back(std::move(d));
                if (dd->IsExpanded()) open = dd;
            }
        }
    });
    if (open) {
        for (int i = 0; i < static_cast<int>(open->options.size()); ++i) {
            const Rect row = CanvasToScreen(open->OptionRect(i));
            // Each row is two items, background first so that the text lies over it. Neither has a
            // clip, so rows may reach beyond the area that clips the dropdown itself.
            DrawItem bg;
            bg.object = open->GetGameObject();
            bg.rect = row;
            bg.sprite = "square";
            bg.color = i == open->Value() ? Color{0.85f, 0.9f, 1, 1} : Color::White();
            items.push_back(std::move(bg));
            DrawItem t;
            t.kind = DrawItem::Kind::kText;
            t.object = open->GetGameObject();
            t.rect = row;
            t.color = open->text_color;
            t.text = open->options[static_cast<std::size_t>(i)];
            t.font_px = static_cast<float>(open->font_size) * k;
            t.alignment = TextAnchor::kMiddleLeft;
            t.wrap = false;
            Fit(t, TextFit::kShrink, t.font_px / 2);
            items.push_back(std::move(t));
        }
    }
    return items;
}

}  // namespace korvani::engine
