/*
 * Supplies time, random bytes, text messages, checks of social sign-in, receipt and advert tokens,
 * and the hash and MAC helpers they lean on. Derived random values (ranges, hex, digits) are built
 * on Fill(), so a random source only has to produce bytes. The social verifiers and the outbox
 * keep their records in memory behind a mutex, and what Friends() or Last() returns depends on
 * earlier calls. Advert views keep no record here: StartView() packs its state into a signed token
 * and Verify() recomputes the signature. Checks report a refusal as an empty optional, not as an
 * exception.
 */
#include "api/environment.h"

#include <sodium.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>

#include "api/private_files.h"

namespace korvani::api {

// Wall-clock milliseconds since the Unix epoch, so the value can step backwards when the system
// clock is set.
std::int64_t SystemClock::NowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Returns a value in [0, upper_exclusive). Bounds 0 and 1 give 0 without drawing bytes, which also
// keeps the modulo below from dividing by zero.
std::uint32_t RandomSource::Uniform(std::uint32_t upper_exclusive) {
    if (upper_exclusive <= 1) return 0;
    // Rejection sampling keeps every value equally likely.
    const std::uint32_t limit = UINT32_MAX - UINT32_MAX % upper_exclusive;
    // For a bound of 10 the limit is 4294967290: the five values from there up are drawn again, as
    // they would favour the remainders 0 to 4.
    for (;;) {
        std::uint32_t value = 0;
        Fill(reinterpret_cast<std::uint8_t*>(&value), sizeof value);
        if (value < limit) return value % upper_exclusive;
    }
}

std::string RandomSource::Hex(std::size_t bytes) {
    std::vector<std::uint8_t> raw(bytes);
    Fill(raw.data(), raw.size());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    for (auto b : raw) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Built digit by digit as text, so leading zeros survive and the length is exactly count.
std::string RandomSource::Digits(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += static_cast<char>('0' + Uniform(10));
    return out;
}

void SodiumRandom::Fill(std::uint8_t* out, std::size_t size) {
    randombytes_buf(out, size);
}

void SeededRandom::Fill(std::uint8_t* out, std::size_t size) {
    // Held for the whole fill, so concurrent callers cannot interleave their draws and one call
    // gets a consecutive run of the engine's sequence.
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(engine_());
}

// An empty path keeps messages in memory only. A failure to make an existing file private is
// logged and the sender is still constructed.
OutboxSmsSender::OutboxSmsSender(std::filesystem::path file) : file_(std::move(file)) {
    std::string error;
    if (!file_.empty() && !MakePrivateFile(file_, CreateIfMissing::No, error))
        spdlog::error("text-message outbox: {}", error);
}

bool OutboxSmsSender::Send(const TextMessage& message) {
    std::lock_guard lock(mutex_);
    // Recorded before the file is touched, so Messages() and Last() include a message even when
    // Send() returns false.
    messages_.push_back(message);
    if (!file_.empty()) {
        // The outbox holds live codes and temporary passwords: owner-only.
        const int fd = OpenPrivateForAppend(file_);
        if (fd < 0) return false;
        // One JSON object per line: dump() escapes line breaks inside the text, and the replace
        // handler substitutes invalid UTF-8 where the default would throw.
        const std::string line =
            nlohmann::json{{"mobile", message.mobile}, {"text", message.text}}.dump(
                -1, ' ', false, nlohmann::json::error_handler_t::replace) +
            '\n';
        const bool written =
            ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        if (!written) return false;
    }
    return true;
}

std::vector<TextMessage> OutboxSmsSender::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::optional<TextMessage> OutboxSmsSender::Last(const std::string& mobile) const {
    std::lock_guard lock(mutex_);
    // Searches from the newest message back, so a later code for the same number wins over an
    // earlier one.
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it)
        if (it->mobile == mobile) return *it;
    return std::nullopt;
}

void LocalSocialVerifier::Allow(SocialProvider provider, const std::string& token,
                                const std::string& id) {
    std::lock_guard lock(mutex_);
    allowed_.emplace_back(provider, token, id);
}

std::vector<std::string> SocialVerifier::Friends(SocialProvider, const std::string&) {
    return {};
}

void LocalSocialVerifier::AddFriends(SocialProvider provider, const std::string& a,
                                     const std::string& b) {
    std::lock_guard lock(mutex_);
    friends_.emplace_back(provider, a, b);
}

std::vector<std::string> LocalSocialVerifier::Friends(SocialProvider provider,
                                                      const std::string& id) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    // A friendship is stored once and read in both directions; adding the same pair twice lists
    // the friend twice.
    for (const auto& [p, a, b] : friends_) {
        if (p != provider) continue;
        if (a == id) out.push_back(b);
        if (b == id) out.push_back(a);
    }
    return out;
}

std::optional<std::string> LocalSocialVerifier::Verify(SocialProvider provider,
                                                       const std::string& token) {
    std::lock_guard lock(mutex_);
    for (const auto& [p, t, id] : allowed_)
        if (p == provider && ConstantTimeEqual(t, token)) return id;
    return std::nullopt;
}

// Accepts the provider's prefix followed by 1 to 64 characters of a-z, 0-9 or '-'. The id keeps
// the "dev-" part: "google:dev-ann" has an 11-character prefix, so the id starts at offset 7 and
// is "dev-ann".
std::optional<std::string> DevelopmentSocialVerifier::Verify(SocialProvider provider,
                                                             const std::string& token) {
    constexpr std::size_t kNameCharsMax = 64;
    const std::string prefix =
        std::string(provider == SocialProvider::Facebook ? "facebook:" : "google:") + "dev-";
    if (token.size() <= prefix.size() || token.size() > prefix.size() + kNameCharsMax ||
        token.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    for (std::size_t i = prefix.size(); i < token.size(); ++i) {
        const char c = token[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return std::nullopt;
    }
    std::string id = token.substr(prefix.size() - 4);  // "dev-<name>"
    std::lock_guard lock(mutex_);
    // Once the table is full a new account still verifies but is not remembered, so Friends()
    // returns nothing for it.
    if (accounts_.size() < kAccountsMax) accounts_.emplace(provider, id);
    return id;
}

// Treats the accounts verified so far with one provider as friends of each other; an id not
// recorded by Verify() gets an empty list.
std::vector<std::string> DevelopmentSocialVerifier::Friends(SocialProvider provider,
                                                            const std::string& id) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    if (!accounts_.count({provider, id})) return out;
    for (const auto& [p, other] : accounts_)
        if (p == provider && other != id) out.push_back(other);
    return out;
}

// Needs at least one character after the plan's prefix and returns the whole receipt, so the
// result still carries the plan key.
std::optional<std::string> SandboxReceiptVerifier::Verify(const std::string& plan_store_key,
                                                          const std::string& receipt) {
    const std::string prefix = "sandbox:" + plan_store_key + ":";
    if (receipt.size() <= prefix.size() || receipt.size() > 200 ||
        receipt.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return receipt;
}

static std::string ToHex(const unsigned char* data, std::size_t size) {
    // sodium_bin2hex also writes a terminating NUL, hence the extra byte that is dropped
    // afterwards: 32 bytes take 65 characters and leave 64.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), data, size);
    out.pop_back();
    return out;
}

// Uses the init/update/final calls because they take a key of any length, while the one-shot
// function expects a fixed size.
std::string SignHex(const std::string& key, const std::string& message) {
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()),
                                key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size());
    crypto_auth_hmacsha256_final(&state, mac);
    return ToHex(mac, sizeof mac);
}

bool ConstantTimeEqual(const std::string& a, const std::string& b) {
    // sodium_memcmp needs equal lengths. Only a length mismatch ends the comparison early, never
    // the position of a differing byte.
    if (a.size() != b.size()) return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string HashHex(const std::string& text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return ToHex(digest, sizeof digest);
}

namespace {
// The text signed for an advert view. StartView() and Verify() must build it identically, so
// changing it invalidates tokens already handed out.
std::string AdvertMessage(const std::string& user_id, const std::string& view,
                          std::int64_t start_ms) {
    return "advert\n" + user_id + "\n" + view + "\n" + std::to_string(start_ms);
}
}  // namespace

// The token is view.start.mac. The user id is signed but not included, so Verify() must be given
// the same user.
std::string SandboxAdVerifier::StartView(const std::string& user_id, std::int64_t now_ms) {
    const std::string view = random_.Hex(16);
    return view + "." + std::to_string(now_ms) + "." +
           SignHex(key_, AdvertMessage(user_id, view, now_ms));
}

std::optional<std::string> SandboxAdVerifier::Verify(const std::string& user_id,
                                                     const std::string& token,
                                                     std::int64_t now_ms) {
    if (token.size() > 200) return std::nullopt;
    const auto first = token.find('.');
    // A missing first dot passes npos on, so one test covers both separators.
    const auto second = first == std::string::npos ? first : token.find('.', first + 1);
    if (second == std::string::npos) return std::nullopt;
    const std::string view = token.substr(0, first);
    const std::string start_text = token.substr(first + 1, second - first - 1);
    const std::string mac = token.substr(second + 1);
    // Fifteen digits at most fit a 64-bit integer, so with the digit check below std::stoll cannot
    // throw.
    if (view.size() != 32 || start_text.empty() || start_text.size() > 15) return std::nullopt;
    for (char c : start_text)
        if (c < '0' || c > '9') return std::nullopt;
    const std::int64_t start_ms = std::stoll(start_text);
    if (!ConstantTimeEqual(mac, SignHex(key_, AdvertMessage(user_id, view, start_ms))))
        return std::nullopt;
    // Not watched to its end yet, or too old to count.
    if (now_ms < start_ms + advert_ms_ || now_ms > start_ms + ttl_ms_) return std::nullopt;
    // With a start of 1000, advert_ms_ 30000 and ttl_ms_ 600000, a token passes from 31000 to
    // 601000 inclusive. Nothing is recorded, so repeated checks in that window return the same
    // view, which lets a caller recognise a repeat.
    return view;
}

}  // namespace korvani::api
