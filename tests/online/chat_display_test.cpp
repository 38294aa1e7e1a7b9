// The in-match chat and gift display on a headless engine: lines and gifts come in as the relay
// delivers them (through the event controller, and the room's "SendGift" announcement), and the
// gift payment goes out through the web-call controller over a fake channel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "match/game_scene.h"
#include "match/gift_dialog.h"
#include "match/match_chat.h"
#include "match/player_controller.h"
#include "match_fixture.h"
#include "online/event_controller.h"
#include "online/player_searching.h"
#include "online/relay_manager.h"
#include "online/web_rpc_channel.h"
#include "records/json.h"

namespace korvani::online {
namespace {

using match::ChatHandeller;
using records::Code;
using Ev = records::Constants::LudoEvent;
constexpr int kFromRoom = 0;  // the referee's sender number

struct FakeChannel : IWebRpcChannel {
    void ReconnectToServer(std::function<void()> on_ready, bool) override { on_ready(); }
    void SendWebRpc(const std::string& method, const std::string& text) override {
        sent.push_back({method, nlohmann::json::parse(text, nullptr, false)});
    }
    void SetWebRpcResponse(std::function<void(const std::string&)> h) override { handler = h; }
    std::vector<std::pair<std::string, nlohmann::json>> sent;
    std::function<void(const std::string&)> handler;
};

class ChatDisplayTest : public match::testing::MatchTest {
  protected:
    void SetUp() override {
        MatchTest::SetUp();
        Preferences::UserProfile me;
        me.userId = "u0";
        me.userName = "Asha";
        me.currentGold = 10;
        Preferences::SetUserProfile(me);
        Preferences::SetInt(PrefKeys::kGameChatOn, 1);
        CreateRelayManager();
        rpc_ = CreateRPCController(&channel_);
        engine::SceneManager::RegisterScene(match::kGameSceneName, [] {
            match::BuildGameScene();
            AddSearchPanel();
            AddEventController();
        });
        ASSERT_TRUE(driver_->StartOnlineScene());
        ASSERT_NE(EventController::Instance, nullptr);
        ASSERT_NE(ChatHandeller::Instance, nullptr);
        Send(Ev::SET_POSITION, R"([{"Pos":0},{"Pos":1},{"Pos":2},{"Pos":3}])");
        Send(Ev::SET_PLAYER_DATA, R"([{"UserId":"u0","UserName":"Asha","position":0},)"
                                  R"({"UserId":"u2","UserName":"Ravi","position":2}])");
    }
    void TearDown() override {
        match::GameController::LoadSceneHook = nullptr;
        records::Constants::GamePlay = "GamePlay_Local";
        MatchTest::TearDown();
    }
    static void Send(Ev code, const std::string& content, int sender = kFromRoom) {
        EventController::Instance->ServerResponse(Code(code), content, sender);
    }
    static ChatHandeller& Chat() { return *ChatHandeller::Instance; }
    // The seat (0..3) of a user id on this board.
    int SeatOf(const std::string& user) const {
        for (int s = 0; s < 4; ++s)
            if (gc()->gamePlayers[static_cast<std::size_t>(s)]->UserId == user) return s;
        return -1;
    }
    static std::string BoxText(engine::GameObject* box) {
        if (!box || !box->ActiveSelf()) return "";
        return box->GetChild(0)->GetComponent<engine::Text>()->text;
    }
    std::string ChatBox(const std::string& user) const {
        return BoxText(Chat().PlayerChatBox[static_cast<std::size_t>(SeatOf(user))]);
    }
    // The picture the seat's sticker box shows, "" while hidden.
    std::string StickerBox(const std::string& user) const {
        engine::GameObject* box = Chat().PlayerEmojiBox[static_cast<std::size_t>(SeatOf(user))];
        if (!box || !box->ActiveSelf()) return "";
        return box->GetChild(0)->GetComponent<engine::Image>()->sprite;
    }
    std::string Bubble(const std::string& user) const {
        return BoxText(Chat().ChatItem[static_cast<std::size_t>(SeatOf(user))]);
    }
    static std::string Line(const std::string& user, const std::string& text) {
        return R"({"UserId":")" + user + R"(","UserName":"Ravi","Message":")" + text + R"("})";
    }
    static std::string Gift(int type, const std::string& from, const std::string& to,
                            const std::string& message = "", int id = 3) {
        return R"({"Id":)" + std::to_string(id) + R"(,"Message":")" + message + R"(","type":)" +
               std::to_string(type) + R"(,"Cost":5,"FromUserId":")" + from + R"(","ToUserId":")" +
               to + R"("})";
    }
    FakeChannel channel_;
    RPCController* rpc_ = nullptr;
};

TEST_F(ChatDisplayTest, EachKindShowsAtTheSendersSeatAndTheTypedLineInTheLog) {
    Send(Ev::SEND_MESSAGE_EVENT, Line("u2", "hello"));
    Send(Ev::SEND_TEXT_MESSAGE_EVENT, R"({"UserId":"u0","Message":"Good luck!"})");
    Send(Ev::SEND_EMOJI_MESSAGE_EVENT, R"({"UserId":"u2","Emoji":null,"EmojIndex":"sticker_6"})");
    EXPECT_EQ(ChatBox("u2"), "hello");
    EXPECT_EQ(ChatBox("u0"), "Good luck!");
    EXPECT_EQ(StickerBox("u2"), "GamePlay/sticker_6");
    EXPECT_EQ(Chat().LogLines(), std::vector<std::string>{"Ravi : hello"});
    // A line raised by a member (not relayed by the room) is nobody's word; an unknown user and
    // an unknown sticker show nothing.
    Send(Ev::SEND_MESSAGE_EVENT, Line("u0", "forged"), /*sender=*/2);
    Send(Ev::SEND_MESSAGE_EVENT, Line("stranger", "who?"));
    Send(Ev::SEND_EMOJI_MESSAGE_EVENT, R"({"UserId":"u0","Emoji":null,"EmojIndex":"nope"})");
    EXPECT_EQ(ChatBox("u0"), "Good luck!");
    EXPECT_EQ(StickerBox("u0"), "");
    EXPECT_EQ(Chat().LogLines().size(), 1u);
}

// Part of the display rules: each line's box hides 1.5 s after that line arrived, and a newer
// line does not restart an older line's time; a newer gift replaces the bubble and its 4 s.
TEST_F(ChatDisplayTest, BoxesAndBubblesKeepTheirTimes) {
    struct Step {
        double at_s;         // time of the step since the first line
        const char* send;    // "line:<text>", "gift:<text>" or "" (only look)
        const char* box;     // what u2's chat box shows then
        const char* bubble;  // what u2's gift bubble shows then
    };
    const std::vector<Step> steps = {
        {0.0, "line:first", "first", ""},
        {1.0, "line:second", "second", ""},
        {1.4, "", "second", ""},
        {1.6, "", "", ""},  // hidden 1.5 s after the first line came
        {2.0, "gift:one", "", "one"},
        {5.0, "gift:two", "", "two"},
        {6.5, "", "", "two"},  // the first gift's 4 s are over, the second's are not
        {9.1, "", "", ""},
    };
    double now = 0;
    for (const Step& s : steps) {
        driver_->RunFor(s.at_s - now);
        now = s.at_s;
        const std::string send = s.send;
        if (send.rfind("line:", 0) == 0) Send(Ev::SEND_MESSAGE_EVENT, Line("u2", send.substr(5)));
        if (send.rfind("gift:", 0) == 0) Chat().SendGift(Gift(0, "u2", "u0", send.substr(5)));
        EXPECT_EQ(ChatBox("u2"), s.box) << "at " << s.at_s;
        EXPECT_EQ(Bubble("u2"), s.bubble) << "at " << s.at_s;
    }
}

TEST_F(ChatDisplayTest, TheChatSwitchDecidesOnTheReceivingSide) {
    struct Case {
        int chat_on;
        bool text_shown;  // lines, phrases, stickers and chat gifts
    };
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.chat_on);
        Preferences::SetInt(PrefKeys::kGameChatOn, c.chat_on);
        Chat().HideChatMessages();
        driver_->RunFor(2.0);
        Send(Ev::SEND_MESSAGE_EVENT, Line("u2", "typed"));
        EXPECT_EQ(ChatBox("u2"), c.text_shown ? "typed" : "");
        Send(Ev::SEND_EMOJI_MESSAGE_EVENT,
             R"({"UserId":"u2","Emoji":null,"EmojIndex":"sticker_1"})");
        EXPECT_EQ(StickerBox("u2"), c.text_shown ? "GamePlay/sticker_1" : "");
        Chat().SendGift(Gift(0, "u2", "u0", "paid words"));
        EXPECT_EQ(Bubble("u2"), c.text_shown ? "paid words" : "");
        // An emoji gift flies whatever the switch says.
        Chat().SendGift(Gift(1, "u2", "u0"));
        EXPECT_EQ(Chat().FlyingEmojis(), 1);
        driver_->RunFor(5.0);
        EXPECT_EQ(Chat().FlyingEmojis(), 0);
    }
}

TEST_F(ChatDisplayTest, AnEmojiGiftToOnesOwnSeatFliesAndPlaysItsScale) {
    Chat().SendGift(Gift(1, "u0", "u0"));
    ASSERT_EQ(Chat().FlyingEmojis(), 1);
    driver_->RunFor(0.6);  // the flight to the same place is over, the scale has begun
    EXPECT_EQ(Chat().FlyingEmojis(), 1);
    driver_->RunFor(4.0);  // 0.3 + 5 x 0.5 + 0.3 s in all after the flight
    EXPECT_EQ(Chat().FlyingEmojis(), 0);
    // A gift naming somebody without a seat shows nothing.
    Chat().SendGift(Gift(1, "u0", "stranger"));
    EXPECT_EQ(Chat().FlyingEmojis(), 0);
}

// The gift goes to the chosen seat's player; a gift costing exactly the gold is allowed; a
// gift beyond it, and a gift the backend refuses, only open the popup, whose button closes it:
// the player stays in the match.
TEST_F(ChatDisplayTest, PayingForAGift) {
    std::string loaded;
    match::GameController::LoadSceneHook = [&](const std::string& name) { loaded = name; };
    Chat().NewGiftKey = [] { return std::string("key-1"); };
    records::GiftItemData gift;
    gift.Id = 2;
    gift.type = 1;
    gift.Cost = 10;  // exactly the gold
    gift.FromUserId = "u0";
    gift.ToUserId = "u2";
    Chat().OnClickGiftItem(gift);
    ASSERT_EQ(channel_.sent.size(), 1u);
    EXPECT_EQ(channel_.sent[0].first, "sendemoji");
    const auto& data = channel_.sent[0].second["Data"];
    EXPECT_EQ(data["ToUserId"], "u2") << "addressed to the chosen seat";
    EXPECT_EQ(data["FromUserId"], "u0");
    EXPECT_EQ(data["GiftKey"], "key-1");
    EXPECT_FALSE(Chat().MessagePopup->ActiveSelf());

    // The backend refuses it: nobody is told of a gift, the popup shows the reply's message,
    // its button closes it.
    channel_.handler(R"({"Status":false,"Message":"The gift price has changed, please try again",)"
                     R"("Method":"sendemoji","ActionCode":0,"Data":{}})");
    ASSERT_TRUE(Chat().MessagePopup->ActiveSelf());
    EXPECT_EQ(Chat().MessagePopupText->text, "The gift price has changed, please try again");
    Chat().MessagePopupClose->Click();
    driver_->RunFor(0.1);
    EXPECT_FALSE(Chat().MessagePopup->ActiveSelf());
    EXPECT_EQ(loaded, "") << "a refused gift never leaves the match";

    // Beyond the gold: not even asked.
    gift.Cost = 11;
    Chat().OnClickGiftItem(gift);
    EXPECT_EQ(channel_.sent.size(), 1u);
    EXPECT_TRUE(Chat().MessagePopup->ActiveSelf());
    Chat().MessagePopupClose->Click();
    EXPECT_EQ(loaded, "");

    // A chat gift with the switch off.
    Preferences::SetInt(PrefKeys::kGameChatOn, 0);
    gift.type = 0;
    gift.Cost = 5;
    gift.Message = "Good game!";
    Chat().OnClickGiftItem(gift);
    EXPECT_EQ(Chat().MessagePopupText->text, ChatHandeller::kEnableChat);
    EXPECT_EQ(channel_.sent.size(), 1u);
}

// The player's own controls: the buttons beside the own card open the popups (the dice cannot
// be tapped meanwhile), each sends its line in the player's name, and the room's relay of it
// shows it at the player's seat and, for a typed line, in the log.
TEST_F(ChatDisplayTest, TheOwnControlsSendEachKindAndTheRelayedLinesShowAtTheOwnSeat) {
    std::vector<std::pair<std::string, std::string>> raised;
    match::GameController::RaiseEvent = [&](const std::string& name, const std::string& content) {
        raised.push_back({name, content});
    };
    ASSERT_TRUE(Chat().ChatButton->GetGameObject()->ActiveSelf());
    ASSERT_TRUE(Chat().EmojiButton->GetGameObject()->ActiveSelf());

    Chat().ChatButton->Click();
    EXPECT_TRUE(Chat().ChatPopup->ActiveSelf());
    EXPECT_TRUE(match::GameController::IsDiceTouchDeActive) << "the dice are locked";
    Chat().ButtonSendMessage->Click();  // nothing typed: nothing sent, the popup stays
    EXPECT_TRUE(raised.empty());
    Chat().Message->SetText("my turn now");
    Chat().ButtonSendMessage->Click();
    EXPECT_FALSE(Chat().ChatPopup->ActiveSelf());
    EXPECT_FALSE(match::GameController::IsDiceTouchDeActive);

    Chat().EmojiButton->Click();
    EXPECT_TRUE(match::GameController::IsDiceTouchDeActive);
    engine::GameObject* popup = Chat().EmojiPopup;
    popup->FindInChildren("sticker_3")->GetComponent<engine::Button>()->Click();
    EXPECT_FALSE(popup->ActiveSelf());
    Chat().EmojiButton->Click();
    popup->FindInChildren("Phrase_1")->GetComponent<engine::Button>()->Click();
    EXPECT_FALSE(match::GameController::IsDiceTouchDeActive);

    ASSERT_EQ(raised.size(), 3u);
    EXPECT_EQ(raised[0].first, "SEND_MESSAGE_EVENT");
    EXPECT_EQ(raised[0].second, R"({"UserId":"u0","UserName":"Asha","Message":"my turn now"})");
    EXPECT_EQ(raised[1].first, "SEND_EMOJI_MESSAGE_EVENT");
    EXPECT_EQ(raised[1].second, R"({"UserId":"u0","Emoji":null,"EmojIndex":"sticker_3"})");
    EXPECT_EQ(raised[2].first, "SEND_TEXT_MESSAGE_EVENT");
    EXPECT_EQ(raised[2].second, R"({"UserId":"u0","Message":"Well played!"})");

    // The room relays them back as they were sent (it labels them with the same id).
    Send(Ev::SEND_MESSAGE_EVENT, raised[0].second);
    EXPECT_EQ(ChatBox("u0"), "my turn now");
    Send(Ev::SEND_EMOJI_MESSAGE_EVENT, raised[1].second);
    EXPECT_EQ(StickerBox("u0"), "GamePlay/sticker_3");
    Send(Ev::SEND_TEXT_MESSAGE_EVENT, raised[2].second);
    EXPECT_EQ(ChatBox("u0"), "Well played!");
    EXPECT_EQ(Chat().LogLines(), std::vector<std::string>{"Asha : my turn now"});
}

// A free table's computer seats (the referee names them "bot-...") get no gift button: the
// backend would refuse a gift to them.
TEST_F(ChatDisplayTest, ComputerSeatsHaveNoGiftButton) {
    Send(Ev::SET_PLAYER_DATA, R"([{"UserId":"u0","UserName":"Asha","position":0},)"
                              R"({"UserId":"bot-3fa9c1","UserName":"Kiran","position":1},)"
                              R"({"UserId":"u2","UserName":"Ravi","position":2}])");
    driver_->RunFor(0.1);
    match::PlayerController* bot =
        gc()->gamePlayers[static_cast<std::size_t>(SeatOf("bot-3fa9c1"))];
    match::PlayerController* ravi = gc()->gamePlayers[static_cast<std::size_t>(SeatOf("u2"))];
    ASSERT_NE(bot->BtnGift, nullptr);
    EXPECT_FALSE(bot->BtnGift->GetGameObject()->ActiveInHierarchy());
    EXPECT_TRUE(ravi->BtnGift->GetGameObject()->ActiveInHierarchy());
}

// A seat's gift button opens the gift dialog (dice locked while it shows); an item chosen pays
// for a gift to that seat's player.
TEST_F(ChatDisplayTest, AGiftButtonOpensTheDialogForThatSeat) {
    match::PlayerController* ravi = gc()->gamePlayers[static_cast<std::size_t>(SeatOf("u2"))];
    ASSERT_NE(ravi->BtnGift, nullptr);
    driver_->RunFor(0.1);  // the seat's texts and buttons show with the seat
    ASSERT_TRUE(ravi->BtnGift->GetGameObject()->ActiveInHierarchy());
    ravi->BtnGift->Click();
    match::EmojiChatDialogController* dialog = Chat().GiftDialog;
    ASSERT_TRUE(dialog->Shown());
    EXPECT_TRUE(match::GameController::IsDiceTouchDeActive);
    ASSERT_FALSE(channel_.sent.empty());
    EXPECT_EQ(channel_.sent.back().first, "getemojicost");
    channel_.handler(R"({"Status":true,"Message":"","Method":"getemojicost","ActionCode":0,)"
                     R"("Data":{"ChatCost":5,"EmojiCost":10}})");
    ASSERT_TRUE(dialog->PricesKnown());
    EXPECT_EQ(dialog->emojiItems[0].txtCost->text, "10");
    EXPECT_EQ(dialog->txtChatCost->text, "Each phrase costs 5");
    dialog->emojiItems[3].button->Click();
    driver_->RunFor(0.5);  // the slide out
    EXPECT_FALSE(dialog->Shown());
    EXPECT_FALSE(match::GameController::IsDiceTouchDeActive);
    ASSERT_EQ(channel_.sent.back().first, "sendemoji");
    const auto& data = channel_.sent.back().second["Data"];
    EXPECT_EQ(data["ToUserId"], "u2");
    EXPECT_EQ(data["GiftType"], "Emoji");
    EXPECT_EQ(data["Cost"], "10");
}

TEST_F(ChatDisplayTest, WithTheSwitchOffTheChatButtonIsNotOfferedButStickersAre) {
    // Switched off in the in-match settings: the next frame takes the chat button away.
    Preferences::SetInt(PrefKeys::kGameChatOn, 0);
    driver_->RunFor(0.1);
    EXPECT_FALSE(Chat().ChatButton->GetGameObject()->ActiveSelf());
    EXPECT_TRUE(Chat().EmojiButton->GetGameObject()->ActiveSelf());
    Preferences::SetInt(PrefKeys::kGameChatOn, 1);
    driver_->RunFor(0.1);
    EXPECT_TRUE(Chat().ChatButton->GetGameObject()->ActiveSelf());
}

// The log keeps every typed line of the match; the newest fourteen show, the latest lowest.
TEST_F(ChatDisplayTest, TheLogKeepsEveryLineAndShowsTheNewest) {
    for (int i = 1; i <= 20; ++i)
        Send(Ev::SEND_MESSAGE_EVENT, Line("u2", "line " + std::to_string(i)));
    const auto lines = Chat().LogLines();
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines.front(), "Ravi : line 1");
    EXPECT_EQ(lines.back(), "Ravi : line 20");
    int shown = 0;
    float newest_y = 0, older_y = 0;
    for (int i = 0; i < Chat().PlayerchatParent->ChildCount(); ++i) {
        engine::GameObject* line = Chat().PlayerchatParent->GetChild(i);
        if (line == Chat().ChatLineTemplate || !line->ActiveSelf() || !line->GetChild(0)) continue;
        auto* text = line->GetChild(0)->GetComponent<engine::Text>();
        if (!text) continue;
        ++shown;
        if (text->text == "Ravi : line 20") newest_y = line->LocalPosition().y;
        if (text->text == "Ravi : line 19") older_y = line->LocalPosition().y;
    }
    EXPECT_EQ(shown, 14);
    EXPECT_LT(newest_y, older_y) << "the latest line is the lowest";
}

}  // namespace
}  // namespace korvani::online
