#pragma once
// The double-entry ledger. Every change of money is one transaction: entries over accounts that
// sum to zero, posted under an idempotency key that is unique forever, so a repeated request
// finds its key and changes nothing twice. Player accounts never go below zero (the conditional
// update refuses); house accounts that stand for the outside world (cash, promotions) may.
// Functions here run inside a Database::Write callback on the session it hands over; the caller
// rolls back when a posting is refused. Stateless; safe from any thread.
#include <map>
#include <string>
#include <vector>

#include "api/database.h"
#include "api/money.h"

namespace soci {
class session;
}

namespace korvani::api {

enum class Purse { Deposit, Winnings, Bonus };

// House accounts.
inline constexpr const char* kHouseCash = "house:cash";                // money paid in or out
inline constexpr const char* kHousePromo = "house:promo";              // grants, bonuses, chests
inline constexpr const char* kHouseEscrow = "house:escrow";            // stakes of running matches
inline constexpr const char* kHouseCommission = "house:commission";    // match and withdrawal fees
inline constexpr const char* kHouseWithdrawals = "house:withdrawals";  // requested, not yet paid
inline constexpr const char* kHouseGifts = "house:gifts";              // gifts bought in rooms

// Kinds of a transaction as the player's history shows them.
enum class TransKind { All = 0, Game = 1, Deposit = 2, Withdrawal = 3 };

std::string AccountId(const std::string& user_id, Purse purse);

struct Entry {
    std::string account_id;
    Minor amount = 0;  // positive credits the account, negative debits it
};

struct Posting {
    std::string idem_key;
    std::string kind;       // e.g. "stake", "gift", "purchase"
    std::string user_id;    // the player the transaction is about ("" for house-only)
    std::string narration;  // the player-facing line of the history
    TransKind trans_kind = TransKind::Game;
    std::vector<Entry> entries;
};

enum class PostResult { Done, Duplicate, Insufficient, Invalid };

struct Balances {
    Minor deposit = 0;
    Minor winnings = 0;
    Minor bonus = 0;
    Minor Total() const { return deposit + winnings + bonus; }
};

class Ledger {
  public:
    explicit Ledger(Database& db) : db_(db), kind_(db.kind()) {}

    void EnsureHouseAccounts(soci::session& sql);
    void CreatePlayerAccounts(soci::session& sql, const std::string& user_id);
    bool TxnExists(soci::session& sql, const std::string& idem_key);
    // Posts atomically within the caller's transaction. Insufficient and Invalid leave partial
    // updates behind: the caller must roll back (return false from the Write callback).
    PostResult Post(soci::session& sql, const Posting& posting, std::int64_t now_ms,
                    const std::string& txn_id);
    // Reads (and on PostgreSQL locks, in account order) the balances of the given players.
    std::map<std::string, Balances> LockBalances(soci::session& sql,
                                                 std::vector<std::string> user_ids);
    Balances Read(soci::session& sql, const std::string& user_id);

    struct Audit {
        Minor entries_sum = 0;              // must be 0
        long long mismatched_accounts = 0;  // accounts whose balance is not their entries' sum
        long long negative_players = 0;     // player accounts below zero
    };
    Audit Check(soci::session& sql);

  private:
    Database& db_;  // its sessions' prepared statements
    DbKind kind_;
};

}  // namespace korvani::api
