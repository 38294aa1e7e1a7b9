/*
 * Moves money between accounts and records every move twice, as changed balances in
 * ledger_accounts and as rows in ledger_txns and ledger_entries. Accounts have to be created
 * before money can move, because Post only updates existing rows. A caller that must decide on
 * current balances takes LockBalances first and then calls Post on the same session, so both run
 * in one transaction. Check later compares the two records with each other. The statements that
 * run often go through the prepared-statement helpers, the rest directly through the session.
 */
#include "api/ledger.h"

#include <soci/soci.h>

#include <algorithm>

#include "api/prepared.h"

namespace korvani::api {

// The "u:<user>:<purse>" form is also what Post matches to recognise a player's own accounts, so
// both must change together. The empty result after the switch is reached only by a value outside
// the enum.
std::string AccountId(const std::string& user_id, Purse purse) {
    switch (purse) {
        case Purse::Deposit:
            return "u:" + user_id + ":deposit";
        case Purse::Winnings:
            return "u:" + user_id + ":winnings";
        case Purse::Bonus:
            return "u:" + user_id + ":bonus";
    }
    return {};
}

// Can run again on a filled database: an existing account hits the conflict clause and keeps its
// balance and its allow_negative flag, so changing a flag in this list does not alter rows already
// stored.
void Ledger::EnsureHouseAccounts(soci::session& sql) {
    struct House {
        const char* id;
        int allow_negative;
    };
    for (const House& h :
         {House{kHouseCash, 1}, House{kHousePromo, 1}, House{kHouseEscrow, 0},
          House{kHouseCommission, 0}, House{kHouseWithdrawals, 0}, House{kHouseGifts, 0}}) {
        const std::string id = h.id;
        sql << "INSERT INTO ledger_accounts (account_id, user_id, kind, balance, allow_negative) "
               "VALUES (:a, '', 'house', 0, :n) ON CONFLICT DO NOTHING",
            soci::use(id), soci::use(h.allow_negative);
    }
}

// The kind text stored here is what LockBalances and Read compare against to pick the purse, so
// the three spellings must stay the same in all of them.
void Ledger::CreatePlayerAccounts(soci::session& sql, const std::string& user_id) {
    for (auto [purse, kind] :
         {std::pair{Purse::Deposit, "deposit"}, std::pair{Purse::Winnings, "winnings"},
          std::pair{Purse::Bonus, "bonus"}}) {
        const std::string id = AccountId(user_id, purse);
        const std::string k = kind;
        sql << "INSERT INTO ledger_accounts (account_id, user_id, kind, balance, allow_negative) "
               "VALUES (:a, :u, :k, 0, 0) ON CONFLICT DO NOTHING",
            soci::use(id), soci::use(user_id), soci::use(k);
    }
}

bool Ledger::TxnExists(soci::session& sql, const std::string& idem_key) {
    int count = 0;
    RunPrepared(db_, sql, "SELECT COUNT(*) FROM ledger_txns WHERE idem_key = :k",
                soci::use(idem_key), soci::into(count));
    return count > 0;
}

// Checks come before writes: a malformed posting, a known key or an unbalanced sum returns with
// the database untouched. After that the balances change first, then the transaction row and its
// entries are inserted.
PostResult Ledger::Post(soci::session& sql, const Posting& posting, std::int64_t now_ms,
                        const std::string& txn_id) {
    if (posting.idem_key.empty() || posting.entries.empty()) return PostResult::Invalid;
    if (TxnExists(sql, posting.idem_key)) return PostResult::Duplicate;
    // One entry per account, applied in account order so that concurrent PostgreSQL writers
    // take row locks in the same order and never deadlock.
    std::map<std::string, Minor> merged;
    Minor sum = 0;
    for (const auto& e : posting.entries) {
        // Several entries on one account count as their net: -500 and +200 become one update of
        // -300, so a balance of 300 is enough. An account whose entries cancel out is skipped
        // below in both loops.
        merged[e.account_id] += e.amount;
        sum += e.amount;
    }
    if (sum != 0) return PostResult::Invalid;
    Minor player_change = 0;
    // The closing colon matters: without it the prefix for user 1 would also match the accounts of
    // user 12.
    const std::string user_prefix = "u:" + posting.user_id + ":";
    for (const auto& [account, amount] : merged) {
        if (amount == 0) continue;
        long long a = amount;
        // The test and the change are one statement, so no other writer can get between them. With
        // a balance of 300 and an amount of -500, 300 - 500 is below zero and no row is updated.
        const auto updated =
            RunPrepared(db_, sql,
                        "UPDATE ledger_accounts SET balance = balance + :a "
                        "WHERE account_id = :id AND (allow_negative = 1 OR balance + :b >= 0)",
                        soci::use(a), soci::use(account), soci::use(a));
        // No updated row has two possible causes, a missing account or too little money; the count
        // tells them apart.
        if (updated.affected_rows != 1) {
            int exists = 0;
            sql << "SELECT COUNT(*) FROM ledger_accounts WHERE account_id = :id",
                soci::use(account), soci::into(exists);
            return exists ? PostResult::Insufficient : PostResult::Invalid;
        }
        // Adds up only the named player's accounts, for the amount in the history. A stake of 500
        // moved to escrow gives -500, while a move between two of the player's purses gives 0.
        if (!posting.user_id.empty() && account.rfind(user_prefix, 0) == 0) player_change += amount;
    }
    const int trans = static_cast<int>(posting.trans_kind);
    const long long amount = player_change;
    const long long now = now_ms;
    RunPrepared(db_, sql,
                "INSERT INTO ledger_txns (txn_id, idem_key, kind, user_id, narration, trans_type, "
                "amount, created_ms) VALUES (:t, :k, :kind, :u, :n, :tt, :a, :c)",
                soci::use(txn_id), soci::use(posting.idem_key), soci::use(posting.kind),
                soci::use(posting.user_id), soci::use(posting.narration), soci::use(trans),
                soci::use(amount), soci::use(now));
    for (const auto& [account, entry_amount] : merged) {
        if (entry_amount == 0) continue;
        long long a = entry_amount;
        RunPrepared(db_, sql,
                    "INSERT INTO ledger_entries (txn_id, account_id, amount) VALUES (:t, :id, :a)",
                    soci::use(txn_id), soci::use(account), soci::use(a));
    }
    return PostResult::Done;
}

std::map<std::string, Balances> Ledger::LockBalances(soci::session& sql,
                                                     std::vector<std::string> user_ids) {
    // Repeated ids are dropped so that each account is read once.
    std::sort(user_ids.begin(), user_ids.end());
    user_ids.erase(std::unique(user_ids.begin(), user_ids.end()), user_ids.end());
    std::vector<std::string> accounts;
    for (const auto& u : user_ids)
        for (Purse p : {Purse::Deposit, Purse::Winnings, Purse::Bonus})
            accounts.push_back(AccountId(u, p));
    // Sorted as whole account strings, the same order in which the map in Post visits them, so
    // both take their row locks alike.
    std::sort(accounts.begin(), accounts.end());
    const std::string lock = kind_ == DbKind::Postgres ? " FOR UPDATE" : "";
    std::map<std::string, Balances> out;
    // Gives each requested player a result, with zero balances when no account row is found.
    for (const auto& u : user_ids)
        out[u];
    for (const auto& account : accounts) {
        long long balance = 0;
        std::string user;
        std::string kind;
        soci::indicator ind;
        if (!RunPrepared(db_, sql,
                         "SELECT balance, user_id, kind FROM ledger_accounts WHERE account_id = "
                         ":id" +
                             lock,
                         soci::use(account), soci::into(balance, ind), soci::into(user),
                         soci::into(kind))
                 .got_data)
            continue;
        auto& b = out[user];
        if (kind == "deposit") b.deposit = balance;
        if (kind == "winnings") b.winnings = balance;
        if (kind == "bonus") b.bonus = balance;
    }
    return out;
}

Balances Ledger::Read(soci::session& sql, const std::string& user_id) {
    Balances b;
    std::string kind;
    long long balance = 0;
    ForEachPrepared(
        db_, sql, "SELECT kind, balance FROM ledger_accounts WHERE user_id = :u",
        [&] {
            if (kind == "deposit") b.deposit = balance;
            if (kind == "winnings") b.winnings = balance;
            if (kind == "bonus") b.bonus = balance;
        },
        soci::use(user_id), soci::into(kind), soci::into(balance));
    return b;
}

// Read-only. COALESCE turns the sum over no rows into 0, so an empty ledger passes, and an account
// without entries matches only if its balance is 0.
Ledger::Audit Ledger::Check(soci::session& sql) {
    Audit audit;
    long long sum = 0;
    sql << "SELECT COALESCE(SUM(amount), 0) FROM ledger_entries", soci::into(sum);
    audit.entries_sum = sum;
    sql << "SELECT COUNT(*) FROM ledger_accounts a WHERE a.balance <> (SELECT COALESCE(SUM("
           "e.amount), 0) FROM ledger_entries e WHERE e.account_id = a.account_id)",
        soci::into(audit.mismatched_accounts);
    sql << "SELECT COUNT(*) FROM ledger_accounts WHERE allow_negative = 0 AND balance < 0",
        soci::into(audit.negative_players);
    return audit;
}

}  // namespace korvani::api
