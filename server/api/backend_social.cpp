// Rooms and friends: team-up codes, challenges, buddies, Facebook friends and the room a player
// may rejoin.
#include <algorithm>

#include "api/backend_impl.h"

namespace korvani::api {

namespace {

// Modes are compared exactly, case included, so "classic" is refused. The accepted text is stored
// with the code as it stands, and the search for a second pair matches on that same text.
bool KnownVariation(const std::string& v) {
    return v == "Classic" || v == "Quick" || v == "Master" || v == "FreeToPlay";
}

// Used by both "play" and "join", so the creator and the partner read the same words when their
// purses fall short.
constexpr const char* kMsgTeamShort =
    "Insufficient chips to play game!\n Please check your balance";
// Share codes: ten digits from the backend's cryptographic source, never starting with 0; a
// code is typed by one partner only, so guessing one (1 in 9e9) gains a seat nobody else holds.
constexpr int kTeamCodeDigits = 10;
// Each try costs one lookup in team_codes. When all five draws hit existing codes, "play" gives
// up, writes nothing and answers with the busy message.
constexpr int kTeamCodeTries = 5;
// A pair waits this long for a second pair of its fee and mode to share its room (the room
// itself waits for its players for the referee's private-table wait).
constexpr long long kTeamRoomWaitMs = 5 * 60 * 1000;

// A private table's code: eight digits, the seat count (2 to 4) and then seven digits of 0 to 8.
bool ValidTableCode(const std::string& code) {
    // The length is tested first, so code[0] is not read from an empty text. "30718245" passes:
    // '3' is a seat count and the other seven digits lie within 0 to 8. "39718245" fails on its
    // '9', and "50718245" fails on its seat count.
    if (code.size() != 8 || code[0] < '2' || code[0] > '4') return false;
    for (std::size_t i = 1; i < code.size(); ++i)
        if (code[i] < '0' || code[i] > '8') return false;
    return true;
}

// A player sends at most this many challenges in a window (each makes a notice for a friend).
constexpr long long kChallengeWindowMs = 60 * 1000;
// The count is taken before the new row is written: with ten rows inside the window, the next
// request is refused.
constexpr int kChallengesPerWindowMax = 10;
// A challenge is offered in the friend's lobby this long; its notice stays in the inbox.
constexpr long long kChallengeShownMs = 15 * 60 * 1000;
// Also bounds the work of one request, since the friend list runs one query for each id it keeps.
constexpr std::size_t kFriendsShownMax = 200;

}  // namespace

// The fee list entry of a team-up table: a `Private` entry named by its id, or else the one of
// that fee.
std::optional<json> Backend::Impl::TeamUpBet(const std::string& bet_id, const std::string& fee) {
    // The id takes precedence over the fee: once one is given, the fee text is ignored, and an id
    // that no `Private` entry carries yields nothing rather than falling back to the fee. Entries
    // that are not objects are skipped, because value() throws on them.
    for (const auto& bet : Content("betlist")) {
        if (!bet.is_object() || bet.value("Type", "") != "Private") continue;
        if (!bet_id.empty()) {
            if (bet.value("BetId", "") == bet_id) return bet;
            // Keeps a search by id from reaching the fee comparison below.
            continue;
        }
        // Both sides are compared as Minor amounts, not as text or doubles. The amount must be
        // above zero, or an entry without a BetAmt, which reads as 0.0, would match a fee of "0".
        // An entry whose BetAmt does not convert gives an empty optional, which equals no parsed
        // amount.
        const auto amount = ParseAmount(Trim(fee));
        if (amount && *amount > 0 && FromDouble(bet.value("BetAmt", 0.0)) == amount) return bet;
    }
    return std::nullopt;
}

// Answers with JSON text in which Ok tells the caller whether the terms follow. On success it
// names the fee entry, the mode and the pairs, as written to team_codes by the "play" and "join"
// actions below.
std::string Backend::Impl::TeamUpRoomTerms(const json& body) {
    auto room_it = body.find("RoomName");
    // The order matters: the type is checked before the get calls, which throw on a value that is
    // not a string. The size limit keeps an oversized name out of the query.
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
            // A pair has one user until its partner joins, because "play" stores an empty
            // partner_id. A caller must therefore expect Users to hold one id or two.
            json users = json::array({r.get<std::string>(1)});
            if (!r.get<std::string>(2).empty()) users.push_back(r.get<std::string>(2));
            pairs.push_back({{"ShareCode", r.get<std::string>(0)}, {"Users", users}});
            // Overwriting these on the second row loses nothing: "play" puts a pair into an
            // existing room only if that room's row has the same bet_id and variation.
            bet_id = r.get<std::string>(3);
            variation = r.get<std::string>(4);
        }
    });
    // A room name that no code carries is an error for the caller, not an empty list of pairs.
    if (pairs.empty()) return json{{"Ok", false}, {"Message", "Unknown team-up room"}}.dump();
    return json{{"Ok", true}, {"BetId", bet_id}, {"GameMode", variation}, {"Pairs", pairs}}.dump();
}

// Fills the route table with the handlers of this area. The helper lambdas defined between the
// routes are captured by value, since the handlers run after this method has returned and its
// locals are gone.
void Backend::Impl::RegisterSocial() {
    // Team-up: the creator of a pair gets a share code bound to a `Private` fee list entry and a
    // mode, and a room shared with one other pair of the same fee and mode; the partner types
    // the code. A code seats exactly one partner (single use), and the referee seats only the
    // two pairs the room's codes name (internal/teamup), partners opposite each other.
    routes["team-up-room"] = {
        [this](CallContext& ctx) -> Reply {
            const std::string action = ctx.P("playerAction");
            // Deposit and winnings count in full, the bonus only by the share StakeBonusShare
            // grants for this fee. With a deposit of 60, winnings of 30 and a share of 10, a fee
            // of 100 is just covered. This is a check and takes no money. It uses the caller's
            // session, so the balance is read in the same transaction that writes the code.
            auto can_pay = [&](soci::session& sql, Minor fee) {
                const Balances bal = b.ledger_.Read(sql, ctx.user_id);
                return bal.deposit + bal.winnings + StakeBonusShare(fee, bal) >= fee;
            };
            // The fee entry itself stays on the server (the referee asks internal/teamup).
            auto data = [&](const std::string& lobby, const std::string& variation,
                            const std::string& bet, const std::string& code,
                            const std::string& room, bool used) {
                // Shared by "play" and "join" so both partners get the same fields. IsUsed is the
                // text "true" or "false", not a JSON boolean.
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
                // Taken from the entry found, not from the request, which may have named only a
                // fee. The room search and the later join both rely on this id.
                const std::string bet_id = bet->value("BetId", "");
                const auto fee = FromDouble(bet->value("BetAmt", 0.0)).value_or(0);
                // The starting answer stands for paths that set no other, such as running out of
                // tries for a code.
                Reply reply = Fail(kMsgServerBusy);
                b.db_.Write([&](soci::session& sql) {
                    if (!can_pay(sql, fee)) {
                        reply = Fail(kMsgTeamShort);
                        return false;
                    }
                    std::string code;
                    for (int i = 0; i < kTeamCodeTries; ++i) {
                        // The first digit is drawn apart from the rest to keep it from being 0. A
                        // draw of 3 gives "4", and nine more digits such as "052718463" complete
                        // "4052718463", ten in all.
                        code = std::to_string(1 + b.env_.random->Uniform(9)) +
                               b.env_.random->Digits(kTeamCodeDigits - 1);
                        // Looks at all stored codes, used and old ones too, so a code is not
                        // handed out again while its row exists.
                        int taken = 0;
                        sql << "SELECT COUNT(*) FROM team_codes WHERE share_code = :c",
                            soci::use(code), soci::into(taken);
                        if (!taken) break;
                        // Without this the last colliding code would survive the loop and be taken
                        // for a free one. The check after the loop reads an empty code as "none
                        // found".
                        code.clear();
                    }
                    if (code.empty()) return false;
                    // The other pair: the oldest recent room of this fee and mode that holds one
                    // pair of somebody else. Otherwise a room of its own.
                    const long long since = ctx.now_ms - kTeamRoomWaitMs;
                    // MAX(user_id) is there because the query groups by room: in a group of one
                    // row it is simply that row's creator. Comparing it with the player keeps
                    // somebody who asks for a second code from being matched against their own
                    // first pair.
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
                    // Nobody suitable is waiting, so the pair opens a room under a fresh name. The
                    // row inserted below is what lets the next pair's search find it.
                    if (room.empty()) room = "team_up_" + NewId(8);
                    // Formatted from the fee entry, not copied from what the player typed. It is
                    // stored with the code, and "join" sends the partner this same text.
                    const std::string bet_text = FormatAmount(fee);
                    const long long now = ctx.now_ms;
                    // The row starts with used = 0 and an empty partner_id, which means no partner
                    // yet. A join sets both columns together.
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
                // A cheap check of shape before the database is asked. It is looser than the codes
                // made above: eleven digits pass here, find no row and get the same "Invalid
                // code".
                if (!IsDigits(code) || code.size() > 16) return Fail("Invalid code");
                // Covers an unknown code as well as one whose fee entry has left the list.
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
                    // Tested before the used flag, so creators who type their own code get this
                    // explanation even after their partner has joined.
                    if (owner == ctx.user_id) {
                        reply = Fail("This is your own code: share it with your partner");
                        return false;
                    }
                    // The partner already recorded may join again, for instance after losing the
                    // first reply. The update below then writes the same values once more. Anyone
                    // else is turned away.
                    if (used && partner != ctx.user_id) {
                        reply = Fail("This code has already been used");
                        return false;
                    }
                    // The fee to check against the purses comes from the current fee list through
                    // the stored id. The bet column holds display text and is not parsed back.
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

    // Turns a typed fee into an amount if the fee list has an entry of that value, otherwise
    // returns nothing. A null type accepts entries of any type. Unlike TeamUpBet it returns the
    // amount and not the entry, which is all a challenge stores.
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

    // Whether `from` may send `to` a challenge: `to` keeps `from` as a buddy, or the two are
    // friends at the sign-in provider. A stranger cannot put notices into anyone's inbox.
    auto may_challenge = [this](soci::session& sql, const UserRow& from, const UserRow& to) {
        // The direction of the row matters. For A to challenge B, the table needs the row (user B,
        // buddy A), which B made by adding A. A row (user A, buddy B) does not help, or players
        // could grant themselves the right by adding a stranger.
        int kept = 0;
        sql << "SELECT COUNT(*) FROM buddies WHERE user_id = :u AND buddy_id = :b",
            soci::use(to.user_id), soci::use(from.user_id), soci::into(kept);
        if (kept) return true;
        // The provider is asked only if the buddy list did not settle it and both players have
        // linked an account. Without this check two empty ids could be compared as if they named
        // somebody.
        if (from.facebook_id.empty() || to.facebook_id.empty()) return false;
        for (const auto& id : b.env_.social->Friends(SocialProvider::Facebook, from.facebook_id))
            if (id == to.facebook_id) return true;
        return false;
    };

    routes["challangefriend"] = {
        [this, known_fee, may_challenge](CallContext& ctx) -> Reply {
            // The message goes out twice, in the reply itself and in its data beside "success".
            // Here "success" is a JSON boolean, while the buddy routes below send it as text.
            auto refuse = [](const std::string& m) {
                return Fail(m, {{"success", false}, {"message", m}});
            };
            const std::string code = Trim(ctx.P("TableCode"));
            const std::string friend_id = Trim(ctx.P("FromUserId"));
            if (!ValidTableCode(code)) return refuse("Invalid table code");
            auto fee = known_fee(ctx.P("BetAmt"), "Private");
            if (!fee) return refuse("Choose an entry fee from the list");
            if (friend_id.empty() || friend_id.size() > 32 || friend_id == ctx.user_id)
                return refuse("Choose a friend to challenge");
            // Stands when either account cannot be loaded. The refusals inside the transaction
            // replace it with their own reason.
            Reply reply = refuse("Unknown player");
            const auto status = b.db_.Write([&](soci::session& sql) {
                auto me = LoadUser(sql, "user_id", ctx.user_id);
                auto other = LoadUser(sql, "user_id", friend_id);
                if (!me || !other) return false;
                if (!may_challenge(sql, *me, *other)) {
                    reply = refuse("You can challenge only a player who has you as a buddy");
                    return false;
                }
                const long long now = ctx.now_ms;
                int recent = 0;
                // For a request at 100000 ms the rows later than 40000 count. As the count comes
                // before the insert, a repeated challenge is refused too while the sender is at
                // the limit.
                sql << "SELECT COUNT(*) FROM challenges WHERE from_user = :f AND created_ms > :t",
                    soci::use(ctx.user_id), soci::use(now - kChallengeWindowMs), soci::into(recent);
                if (recent >= kChallengesPerWindowMax) {
                    reply = refuse("Too many challenges, please wait a little");
                    return false;
                }
                const long long bet = *fee;
                // A statement object rather than a direct `sql <<`, because the number of affected
                // rows is needed afterwards: 1 means the challenge is new, 0 that the table
                // already had it. Both cases answer "Challenge sent".
                soci::statement insert =
                    (sql.prepare << "INSERT INTO challenges (table_code, from_user, to_user, bet, "
                                    "created_ms) VALUES (:c, :f, :t, :b, :n) ON CONFLICT DO "
                                    "NOTHING",
                     soci::use(code), soci::use(ctx.user_id), soci::use(friend_id), soci::use(bet),
                     soci::use(now));
                insert.execute(true);
                // The same challenge sent again (a repeated request) makes no second notice.
                if (insert.get_affected_rows() == 1) {
                    const std::string id = NewId(8);
                    const std::string subject = "Challenge from " + me->nickname;
                    const std::string detail = me->nickname +
                                               " challenges you to a private table for " +
                                               FormatAmount(bet) + ". Table code: " + code;
                    // Written in the same transaction as the challenge, so a failure here does not
                    // leave a challenge without its notice.
                    sql << "INSERT INTO notices (notice_id, user_id, subject, detail, "
                           "created_ms) VALUES (:i, :u, :s, :d, :n)",
                        soci::use(id), soci::use(friend_id), soci::use(subject), soci::use(detail),
                        soci::use(now);
                }
                reply = Ok("Challenge sent", {{"success", true}, {"message", "Challenge sent"}});
                return true;
            });
            // The status has to be looked at as well as the reply: the lambda may have set
            // "Challenge sent" before the transaction failed to commit. A refusal that returns
            // false is not such a failure and keeps its own message.
            if (!status.ok) return refuse(kMsgServerBusy);
            return reply;
        },
        Access::Player,
        {"FromUserId"}};

    // The challenges sent to the player lately, newest first: the lobby shows each once with a
    // button that joins its table.
    routes["getchallenges"] = {
        [this](CallContext& ctx) -> Reply {
            // Starts as an array so that a player without challenges gets an empty list and not
            // null.
            json out = json::array();
            const long long since = ctx.now_ms - kChallengeShownMs;
            b.db_.Read([&](soci::session& sql) {
                // The sender's nickname comes from the join and is thus the present one. The
                // comparison is strict, so a challenge exactly fifteen minutes old is no longer
                // offered. The table code settles the order of challenges sent in the same
                // millisecond.
                soci::rowset<soci::row> rs =
                    (sql.prepare << "SELECT c.table_code, c.from_user, u.nickname, c.bet, "
                                    "c.created_ms FROM challenges c JOIN users u ON u.user_id = "
                                    "c.from_user WHERE c.to_user = :u AND c.created_ms > :t "
                                    "ORDER BY c.created_ms DESC, c.table_code LIMIT 10",
                     soci::use(ctx.user_id), soci::use(since));
                for (const auto& r : rs)
                    out.push_back({{"TableCode", r.get<std::string>(0)},
                                   {"FromUserId", r.get<std::string>(1)},
                                   {"FromName", r.get<std::string>(2)},
                                   {"BetAmt", ToDouble(RowInt(r, 3))},
                                   {"Time", TimeText(RowInt(r, 4))}});
            });
            return Ok("Success", out);
        },
        Access::Player,
        {}};

    // Columns are read by position: user id, provider id, nickname, photo. A query that uses this
    // must select them in that order and turn a null provider id into '' with COALESCE, since
    // reading a null as std::string makes soci throw.
    auto user_row = [](const soci::row& r) {
        return json{{"userId", r.get<std::string>(0)},
                    {"facebookId", r.get<std::string>(1)},
                    {"name", r.get<std::string>(2)},
                    {"pic", r.get<std::string>(3)}};
    };
    routes["buddylist"] = {
        [this, user_row](CallContext& ctx) -> Reply {
            json out = json::array();
            b.db_.Read([&](soci::session& sql) {
                // Lists the buddies this player added. Players who added them without being added
                // back do not appear.
                soci::rowset<soci::row> rs =
                    (sql.prepare
                         << "SELECT u.user_id, COALESCE(u.facebook_id, ''), u.nickname, u.photo "
                            "FROM buddies f JOIN users u ON u.user_id = f.buddy_id WHERE "
                            "f.user_id = :u ORDER BY u.nickname, u.user_id LIMIT 200",
                     soci::use(ctx.user_id));
                for (const auto& r : rs)
                    out.push_back(user_row(r));
            });
            return Ok("Success", out);
        },
        Access::Player,
        {}};
    // The player's friends at the sign-in provider who play here too.
    routes["facebookfriendlist"] = {
        [this, user_row](CallContext& ctx) -> Reply {
            json out = json::array();
            b.db_.Read([&](soci::session& sql) {
                auto me = LoadUser(sql, "user_id", ctx.user_id);
                // A player without a linked account gets a successful, empty list, and the
                // provider is not asked.
                if (!me || me->facebook_id.empty()) return;
                std::vector<std::string> ids =
                    b.env_.social->Friends(SocialProvider::Facebook, me->facebook_id);
                // std::unique removes only neighbouring duplicates, so the ids must be sorted
                // first: 7, 3, 7 becomes 3, 7, 7 and then 3, 7. A duplicate left in would show the
                // same friend twice. Sorting also makes the cut below independent of the order in
                // which the provider lists friends.
                std::sort(ids.begin(), ids.end());
                ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
                // The cut applies to the provider's ids before the lookup, so ids without an
                // account here count towards the limit.
                if (ids.size() > kFriendsShownMax) ids.resize(kFriendsShownMax);
                std::vector<json> rows;
                for (const auto& id : ids) {
                    soci::rowset<soci::row> rs =
                        (sql.prepare << "SELECT user_id, COALESCE(facebook_id, ''), nickname, "
                                        "photo FROM users WHERE facebook_id = :f AND is_active = 1",
                         soci::use(id));
                    for (const auto& r : rs)
                        if (r.get<std::string>(0) != ctx.user_id) rows.push_back(user_row(r));
                }
                // The rows were gathered in order of provider id, so they are sorted again by
                // nickname for display. The user id separates players of the same name and keeps
                // the order stable between calls.
                std::sort(rows.begin(), rows.end(), [](const json& x, const json& y) {
                    return std::make_pair(x["name"].get<std::string>(),
                                          x["userId"].get<std::string>()) <
                           std::make_pair(y["name"].get<std::string>(),
                                          y["userId"].get<std::string>());
                });
                for (auto& r : rows)
                    out.push_back(std::move(r));
            });
            return Ok("Success", out);
        },
        Access::Player,
        {}};

    // Builds the profile of `other` as seen by `me`, or returns a null json if there is no such
    // player, which the callers test with is_null(). It reads through the session it is given, so
    // it sees changes made earlier in the same transaction.
    auto details = [this](soci::session& sql, const std::string& me,
                          const std::string& other) -> json {
        auto u = LoadUser(sql, "user_id", other);
        if (!u) return json();
        const PlayerStats st = LoadStats(sql, other);
        const Balances bal = b.ledger_.Read(sql, other);
        int direct = 0;
        sql << "SELECT COUNT(*) FROM buddies WHERE user_id = :u AND buddy_id = :b", soci::use(me),
            soci::use(other), soci::into(direct);
        // Both stay empty when the list has no entry for the player's country.
        std::string country_name, country_flag;
        for (const auto& c : Content("countries"))
            if (c.is_object() && c.value("CountryId", "") == u->country_id) {
                country_name = c.value("CountryName", "");
                country_flag = c.value("CountryFlag", "");
            }
        // Counts and flags are sent as text. isCanBuddy and isDirectBuddy are opposites drawn from
        // the one buddies row of `me` for `other`; whether `other` keeps `me` plays no part.
        return {{"player2Win", std::to_string(st.wins2)},
                {"winRate", std::to_string(st.WinRate())},
                {"countryName", country_name},
                {"countryFlag", country_flag},
                {"isCanBuddy", direct ? "false" : "true"},
                {"isDirectBuddy", direct ? "true" : "false"},
                {"userName", u->nickname},
                {"level", std::to_string(st.Level())},
                {"totalEarning", FormatAmount(st.earning)},
                {"gold", FormatAmount(bal.Total())},
                {"playerId", u->user_id},
                {"league", st.League()},
                {"gamesWon", std::to_string(st.wins)},
                {"player4Win", std::to_string(st.wins4)},
                {"player3Win", std::to_string(st.wins3)},
                {"privateTableWin", std::to_string(st.private_wins)},
                {"gamePlayed", std::to_string(st.played)}};
    };

    routes["buddyplayerdetails"] = {
        [this, details](CallContext& ctx) -> Reply {
            // The player's own id is accepted here, unlike in the add and remove routes.
            const std::string other = Trim(ctx.P("BuddyID"));
            if (other.empty() || other.size() > 32) return Fail("Unknown player");
            json data;
            b.db_.Read([&](soci::session& sql) { data = details(sql, ctx.user_id, other); });
            if (data.is_null()) return Fail("Unknown player");
            return Ok("Success", data);
        },
        Access::Player,
        {}};

    // The shared body of addbuddy and removebuddy. Both can be repeated without harm: adding a
    // buddy twice or removing one who is not there succeeds with the same answer. Only this
    // player's row changes; the other player's list is left alone.
    auto buddy_change = [this, details](CallContext& ctx, bool add) -> Reply {
        const std::string other = Trim(ctx.P("BuddyID"));
        // "success" is text here, and data is an empty object, so the field is present in refusals
        // as well.
        auto refuse = [](const std::string& m) {
            return Fail(m, {{"success", "false"}, {"message", m}, {"data", json::object()}});
        };
        if (other.empty() || other.size() > 32 || other == ctx.user_id)
            return refuse("Unknown player");
        json data;
        const long long now = ctx.now_ms;
        b.db_.Write([&](soci::session& sql) {
            // An unknown id ends the transaction before the list is touched. `data` then stays
            // null, which is turned into the refusal below.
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
            // Read after the change and inside its transaction, so isDirectBuddy already shows the
            // new state: "true" after adding, "false" after removing.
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

    // Reports the room recorded for the player in current_rooms. When the stakes of a match are
    // returned, RefundLocked deletes the rows of its players for that room, and this route then
    // stops offering it.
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
                // Without a row `data` stays null, and the player is told that no game is running.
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
