// Rooms and friends: team-up codes, challenges, buddies, Facebook friends and the room a player
// may rejoin.
#include "api/backend_impl.h"

namespace korvani::api {

namespace {

bool KnownVariation(const std::string& v) {
    return v == "Classic" || v == "Quick" || v == "Master" || v == "FreeToPlay";
}

constexpr const char* kMsgTeamShort =
    "Insufficient chips to play game!\n Please check your balance";
// Share codes: ten digits from the backend's cryptographic source, never starting with 0; a
// code is typed by one partner only, so guessing one (1 in 9e9) gains a seat nobody else holds.
constexpr int kTeamCodeDigits = 10;
constexpr int kTeamCodeTries = 5;
// A pair waits this long for a second pair of its fee and mode to share its room (the room
// itself waits for its players for the referee's private-table wait).
constexpr long long kTeamRoomWaitMs = 5 * 60 * 1000;

}  // namespace

// The fee list entry of a team-up table: a `Private` entry named by its id, or else the one of
// that fee.
std::optional<json> Backend::Impl::TeamUpBet(const std::string& bet_id, const std::string& fee) {
    for (const auto& bet : Content("betlist")) {
        if (!bet.is_object() || bet.value("Type", "") != "Private") continue;
        if (!bet_id.empty()) {
            if (bet.value("BetId", "") == bet_id) return bet;
            continue;
        }
        const auto amount = ParseAmount(Trim(fee));
        if (amount && *amount > 0 && FromDouble(bet.value("BetAmt", 0.0)) == amount) return bet;
    }
    return std::nullopt;
}

std::string Backend::Impl::TeamUpRoomTerms(const json& body) {
    auto room_it = body.find("RoomName");
    if (room_it == body.end() || !room_it->is_string() || room_it->get<std::string>().empty() ||
        room_it->get<std::string>().size() > 128)
        return json{{"Ok", false}, {"Message", "Invalid RoomName"}}.dump();
    const std::string room = room_it->get<std::string>();
    json pairs = json::array();
    std::string bet_id, variation;
    b.db_.Read([&](soci::session& sql) {
        // The room's first two pairs are its teams; a later code (a race of two writers) is none.
        soci::rowset<soci::row> rows =
            (sql.prepare << "SELECT share_code, user_id, partner_id, bet_id, variation FROM "
                            "team_codes WHERE room_name = :r ORDER BY created_ms, share_code "
                            "LIMIT 2",
             soci::use(room));
        for (const auto& r : rows) {
            json users = json::array({r.get<std::string>(1)});
            if (!r.get<std::string>(2).empty()) users.push_back(r.get<std::string>(2));
            pairs.push_back({{"ShareCode", r.get<std::string>(0)}, {"Users", users}});
            bet_id = r.get<std::string>(3);
            variation = r.get<std::string>(4);
        }
    });
    if (pairs.empty()) return json{{"Ok", false}, {"Message", "Unknown team-up room"}}.dump();
    return json{{"Ok", true}, {"BetId", bet_id}, {"GameMode", variation}, {"Pairs", pairs}}.dump();
}

void Backend::Impl::RegisterSocial() {
    // Team-up: the creator of a pair gets a share code bound to a `Private` fee list entry and a
    // mode, and a room shared with one other pair of the same fee and mode; the partner types
    // the code. A code seats exactly one partner (single use), and the referee seats only the
    // two pairs the room's codes name (internal/teamup), partners opposite each other.
    routes["team-up-room"] = {
        [this](CallContext& ctx) -> Reply {
            const std::string action = ctx.P("playerAction");
            auto can_pay = [&](soci::session& sql, Minor fee) {
                const Balances bal = b.ledger_.Read(sql, ctx.user_id);
                return bal.deposit + bal.winnings + StakeBonusShare(fee, bal) >= fee;
            };
            // The fee entry itself stays on the server (the referee asks internal/teamup).
            auto data = [&](const std::string& lobby, const std::string& variation,
                            const std::string& bet, const std::string& code,
                            const std::string& room, bool used) {
                return json{{"Lobby", lobby},
                            {"GameVariation", variation},
                            {"Bet", bet},
                            {"UserId", ctx.user_id},
                            {"ShareCode", code},
                            {"RoomName", room},
                            {"IsUsed", used ? "true" : "false"}};
            };
            if (action == "play") {
                const std::string lobby = ctx.P("lobby");
                const std::string variation = ctx.P("gameVariation");
                if (lobby != "team_up") return Fail("Unknown lobby");
                if (!KnownVariation(variation)) return Fail("Unknown game mode");
                auto bet = TeamUpBet(ctx.P("betId"), ctx.P("bet"));
                if (!bet) return Fail("Choose an entry fee from the list");
                const std::string bet_id = bet->value("BetId", "");
                const auto fee = FromDouble(bet->value("BetAmt", 0.0)).value_or(0);
                Reply reply = Fail(kMsgServerBusy);
                b.db_.Write([&](soci::session& sql) {
                    if (!can_pay(sql, fee)) {
                        reply = Fail(kMsgTeamShort);
                        return false;
                    }
                    std::string code;
                    for (int i = 0; i < kTeamCodeTries; ++i) {
                        code = std::to_string(1 + b.env_.random->Uniform(9)) +
                               b.env_.random->Digits(kTeamCodeDigits - 1);
                        int taken = 0;
                        sql << "SELECT COUNT(*) FROM team_codes WHERE share_code = :c",
                            soci::use(code), soci::into(taken);
                        if (!taken) break;
                        code.clear();
                    }
                    if (code.empty()) return false;
                    // The other pair: the oldest recent room of this fee and mode that holds one
                    // pair of somebody else. Otherwise a room of its own.
                    const long long since = ctx.now_ms - kTeamRoomWaitMs;
                    std::string room;
                    soci::rowset<soci::row> rooms =
                        (sql.prepare << "SELECT room_name FROM team_codes WHERE variation = :v "
                                        "AND bet_id = :b AND created_ms > :t GROUP BY room_name "
                                        "HAVING COUNT(*) = 1 AND MAX(user_id) <> :u "
                                        "ORDER BY MIN(created_ms) LIMIT 1",
                         soci::use(variation), soci::use(bet_id), soci::use(since),
                         soci::use(ctx.user_id));
                    for (const auto& r : rooms)
                        room = r.get<std::string>(0);
                    if (room.empty()) room = "team_up_" + NewId(8);
                    const std::string bet_text = FormatAmount(fee);
                    const long long now = ctx.now_ms;
                    sql << "INSERT INTO team_codes (share_code, room_name, lobby, variation, bet, "
                           "user_id, used, created_ms, bet_id, partner_id) VALUES (:c, :r, :l, "
                           ":v, :b, :u, 0, :t, :i, '')",
                        soci::use(code), soci::use(room), soci::use(lobby), soci::use(variation),
                        soci::use(bet_text), soci::use(ctx.user_id), soci::use(now),
                        soci::use(bet_id);
                    reply =
                        Ok("Table created", data(lobby, variation, bet_text, code, room, false));
                    return true;
                });
                return reply;
            }
            if (action == "join") {
                // The code decides the fee and the mode; what the joiner's popup shows does not.
                const std::string code = Trim(ctx.P("shareCode"));
                if (code.empty()) return Fail("Enter Code");
                if (!IsDigits(code) || code.size() > 16) return Fail("Invalid code");
                Reply reply = Fail("Invalid code");
                b.db_.Write([&](soci::session& sql) {
                    std::string room, lobby, variation, bet, owner, bet_id, partner;
                    int used = 0;
                    sql << "SELECT room_name, lobby, variation, bet, user_id, used, bet_id, "
                           "partner_id FROM team_codes WHERE share_code = :c",
                        soci::use(code), soci::into(room), soci::into(lobby), soci::into(variation),
                        soci::into(bet), soci::into(owner), soci::into(used), soci::into(bet_id),
                        soci::into(partner);
                    if (!sql.got_data()) return false;
                    if (owner == ctx.user_id) {
                        reply = Fail("This is your own code: share it with your partner");
                        return false;
                    }
                    if (used && partner != ctx.user_id) {
                        reply = Fail("This code has already been used");
                        return false;
                    }
                    auto entry = FindBet(bet_id);
                    const auto fee = entry ? FromDouble(entry->value("BetAmt", 0.0)) : std::nullopt;
                    if (!fee) return false;  // a code of an entry the fee list no longer has
                    if (!can_pay(sql, *fee)) {
                        reply = Fail(kMsgTeamShort);
                        return false;
                    }
                    sql << "UPDATE team_codes SET used = 1, partner_id = :p WHERE share_code = :c",
                        soci::use(ctx.user_id), soci::use(code);
                    reply = Ok("Joined", data(lobby, variation, bet, code, room, true));
                    return true;
                });
                return reply;
            }
            return Fail("Unknown action");
        },
        Access::Player,
        {}};

    auto known_fee = [this](const std::string& text, const char* type) -> std::optional<Minor> {
        auto amount = ParseAmount(Trim(text));
        if (!amount || *amount <= 0) return std::nullopt;
        for (const auto& bet : Content("betlist")) {
            if (!bet.is_object()) continue;
            if (type && bet.value("Type", "") != type) continue;
            if (FromDouble(bet.value("BetAmt", 0.0)) == amount) return amount;
        }
        return std::nullopt;
    };

    routes["challangefriend"] = {
        [this, known_fee](CallContext& ctx) -> Reply {
            const std::string code = Trim(ctx.P("TableCode"));
            const std::string friend_id = Trim(ctx.P("FromUserId"));
            if (!IsDigits(code) || code.size() != 8)
                return Fail("Invalid table code",
                            {{"success", false}, {"message", "Invalid table code"}});
            auto fee = known_fee(ctx.P("BetAmt"), "Private");
            if (!fee)
                return Fail("Choose an entry fee from the list",
                            {{"success", false}, {"message", "Choose an entry fee from the list"}});
            if (friend_id.empty() || friend_id == ctx.user_id)
                return Fail("Choose a friend to challenge",
                            {{"success", false}, {"message", "Choose a friend to challenge"}});
            Reply reply =
                Fail("Unknown player", {{"success", false}, {"message", "Unknown player"}});
            b.db_.Write([&](soci::session& sql) {
                auto me = LoadUser(sql, "user_id", ctx.user_id);
                auto other = LoadUser(sql, "user_id", friend_id);
                if (!me || !other) return false;
                const long long bet = *fee, now = ctx.now_ms;
                sql << "INSERT INTO challenges (table_code, from_user, to_user, bet, created_ms) "
                       "VALUES "
                       "(:c, :f, :t, :b, :n) ON CONFLICT DO NOTHING",
                    soci::use(code), soci::use(ctx.user_id), soci::use(friend_id), soci::use(bet),
                    soci::use(now);
                const std::string id = NewId(8);
                const std::string subject = "Challenge from " + me->nickname;
                const std::string detail = me->nickname +
                                           " challenges you to a private table for " +
                                           FormatAmount(bet) + ". Table code: " + code;
                sql << "INSERT INTO notices (notice_id, user_id, subject, detail, created_ms) "
                       "VALUES "
                       "(:i, :u, :s, :d, :n)",
                    soci::use(id), soci::use(friend_id), soci::use(subject), soci::use(detail),
                    soci::use(now);
                reply = Ok("Challenge sent", {{"success", true}, {"message", "Challenge sent"}});
                return true;
            });
            return reply;
        },
        Access::Player,
        {"FromUserId"}};

    auto friend_rows = [this](const std::string& user_id, bool facebook_only) {
        json out = json::array();
        b.db_.Read([&](soci::session& sql) {
            soci::rowset<soci::row> rs =
                (sql.prepare
                     << "SELECT u.user_id, COALESCE(u.facebook_id, ''), u.nickname, u.photo "
                        "FROM buddies f JOIN users u ON u.user_id = f.buddy_id WHERE "
                        "f.user_id = :u ORDER BY u.nickname, u.user_id LIMIT 200",
                 soci::use(user_id));
            for (const auto& r : rs) {
                const std::string fb = r.get<std::string>(1);
                if (facebook_only && fb.empty()) continue;
                out.push_back({{"userId", r.get<std::string>(0)},
                               {"facebookId", fb},
                               {"name", r.get<std::string>(2)},
                               {"pic", r.get<std::string>(3)}});
            }
        });
        return out;
    };
    routes["buddylist"] = {[friend_rows](CallContext& ctx) -> Reply {
                               return Ok("Success", friend_rows(ctx.user_id, false));
                           },
                           Access::Player,
                           {}};
    routes["facebookfriendlist"] = {[friend_rows](CallContext& ctx) -> Reply {
                                        return Ok("Success", friend_rows(ctx.user_id, true));
                                    },
                                    Access::Player,
                                    {}};

    auto details = [this](soci::session& sql, const std::string& me,
                          const std::string& other) -> json {
        auto u = LoadUser(sql, "user_id", other);
        if (!u) return json();
        const PlayerStats st = LoadStats(sql, other);
        const Balances bal = b.ledger_.Read(sql, other);
        int direct = 0;
        sql << "SELECT COUNT(*) FROM buddies WHERE user_id = :u AND buddy_id = :b", soci::use(me),
            soci::use(other), soci::into(direct);
        std::string country_name, country_flag;
        for (const auto& c : Content("countries"))
            if (c.is_object() && c.value("CountryId", "") == u->country_id) {
                country_name = c.value("CountryName", "");
                country_flag = c.value("CountryFlag", "");
            }
        return {{"player2Win", std::to_string(st.wins2)},
                {"winRate", st.played ? std::to_string(st.wins * 100 / st.played) : "0"},
                {"countryName", country_name},
                {"countryFlag", country_flag},
                {"isCanBuddy", direct ? "false" : "true"},
                {"isDirectBuddy", direct ? "true" : "false"},
                {"userName", u->nickname},
                {"level", std::to_string(1 + st.played / 10)},
                {"totalEarning", FormatAmount(st.earning)},
                {"gold", FormatAmount(bal.Total())},
                {"playerId", u->user_id},
                {"league", st.wins >= 50 ? "Gold" : (st.wins >= 10 ? "Silver" : "Bronze")},
                {"gamesWon", std::to_string(st.wins)},
                {"player4Win", std::to_string(st.wins4)}};
    };

    routes["buddyplayerdetails"] = {
        [this, details](CallContext& ctx) -> Reply {
            const std::string other = Trim(ctx.P("BuddyID"));
            if (other.empty() || other.size() > 32) return Fail("Unknown player");
            json data;
            b.db_.Read([&](soci::session& sql) { data = details(sql, ctx.user_id, other); });
            if (data.is_null()) return Fail("Unknown player");
            return Ok("Success", data);
        },
        Access::Player,
        {}};

    auto buddy_change = [this, details](CallContext& ctx, bool add) -> Reply {
        const std::string other = Trim(ctx.P("BuddyID"));
        auto refuse = [](const std::string& m) {
            return Fail(m, {{"success", "false"}, {"message", m}, {"data", json::object()}});
        };
        if (other.empty() || other.size() > 32 || other == ctx.user_id)
            return refuse("Unknown player");
        json data;
        const long long now = ctx.now_ms;
        b.db_.Write([&](soci::session& sql) {
            int exists = 0;
            sql << "SELECT COUNT(*) FROM users WHERE user_id = :u", soci::use(other),
                soci::into(exists);
            if (!exists) return false;
            if (add)
                sql << "INSERT INTO buddies (user_id, buddy_id, created_ms) VALUES (:u, :b, :t) ON "
                       "CONFLICT DO NOTHING",
                    soci::use(ctx.user_id), soci::use(other), soci::use(now);
            else
                sql << "DELETE FROM buddies WHERE user_id = :u AND buddy_id = :b",
                    soci::use(ctx.user_id), soci::use(other);
            data = details(sql, ctx.user_id, other);
            return true;
        });
        if (data.is_null()) return refuse("Unknown player");
        const std::string m = add ? "Buddy added" : "Buddy removed";
        return Ok(m, {{"success", "true"}, {"message", m}, {"data", data}});
    };
    routes["addbuddy"] = {
        [buddy_change](CallContext& ctx) { return buddy_change(ctx, true); }, Access::Player, {}};
    routes["removebuddy"] = {
        [buddy_change](CallContext& ctx) { return buddy_change(ctx, false); }, Access::Player, {}};

    routes["currentroom"] = {
        [this](CallContext& ctx) -> Reply {
            json data;
            b.db_.Read([&](soci::session& sql) {
                std::string room, lobby, mode, boot;
                int max_player = 0;
                sql << "SELECT room, lobby, max_player, game_mode, boot FROM current_rooms WHERE "
                       "user_id = :u",
                    soci::use(ctx.user_id), soci::into(room), soci::into(lobby),
                    soci::into(max_player), soci::into(mode), soci::into(boot);
                if (!sql.got_data()) return;
                data = {{"Room", room}, {"UserId", ctx.user_id},   {"Lobby", lobby},
                        {"Boot", boot}, {"MaxPlayer", max_player}, {"GameMode", mode}};
            });
            if (data.is_null()) return Fail("No running game");
            return Ok("Success", data);
        },
        Access::Player,
        {}};
}

}  // namespace korvani::api
