// The payment page in a real browser: headless Chromium opens a shop pack's page as the game's
// web view would, the player clicks its button, and the backend credits the pack's coins once.
// Callbacks that are not the provider's answer for that order (a replay, another amount, a bad
// signature) and a cancelled order credit nothing; the ledger stays balanced throughout.
#include <gtest/gtest.h>
#include <soci/soci.h>

#include <cstdlib>

#include "api/payment_service.h"
#include "api_harness.h"
#include "headless_chromium.h"

namespace korvani::api::test {
namespace {

// The hidden fields of the page's form for `outcome`, read from the page the browser shows.
std::string PageForm(HeadlessChromium& browser, const std::string& outcome) {
    auto form = browser.Evaluate(
        "(() => { for (const f of document.forms) { if (f.outcome.value === '" + outcome +
        "') return new URLSearchParams(new FormData(f)).toString(); } return ''; })()");
    return form && form->is_string() ? form->get<std::string>() : "";
}

TEST(BrowserPaymentTest, APlayerPaysOnTheSandboxPageAndGetsThePackOnce) {
    if (HeadlessChromium::Program().empty()) {
        // scripts/test installs it and insists; a hand-made build may lack it.
        if (std::getenv("KORVANI_REQUIRE_CHROMIUM"))
            FAIL() << "chromium is required (KORVANI_REQUIRE_CHROMIUM) but not installed";
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
    }
    Harness h(Store::Sqlite);
    ASSERT_TRUE(h.ok()) << h.error();
    SignedIn a = h.NewPlayer("9300000031");
    const std::string base = "http://127.0.0.1:" + std::to_string(h.port);
    const Minor start = h.backend->BalancesOf(a.user_id)->Total();
    const Minor deposit = h.backend->BalancesOf(a.user_id)->deposit;

    // The web view gets the pack's address with the player's id appended, as the shop hands it.
    const std::string link = base + ShopPath(h, a, "pack-1200") + a.user_id;
    HeadlessChromium browser(link);
    ASSERT_TRUE(browser.ok()) << browser.error();
    ASSERT_TRUE(browser.WaitFor("document.getElementById('pay') !== null")) << browser.error();
    auto text = browser.Evaluate("document.body.innerText");
    ASSERT_TRUE(text && text->is_string());
    EXPECT_NE(text->get<std::string>().find("no real money moves"), std::string::npos) << *text;
    EXPECT_NE(text->get<std::string>().find("1200 coins for 1000"), std::string::npos) << *text;
    const std::string paid_form = PageForm(browser, "completed");
    ASSERT_FALSE(paid_form.empty());

    ASSERT_TRUE(browser.Click("#pay")) << browser.error();
    ASSERT_TRUE(browser.WaitFor("document.body.innerText.includes('Payment complete')"))
        << browser.error();
    EXPECT_EQ(h.backend->BalancesOf(a.user_id)->Total() - start, 1200 * 100);
    EXPECT_EQ(h.backend->BalancesOf(a.user_id)->deposit - deposit, 1200 * 100);
    EXPECT_TRUE(h.LedgerBalanced());

    // The same order's callback again, and forgeries of it: nothing more.
    const std::string id =
        paid_form.substr(paid_form.find("payment_id=") + 11,
                         paid_form.find('&') - paid_form.find("payment_id=") - 11);
    const struct {
        const char* what;
        std::string form;
    } replays[] = {
        {"the same callback again", paid_form},
        {"another amount",
         "payment_id=" + id + "&outcome=completed&amount=5000&signature=" +
             SandboxPaymentProvider::Signature("test-payment-secret", id, "completed", "5000")},
        {"a bad signature",
         "payment_id=" + id + "&outcome=completed&amount=1000&signature=" + std::string(64, 'a')},
    };
    for (const auto& r : replays) {
        h.PostForm("/pay/callback", r.form, "application/x-www-form-urlencoded");
        EXPECT_EQ(h.backend->BalancesOf(a.user_id)->Total() - start, 1200 * 100) << r.what;
    }

    // A fresh order of the same pack: another amount or a bad signature leave it unpaid...
    ASSERT_TRUE(browser.Navigate(base + ShopPath(h, a, "pack-1200") + a.user_id));
    ASSERT_TRUE(
        browser.WaitFor("document.getElementById('cancel') !== null && "
                        "!document.body.innerText.includes('Payment complete')"))
        << browser.error();
    const std::string cancel_form = PageForm(browser, "failed");
    const std::string second_pay_form = PageForm(browser, "completed");
    const std::string second = cancel_form.substr(11, cancel_form.find('&') - 11);
    ASSERT_NE(second, id);
    h.PostForm(
        "/pay/callback",
        "payment_id=" + second + "&outcome=completed&amount=1000&signature=" + std::string(64, 'b'),
        "application/x-www-form-urlencoded");
    EXPECT_EQ(h.backend->BalancesOf(a.user_id)->Total() - start, 1200 * 100);
    // ...and the player cancels it on the page: nothing is credited, now or by a later "Pay".
    ASSERT_TRUE(browser.Click("#cancel")) << browser.error();
    ASSERT_TRUE(browser.WaitFor("document.body.innerText.includes('cancelled')"))
        << browser.error();
    h.PostForm("/pay/callback", PageForm(browser, "completed"),
               "application/x-www-form-urlencoded");
    EXPECT_EQ(h.backend->BalancesOf(a.user_id)->Total() - start, 1200 * 100);
    std::string state;
    h.db->Read([&](soci::session& sql) {
        sql << "SELECT state FROM payments WHERE payment_id = :p", soci::use(second),
            soci::into(state);
    });
    EXPECT_EQ(state, "failed");
    EXPECT_TRUE(h.LedgerBalanced());
}

}  // namespace
}  // namespace korvani::api::test
