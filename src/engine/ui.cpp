/*
 * Works out where UI objects lie on the reference canvas and runs the state of toggles, text
 * entries, dropdowns and scrolling lists. Placement is not stored: a query walks up the parents
 * and builds the rect afresh, and the canvas group queries take the same upward path. A click
 * first passes the interactable test, then changes the control. Toggles and their groups point at
 * each other, so both sides unlink when destroyed, while the focused field and the open dropdown
 * are kept in the World. List layout writes local positions, which the placement code then reads.
 */
#include "engine/ui.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

#include "engine/engine.h"
#include "engine/world.h"

namespace korvani::engine {
namespace {

// Placement of a UI object in canvas units: where its pivot is, its accumulated scale, its own
// (unscaled) size and normalised pivot.
struct Frame {
    Vec2 pivot_pos{kCanvasWidth / 2, kCanvasHeight / 2};
    Vec2 scale{1, 1};
    Vec2 size{kCanvasWidth, kCanvasHeight};
    Vec2 pivot{0.5f, 0.5f};
};

// Recurses to the nearest canvas or parentless root, which gets the default full-canvas frame,
// then applies each local offset and scale on the way back down. A null object also yields the
// full canvas.
Frame FrameOf(const GameObject* g) {
    if (!g || !g->Parent() || g->GetComponent<Canvas>()) return Frame{};
    const Frame p = FrameOf(g->Parent());
    const Vec3 lp = g->LocalPosition();
    const Vec3 ls = g->LocalScale();
    Frame f;
    // Only the scale accumulates. The size stays unscaled, because anchors of children are
    // fractions of it and are scaled later as part of their offset.
    f.scale = {p.scale.x * ls.x, p.scale.y * ls.y};
    const auto* rt = g->GetComponent<RectTransform>();
    if (!rt || rt->stretch) {
        // Fills the parent's rect, offset by its local position.
        const Vec2 parent_centre_local{(0.5f - p.pivot.x) * p.size.x,
                                       (0.5f - p.pivot.y) * p.size.y};
        f.size = p.size;
        f.pivot = {0.5f, 0.5f};
        f.pivot_pos = {p.pivot_pos.x + p.scale.x * (parent_centre_local.x + lp.x),
                       p.pivot_pos.y + p.scale.y * (parent_centre_local.y + lp.y)};
        return f;
    }
    // Offset from the parent's pivot to the anchor, in the parent's unscaled units. Under the
    // canvas, anchor (0, 1) gives ((0 - 0.5) * 1080, (1 - 0.5) * 1920) = (-540, 960), so with a
    // zero local position the pivot lands on (0, 1920), the top-left corner.
    const Vec2 anchor_local{(rt->anchor.x - p.pivot.x) * p.size.x,
                            (rt->anchor.y - p.pivot.y) * p.size.y};
    f.size = rt->size;
    f.pivot = rt->pivot;
    f.pivot_pos = {p.pivot_pos.x + p.scale.x * (anchor_local.x + lp.x),
                   p.pivot_pos.y + p.scale.y * (anchor_local.y + lp.y)};
    return f;
}

// Steps back from the pivot to the bottom-left corner using the scaled size. Size 200 x 100 at
// scale 0.5 with pivot (0.5, 1) at (540, 960) gives w 100, h 50 and a corner at (490, 910).
Rect RectOf(const Frame& f) {
    const float w = f.size.x * f.scale.x, h = f.size.y * f.scale.y;
    return {f.pivot_pos.x - f.pivot.x * w, f.pivot_pos.y - f.pivot.y * h, w, h};
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the two bytes C3 A9 count
// as one character.
std::size_t Utf8Length(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Drops trailing continuation bytes until a byte that starts a character has gone too, so a
// multi-byte character is removed whole.
void PopUtf8(std::string& s) {
    while (!s.empty()) {
        const unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

}  // namespace

// ---------------------------------------------------------------- layout

Vec2 RectTransform::AnchoredPosition() const {
    const GameObject* g = GetGameObject();
    return g ? Vec2{g->LocalPosition().x, g->LocalPosition().y} : Vec2{};
}

// Keeps z, since only x and y belong to the layout.
void RectTransform::SetAnchoredPosition(Vec2 p) {
    if (GameObject* g = GetGameObject()) {
        Vec3 lp = g->LocalPosition();
        g->SetLocalPosition({p.x, p.y, lp.z});
    }
}

Rect RectTransform::CanvasRect() const {
    return CanvasRectOf(GetGameObject());
}

Rect CanvasRectOf(const GameObject* object) {
    return RectOf(FrameOf(object));
}

// The walk starts at the object itself, so its own group counts. A disabled group is passed over
// entirely, including its ignore_parent_groups. Two enabled groups at 0.5 give 0.25.
float GroupAlpha(const GameObject* object) {
    float a = 1;
    for (const GameObject* g = object; g; g = g->Parent()) {
        if (const auto* cg = g->GetComponent<CanvasGroup>(); cg && cg->Enabled()) {
            a *= cg->alpha;
            if (cg->ignore_parent_groups) break;
        }
    }
    return a;
}

bool GroupsInteractable(const GameObject* object) {
    for (const GameObject* g = object; g; g = g->Parent()) {
        if (const auto* cg = g->GetComponent<CanvasGroup>(); cg && cg->Enabled()) {
            // Tested before ignore_parent_groups: a group that ignores its parents can still block
            // its own subtree.
            if (!cg->interactable) return false;
            if (cg->ignore_parent_groups) break;
        }
    }
    return true;
}

bool GroupsBlockRaycasts(const GameObject* object) {
    for (const GameObject* g = object; g; g = g->Parent()) {
        if (const auto* cg = g->GetComponent<CanvasGroup>(); cg && cg->Enabled()) {
            if (!cg->blocks_raycasts) return false;
            if (cg->ignore_parent_groups) break;
        }
    }
    return true;
}

// ---------------------------------------------------------------- controls

bool Selectable::IsInteractable() const {
    return interactable && IsActiveAndEnabled() && !IsDestroyPending() &&
           GroupsInteractable(GetGameObject());
}

void Button::OnPointerClick() {
    if (!IsInteractable()) return;
    on_click.Invoke();
}

// The copy does not join the original's group here. The pointer waits in copied_group_ until
// RemapReferences can translate it to the group the copy should belong to.
Toggle::Toggle(const Toggle& other)
    : Behaviour(other), is_on_(other.is_on_), copied_group_(other.group_) {}

// Leaves both lists of the group, which hold raw pointers to this toggle.
Toggle::~Toggle() {
    SetGroupInternal(nullptr);
}

void Toggle::RemapReferences(const CloneMap& map) {
    SetGroupInternal(map.Remap(std::exchange(copied_group_, nullptr)));
}

void Toggle::SetGroup(ToggleGroup* group) {
    SetGroupInternal(group);
    // Joining while on makes this toggle the group's choice, so the others are turned off.
    if (group_ && is_on_ && IsActiveAndEnabled()) group_->NotifyToggleOn(this);
}

// Keeps the two lists in step with group_: members_ holds the toggle for as long as it points at
// the group, toggles_ only while it is active and enabled. The old group is left before the new
// one is joined.
void Toggle::SetGroupInternal(ToggleGroup* group) {
    if (group_) {
        group_->UnregisterToggle(this);
        std::erase(group_->members_, this);
    }
    group_ = group;
    if (!group_) return;
    group_->members_.push_back(this);
    if (IsActiveAndEnabled()) group_->RegisterToggle(this);
}

void Toggle::OnEnable() {
    if (group_) {
        group_->RegisterToggle(this);
        // Others go off without callbacks here, unlike in SetGroup.
        if (is_on_ && group_->IsActiveAndEnabled()) group_->NotifyToggleOn(this, false);
    }
}

void Toggle::OnDisable() {
    if (group_) group_->UnregisterToggle(this);
}

void Toggle::SetIsOn(bool on) {
    Set(on, true);
}
void Toggle::SetIsOnWithoutNotify(bool on) {
    Set(on, false);
}

void Toggle::Set(bool on, bool notify) {
    const bool before = is_on_;
    // Stored before the group is consulted. When turning on, the others' Set(false) must already
    // find this toggle on, or they would switch themselves back on. When turning off, AnyTogglesOn
    // then answers for the other toggles.
    is_on_ = on;
    if (group_ && group_->IsActiveAndEnabled() && IsActiveAndEnabled()) {
        // Turning off the last toggle of a group that forbids it puts the value back to true. It
        // then equals before, so no event is raised.
        if (is_on_ || (!group_->AnyTogglesOn() && !group_->allow_switch_off)) {
            is_on_ = true;
            group_->NotifyToggleOn(this, notify);
        }
    }
    if (before != is_on_ && notify) on_value_changed.Invoke(is_on_);
}

void Toggle::OnPointerClick() {
    if (!IsInteractable()) return;
    SetIsOn(!is_on_);
}

// Clears the back pointers of inactive members too, so a toggle that outlives the group does not
// reach into it from its own destructor.
ToggleGroup::~ToggleGroup() {
    for (Toggle* t : members_)
        if (t->group_ == this) t->group_ = nullptr;
}

bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(toggles_.begin(), toggles_.end(), [](Toggle* t) { return t->is_on_; });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (Toggle* t : toggles_)
        if (t->is_on_) out.push_back(t);
    return out;
}

void ToggleGroup::SetAllTogglesOff(bool send_callback) {
    const bool saved = allow_switch_off;
    // Lifted for the loop, since Set would otherwise turn the last toggle straight back on.
    allow_switch_off = true;
    for (Toggle* t : std::vector<Toggle*>(toggles_))
        t->Set(false, send_callback);
    allow_switch_off = saved;
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool send_callback) {
    // Iterates over a copy because listeners run inside Set and may change toggles_. The search
    // below skips toggles that have left the live list meanwhile, without dereferencing them.
    for (Toggle* t : std::vector<Toggle*>(toggles_)) {
        if (t == toggle) continue;
        if (std::find(toggles_.begin(), toggles_.end(), t) == toggles_.end()) continue;
        t->Set(false, send_callback);
    }
}

void ToggleGroup::RegisterToggle(Toggle* toggle) {
    if (std::find(toggles_.begin(), toggles_.end(), toggle) == toggles_.end())
        toggles_.push_back(toggle);
}

void ToggleGroup::UnregisterToggle(Toggle* toggle) {
    std::erase(toggles_, toggle);
}

void ToggleGroup::EnsureValidState() {
    if (!allow_switch_off && !AnyTogglesOn() && !toggles_.empty()) {
        // Written directly instead of through Set, and the event is raised only once the others
        // have been told.
        toggles_.front()->is_on_ = true;
        NotifyToggleOn(toggles_.front());
        toggles_.front()->on_value_changed.Invoke(true);
    }
    auto on = ActiveToggles();
    if (on.size() > 1) {
        // The first toggle stays on, so Set accepts false for the rest, and each of them raises
        // its event.
        for (std::size_t i = 1; i < on.size(); ++i)
            on[i]->Set(false, true);
    }
}

// ---------------------------------------------------------------- input field

InputField::InputField(const InputField& other)
    : Behaviour(other),
      content_type(other.content_type),
      character_limit(other.character_limit),
      placeholder(other.placeholder),
      font_size(other.font_size),
      text_color(other.text_color),
      placeholder_color(other.placeholder_color),
      alignment(other.alignment),
      replace_prefilled(other.replace_prefilled),
      text_(other.text_),
      prefilled_(other.prefilled_) {}

// Filters input for appending to text_, without changing it. Rejected characters are skipped and
// do not use up the limit. A pin field with limit 4 holding "12" and given "3a45" returns "34":
// the letter is dropped, and the 5 arrives when have is already 4.
std::string InputField::Accept(const std::string& utf8) const {
    std::string out;
    std::size_t have = Utf8Length(text_);
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length: 0xE2 >> 4 is 0xE, so three bytes. A byte that fits no
        // pattern is taken alone.
        std::size_t len = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 1;
        // A character cut off at the end of the input is dropped together with the rest.
        if (i + len > utf8.size()) break;
        std::string ch = utf8.substr(i, len);
        i += len;
        if (len == 1 && (c < 0x20 || c == 0x7F)) continue;  // control characters never enter
        bool ok = true;
        switch (content_type) {
            case InputContentType::kPin:
            case InputContentType::kIntegerNumber:
                // A minus passes only as the very first character, counting the text already held.
                ok = len == 1 && ((c >= '0' && c <= '9') ||
                                  (c == '-' && content_type == InputContentType::kIntegerNumber &&
                                   have == 0 && out.empty()));
                break;
            case InputContentType::kDecimalNumber:
                ok = len == 1 &&
                     ((c >= '0' && c <= '9') || c == '.' || (c == '-' && have == 0 && out.empty()));
                break;
            case InputContentType::kAlphanumeric:
                ok = len == 1 && std::isalnum(c);
                break;
            default:
                break;
        }
        if (!ok) continue;
        if (character_limit > 0 && have >= static_cast<std::size_t>(character_limit)) break;
        out += ch;
        ++have;
    }
    return out;
}

void InputField::SetText(const std::string& text) {
    std::string before = text_;
    SetTextWithoutNotify(text);
    // Compared after filtering, so input that filters down to the current text raises nothing.
    if (text_ != before) on_value_changed.Invoke(text_);
}

void InputField::SetTextWithoutNotify(const std::string& text) {
    // Emptied first because Accept measures the limit and the place of a minus from text_.
    text_.clear();
    text_ = Accept(text);
    prefilled_ = !text_.empty();
}

std::string InputField::DisplayText() const {
    if (text_.empty()) return placeholder;
    if (content_type == InputContentType::kPassword || content_type == InputContentType::kPin)
        return std::string(Utf8Length(text_), '*');
    return text_;
}

bool InputField::IsFocused() const {
    Engine* e = Engine::Current();
    return e && e->GetWorld().focused.Get() == this;
}

void InputField::Focus() {
    if (!IsInteractable()) return;
    World& w = Engine::Get().GetWorld();
    // The other field's on_end_edit runs before this field takes the focus.
    if (InputField* other = w.focused.Get(); other && other != this) other->EndEdit();
    w.focused = this;
}

void InputField::EndEdit() {
    if (!IsFocused()) return;
    // Released before the event, so listeners already see the field unfocused and a nested EndEdit
    // returns at once.
    Engine::Get().GetWorld().focused.Reset();
    on_end_edit.Invoke(text_);
}

void InputField::TypeText(const std::string& utf8) {
    // With limit 8 and "Player 1" prefilled, typing "R" gives "R"; measured against the old text
    // it would be refused as a ninth character. If nothing is accepted, the old text returns and
    // still counts as prefilled.
    if (replace_prefilled && prefilled_) {
        // Accept() counts the text already there against the limit: measure from empty.
        const std::string kept = std::exchange(text_, std::string());
        const std::string accepted = Accept(utf8);
        if (accepted.empty()) {
            text_ = kept;
            return;
        }
        prefilled_ = false;
        text_ = accepted;
        on_value_changed.Invoke(text_);
        return;
    }
    const std::string accepted = Accept(utf8);
    if (accepted.empty()) return;
    prefilled_ = false;
    text_ += accepted;
    on_value_changed.Invoke(text_);
}

void InputField::Backspace() {
    if (text_.empty()) return;
    if (replace_prefilled && prefilled_)
        text_.clear();
    else
        PopUtf8(text_);
    prefilled_ = false;
    on_value_changed.Invoke(text_);
}

// Ends the edit as well, so a disabled field does not keep the focus and on_end_edit is still
// raised.
void InputField::OnDisable() {
    if (IsFocused()) EndEdit();
}

// ---------------------------------------------------------------- dropdown

Dropdown::Dropdown(const Dropdown& other)
    : Behaviour(other),
      options(other.options),
      font_size(other.font_size),
      text_color(other.text_color),
      option_height(other.option_height),
      value_(other.value_) {}

void Dropdown::SetValue(int value) {
    const int before = value_;
    SetValueWithoutNotify(value);
    if (value_ != before) on_value_changed.Invoke(value_);
}

void Dropdown::SetValueWithoutNotify(int value) {
    // Handled apart because std::clamp needs its upper bound not below its lower one, and here it
    // would be -1.
    if (options.empty()) {
        value_ = 0;
        return;
    }
    value_ = std::clamp(value, 0, static_cast<int>(options.size()) - 1);
}

void Dropdown::AddOptions(const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
}

// Resets the value without raising on_value_changed.
void Dropdown::ClearOptions() {
    options.clear();
    value_ = 0;
}

std::string Dropdown::CaptionText() const {
    // The options are public and can shrink without value_ being adjusted, so the index is checked
    // here.
    if (value_ < 0 || value_ >= static_cast<int>(options.size())) return "";
    return options[static_cast<std::size_t>(value_)];
}

Rect Dropdown::OptionRect(int index) const {
    const Rect r = CanvasRectOf(GetGameObject());
    // With y up, rows stack downwards from the control's bottom edge. At r.y 900 and option_height
    // 90, row 0 starts at 810 and row 1 at 720.
    return {r.x, r.y - option_height * static_cast<float>(index + 1), r.w, option_height};
}

void Dropdown::OnPointerClick() {
    if (!IsInteractable()) return;
    World& w = Engine::Get().GetWorld();
    if (expanded_) {
        expanded_ = false;
        w.open_dropdown.Reset();
        return;
    }
    expanded_ = true;
    // The World's reference is set and cleared together with expanded_.
    w.open_dropdown = this;
}

// ---------------------------------------------------------------- scroll list

float ScrollList::ContentHeight() const {
    if (!content) return 0;
    float h = 0;
    int n = 0;
    for (int i = 0; i < content->ChildCount(); ++i) {
        GameObject* ch = content->GetChild(i);
        if (!ch->ActiveSelf()) continue;
        float ih = item_height;
        if (ih <= 0) {
            const auto* rt = ch->GetComponent<RectTransform>();
            ih = rt ? rt->size.y * ch->LocalScale().y : 100;
        }
        h += ih;
        ++n;
    }
    if (n > 1) h += spacing * static_cast<float>(n - 1);
    return h;
}

float ScrollList::MaxScroll() const {
    const auto* rt = GetComponent<RectTransform>();
    const float view = rt ? rt->size.y : 0;
    // A content height of 320 in a view of 250 scrolls up to 70; content that fits gives 0.
    return std::max(0.0f, ContentHeight() - view);
}

void ScrollList::SetScrollOffset(float offset) {
    scroll_offset_ = std::clamp(offset, 0.0f, MaxScroll());
    Layout();
}

void ScrollList::Layout() {
    if (!content) return;
    const auto* rt = GetComponent<RectTransform>();
    const float view_h = rt ? rt->size.y : 0;
    // Clamped again on each layout, because rows may have been removed or hidden since the offset
    // was set. This happens even when auto_layout is off.
    scroll_offset_ = std::clamp(scroll_offset_, 0.0f, MaxScroll());
    if (!auto_layout) return;
    // Children are placed with their top edge going down from the list's top edge.
    float y = view_h / 2 + scroll_offset_;
    for (int i = 0; i < content->ChildCount(); ++i) {
        GameObject* ch = content->GetChild(i);
        if (!ch->ActiveSelf()) continue;
        float ih = item_height;
        auto* crt = ch->GetComponent<RectTransform>();
        // Must follow the same height rule as ContentHeight, or the scroll range would not match
        // the rows.
        if (ih <= 0) ih = crt ? crt->size.y * ch->LocalScale().y : 100;
        const Vec3 lp = ch->LocalPosition();
        const float pivot_y = crt ? crt->pivot.y : 0.5f;
        const float anchor_y = crt ? crt->anchor.y : 0.5f;
        // Position relative to the anchor point in the content (content fills the list).
        const float top = y;
        // Goes from the row's top edge down to its pivot, then makes that relative to the anchor.
        // With view_h 400, no scroll and a row of 100 with pivot 0.5, the top is 200 and the pivot
        // 150. A centre anchor stores 150, a top anchor (200) stores -50.
        const float pivot_pos = top - (1 - pivot_y) * ih;
        const float anchor_pos = (anchor_y - 0.5f) * view_h;
        ch->SetLocalPosition({lp.x, pivot_pos - anchor_pos, lp.z});
        y -= ih + spacing;
    }
}

}  // namespace korvani::engine
