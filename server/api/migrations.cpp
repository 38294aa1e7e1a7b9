#include "api/migrations.h"

namespace korvani::api {

const std::vector<std::vector<std::string>>& Migrations() {
    static const std::vector<std::vector<std::string>> steps = {
        {
            // Accounts of players. Unique columns that may be absent hold NULL, never ''.
            "CREATE TABLE users (user_id TEXT PRIMARY KEY, mobile TEXT UNIQUE, "
            "facebook_id TEXT UNIQUE, google_id TEXT UNIQUE, referral_code TEXT UNIQUE, "
            "user_name TEXT NOT NULL, nickname TEXT NOT NULL, email TEXT NOT NULL, "
            "password_hash TEXT NOT NULL, register_type TEXT NOT NULL, photo TEXT NOT NULL, "
            "country_id TEXT NOT NULL, device_id TEXT NOT NULL, device_type TEXT NOT NULL, "
            "device_token TEXT NOT NULL, fcm_token TEXT NOT NULL, is_active INTEGER NOT NULL, "
            "is_verified INTEGER NOT NULL, is_new_user INTEGER NOT NULL, "
            "referred_by TEXT NOT NULL, ac_holder TEXT NOT NULL, ac_number TEXT NOT NULL, "
            "ifsc TEXT NOT NULL, paytm_number TEXT NOT NULL, paytm_holder TEXT NOT NULL, "
            "upi_id TEXT NOT NULL, is_online INTEGER NOT NULL, created_ms BIGINT NOT NULL)",
            "CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
            "device_id TEXT NOT NULL, created_ms BIGINT NOT NULL, expires_ms BIGINT NOT NULL, "
            "revoked INTEGER NOT NULL)",
            "CREATE INDEX sessions_user ON sessions (user_id)",
            "CREATE TABLE otps (mobile TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
            "code_hash TEXT NOT NULL, expires_ms BIGINT NOT NULL, tries INTEGER NOT NULL, "
            "purpose TEXT NOT NULL)",
            "CREATE TABLE otp_sends (mobile TEXT NOT NULL, sent_ms BIGINT NOT NULL)",
            "CREATE INDEX otp_sends_mobile ON otp_sends (mobile, sent_ms)",
            // Double-entry ledger: balance is the running sum of the account's entries, kept in
            // the same transaction as the entries themselves.
            "CREATE TABLE ledger_accounts (account_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
            "kind TEXT NOT NULL, balance BIGINT NOT NULL, allow_negative INTEGER NOT NULL)",
            "CREATE TABLE ledger_txns (txn_id TEXT PRIMARY KEY, idem_key TEXT NOT NULL UNIQUE, "
            "kind TEXT NOT NULL, user_id TEXT NOT NULL, narration TEXT NOT NULL, "
            "trans_type INTEGER NOT NULL, amount BIGINT NOT NULL, created_ms BIGINT NOT NULL)",
            "CREATE INDEX ledger_txns_user ON ledger_txns (user_id, created_ms)",
            "CREATE TABLE ledger_entries (txn_id TEXT NOT NULL, account_id TEXT NOT NULL, "
            "amount BIGINT NOT NULL, PRIMARY KEY (txn_id, account_id))",
            "CREATE INDEX ledger_entries_account ON ledger_entries (account_id)",
            // Matches staked through the referee, with the share of each seat's stake per account.
            "CREATE TABLE matches (match_id TEXT PRIMARY KEY, bet_id TEXT NOT NULL, "
            "room_name TEXT NOT NULL, game_mode TEXT NOT NULL, max_player INTEGER NOT NULL, "
            "state TEXT NOT NULL, bet_amt BIGINT NOT NULL, created_ms BIGINT NOT NULL)",
            "CREATE TABLE match_seats (match_id TEXT NOT NULL, user_id TEXT NOT NULL, "
            "from_deposit BIGINT NOT NULL, from_winnings BIGINT NOT NULL, "
            "from_bonus BIGINT NOT NULL, PRIMARY KEY (match_id, user_id))",
            "CREATE TABLE match_results (match_id TEXT NOT NULL, user_id TEXT NOT NULL, "
            "ranke INTEGER NOT NULL, is_left INTEGER NOT NULL, max_player INTEGER NOT NULL, "
            "is_private INTEGER NOT NULL, win_amount BIGINT NOT NULL, created_ms BIGINT NOT NULL, "
            "PRIMARY KEY (match_id, user_id))",
            "CREATE INDEX match_results_time ON match_results (created_ms)",
            "CREATE INDEX match_results_user ON match_results (user_id)",
            "CREATE TABLE current_rooms (user_id TEXT PRIMARY KEY, room TEXT NOT NULL, "
            "lobby TEXT NOT NULL, max_player INTEGER NOT NULL, game_mode TEXT NOT NULL, "
            "boot TEXT NOT NULL, updated_ms BIGINT NOT NULL)",
            "CREATE TABLE withdrawals (withdrawal_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
            "amount BIGINT NOT NULL, fee BIGINT NOT NULL, method TEXT NOT NULL, "
            "details TEXT NOT NULL, state TEXT NOT NULL, created_ms BIGINT NOT NULL, "
            "decided_ms BIGINT NOT NULL)",
            "CREATE TABLE payments (payment_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
            "item_id TEXT NOT NULL, coins BIGINT NOT NULL, cost BIGINT NOT NULL, "
            "state TEXT NOT NULL, created_ms BIGINT NOT NULL)",
            "CREATE TABLE buddies (user_id TEXT NOT NULL, buddy_id TEXT NOT NULL, "
            "created_ms BIGINT NOT NULL, PRIMARY KEY (user_id, buddy_id))",
            "CREATE TABLE notices (notice_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
            "subject TEXT NOT NULL, detail TEXT NOT NULL, created_ms BIGINT NOT NULL)",
            "CREATE TABLE notice_states (user_id TEXT NOT NULL, notice_id TEXT NOT NULL, "
            "is_read INTEGER NOT NULL, deleted INTEGER NOT NULL, "
            "PRIMARY KEY (user_id, notice_id))",
            "CREATE TABLE cooldowns (user_id TEXT NOT NULL, kind TEXT NOT NULL, "
            "last_ms BIGINT NOT NULL, PRIMARY KEY (user_id, kind))",
            "CREATE TABLE team_codes (share_code TEXT PRIMARY KEY, room_name TEXT NOT NULL, "
            "lobby TEXT NOT NULL, variation TEXT NOT NULL, bet TEXT NOT NULL, "
            "user_id TEXT NOT NULL, used INTEGER NOT NULL, created_ms BIGINT NOT NULL)",
            "CREATE TABLE challenges (table_code TEXT NOT NULL, from_user TEXT NOT NULL, "
            "to_user TEXT NOT NULL, bet BIGINT NOT NULL, created_ms BIGINT NOT NULL, "
            "PRIMARY KEY (table_code, to_user))",
            // Settings and seeded content (lists as JSON text, one row per list).
            "CREATE TABLE settings (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
            "CREATE TABLE content (name TEXT PRIMARY KEY, body TEXT NOT NULL)",
        },
        {
            // The dice record of every online match (the whole JSON, server seed revealed), who
            // may read it, and the daily face counts of the rolls of the records that verified.
            "CREATE TABLE dice_records (match_id TEXT PRIMARY KEY, record TEXT NOT NULL, "
            "game_mode TEXT NOT NULL, rolls INTEGER NOT NULL, verified INTEGER NOT NULL, "
            "day TEXT NOT NULL, created_ms BIGINT NOT NULL)",
            "CREATE TABLE dice_record_players (match_id TEXT NOT NULL, user_id TEXT NOT NULL, "
            "created_ms BIGINT NOT NULL, PRIMARY KEY (match_id, user_id))",
            "CREATE INDEX dice_record_players_user ON dice_record_players (user_id, created_ms)",
            "CREATE TABLE dice_faces (day TEXT NOT NULL, face INTEGER NOT NULL, "
            "count BIGINT NOT NULL, PRIMARY KEY (day, face))",
        },
        {
            // Which relay process holds each staked match, and the leases the relays renew: a
            // match whose relay stopped renewing is refunded (docs/internal-api.md).
            "ALTER TABLE matches ADD COLUMN relay_instance TEXT NOT NULL DEFAULT ''",
            // Why the last automatic refund of a still-staked match failed ('' when none did).
            "ALTER TABLE matches ADD COLUMN refund_error TEXT NOT NULL DEFAULT ''",
            "CREATE INDEX matches_state ON matches (state, created_ms)",
            "CREATE TABLE relay_leases (instance TEXT PRIMARY KEY, expires_ms BIGINT NOT NULL)",
        },
        {
            // A sign-up, or a number a player asked to attach, waits here with its own code
            // until that code is typed; only then does the number belong to an account. A second
            // request for the same number is a row of its own and never touches the first.
            "CREATE TABLE number_claims (claim_id TEXT PRIMARY KEY, mobile TEXT NOT NULL, "
            "user_id TEXT NOT NULL, purpose TEXT NOT NULL, details TEXT NOT NULL, "
            "code_hash TEXT NOT NULL, expires_ms BIGINT NOT NULL, tries INTEGER NOT NULL, "
            "created_ms BIGINT NOT NULL)",
            "CREATE INDEX number_claims_mobile ON number_claims (mobile)",
            "CREATE INDEX number_claims_user ON number_claims (user_id)",
            // Sign-ups used to wait as unverified accounts holding the number: drop them (they
            // never had gold or a session) so the number is free for whoever holds the phone.
            "DELETE FROM otps WHERE purpose = 'signup'",
            "DELETE FROM ledger_accounts WHERE balance = 0 AND user_id IN (SELECT user_id FROM "
            "users WHERE is_verified = 0) AND NOT EXISTS (SELECT 1 FROM ledger_entries e WHERE "
            "e.account_id = ledger_accounts.account_id)",
            "DELETE FROM users WHERE is_verified = 0 AND NOT EXISTS (SELECT 1 FROM "
            "ledger_accounts a WHERE a.user_id = users.user_id)",
            // Orders a player opened lately (their per-hour limit).
            "CREATE INDEX payments_user ON payments (user_id, created_ms)",
        },
        {
            // The advert views that earned a video bonus: a completion token rewards once.
            "CREATE TABLE advert_views (view_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
            "created_ms BIGINT NOT NULL)",
            // The inbox reads a player's own notices and everyone's, newest first.
            "CREATE INDEX notices_user ON notices (user_id, created_ms)",
        },
        {
            // Each player's statistics as running counters, added to by the settlement that
            // writes the player's match_results row (in the same transaction), so a profile reads
            // one row however many matches the player has played. Filled once from the results
            // already stored.
            "CREATE TABLE player_stats (user_id TEXT PRIMARY KEY, played BIGINT NOT NULL, "
            "wins BIGINT NOT NULL, wins2 BIGINT NOT NULL, wins3 BIGINT NOT NULL, "
            "wins4 BIGINT NOT NULL, private_wins BIGINT NOT NULL, earning BIGINT NOT NULL)",
            "INSERT INTO player_stats (user_id, played, wins, wins2, wins3, wins4, private_wins, "
            // The same definitions as PlayerStats::Count: a seat that left never wins.
            "earning) SELECT user_id, COUNT(*), "
            "SUM(CASE WHEN ranke = 1 AND is_left = 0 THEN 1 ELSE 0 END), "
            "SUM(CASE WHEN ranke = 1 AND is_left = 0 AND max_player = 2 THEN 1 ELSE 0 END), "
            "SUM(CASE WHEN ranke = 1 AND is_left = 0 AND max_player = 3 THEN 1 ELSE 0 END), "
            "SUM(CASE WHEN ranke = 1 AND is_left = 0 AND max_player = 4 THEN 1 ELSE 0 END), "
            "SUM(CASE WHEN ranke = 1 AND is_left = 0 AND is_private = 1 THEN 1 ELSE 0 END), "
            "SUM(CASE WHEN win_amount > 0 THEN win_amount ELSE 0 END) "
            "FROM match_results GROUP BY user_id",
        },
        {
            // What the provider said it collected for an order whose callback named another
            // amount than the price: the order is held for the operator (korvani-admin payments).
            "ALTER TABLE payments ADD COLUMN reported BIGINT NOT NULL DEFAULT 0",
            "CREATE INDEX payments_state ON payments (state, created_ms)",
        },
        {
            // A team-up code is bound to a fee list entry (its fee and prize come from there, not
            // from a text) and, once used, to the partner who typed it; two pairs share a room.
            "ALTER TABLE team_codes ADD COLUMN bet_id TEXT NOT NULL DEFAULT ''",
            "ALTER TABLE team_codes ADD COLUMN partner_id TEXT NOT NULL DEFAULT ''",
            "CREATE INDEX team_codes_room ON team_codes (room_name, created_ms)",
        },
        {
            // One player's balances (every profile, sign-in and wallet answer) are read by
            // user_id: without an index each such read scanned the accounts of every player.
            "CREATE INDEX ledger_accounts_user ON ledger_accounts (user_id)",
        },
    };
    return steps;
}

}  // namespace korvani::api
