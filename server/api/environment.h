#pragma once
// The backend's outside world behind small interfaces: the clock, the random source, the text
// message sender and the identity and payment providers. The server wires the real ones; tests
// wire a manual clock, a seeded random source and the in-memory outbox so that code expiry,
// cooldowns and sign-ups run fast and repeatably. Every implementation is thread-safe: the
// server's worker threads share one instance of each.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace korvani::api {

class Clock {
  public:
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch.
    virtual std::int64_t NowMs() const = 0;
};

class SystemClock final : public Clock {
  public:
    std::int64_t NowMs() const override;
};

class ManualClock final : public Clock {
  public:
    explicit ManualClock(std::int64_t start_ms = 1'767'225'600'000) : now_ms_(start_ms) {}
    std::int64_t NowMs() const override { return now_ms_.load(); }
    void AdvanceMs(std::int64_t delta_ms) { now_ms_ += delta_ms; }

  private:
    std::atomic<std::int64_t> now_ms_;
};

class RandomSource {
  public:
    virtual ~RandomSource() = default;
    virtual void Fill(std::uint8_t* out, std::size_t size) = 0;

    std::uint32_t Uniform(std::uint32_t upper_exclusive);
    std::string Hex(std::size_t bytes);
    std::string Digits(std::size_t count);
};

// libsodium's CSPRNG: codes, tokens and ids of the running server come from here.
class SodiumRandom final : public RandomSource {
  public:
    void Fill(std::uint8_t* out, std::size_t size) override;
};

// Deterministic, for tests only.
class SeededRandom final : public RandomSource {
  public:
    explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
    void Fill(std::uint8_t* out, std::size_t size) override;

  private:
    std::mutex mutex_;
    std::mt19937_64 engine_;
};

struct TextMessage {
    std::string mobile;
    std::string text;
};

class SmsSender {
  public:
    virtual ~SmsSender() = default;
    virtual bool Send(const TextMessage& message) = 0;
};

// Default sender: appends every message to a file (one JSON line each) that the operator reads,
// and keeps the messages in memory for tests. No message leaves the machine.
class OutboxSmsSender final : public SmsSender {
  public:
    // An existing outbox file is made owner-only here (older installations left it readable).
    explicit OutboxSmsSender(std::filesystem::path file = {});
    bool Send(const TextMessage& message) override;
    std::vector<TextMessage> Messages() const;
    std::optional<TextMessage> Last(const std::string& mobile) const;

  private:
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::vector<TextMessage> messages_;
};

enum class SocialProvider { Facebook, Google };

// Verifies a sign-in token of Facebook or Google and names the account it belongs to.
class SocialVerifier {
  public:
    virtual ~SocialVerifier() = default;
    virtual std::optional<std::string> Verify(SocialProvider provider,
                                              const std::string& token) = 0;
    // The provider's friends of the account `id` (ids at the provider); none by default. The
    // backend shows those of them who play here as the player's Facebook friends.
    virtual std::vector<std::string> Friends(SocialProvider provider, const std::string& id);
};

// Accepts nothing: the server refuses social sign-in until a real verifier is configured.
class RefusingSocialVerifier final : public SocialVerifier {
  public:
    std::optional<std::string> Verify(SocialProvider, const std::string&) override {
        return std::nullopt;
    }
};

// A local provider for tests and for the operator's sandbox: a token "<provider>:<id>" that was
// registered with Allow() verifies to that id.
class LocalSocialVerifier final : public SocialVerifier {
  public:
    void Allow(SocialProvider provider, const std::string& token, const std::string& id);
    // Makes the two accounts friends of each other at the provider.
    void AddFriends(SocialProvider provider, const std::string& a, const std::string& b);
    std::optional<std::string> Verify(SocialProvider provider, const std::string& token) override;
    std::vector<std::string> Friends(SocialProvider provider, const std::string& id) override;

  private:
    std::mutex mutex_;
    std::vector<std::tuple<SocialProvider, std::string, std::string>> allowed_;
    std::vector<std::tuple<SocialProvider, std::string, std::string>> friends_;
};

// The development stand-in for Facebook and Google on a player's own machine: a token
// "facebook:dev-<name>" or "google:dev-<name>" (lower-case letters, digits and dashes) verifies to
// the id "dev-<name>". Anyone can make such a token, so the server uses it only when its operator
// asks for it by flag; a public server keeps the refusing verifier or a real one.
//
// Its friend list: every `dev-` account it verified since the server started is a friend of
// every other one, so two development players see each other as Facebook friends.
class DevelopmentSocialVerifier final : public SocialVerifier {
  public:
    std::optional<std::string> Verify(SocialProvider provider, const std::string& token) override;
    std::vector<std::string> Friends(SocialProvider provider, const std::string& id) override;

  private:
    static constexpr std::size_t kAccountsMax = 10000;
    std::mutex mutex_;
    std::set<std::pair<SocialProvider, std::string>> accounts_;
};

// Checks an in-app store receipt of a gold plan; answers the receipt's own id (its
// idempotency key) when valid. A real store's verifier checks the receipt with that store (its
// signature or its server) and that it was issued for `plan_store_key`; the server wires one in
// Environment::receipts, and without one "planpurchasedetail" is refused.
class ReceiptVerifier {
  public:
    virtual ~ReceiptVerifier() = default;
    virtual std::optional<std::string> Verify(const std::string& plan_store_key,
                                              const std::string& receipt) = 0;
};

class RefusingReceiptVerifier final : public ReceiptVerifier {
  public:
    std::optional<std::string> Verify(const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

// Sandbox store: a receipt "sandbox:<store key>:<unique id>" is valid. Anyone can make such a
// receipt, so it credits gold for nothing: korvani-api wires it only with
// --dev-sandbox-payments (a server on the developer's own machine).
class SandboxReceiptVerifier final : public ReceiptVerifier {
  public:
    std::optional<std::string> Verify(const std::string& plan_store_key,
                                      const std::string& receipt) override;
};

// The rewarded-advert network: it vouches that a player watched an advert to its end, and the
// backend credits the video bonus only on its word. The client shows the advert (its sandbox
// panel, or a real network's player) and hands the completion token it was given to
// "redeemvideobonus"; the backend also keeps each view's id so that a token rewards once.
class AdVerifier {
  public:
    virtual ~AdVerifier() = default;
    // A token for a view `user_id` starts now; "" when the network has no advert to offer.
    virtual std::string StartView(const std::string& user_id, std::int64_t now_ms) = 0;
    // The id of the view a token names when it proves that `user_id` watched it to its end by
    // `now_ms`; none for a forged, foreign, unfinished or expired token.
    virtual std::optional<std::string> Verify(const std::string& user_id, const std::string& token,
                                              std::int64_t now_ms) = 0;
    // How long an advert of this network lasts.
    virtual std::int64_t AdvertMs() const = 0;
};

// The sandbox network: its "advert" is the client's own panel of advert_ms. A view's token is
// "<view id>.<start ms>.<HMAC of user, view and start>" under a key only this process holds; it
// proves completion once advert_ms have passed since its start, and expires after ttl_ms. It
// credits gold for no advert at all, so korvani-api wires it only with --dev-sandbox-adverts.
class SandboxAdVerifier final : public AdVerifier {
  public:
    SandboxAdVerifier(std::string key, RandomSource& random, std::int64_t advert_ms = 5000,
                      std::int64_t ttl_ms = 10 * 60 * 1000)
        : key_(std::move(key)), random_(random), advert_ms_(advert_ms), ttl_ms_(ttl_ms) {}
    std::string StartView(const std::string& user_id, std::int64_t now_ms) override;
    std::optional<std::string> Verify(const std::string& user_id, const std::string& token,
                                      std::int64_t now_ms) override;
    std::int64_t AdvertMs() const override { return advert_ms_; }

  private:
    std::string key_;
    RandomSource& random_;
    std::int64_t advert_ms_;
    std::int64_t ttl_ms_;
};

// Keyed message authentication for the payment callback (HMAC-SHA256, hex).
std::string SignHex(const std::string& key, const std::string& message);
bool ConstantTimeEqual(const std::string& a, const std::string& b);
// SHA-256 in hex: how session tokens and codes are stored.
std::string HashHex(const std::string& text);

}  // namespace korvani::api
