// Rooms and friends: team-up codes, challenges, buddies, Facebook friends and the room a player
// may rejoin.
#include "api/backend_impl.h"

namespace korvani::api {

namespace {

bool KnownVariation(const std::string& v) {
    return v == "Classic" || v == "Quick" || v == "Master" || v == "FreeToPlay";
}

}  // namespace

void Backend::Impl::RegisterSocial() {
    // A fee text from the client must be one of the fee list's amounts.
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

    routes["team-up-room"] = {
        [this, known_fee](CallContext& ctx) -> Reply {
            const std::string action = ctx.P("playerAction");
            auto fee = known_fee(ctx.P("bet"), nullptr);
            if (!fee) return Fail("Choose an entry fee from the list");
            if (action == "play") {
                const std::string lobby = ctx.P("lobby");
                const std::string variation = ctx.P("gameVariation");
                if (lobby != "team_up") return Fail("Unknown lobby");
                if (!KnownVariation(variation)) return Fail("Unknown game mode");
                Reply reply = Fail(kMsgServerBusy);
                b.db_.Write([&](soci::session& sql) {
                    const Balances bal = b.ledger_.Read(sql, ctx.user_id);
                    if (bal.deposit + bal.winnings + StakeBonusShare(*fee, bal) < *fee) {
                        reply =
                            Fail("Insufficient chips to play game!\n Please check your balance");
                        return false;
                    }
                    std::string code;
                    for (int i = 0; i < 5; ++i) {
                        code = std::to_string(1 + b.env_.random->Uniform(9)) +
                               b.env_.random->Digits(7);
                        int taken = 0;
                        sql << "SELECT COUNT(*) FROM team_codes WHERE share_code = :c",
                            soci::use(code), soci::into(taken);
                        if (!taken) break;
                    }
                    const std::string room = "team_up_" + NewId(8);
                    const std::string bet = FormatAmount(*fee);
                    const long long now = ctx.now_ms;
                    sql << "INSERT INTO team_codes (share_code, room_name, lobby, variation, bet, "
                           "user_id, used, created_ms) VALUES (:c, :r, :l, :v, :b, :u, 0, :t)",
                        soci::use(code), soci::use(room), soci::use(lobby), soci::use(variation),
                        soci::use(bet), soci::use(ctx.user_id), soci::use(now);
                    reply = Ok("Table created", {{"Lobby", lobby},
                                                 {"GameVariation", variation},
                                                 {"Bet", bet},
                                                 {"UserId", ctx.user_id},
                                                 {"ShareCode", code},
                                                 {"RoomName", room},
                                                 {"IsUsed", "false"}});
                    return true;
                });
                return reply;
            }
            if (action == "join") {
                const std::string code = Trim(ctx.P("shareCode"));
                if (code.empty()) return Fail("Enter Code");
                if (!IsDigits(code) || code.size() > 12) return Fail("Invalid code");
                Reply reply = Fail("Invalid code");
                b.db_.Write([&](soci::session& sql) {
                    std::string room, lobby, variation, bet, owner;
                    int used = 0;
                    sql << "SELECT room_name, lobby, variation, bet, user_id, used FROM team_codes "
                           "WHERE share_code = :c",
                        soci::use(code), soci::into(room), soci::into(lobby), soci::into(variation),
                        soci::into(bet), soci::into(owner), soci::into(used);
                    if (!sql.got_data()) return false;
                    if (used && owner != ctx.user_id) {
                        reply = Fail("This code has already been used");
                        return false;
                    }
                    const auto fee_of_code = ParseAmount(bet);
                    const Balances bal = b.ledger_.Read(sql, ctx.user_id);
                    if (!fee_of_code ||
                        bal.deposit + bal.winnings + StakeBonusShare(*fee_of_code, bal) <
                            *fee_of_code) {
                        reply =
                            Fail("Insufficient chips to play game!\n Please check your balance");
                        return false;
                    }
                    if (owner != ctx.user_id)
                        sql << "UPDATE team_codes SET used = 1 WHERE share_code = :c",
                            soci::use(code);
                    reply = Ok("Joined", {{"Lobby", lobby},
                                          {"GameVariation", variation},
                                          {"Bet", bet},
                                          {"UserId", ctx.user_id},
                                          {"ShareCode", code},
                                          {"RoomName", room},
                                          {"IsUsed", "true"}});
                    return true;
                });
                return reply;
            }
            return Fail("Unknown action");
        },
        Access::Player,
        {}};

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
