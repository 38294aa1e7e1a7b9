// Gold for money: the development sandbox (store receipts anyone can make, a payment page whose
// button pays) exists only when the server is started for it, and its page opens an order only
// for the signed-in player the shop link was made for, a few times an hour.
#include <gtest/gtest.h>
#include <soci/soci.h>

#include "api_harness.h"

namespace korvani::api::test {
namespace {

class PaymentsTest : public ::testing::TestWithParam<Store> {
  protected:
    std::unique_ptr<Harness> Start(Payments payments) {
        auto h = std::make_unique<Harness>(GetParam(), true, payments);
        if (!h->ok() && GetParam() == Store::Postgres && PgCluster::Get() == nullptr) return {};
        EXPECT_TRUE(h->ok()) << h->error();
        return h;
    }
    static int Orders(Harness& h, const std::string& user_id) {
        int count = 0;
        h.db->Read([&](soci::session& sql) {
            sql << "SELECT COUNT(*) FROM payments WHERE user_id = :u", soci::use(user_id),
                soci::into(count);
        });
        return count;
    }
    static Minor Total(Harness& h, const std::string& user_id) {
        return h.backend->BalancesOf(user_id)->Total();
    }
};

TEST_P(PaymentsTest, WithoutTheDevelopmentSandboxNothingCreditsGold) {
    auto h = Start(Payments::None);
    if (!h) GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
    SignedIn a = h->NewPlayer("9300000001");
    const Minor before = Total(*h, a.user_id);

    json r =
        h->Rpc("planpurchasedetail",
               {{"userId", a.user_id}, {"planId", "1"}, {"receipt", "sandbox:gold_100:r1"}}, a);
    EXPECT_FALSE(r["Status"]) << r.dump();
    EXPECT_EQ(r["Message"], "In-app purchases are not available on this server");

    const std::string path = ShopPath(*h, a, "pack-100");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(h->Get(path + a.user_id).status, 503);
    // A callback signed as the sandbox page would sign it credits nothing either.
    const std::string form = "payment_id=p1&outcome=completed&signature=" +
                             SignHex("test-payment-secret", "p1:completed");
    EXPECT_EQ(h->PostForm("/pay/callback", form, "application/x-www-form-urlencoded").status, 404);

    EXPECT_EQ(Orders(*h, a.user_id), 0);
    EXPECT_EQ(Total(*h, a.user_id), before);
}

TEST_P(PaymentsTest, SandboxPageOpensOrdersOnlyForItsSignedInPlayer) {
    auto h = Start(Payments::Sandbox);
    if (!h) GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
    SignedIn a = h->NewPlayer("9300000002");
    SignedIn b = h->NewPlayer("9300000003");
    const std::string a_link = ShopPath(*h, a, "pack-100");
    ASSERT_FALSE(a_link.empty());
    std::string other_item = ShopPath(*h, a, "pack-550");
    other_item.replace(other_item.find("pack-550"), 8, "pack-100");
    const struct {
        std::string what, target;
        int status;
    } cases[] = {
        {"anonymous, any user id", "/pay/shop?item=pack-100&userid=" + b.user_id, 403},
        {"a made-up ticket", "/pay/shop?item=pack-100&ticket=99999999999999.00&userid=" + a.user_id,
         403},
        {"a's link for b", a_link + b.user_id, 403},
        {"a's link of another item", other_item + a.user_id, 403},
        {"a's link for a", a_link + a.user_id, 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(h->Get(c.target).status, c.status) << c.what;
    EXPECT_EQ(Orders(*h, b.user_id), 0);
    ASSERT_EQ(Orders(*h, a.user_id), 1);
    // At the server's price.
    long long coins = 0, cost = 0;
    h->db->Read([&](soci::session& sql) {
        sql << "SELECT coins, cost FROM payments WHERE user_id = :u", soci::use(a.user_id),
            soci::into(coins), soci::into(cost);
    });
    EXPECT_EQ(coins, 100 * 100);
    EXPECT_EQ(cost, 100 * 100);

    // A link expires, and a signed-out player's link opens nothing.
    h->clock.AdvanceMs(31 * 60 * 1000);
    EXPECT_EQ(h->Get(a_link + a.user_id).status, 403);
    const std::string b_link = ShopPath(*h, b, "pack-100");
    ASSERT_TRUE(h->Rpc("logout", {}, b)["Status"]);
    EXPECT_EQ(h->Get(b_link + b.user_id).status, 403);
    EXPECT_EQ(Orders(*h, b.user_id), 0);

    // Ten orders an hour; the eleventh page is refused and writes nothing.
    const std::string fresh = ShopPath(*h, a, "pack-100");
    for (int i = 1; i < 10; ++i)
        ASSERT_EQ(h->Get(fresh + a.user_id).status, 200) << i;
    EXPECT_EQ(h->Get(fresh + a.user_id).status, 429);
    EXPECT_EQ(Orders(*h, a.user_id), 10);
    h->clock.AdvanceMs(3600 * 1000);
    EXPECT_EQ(h->Get(ShopPath(*h, a, "pack-100") + a.user_id).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Stores, PaymentsTest, ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

}  // namespace
}  // namespace korvani::api::test
