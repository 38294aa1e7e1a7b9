// Cost of one headless frame for a board-sized tree: objects with a behaviour each, a running
// coroutine per pin and a few tweens, the way the "Game" scene uses the engine.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/engine.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world_components.h"

namespace {

using namespace korvani::engine;

class Spinner : public Behaviour<Spinner> {
  public:
    float angle = 0;
    void Update() override { angle += Time::DeltaTime(); }
    Coroutine Pulse() {
        for (;;) {
            co_await WaitForSeconds(0.1f);
            angle = 0;
        }
    }
};

void BM_Frame(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "korvani-engine-bench";
    EngineConfig config;
    config.data_dir = dir.string();
    config.http = std::make_unique<FakeHttp>();
    auto owned = std::make_unique<Engine>(std::move(config));
    Engine& engine = *owned;
    const int cells = static_cast<int>(state.range(0));
    GameObject* board = GameObject::Create("Board");
    for (int i = 0; i < cells; ++i) {
        GameObject* cell = GameObject::Create("Cell_" + std::to_string(i), board);
        cell->SetLocalPosition({static_cast<float>(i % 15), 0, static_cast<float>(i / 15)});
        cell->AddComponent<SpriteRenderer>()->sprite = "cell";
        cell->AddComponent<Collider>();
        if (i % 4 == 0) {
            auto* s = cell->AddComponent<Spinner>();
            s->StartCoroutine(s->Pulse());
            DOScale(cell, 1.2f, 0.5f).SetLoops(-1, LoopType::kYoyo);
        }
    }
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    for (int i = 0; i < 40; ++i) {
        GameObject* b = GameObject::Create("Btn", canvas);
        b->AddComponent<RectTransform>();
        b->AddComponent<Image>();
        b->AddComponent<Button>();
    }
    for (auto _ : state)
        engine.RunFrame();
    state.SetItemsProcessed(state.iterations());
    owned.reset();  // before the folders go, or its shutdown would write into them again
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(dir.string() + "-keys");
}
BENCHMARK(BM_Frame)->Arg(100)->Arg(400)->Arg(1600);

}  // namespace
