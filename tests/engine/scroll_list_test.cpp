// The scroll list as a finger and a mouse use it: drags and the wheel move it and stop at both
// ends, a tap that did not drag still taps the row under it, and what is scrolled out of the
// list's box is neither drawn outside it nor hit. Headless, on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/coords.h"
#include "engine/draw_list.h"
#include "engine/engine.h"
#include "engine/ui.h"
#include "engine/ui_input.h"
#include "test_support.h"

namespace korvani::engine {
namespace {

using testing::EngineTest;

// A 600 x 500 list in the canvas's middle (x 240..840, y 710..1210) of twelve 100-unit rows 10
// apart (content 1310 tall, so it scrolls 810), each row a button logging its taps. The list
// object draws nothing itself: its empty space must take drags all the same.
class ScrollListTest : public EngineTest {
  protected:
    static constexpr int kRows = 12;
    static constexpr float kListTop = 1210, kListBottom = 710;
    void SetUp() override {
        EngineTest::SetUp();
        GameObject* canvas = GameObject::Create("Canvas");
        canvas->AddComponent<Canvas>();
        GameObject* holder = GameObject::Create("List", canvas);
        holder->AddComponent<RectTransform>()->size = {600, 500};
        list_ = holder->AddComponent<ScrollList>();
        list_->content = GameObject::Create("Content", holder);
        list_->content->AddComponent<RectTransform>()->stretch = true;
        list_->item_height = 100;
        list_->spacing = 10;
        for (int i = 0; i < kRows; ++i) {
            GameObject* row = GameObject::Create("Row" + std::to_string(i), list_->content);
            // Narrower than the list: its right part is the list's empty space.
            auto* rt = row->AddComponent<RectTransform>();
            rt->size = {400, 100};
            row->SetLocalPosition({-100, 0, 0});
            row->AddComponent<Image>();
            row->AddComponent<Button>()->on_click.Add([this, i] { taps_.push_back(i); });
        }
        list_->Layout();
    }
    // A drag as the window system may deliver it: press, moves and release in one go.
    void Drag(Vec2 from, Vec2 to) {
        InputQueue& q = E().GetInputQueue();
        q.PressPointerCanvas(from);
        for (int step = 1; step <= 4; ++step) {
            const float t = static_cast<float>(step) / 4;
            q.MovePointer(
                CanvasToScreen(Vec2{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}));
        }
        q.ReleasePointerCanvas(to);
        E().RunFrames(8);
    }
    void Wheel(Vec2 at, float notches) {
        E().GetInputQueue().MovePointer(CanvasToScreen(Vec2(at)));
        E().GetInputQueue().Wheel(notches);
        E().RunFrames(2);
    }
    // The row whose box holds canvas height y at the list's present offset.
    int RowAt(float y) const {
        const float below_top = kListTop + list_->ScrollOffset() - y;
        return static_cast<int>(below_top / 110);
    }
    ScrollList* list_ = nullptr;
    std::vector<int> taps_;
};

TEST_F(ScrollListTest, DragsScrollStopAtBothEndsAndTapNothing) {
    ASSERT_FLOAT_EQ(list_->MaxScroll(), 12 * 100 + 11 * 10 - 500);
    struct Case {
        const char* what;
        Vec2 from, to;
        float offset_after;
    };
    const Case cases[] = {
        {"up by 300 from a row", {400, 740}, {400, 1040}, 300},
        {"up by 300 more from the empty space", {800, 760}, {800, 1060}, 600},
        {"past the end stops at the end", {400, 720}, {400, 1200}, 810},
        {"down by 200", {400, 1000}, {400, 800}, 610},
        {"past the top stops at the top", {400, 1200}, {400, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drag(c.from, c.to);
        EXPECT_FLOAT_EQ(list_->ScrollOffset(), c.offset_after);
    }
    EXPECT_TRUE(taps_.empty()) << "a drag tapped row " << taps_.front();
}

TEST_F(ScrollListTest, ATapAfterAScrollHitsTheRowUnderTheFinger) {
    Drag({400, 740}, {400, 1040});
    ASSERT_FLOAT_EQ(list_->ScrollOffset(), 300);
    for (float y : {1160.0f, 1000.0f, 730.0f}) {
        SCOPED_TRACE(y);
        taps_.clear();
        E().GetInputQueue().TapCanvas({400, y});
        E().RunFrames(2);
        ASSERT_EQ(taps_.size(), 1u);
        EXPECT_EQ(taps_[0], RowAt(y));
    }
    // A press that moves less than a drag is still a tap.
    taps_.clear();
    Drag({400, 1000}, {404, 1006});
    EXPECT_FLOAT_EQ(list_->ScrollOffset(), 300);
    EXPECT_EQ(taps_, std::vector<int>{RowAt(1000)});
    // Rows scrolled out above the box are neither hit nor tapped through it.
    taps_.clear();
    E().GetInputQueue().TapCanvas({400, kListTop + 50});
    E().RunFrames(2);
    EXPECT_TRUE(taps_.empty());
}

TEST_F(ScrollListTest, TheWheelScrollsTheListUnderThePointerAndStopsAtBothEnds) {
    Wheel({540, 960}, -2);  // towards the user: further down the list
    EXPECT_FLOAT_EQ(list_->ScrollOffset(), 240);
    Wheel({800, 900}, -20);
    EXPECT_FLOAT_EQ(list_->ScrollOffset(), 810);
    Wheel({540, 960}, 1);
    EXPECT_FLOAT_EQ(list_->ScrollOffset(), 690);
    Wheel({540, 1500}, 3);  // not over the list
    EXPECT_FLOAT_EQ(list_->ScrollOffset(), 690);
    Wheel({540, 960}, 50);
    EXPECT_FLOAT_EQ(list_->ScrollOffset(), 0);
    EXPECT_TRUE(taps_.empty());
}

TEST_F(ScrollListTest, RowsAreClippedToTheListsBoxInTheDrawList) {
    list_->SetScrollOffset(255);
    E().RunFrames(1);
    const Rect box = CanvasToScreen(Rect{240, kListBottom, 600, 500});
    int rows_drawn = 0;
    for (const DrawItem& item : BuildDrawList()) {
        if (item.object->Parent() != list_->content) continue;
        ++rows_drawn;
        ASSERT_TRUE(item.clip.has_value()) << item.object->Name();
        EXPECT_EQ(*item.clip, box) << item.object->Name();
    }
    EXPECT_EQ(rows_drawn, kRows);
    // Row 2 lies partly above the box: its part inside is hit, its part outside is not.
    const Rect row2 = CanvasRectOf(list_->content->GetChild(2));
    ASSERT_LT(row2.y, kListTop);
    ASSERT_GT(row2.y + row2.h, kListTop);
    EXPECT_EQ(UiInput::HitTest({300, kListTop - 5}), list_->content->GetChild(2));
    EXPECT_EQ(UiInput::HitTest({300, kListTop + 5}), nullptr);
}

}  // namespace
}  // namespace korvani::engine
