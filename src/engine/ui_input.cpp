/*
 * Turns one frame of pointer and keyboard input into presses, clicks, list scrolling and text
 * edits. HandleFrame works in a fixed order: press, drag, wheel, release, then typed text. Hits
 * come from HitTest, which walks the canvases in drawing order and keeps the last match. What a
 * press starts is kept in World, with controls held as weak references, so a later frame can
 * finish it even if the control has gone.
 */
#include "engine/ui_input.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/coords.h"
#include "engine/engine.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace korvani::engine {
namespace {

constexpr float kDragThreshold = 12.0f;    // canvas units before a press becomes a scroll drag
constexpr float kWheelStepUnits = 120.0f;  // canvas units a list moves per wheel notch

// An empty a means no clip yet, so b is the result. Rects that do not overlap give zero size
// instead of a negative one: x spans 0 to 100 and 150 to 200 give x0 = 150, x1 = 100 and width 0.
std::optional<Rect> Intersect(const std::optional<Rect>& a, const Rect& b) {
    if (!a) return b;
    const float x0 = std::max(a->x, b.x), y0 = std::max(a->y, b.y);
    const float x1 = std::min(a->x + a->w, b.x + b.w), y1 = std::min(a->y + a->h, b.y + b.h);
    return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

void WalkNode(GameObject* g, std::optional<Rect> clip,
              const std::function<void(GameObject*, const std::optional<Rect>&)>& fn) {
    if (!g->ActiveSelf() || g->IsDestroyPending()) return;
    fn(g, clip);
    // The list clips its descendants but not itself, because fn has already run for it with the
    // outer clip.
    if (const auto* list = g->GetComponent<ScrollList>(); list && list->Enabled())
        clip = Intersect(clip, CanvasRectOf(g));
    for (int i = 0; i < g->ChildCount(); ++i)
        WalkNode(g->GetChild(i), clip, fn);
}

void FindCanvases(GameObject* g, std::vector<Canvas*>& out) {
    if (!g->ActiveSelf()) return;
    if (auto* c = g->GetComponent<Canvas>(); c && c->Enabled()) {
        out.push_back(c);
        return;  // nested canvases draw as part of this one
    }
    for (int i = 0; i < g->ChildCount(); ++i)
        FindCanvases(g->GetChild(i), out);
}

// Climbs from the hit object to the nearest enabled control, so a press on a label inside a button
// reaches the button. Controls that are not interactable are returned too; HandleFrame checks that
// at the click.
Selectable* SelectableOf(GameObject* g) {
    for (; g; g = g->Parent())
        for (Selectable* s : g->GetComponents<Selectable>())
            if (s->Enabled()) return s;
    return nullptr;
}

ScrollList* ScrollListOf(GameObject* g) {
    for (; g; g = g->Parent())
        if (auto* l = g->GetComponent<ScrollList>(); l && l->Enabled()) return l;
    return nullptr;
}

bool CatchesPointer(GameObject* g) {
    for (Graphic* gr : g->GetComponents<Graphic>())
        if (gr->Enabled() && gr->raycast_target) return true;
    if (auto* s = g->GetComponent<Selectable>(); s && s->Enabled()) return true;
    // A list's empty space (between or below its rows) still takes a drag or the wheel.
    if (auto* l = g->GetComponent<ScrollList>(); l && l->Enabled()) return true;
    return false;
}

}  // namespace

void UiInput::WalkCanvases(const std::function<void(GameObject*, const std::optional<Rect>&)>& fn) {
    std::vector<Canvas*> canvases;
    for (GameObject* root : AllRoots())
        FindCanvases(root, canvases);
    // Stable, so canvases with equal sorting_order keep the order in which the roots were walked.
    std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
        return a->sorting_order < b->sorting_order;
    });
    for (Canvas* c : canvases)
        WalkNode(c->GetGameObject(), std::nullopt, fn);
}

GameObject* UiInput::HitTest(Vec2 canvas) {
    GameObject* hit = nullptr;
    WalkCanvases([&](GameObject* g, const std::optional<Rect>& clip) {
        if (!CatchesPointer(g)) return;
        if (clip && !clip->Contains(canvas)) return;
        if (!CanvasRectOf(g).Contains(canvas)) return;
        if (!GroupsBlockRaycasts(g)) return;
        hit = g;  // later in drawing order is on top
    });
    Engine* e = Engine::Current();
    if (e) {
        // The rows of an open dropdown win over whatever the walk found, so a control under them
        // gets no hit.
        if (Dropdown* d = e->GetWorld().open_dropdown.Get(); d && d->IsExpanded()) {
            for (int i = 0; i < static_cast<int>(d->options.size()); ++i)
                if (d->OptionRect(i).Contains(canvas)) return d->GetGameObject();
        }
    }
    return hit;
}

void UiInput::HandleFrame(Engine& engine) {
    World& w = engine.GetWorld();
    InputState& in = engine.GetInputState();
    const Vec2 pos = ScreenToCanvas(in.pointer);

    if (in.down) {
        w.pressed.Reset();
        w.dragging_list.Reset();
        w.dragged = false;
        w.press_canvas = pos;
        // An open dropdown takes the press: a row chooses, anything else closes it.
        if (Dropdown* d = w.open_dropdown.Get(); d && d->IsExpanded()) {
            int chosen = -1;
            for (int i = 0; i < static_cast<int>(d->options.size()); ++i)
                if (d->OptionRect(i).Contains(pos)) chosen = i;
            d->Hide();
            w.open_dropdown.Reset();
            if (chosen >= 0) d->SetValue(chosen);
            in.down = false;  // consumed by the list
            in.held = true;
        } else {
            GameObject* hit = HitTest(pos);
            Selectable* target = hit ? SelectableOf(hit) : nullptr;
            if (InputField* f = w.focused.Get(); f && static_cast<Selectable*>(f) != target)
                f->EndEdit();
            if (target) w.pressed = target;
            // One press can arm both a click and a drag: a button inside a list sets pressed and
            // dragging_list, and the distance moved later decides between them.
            if (ScrollList* list = hit ? ScrollListOf(hit) : nullptr) {
                w.dragging_list = list;
                w.drag_start_offset = list->ScrollOffset();
            }
        }
    }

    // The release's own position counts too: moves and the release may arrive in one frame.
    if (in.held || in.up) {
        if (ScrollList* list = w.dragging_list.Get()) {
            const float dy = pos.y - w.press_canvas.y;
            // Once set, dragged holds until the release, even if the pointer comes back. The whole
            // distance counts, threshold included: pressed at y 300 with offset 40, a pointer at y
            // 320 gives dy 20, above 12, and asks for offset 60.
            if (std::fabs(dy) > kDragThreshold) w.dragged = true;
            if (w.dragged) list->SetScrollOffset(w.drag_start_offset + dy);
        }
    }

    if (in.wheel != 0 && !w.dragged) {
        GameObject* hit = HitTest(pos);
        if (ScrollList* list = hit ? ScrollListOf(hit) : nullptr)
            list->SetScrollOffset(list->ScrollOffset() - in.wheel * kWheelStepUnits);
    }

    if (in.up) {
        Selectable* pressed = w.pressed.Get();
        GameObject* hit = HitTest(pos);
        Selectable* target = hit ? SelectableOf(hit) : nullptr;
        // Copied first, since the press state is cleared before the click handler runs; the
        // handler then finds no press in progress.
        const bool dragged = w.dragged;
        w.pressed.Reset();
        w.dragging_list.Reset();
        w.dragged = false;
        if (pressed && pressed == target && !dragged && pressed->IsInteractable())
            pressed->OnPointerClick();
    }

    // Typed text goes to the focused field.
    if (InputField* f = w.focused.Get()) {
        if (!f->IsInteractable()) {
            f->EndEdit();
        } else {
            // Backspaces apply before the new text and enter comes last, whatever order the keys
            // had within the frame.
            for (int i = 0; i < in.backspaces; ++i)
                f->Backspace();
            if (!in.text.empty()) f->TypeText(in.text);
            if (in.enter) f->EndEdit();
        }
    }
}

}  // namespace korvani::engine
