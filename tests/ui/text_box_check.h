#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/coords.h"
#include "engine/draw_list.h"
#include "engine/object.h"
#include "engine/ui.h"

namespace korvani::testing {

inline std::string PathOf(const engine::GameObject* g) {
    std::string out = g->Name();
    for (const engine::GameObject* p = g->Parent(); p; p = p->Parent())
        out = p->Name() + "/" + out;
    return out;
}

inline engine::GameObject* FindAnywhere(const std::string& name) {
    std::function<engine::GameObject*(engine::GameObject*)> walk =
        [&](engine::GameObject* g) -> engine::GameObject* {
        if (g->Name() == name) return g;
        for (int i = 0; i < g->ChildCount(); ++i)
            if (engine::GameObject* found = walk(g->GetChild(i))) return found;
        return nullptr;
    };
    for (engine::GameObject* root : engine::AllRoots())
        if (engine::GameObject* found = walk(root)) return found;
    return nullptr;
}

// Checks every text of the current frame, as the renderer lays it out (its measured size placed
// in its rect by its alignment), against the widget it belongs to (the text object's parent):
// the drawn box stays inside the parent's rect, and no button beside it in that parent covers it
// (a pixel and a half of slack for rounding). Texts clipped away entirely (a scrolled-out list
// row) and invisible ones are not drawn, so not checked.
inline void ExpectTextsInsideTheirBoxes(const std::string& screen) {
    constexpr float kSlack = 1.5f;
    int checked = 0;
    for (const auto& item : engine::BuildDrawList()) {
        if (item.kind != engine::DrawItem::Kind::kText || item.text.empty()) continue;
        if (item.color.a <= 0.01f || !item.object) continue;
        const engine::Rect drawn = engine::DrawnTextRect(item);
        if (item.clip &&
            (drawn.y >= item.clip->y + item.clip->h || drawn.y + drawn.h <= item.clip->y))
            continue;
        const engine::GameObject* parent = item.object->Parent();
        if (!parent) continue;
        const engine::Rect box = engine::CanvasToScreen(engine::CanvasRectOf(parent));
        EXPECT_TRUE(drawn.x >= box.x - kSlack && drawn.y >= box.y - kSlack &&
                    drawn.x + drawn.w <= box.x + box.w + kSlack &&
                    drawn.y + drawn.h <= box.y + box.h + kSlack)
            << screen << ": \"" << item.text << "\" of " << PathOf(item.object) << " drawn at ("
            << drawn.x << ", " << drawn.y << ", " << drawn.w << " x " << drawn.h
            << ") leaves its parent's box (" << box.x << ", " << box.y << ", " << box.w << " x "
            << box.h << ")";
        for (int i = 0; i < parent->ChildCount(); ++i) {
            const engine::GameObject* sibling = parent->GetChild(i);
            if (sibling == item.object || !sibling->ActiveInHierarchy() ||
                !sibling->GetComponent<engine::Button>())
                continue;
            const engine::Rect b = engine::CanvasToScreen(engine::CanvasRectOf(sibling));
            const bool apart = drawn.x + drawn.w <= b.x + kSlack || b.x + b.w <= drawn.x + kSlack ||
                               drawn.y + drawn.h <= b.y + kSlack || b.y + b.h <= drawn.y + kSlack;
            EXPECT_TRUE(apart) << screen << ": \"" << item.text << "\" of " << PathOf(item.object)
                               << " lies under the button " << PathOf(sibling);
        }
        ++checked;
    }
    EXPECT_GT(checked, 0) << screen;
}

}  // namespace korvani::testing
