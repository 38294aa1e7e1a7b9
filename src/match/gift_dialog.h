#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "records/wallet.h"

namespace korvani::engine {
class Text;
class Button;
class Image;
}  // namespace korvani::engine

namespace korvani::match {

// One emoji of the gift dialog: its number, its price (shown in txtCost) and its picture.
struct EmojiItem {
    int Id = 0;
    int Cost = 0;
    engine::Text* txtCost = nullptr;
    engine::Image* imgIcon = nullptr;
    engine::Button* button = nullptr;
    void SetCost(int cost);
};

// The gift dialog: two tabs (paid phrases, paid emojis) whose prices come only from the backend
// ("getemojicost"); it slides in from `source` to `destination` with an overshoot and back with a
// pull, and while it is shown the dice and pins ignore taps. Choosing an item closes it and
// hands the gift to the callback `Init` was given. Built by the Game scene. Main thread.
class EmojiChatDialogController : public engine::Behaviour<EmojiChatDialogController> {
  public:
    static constexpr float kShowSeconds = 0.3f;
    static constexpr float kHideSeconds = 0.2f;

    engine::Button* BtnClose = nullptr;
    engine::Button* toggleChat = nullptr;
    engine::Button* toggleEmoji = nullptr;
    engine::GameObject* ChatPanel = nullptr;
    engine::GameObject* EmojiPanel = nullptr;
    std::vector<EmojiItem> emojiItems;
    std::vector<engine::Button*> chatItems;  // child 0 of each holds the phrase
    engine::Text* txtChatCost = nullptr;
    engine::GameObject* dialogTransform = nullptr;
    engine::Vec3 source{}, destination{};
    std::function<void(records::GiftItemData)> OnClickGift;
    // Whether prices arrived (the items are bound only then).
    bool PricesKnown() const { return prices_known_; }

    void Init(std::function<void(records::GiftItemData)> onClickGift);
    void InitGiftItems(const records::GiftCostModel& costData);
    void OnClickItem(int Id, const std::string& message, records::GiftType itemType, int cost);
    void SetPanel(records::GiftType giftType);
    void Hide();
    bool Shown() const;

  private:
    bool prices_known_ = false;
};

// Builds the dialog under `canvas` (hidden) and returns it.
EmojiChatDialogController* BuildGiftDialog(engine::GameObject* canvas);

}  // namespace korvani::match
