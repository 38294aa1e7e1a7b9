/*
 * Builds the gift popup and carries one choice through it. BuildGiftDialog creates the hidden
 * object tree and wires the tabs and close button once; Init opens it, stores the gift callback,
 * slides the panel in and asks the backend for prices. The reply reaches InitGiftItems, which
 * binds emojis and phrases to OnClickItem, so on the first opening they do nothing until it
 * arrives. GameController's static touch flag is shared state: Init sets it, and Hide clears it
 * when the panel is out.
 */
#include "match/gift_dialog.h"

#include <spdlog/spdlog.h>

#include "backend/rpc_controller.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "match/game_controller.h"
#include "match/match_chat.h"

namespace korvani::match {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using records::GiftType;

void ClickSound() {
    if (GameController::instance) GameController::instance->PlaySound("SoundButtonClick");
}

GameObject* Box(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size,
                const std::string& sprite, Color colour) {
    GameObject* g = GameObject::Create(name, parent);
    auto* rt = g->AddComponent<engine::RectTransform>();
    rt->anchor = {0.5f, 0.5f};
    rt->size = size;
    g->SetLocalPosition({pos.x, pos.y, 0});
    auto* img = g->AddComponent<engine::Image>();
    img->sprite = sprite;
    img->color = colour;
    return g;
}

engine::Text* Label(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size,
                    const std::string& text, int font, Color colour) {
    GameObject* g = GameObject::Create(name, parent);
    auto* rt = g->AddComponent<engine::RectTransform>();
    rt->anchor = {0.5f, 0.5f};
    rt->size = size;
    g->SetLocalPosition({pos.x, pos.y, 0});
    auto* t = g->AddComponent<engine::Text>();
    t->text = text;
    t->font_size = font;
    t->color = colour;
    t->font_style = engine::FontStyle::kBold;
    return t;
}

// The label must stay the first child: InitGiftItems reads a phrase back through GetChild(0), and
// Box itself adds no children. The text is inset, so a 430 by 92 button gets a 410 by 82 label.
engine::Button* TextButton(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size,
                           const std::string& text, Color colour, int font = 36) {
    GameObject* g = Box(name, parent, pos, size, "button", colour);
    Label("Label", g, {0, 0}, {size.x - 20, size.y - 10}, text, font, Color::White());
    return g->AddComponent<engine::Button>();
}

}  // namespace

void EmojiItem::SetCost(int cost) {
    Cost = cost;
    if (txtCost) txtCost->text = std::to_string(cost);
}

// Still true while the panel slides out, because Hide deactivates the object only when its tween
// ends.
bool EmojiChatDialogController::Shown() const {
    return GetGameObject()->ActiveSelf();
}

void EmojiChatDialogController::Init(std::function<void(records::GiftItemData)> onClickGift) {
    GetGameObject()->SetActive(true);
    // Given back only by Hide, so an opened dialog has to be closed through it or the dice stay
    // blocked.
    GameController::IsDiceTouchDeActive = true;
    OnClickGift = std::move(onClickGift);
    SetPanel(GiftType::Emoji);
    if (dialogTransform) {
        dialogTransform->SetLocalPosition(source);
        engine::DOLocalMove(dialogTransform, destination, kShowSeconds)
            .SetEase(engine::Ease::kOutBack);
    }
    // Every opening asks the prices again: they are the backend's, never remembered defaults.
    if (RPCController* rpc = RPCController::Instance)
        rpc->GetGiftCost([this](const records::GiftCostModel& cost) { InitGiftItems(cost); });
}

// Runs on every price reply, so it replaces listeners instead of adding to them: without
// RemoveAll, three replies would leave three handlers on a button and one tap would run them all.
void EmojiChatDialogController::InitGiftItems(const records::GiftCostModel& costData) {
    prices_known_ = true;
    for (EmojiItem& item : emojiItems) {
        item.SetCost(costData.EmojiCost);
        if (!item.button) continue;
        item.button->on_click.RemoveAll();
        // Copied by value, since the click comes after the loop's `item` reference is gone. A tap
        // therefore reports the price of the latest reply.
        const int id = item.Id, cost = costData.EmojiCost;
        item.button->on_click.Add([this, id, cost] {
            ClickSound();
            OnClickItem(id, "", GiftType::Emoji, cost);
        });
    }
    for (engine::Button* phrase : chatItems) {
        phrase->on_click.RemoveAll();
        // The text shown on the button is also the message sent, so there is no second list to
        // keep in step.
        GameObject* label = phrase->GetGameObject()->GetChild(0);
        const std::string text = label ? label->GetComponent<engine::Text>()->text : "";
        const int cost = costData.ChatCost;
        phrase->on_click.Add([this, text, cost] {
            ClickSound();
            OnClickItem(0, text, GiftType::Chat, cost);
        });
    }
    if (txtChatCost) txtChatCost->text = "Each phrase costs " + std::to_string(costData.ChatCost);
}

// Emojis arrive with their Id, phrases with Id 0 and their text: emoji 3 at price 50 gives Id 3,
// Cost 50. With no callback it returns before Hide and the dialog stays open. Otherwise the
// callback runs as soon as the slide-out starts, not when it ends.
void EmojiChatDialogController::OnClickItem(int Id, const std::string& message, GiftType itemType,
                                            int cost) {
    if (!OnClickGift) return;
    Hide();
    records::GiftItemData data;
    data.Id = Id;
    data.Message = message;
    data.type = static_cast<int>(itemType);
    data.Cost = cost;
    OnClickGift(data);
}

void EmojiChatDialogController::SetPanel(GiftType giftType) {
    if (ChatPanel) ChatPanel->SetActive(giftType == GiftType::Chat);
    if (EmojiPanel) EmojiPanel->SetActive(giftType == GiftType::Emoji);
    // The chosen tab is lit, the other dimmed.
    for (auto [tab, on] : {std::pair{toggleChat, giftType == GiftType::Chat},
                           std::pair{toggleEmoji, giftType == GiftType::Emoji}})
        if (tab)
            tab->GetGameObject()->GetComponent<engine::Image>()->color =
                on ? Color::FromHex("#F39C12") : Color::FromHex("#555F7A");
}

void EmojiChatDialogController::Hide() {
    GameObject* self = GetGameObject();
    // Deactivation and the touch release wait for the tween, so taps during the slide-out still
    // don't reach the dice. With no panel to move, the same cleanup runs at once.
    auto done = [self] {
        self->SetActive(false);
        GameController::IsDiceTouchDeActive = false;
    };
    if (!dialogTransform) return done();
    engine::DOLocalMove(dialogTransform, source, kHideSeconds)
        .SetEase(engine::Ease::kInBack)
        .OnComplete(done);
}

EmojiChatDialogController* BuildGiftDialog(GameObject* canvas) {
    GameObject* root = GameObject::Create("EmojiChatDialog", canvas);
    // The dimmer and controller sit on the root and the sliding panel is its child, so the tween
    // moves only the panel while SetActive on the root hides everything.
    root->AddComponent<engine::RectTransform>()->stretch = true;
    auto* dim = root->AddComponent<engine::Image>();
    dim->sprite = "square";
    dim->color = Color{0, 0, 0, 0.45f};
    auto* dialog = root->AddComponent<EmojiChatDialogController>();
    const Vec2 size{1000, 820};
    // Centred when shown; hidden below the screen's bottom edge.
    GameObject* panel =
        Box("Dialog", root, {0, -40}, size, "gradient_panel", Color::FromHex("#2B3A67"));
    dialog->dialogTransform = panel;
    dialog->destination = panel->LocalPosition();
    // Half the canvas plus half the panel puts the panel's top on the screen's bottom edge, and
    // the further 40 clears it. On a canvas 1920 high, y is -(1920 + 820) / 2 - 40 = -1410, so the
    // top lies at -1000, below the edge at -960.
    dialog->source = {0, -(engine::kCanvasHeight + size.y) / 2 - 40, 0};
    Label("Title", panel, {0, 340}, {700, 80}, "Send a gift", 52, Color::White());
    dialog->BtnClose =
        TextButton("BtnClose", panel, {420, 340}, {100, 100}, "X", Color::FromHex("#C0392B"), 48);
    dialog->BtnClose->on_click.Add([dialog] {
        ClickSound();
        dialog->Hide();
    });
    dialog->toggleChat = TextButton("toggleChat", panel, {-210, 235}, {380, 96}, "Phrases",
                                    Color::FromHex("#555F7A"));
    dialog->toggleEmoji = TextButton("toggleEmoji", panel, {210, 235}, {380, 96}, "Emojis",
                                     Color::FromHex("#F39C12"));
    dialog->toggleChat->on_click.Add([dialog] {
        ClickSound();
        dialog->SetPanel(GiftType::Chat);
    });
    dialog->toggleEmoji->on_click.Add([dialog] {
        ClickSound();
        dialog->SetPanel(GiftType::Emoji);
    });

    dialog->EmojiPanel = GameObject::Create("EmojiPanel", panel);
    dialog->EmojiPanel->AddComponent<engine::RectTransform>()->anchor = {0.5f, 0.5f};
    // Two rows of four: n = 1 lands at x = -345, n = 4 at 345, and n = 5 starts the lower row at
    // -345. The same n is the Id sent and the picture's name.
    for (int n = 1; n <= 8; ++n) {
        const float x = -345.0f + 230.0f * static_cast<float>((n - 1) % 4);
        const float y = (n <= 4) ? 60.0f : -210.0f;
        GameObject* cell = Box("EmojiItem_" + std::to_string(n), dialog->EmojiPanel, {x, y},
                               {210, 250}, "rounded", Color{1, 1, 1, 0.12f});
        EmojiItem item;
        item.Id = n;
        GameObject* icon =
            Box("imgIcon", cell, {0, 30}, {150, 150}, "emoji/" + std::to_string(n), Color::White());
        item.imgIcon = icon->GetComponent<engine::Image>();
        GameObject* price =
            Box("Price", cell, {0, -85}, {170, 56}, "rounded", Color{0, 0, 0, 0.35f});
        Box("Coin", price, {-55, 0}, {38, 38}, "circle", Color::FromHex("#FFC93C"));
        item.txtCost =
            Label("txtCost", price, {20, 0}, {100, 50}, "", 34, Color::FromHex("#FFE08A"));
        // Left without a listener until InitGiftItems has a price to bind to it.
        item.button = cell->AddComponent<engine::Button>();
        dialog->emojiItems.push_back(item);
    }

    dialog->ChatPanel = GameObject::Create("ChatPanel", panel);
    dialog->ChatPanel->AddComponent<engine::RectTransform>()->anchor = {0.5f, 0.5f};
    const auto& phrases = ChatHandeller::Phrases();
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        const float x = (i % 2 == 0) ? -225.0f : 225.0f;
        // Two columns filled row by row; i / 2 is integer division, so phrases 2 and 3 share y =
        // 5.
        const float y = 110.0f - 105.0f * static_cast<float>(i / 2);
        dialog->chatItems.push_back(TextButton("ChatItem_" + std::to_string(i), dialog->ChatPanel,
                                               {x, y}, {430, 92}, phrases[i],
                                               Color::FromHex("#8E44AD"), 34));
    }
    dialog->txtChatCost = Label("txtChatCost", dialog->ChatPanel, {0, -330}, {800, 64}, "", 36,
                                Color::FromHex("#FFE08A"));
    dialog->SetPanel(GiftType::Emoji);
    root->SetActive(false);
    return dialog;
}

}  // namespace korvani::match
