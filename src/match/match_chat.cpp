/*
 * Sends and shows the chat, stickers, phrases and gifts of a match, and builds the objects they
 * appear in. Outgoing lines become record text handed to GameController::RaiseEvent; incoming ones
 * are matched to a seat by user id, shown at that seat and hidden again by a coroutine. A gift
 * takes a longer path: OnClickGiftItem pays through RPCController, the reply asks the relay to
 * call the room, and the room's call comes back through RoomCall to SendGift. BuildMatchChat reads
 * the positions of the seats' "PlayerUi_<n>" objects, so those must exist before it runs.
 */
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
#include "match/gift_dialog.h"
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

// Relies on the text being child 0, which is how ChatPanel builds its objects. A null object, a
// null child or a child without a Text gives null, so callers that can meet one of these test the
// result.
engine::Text* FirstText(GameObject* g) {
    GameObject* child = g ? g->GetChild(0) : nullptr;
    return child ? child->GetComponent<engine::Text>() : nullptr;
}

// The key is "gift-" and 24 hex digits, 29 characters in all. The generator is seeded once, on the
// first call, and then carries on, so later keys continue one sequence. Taking the remainder by 16
// favours no digit, because 16 divides the generator's 64-bit range evenly.
std::string RandomGiftKey() {
    static std::random_device device;
    static std::mt19937_64 gen(device());
    static const char* const kHex = "0123456789abcdef";
    std::string key = "gift-";
    for (int i = 0; i < 24; ++i)
        key += kHex[gen() % 16];
    return key;
}

// Positions are from the parent's centre (`anchor` {0.5, 0.5}, inside panels) or, with anchor
// {0, 0}, canvas units from the bottom-left corner (the seats' places on the board).
constexpr Vec2 kOnCanvas{0, 0};

// The "Text" object is made here as child 0, and FirstText and ChatPopupPanel look for it there.
// Add further children only after this returns.
GameObject* ChatPanel(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size,
                      engine::Color colour, int font, engine::Color text_colour,
                      Vec2 anchor = {0.5f, 0.5f}) {
    GameObject* g = GameObject::Create(name, parent);
    auto* rt = g->AddComponent<engine::RectTransform>();
    rt->anchor = anchor;
    rt->size = size;
    g->SetLocalPosition({pos.x, pos.y, 0});
    auto* img = g->AddComponent<engine::Image>();
    img->sprite = "rounded";
    img->color = colour;
    GameObject* t = GameObject::Create("Text", g);
    auto* trt = t->AddComponent<engine::RectTransform>();
    trt->anchor = {0.5f, 0.5f};
    // Leaves a margin of 12 units at each side and 8 above and below: a 440 by 96 box gets a text
    // area of 416 by 80.
    trt->size = {size.x - 24, size.y - 16};
    auto* text = t->AddComponent<engine::Text>();
    text->font_size = font;
    text->color = text_colour;
    text->font_style = engine::FontStyle::kBold;
    return g;
}

// A direct child by name, shown or not.
GameObject* ChildNamed(GameObject* parent, const std::string& name) {
    // Accepting null lets lookups be nested, as in SeatAnchor: a missing outer object simply makes
    // the inner lookup null too.
    if (!parent) return nullptr;
    for (int i = 0; i < parent->ChildCount(); ++i)
        if (parent->GetChild(i)->Name() == name) return parent->GetChild(i);
    return nullptr;
}

// Where a seat's name sits on the canvas: its chat places are drawn around it.
Vec3 SeatAnchor(GameObject* hud, int seat) {
    // If the seat's object or its "NameBox" is missing, the canvas centre is used, so the seat
    // still gets a usable place.
    GameObject* name = ChildNamed(ChildNamed(hud, "PlayerUi_" + std::to_string(seat)), "NameBox");
    return name ? name->LocalPosition()
                : Vec3{engine::kCanvasWidth / 2, engine::kCanvasHeight / 2, 0};
}

// Runs `step` with the share of `seconds` gone by (0 to 1) once a frame, ending at 1.
engine::Coroutine Animate(float seconds, std::function<void(float)> step) {
    // Time moves on by at least 1 ms a frame, so the loop ends even when the frame time is 0. A
    // length of 0 or less skips the loop, and with it the division by `seconds`, and goes straight
    // to the final step.
    for (float t = 0; t < seconds; t += std::max(engine::Time::DeltaTime(), 1e-3f)) {
        step(std::min(t / seconds, 1.0f));
        co_await engine::NextFrame();
    }
    // The loop stops short of the end, so this call guarantees the exact final state. With 0.5 s
    // and frames of 0.2 s the steps get 0, 0.4 and 0.8, and then 1 from here.
    step(1.0f);
}

}  // namespace

// The first string is both the key sent to the room and the sprite name under "GamePlay/". A
// receiver drops keys it does not find in this list, so renaming one hides that sticker between
// clients with different lists. The order sets the places in the emoji popup.
const std::vector<std::pair<std::string, std::string>>& ChatHandeller::Stickers() {
    static const std::vector<std::pair<std::string, std::string>> stickers = {
        {"sticker_1", ":-)"}, {"sticker_2", ":-D"}, {"sticker_3", ";-)"}, {"sticker_4", ":-O"},
        {"sticker_5", ":-("}, {"sticker_6", "<3"},  {"sticker_7", "GG"},  {"sticker_8", "6!"},
    };
    return stickers;
}

// A phrase is sent as its full text and not as an index, so the receiver shows it without looking
// it up here. Reordering the list only moves the buttons.
const std::vector<std::string>& ChatHandeller::Phrases() {
    static const std::vector<std::string> phrases = {
        "Good luck!", "Well played!", "Nice move!", "Oops!",
        "Hurry up!",  "Thank you!",   "So close!",  "Good game!",
    };
    return phrases;
}

void ChatHandeller::Awake() {
    Instance = this;
    // A key maker set before this point is kept; only an empty one gets the random default.
    if (!NewGiftKey) NewGiftKey = RandomGiftKey;
    // The hook is installed only if the relay already exists at this moment. It captures this
    // object, so OnDestroy has to take it out again.
    if (online::RelayManager* relay = online::RelayManager::Instance) {
        relay->RoomCall = [this](const std::string& name, const std::string& args, int sender) {
            // Only the room announces a gift (the referee built it after the backend was paid).
            if (name == "SendGift" && sender >= 0) SendGift(args);
        };
    }
}

void ChatHandeller::OnDestroy() {
    // Cleared only if it still points here, so a controller that has registered since then keeps
    // its place.
    if (Instance == this) Instance = nullptr;
    // The hook holds a pointer to this object; left in place, the next room call would run on a
    // destroyed controller.
    if (online::RelayManager* relay = online::RelayManager::Instance) relay->RoomCall = nullptr;
}

// ---- sending ----

void ChatHandeller::RaiseEventSendMessage(const std::string& Message) {
    if (Message.empty() || !GameController::RaiseEvent) return;
    const auto profile = Preferences::GetProfile();
    rec::TextChatSendModel m;
    // The sender's name travels with a typed line because the receiver's log prints it. Without a
    // profile the name is empty and the line is still sent.
    m.UserName = profile ? profile->userName : records::Text("");
    m.UserId = Preferences::GetUserId();
    m.Message = Message;
    GameController::RaiseEvent("SEND_MESSAGE_EVENT", records::Write(m));
}

// Carries no user name, unlike a typed line: a phrase is only shown at the sender's seat and never
// enters the log.
void ChatHandeller::RaiseEventSendChatMessage(const std::string& phrase) {
    if (phrase.empty() || !GameController::RaiseEvent) return;
    rec::MessageSendModel m;
    m.UserId = Preferences::GetUserId();
    m.Message = phrase;
    GameController::RaiseEvent("SEND_TEXT_MESSAGE_EVENT", records::Write(m));
}

// Only the key travels; each receiver turns it into a sprite from its own Stickers list.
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
    // An empty id is refused before the search, since it would otherwise match a seat whose UserId
    // is still empty. Callers take -1 as "not at this table" and must test it before using it as
    // an array index.
    if (!gc || user_id.empty()) return -1;
    for (int s = 0; s < 4; ++s) {
        PlayerController* seat = gc->gamePlayers[static_cast<std::size_t>(s)];
        if (seat && seat->UserId == user_id) return s;
    }
    return -1;
}

// Serves typed lines and phrases alike. The coroutine's handle is not kept, so a box timer cannot
// be stopped early the way the gift bubbles' timers in bubble_timers_ can.
void ChatHandeller::ShowBox(GameObject* box, const std::string& text) {
    if (!box) return;
    if (engine::Text* t = FirstText(box)) t->text = text;
    box->SetActive(true);
    StartCoroutine(OffPlayerChatBoxPanel(box));
}

// Takes the object and not a seat number, because both the text boxes and the sticker boxes are
// hidden through it.
engine::Coroutine ChatHandeller::OffPlayerChatBoxPanel(GameObject* box) {
    co_await engine::WaitForSeconds(kChatBoxSeconds);
    box->SetActive(false);
}

void ChatHandeller::SetPlayersMessageList(const rec::TextChatSendModel& data) {
    const int seat = SeatOfUser(data.UserId);
    if (seat < 0) return;  // nobody of this table: nothing is shown
    ShowBox(PlayerChatBox[static_cast<std::size_t>(seat)], data.Message);
    // The box at the seat is already showing by now; without the log's parent or its template only
    // the log entry is left out.
    if (!PlayerchatParent || !ChatLineTemplate) return;
    GameObject* line = GameObject::Instantiate(ChatLineTemplate, PlayerchatParent);
    if (engine::Text* t = FirstText(line))
        t->text = data.UserName.str() + " : " + data.Message.str();
    // Added before the layout below, so the new line is counted and takes the bottom place.
    log_lines_.push_back(line);
    // The log is kept for the whole match; the newest lines show, the latest at the bottom
    // where the template sits, older ones above it until the panel is full.
    const Vec3 at = ChatLineTemplate->LocalPosition();
    const std::size_t count = log_lines_.size();
    // Here k counts back from the newest line. With the template at y -350, line k sits at -350 +
    // 52k: the newest at -350 and the fourteenth (k = 13) at 326, still inside a log 760 high,
    // whose top edge is at 380. Line k = 14 would stick out at 378, so it is hidden but stays in
    // log_lines_.
    for (std::size_t k = 0; k < count; ++k) {
        GameObject* shown = log_lines_[count - 1 - k];
        shown->SetLocalPosition({at.x, at.y + kLogLineHeight * static_cast<float>(k), at.z});
        shown->SetActive(k < kLogLinesShown);
    }
}

void ChatHandeller::SetPlayerMessageInBoard(const rec::MessageSendModel& data) {
    const int seat = SeatOfUser(data.UserId);
    if (seat < 0) return;
    ShowBox(PlayerChatBox[static_cast<std::size_t>(seat)], data.Message);
}

void ChatHandeller::SetPlayerEmojiMessageInBoard(const rec::EmojiSendModel& data) {
    const int seat = SeatOfUser(data.UserId);
    if (seat < 0) return;
    // The check comes before the sprite name is built from the received key, so only names from
    // the sticker list are ever used as sprites here.
    const bool known = std::any_of(Stickers().begin(), Stickers().end(),
                                   [&](const auto& s) { return s.first == data.EmojIndex.str(); });
    if (!known) return;  // a sticker this client does not have
    GameObject* box = PlayerEmojiBox[static_cast<std::size_t>(seat)];
    if (!box) return;
    if (GameObject* image = box->GetChild(0))
        if (auto* img = image->GetComponent<engine::Image>())
            img->sprite = "GamePlay/" + data.EmojIndex.str();
    box->SetActive(true);
    StartCoroutine(OffPlayerChatBoxPanel(box));
}

// Reads the texts back from the line objects, including those hidden above the top of the panel,
// so each entry has the form "name : message". Phrases, stickers and gifts are not among them.
std::vector<std::string> ChatHandeller::LogLines() const {
    std::vector<std::string> out;
    if (!PlayerchatParent) return out;
    for (GameObject* line : log_lines_)
        if (engine::Text* t = FirstText(line)) out.push_back(t->text);
    return out;
}

// ---- gifts ----

void ChatHandeller::ShowMessagePopup(const std::string& text) {
    // Text and popup are set independently, so either may be missing. The dice lock is left alone,
    // unlike in OpenPopup.
    if (MessagePopupText) MessagePopupText->text = text;
    if (MessagePopup) MessagePopup->SetActive(true);
}

// The checks run from local to remote: gold, chat switch, then the two channels. Nothing is
// announced until the backend's reply says the payment went through.
void ChatHandeller::OnClickGiftItem(GiftItemData data) {
    const auto profile = Preferences::GetProfile();
    // The price is checked here only to spare a call; the backend takes its own price anyway.
    if (!profile || profile->currentGold < data.Cost) return ShowMessagePopup(kInsufficientGift);
    // A message gift is refused before it is paid for, because SendGift would not show its bubble
    // on this client while chat is off. Emoji gifts do not depend on the switch.
    if (data.type == static_cast<int>(GiftType::Chat) &&
        Preferences::GetInt(PrefKeys::kGameChatOn) != 1)
        return ShowMessagePopup(kEnableChat);
    RPCController* rpc = RPCController::Instance;
    online::RelayManager* relay = online::RelayManager::Instance;
    if (!rpc || !relay) return spdlog::warn("ChatHandeller: no backend channel for a gift");
    // One key is made per click and captured by the reply below, so the payment and the
    // announcement can carry the same key.
    const std::string key = NewGiftKey ? NewGiftKey() : RandomGiftKey();
    rpc->SendEmoji(static_cast<GiftType>(data.type), data.Cost, relay->RoomName, data.ToUserId, key,
                   [this, data, key](const records::RPCController::UpdateGoldData& paid) {
                       if (!paid.Status) {
                           // The backend's own words on why (its price, the gold), else the usual
                           // text.
                           RPCController* rpc = RPCController::Instance;
                           const std::string why = rpc ? rpc->SendEmojiMessage : std::string();
                           return ShowMessagePopup(why.empty() ? kInsufficientGift : why);
                       }
                       // The relay is looked up again because the reply may arrive later than the
                       // click, when the one tested above need not exist any more.
                       online::RelayManager* r = online::RelayManager::Instance;
                       if (!r) return;
                       // The record is written and parsed back so that the extra "GiftKey" field
                       // can be added beside its own fields. With these arguments a parse error
                       // gives a discarded value instead of an exception, and the object test
                       // below catches it.
                       auto args = nlohmann::json::parse(records::Write(data), nullptr, false);
                       if (!args.is_object()) return;
                       // The key in the backend's reply wins over the local one; the local key
                       // fills in only when the reply has none.
                       args["GiftKey"] = paid.GiftKey.empty() ? key : paid.GiftKey.str();
                       r->CallRoom("SendGift", args.dump());
                   });
}

// Runs for gifts the room has announced, including this player's own, so the sender sees the gift
// by the same path as everybody else. Every gift type other than Emoji is shown as a message
// bubble.
void ChatHandeller::SendGift(const std::string& jsonData) {
    auto gift = records::Read<GiftItemData>(jsonData);
    if (!gift) return spdlog::warn("ChatHandeller: unreadable gift {}", gift.error());
    const int from = SeatOfUser(gift->FromUserId);
    const int to = SeatOfUser(gift->ToUserId);
    if (from < 0 || to < 0) return;  // a gift naming somebody without a seat shows nothing
    if (gift->type == static_cast<int>(GiftType::Emoji)) {
        if (!emoji) return;
        // The id becomes part of a sprite name: 3 gives "emoji/3", while 0 or 9 is outside 1 to 8
        // and shows nothing.
        if (gift->Id < 1 || gift->Id > kGiftEmojiCount) return;  // no such picture here
        // Each gift flies as its own copy, so several can be in the air at once and the hidden
        // template stays unchanged. FlyEmoji takes over the copy and destroys it at the end.
        GameObject* copy = GameObject::Instantiate(emoji, emoji->Parent());
        if (GameObject* image = copy->GetChild(0))
            if (auto* img = image->GetComponent<engine::Image>())
                img->sprite = "emoji/" + std::to_string(gift->Id);
        StartCoroutine(FlyEmoji(copy, from, to));
        return;
    }
    // The chat switch is tested only after the emoji branch has returned, so flying emojis appear
    // even with chat off.
    if (Preferences::GetInt(PrefKeys::kGameChatOn) != 1) return;
    ShowChatMessage(from, gift->Message);
}

engine::Coroutine ChatHandeller::FlyEmoji(GameObject* copy, int from_seat, int to_seat) {
    ++flying_;
    const Vec3 from = SeatPlaces[static_cast<std::size_t>(from_seat)];
    const Vec3 to = SeatPlaces[static_cast<std::size_t>(to_seat)];
    copy->SetLocalPosition(from);
    // Matches the scale at which `grow` begins, so there is no jump between the flight and the
    // growth.
    copy->SetLocalScale(0.6f);
    copy->SetActive(true);
    // Steps as named functions: a lambda's own type must not live in the sequence's frame.
    const std::function<void(float)> fly = [copy, from, to](float k) {
        copy->SetLocalPosition({from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k, 0});
    };
    const std::function<void(float)> grow = [copy](float k) {
        copy->SetLocalScale(0.6f + 0.4f * k);
    };
    // One run swings the scale through five full sine waves whose height fades from 0.2 to 0. At k
    // = 0.05 the sine is at its peak and the scale is 1 + 0.2 * 0.95 = 1.19. It starts and ends at
    // 1, so repeated runs join smoothly with each other, with the end of `grow` and with the start
    // of `shrink`.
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
    // Stops the earlier bubble's timer, which would otherwise hide the new bubble too soon. With
    // gifts at 0 s and 3 s the bubble goes at 7 s and not at 4 s.
    HideChatMessage(seat);
    GameObject* bubble = ChatItem[static_cast<std::size_t>(seat)];
    if (!bubble) return;
    if (engine::Text* t = FirstText(bubble)) t->text = Message;
    bubble->SetActive(true);
    // The handle is kept so that HideChatMessage can stop this timer before it runs out.
    bubble_timers_[static_cast<std::size_t>(seat)] = StartCoroutine(BubbleTimer(seat));
}

engine::Coroutine ChatHandeller::BubbleTimer(int seat) {
    co_await engine::WaitForSeconds(kGiftBubbleSeconds);
    if (GameObject* bubble = ChatItem[static_cast<std::size_t>(seat)]) bubble->SetActive(false);
}

void ChatHandeller::HideChatMessage(int seat) {
    if (seat < 0 || seat > 3) return;
    // The handle may be empty, when this seat has had no bubble yet, or belong to a timer that has
    // already finished. StopCoroutine has to accept both.
    StopCoroutine(bubble_timers_[static_cast<std::size_t>(seat)]);
    bubble_timers_[static_cast<std::size_t>(seat)] = {};
    if (GameObject* bubble = ChatItem[static_cast<std::size_t>(seat)]) bubble->SetActive(false);
}

void ChatHandeller::HideChatMessages() {
    for (int s = 0; s < 4; ++s)
        HideChatMessage(s);
}

// ---- popups ----

void ChatHandeller::ChatEmojiPanelOn() {
    // Turn index 0 is this client's own seat; in another seat's turn this leaves the dice flag as
    // it is.
    if (GameController::PlayerTurnIndex == 0) GameController::IsDiceTouchDeActive = true;
}

void ChatHandeller::ChatEmojiPanelOff() {
    if (GameController::PlayerTurnIndex == 0) GameController::IsDiceTouchDeActive = false;
}

void ChatHandeller::OpenPopup(GameObject* popup) {
    if (!popup) return;
    popup->SetActive(true);
    // Set whatever the turn index is, so opening a popup during another seat's turn locks the dice
    // as well.
    GameController::IsDiceTouchDeActive = true;
    ChatEmojiPanelOn();
}

void ChatHandeller::ClosePopup(GameObject* popup) {
    if (popup) popup->SetActive(false);
    // Runs for a null popup too, so the dice are released even when there is nothing to hide.
    GameController::IsDiceTouchDeActive = false;
    ChatEmojiPanelOff();
}

void ChatHandeller::Start() {
    // Sets the two buttons at once, without waiting for the first frame update.
    Update();
}

void ChatHandeller::Update() {
    // The in-match settings store the chat switch at once; the chat button follows it.
    const bool online = GameController::instance && !GameController::instance->IsOffline();
    const bool chat_on = online && Preferences::GetInt(PrefKeys::kGameChatOn) == 1;
    // The current state is compared first, so SetActive is called only on a change and not every
    // frame. With no game controller the match counts as not online, and both buttons are hidden.
    if (EmojiButton && EmojiButton->GetGameObject()->ActiveSelf() != online)
        EmojiButton->GetGameObject()->SetActive(online);
    if (ChatButton && ChatButton->GetGameObject()->ActiveSelf() != chat_on)
        ChatButton->GetGameObject()->SetActive(chat_on);
}

void ChatHandeller::OnClickSendMessage() {
    if (GameController::instance) GameController::instance->PlaySound("SoundButtonClick");
    // An empty line leaves the popup open so the player can go on typing. Otherwise the text is
    // read and sent before the field is cleared, and then the popup closes.
    if (!Message || Message->GetText().empty()) return;
    RaiseEventSendMessage(Message->GetText());
    Message->SetText("");
    ClosePopup(ChatPopup);
}

// ---- scene ----

namespace {

engine::Button* ChatButtonAt(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size,
                             const std::string& text, engine::Color colour, int font,
                             Vec2 anchor = {0.5f, 0.5f}) {
    GameObject* g =
        ChatPanel(name, parent, pos, size, colour, font, engine::Color::White(), anchor);
    g->GetComponent<engine::Image>()->sprite = "button";
    // Needs no null test, since ChatPanel has just made the Text as child 0.
    FirstText(g)->text = text;
    return g->AddComponent<engine::Button>();
}

// Makes no text child of its own. Placed in an otherwise empty object it becomes child 0, which is
// where SetPlayerEmojiMessageInBoard and SendGift look for the image to change.
GameObject* Picture(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size,
                    const std::string& sprite, Vec2 anchor = {0.5f, 0.5f}) {
    GameObject* g = GameObject::Create(name, parent);
    auto* rt = g->AddComponent<engine::RectTransform>();
    rt->anchor = anchor;
    rt->size = size;
    g->SetLocalPosition({pos.x, pos.y, 0});
    auto* img = g->AddComponent<engine::Image>();
    img->sprite = sprite;
    img->color = engine::Color::White();
    return g;
}

// A popup over a dimmed screen; returns its panel (the root is the panel's parent).
GameObject* ChatPopupPanel(const std::string& name, GameObject* parent, Vec2 size,
                           const std::string& title) {
    // The root holds both the dimmed screen and the panel, so callers store the panel's parent and
    // switch that on and off. Content goes into the returned panel, whose child 0 is already the
    // heading.
    GameObject* root = GameObject::Create(name, parent);
    root->AddComponent<engine::RectTransform>()->stretch = true;
    auto* dim = root->AddComponent<engine::Image>();
    dim->sprite = "square";
    dim->color = engine::Color{0, 0, 0, 0.45f};
    GameObject* panel = ChatPanel("Box", root, {0, 0}, size, engine::Color::FromHex("#2B3A67"), 52,
                                  engine::Color::White());
    panel->GetComponent<engine::Image>()->sprite = "gradient_panel";
    GameObject* heading = panel->GetChild(0);
    // Puts the heading's centre 60 units below the top edge: y 490 in a panel 1100 high and 460 in
    // one 1040 high, level with the "BtnClose" buttons of the chat and emoji popups.
    heading->SetLocalPosition({0, size.y / 2 - 60, 0});
    heading->GetComponent<engine::RectTransform>()->size = {size.x - 200, 80};
    FirstText(panel)->text = title;
    root->SetActive(false);
    return panel;
}

}  // namespace

void BuildMatchChat(GameObject* hud, GameController* gc) {
    GameObject* root = GameObject::Create("Chat", hud);
    root->AddComponent<engine::RectTransform>()->stretch = true;
    auto* chat = root->AddComponent<ChatHandeller>();
    EmojiChatDialogController* gifts = nullptr;
    // The buttons beside the own card go first, so the popups' dimmed screens cover them.
    GameObject* controls = GameObject::Create("Controls", root);
    controls->AddComponent<engine::RectTransform>()->stretch = true;
    for (int s = 0; s < 4; ++s) {
        const Vec3 at = SeatAnchor(hud, s);
        chat->SeatPlaces[static_cast<std::size_t>(s)] = at;
        const std::string n = std::to_string(s);
        // Above a seat at the bottom of the screen, below one at the top: always towards the
        // board, never over the menu buttons.
        const float dir = at.y > engine::kCanvasHeight / 2 ? -1.0f : 1.0f;
        auto& box = chat->PlayerChatBox[static_cast<std::size_t>(s)];
        // For a seat at y 300 in the lower half, the text box is centred at 440, the sticker at
        // 450 and the gift bubble at 560. The box ends at 488 and the bubble starts at 510, so a
        // line and a gift can show together; box and sticker share one place. In the upper half
        // the offsets are mirrored.
        box = ChatPanel("PlayerChatBox_" + n, root, {at.x, at.y + dir * 140}, {440, 96},
                        engine::Color::White(), 34, engine::Color::FromHex("#1E2748"), kOnCanvas);
        box->SetActive(false);
        auto& sticker = chat->PlayerEmojiBox[static_cast<std::size_t>(s)];
        sticker = GameObject::Create("PlayerEmojiBox_" + n, root);
        auto* srt = sticker->AddComponent<engine::RectTransform>();
        srt->anchor = kOnCanvas;
        srt->size = {150, 150};
        sticker->SetLocalPosition({at.x, at.y + dir * 150, 0});
        Picture("Image", sticker, {0, 0}, {150, 150}, "GamePlay/sticker_1");
        sticker->SetActive(false);
        auto& bubble = chat->ChatItem[static_cast<std::size_t>(s)];
        bubble =
            ChatPanel("ChatItem_" + n, root, {at.x, at.y + dir * 260}, {480, 100},
                      engine::Color::FromHex("#8E44AD"), 36, engine::Color::White(), kOnCanvas);
        bubble->SetActive(false);
    }
    // A template that stays hidden; SendGift copies it with its picture and changes only the copy.
    chat->emoji = GameObject::Create("Emoji", root);
    auto* ert = chat->emoji->AddComponent<engine::RectTransform>();
    ert->anchor = kOnCanvas;
    ert->size = {170, 170};
    Picture("Image", chat->emoji, {0, 0}, {170, 170}, "emoji/1");
    chat->emoji->SetActive(false);

    // The chat popup: the log, the line being typed and its send button.
    GameObject* chat_panel = ChatPopupPanel("ChatPopup", root, {980, 1100}, "Chat");
    chat->ChatPopup = chat_panel->Parent();
    GameObject* log = ChatPanel("Log", chat_panel, {0, 60}, {900, 760},
                                engine::Color{0, 0, 0, 0.3f}, 28, engine::Color::White());
    chat->PlayerchatParent = log;
    // The y given here is where the newest log line sits, and SetPlayersMessageList stacks the
    // older ones upwards from it. Moving it, or changing the log's height, changes how many lines
    // fit, so kLogLinesShown has to follow.
    chat->ChatLineTemplate = ChatPanel("ChatLine", log, {0, -350}, {860, 48},
                                       engine::Color{1, 1, 1, 0.08f}, 28, engine::Color::White());
    FirstText(chat->ChatLineTemplate)->alignment = engine::TextAnchor::kMiddleLeft;
    chat->ChatLineTemplate->SetActive(false);
    GameObject* input_obj =
        ChatPanel("Message", chat_panel, {-120, -420}, {660, 100}, engine::Color::White(), 34,
                  engine::Color::FromHex("#1E2748"));
    chat->Message = input_obj->AddComponent<engine::InputField>();
    chat->Message->placeholder = "Type a message";
    chat->Message->character_limit = 120;
    chat->Message->font_size = 34;
    chat->ButtonSendMessage = ChatButtonAt("ButtonSendMessage", chat_panel, {345, -420}, {200, 100},
                                           "Send", engine::Color::FromHex("#27AE60"), 38);
    chat->ButtonSendMessage->on_click.Add([chat] { chat->OnClickSendMessage(); });
    engine::Button* chat_close = ChatButtonAt("BtnClose", chat_panel, {420, 490}, {100, 100}, "X",
                                              engine::Color::FromHex("#C0392B"), 48);
    chat_close->on_click.Add([chat] {
        if (GameController::instance) GameController::instance->PlaySound("SoundButtonClick");
        chat->ClosePopup(chat->ChatPopup);
    });

    // The emoji popup: the stickers and the ready-made phrases, free.
    GameObject* emoji_panel = ChatPopupPanel("EmojiPopup", root, {980, 1040}, "Say something");
    chat->EmojiPopup = emoji_panel->Parent();
    const auto& stickers = ChatHandeller::Stickers();
    // Four columns at x -345, -115, 115 and 345, in two rows at y 300 and 90. The grid holds
    // exactly eight: a ninth sticker (i = 8) would get x -345 and y 90, on top of the fifth.
    for (std::size_t i = 0; i < stickers.size(); ++i) {
        const float x = -345.0f + 230.0f * static_cast<float>(i % 4);
        const float y = (i < 4) ? 300.0f : 90.0f;
        GameObject* cell = ChatPanel(stickers[i].first, emoji_panel, {x, y}, {190, 190},
                                     engine::Color{1, 1, 1, 0.12f}, 20, engine::Color::Clear());
        Picture("Image", cell, {0, 0}, {150, 150}, "GamePlay/" + stickers[i].first);
        const std::string key = stickers[i].first;
        cell->AddComponent<engine::Button>()->on_click.Add([chat, key] {
            if (GameController::instance) GameController::instance->PlaySound("SoundButtonClick");
            chat->RaiseEventSendEmojiMessage(key);
            chat->ClosePopup(chat->EmojiPopup);
        });
    }
    const auto& phrases = ChatHandeller::Phrases();
    // Two columns, even indexes on the left, with the rows 100 units apart. Phrase 5 is odd and in
    // row 5 / 2 = 2, so it lands at x 225, y -270.
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        const float x = (i % 2 == 0) ? -225.0f : 225.0f;
        const float y = -70.0f - 100.0f * static_cast<float>(i / 2);
        const std::string phrase = phrases[i];
        ChatButtonAt("Phrase_" + std::to_string(i), emoji_panel, {x, y}, {430, 86}, phrase,
                     engine::Color::FromHex("#4C5C96"), 34)
            ->on_click.Add([chat, phrase] {
                if (GameController::instance)
                    GameController::instance->PlaySound("SoundButtonClick");
                chat->RaiseEventSendChatMessage(phrase);
                chat->ClosePopup(chat->EmojiPopup);
            });
    }
    engine::Button* emoji_close = ChatButtonAt("BtnClose", emoji_panel, {420, 460}, {100, 100}, "X",
                                               engine::Color::FromHex("#C0392B"), 48);
    emoji_close->on_click.Add([chat] {
        if (GameController::instance) GameController::instance->PlaySound("SoundButtonClick");
        chat->ClosePopup(chat->EmojiPopup);
    });

    // The chat and emoji buttons just under the player's own card (this client sits at seat 0);
    // the seat's dice shows beside the card, where nothing may cover it.
    GameObject* own_ui = ChildNamed(hud, "PlayerUi_0");
    GameObject* own_avatar = ChildNamed(own_ui, "BtnProfile");
    // Without the own picture the buttons are placed from seat 0's name position instead.
    const Vec3 own = own_avatar ? own_avatar->LocalPosition() : chat->SeatPlaces[0];
    // The chat button spans own.x - 45 to own.x + 85 and the emoji button own.x + 105 to own.x +
    // 235, which leaves 20 units between them. Change the width or offset of one together with the
    // other.
    chat->ChatButton = ChatButtonAt("ChatButton", controls, {own.x + 20, own.y - 150}, {130, 100},
                                    "Chat", engine::Color::FromHex("#2980B9"), 30, kOnCanvas);
    chat->ChatButton->on_click.Add([chat] {
        if (GameController::instance) GameController::instance->PlaySound("SoundButtonClick");
        chat->OpenPopup(chat->ChatPopup);
    });
    chat->EmojiButton =
        ChatButtonAt("EmojiButton", controls, {own.x + 170, own.y - 150}, {130, 100}, "",
                     engine::Color::FromHex("#F39C12"), 30, kOnCanvas);
    Picture("Icon", chat->EmojiButton->GetGameObject(), {0, 0}, {76, 76}, "GamePlay/sticker_1");
    chat->EmojiButton->on_click.Add([chat] {
        if (GameController::instance) GameController::instance->PlaySound("SoundButtonClick");
        chat->OpenPopup(chat->EmojiPopup);
    });

    // Each seat's gift button, on its picture's corner; it opens the gift dialog for that seat.
    gifts = BuildGiftDialog(root);
    chat->GiftDialog = gifts;
    // A null `gc` ends the loop at once, so the chat works without gift buttons. A seat lacking
    // its controller, its card or its picture is skipped and its BtnGift is left as it was.
    for (int s = 0; s < 4 && gc; ++s) {
        PlayerController* seat = gc->gamePlayers[static_cast<std::size_t>(s)];
        GameObject* ui = ChildNamed(hud, "PlayerUi_" + std::to_string(s));
        GameObject* avatar = ChildNamed(ui, "BtnProfile");
        if (!seat || !ui || !avatar) continue;
        const Vec3 a = avatar->LocalPosition();
        GameObject* gift =
            Picture("BtnGift", ui, {a.x + 62, a.y + 62}, {76, 76}, "circle", kOnCanvas);
        gift->GetComponent<engine::Image>()->color = engine::Color::FromHex("#FFF3E0");
        Picture("Icon", gift, {0, 0}, {62, 62}, "emoji/6");
        seat->BtnGift = gift->AddComponent<engine::Button>();
        // The receiver's id is read at the click and not while building, so it is that of whoever
        // holds the seat then. It is fixed as `to` for that opening of the dialog, and both user
        // ids are filled in here before the gift goes to OnClickGiftItem.
        seat->BtnGift->on_click.Add([chat, gifts, seat] {
            if (GameController::instance) GameController::instance->PlaySound("SoundButtonClick");
            const std::string to = seat->UserId;
            gifts->Init([chat, to](records::GiftItemData data) {
                data.FromUserId = Preferences::GetUserId();
                data.ToUserId = to;
                chat->OnClickGiftItem(data);
            });
        });
        gift->SetActive(false);
    }

    // The message popup: its button only closes it; the match goes on.
    GameObject* message_panel = ChatPopupPanel("MessagePopup", root, {860, 460}, "Message");
    chat->MessagePopup = message_panel->Parent();
    chat->MessagePopupText =
        FirstText(ChatPanel("Text", message_panel, {0, 30}, {760, 180}, engine::Color::Clear(), 40,
                            engine::Color::White()));
    chat->MessagePopupClose = ChatButtonAt("BtnClose", message_panel, {0, -150}, {260, 100}, "OK",
                                           engine::Color::FromHex("#555F7A"), 40);
    GameObject* popup = chat->MessagePopup;
    // Hides the popup directly and not through ClosePopup, so the dice lock stays as it was, in
    // keeping with ShowMessagePopup, which does not set it.
    chat->MessagePopupClose->on_click.Add([popup] {
        if (GameController::instance) GameController::instance->PlaySound("SoundButtonClick");
        popup->SetActive(false);
    });
}

}  // namespace korvani::match
