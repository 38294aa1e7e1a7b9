#include "match/match_chat.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <spdlog/spdlog.h>

#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "match/game_controller.h"
#include "match/player_controller.h"
#include "online/relay_manager.h"
#include "records/json.h"

namespace korvani::match {
namespace {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using records::GiftItemData;
using records::GiftType;

engine::Text* FirstText(GameObject* g) {
    GameObject* child = g ? g->GetChild(0) : nullptr;
    return child ? child->GetComponent<engine::Text>() : nullptr;
}

std::string RandomGiftKey() {
    static std::random_device device;
    static std::mt19937_64 gen(device());
    static const char* const kHex = "0123456789abcdef";
    std::string key = "gift-";
    for (int i = 0; i < 24; ++i)
        key += kHex[gen() % 16];
    return key;
}

GameObject* ChatPanel(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size,
                      engine::Color colour, int font, engine::Color text_colour) {
    GameObject* g = GameObject::Create(name, parent);
    auto* rt = g->AddComponent<engine::RectTransform>();
    rt->anchor = {0.5f, 0.5f};
    rt->size = size;
    g->SetLocalPosition({pos.x, pos.y, 0});
    auto* img = g->AddComponent<engine::Image>();
    img->sprite = "rounded";
    img->color = colour;
    GameObject* t = GameObject::Create("Text", g);
    auto* trt = t->AddComponent<engine::RectTransform>();
    trt->anchor = {0.5f, 0.5f};
    trt->size = {size.x - 24, size.y - 16};
    auto* text = t->AddComponent<engine::Text>();
    text->font_size = font;
    text->color = text_colour;
    text->font_style = engine::FontStyle::kBold;
    return g;
}

// A direct child by name, shown or not.
GameObject* ChildNamed(GameObject* parent, const std::string& name) {
    if (!parent) return nullptr;
    for (int i = 0; i < parent->ChildCount(); ++i)
        if (parent->GetChild(i)->Name() == name) return parent->GetChild(i);
    return nullptr;
}

// Where a seat's name sits on the canvas: its chat places are drawn around it.
Vec3 SeatAnchor(GameObject* hud, int seat) {
    GameObject* name = ChildNamed(ChildNamed(hud, "PlayerUi_" + std::to_string(seat)), "NameBox");
    return name ? name->LocalPosition()
                : Vec3{engine::kCanvasWidth / 2, engine::kCanvasHeight / 2, 0};
}

// Runs `step` with the share of `seconds` gone by (0 to 1) once a frame, ending at 1.
engine::Coroutine Animate(float seconds, std::function<void(float)> step) {
    for (float t = 0; t < seconds; t += std::max(engine::Time::DeltaTime(), 1e-3f)) {
        step(std::min(t / seconds, 1.0f));
        co_await engine::NextFrame();
    }
    step(1.0f);
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& ChatHandeller::Stickers() {
    static const std::vector<std::pair<std::string, std::string>> stickers = {
        {"sticker_1", ":-)"}, {"sticker_2", ":-D"}, {"sticker_3", ";-)"}, {"sticker_4", ":-O"},
        {"sticker_5", ":-("}, {"sticker_6", "<3"},  {"sticker_7", "GG"},  {"sticker_8", "6!"},
    };
    return stickers;
}

const std::vector<std::string>& ChatHandeller::Phrases() {
    static const std::vector<std::string> phrases = {
        "Good luck!", "Well played!", "Nice move!", "Oops!",
        "Hurry up!",  "Thank you!",   "So close!",  "Good game!",
    };
    return phrases;
}

void ChatHandeller::Awake() {
    Instance = this;
    if (!NewGiftKey) NewGiftKey = RandomGiftKey;
    if (online::RelayManager* relay = online::RelayManager::Instance) {
        relay->RoomCall = [this](const std::string& name, const std::string& args, int sender) {
            // Only the room announces a gift (the referee built it after the backend was paid).
            if (name == "SendGift" && sender >= 0) SendGift(args);
        };
    }
}

void ChatHandeller::OnDestroy() {
    if (Instance == this) Instance = nullptr;
    if (online::RelayManager* relay = online::RelayManager::Instance) relay->RoomCall = nullptr;
}

// ---- sending ----

void ChatHandeller::RaiseEventSendMessage(const std::string& Message) {
    if (Message.empty() || !GameController::RaiseEvent) return;
    const auto profile = Preferences::GetProfile();
    rec::TextChatSendModel m;
    m.UserName = profile ? profile->userName : records::Text("");
    m.UserId = Preferences::GetUserId();
    m.Message = Message;
    GameController::RaiseEvent("SEND_MESSAGE_EVENT", records::Write(m));
}

void ChatHandeller::RaiseEventSendChatMessage(const std::string& phrase) {
    if (phrase.empty() || !GameController::RaiseEvent) return;
    rec::MessageSendModel m;
    m.UserId = Preferences::GetUserId();
    m.Message = phrase;
    GameController::RaiseEvent("SEND_TEXT_MESSAGE_EVENT", records::Write(m));
}

void ChatHandeller::RaiseEventSendEmojiMessage(const std::string& sticker_key) {
    if (sticker_key.empty() || !GameController::RaiseEvent) return;
    rec::EmojiSendModel m;
    m.UserId = Preferences::GetUserId();
    m.EmojIndex = sticker_key;
    GameController::RaiseEvent("SEND_EMOJI_MESSAGE_EVENT", records::Write(m));
}

// ---- receiving ----

int ChatHandeller::SeatOfUser(const std::string& user_id) const {
    GameController* gc = GameController::instance;
    if (!gc || user_id.empty()) return -1;
    for (int s = 0; s < 4; ++s) {
        PlayerController* seat = gc->gamePlayers[static_cast<std::size_t>(s)];
        if (seat && seat->UserId == user_id) return s;
    }
    return -1;
}

void ChatHandeller::ShowBox(GameObject* box, const std::string& text) {
    if (!box) return;
    if (engine::Text* t = FirstText(box)) t->text = text;
    box->SetActive(true);
    StartCoroutine(OffPlayerChatBoxPanel(box));
}

engine::Coroutine ChatHandeller::OffPlayerChatBoxPanel(GameObject* box) {
    co_await engine::WaitForSeconds(kChatBoxSeconds);
    box->SetActive(false);
}

void ChatHandeller::SetPlayersMessageList(const rec::TextChatSendModel& data) {
    const int seat = SeatOfUser(data.UserId);
    if (seat < 0) return;  // nobody of this table: nothing is shown
    ShowBox(PlayerChatBox[static_cast<std::size_t>(seat)], data.Message);
    if (!PlayerchatParent || !ChatLineTemplate) return;
    GameObject* line = GameObject::Instantiate(ChatLineTemplate, PlayerchatParent);
    // Lines stack downwards in the order they came; the log is kept for the whole match.
    const int index = PlayerchatParent->ChildCount() - 1;
    const Vec3 at = ChatLineTemplate->LocalPosition();
    line->SetLocalPosition({at.x, at.y - 52.0f * static_cast<float>(index), at.z});
    if (engine::Text* t = FirstText(line))
        t->text = data.UserName.str() + " : " + data.Message.str();
    line->SetActive(true);
}

void ChatHandeller::SetPlayerMessageInBoard(const rec::MessageSendModel& data) {
    const int seat = SeatOfUser(data.UserId);
    if (seat < 0) return;
    ShowBox(PlayerChatBox[static_cast<std::size_t>(seat)], data.Message);
}

void ChatHandeller::SetPlayerEmojiMessageInBoard(const rec::EmojiSendModel& data) {
    const int seat = SeatOfUser(data.UserId);
    if (seat < 0) return;
    std::string label;
    for (const auto& [key, shown] : Stickers())
        if (key == data.EmojIndex.str()) label = shown;
    if (label.empty()) return;  // a sticker this client does not have
    ShowBox(PlayerEmojiBox[static_cast<std::size_t>(seat)], label);
}

std::vector<std::string> ChatHandeller::LogLines() const {
    std::vector<std::string> out;
    if (!PlayerchatParent) return out;
    for (int i = 0; i < PlayerchatParent->ChildCount(); ++i) {
        GameObject* line = PlayerchatParent->GetChild(i);
        if (line == ChatLineTemplate || !line->ActiveSelf()) continue;
        if (engine::Text* t = FirstText(line)) out.push_back(t->text);
    }
    return out;
}

// ---- gifts ----

void ChatHandeller::ShowMessagePopup(const std::string& text) {
    if (MessagePopupText) MessagePopupText->text = text;
    if (MessagePopup) MessagePopup->SetActive(true);
}

void ChatHandeller::OnClickGiftItem(GiftItemData data) {
    const auto profile = Preferences::GetProfile();
    // The price is checked here only to spare a call; the backend takes its own price anyway.
    if (!profile || profile->currentGold < data.Cost) return ShowMessagePopup(kInsufficientGift);
    if (data.type == static_cast<int>(GiftType::Chat) &&
        Preferences::GetInt(PrefKeys::kGameChatOn) != 1)
        return ShowMessagePopup(kEnableChat);
    RPCController* rpc = RPCController::Instance;
    online::RelayManager* relay = online::RelayManager::Instance;
    if (!rpc || !relay) return spdlog::warn("ChatHandeller: no backend channel for a gift");
    const std::string key = NewGiftKey ? NewGiftKey() : RandomGiftKey();
    rpc->SendEmoji(static_cast<GiftType>(data.type), data.Cost, relay->RoomName, data.ToUserId, key,
                   [this, data, key](const records::RPCController::UpdateGoldData& paid) {
                       if (!paid.Status) return ShowMessagePopup(kInsufficientGift);
                       online::RelayManager* r = online::RelayManager::Instance;
                       if (!r) return;
                       auto args = nlohmann::json::parse(records::Write(data), nullptr, false);
                       if (!args.is_object()) return;
                       args["GiftKey"] = paid.GiftKey.empty() ? key : paid.GiftKey.str();
                       r->CallRoom("SendGift", args.dump());
                   });
}

void ChatHandeller::SendGift(const std::string& jsonData) {
    auto gift = records::Read<GiftItemData>(jsonData);
    if (!gift) return spdlog::warn("ChatHandeller: unreadable gift {}", gift.error());
    const int from = SeatOfUser(gift->FromUserId);
    const int to = SeatOfUser(gift->ToUserId);
    if (from < 0 || to < 0) return;  // a gift naming somebody without a seat shows nothing
    if (gift->type == static_cast<int>(GiftType::Emoji)) {
        if (!emoji) return;
        GameObject* copy = GameObject::Instantiate(emoji, emoji->Parent());
        if (engine::Text* t = FirstText(copy)) {
            const auto& stickers = Stickers();
            const std::size_t index = static_cast<std::size_t>(std::max(gift->Id - 1, 0));
            t->text = stickers[index % stickers.size()].second;
        }
        StartCoroutine(FlyEmoji(copy, from, to));
        return;
    }
    if (Preferences::GetInt(PrefKeys::kGameChatOn) != 1) return;
    ShowChatMessage(from, gift->Message);
}

engine::Coroutine ChatHandeller::FlyEmoji(GameObject* copy, int from_seat, int to_seat) {
    ++flying_;
    const Vec3 from = SeatPlaces[static_cast<std::size_t>(from_seat)];
    const Vec3 to = SeatPlaces[static_cast<std::size_t>(to_seat)];
    copy->SetLocalPosition(from);
    copy->SetLocalScale(0.6f);
    copy->SetActive(true);
    // Steps as named functions: a lambda's own type must not live in the sequence's frame.
    const std::function<void(float)> fly = [copy, from, to](float k) {
        copy->SetLocalPosition({from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k, 0});
    };
    const std::function<void(float)> grow = [copy](float k) {
        copy->SetLocalScale(0.6f + 0.4f * k);
    };
    const std::function<void(float)> shake = [copy](float k) {
        copy->SetLocalScale(1.0f + 0.2f * (1 - k) * std::sin(k * 5 * 2 * 3.14159265f));
    };
    const std::function<void(float)> shrink = [copy](float k) { copy->SetLocalScale(1.0f - k); };
    co_await Animate(kEmojiFlightSeconds, fly);
    co_await Animate(0.3f, grow);
    for (int i = 0; i < 5; ++i)  // five shakes of the scale, each fading out
        co_await Animate(0.5f, shake);
    co_await Animate(0.3f, shrink);
    GameObject::Destroy(copy);
    --flying_;
}

void ChatHandeller::ShowChatMessage(int seat, const std::string& Message) {
    if (seat < 0 || seat > 3) return;
    HideChatMessage(seat);
    GameObject* bubble = ChatItem[static_cast<std::size_t>(seat)];
    if (!bubble) return;
    if (engine::Text* t = FirstText(bubble)) t->text = Message;
    bubble->SetActive(true);
    bubble_timers_[static_cast<std::size_t>(seat)] = StartCoroutine(BubbleTimer(seat));
}

engine::Coroutine ChatHandeller::BubbleTimer(int seat) {
    co_await engine::WaitForSeconds(kGiftBubbleSeconds);
    if (GameObject* bubble = ChatItem[static_cast<std::size_t>(seat)]) bubble->SetActive(false);
}

void ChatHandeller::HideChatMessage(int seat) {
    if (seat < 0 || seat > 3) return;
    StopCoroutine(bubble_timers_[static_cast<std::size_t>(seat)]);
    bubble_timers_[static_cast<std::size_t>(seat)] = {};
    if (GameObject* bubble = ChatItem[static_cast<std::size_t>(seat)]) bubble->SetActive(false);
}

void ChatHandeller::HideChatMessages() {
    for (int s = 0; s < 4; ++s)
        HideChatMessage(s);
}

// ---- scene ----

void BuildMatchChat(GameObject* hud) {
    GameObject* root = GameObject::Create("Chat", hud);
    root->AddComponent<engine::RectTransform>()->stretch = true;
    auto* chat = root->AddComponent<ChatHandeller>();
    for (int s = 0; s < 4; ++s) {
        const Vec3 at = SeatAnchor(hud, s);
        chat->SeatPlaces[static_cast<std::size_t>(s)] = at;
        const std::string n = std::to_string(s);
        auto& box = chat->PlayerChatBox[static_cast<std::size_t>(s)];
        box = ChatPanel("PlayerChatBox_" + n, root, {at.x, at.y + 110}, {420, 90},
                        engine::Color::White(), 34, engine::Color::FromHex("#1E2748"));
        box->SetActive(false);
        auto& sticker = chat->PlayerEmojiBox[static_cast<std::size_t>(s)];
        sticker =
            ChatPanel("PlayerEmojiBox_" + n, root, {at.x, at.y + 120}, {130, 110},
                      engine::Color::FromHex("#FFD54A"), 52, engine::Color::FromHex("#1E2748"));
        sticker->SetActive(false);
        auto& bubble = chat->ChatItem[static_cast<std::size_t>(s)];
        bubble = ChatPanel("ChatItem_" + n, root, {at.x, at.y + 220}, {460, 100},
                           engine::Color::FromHex("#8E44AD"), 36, engine::Color::White());
        bubble->SetActive(false);
    }
    chat->PlayerchatParent = GameObject::Create("PlayerchatParent", root);
    chat->PlayerchatParent->AddComponent<engine::RectTransform>()->stretch = true;
    chat->ChatLineTemplate =
        ChatPanel("ChatLine", chat->PlayerchatParent, {engine::kCanvasWidth / 2, 700}, {900, 48},
                  engine::Color{0, 0, 0, 0.35f}, 28, engine::Color::White());
    chat->ChatLineTemplate->SetActive(false);
    chat->PlayerchatParent->SetActive(false);
    chat->emoji = ChatPanel("Emoji", root, {0, 0}, {150, 150}, engine::Color::FromHex("#FFB300"),
                            64, engine::Color::FromHex("#1E2748"));
    chat->emoji->SetActive(false);
    chat->MessagePopup =
        ChatPanel("MessagePopup", root, {engine::kCanvasWidth / 2, engine::kCanvasHeight / 2},
                  {820, 420}, engine::Color::FromHex("#2B3A67"), 40, engine::Color::White());
    chat->MessagePopupText = FirstText(chat->MessagePopup);
    GameObject* close = ChatPanel("BtnClose", chat->MessagePopup, {0, -140}, {260, 100},
                                  engine::Color::FromHex("#555F7A"), 40, engine::Color::White());
    FirstText(close)->text = "OK";
    chat->MessagePopupClose = close->AddComponent<engine::Button>();
    // The popup's button only closes it: the match goes on.
    GameObject* popup = chat->MessagePopup;
    chat->MessagePopupClose->on_click.Add([popup] {
        if (GameController::instance) GameController::instance->PlaySound("SoundButtonClick");
        popup->SetActive(false);
    });
    chat->MessagePopup->SetActive(false);
}

}  // namespace korvani::match
