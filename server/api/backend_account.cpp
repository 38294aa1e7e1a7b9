// Accounts: sign-up with a one-time code, sign-in by mobile number, Facebook or Google, sessions,
// passwords and the profile calls.
#include <sodium.h>
#include <spdlog/spdlog.h>

#include "api/backend_impl.h"
#include "api/prepared.h"
#include "common/log_text.h"
#include "records/json.h"

namespace korvani::api {

namespace {

// Both password limits are compared with std::string::size(), so they count bytes, and new
// passwords are trimmed before the comparison.
constexpr std::size_t kPasswordCharsMin = 4;
// Bounds the input handed to the password hash. Login applies it too, before any throttle lookup
// or hashing is done.
constexpr std::size_t kPasswordBytesMax = 128;
// Passed to ValidName for sign-up names and nicknames; updateuserdata uses its own tighter limit
// of 15.
constexpr std::size_t kUserNameCharsMax = 30;
// Six digits give only a million possible codes, so the short expiry and the try counters limit
// guessing, not the length of the code. Requests accept up to 12 characters and leave the rest to
// the hash comparison.
constexpr std::size_t kCodeDigits = 6;
// Stored device details are cut to these (on a character boundary).
constexpr std::size_t kDeviceIdBytesMax = 128;
constexpr std::size_t kDeviceTypeBytesMax = 32;
constexpr std::size_t kDeviceTokenBytesMax = 512;
// The order here must match the soci::into list in LoadUser, because columns are paired with
// targets by position. A column added in one place must be added at the same position in the
// other. COALESCE covers columns that may be NULL: SOCI throws when a NULL is fetched into a
// target that has no indicator.
constexpr const char* kUserColumns =
    "user_id, COALESCE(mobile, ''), COALESCE(facebook_id, ''), COALESCE(google_id, ''), "
    "COALESCE(referral_code, ''), user_name, nickname, email, password_hash, register_type, "
    "photo, country_id, device_id, device_type, device_token, fcm_token, referred_by, ac_holder, "
    "ac_number, ifsc, paytm_number, paytm_holder, upi_id, is_active, is_verified, is_new_user, "
    "is_online, created_ms";

// Rows older than this are purged when a new sign-up or a new number claim is stored. The code
// itself has its own expiry in expires_ms, so a claim can outlive its code and be given another
// one.
constexpr std::int64_t kClaimTtlMs = 60 * 60 * 1000;  // a sign-up may be confirmed this long

// Rounds up to whole seconds so that a short wait never reads as 0: 1 ms gives (1 + 999) / 1000 =
// 1, 1000 ms gives 1 and 1500 ms gives 2499 / 1000 = 2.
std::string TooManyPasswordsMessage(std::int64_t wait_ms) {
    return "Too many wrong passwords, please try again in " +
           std::to_string((wait_ms + 999) / 1000) + " seconds";
}

// Binds a nullable unique column: '' is stored as NULL so that many players may lack it.
struct Nullable {
    // Must stay declared before ind. Members are initialised in declaration order, and ind is
    // worked out from value after the argument has been moved into it.
    std::string value;
    soci::indicator ind;
    // soci::use keeps references to value and ind, so the object has to live until the statement
    // has run; insert_user therefore holds its three in named locals.
    explicit Nullable(std::string v)
        : value(std::move(v)), ind(value.empty() ? soci::i_null : soci::i_ok) {}
};

}  // namespace

// Returns the whole row, or nullopt when nothing matches. The column name becomes part of the SQL
// text while the value is bound. Taking the caller's session lets the lookup run inside a write
// that is already open, next to the changes that depend on it.
std::optional<UserRow> Backend::Impl::LoadUser(soci::session& sql, const std::string& column,
                                               const std::string& value) {
    // column is one of our own literals, never input.
    UserRow u;
    // The targets follow kUserColumns one for one. Two neighbouring string columns swapped here
    // would still compile and run, and would quietly exchange their values.
    const auto run = RunPrepared(
        b.db_, sql, std::string("SELECT ") + kUserColumns + " FROM users WHERE " + column + " = :v",
        soci::use(value), soci::into(u.user_id), soci::into(u.mobile), soci::into(u.facebook_id),
        soci::into(u.google_id), soci::into(u.referral_code), soci::into(u.user_name),
        soci::into(u.nickname), soci::into(u.email), soci::into(u.password_hash),
        soci::into(u.register_type), soci::into(u.photo), soci::into(u.country_id),
        soci::into(u.device_id), soci::into(u.device_type), soci::into(u.device_token),
        soci::into(u.fcm_token), soci::into(u.referred_by), soci::into(u.ac_holder),
        soci::into(u.ac_number), soci::into(u.ifsc), soci::into(u.paytm_number),
        soci::into(u.paytm_holder), soci::into(u.upi_id), soci::into(u.is_active),
        soci::into(u.is_verified), soci::into(u.is_new_user), soci::into(u.is_online),
        soci::into(u.created_ms));
    if (!run.got_data) return std::nullopt;
    return u;
}

// Reads the running totals that back the level, league and win rate shown in both profile forms.
PlayerStats Backend::Impl::LoadStats(soci::session& sql, const std::string& user_id) {
    // The counters settlements keep (AddStats); no row: the player has not finished a match.
    PlayerStats s;
    // The figures are reset when no row came back, so the caller gets a clean zero record rather
    // than whatever the fetch left in the bound fields.
    if (!RunPrepared(b.db_, sql,
                     "SELECT played, wins, wins2, wins3, wins4, private_wins, earning FROM "
                     "player_stats WHERE user_id = :u",
                     soci::use(user_id), soci::into(s.played), soci::into(s.wins),
                     soci::into(s.wins2), soci::into(s.wins3), soci::into(s.wins4),
                     soci::into(s.private_wins), soci::into(s.earning))
             .got_data)
        s = {};
    return s;
}

// Adds to the stored totals, so it is not repeatable: a second call for the same seat counts the
// match twice. It has to run once per settled seat, in the session that records the settlement.
void Backend::Impl::AddStats(soci::session& sql, const std::string& user_id,
                             const SettledSeat& seat) {
    // One seat's share of the figures, as PlayerStats defines them.
    PlayerStats d;
    d.Count(seat);
    // The first match inserts the row; later ones take the conflict branch, where excluded is the
    // row that could not be inserted. With 10 matches stored and d.played at 1, played becomes 10
    // + 1 = 11. Adding in SQL avoids a separate read that another writer could overtake.
    RunPrepared(b.db_, sql,
                "INSERT INTO player_stats (user_id, played, wins, wins2, wins3, wins4, "
                "private_wins, earning) VALUES (:u, :p, :w, :w2, :w3, :w4, :pw, :e) ON CONFLICT "
                "(user_id) DO UPDATE SET played = player_stats.played + excluded.played, "
                "wins = player_stats.wins + excluded.wins, "
                "wins2 = player_stats.wins2 + excluded.wins2, "
                "wins3 = player_stats.wins3 + excluded.wins3, "
                "wins4 = player_stats.wins4 + excluded.wins4, "
                "private_wins = player_stats.private_wins + excluded.private_wins, "
                "earning = player_stats.earning + excluded.earning",
                soci::use(user_id), soci::use(d.played), soci::use(d.wins), soci::use(d.wins2),
                soci::use(d.wins3), soci::use(d.wins4), soci::use(d.private_wins),
                soci::use(d.earning));
}

// A notice counts as unread unless this player has a state row marking it read or deleted, so a
// notice with no state row at all is unread. With 3 shared notices, one of them read, and 2
// personal ones untouched, the result is 2 + 2 = 4.
int Backend::Impl::UnreadCount(soci::session& sql, const std::string& user_id) {
    // The user id is bound three times under different names, once for each place it occurs. The
    // test for a non-empty user_id in the second half keeps shared notices from being counted
    // twice if an empty id were passed.
    int count = 0;
    // Everyone's notices and the player's own, counted apart: SQLite plans the two as one
    // `IN` list, which builds a temporary table on every call.
    RunPrepared(b.db_, sql,
                "SELECT (SELECT COUNT(*) FROM notices n WHERE n.user_id = '' AND NOT EXISTS "
                "(SELECT 1 FROM notice_states s WHERE s.notice_id = n.notice_id AND s.user_id = "
                ":u AND (s.is_read = 1 OR s.deleted = 1))) + (SELECT COUNT(*) FROM notices n "
                "WHERE n.user_id = :u2 AND n.user_id <> '' AND NOT EXISTS (SELECT 1 FROM "
                "notice_states s WHERE s.notice_id = n.notice_id AND s.user_id = :u3 AND "
                "(s.is_read = 1 OR s.deleted = 1)))",
                soci::use(user_id), soci::use(user_id), soci::use(user_id), soci::into(count));
    return count;
}

// Leaves name and flag untouched when no entry matches, so callers pass in empty strings and an
// unknown country shows as blank.
static void CountryOf(const json& countries, const std::string& id, std::string& name,
                      std::string& flag) {
    // The is_object test has to come first, because json::value throws on anything that is not an
    // object. There is no break, so with duplicate ids the last entry wins.
    for (const auto& c : countries)
        if (c.is_object() && c.value("CountryId", "") == id) {
            name = c.value("CountryName", "");
            flag = c.value("CountryFlag", "");
        }
}

// Builds the profile sent with a sign-in, while UpdateProfile builds the one for getuserdata. The
// two overlap, so a new profile figure usually belongs in both. Key spelling and value types are
// part of the answer's format: level and win counts go out as text, balances as numbers, and
// isReffered as the text "true" or "false".
json Backend::Impl::ProfileJson(const UserRow& u, const Balances& bal, const PlayerStats& st) {
    const auto cached = Cached();
    std::string country_name, country_flag;
    CountryOf(cached->Content("countries"), u.country_id, country_name, country_flag);
    int players = 0, tables = 0;
    OnlineCounts(players, tables);
    const Minor bonus_per = SettingMinor("bonus_percent", 10 * kMinorPerUnit);
    return json{{"facebookid", u.facebook_id},
                {"googleid", u.google_id},
                {"userId", u.user_id},
                {"countryId", u.country_id},
                {"countryName", country_name},
                {"countryFlag", country_flag},
                {"userName", u.user_name},
                {"Nickname", u.nickname},
                {"registerType", u.register_type},
                {"emailId", u.email},
                {"photo", u.photo},
                {"deviceId", u.device_id},
                {"deviceType", u.device_type},
                {"isActive", u.is_active != 0},
                {"status", true},
                {"msg", "RegistrationOrUpdate"},
                {"createDate", TimeText(u.created_ms)},
                {"devicetoken", u.device_token},
                {"level", std::to_string(st.Level())},
                {"totalEarning", ToDouble(st.earning)},
                {"currentGold", ToDouble(bal.Total())},
                {"playerId", u.user_id},
                {"league", st.League()},
                {"gamesWon", std::to_string(st.wins)},
                {"WinRate", std::to_string(st.WinRate())},
                {"player2Win", std::to_string(st.wins2)},
                {"player3Win", std::to_string(st.wins3)},
                {"player4Win", std::to_string(st.wins4)},
                {"latitude", ""},
                {"longitude", ""},
                {"fbFriends", ""},
                {"isReffered", u.referred_by.empty() ? "false" : "true"},
                {"gamePlayed", std::to_string(st.played)},
                {"OnlinePlayers", players},
                {"OnlineTables", tables},
                {"Password", ""},
                {"PrivateTableWin", std::to_string(st.private_wins)},
                {"RoomCode", ""},
                {"IsBot", false},
                {"ReferralCode", u.referral_code},
                {"BonusAmt", ToDouble(SettingMinor("referral_bonus", 50 * kMinorPerUnit))},
                {"MobileNo", u.mobile},
                {"AcHolderName", u.ac_holder},
                {"AcNumber", u.ac_number},
                {"IFSC", u.ifsc},
                {"PaytmNumber", u.paytm_number},
                {"PaytmHolderName", u.paytm_holder},
                {"UPIId", u.upi_id},
                {"IsNewUser", u.is_new_user != 0},
                {"WinningBal", ToDouble(bal.winnings)},
                {"BonusBal", ToDouble(bal.bonus)},
                {"BonusPer", ToDouble(bonus_per)},
                {"DepositBal", ToDouble(bal.deposit)}};
}

// Fills the record form of the profile from data the caller has already loaded; the only lookups
// made here are the country list, the online counts and the settings. Unlike ProfileJson it
// carries the unread count.
records::ModelSocialProfile::UpdatePlayerProfile Backend::Impl::UpdateProfile(const UserRow& u,
                                                                              const Balances& bal,
                                                                              const PlayerStats& st,
                                                                              int unread) {
    const auto cached = Cached();
    std::string country_name, country_flag;
    CountryOf(cached->Content("countries"), u.country_id, country_name, country_flag);
    int players = 0, tables = 0;
    OnlineCounts(players, tables);
    records::ModelSocialProfile::UpdatePlayerProfile p;
    p.photo = u.photo;
    p.UserName = u.user_name;
    p.Nickname = u.nickname;
    p.countryFlag = country_flag;
    p.Level = std::to_string(st.Level());
    // The earnings and the total balance are formatted text in this record, while the separate
    // winnings, bonus and deposit balances below are numbers.
    p.TotalEarning = FormatAmount(st.earning);
    p.CurrentGold = FormatAmount(bal.Total());
    p.PlayerId = u.user_id;
    p.League = st.League();
    p.GamesWon = std::to_string(st.wins);
    p.WinRate = std::to_string(st.WinRate());
    p.TwoPlayerWins = std::to_string(st.wins2);
    p.ThreePlayerWins = std::to_string(st.wins3);
    p.FourPlayerWins = std::to_string(st.wins4);
    p.PrivateTableWin = std::to_string(st.private_wins);
    p.ReferralCode = u.referral_code;
    p.BonusAmt = ToDouble(SettingMinor("referral_bonus", 50 * kMinorPerUnit));
    p.MobileNo = u.mobile;
    p.AcHolderName = u.ac_holder;
    p.AcNumber = u.ac_number;
    p.IFSC = u.ifsc;
    p.PaytmNumber = u.paytm_number;
    p.PaytmHolderName = u.paytm_holder;
    p.UPIId = u.upi_id;
    p.OnlinePlayer = players;
    p.OnlineTables = tables;
    p.GamePlayed = static_cast<int>(st.played);
    p.IsLoggedIn = true;
    // The password fields are sent blank in both profile forms; the stored hash in UserRow must
    // not be copied into either of them.
    p.CurrentPassword = std::string();
    p.UnreadMsg = unread;
    p.IsNewUser = u.is_new_user != 0;
    p.WinningBal = ToDouble(bal.winnings);
    p.BonusBal = ToDouble(bal.bonus);
    p.BonusPer = ToDouble(SettingMinor("bonus_percent", 10 * kMinorPerUnit));
    p.DepositBal = ToDouble(bal.deposit);
    return p;
}

// Returns the encoded Argon2id hash, or an empty string when hashing fails, for instance because
// the memory could not be allocated. An empty result must not be stored as a password:
// CheckPassword refuses every password for it.
std::string Backend::Impl::HashPassword(const std::string& password) {
    // libsodium writes a NUL-terminated string of at most this size, which holds the salt and the
    // cost settings beside the hash, so no separate salt column is needed.
    char out[crypto_pwhash_STRBYTES];
    int result = -1;
    // The job writes to locals through references and result is read on the next line, so this
    // relies on Run returning only after the job has finished.
    hash_workers->Run([&] {
        result = crypto_pwhash_str_alg(out, password.data(), password.size(), b.config_.pwhash_ops,
                                       b.config_.pwhash_mem_bytes, crypto_pwhash_ALG_ARGON2ID13);
    });
    if (result != 0) return {};
    return out;
}

// The cost settings are read from the stored hash, not from the configuration, so raising
// pwhash_ops or pwhash_mem_bytes leaves existing passwords usable.
bool Backend::Impl::CheckPassword(const std::string& hash, const std::string& password) {
    // Accounts made through Facebook or Google are created without a password. This keeps password
    // login closed for them until one is set.
    if (hash.empty()) return false;
    int result = -1;
    hash_workers->Run(
        [&] { result = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()); });
    return result == 0;
}

// Returns the plain token, which exists only in this result: the table gets its hash, so a lost
// token cannot be read back and the player has to sign in again. Call it inside a write, so that
// ending the old sessions and adding the new one take effect together.
std::string Backend::Impl::StartSession(soci::session& sql, const std::string& user_id,
                                        const std::string& device_id) {
    // One active device per account: a new sign-in ends every earlier session.
    sql << "UPDATE sessions SET revoked = 1 WHERE user_id = :u AND revoked = 0", soci::use(user_id);
    // VerifyToken hashes the presented token in the same way, so the two must keep using the same
    // function.
    const std::string token = b.env_.random->Hex(32);
    const std::string hash = HashHex(token);
    // One reading of the clock serves the creation time, the expiry and the clean-up below, so the
    // new row is measured against the same moment it was created.
    const long long now = Now();
    const long long expires = now + b.config_.session_ttl_ms;
    sql << "INSERT INTO sessions (token_hash, user_id, device_id, created_ms, expires_ms, revoked) "
           "VALUES (:h, :u, :d, :c, :e, 0)",
        soci::use(hash), soci::use(user_id), soci::use(device_id), soci::use(now),
        soci::use(expires);
    // Expired and revoked sessions of this player are of no further use.
    sql << "DELETE FROM sessions WHERE user_id = :u AND (expires_ms <= :n OR (revoked = 1 AND "
           "created_ms < :old))",
        soci::use(user_id), soci::use(now), soci::use(now - b.config_.session_ttl_ms);
    // The account's device follows the latest sign-in, and the player counts as online until
    // logout clears the flag.
    sql << "UPDATE users SET device_id = :d, is_online = 1 WHERE user_id = :u",
        soci::use(device_id), soci::use(user_id);
    return token;
}

// Maps a session token to its player. An unknown, revoked or expired token and a deactivated
// account all give the same nullopt, so the caller cannot tell them apart.
std::optional<std::string> Backend::Impl::VerifyToken(const std::string& token) {
    // Refuses empty and oversized input before any hashing or database work is spent on it.
    if (token.empty() || token.size() > 128) return std::nullopt;
    const std::string hash = HashHex(token);
    std::string user;
    int active = 0;
    const long long now = Now();
    // The join reads is_active on each check, so deactivating an account stops its open sessions
    // without touching the sessions table. The expiry is strict: a session that expires exactly
    // now is already over.
    b.db_.Read([&](soci::session& sql) {
        sql << "SELECT s.user_id, u.is_active FROM sessions s JOIN users u ON u.user_id = "
               "s.user_id WHERE s.token_hash = :h AND s.revoked = 0 AND s.expires_ms > :n",
            soci::use(hash), soci::use(now), soci::into(user), soci::into(active);
        if (!sql.got_data()) user.clear();
    });
    if (user.empty() || !active) return std::nullopt;
    return user;
}

// Applies the sending limits for a number, records the send and returns a fresh code. It neither
// stores nor texts the code; SendCode and SendClaimCode do that. Sign-up, number change and
// password reset all draw on the same allowance, because otp_sends is keyed by number alone. On
// refusal, error holds the text for the player.
std::optional<std::string> Backend::Impl::NewCode(soci::session& sql, const std::string& mobile,
                                                  std::string& error) {
    const long long now = Now();
    const long long hour_ago = now - 3600 * 1000;
    int sends = 0;
    long long last = 0;
    // MAX over no rows is NULL, so the indicator is needed: it tells a number with no send in the
    // last hour from one whose last send time is known.
    soci::indicator last_ind;
    sql << "SELECT COUNT(*), MAX(sent_ms) FROM otp_sends WHERE mobile = :m AND sent_ms > :t",
        soci::use(mobile), soci::use(hour_ago), soci::into(sends), soci::into(last, last_ind);
    // The count is taken before this send is recorded. With a limit of 5, four earlier sends let
    // the fifth through, and five earlier sends refuse the sixth.
    if (sends >= b.config_.otp_sends_per_hour_max) {
        error = "Too many codes requested for this number, please try again later";
        return std::nullopt;
    }
    // With a gap of 30000 ms and the last send at 100000, a request at 129999 is refused and one
    // at 130000 passes.
    if (last_ind == soci::i_ok && now - last < b.config_.otp_resend_gap_ms) {
        error = "Please wait a little before asking for another code";
        return std::nullopt;
    }
    // The send is recorded before the text goes out. Callers end their write with false when
    // texting fails, so the record is dropped with the rest of the changes.
    sql << "INSERT INTO otp_sends (mobile, sent_ms) VALUES (:m, :t)", soci::use(mobile),
        soci::use(now);
    // Rows outside the hour no longer affect either limit. Deleting at <= complements the > in the
    // count above, so no row falls between the two.
    sql << "DELETE FROM otp_sends WHERE mobile = :m AND sent_ms <= :t", soci::use(mobile),
        soci::use(hour_ago);
    return b.env_.random->Digits(kCodeDigits);
}

// Composes and sends the message. Only "reset" gets the temporary-password wording; sign-up and
// number changes share the other text. On failure it fills error and returns false, and the caller
// is expected to give up its write.
bool Backend::Impl::TextCode(const std::string& mobile, const std::string& purpose,
                             const std::string& code, std::string& error) {
    const std::string text =
        purpose == "reset"
            ? "Your Korvani temporary password is " + code + ". It is valid for one hour."
            : "Your Korvani code is " + code + ". It expires in 5 minutes.";
    if (!b.env_.sms->Send({mobile, text})) {
        error = "Could not send the code, please try again";
        return false;
    }
    return true;
}

// Issues a code tied to a number for an existing account. It is used for password resets, where
// login later accepts the code in place of the password.
bool Backend::Impl::SendCode(soci::session& sql, const std::string& mobile,
                             const std::string& user_id, const std::string& purpose,
                             std::string& error) {
    auto code = NewCode(sql, mobile, error);
    if (!code) return false;
    // login rebuilds exactly this string, number, colon, code, to test a temporary password.
    // Changing the format here alone would make every reset code fail.
    const std::string hash = HashHex(mobile + ":" + *code);
    const long long expires =
        Now() + (purpose == "reset" ? b.config_.reset_ttl_ms : b.config_.otp_ttl_ms);
    // There is one row per number, so a new code replaces the previous one and starts with a fresh
    // set of tries. How often that can happen is held down by the limits in NewCode.
    sql << "INSERT INTO otps (mobile, user_id, code_hash, expires_ms, tries, purpose) VALUES (:m, "
           ":u, :h, :e, 0, :p) ON CONFLICT (mobile) DO UPDATE SET user_id = excluded.user_id, "
           "code_hash = excluded.code_hash, expires_ms = excluded.expires_ms, tries = 0, "
           "purpose = excluded.purpose",
        soci::use(mobile), soci::use(user_id), soci::use(hash), soci::use(expires),
        soci::use(purpose);
    if (!TextCode(mobile, purpose, *code, error)) return false;
    spdlog::info("code sent for {} ({})", purpose, logtext::LogText(user_id));
    return true;
}

// Issues a code for one waiting claim. The claim row must already exist, since this only updates
// it; a repeat request replaces the old code and resets its tries.
bool Backend::Impl::SendClaimCode(soci::session& sql, const std::string& claim_id,
                                  const std::string& mobile, const std::string& purpose,
                                  std::string& error) {
    auto code = NewCode(sql, mobile, error);
    if (!code) return false;
    // The hash covers the claim id, so the same six digits sent for another claim on the number do
    // not match this one. CheckClaimCode builds the same string.
    const std::string hash = HashHex(claim_id + ":" + *code);
    const long long expires = Now() + b.config_.otp_ttl_ms;
    sql << "UPDATE number_claims SET code_hash = :h, expires_ms = :e, tries = 0 WHERE claim_id = "
           ":c",
        soci::use(hash), soci::use(expires), soci::use(claim_id);
    if (!TextCode(mobile, purpose, *code, error)) return false;
    spdlog::info("code sent for {} claim {}", purpose, claim_id);
    return true;
}

// Checks one guess against a claim and says how it went. It does not remove the claim on success;
// callers delete it once they have acted on it. With a limit of 3, wrong guesses give Wrong, Wrong
// and WrongLast, and a fourth gives TooManyTries even if it is right. Callers must let the write
// stand after a wrong guess, or the counted try is lost.
Backend::Impl::ClaimCheck Backend::Impl::CheckClaimCode(soci::session& sql,
                                                        const std::string& claim_id,
                                                        const std::string& code,
                                                        std::int64_t now_ms) {
    // The try is taken first, in one statement: concurrent guesses queue on the row and each
    // sees the count the one before it left.
    const int tries_max = b.config_.otp_tries_max;
    soci::statement take =
        (sql.prepare << "UPDATE number_claims SET tries = tries + 1 WHERE claim_id = :c AND "
                        "tries < :t",
         soci::use(claim_id), soci::use(tries_max));
    // Passing true makes SOCI exchange the bound data as part of the execution, so the claim id
    // and the limit reach the statement.
    take.execute(true);
    std::string code_hash;
    long long expires = 0;
    int tries = 0;
    sql << "SELECT code_hash, expires_ms, tries FROM number_claims WHERE claim_id = :c",
        soci::use(claim_id), soci::into(code_hash), soci::into(expires), soci::into(tries);
    // Tested before the affected-row count, because a missing claim also updates no rows and would
    // otherwise be reported as too many tries.
    if (!sql.got_data()) return ClaimCheck::Missing;
    if (take.get_affected_rows() != 1) return ClaimCheck::TooManyTries;
    // An expired code has used up a try by now, and a claim whose code was never sent still has
    // expires_ms 0 and ends here as well.
    if (expires <= now_ms) return ClaimCheck::Expired;
    // tries already includes this guess, so reaching the limit means this was the last one. A
    // right code on the last try never gets to this test and is confirmed.
    if (!ConstantTimeEqual(code_hash, HashHex(claim_id + ":" + code)))
        return tries >= tries_max ? ClaimCheck::WrongLast : ClaimCheck::Wrong;
    return ClaimCheck::Confirmed;
}

// Credits the welcome amounts to a new account. The ledger accounts must exist first, which
// insert_user sees to. Returning false tells the caller to give up the whole sign-up, so that no
// account is left without its gold.
bool Backend::Impl::GrantStartingGold(soci::session& sql, const std::string& user_id) {
    const Minor bonus = SettingMinor("start_bonus", 100 * kMinorPerUnit);
    const Minor deposit = SettingMinor("start_deposit", 500 * kMinorPerUnit);
    // With both settings at zero there is nothing to move, so no posting is made and the grant
    // counts as done.
    if (bonus + deposit == 0) return true;
    // The entries sum to zero: with the defaults, the promo account gives 600 units while the
    // bonus purse gets 100 and the deposit purse 500. The key is built from the user id, so each
    // account has a single grant.
    Posting p{"start:" + user_id,
              "start",
              user_id,
              "Welcome gold",
              TransKind::Deposit,
              {{kHousePromo, -(bonus + deposit)},
               {AccountId(user_id, Purse::Bonus), bonus},
               {AccountId(user_id, Purse::Deposit), deposit}}};
    const auto r = b.ledger_.Post(sql, p, Now(), NewId());
    // Duplicate means a posting with this key is already in the ledger, which is as good as having
    // made it now.
    return r == PostResult::Done || r == PostResult::Duplicate;
}

// Links a player to the one who referred them and pays both sides. The caller must already have
// made sure that the referrer exists, is someone else, and that no referral was applied before,
// since referred_by is overwritten without a check.
static bool ApplyReferral(Backend::Impl& impl, Ledger& ledger, soci::session& sql,
                          const std::string& user_id, const std::string& referrer_id,
                          std::int64_t now) {
    const Minor bonus = impl.SettingMinor("referral_bonus", 50 * kMinorPerUnit);
    sql << "UPDATE users SET referred_by = :r WHERE user_id = :u", soci::use(referrer_id),
        soci::use(user_id);
    // The link is still recorded when the bonus is set to zero; only the payments are left out.
    if (bonus == 0) return true;
    for (const auto& [who, key] : {std::pair{referrer_id, std::string("referrer")},
                                   std::pair{user_id, std::string("referee")}}) {
        // Both keys carry the id of the referred player. If 22 was referred by 11,
        // "referral:22:referrer" pays 11 and "referral:22:referee" pays 22, so a referrer can earn
        // for many players but only once for each. At the default the promo account gives 50 units
        // twice.
        Posting p{"referral:" + user_id + ":" + key,
                  "referral",
                  who,
                  "Referral bonus",
                  TransKind::Game,
                  {{kHousePromo, -bonus}, {AccountId(who, Purse::Bonus), bonus}}};
        const auto r = ledger.Post(sql, p, now, impl.NewId());
        if (r != PostResult::Done && r != PostResult::Duplicate) return false;
    }
    return true;
}

// Common last step of password, social and code sign-in: opens the session and builds the profile
// in one write. It starts a write of its own, so callers invoke it after theirs has ended. The
// caller must have checked the credentials and is_active, because nothing is checked here.
Reply Backend::Impl::SignInReply(CallContext& ctx, const std::string& user_id,
                                 const std::string& device_id) {
    std::string token;
    json profile;
    bool ok = false;
    const auto status = b.db_.Write([&](soci::session& sql) {
        token = StartSession(sql, user_id, device_id);
        // Loaded after StartSession so that the profile shows the device id just stored.
        auto user = LoadUser(sql, "user_id", user_id);
        if (!user) return false;
        profile = ProfileJson(*user, b.ledger_.Read(sql, user_id), LoadStats(sql, user_id));
        ok = true;
        return true;
    });
    // Both flags matter: ok is set before the write has ended, so it can be true although the
    // write failed in the end.
    if (!status.ok || !ok) return Fail(kMsgServerBusy);
    // The token is handed to the call context only after the write has succeeded, so a connection
    // is never bound to a session that was not stored.
    ctx.bind_user_id = user_id;
    ctx.bind_token = token;
    spdlog::info("player {} signed in", logtext::LogText(user_id));
    return Ok("Login successfully", profile);
}

namespace {

// Ten digits with the first from 1 to 9, so the id keeps its length if it is ever read as a
// number. Uniqueness is not ensured here; callers check the result against the tables.
std::string NewUserId(RandomSource& random) {
    return std::to_string(1 + random.Uniform(9)) + random.Digits(9);
}

std::string NewReferralCode(RandomSource& random) {
    // I, O, 0 and 1 are left out because they are easily confused when a code is read aloud or
    // typed. That leaves 24 letters and 8 digits, 32 characters in all.
    static constexpr char kChars[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string code;
    for (int i = 0; i < 8; ++i)
        code += kChars[random.Uniform(sizeof kChars - 1)];
    return code;
}

}  // namespace

// Fills the route table with the account calls. The handlers are stored and run after this
// function has returned, so the local lambdas they use are captured by copy, never by reference.
void Backend::Impl::RegisterAccount() {
    auto& random = *b.env_.random;

    // Shared by social sign-in and code confirmation. It fills in the referral code, the creation
    // time and, if missing, the id in the caller's row, then stores the user and opens the ledger
    // accounts. It must run inside the caller's write, after the caller has found the number or
    // social id free. random refers to the generator held in b.env_, not to something local.
    auto insert_user = [this, &random](soci::session& sql, UserRow& u) {
        const bool chosen_id = !u.user_id.empty();  // a sign-up's id was given with its code
        for (int attempt = 0; attempt < 5; ++attempt) {
            // A chosen id stays fixed through all attempts and only the referral code is drawn
            // again, because the player's phone already knows the id from the sign-up reply.
            if (!chosen_id) u.user_id = NewUserId(random);
            u.referral_code = NewReferralCode(random);
            int taken = 0;
            sql << "SELECT COUNT(*) FROM users WHERE user_id = :u OR referral_code = :r",
                soci::use(u.user_id), soci::use(u.referral_code), soci::into(taken);
            if (!taken) break;
        }
        // These locals must outlive the INSERT, which binds their members by reference.
        Nullable mobile(u.mobile), fb(u.facebook_id), google(u.google_id);
        const long long now = Now();
        u.created_ms = now;
        sql << "INSERT INTO users (user_id, mobile, facebook_id, google_id, referral_code, "
               "user_name, nickname, email, password_hash, register_type, photo, country_id, "
               "device_id, device_type, device_token, fcm_token, is_active, is_verified, "
               "is_new_user, referred_by, ac_holder, ac_number, ifsc, paytm_number, "
               "paytm_holder, upi_id, is_online, created_ms) VALUES (:id, :m, :fb, :g, :rc, :un, "
               ":nn, :em, :ph, :rt, :photo, :c, :d, :dt, :tok, '', 1, :v, 1, '', '', '', '', "
               "'', '', '', 0, :cr)",
            soci::use(u.user_id), soci::use(mobile.value, mobile.ind), soci::use(fb.value, fb.ind),
            soci::use(google.value, google.ind), soci::use(u.referral_code), soci::use(u.user_name),
            soci::use(u.nickname), soci::use(u.email), soci::use(u.password_hash),
            soci::use(u.register_type), soci::use(u.photo), soci::use(u.country_id),
            soci::use(u.device_id), soci::use(u.device_type), soci::use(u.device_token),
            soci::use(u.is_verified), soci::use(now);
        // Has to come before any posting for the player: both the starting gold and the referral
        // bonus credit these purses.
        b.ledger_.CreatePlayerAccounts(sql, u.user_id);
    };

    // First half of a sign-up: checks the form and stores it as a claim with a code on its way to
    // the phone. No user row exists until otpvarification confirms the code.
    auto sign_up = [this](CallContext& ctx) -> Reply {
        const std::string name = Trim(ctx.P("userName"));
        const std::string password = Trim(ctx.P("password"));
        const std::string email = Trim(ctx.P("emailid"));
        const std::string mobile = Trim(ctx.P("MobileNo"));
        const std::string referral = Trim(ctx.P("ReferralCode"));
        if (!ValidName(name, 4, kUserNameCharsMax))
            return Fail("Username Minimum 4 character are required!");
        if (password.size() < kPasswordCharsMin || password.size() > kPasswordBytesMax)
            return Fail("Password Minimum 4 character are required!");
        if (!ValidEmail(email)) return Fail("Please Enter a valid Email!");
        if (!ValidMobile(mobile)) return Fail("Please Enter a valid Mobile No.!");
        // Hashed before the write begins, so that the slow work does not hold up other database
        // writers. It also comes after the cheap form checks, which spare the work for bad input.
        const std::string hash = HashPassword(password);
        if (hash.empty()) return Fail(kMsgServerBusy);
        Reply reply;
        const auto status = b.db_.Write([&](soci::session& sql) {
            std::string referrer;
            if (!referral.empty()) {
                // The code is resolved to a user id now and only the id is kept with the claim, so
                // a mistyped code is reported while the player can still correct it.
                auto r = LoadUser(sql, "referral_code", referral);
                if (!r) {
                    reply = Fail("Invalid referral code");
                    return false;
                }
                referrer = r->user_id;
            }
            // Checked again in otpvarification, since another claim on the same number may be
            // confirmed in the meantime.
            if (LoadUser(sql, "mobile", mobile)) {
                reply = Fail("This mobile number is already registered, please login");
                return false;
            }
            // Every sign-up waits as a claim of its own, with the account id it will get and its
            // own code: another sign-up of the same number is another claim and never touches
            // this one, and the code that reaches the phone confirms exactly one of them.
            const long long now = Now();
            sql << "DELETE FROM number_claims WHERE created_ms < :t", soci::use(now - kClaimTtlMs);
            std::string user_id;
            for (int attempt = 0; attempt < 5; ++attempt) {
                user_id = NewUserId(*b.env_.random);
                int taken = 0;
                // Waiting claims count as well as users; otherwise two pending sign-ups could hold
                // the same id and collide when the second one is confirmed.
                sql << "SELECT (SELECT COUNT(*) FROM users WHERE user_id = :u) + (SELECT COUNT(*) "
                       "FROM number_claims WHERE user_id = :u2)",
                    soci::use(user_id), soci::use(user_id), soci::into(taken);
                if (!taken) break;
            }
            const std::string claim_id = NewId(16);
            // Holds what the account will need on confirmation, with the password only as its
            // hash. The replace handler swaps invalid UTF-8 for a substitute character; the
            // default handler would throw on it. otpvarification reads these same keys.
            const std::string details =
                json{{"userName", name},
                     {"email", email},
                     {"passwordHash", hash},
                     {"referrer", referrer},
                     {"deviceId", Utf8Prefix(ctx.P("deviceId"), kDeviceIdBytesMax)},
                     {"deviceType", Utf8Prefix(ctx.P("deviceType"), kDeviceTypeBytesMax)},
                     {"deviceToken", Utf8Prefix(ctx.P("devicetoken"), kDeviceTokenBytesMax)}}
                    .dump(-1, ' ', false, json::error_handler_t::replace);
            // The row goes in with no code and an expiry of 0, which counts as expired.
            // SendClaimCode, just below, fills in both and needs the row to be there first.
            sql << "INSERT INTO number_claims (claim_id, mobile, user_id, purpose, details, "
                   "code_hash, expires_ms, tries, created_ms) VALUES (:c, :m, :u, 'signup', :d, "
                   "'', 0, 0, :t)",
                soci::use(claim_id), soci::use(mobile), soci::use(user_id), soci::use(details),
                soci::use(now);
            std::string error;
            if (!SendClaimCode(sql, claim_id, mobile, "signup", error)) {
                reply = Fail(error);
                // Returning false drops the claim too, so a sign-up whose code could not be sent
                // leaves nothing behind.
                return false;
            }
            // The OTP field stays blank: the code travels only by text message, since returning it
            // here would prove nothing about who holds the phone.
            reply = Ok("OTP sent to your mobile number",
                       {{"OTP", ""}, {"UserId", user_id}, {"MobileNo", mobile}});
            return true;
        });
        if (!status.ok) return Fail(kMsgServerBusy);
        // Only a successful start is answered under the signupotp name, the same shape a resend
        // gives; errors keep the name of the original call.
        if (reply.status) ctx.method_override = "signupotp";
        return reply;
    };

    // Signs in with a mobile number, which arrives in the userName field, and either the password
    // or a temporary one from forgotpassword. The throttle is asked first, so a blocked caller
    // costs no hashing.
    auto login = [this](CallContext& ctx) -> Reply {
        const std::string mobile = Trim(ctx.P("userName"));
        const std::string password = Trim(ctx.P("password"));
        if (!ValidMobile(mobile)) return Fail("Please Enter a valid Mobile No.!");
        if (password.empty() || password.size() > kPasswordBytesMax)
            return Fail("Invalid mobile number or password");
        const std::string& address = ctx.caller.client_address;
        if (const auto wait = throttle.WaitMs(mobile, address, Now()); wait > 0)
            return Fail(TooManyPasswordsMessage(wait));
        std::optional<UserRow> user;
        // Read outside any write, because the password check that follows is slow and needs no
        // database.
        b.db_.Read([&](soci::session& sql) { user = LoadUser(sql, "mobile", mobile); });
        // An unverified account is treated exactly like an unknown number.
        if (!user || !user->is_verified) {
            // The same work and the same answer as for a known number with a wrong password.
            CheckPassword(dummy_hash, password);
            throttle.Failed(mobile, address, Now());
            return Fail("Invalid mobile number or password");
        }
        bool good = CheckPassword(user->password_hash, password);
        if (!good) {
            // A temporary password from "forgot password" signs in once and becomes the password.
            Reply refused = Fail("Invalid mobile number or password");
            const long long now = Now();
            // Same format as in SendCode: number, colon, code. The temporary password is therefore
            // valid only for the number it was sent to.
            const std::string hash = HashHex(mobile + ":" + password);
            b.db_.Write([&](soci::session& sql) {
                // Counted before compared, as for sign-up codes: concurrent guesses cannot
                // outnumber the limit.
                const int tries_max = b.config_.otp_tries_max;
                // One UPDATE checks purpose, remaining tries and expiry together and takes the
                // try. No affected row means that no usable reset is waiting, and the login is
                // simply refused.
                soci::statement claim =
                    (sql.prepare << "UPDATE otps SET tries = tries + 1 WHERE mobile = :m AND "
                                    "purpose = 'reset' AND tries < :x AND expires_ms > :n",
                     soci::use(mobile), soci::use(tries_max), soci::use(now));
                claim.execute(true);
                if (claim.get_affected_rows() != 1) return false;
                std::string code_hash;
                sql << "SELECT code_hash FROM otps WHERE mobile = :m", soci::use(mobile),
                    soci::into(code_hash);
                // Returns true although the password is wrong, so that the try counted above is
                // kept; false would hand it back.
                if (!ConstantTimeEqual(code_hash, hash)) return true;
                const std::string new_hash = HashPassword(password);
                sql << "UPDATE users SET password_hash = :h WHERE user_id = :u",
                    soci::use(new_hash), soci::use(user->user_id);
                // Makes the temporary password single-use as a reset code. From now on it works
                // only because it has become the account's password.
                sql << "DELETE FROM otps WHERE mobile = :m", soci::use(mobile);
                good = true;
                return true;
            });
            // Counted once per login, after both the password and the reset code have been ruled
            // out.
            if (!good) {
                throttle.Failed(mobile, address, Now());
                return refused;
            }
        }
        throttle.Succeeded(mobile, address);
        // Placed after the password check so that only someone who knows the password learns that
        // the account is deactivated.
        if (!user->is_active) return Fail(kMsgDeactivated);
        return SignInReply(ctx, user->user_id, Utf8Prefix(ctx.P("deviceId"), kDeviceIdBytesMax));
    };

    // Signs in through Facebook or Google and creates the account on first use. An existing
    // player's stored name, email and photo are not changed by the request.
    auto social = [this, insert_user](CallContext& ctx, SocialProvider provider) -> Reply {
        const bool fb = provider == SocialProvider::Facebook;
        const std::string id = Trim(ctx.P(fb ? "FacebookId" : "GoogleId"));
        std::string token = ctx.P("AccessToken");
        // Both spellings of the field are accepted; the capitalised one wins when both are
        // present.
        if (token.empty()) token = ctx.P("accessToken");
        const std::string what = fb ? "Facebook" : "Google";
        if (id.empty() || id.size() > 128 || token.empty())
            return Fail(what + " sign-in could not be verified");
        // Asks the provider before the write begins, so a slow network answer does not hold the
        // database.
        auto verified = b.env_.social->Verify(provider, token);
        // The id in the request is only a claim. It has to equal the id the provider gives for the
        // token, or a valid token of one's own would open another player's account.
        if (!verified || *verified != id) return Fail(what + " sign-in could not be verified");
        const std::string column = fb ? "facebook_id" : "google_id";
        std::string user_id;
        bool active = true;
        // Lookup and creation share one write, so two first sign-ins at the same time do not both
        // find the id free.
        const auto status = b.db_.Write([&](soci::session& sql) {
            auto existing = LoadUser(sql, column, id);
            if (existing) {
                user_id = existing->user_id;
                active = existing->is_active;
                return true;
            }
            UserRow u;
            (fb ? u.facebook_id : u.google_id) = id;
            std::string nick = Trim(ctx.P("Nickname"));
            // A missing or invalid name does not stop a first sign-in; it falls back to a default
            // that can be changed later. An invalid email is likewise stored as blank.
            if (!ValidName(nick, 1, kUserNameCharsMax)) nick = "Player";
            u.user_name = u.nickname = nick;
            const std::string email = Trim(ctx.P("emailid"));
            u.email = ValidEmail(email) ? email : "";
            u.register_type = what;
            u.country_id = "0";
            u.device_id = Utf8Prefix(ctx.P("deviceId"), kDeviceIdBytesMax);
            u.device_type = Utf8Prefix(ctx.P("deviceType"), kDeviceTypeBytesMax);
            u.device_token = Utf8Prefix(ctx.P("devicetoken"), kDeviceTokenBytesMax);
            // The provider has vouched for the identity, so no code is needed. The number stays
            // empty until profilecomplete attaches one.
            u.is_verified = 1;
            insert_user(sql, u);
            user_id = u.user_id;
            return GrantStartingGold(sql, user_id);
        });
        if (!status.ok) return Fail(kMsgServerBusy);
        // An inactive account is refused here, before SignInReply would end its earlier sessions
        // and open a new one.
        if (!active) return Fail(kMsgDeactivated);
        return SignInReply(ctx, user_id, Utf8Prefix(ctx.P("deviceId"), kDeviceIdBytesMax));
    };

    // One call serves four kinds of sign-in, chosen by registerType, which must match exactly,
    // capitals included. The three lambdas are copied into the handler because they are locals of
    // RegisterAccount.
    routes["createuserprofile"] = {[=](CallContext& ctx) -> Reply {
                                       const std::string& type = ctx.P("registerType");
                                       if (type == "Signup") return sign_up(ctx);
                                       if (type == "Login") return login(ctx);
                                       if (type == "Facebook")
                                           return social(ctx, SocialProvider::Facebook);
                                       if (type == "Google")
                                           return social(ctx, SocialProvider::Google);
                                       return Fail("Unknown sign-in type");
                                   },
                                   Access::Anonymous,
                                   {}};

    // Sends another code for a waiting sign-up. The user id from the first reply and the number
    // must both match, so knowing the number alone does not trigger a message for someone's claim.
    routes["signupotp"] = {[this](CallContext& ctx) -> Reply {
                               const std::string user_id = Trim(ctx.P("UserId"));
                               const std::string mobile = Trim(ctx.P("MobileNo"));
                               if (!ValidMobile(mobile))
                                   return Fail("Please Enter a valid Mobile No.!");
                               Reply reply = Fail("No sign-up is waiting for this number");
                               b.db_.Write([&](soci::session& sql) {
                                   // A new code for the same sign-up: its details stay as the
                                   // first request left them.
                                   std::string claim_id;
                                   sql << "SELECT claim_id FROM number_claims WHERE user_id = :u "
                                          "AND mobile = :m AND purpose = 'signup'",
                                       soci::use(user_id), soci::use(mobile), soci::into(claim_id);
                                   // got_data is read before LoadUser runs its own query on the
                                   // same session. A number registered in the meantime gets the
                                   // same answer as one with no sign-up waiting.
                                   if (!sql.got_data() || LoadUser(sql, "mobile", mobile))
                                       return false;
                                   std::string error;
                                   if (!SendClaimCode(sql, claim_id, mobile, "signup", error)) {
                                       reply = Fail(error);
                                       return false;
                                   }
                                   reply =
                                       Ok("OTP sent to your mobile number",
                                          {{"OTP", ""}, {"UserId", user_id}, {"MobileNo", mobile}});
                                   return true;
                               });
                               return reply;
                           },
                           Access::Anonymous,
                           {}};

    // Second half of a sign-up: checks the code and then creates the user, pays the starting gold
    // and applies the referral in one write, so either all of it happens or none. The session is
    // opened afterwards in a write of its own.
    routes["otpvarification"] = {
        [this, insert_user](CallContext& ctx) -> Reply {
            const std::string user_id = Trim(ctx.P("UserId"));
            const std::string mobile = Trim(ctx.P("MobileNo"));
            const std::string code = Trim(ctx.P("OTP"));
            if (!ValidMobile(mobile) || code.empty() || code.size() > 12)
                return Fail("Invalid code");
            Reply reply = Fail("Invalid code");
            // Set as the last step of the write. It separates a finished sign-up from a write that
            // ended normally but only recorded a wrong guess.
            bool verified = false;
            const long long now = Now();
            const auto status = b.db_.Write([&](soci::session& sql) {
                std::string claim_id, details_text;
                sql << "SELECT claim_id, details FROM number_claims WHERE user_id = :u AND mobile "
                       "= :m AND purpose = 'signup'",
                    soci::use(user_id), soci::use(mobile), soci::into(claim_id),
                    soci::into(details_text);
                if (!sql.got_data()) return false;
                // The expired and wrong cases return true so that the try taken by CheckClaimCode
                // is kept. The missing and too-many cases changed nothing, so they return false.
                switch (CheckClaimCode(sql, claim_id, code, now)) {
                    case ClaimCheck::Confirmed:
                        break;
                    case ClaimCheck::Missing:
                        return false;
                    case ClaimCheck::TooManyTries:
                        reply = Fail("Too many wrong codes, please ask for a new one");
                        return false;
                    case ClaimCheck::Expired:
                        reply = Fail("The code has expired, please ask for a new one");
                        return true;
                    case ClaimCheck::Wrong:
                        reply = Fail("Wrong code, please try again");
                        return true;
                    case ClaimCheck::WrongLast:
                        reply = Fail("Too many wrong codes, please ask for a new one");
                        return true;
                }
                if (LoadUser(sql, "mobile", mobile)) {
                    reply = Fail("This mobile number is already registered, please login");
                    return false;
                }
                // Parsing with exceptions off yields a discarded value for broken text. That value
                // is not an object, so the next line catches it.
                const json d = json::parse(details_text, nullptr, false);
                if (!d.is_object()) return false;
                UserRow u;
                // The id promised in the sign-up reply is set before insert_user runs, which then
                // keeps it and does not draw a new one.
                u.user_id = user_id;
                u.mobile = mobile;
                u.user_name = u.nickname = d.value("userName", "Player");
                u.email = d.value("email", "");
                u.password_hash = d.value("passwordHash", "");
                u.register_type = "Signup";
                u.country_id = "0";
                u.device_id = d.value("deviceId", "");
                u.device_type = d.value("deviceType", "");
                u.device_token = d.value("deviceToken", "");
                u.is_verified = 1;
                insert_user(sql, u);
                // The number is taken: every other claim on it is void.
                sql << "DELETE FROM number_claims WHERE mobile = :m", soci::use(mobile);
                // A failure here or in the referral returns false, which also undoes the new user
                // and the deletion of the claims.
                if (!GrantStartingGold(sql, user_id)) return false;
                const std::string referrer = d.value("referrer", "");
                if (!referrer.empty() &&
                    !ApplyReferral(*this, b.ledger_, sql, user_id, referrer, now))
                    return false;
                verified = true;
                return true;
            });
            if (!status.ok) return Fail(kMsgServerBusy);
            if (!verified) return reply;
            // If this fails, the account still exists and the player can sign in with the
            // password; the failure travels in the extra reply while the verification itself is
            // reported as done.
            Reply profile = SignInReply(ctx, user_id, ctx.caller.device_id);
            ctx.extra.emplace_back("createuserprofile", profile);
            return Ok("Mobile number verified");
        },
        Access::Anonymous,
        {}};

    // Sends a temporary password. The current one keeps working, and nothing on the account
    // changes until the temporary one is used in login.
    routes["forgotpassword"] = {
        [this](CallContext& ctx) -> Reply {
            const std::string mobile = Trim(ctx.P("MobileNo"));
            if (!ValidMobile(mobile)) return Fail("Enter valid Mobile Number!");
            // One answer whatever the number: whether it is registered, and whether a message
            // went out (or was held back by the limits), is told only to the phone.
            b.db_.Write([&](soci::session& sql) {
                auto u = LoadUser(sql, "mobile", mobile);
                std::string error;
                if (!u || !u->is_verified || !u->is_active) {
                    // The same limits and writes as a known number, so the time tells nothing.
                    return NewCode(sql, mobile, error).has_value();
                }
                // The result only decides whether the write is kept and what is logged; the reply
                // below is the same either way.
                if (!SendCode(sql, mobile, u->user_id, "reset", error)) {
                    spdlog::info("temporary password for {} not sent: {}", u->user_id, error);
                    return false;
                }
                return true;
            });
            return Ok("If this number is registered, a temporary password is on its way");
        },
        Access::Anonymous,
        {}};

    // Changes the password of a signed-in player after checking the current one. Wrong attempts
    // are throttled under a key made from the user id, apart from the mobile number that login
    // uses.
    routes["changepassword"] = {
        [this](CallContext& ctx) -> Reply {
            const std::string current = ctx.P("CurrentPassword");
            // The new password is trimmed as in sign-up and login; spaces kept here would make the
            // later login fail.
            const std::string next = Trim(ctx.P("NewPassword"));
            if (next.size() < kPasswordCharsMin || next.size() > kPasswordBytesMax)
                return Fail("Password Minimum 4 character are required!");
            // A stolen session must not become an unlimited guesser of the password either.
            const std::string account = "user:" + ctx.user_id;
            const std::string& address = ctx.caller.client_address;
            if (const auto wait = throttle.WaitMs(account, address, Now()); wait > 0)
                return Fail(TooManyPasswordsMessage(wait));
            std::optional<UserRow> u;
            b.db_.Read([&](soci::session& sql) { u = LoadUser(sql, "user_id", ctx.user_id); });
            if (!u) return Fail(kMsgServerBusy);
            // Tries the current password as typed and then trimmed, because stored passwords were
            // trimmed: a player who sets "abcd " has "abcd" on record and should pass with either
            // form. The second check runs only if the first fails.
            if (!CheckPassword(u->password_hash, current) &&
                !CheckPassword(u->password_hash, Trim(current))) {
                throttle.Failed(account, address, Now());
                return Fail("Current password does not match!");
            }
            throttle.Succeeded(account, address);
            const std::string hash = HashPassword(next);
            const auto s = b.db_.Write([&](soci::session& sql) {
                sql << "UPDATE users SET password_hash = :h WHERE user_id = :u", soci::use(hash),
                    soci::use(ctx.user_id);
                return true;
            });
            if (!s.ok) return Fail(kMsgServerBusy);
            return Ok("Password changed successfully",
                      {{"CurrentPassword", ""}, {"NewPassword", ""}, {"UserId", ctx.user_id}});
        },
        Access::Player,
        {}};

    // Revokes the player's sessions on every device, not just the calling one. The rows themselves
    // stay until a later sign-in clears them out.
    routes["logout"] = {
        [this](CallContext& ctx) -> Reply {
            b.db_.Write([&](soci::session& sql) {
                sql << "UPDATE sessions SET revoked = 1 WHERE user_id = :u", soci::use(ctx.user_id);
                sql << "UPDATE users SET is_online = 0 WHERE user_id = :u", soci::use(ctx.user_id);
                return true;
            });
            return Ok("Logged out");
        },
        Access::Player,
        {}};

    // Has no ordinary handler; the fourth entry takes its place and receives a session to read
    // with. It must therefore only read and not open a write.
    routes["getuserdata"] = {
        nullptr, Access::Player, {}, [this](CallContext& ctx, soci::session& sql) -> Reply {
            auto u = LoadUser(sql, "user_id", ctx.user_id);
            if (!u) return Fail(kMsgServerBusy);
            const Balances balances = b.ledger_.Read(sql, ctx.user_id);
            const PlayerStats stats = LoadStats(sql, ctx.user_id);
            const int unread = UnreadCount(sql, ctx.user_id);
            Reply r =
                Ok("Success", json(records::ToJson(UpdateProfile(*u, balances, stats, unread))));
            r.shaped = true;
            return r;
        }};

    routes["updatefcmtoken"] = {[this](CallContext& ctx) -> Reply {
                                    const std::string token = ctx.P("FcmToken");
                                    // An oversized token is refused rather than cut, since a
                                    // shortened push token would reach no device. An empty one
                                    // passes and clears the stored value.
                                    if (token.size() > 512) return Fail("Invalid token");
                                    b.db_.Write([&](soci::session& sql) {
                                        sql << "UPDATE users SET fcm_token = :t WHERE user_id = :u",
                                            soci::use(token), soci::use(ctx.user_id);
                                        return true;
                                    });
                                    return Ok("Updated");
                                },
                                Access::Player,
                                {}};

    // Changes only the nickname; user_name is set by updateuserdata.
    routes["updatenickname"] = {
        [this](CallContext& ctx) -> Reply {
            const std::string nick = Trim(ctx.P("Nickname"));
            if (!ValidName(nick, 1, kUserNameCharsMax)) return Fail("Name must be requare!");
            b.db_.Write([&](soci::session& sql) {
                sql << "UPDATE users SET nickname = :n WHERE user_id = :u", soci::use(nick),
                    soci::use(ctx.user_id);
                return true;
            });
            return Ok("Nickname updated", {{"UserId", ctx.user_id}, {"Nickname", nick}});
        },
        Access::Player,
        {}};

    // Completes or edits a profile: the name, the number and a referral code, in one write. A new
    // number takes two calls. The first sends a code and saves nothing else, and the second
    // repeats the fields with the code, so the client has to send the name and referral again.
    routes["profilecomplete"] = {
        [this](CallContext& ctx) -> Reply {
            const std::string name = Trim(ctx.P("userName"));
            const std::string mobile = Trim(ctx.P("MobileNo"));
            const std::string referral = Trim(ctx.P("ReferralCode"));
            const std::string code = Trim(ctx.P("OTP"));
            // A referral code alone is not enough; a name or a number has to come with it.
            if (name.empty() && mobile.empty()) return Fail("All fields are required!");
            if (code.size() > 12) return Fail("Invalid code");
            if (!name.empty() && !ValidName(name, 1, kUserNameCharsMax))
                return Fail("Invalid name, maximum 30 characters are allowed");
            if (!mobile.empty() && !ValidMobile(mobile))
                return Fail("Please Enter a valid Mobile No.!");
            Reply reply;
            const long long now = Now();
            const auto s = b.db_.Write([&](soci::session& sql) {
                auto u = LoadUser(sql, "user_id", ctx.user_id);
                if (!u) return false;
                // Sending the number the player already has skips the code, so other fields can be
                // edited without a text message.
                if (!mobile.empty() && mobile != u->mobile) {
                    auto other = LoadUser(sql, "mobile", mobile);
                    if (other) {
                        reply = Fail("This mobile number is already registered");
                        return false;
                    }
                    // A number becomes this player's only with the code sent to it: the first
                    // submission sends the code and changes nothing, the one with "OTP" attaches
                    // the number and applies the rest.
                    std::string claim_id;
                    // The purpose keeps these claims apart from sign-ups waiting on the same
                    // number, whose codes must not attach it to an existing account.
                    sql << "SELECT claim_id FROM number_claims WHERE user_id = :u AND mobile = :m "
                           "AND purpose = 'attach'",
                        soci::use(ctx.user_id), soci::use(mobile), soci::into(claim_id);
                    const bool claimed = sql.got_data();
                    // Goes out with the replies that stop at the code, so the client shows what is
                    // really stored, not what was just typed. The userName field carries the
                    // nickname here, the column this call updates.
                    const json unchanged = {{"UserId", ctx.user_id},
                                            {"userName", u->nickname},
                                            {"MobileNo", u->mobile},
                                            {"ReferralCode", ""}};
                    if (code.empty()) {
                        // A repeated request reuses the waiting claim, and SendClaimCode gives it
                        // a new code, so a player has one claim per number rather than a pile of
                        // them.
                        if (!claimed) {
                            claim_id = NewId(16);
                            sql << "DELETE FROM number_claims WHERE created_ms < :t",
                                soci::use(now - kClaimTtlMs);
                            sql << "INSERT INTO number_claims (claim_id, mobile, user_id, purpose, "
                                   "details, code_hash, expires_ms, tries, created_ms) VALUES (:c, "
                                   ":m, :u, 'attach', '{}', '', 0, 0, :t)",
                                soci::use(claim_id), soci::use(mobile), soci::use(ctx.user_id),
                                soci::use(now);
                        }
                        std::string error;
                        if (!SendClaimCode(sql, claim_id, mobile, "attach", error)) {
                            reply = Fail(error, unchanged);
                            return false;
                        }
                        // Answered as a failure because the profile is not saved yet, and the
                        // message asks for the code. The write still returns true: the claim and
                        // its code must be kept for the second call.
                        reply = Fail(kMsgEnterNumberCode, unchanged);
                        return true;
                    }
                    if (!claimed) {
                        reply = Fail("Please ask for a code first", unchanged);
                        return false;
                    }
                    // As in otpvarification, wrong and expired codes return true to keep the
                    // counted try, while a refusal that changed nothing returns false.
                    switch (CheckClaimCode(sql, claim_id, code, now)) {
                        case ClaimCheck::Confirmed:
                            break;
                        case ClaimCheck::Missing:
                        case ClaimCheck::TooManyTries:
                            reply =
                                Fail("Too many wrong codes, please ask for a new one", unchanged);
                            return false;
                        case ClaimCheck::Expired:
                            reply =
                                Fail("The code has expired, please ask for a new one", unchanged);
                            return true;
                        case ClaimCheck::Wrong:
                        case ClaimCheck::WrongLast:
                            reply = Fail("Wrong code, please try again", unchanged);
                            return true;
                    }
                    // The number now has an owner, so sign-ups and other players' claims waiting
                    // on it are dropped as well.
                    sql << "DELETE FROM number_claims WHERE mobile = :m", soci::use(mobile);
                    sql << "UPDATE users SET mobile = :m WHERE user_id = :u", soci::use(mobile),
                        soci::use(ctx.user_id);
                }
                if (!name.empty())
                    sql << "UPDATE users SET nickname = :n WHERE user_id = :u", soci::use(name),
                        soci::use(ctx.user_id);
                // A referral counts once per player. If one is already recorded, the new code is
                // ignored without an error and the rest of the update goes through.
                if (!referral.empty() && u->referred_by.empty()) {
                    auto r = LoadUser(sql, "referral_code", referral);
                    // Rejects an unknown code and the player's own. Returning false also undoes
                    // the number and name set above, so nothing is half saved.
                    if (!r || r->user_id == ctx.user_id) {
                        reply = Fail("Invalid referral code");
                        return false;
                    }
                    if (!ApplyReferral(*this, b.ledger_, sql, ctx.user_id, r->user_id, now))
                        return false;
                }
                // Reached only when every requested change has gone through; a call that stopped
                // at the code leaves the player marked as new.
                sql << "UPDATE users SET is_new_user = 0 WHERE user_id = :u",
                    soci::use(ctx.user_id);
                // u was loaded before the updates, so the new values are taken from the request
                // and the old ones only for fields that were left empty.
                reply = Ok("Profile updated", {{"UserId", ctx.user_id},
                                               {"userName", name.empty() ? u->nickname : name},
                                               {"MobileNo", mobile.empty() ? u->mobile : mobile},
                                               {"ReferralCode", referral}});
                return true;
            });
            if (!s.ok) return Fail(kMsgServerBusy);
            return reply;
        },
        Access::Player,
        {}};

    // Sets the display name and, if one is given, the picture. An empty imageUrl keeps the stored
    // picture, and a new one has to come from the avatar list.
    routes["updateuserdata"] = {
        [this](CallContext& ctx) -> Reply {
            const std::string name = Trim(ctx.P("UserName"));
            const std::string image = Trim(ctx.P("imageUrl"));
            if (name.empty()) return Fail("Enter name");
            if (!ValidName(name, 1, 15))
                return Fail("Invalid name, maximum 15 characters are allowed");
            std::string path;
            // True from the start when no picture was sent, as there is then nothing to look up.
            // path stays empty unless a listed avatar matches.
            bool known = image.empty();
            for (const auto& a : Content("avatars"))
                if (a.is_object() && a.value("imageUrl", "") == image) {
                    known = true;
                    path = a.value("Path", "");
                }
            Reply reply = Fail("Unknown picture");
            b.db_.Write([&](soci::session& sql) {
                auto u = LoadUser(sql, "user_id", ctx.user_id);
                if (!u) return false;
                // A picture outside the list is still accepted if the player already has it, so
                // changing only the name works when the client sends the current picture back. The
                // test sits inside the write because it needs the stored row.
                if (!known && image != u->photo) return false;
                sql << "UPDATE users SET user_name = :n, photo = :p WHERE user_id = :u",
                    soci::use(name), soci::use(image.empty() ? u->photo : image),
                    soci::use(ctx.user_id);
                reply =
                    Ok("Updated Successfully", {{"Path", path},
                                                {"UserName", name},
                                                {"imageUrl", image.empty() ? u->photo : image}});
                return true;
            });
            return reply;
        },
        Access::Player,
        {}};

    // Argon2id takes tens of milliseconds and 64 MB: these calls run on the hash pool.
    hashing_calls = {"createuserprofile", "changepassword"};

    // Stores the id only if the country list has it, and returns the whole list entry so the
    // client gets the name and flag without another call.
    routes["countryupdate"] = {[this](CallContext& ctx) -> Reply {
                                   const std::string id = Trim(ctx.P("CountryID"));
                                   json found;
                                   for (const auto& c : Content("countries"))
                                       if (c.is_object() && c.value("CountryId", "") == id)
                                           found = c;
                                   // A default json value is null, so null here means that no
                                   // entry matched.
                                   if (found.is_null()) return Fail("Unknown country");
                                   b.db_.Write([&](soci::session& sql) {
                                       sql << "UPDATE users SET country_id = :c WHERE user_id = :u",
                                           soci::use(id), soci::use(ctx.user_id);
                                       return true;
                                   });
                                   return Ok("Updated Successfully", found);
                               },
                               Access::Player,
                               {}};
}

}  // namespace korvani::api
