#pragma once
// Internals shared by the backend_*.cpp files: the reply value, the validated parameters of a
// call, the stored player and the handler table. Not part of the library's public face.
#include <soci/soci.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "api/backend.h"
#include "api/payment_service.h"
#include "api/player_stats.h"
#include "api/replay_cache.h"
#include "records/account.h"

namespace korvani::api {

using json = nlohmann::json;

struct Reply {
    bool status = false;
    std::string message;
    json data = json::object();
    // data was written from the call's record already (ShapeReply would give it back unchanged).
    bool shaped = false;
};

inline Reply Ok(std::string message, json data = json::object()) {
    return {true, std::move(message), std::move(data)};
}
inline Reply Fail(std::string message, json data = json::object()) {
    return {false, std::move(message), std::move(data)};
}

inline constexpr std::size_t kParamBytesMax = 1024;
inline constexpr std::size_t kRpcBodyBytesMax = 64 * 1024;
inline constexpr std::size_t kMatchIdBytesMax = 128;  // a match id the referee names
inline constexpr const char* kMsgLogout = "Logout";
inline constexpr const char* kMsgDeactivated = "Account de-activated";
inline constexpr const char* kMsgServerBusy = "Something went wrong, please try again";
inline constexpr const char* kMsgHashBusy = "The server is busy, please try again in a moment";
inline constexpr const char* kMsgEnterNumberCode =
    "We sent a code to this number: enter it and submit again";
inline constexpr const char* kMsgNotYours = "This request does not belong to your account";
inline constexpr const char* kMsgWithdrawalPending =
    "Your previous withdrawal is still waiting for approval";
inline constexpr const char* kMsgOtherDevice =
    "This sign-in belongs to another device, please sign in again";

// The internal API's refusal: {"Ok": false, "Message": ...}.
inline nlohmann::json Refuse(const std::string& message) {
    return nlohmann::json{{"Ok", false}, {"Message", message}};
}

// One web call being handled.
struct CallContext {
    const Caller& caller;
    std::string user_id;  // the authenticated player ("" for sign-in calls)
    std::map<std::string, std::string> params;
    std::int64_t now_ms = 0;
    std::string method_override;  // the main reply answers under this name when set
    std::vector<std::pair<std::string, Reply>> extra;  // replies after the main one
    std::string bind_user_id;
    std::string bind_token;

    // The text parameter, "" when absent.
    const std::string& P(const std::string& name) const {
        static const std::string empty;
        auto it = params.find(name);
        return it == params.end() ? empty : it->second;
    }
    bool Has(const std::string& name) const { return params.count(name) != 0; }
};

struct UserRow {
    std::string user_id, mobile, facebook_id, google_id, referral_code, user_name, nickname, email,
        password_hash, register_type, photo, country_id, device_id, device_type, device_token,
        fcm_token, referred_by, ac_holder, ac_number, ifsc, paytm_number, paytm_holder, upi_id;
    int is_active = 1, is_verified = 0, is_new_user = 1, is_online = 0;
    long long created_ms = 0;
};

enum class Access { Anonymous, Player };

struct Backend::Impl {
    explicit Impl(Backend& backend)
        : b(backend),
          throttle(backend.config_.sign_in_throttle),
          hash_workers(std::make_unique<HashWorkers>(backend.config_.pwhash_threads)),
          hash_pool(std::make_unique<HashPool>(backend.config_.pwhash_threads,
                                               backend.config_.pwhash_queue_max)) {}

    Backend& b;
    using Handler = std::function<Reply(CallContext&)>;
    // A player's call that only reads the database: it runs inside the read transaction that
    // checked the caller's session, so the call takes one session lease and one snapshot.
    using ReadHandler = std::function<Reply(CallContext&, soci::session&)>;
    struct Route {
        Handler handler;  // null when read_handler serves the call
        Access access;
        std::vector<std::string> may_name_others;  // parameters allowed to name another player
        ReadHandler read_handler = {};             // Access::Player only
    };
    std::map<std::string, Route> routes;
    ReplayCache replays;  // answers by the relay's request id, for its repeated forwards
    std::set<std::string> hashing_calls;  // routes that run on the hash pool
    // The payment page's provider and the service that settles its callbacks (null: no page).
    std::unique_ptr<SandboxPaymentProvider> sandbox_provider;
    std::unique_ptr<PaymentService> payments;

    SignInThrottle throttle;
    // Before hash_pool: its threads hand their hashes to these until they are joined.
    std::unique_ptr<HashWorkers> hash_workers;
    std::unique_ptr<HashPool> hash_pool;
    // An Argon2id hash of a random text at the server's cost: an unknown number's password is
    // checked against it, so that sign-in takes as long as for a known one.
    std::string dummy_hash;

    // Settings and content, cached for a short while (the admin tool writes from another
    // process). Every call of the hot paths reads them, so a reader takes no lock: each thread
    // keeps the snapshot it last saw and compares the generation of the one published (see
    // Cached()); cache_mutex only serialises loading and publishing a new snapshot.
    struct CacheSnapshot {
        std::map<std::string, std::string> settings;
        std::map<std::string, json> content;
        std::int64_t loaded_ms = -1;
        std::uint64_t generation = 0;  // unique in the process: a thread's copy is matched by it
        const json& Content(const std::string& name) const;
        const std::string* Setting(const std::string& name) const;
    };
    std::mutex cache_mutex;
    std::shared_ptr<const CacheSnapshot> cache;      // guarded by cache_mutex
    std::atomic<std::uint64_t> cache_generation{0};  // of `cache`; 0: nothing loaded yet
    // The online figures of the profile, refreshed by one caller at a time (online_mutex);
    // everyone else reads the figures last loaded, packed as players << 32 | tables.
    std::mutex online_mutex;
    std::atomic<std::int64_t> online_loaded_ms{-1};
    std::atomic<std::uint64_t> online_counts{0};

    void RegisterAccount();
    void RegisterWallet();
    void RegisterBonus();
    void RegisterLists();
    void RegisterSocial();
    void RegisterDice();

    // Helpers (backend.cpp).
    std::int64_t Now() const { return b.env_.clock->NowMs(); }
    std::string NewId(std::size_t bytes = 12) { return b.env_.random->Hex(bytes); }
    std::string Setting(const std::string& name, const std::string& fallback = "");
    Minor SettingMinor(const std::string& name, Minor fallback);
    long long SettingInt(const std::string& name, long long fallback);
    json Content(const std::string& name);
    // The settings and content as last loaded (reloaded first when older than their lifetime):
    // for the hot paths, which read several entries without copying any list.
    std::shared_ptr<const CacheSnapshot> Cached();
    void RefreshCaches(bool force = false);
    void OnlineCounts(int& players, int& tables);
    std::string IdemKey(const CallContext& ctx, const std::string& call);

    // Users (backend_account.cpp).
    std::optional<UserRow> LoadUser(soci::session& sql, const std::string& column,
                                    const std::string& value);
    PlayerStats LoadStats(soci::session& sql, const std::string& user_id);
    // Inside the settling Write, next to the player's match_results row: counts that result.
    void AddStats(soci::session& sql, const std::string& user_id, const SettledSeat& seat);
    int UnreadCount(soci::session& sql, const std::string& user_id);
    json ProfileJson(const UserRow& u, const Balances& bal, const PlayerStats& st);
    // "getuserdata": written straight into its record, the hottest reply of all.
    records::ModelSocialProfile::UpdatePlayerProfile UpdateProfile(const UserRow& u,
                                                                   const Balances& bal,
                                                                   const PlayerStats& st,
                                                                   int unread);
    std::string HashPassword(const std::string& password);
    bool CheckPassword(const std::string& hash, const std::string& password);
    std::string StartSession(soci::session& sql, const std::string& user_id,
                             const std::string& device_id);
    std::optional<std::string> VerifyToken(const std::string& token);
    // Answers an empty string when the caller may go on, else the failing Message.
    std::string CheckCaller(const CallContext& ctx);
    // The same inside a read the caller runs; database errors come out as exceptions.
    std::string CheckCallerIn(const CallContext& ctx, soci::session& sql);
    bool SendCode(soci::session& sql, const std::string& mobile, const std::string& user_id,
                  const std::string& purpose, std::string& error);
    // The per-number limits of text messages; records the send and answers a fresh code.
    std::optional<std::string> NewCode(soci::session& sql, const std::string& mobile,
                                       std::string& error);
    bool TextCode(const std::string& mobile, const std::string& purpose, const std::string& code,
                  std::string& error);
    // A number claim (a sign-up, or a number being attached) gets a code of its own; the code
    // confirms that claim and no other.
    bool SendClaimCode(soci::session& sql, const std::string& claim_id, const std::string& mobile,
                       const std::string& purpose, std::string& error);
    enum class ClaimCheck { Confirmed, Wrong, WrongLast, TooManyTries, Expired, Missing };
    // Takes one try of the claim (under the row's lock) before comparing the code.
    ClaimCheck CheckClaimCode(soci::session& sql, const std::string& claim_id,
                              const std::string& code, std::int64_t now_ms);
    Reply SignInReply(CallContext& ctx, const std::string& user_id, const std::string& device_id);
    bool GrantStartingGold(soci::session& sql, const std::string& user_id);

    // Money (backend_wallet.cpp, backend_match.cpp, backend_stakes.cpp).
    std::string InternalCall(const std::string& name, const json& body,
                             const std::string& relay = "");
    enum class RefundResult { Refunded, NotStaked, Settled, Failed };
    // Inside a Write: moves a staked match to "refunded" and returns every stake, or nothing at
    // all when the match is not staked any more (settled or refunded by a racing request). On
    // Failed the caller must roll back.
    RefundResult RefundLocked(soci::session& sql, const std::string& match_id, long long now);
    void RenewLease(soci::session& sql, const std::string& relay, long long now);
    // "<expiry ms>.<signature>": lets the payment page open an order for `user_id` and `item_id`
    // until the expiry; handed out only by the signed-in "getshopitem".
    std::string ShopTicket(const std::string& user_id, const std::string& item_id,
                           std::int64_t now_ms);
    bool ShopTicketValid(const std::string& ticket, const std::string& user_id,
                         const std::string& item_id, std::int64_t now_ms);
    // Stores a pending order of `user_id` unless the player opened too many lately; sets the
    // player-facing refusal otherwise.
    bool OpenOrder(soci::session& sql, const std::string& payment_id, const std::string& user_id,
                   const std::string& item_id, long long coins, long long cost, std::int64_t now_ms,
                   std::string& refusal);
    // What is on sale under `item_id`, at the server's price: a shop pack by its `Id`, or a gold
    // plan as PlanItemId(plan). Empty when nothing is.
    struct SaleItem {
        long long coins = 0, cost = 0;  // hundredths
        bool upi = false;               // UPI carries rupees only: the shop's packs
    };
    std::optional<SaleItem> FindSaleItem(const std::string& item_id);
    static std::string PlanItemId(const json& plan);
    HttpAnswer PaymentPage(const HttpRequest& r);
    HttpAnswer PaymentCallback(const HttpRequest& r);
    HttpAnswer UpiIntent(const HttpRequest& r);
    HttpAnswer LedgerList(const HttpRequest& r, const std::string& user_id);
    HttpAnswer NoticeList(const std::string& user_id);
    // Inside a Write: a notice in one player's inbox ("" for everyone's); answers its id.
    std::string PostNotice(soci::session& sql, const std::string& user_id,
                           const std::string& subject, const std::string& detail, long long now);
    HttpAnswer Upload(const HttpRequest& r, const std::string& user_id);
    HttpAnswer ServePicture(const std::string& name);
    std::optional<json> FindBet(const std::string& bet_id);
    Minor StakeBonusShare(Minor bet, const Balances& bal);

    // Dice records (backend_dice.cpp).
    std::string StoreDiceRecord(const json& body);
    // internal/teamup: the fee entry and the pairs of a team-up room (backend_social.cpp).
    std::string TeamUpRoomTerms(const json& body);
    // The operator's league records with each one's `Private` fee resolved, and internal/league:
    // whether a room is a league's table, at which fee, seats and wait (backend_lists.cpp).
    json LeagueRecords();
    std::string LeagueRoomTerms(const json& body);
    std::optional<json> TeamUpBet(const std::string& bet_id, const std::string& fee);
    std::optional<json> DiceRecordFor(const std::string& user_id, const std::string& match_id);
    json DiceRecordList(const std::string& user_id);
    json DiceStats();
};

// The thread that refunds the stakes of matches whose relay is gone (backend_stakes.cpp).
struct Backend::Sweeper {
    Sweeper(Backend& backend, std::int64_t interval_ms);
    ~Sweeper();  // stops and joins

    Backend& b;
    std::int64_t interval_ms;
    std::mutex mu;
    std::condition_variable wake;
    bool stop = false;  // guarded by mu
    std::thread thread;
};

// A relay's instance id: 1 to 64 letters, digits, '-', '_' or '.' ("" for anything else).
std::string RelayInstanceOf(const std::string& text);

// Validation helpers shared by the handlers (backend.cpp).
std::string Trim(const std::string& s);
bool IsDigits(const std::string& s);
bool ValidMobile(const std::string& s);
bool ValidEmail(const std::string& s);
bool ValidIfsc(const std::string& s);
bool ValidUpi(const std::string& s);
bool ValidName(const std::string& s, std::size_t min_chars, std::size_t max_chars);
// The fee of a withdrawal of `amount` at `fee_percent_minor` percent (both in hundredths),
// rounded half away from zero to hundredths.
Minor WithdrawalFee(Minor amount, Minor fee_percent_minor);
// Reads a positive amount with at most two decimals; sets the player-facing error otherwise.
std::optional<Minor> PositiveAmount(const std::string& text, std::string& error);
std::string TimeText(std::int64_t ms);  // "yyyy/MM/dd HH:mm:ss" in UTC
// The longest prefix of a UTF-8 text within bytes_max that does not split a character: a cut
// through one would store text that no JSON reply can carry.
std::string Utf8Prefix(const std::string& s, std::size_t bytes_max);
// The JSON text of a reply. Text that is not valid UTF-8 (rows stored before cuts kept to
// character boundaries) comes out with U+FFFD in its place instead of throwing.
std::string ReplyJson(const json& j);
// The reply data of a call (or an HTTP path) written through its shared record.
json ShapeReply(const std::string& method, const json& data);
// A whole number from a row, whatever integer type the driver chose for the column.
long long RowInt(const soci::row& row, std::size_t column);

}  // namespace korvani::api
