/*
 * Keeps string, integer and floating-point settings in memory and persists them as one JSON
 * object, which ProtectedStore encrypts with libsodium. Load turns file bytes into values through
 * Decode; Save goes the other way through Encode and an atomic file write. Setters and deletes
 * touch only memory and a dirty flag, so changes reach the disk when Save is called. The static
 * facades at the end forward to stores held by the current Engine.
 */
#include "engine/store.h"

#include <sodium.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "engine/engine.h"

namespace korvani::engine {
namespace {

constexpr char kProtectedMagic[] = "KVP1";
constexpr std::size_t kMagicBytes = 4;

}  // namespace

// Loads at once. ProtectedStore passes NoLoad instead, because its key does not exist yet while
// the base part is being built.
KeyValueStore::KeyValueStore(std::string path) : path_(std::move(path)) {
    Load();
}

void KeyValueStore::Load() {
    values_.clear();
    auto stored = ReadWholeFile(path_);
    if (!stored) return;  // first run
    auto plain = Decode(*stored);
    if (!plain) {
        spdlog::error("store {}: cannot be read back, starting empty", path_);
        return;
    }
    // The third argument turns exceptions off: malformed text gives a discarded value, which the
    // next test catches.
    auto doc = nlohmann::json::parse(*plain, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        spdlog::error("store {}: not a JSON object, starting empty", path_);
        return;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const auto& v = it.value();
        // The order matters: is_number() is also true for integers, so testing it first would
        // store 7 as 7.0 and GetInt would then return its fallback. Booleans, nulls, arrays and
        // nested objects match no branch and are skipped.
        if (v.is_string())
            values_[it.key()] = v.get<std::string>();
        else if (v.is_number_integer())
            values_[it.key()] = v.get<long long>();
        else if (v.is_number())
            values_[it.key()] = v.get<double>();
    }
}

void KeyValueStore::SetString(const std::string& key, const std::string& value) {
    values_[key] = value;
    dirty_ = true;
}

std::string KeyValueStore::GetString(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    // The held type has to match exactly: after SetInt("n", 5), both GetString and GetFloat on "n"
    // return their fallbacks, with no conversion.
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return fallback;
}

void KeyValueStore::SetInt(const std::string& key, long long value) {
    values_[key] = value;
    dirty_ = true;
}

long long KeyValueStore::GetInt(const std::string& key, long long fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* v = std::get_if<long long>(&it->second)) return *v;
    return fallback;
}

void KeyValueStore::SetFloat(const std::string& key, double value) {
    values_[key] = value;
    dirty_ = true;
}

double KeyValueStore::GetFloat(const std::string& key, double fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* v = std::get_if<double>(&it->second)) return *v;
    return fallback;
}

bool KeyValueStore::HasKey(const std::string& key) const {
    return values_.count(key) > 0;
}

void KeyValueStore::DeleteKey(const std::string& key) {
    if (values_.erase(key) > 0) dirty_ = true;
}

void KeyValueStore::DeleteAll() {
    values_.clear();
    dirty_ = true;
}

std::optional<std::string> KeyValueStore::Save() {
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [k, v] : values_)
        std::visit([&](const auto& x) { doc[k] = x; }, v);
    const std::string bytes = Encode(doc.dump());
    // Empty means the encoder refused (no key): write nothing rather than something unreadable.
    if (bytes.empty()) return "store could not be encoded";
    const auto dir = std::filesystem::path(path_).parent_path().string();
    if (!dir.empty()) MakeDirectories(dir, 0700);
    // The exchange takes the pending fault and clears it, so it applies to one write and the next
    // Save runs without it.
    std::optional<WriteFault> fault = std::exchange(fault_, std::nullopt);
    auto err = WriteFileAtomically(path_, bytes, FileMode(), fault ? &*fault : nullptr);
    if (err) {
        spdlog::error("store {}: {}", path_, *err);
        return err;
    }
    dirty_ = false;
    return std::nullopt;
}

// ---------------------------------------------------------------- protected store

ProtectedStore::ProtectedStore(std::string path, std::string key_path)
    : KeyValueStore(std::move(path), NoLoad{}) {
    // sodium_init returns 1 when the library was already started, so only a negative result is a
    // failure. The early returns in this constructor skip setting key_ready_, and without it
    // Encode refuses and Save fails before touching the file.
    if (sodium_init() < 0) {
        spdlog::error("protected store: libsodium failed to start");
        return;
    }
    const auto dir = std::filesystem::path(key_path).parent_path().string();
    if (!dir.empty()) MakeDirectories(dir, 0700);
    std::error_code ec;
    const bool exists = std::filesystem::exists(key_path, ec);
    auto stored = ReadWholeFile(key_path);
    if (exists && !stored) {
        // Never replace a key that is there but unreadable: the data would be lost for good.
        spdlog::error("protected store: key file {} cannot be read; store disabled", key_path);
        return;
    }
    if (stored && stored->size() == crypto_secretbox_KEYBYTES) {
        key_ = *stored;
    } else {
        if (stored) {
            spdlog::error("protected store: key file {} is damaged; kept aside, new key made",
                          key_path);
            std::filesystem::rename(key_path, key_path + ".damaged", ec);
        }
        key_.resize(crypto_secretbox_KEYBYTES);
        randombytes_buf(key_.data(), key_.size());
        // The key must be on disk before it is used: data encrypted with a key that vanished at
        // exit could never be opened again.
        if (auto err = WriteFileAtomically(key_path, key_, 0600)) {
            spdlog::error("protected store: cannot keep the key: {}", *err);
            return;
        }
    }
    // Has to come before Load, because Decode refuses all input until it is set.
    key_ready_ = true;
    Load();
}

// Builds magic, nonce, then ciphertext with its 16-byte tag. For "{}", which is 2 bytes, the
// result is 4 + 24 + (2 + 16) = 46 bytes.
std::string ProtectedStore::Encode(const std::string& plain) const {
    if (!key_ready_) return {};
    std::string out(kProtectedMagic, kMagicBytes);
    unsigned char nonce[crypto_secretbox_NONCEBYTES];
    // Each call needs a fresh nonce, because secretbox must not see the same one twice under one
    // key. It is not secret and is stored in clear for Decode.
    randombytes_buf(nonce, sizeof nonce);
    out.append(reinterpret_cast<const char*>(nonce), sizeof nonce);
    std::string cipher(plain.size() + crypto_secretbox_MACBYTES, '\0');
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(cipher.data()),
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char*>(key_.data()));
    out += cipher;
    return out;
}

std::optional<std::string> ProtectedStore::Decode(const std::string& stored) const {
    if (!key_ready_) return std::nullopt;
    const std::size_t head = kMagicBytes + crypto_secretbox_NONCEBYTES;
    // Also keeps the unsigned subtractions below from wrapping. The shortest input let through is
    // 4 + 24 + 16 = 44 bytes; 46 bytes give a cipher_len of 18 and a plain text of 2.
    if (stored.size() < head + crypto_secretbox_MACBYTES) return std::nullopt;
    if (stored.compare(0, kMagicBytes, kProtectedMagic, kMagicBytes) != 0) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(stored.data() + kMagicBytes);
    const std::size_t cipher_len = stored.size() - head;
    std::string plain(cipher_len - crypto_secretbox_MACBYTES, '\0');
    // Opening verifies the tag first, so altered bytes or a different key give nullopt instead of
    // garbage text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   reinterpret_cast<const unsigned char*>(stored.data() + head),
                                   cipher_len, nonce,
                                   reinterpret_cast<const unsigned char*>(key_.data())) != 0)
        return std::nullopt;
    return plain;
}

// ---------------------------------------------------------------- facades

void PlayerPrefs::SetString(const std::string& k, const std::string& v) {
    Engine::Get().Prefs().SetString(k, v);
}
std::string PlayerPrefs::GetString(const std::string& k, const std::string& f) {
    return Engine::Get().Prefs().GetString(k, f);
}
void PlayerPrefs::SetInt(const std::string& k, long long v) {
    Engine::Get().Prefs().SetInt(k, v);
}
long long PlayerPrefs::GetInt(const std::string& k, long long f) {
    return Engine::Get().Prefs().GetInt(k, f);
}
void PlayerPrefs::SetFloat(const std::string& k, double v) {
    Engine::Get().Prefs().SetFloat(k, v);
}
double PlayerPrefs::GetFloat(const std::string& k, double f) {
    return Engine::Get().Prefs().GetFloat(k, f);
}
bool PlayerPrefs::HasKey(const std::string& k) {
    return Engine::Get().Prefs().HasKey(k);
}
void PlayerPrefs::DeleteKey(const std::string& k) {
    Engine::Get().Prefs().DeleteKey(k);
}
void PlayerPrefs::DeleteAll() {
    Engine::Get().Prefs().DeleteAll();
}
// Returns nothing, so a caller that must know whether the write succeeded has to use the store's
// own Save, which returns the error text.
void PlayerPrefs::Save() {
    Engine::Get().Prefs().Save();
}

void ProtectedPrefs::SetString(const std::string& k, const std::string& v) {
    Engine::Get().Protected().SetString(k, v);
}
std::string ProtectedPrefs::GetString(const std::string& k, const std::string& f) {
    return Engine::Get().Protected().GetString(k, f);
}
bool ProtectedPrefs::HasKey(const std::string& k) {
    return Engine::Get().Protected().HasKey(k);
}
void ProtectedPrefs::DeleteKey(const std::string& k) {
    Engine::Get().Protected().DeleteKey(k);
}
void ProtectedPrefs::Save() {
    Engine::Get().Protected().Save();
}

}  // namespace korvani::engine
