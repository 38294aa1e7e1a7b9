#pragma once

#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/math.h"
#include "engine/object.h"

namespace korvani::engine {

// The portrait reference canvas every UI is laid out in (units, y up, origin bottom-left).
inline constexpr float kCanvasWidth = 1080.0f;
inline constexpr float kCanvasHeight = 1920.0f;

// Marks the root of a UI tree. Canvases are drawn (and hit by the pointer) in sorting order,
// higher on top; equal orders in walking order. The canvas itself covers the whole reference
// canvas.
class Canvas : public Behaviour<Canvas> {
  public:
    int sorting_order = 0;
};

// Layout of a UI object inside its parent's rect. The anchor is a point of the parent's rect
// (0..1 each way, default the centre); the object's local position x, y is the offset of its
// pivot from that point ("anchored position"), so tweens of local position move UI too. Size is
// in canvas units before scaling; local scale scales it around the pivot.
class RectTransform : public Behaviour<RectTransform> {
  public:
    Vec2 size{100, 100};
    Vec2 anchor{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    // Fill the parent's rect instead (anchor and size ignored, offsets kept at 0).
    bool stretch = false;

    Vec2 AnchoredPosition() const;
    void SetAnchoredPosition(Vec2 p);
    // The object's rect in canvas units, after every parent's layout and scale. An object
    // without a RectTransform under a canvas takes its parent's rect.
    Rect CanvasRect() const;
};
Rect CanvasRectOf(const GameObject* object);

// Fades and gates a UI subtree: alpha multiplies every graphic below; interactable false makes
// every control below non-interactable; blocks_raycasts false lets the pointer through.
class CanvasGroup : public Behaviour<CanvasGroup> {
  public:
    float alpha = 1;
    bool interactable = true;
    bool blocks_raycasts = true;
    bool ignore_parent_groups = false;
};
// Product of alphas of the groups from the object up to its canvas.
float GroupAlpha(const GameObject* object);
bool GroupsInteractable(const GameObject* object);
bool GroupsBlockRaycasts(const GameObject* object);

// Something drawn in the UI that may catch the pointer.
class Graphic : public Component {
  public:
    Color color = Color::White();
    bool raycast_target = true;

  protected:
    Graphic() = default;
    Graphic(const Graphic&) = default;
};

enum class TextAnchor {
    kUpperLeft,
    kUpperCenter,
    kUpperRight,
    kMiddleLeft,
    kMiddleCenter,
    kMiddleRight,
    kLowerLeft,
    kLowerCenter,
    kLowerRight,
};
enum class FontStyle { kNormal, kBold, kItalic, kBoldAndItalic };

// What a text too large for its rect does, measured with the renderer's own font metrics:
// overflow (drawn as is), shrink (smaller sizes down to min_font_size, then an ellipsis), or an
// ellipsis at the given size. Wrapping texts are broken into lines first.
enum class TextFit { kOverflow, kShrink, kEllipsis };

class Text : public Behaviour<Text, Graphic> {
  public:
    Text() { raycast_target = false; }
    std::string text;
    int font_size = 40;  // canvas units
    FontStyle font_style = FontStyle::kNormal;
    TextAnchor alignment = TextAnchor::kMiddleCenter;
    bool wrap = true;
    TextFit fit = TextFit::kShrink;
    int min_font_size = 0;  // canvas units; 0 means half of font_size
};

enum class ImageType { kSimple, kFilled };
enum class FillMethod { kHorizontal, kVertical, kRadial360 };

// A sprite (name from the drawing contract) tinted by color, optionally drawn partly (fill).
class Image : public Behaviour<Image, Graphic> {
  public:
    std::string sprite = "square";
    ImageType type = ImageType::kSimple;
    FillMethod fill_method = FillMethod::kHorizontal;
    float fill_amount = 1;  // 0..1
    bool fill_clockwise = true;
    int fill_origin = 0;  // horizontal: 0 left, 1 right; vertical: 0 bottom, 1 top; radial: 0
                          // bottom, 1 right, 2 top, 3 left
    bool preserve_aspect = false;
};

// Base of the controls the pointer acts on.
class Selectable : public Component {
  public:
    bool interactable = true;
    // Interactable itself, active and enabled, and every canvas group above allows it.
    bool IsInteractable() const;
    // Called by the UI input when the pointer is pressed and released over it.
    virtual void OnPointerClick() {}

  protected:
    Selectable() = default;
    Selectable(const Selectable& other) : Component(other), interactable(other.interactable) {}
};

// Listeners added at run time are not copied by Instantiate (each copy wires its own).
class Button : public Behaviour<Button, Selectable> {
  public:
    Button() = default;
    Button(const Button& other) : Behaviour(other) {}
    Event<> on_click;
    void OnPointerClick() override;
    // As a user click (tests and scripted taps): does nothing when not interactable.
    void Click() { OnPointerClick(); }
};

class ToggleGroup;

// A two-state control. With a group, turning it on turns the group's others off, and with
// allow_switch_off false the only toggle on cannot be turned off (neither by a click nor by
// SetIsOn); ToggleGroup::SetAllTogglesOff is the way to clear such a group.
class Toggle : public Behaviour<Toggle, Selectable> {
  public:
    Toggle() = default;
    Toggle(const Toggle& other);
    ~Toggle() override;

    bool IsOn() const { return is_on_; }
    void SetIsOn(bool on);  // raises on_value_changed when the value changes
    void SetIsOnWithoutNotify(bool on);
    ToggleGroup* Group() const { return group_; }
    void SetGroup(ToggleGroup* group);
    Event<bool> on_value_changed;

    void OnPointerClick() override;
    void Click() { OnPointerClick(); }
    void OnEnable() override;
    void OnDisable() override;
    void RemapReferences(const CloneMap& map) override;

  private:
    friend class ToggleGroup;
    void Set(bool on, bool notify);
    void SetGroupInternal(ToggleGroup* group);
    bool is_on_ = false;
    ToggleGroup* group_ = nullptr;         // a member of group_->members_ while set
    ToggleGroup* copied_group_ = nullptr;  // the original's group, until RemapReferences
};

class ToggleGroup : public Behaviour<ToggleGroup> {
  public:
    ToggleGroup() = default;
    ToggleGroup(const ToggleGroup& other)
        : Behaviour(other), allow_switch_off(other.allow_switch_off) {}
    ~ToggleGroup() override;
    bool allow_switch_off = false;

    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;  // those that are on
    void SetAllTogglesOff(bool send_callback = true);
    void NotifyToggleOn(Toggle* toggle, bool send_callback = true);
    void RegisterToggle(Toggle* toggle);
    void UnregisterToggle(Toggle* toggle);
    // With allow_switch_off false: turns the first toggle on when none is, keeps only the first
    // when several are.
    void EnsureValidState();
    const std::vector<Toggle*>& Toggles() const { return toggles_; }

    void OnEnable() override { EnsureValidState(); }
    void Start() override { EnsureValidState(); }

  private:
    friend class Toggle;
    std::vector<Toggle*> toggles_;  // registered: active and enabled members
    std::vector<Toggle*> members_;  // every toggle pointing here, so none dangles after us
};

enum class InputContentType {
    kStandard,
    kPassword,
    kPin,
    kIntegerNumber,
    kDecimalNumber,
    kEmailAddress,
    kAlphanumeric
};

// A one-line text entry. Focused by a click on it; typed text goes to the focused field; Enter
// or a click elsewhere ends the edit (on_end_edit). A password (or pin) field shows '*' per
// character. character_limit 0 means no limit; counted in characters, not bytes.
class InputField : public Behaviour<InputField, Selectable> {
  public:
    InputField() = default;
    InputField(const InputField& other);

    const std::string& GetText() const { return text_; }
    void SetText(const std::string& text);  // raises on_value_changed when it changes
    void SetTextWithoutNotify(const std::string& text);
    std::string DisplayText() const;  // masked for passwords; the placeholder when empty
    bool ShowingPlaceholder() const { return text_.empty(); }

    InputContentType content_type = InputContentType::kStandard;
    int character_limit = 0;
    std::string placeholder;
    int font_size = 40;
    Color text_color = Color::Black();
    Color placeholder_color{0.5f, 0.5f, 0.5f, 1};
    TextAnchor alignment = TextAnchor::kMiddleLeft;
    // A text the program filled in (a default name, a remembered number) is then taken as
    // selected: the first typing replaces it and the first backspace clears it, instead of
    // adding to it ("Player 1Ravi").
    bool replace_prefilled = false;
    Event<const std::string&> on_value_changed;
    Event<const std::string&> on_end_edit;

    bool IsFocused() const;
    void Focus();
    void EndEdit();  // unfocus and raise on_end_edit
    // Typed input while focused (what the input system forwards).
    void TypeText(const std::string& utf8);
    void Backspace();

    void OnPointerClick() override { Focus(); }
    void OnDisable() override;

  private:
    std::string Accept(const std::string& utf8) const;
    std::string text_;
    bool prefilled_ = false;  // text_ came from the program and nothing was typed since
};

// A choice among texts. A click opens the list (drawn below the control, option_height units
// per row); a click on a row chooses it, a click elsewhere closes it.
class Dropdown : public Behaviour<Dropdown, Selectable> {
  public:
    Dropdown() = default;
    Dropdown(const Dropdown& other);

    std::vector<std::string> options;
    int font_size = 40;
    Color text_color = Color::Black();
    float option_height = 90;
    Event<int> on_value_changed;

    int Value() const { return value_; }
    void SetValue(int value);  // clamped to the options; raises on_value_changed on change
    void SetValueWithoutNotify(int value);
    void AddOptions(const std::vector<std::string>& more);
    void ClearOptions();
    std::string CaptionText() const;
    bool IsExpanded() const { return expanded_; }
    void Show() { expanded_ = true; }
    void Hide() { expanded_ = false; }
    // The rect of option row i in canvas units while expanded.
    Rect OptionRect(int index) const;

    void OnPointerClick() override;
    void OnDisable() override { expanded_ = false; }

  private:
    int value_ = 0;
    bool expanded_ = false;
};

// A vertically scrolling list: the content object's children are laid out top to bottom
// (item_height and spacing; 0 item_height keeps each child's own RectTransform height) and the
// whole content is moved up by scroll_offset. The content object fills the list (stretch).
// Dragging the pointer inside (its empty space too) and the mouse wheel over it scroll it, within
// [0, MaxScroll]; a press that dragged taps nothing, one that did not taps the row under it.
// Drawing and hits clip the content to this object's rect.
class ScrollList : public Behaviour<ScrollList> {
  public:
    GameObject* content = nullptr;
    float item_height = 0;
    float spacing = 0;
    bool auto_layout = true;

    float ScrollOffset() const { return scroll_offset_; }
    void SetScrollOffset(float offset);  // clamped to [0, MaxScroll]
    float ContentHeight() const;
    float MaxScroll() const;
    void ScrollToTop() { SetScrollOffset(0); }
    void Layout();
    void LateUpdate() override { Layout(); }
    void RemapReferences(const CloneMap& map) override { map.RemapInPlace(content); }

  private:
    float scroll_offset_ = 0;
};

}  // namespace korvani::engine
