// Concurrent writes share transactions on SQLite (group commit); each must still be all or
// nothing on its own: a write that rolls back or fails takes none of its changes with it and
// none of its neighbours' away, and one that commits is there for everybody afterwards.
#include <gtest/gtest.h>
#include <soci/soci.h>

#include <array>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "api_harness.h"

namespace korvani::api::test {
namespace {

// Runs the test against each store in turn, with a new harness and an empty probe table each time.
// The primary key on k is what lets a write fail inside the database.
class DatabaseWriteTest : public ::testing::TestWithParam<Store> {
  protected:
    void SetUp() override {
        h = std::make_unique<Harness>(GetParam(), /*seed=*/false);
        // Only a missing PostgreSQL cluster skips the test; any other harness failure is reported
        // by the assertion that follows.
        if (!h->ok() && GetParam() == Store::Postgres && PgCluster::Get() == nullptr)
            GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
        ASSERT_TRUE(h->ok()) << h->error();
        ASSERT_TRUE(h->db
                        ->Write([](soci::session& sql) {
                            sql << "CREATE TABLE write_probe (k TEXT PRIMARY KEY)";
                            return true;
                        })
                        .ok);
    }
    std::unique_ptr<Harness> h;
};

// How a write's callback finishes: returns true, returns false, throws, or breaks the primary key.
enum class Ending { Commit, RollBack, Throw, Duplicate };

TEST_P(DatabaseWriteTest, EachConcurrentWriteIsAllOrNothing) {
    constexpr int kThreads = 16;
    constexpr int kWritesPerThread = 40;
    const std::array<Ending, 4> endings = {Ending::Commit, Ending::RollBack, Ending::Throw,
                                           Ending::Duplicate};
    // Committed before the threads start, so that each later insert of the same key is certain to
    // collide.
    ASSERT_TRUE(h->db
                    ->Write([](soci::session& sql) {
                        sql << "INSERT INTO write_probe (k) VALUES ('taken')";
                        return true;
                    })
                    .ok);
    std::atomic<int> wrong_status{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kWritesPerThread; ++i) {
                // Shifting by t gives neighbouring threads different endings at the same step, so
                // commits run beside failures. Each thread goes through each ending 10 times,
                // making 160 of each in 640 writes.
                const Ending ending = endings[(t + i) % endings.size()];
                const std::string key = std::to_string(t) + "-" + std::to_string(i);
                const auto status = h->db->Write([&](soci::session& sql) {
                    // Two rows each, so that a half-kept write would show.
                    for (const char* suffix : {"-a", "-b"}) {
                        const std::string k = key + suffix;
                        sql << "INSERT INTO write_probe (k) VALUES (:k)", soci::use(k);
                    }
                    // Both rows are already inserted here, so each ending other than Commit has
                    // something to undo.
                    switch (ending) {
                        case Ending::Commit:
                            return true;
                        case Ending::RollBack:
                            return false;
                        case Ending::Throw:
                            // Write has to turn this into a failed status: an exception leaving
                            // the thread function would end the whole test program.
                            throw std::runtime_error("the callback failed");
                        case Ending::Duplicate:
                            sql << "INSERT INTO write_probe (k) VALUES ('taken')";
                            return true;
                    }
                    return true;
                });
                // A rollback the callback asked for counts as ok, so the flag alone doesn't tell
                // whether rows were kept; the counts below do.
                const bool ok_expected = ending == Ending::Commit || ending == Ending::RollBack;
                if (status.ok != ok_expected) ++wrong_status;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong_status.load(), 0);

    int committed_expected = 0;
    int wrong_rows = 0;
    h->db->Read([&](soci::session& sql) {
        for (int t = 0; t < kThreads; ++t)
            for (int i = 0; i < kWritesPerThread; ++i) {
                const bool kept = endings[(t + i) % endings.size()] == Ending::Commit;
                committed_expected += kept ? 2 : 0;
                // The dash before the wildcard keeps keys apart: 1-2-% matches 1-2-a but not
                // 1-20-a.
                const std::string prefix = std::to_string(t) + "-" + std::to_string(i) + "-%";
                int rows = 0;
                sql << "SELECT COUNT(*) FROM write_probe WHERE k LIKE :p", soci::use(prefix),
                    soci::into(rows);
                // A count of 1 is wrong for each ending, as it means half a write survived.
                if (rows != (kept ? 2 : 0)) ++wrong_rows;
            }
    });
    EXPECT_EQ(wrong_rows, 0);
    int total = 0;
    h->db->Read(
        [&](soci::session& sql) { sql << "SELECT COUNT(*) FROM write_probe", soci::into(total); });
    // 160 commits of two rows make 320, and the row 'taken' makes 321. The total also catches
    // stray rows that no prefix matches.
    EXPECT_EQ(total, committed_expected + 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, DatabaseWriteTest,
                         ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

}  // namespace
}  // namespace korvani::api::test
