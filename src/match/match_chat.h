#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/coroutine.h"
#include "engine/math.h"
#include "engine/object.h"
#include "records/match_records.h"
#include "records/wallet.h"

namespace korvani::engine {
class Text;
class Button;
class InputField;
}  // namespace korvani::engine

namespace korvani::match {

namespace rec = records::ModelSocialProfile;

class EmojiChatDialogController;

// The in-match chat and gifts of an online match: shows the lines the room relays at the
// sender's seat (each box hidden 1.5 s after its line arrived; a newer line does not cancel an
// older timer), keeps the chat log, shows gift bubbles (4 s, a newer gift replaces the bubble
// and restarts its time) and flying gift emojis, and pays for a gift before the room announces
// it. A refused gift only shows the match's message popup, whose button closes it: a failed
// cosmetic purchase never takes the player out of a running match. Every seat's places are
// built by the Game scene. `Instance` while the Game scene lives. Main thread.
class ChatHandeller : public engine::Behaviour<ChatHandeller> {
  public:
    static inline ChatHandeller* Instance = nullptr;
    static constexpr float kChatBoxSeconds = 1.5f;
    static constexpr float kGiftBubbleSeconds = 4.0f;
    static constexpr float kEmojiFlightSeconds = 0.5f;
    static constexpr const char* kInsufficientGift =
        "Insufficient Chips to send gift! Please buy chips";
    static constexpr const char* kEnableChat = "Please Enable Chat Option!";

    // Per seat (index as GameController::gamePlayers): the box with the line (child 0 a Text),
    // the sticker box (child 0 a Text holding the sticker), the gift bubble (child 0 a Text).
    std::array<engine::GameObject*, 4> PlayerChatBox{};
    std::array<engine::GameObject*, 4> PlayerEmojiBox{};
    std::array<engine::GameObject*, 4> ChatItem{};
    // The chat log: copies of the line template (child 0 a Text) under PlayerchatParent.
    engine::GameObject* PlayerchatParent = nullptr;
    engine::GameObject* ChatLineTemplate = nullptr;
    // Each seat's place on the canvas (where an emoji flies from and to).
    std::array<engine::Vec3, 4> SeatPlaces{};
    // The flying gift emoji's template (child 0 a Text with the emoji's picture name).
    engine::GameObject* emoji = nullptr;
    // The chat popup (the log, the input `Message` and ButtonSendMessage), the emoji popup
    // (stickers and phrases), the buttons beside the own card that open them, the gift dialog.
    engine::GameObject* ChatPopup = nullptr;
    engine::GameObject* EmojiPopup = nullptr;
    engine::InputField* Message = nullptr;
    engine::Button* ButtonSendMessage = nullptr;
    engine::Button* ChatButton = nullptr;
    engine::Button* EmojiButton = nullptr;
    EmojiChatDialogController* GiftDialog = nullptr;
    // The message popup: its text and its close button (it only closes).
    engine::GameObject* MessagePopup = nullptr;
    engine::Text* MessagePopupText = nullptr;
    engine::Button* MessagePopupClose = nullptr;

    // Sticker keys and their labels, and the ready-made phrases.
    static const std::vector<std::pair<std::string, std::string>>& Stickers();
    static const std::vector<std::string>& Phrases();

    static constexpr int kGiftEmojiCount = 8;  // "emoji/1" .. "emoji/8"

    void Awake() override;
    // The buttons: the emoji button online, the chat button also while "GameChatOn" is 1.
    void Start() override;
    void Update() override;
    // The dice cannot be tapped while a chat or emoji popup is open.
    void ChatEmojiPanelOn();
    void ChatEmojiPanelOff();
    void OpenPopup(engine::GameObject* popup);
    void ClosePopup(engine::GameObject* popup);
    void OnClickSendMessage();
    void OnDestroy() override;

    // Sending (the room relays each in the player's name).
    void RaiseEventSendMessage(const std::string& Message);
    void RaiseEventSendChatMessage(const std::string& phrase);
    void RaiseEventSendEmojiMessage(const std::string& sticker_key);

    // Receiving (the event controller calls these only when "GameChatOn" is 1).
    void SetPlayersMessageList(const rec::TextChatSendModel& data);
    void SetPlayerMessageInBoard(const rec::MessageSendModel& data);
    void SetPlayerEmojiMessageInBoard(const rec::EmojiSendModel& data);

    // Gifts: pays for one (then the room announces it), and shows one the room announced.
    void OnClickGiftItem(records::GiftItemData data);
    void SendGift(const std::string& jsonData);
    void ShowChatMessage(int seat, const std::string& Message);
    void HideChatMessage(int seat);
    void HideChatMessages();
    void ShowMessagePopup(const std::string& text);

    // What the chat log holds, oldest first (tests and tools read it).
    std::vector<std::string> LogLines() const;
    // Flying emojis in the air now.
    int FlyingEmojis() const { return flying_; }
    // Makes a gift's idempotency key (defaults to random hex; tests replace it).
    std::function<std::string()> NewGiftKey;

  private:
    int SeatOfUser(const std::string& user_id) const;
    void ShowBox(engine::GameObject* box, const std::string& text);
    engine::Coroutine OffPlayerChatBoxPanel(engine::GameObject* box);
    engine::Coroutine BubbleTimer(int seat);
    engine::Coroutine FlyEmoji(engine::GameObject* copy, int from_seat, int to_seat);
    static constexpr std::size_t kLogLinesShown = 14;
    static constexpr float kLogLineHeight = 52.0f;
    std::vector<engine::GameObject*> log_lines_;  // every typed line of the match, oldest first
    std::array<engine::CoroutineHandle, 4> bubble_timers_{};
    int flying_ = 0;
};

class GameController;
// Builds the chat places of the Game scene under `hud` (the canvas, holding the seats' texts
// "PlayerUi_<n>") and adds the controller; the seats of `gc` get their gift buttons.
void BuildMatchChat(engine::GameObject* hud, GameController* gc);

}  // namespace korvani::match
