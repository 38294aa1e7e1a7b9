// Gold for money: the development sandbox (store receipts anyone can make, a payment page whose
// button pays) exists only when the server is started for it, and its page opens an order only
// for the signed-in player the shop link was made for, a few times an hour.
#include <gtest/gtest.h>
#include <soci/soci.h>

#include "api/payment_service.h"
#include "api_harness.h"

namespace korvani::api::test {
namespace {

// Runs payment calls against a real backend and server per test and then reads orders and balances
// straight from storage, so a reply that looks right cannot hide a wrong credit. A test starts a
// harness with or without the sandbox, signs a player in, and asks for a shop link. Opening that
// link writes an order and returns a page, whose two forms are parsed into a signed callback and
// posted back. Amounts in storage are in hundredths, while the page and the callback use whole
// units. Order counts, balances and link ages carry over from step to step within a test, so its
// steps cannot be reordered freely.
class PaymentsTest : public ::testing::TestWithParam<Store> {
  protected:
    // Returns null only when PostgreSQL cannot be run here. The skip is left to each test because
    // GTEST_SKIP returns from the function it stands in, which must be void; for the same reason
    // the check below is EXPECT and not ASSERT.
    std::unique_ptr<Harness> Start(Payments payments) {
        auto h = std::make_unique<Harness>(GetParam(), true, payments);
        if (!h->ok() && GetParam() == Store::Postgres && PgCluster::Get() == nullptr) return {};
        EXPECT_TRUE(h->ok()) << h->error();
        return h;
    }
    // Counts the player's orders in every state, so an order that was opened but never paid shows
    // up too.
    static int Orders(Harness& h, const std::string& user_id) {
        int count = 0;
        h.db->Read([&](soci::session& sql) {
            sql << "SELECT COUNT(*) FROM payments WHERE user_id = :u", soci::use(user_id),
                soci::into(count);
        });
        return count;
    }
    // The player must exist: the result of BalancesOf is dereferenced unchecked.
    static Minor Total(Harness& h, const std::string& user_id) {
        return h.backend->BalancesOf(user_id)->Total();
    }
    static std::string State(Harness& h, const std::string& payment_id) {
        std::string state;
        h.db->Read([&](soci::session& sql) {
            sql << "SELECT state FROM payments WHERE payment_id = :p", soci::use(payment_id),
                soci::into(state);
        });
        return state;
    }
};

// The two forms of a sandbox checkout page, as its buttons post them.
struct Checkout {
    std::string payment_id, amount, pay_signature, cancel_signature;
    // Any outcome other than "completed" takes the cancel signature. Values are joined without URL
    // encoding.
    std::string Form(const std::string& outcome) const {
        return "payment_id=" + payment_id + "&outcome=" + outcome + "&amount=" + amount +
               "&signature=" + (outcome == "completed" ? pay_signature : cancel_signature);
    }
};

// The value of the next hidden field `name` after `from` ("" when there is none).
std::string FieldAfter(const std::string& html, const std::string& name, std::size_t& from) {
    const std::string marker = "name=\"" + name + "\" value=\"";
    const auto at = html.find(marker, from);
    if (at == std::string::npos) return "";
    const auto start = at + marker.size();
    // Leaves `from` on the closing quote, so the next search starts after this value. When the
    // field is not found, `from` stays where it was.
    from = html.find('"', start);
    return html.substr(start, from - start);
}

// Relies on each form listing payment_id, outcome, amount and signature in that order, since the
// search only moves forward. The forms themselves may come in either order, because the outcome
// decides which signature is filled. A page without forms gives empty strings.
Checkout ReadCheckout(const std::string& html) {
    Checkout c;
    std::size_t at = 0;
    for (int form = 0; form < 2; ++form) {
        c.payment_id = FieldAfter(html, "payment_id", at);
        const std::string outcome = FieldAfter(html, "outcome", at);
        c.amount = FieldAfter(html, "amount", at);
        (outcome == "completed" ? c.pay_signature : c.cancel_signature) =
            FieldAfter(html, "signature", at);
    }
    return c;
}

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
    // A link is still handed out without the sandbox; it is the page behind it that refuses.
    EXPECT_EQ(h->Get(path + a.user_id).status, 503);
    // A callback signed as the sandbox page would sign it credits nothing either.
    const std::string form = "payment_id=p1&outcome=completed&signature=" +
                             SignHex("test-payment-secret", "p1:completed");
    EXPECT_EQ(h->PostForm("/pay/callback", form, "application/x-www-form-urlencoded").status, 404);

    EXPECT_EQ(Orders(*h, a.user_id), 0);
    EXPECT_EQ(Total(*h, a.user_id), before);
}

// Follows one player through link checks, price, expiry and the hourly limit, with a second player
// whose order count must stay at zero.
TEST_P(PaymentsTest, SandboxPageOpensOrdersOnlyForItsSignedInPlayer) {
    auto h = Start(Payments::Sandbox);
    if (!h) GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
    SignedIn a = h->NewPlayer("9300000002");
    SignedIn b = h->NewPlayer("9300000003");
    const std::string a_link = ShopPath(*h, a, "pack-100");
    ASSERT_FALSE(a_link.empty());
    std::string other_item = ShopPath(*h, a, "pack-550");
    // Keeps the ticket issued for pack-550 and swaps only the item name, which shows that a ticket
    // is tied to its item. Both names are 8 characters long.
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
    // Only the last case opens a page, so exactly one order exists; the query below relies on that
    // single row.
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
    // Made after the clock moved, so this link is still fresh and the refusal can only come from
    // the sign-out.
    const std::string b_link = ShopPath(*h, b, "pack-100");
    ASSERT_TRUE(h->Rpc("logout", {}, b)["Status"]);
    EXPECT_EQ(h->Get(b_link + b.user_id).status, 403);
    EXPECT_EQ(Orders(*h, b.user_id), 0);

    // Ten orders an hour; the eleventh page is refused and writes nothing.
    const std::string fresh = ShopPath(*h, a, "pack-100");
    // Starts at 1 because the order opened 31 minutes ago still counts within the hour: 1 + 9 =
    // 10. The refused pages did not use up the limit.
    for (int i = 1; i < 10; ++i)
        ASSERT_EQ(h->Get(fresh + a.user_id).status, 200) << i;
    EXPECT_EQ(h->Get(fresh + a.user_id).status, 429);
    EXPECT_EQ(Orders(*h, a.user_id), 10);
    h->clock.AdvanceMs(3600 * 1000);
    // Needs a new link, as the previous one has expired by now.
    EXPECT_EQ(h->Get(ShopPath(*h, a, "pack-100") + a.user_id).status, 200);
}

// A callback credits the pack's coins only when the provider vouches for it and it names an open
// order at exactly its price, and then once: replays, forgeries, other amounts and cancelled
// orders credit nothing (and the ledger stays balanced).
TEST_P(PaymentsTest, OnlyAVerifiedCallbackAtTheOrdersPriceCreditsAndOnlyOnce) {
    auto h = Start(Payments::Sandbox);
    if (!h) GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Why();
    SignedIn a = h->NewPlayer("9300000021");
    const std::string link = ShopPath(*h, a, "pack-550") + a.user_id;
    // Each call opens a separate order from the same link; the five below stay under the hourly
    // limit.
    auto open = [&] {
        HttpResult page = h->Get(link);
        EXPECT_EQ(page.status, 200);
        EXPECT_NE(page.body.find("no real money moves"), std::string::npos);
        Checkout c = ReadCheckout(page.body);
        EXPECT_FALSE(c.payment_id.empty()) << page.body;
        EXPECT_EQ(c.amount, "500");  // the server's price of pack-550
        return c;
    };
    auto post = [&](const std::string& form) {
        return h->PostForm("/pay/callback", form, "application/x-www-form-urlencoded").status;
    };
    // Must equal the server's own key, so that the callbacks signed by hand pass the signature
    // check and are judged on their amount or order id.
    const std::string key = "test-payment-secret";
    const Minor start = Total(*h, a.user_id);

    const Checkout paid = open();
    const Checkout other_amount = open();
    const Checkout edited = open();
    const Checkout forged = open();
    const Checkout cancelled = open();
    // The cases run in order and `credited` is a running total. A 200 means the callback was
    // handled, not that it paid: replays and cancels get it too. Only the first and last cases add
    // coins, 550 + 550 = 1100.
    const struct {
        const char* what;
        std::string form;
        int status;
        Minor credited;  // since the start of the test
    } cases[] = {
        {"the Pay button", paid.Form("completed"), 200, 550 * 100},
        {"the same callback again", paid.Form("completed"), 200, 550 * 100},
        {"a cancel after the payment", paid.Form("failed"), 200, 550 * 100},
        {"another amount, signed by the provider",
         "payment_id=" + other_amount.payment_id + "&outcome=completed&amount=1&signature=" +
             SandboxPaymentProvider::Signature(key, other_amount.payment_id, "completed", "1"),
         409, 550 * 100},
        {"that order's right callback afterwards", other_amount.Form("completed"), 200, 550 * 100},
        {"the page's form with the amount changed",
         "payment_id=" + edited.payment_id +
             "&outcome=completed&amount=5000&signature=" + edited.pay_signature,
         403, 550 * 100},
        {"a bad signature",
         "payment_id=" + forged.payment_id +
             "&outcome=completed&amount=500&signature=" + std::string(64, '0'),
         403, 550 * 100},
        {"no signature", "payment_id=" + forged.payment_id + "&outcome=completed&amount=500", 403,
         550 * 100},
        {"an order nobody opened",
         "payment_id=0badc0de&outcome=completed&amount=500&signature=" +
             SandboxPaymentProvider::Signature(key, "0badc0de", "completed", "500"),
         404, 550 * 100},
        {"the Cancel button", cancelled.Form("failed"), 200, 550 * 100},
        {"the Pay button of the cancelled order", cancelled.Form("completed"), 200, 550 * 100},
        {"the forged order paid at last", forged.Form("completed"), 200, 1100 * 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(post(c.form), c.status) << c.what;
        // Checked after every callback, so a wrong credit is reported under the case that caused
        // it.
        EXPECT_EQ(Total(*h, a.user_id) - start, c.credited) << c.what;
    }
    EXPECT_EQ(State(*h, paid.payment_id), "completed");
    // The mismatch is final for callbacks: the correct one sent afterwards was answered but did
    // not complete the order.
    EXPECT_EQ(State(*h, other_amount.payment_id), "mismatch");
    // The operator sees the held order with what the provider reported.
    const json held = json::parse(h->backend->HeldPaymentsJson());
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]["Id"], other_amount.payment_id);
    EXPECT_EQ(held[0]["Price"], "500");
    EXPECT_EQ(held[0]["Reported"], "1");
    // A callback refused for its signature leaves the order open, which is also why the forged
    // order could still be paid.
    EXPECT_EQ(State(*h, edited.payment_id), "pending");
    EXPECT_EQ(State(*h, cancelled.payment_id), "failed");
    // The credit goes wholly to the deposit purse, which already held 500 coins: 160000 - 50000 =
    // 110000.
    EXPECT_EQ(h->backend->BalancesOf(a.user_id)->deposit - 500 * 100, 1100 * 100);
    EXPECT_TRUE(h->LedgerBalanced());
}

// Runs each test once per store, with the store's name as the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Stores, PaymentsTest, ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

}  // namespace
}  // namespace korvani::api::test
