#pragma once
// The game backend's behaviour, independent of HTTP: the web calls forwarded by the relay, the
// internal match API of the room referee, and the plain HTTP requests of the client. Every
// handler validates its input, runs in one database transaction where it changes anything and
// answers a value (never throws). Identity comes from the caller the transport authenticated
// (Caller), never from a parameter. Shared by the server's worker threads; all state lives in
// the database except short-lived caches guarded by their own mutex.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "api/database.h"
#include "api/environment.h"
#include "api/ledger.h"
#include "api/sign_in_guard.h"

namespace korvani::api {

class PaymentProvider;

struct BackendConfig {
    std::filesystem::path data_dir;
    std::filesystem::path upload_dir;  // pictures served under uploads/profile/
    std::string public_base_url = "http://127.0.0.1:8080/";  // where payment pages live
    std::string payment_secret;                              // signs the payment page's callback
    std::int64_t session_ttl_ms = 30LL * 24 * 3600 * 1000;
    std::int64_t otp_ttl_ms = 5 * 60 * 1000;
    int otp_tries_max = 5;
    int otp_sends_per_hour_max = 5;
    std::int64_t otp_resend_gap_ms = 30 * 1000;
    std::int64_t reset_ttl_ms = 60 * 60 * 1000;
    // Argon2id cost; tests lower it to libsodium's minimum.
    unsigned long long pwhash_ops = 2;
    std::size_t pwhash_mem_bytes = 64u << 20;
    // The calls that hash a password run on a pool of their own (see HashPool): its threads and
    // how many calls may wait for it before the next hears "busy, try again".
    int pwhash_threads = 2;
    std::size_t pwhash_queue_max = 16;
    ThrottleConfig sign_in_throttle;
    std::size_t upload_bytes_max = 2u << 20;
    // The sandbox payment page (its "Pay" button credits without any money moving) and its
    // signed callback: for a server on the developer's own machine only. Off, "pay/shop" and
    // "pay/callback" refuse.
    bool sandbox_payments = false;
    // The payment provider behind the payment page (payment_service.h); it outlives the backend.
    // Null: the sandbox provider when sandbox_payments is on, otherwise no payment page at all.
    PaymentProvider* payment_provider = nullptr;
    // A shop link from "getshopitem" opens the payment page for this long, for its player only.
    std::int64_t shop_ticket_ttl_ms = 30 * 60 * 1000;
    // Orders (payment page or UPI link) one player may open per hour; each one is a stored row.
    int orders_per_hour_max = 10;
    // A relay renews its lease this often at least three times per lease (it reads the length
    // from the answer); a staked match whose relay's lease ran out is refunded.
    std::int64_t relay_lease_ms = 20 * 1000;
    // How often the expired leases are looked for; 0 runs no sweeper (the admin tool).
    std::int64_t stake_sweep_ms = 1000;
    // Longer than any match lasts (a player who uses every second of 15 s turns for a few hundred
    // turns): the audit reports a stake older than this.
    std::int64_t match_duration_max_ms = 6LL * 3600 * 1000;
};

// A staked match the audit reports: older than a match can last, or whose refund failed.
struct StuckStake {
    std::string match_id;
    std::string room_name;
    std::string relay_instance;
    std::int64_t age_ms = 0;
    Minor escrow = 0;  // the stakes it holds
    std::string refund_error;
};

struct Environment {
    Clock* clock = nullptr;
    RandomSource* random = nullptr;
    SmsSender* sms = nullptr;
    SocialVerifier* social = nullptr;
    // The in-app store's receipt check; null: no store is configured and purchases are refused.
    ReceiptVerifier* receipts = nullptr;
    // The rewarded-advert network; null: none is configured and the video bonus is refused.
    AdVerifier* adverts = nullptr;
};

// Who is asking: the user the relay authenticated for its connection (empty: anonymous), the
// device and session token it presented, and the relay's id of this request (the idempotency
// key of a money call, so a retried forward pays once), and the network address of the player
// (what the password throttle counts by).
struct Caller {
    std::string user_id;
    std::string device_id;
    std::string token;
    std::string request_id;
    std::string client_address = {};
};

struct RpcOutcome {
    std::vector<std::string> replies;  // JSON texts of RpcResponseModel, in delivery order
    std::string bind_user_id;          // set after a successful sign-in
    std::string bind_token;
};

struct HttpAnswer {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
};

struct HttpRequest {
    std::string method;
    std::string path;  // without the leading "/" and without the query
    std::map<std::string, std::string> query;
    std::map<std::string, std::string> form;  // urlencoded or multipart fields
    std::string bearer;                       // Authorization: Bearer <token>
    std::string body;
    std::string content_type;
};

class Backend {
  public:
    Backend(Database& db, Environment env, BackendConfig config);
    ~Backend();

    // Seeds settings and content from a JSON document (see seed/seed.json); replaces lists.
    bool Seed(const nlohmann::json& seed, std::string& error);
    bool SeedFromFileIfEmpty(const std::filesystem::path& file);

    RpcOutcome Rpc(const std::string& call, const std::string& request_body, const Caller& caller);
    // The same, for the HTTP front: a call that hashes a password runs on the hash pool and
    // `done` runs there (or at once with a "busy" reply when the pool's queue is full); any
    // other call runs here and `done` before this returns. `done` must not throw.
    void RpcAsync(const std::string& call, std::string request_body, Caller caller,
                  std::function<void(RpcOutcome)> done);
    // POST internal/<name>: the referee's and relay's API. Answers JSON text. `relay` is the
    // instance id the calling relay process names itself by (X-Korvani-Relay), "" when absent.
    std::string Internal(const std::string& name, const std::string& body,
                         const std::string& relay = "");
    HttpAnswer Http(const HttpRequest& request);

    // Operator actions (korvani-admin) and test hooks.
    bool SetSetting(const std::string& name, const std::string& value);
    std::string GetSetting(const std::string& name, const std::string& fallback = "");
    bool GrantGold(const std::string& user_id, Minor amount, Purse purse, const std::string& key,
                   std::string& error);
    bool DecideWithdrawal(const std::string& withdrawal_id, bool approve, std::string& error);
    bool SetActive(const std::string& user_id, bool active, std::string& error);
    std::string PendingWithdrawalsJson();
    // The inbox: a notice for one player, or for everyone when `user_id` is empty; answers its
    // id ("" and the error when refused).
    std::string PublishNotice(const std::string& user_id, const std::string& subject,
                              const std::string& detail, std::string& error);
    bool DeleteNotice(const std::string& notice_id, std::string& error);
    std::string NoticesJson();  // every notice, newest first
    // Replaces one list of the operator's content ("offers", "banners", "rules", ...).
    bool SetContent(const std::string& name, const nlohmann::json& list, std::string& error);
    // Payment orders held for the operator: the provider reported another amount than the price
    // (nothing was credited). JSON list, oldest first.
    std::string HeldPaymentsJson();
    std::string LedgerJson(const std::string& user_id);
    std::optional<Balances> BalancesOf(const std::string& user_id);
    Ledger::Audit Audit();
    // Refunds every staked match whose relay's lease has expired; answers how many it refunded.
    // The sweeper thread calls it every stake_sweep_ms.
    int RefundExpiredStakes();
    // Staked matches older than match_duration_max_ms at `now_ms`, or whose refund failed.
    std::vector<StuckStake> StuckStakes(std::int64_t now_ms);
    std::string UserIdByMobile(const std::string& mobile);
    std::string DiceStatsJson();  // the public daily figures of the dice (korvani-admin dice-stats)

    Database& db() { return db_; }
    Ledger& ledger() { return ledger_; }
    const BackendConfig& config() const { return config_; }

    struct Impl;

  private:
    HttpAnswer HttpUnshaped(const HttpRequest& request);
    RpcOutcome RpcOnce(const std::string& call, const std::string& request_body,
                       const Caller& caller);

    Database& db_;
    Environment env_;
    BackendConfig config_;
    Ledger ledger_;
    std::unique_ptr<Impl> impl_;
    std::int64_t started_ms_ = 0;  // a relay gets a whole lease after a restart of this process
    // Declared last: stopped (and joined) before anything it uses goes away.
    struct Sweeper;
    std::unique_ptr<Sweeper> sweeper_;
};

}  // namespace korvani::api
