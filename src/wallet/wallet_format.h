#pragma once
// The wallet's and the shop's pure rules, apart from their screens so they can be checked case by
// case: the amount format and rounding, the withdrawal panel's three texts in both wordings, the
// UPI id check, the order and pictures of the shop's packs and the payment page's address.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/wallet.h"

namespace korvani::wallet {

// "{0:0.##}" in the en-US number format: at most two decimals, no grouping, half away from zero.
std::string AmountText(double value);
// An amount "rounded": written as above and read back. Nothing for text that is no number.
std::optional<double> RoundedAmount(std::string_view typed);

// The store value "isPaymentActive" equal to "false" selects coin wording; anything else rupees.
enum class Wording { Coins, Rupees };
Wording WordingFromSwitch(std::string_view is_payment_active);

struct WithdrawalTexts {
    std::string amount;  // TxtWithdrawalAmt
    std::string fee;     // TxtFee
    std::string total;   // TxtTotalAmt
};
// The texts before anything is typed, for a fee of `fee_percent`.
WithdrawalTexts InitialWithdrawalTexts(float fee_percent);
// The texts for the rounded `amount` at `fee_percent`: the fee amount is amount × fee / 100,
// rounded; a fee amount that is not 0 always shows in coin wording.
WithdrawalTexts AmountWithdrawalTexts(double amount, float fee_percent, Wording wording);
// The fee amount as the panel computes it (rounded).
double WithdrawalFeeAmount(double amount, float fee_percent);
std::string MinimumText(double minimum);

// "^\w.+@\w+$": a name of at least two characters, the at sign and a bank handle.
bool IsValidUpiId(std::string_view text);

// A pack in the shop's order (by cost, ascending) with its picture number (its 1-based place,
// at most 7) and the picture's name.
struct ShopEntry {
    records::ModelJson::ShopDataModel pack;
    int imageid = 1;
};
inline constexpr int kShopPicturesMax = 7;
std::vector<ShopEntry> ShopOrder(std::vector<records::ModelJson::ShopDataModel> packs);
std::string ShopItemPicture(int imageid);  // "ShopItem/{0}"
std::string ShopCoinsText(int coins);      // "{0}\nCoins"
std::string ShopCostText(int cost);        // "Coins :.{0}"

// The payment page of a pack: its Url followed directly by the player's id.
std::string PaymentPageAddress(const std::string& url, const std::string& user_id);

// One history row's date, "dd/MM/yyyy HH:mm".
std::string HistoryDateText(const records::DateTime& when);

}  // namespace korvani::wallet
