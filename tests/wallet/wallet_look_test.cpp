// Pictures of the wallet's three tabs, the withdrawal panel with an amount typed, the detail
// dialog, the shop with its packs, the payment route and the payment page panel, written next
// to the test binary (wallet-look/) for a look, with the silent faults a picture would show: an
// unknown sprite, a text that leaves its box or hides under a button.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/draw_list.h"
#include "engine/sdl/screenshot.h"
#include "engine/sdl/sprite_library.h"
#include "engine/ui.h"
#include "lobby/lobby_fixture.h"
#include "ui/text_box_check.h"
#include "wallet/detail_dialogs.h"
#include "wallet/shop_dialog.h"
#include "wallet/wallet_dialog.h"

namespace korvani::wallet {
namespace {

// Draws the wallet, withdrawal, history, detail and shop screens of a lobby scene and checks the
// texts, buttons and rows a player would see. The tests fill the dialogs by hand with balances, a
// ledger reply, stored details or packs, then switch panels or press buttons as a player would.
// Data has to be in place before SetPanel, because the texts are checked straight after it. Shoot
// then renders the current scene to a PNG and runs the sprite and text-box checks on that same
// state.
class WalletLookTest : public online::testing::LobbyFixture {
  protected:
    // A fatal assertion in here leaves only this helper, so the calling test carries on with its
    // next step.
    void Shoot(const std::string& name) {
        // The folder is made under the working directory of the run, and creating it again for the
        // next picture is harmless.
        const auto dir = std::filesystem::current_path() / "wallet-look";
        std::filesystem::create_directories(dir);
        engine::sdl::ScreenshotOptions options;
        auto error =
            engine::sdl::RenderSceneToPng(*engine_, "", (dir / (name + ".png")).string(), options);
        ASSERT_EQ(error, std::nullopt) << *error;
        // The draw list is built again from the live scene, so a sprite the library doesn't know
        // is reported by name even though the picture was written without an error.
        for (const auto& item : engine::BuildDrawList())
            if (item.kind == engine::DrawItem::Kind::kSprite) {
                EXPECT_TRUE(engine::sdl::IsKnownSprite(item.sprite)) << item.sprite;
            }
        korvani::testing::ExpectTextsInsideTheirBoxes(name);
    }
    WalletDialogController* Wallet() { return Lobby()->WalletDialog; }
    // The wallet open with the balances of a "userwalletbalance" reply.
    void OpenWallet() {
        // The dialog is opened through its root instead of the lobby's button, so the numbers on
        // screen are the ones set below.
        WalletDialogController* w = Wallet();
        ASSERT_NE(w, nullptr);
        w->Root->SetActive(true);
        WalletInfoModel info;
        info.WinningBal = 1250.5;
        info.BonusBal = 100;
        info.DepositBal = 480;
        // The total agrees with its parts: 1250.5 winnings + 100 bonus + 480 deposit = 1830.5.
        // Change one and the others must follow, since the wallet tab is checked against both
        // 1830.5 and 1250.5.
        info.Gold = 1830.5;
        info.MinWithdrawal = 100;
        info.Fee = 2;
        w->WithdrawalInfoData = info;
        // The same balances are kept in two places, the reply and the profile. A test that changes
        // one after this call has to change the other too, as the test without winnings does.
        w->userProfile.WinningBal = info.WinningBal;
        w->userProfile.BonusBal = info.BonusBal;
        w->userProfile.DepositBal = info.DepositBal;
        w->userProfile.currentGold = info.Gold;
    }
};

TEST_F(WalletLookTest, WalletTabsDrawWithTheirTexts) {
    OpenWallet();
    WalletDialogController* w = Wallet();
    w->SetPanel(WalletDialogController::PanelType::Wallet);
    EXPECT_EQ(w->WalletPanel->TxtTotalBalance->text, "1830.5");
    EXPECT_EQ(w->WalletPanel->TxtWinningBalance->text, "1250.5");
    Shoot("wallet_tab");

    w->toggleWithdrawal->Click();
    ASSERT_TRUE(w->WithdrawalPanel->GetGameObject()->ActiveInHierarchy());
    EXPECT_TRUE(w->WithdrawalPanel->BtnWithdrawal->interactable);
    // With no amount typed there is no fee to show, so the line carries only the percentage and
    // ends in a space.
    EXPECT_EQ(w->WithdrawalPanel->TxtFee->text, "Withdrawal Fee (2%) ");
    Shoot("withdrawal_tab");
    w->WithdrawalPanel->inputWithdrawal->Focus();
    // Three decimals are typed on purpose: once editing ends, 250.255 becomes 250.26 in the field
    // itself, and the texts below are worked out from the rounded amount.
    w->WithdrawalPanel->inputWithdrawal->SetText("250.255");
    w->WithdrawalPanel->inputWithdrawal->EndEdit();
    EXPECT_EQ(w->WithdrawalPanel->inputWithdrawal->GetText(), "250.26");
    // 2% of 250.26 is 5.0052, which rounds to 5.01, and 250.26 - 5.01 leaves 245.25. Fee and
    // payout therefore add up to exactly the total shown.
    EXPECT_EQ(w->WithdrawalPanel->TxtWithdrawalAmt->text, "Withdrawal Coins - coins245.25");
    EXPECT_EQ(w->WithdrawalPanel->TxtFee->text, "Withdrawal Fee 2% - coins 5.01");
    EXPECT_EQ(w->WithdrawalPanel->TxtTotalAmt->text, "Total - coins 250.26");
    Shoot("withdrawal_amount_typed");

    w->toggleHistory->Click();
    ASSERT_TRUE(w->HistoryPanel->GetGameObject()->ActiveInHierarchy());
    // The reply is handed straight to the panel, with five entries, newest first, mixing debits
    // and credits.
    w->HistoryPanel->ShowLedger(0, R"({"success":"true","message":"Success","data":[
        {"dateTime":"2026-12-24T16:05:00","naration":"Withdrawal requested","amount":"250.26","transType":"Debit","type":"Withdrawal"},
        {"dateTime":"2026-12-24T15:40:12","naration":"Won a Classic table","amount":"180","transType":"Credit","type":"Game"},
        {"dateTime":"2026-12-24T15:31:40","naration":"Entry fee","amount":"100","transType":"Debit","type":"Game"},
        {"dateTime":"2026-12-23T09:12:00","naration":"Bought 550 coins","amount":"550","transType":"Credit","type":"Deposit"},
        {"dateTime":"2026-12-22T20:00:00","naration":"Welcome gold","amount":"600","transType":"Credit","type":"Deposit"}]})");
    // The date is turned to day/month/year and loses its seconds; the debit below gets a leading
    // minus sign.
    EXPECT_EQ(w->HistoryPanel->Rows[0].date->text, "24/12/2026 16:05");
    EXPECT_EQ(w->HistoryPanel->Rows[0].amount->text, "- 250.26");
    // Five entries fill rows 0 to 4, so row 5 is the first that must stay hidden.
    EXPECT_TRUE(w->HistoryPanel->Rows[4].object->ActiveSelf());
    EXPECT_FALSE(w->HistoryPanel->Rows[5].object->ActiveSelf());
    EXPECT_FALSE(w->HistoryPanel->BtnOlder->interactable);  // a short page is the last
    EXPECT_TRUE(w->HistoryPanel->FilterToggles[0]->IsOn());
    Shoot("history_tab");
    // Another kind asks for its own newest page; the same kind again asks nothing.
    w->HistoryPanel->FilterToggles[2]->Click();
    // The click takes effect at once, with no frame run in between: the filter changes, the old
    // rows go and the loading text stands in until a reply comes.
    EXPECT_EQ(w->HistoryPanel->Filter, records::RPCController::TransType::Deposit);
    EXPECT_EQ(w->HistoryPanel->TxtStatus->text, HistoryPanelController::kLoading);
    EXPECT_FALSE(w->HistoryPanel->Rows[0].object->ActiveSelf());
}

TEST_F(WalletLookTest, WithNoWinningsTheWithdrawButtonIsOffFromTheStart) {
    OpenWallet();
    // Both copies of the winnings are zeroed, and before SetPanel, so that the panel is first
    // shown with nothing to withdraw. OpenWallet must have run already, since it creates the data
    // changed here.
    Wallet()->WithdrawalInfoData->WinningBal = 0;
    Wallet()->userProfile.WinningBal = 0;
    Wallet()->SetPanel(WalletDialogController::PanelType::Withdrowal);
    EXPECT_FALSE(Wallet()->WithdrawalPanel->BtnWithdrawal->interactable);
}

TEST_F(WalletLookTest, WithoutAFeeTheRupeeWordingDraws) {
    // Rupee wording needs both payments switched on and a fee of zero; with the 2% that OpenWallet
    // sets, the coin wording would come back.
    Preferences::SetIsPaymentActive(true);
    OpenWallet();
    Wallet()->WithdrawalInfoData->Fee = 0;
    Wallet()->SetPanel(WalletDialogController::PanelType::Withdrowal);
    WithdrawalPanelController* panel = Wallet()->WithdrawalPanel;
    panel->inputWithdrawal->Focus();
    panel->inputWithdrawal->SetText("150");
    panel->inputWithdrawal->EndEdit();
    // With no fee the whole 150 is paid out, so amount and total are equal. The amount has no
    // space after the rupee sign while the other two lines do.
    EXPECT_EQ(panel->TxtWithdrawalAmt->text, "Withdrawal Amount - \u20B9150");
    EXPECT_EQ(panel->TxtFee->text, "Withdrawal Fee (0%) - \u20B9 0");
    EXPECT_EQ(panel->TxtTotalAmt->text, "Total - \u20B9 150");
    Shoot("withdrawal_rupees");
}

// A server without payments hides the purse, and the add-gold button opens no shop (it says
// so in a toast where the application dialogs exist).
TEST_F(WalletLookTest, WithPaymentsOffThereIsNoPurseAndNoShop) {
    // Checked first so that the button's absence later is known to come from the switch.
    EXPECT_TRUE(Lobby()->BtnWallet->GetGameObject()->ActiveSelf());
    Preferences::SetIsPaymentActive(false);
    // The scene is loaded again after the switch changes, and Lobby() is asked again below, so the
    // checks look at the new lobby rather than the one built with payments on.
    engine::SceneManager::LoadScene("Lobby");
    engine_->RunFrames(2);
    ASSERT_NE(Lobby(), nullptr);
    EXPECT_FALSE(Lobby()->BtnWallet->GetGameObject()->ActiveSelf());
    Lobby()->BtnAddGold->Click();
    engine_->RunFrames(1);
    EXPECT_FALSE(Lobby()->ShopDialog->Root->ActiveSelf());
}

TEST_F(WalletLookTest, DetailDialogsDrawEmptyOrReadOnly) {
    WithdrawalPanelController* panel = Lobby()->WalletDialog->WithdrawalPanel;
    records::ModelSocialProfile::BankDetailDataModel stored;
    stored.AcHolderName = records::Text("Asha Kumar");
    stored.AcNumber = records::Text("123456789012");
    stored.IFSC = records::Text("SBIN0001234");
    // Stored details open the dialog read-only with an edit button; the empty UPI id further down
    // opens its dialog ready for typing.
    panel->bankDetailDialog->InitDialog(stored, nullptr, nullptr);
    EXPECT_TRUE(panel->bankDetailDialog->ReadOnly());
    EXPECT_TRUE(panel->bankDetailDialog->BtnEdit->GetGameObject()->ActiveSelf());
    Shoot("bank_detail_read_only");
    panel->bankDetailDialog->BtnClose->Click();
    panel->upiDetailDialog->InitDialog("", nullptr, nullptr);
    EXPECT_FALSE(panel->upiDetailDialog->ReadOnly());
    Shoot("upi_detail_empty");
}

TEST_F(WalletLookTest, ShopShowsItsPacksCheapestFirstAndNeverTwice) {
    ShopDialogController* shop = Lobby()->ShopDialog;
    ASSERT_NE(shop, nullptr);
    shop->Root->SetActive(true);
    std::vector<ShopDataModel> packs;
    // The packs are given out of order. Sorted by cost they run 100, 500, 1000, 2000, 5000, 10000,
    // 25000, which is the order the indexes below rely on.
    for (const auto& [coins, cost] : std::vector<std::pair<int, int>>{{5500, 5000},
                                                                      {100, 100},
                                                                      {1200, 1000},
                                                                      {550, 500},
                                                                      {2600, 2000},
                                                                      {12000, 10000},
                                                                      {30000, 25000}})
        packs.push_back({records::Text("pack-" + std::to_string(coins)), coins, cost,
                         records::Text("http://127.0.0.1:1/pay/shop?item=x&userid=")});
    shop->SetData(packs);
    shop->SetData(packs);  // reopened: the old views go
    engine_->RunFrames(1);
    // Two calls with seven packs must leave seven views; appending would give fourteen.
    ASSERT_EQ(shop->itemList.size(), 7u);
    for (std::size_t i = 0; i < shop->itemList.size(); ++i)
        EXPECT_EQ(shop->itemList[i]->ImgCoinIcon->sprite, "ShopItem/" + std::to_string(i + 1));
    EXPECT_EQ(shop->itemList[0]->TxtCoins->text, "100\nCoins");
    EXPECT_EQ(shop->itemList[0]->TxtCost->text, "Coins :.100");
    int shown = 0;
    // Only active children are counted, so an inactive object under the parent doesn't upset the
    // number.
    for (int i = 0; i < shop->itemParent->ChildCount(); ++i)
        if (shop->itemParent->GetChild(i)->ActiveSelf()) ++shown;
    EXPECT_EQ(shown, 7);
    Shoot("shop");

    // Index 3 is the fourth cheapest pack, 2600 coins for 2000, although it was fifth in the list
    // given.
    shop->itemList[3]->Button->Click();
    ASSERT_TRUE(shop->PaymentOption->Root->ActiveSelf());
    EXPECT_EQ(shop->PaymentOption->TxtPack->text, "2600 coins for 2000");
    Shoot("payment_route");
    std::vector<std::string> opened;
    // The handler stands in for the system browser and writes to a local vector by reference. It
    // is cleared right after the click, before any assertion can end the test, or it would outlive
    // that vector.
    SystemBrowserHandler = [&](const std::string& url) { opened.push_back(url); };
    shop->PaymentOption->BtnBank->Click();
    SystemBrowserHandler = nullptr;
    ASSERT_EQ(opened.size(), 1u);
    // Searching backwards from position 0 makes this a prefix test; whatever user id follows is
    // left unchecked.
    EXPECT_EQ(opened[0].rfind("http://127.0.0.1:1/pay/shop?item=x&userid=", 0), 0u);
    EXPECT_FALSE(shop->PaymentOption->Root->ActiveSelf());
    Shoot("payment_page");
}

}  // namespace
}  // namespace korvani::wallet
