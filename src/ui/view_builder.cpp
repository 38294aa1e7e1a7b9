/*
 * Builds UI objects in layers: a plain rectangle, an image or text placed on such a rectangle, and
 * a button made of an image with a text child. The image, text and button helpers return the
 * component instead of its object, so callers can go on setting it up and reach the object through
 * it.
 */
#include "ui/view_builder.h"

#include "engine/object.h"

namespace korvani::ui {

using engine::Color;
using engine::GameObject;

GameObject* MakeUiObject(const std::string& name, GameObject* parent, const Layout& layout) {
    GameObject* object = GameObject::Create(name, parent);
    auto* rect = object->AddComponent<engine::RectTransform>();
    rect->size = layout.size;
    rect->anchor = layout.anchor;
    rect->stretch = layout.stretch;
    rect->SetAnchoredPosition(layout.position);
    return object;
}

// Created without a parent, so it is a root of its own; stretching replaces a fixed size.
GameObject* MakeCanvas(const std::string& name, int sorting_order) {
    GameObject* object = GameObject::Create(name);
    object->AddComponent<engine::Canvas>()->sorting_order = sorting_order;
    auto* rect = object->AddComponent<engine::RectTransform>();
    rect->stretch = true;
    return object;
}

engine::Image* MakeImage(const std::string& name, GameObject* parent, const Layout& layout,
                         const std::string& sprite, Color color) {
    GameObject* object = MakeUiObject(name, parent, layout);
    auto* image = object->AddComponent<engine::Image>();
    image->sprite = sprite;
    image->color = color;
    return image;
}

engine::Text* MakeText(const std::string& name, GameObject* parent, const Layout& layout,
                       const std::string& text, int font_size, Color color,
                       engine::FontStyle style) {
    GameObject* object = MakeUiObject(name, parent, layout);
    auto* t = object->AddComponent<engine::Text>();
    t->text = text;
    t->font_size = font_size;
    t->color = color;
    t->font_style = style;
    return t;
}

engine::Button* MakeButton(const std::string& name, GameObject* parent, const Layout& layout,
                           const std::string& label, Color color) {
    engine::Image* image = MakeImage(name, parent, layout, "button", color);
    // The button joins the image on the same object, so hiding that object hides the picture, the
    // label and the click area together.
    auto* button = image->GetGameObject()->AddComponent<engine::Button>();
    // Font and label follow the button's size: 420 x 130 gives font 52 and a 378 x 104 label
    // raised by 3.9.
    const int font = static_cast<int>(layout.size.y * 0.4f);
    MakeText("Text", image->GetGameObject(),
             Layout{{layout.size.x * 0.9f, layout.size.y * 0.8f}, {0, layout.size.y * 0.03f}},
             label, font, Color::White(), engine::FontStyle::kBold);
    return button;
}

// Relies on the child name "Text" that MakeButton gives the label; under another name the label is
// not found and the result is null.
engine::Text* ButtonLabel(engine::Button* button) {
    if (!button) return nullptr;
    GameObject* label = button->GetGameObject()->FindChild("Text");
    return label ? label->GetComponent<engine::Text>() : nullptr;
}

}  // namespace korvani::ui
