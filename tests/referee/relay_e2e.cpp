// Whole paid matches end to end on loopback: the relay service with the referee loaded, the real
// backend over SQLite in a temporary folder, and simulated phones that sign in, find each other
// through the lobby's random join (creating the room when none is found), and play with the
// computer's choice of pin. The backend's ledger must show each stake taken once and the prize
// paid once; a paid room without an opponent charges nobody; a phone that drops mid-match comes
// back as the same member and the match still ends.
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
#include "referee/register.h"
#include "relay/plugin_registry.h"
#include "relay/relay_server.h"
#include "relayclient/protocol.h"
#include "relayclient/relay_client.h"

namespace korvani::referee::testing {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using namespace std::chrono_literals;
namespace rc = relayclient;
namespace api = korvani::api;

constexpr const char* kLobby = "multiplayer_Classic_10_2";
constexpr api::Minor kFeeMinor = 10 * 100;
constexpr api::Minor kPrizeMinor = 18 * 100;  // 9 per seat of "on-10", two seats

// The room property every room of the lobby carries; a random join expects it without a room
// name (the phone passes none).
std::string RoomPropertiesText(const std::string& room) {
    ojson rp{{"LobbyName", kLobby},   {"BetId", "on-10"},  {"BetType", "Online"},
             {"GameMode", "Classic"}, {"BetAmount", "10"}, {"MaxPlayer", 2},
             {"GameRoom", room}};
    return rp.dump();
}

// One phone: a relay client, the match follower, and the lobby's matchmaking path.
struct Phone : rc::IListener {
    explicit Phone(std::uint16_t port, std::string token = "", std::string device = "")
        : follower("") {
        settings.port = port;
        settings.token = std::move(token);
        settings.device_id = std::move(device);
        client.SetListener(this);
        client.Connect(settings);
    }
    ~Phone() override { client.SetListener(nullptr); }

    // Public matchmaking: a random join in the lobby; when nothing is found, a fresh room.
    void FindMatch(const std::string& fresh_room) {
        fresh_room_ = fresh_room;
        follower = load::MatchFollower(client.UserId());
        client.JoinRandomRoom(kLobby, json{{"RoomProperties", RoomPropertiesText("")}}, 2, true);
    }
    void Rejoin(const std::string& room) {
        rejoining_ = true;
        client.RejoinRoom(room);
    }

    void RelayJoinRandomFailed(const rc::ErrorInfo& e) override {
        random_failures.push_back(e.code);
        rc::RoomOptions o;
        o.lobby = kLobby;
        o.max_members = 2;
        o.player_ttl_ms = 1;
        o.empty_room_ttl_ms = 360000;
        o.plugin = "CustomPlugin";
        o.properties = json{{"RoomProperties", RoomPropertiesText(fresh_room_)}};
        client.JoinOrCreateRoom(fresh_room_, o);
    }
    void CreatedRoom() override { ++created; }
    void JoinedRoom() override {
        ++joined;
        // The same member coming back is refreshed by the referee; a new one asks for its seat.
        if (!rejoining_) Raise(follower.Init());
        rejoining_ = false;
    }
    void RelayJoinRoomFailed(const rc::ErrorInfo& e) override { join_failures.push_back(e.code); }
    void OnRelayPlayerActivityChanged(const rc::Player& p) override {
        activity.push_back(p.active);
    }
    void OnEvent(std::uint8_t code, const std::string& content, int sender) override {
        if (sender != 0) return;  // the other phones' requests; only the room's word counts
        for (const auto& request : follower.Apply(code, content))
            Raise(request);
    }
    void OnWebRpcResponse(const std::string& reply) override {
        replies.push_back(json::parse(reply, nullptr, false));
    }
    void OnBound(const std::string& user, const std::string& token) override {
        bound_user = user;
        bound_token = token;
    }
    void Raise(const load::Request& r) { client.RaiseEvent(r.code, r.content); }

    rc::ClientSettings settings;
    rc::RelayClient client;
    load::MatchFollower follower;
    std::vector<int> random_failures, join_failures;
    std::vector<bool> activity;
    std::vector<json> replies;
    std::string bound_user, bound_token;
    int created = 0, joined = 0;

  private:
    std::string fresh_room_;
    bool rejoining_ = false;
};

class RelayWithBackend : public korvani::test::FastServicesTest<Phone> {
  protected:
    Phone& NewPhone(const std::string& token = "", const std::string& device = "") {
        phones.push_back(std::make_unique<Phone>(relay->Port(), token, device));
        return *phones.back();
    }
    // A player who signed up elsewhere and presents the backend's session token, with gold.
    Phone& SignedInPhone(const std::string& mobile) {
        api::test::SignedIn who = h.NewPlayer(mobile);
        EXPECT_FALSE(who.token.empty());
        Grant(who.user_id);
        Phone& p = NewPhone(who.token, who.device);
        EXPECT_TRUE(PlayUntil([&] { return p.client.IsConnectedAndReady(); }));
        EXPECT_EQ(p.client.UserId(), who.user_id);
        return p;
    }
    void Grant(const std::string& user) {
        std::string error;
        EXPECT_TRUE(
            h.backend->GrantGold(user, 100 * 100, api::Purse::Deposit, "start-" + user, error))
            << error;
    }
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
    // Both phones find the same room: the first creates it after its random join failed, the
    // second finds it by random join.
    void Match(Phone& a, Phone& b) {
        a.FindMatch("room-a");
        ASSERT_TRUE(PlayUntil([&] { return a.joined == 1; }));
        EXPECT_EQ(a.random_failures, std::vector<int>{rc::error_code::kNoMatchFound});
        EXPECT_EQ(a.created, 1);
        b.FindMatch("room-b");
        ASSERT_TRUE(PlayUntil([&] { return b.joined == 1; }));
        EXPECT_TRUE(b.random_failures.empty());
        EXPECT_EQ(b.client.RoomName(), "room-a");
    }
    std::string Winner(const Phone& p) {
        for (const auto& entry : p.follower.result())
            if (entry.value("IsWinner", false)) return entry.value("UserId", "");
        return "";
    }
    // What the phones saw of the finished match agrees, and the winner's pins are all home.
    void ExpectSameFinalBoard(const Phone& a, const Phone& b, const std::string& winner) {
        EXPECT_EQ(a.follower.board(), b.follower.board());
        const Phone& w = a.client.UserId() == winner ? a : b;
        const int seat = w.follower.position();
        for (int pin = 0; pin < rules::kPinsPerSeat; ++pin)
            EXPECT_EQ(w.follower.board()[rules::PinId(seat, pin)], 57) << "pin " << pin;
    }
};

TEST_F(RelayWithBackend, PaidClassicMatchTakesEachStakeOnceAndPaysThePrizeOnce) {
    // One player signs up through the relay's web calls and is bound to the new account.
    const std::string mobile = "9400000001";
    Phone& a = NewPhone("", "device-a");
    ASSERT_TRUE(PlayUntil([&] { return a.client.IsConnectedAndReady(); }));
    ojson signup{{"Method", "createuserprofile"},
                 {"ActionCode", 0},
                 {"Data",
                  {{"registerType", "Signup"},
                   {"userName", "asha"},
                   {"Nickname", "asha"},
                   {"password", "secret1"},
                   {"emailid", "asha@example.com"},
                   {"MobileNo", mobile},
                   {"ReferralCode", ""},
                   {"deviceId", "device-a"},
                   {"deviceType", "Android"}}}};
    a.client.WebRpc("createuserprofile", signup.dump());
    ASSERT_TRUE(PlayUntil([&] { return a.replies.size() == 1; }));
    const std::string new_user = a.replies[0]["Data"].value("UserId", "");
    ASSERT_FALSE(new_user.empty()) << a.replies[0].dump();
    h.clock.AdvanceMs(1);
    ojson verify{
        {"Method", "otpvarification"},
        {"ActionCode", 0},
        {"Data", {{"UserId", new_user}, {"MobileNo", mobile}, {"OTP", h.LastCode(mobile)}}}};
    a.client.WebRpc("otpvarification", verify.dump());
    ASSERT_TRUE(PlayUntil([&] { return !a.bound_user.empty(); }));
    EXPECT_EQ(a.bound_user, new_user);
    EXPECT_EQ(a.client.UserId(), new_user);
    Grant(new_user);
    // The other presents the session token it got elsewhere.
    Phone& b = SignedInPhone("9400000002");
    const std::string ua = a.client.UserId(), ub = b.client.UserId();
    const api::Minor a0 = Total(ua), b0 = Total(ub);

    Match(a, b);
    ASSERT_TRUE(PlayUntil([&] { return a.follower.over() && b.follower.over(); }));
    EXPECT_GT(a.follower.picks() + b.follower.picks(), 10);
    EXPECT_EQ(a.follower.warnings() + b.follower.warnings(), 0);  // every request was legal
    const std::string winner = Winner(a);
    ASSERT_TRUE(winner == ua || winner == ub) << a.follower.result().dump();
    EXPECT_EQ(Winner(b), winner);
    ExpectSameFinalBoard(a, b, winner);

    const std::string loser = winner == ua ? ub : ua;
    EXPECT_EQ(Total(winner) - (winner == ua ? a0 : b0), kPrizeMinor - kFeeMinor);
    EXPECT_EQ(Total(loser) - (loser == ua ? a0 : b0), -kFeeMinor);
    EXPECT_TRUE(h.LedgerBalanced());
}

TEST_F(RelayWithBackend, PaidRoomWithoutOpponentEndsWithNoPlayerFoundAndChargesNobody) {
    Phone& a = SignedInPhone("9400000011");
    const api::Minor before = Total(a.client.UserId());
    a.FindMatch("room-alone");
    ASSERT_TRUE(PlayUntil([&] { return a.follower.aborted(); }));
    EXPECT_FALSE(a.follower.running());
    EXPECT_EQ(Total(a.client.UserId()), before);
    EXPECT_TRUE(h.LedgerBalanced());
}

TEST_F(RelayWithBackend, PlayerWhoDropsMidMatchRejoinsAsTheSameMemberAndTheMatchEnds) {
    Phone& a = SignedInPhone("9400000021");
    Phone& b = SignedInPhone("9400000022");
    const std::string ua = a.client.UserId(), ub = b.client.UserId();
    const api::Minor a0 = Total(ua), b0 = Total(ub);
    Match(a, b);
    ASSERT_TRUE(PlayUntil([&] { return b.follower.rolls() >= 3; }));
    const int actor = b.client.LocalActorNumber();

    b.client.Disconnect();
    ASSERT_TRUE(PlayUntil([&] { return !a.activity.empty(); }));
    EXPECT_FALSE(a.activity.back());  // b is inactive, its seat kept
    PlayUntil([] { return false; }, 300ms);
    b.client.Reconnect();
    ASSERT_TRUE(PlayUntil([&] { return b.client.IsConnectedAndReady(); }));
    b.Rejoin("room-a");
    ASSERT_TRUE(PlayUntil([&] { return b.joined == 2; }));
    EXPECT_EQ(b.client.LocalActorNumber(), actor);
    ASSERT_TRUE(PlayUntil([&] { return b.follower.refreshes() >= 1; }));
    EXPECT_TRUE(a.activity.back());

    ASSERT_TRUE(PlayUntil([&] { return a.follower.over() && b.follower.over(); }));
    const std::string winner = Winner(a);
    ASSERT_TRUE(winner == ua || winner == ub) << a.follower.result().dump();
    ExpectSameFinalBoard(a, b, winner);
    const std::string loser = winner == ua ? ub : ua;
    EXPECT_EQ(Total(winner) - (winner == ua ? a0 : b0), kPrizeMinor - kFeeMinor);
    EXPECT_EQ(Total(loser) - (loser == ua ? a0 : b0), -kFeeMinor);
    EXPECT_TRUE(h.LedgerBalanced());
}

}  // namespace
}  // namespace korvani::referee::testing
