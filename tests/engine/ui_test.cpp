/*
 * Drives the widgets as a player would: taps, typed text and key presses are queued, take effect
 * when frames run, and the tests then read the widgets' state or what their listeners collected.
 * Calls such as Click, SetIsOn and Layout act at once, without a frame. The canvas centre is (540,
 * 960) and y grows upwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "test_support.h"

namespace korvani::engine {
namespace {

using testing::EngineTest;

class EngineUiTest : public EngineTest {
  protected:
    GameObject* canvas_ = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        canvas_ = GameObject::Create("Canvas");
        canvas_->AddComponent<Canvas>();
    }
    // Builds an image of the given size under parent, or under the canvas when parent is null.
    // With the default anchor, pos counts from the parent's centre: {0, 300} on the canvas lands
    // at (540, 1260).
    GameObject* Widget(const std::string& name, Vec2 pos, Vec2 size, GameObject* parent = nullptr) {
        GameObject* g = GameObject::Create(name, parent ? parent : canvas_);
        g->AddComponent<RectTransform>()->size = size;
        g->SetLocalPosition({pos.x, pos.y, 0});
        g->AddComponent<Image>();
        return g;
    }
};

// The log gets entries such as T1+ and T1- from listeners that hold a reference to this object, so
// it must stay in place while its toggles can still notify.
struct ToggleSet {
    ToggleGroup* group;
    std::vector<Toggle*> toggles;
    std::vector<std::string> log;
};

void MakeToggles(ToggleSet& set, GameObject* parent, bool allow_switch_off) {
    GameObject* holder = GameObject::Create("Group", parent);
    set.group = holder->AddComponent<ToggleGroup>();
    set.group->allow_switch_off = allow_switch_off;
    for (int i = 0; i < 3; ++i) {
        GameObject* g = GameObject::Create("T" + std::to_string(i), holder);
        Toggle* t = g->AddComponent<Toggle>();
        // The state is set before the toggle joins the group and the listener comes last, so
        // building the set leaves the log empty. The listener captures i by value because the loop
        // variable is gone when it runs.
        t->SetIsOnWithoutNotify(i == 0);
        t->SetGroup(set.group);
        t->on_value_changed.Add(
            [&set, i](bool on) { set.log.push_back("T" + std::to_string(i) + (on ? "+" : "-")); });
        set.toggles.push_back(t);
    }
}

TEST_F(EngineUiTest, ToggleGroupWithoutSwitchOff) {
    ToggleSet s;
    MakeToggles(s, canvas_, false);
    // T0 starts on, so turning T1 on forces T0 off, and T0's notice comes first.
    s.toggles[1]->Click();
    EXPECT_FALSE(s.toggles[0]->IsOn());
    EXPECT_TRUE(s.toggles[1]->IsOn());
    EXPECT_EQ(s.log, (std::vector<std::string>{"T0-", "T1+"}));
    s.log.clear();
    s.toggles[1]->Click();  // the only one on cannot be turned off
    EXPECT_TRUE(s.toggles[1]->IsOn());
    s.toggles[1]->SetIsOn(false);
    EXPECT_TRUE(s.toggles[1]->IsOn());
    EXPECT_TRUE(s.log.empty());
    s.toggles[2]->SetIsOn(true);
    EXPECT_EQ(s.group->ActiveToggles(), (std::vector<Toggle*>{s.toggles[2]}));
    // Switching all off at once works even where a single toggle may not be switched off.
    s.group->SetAllTogglesOff();
    EXPECT_FALSE(s.group->AnyTogglesOn());
}

TEST_F(EngineUiTest, ToggleGroupWithSwitchOffAndValidState) {
    ToggleSet s;
    MakeToggles(s, canvas_, true);
    s.toggles[0]->Click();
    EXPECT_FALSE(s.group->AnyTogglesOn());
    EXPECT_EQ(s.log, (std::vector<std::string>{"T0-"}));

    // A group that must keep one on fixes a state with none on when it starts.
    ToggleSet t;
    GameObject* other = GameObject::Create("Other", canvas_);
    // Kept inactive while it is built, the group does not start until SetActive(true) and the next
    // frame, by which time no toggle is on.
    other->SetActive(false);
    MakeToggles(t, other, false);
    t.toggles[0]->SetIsOnWithoutNotify(false);
    other->SetActive(true);
    E().RunFrame();
    EXPECT_TRUE(t.toggles[0]->IsOn());
    EXPECT_EQ(t.group->ActiveToggles().size(), 1u);
}

TEST_F(EngineUiTest, TapsReachButtonsUnlessBlockedOrNotInteractable) {
    GameObject* b = Widget("Button", {0, 0}, {400, 200});
    auto* button = b->AddComponent<Button>();
    int clicks = 0;
    ListenerId id = button->on_click.Add([&] { ++clicks; });
    E().GetInputQueue().TapCanvas({540, 960});
    E().RunFrames(2);
    EXPECT_EQ(clicks, 1);
    // The button covers x 340 to 740 and y 860 to 1060.
    E().GetInputQueue().TapCanvas({100, 100});  // outside
    E().RunFrames(2);
    EXPECT_EQ(clicks, 1);

    // A panel drawn later (on top) catches the tap.
    GameObject* panel = Widget("Panel", {0, 0}, {1080, 1920});
    E().GetInputQueue().TapCanvas({540, 960});
    E().RunFrames(2);
    EXPECT_EQ(clicks, 1);
    panel->AddComponent<CanvasGroup>()->blocks_raycasts = false;
    E().GetInputQueue().TapCanvas({540, 960});
    E().RunFrames(2);
    EXPECT_EQ(clicks, 2);

    auto* group = b->AddComponent<CanvasGroup>();
    group->interactable = false;
    button->Click();
    EXPECT_EQ(clicks, 2);
    // Switched back on first, so that the unchanged count below shows the removed listener and not
    // a refused click.
    group->interactable = true;
    button->on_click.Remove(id);
    button->Click();
    EXPECT_EQ(clicks, 2);
}

TEST_F(EngineUiTest, InputFieldTypingMaskingLimitAndEndEdit) {
    GameObject* g = Widget("Password", {0, 300}, {600, 120});
    auto* field = g->AddComponent<InputField>();
    field->content_type = InputContentType::kPassword;
    field->character_limit = 6;
    std::vector<std::string> changes, ends;
    field->on_value_changed.Add([&](const std::string& s) { changes.push_back(s); });
    field->on_end_edit.Add([&](const std::string& s) { ends.push_back(s); });

    E().GetInputQueue().TapCanvas({540, 1260});
    E().RunFrames(2);
    EXPECT_TRUE(field->IsFocused());
    E().GetInputQueue().TypeText("se\xC3\xA9ret12");  // "seéret12": 8 characters
    E().RunFrame();
    // The limit and the mask count characters, not bytes: the six kept here take seven bytes,
    // because the accented letter is encoded in two.
    EXPECT_EQ(field->GetText(), "se\xC3\xA9ret");
    EXPECT_EQ(field->DisplayText(), "******");
    E().GetInputQueue().PressKey(Key::kBackspace);
    E().RunFrames(2);
    EXPECT_EQ(field->GetText(), "se\xC3\xA9re");
    E().GetInputQueue().PressKey(Key::kEnter);
    E().RunFrames(2);
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ends, (std::vector<std::string>{"se\xC3\xA9re"}));
    // The typed text arrives as one change and the backspace as the second; Enter adds none.
    EXPECT_EQ(changes.size(), 2u);

    // Typing without focus goes nowhere.
    E().GetInputQueue().TypeText("x");
    E().RunFrame();
    EXPECT_EQ(field->GetText(), "se\xC3\xA9re");
}

TEST_F(EngineUiTest, DropdownChoosesARow) {
    GameObject* g = Widget("Mode", {0, 0}, {600, 100});
    auto* dd = g->AddComponent<Dropdown>();
    dd->options = {"Classic", "Master", "Quick"};
    int chosen = -1;
    dd->on_value_changed.Add([&](int v) { chosen = v; });
    E().GetInputQueue().TapCanvas({540, 960});
    E().RunFrames(2);
    ASSERT_TRUE(dd->IsExpanded());
    // Rows count from 0, so 2 is Quick. The rectangle is asked for while the list is open.
    const Rect row = dd->OptionRect(2);
    E().GetInputQueue().TapCanvas(row.Center());
    E().RunFrames(2);
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(dd->CaptionText(), "Quick");
    EXPECT_FALSE(dd->IsExpanded());
}

TEST_F(EngineUiTest, RectLayoutFollowsAnchorsAndScale) {
    GameObject* panel = Widget("Panel", {0, 0}, {800, 400});
    panel->SetLocalScale(0.5f);
    GameObject* corner = Widget("Corner", {0, 0}, {100, 100}, panel);
    auto* rt = corner->GetComponent<RectTransform>();
    // The anchor picks a point on the panel and the pivot a point on the corner itself; at
    // position {0, 0} the two meet. The panel's top right is (740, 1060), and 50 off each way
    // gives (690, 1010).
    rt->anchor = {1, 1};
    rt->pivot = {1, 1};
    const Rect r = rt->CanvasRect();
    // Panel: 400 x 200 centred; the corner sits in its top-right corner at half size.
    EXPECT_FLOAT_EQ(r.x, 540 + 200 - 50);
    EXPECT_FLOAT_EQ(r.y, 960 + 100 - 50);
    EXPECT_FLOAT_EQ(r.w, 50);
}

TEST_F(EngineUiTest, ScrollListLaysOutAndClampsOffset) {
    GameObject* list_obj = Widget("List", {0, 0}, {600, 500});
    auto* list = list_obj->AddComponent<ScrollList>();
    GameObject* content = GameObject::Create("Content", list_obj);
    list->content = content;
    list->item_height = 100;
    list->spacing = 10;
    for (int i = 0; i < 8; ++i)
        Widget("Row" + std::to_string(i), {0, 0}, {600, 100}, content);
    list->Layout();
    EXPECT_FLOAT_EQ(list->ContentHeight(), 8 * 100 + 7 * 10);
    const Rect top = CanvasRectOf(content->GetChild(0));
    EXPECT_FLOAT_EQ(top.y + top.h, 960 + 250);  // first row's top at the list's top edge
    // 870 of content in a view of 500 leaves 370 to scroll, which is where 10000 is cut off.
    list->SetScrollOffset(10000);
    EXPECT_FLOAT_EQ(list->ScrollOffset(), 870 - 500);
    list->SetScrollOffset(-5);
    EXPECT_FLOAT_EQ(list->ScrollOffset(), 0);
}

}  // namespace
}  // namespace korvani::engine

namespace korvani::engine {
namespace {

TEST_F(EngineUiTest, CopiedTogglesJoinTheCopiedGroup) {
    ToggleSet s;
    MakeToggles(s, canvas_, false);
    GameObject* holder = s.group->GetGameObject();
    // The holder is copied with its group and three toggles, and references between them must lead
    // to the copies; otherwise a click on a copy would switch toggles of the original.
    GameObject* copy = GameObject::Instantiate(holder);
    auto* group = copy->GetComponent<ToggleGroup>();
    ASSERT_NE(group, s.group);
    std::vector<Toggle*> copies = copy->GetComponentsInChildren<Toggle>();
    ASSERT_EQ(copies.size(), 3u);
    for (Toggle* t : copies)
        EXPECT_EQ(t->Group(), group);
    EXPECT_EQ(group->Toggles().size(), 3u);
    EXPECT_EQ(s.group->Toggles().size(), 3u);  // the original keeps its own
    copies[2]->Click();
    EXPECT_TRUE(s.toggles[0]->IsOn());  // the original group is untouched
    EXPECT_FALSE(copies[0]->IsOn());
    EXPECT_TRUE(s.log.empty());  // listeners are not copied
}

}  // namespace
}  // namespace korvani::engine

namespace korvani::engine {
namespace {

TEST_F(EngineUiTest, ToggleOutlivingItsGroupForgetsIt) {
    GameObject* gg = GameObject::Create("G", canvas_);
    auto* group = gg->AddComponent<ToggleGroup>();
    GameObject* tg = GameObject::Create("T", canvas_);
    auto* t = tg->AddComponent<Toggle>();
    t->SetGroup(group);
    tg->SetActive(false);  // unregistered, still pointing at the group
    // Destroyed at once, with no frame in between. The group must be forgotten even by a toggle
    // that is not registered with it, or Click below would follow a dangling pointer.
    GameObject::DestroyImmediate(gg);
    EXPECT_EQ(t->Group(), nullptr);
    tg->SetActive(true);
    t->Click();
    EXPECT_TRUE(t->IsOn());
}

}  // namespace
}  // namespace korvani::engine
