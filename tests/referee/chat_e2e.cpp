// In-match chat and paid gifts end to end on loopback: the relay service with the referee
// loaded, the real backend over SQLite, and three phones at a free table of three. A line
// reaches the table only in the name of the seat that sent it (the room relays it, labelled);
// a forged line and a flood go no further than their limits; a gift is paid once at the
// backend's price and shown once by the room, and a gift the backend refuses is shown to nobody.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "api_harness.h"
#include "fast_services.h"
#include "load/match_follower.h"
#include "records/constants.h"
#include "relayclient/relay_client.h"

namespace korvani::referee::testing {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
namespace rc = relayclient;
namespace api = korvani::api;
using Ev = records::Constants::LudoEvent;

constexpr const char* kLobby = "multiplayer_free_Classic_0_3";
constexpr const char* kRoom = "chat-table";

struct Heard {
    std::uint8_t code;
    json content;
    int sender;
};

struct Phone : rc::IListener {
    Phone(std::uint16_t port, const api::test::SignedIn& who) : follower(who.user_id) {
        settings.port = port;
        settings.token = who.token;
        settings.device_id = who.device;
        client.SetListener(this);
        client.Connect(settings);
    }
    ~Phone() override { client.SetListener(nullptr); }

    void Sit() {
        rc::RoomOptions o;
        o.lobby = kLobby;
        o.max_members = 3;
        o.empty_room_ttl_ms = 60000;
        o.plugin = "CustomPlugin";
        client.JoinOrCreateRoom(kRoom, o);
    }
    void JoinedRoom() override {
        const auto r = follower.Init();
        client.RaiseEvent(r.code, r.content);
    }
    void OnEvent(std::uint8_t code, const std::string& content, int sender) override {
        if (code == records::Code(Ev::SEND_MESSAGE_EVENT) ||
            code == records::Code(Ev::SEND_TEXT_MESSAGE_EVENT) ||
            code == records::Code(Ev::SEND_EMOJI_MESSAGE_EVENT))
            chat.push_back({code, json::parse(content, nullptr, false), sender});
        if (code == records::Code(Ev::WARNING_MESSAGE))
            warnings.push_back(json::parse(content, nullptr, false).value("Message", ""));
        if (sender != 0) return;
        if (!playing) return;
        for (const auto& request : follower.Apply(code, content))
            client.RaiseEvent(request.code, request.content);
    }
    void OnWebRpcResponse(const std::string& reply) override {
        replies.push_back(json::parse(reply, nullptr, false));
    }
    void OnRoomCall(const std::string& name, const json& args, int sender) override {
        calls.push_back({name, args, sender});
    }
    void OnRoomCallResult(std::uint64_t, bool ok, const json&,
                          const std::string& message) override {
        call_results.push_back({ok, message});
    }
    void Raise(Ev code, const json& content) {
        client.RaiseEvent(records::Code(code), content.dump());
    }
    std::size_t HeardFromOthers(std::uint8_t code) const {
        std::size_t n = 0;
        for (const auto& h : chat)
            if (h.code == code) ++n;
        return n;
    }

    rc::ClientSettings settings;
    rc::RelayClient client;
    load::MatchFollower follower;
    bool playing = true;  // follows the referee's turns
    std::vector<Heard> chat;
    std::vector<std::string> warnings;
    std::vector<json> replies;
    struct Call {
        std::string name;
        json args;
        int sender;
    };
    std::vector<Call> calls;
    std::vector<std::pair<bool, std::string>> call_results;
};

class ChatWithServices : public korvani::test::FastServicesTest<Phone> {
  protected:
    void SetUp() override {
        FastServicesTest::SetUp();
        if (HasFatalFailure()) return;
        for (const char* mobile : {"9400000101", "9400000102", "9400000103"}) {
            people.push_back(h.NewPlayer(mobile));
            ASSERT_FALSE(people.back().token.empty());
        }
        // A and B have gold for gifts; C has only the sign-up's bonus (if any).
        for (int i = 0; i < 2; ++i) {
            std::string error;
            ASSERT_TRUE(h.backend->GrantGold(people[i].user_id, 100 * 100, api::Purse::Deposit,
                                             "start-" + people[i].user_id, error))
                << error;
        }
        for (const auto& who : people) {
            phones.push_back(std::make_unique<Phone>(relay->Port(), who));
            Phone& p = *phones.back();
            ASSERT_TRUE(PlayUntil([&] { return p.client.IsConnectedAndReady(); }));
        }
    }
    Phone& A() { return *phones[0]; }
    Phone& B() { return *phones[1]; }
    Phone& C() { return *phones[2]; }
    api::Minor Total(const std::string& user) { return h.backend->BalancesOf(user)->Total(); }

    bool PlayUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            std::size_t ran = 0;
            for (auto& p : phones)
                ran += p->client.Poll();
            if (done()) return true;
            if (ran == 0) std::this_thread::sleep_for(1ms);
        }
        return done();
    }
    // Lets the phones run for a while (answers that must not come get their chance to).
    void Settle(std::chrono::milliseconds how_long) {
        PlayUntil([] { return false; }, how_long);
    }
    void StartMatch() {
        for (auto& p : phones)
            p->Sit();
        ASSERT_TRUE(PlayUntil([&] {
            for (auto& p : phones)
                if (!p->follower.running()) return false;
            return true;
        }));
    }
    json Rpc(Phone& p, const std::string& method, const json& data) {
        const std::size_t before = p.replies.size();
        json request{{"Method", method}, {"ActionCode", 0}, {"Data", data}};
        p.client.WebRpc(method, request.dump());
        EXPECT_TRUE(PlayUntil([&] { return p.replies.size() > before; }));
        return p.replies.size() > before ? p.replies.back() : json();
    }

    std::vector<api::test::SignedIn> people;
};

TEST_F(ChatWithServices, LinesReachTheTableInTheSendersNameOnlyAndAFloodIsHeld) {
    StartMatch();
    ASSERT_FALSE(HasFatalFailure());
    const auto line = records::Code(Ev::SEND_MESSAGE_EVENT);
    const auto phrase = records::Code(Ev::SEND_TEXT_MESSAGE_EVENT);
    const auto sticker = records::Code(Ev::SEND_EMOJI_MESSAGE_EVENT);
    const std::string a_id = people[0].user_id;

    // A types a line (claiming another name), says a phrase and sends a sticker: every phone,
    // A's own included, hears each once, from the room, in A's real name.
    A().Raise(Ev::SEND_MESSAGE_EVENT,
              {{"UserId", a_id}, {"UserName", "Somebody Else"}, {"Message", "hello table"}});
    A().Raise(Ev::SEND_TEXT_MESSAGE_EVENT, {{"UserId", a_id}, {"Message", "Well played!"}});
    A().Raise(Ev::SEND_EMOJI_MESSAGE_EVENT, {{"UserId", a_id}, {"EmojIndex", "sticker_3"}});
    ASSERT_TRUE(PlayUntil([&] {
        for (auto& p : phones)
            if (p->chat.size() < 3) return false;
        return true;
    }));
    for (auto& p : phones) {
        ASSERT_EQ(p->chat.size(), 3u);
        for (const auto& heard : p->chat) {
            EXPECT_EQ(heard.sender, 0) << "the room relays the line";
            EXPECT_EQ(heard.content["UserId"], a_id);
        }
        EXPECT_EQ(p->chat[0].code, line);
        EXPECT_EQ(p->chat[0].content["Message"], "hello table");
        EXPECT_NE(p->chat[0].content["UserName"], "Somebody Else") << "the seat's own name";
        EXPECT_EQ(p->chat[1].code, phrase);
        EXPECT_EQ(p->chat[1].content["Message"], "Well played!");
        EXPECT_EQ(p->chat[2].code, sticker);
        EXPECT_EQ(p->chat[2].content["EmojIndex"], "sticker_3");
    }

    // C forges a line in A's name: nobody hears it, C is told why.
    C().Raise(Ev::SEND_MESSAGE_EVENT,
              {{"UserId", a_id}, {"UserName", "A"}, {"Message", "I give up, I am bad"}});
    ASSERT_TRUE(PlayUntil([&] { return !C().warnings.empty(); }));
    EXPECT_EQ(C().warnings.back(), "user id is not the sender's");
    Settle(200ms);
    for (auto& p : phones)
        EXPECT_EQ(p->chat.size(), 3u) << "a forged line reaches nobody";

    // C floods a thousand lines in its own name: the others hear at most the burst plus what
    // refilled meanwhile, C gets one warning about it, and the match plays on to its end.
    const auto flood_start = std::chrono::steady_clock::now();
    const std::size_t warnings_before = C().warnings.size();
    for (int i = 0; i < 1000; ++i)
        C().Raise(Ev::SEND_MESSAGE_EVENT, {{"UserId", people[2].user_id},
                                           {"UserName", "C"},
                                           {"Message", "spam " + std::to_string(i)}});
    Settle(300ms);
    const double flood_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - flood_start)
            .count();
    const RefereeConfig rc = korvani::test::FastRefereeConfig();
    const std::size_t allowed =
        static_cast<std::size_t>(rc.chat_burst_max + flood_ms / rc.chat_refill_ms + 1);
    for (auto& p : {&A(), &B()}) {
        const std::size_t heard = p->HeardFromOthers(line) - 1;  // less A's own line
        EXPECT_GE(heard, 1u);
        EXPECT_LE(heard, allowed) << "the flood is held to the rate";
        EXPECT_LT(heard, 20u);
    }
    EXPECT_EQ(C().warnings.size() - warnings_before, 1u) << "one warning for the flood";
    ASSERT_TRUE(PlayUntil(
        [&] {
            for (auto& p : phones)
                if (!p->follower.over()) return false;
            return true;
        },
        60s))
        << "the match finishes normally";
}

TEST_F(ChatWithServices, AGiftIsPaidOnceAtTheBackendsPriceAndShownOnceByTheRoom) {
    StartMatch();
    ASSERT_FALSE(HasFatalFailure());
    for (auto& p : phones)
        p->playing = false;  // the board stays still while the gifts go round
    const std::string a_id = people[0].user_id, b_id = people[1].user_id, c_id = people[2].user_id;
    const json costs = Rpc(A(), "getemojicost", {{"UserId", a_id}});
    ASSERT_TRUE(costs.value("Status", false)) << costs;
    ASSERT_TRUE(costs.contains("Data")) << costs;
    const int emoji_cost = costs["Data"]["EmojiCost"], chat_cost = costs["Data"]["ChatCost"];
    ASSERT_GT(emoji_cost, 0);
    ASSERT_GT(chat_cost, 0);

    struct Case {
        const char* what;
        std::string type;  // GiftType of the call
        int gift_type;     // `type` of the room call
        json item;         // Id / Message
        int cost;
    };
    const std::vector<Case> cases = {
        {"emoji gift", "Emoji", 1, {{"Id", 4}, {"Message", ""}}, emoji_cost},
        {"chat gift", "Chat", 0, {{"Id", 0}, {"Message", "Good luck!"}}, chat_cost},
    };
    int key = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const api::Minor before = Total(a_id);
        const std::string gift_key = "gift-test-" + std::to_string(++key);
        const json pay{{"FromUserId", a_id}, {"ToUserId", b_id},  {"Cost", std::to_string(c.cost)},
                       {"GiftType", c.type}, {"RoomName", kRoom}, {"GiftKey", gift_key}};
        const json paid = Rpc(A(), "sendemoji", pay);
        ASSERT_TRUE(paid.value("Status", false)) << paid;
        EXPECT_EQ(paid["Data"].value("GiftKey", ""), gift_key);
        // The call resent (a lost answer) charges nothing more.
        EXPECT_TRUE(Rpc(A(), "sendemoji", pay).value("Status", false));
        EXPECT_EQ(Total(a_id), before - c.cost * 100) << "charged once, at the backend's price";

        // The room shows it, with the backend's price whatever the caller wrote, in A's name.
        json gift = c.item;
        gift["type"] = c.gift_type;
        gift["Cost"] = 1;
        gift["FromUserId"] = a_id;
        gift["ToUserId"] = b_id;
        gift["GiftKey"] = gift_key;
        const std::size_t shown_before = B().calls.size();
        A().client.CallRoom("SendGift", gift.dump());
        ASSERT_TRUE(PlayUntil([&] {
            for (auto& p : phones)
                if (p->calls.size() <= shown_before) return false;
            return true;
        }));
        for (auto& p : phones) {
            const json shown = p->calls.back().args.is_string()
                                   ? json::parse(p->calls.back().args.get<std::string>())
                                   : p->calls.back().args;
            EXPECT_EQ(p->calls.back().name, "SendGift");
            EXPECT_EQ(shown["Cost"], c.cost);
            EXPECT_EQ(shown["FromUserId"], a_id);
            EXPECT_EQ(shown["ToUserId"], b_id);
            EXPECT_EQ(shown["type"], c.gift_type);
        }
        // The room call resent: not shown again, not charged again.
        const std::size_t results = A().call_results.size();
        A().client.CallRoom("SendGift", gift.dump());
        ASSERT_TRUE(PlayUntil([&] { return A().call_results.size() > results; }));
        EXPECT_FALSE(A().call_results.back().first);
        Settle(100ms);
        for (auto& p : phones)
            EXPECT_EQ(p->calls.size(), shown_before + 1);
        EXPECT_EQ(Total(a_id), before - c.cost * 100);
    }

    // C spends its gold on gifts down to the last one: a gift costing exactly the gold left is
    // taken; then C's gold does not cover a gift, "sendemoji" is refused, and the room call
    // shows nothing to anybody (the room's payment is refused at the backend too).
    int spent = 0;
    while (Total(c_id) >= emoji_cost * 100 && spent < 1000) {
        const bool exactly = Total(c_id) == emoji_cost * 100;
        const json r = Rpc(C(), "sendemoji",
                           {{"FromUserId", c_id},
                            {"ToUserId", a_id},
                            {"Cost", std::to_string(emoji_cost)},
                            {"GiftType", "Emoji"},
                            {"RoomName", kRoom},
                            {"GiftKey", "spend-" + std::to_string(++spent)}});
        ASSERT_TRUE(r.value("Status", false)) << r << (exactly ? " (exactly the gold)" : "");
    }
    const api::Minor c_before = Total(c_id);
    ASSERT_LT(c_before, emoji_cost * 100);
    const json refused = Rpc(C(), "sendemoji",
                             {{"FromUserId", c_id},
                              {"ToUserId", a_id},
                              {"Cost", std::to_string(emoji_cost)},
                              {"GiftType", "Emoji"},
                              {"RoomName", kRoom},
                              {"GiftKey", "poor-1"}});
    EXPECT_FALSE(refused.value("Status", true)) << refused;
    const std::size_t shown = A().calls.size();
    const std::size_t c_results = C().call_results.size();
    C().client.CallRoom("SendGift", json{{"Id", 2},
                                         {"Message", ""},
                                         {"type", 1},
                                         {"Cost", 0},
                                         {"FromUserId", c_id},
                                         {"ToUserId", a_id},
                                         {"GiftKey", "poor-1"}}
                                        .dump());
    ASSERT_TRUE(PlayUntil([&] { return C().call_results.size() > c_results; }));
    EXPECT_FALSE(C().call_results.back().first);
    Settle(100ms);
    for (auto& p : phones)
        EXPECT_EQ(p->calls.size(), shown) << "a refused gift is shown to nobody";
    EXPECT_EQ(Total(c_id), c_before);
    EXPECT_TRUE(h.LedgerBalanced());
}

}  // namespace
}  // namespace korvani::referee::testing
