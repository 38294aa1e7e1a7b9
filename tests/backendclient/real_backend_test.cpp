// The client's backend side against the real backend, in-process on a free loopback port over
// SQLite: web calls through a channel that forwards them the way the relay does (the internal
// hop with its secret, the bound user and token), and the plain HTTP requests over curl.
#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>

#include "api/api_harness.h"
#include "api/picture.h"
#include "backend/picture_cache.h"
#include "backend/preferences.h"
#include "backend/rest_client.h"
#include "backend/rpc_controller.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/sprites.h"
#include "engine/ui.h"
#include "online/web_rpc_channel.h"
#include "records/constants.h"
#include "ui/application_dialog_manager.h"

namespace korvani::test {
namespace {

using api::test::Harness;
using api::test::Store;
using records::Dict;
using records::Text;

// Forwards each web call to the backend as the relay would, binds the connection to the user a
// sign-in names (keeping the session token in the protected store, as the relay manager does
// with the relay's bind notice), and hands the replies back on the next Pump.
class BackendChannel final : public online::IWebRpcChannel {
  public:
    explicit BackendChannel(Harness& harness) : harness_(harness) {}
    void ReconnectToServer(std::function<void()> on_ready, bool) override { on_ready(); }
    void SendWebRpc(const std::string& method, const std::string& parameter_text) override {
        std::vector<std::pair<std::string, std::string>> headers = {
            {"X-Korvani-Internal", harness_.secret},
            {"Content-Type", "application/json"},
            {"X-Korvani-Device", device}};
        if (!user_.empty()) headers.emplace_back("X-Korvani-User", user_);
        if (!token_.empty()) headers.emplace_back("X-Korvani-Token", token_);
        auto answer =
            harness_.client->Request("POST", "/rpc/" + method, parameter_text, headers).Json();
        ASSERT_TRUE(answer.is_object()) << method;
        if (answer.contains("Bind")) {
            user_ = answer["Bind"]["UserId"];
            token_ = answer["Bind"]["Token"];
            Preferences::SetSessionToken(token_);
        }
        for (const auto& reply : answer["Replies"])
            replies_.push_back(reply.dump());
    }
    void SetWebRpcResponse(std::function<void(const std::string&)> handler) override {
        handler_ = std::move(handler);
    }
    // Delivers every reply, including those of calls the replies make.
    void Pump() {
        while (!replies_.empty()) {
            const std::string reply = replies_.front();
            replies_.pop_front();
            if (handler_) handler_(reply);
        }
    }

    std::string device = "phone-rest-1";

  private:
    Harness& harness_;
    std::string user_, token_;
    std::deque<std::string> replies_;
    std::function<void(const std::string&)> handler_;
};

class RealBackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        harness_ = std::make_unique<Harness>(Store::Sqlite);
        ASSERT_TRUE(harness_->ok()) << harness_->error();
        channel_ = std::make_unique<BackendChannel>(*harness_);
        records::Constants::Reset();
        records::Constants::BASE_URL = "http://127.0.0.1:" + std::to_string(harness_->port) + "/";
        dir_ = api::test::MakeTempDir("korvani-backendclient-real");
        Preferences::Install(&plain_, &protected_);
        engine::EngineConfig config;
        config.data_dir = dir_ + "/client";
        config.first_scene = "Splash";
        engine_ = std::make_unique<engine::Engine>(std::move(config));
        BackendChannel* channel = channel_.get();
        engine::SceneManager::RegisterScene("Splash", [channel] {
            ui::CreateApplicationDialogManager();
            CreateRPCController(channel);
            CreateRestClient();
        });
        for (const char* name : {"Login", "Lobby", "Game"})
            engine::SceneManager::RegisterScene(name, [] {});
        engine_->Start();
        rpc_ = RPCController::Instance;
        ASSERT_NE(rpc_, nullptr);
    }
    void TearDown() override {
        engine_.reset();
        ui::ApplicationDialogManager::Instance = nullptr;
        RPCController::Instance = nullptr;
        RestClient::Instance = nullptr;
        Preferences::Install(nullptr, nullptr);
        records::Constants::Reset();
        channel_.reset();
        harness_.reset();
        std::filesystem::remove_all(dir_);
    }
    // Runs frames (the curl transport completes in them) until `done`, at most ~20 s of wall time.
    bool RunUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            engine_->RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    Dict LoginDict(const std::string& mobile, const std::string& password) {
        return Dict{{"registerType", Text("Login")},
                    {"userName", Text(mobile)},
                    {"password", Text(password)},
                    {"deviceId", Text(channel_->device)}};
    }
    // Signs in through the web-call controller; the login screen's part is to store the
    // profile and the login record.
    bool SignIn(const std::string& mobile, const std::string& password) {
        bool signed_in = false;
        rpc_->LoginUser(
            LoginDict(mobile, password),
            [&, mobile, password](const Preferences::UserProfile& p) {
                Preferences::UserProfile copy = p;
                Preferences::SetUserProfile(copy);
                Preferences::LoginInfo login;
                login.MobileNo = Text(mobile);
                login.Password = Text(password);
                Preferences::SetLoginInfo(login);
                signed_in = true;
            },
            nullptr);
        channel_->Pump();
        return signed_in;
    }

    std::unique_ptr<Harness> harness_;
    std::unique_ptr<BackendChannel> channel_;
    std::string dir_;
    MemoryPreferenceStore plain_, protected_;
    std::unique_ptr<engine::Engine> engine_;
    RPCController* rpc_ = nullptr;
};

// A player signs in, refreshes the profile and the wallet, changes the password (the reply no
// longer carries it, the stored login takes the typed one) and signs in again with the stored
// login record.
TEST_F(RealBackendTest, WebCallsSignInRefreshAndChangeThePassword) {
    const auto who = harness_->NewPlayer("9123400001", "secret1", channel_->device);
    ASSERT_FALSE(who.user_id.empty());
    ASSERT_TRUE(SignIn("9123400001", "secret1"));
    EXPECT_EQ(Preferences::GetUserId(), who.user_id);
    EXPECT_FALSE(Preferences::GetSessionToken().empty());

    bool refreshed = false;
    rpc_->UpdateUserDataOnLobbyLoad([&](const auto&) { refreshed = true; });
    std::optional<RPCController::WalletInfoModel> wallet;
    rpc_->GetWalletInfo([&](const auto& w) { wallet = w; });
    channel_->Pump();
    EXPECT_TRUE(refreshed);
    ASSERT_TRUE(wallet.has_value());
    EXPECT_GT(wallet->DepositBal + wallet->BonusBal, 0);
    EXPECT_DOUBLE_EQ(Preferences::GetProfile()->currentGold, wallet->Gold);

    std::vector<bool> changed;
    rpc_->ChangePassword(Dict{{"CurrentPassword", Text("secret1")},
                              {"NewPassword", Text("secret2")},
                              {"UserId", Text(who.user_id)}},
                         [&](bool ok) { changed.push_back(ok); });
    channel_->Pump();
    EXPECT_EQ(changed, std::vector<bool>{true});
    ASSERT_TRUE(Preferences::GetLoginInfo().has_value());
    const std::string stored = Preferences::GetLoginInfo()->Password.str();
    EXPECT_EQ(stored, "secret2");
    EXPECT_TRUE(SignIn("9123400001", stored));
    EXPECT_FALSE(SignIn("9123400001", "secret1"));
    EXPECT_FALSE(Preferences::GetLoginInfo().has_value());  // a refused sign-in clears it
}

// The plain HTTP requests with the session token: the ledger and notices, the upload of an
// avatar and of a picture, the uploaded picture through the cache (still shown once the server
// is gone); a stale token is refused and reported as an error text.
TEST_F(RealBackendTest, RestRequestsUploadAndPictureCache) {
    const auto who = harness_->NewPlayer("9123400002", "secret1", channel_->device);
    ASSERT_TRUE(SignIn("9123400002", "secret1"));

    std::string ledger, notices, failure;
    RestClient::GetLedgerData([&](const std::string& b) { ledger = b; },
                              [&](const std::string& e) { failure = e; });
    RestClient::GetGameNoticeDataList([&](const std::string& b) { notices = b; },
                                      [&](const std::string& e) { failure = e; });
    ASSERT_TRUE(
        RunUntil([&] { return (!ledger.empty() && !notices.empty()) || !failure.empty(); }));
    EXPECT_EQ(failure, "");
    auto history = records::Read<records::ModelJson::LedgerDataModel>(ledger);
    ASSERT_TRUE(history.ok()) << history.error();
    EXPECT_FALSE(history->data.empty());  // the starting gold
    EXPECT_TRUE(records::Read<records::ModelJson::NotificationDataModel>(notices).ok());

    int uploads = 0;
    std::string upload_failure;
    auto upload = [&](const std::string& image, const std::string& avatar) {
        const int before = uploads;
        RestClient::UploadMediaApi([&](const auto&) { ++uploads; },
                                   [&](const std::string& e) {
                                       upload_failure = e;
                                       ++uploads;
                                   },
                                   image, avatar);
        return RunUntil([&] { return uploads > before; });
    };
    ASSERT_TRUE(upload("", "avatar_2.png"));
    EXPECT_EQ(upload_failure, "");
    EXPECT_EQ(Preferences::GetProfile()->photo, "avatar_2.png");
    // A real picture: the backend keeps only what it can decode, written anew.
    const std::string png = api::EncodePng({4, 4, 4, std::vector<std::uint8_t>(4 * 4 * 4, 0x80)});
    std::string png64(sodium_base64_ENCODED_LEN(png.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(png64.data(), png64.size(),
                      reinterpret_cast<const unsigned char*>(png.data()), png.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    png64.pop_back();  // the terminating NUL
    ASSERT_TRUE(upload(png64, ""));
    const std::string pic = Preferences::GetProfile()->photo.str();
    ASSERT_NE(pic, "avatar_2.png");
    ASSERT_TRUE(upload("", "no_such_avatar.png"));  // refused: the photo stays
    EXPECT_NE(upload_failure.find("400"), std::string::npos) << upload_failure;
    EXPECT_EQ(Preferences::GetProfile()->photo, pic);

    auto* image = engine::GameObject::Create("Picture")->AddComponent<engine::Image>();
    const std::string url = RestClient::Url("uploads/profile/" + pic);
    ApplicationManager::GetImageFromURL(url, image);
    ASSERT_TRUE(RunUntil([&] { return image->sprite == ApplicationManager::SpriteName(url); }));
    EXPECT_EQ(*engine::DynamicSprites::Bytes(image->sprite), png);

    Preferences::SetSessionToken("not-a-session");
    failure.clear();
    RestClient::GetLedgerData([&](const std::string&) {},
                              [&](const std::string& e) { failure = e; });
    ASSERT_TRUE(RunUntil([&] { return !failure.empty(); }));
    EXPECT_NE(failure.find("401"), std::string::npos) << failure;

    harness_->server.reset();
    engine::DynamicSprites::Remove(ApplicationManager::SpriteName(url));
    auto* again = engine::GameObject::Create("Again")->AddComponent<engine::Image>();
    ApplicationManager::GetImageFromURL(url, again);
    EXPECT_EQ(again->sprite, ApplicationManager::SpriteName(url));
    EXPECT_NE(engine::DynamicSprites::Bytes(again->sprite), nullptr);
}

}  // namespace
}  // namespace korvani::test
