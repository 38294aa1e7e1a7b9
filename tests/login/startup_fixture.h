#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/app_settings.h"
#include "app/lobby_wiring.h"
#include "app/scenes.h"
#include "backend/login_services.h"
#include "backend/preferences.h"
#include "backend/startup_checks.h"
#include "engine/engine.h"
#include "engine/http.h"
#include "engine/scene.h"
#include "records/constants.h"
#include "ui/application_dialog_manager.h"

namespace korvani::testing {

// A backend on the fake transport: each path under the base address answers what the test put
// in `answers` (a missing path fails as a refused connection), and every request is counted.
class FakeBackend {
  public:
    std::map<std::string, std::string> answers;  // path -> JSON body
    std::map<std::string, int> asked;            // path -> requests seen
    bool down = false;

    std::optional<engine::HttpResponse> Answer(const engine::HttpRequestSpec& spec) {
        const std::string& base = records::Constants::BASE_URL;
        const std::string path =
            spec.url.rfind(base, 0) == 0 ? spec.url.substr(base.size()) : spec.url;
        ++asked[path];
        engine::HttpResponse r;
        auto it = answers.find(path);
        if (down || it == answers.end()) {
            r.error = "Couldn't connect to server";
            return r;
        }
        r.ok = true;
        r.status = 200;
        r.body = it->second;
        return r;
    }
};

inline std::string MaintenanceReply(const std::string& data_json) {
    return R"({"success":"true","message":"Maintenance","data":)" + data_json + "}";
}

inline std::string VersionReply(const std::string& newest, bool payment_active) {
    return R"({"success":"true","message":"Success","data":{"appVersion":)" + newest +
           R"(,"appVersionIOS":)" + newest +
           R"(,"androidLink":"http://127.0.0.1/store","iosLink":"http://127.0.0.1/ios"},)" +
           R"("isPaymentActive":)" + (payment_active ? "true" : "false") + "}";
}

// The shell's own start-up path (the real scenes) on a virtual clock, with the backend behind
// the fake HTTP transport and no relay (the connect hook, when a test sets it, stands in).
class StartupFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("korvani-login-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        ConnectToRelayHook = nullptr;
        engine::EngineConfig config;
        config.data_dir = dir_.string();
        config.first_scene = app::kSplashScene;
        auto http = std::make_unique<engine::FakeHttp>();
        http->SetHandler(
            [this](const engine::HttpRequestSpec& spec) { return backend_.Answer(spec); });
        config.http = std::move(http);
        engine_ = std::make_unique<engine::Engine>(std::move(config));
        app::RegisterScenes(app::AppSettings{});
        app::InstallStartupPath(*engine_);
    }
    void TearDown() override {
        engine_.reset();
        ConnectToRelayHook = nullptr;
        Preferences::Install(nullptr, nullptr);
        ui::ApplicationDialogManager::Instance = nullptr;
        LatLongEngine::Instance = nullptr;
        std::filesystem::remove_all(dir_);
    }
    // Starts the engine; the relay connect is the test's stand-in (empty: connected at once)
    // rather than the relay manager the start scene wires.
    void StartEngine() {
        engine_->Start();
        engine_->RunFrame();  // the start scene's services wire themselves in their Start
        ConnectToRelayHook = relay_hook_;
    }
    static std::string Scene() { return engine::SceneManager::ActiveSceneName(); }
    static ui::ApplicationDialogManager& Dialogs() {
        return *ui::ApplicationDialogManager::Instance;
    }
    static bool Shown(engine::Component* view) {
        return view && view->GetGameObject()->ActiveInHierarchy();
    }

    std::function<void(std::function<void()>)> relay_hook_;
    FakeBackend backend_;
    std::filesystem::path dir_;
    std::unique_ptr<engine::Engine> engine_;
};

}  // namespace korvani::testing
