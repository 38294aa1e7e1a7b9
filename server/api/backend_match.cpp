// The internal API of the relay and the room referee: fee list entries, stakes, settlement,
// refunds, the room a player may rejoin, gifts paid at the server's price, session tokens.
#include <spdlog/spdlog.h>

#include <set>

#include "api/backend_impl.h"
#include "api/prepared.h"

namespace korvani::api {

namespace {

// Bounds both the players of a stake and the ranks of a settlement. The literal 4 in the MaxPlayer
// and Rank checks and the five-slot sharing array in match/settle assume the same size, so a
// larger table means changing them all together.
constexpr std::size_t kSeatsMax = 4;

// A missing member and one of another type both come back as an empty string, so callers need a
// single empty() check to refuse either.
std::string Str(const json& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// Takes a JSON integer or a string of digits. Strings of six or more characters get the fallback,
// which keeps std::stoi within int: "12" gives 12, "123456" gives the fallback.
int Int(const json& j, const char* name, int fallback) {
    auto it = j.find(name);
    if (it == j.end()) return fallback;
    if (it->is_number_integer()) return it->get<int>();
    if (it->is_string() && IsDigits(it->get<std::string>()) && it->get<std::string>().size() < 6)
        return std::stoi(it->get<std::string>());
    return fallback;
}

// An amount that is missing, not a number or not convertible counts as 0. For the fee that means a
// free table, for a prize that nothing is paid for that place.
Minor BetMinor(const json& bet, const char* name) {
    auto it = bet.find(name);
    if (it == bet.end() || !it->is_number()) return 0;
    return FromDouble(it->get<double>()).value_or(0);
}

}  // namespace

// Scans the cached bet list in order, so the first of two entries with the same BetId wins. The
// entry is returned as a copy, which the caller can hold on to after the cache handle is gone.
std::optional<json> Backend::Impl::FindBet(const std::string& bet_id) {
    if (bet_id.empty()) return std::nullopt;
    const auto cached = Cached();
    for (const auto& bet : cached->Content("betlist"))
        if (bet.is_object() && bet.value("BetId", "") == bet_id) return bet;
    return std::nullopt;
}

// The percentage is itself held in minor units, hence the division by 100 * kMinorPerUnit. At the
// default of 10 percent a fee of 1000 allows a bonus share of 100, or less if the purse holds
// less. Integer division rounds down, so a fee of 5 allows none.
Minor Backend::Impl::StakeBonusShare(Minor bet, const Balances& bal) {
    const Minor percent = SettingMinor("bonus_percent", 10 * kMinorPerUnit);
    const Minor cap = bet * percent / (100 * kMinorPerUnit);
    return std::min(bal.bonus, cap);
}

// Matches the name against one block after another and returns JSON text, refusals included. In
// the Write callbacks true keeps the changes and false leaves the database as it was. A false
// return is not an error: the answer is then in result, while a failed status is answered with
// kMsgServerBusy. The time is taken once, so rows written by one call carry the same stamp.
std::string Backend::Impl::InternalCall(const std::string& name, const json& body,
                                        const std::string& relay) {
    const long long now = Now();

    if (name == "relay/lease") {
        if (relay.empty()) return Refuse("Name the relay in X-Korvani-Relay").dump();
        const auto status = b.db_.Write([&](soci::session& sql) {
            RenewLease(sql, relay, now);
            return true;
        });
        if (!status.ok) return Refuse(kMsgServerBusy).dump();
        // The lease length goes back with the answer, so the relay knows how long it has before it
        // must renew.
        return json{{"Ok", true}, {"LeaseMs", b.config_.relay_lease_ms}}.dump();
    }

    if (name == "session/verify") {
        const std::string token = Str(body, "Token");
        auto user = VerifyToken(token);
        if (!user) return Refuse("Invalid or expired session").dump();
        // A session is the device's that signed in: another device holding its token must sign
        // in itself (and so end this session) instead of sharing it.
        const std::string device = Str(body, "Device");
        // The comparison needs both sides: it is skipped when the caller sends no Device and when
        // the session row has none recorded.
        if (!device.empty()) {
            std::string owner_device;
            // Session rows are found by the hash of the token, so it has to be hashed the same way
            // here before the lookup.
            const std::string hash = HashHex(token);
            b.db_.Read([&](soci::session& sql) {
                sql << "SELECT device_id FROM sessions WHERE token_hash = :h", soci::use(hash),
                    soci::into(owner_device);
            });
            if (!owner_device.empty() && owner_device != device)
                return Refuse(kMsgOtherDevice).dump();
        }
        return json{{"Ok", true}, {"UserId", *user}}.dump();
    }

    if (name == "match/record") return StoreDiceRecord(body);
    if (name == "teamup") return TeamUpRoomTerms(body);
    if (name == "league") return LeagueRoomTerms(body);

    if (name == "bet") {
        auto bet = FindBet(Str(body, "BetId"));
        if (!bet) return Refuse("Unknown fee").dump();
        // The amounts pass through BetMinor and back, so they are quoted from the same conversion
        // that match/stake charges by. WinAmt here is the figure per seated player; the stake and
        // the settlement multiply it by the number of players.
        return json{{"Ok", true},
                    {"BetId", (*bet)["BetId"]},
                    {"Type", bet->value("Type", "Online")},
                    {"BetAmt", ToDouble(BetMinor(*bet, "BetAmt"))},
                    {"WinAmt", ToDouble(BetMinor(*bet, "WinAmt"))}}
            .dump();
    }

    // Moves the fee of every player into kHouseEscrow and records the match with its seats, all in
    // one transaction: either everyone pays or nobody does. The match id makes the call
    // repeatable.
    if (name == "match/stake") {
        const std::string match_id = Str(body, "MatchId");
        const std::string bet_id = Str(body, "BetId");
        if (match_id.empty() || match_id.size() > kMatchIdBytesMax)
            return Refuse("Invalid MatchId").dump();
        std::vector<std::string> players;
        if (body.contains("Players") && body["Players"].is_array())
            for (const auto& p : body["Players"])
                if (p.is_string()) players.push_back(p.get<std::string>());
        // A set drops repeats, so a size different from the list's shows a duplicate: ["a", "a"]
        // gives 1 against 2 and is refused. Otherwise one player would be charged for two seats.
        // Members that are not strings were skipped above and do not count towards the minimum of
        // two.
        std::set<std::string> unique(players.begin(), players.end());
        if (players.size() < 2 || players.size() > kSeatsMax || unique.size() != players.size())
            return Refuse("Invalid Players").dump();
        // Without a MaxPlayer the table counts as full with the players named. A larger value
        // stands for a table with empty seats; a smaller one is refused.
        const int max_player = Int(body, "MaxPlayer", static_cast<int>(players.size()));
        if (max_player < static_cast<int>(players.size()) || max_player > 4)
            return Refuse("Invalid MaxPlayer").dump();
        auto bet = FindBet(bet_id);
        if (!bet) return Refuse("Unknown fee").dump();
        const Minor fee = BetMinor(*bet, "BetAmt");
        const Minor n = static_cast<Minor>(players.size());
        // Prizes grow with the players seated, not with MaxPlayer: a WinAmt of 900 with 4 players
        // announces 3600. With two players there is no second prize. These figures only go into
        // the answer; match/settle works out its own.
        const Minor first = BetMinor(*bet, "WinAmt") * n;
        const Minor second = n > 2 ? BetMinor(*bet, "SecondWinAmt") * n : 0;
        json result;
        const auto status = b.db_.Write([&](soci::session& sql) {
            std::string state;
            // The lookup runs in the same transaction as the insert further down. A match that has
            // been settled in the meantime also gets the Ok answer, only a refunded one is
            // refused.
            if (RunPrepared(b.db_, sql, "SELECT state FROM matches WHERE match_id = :m",
                            soci::use(match_id), soci::into(state))
                    .got_data) {
                // Repeated stake: answer as before, change nothing.
                result = state == "refunded" ? Refuse("Match was refunded")
                                             : json{{"Ok", true},
                                                    {"BetAmt", ToDouble(fee)},
                                                    {"Winner1st", ToDouble(first)},
                                                    {"Winner2nd", ToDouble(second)}};
                return false;
            }
            // All players are locked in one call before any split is worked out, because the
            // splits below are computed from these balances and posted in the same transaction.
            auto balances = b.ledger_.LockBalances(sql, players);
            Posting posting{"stake:" + match_id, "stake",         "",
                            "Game entry fee",    TransKind::Game, {}};
            json short_list = json::array();
            struct Seat {
                std::string user;
                Minor deposit, winnings, bonus;
            };
            // Keeps how much of each stake came from which purse. The split goes into match_seats,
            // since it could not be worked out again once the balances have moved on.
            std::vector<Seat> seats;
            for (const auto& p : players) {
                int active = 0;
                const bool known =
                    RunPrepared(b.db_, sql, "SELECT is_active FROM users WHERE user_id = :u",
                                soci::use(p), soci::into(active))
                        .got_data;
                const Balances& bal = balances[p];
                // Bonus pays first up to its cap, then deposit, and winnings cover the rest. With
                // a fee of 1000, the default 10 percent, bonus 300, deposit 600 and winnings 500,
                // the split is 100, 600 and 300. The three parts add up to the fee.
                const Minor from_bonus = StakeBonusShare(fee, bal);
                const Minor rest = fee - from_bonus;
                const Minor from_deposit = std::min(bal.deposit, rest);
                const Minor from_winnings = rest - from_deposit;
                // Winnings come last, so any shortfall shows up there: in a split that needs 300
                // from winnings, a purse of 200 is short. Unknown and inactive users land in the
                // same list. The loop goes on after a short player, so the answer names all of
                // them at once.
                if (!known || !active || from_winnings > bal.winnings) {
                    short_list.push_back(p);
                    continue;
                }
                seats.push_back({p, from_deposit, from_winnings, from_bonus});
                posting.entries.push_back({AccountId(p, Purse::Deposit), -from_deposit});
                posting.entries.push_back({AccountId(p, Purse::Winnings), -from_winnings});
                posting.entries.push_back({AccountId(p, Purse::Bonus), -from_bonus});
            }
            if (!short_list.empty()) {
                result = {
                    {"Ok", false}, {"Message", "Insufficient balance"}, {"Short", short_list}};
                return false;
            }
            // Balances the posting: the players' entries sum to minus fee * n, and escrow receives
            // exactly that. Settlement later takes the same amount out again.
            posting.entries.push_back({kHouseEscrow, fee * n});
            // A free table has nothing to post, but its match and seats are still recorded below,
            // because match/settle checks the ranks against them.
            if (fee > 0) {
                const auto r = b.ledger_.Post(sql, posting, now, NewId());
                if (r == PostResult::Insufficient) {
                    result = Refuse("Insufficient balance");
                    return false;
                }
                if (r != PostResult::Done) {
                    result = Refuse("Could not take the stakes");
                    return false;
                }
            }
            const std::string room = Utf8Prefix(Str(body, "RoomName"), 128);
            const std::string mode = Utf8Prefix(Str(body, "GameMode"), 32);
            const long long fee_l = fee;
            // The relay that asks holds the match: the stakes stay only as long as its lease.
            RunPrepared(b.db_, sql,
                        "INSERT INTO matches (match_id, bet_id, room_name, game_mode, max_player, "
                        "state, bet_amt, created_ms, relay_instance) VALUES (:m, :b, :r, :g, :x, "
                        "'staked', :f, :c, :i)",
                        soci::use(match_id), soci::use(bet_id), soci::use(room), soci::use(mode),
                        soci::use(max_player), soci::use(fee_l), soci::use(now), soci::use(relay));
            if (!relay.empty()) RenewLease(sql, relay, now);
            for (const auto& s : seats) {
                const long long d = s.deposit, w = s.winnings, bo = s.bonus;
                RunPrepared(b.db_, sql,
                            "INSERT INTO match_seats (match_id, user_id, from_deposit, "
                            "from_winnings, from_bonus) VALUES (:m, :u, :d, :w, :b)",
                            soci::use(match_id), soci::use(s.user), soci::use(d), soci::use(w),
                            soci::use(bo));
            }
            result = {{"Ok", true},
                      {"BetAmt", ToDouble(fee)},
                      {"Winner1st", ToDouble(first)},
                      {"Winner2nd", ToDouble(second)}};
            return true;
        });
        if (!status.ok) return Refuse(kMsgServerBusy).dump();
        return result.dump();
    }

    // Pays the prizes of a staked match out of escrow into winnings, gives the remainder to the
    // house commission, and writes results and statistics. A match without a stake is only
    // recorded. Repeating the call after success returns the same payouts and changes nothing.
    if (name == "match/settle") {
        const std::string match_id = Str(body, "MatchId");
        if (match_id.empty() || match_id.size() > kMatchIdBytesMax)
            return Refuse("Invalid MatchId").dump();
        struct Rank {
            std::string user;
            int rank;
            bool left;
        };
        std::vector<Rank> ranks;
        std::set<std::string> seen;
        if (!body.contains("Ranks") || !body["Ranks"].is_array())
            return Refuse("Invalid Ranks").dump();
        for (const auto& r : body["Ranks"]) {
            if (!r.is_object()) return Refuse("Invalid Ranks").dump();
            Rank rank{Str(r, "UserId"), Int(r, "Rank", 0), r.value("IsLeft", false)};
            // The range check also protects the index into sharing below; a missing Rank reads as
            // 0 and is refused. A user may appear once, or they would be paid and counted twice,
            // but several users may hold the same rank.
            if (rank.user.empty() || rank.rank < 1 || rank.rank > 4 ||
                !seen.insert(rank.user).second)
                return Refuse("Invalid Ranks").dump();
            ranks.push_back(rank);
        }
        if (ranks.empty() || ranks.size() > kSeatsMax) return Refuse("Invalid Ranks").dump();
        const int max_player = Int(body, "MaxPlayer", static_cast<int>(ranks.size()));
        json result;
        const auto status = b.db_.Write([&](soci::session& sql) {
            std::string state, bet_id;
            long long fee = 0;
            int staked_seats = 0;
            const bool exists =
                RunPrepared(b.db_, sql,
                            "SELECT state, bet_id, bet_amt, max_player FROM matches WHERE "
                            "match_id = :m",
                            soci::use(match_id), soci::into(state), soci::into(bet_id),
                            soci::into(fee), soci::into(staked_seats))
                    .got_data;
            // A staked match's table size is the one it was staked with: the statistics count
            // wins by it.
            const int seats = exists ? staked_seats
                                     : (max_player >= static_cast<int>(ranks.size()) &&
                                                max_player <= static_cast<int>(kSeatsMax)
                                            ? max_player
                                            : static_cast<int>(ranks.size()));
            json payouts = json::array();
            if (exists && state == "refunded") {
                result = Refuse("Match was refunded");
                return false;
            }
            if (exists && state == "settled") {
                // The stored results rebuild the first answer. Rows without a win are left out,
                // just as the first settlement lists only amounts above zero.
                soci::rowset<soci::row> rows =
                    (sql.prepare << "SELECT user_id, win_amount FROM match_results WHERE match_id "
                                    "= :m AND win_amount > 0",
                     soci::use(match_id));
                for (const auto& r : rows)
                    payouts.push_back(
                        {{"UserId", r.get<std::string>(0)}, {"Amount", ToDouble(RowInt(r, 1))}});
                result = {{"Ok", true}, {"Payouts", payouts}};
                return false;
            }
            // A BetId says the match was played for a fee, so there must be a stake on record.
            // Only a match that names none may go on to the branch that records it without money.
            if (!exists && !Str(body, "BetId").empty()) {
                result = Refuse("Match was never staked");
                return false;
            }
            std::map<std::string, Minor> win;
            bool is_private = false;
            if (exists) {
                std::set<std::string> staked;
                std::string seat;
                ForEachPrepared(
                    b.db_, sql, "SELECT user_id FROM match_seats WHERE match_id = :m",
                    [&] { staked.insert(seat); }, soci::use(match_id), soci::into(seat));
                // Every ranked player must hold a seat, but a seated player may be missing from
                // the ranks. Their fee still belongs to the pool, which is counted from the seats.
                for (const auto& r : ranks)
                    if (!staked.count(r.user)) {
                        result = Refuse("Ranks name a player who is not seated");
                        return false;
                    }
                auto bet = FindBet(bet_id);
                is_private = bet && bet->value("Type", "") == "Private";
                const Minor n = static_cast<Minor>(staked.size());
                // The fee comes from the match row, so the pool equals what the stake put into
                // escrow even if the bet list has changed since. Should the entry be gone from the
                // list, first place gets the whole pool and second nothing.
                const Minor pool = fee * n;
                Minor first = bet ? BetMinor(*bet, "WinAmt") * n : pool;
                Minor second = bet && n > 2 ? BetMinor(*bet, "SecondWinAmt") * n : 0;
                // Prizes are cut to fit the pool, so the commission cannot go negative. With fee
                // 1000 and 4 seats the pool is 4000; a first prize of 3600 and a second of 800
                // exceed it, so second becomes 400.
                if (first > pool) first = pool;
                if (first + second > pool) second = pool - first;
                Posting posting{"settle:" + match_id, "settle",        "",
                                "Game winnings",      TransKind::Game, {{kHouseEscrow, -pool}}};
                Minor paid = 0;
                // Players who share a place (the two partners of a team-up team) share its
                // prize: a place's prize is paid once per match, never once per player in it.
                int sharing[5] = {0, 0, 0, 0, 0};
                for (const auto& r : ranks)
                    ++sharing[r.rank];
                for (const auto& r : ranks) {
                    Minor amount = r.rank == 1 ? first : (r.rank == 2 ? second : 0);
                    // Each rank present was counted above, so the divisor is at least 1. The
                    // division rounds down: 1001 shared by two pays 500 each, and the odd 1 stays
                    // in the pool for the commission.
                    amount /= sharing[r.rank];
                    if (amount <= 0) continue;
                    win[r.user] = amount;
                    paid += amount;
                    posting.entries.push_back({AccountId(r.user, Purse::Winnings), amount});
                    payouts.push_back({{"UserId", r.user}, {"Amount", ToDouble(amount)}});
                }
                // Takes whatever was not paid out, including rounding remainders and the prize of
                // a place nobody holds, so that the entries sum to zero.
                posting.entries.push_back({kHouseCommission, pool - paid});
                // Claim the match first: of a settle and a refund racing for it, the one whose
                // update finds it still staked pays; the other changes nothing (on PostgreSQL the
                // update waits for the first to commit and then matches no row).
                if (RunPrepared(b.db_, sql,
                                "UPDATE matches SET state = 'settled' WHERE match_id = :m "
                                "AND state = 'staked'",
                                soci::use(match_id))
                        .affected_rows != 1) {
                    result = Refuse("Match was refunded");
                    return false;
                }
                if (pool > 0) {
                    // Runs after the claim but in the same transaction: if the posting fails,
                    // returning false also undoes the change to 'settled', and the match can be
                    // settled again.
                    const auto pr = b.ledger_.Post(sql, posting, now, NewId());
                    if (pr != PostResult::Done) {
                        result = Refuse("Could not pay the prizes");
                        return false;
                    }
                }
            } else {
                // The row is inserted as 'settled' straight away, so a repeated call ends in the
                // branch for settled matches and the statistics are not added a second time.
                const std::string mode = Utf8Prefix(Str(body, "GameMode"), 32);
                sql << "INSERT INTO matches (match_id, bet_id, room_name, game_mode, max_player, "
                       "state, bet_amt, created_ms) VALUES (:m, '', '', :g, :x, 'settled', 0, :c)",
                    soci::use(match_id), soci::use(mode), soci::use(max_player), soci::use(now);
            }
            const int priv = is_private ? 1 : 0;
            // Every ranked player gets a result row, winner or not. Results and statistics share
            // the transaction with the state change, so a match is either counted completely or
            // not at all.
            for (const auto& r : ranks) {
                const int left = r.left ? 1 : 0;
                const long long amount = win.count(r.user) ? win[r.user] : 0;
                RunPrepared(b.db_, sql,
                            "INSERT INTO match_results (match_id, user_id, ranke, is_left, "
                            "max_player, is_private, win_amount, created_ms) VALUES (:m, :u, :r, "
                            ":l, :x, :p, :w, :c)",
                            soci::use(match_id), soci::use(r.user), soci::use(r.rank),
                            soci::use(left), soci::use(seats), soci::use(priv), soci::use(amount),
                            soci::use(now));
                AddStats(sql, r.user, SettledSeat{r.rank, r.left, seats, is_private, amount});
            }
            result = {{"Ok", true}, {"Payouts", payouts}};
            return true;
        });
        if (!status.ok) return Refuse(kMsgServerBusy).dump();
        return result.dump();
    }

    if (name == "match/refund") {
        const std::string match_id = Str(body, "MatchId");
        if (match_id.empty() || match_id.size() > kMatchIdBytesMax)
            return Refuse("Invalid MatchId").dump();
        // The answer starts as Ok because a match that is not staked holds nothing to give back:
        // that case writes nothing and leaves the answer as it is.
        json result = {{"Ok", true}};
        const auto status = b.db_.Write([&](soci::session& sql) {
            switch (RefundLocked(sql, match_id, now)) {
                case RefundResult::Refunded:
                    return true;
                case RefundResult::NotStaked:
                    return false;
                case RefundResult::Settled:
                    result = Refuse("Match already settled");
                    return false;
                case RefundResult::Failed:
                    result = Refuse("Could not return the stakes");
                    return false;
            }
            return false;
        });
        if (!status.ok) return Refuse(kMsgServerBusy).dump();
        return result.dump();
    }

    if (name == "currentroom") {
        const std::string user = Str(body, "UserId");
        const std::string room = Utf8Prefix(Str(body, "Room"), 128);
        if (user.empty()) return Refuse("Invalid UserId").dump();
        const std::string lobby = Utf8Prefix(Str(body, "Lobby"), 64);
        const std::string mode = Utf8Prefix(Str(body, "GameMode"), 32);
        const std::string boot = Utf8Prefix(Str(body, "Boot"), 32);
        const int max_player = Int(body, "MaxPlayer", 0);
        const auto status = b.db_.Write([&](soci::session& sql) {
            // An empty Room means the player has no room to return to, so the row is removed.
            // Removing one that does not exist is also answered Ok.
            if (room.empty()) {
                sql << "DELETE FROM current_rooms WHERE user_id = :u", soci::use(user);
                return true;
            }
            // There is one row per user, so entering another room replaces the previous one with
            // all its details.
            sql << "INSERT INTO current_rooms (user_id, room, lobby, max_player, game_mode, boot, "
                   "updated_ms) VALUES (:u, :r, :l, :x, :g, :b, :t) ON CONFLICT (user_id) DO "
                   "UPDATE SET room = excluded.room, lobby = excluded.lobby, max_player = "
                   "excluded.max_player, game_mode = excluded.game_mode, boot = excluded.boot, "
                   "updated_ms = excluded.updated_ms",
                soci::use(user), soci::use(room), soci::use(lobby), soci::use(max_player),
                soci::use(mode), soci::use(boot), soci::use(now);
            return true;
        });
        return status.ok ? json{{"Ok", true}}.dump() : Refuse(kMsgServerBusy).dump();
    }

    // Charges the sender and credits kHouseGifts. The receiver only has to exist and is paid
    // nothing. The price comes from the server's gift_costs; an amount in the request is not read.
    if (name == "gift") {
        const std::string from = Str(body, "FromUserId");
        const std::string to = Str(body, "ToUserId");
        const std::string type = Str(body, "GiftType");
        const std::string key = Str(body, "IdempotencyKey");
        if (from.empty() || to.empty()) return Refuse("Invalid player").dump();
        if (type != "Chat" && type != "Emoji") return Refuse("Unknown gift type").dump();
        if (key.empty() || key.size() > 128) return Refuse("Invalid IdempotencyKey").dump();
        json costs = Content("gift_costs");
        const long long cost_units =
            costs.is_object() ? costs.value(type == "Chat" ? "ChatCost" : "EmojiCost", 0LL) : 0LL;
        // The costs are listed in whole units, the ledger counts in minor units. A missing price
        // gives 0 and is refused as not on sale.
        const Minor cost = cost_units * kMinorPerUnit;
        if (cost <= 0) return Refuse("Gifts are not on sale").dump();
        json result;
        const auto status = b.db_.Write([&](soci::session& sql) {
            int receiver = 0;
            sql << "SELECT COUNT(*) FROM users WHERE user_id = :u", soci::use(to),
                soci::into(receiver);
            if (!receiver) {
                result = Refuse("Unknown receiver");
                return false;
            }
            // The sender is locked before the key is looked up, so a second copy of the same
            // request finds the first one's transaction instead of racing it.
            Balances bal = b.ledger_.LockBalances(sql, {from})[from];
            // The type is part of the key: a key paid for a cheap chat gift cannot be shown
            // as a dearer emoji gift.
            const std::string idem = "gift:" + from + ":" + type + ":" + key;
            // A repeated gift is answered with the sender's current balance and charges nothing.
            if (b.ledger_.TxnExists(sql, idem)) {
                result = {{"Ok", true}, {"Gold", ToDouble(bal.Total())}, {"Cost", ToDouble(cost)}};
                return false;
            }
            // Unlike a stake, a gift uses bonus last and without a percentage cap. A cost of 500
            // with deposit 200 and winnings 150 leaves 150 for bonus; a smaller bonus purse means
            // the gift is refused.
            const Minor from_deposit = std::min(bal.deposit, cost);
            const Minor from_winnings = std::min(bal.winnings, cost - from_deposit);
            const Minor from_bonus = cost - from_deposit - from_winnings;
            if (from_bonus > bal.bonus) {
                result = Refuse("Insufficient Chips to send gift! Please buy chips");
                return false;
            }
            Posting p{idem,
                      "gift",
                      from,
                      type == "Chat" ? "Chat gift" : "Emoji gift",
                      TransKind::Game,
                      {{AccountId(from, Purse::Deposit), -from_deposit},
                       {AccountId(from, Purse::Winnings), -from_winnings},
                       {AccountId(from, Purse::Bonus), -from_bonus},
                       {kHouseGifts, cost}}};
            const auto r = b.ledger_.Post(sql, p, now, NewId());
            if (r != PostResult::Done) {
                result = Refuse("Insufficient Chips to send gift! Please buy chips");
                return false;
            }
            // bal was read before the posting, so the cost is subtracted here to report the
            // balance after the gift.
            result = {
                {"Ok", true}, {"Gold", ToDouble(bal.Total() - cost)}, {"Cost", ToDouble(cost)}};
            return true;
        });
        if (!status.ok) return Refuse(kMsgServerBusy).dump();
        return result.dump();
    }

    return Refuse("Unknown request").dump();
}

}  // namespace korvani::api
