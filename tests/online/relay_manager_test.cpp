// RelayManager against the real relay service in this process (a fake backend vouches for the
// test users): pending actions, matchmaking with the room options, leave and disconnect requests,
// and the reconnect and rejoin after a connection drops (cut by a proxy in between).
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "cuttable_proxy.h"
#include "engine/engine.h"
#include "online/relay_manager.h"
#include "records/json.h"
#include "relay_harness.h"
#include "relayclient/protocol.h"

namespace korvani::online {
namespace {

using relay::testing::Probe;
using relay::testing::RelayTest;

constexpr const char* kLobby = "multiplayer_free";
constexpr const char* kComposite = "multiplayer_free_Classic_0_2";

// Counts the notifications the manager passes to its one listener.
struct Listener : IRelayCallbacks {
    int joined = 0, join_failed = 0, left = 0, masters = 0;
    void ConnectedToMaster() override { ++masters; }
    void JoinedRoom() override { ++joined; }
    void RelayJoinRoomFailed(const relayclient::ErrorInfo&) override { ++join_failed; }
    void OnRelayPlayerLeftRoom() override { ++left; }
};

class RelayManagerTest : public RelayTest {
  protected:
    void SetUp() override {
        RelayTest::SetUp();
        plugins.Register(RelayManager::kPluginName, [this](relay::IRoom& room) {
            std::lock_guard lock(plugin_rooms_mu_);
            plugin_rooms_.push_back(room.Name());
            return std::make_unique<relay::IRoomPlugin>();
        });
        StartRelay();
        proxy_ = std::make_unique<testing::CuttableProxy>(relay->Port());
        dir_ = std::filesystem::temp_directory_path() /
               ("korvani-relay-manager-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        engine::EngineConfig config;
        config.data_dir = dir_.string();
        engine_ = std::make_unique<engine::Engine>(std::move(config));
        engine_->Start();
        auto& settings = RelayManager::ConnectionSettings();
        settings = relayclient::ClientSettings{};
        settings.port = proxy_->Port();
        settings.token = "tok-alice";
        rm_ = CreateRelayManager();
        engine_->RunFrame();
        ASSERT_EQ(RelayManager::Instance, rm_);
        RelayManagerHooks& h = rm_->Hooks;
        h.InternetReachable = [this] { return internet_; };
        h.ActiveScene = [this] { return scene_; };
        h.LoadScene = [this](const std::string& s) { loaded_.push_back(s); };
        h.ShowToast = [this](const std::string& t) { toasts_.push_back(t); };
        h.ShowLoader = [this](const std::string& t) { loaders_.push_back(t); };
        h.HideLoader = [this] { loaders_.push_back("(hidden)"); };
        rm_->Attach(&listener_);
    }
    void TearDown() override {
        rm_ = nullptr;
        engine_.reset();
        proxy_.reset();
        std::filesystem::remove_all(dir_);
        RelayTest::TearDown();
    }
    // Frames of the game (which pump the manager's client) and the probes, until `done`.
    bool Until(const std::function<bool()>& done, int timeout_ms = 5000) {
        return WaitUntil(
            [&] {
                engine_->RunFrame();
                return done();
            },
            std::chrono::milliseconds(timeout_ms));
    }
    void Connected() {
        bool ready = false;
        rm_->ConnectToRelay([&] { ready = true; });
        ASSERT_TRUE(Until([&] { return ready; }));
    }
    void InRoom(const std::string& room) {
        rm_->JoinOrCreateRoom(kLobby, room, 2, "Classic", "0", "None", "", false);
        ASSERT_TRUE(Until([&] { return rm_->Client().InRoom(); }));
    }
    bool Toasted(const std::string& text) const {
        return std::find(toasts_.begin(), toasts_.end(), text) != toasts_.end();
    }

    std::unique_ptr<testing::CuttableProxy> proxy_;
    std::filesystem::path dir_;
    std::unique_ptr<engine::Engine> engine_;
    RelayManager* rm_ = nullptr;
    Listener listener_;
    bool internet_ = true;
    std::string scene_ = "Lobby";
    std::vector<std::string> loaded_, toasts_, loaders_;
    std::mutex plugin_rooms_mu_;
    std::vector<std::string> plugin_rooms_;  // rooms whose plug-in started (relay threads)
};

TEST_F(RelayManagerTest, EachPendingActionRunsOnceWhenTheConnectionIsReady) {
    int first = 0;
    rm_->ConnectToRelay([&] { ++first; });
    EXPECT_EQ(first, 0);
    ASSERT_TRUE(Until([&] { return first == 1; }));
    EXPECT_EQ(loaders_.front(), "Connecting");
    EXPECT_EQ(loaders_.back(), "(hidden)");

    // Already connected: at once, nothing left pending.
    int now = 0, ensured = 0;
    rm_->ConnectToRelay([&] { ++now; });
    EXPECT_EQ(now, 1);
    EXPECT_FALSE(rm_->SuccessFullyConnected);
    rm_->ReconnectToServer([&] { ++ensured; }, false);
    EXPECT_EQ(ensured, 1);
    EXPECT_FALSE(rm_->_OnConnectedToMaster);

    // A drop outside a room reconnects; a later master connection runs none of them again.
    const int masters = listener_.masters;
    proxy_->CutAll();
    ASSERT_TRUE(Until([&] { return listener_.masters > masters; }));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(now, 1);
    EXPECT_EQ(ensured, 1);
}

TEST_F(RelayManagerTest, AWebCallWaitingDuringADropGoesOutAfterTheReconnect) {
    Connected();
    proxy_->CutAll();
    ASSERT_TRUE(Until([&] { return !rm_->Client().IsConnectedAndReady(); }));
    int sent = 0;
    rm_->ReconnectToServer([&] { ++sent; }, false);
    EXPECT_EQ(sent, 0);
    ASSERT_TRUE(Until([&] { return sent == 1; }));
    EXPECT_TRUE(rm_->Client().IsConnectedAndReady());
}

TEST_F(RelayManagerTest, TwoDisconnectRequestsEachRunTheirActionOnce) {
    Connected();
    int a = 0, b = 0;
    rm_->Disconnect([&] { ++a; });
    rm_->Disconnect([&] {
        ++b;
        rm_->Client().SetOfflineMode(true);  // as before a local match
    });
    ASSERT_TRUE(Until([&] { return a == 1 && b == 1; }));
    EXPECT_TRUE(rm_->Client().OfflineMode());
    // Nothing to close: the action runs at once.
    int c = 0;
    rm_->Disconnect([&] { ++c; });
    EXPECT_EQ(c, 1);

    // Back online, an unexpected drop runs none of them and stays online.
    rm_->Client().SetOfflineMode(false);
    Connected();
    const int masters = listener_.masters;
    proxy_->CutAll();
    ASSERT_TRUE(Until([&] { return listener_.masters > masters; }));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_FALSE(rm_->Client().OfflineMode());
}

TEST_F(RelayManagerTest, ATableCarriesItsOptionsAndARandomJoinOfItsLobbyFindsIt) {
    EXPECT_EQ(RelayManager::CompositeLobbyName(kLobby, "Classic", "0", 2), kComposite);
    Connected();
    InRoom("r1");
    EXPECT_EQ(rm_->RoomName, "r1");
    EXPECT_TRUE(rm_->IsCanRejoinToGame);
    EXPECT_EQ(rm_->Client().RoomLobby(), kComposite);
    EXPECT_EQ(rm_->Client().RoomMaxMembers(), 2);
    auto props = rm_->CurrentRoomProperties();
    ASSERT_TRUE(props);
    EXPECT_EQ(props->LobbyName.str(), kComposite);
    EXPECT_EQ(props->GameRoom.str(), "r1");
    EXPECT_EQ(props->GameMode.str(), "Classic");
    EXPECT_EQ(props->BetAmount.str(), "0");
    EXPECT_EQ(props->MaxPlayer, 2);

    // What a random join of the same lobby expects: the same record without a room name.
    records::ModelJson::RoomProperties expected = *props;
    expected.GameRoom = records::Text();
    Probe* bob = Connect("bob");
    bob->client.JoinRandomRoom(kComposite, {{"RoomProperties", records::Write(expected)}}, 2, true);
    ASSERT_TRUE(Until([&] { return bob->rec.joined == 1; }));
    EXPECT_EQ(bob->client.RoomName(), "r1");
}

// A public search that finds no table opens the table the lobby would have made after it, in
// the same request: the player sits there with the lobby's options and the referee, and the next
// searcher (an older client's plain search, too) sits down with them.
TEST_F(RelayManagerTest, ASearchThatFindsNoTableOpensItsOwnForTheNextSearcher) {
    Connected();
    rm_->JoinRandomRoom(kLobby, "", 2, "Classic", "0", "None", "");
    ASSERT_TRUE(Until([&] { return rm_->Client().InRoom(); }));
    EXPECT_EQ(listener_.joined, 1);
    const std::string room = rm_->Client().RoomName();
    EXPECT_EQ(rm_->RoomName, room);
    EXPECT_EQ(room.rfind("Classic_", 0), 0u) << room;
    EXPECT_EQ(rm_->Client().RoomLobby(), kComposite);
    EXPECT_EQ(rm_->Client().RoomMaxMembers(), 2);
    auto props = rm_->CurrentRoomProperties();
    ASSERT_TRUE(props);
    EXPECT_EQ(props->LobbyName.str(), kComposite);
    EXPECT_EQ(props->GameRoom.str(), room);
    EXPECT_EQ(props->BetType.str(), "None");
    {
        std::lock_guard lock(plugin_rooms_mu_);
        EXPECT_EQ(plugin_rooms_, std::vector<std::string>{room});
    }

    records::ModelJson::RoomProperties expected = *props;
    expected.GameRoom = records::Text();
    Probe* bob = Connect("bob");
    bob->client.JoinRandomRoom(kComposite, {{"RoomProperties", records::Write(expected)}}, 2, true);
    ASSERT_TRUE(Until([&] { return bob->rec.joined == 1; }));
    EXPECT_EQ(bob->client.RoomName(), room);
    EXPECT_EQ(bob->rec.created, 0);
}

// A private table is made with a create: on a code a stranger's table already has, the maker
// hears "taken" (and draws another code) instead of sitting down at that table; nothing sends it
// back to the lobby. A code is looked up alone, never in a list.
TEST_F(RelayManagerTest, ACreateOnATakenCodeNeverSeatsTheMakerAtAStrangersTable) {
    Probe* bob = Connect("bob");
    auto options = Options(2, "private_table");
    options.lobby_properties = {"RoomProperties"};
    options.properties = {{"RoomProperties", "{\"BetAmount\":\"50\",\"MaxPlayer\":2}"}};
    bob->client.CreateRoom("21234567", options);
    ASSERT_TRUE(WaitUntil([&] { return bob->rec.joined == 1; }));

    Connected();
    std::vector<relayclient::ErrorInfo> taken;
    rm_->LobbyNotifications.OnCreateRoomFailed = [&](const relayclient::ErrorInfo& e) {
        taken.push_back(e);
    };
    std::vector<std::pair<std::string, bool>> found;
    rm_->LobbyNotifications.OnRoomFound = [&](const std::string& code,
                                              const std::optional<relayclient::RoomInfo>& room) {
        found.emplace_back(code, room && room->member_count == 1 && room->max_members == 2);
    };
    rm_->CreateRoomPrivateTable("private_table", "21234567", 2, "Classic", "50", "Private",
                                "pr-50");
    ASSERT_TRUE(Until([&] { return !taken.empty(); }));
    EXPECT_EQ(taken[0].code, relayclient::error_code::kGameExists);
    engine_->RunFrames(5);
    EXPECT_FALSE(rm_->Client().InRoom());
    EXPECT_TRUE(bob->rec.connected.empty()) << "nobody joined the stranger's table";
    EXPECT_TRUE(loaded_.empty()) << "a taken code is no reason to reload the lobby";

    rm_->FindPrivateTable("21234567");
    rm_->FindPrivateTable("21234568");
    ASSERT_TRUE(Until([&] { return found.size() == 2; }));
    EXPECT_EQ(found[0], std::make_pair(std::string("21234567"), true));
    EXPECT_EQ(found[1], std::make_pair(std::string("21234568"), false));
}

TEST_F(RelayManagerTest, ADropInTheGameRejoinsAsTheSameMember) {
    scene_ = "Game";
    int refreshes = 0;
    rm_->Hooks.RequestForegroundRefresh = [&] { ++refreshes; };
    Connected();
    InRoom("r2");
    const int actor = rm_->Client().LocalActorNumber();
    proxy_->CutAll();
    ASSERT_TRUE(Until([&] { return listener_.joined == 2; }));
    EXPECT_EQ(rm_->Client().LocalActorNumber(), actor);
    EXPECT_EQ(refreshes, 0);  // the relay's same member gets the refresh from the referee
    EXPECT_TRUE(loaded_.empty());
}

TEST_F(RelayManagerTest, AFailedRejoinEntersAgainAsANewMemberAndAsksForTheRefresh) {
    scene_ = "Game";
    int refreshes = 0;
    rm_->Hooks.RequestForegroundRefresh = [&] { ++refreshes; };
    std::function<void()> retry;
    rm_->Hooks.OnDisconnectFromRelay = [&](std::function<void()> r) { retry = std::move(r); };
    Connected();
    InRoom("r3");
    Probe* bob = Connect("bob");
    bob->client.JoinRoom("r3");
    ASSERT_TRUE(Until([&] { return bob->rec.joined == 1; }));
    const int actor = rm_->Client().LocalActorNumber();

    // Away longer than the room keeps an inactive member.
    internet_ = false;
    proxy_->CutAll();
    ASSERT_TRUE(Until([&] { return static_cast<bool>(retry); }));
    ASSERT_TRUE(Until([&] { return bob->rec.disconnected.size() >= 2; },  // inactive, then gone
                      3000));
    internet_ = true;
    retry();
    ASSERT_TRUE(Until([&] { return listener_.joined == 2; }));
    EXPECT_EQ(listener_.join_failed, 1);  // the rejoin as the same member
    EXPECT_TRUE(rm_->IsExistPlayerJoin);
    EXPECT_NE(rm_->Client().LocalActorNumber(), actor);
    EXPECT_EQ(rm_->RoomName, "r3");
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(loaded_.empty());
}

TEST_F(RelayManagerTest, ADropAfterTheLeaveRequestGoesBackToTheLobbyWithoutATip) {
    scene_ = "Game";
    Connected();
    InRoom("r4");
    rm_->IsCanRejoinToGame = false;  // the leave is asked for, its answer not yet in
    proxy_->CutAll();
    ASSERT_TRUE(Until([&] { return !loaded_.empty(); }));
    EXPECT_EQ(loaded_, std::vector<std::string>{"Lobby"});
    EXPECT_EQ(loaders_.back(), "Loading Data");
    EXPECT_FALSE(Toasted("Game not found!"));
}

}  // namespace
}  // namespace korvani::online
