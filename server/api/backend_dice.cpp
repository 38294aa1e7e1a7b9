// The records of online matches' dice (docs/fair-dice.md): the referee hands each record over at
// the end of its match (internal/match/record); a player of that match fetches it by web call
// ("dicerecord", "dicerecordlist") or by HTTP (api/dicerecord) with their session, nobody else;
// the daily distribution of all rolls with its chi-square p-value is public (api/dicestats and
// korvani-admin dice-stats). A record is checked on arrival with the same replay the players run:
// one that does not verify is kept (it is evidence) but logged and left out of the figures.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <ctime>

#include "api/backend_impl.h"
#include "fairdice/record.h"
#include "fairdice/stats.h"

namespace korvani::api {

namespace {

// 2u << 20 is 2 * 1,048,576 = 2,097,152 bytes. The limit applies to the compact text that
// StoreDiceRecord dumps again, not to the request as it arrived.
constexpr std::size_t kRecordBytesMax = 2u << 20;
constexpr int kRecentRecordsMax = 20;
// Counts days that have stored rolls, not calendar days: a day without rows in dice_faces takes up
// no place.
constexpr int kStatsDaysMax = 60;

// Gives the UTC day, whatever the server's time zone: 86,399,999 ms is second 86,399 and still
// 1970-01-01, while 86,400,000 ms is 1970-01-02. Year, month, day order makes the texts sort by
// time, which DiceStats relies on.
std::string DayText(std::int64_t ms) {
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// A missing key and a value of another type both give an empty text, so callers need a single test
// for emptiness.
std::string Text(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

}  // namespace

// Checks the shape of the record first, then replays it, counts the faces and writes the record,
// its players and the day's figures inside one Write call. The refusals for bad input come before
// the replay, so malformed input costs little.
std::string Backend::Impl::StoreDiceRecord(const json& body) {
    if (!body.contains("Record") || !body["Record"].is_object()) return Refuse("No record").dump();
    const json& record = body["Record"];
    const std::string match_id = Text(record, "MatchId");
    if (match_id.empty() || match_id.size() > kMatchIdBytesMax)
        return Refuse("Invalid MatchId").dump();
    const std::string text = record.dump();
    if (text.size() > kRecordBytesMax) return Refuse("Record too large").dump();
    std::vector<std::string> players;
    // These ids become the list of who may fetch the record. Bots and seats without a UserId are
    // passed over, so four seats with two bots leave two players.
    if (record.contains("Seats") && record["Seats"].is_array())
        for (const auto& s : record["Seats"])
            if (s.is_object() && !s.value("Bot", false) && !Text(s, "UserId").empty())
                players.push_back(Text(s, "UserId"));
    // At least one human must remain, since a record without player rows could be fetched by
    // nobody.
    if (players.empty() || players.size() > 4) return Refuse("Invalid Seats").dump();

    const fairdice::VerifyResult check = fairdice::Verify(record);
    if (!check.ok) spdlog::error("dice record {} does not verify: {}", match_id, check.message);
    std::array<long long, 6> faces{};
    // operator[] on a const json object needs the key to exist, so this read of Events must stay
    // behind check.ok. When the replay fails, all six counts stay zero and no face row is written
    // below.
    if (check.ok)
        for (const auto& e : record["Events"])
            if (Text(e, "Kind") == "Roll") {
                // A Roll event without Drawn reads as 0 and falls outside the range, which also
                // guards the array index: 6 goes to faces[5].
                const int drawn = e.value("Drawn", 0);
                if (drawn >= 1 && drawn <= 6) ++faces[drawn - 1];
            }
    // The clock is read once so that the day and the created_ms of all rows agree around midnight.
    // The day is that of arrival: a match played at 23:50 UTC and handed over at 00:10 counts for
    // the later day.
    const long long now = Now();
    const std::string day = DayText(now);
    const int verified = check.ok ? 1 : 0;
    const int rolls = check.rolls;
    const std::string mode = Text(record, "GameMode").substr(0, 32);
    const auto status = b.db_.Write([&](soci::session& sql) {
        int known = 0;
        // This lookup must come before the face counts, because they are added up: a second pass
        // over a record with 40 rolls would count 80.
        sql << "SELECT COUNT(*) FROM dice_records WHERE match_id = :m", soci::use(match_id),
            soci::into(known);
        if (known) return false;  // a repeated hand-over (a lost answer): stored once
        sql << "INSERT INTO dice_records (match_id, record, game_mode, rolls, verified, day, "
               "created_ms) VALUES (:m, :r, :g, :n, :v, :d, :c)",
            soci::use(match_id), soci::use(text), soci::use(mode), soci::use(rolls),
            soci::use(verified), soci::use(day), soci::use(now);
        for (const auto& p : players)
            sql << "INSERT INTO dice_record_players (match_id, user_id, created_ms) VALUES (:m, "
                   ":u, :c) ON CONFLICT DO NOTHING",
                soci::use(match_id), soci::use(p), soci::use(now);
        for (int f = 0; f < 6; ++f) {
            // A face that was not rolled needs no row, as DiceStats starts each day with six
            // zeros.
            if (faces[f] == 0) continue;
            const int face = f + 1;
            const long long count = faces[f];
            // Adds to what the day already holds: 120 stored and 7 new make 127.
            sql << "INSERT INTO dice_faces (day, face, count) VALUES (:d, :f, :n) ON CONFLICT "
                   "(day, face) DO UPDATE SET count = dice_faces.count + excluded.count",
                soci::use(day), soci::use(face), soci::use(count);
        }
        return true;
    });
    if (!status.ok) return Refuse(kMsgServerBusy).dump();
    // Ok means that the record was received, not that it is sound: a record that fails the replay
    // gets Ok true with Verified false.
    return json{{"Ok", true}, {"Verified", check.ok}}.dump();
}

// A bad id, an unknown match, somebody else's match, a failed read and an unreadable text all give
// nullopt, so the callers' single refusal does not reveal whether the match exists. The join with
// dice_record_players is what limits access to the players.
std::optional<json> Backend::Impl::DiceRecordFor(const std::string& user_id,
                                                 const std::string& match_id) {
    if (match_id.empty() || match_id.size() > kMatchIdBytesMax) return std::nullopt;
    std::string text;
    bool found = false;
    b.db_.Read([&](soci::session& sql) {
        soci::indicator ind = soci::i_null;
        sql << "SELECT r.record FROM dice_records r JOIN dice_record_players p ON p.match_id = "
               "r.match_id WHERE r.match_id = :m AND p.user_id = :u",
            soci::use(match_id), soci::use(user_id), soci::into(text, ind);
        found = sql.got_data() && ind == soci::i_ok;
    });
    if (!found) return std::nullopt;
    json record = json::parse(text, nullptr, false);
    if (record.is_discarded()) return std::nullopt;
    return record;
}

// Newest first; match_id settles the order of records made in the same millisecond, so repeated
// calls list them alike.
json Backend::Impl::DiceRecordList(const std::string& user_id) {
    json list = json::array();
    b.db_.Read([&](soci::session& sql) {
        soci::rowset<soci::row> rows =
            (sql.prepare << "SELECT r.match_id, r.game_mode, r.rolls, r.created_ms FROM "
                            "dice_records r JOIN dice_record_players p ON p.match_id = r.match_id "
                            "WHERE p.user_id = :u ORDER BY r.created_ms DESC, r.match_id LIMIT "
                         << kRecentRecordsMax,
             soci::use(user_id));
        for (const auto& r : rows)
            list.push_back({{"MatchId", r.get<std::string>(0)},
                            {"GameMode", r.get<std::string>(1)},
                            {"Rolls", RowInt(r, 2)},
                            {"Time", TimeText(RowInt(r, 3))}});
    });
    return list;
}

json Backend::Impl::DiceStats() {
    std::map<std::string, std::array<long long, 6>> days;
    b.db_.Read([&](soci::session& sql) {
        soci::rowset<soci::row> rows =
            (sql.prepare << "SELECT day, face, count FROM dice_faces ORDER BY day DESC");
        for (const auto& r : rows) {
            const long long face = RowInt(r, 1);
            // The first face seen for a day creates its array with zeros, so faces without a row
            // count as zero.
            if (face >= 1 && face <= 6) days[r.get<std::string>(0)][face - 1] = RowInt(r, 2);
        }
    });
    json list = json::array();
    // The map is sorted by day text, so walking it backwards gives the newest day first and the
    // limit drops the oldest.
    for (auto it = days.rbegin(); it != days.rend() && list.size() < kStatsDaysMax; ++it) {
        const auto& f = it->second;
        long long total = 0;
        for (long long c : f)
            total += c;
        const double chi = fairdice::ChiSquare(f);
        list.push_back({{"Day", it->first},
                        {"Rolls", total},
                        {"Faces", json(std::vector<long long>(f.begin(), f.end()))},
                        {"ChiSquare", chi},
                        {"PValue", fairdice::ChiSquarePValue5(chi)}});
    }
    return list;
}

void Backend::Impl::RegisterDice() {
    // The user comes from the call's context and just the match id from the parameters, so a
    // caller cannot ask in another player's name.
    routes["dicerecord"] = {[this](CallContext& ctx) -> Reply {
                                auto record = DiceRecordFor(ctx.user_id, ctx.P("MatchId"));
                                if (!record) return Fail("No record of this match is yours");
                                return Ok("Success", *record);
                            },
                            Access::Player,
                            {}};
    routes["dicerecordlist"] = {
        [this](CallContext& ctx) -> Reply { return Ok("Success", DiceRecordList(ctx.user_id)); },
        Access::Player,
        {}};
}

// Returns the bare list, indented by two spaces, whereas api/dicestats puts the same list under
// "data".
std::string Backend::DiceStatsJson() {
    return impl_->DiceStats().dump(2);
}

}  // namespace korvani::api
