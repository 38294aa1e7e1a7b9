// Stakes that no relay holds any more. Every relay process names itself by an instance id made
// at its start (X-Korvani-Relay) and renews a lease for it over the internal hop; the stake call
// records which instance holds the match. A relay killed mid-match (or restarted, which gives it
// a new id) stops renewing: once its lease has run out, the sweeper here returns the stakes of
// its matches, forgets the players' "currentroom" and logs each refund. The audit reports the
// stakes that are still held when no match could last that long.
#include <spdlog/spdlog.h>

#include <algorithm>

#include "api/backend_impl.h"
#include "api/prepared.h"

namespace korvani::api {

namespace {

constexpr std::size_t kRelayInstanceBytesMax = 64;
constexpr std::size_t kRefundsPerSweepMax = 200;
constexpr std::size_t kRefundErrorBytesMax = 200;

// Outside texts go into log lines with anything unprintable shown as '?', so a name can never
// start a line of its own.
std::string Printable(const std::string& text) {
    std::string out = text.substr(0, 200);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
    return out;
}

}  // namespace

std::string RelayInstanceOf(const std::string& text) {
    if (text.empty() || text.size() > kRelayInstanceBytesMax) return {};
    const bool ok = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
    return ok ? text : std::string();
}

void Backend::Impl::RenewLease(soci::session& sql, const std::string& relay, long long now) {
    const long long expires = now + b.config_.relay_lease_ms;
    RunPrepared(b.db_, sql,
                "INSERT INTO relay_leases (instance, expires_ms) VALUES (:i, :e) ON CONFLICT "
                "(instance) DO UPDATE SET expires_ms = excluded.expires_ms",
                soci::use(relay), soci::use(expires));
}

Backend::Impl::RefundResult Backend::Impl::RefundLocked(soci::session& sql,
                                                        const std::string& match_id,
                                                        long long now) {
    std::string state, room;
    sql << "SELECT state, room_name FROM matches WHERE match_id = :m", soci::use(match_id),
        soci::into(state), soci::into(room);
    if (!sql.got_data() || state == "refunded") return RefundResult::NotStaked;
    if (state == "settled") return RefundResult::Settled;
    // Claim the match before any money moves: a settle racing this refund either claimed it
    // first (no row matches here) or finds it refunded. On PostgreSQL the update waits for the
    // other transaction and then sees its outcome.
    soci::statement claim = (sql.prepare << "UPDATE matches SET state = 'refunded', "
                                            "refund_error = '' WHERE match_id = :m AND state = "
                                            "'staked'",
                             soci::use(match_id));
    claim.execute(true);
    if (claim.get_affected_rows() != 1) {
        sql << "SELECT state FROM matches WHERE match_id = :m", soci::use(match_id),
            soci::into(state);
        return state == "settled" ? RefundResult::Settled : RefundResult::NotStaked;
    }
    Posting posting{"refund:" + match_id,      "refund",        "",
                    "Game entry fee returned", TransKind::Game, {}};
    Minor total = 0;
    std::vector<std::string> players;
    soci::rowset<soci::row> rows =
        (sql.prepare << "SELECT user_id, from_deposit, from_winnings, from_bonus FROM "
                        "match_seats WHERE match_id = :m",
         soci::use(match_id));
    for (const auto& r : rows) {
        const std::string u = r.get<std::string>(0);
        const Minor d = RowInt(r, 1), w = RowInt(r, 2), bo = RowInt(r, 3);
        posting.entries.push_back({AccountId(u, Purse::Deposit), d});
        posting.entries.push_back({AccountId(u, Purse::Winnings), w});
        posting.entries.push_back({AccountId(u, Purse::Bonus), bo});
        total += d + w + bo;
        players.push_back(u);
    }
    posting.entries.push_back({kHouseEscrow, -total});
    if (total > 0 && b.ledger_.Post(sql, posting, now, NewId()) != PostResult::Done)
        return RefundResult::Failed;
    // The room is over: nobody may be sent back into it.
    if (!room.empty()) {
        for (const auto& u : players)
            sql << "DELETE FROM current_rooms WHERE user_id = :u AND room = :r", soci::use(u),
                soci::use(room);
    }
    return RefundResult::Refunded;
}

int Backend::RefundExpiredStakes() {
    const long long now = env_.clock->NowMs();
    const long long lease = config_.relay_lease_ms;
    // After this process starts, every relay gets a whole lease to renew in (it could not while
    // the backend was down).
    if (now < started_ms_ + lease) return 0;
    struct Expired {
        std::string match_id, room, relay;
    };
    std::vector<Expired> expired;
    db_.Read([&](soci::session& sql) {
        // A match whose relay never renewed counts from its stake.
        const long long limit = static_cast<long long>(kRefundsPerSweepMax);
        soci::rowset<soci::row> rows =
            (sql.prepare << "SELECT m.match_id, m.room_name, m.relay_instance FROM matches m "
                            "LEFT JOIN relay_leases l ON l.instance = m.relay_instance "
                            "WHERE m.state = 'staked' AND COALESCE(l.expires_ms, m.created_ms + "
                            ":lease) < :now ORDER BY m.created_ms LIMIT :n",
             soci::use(lease), soci::use(now), soci::use(limit));
        for (const auto& r : rows)
            expired.push_back(
                {r.get<std::string>(0), r.get<std::string>(1), r.get<std::string>(2)});
    });
    int refunded = 0;
    for (const auto& m : expired) {
        auto result = Impl::RefundResult::NotStaked;
        const auto status = db_.Write([&](soci::session& sql) {
            result = impl_->RefundLocked(sql, m.match_id, now);
            return result == Impl::RefundResult::Refunded;
        });
        if (status.ok && result == Impl::RefundResult::Refunded) {
            ++refunded;
            spdlog::warn(
                "stakes of match {} (room {}) returned: its relay {} stopped renewing its lease",
                Printable(m.match_id), Printable(m.room), Printable(m.relay));
            continue;
        }
        if (status.ok && result != Impl::RefundResult::Failed) continue;  // settled meanwhile
        const std::string why =
            (status.ok ? std::string("the ledger refused the refund") : status.error)
                .substr(0, kRefundErrorBytesMax);
        spdlog::error("refund of match {} failed: {}; korvani-admin audit lists it",
                      Printable(m.match_id), Printable(why));
        db_.Write([&](soci::session& sql) {
            sql << "UPDATE matches SET refund_error = :e WHERE match_id = :m AND state = 'staked'",
                soci::use(why), soci::use(m.match_id);
            return true;
        });
    }
    return refunded;
}

std::vector<StuckStake> Backend::StuckStakes(std::int64_t now_ms) {
    std::vector<StuckStake> stuck;
    const long long before = now_ms - config_.match_duration_max_ms;
    db_.Read([&](soci::session& sql) {
        soci::rowset<soci::row> rows =
            (sql.prepare << "SELECT m.match_id, m.room_name, m.relay_instance, m.created_ms, "
                            "m.refund_error, (SELECT COALESCE(SUM(s.from_deposit + "
                            "s.from_winnings + s.from_bonus), 0) FROM match_seats s WHERE "
                            "s.match_id = m.match_id) FROM matches m WHERE m.state = 'staked' "
                            "AND (m.created_ms < :before OR m.refund_error <> '') "
                            "ORDER BY m.created_ms",
             soci::use(before));
        for (const auto& r : rows) {
            StuckStake s;
            s.match_id = r.get<std::string>(0);
            s.room_name = r.get<std::string>(1);
            s.relay_instance = r.get<std::string>(2);
            s.age_ms = now_ms - RowInt(r, 3);
            s.refund_error = r.get<std::string>(4);
            s.escrow = RowInt(r, 5);
            stuck.push_back(std::move(s));
        }
    });
    return stuck;
}

Backend::Sweeper::Sweeper(Backend& backend, std::int64_t interval)
    : b(backend), interval_ms(interval) {
    thread = std::thread([this] {
        std::unique_lock lock(mu);
        while (
            !wake.wait_for(lock, std::chrono::milliseconds(interval_ms), [this] { return stop; })) {
            lock.unlock();
            try {
                b.RefundExpiredStakes();
            } catch (const std::exception& e) {
                spdlog::error("stake sweeper: {}", e.what());
            }
            lock.lock();
        }
    });
}

Backend::Sweeper::~Sweeper() {
    {
        std::lock_guard lock(mu);
        stop = true;
    }
    wake.notify_all();
    thread.join();
}

}  // namespace korvani::api
