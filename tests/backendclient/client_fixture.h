/*
 * Lets tests drive the web-call controller without a network: outgoing calls are recorded by a
 * fake channel, and replies are handed in as text. Starting the engine loads the first scene,
 * which creates the dialog manager and the controller bound to that channel; a test then connects
 * the channel, looks at what was sent, replies, and checks dialogs, toasts or log lines. The
 * preferences, constants, default logger and Instance pointers are global to the process, so
 * set-up and tear-down must stay paired and two fixtures cannot be alive at once.
 */
#pragma once

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "online/web_rpc_channel.h"
#include "records/constants.h"
#include "ui/application_dialog_manager.h"
#include "ui/dialog_views.h"

namespace korvani::test {

// The relay as the web-call controller sees it: connected or not, what went out, and a way to
// hand replies back.
class FakeChannel final : public online::IWebRpcChannel {
  public:
    // When connected, the callback runs inside this call; otherwise it waits for Connect(). The
    // second argument has no effect here.
    void ReconnectToServer(std::function<void()> on_ready, bool) override {
        if (connected)
            on_ready();
        else
            waiting_.push_back(std::move(on_ready));
    }
    // Records the call even while disconnected, so a test can catch something sent too early.
    void SendWebRpc(const std::string& method, const std::string& parameter_text) override {
        sent.emplace_back(method, parameter_text);
    }
    void SetWebRpcResponse(std::function<void(const std::string&)> handler) override {
        handler_ = std::move(handler);
    }

    // The flag is set and the queue emptied before the callbacks run. One that calls
    // ReconnectToServer again is then served at once, instead of growing the list being walked,
    // and a second Connect() does not repeat old callbacks.
    void Connect() {
        connected = true;
        auto waiting = std::move(waiting_);
        waiting_.clear();
        for (auto& cb : waiting)
            cb();
    }
    // The handler runs before this returns. Text that arrives before a handler is set is dropped.
    void Reply(const std::string& text) {
        if (handler_) handler_(text);
    }
    std::vector<std::string> SentMethods() const {
        std::vector<std::string> out;
        for (const auto& s : sent)
            out.push_back(s.first);
        return out;
    }
    // The request records sent under `method`.
    std::vector<records::RPCController::RpcRequestModel> Sent(const std::string& method) const {
        std::vector<records::RPCController::RpcRequestModel> out;
        for (const auto& [m, text] : sent)
            if (m == method) {
                // Text that does not parse as a request record fails the test and is left out, so
                // the result can be shorter than the number of calls sent.
                auto r = records::Read<records::RPCController::RpcRequestModel>(text);
                EXPECT_TRUE(r.ok()) << r.error();
                if (r) out.push_back(*r);
            }
        return out;
    }

    // Setting this directly does not release waiting callbacks; only Connect() does.
    bool connected = false;
    std::vector<std::pair<std::string, std::string>> sent;

  private:
    std::vector<std::function<void()>> waiting_;
    std::function<void(const std::string&)> handler_;
};

// Builds text to pass to FakeChannel::Reply; the action code is fixed at 0.
inline std::string ReplyText(const std::string& method, bool status, const std::string& message,
                             const records::Any& data) {
    records::Any reply = {{"Status", status},
                          {"Message", message},
                          {"Method", method},
                          {"ActionCode", 0},
                          {"Data", data}};
    return reply.dump();
}

// A headless engine on the virtual clock with the four scenes; the first one makes the dialog
// manager and the web-call controller, as the application does. Preferences write to memory;
// HTTP goes to a fake transport; log lines are kept for inspection.
class ClientFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is named after the suite and the test, so leftovers of an interrupted run are
        // removed before use.
        dir_ = std::filesystem::temp_directory_path() /
               ("korvani-backendclient-" + std::string(info->test_suite_name()) + "-" +
                std::string(info->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::remove_all(dir_.string() + "-keys");
        records::Constants::Reset();
        Preferences::Install(&plain_, &protected_);
        log_sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096);
        // Added beside the existing sinks, so normal output goes on. The level is lowered to debug
        // so that Logs() sees those lines too.
        spdlog::default_logger()->sinks().push_back(log_sink_);
        spdlog::set_level(spdlog::level::debug);

        engine::EngineConfig config;
        config.data_dir = dir_.string();
        config.first_scene = "Splash";
        auto http = std::make_unique<engine::FakeHttp>();
        // The pointer is taken before ownership moves to the engine; do not use http_ once engine_
        // is reset.
        http_ = http.get();
        config.http = std::move(http);
        engine_ = std::make_unique<engine::Engine>(std::move(config));
        FakeChannel* channel = &channel_;
        engine::SceneManager::RegisterScene("Splash", [channel] {
            ui::CreateApplicationDialogManager();
            CreateRPCController(channel);
        });
        for (const char* name : {"Login", "Lobby", "Game"})
            engine::SceneManager::RegisterScene(name, [] {});
        // Runs with preferences installed and scenes registered but no controller yet: the place
        // for a subclass to store what the controller should find at start.
        BeforeStart();
        engine_->Start();
        rpc_ = RPCController::Instance;
        ASSERT_NE(rpc_, nullptr);
    }
    void TearDown() override {
        // The engine goes first, while the channel and the stores it may still use exist. The
        // Instance pointers are cleared after it so that the next test cannot pick up a dead
        // object.
        engine_.reset();
        ui::ApplicationDialogManager::Instance = nullptr;
        RPCController::Instance = nullptr;
        Preferences::Install(nullptr, nullptr);
        auto& sinks = spdlog::default_logger()->sinks();
        // Without this the shared logger would gain one more sink with each test.
        std::erase(sinks, log_sink_);
        spdlog::set_level(spdlog::level::info);
        records::Constants::Reset();
        std::filesystem::remove_all(dir_);
        std::filesystem::remove_all(dir_.string() + "-keys");
    }
    virtual void BeforeStart() {}

    void LoadScene(const std::string& name) {
        // One frame is run after the request so that the scene change can take effect before the
        // test goes on.
        engine::SceneManager::LoadScene(name);
        engine_->RunFrame();
    }
    void StoreProfile(const std::string& user_id, double gold = 100) {
        Preferences::UserProfile profile;
        profile.userId = records::Text(user_id);
        profile.Nickname = records::Text("Asha");
        profile.currentGold = gold;
        Preferences::SetUserProfile(profile);
    }
    ui::ApplicationDialogManager& Dialogs() { return *ui::ApplicationDialogManager::Instance; }
    // The toast on screen, or empty text.
    std::string ToastText() {
        // Only the last entry is looked at; an earlier toast still in the list is ignored.
        auto& list = Dialogs().ToastObjectList;
        if (list.empty() || !list.back()) return "";
        auto* toast = list.back()->GetComponent<ui::ToastController>();
        return toast ? toast->TxtMessage->text : "";
    }
    bool LoaderShown() { return Dialogs().LoaderDialog->GetGameObject()->ActiveInHierarchy(); }
    // Both texts must match exactly, and a hidden dialog that still holds them does not count.
    bool InfoDialogShows(const std::string& title, const std::string& message) {
        auto* info = Dialogs().InfoDialog;
        return info->GetGameObject()->ActiveInHierarchy() && info->TxtTitle->text == title &&
               info->TxtMessage->text == message;
    }
    // Holds at most the last 4096 lines; older ones have been pushed out.
    std::string Logs() {
        std::string all;
        for (const auto& line : log_sink_->last_formatted())
            all += line;
        return all;
    }

    std::filesystem::path dir_;
    MemoryPreferenceStore plain_;
    MemoryPreferenceStore protected_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> log_sink_;
    FakeChannel channel_;
    engine::FakeHttp* http_ = nullptr;
    std::unique_ptr<engine::Engine> engine_;
    RPCController* rpc_ = nullptr;
};

}  // namespace korvani::test
