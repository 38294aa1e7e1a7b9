// Lists the lobby shows: fee list with live counts, rules, avatars, countries, leaderboards,
// offers, notices, banners, leagues; plus the start-up documents and the history over HTTP.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "api/backend_impl.h"

namespace korvani::api {

namespace {

// Both limits count bytes of the trimmed UTF-8 text, not characters: 120 bytes hold 40 characters
// of three bytes each. PublishNotice refuses longer text instead of cutting it.
constexpr std::size_t kNoticeSubjectBytesMax = 120;
constexpr std::size_t kNoticeDetailBytesMax = 2000;

// The boundary of the leaderboard's days: "UTC" or a fixed offset "+05:30" / "-04:00" (minutes
// east of UTC); anything else reads as UTC, with a warning.
int BoundaryOffsetMinutes(const std::string& zone) {
    if (zone.empty() || zone == "UTC" || zone == "Z") return 0;
    // The length is tested first, so the indexing after it stays inside the string. The casts are
    // needed because std::isdigit is undefined for a negative char, which a non-ASCII byte can be.
    const bool ok = zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') &&
                    std::isdigit(static_cast<unsigned char>(zone[1])) &&
                    std::isdigit(static_cast<unsigned char>(zone[2])) && zone[3] == ':' &&
                    std::isdigit(static_cast<unsigned char>(zone[4])) &&
                    std::isdigit(static_cast<unsigned char>(zone[5]));
    const int hours = ok ? (zone[1] - '0') * 10 + (zone[2] - '0') : 0;
    const int minutes = ok ? (zone[4] - '0') * 10 + (zone[5] - '0') : 0;
    if (!ok || hours > 14 || minutes > 59) {
        spdlog::warn("leaderboard_time_zone \"{}\" is not UTC or +HH:MM; using UTC", zone);
        return 0;
    }
    // The sign covers hours and minutes together: "+05:30" gives 330 and "-03:30" gives -210, not
    // -150.
    return (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
}

// Start and end (ms) of the leaderboard period that contains now, its days starting at midnight
// in the zone `offset_min` east of UTC; weeks start on Monday.
std::pair<long long, long long> Period(const std::string& type, long long now_ms, int offset_min) {
    // Zero for both ends means no period: the leaderboard handler reads an end of 0 as no upper
    // bound and no countdown.
    if (type == "AllTime") return {0, 0};
    // Adding the shift before gmtime_r makes the broken-down fields show the zone's own clock;
    // taking it off at the end turns the boundaries back into UTC. With 330 minutes, 20:00 UTC
    // reads as 01:30 of the next day, so that day starts at 18:30 UTC. Doing only one of the two
    // steps would move every boundary by the offset.
    const long long shift_ms = static_cast<long long>(offset_min) * 60 * 1000;
    std::time_t t = static_cast<std::time_t>((now_ms + shift_ms) / 1000);
    std::tm tm{};
    // The UTC pair gmtime_r and timegm keeps the result independent of the machine's own time
    // zone, and gmtime_r fills the caller's struct instead of a buffer shared between threads.
    gmtime_r(&t, &tm);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    std::tm end = tm;
    if (type == "Daily") {
        end.tm_mday += 1;
    } else if (type == "Weekly") {
        // tm_wday counts from Sunday as 0, so this maps Monday (1) to 0, Wednesday (3) to 2 and
        // Sunday (0) to 6.
        const int since_monday = (tm.tm_wday + 6) % 7;
        // The day may drop to zero or below here: Wednesday the 1st gives -1. timegm normalises
        // that into the previous month, so no month lengths are needed.
        tm.tm_mday -= since_monday;
        end = tm;
        end.tm_mday += 7;
    } else {
        // Any type not named above is treated as a month, so the caller must check the name first.
        // In December tm_mon becomes 12, which timegm carries into January of the next year.
        tm.tm_mday = 1;
        end = tm;
        end.tm_mon += 1;
    }
    // The end is the first millisecond of the next period, so it must be compared with "<"; with
    // "<=" a result on the boundary would count in two periods.
    return {static_cast<long long>(timegm(&tm)) * 1000 - shift_ms,
            static_cast<long long>(timegm(&end)) * 1000 - shift_ms};
}

}  // namespace

// Fills the route table with this file's calls. The empty list that closes each entry means no
// parameter may name another player, and as no read_handler is given, each handler opens its own
// Read or Write. Handlers hold the Impl by pointer, which works because the table is a member of
// that same Impl.
void Backend::Impl::RegisterLists() {
    routes["betlist"] = {
        [this](CallContext&) -> Reply {
            // Live counts: seats of running matches at each fee, by table size.
            std::map<std::pair<std::string, int>, int> counts;
            b.db_.Read([&](soci::session& sql) {
                // The join yields one row per seat, so COUNT(*) counts seats and not matches: two
                // staked matches of two seats each at the same fee add up to 4.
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
                // json::value() throws on anything but an object, so one stray entry would
                // otherwise fail the whole list.
                if (!bet.is_object()) continue;
                const std::string id = bet.value("BetId", "");
                // The lookups in counts insert a 0 for a pair the query did not return, so a fee
                // nobody is playing at shows 0. Three-seat tables are counted by the query but
                // have no field in this reply.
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
                              // The rules go out under a "Rules" key, while the content calls
                              // below hand their stored list over as the reply data itself.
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
                                   // LeagueRecords() returns a list of its own, so stamping the
                                   // time into it leaves the cached content untouched. A
                                   // "currentDate" already in a record is overwritten.
                                   json list = LeagueRecords();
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

    // Builds the handler for one half of the "leagues" list. The inner lambda copies the flag,
    // since the outer one's parameter is gone by the time a call arrives. An entry without
    // "IsWhatsApp" counts as false and so appears in "gettelegramdata"; an entry that is not an
    // object appears in neither.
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
            // This check must come before Period(), which would silently answer an unknown name
            // with the current month.
            if (type != "Daily" && type != "Weekly" && type != "Monthly" && type != "AllTime")
                return Fail("Unknown leaderboard");
            // Not a structured binding: clang 14 (the fuzz build) cannot capture one in a lambda.
            const auto period =
                Period(type, ctx.now_ms, BoundaryOffsetMinutes(Setting("leaderboard_time_zone")));
            const long long start = period.first, end = period.second;
            // An open end becomes the largest value, so the same query serves "AllTime" without a
            // second form: the range is then 0 to the maximum.
            const long long until = end > 0 ? end : std::numeric_limits<long long>::max();
            json rows = json::array();
            b.db_.Read(
                [&](soci::session& sql) {
                    // Wins are summed in hundredths and turned into a decimal only when the row is
                    // written. HAVING drops players who won nothing in the period. The user id as
                    // second sort key makes equal sums come out in a fixed order, which also
                    // decides who falls inside the 50.
                    soci::rowset<soci::row> rs =
                        (sql.prepare
                             << "SELECT r.user_id, u.nickname, u.photo, SUM(r.win_amount) AS won, "
                                "u.user_name FROM match_results r JOIN users u ON u.user_id = "
                                "r.user_id WHERE r.created_ms >= :s AND r.created_ms < :e GROUP BY "
                                "r.user_id, u.nickname, u.photo, u.user_name HAVING "
                                "SUM(r.win_amount) > 0 ORDER BY won DESC, r.user_id LIMIT 50",
                         soci::use(start), soci::use(until));
                    // Ranks follow the row order, so two players with equal wins get different,
                    // consecutive ranks.
                    int rank = 0;
                    for (const auto& r : rs) {
                        // A player who never chose a nickname shows by the account's name.
                        std::string name = r.get<std::string>(1);
                        if (name.empty()) name = r.get<std::string>(4);
                        rows.push_back({{"UserId", r.get<std::string>(0)},
                                        {"Ranke", ++rank},
                                        {"Name", name},
                                        {"PicUrl", r.get<std::string>(2)},
                                        {"WinAmount", ToDouble(RowInt(r, 3))}});
                    }
                });
            // Whole seconds left, rounded down: 90,500 ms before the end gives 90. "AllTime" has
            // an end of 0 and therefore reports 0.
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
            // The direction of the join matters: the listed player owns the buddies row and the
            // caller is its buddy_id. is_online is the flag "updatepeerlist" stores, so a player
            // who switched it off is not offered here.
            b.db_.Read([&](soci::session& sql) {
                // Only players a challenge may reach: those who keep the caller as a buddy
                // (a challenge to anyone else is refused, so offering them would lead nowhere).
                soci::rowset<soci::row> rs =
                    (sql.prepare << "SELECT u.user_id, u.nickname FROM users u JOIN buddies b ON "
                                    "b.user_id = u.user_id AND b.buddy_id = :u WHERE "
                                    "u.is_online = 1 AND u.is_active = 1 AND u.user_id <> :u2 "
                                    "ORDER BY u.user_id LIMIT 20",
                     soci::use(ctx.user_id), soci::use(ctx.user_id));
                for (const auto& r : rs)
                    out.push_back(
                        {{"Name", r.get<std::string>(1)}, {"UserId", r.get<std::string>(0)}});
            });
            return Ok("Success", out);
        },
        Access::Player,
        {}};

    // Shared body of the two notification calls: `deleted` picks between marking as read and
    // deleting, and `all` replaces the single Id by every notice the player can see. The routes
    // below copy this lambda, because the local one ends with RegisterLists().
    auto notice_state = [this](CallContext& ctx, bool deleted, bool all) -> Reply {
        const std::string id = ctx.P("Id");
        // With `all` set the Id is not looked at, so the call may leave it out.
        if (!all && (id.empty() || id.size() > 64)) return Fail("Invalid Id");
        b.db_.Write(
            [&](soci::session& sql) {
                // The ids are collected first and the states written afterwards, so the rowset is
                // closed before other statements run on the same session.
                std::vector<std::string> ids;
                if (all) {
                    soci::rowset<std::string> rs =
                        (sql.prepare
                             << "SELECT notice_id FROM notices WHERE user_id = '' OR user_id = :u",
                         soci::use(ctx.user_id));
                    for (const auto& r : rs)
                        ids.push_back(r);
                } else {
                    // Only a notice in this player's inbox gets a state: an id of someone
                    // else's notice, or of none, stores nothing.
                    int visible = 0;
                    sql << "SELECT COUNT(*) FROM notices WHERE notice_id = :n AND (user_id = '' "
                           "OR user_id = :u)",
                        soci::use(id), soci::use(ctx.user_id), soci::into(visible);
                    if (visible) ids.push_back(id);
                }
                for (const auto& n : ids) {
                    // Each player has at most one state row per notice, so repeating a call
                    // changes the existing row instead of adding one. Deleting also marks as read.
                    // The branch for reading leaves `deleted` alone on conflict, so a later read
                    // mark does not bring a deleted notice back.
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
                return true;
            });
        return Ok("Updated");
    };
    routes["updategamenotificationstatus"] = {
        [notice_state](CallContext& ctx) { return notice_state(ctx, false, false); },
        Access::Player,
        {}};
    routes["deletegamenotification"] = {[notice_state](CallContext& ctx) -> Reply {
                                            // A missing IsAll reads as "" and acts like "False",
                                            // which makes the Id required; any other spelling,
                                            // such as "true", is refused rather than taken for one
                                            // of the two.
                                            const std::string all = ctx.P("IsAll");
                                            if (all != "True" && all != "False" && !all.empty())
                                                return Fail("Invalid IsAll");
                                            return notice_state(ctx, true, all == "True");
                                        },
                                        Access::Player,
                                        {}};

    routes["updatepeerlist"] = {[this](CallContext& ctx) -> Reply {
                                    const std::string active = ctx.P("IsActive");
                                    // Unlike IsAll above, the flag has no default: an absent
                                    // IsActive is refused, so a malformed call cannot change the
                                    // player's visibility.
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

// Answers one page of the player's ledger as JSON. The player comes from the argument and never
// from the query, so a "user_id" in the address has no effect. Bad or missing query values fall
// back to defaults instead of failing the request.
HttpAnswer Backend::Impl::LedgerList(const HttpRequest& r, const std::string& user_id) {
    // Newest first, one page at a time: "Page" (from 0) of "PageSize" entries (at most 200,
    // the newest 200 when neither is given).
    constexpr long long kLedgerPageSizeMax = 200;
    // Together with the page size this bounds the offset at 10,000 * 200 = 2,000,000 rows.
    constexpr long long kLedgerPagesMax = 10000;
    // Reads a non-negative number from the query. At most six digits are accepted, so std::stoll
    // cannot overflow and throw: "1234567" yields the fallback, while "999999" is read and then
    // lowered to `max`.
    auto number = [&](const char* name, long long fallback, long long max) {
        auto it = r.query.find(name);
        if (it == r.query.end() || it->second.empty() || it->second.size() > 6 ||
            !IsDigits(it->second))
            return fallback;
        return std::min(std::stoll(it->second), max);
    };
    long long page_size = number("PageSize", kLedgerPageSizeMax, kLedgerPageSizeMax);
    // "0" is a valid number to the reader above but would ask for an empty page, so it means the
    // full size.
    if (page_size <= 0) page_size = kLedgerPageSizeMax;
    // Uses the corrected page size, so Page=2 with PageSize=50 skips 100 entries.
    const long long offset = number("Page", 0, kLedgerPagesMax) * page_size;
    // "Type" 1, 2 or 3 keeps only game, deposit or withdrawal entries (0 or none: all).
    const int type = static_cast<int>(number("Type", 0, 3));
    json data = json::array();
    const auto s = b.db_.Read([&](soci::session& sql) {
        // One row per transaction, summed over all accounts of the player. A transfer between two
        // of the player's own accounts, say -500 and +500, sums to 0 and is left out by HAVING. A
        // type of 0 switches the filter off. txn_id settles the order of entries with equal times,
        // so they keep their place from one page to the next.
        soci::rowset<soci::row> rs =
            (sql.prepare << "SELECT t.created_ms, t.narration, t.trans_type, SUM(e.amount) FROM "
                            "ledger_txns t JOIN ledger_entries e ON e.txn_id = t.txn_id JOIN "
                            "ledger_accounts a ON a.account_id = e.account_id WHERE a.user_id = :u "
                            "AND (:t = 0 OR t.trans_type = :t2) "
                            "GROUP BY t.txn_id, t.created_ms, t.narration, t.trans_type HAVING "
                            "SUM(e.amount) <> 0 ORDER BY "
                            "t.created_ms DESC, t.txn_id LIMIT :l OFFSET :o",
             soci::use(user_id), soci::use(type), soci::use(type), soci::use(page_size),
             soci::use(offset));
        for (const auto& r : rs) {
            const long long amount = RowInt(r, 3);
            const long long ms = RowInt(r, 0);
            const std::string when = TimeText(ms);
            // "yyyy-MM-ddTHH:mm:ss", the form a date-time member reads.
            std::string iso = when;
            // "2031/04/09 08:05:00" becomes "2031-04-09T08:05:00": the date takes ten characters,
            // so index 10 is the space.
            std::replace(iso.begin(), iso.end(), '/', '-');
            iso[10] = 'T';
            // The sign moves into "transType" and the amount is sent without it: a sum of -1250 is
            // a "Debit" of 1250 hundredths.
            data.push_back({{"dateTime", iso},
                            {"naration", r.get<std::string>(1)},
                            {"amount", FormatAmount(amount < 0 ? -amount : amount)},
                            {"transType", amount < 0 ? "Debit" : "Credit"},
                            {"type", static_cast<int>(RowInt(r, 2))}});
        }
    });
    // A failed read may have filled part of `data`, so the error answer carries a new empty list
    // rather than a page that looks complete.
    if (!s.ok)
        return {500, "application/json",
                json{{"success", "false"}, {"message", kMsgServerBusy}, {"data", json::array()}}
                    .dump()};
    return {200, "application/json",
            json{{"success", "true"}, {"message", "Success"}, {"data", data}}.dump()};
}

// Stores the text as given. The length limits and the check that the player exists are in
// PublishNotice, so any other caller must do its own. It runs on the caller's session, so the
// notice shares the fate of the rest of that Write.
std::string Backend::Impl::PostNotice(soci::session& sql, const std::string& user_id,
                                      const std::string& subject, const std::string& detail,
                                      long long now) {
    const std::string id = NewId(8);
    sql << "INSERT INTO notices (notice_id, user_id, subject, detail, created_ms) VALUES (:i, :u, "
           ":s, :d, :n)",
        soci::use(id), soci::use(user_id), soci::use(subject), soci::use(detail), soci::use(now);
    return id;
}

// Answers the new notice's id, or "" with `error` set. Pass `error` in empty: a database failure
// is copied into it only when nothing is there yet.
std::string Backend::PublishNotice(const std::string& user_id, const std::string& subject,
                                   const std::string& detail, std::string& error) {
    const std::string s = Trim(subject), d = Trim(detail);
    // Sizes are tested after trimming, so a subject of blanks counts as empty. The detail has no
    // lower limit and may be empty.
    if (s.empty() || s.size() > kNoticeSubjectBytesMax) {
        error = "the subject must have 1 to " + std::to_string(kNoticeSubjectBytesMax) + " bytes";
        return "";
    }
    if (d.size() > kNoticeDetailBytesMax) {
        error = "the text must have at most " + std::to_string(kNoticeDetailBytesMax) + " bytes";
        return "";
    }
    std::string id;
    const auto status = db_.Write([&](soci::session& sql) {
        // An empty user id addresses everyone, so there is no player to look up. The lookup shares
        // the Write with the insert, and returning false ends it before a notice is stored.
        if (!user_id.empty() && !impl_->LoadUser(sql, "user_id", user_id)) {
            error = "no such player";
            return false;
        }
        id = impl_->PostNotice(sql, user_id, s, d, impl_->Now());
        return true;
    });
    // A reason set inside the Write, such as "no such player", is more precise than the status
    // text and is kept.
    if (!status.ok && error.empty()) error = status.error;
    // The id is assigned before the Write has finished, so it counts only once the status is good.
    return status.ok ? id : "";
}

bool Backend::DeleteNotice(const std::string& notice_id, std::string& error) {
    bool found = false;
    const auto status = db_.Write([&](soci::session& sql) {
        // A named statement is used because the number of deleted rows is read from it after it
        // ran; that number tells an existing notice from an unknown id.
        soci::statement del =
            (sql.prepare << "DELETE FROM notices WHERE notice_id = :i", soci::use(notice_id));
        del.execute(true);
        found = del.get_affected_rows() > 0;
        // The players' read and deleted marks go in the same Write, so none is left pointing at a
        // notice that is gone.
        sql << "DELETE FROM notice_states WHERE notice_id = :i", soci::use(notice_id);
        return found;
    });
    if (!found) error = status.error.empty() ? "no such notice" : status.error;
    return found;
}

// Lists the notices of all players, newest first and without a limit, as indented JSON. An empty
// "UserId" marks a notice for everyone. Read and deleted states are per player and not included.
std::string Backend::NoticesJson() {
    json out = json::array();
    db_.Read([&](soci::session& sql) {
        soci::rowset<soci::row> rs =
            (sql.prepare << "SELECT notice_id, user_id, subject, detail, created_ms FROM notices "
                            "ORDER BY created_ms DESC, notice_id");
        for (const auto& r : rs)
            out.push_back({{"Id", r.get<std::string>(0)},
                           {"UserId", r.get<std::string>(1)},
                           {"Subject", r.get<std::string>(2)},
                           {"Detail", r.get<std::string>(3)},
                           {"Published", TimeText(RowInt(r, 4))}});
    });
    // The replace handler puts U+FFFD where stored text is not valid UTF-8; the default handler
    // would throw and lose the whole list.
    return out.dump(2, ' ', false, json::error_handler_t::replace);
}

// Checks only the list's name and its outermost JSON type before handing it to Seed(). The entries
// are not inspected, which is why readers such as "betlist" and LeagueRecords() skip those that
// are not objects.
bool Backend::SetContent(const std::string& name, const json& list, std::string& error) {
    static const std::set<std::string> kLists = {
        "offers", "banners", "rules",   "leagues",   "league_players", "betlist",
        "shop",   "plans",   "avatars", "countries", "contact",        "gift_costs"};
    if (!kLists.count(name)) {
        error = "unknown list " + name;
        return false;
    }
    // These two are keyed objects; the remaining names hold arrays, which their readers loop over.
    const bool object = name == "contact" || name == "gift_costs";
    if (object ? !list.is_object() : !list.is_array()) {
        error = name + (object ? " must be a JSON object" : " must be a JSON array");
        return false;
    }
    // Wraps the list in the document form Seed() takes: for "banners" that is {"content":
    // {"banners": [...]}}.
    return Seed(json{{"content", {{name, list}}}}, error);
}

HttpAnswer Backend::Impl::NoticeList(const std::string& user_id) {
    json data = json::array();
    const auto s = b.db_.Read([&](soci::session& sql) {
        // The player condition on notice_states belongs in the ON clause. In WHERE it would drop
        // notices the player has no state for; here they stay, and COALESCE turns their missing
        // state into unread and not deleted.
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

// Returns a copy of the league list in which each object's "BetId" is settled. Both
// "leagueplayers" and LeagueRoomTerms() go through it, so the fee shown to the phone and the fee
// the table is given come from the same rule.
json Backend::Impl::LeagueRecords() {
    json list = Content("league_players");
    if (!list.is_array()) return json::array();
    // A league table is a private table: its fee is one of the `Private` fees, named by the
    // league's record (the lowest when it names none or one that is gone), so the table's stake
    // never comes from a phone's choice.
    std::set<std::string> fees;
    std::string lowest;
    double lowest_amt = 0;
    for (const auto& bet : Content("betlist")) {
        if (!bet.is_object() || bet.value("Type", "") != "Private") continue;
        const std::string id = bet.value("BetId", "");
        const double amt = bet.value("BetAmt", 0.0);
        // An entry without an id must not get further: it would put "" among the valid fees and
        // leave `lowest` looking unset.
        if (id.empty()) continue;
        fees.insert(id);
        // An empty `lowest` means no fee was taken yet, so the initial amount of 0 is never
        // compared. With amounts 50, 20 and 20 the second entry wins, since an equal amount does
        // not replace it.
        if (lowest.empty() || amt < lowest_amt) {
            lowest = id;
            lowest_amt = amt;
        }
    }
    for (auto& r : list) {
        if (!r.is_object()) continue;
        const auto named = r.find("BetId");
        const bool known =
            named != r.end() && named->is_string() && fees.count(named->get<std::string>());
        // Replaces a missing, non-text or unknown fee id. When there is no `Private` fee at all
        // this writes "".
        if (!known) r["BetId"] = lowest;
    }
    return list;
}

// Answers whether a room is a league's table and on which terms, as JSON text. A room that is no
// league table is an ordinary result, "Ok" true with "League" false, and not an error.
std::string Backend::Impl::LeagueRoomTerms(const json& body) {
    // Text only: whatever else the caller sends names no table.
    auto text = [](const json& j, const char* key) {
        // Works for any JSON value: a body that is not an object, a missing key and a value that
        // is not a string all read as "".
        const auto it = j.is_object() ? j.find(key) : j.end();
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string room = text(body, "RoomName");
    // A league's table code is a private table's code, whose first digit is its seat count.
    const bool code =
        room.size() == 8 && room[0] >= '2' && room[0] <= '4' &&
        std::all_of(room.begin() + 1, room.end(), [](char c) { return c >= '0' && c <= '8'; });
    // "30718254" passes as a three-seat code, while "50718254" (first digit) and "30718259" (a 9)
    // are answered here without loading the records.
    if (!code) return json{{"Ok", true}, {"League", false}}.dump();
    // Holds a copy, because the list walked below ends with the loop. The room is eight characters
    // long by now, so a record without a "roomName", which reads as "", cannot match it.
    std::optional<json> league;
    // The phones keep the last record of their list; so does the referee.
    for (const auto& r : LeagueRecords())
        if (text(r, "roomName") == room) league = r;
    if (!league) return json{{"Ok", true}, {"League", false}}.dump();
    // A missing or non-numeric wait stays 0, and others are held between 0 and 1440 minutes: -5
    // becomes 0 and 2000 becomes 1440.
    double wait = 0;
    if (auto w = league->find("waitMinute"); w != league->end() && w->is_number())
        wait = std::clamp(w->get<double>(), 0.0, 24.0 * 60);
    // The seat count comes from the code's first digit, already known to be 2 to 4: '3' - '0' is
    // 3. The fee is the one LeagueRecords() settled, not anything sent in the body.
    return json{{"Ok", true},
                {"League", true},
                {"BetId", text(*league, "BetId")},
                {"MaxPlayer", room[0] - '0'},
                {"WaitMinutes", wait}}
        .dump();
}

}  // namespace korvani::api
