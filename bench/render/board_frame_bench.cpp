// Cost of a frame of the match board as a player sees it: a local match of four drawn offscreen
// by SDL's software renderer at the window's default size, on the main thread. "Frame" is the
// whole engine frame (behaviours, tweens, the draw list and the painting); "Draw" only what the
// render back end does with the finished tree.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/app_settings.h"
#include "app/scenes.h"
#include "engine/engine.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/sdl/sdl_render.h"
#include "match/match_settings.h"
#include "ui/application_dialog_manager.h"

namespace {

using namespace korvani;

struct BoardFixture {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvani-board-bench";
    std::unique_ptr<engine::Engine> engine;

    explicit BoardFixture(engine::ScreenSize size) {
        std::filesystem::remove_all(dir);
        engine::EngineConfig config;
        config.data_dir = (dir / "data").string();
        config.key_dir = (dir / "keys").string();
        config.http = std::make_unique<engine::FakeHttp>();
        config.render = engine::sdl::SdlRender::OpenOffscreen(size);
        config.first_scene = app::kSplashScene;
        engine = std::make_unique<engine::Engine>(std::move(config));
        app::RegisterScenes(app::AppSettings{});
        engine->Start();
        match::settings::UseLocalMatch(4);
        engine::SceneManager::LoadScene(app::kGameScene);
        // Past the board's entrance animations and the first turn's start.
        engine->RunFrames(240);
        // The no-server notice of the start-up checks is not part of the board.
        for (const char* name : {"NoInternetPopup", "ServerNotReachable"})
            if (engine::GameObject* popup = engine::GameObject::Find(name)) popup->SetActive(false);
        // KORVANI_BENCH_PICTURE=FILE: the board as measured, to look at.
        if (const char* picture = std::getenv("KORVANI_BENCH_PICTURE"))
            if (auto error = engine->Render().CaptureScreenPng(picture))
                std::fprintf(stderr, "%s\n", error->c_str());
    }
    ~BoardFixture() {
        engine.reset();
        ui::ApplicationDialogManager::Instance = nullptr;
        std::filesystem::remove_all(dir);
    }
};

void BM_BoardFrame(benchmark::State& state) {
    BoardFixture board({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
    auto* render = dynamic_cast<engine::sdl::SdlRender*>(&board.engine->Render());
    double full = 0, drawn = 0, area = 0;
    for (auto _ : state) {
        board.engine->RunFrame();
        const auto& last = render->LastFrame();
        full += last.full ? 1 : 0;
        drawn += static_cast<double>(last.drawn);
        area += last.dirty_share;
    }
    state.SetItemsProcessed(state.iterations());
    // Per frame: the share drawn from scratch, the items drawn and the window share drawn again.
    state.counters["full"] = benchmark::Counter(full, benchmark::Counter::kAvgIterations);
    state.counters["drawn"] = benchmark::Counter(drawn, benchmark::Counter::kAvgIterations);
    state.counters["dirty"] = benchmark::Counter(area, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BoardFrame)->Args({540, 960})->Args({720, 1280})->Unit(benchmark::kMillisecond);

void BM_BoardDraw(benchmark::State& state) {
    BoardFixture board({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
    engine::RenderBackend& render = board.engine->Render();
    for (auto _ : state) {
        render.BeginFrame();
        render.DrawTree();
        render.Present();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoardDraw)->Args({540, 960})->Args({720, 1280})->Unit(benchmark::kMillisecond);

}  // namespace
