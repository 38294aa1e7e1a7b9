// The free gold the lobby offers: the timed chest and the video bonus. Both pay from the promotion
// account, so the server alone decides when: the chest by its own clock (the device only shows a
// countdown), the video bonus only on the advert network's word that an advert was watched to
// its end, each once per period and each credit once in the ledger (its key names the period).
#include <spdlog/spdlog.h>

#include "api/backend_impl.h"

namespace korvani::api {

namespace {

// Seconds left of a cooldown that started at last_ms (0 when ready).
long long CooldownSecondsLeft(long long last_ms, long long cooldown_ms, long long now_ms) {
    if (last_ms <= 0) return 0;
    const long long left = last_ms + cooldown_ms - now_ms;
    return left > 0 ? (left + 999) / 1000 : 0;
}

enum class ClaimRead { Plain, Locked };

// When the player last took this kind of bonus (0: never). Locked (inside a claim's Write on
// PostgreSQL), the row is held, so two claims of one player take turns and the second sees the
// first; SQLite's writes take turns anyway.
long long LastClaimMs(soci::session& sql, ClaimRead read, const std::string& user,
                      const std::string& what) {
    long long last = 0;
    if (read == ClaimRead::Locked)
        sql << "SELECT last_ms FROM cooldowns WHERE user_id = :u AND kind = :k FOR UPDATE",
            soci::use(user), soci::use(what), soci::into(last);
    else
        sql << "SELECT last_ms FROM cooldowns WHERE user_id = :u AND kind = :k", soci::use(user),
            soci::use(what), soci::into(last);
    return sql.got_data() ? last : 0;
}

void SetLastClaim(soci::session& sql, const std::string& user, const std::string& what,
                  long long now) {
    sql << "INSERT INTO cooldowns (user_id, kind, last_ms) VALUES (:u, :k, :t) ON CONFLICT "
           "(user_id, kind) DO UPDATE SET last_ms = excluded.last_ms",
        soci::use(user), soci::use(what), soci::use(now);
}

constexpr const char* kMsgNoAdverts = "Video adverts are not available right now";
constexpr const char* kMsgAdvertUnverified = "The advert could not be verified";
constexpr const char* kMsgAdvertUsed = "This advert was already rewarded";
constexpr std::size_t kAdvertTokenBytesMax = 200;

}  // namespace

void Backend::Impl::RegisterBonus() {
    routes["videobonusgold"] = {
        [this](CallContext&) -> Reply {
            return Ok("Success", {{"BonusGold",
                                   FormatAmount(SettingMinor("video_bonus", 10 * kMinorPerUnit))}});
        },
        Access::Player,
        {}};

    // A view of an advert begins: the network's token for it, which proves completion once the
    // advert has run its length.
    routes["videoadstart"] = {
        [this](CallContext& ctx) -> Reply {
            if (!b.env_.adverts) return Fail(kMsgNoAdverts);
            const long long cooldown = SettingInt("video_cooldown_s", 3600) * 1000;
            long long last = 0;
            b.db_.Read([&](soci::session& sql) {
                last = LastClaimMs(sql, ClaimRead::Plain, ctx.user_id, "video");
            });
            if (const long long left = CooldownSecondsLeft(last, cooldown, ctx.now_ms); left > 0)
                return Fail("Next video bonus in " + std::to_string(left) + " seconds");
            const std::string token = b.env_.adverts->StartView(ctx.user_id, ctx.now_ms);
            if (token.empty()) return Fail(kMsgNoAdverts);
            return Ok("Success",
                      {{"Token", token}, {"Seconds", (b.env_.adverts->AdvertMs() + 999) / 1000}});
        },
        Access::Player,
        {}};

    routes["redeemvideobonus"] = {
        [this](CallContext& ctx) -> Reply {
            if (!b.env_.adverts) return Fail(kMsgNoAdverts);
            const std::string& token = ctx.P("Token");
            if (token.empty() || token.size() > kAdvertTokenBytesMax)
                return Fail(kMsgAdvertUnverified);
            const auto view = b.env_.adverts->Verify(ctx.user_id, token, ctx.now_ms);
            if (!view) return Fail(kMsgAdvertUnverified);
            const Minor bonus = SettingMinor("video_bonus", 10 * kMinorPerUnit);
            const long long cooldown = SettingInt("video_cooldown_s", 3600) * 1000;
            Reply reply = Fail(kMsgServerBusy);
            b.db_.Write([&](soci::session& sql) {
                const long long last = LastClaimMs(
                    sql, b.db_.kind() == DbKind::Postgres ? ClaimRead::Locked : ClaimRead::Plain,
                    ctx.user_id, "video");
                json data = {{"userId", ctx.user_id},
                             {"bonusGold", FormatAmount(bonus)},
                             {"lastRedeemed", last ? TimeText(last) : ""},
                             {"currentDate", TimeText(ctx.now_ms)},
                             {"upComingRedeemOn", TimeText((last ? last : ctx.now_ms) + cooldown)}};
                int used = 0;
                sql << "SELECT COUNT(*) FROM advert_views WHERE view_id = :v", soci::use(*view),
                    soci::into(used);
                if (used) {
                    reply = Fail(kMsgAdvertUsed);
                    return false;
                }
                if (const long long left = CooldownSecondsLeft(last, cooldown, ctx.now_ms);
                    left > 0) {
                    data["totalGold"] = FormatAmount(b.ledger_.Read(sql, ctx.user_id).Total());
                    reply = Fail("Next video bonus in " + std::to_string(left) + " seconds", data);
                    return false;
                }
                // The view is spent with the credit, in one transaction: a replayed token finds
                // its view here (or loses the race on the key) and credits nothing.
                sql << "INSERT INTO advert_views (view_id, user_id, created_ms) VALUES (:v, :u, "
                       ":t)",
                    soci::use(*view), soci::use(ctx.user_id), soci::use(ctx.now_ms);
                Posting p{"video:" + ctx.user_id + ":" + std::to_string(last),
                          "video",
                          ctx.user_id,
                          "Video bonus",
                          TransKind::Game,
                          {{kHousePromo, -bonus}, {AccountId(ctx.user_id, Purse::Bonus), bonus}}};
                if (bonus > 0 && b.ledger_.Post(sql, p, ctx.now_ms, NewId()) != PostResult::Done)
                    return false;
                SetLastClaim(sql, ctx.user_id, "video", ctx.now_ms);
                data["totalGold"] = FormatAmount(b.ledger_.Read(sql, ctx.user_id).Total());
                data["lastRedeemed"] = TimeText(ctx.now_ms);
                data["upComingRedeemOn"] = TimeText(ctx.now_ms + cooldown);
                reply = Ok("Video bonus of " + FormatAmount(bonus) + " added", data);
                return true;
            });
            return reply;
        },
        Access::Player,
        {}};

    routes["getofferdetail"] = {
        [this](CallContext& ctx) -> Reply {
            const long long cooldown = SettingInt("chest_cooldown_s", 4 * 3600) * 1000;
            long long last = 0;
            b.db_.Read([&](soci::session& sql) {
                last = LastClaimMs(sql, ClaimRead::Plain, ctx.user_id, "chest");
            });
            return Ok("Success",
                      {{"TotalSecond", CooldownSecondsLeft(last, cooldown, ctx.now_ms)},
                       {"Coin", ToDouble(SettingMinor("chest_coin", 20 * kMinorPerUnit))}});
        },
        Access::Player,
        {}};

    routes["colletoffer"] = {
        [this](CallContext& ctx) -> Reply {
            const long long cooldown = SettingInt("chest_cooldown_s", 4 * 3600) * 1000;
            const Minor coin = SettingMinor("chest_coin", 20 * kMinorPerUnit);
            Reply reply = Fail(kMsgServerBusy);
            b.db_.Write([&](soci::session& sql) {
                const long long last = LastClaimMs(
                    sql, b.db_.kind() == DbKind::Postgres ? ClaimRead::Locked : ClaimRead::Plain,
                    ctx.user_id, "chest");
                if (CooldownSecondsLeft(last, cooldown, ctx.now_ms) > 0) {
                    reply = Fail("The chest is not ready yet");
                    return false;
                }
                // One credit per opening: the key names the claim this one follows.
                Posting p{"chest:" + ctx.user_id + ":" + std::to_string(last),
                          "chest",
                          ctx.user_id,
                          "Free chest",
                          TransKind::Game,
                          {{kHousePromo, -coin}, {AccountId(ctx.user_id, Purse::Bonus), coin}}};
                if (coin > 0 && b.ledger_.Post(sql, p, ctx.now_ms, NewId()) != PostResult::Done)
                    return false;
                SetLastClaim(sql, ctx.user_id, "chest", ctx.now_ms);
                reply = Ok("Collected " + FormatAmount(coin) + " gold");
                return true;
            });
            return reply;
        },
        Access::Player,
        {}};
}

}  // namespace korvani::api
