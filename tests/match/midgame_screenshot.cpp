// Writes a picture of a four-player local match in mid-game: the match is played headless on the
// virtual clock (seeded dice, the first offered pin each time) until pins are spread over the
// board, then a real window is put in and one frame is drawn and captured. Run under Xvfb:
//   xvfb-run -a match_midgame_screenshot out.png [decisions]
#include <cstdlib>
#include <filesystem>
#include <string>

#include <spdlog/spdlog.h>

#include "backend/preference_store.h"
#include "backend/preferences.h"
#include "engine/engine.h"
#include "engine/sdl/sdl_render.h"
#include "match/game_controller.h"
#include "match/match_driver.h"
#include "match/pin_handeller.h"

int main(int argc, char** argv) {
    namespace engine = korvani::engine;
    if (argc < 2) {
        spdlog::error("usage: {} out.png [decisions]", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    const int decisions_wanted = argc > 2 ? std::atoi(argv[2]) : 90;
    const auto dir = std::filesystem::temp_directory_path() / "korvani-midgame-screenshot";
    std::filesystem::remove_all(dir);

    korvani::MemoryPreferenceStore plain, protected_store;
    korvani::Preferences::Install(&plain, &protected_store);
    engine::EngineConfig config;
    config.data_dir = dir.string();
    engine::Engine e(std::move(config));
    e.Start();
    korvani::match::MatchDriver driver(e, 2026);
    if (!driver.StartLocalMatch(4)) {
        spdlog::error("the Game scene did not start");
        return 1;
    }
    int decisions = 0;
    while (!driver.ResultShown()) {
        const auto offered = driver.OfferedPins();
        if (decisions >= decisions_wanted && !offered.empty()) break;
        if (driver.CanRoll())
            driver.TapDice();
        else if (!offered.empty())
            driver.TapPin(offered.back()->GetGameObject()->Name());
        if (!driver.RunUntilDecision(10)) break;
        ++decisions;
    }
    spdlog::info("after {} decisions: {}", decisions, driver.BoardText());

    std::string error;
    korvani::engine::sdl::WindowOptions window;
    auto render = korvani::engine::sdl::SdlRender::OpenWindow(window, &error);
    if (!render) {
        spdlog::error("no window: {}", error);
        return 1;
    }
    e.SetRenderBackend(std::move(render));
    e.RunFrames(3);
    if (auto failed = e.Render().CaptureScreenPng(out)) {
        spdlog::error("capture failed: {}", *failed);
        return 1;
    }
    korvani::Preferences::Install(nullptr, nullptr);
    std::filesystem::remove_all(dir);
    spdlog::info("wrote {}", out);
    return 0;
}
