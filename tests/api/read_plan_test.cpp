// The lookups of one player that the hot calls make (a profile, a sign-in, a wallet answer) must
// search an index: a scan costs in proportion to every player's rows, so a server that is fast
// with a few test accounts would crawl with a real population. Checked on SQLite's query plans.
#include <gtest/gtest.h>
#include <soci/soci.h>

#include "api_harness.h"

namespace korvani::api::test {
namespace {

TEST(ReadPlanTest, PerPlayerLookupsSearchAnIndex) {
    Harness h(Store::Sqlite);
    ASSERT_TRUE(h.ok()) << h.error();
    // The statements as the backend runs them, with literals for their parameters.
    const std::vector<std::string> lookups = {
        "SELECT kind, balance FROM ledger_accounts WHERE user_id = 'u'",
        "SELECT COUNT(*) FROM ledger_accounts WHERE user_id = 'u'",
        "SELECT u.is_active, COALESCE(s.token_hash, '') FROM users u LEFT JOIN sessions s ON "
        "s.user_id = u.user_id AND s.revoked = 0 AND s.expires_ms > 0 WHERE u.user_id = 'u'",
        "SELECT played, wins FROM player_stats WHERE user_id = 'u'",
        "SELECT user_id FROM users WHERE mobile = '9500000001'",
        "SELECT (SELECT COUNT(*) FROM notices n WHERE n.user_id = '' AND NOT EXISTS (SELECT 1 FROM "
        "notice_states s WHERE s.notice_id = n.notice_id AND s.user_id = 'u' AND (s.is_read = 1 "
        "OR s.deleted = 1))) + (SELECT COUNT(*) FROM notices n WHERE n.user_id = 'u' AND "
        "n.user_id <> '' AND NOT EXISTS (SELECT 1 FROM notice_states s WHERE s.notice_id = "
        "n.notice_id AND s.user_id = 'u' AND (s.is_read = 1 OR s.deleted = 1)))",
    };
    for (const auto& query : lookups) {
        std::vector<std::string> plan;
        const auto status = h.db->Read([&](soci::session& sql) {
            soci::rowset<soci::row> rows = (sql.prepare << "EXPLAIN QUERY PLAN " + query);
            for (const auto& r : rows)
                plan.push_back(r.get<std::string>(3));
        });
        ASSERT_TRUE(status.ok) << status.error;
        for (const auto& step : plan) {
            EXPECT_EQ(step.rfind("SCAN ", 0) == 0 && step != "SCAN CONSTANT ROW", false)
                << query << "\n  plans: " << step;
        }
    }
}

}  // namespace
}  // namespace korvani::api::test
