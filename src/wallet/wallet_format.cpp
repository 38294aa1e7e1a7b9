/*
 * Turns wallet values into the strings and numbers the dialogs show, and checks typed input,
 * without keeping any state between calls. Amounts pass through one formatter, and both typed
 * amounts and fees are parsed back from its text, so later arithmetic uses the figure the player
 * sees. The withdrawal texts build on that fee. The shop helpers sort packs by cost and pair each
 * with a picture number.
 */
#include "wallet/wallet_format.h"

#include <fmt/format.h>

#include <algorithm>

#include "records/wire.h"

namespace korvani::wallet {

std::string AmountText(double value) {
    return records::FormatAmount(value);
}

// Text that does not parse gives nullopt, which is distinct from a typed zero.
std::optional<double> RoundedAmount(std::string_view typed) {
    const auto value = records::ParseDouble(typed);
    if (!value) return std::nullopt;
    return records::ParseDouble(AmountText(*value));
}

// Only the exact lowercase "false" selects coins; an empty or differently cased value gives
// rupees.
Wording WordingFromSwitch(std::string_view is_payment_active) {
    return is_payment_active == "false" ? Wording::Coins : Wording::Rupees;
}

WithdrawalTexts InitialWithdrawalTexts(float fee_percent) {
    WithdrawalTexts t{"Withdrawal Coins - coins 0", "Withdrawal Fee (0%) - coins 0",
                      "Total - coins 0"};
    // No amount is known yet, so a nonzero fee shows its percentage alone.
    if (fee_percent != 0) t.fee = fmt::format("Withdrawal Fee ({}%) ", AmountText(fee_percent));
    return t;
}

// The fee is a percentage of the amount: 200 at 2.5 gives 5.
double WithdrawalFeeAmount(double amount, float fee_percent) {
    const double fee = amount * static_cast<double>(fee_percent) / 100;
    return records::ParseDouble(AmountText(fee)).value_or(0);
}

// The fee is taken out of the typed amount, not added to it: 200 at 2.5% shows 195 on the first
// line, 5 as the fee and 200 as the total.
WithdrawalTexts AmountWithdrawalTexts(double amount, float fee_percent, Wording wording) {
    const double fee = WithdrawalFeeAmount(amount, fee_percent);
    const std::string net = AmountText(amount - fee);
    const std::string percent = AmountText(fee_percent);
    if (fee != 0)
        return {"Withdrawal Coins - coins" + net,
                fmt::format("Withdrawal Fee {}% - coins {}", percent, AmountText(fee)),
                "Total - coins " + AmountText(amount)};
    if (wording == Wording::Coins)
        return {"Withdrawal Coins - coins" + net,
                fmt::format("Withdrawal Fee ({}%) - coins {}", percent, AmountText(fee)),
                "Total - coins " + AmountText(amount)};
    return {"Withdrawal Amount - \u20B9" + net,
            fmt::format("Withdrawal Fee ({}%) - \u20B9 {}", percent, AmountText(fee)),
            "Total - \u20B9 " + AmountText(amount)};
}

std::string MinimumText(double minimum) {
    return "*Minimum amount " + AmountText(minimum) + " required!";
}

namespace {

bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool IsValidUpiId(std::string_view text) {
    // "^\w.+@\w+$" by hand: the handle after the last at sign is word characters only (so the
    // pattern's at sign is the last one), a word character starts the name, at least one more
    // character (not a line break) follows it.
    const auto at = text.rfind('@');
    // The name needs two characters, so "a@b" fails and "ab@c" passes. Empty text has no at sign
    // and stops here, before front() is read.
    if (at == std::string_view::npos || at < 2 || at + 1 == text.size()) return false;
    if (!IsWordChar(text.front())) return false;
    for (char c : text.substr(at + 1))
        if (!IsWordChar(c)) return false;
    for (char c : text.substr(1, at - 1))
        if (c == '\n' || c == '\r') return false;
    return true;
}

// The sort is stable, so packs of equal cost keep their incoming order.
std::vector<ShopEntry> ShopOrder(std::vector<records::ModelJson::ShopDataModel> packs) {
    std::stable_sort(packs.begin(), packs.end(),
                     [](const auto& a, const auto& b) { return a.Cost < b.Cost; });
    std::vector<ShopEntry> out;
    // Picture numbers start at 1, and packs past kShopPicturesMax all share the last one.
    for (std::size_t i = 0; i < packs.size(); ++i)
        out.push_back({packs[i], std::min(static_cast<int>(i) + 1, kShopPicturesMax)});
    return out;
}

std::string ShopItemPicture(int imageid) {
    return "ShopItem/" + std::to_string(imageid);
}

std::string ShopCoinsText(int coins) {
    return std::to_string(coins) + "\nCoins";
}

std::string ShopCostText(int cost) {
    return "Coins :." + std::to_string(cost);
}

// Plain joining: url must already end with whatever separates it from the id.
std::string PaymentPageAddress(const std::string& url, const std::string& user_id) {
    return url + user_id;
}

std::string HistoryDateText(const records::DateTime& when) {
    return when.Format("dd/MM/yyyy HH:mm");
}

}  // namespace korvani::wallet
