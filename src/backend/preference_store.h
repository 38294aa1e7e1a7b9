#pragma once

#include <map>
#include <string>
#include <variant>

#include "records/json.h"

namespace korvani {

// The key-value store Preferences writes to: text and integer values under text keys, absent
// keys reading as the fallback. The engine's plain and protected stores are adapted to it
// (engine_preference_store.h); tests use an in-memory one. Main thread only.
class IPreferenceStore {
  public:
    virtual ~IPreferenceStore() = default;
    virtual std::string GetString(const std::string& key,
                                  const std::string& fallback = "") const = 0;
    virtual void SetString(const std::string& key, const std::string& value) = 0;
    virtual long long GetInt(const std::string& key, long long fallback = 0) const = 0;
    virtual void SetInt(const std::string& key, long long value) = 0;
    virtual bool HasKey(const std::string& key) const = 0;
    virtual void DeleteKey(const std::string& key) = 0;
};

// A store in memory only: the stand-in before the engine's stores are installed, and in tests.
class MemoryPreferenceStore final : public IPreferenceStore {
  public:
    std::string GetString(const std::string& key, const std::string& fallback = "") const override;
    void SetString(const std::string& key, const std::string& value) override;
    long long GetInt(const std::string& key, long long fallback = 0) const override;
    void SetInt(const std::string& key, long long value) override;
    bool HasKey(const std::string& key) const override;
    void DeleteKey(const std::string& key) override;

  private:
    std::map<std::string, std::variant<std::string, long long>> values_;
};

// Sets custom properties of the local relay-service player, all in one call. Installed by the
// relay manager; until then nothing is published.
class IPlayerPropertiesPublisher {
  public:
    virtual ~IPlayerPropertiesPublisher() = default;
    virtual void SetLocalPlayerProperties(const records::Dict& properties) = 0;
};

}  // namespace korvani
