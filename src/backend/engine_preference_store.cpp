#include "backend/engine_preference_store.h"

#include <memory>

#include "backend/preferences.h"

namespace korvani {

void InstallEnginePreferences(engine::Engine& engine) {
    // Kept for the rest of the run: Preferences holds plain pointers to them.
    static std::unique_ptr<EnginePreferenceStore> plain;
    static std::unique_ptr<EnginePreferenceStore> protected_store;
    plain = std::make_unique<EnginePreferenceStore>(engine.Prefs());
    protected_store = std::make_unique<EnginePreferenceStore>(engine.Protected());
    Preferences::Install(plain.get(), protected_store.get());
}

}  // namespace korvani
