#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "engine/atomic_file.h"

namespace korvani::engine {

// A persistent key-value store: string, integer and float values under text keys. Absent keys
// (or a key holding another type) read as "", 0 or the given default. Changes are kept in memory
// and written by Save (the engine also saves at the end of every frame that changed something,
// on pause and on quit). The file is JSON, replaced atomically. Main thread only.
class KeyValueStore {
  public:
    using Value = std::variant<std::string, long long, double>;

    // Loads `path` if it exists; an unreadable or corrupt file starts empty (logged) and is not
    // overwritten until the next Save.
    explicit KeyValueStore(std::string path);
    virtual ~KeyValueStore() = default;

    void SetString(const std::string& key, const std::string& value);
    std::string GetString(const std::string& key, const std::string& fallback = "") const;
    void SetInt(const std::string& key, long long value);
    long long GetInt(const std::string& key, long long fallback = 0) const;
    void SetFloat(const std::string& key, double value);
    double GetFloat(const std::string& key, double fallback = 0) const;
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();
    std::optional<std::string> Save();  // error text on failure
    bool Dirty() const { return dirty_; }
    const std::string& Path() const { return path_; }
    std::size_t Size() const { return values_.size(); }

    // For crash tests: the next Save stops part way.
    void InjectWriteFault(std::optional<WriteFault> fault) { fault_ = fault; }

  protected:
    struct NoLoad {};
    KeyValueStore(std::string path, NoLoad) : path_(std::move(path)) {}
    // The bytes written and read back; the protected store encrypts here.
    virtual std::string Encode(const std::string& plain) const { return plain; }
    virtual std::optional<std::string> Decode(const std::string& stored) const { return stored; }
    virtual unsigned FileMode() const { return 0644; }
    void Load();

  private:
    std::string path_;
    std::map<std::string, Value> values_;
    bool dirty_ = false;
    std::optional<WriteFault> fault_;
};

// The store for records that carry passwords: the same interface, the file encrypted with
// libsodium's secretbox (XSalsa20-Poly1305, a fresh random nonce per write; file = magic, nonce,
// ciphertext). The key lives in `key_path` (32 random bytes, created 0600 on first use, in a
// folder made 0700) apart from the data. A file that fails to decrypt starts empty (logged).
class ProtectedStore final : public KeyValueStore {
  public:
    ProtectedStore(std::string path, std::string key_path);
    bool KeyReady() const { return key_ready_; }

  protected:
    std::string Encode(const std::string& plain) const override;
    std::optional<std::string> Decode(const std::string& stored) const override;
    unsigned FileMode() const override { return 0600; }

  private:
    std::string key_;
    bool key_ready_ = false;
};

// PlayerPrefs-like static facade over the current Engine's plain store.
class PlayerPrefs {
  public:
    static void SetString(const std::string& key, const std::string& value);
    static std::string GetString(const std::string& key, const std::string& fallback = "");
    static void SetInt(const std::string& key, long long value);
    static long long GetInt(const std::string& key, long long fallback = 0);
    static void SetFloat(const std::string& key, double value);
    static double GetFloat(const std::string& key, double fallback = 0);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    static void Save();
};

// The same for the current Engine's protected store.
class ProtectedPrefs {
  public:
    static void SetString(const std::string& key, const std::string& value);
    static std::string GetString(const std::string& key, const std::string& fallback = "");
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void Save();
};

}  // namespace korvani::engine
