#pragma once

#include "backend/preference_store.h"
#include "engine/engine.h"
#include "engine/store.h"

namespace korvani {

// Adapts one of the engine's stores (plain or protected) to the interface Preferences writes to.
// Does not own the store; the engine outlives it. Main thread only.
class EnginePreferenceStore final : public IPreferenceStore {
  public:
    explicit EnginePreferenceStore(engine::KeyValueStore& store) : store_(store) {}

    std::string GetString(const std::string& key, const std::string& fallback = "") const override {
        return store_.GetString(key, fallback);
    }
    void SetString(const std::string& key, const std::string& value) override {
        store_.SetString(key, value);
    }
    long long GetInt(const std::string& key, long long fallback = 0) const override {
        return store_.GetInt(key, fallback);
    }
    void SetInt(const std::string& key, long long value) override { store_.SetInt(key, value); }
    bool HasKey(const std::string& key) const override { return store_.HasKey(key); }
    void DeleteKey(const std::string& key) override { store_.DeleteKey(key); }

  private:
    engine::KeyValueStore& store_;
};

// Points Preferences at the engine's plain store and its protected store (which holds
// "user_profile" and "login_info"). Called once the engine is created; before the engine is
// destroyed, Preferences::Install(nullptr, nullptr) detaches it again.
void InstallEnginePreferences(engine::Engine& engine);

}  // namespace korvani
