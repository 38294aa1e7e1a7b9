// Checkable dice end to end on loopback: the relay service with the referee loaded, the real
// backend over SQLite, and two simulated phones that sign in, find each other, send their dice
// seeds when the commitment arrives and play a paid match to the end. The record is fetched from
// the backend with a player's session and checked by the korvani-verify program: every roll
// verifies, and a record with one roll changed, another server seed or a seat seed dropped is
// refused at the right roll. Nobody outside the match reads the record, and it is still there
// after the backend restarts.
#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "api_harness.h"
#include "fairdice/record.h"
#include "fast_services.h"
#include "load/match_follower.h"
#include "records/constants.h"
#include "referee/register.h"
#include "relay/plugin_registry.h"
#include "relay/relay_server.h"
#include "relayclient/relay_client.h"

namespace korvani::referee::testing {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using namespace std::chrono_literals;
namespace rc = relayclient;
namespace api = korvani::api;
namespace fd = korvani::fairdice;

constexpr const char* kLobby = "multiplayer_Classic_10_2";

std::string RoomPropertiesText(const std::string& room) {
    ojson rp{{"LobbyName", kLobby},   {"BetId", "on-10"},  {"BetType", "Online"},
             {"GameMode", "Classic"}, {"BetAmount", "10"}, {"MaxPlayer", 2},
             {"GameRoom", room}};
    return rp.dump();
}

// A phone that follows the match and takes part in the dice scheme: it answers the commitment
// with a random seed of its own and keeps the commitment and the reveal it was shown.
struct Phone : rc::IListener {
    Phone(std::uint16_t port, std::string token, std::string device) : follower("") {
        settings.port = port;
        settings.token = std::move(token);
        settings.device_id = std::move(device);
        client.SetListener(this);
        client.Connect(settings);
    }
    ~Phone() override { client.SetListener(nullptr); }

    void FindMatch(const std::string& fresh_room) {
        fresh_room_ = fresh_room;
        follower = load::MatchFollower(client.UserId());
        client.JoinRandomRoom(kLobby, json{{"RoomProperties", RoomPropertiesText("")}}, 2, true);
    }
    void RelayJoinRandomFailed(const rc::ErrorInfo&) override {
        rc::RoomOptions o;
        o.lobby = kLobby;
        o.max_members = 2;
        o.player_ttl_ms = 1;
        o.empty_room_ttl_ms = 360000;
        o.plugin = "CustomPlugin";
        o.properties = json{{"RoomProperties", RoomPropertiesText(fresh_room_)}};
        client.JoinOrCreateRoom(fresh_room_, o);
    }
    void JoinedRoom() override {
        ++joined;
        Raise(follower.Init());
    }
    void OnEvent(std::uint8_t code, const std::string& content, int sender) override {
        if (sender != 0) return;
        if (code == fd::kDiceCommitmentEvent) {
            commitment = json::parse(content);
            std::array<std::uint8_t, 32> raw{};
            randombytes_buf(raw.data(), raw.size());
            seed = fd::ToHex(raw);
            client.RaiseEvent(fd::kDiceSeedEvent,
                              json{{"UserId", client.UserId()}, {"Seed", seed}}.dump());
            return;
        }
        if (code == fd::kDiceRevealEvent) {
            reveal = json::parse(content);
            return;
        }
        if (code ==
            korvani::records::Code(korvani::records::Constants::LudoEvent::RESPONSE_DICE_NUMBER))
            shown.push_back(json::parse(content).value("Dice_Number", 0));
        for (const auto& request : follower.Apply(code, content)) {
            if (holding)
                held.push_back(request);
            else
                Raise(request);
        }
    }
    // Plays what the match asked of it so far, and from now on at once.
    void Release() {
        holding = false;
        for (const auto& request : held)
            Raise(request);
        held.clear();
    }
    void OnWebRpcResponse(const std::string& reply) override {
        replies.push_back(json::parse(reply, nullptr, false));
    }
    void Raise(const load::Request& r) { client.RaiseEvent(r.code, r.content); }

    rc::ClientSettings settings;
    rc::RelayClient client;
    load::MatchFollower follower;
    json commitment, reveal;
    std::string seed;
    std::vector<int> shown;  // every dice value the referee announced, in order
    std::vector<json> replies;
    int joined = 0;
    // Its answers to the match wait until the fixture releases them.
    bool holding = true;
    std::vector<load::Request> held;

  private:
    std::string fresh_room_;
};

struct ToolRun {
    int exit_code = -1;
    std::string output;
};

// korvani-verify with the given arguments.
ToolRun Verify(const std::string& args) {
    ToolRun run;
    const std::string command = std::string(KORVANI_VERIFY_BINARY) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe))
        run.output += buf;
    const int status = pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class FairDiceThroughTheServices : public korvani::test::FastServicesTest<Phone> {
  protected:
    Phone& SignedInPhone(const api::test::SignedIn& who) {
        std::string error;
        EXPECT_TRUE(
            h.backend->GrantGold(who.user_id, 100 * 100, api::Purse::Deposit, "start", error));
        phones.push_back(std::make_unique<Phone>(relay->Port(), who.token, who.device));
        Phone& p = *phones.back();
        EXPECT_TRUE(PlayUntil([&] { return p.client.IsConnectedAndReady(); }));
        return p;
    }
    bool PlayUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            std::size_t ran = 0;
            for (auto& p : phones)
                ran += p->client.Poll();
            ReleaseOnceTheSeedsAreIn();
            if (done()) return true;
            if (ran == 0) std::this_thread::sleep_for(1ms);
        }
        return done();
    }
    // A roll fixes the dice: a seed that reaches the referee after the first roll is refused, by
    // design. The phones' seeds race the first roll through the relay on their own connections,
    // so the phones play only once every seed was sent a moment ago: the match uses both.
    void ReleaseOnceTheSeedsAreIn() {
        for (auto& p : phones)
            if (p->seed.empty()) return;
        const auto now = std::chrono::steady_clock::now();
        if (seeds_sent_at_ == std::chrono::steady_clock::time_point{}) seeds_sent_at_ = now;
        if (now - seeds_sent_at_ < 300ms) return;
        for (auto& p : phones)
            if (p->holding) p->Release();
    }
    std::chrono::steady_clock::time_point seeds_sent_at_{};
    // The backend stops and starts again on the same database, as after a restart.
    void RestartBackend() {
        h.client.reset();
        h.server->Stop();
        h.server->Wait();
        h.server.reset();
        h.backend.reset();
        h.db.reset();
        std::string error;
        h.db = api::Database::Open("", h.dir, 2, error);
        ASSERT_TRUE(h.db) << error;
        api::BackendConfig config;
        config.data_dir = h.dir;
        h.backend = std::make_unique<api::Backend>(
            *h.db, api::Environment{&h.clock, &h.random, &h.sms, &h.social, &h.receipts}, config);
        api::ServerConfig sc;
        sc.port = 0;
        sc.threads = 2;
        sc.internal_secret = h.secret;
        h.server = std::make_unique<api::HttpServer>(*h.backend, sc);
        ASSERT_TRUE(h.server->Start(error)) << error;
        h.port = h.server->port();
        h.client = std::make_unique<api::test::HttpClient>(h.port);
    }
    std::string Backend() const { return "http://127.0.0.1:" + std::to_string(h.port) + "/"; }
    std::string WriteFile(const std::string& name, const json& record) {
        const std::string path = h.dir + "/" + name;
        std::ofstream(path) << record.dump();
        return path;
    }
};

TEST_F(FairDiceThroughTheServices, EveryRollOfAPaidMatchVerifiesFromTheFetchedRecord) {
    const auto wa = h.NewPlayer("9400000101");
    const auto wb = h.NewPlayer("9400000102");
    const auto outsider = h.NewPlayer("9400000103");
    Phone& a = SignedInPhone(wa);
    Phone& b = SignedInPhone(wb);
    a.FindMatch("room-a");
    ASSERT_TRUE(PlayUntil([&] { return a.joined == 1; }));
    b.FindMatch("room-b");
    ASSERT_TRUE(PlayUntil([&] { return b.joined == 1; }));
    ASSERT_TRUE(PlayUntil([&] { return a.follower.over() && b.follower.over(); }, 60s));
    ASSERT_TRUE(PlayUntil([&] { return a.reveal.is_object() && b.reveal.is_object(); }));
    EXPECT_EQ(a.follower.warnings() + b.follower.warnings(), 0);  // both seeds were taken
    const std::string match_id = a.commitment.value("MatchId", "");
    ASSERT_FALSE(match_id.empty());
    EXPECT_EQ(b.commitment, a.commitment);
    EXPECT_EQ(fd::Commitment(*fd::FromHex(a.reveal["ServerSeed"].get<std::string>())),
              a.commitment["Commitment"]);

    // The record reaches the backend just after the reveal.
    api::test::HttpResult fetched;
    const std::string target = "/api/dicerecord?MatchId=" + match_id;
    ASSERT_TRUE(PlayUntil([&] {
        fetched = h.Get(target, wa.token);
        return fetched.status == 200;
    })) << fetched.status
        << " " << fetched.body;
    const json record = fetched.Json();
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["Seats"].size(), 2u);
    for (const auto& seat : record["Seats"]) {
        const std::string user = seat["UserId"];
        EXPECT_EQ(seat["Seed"], user == wa.user_id ? a.seed : b.seed) << user;
        EXPECT_EQ(seat["SeedState"], "Sent");
    }
    EXPECT_EQ(record["Payouts"].size(), 1u);

    // The program fetches the record itself with the player's session and checks it against
    // the commitment the phone was shown.
    const std::string announced = a.commitment["Commitment"];
    const ToolRun ok = Verify("--backend " + Backend() + " --token " + wa.token + " --match " +
                              match_id + " --commitment " + announced);
    const std::string all = "all " + std::to_string(a.shown.size()) + " rolls verified\n";
    EXPECT_EQ(ok.exit_code, 0) << ok.output;
    EXPECT_EQ(ok.output, all);
    EXPECT_GT(a.shown.size(), 20u);
    EXPECT_EQ(a.shown, b.shown);

    // Tampered copies are refused at the roll they concern. The "right roll" is computed here
    // from the seeds directly: the first roll whose derived value the change alters.
    auto seeds_of = [&](const json& r) {
        fd::SeatSeeds seeds;
        for (const auto& s : r["Seats"])
            seeds[s["Pos"].get<int>()] = *fd::FromHex(s["Seed"].get<std::string>());
        return seeds;
    };
    const fd::Derivation honest(*fd::FromHex(record["ServerSeed"].get<std::string>()),
                                seeds_of(record));
    // Bounded: two derivations that never differ (a change that changed nothing) give -1, which
    // no verifier message names, instead of hanging the suite.
    auto first_difference = [&](const fd::Derivation& other) {
        for (std::uint32_t n = 1; n <= 100000; ++n)
            if (other.Roll(n) != honest.Roll(n)) return static_cast<int>(n);
        return -1;
    };
    json changed = record;
    int changed_roll = 0;
    for (auto& e : changed["Events"])
        if (e["Kind"] == "Roll" && e["N"] == 12) {
            e["Drawn"] = e["Drawn"].get<int>() % 6 + 1;
            e["Value"] = e["Drawn"];
            changed_roll = 12;
        }
    ASSERT_EQ(changed_roll, 12);
    fd::Bytes other_seed(32);
    randombytes_buf(other_seed.data(), other_seed.size());
    json reseeded = record;
    reseeded["ServerSeed"] = fd::ToHex(other_seed);
    reseeded["Commitment"] = fd::Commitment(other_seed);
    json dropped = record;
    ASSERT_NE(record["Seats"][1]["Seed"], "") << "the second seat sent no seed to drop";
    dropped["Seats"][1]["Seed"] = "";
    const int dropped_pos = record["Seats"][1]["Pos"];
    fd::SeatSeeds without = seeds_of(record);
    without[dropped_pos].clear();
    struct Case {
        const char* name;
        json record;
        std::string extra;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"one roll changed", changed, "", "roll 12: the seeds give"},
        {"another server seed, its own commitment", reseeded, "",
         "roll " + std::to_string(first_difference(fd::Derivation(other_seed, seeds_of(record)))) +
             ": the seeds give"},
        {"another server seed, checked against the commitment shown", reseeded,
         " --commitment " + announced, "commitment: the record's commitment is not the one"},
        {"a seat seed dropped", dropped, "",
         "roll " +
             std::to_string(first_difference(
                 fd::Derivation(*fd::FromHex(record["ServerSeed"].get<std::string>()), without))) +
             ": the seeds give"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Verify(WriteFile("tampered.json", c.record) + c.extra);
        EXPECT_EQ(run.exit_code, 1) << c.name << ": " << run.output;
        EXPECT_EQ(run.output.rfind(c.says, 0), 0u) << c.name << ": " << run.output;
    }

    // Nobody outside the match reads it, by HTTP or by web call; the players do.
    EXPECT_EQ(h.Get(target, outsider.token).status, 404);
    EXPECT_EQ(h.Get(target).status, 401);
    EXPECT_EQ(h.Get(target, wb.token).Json(), record);
    const json by_outsider = h.Rpc("dicerecord", {{"MatchId", match_id}}, outsider);
    EXPECT_FALSE(by_outsider.value("Status", true)) << by_outsider.dump();
    ojson call{{"Method", "dicerecord"}, {"ActionCode", 0}, {"Data", {{"MatchId", match_id}}}};
    b.client.WebRpc("dicerecord", call.dump());
    ASSERT_TRUE(PlayUntil([&] { return !b.replies.empty(); }));
    EXPECT_TRUE(b.replies[0].value("Status", false)) << b.replies[0].dump();
    EXPECT_EQ(b.replies[0]["Data"], record);

    // The record and the day's figures survive a restart of the backend.
    RestartBackend();
    const auto again = h.Get(target, wa.token);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.Json(), record);
    const json stats = h.Get("/api/dicestats").Json();
    ASSERT_EQ(stats["data"].size(), 1u) << stats.dump();
    EXPECT_EQ(stats["data"][0]["Rolls"], a.shown.size());
    const ToolRun after =
        Verify("--backend " + Backend() + " --token " + wb.token + " --match " + match_id);
    EXPECT_EQ(after.output, all);
}

}  // namespace
}  // namespace korvani::referee::testing
