#pragma once
// The profile's two gold panels: the withdrawal of gold ("goldwithdrawalrequest": the amount,
// the e-mail the operator answers to and the payout method; the backend decides whether the
// winnings cover it and moves the gold) and the gold plans ("getplanlist"), whose buttons open
// the wallet's payment-route dialog with the plan's store key. Built once with the profile
// dialog; main thread only.
#include <optional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "records/decimal.h"
#include "records/wallet.h"

namespace korvani::wallet {
class PaymentOptionController;
}

namespace korvani::social {

inline constexpr const char* kEnterGoldAmount = "Enter Gold Amount";
inline constexpr const char* kInvalidGoldAmount = "Invalid Gold Amount";
inline constexpr const char* kEnterValidEmail = "Enter Valid Email Id";
inline constexpr const char* kSelectPaymentMethod = "Select Payment Method";
// The method choice: index 0 is none, then the methods the operator pays out to.
inline const std::vector<std::string> kPaymentMethods = {"Payment method", "Bank", "UPI", "Paytm"};

// The e-mail pattern of the withdrawal form. Longer text than an address may be never matches
// (the pattern is not run over it).
bool IsWithdrawalEmail(const std::string& text);

// The first failing check of the withdrawal form, in the order the player meets them: the
// amount is typed, is a positive number no larger than the gold held, the e-mail matches, a
// method is chosen. Nothing when all pass.
std::optional<std::string> WithdrawalFormError(const std::string& amount, double gold,
                                               const std::string& email, int method_index);

// A plan's price rounded to a whole number, halves to the even one (0.5 → 0, 2.5 → 2).
long long RoundHalfEven(const records::Decimal& price);
// "Buy\n" + the rounded price + " USD".
std::string PlanButtonText(const records::Decimal& price);

class WithdrawGoldPanel : public engine::Behaviour<WithdrawGoldPanel> {
  public:
    engine::GameObject* Root = nullptr;
    engine::Text* TextGoldCoin = nullptr;  // the gold held, as the store has it
    engine::InputField* WithDrawGoldAmount = nullptr;
    engine::InputField* WithDrawMessage = nullptr;  // the player's e-mail
    engine::Dropdown* PaymentMethod = nullptr;
    engine::Button* BtnSubmit = nullptr;
    engine::Button* BtnClose = nullptr;

    void Open();
    void Submit();
    void Close();
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void OnWithdrawn(const records::ModelJson::WithdrawalResponseModelData& reply);
};

// One plan's button (its store key is what the payment-route dialog is handed).
class PucahaseGoldPlan : public engine::Behaviour<PucahaseGoldPlan> {
  public:
    records::ModelJson::GoldInAppPurchaseData plan;
    std::string StoreKey;
    engine::Text* TxtPrice = nullptr;
    engine::Text* TxtCoins = nullptr;
    engine::Button* Button = nullptr;

    void SetData(const records::ModelJson::GoldInAppPurchaseData& p);
    void RemapReferences(const engine::CloneMap& map) override;
};

class GoldPlansPanel : public engine::Behaviour<GoldPlansPanel> {
  public:
    static constexpr int kPlansShownMax = 6;
    static constexpr const char* kNoPlans = "No gold plans right now";
    engine::GameObject* Root = nullptr;
    engine::Text* TxtStatus = nullptr;
    std::vector<PucahaseGoldPlan*> Items;
    engine::Button* BtnClose = nullptr;
    // The wallet's payment-route dialog (found through the lobby when not set).
    wallet::PaymentOptionController* PaymentOption = nullptr;
    std::string ChosenStoreKey;

    void Open();
    void ShowPlans(const std::vector<records::ModelJson::GoldInAppPurchaseData>& plans);
    void OnClickPlan(const records::ModelJson::GoldInAppPurchaseData& plan);
    void Close();
    void RemapReferences(const engine::CloneMap& map) override;
};

WithdrawGoldPanel* BuildWithdrawGoldPanel(engine::GameObject* dialogs);
GoldPlansPanel* BuildGoldPlansPanel(engine::GameObject* dialogs);

}  // namespace korvani::social
