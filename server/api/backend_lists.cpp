// Lists the lobby shows: fee list with live counts, rules, avatars, countries, leaderboards,
// offers, notices, banners, leagues; plus the start-up documents and the history over HTTP.
#include <algorithm>
#include <ctime>

#include "api/backend_impl.h"

namespace korvani::api {

namespace {

// Start and end (ms) of the leaderboard period that contains now, in UTC; weeks start on Monday.
std::pair<long long, long long> Period(const std::string& type, long long now_ms) {
    if (type == "AllTime") return {0, 0};
    std::time_t t = static_cast<std::time_t>(now_ms / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    std::tm end = tm;
    if (type == "Daily") {
        end.tm_mday += 1;
    } else if (type == "Weekly") {
        const int since_monday = (tm.tm_wday + 6) % 7;
        tm.tm_mday -= since_monday;
        end = tm;
        end.tm_mday += 7;
    } else {
        tm.tm_mday = 1;
        end = tm;
        end.tm_mon += 1;
    }
    return {static_cast<long long>(timegm(&tm)) * 1000,
            static_cast<long long>(timegm(&end)) * 1000};
}

}  // namespace

void Backend::Impl::RegisterLists() {
    routes["betlist"] = {
        [this](CallContext&) -> Reply {
            // Live counts: seats of running matches at each fee, by table size.
            std::map<std::pair<std::string, int>, int> counts;
            b.db_.Read([&](soci::session& sql) {
                soci::rowset<soci::row> rows =
                    (sql.prepare << "SELECT m.bet_id, m.max_player, COUNT(*) FROM matches m JOIN "
                                    "match_seats s ON s.match_id = m.match_id WHERE m.state = "
                                    "'staked' GROUP BY m.bet_id, m.max_player");
                for (const auto& r : rows)
                    counts[{r.get<std::string>(0), static_cast<int>(RowInt(r, 1))}] =
                        static_cast<int>(RowInt(r, 2));
            });
            json list = json::array();
            for (const auto& bet : Content("betlist")) {
                if (!bet.is_object()) continue;
                const std::string id = bet.value("BetId", "");
                list.push_back({{"Type", bet.value("Type", "Online")},
                                {"BetAmt", bet.value("BetAmt", 0.0)},
                                {"WinAmt", bet.value("WinAmt", 0.0)},
                                {"BetId", id},
                                {"TwoPlayerOnline", counts[{id, 2}]},
                                {"FourPlayerOnline", counts[{id, 4}]}});
            }
            return Ok("Success", list);
        },
        Access::Player,
        {}};

    routes["getrules"] = {[this](CallContext&) -> Reply {
                              return Ok("Success", {{"Rules", Content("rules")}});
                          },
                          Access::Player,
                          {}};
    routes["getavatarimage"] = {
        [this](CallContext&) -> Reply { return Ok("Success", Content("avatars")); },
        Access::Player,
        {}};
    routes["getcountrylist"] = {
        [this](CallContext&) -> Reply { return Ok("Success", Content("countries")); },
        Access::Player,
        {}};
    routes["getoffers"] = {
        [this](CallContext&) -> Reply { return Ok("Success", Content("offers")); },
        Access::Player,
        {}};
    routes["gamesliderlist"] = {
        [this](CallContext&) -> Reply { return Ok("Success", Content("banners")); },
        Access::Player,
        {}};
    // The league's players as the operator lists them; "currentDate" is the server's now, so a
    // phone counts down to "leagueDate" by the server's clock, not its own.
    routes["leagueplayers"] = {[this](CallContext& ctx) -> Reply {
                                   json list = Content("league_players");
                                   if (!list.is_array()) list = json::array();
                                   for (auto& r : list)
                                       if (r.is_object()) r["currentDate"] = TimeText(ctx.now_ms);
                                   return Ok("Success", list);
                               },
                               Access::Player,
                               {}};
    routes["getnotice"] = {[this](CallContext&) -> Reply {
                               return Ok("Success", {{"Notice", Setting("notice")}});
                           },
                           Access::Player,
                           {}};

    auto leagues = [this](bool whatsapp) {
        return [this, whatsapp](CallContext&) -> Reply {
            json out = json::array();
            for (const auto& l : Content("leagues"))
                if (l.is_object() && l.value("IsWhatsApp", false) == whatsapp) out.push_back(l);
            return Ok("Success", out);
        };
    };
    routes["getleaguedata"] = {leagues(true), Access::Player, {}};
    routes["gettelegramdata"] = {leagues(false), Access::Player, {}};

    routes["getleaderboarddata"] = {
        [this](CallContext& ctx) -> Reply {
            const std::string type = ctx.P("Type");
            if (type != "Daily" && type != "Weekly" && type != "Monthly" && type != "AllTime")
                return Fail("Unknown leaderboard");
            // Not a structured binding: clang 14 (the fuzz build) cannot capture one in a lambda.
            const auto period = Period(type, ctx.now_ms);
            const long long start = period.first, end = period.second;
            json rows = json::array();
            b.db_.Read(
                [&](soci::session& sql) {
                    soci::rowset<soci::row> rs =
                        (sql.prepare
                             << "SELECT r.user_id, u.nickname, u.photo, SUM(r.win_amount) AS won "
                                "FROM match_results r JOIN users u ON u.user_id = r.user_id "
                                "WHERE r.created_ms >= :s GROUP BY r.user_id, u.nickname, "
                                "u.photo HAVING SUM(r.win_amount) > 0 ORDER BY won DESC, "
                                "r.user_id LIMIT 50",
                         soci::use(start));
                    int rank = 0;
                    for (const auto& r : rs)
                        rows.push_back({{"UserId", r.get<std::string>(0)},
                                        {"Ranke", ++rank},
                                        {"Name", r.get<std::string>(1)},
                                        {"PicUrl", r.get<std::string>(2)},
                                        {"WinAmount", ToDouble(RowInt(r, 3))}});
                });
            const long long end_s = end > ctx.now_ms ? (end - ctx.now_ms) / 1000 : 0;
            return Ok("Success", {{"dataList", rows},
                                  {"EndTime", end_s},
                                  {"OfferImg", Setting("leaderboard_image")}});
        },
        Access::Player,
        {}};

    routes["getchallengeplayerdata"] = {
        [this](CallContext& ctx) -> Reply {
            json out = json::array();
            b.db_.Read([&](soci::session& sql) {
                soci::rowset<soci::row> rs =
                    (sql.prepare << "SELECT user_id, nickname FROM users WHERE is_online = 1 AND "
                                    "is_active = 1 AND user_id <> :u ORDER BY user_id LIMIT 20",
                     soci::use(ctx.user_id));
                for (const auto& r : rs)
                    out.push_back(
                        {{"Name", r.get<std::string>(1)}, {"UserId", r.get<std::string>(0)}});
            });
            return Ok("Success", out);
        },
        Access::Player,
        {}};

    auto notice_state = [this](CallContext& ctx, bool deleted, bool all) -> Reply {
        const std::string id = ctx.P("Id");
        if (!all && (id.empty() || id.size() > 64)) return Fail("Invalid Id");
        const int del = deleted ? 1 : 0;
        b.db_.Write(
            [&](soci::session& sql) {
                std::vector<std::string> ids;
                if (all) {
                    soci::rowset<std::string> rs =
                        (sql.prepare
                             << "SELECT notice_id FROM notices WHERE user_id = '' OR user_id = :u",
                         soci::use(ctx.user_id));
                    for (const auto& r : rs)
                        ids.push_back(r);
                } else {
                    ids.push_back(id);
                }
                for (const auto& n : ids) {
                    if (deleted)
                        sql << "INSERT INTO notice_states (user_id, notice_id, is_read, deleted) "
                               "VALUES "
                               "(:u, :n, 1, 1) ON CONFLICT (user_id, notice_id) DO UPDATE SET "
                               "deleted = 1, is_read = 1",
                            soci::use(ctx.user_id), soci::use(n);
                    else
                        sql << "INSERT INTO notice_states (user_id, notice_id, is_read, deleted) "
                               "VALUES "
                               "(:u, :n, 1, 0) ON CONFLICT (user_id, notice_id) DO UPDATE SET "
                               "is_read = 1",
                            soci::use(ctx.user_id), soci::use(n);
                }
                (void)del;
                return true;
            });
        return Ok("Updated");
    };
    routes["updategamenotificationstatus"] = {
        [notice_state](CallContext& ctx) { return notice_state(ctx, false, false); },
        Access::Player,
        {}};
    routes["deletegamenotification"] = {[notice_state](CallContext& ctx) -> Reply {
                                            const std::string all = ctx.P("IsAll");
                                            if (all != "True" && all != "False" && !all.empty())
                                                return Fail("Invalid IsAll");
                                            return notice_state(ctx, true, all == "True");
                                        },
                                        Access::Player,
                                        {}};

    routes["updatepeerlist"] = {[this](CallContext& ctx) -> Reply {
                                    const std::string active = ctx.P("IsActive");
                                    if (active != "True" && active != "False")
                                        return Fail("Invalid IsActive");
                                    const int on = active == "True" ? 1 : 0;
                                    b.db_.Write([&](soci::session& sql) {
                                        sql << "UPDATE users SET is_online = :o WHERE user_id = :u",
                                            soci::use(on), soci::use(ctx.user_id);
                                        return true;
                                    });
                                    return Ok("Updated");
                                },
                                Access::Player,
                                {}};
}

HttpAnswer Backend::Impl::LedgerList(const HttpRequest&, const std::string& user_id) {
    json data = json::array();
    const auto s = b.db_.Read([&](soci::session& sql) {
        soci::rowset<soci::row> rs =
            (sql.prepare << "SELECT t.created_ms, t.narration, t.trans_type, SUM(e.amount) FROM "
                            "ledger_txns t JOIN ledger_entries e ON e.txn_id = t.txn_id JOIN "
                            "ledger_accounts a ON a.account_id = e.account_id WHERE a.user_id = :u "
                            "GROUP BY t.txn_id, t.created_ms, t.narration, t.trans_type ORDER BY "
                            "t.created_ms DESC, t.txn_id LIMIT 200",
             soci::use(user_id));
        for (const auto& r : rs) {
            const long long amount = RowInt(r, 3);
            if (amount == 0) continue;
            const long long ms = RowInt(r, 0);
            const std::string when = TimeText(ms);
            // "yyyy-MM-ddTHH:mm:ss", the form a date-time member reads.
            std::string iso = when;
            std::replace(iso.begin(), iso.end(), '/', '-');
            iso[10] = 'T';
            data.push_back({{"dateTime", iso},
                            {"naration", r.get<std::string>(1)},
                            {"amount", FormatAmount(amount < 0 ? -amount : amount)},
                            {"transType", amount < 0 ? "Debit" : "Credit"},
                            {"type", static_cast<int>(RowInt(r, 2))}});
        }
    });
    if (!s.ok)
        return {500, "application/json",
                json{{"success", "false"}, {"message", kMsgServerBusy}, {"data", json::array()}}
                    .dump()};
    return {200, "application/json",
            json{{"success", "true"}, {"message", "Success"}, {"data", data}}.dump()};
}

HttpAnswer Backend::Impl::NoticeList(const std::string& user_id) {
    json data = json::array();
    const auto s = b.db_.Read([&](soci::session& sql) {
        soci::rowset<soci::row> rs =
            (sql.prepare << "SELECT n.notice_id, n.subject, n.created_ms, n.detail, "
                            "COALESCE(s.is_read, 0), COALESCE(s.deleted, 0) FROM notices n LEFT "
                            "JOIN notice_states s ON s.notice_id = n.notice_id AND s.user_id = :u "
                            "WHERE n.user_id = '' OR n.user_id = :u2 ORDER BY n.created_ms DESC "
                            "LIMIT 100",
             soci::use(user_id), soci::use(user_id));
        for (const auto& r : rs) {
            if (RowInt(r, 5)) continue;
            data.push_back({{"id", r.get<std::string>(0)},
                            {"subject", r.get<std::string>(1)},
                            {"dateTime", TimeText(RowInt(r, 2))},
                            {"detail", r.get<std::string>(3)},
                            {"isRead", RowInt(r, 4) != 0}});
        }
    });
    if (!s.ok)
        return {500, "application/json",
                json{{"success", "false"}, {"message", kMsgServerBusy}, {"data", json::array()}}
                    .dump()};
    return {200, "application/json",
            json{{"success", "true"}, {"message", "Success"}, {"data", data}}.dump()};
}

}  // namespace korvani::api
