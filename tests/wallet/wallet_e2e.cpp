// The wallet and the shop through the screens on the real backend (and the relay), as a player
// uses them: a player with winnings asks for a withdrawal to the bank, typing the bank details
// on the way; the refusals (below the minimum, above the winnings, another one pending) say
// why and leave the button usable; the operator pays it with korvani-admin and the wallet shows
// the new balances. The shop's bank route hands the payment page to the browser; a page closed
// before paying changes nothing, and a payment the provider confirms later shows with the
// lobby's next refresh.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "backend/login_dialogs.h"
#include "engine/ui.h"
#include "services_fixture.h"
#include "ui/dialog_views.h"
#include "wallet/detail_dialogs.h"
#include "wallet/shop_dialog.h"
#include "wallet/wallet_dialog.h"

namespace korvani::testing {
namespace {

using json = nlohmann::json;
using online::LobbyController;
using wallet::WalletDialogController;

// Runs korvani-admin on the test backend's data directory; answers its output and exit status.
std::pair<std::string, int> Admin(const std::string& data_dir, const std::string& args) {
    const std::string command =
        std::string(KORVANI_ADMIN_BINARY) + " --data-dir " + data_dir + " " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {"", -1};
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class WalletThroughScreensTest : public ServicesFixture {
  protected:
    void SignUp(const std::string& mobile) {
        SignUpThroughScreens("Ravi", mobile);
        if (HasFatalFailure()) return;
        user = Preferences::GetUserId();
        ASSERT_FALSE(user.empty());
    }
    bool ToastSays(const std::string& text) {
        return RunUntil([&] { return ToastText() == text; }, std::chrono::seconds(10));
    }
    // Opens the wallet from the lobby and waits for the balances.
    WalletDialogController* OpenWallet() {
        WalletDialogController* w = LobbyController::Instance->WalletDialog;
        w->WithdrawalInfoData.reset();
        LobbyController::Instance->BtnWallet->Click();
        EXPECT_TRUE(RunUntil([w] { return w->WithdrawalInfoData.has_value(); }));
        return w;
    }
    void Withdraw(WalletDialogController* w, const std::string& amount) {
        wallet::WithdrawalPanelController* panel = w->WithdrawalPanel;
        panel->inputWithdrawal->Focus();
        panel->inputWithdrawal->SetText(amount);
        panel->inputWithdrawal->EndEdit();
        ASSERT_TRUE(panel->BtnWithdrawal->interactable);
        panel->BtnWithdrawal->Click();
    }
    api::Minor Winnings() { return h.backend->BalancesOf(user)->winnings; }

    std::string user;
};

TEST_F(WalletThroughScreensTest, AWithdrawalToTheBankIsRefusedWhenWrongAndPaidByTheOperator) {
    SignUp("9400000201");
    std::string error;
    ASSERT_TRUE(h.backend->GrantGold(user, 300 * 100, api::Purse::Winnings, "won", error)) << error;
    WalletDialogController* w = OpenWallet();
    ASSERT_TRUE(w->WalletPanel->GetGameObject()->ActiveInHierarchy());
    EXPECT_EQ(w->WalletPanel->TxtWinningBalance->text, "300");
    w->toggleWithdrawal->Click();
    wallet::WithdrawalPanelController* panel = w->WithdrawalPanel;
    ASSERT_TRUE(panel->GetGameObject()->ActiveInHierarchy());
    EXPECT_EQ(panel->TxtTotalBalance->text, "300");
    EXPECT_EQ(panel->TxtMinWithdrawal->text, "*Minimum amount 100 required!");

    // The wallet's own refusals send nothing and leave the button usable.
    const struct {
        const char* amount;
        const char* toast;
    } refusals[] = {
        {"99.99", wallet::WithdrawalPanelController::kRequireMinimum},
        {"301", wallet::WithdrawalPanelController::kInsufficient},
    };
    for (const auto& r : refusals) {
        Withdraw(w, r.amount);
        EXPECT_TRUE(ToastSays(r.toast)) << r.amount << ": " << ToastText();
        EXPECT_TRUE(panel->BtnWithdrawal->interactable) << r.amount;
        EXPECT_EQ(Winnings(), 300 * 100) << r.amount;
    }

    // The bank route asks for the missing details first, then sends the request.
    ASSERT_TRUE(panel->toggleBank->IsOn());
    Withdraw(w, "150");
    wallet::BankDetailDialogController* bank = panel->bankDetailDialog;
    ASSERT_TRUE(RunUntil([bank] { return bank->Root->ActiveSelf(); }));
    EXPECT_FALSE(bank->ReadOnly());
    bank->InputHolderName->SetText("Ravi Kumar");
    bank->InputAcNumber->SetText("123456789012");
    bank->InputIFSC->SetText("SBIN0001234");
    bank->BtnSubmit->Click();
    ASSERT_TRUE(RunUntil([&] { return Winnings() == 150 * 100; })) << ToastText();
    ASSERT_TRUE(RunUntil([panel] { return panel->TotalBalance == 150; })) << ToastText();
    EXPECT_FALSE(bank->Root->ActiveSelf());
    EXPECT_EQ(Preferences::GetProfile()->WinningBal, 150);
    EXPECT_EQ(Preferences::GetBankDetail()->AcNumber.str(), "123456789012");

    // A second request while the first waits: the backend's reason, and the button works again.
    Withdraw(w, "100");
    EXPECT_TRUE(ToastSays("Your previous withdrawal is still waiting for approval")) << ToastText();
    EXPECT_TRUE(RunUntil([panel] { return panel->BtnWithdrawal->interactable; }));
    EXPECT_EQ(Winnings(), 150 * 100);

    // The operator lists it (with the bank details) and approves it.
    auto [listed, list_status] = Admin(h.dir, "withdrawals");
    ASSERT_EQ(list_status, 0) << listed;
    const json pending = json::parse(listed.substr(listed.find('[')), nullptr, false);
    ASSERT_TRUE(pending.is_array() && pending.size() == 1u) << listed;
    EXPECT_EQ(pending[0]["Amount"], "150");
    EXPECT_EQ(pending[0]["Fee"], "3");
    EXPECT_NE(pending[0]["Details"].get<std::string>().find("123456789012"), std::string::npos);
    auto [approved, approve_status] =
        Admin(h.dir, "approve " + pending[0]["Id"].get<std::string>());
    ASSERT_EQ(approve_status, 0) << approved;

    // The wallet opened again shows the backend's balances.
    w->BtnClose->Click();
    w = OpenWallet();
    EXPECT_EQ(w->WalletPanel->TxtWinningBalance->text, "150");
    const auto balances = h.backend->BalancesOf(user);
    EXPECT_EQ(w->WalletPanel->TxtTotalBalance->text,
              records::FormatAmount(api::ToDouble(balances->Total())));
    // Paid out, the next request is the player's to make.
    w->toggleWithdrawal->Click();
    Withdraw(w, "100");
    ASSERT_TRUE(RunUntil([&] { return Winnings() == 50 * 100; })) << ToastText();
    EXPECT_TRUE(h.LedgerBalanced());
}

TEST_F(WalletThroughScreensTest, APageClosedBeforePayingChangesNothingAndALaterPaymentShows) {
    SignUp("9400000202");
    LobbyController::Instance->BtnAddGold->Click();
    wallet::ShopDialogController* shop = LobbyController::Instance->ShopDialog;
    ASSERT_TRUE(RunUntil([shop] { return shop->itemList.size() == 3u; }));
    const int costs[] = {100, 500, 1000};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(shop->itemList[i]->data.Cost, costs[i]);

    std::vector<std::string> opened;
    wallet::SystemBrowserHandler = [&](const std::string& url) { opened.push_back(url); };
    shop->itemList[1]->Button->Click();  // 550 coins for 500
    shop->PaymentOption->BtnBank->Click();
    ASSERT_EQ(opened.size(), 1u);
    const std::string& address = opened[0];
    ASSERT_GE(address.size(), user.size());
    EXPECT_EQ(address.substr(address.size() - user.size() - 7), "userid=" + user);
    wallet::BrowserController* page = shop->PaymentOption->browser;
    EXPECT_TRUE(page->Root->ActiveSelf());
    EXPECT_EQ(page->TxtMessage->text, "Finish the payment in your browser");

    // The browser opened the page (an order is open), but the player closes it unpaid.
    const auto path = address.substr(address.find("/pay/"));
    const api::test::HttpResult checkout = h.Get(path);
    ASSERT_EQ(checkout.status, 200) << checkout.body;
    const double deposit = Preferences::GetProfile()->DepositBal;
    const auto refreshes = [&] { return h.backend->BalancesOf(user)->deposit; };
    page->BtnClose->Click();
    EXPECT_FALSE(page->Root->ActiveSelf());
    ASSERT_TRUE(RunUntil([&] { return Preferences::GetProfile()->DepositBal == deposit; }));
    EXPECT_EQ(refreshes(), static_cast<api::Minor>(deposit * 100));

    // The provider confirms the payment afterwards: the lobby's next refresh shows it.
    auto field = [&](const std::string& name, std::size_t from) {
        const std::string marker = "name=\"" + name + "\" value=\"";
        const auto at = checkout.body.find(marker, from) + marker.size();
        return checkout.body.substr(at, checkout.body.find('"', at) - at);
    };
    const std::string form = "payment_id=" + field("payment_id", 0) +
                             "&outcome=completed&amount=" + field("amount", 0) +
                             "&signature=" + field("signature", 0);
    ASSERT_EQ(h.PostForm("/pay/callback", form, "application/x-www-form-urlencoded").status, 200);
    LobbyController::Instance->RequestPlayerProfileData();
    EXPECT_TRUE(RunUntil([&] { return Preferences::GetProfile()->DepositBal == deposit + 550; }))
        << Preferences::GetProfile()->DepositBal;

    // The UPI route hands the payment-intent link over the same way.
    shop->itemList[0]->Button->Click();
    shop->PaymentOption->BtnUPI->Click();
    ASSERT_TRUE(RunUntil([&] { return opened.size() == 2u; }));
    EXPECT_EQ(opened[1].rfind("upi://pay?", 0), 0u) << opened[1];
    EXPECT_FALSE(shop->PaymentOption->Root->ActiveSelf());
    EXPECT_TRUE(page->Root->ActiveSelf());
    EXPECT_EQ(page->TxtMessage->text, "Finish the payment in your UPI app");
    wallet::SystemBrowserHandler = nullptr;
    EXPECT_TRUE(h.LedgerBalanced());
}

}  // namespace
}  // namespace korvani::testing
