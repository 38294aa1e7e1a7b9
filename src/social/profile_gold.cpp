/*
 * Lets the player request a gold withdrawal and choose a gold plan to buy, in two panels that are
 * built in code and reset each time they open. A withdrawal is checked on the device first, then
 * goes through the connection gate to the backend, and the reply updates the stored gold, the
 * stored profile and the lobby. Plans are fetched at each opening into a fixed set of reused
 * cards, and a click turns the card's plan into a shop pack for the payment route dialog. Backend
 * callbacks hold an engine::Ref to their panel and test it before use, since an answer can come
 * after the panel is gone. The form checks and the rounding are free functions that touch no
 * widget.
 */
#include "social/profile_gold.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "backend/login_dialogs.h"
#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "online/click_sound.h"
#include "online/lobby_controller.h"
#include "online/lobby_look.h"
#include "records/constants.h"
#include "records/wire.h"
#include "social/connection_gate.h"
#include "social/profile_dialog.h"
#include "ui/application_dialog_manager.h"
#include "ui/view_builder.h"
#include "wallet/shop_dialog.h"

namespace korvani::social {
namespace {

using engine::Color;
using engine::GameObject;
using online::PlayButtonClick;
using records::Text;
using ui::Layout;
namespace look = online::look;

// An address is at most 254 characters; the pattern is never run over more.
constexpr std::size_t kEmailCharsMax = 254;

// Text made up of nothing but blanks becomes empty, which is how WithdrawalFormError recognises a
// blank amount.
std::string Trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Compares ASCII ranges directly, so the result does not depend on the locale and the bytes of a
// multi-byte character never count as letters.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// \w (letters, digits, underscore) or a dash.
bool IsWordOrDash(char c) {
    return IsLetter(c) || IsDigit(c) || c == '_' || c == '-';
}

// One part of a dotted address: [0-1]?[0-9]{1,2}, 25[0-5] or 2[0-4][0-9].
bool IsOctet(const std::string& s) {
    // The size limit comes first, so the indexing below stays within three characters that are
    // known to be digits.
    if (s.empty() || s.size() > 3 || !std::all_of(s.begin(), s.end(), IsDigit)) return false;
    // One or two digits always fit, leading zero included: "7", "07" and "99" pass.
    if (s.size() < 3) return true;
    if (s[0] == '0' || s[0] == '1') return true;
    // For a first digit of 2 the limit is 255: "249" passes on its second digit, "255" on its
    // third, and "256" fails. Three digits starting with 3 or more fail as well.
    return s[0] == '2' && (s[1] < '5' || (s[1] == '5' && s[2] <= '5'));
}

// Split at every dot ("a..b" gives an empty part).
std::vector<std::string> Split(const std::string& s) {
    // Starting with one empty part keeps back() valid and means the result is never empty: ""
    // gives {""} and "ab.c" gives {"ab", "c"}. IsWithdrawalEmail relies on this when it reads
    // local[0] and domain.back().
    std::vector<std::string> parts(1);
    for (char c : s) {
        if (c == '.')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

void Say(const std::string& message) {
    ui::Toast(message);
}

}  // namespace

// The pattern, spelt out rather than run through a regular expression engine (whose cost grows
// with what a player types):
// ^(([\w-]+\.)+[\w-]+|([a-zA-Z]{1}|[\w-]{2,}))@(((octet)\.(octet)\.(octet)\.(octet)){1}|
//  ([a-zA-Z]+[\w-]+\.)+[a-zA-Z]{2,4})$ with octet [0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9].
bool IsWithdrawalEmail(const std::string& text) {
    // Expects text that is already trimmed, because a space is not a word character and makes the
    // address fail. The length test comes before any splitting, so the work is bounded.
    if (text.empty() || text.size() > kEmailCharsMax) return false;
    // Splits at the first '@'. A second one ends up in the domain part, where no octet or label
    // accepts it.
    const auto at = text.find('@');
    if (at == std::string::npos) return false;
    const std::vector<std::string> local = Split(text.substr(0, at));
    const std::vector<std::string> domain = Split(text.substr(at + 1));
    // The name: dot-joined runs of word characters, or one run of two or more, or one letter.
    for (const auto& part : local)
        if (part.empty() || !std::all_of(part.begin(), part.end(), IsWordOrDash)) return false;
    if (local.size() == 1 && local[0].size() == 1 && !IsLetter(local[0][0])) return false;
    // The domain: four octets, or labels (a letter then word characters or dashes, two or more
    // characters) before a top level of two to four letters.
    if (domain.size() == 4 && std::all_of(domain.begin(), domain.end(), IsOctet)) return true;
    if (domain.size() < 2) return false;
    const std::string& top = domain.back();
    if (top.size() < 2 || top.size() > 4 || !std::all_of(top.begin(), top.end(), IsLetter))
        return false;
    for (std::size_t i = 0; i + 1 < domain.size(); ++i) {
        const std::string& label = domain[i];
        if (label.size() < 2 || !IsLetter(label[0]) ||
            !std::all_of(label.begin(), label.end(), IsWordOrDash))
            return false;
    }
    return true;
}

// Returns the message for the first field that fails, in the order amount, e-mail, payment method,
// or nothing when the form can be sent. The amount is trimmed here, but the e-mail must arrive
// trimmed, as Submit passes it.
std::optional<std::string> WithdrawalFormError(const std::string& amount, double gold,
                                               const std::string& email, int method_index) {
    const std::string typed = Trimmed(amount);
    if (typed.empty()) return kEnterGoldAmount;
    // Text that is no amount, nothing or less, or more than the gold held.
    const auto value = records::Decimal::Parse(typed);
    // The empty result is tested first because the other two conditions read the value.
    // Withdrawing everything is allowed: with 100 gold held, "100" passes and "100.5" is refused.
    if (!value || *value <= records::Decimal(0) || value->ToDouble() > gold)
        return kInvalidGoldAmount;
    if (!IsWithdrawalEmail(email)) return kEnterValidEmail;
    // Index 0 counts as no choice made. The upper bound also protects Submit, which uses the same
    // index to read kPaymentMethods.
    if (method_index <= 0 || method_index >= static_cast<int>(kPaymentMethods.size()))
        return kSelectPaymentMethod;
    return std::nullopt;
}

// Rounds to the nearest whole number, with exact halves going to the even neighbour. It works on
// the integer mantissa, so no binary fraction can shift a half: 2.5 is mantissa 25 and scale 1,
// giving q = 2, r = 5 and a tie, and stays 2, while 3.5 becomes 4.
long long RoundHalfEven(const records::Decimal& price) {
    const std::int64_t m = price.mantissa();
    std::int64_t p = 1;
    for (int i = 0; i < price.scale(); ++i)
        p *= 10;
    std::int64_t q = m / p, r = m % p;  // r has the sign of m
    // Doubling the remainder compares it with one half without dividing: twice > p is above the
    // half, twice == p is exactly on it.
    const std::int64_t twice = 2 * (r < 0 ? -r : r);
    // The direction comes from m because q may already be 0 and have lost the sign: for -0.7, q is
    // 0 and r is -7, and the result must be -1.
    const std::int64_t away = m < 0 ? -1 : 1;
    // The test is q % 2 != 0 rather than == 1 because the remainder of a negative odd number is
    // -1. So -3.5 goes from -3 to -4, and -2.5 stays at -2.
    if (twice > p || (twice == p && q % 2 != 0)) q += away;
    return q;
}

// The price is shown in whole units, so 4.99 appears as "5 USD". OnClickPlan rounds the pack's
// cost the same way, and the two must stay in step.
std::string PlanButtonText(const records::Decimal& price) {
    return "Buy\n" + std::to_string(RoundHalfEven(price)) + " USD";
}

// ---- Withdraw ----

void WithdrawGoldPanel::Open() {
    // Offline play gets a message instead of the form, and the panel is left as it was.
    if (records::Constants::Offline) {
        if (auto* lobby = online::LobbyController::Instance)
            lobby->ShowMessagePopup("Please go online to withdraw gold");
        return;
    }
    Root->SetActive(true);
    Root->SetAsLastSibling();
    WithDrawGoldAmount->SetText("");
    WithDrawMessage->SetText("");
    // Goes back to the entry that WithdrawalFormError refuses, so the player has to pick a payment
    // method again at each opening.
    PaymentMethod->SetValueWithoutNotify(0);
    BtnSubmit->interactable = true;
    auto profile = Preferences::GetProfile();
    TextGoldCoin->text = records::FormatAmount(profile ? profile->currentGold : 0);
}

// Validates the form, then sends it through the connection gate. With no stored profile the gold
// held counts as 0, so any positive amount is refused before a request is made.
void WithdrawGoldPanel::Submit() {
    PlayButtonClick();
    auto profile = Preferences::GetProfile();
    const std::string email = Trimmed(WithDrawMessage->GetText());
    const int method = PaymentMethod->Value();
    if (auto error = WithdrawalFormError(WithDrawGoldAmount->GetText(),
                                         profile ? profile->currentGold : 0, email, method))
        return Say(*error);
    if (!RPCController::Instance) return Say(online::LobbyController::kNoInternet);
    // The callbacks below can run after the panel is destroyed, so they capture this reference
    // instead of the raw pointer and test Get() each time.
    engine::Ref<WithdrawGoldPanel> self(this);
    const records::Dict request{
        {"userId", Text(Preferences::GetUserId())},
        {"gold", Text(Trimmed(WithDrawGoldAmount->GetText()))},
        {"msg", Text(email)},
        {"paymentMethod", Text(kPaymentMethods[static_cast<std::size_t>(method)])}};
    // One request at a time: the button waits for the answer.
    BtnSubmit->interactable = false;
    // Shared by the ways a request can fail: no good connection, a call that was not sent, and an
    // error answer. It only switches the button back on, so running it twice does no harm.
    auto again = [self] {
        // The toast said why; the form stays for another try.
        if (WithdrawGoldPanel* p = self.Get()) p->BtnSubmit->interactable = true;
    };
    WhenConnectionGood(
        [self, request, again] {
            // Looked up again because the controller tested above may have gone while the
            // connection was being checked.
            RPCController* rpc = RPCController::Instance;
            const bool sent =
                rpc && rpc->GoldWithdrawRequest(
                           request,
                           [self](const records::ModelJson::WithdrawalResponseModelData& reply) {
                               if (WithdrawGoldPanel* p = self.Get()) p->OnWithdrawn(reply);
                           },
                           [again](const std::string&) { again(); });
            if (!sent) again();
        },
        again);
}

// Runs when the backend has answered the request. If the gold in the reply does not parse, the
// stored figures stay untouched, but the lobby is still refreshed, the panel closes and the
// reply's message is shown.
void WithdrawGoldPanel::OnWithdrawn(const records::ModelJson::WithdrawalResponseModelData& reply) {
    BtnSubmit->interactable = true;
    // The backend's figure of the gold now held; only the winnings moved.
    const auto gold = records::Decimal::Parse(reply.gold.str());
    if (gold) {
        Preferences::SetString(PrefKeys::kCurrentGold, reply.gold.str());
        if (auto profile = Preferences::GetProfile()) {
            profile->currentGold = gold->ToDouble();
            // Derives the winnings as what remains after deposit and bonus: 500 gold with 200
            // deposited and 50 bonus leaves 250. The floor of 0 covers a total smaller than those
            // two parts. This is a local estimate until the profile requested below arrives.
            profile->WinningBal =
                std::max(0.0, gold->ToDouble() - profile->DepositBal - profile->BonusBal);
            Preferences::SetUserProfile(*profile);
        }
        TextGoldCoin->text = records::FormatAmount(gold->ToDouble());
    }
    if (auto* lobby = online::LobbyController::Instance) {
        lobby->ShowGold();
        // The split of the balances as the backend has it.
        lobby->RequestPlayerProfileData();
    }
    Close();
    Say(reply.msg.str());
}

void WithdrawGoldPanel::Close() {
    Root->SetActive(false);
}

// Replaces the widget pointers with their counterparts from the clone map. A new pointer into the
// panel's own tree needs a line here too, or a cloned panel would go on using the original's
// widget.
void WithdrawGoldPanel::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(Root);
    map.RemapInPlace(TextGoldCoin);
    map.RemapInPlace(WithDrawGoldAmount);
    map.RemapInPlace(WithDrawMessage);
    map.RemapInPlace(PaymentMethod);
    map.RemapInPlace(BtnSubmit);
    map.RemapInPlace(BtnClose);
}

// ---- Gold plans ----

void PucahaseGoldPlan::SetData(const records::ModelJson::GoldInAppPurchaseData& p) {
    plan = p;
    StoreKey = p.StoreKey.str();
    if (TxtPrice) TxtPrice->text = PlanButtonText(p.PlanPrice);
    if (TxtCoins) TxtCoins->text = records::NumberText(p.Coins);
}

void PucahaseGoldPlan::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(TxtPrice);
    map.RemapInPlace(TxtCoins);
    map.RemapInPlace(Button);
}

// Hides the cards from the previous opening before asking for plans, so an outdated plan cannot be
// bought while the new list loads. The status line shows the progress in the meantime.
void GoldPlansPanel::Open() {
    Root->SetActive(true);
    Root->SetAsLastSibling();
    for (PucahaseGoldPlan* item : Items)
        item->GetGameObject()->SetActive(false);
    TxtStatus->text = "Loading...";
    if (!RPCController::Instance) {
        TxtStatus->text = online::LobbyController::kNoInternet;
        return;
    }
    engine::Ref<GoldPlansPanel> self(this);
    WhenConnectionGood(
        [self] {
            RPCController* rpc = RPCController::Instance;
            if (!rpc) return;
            rpc->GetPlan(
                [self](const std::vector<records::ModelJson::GoldInAppPurchaseData>& plans) {
                    // An answer that arrives after the panel was closed is dropped. The next
                    // opening asks for the list again.
                    if (GoldPlansPanel* p = self.Get(); p && p->Root->ActiveSelf())
                        p->ShowPlans(plans);
                });
        },
        [self] {
            // Clears "Loading...", since no list will come from this attempt.
            if (GoldPlansPanel* p = self.Get()) p->TxtStatus->text = "";
        });
}

// Fills the cards in the order the backend sent the plans and drops those beyond the number of
// cards. It does not hide unused cards itself but relies on Open having done so.
void GoldPlansPanel::ShowPlans(
    const std::vector<records::ModelJson::GoldInAppPurchaseData>& plans) {
    std::size_t shown = 0;
    for (const auto& plan : plans) {
        if (shown >= Items.size()) break;
        PucahaseGoldPlan* item = Items[shown++];
        item->SetData(plan);
        item->GetGameObject()->SetActive(true);
    }
    TxtStatus->text = shown == 0 ? kNoPlans : "";
}

// Prefers the payment dialog set on this panel and falls back to the one in the lobby's shop. With
// neither, only the chosen store key is recorded and nothing opens.
void GoldPlansPanel::OnClickPlan(const records::ModelJson::GoldInAppPurchaseData& plan) {
    PlayButtonClick();
    ChosenStoreKey = plan.StoreKey.str();
    wallet::PaymentOptionController* option = PaymentOption;
    if (!option)
        if (auto* lobby = online::LobbyController::Instance; lobby && lobby->ShopDialog)
            option = lobby->ShopDialog->PaymentOption;
    if (!option) return;
    // The route dialog pays for a pack: this plan, under the id and page the server gave it.
    records::ModelJson::ShopDataModel pack;
    pack.Id = plan.ItemId;
    pack.Url = plan.Url;
    pack.Coins = static_cast<int>(plan.Coins);
    // Uses the rounding of the button text, so the cost handed over matches the price the player
    // tapped: 4.99 gives 5 in both places.
    pack.Cost = static_cast<int>(RoundHalfEven(plan.PlanPrice));
    option->OnInit(pack);
    if (option->Root) option->Root->SetAsLastSibling();
}

void GoldPlansPanel::Close() {
    Root->SetActive(false);
}

void GoldPlansPanel::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(Root);
    map.RemapInPlace(TxtStatus);
    // The loop variable is a reference to the pointer, so the remapped value is written into the
    // vector. A plain copy would be changed and then lost.
    for (auto*& item : Items)
        map.RemapInPlace(item);
    map.RemapInPlace(BtnClose);
}

// ---- Views ----

WithdrawGoldPanel* BuildWithdrawGoldPanel(GameObject* dialogs) {
    online::DialogFrame f =
        online::MakeDialogFrame("WithdrawGoldPanel", dialogs, {900, 1180}, "Withdraw Gold");
    auto* d = f.root->AddComponent<WithdrawGoldPanel>();
    d->Root = f.root;
    d->BtnClose = f.close;

    GameObject* held = ui::MakeImage("GoldHeld", f.panel, Layout{{780, 130}, {0, -290}, {0.5f, 1}},
                                     "rounded", Color{1, 1, 1, 0.75f})
                           ->GetGameObject();
    ui::MakeImage("Coins", held, Layout{{84, 84}, {70, 0}, {0, 0.5f}}, "icon_coins", look::kGold);
    engine::Text* caption = ui::MakeText("Caption", held, Layout{{300, 60}, {290, 0}, {0, 0.5f}},
                                         "Your gold", 36, look::kMuted);
    caption->alignment = engine::TextAnchor::kMiddleLeft;
    d->TextGoldCoin = ui::MakeText("TextGoldCoin", held, Layout{{320, 80}, {-180, 0}, {1, 0.5f}},
                                   "", 48, look::kInk, engine::FontStyle::kBold);
    d->TextGoldCoin->alignment = engine::TextAnchor::kMiddleRight;

    d->WithDrawGoldAmount = MakeFormInput("WithDrawGoldAmount", f.panel, {0, -470}, 780,
                                          "Gold amount", engine::InputContentType::kDecimalNumber);
    d->WithDrawGoldAmount->character_limit = 12;
    d->WithDrawMessage = MakeFormInput("WithDrawMessage", f.panel, {0, -610}, 780, "Your e-mail",
                                       engine::InputContentType::kEmailAddress);
    // Matches kEmailCharsMax, so the field does not accept a longer text than IsWithdrawalEmail
    // will look at.
    d->WithDrawMessage->character_limit = 254;

    GameObject* method =
        ui::MakeImage("PaymentMethod", f.panel, Layout{{780, 120}, {0, -750}, {0.5f, 1}}, "rounded",
                      look::kChipOff)
            ->GetGameObject();
    d->PaymentMethod = method->AddComponent<engine::Dropdown>();
    d->PaymentMethod->font_size = 38;
    d->PaymentMethod->text_color = look::kInk;
    // The dropdown is filled from the list that Submit indexes with the selected value, so both
    // must keep using the same list in the same order.
    d->PaymentMethod->options = kPaymentMethods;
    // The arrow is decoration and takes no part in hit testing, so a tap on it goes to the
    // dropdown beneath.
    ui::MakeImage("Arrow", method, Layout{{34, 24}, {-40, 0}, {1, 0.5f}}, "triangle_down",
                  look::kMuted)
        ->raycast_target = false;

    engine::Text* note =
        ui::MakeText("TxtNote", f.panel, Layout{{780, 110}, {0, -870}, {0.5f, 1}},
                     "Paid from your winnings to the payout details you saved.", 32, look::kMuted);
    note->wrap = true;

    auto [submit, close] = TwoButtons(f.panel, "Withdraw", "Close");
    d->BtnSubmit = submit;
    submit->on_click.Add([d] { d->Submit(); });
    OnCloseClick({close, f.close}, [d] { d->Close(); });
    return d;
}

GoldPlansPanel* BuildGoldPlansPanel(GameObject* dialogs) {
    online::DialogFrame f =
        online::MakeDialogFrame("GoldPlansPanel", dialogs, {960, 1160}, "Gold Plans");
    auto* d = f.root->AddComponent<GoldPlansPanel>();
    d->Root = f.root;
    d->BtnClose = f.close;
    d->TxtStatus = ui::MakeText("TxtStatus", f.panel, Layout{{800, 90}, {0, -300}, {0.5f, 1}}, "",
                                38, look::kMuted);
    constexpr float kCard = 270, kGap = 30;
    // Creates the full set of cards once, and ShowPlans later fills and shows as many as it needs.
    // Its limit is the number of entries in Items, so changing the count here needs no change
    // there.
    for (int i = 0; i < GoldPlansPanel::kPlansShownMax; ++i) {
        const int col = i % 3, row = i / 3;
        // Three columns centred on the panel: x is -300, 0 or 300, from a 270 card plus a 30 gap.
        // Rows step down by 430, so the first is at -430 and the second at -860.
        const engine::Vec2 at{(static_cast<float>(col) - 1) * (kCard + kGap),
                              -430 - static_cast<float>(row) * (400 + kGap)};
        GameObject* card =
            ui::MakeImage("Plan" + std::to_string(i), f.panel, Layout{{kCard, 400}, at, {0.5f, 1}},
                          "rounded", Color{1, 1, 1, 0.85f})
                ->GetGameObject();
        auto* item = card->AddComponent<PucahaseGoldPlan>();
        ui::MakeImage("Coins", card, Layout{{110, 110}, {0, -80}, {0.5f, 1}}, "icon_coins",
                      look::kGold);
        item->TxtCoins = ui::MakeText("Coins", card, Layout{{240, 60}, {0, -175}, {0.5f, 1}}, "",
                                      44, look::kInk, engine::FontStyle::kBold);
        ui::MakeText("CoinsCaption", card, Layout{{240, 44}, {0, -222}, {0.5f, 1}}, "coins", 30,
                     look::kMuted);
        item->Button = ui::MakeButton("BtnBuy", card, Layout{{230, 130}, {0, 85}, {0.5f, 0}}, "",
                                      look::kGreen);
        item->TxtPrice = ui::ButtonLabel(item->Button);
        // The label is tested before styling, and SetData likewise skips a card that has no price
        // text.
        if (item->TxtPrice) {
            // Two lines: "Buy" over the price.
            item->TxtPrice->font_size = 34;
            item->TxtPrice->wrap = true;
        }
        // Captures the card and not its plan, because the plan is still blank at this point and
        // changes with each SetData.
        item->Button->on_click.Add([d, item] { d->OnClickPlan(item->plan); });
        card->SetActive(false);
        d->Items.push_back(item);
    }
    f.close->on_click.Add([d] {
        PlayButtonClick();
        d->Close();
    });
    return d;
}

}  // namespace korvani::social
