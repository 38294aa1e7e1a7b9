/*
 * Serves the game's web calls, the referee's internal calls and the operator's actions over one
 * shared database. A web call enters at Rpc, or at RpcAsync, which moves password-hashing calls to
 * a pool. Rpc answers repeated requests from the replay cache; RpcOnce parses the body, checks who
 * is asking, runs the route's handler and wraps its result with ReplyText. Settings and content
 * come from immutable snapshots that RefreshCaches publishes and Cached keeps per thread. The
 * constructor needs its order: payment service, house accounts and routes are set up before the
 * sweeper starts.
 */
#include <spdlog/spdlog.h>

#include <algorithm>
#include <ctime>
#include <fstream>

#include "api/backend_impl.h"
#include "api/prepared.h"
#include "api/private_files.h"
#include "common/log_text.h"

namespace korvani::api {

namespace {

// Age at which a snapshot of settings and content is due for a reload. A row changed by another
// process shows up after about two seconds; Seed and SetSetting force a reload and do not wait for
// it.
constexpr std::int64_t kCacheTtlMs = 2000;
constexpr std::int64_t kOnlineTtlMs = 1000;

// Data takes one of three forms: an empty object when the handler gave none, the handler's data
// untouched when it is marked shaped, otherwise what ShapeReply makes of it for this method.
std::string ReplyText(const std::string& method, const Reply& r) {
    // Runs outside the handler's try: nothing it meets may escape as an exception.
    try {
        json j = {{"Status", r.status},
                  {"Message", r.message},
                  {"Method", method},
                  {"ActionCode", 0},
                  {"Data", r.data.is_null() ? json::object()
                           : r.shaped       ? r.data
                                            : ShapeReply(method, r.data)}};
        return ReplyJson(j);
    } catch (const std::exception& e) {
        spdlog::error("reply of {} could not be written: {}", method, e.what());
        // The fallback uses fixed texts and an empty Data, so whatever made the first attempt
        // throw is not touched again.
        return ReplyJson({{"Status", false},
                          {"Message", kMsgServerBusy},
                          {"Method", method},
                          {"ActionCode", 0},
                          {"Data", json::object()}});
    }
}

}  // namespace

// "  ab " gives first = 2 and last = 3, so substr(2, 2) answers "ab". Text of nothing but blanks
// has no first character to keep and answers empty.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Empty text is refused explicitly, because all_of is true for an empty range. The comparison is
// with ASCII digits, so the locale plays no part.
bool IsDigits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits alone: a leading "+" or a space inside the number is refused, so callers must strip such
// signs first.
bool ValidMobile(const std::string& s) {
    return s.size() >= 10 && s.size() <= 15 && IsDigits(s);
}

bool ValidEmail(const std::string& s) {
    if (s.size() < 3 || s.size() > 254) return false;
    const auto at = s.find('@');
    // Exactly one "@" is allowed, and it may not come first.
    if (at == std::string::npos || at == 0 || s.find('@', at + 1) != std::string::npos)
        return false;
    const std::string domain = s.substr(at + 1);
    const auto dot = domain.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= domain.size()) return false;
    // Blanks, control characters, quotes, angle brackets, backslashes and commas are refused
    // anywhere in the address. Where char is signed, bytes from 0x80 up compare as negative and
    // are refused as well.
    for (char c : s)
        if (c <= ' ' || c == '"' || c == '<' || c == '>' || c == '\\' || c == ',') return false;
    return true;
}

// Lower-case letters do not pass, so the text must be in upper case before it gets here. The
// length is checked first, which keeps the fixed indexes below inside the string.
bool ValidIfsc(const std::string& s) {
    // Four letters of the bank, a zero, six letters or digits of the branch.
    if (s.size() != 11) return false;
    for (int i = 0; i < 4; ++i)
        if (s[i] < 'A' || s[i] > 'Z') return false;
    if (s[4] != '0') return false;
    for (int i = 5; i < 11; ++i)
        if (!((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= '0' && s[i] <= '9'))) return false;
    return true;
}

bool ValidUpi(const std::string& s) {
    // name@handle: at least two characters before "@", word characters in the handle.
    const auto at = s.find('@');
    // at is the number of characters before the sign, so "a@bank" (at = 1) is refused; at + 1 >=
    // size means the handle is empty.
    if (at == std::string::npos || at < 2 || at + 1 >= s.size() || s.size() > 100) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool word =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (i == at) continue;
        // A second "@" lies behind the first and is no word character, so it is refused here
        // without a check of its own.
        if (i > at && !word) return false;
        if (i < at && !(word || c == '.' || c == '-')) return false;
    }
    return true;
}

// The limits count characters, not bytes, so a name in a script of several bytes per character
// gets the same length as one in ASCII.
bool ValidName(const std::string& s, std::size_t min_chars, std::size_t max_chars) {
    // A UTF-8 character takes at most four bytes, so more than max_chars * 4 bytes cannot fit the
    // limit and the loop is spared.
    if (s.size() < min_chars || s.size() > max_chars * 4) return false;
    std::size_t chars = 0;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) return false;
        // Counts each byte that is not a continuation byte (10xxxxxx). "é" is C3 A9: C3 counts, A9
        // does not, so it is one character.
        if ((c & 0xC0) != 0x80) ++chars;
    }
    return chars >= min_chars && chars <= max_chars;
}

// Answers nothing and fills error with a text for the player when the amount is refused; error is
// left as it was on success. Blanks around the number are allowed.
std::optional<Minor> PositiveAmount(const std::string& text, std::string& error) {
    auto amount = ParseAmount(Trim(text));
    if (!amount) {
        error = "Enter a valid amount (at most two decimals)";
        return std::nullopt;
    }
    // Zero and negative amounts can be well-formed numbers, so they need a refusal of their own.
    if (*amount <= 0) {
        error = "Amount must be more than zero";
        return std::nullopt;
    }
    return amount;
}

// Cuts to at most bytes_max bytes without splitting a character, so the result may be shorter than
// asked. "aé" is 61 C3 A9: with bytes_max = 2, s[2] is a continuation byte, end steps back to 1
// and "a" is left.
std::string Utf8Prefix(const std::string& s, std::size_t bytes_max) {
    if (s.size() <= bytes_max) return s;
    std::size_t end = bytes_max;
    // Step back over continuation bytes (10xxxxxx) to the first byte of the cut character.
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    return s.substr(0, end);
}

// With the default error handler dump throws on bytes that are not UTF-8; here they become the
// replacement character, so stored text of any kind can still be sent.
std::string ReplyJson(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The time is in UTC and the milliseconds are cut off: 1999 gives "1970/01/01 00:00:01". gmtime_r
// fills the caller's own tm, so worker threads do not share a buffer.
std::string TimeText(std::int64_t ms) {
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return buf;
}

// Reads a number whatever type the database reports for the column. row.get throws when asked for
// another type than the column's, hence one branch per type. Null and types not listed count as 0.
long long RowInt(const soci::row& row, std::size_t column) {
    if (row.get_indicator(column) != soci::i_ok) return 0;
    switch (row.get_properties(column).get_data_type()) {
        case soci::dt_integer:
            return row.get<int>(column);
        case soci::dt_long_long:
            return row.get<long long>(column);
        case soci::dt_unsigned_long_long:
            return static_cast<long long>(row.get<unsigned long long>(column));
        case soci::dt_double:
            return static_cast<long long>(row.get<double>(column));
        case soci::dt_string: {
            const std::string s = row.get<std::string>(column);
            // std::stoll throws on empty text, so that case is answered as 0 first.
            return s.empty() ? 0 : std::stoll(s);
        }
        default:
            return 0;
    }
}

Backend::Backend(Database& db, Environment env, BackendConfig config)
    : db_(db),
      env_(env),
      config_(std::move(config)),
      ledger_(db),
      impl_(std::make_unique<Impl>(*this)) {
    std::string dir_error;
    if (config_.upload_dir.empty()) {
        config_.upload_dir = config_.data_dir / "uploads" / "profile";
        // The parent directory is made first, so that it is private too and not just the last
        // level. A directory set by the operator skips this step.
        MakePrivateDirectory(config_.data_dir / "uploads", dir_error);
    }
    // A failure is logged and the server still starts.
    if (!MakePrivateDirectory(config_.upload_dir, dir_error)) spdlog::error("{}", dir_error);
    // Without a configured secret a new one is drawn at each start, so a signature made before a
    // restart no longer matches afterwards.
    if (config_.payment_secret.empty()) config_.payment_secret = env_.random->Hex(32);
    PaymentProvider* provider = config_.payment_provider;
    // A configured provider wins over the sandbox. With neither, provider stays null and no
    // PaymentService is made, so impl_->payments is null and its users have to test for that.
    if (!provider && config_.sandbox_payments) {
        // Impl owns the sandbox provider because the payment service is given a reference to it; a
        // local object would be gone when the constructor returns.
        impl_->sandbox_provider = std::make_unique<SandboxPaymentProvider>(config_.payment_secret);
        provider = impl_->sandbox_provider.get();
    }
    if (provider) impl_->payments = std::make_unique<PaymentService>(db_, ledger_, *provider);
    db_.Write([&](soci::session& sql) {
        ledger_.EnsureHouseAccounts(sql);
        return true;
    });
    impl_->dummy_hash = impl_->HashPassword(env_.random->Hex(16));
    impl_->RegisterAccount();
    impl_->RegisterWallet();
    impl_->RegisterBonus();
    impl_->RegisterLists();
    impl_->RegisterSocial();
    impl_->RegisterDice();
    // Set before the sweeper starts, since the whole lease a relay gets after a restart is
    // reckoned from this moment.
    started_ms_ = env_.clock->NowMs();
    if (config_.stake_sweep_ms > 0)
        sweeper_ = std::make_unique<Sweeper>(*this, config_.stake_sweep_ms);
}

// Defined here and not in the header, where Impl and Sweeper are only declared: unique_ptr needs
// the complete types to delete them.
Backend::~Backend() = default;

// Settings, content and notices go in within one write. Each section is optional, and names
// already stored but not in the seed are left alone.
bool Backend::Seed(const json& seed, std::string& error) {
    if (!seed.is_object()) {
        error = "seed must be a JSON object";
        return false;
    }
    const auto status = db_.Write([&](soci::session& sql) {
        // The contains tests are required: operator[] on a const json must not be given a missing
        // key.
        if (seed.contains("settings")) {
            for (const auto& [name, value] : seed["settings"].items()) {
                // A string is stored bare and anything else as its JSON text, so 5 and "5" both
                // end up as the text 5, which the Setting readers parse.
                const std::string v = value.is_string() ? value.get<std::string>() : value.dump();
                sql << "INSERT INTO settings (name, value) VALUES (:n, :v) ON CONFLICT (name) DO "
                       "UPDATE SET value = excluded.value",
                    soci::use(name), soci::use(v);
            }
        }
        if (seed.contains("content")) {
            for (const auto& [name, value] : seed["content"].items()) {
                // Content is stored as JSON text even when it is a string, because RefreshCaches
                // parses each body again.
                const std::string v = value.dump();
                sql << "INSERT INTO content (name, body) VALUES (:n, :v) ON CONFLICT (name) DO "
                       "UPDATE SET body = excluded.body",
                    soci::use(name), soci::use(v);
            }
        }
        if (seed.contains("notices")) {
            for (const auto& n : seed["notices"]) {
                const std::string id = n.value("id", "");
                const std::string subject = n.value("subject", "");
                const std::string detail = n.value("detail", "");
                const long long now = impl_->Now();
                if (id.empty()) continue;
                // The empty user_id addresses the notice to everyone. An id already stored is left
                // as it is, so seeding again neither repeats a notice nor changes its text or
                // time.
                sql << "INSERT INTO notices (notice_id, user_id, subject, detail, created_ms) "
                       "VALUES (:i, '', :s, :d, :c) ON CONFLICT DO NOTHING",
                    soci::use(id), soci::use(subject), soci::use(detail), soci::use(now);
            }
        }
        return true;
    });
    if (!status.ok) error = status.error;
    // Forced, since a snapshot loaded a moment ago would otherwise still count as fresh and hide
    // the new rows.
    impl_->RefreshCaches(true);
    return status.ok;
}

bool Backend::SeedFromFileIfEmpty(const std::filesystem::path& file) {
    int count = 0;
    db_.Read([&](soci::session& sql) { sql << "SELECT COUNT(*) FROM content", soci::into(count); });
    // The content table alone decides: once it holds a row the file is not read, so an operator's
    // later changes are not overwritten at the next start.
    if (count > 0) return true;
    std::ifstream in(file);
    if (!in) {
        spdlog::warn("seed file {} not found; lists start empty", file.string());
        return false;
    }
    // Parsing without exceptions marks broken JSON as discarded, which is tested below before Seed
    // sees it.
    json seed = json::parse(in, nullptr, false);
    std::string error;
    if (seed.is_discarded() || !Seed(seed, error)) {
        spdlog::error("seed file {} rejected: {}", file.string(), error);
        return false;
    }
    spdlog::info("seeded settings and content from {}", file.string());
    return true;
}

namespace {

// The snapshot this thread last read, by the process-wide generation it was published under.
// A thread serves several backends only in tests; a snapshot of another generation is never
// taken for the current one.
struct ThreadCache {
    // 0 stands for no snapshot: published generations come from ++cache_generations and so start
    // at 1.
    std::uint64_t generation = 0;
    std::shared_ptr<const Backend::Impl::CacheSnapshot> snapshot;
};
thread_local ThreadCache thread_cache;
std::atomic<std::uint64_t> cache_generations{0};

// A negative loaded_ms means never loaded. A load time that lies ahead of now, as after the clock
// was set back, also counts as stale; otherwise the value would be kept until the clock caught up.
bool Fresh(std::int64_t loaded_ms, std::int64_t now, std::int64_t ttl_ms) {
    return loaded_ms >= 0 && now - loaded_ms < ttl_ms && now >= loaded_ms;
}

}  // namespace

// An unknown name answers a shared empty array, so callers can iterate without a test. The
// reference into content is valid as long as the snapshot lives.
const json& Backend::Impl::CacheSnapshot::Content(const std::string& name) const {
    static const json empty = json::array();
    auto it = content.find(name);
    return it == content.end() ? empty : it->second;
}

const std::string* Backend::Impl::CacheSnapshot::Setting(const std::string& name) const {
    auto it = settings.find(name);
    return it == settings.end() ? nullptr : &it->second;
}

// Builds a complete snapshot beside the current one and swaps it in at the end, so a reader sees
// the old tables or the new ones, never a mixture. The mutex is held throughout, so one reload
// runs at a time.
void Backend::Impl::RefreshCaches(bool force) {
    std::lock_guard lock(cache_mutex);
    const auto now = Now();
    // Tested under the lock: a caller that waited here while another reloaded finds the result
    // fresh and returns.
    if (!force && cache && Fresh(cache->loaded_ms, now, kCacheTtlMs)) return;
    auto fresh = std::make_shared<CacheSnapshot>();
    const auto status = b.db_.Read([&](soci::session& sql) {
        soci::rowset<soci::row> rows = (sql.prepare << "SELECT name, value FROM settings");
        for (const auto& r : rows)
            fresh->settings[r.get<std::string>(0)] = r.get<std::string>(1);
        soci::rowset<soci::row> crow = (sql.prepare << "SELECT name, body FROM content");
        for (const auto& r : crow) {
            json j = json::parse(r.get<std::string>(1), nullptr, false);
            // A body that does not parse is left out, so its name reads as an empty list and the
            // other lists still load.
            if (!j.is_discarded()) fresh->content[r.get<std::string>(0)] = std::move(j);
        }
    });
    // When the read fails the previous snapshot stays with its old load time, so it still counts
    // as stale and a later caller tries again.
    if (!status.ok) return;
    fresh->loaded_ms = now;
    fresh->generation = ++cache_generations;
    cache = std::move(fresh);
    // Stored last, after cache is in place: a thread that sees the new number and then takes the
    // mutex finds this snapshot or a newer one.
    cache_generation.store(cache->generation, std::memory_order_release);
}

// Normally costs one atomic read and a look at the clock: while the generation is unchanged the
// thread uses its own snapshot without taking the mutex. The shared_ptr keeps a snapshot alive for
// a caller after a newer one has replaced it.
std::shared_ptr<const Backend::Impl::CacheSnapshot> Backend::Impl::Cached() {
    ThreadCache& mine = thread_cache;
    const std::uint64_t published = cache_generation.load(std::memory_order_acquire);
    if (published == 0 || mine.generation != published) {
        // Nothing has been loaded yet, so there is no older snapshot to go on with and the caller
        // waits for the first load.
        if (published == 0) RefreshCaches();
        std::lock_guard lock(cache_mutex);
        mine.snapshot = cache;
        mine.generation = cache ? cache->generation : 0;
        // The first load failed. An empty snapshot makes settings fall back and lists read as
        // empty, and generation 0 makes the next call try again.
        if (!cache) return std::make_shared<CacheSnapshot>();
    }
    if (!Fresh(mine.snapshot->loaded_ms, Now(), kCacheTtlMs)) {
        // One caller reloads; the others go on with the snapshot they have meanwhile.
        std::unique_lock lock(cache_mutex, std::try_to_lock);
        if (lock.owns_lock()) {
            // RefreshCaches locks the same mutex, which is not recursive, so it must be released
            // first. Another thread may slip in between; RefreshCaches then finds the snapshot
            // fresh and does nothing.
            lock.unlock();
            RefreshCaches();
            lock.lock();
            mine.snapshot = cache;
            mine.generation = cache->generation;
        }
    }
    return mine.snapshot;
}

std::string Backend::Impl::Setting(const std::string& name, const std::string& fallback) {
    // The pointer stays valid after the temporary shared_ptr is gone, because thread_cache still
    // holds the same snapshot. The empty snapshot of a failed load is not held there, but it
    // answers null.
    const std::string* value = Cached()->Setting(name);
    return value ? *value : fallback;
}

Minor Backend::Impl::SettingMinor(const std::string& name, Minor fallback) {
    auto v = ParseAmount(Setting(name));
    return v ? *v : fallback;
}

// Takes plain digits only: "12" gives 12, while "-5" and "1.5" give the fallback. At most 15
// digits are accepted, which fits a long long, so std::stoll cannot throw.
long long Backend::Impl::SettingInt(const std::string& name, long long fallback) {
    const std::string v = Setting(name);
    if (!IsDigits(v) || v.size() > 15) return fallback;
    return std::stoll(v);
}

// Answers a copy, so the caller may change it and need not keep the snapshot alive.
json Backend::Impl::Content(const std::string& name) {
    return Cached()->Content(name);
}

void Backend::Impl::OnlineCounts(int& players, int& tables) {
    // Both figures share one 64-bit word, players in the upper half, so a reader gets a pair from
    // the same count. 3 players and 2 tables are stored as 3 << 32 | 2 = 12884901890.
    auto unpack = [&](std::uint64_t packed) {
        players = static_cast<int>(packed >> 32);
        tables = static_cast<int>(packed & 0xffffffffu);
    };
    const long long now = Now();
    const std::int64_t loaded = online_loaded_ms.load(std::memory_order_acquire);
    if (Fresh(loaded, now, kOnlineTtlMs)) return unpack(online_counts.load());
    // One caller counts; the others answer the figures of a moment ago meanwhile (the first
    // ones ever wait for them).
    std::unique_lock lock(online_mutex, std::defer_lock);
    if (loaded >= 0) {
        if (!lock.try_lock()) return unpack(online_counts.load());
    } else {
        lock.lock();
    }
    // Looked at again under the lock: another caller may have finished counting between the first
    // look and the lock.
    const std::int64_t again = online_loaded_ms.load(std::memory_order_acquire);
    if (Fresh(again, now, kOnlineTtlMs)) return unpack(online_counts.load());
    int p = 0, t = 0;
    b.db_.Read([&](soci::session& sql) {
        sql << "SELECT COUNT(*) FROM sessions WHERE revoked = 0 AND expires_ms > :n",
            soci::use(now), soci::into(p);
        sql << "SELECT COUNT(DISTINCT room) FROM current_rooms", soci::into(t);
    });
    players = p;
    tables = t;
    online_counts.store(static_cast<std::uint64_t>(static_cast<std::uint32_t>(p)) << 32 |
                        static_cast<std::uint32_t>(t));
    // Stored after the counts, so whoever sees the new time also sees the figures that belong to
    // it. Swapped, a reader could take old figures for fresh ones.
    online_loaded_ms.store(now, std::memory_order_release);
}

// A repeat with the same request id gives the same key, such as "web:buy:u1:r7", which lets a
// money posting be recognised as already made. Without an id each call gets a random key and
// counts as new. The id is cut to 128 bytes to bound the key.
std::string Backend::Impl::IdemKey(const CallContext& ctx, const std::string& call) {
    if (!ctx.caller.request_id.empty())
        return "web:" + call + ":" + ctx.user_id + ":" + Utf8Prefix(ctx.caller.request_id, 128);
    return "web:" + call + ":" + ctx.user_id + ":" + NewId(16);
}

// Opens a read of its own for the check; read handlers call CheckCallerIn inside theirs. An empty
// answer means the caller is accepted, any other is the message to send.
std::string Backend::Impl::CheckCaller(const CallContext& ctx) {
    if (ctx.caller.token.empty()) return kMsgLogout;
    std::string refusal;
    const auto status = b.db_.Read([&](soci::session& sql) { refusal = CheckCallerIn(ctx, sql); });
    if (!status.ok) return kMsgServerBusy;
    return refusal;
}

std::string Backend::Impl::CheckCallerIn(const CallContext& ctx, soci::session& sql) {
    // The account must be active and the caller's session the current one: a sign-in on another
    // device revokes the older sessions, and the older device then hears "Logout". The relay
    // names the session it authenticated the connection with; a call without one is not the
    // relay's (every connection it binds has a token) and is refused as signed out.
    if (ctx.caller.token.empty()) return kMsgLogout;
    bool found = false;
    bool active = false;
    bool session_ok = false;
    const long long now = ctx.now_ms;
    const std::string token_hash = HashHex(ctx.caller.token);
    int is_active = 0, has_session = 0;
    std::string row_hash, row_device;
    ForEachPrepared(
        b.db_, sql,
        "SELECT u.is_active, COALESCE(s.token_hash, ''), COALESCE(s.device_id, ''), "
        "CASE WHEN s.token_hash IS NULL THEN 0 ELSE 1 END FROM users u LEFT JOIN "
        "sessions s ON s.user_id = u.user_id AND s.revoked = 0 AND s.expires_ms > :n "
        "WHERE u.user_id = :u",
        [&] {
            found = true;
            active = is_active != 0;
            // The table holds hashes of tokens, so the caller's token is hashed before comparing.
            // Should several live sessions exist, one match is enough.
            if (has_session != 0 && ConstantTimeEqual(row_hash, token_hash)) session_ok = true;
        },
        soci::use(now), soci::use(ctx.user_id), soci::into(is_active), soci::into(row_hash),
        soci::into(row_device), soci::into(has_session));
    if (!found) return kMsgLogout;
    if (!active) return kMsgDeactivated;
    if (!session_ok) return kMsgLogout;
    return {};
}

RpcOutcome Backend::Rpc(const std::string& call_name, const std::string& request_body,
                        const Caller& caller) {
    // Without an id a repeat cannot be told from a new request, so the call simply runs.
    if (caller.request_id.empty()) return RpcOnce(call_name, request_body, caller);
    // The relay sends a request again, with its id, when the first answer was lost: the repeat
    // gets the first answer. The id is the relay's, unique across its processes; the user and
    // the call are part of the key all the same.
    const std::string key = caller.user_id + '\n' + call_name + '\n' + caller.request_id;
    RpcOutcome out;
    switch (impl_->replays.Begin(key, out)) {
        case ReplayCache::Claim::kAnswered:
            spdlog::info("rpc {}: repeated request answered as before", call_name.substr(0, 64));
            return out;
        case ReplayCache::Claim::kBusy:
            out.replies.push_back(ReplyText(call_name.substr(0, 64), Fail(kMsgServerBusy)));
            return out;
        case ReplayCache::Claim::kRun:
            break;
    }
    out = RpcOnce(call_name, request_body, caller);
    // Keeps the outcome under the key, including refusals, so a repeat is answered from it instead
    // of running the handler a second time.
    impl_->replays.Finish(key, out);
    return out;
}

RpcOutcome Backend::RpcOnce(const std::string& call_name, const std::string& request_body,
                            const Caller& caller) {
    RpcOutcome out;
    // Route names are looked up in lower case. The cast to unsigned char is needed because
    // std::tolower is undefined for negative values.
    std::string call = call_name;
    std::transform(call.begin(), call.end(), call.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    auto answer = [&](const Reply& r) { out.replies.push_back(ReplyText(call, r)); };
    auto it = impl_->routes.find(call);
    if (it == impl_->routes.end() || call.size() > 64) {
        // The reply names the call it answers; a name that is no call name (bytes that are not
        // UTF-8 among them, which no reply can carry) is not echoed.
        if (!std::all_of(call.begin(), call.end(), [](unsigned char c) {
                return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
            }))
            call.clear();
        answer(Fail("Unknown request"));
        return out;
    }
    const Impl::Route& route = it->second;
    // The time is taken once, so the session check and the handler reckon with the same moment.
    CallContext ctx{caller, caller.user_id, {}, impl_->Now(), {}, {}, {}, {}};
    // Checked before parsing, so an oversized body costs no parsing work.
    if (request_body.size() > kRpcBodyBytesMax) {
        answer(Fail("Request too large"));
        return out;
    }
    json request = json::parse(request_body, nullptr, false);
    if (request.is_discarded() || !request.is_object()) {
        answer(Fail("Invalid request"));
        return out;
    }
    // A missing Data, or one that is no object after unwrapping, is no error here: the handler
    // simply finds no parameters.
    json data = request.contains("Data") ? request["Data"] : json();
    // The client sends its parameters as an object, sometimes as the JSON text of one.
    if (data.is_string() && !data.get<std::string>().empty()) {
        json inner = json::parse(data.get<std::string>(), nullptr, false);
        data = inner.is_discarded() ? json() : inner;
    }
    if (data.is_object()) {
        for (const auto& [k, v] : data.items()) {
            if (k.size() > 64) {
                answer(Fail("Invalid request"));
                return out;
            }
            if (v.is_string()) {
                if (v.get_ref<const std::string&>().size() > kParamBytesMax) {
                    answer(Fail("Invalid " + k + ": too long"));
                    return out;
                }
                // Handlers get each parameter as text: 12.5 arrives as "12.5", true as "True". A
                // null is left out as if not sent, and nested objects or arrays are refused.
                ctx.params[k] = v.get<std::string>();
            } else if (v.is_number() || v.is_boolean()) {
                ctx.params[k] = v.dump();
                if (v.is_boolean()) ctx.params[k] = v.get<bool>() ? "True" : "False";
            } else if (!v.is_null()) {
                answer(Fail("Invalid " + k + ": expected text"));
                return out;
            }
        }
    }
    if (route.access == Access::Player) {
        if (caller.user_id.empty()) {
            answer(Fail(kMsgLogout));
            return out;
        }
        // A parameter naming a player must be empty or the caller's own id, in each spelling
        // listed, unless the route says that this one may name others.
        for (const char* name : {"UserId", "userId", "UserID", "FromUserId", "userID"}) {
            const std::string& v = ctx.P(name);
            if (v.empty() || v == caller.user_id) continue;
            if (std::find(route.may_name_others.begin(), route.may_name_others.end(), name) !=
                route.may_name_others.end())
                continue;
            spdlog::warn("rpc {} refused: parameter {} names another player",
                         logtext::LogText(call), name);
            answer(Fail(kMsgNotYours));
            return out;
        }
        // A read handler's caller is checked further down, in the same read as the handler, which
        // saves a second one.
        if (!route.read_handler) {
            const std::string refusal = impl_->CheckCaller(ctx);
            if (!refusal.empty()) {
                answer(Fail(refusal));
                return out;
            }
        }
    }
    Reply reply;
    try {
        if (route.read_handler) {
            std::string refusal;
            const auto status = db_.Read([&](soci::session& sql) {
                refusal = impl_->CheckCallerIn(ctx, sql);
                if (refusal.empty()) reply = route.read_handler(ctx, sql);
            });
            // A failed read overrides whatever the lambda left in reply, so a half-built answer is
            // not sent.
            if (!status.ok) refusal = kMsgServerBusy;
            if (!refusal.empty()) {
                answer(Fail(refusal));
                return out;
            }
        } else {
            reply = route.handler(ctx);
        }
    } catch (const std::exception& e) {
        spdlog::error("rpc {} failed: {}", logtext::LogText(call), logtext::LogText(e.what()));
        // The player hears just "busy"; the cause goes to the log.
        reply = Fail(kMsgServerBusy);
    }
    // A handler may answer under another method name. Its extra replies follow the main one in the
    // order they were added, and RpcOutcome promises delivery in that order.
    if (!ctx.method_override.empty())
        out.replies.push_back(ReplyText(ctx.method_override, reply));
    else
        answer(reply);
    for (const auto& [method, r] : ctx.extra)
        out.replies.push_back(ReplyText(method, r));
    out.bind_user_id = ctx.bind_user_id;
    out.bind_token = ctx.bind_token;
    spdlog::debug("rpc {} user={} status={}", logtext::LogText(call),
                  logtext::LogText(caller.user_id), reply.status);
    return out;
}

void Backend::RpcAsync(const std::string& call_name, std::string request_body, Caller caller,
                       std::function<void(RpcOutcome)> done) {
    std::string call = call_name;
    std::transform(call.begin(), call.end(), call.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // Nothing may escape: `done` owes the connection its answer (and, on a pool thread, an
    // exception would end the process).
    auto run = [this](const std::string& name, const std::string& body, const Caller& who) {
        try {
            return Rpc(name, body, who);
        } catch (const std::exception& e) {
            spdlog::error("rpc {} failed: {}", logtext::LogText(name), logtext::LogText(e.what()));
        }
        RpcOutcome failed;
        failed.replies.push_back(ReplyText(name.substr(0, 64), Fail(kMsgServerBusy)));
        return failed;
    };
    // Any call that does not hash runs on this thread, and done has been called by the time this
    // returns.
    if (!impl_->hashing_calls.count(call)) return done(run(call, request_body, caller));
    // The job owns copies of everything it reads: the request that queued it is long gone.
    auto job = [run, call, body = std::move(request_body), caller = std::move(caller), done]() {
        done(run(call, body, caller));
    };
    if (impl_->hash_pool->TrySubmit(std::move(job))) return;
    spdlog::warn("rpc {} refused: the password pool is full", call);
    RpcOutcome busy;
    busy.replies.push_back(ReplyText(call, Fail(kMsgHashBusy)));
    done(std::move(busy));
}

std::string Backend::Internal(const std::string& name, const std::string& body,
                              const std::string& relay) {
    // The referee's stakes and settlements come many at once: announced this early, concurrent
    // ones share a commit (Database::WriteIntent).
    std::optional<Database::WriteIntent> intent;
    // rfind with position 0 is a test for the prefix "match/". The intent is declared outside the
    // try and lasts until this function returns, so it covers the whole call.
    if (name.rfind("match/", 0) == 0) intent.emplace(db_);
    json request = json::parse(body, nullptr, false);
    if (request.is_discarded() || !request.is_object())
        return json{{"Ok", false}, {"Message", "Invalid request"}}.dump();
    try {
        return impl_->InternalCall(name, request, RelayInstanceOf(relay));
    } catch (const std::exception& e) {
        spdlog::error("internal {} failed: {}", logtext::LogText(name), logtext::LogText(e.what()));
        return json{{"Ok", false}, {"Message", kMsgServerBusy}}.dump();
    }
}

bool Backend::SetSetting(const std::string& name, const std::string& value) {
    const auto s = db_.Write([&](soci::session& sql) {
        sql << "INSERT INTO settings (name, value) VALUES (:n, :v) ON CONFLICT (name) DO UPDATE "
               "SET value = excluded.value",
            soci::use(name), soci::use(value);
        return true;
    });
    // Reloads at once, so GetSetting right after this sees the new value. The answer tells of the
    // write, not of the reload.
    impl_->RefreshCaches(true);
    return s.ok;
}

std::string Backend::GetSetting(const std::string& name, const std::string& fallback) {
    return impl_->Setting(name, fallback);
}

// Moves gold from the house's promotion account to one purse of the player. Granting again under
// the same key pays nothing, yet answers true with a note in error, so a retry counts as a
// success.
bool Backend::GrantGold(const std::string& user_id, Minor amount, Purse purse,
                        const std::string& key, std::string& error) {
    if (amount <= 0) {
        error = "amount must be more than zero";
        return false;
    }
    PostResult result = PostResult::Invalid;
    const auto s = db_.Write([&](soci::session& sql) {
        // The key reads like "grant:u1:k7". Without a key a random one is used, so each such call
        // pays again.
        Posting p{"grant:" + user_id + ":" + (key.empty() ? impl_->NewId(16) : key),
                  "grant",
                  user_id,
                  "Gold from support",
                  purse == Purse::Deposit ? TransKind::Deposit : TransKind::Game,
                  {{kHousePromo, -amount}, {AccountId(user_id, purse), amount}}};
        result = ledger_.Post(sql, p, impl_->Now(), impl_->NewId());
        return result == PostResult::Done;
    });
    if (!s.ok)
        error = s.error;
    else if (result == PostResult::Invalid)
        error = "no such player";
    else if (result == PostResult::Duplicate)
        error = "already granted under this key";
    return s.ok && (result == PostResult::Done || result == PostResult::Duplicate);
}

// Deactivating also revokes the player's sessions in the same write. Activating again does not
// bring them back, so the player has to sign in anew.
bool Backend::SetActive(const std::string& user_id, bool active, std::string& error) {
    long long changed = 0;
    const int a = active ? 1 : 0;
    const auto s = db_.Write([&](soci::session& sql) {
        soci::statement st = (sql.prepare << "UPDATE users SET is_active = :a WHERE user_id = :u",
                              soci::use(a), soci::use(user_id));
        st.execute(true);
        changed = st.get_affected_rows();
        if (!active)
            sql << "UPDATE sessions SET revoked = 1 WHERE user_id = :u", soci::use(user_id);
        return changed == 1;
    });
    if (!s.ok)
        error = s.error;
    else if (changed != 1)
        error = "no such player";
    return s.ok && changed == 1;
}

// The accounts are counted first, so an unknown player answers nothing instead of balances of
// zero.
std::optional<Balances> Backend::BalancesOf(const std::string& user_id) {
    Balances b;
    bool found = false;
    db_.Read([&](soci::session& sql) {
        int count = 0;
        sql << "SELECT COUNT(*) FROM ledger_accounts WHERE user_id = :u", soci::use(user_id),
            soci::into(count);
        found = count > 0;
        if (found) b = ledger_.Read(sql, user_id);
    });
    if (!found) return std::nullopt;
    return b;
}

Ledger::Audit Backend::Audit() {
    Ledger::Audit a;
    db_.Read([&](soci::session& sql) { a = ledger_.Check(sql); });
    return a;
}

// Answers an empty id when no user has this number.
std::string Backend::UserIdByMobile(const std::string& mobile) {
    std::string id;
    db_.Read([&](soci::session& sql) {
        soci::indicator ind;
        sql << "SELECT user_id FROM users WHERE mobile = :m", soci::use(mobile),
            soci::into(id, ind);
        if (ind != soci::i_ok) id.clear();
    });
    return id;
}

}  // namespace korvani::api

namespace korvani::api {

// The operator's view of one player: balances as formatted amounts plus the ledger history,
// indented for reading.
std::string Backend::LedgerJson(const std::string& user_id) {
    auto bal = BalancesOf(user_id);
    if (!bal) return json{{"error", "no such player"}}.dump();
    // An empty request, so LedgerList gets no query parameters and lists as it does without any.
    HttpRequest r;
    const HttpAnswer a = impl_->LedgerList(r, user_id);
    // LedgerList answers JSON text, which is parsed again to take out its "data" list. An answer
    // that is no object gives an empty history while the balances are still shown.
    json history = json::parse(a.body, nullptr, false);
    return json{{"UserId", user_id},
                {"DepositBal", FormatAmount(bal->deposit)},
                {"WinningBal", FormatAmount(bal->winnings)},
                {"BonusBal", FormatAmount(bal->bonus)},
                {"Total", FormatAmount(bal->Total())},
                {"History", history.is_object() ? history["data"] : json::array()}}
        .dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace korvani::api
