/*
 * Shows the player's balances, takes withdrawals and pages through past transactions, one tab at a
 * time. Opening the dialog requests the wallet figures; the reply fills userProfile and
 * WithdrawalInfoData, from which SetPanel sets up the visible tab. A withdrawal runs from the
 * typed amount through local checks, and a payout-detail dialog where details are missing, to
 * RaiseRequest. Its outcome returns through two static RPCController events, heard only while the
 * dialog is enabled. BuildWalletDialog creates and wires all of it and must come first.
 */
#include "wallet/wallet_dialog.h"

#include <spdlog/spdlog.h>

#include <array>

#include "backend/login_dialogs.h"
#include "backend/preferences.h"
#include "backend/rest_client.h"
#include "backend/rpc_controller.h"
#include "engine/ui.h"
#include "online/click_sound.h"
#include "online/lobby_controller.h"
#include "online/lobby_look.h"
#include "records/json.h"
#include "records/wire.h"
#include "ui/application_dialog_manager.h"
#include "ui/view_builder.h"
#include "wallet/detail_dialogs.h"
#include "wallet/shop_dialog.h"
#include "wallet/wallet_format.h"

namespace korvani::wallet {
namespace {

using engine::Color;
using engine::GameObject;
using ui::Layout;
namespace look = online::look;

// Reads the stored switch on each call, so the wording follows a change without the dialog being
// rebuilt.
Wording CurrentWording() {
    return WordingFromSwitch(Preferences::GetString(PrefKeys::kIsPaymentActive));
}

// With no lobby alive the refresh is simply dropped.
void RefreshLobbyProfile() {
    if (online::LobbyController* lobby = online::LobbyController::Instance)
        lobby->RequestPlayerProfileData();
}

}  // namespace

// ---- Wallet tab ----

void WalletPanelController::Init(const UserProfile& data) {
    TxtWinningBalance->text = AmountText(data.WinningBal);
    TxtBonusBalance->text = AmountText(data.BonusBal);
    TxtDepositBalance->text = AmountText(data.DepositBal);
    // The total is currentGold as the backend reports it, not a sum of the three figures above.
    TxtTotalBalance->text = AmountText(data.currentGold);
}

// ---- Withdrawal tab ----

void WithdrawalPanelController::Init(const UserProfile& data, double minWithdrawal, float fee) {
    // Starts the tab afresh, dropping any typed amount. SetPanel calls this when the tab is shown,
    // and OnWithdrawalResponse when a reply arrives while it is selected. The minimum and the fee
    // are kept for the later checks and sums.
    MinWithdrawal = minWithdrawal;
    Fee = fee;
    // Only winnings can be paid out, so this tab's total is WinningBal and not currentGold.
    // OnClickWithdrawal checks the amount against it.
    TotalBalance = data.WinningBal;
    TxtTotalBalance->text = AmountText(TotalBalance);
    inputWithdrawal->SetTextWithoutNotify("");
    BtnWithdrawal->interactable = TotalBalance > 0;
    const WithdrawalTexts texts = InitialWithdrawalTexts(fee);
    TxtWithdrawalAmt->text = texts.amount;
    TxtFee->text = texts.fee;
    TxtTotalAmt->text = texts.total;
    TxtMinWithdrawal->text = MinimumText(minWithdrawal);
}

// Runs when editing ends, not on each keystroke. It rounds the entry, writes it back and
// recalculates the three sum lines; an empty field leaves them as they were.
void WithdrawalPanelController::OnAmountTyped() {
    online::PlayButtonClick();
    const std::string typed = inputWithdrawal->GetText();
    if (typed.empty()) return;
    const auto amount = RoundedAmount(typed);
    // Text that gives no amount gets the same toast as one that is too small, and the sums keep
    // their last values.
    if (!amount) {
        ui::Toast(kRequireMinimum);
        return;
    }
    // The field is the only place the amount is kept, so it must show the rounded value the sums
    // are based on. It is set silently, since this is not input from the player.
    inputWithdrawal->SetTextWithoutNotify(AmountText(*amount));
    const WithdrawalTexts texts = AmountWithdrawalTexts(*amount, Fee, CurrentWording());
    TxtWithdrawalAmt->text = texts.amount;
    TxtFee->text = texts.fee;
    TxtTotalAmt->text = texts.total;
    // Only a warning: the sums are already on show, and the refusal itself comes in
    // OnClickWithdrawal.
    if (*amount < MinWithdrawal) ui::Toast(kRequireMinimum);
}

// Follows the same rule as Init, so giving the button back never enables it for a player with no
// winnings.
void WithdrawalPanelController::EnableWithdrawButton() {
    if (BtnWithdrawal) BtnWithdrawal->interactable = TotalBalance > 0;
}

// Checks the amount, picks the payout method and makes sure its details are stored before the
// request goes out. If they are missing, the detail dialog takes over and its success continues
// the withdrawal.
void WithdrawalPanelController::OnClickWithdrawal() {
    online::PlayButtonClick();
    // Switched off at once, so a second click cannot send a second request. Each way out below has
    // to turn it on again or leave that to a dialog's cancel callback; a new early return must do
    // the same.
    BtnWithdrawal->interactable = false;
    const std::string typed = inputWithdrawal->GetText();
    const auto value = typed.empty() ? std::nullopt : RoundedAmount(typed);
    // Both limits are inclusive. With a minimum of 100 and winnings of 250, values of 100 and 250
    // pass, 99 stops here and 251 stops at the next check.
    if (!value || *value < MinWithdrawal) {
        ui::Toast(kRequireMinimum);
        EnableWithdrawButton();
        return;
    }
    // RaiseRequest reads the amount from the field, possibly only after a detail dialog has
    // closed, so the rounded value has to be there.
    inputWithdrawal->SetTextWithoutNotify(AmountText(*value));
    if (TotalBalance < *value) {
        ui::Toast(kInsufficient);
        EnableWithdrawButton();
        return;
    }
    engine::Ref<WithdrawalPanelController> self(this);
    // Handed to the detail dialogs as their submit action. It may run much later, hence the Ref
    // instead of a plain this.
    auto raise = [self] {
        if (WithdrawalPanelController* p = self.Get()) p->RaiseRequest();
    };
    // Whatever is not Bank counts as Paytm. paymentType and IsPaytmWithdrawal are set together in
    // both branches, because RaiseRequest sends both and they must agree.
    if (toggleBank->IsOn()) {
        paymentType = records::PaymentType::BANK;
        IsPaytmWithdrawal = false;
        const auto bank = Preferences::GetBankDetail();
        // No stored record and a record with an empty account number are treated alike.
        if (!bank || bank->AcNumber.str().empty()) {
            // The empty model makes the dialog open for entry. Success runs raise, so the player
            // need not press Withdraw again; cancelling gives the button back and says what is
            // missing.
            bankDetailDialog->InitDialog({}, raise, [self] {
                if (WithdrawalPanelController* p = self.Get()) p->EnableWithdrawButton();
                ui::Toast(kNeedBank);
            });
            return;
        }
    } else {
        paymentType = records::PaymentType::PAYTM;
        IsPaytmWithdrawal = true;
        const auto profile = Preferences::GetProfile();
        // Only the Paytm number decides; a missing holder name does not hold up the request here.
        if (!profile || profile->PaytmNumber.str().empty()) {
            paytmDetailDialog->InitDialog("", "", raise, [self] {
                if (WithdrawalPanelController* p = self.Get()) p->EnableWithdrawButton();
                ui::Toast(kNeedPaytm);
            });
            return;
        }
    }
    // The details were already stored, so nothing has to be asked first.
    RaiseRequest();
}

// The last step of both paths, direct or after a detail dialog. It parses the field again because
// the detail dialogs call it without arguments.
void WithdrawalPanelController::RaiseRequest() {
    RPCController* rpc = RPCController::Instance;
    const auto amount = records::ParseDouble(inputWithdrawal->GetText());
    // Nothing is sent without a controller or a readable amount, so no reply would come to restore
    // the button.
    if (!rpc || !amount) {
        EnableWithdrawButton();
        return;
    }
    // The button stays off until the reply comes (a refusal turns it on again).
    if (!rpc->WithdrawalRequest(*amount, IsPaytmWithdrawal, paymentType)) EnableWithdrawButton();
}

// Opened from here the dialog only shows or changes the details: the null callbacks mean that no
// withdrawal follows. With nothing stored it gets an empty model.
void WithdrawalPanelController::OpenBankDetail() {
    online::PlayButtonClick();
    bankDetailDialog->InitDialog(
        Preferences::GetBankDetail().value_or(records::ModelSocialProfile::BankDetailDataModel{}),
        nullptr, nullptr);
}

// UPI details can be kept here, but the tab has no UPI toggle, so OnClickWithdrawal does not ask
// for them.
void WithdrawalPanelController::OpenUPIDetail() {
    online::PlayButtonClick();
    const auto profile = Preferences::GetProfile();
    upiDetailDialog->InitDialog(profile ? profile->UPIId.str() : "", nullptr, nullptr);
}

void WithdrawalPanelController::OpenPaytmDetail() {
    online::PlayButtonClick();
    const auto profile = Preferences::GetProfile();
    paytmDetailDialog->InitDialog(profile ? profile->PaytmHolderName.str() : "",
                                  profile ? profile->PaytmNumber.str() : "", nullptr, nullptr);
}

// ---- History tab ----

void HistoryPanelController::ShowPage(int page) {
    // Pages count from 0 and the label from 1, so page 0 reads "Page 1". A negative number is
    // raised to 0.
    Page = std::max(page, 0);
    for (Row& r : Rows)
        r.object->SetActive(false);
    TxtStatus->text = kLoading;
    TxtPage->text = "Page " + std::to_string(Page + 1);
    // Both buttons stay off while the page loads; the answer decides which of them make sense.
    BtnNewer->interactable = false;
    BtnOlder->interactable = false;
    engine::Ref<HistoryPanelController> self(this);
    // Page can change before the answer comes, so the callbacks carry the number they asked for
    // and compare it with the current one.
    const int asked = Page;
    RestClient::GetLedgerPage(
        asked, kRowsPerPage, static_cast<int>(Filter),
        [self, asked](const std::string& body) {
            // An answer for a tab that has been hidden meanwhile is dropped; showing the tab again
            // loads afresh anyway.
            if (HistoryPanelController* p = self.Get())
                if (p->GetGameObject()->ActiveInHierarchy()) p->ShowLedger(asked, body);
        },
        [self, asked](const std::string& error) {
            spdlog::warn("failed to get ledger data: {}", error);
            HistoryPanelController* p = self.Get();
            if (!p || p->Page != asked) return;
            // Rows shown meanwhile stay; an empty page says there is nothing to show.
            for (const Row& r : p->Rows)
                if (r.object->ActiveSelf()) return;
            p->TxtStatus->text = kNoData;
            // The way back stays open after a failure. Older remains off, since nothing is known
            // about what follows this page.
            p->BtnNewer->interactable = p->Page > 0;
        });
}

void HistoryPanelController::SetFilter(records::RPCController::TransType type) {
    // Choosing the current kind again does not reload the list.
    if (type == Filter) return;
    Filter = type;
    // Page numbers count within one kind, so a new kind starts at its first page.
    ShowPage(0);
}

void HistoryPanelController::ShowLedger(int page, const std::string& body) {
    if (page != Page) return;  // an older answer after the player turned the page
    // A body that cannot be read is handled like an empty page.
    const auto ledger = records::Read<records::ModelJson::LedgerDataModel>(body);
    std::size_t shown = 0;
    if (ledger)
        for (const auto& entry : ledger->data) {
            // There are only as many rows as were built, so surplus entries are left out.
            if (shown >= Rows.size()) break;
            Row& r = Rows[shown++];
            r.date->text = HistoryDateText(entry.dateTime);
            r.narration->text = entry.naration.str();
            // Only the exact text "Debit" counts as money going out. An amount of 50 then reads "-
            // 50" in red; with any other type it reads "+ 50" in green.
            const bool debit = entry.transType.str() == "Debit";
            r.amount->text = (debit ? "- " : "+ ") + entry.amount.str();
            r.amount->color = debit ? look::kRed : look::kGreen;
            r.type->text = entry.transType.str();
            r.object->SetActive(true);
        }
    // An empty first page means there are no transactions, an empty later one that the end was
    // passed. The latter happens when the last page was exactly full: Older was still on, and
    // pressing it leads here with Newer enabled.
    TxtStatus->text = shown == 0 ? (Page == 0 ? kNoData : "No older transactions") : "";
    BtnNewer->interactable = Page > 0;
    // A full page may have more behind it.
    BtnOlder->interactable = shown == Rows.size();
}

// ---- The dialog ----

void WalletDialogController::Awake() {
    Instance = this;
}

void WalletDialogController::OnDestroy() {
    // A dialog that is no longer the current one must not clear its successor's pointer.
    if (Instance == this) Instance = nullptr;
}

void WalletDialogController::OnEnable() {
    // The events are static and outlast the dialog, so the listeners hold a Ref and their ids are
    // kept for removal in OnDisable.
    engine::Ref<WalletDialogController> self(this);
    response_listener_ = RPCController::OnWithdrawalResponse.Add(
        [self](const records::ModelJson::WithdrawalResponseData& data) {
            if (WalletDialogController* d = self.Get()) d->OnWithdrawalResponse(data);
        });
    refusal_listener_ = RPCController::OnWithdrawalRefused.Add([self](const std::string&) {
        if (WalletDialogController* d = self.Get()) d->OnWithdrawalRefused();
    });
}

// A reply that comes while the dialog is hidden is not handled here; the next InitDialog fetches
// the balances anew. The ids are reset so that the same listener is not removed twice.
void WalletDialogController::OnDisable() {
    if (response_listener_) RPCController::OnWithdrawalResponse.Remove(*response_listener_);
    if (refusal_listener_) RPCController::OnWithdrawalRefused.Remove(*refusal_listener_);
    response_listener_.reset();
    refusal_listener_.reset();
}

void WalletDialogController::InitDialog() {
    // Showing Root comes first, as that enables the dialog and so registers the withdrawal
    // listeners.
    if (Root) Root->SetActive(true);
    // The stored profile, or a blank one, is the starting point; the reply then overwrites its
    // four balances.
    userProfile = Preferences::GetProfile().value_or(UserProfile{});
    RequestBalances(true);
}

// Fetches the balances and sets up a tab with them. With show_wallet false the tab is the one
// shown when the reply arrives, not when it was asked for. Either way SetPanel starts that tab
// over, so a typed amount is cleared and the history returns to its first page.
void WalletDialogController::RequestBalances(bool show_wallet) {
    RPCController* rpc = RPCController::Instance;
    if (!rpc) return;
    engine::Ref<WalletDialogController> self(this);
    rpc->GetWalletInfo([self, show_wallet](const WalletInfoModel& info) {
        WalletDialogController* d = self.Get();
        if (!d) return;
        // Kept whole, because the withdrawal tab also needs the minimum and the fee from it.
        d->WithdrawalInfoData = info;
        d->userProfile.WinningBal = info.WinningBal;
        d->userProfile.BonusBal = info.BonusBal;
        d->userProfile.DepositBal = info.DepositBal;
        d->userProfile.currentGold = info.Gold;
        d->SetPanel(show_wallet ? PanelType::Wallet : d->shown_);
    });
}

void WalletDialogController::SetPanel(PanelType type) {
    // Remembered for RequestBalances, which may have to refresh this tab later.
    shown_ = type;
    WalletPanelController* wallet = WalletPanel;
    // Indexed below with the value of type, so the entries must stand in the order of PanelType.
    const std::array<std::pair<engine::Toggle*, GameObject*>, 3> tabs{{
        {toggleWallet, WalletPanel->GetGameObject()},
        {toggleWithdrawal, WithdrawalPanel->GetGameObject()},
        {toggleHistory, HistoryPanel->GetGameObject()},
    }};
    // All panels go off before the chosen one comes on, so two are never shown together.
    for (const auto& [toggle, panel] : tabs)
        panel->SetActive(false);
    const auto& [toggle, panel] = tabs[static_cast<std::size_t>(type)];
    panel->SetActive(true);
    // The toggles' own listeners call SetPanel, so a notifying change would lead straight back
    // into this method.
    for (const auto& [other, unused] : tabs)
        other->SetIsOnWithoutNotify(other == toggle);
    switch (type) {
        case PanelType::Wallet:
            wallet->Init(userProfile);
            break;
        case PanelType::Withdrowal:
            // Before the first wallet reply there is no minimum or fee; the tab then stays as it
            // was built, with its button off.
            if (WithdrawalInfoData)
                WithdrawalPanel->Init(userProfile, WithdrawalInfoData->MinWithdrawal,
                                      WithdrawalInfoData->Fee);
            break;
        case PanelType::History:
            // Showing the history starts with every kind.
            HistoryPanel->Filter = records::RPCController::TransType::All;
            // The chips are brought in line silently, since their listener would play a click the
            // player did not make.
            for (engine::Toggle* t : HistoryPanel->FilterToggles)
                if (t) t->SetIsOnWithoutNotify(t == HistoryPanel->FilterToggles[0]);
            HistoryPanel->ShowPage(0);
            break;
    }
}

void WalletDialogController::Hide() {
    if (Root) Root->SetActive(false);
}

void WalletDialogController::OnWithdrawalResponse(
    const records::ModelJson::WithdrawalResponseData& data) {
    // With no stored profile there is nothing to update, and the lobby refresh below is all that
    // happens.
    if (auto profile = Preferences::GetProfile()) {
        profile->WinningBal = data.WinningBal;
        profile->BonusBal = data.BonusBal;
        profile->DepositBal = data.DepositBal;
        profile->currentGold = data.Gold;
        Preferences::SetUserProfile(*profile);
        // The same figures go into userProfile, because SetPanel fills the tabs from that copy and
        // not from the stored profile.
        userProfile.WinningBal = data.WinningBal;
        userProfile.BonusBal = data.BonusBal;
        userProfile.DepositBal = data.DepositBal;
        userProfile.currentGold = data.Gold;
        // Starts the tab over, which clears the amount and sets the button by the new winnings: on
        // for 300, off for 0. If another tab is open, SetPanel does this when the player comes
        // back.
        if (toggleWithdrawal->IsOn() && WithdrawalInfoData)
            WithdrawalPanel->Init(*profile, WithdrawalInfoData->MinWithdrawal,
                                  WithdrawalInfoData->Fee);
    }
    RefreshLobbyProfile();
}

void WalletDialogController::OnWithdrawalRefused() {
    // The toast said why; the player may try again, with the balances as the backend has them.
    WithdrawalPanel->EnableWithdrawButton();
    // false keeps the player on the current tab instead of jumping to the balances.
    RequestBalances(false);
    RefreshLobbyProfile();
}

// ---- Views ----

namespace {

constexpr float kPanelWidth = 1000;
constexpr float kPanelHeight = 1640;
constexpr float kContentTop = -340;

// Makes the empty area below the tab row that each tab fills. The height is 1640 - 360 = 1280 and
// the centre lies at -340 - 640 = -980, so the area runs from -340 to -1620 and leaves 20 free at
// the bottom of the panel.
GameObject* MakeTabPanel(const std::string& name, GameObject* panel) {
    // Positions are of the centre: the tab's top edge lies at kContentTop.
    constexpr float kHeight = kPanelHeight - 360;
    return ui::MakeUiObject(
        name, panel,
        Layout{{kPanelWidth - 60, kHeight}, {0, kContentTop - kHeight / 2}, {0.5f, 1}});
}

// A label on the left and its value on the right, on a light band.
engine::Text* BalanceRow(GameObject* parent, const std::string& name, float y,
                         const std::string& label, Color accent) {
    // The band hangs from the parent's top centre, and its contents from its own left and right
    // edges, so y alone places the whole row.
    GameObject* band = ui::MakeImage(name + "Row", parent, Layout{{880, 150}, {0, y}, {0.5f, 1}},
                                     "rounded", look::kChipOff)
                           ->GetGameObject();
    ui::MakeImage("Accent", band, Layout{{18, 110}, {30, 0}, {0, 0.5f}}, "rounded", accent);
    engine::Text* caption = ui::MakeText("Label", band, Layout{{480, 110}, {300, 0}, {0, 0.5f}},
                                         label, 46, look::kInk, engine::FontStyle::kBold);
    caption->alignment = engine::TextAnchor::kMiddleLeft;
    engine::Text* value = ui::MakeText(name, band, Layout{{320, 110}, {-190, 0}, {1, 0.5f}}, "0",
                                       52, look::kInk, engine::FontStyle::kBold);
    value->alignment = engine::TextAnchor::kMiddleRight;
    // Only the value label is returned; caption and accent do not change after building.
    return value;
}

engine::Text* InfoLine(GameObject* parent, const std::string& name, float y, int size,
                       Color colour) {
    engine::Text* t =
        ui::MakeText(name, parent, Layout{{880, 64}, {0, y}, {0.5f, 1}}, "", size, colour);
    t->alignment = engine::TextAnchor::kMiddleLeft;
    return t;
}

WalletPanelController* BuildWalletTab(GameObject* panel) {
    GameObject* tab = MakeTabPanel("WalletPanel", panel);
    auto* c = tab->AddComponent<WalletPanelController>();
    ui::MakeImage("Purse", tab, Layout{{170, 170}, {0, -20}, {0.5f, 1}}, "icon_wallet",
                  look::kGold);
    // Rows are 150 high and 170 apart, which leaves a gap of 20 between them.
    c->TxtWinningBalance = BalanceRow(tab, "TxtWinningBalance", -230, "Winnings", look::kGreen);
    c->TxtBonusBalance = BalanceRow(tab, "TxtBonusBalance", -400, "Bonus", look::kYellow);
    c->TxtDepositBalance = BalanceRow(tab, "TxtDepositBalance", -570, "Deposit", look::kBlue);
    c->TxtTotalBalance = BalanceRow(tab, "TxtTotalBalance", -740, "Total", look::kHeader);
    engine::Text* note = ui::MakeText(
        "TxtNote", tab, Layout{{860, 110}, {0, -900}, {0.5f, 1}},
        "Only winnings can be withdrawn. Bonus pays part of a table's fee.", 34, look::kMuted);
    note->alignment = engine::TextAnchor::kMiddleCenter;
    return c;
}

WithdrawalPanelController* BuildWithdrawalTab(GameObject* panel) {
    GameObject* tab = MakeTabPanel("WithdrawalPanel", panel);
    auto* c = tab->AddComponent<WithdrawalPanelController>();
    engine::Text* caption =
        ui::MakeText("TxtWinningsLabel", tab, Layout{{500, 80}, {-190, -50}, {0.5f, 1}},
                     "Withdrawable winnings", 40, look::kMuted, engine::FontStyle::kBold);
    caption->alignment = engine::TextAnchor::kMiddleLeft;
    c->TxtTotalBalance =
        ui::MakeText("TxtTotalBalance", tab, Layout{{340, 80}, {250, -50}, {0.5f, 1}}, "0", 56,
                     look::kGreen, engine::FontStyle::kBold);
    c->TxtTotalBalance->alignment = engine::TextAnchor::kMiddleRight;
    c->inputWithdrawal = MakeFormInput("inputWithdrawal", tab, {0, -170}, 880, "Enter amount",
                                       engine::InputContentType::kDecimalNumber);
    c->inputWithdrawal->character_limit = 12;
    c->TxtMinWithdrawal = InfoLine(tab, "TxtMinWithdrawal", -275, 34, look::kRed);

    // Bank and Paytm share a group, so choosing one releases the other; OnClickWithdrawal relies
    // on that and looks at the Bank toggle alone.
    engine::ToggleGroup* methods = online::MakeToggleRow("Methods", tab, -380, 120);
    c->toggleBank = online::MakeChipToggle("toggleBank", methods->GetGameObject(),
                                           Layout{{430, 110}, {-235, 0}}, "Bank", methods, 44);
    c->togglePaytm = online::MakeChipToggle("togglePaytm", methods->GetGameObject(),
                                            Layout{{430, 110}, {235, 0}}, "Paytm", methods, 44);
    c->toggleBank->SetIsOnWithoutNotify(true);

    GameObject* sums = ui::MakeImage("Sums", tab, Layout{{880, 270}, {0, -600}, {0.5f, 1}},
                                     "rounded", look::kChipOff)
                           ->GetGameObject();
    // The three lines differ only in name, height and style. Wrapping is off so that a long text
    // stays on its own line and does not run into the next.
    auto sum_line = [&](const std::string& name, float y, engine::FontStyle style) {
        engine::Text* t = ui::MakeText(name, sums, Layout{{820, 70}, {0, y}, {0.5f, 1}}, "", 40,
                                       look::kInk, style);
        t->alignment = engine::TextAnchor::kMiddleLeft;
        t->wrap = false;
        return t;
    };
    c->TxtWithdrawalAmt = sum_line("TxtWithdrawalAmt", -50, engine::FontStyle::kNormal);
    c->TxtFee = sum_line("TxtFee", -135, engine::FontStyle::kNormal);
    c->TxtTotalAmt = sum_line("TxtTotalAmt", -220, engine::FontStyle::kBold);

    c->BtnWithdrawal = ui::MakeButton(
        "BtnWithdrawal", tab, Layout{{560, 140}, {0, -840}, {0.5f, 1}}, "Withdraw", look::kGreen);
    // Off until the balances came (Init).
    c->BtnWithdrawal->interactable = false;
    engine::Text* details =
        ui::MakeText("TxtDetails", tab, Layout{{880, 60}, {0, -990}, {0.5f, 1}}, "Payout details",
                     36, look::kMuted, engine::FontStyle::kBold);
    details->alignment = engine::TextAnchor::kMiddleLeft;
    c->BtnBankDetail = ui::MakeButton(
        "BtnBankDetail", tab, Layout{{280, 110}, {-300, -1070}, {0.5f, 1}}, "Bank", look::kHeader);
    c->BtnUPIDetail = ui::MakeButton("BtnUPIDetail", tab, Layout{{280, 110}, {0, -1070}, {0.5f, 1}},
                                     "UPI", look::kHeader);
    c->BtnPaytmDetail = ui::MakeButton(
        "BtnPaytmDetail", tab, Layout{{280, 110}, {300, -1070}, {0.5f, 1}}, "Paytm", look::kHeader);

    // Wired last, when the fields used by the handlers have been set. c is a plain pointer: the
    // controls belong to the same tab as the controller.
    c->inputWithdrawal->on_end_edit.Add([c](const std::string&) { c->OnAmountTyped(); });
    c->BtnWithdrawal->on_click.Add([c] { c->OnClickWithdrawal(); });
    c->BtnBankDetail->on_click.Add([c] { c->OpenBankDetail(); });
    c->BtnUPIDetail->on_click.Add([c] { c->OpenUPIDetail(); });
    c->BtnPaytmDetail->on_click.Add([c] { c->OpenPaytmDetail(); });
    // These listeners only make the sound, since the method is read when Withdraw is pressed. A
    // switch changes both toggles, and reacting to the one going on keeps it to a single click.
    for (engine::Toggle* t : {c->toggleBank, c->togglePaytm})
        t->on_value_changed.Add([](bool on) {
            if (on) online::PlayButtonClick();
        });
    return c;
}

HistoryPanelController* BuildHistoryTab(GameObject* panel) {
    GameObject* tab = MakeTabPanel("HistoryPanel", panel);
    auto* c = tab->AddComponent<HistoryPanelController>();
    engine::ToggleGroup* kinds = online::MakeToggleRow("Kinds", tab, -55, 100);
    const char* kind_labels[] = {"All", "Game", "Deposit", "Withdrawal"};
    // k is the place in the row, the slot in FilterToggles and, by the cast below, the TransType,
    // so the labels must follow the order of that enum. The chips are 230 apart, at -345, -115,
    // 115 and 345, and so centred.
    for (int k = 0; k < 4; ++k) {
        engine::Toggle* t = online::MakeChipToggle(
            std::string("toggle") + kind_labels[k], kinds->GetGameObject(),
            Layout{{220, 90}, {-345 + 230 * static_cast<float>(k), 0}}, kind_labels[k], kinds, 34);
        c->FilterToggles[static_cast<std::size_t>(k)] = t;
        t->on_value_changed.Add([c, k](bool on) {
            // The chip being released reports too; only the newly chosen one sets the filter.
            if (!on) return;
            online::PlayButtonClick();
            c->SetFilter(static_cast<records::RPCController::TransType>(k));
        });
    }
    c->FilterToggles[0]->SetIsOnWithoutNotify(true);
    constexpr float kRowHeight = 140;
    constexpr float kRowsTop = -120;
    // The rows are built once and reused for every page. Their centres lie at -190, -330 and so
    // on, 140 apart, and a height of 126 leaves a gap of 14.
    for (int i = 0; i < HistoryPanelController::kRowsPerPage; ++i) {
        HistoryPanelController::Row row;
        row.object = ui::MakeImage(
                         "Entry" + std::to_string(i), tab,
                         Layout{{900, kRowHeight - 14},
                                {0, kRowsTop - kRowHeight / 2 - kRowHeight * static_cast<float>(i)},
                                {0.5f, 1}},
                         "rounded", look::kChipOff)
                         ->GetGameObject();
        row.date = ui::MakeText("TxtDate", row.object, Layout{{330, 50}, {190, 28}, {0, 0.5f}}, "",
                                30, look::kMuted);
        row.date->alignment = engine::TextAnchor::kMiddleLeft;
        row.narration =
            ui::MakeText("TxtNaration", row.object, Layout{{560, 60}, {305, -24}, {0, 0.5f}}, "",
                         36, look::kInk, engine::FontStyle::kBold);
        row.narration->alignment = engine::TextAnchor::kMiddleLeft;
        row.narration->wrap = false;
        row.amount =
            ui::MakeText("TxtAmount", row.object, Layout{{270, 60}, {-155, -24}, {1, 0.5f}}, "", 42,
                         look::kInk, engine::FontStyle::kBold);
        row.amount->alignment = engine::TextAnchor::kMiddleRight;
        row.type = ui::MakeText("TxtTransType", row.object,
                                Layout{{270, 50}, {-155, 28}, {1, 0.5f}}, "", 30, look::kMuted);
        row.type->alignment = engine::TextAnchor::kMiddleRight;
        row.object->SetActive(false);
        // Rows ends up with kRowsPerPage entries, the same number ShowPage requests. ShowLedger
        // depends on this when it takes a filled list as a sign of more pages.
        c->Rows.push_back(row);
    }
    c->TxtStatus = ui::MakeText("TxtStatus", tab, Layout{{880, 80}, {0, -420}, {0.5f, 1}}, "", 42,
                                look::kMuted);
    // The last row's slot ends at kRowsTop - 140 * kRowsPerPage. The buttons are centred 75 below
    // that and are 110 high, so 20 stays free above them.
    const float nav_y = kRowsTop - 75 - kRowHeight * HistoryPanelController::kRowsPerPage;
    c->BtnNewer = ui::MakeButton("BtnNewer", tab, Layout{{280, 110}, {-300, nav_y}, {0.5f, 1}},
                                 "Newer", look::kBlue);
    c->TxtPage = ui::MakeText("TxtPage", tab, Layout{{260, 110}, {0, nav_y}, {0.5f, 1}}, "Page 1",
                              38, look::kInk, engine::FontStyle::kBold);
    c->BtnOlder = ui::MakeButton("BtnOlder", tab, Layout{{280, 110}, {300, nav_y}, {0.5f, 1}},
                                 "Older", look::kBlue);
    // Page is read at the moment of the click, so the step starts from the page on show. ShowPage
    // keeps the result from going below 0.
    c->BtnNewer->on_click.Add([c] {
        online::PlayButtonClick();
        c->ShowPage(c->Page - 1);
    });
    c->BtnOlder->on_click.Add([c] {
        online::PlayButtonClick();
        c->ShowPage(c->Page + 1);
    });
    return c;
}

}  // namespace

// Builds the dialog frame, its three tabs and the payout-detail dialogs, and wires them together.
// shop may be null; Add Cash then only makes its sound.
WalletDialogs BuildWalletDialog(GameObject* dialogs, ShopDialogController* shop) {
    online::DialogFrame frame =
        online::MakeDialogFrame("WalletDialog", dialogs, {kPanelWidth, kPanelHeight}, "Wallet");
    auto* dialog = frame.root->AddComponent<WalletDialogController>();
    dialog->Root = frame.root;
    dialog->BtnClose = frame.close;
    dialog->ShopDialog = shop;
    engine::ToggleGroup* tabs = online::MakeToggleRow("Tabs", frame.panel, -215, 110);
    dialog->toggleWallet = online::MakeChipToggle(
        "toggleWallet", tabs->GetGameObject(), Layout{{300, 100}, {-315, 0}}, "Wallet", tabs, 42);
    dialog->toggleWithdrawal =
        online::MakeChipToggle("toggleWithdrawal", tabs->GetGameObject(),
                               Layout{{300, 100}, {0, 0}}, "Withdrawal", tabs, 42);
    dialog->toggleHistory = online::MakeChipToggle(
        "toggleHistory", tabs->GetGameObject(), Layout{{300, 100}, {315, 0}}, "History", tabs, 42);
    // The Wallet toggle matches the one tab left active at the end of this function.
    dialog->toggleWallet->SetIsOnWithoutNotify(true);
    dialog->WalletPanel = BuildWalletTab(frame.panel);
    dialog->WithdrawalPanel = BuildWithdrawalTab(frame.panel);
    dialog->HistoryPanel = BuildHistoryTab(frame.panel);
    // Placed inside the wallet tab, so it disappears with that tab.
    dialog->BtnAddCash =
        ui::MakeButton("BtnAddCash", dialog->WalletPanel->GetGameObject(),
                       Layout{{560, 140}, {0, -1060}, {0.5f, 1}}, "Add Cash", look::kGold);

    WalletDialogs out;
    out.wallet = dialog;
    out.bank = BuildBankDetailDialog(dialogs);
    out.upi = BuildUPIDetailDialog(dialogs);
    out.paytm = BuildPaytmDetailDialog(dialogs);
    // The withdrawal tab uses these pointers without checking them, so they must be set before the
    // player can reach its buttons.
    dialog->WithdrawalPanel->bankDetailDialog = out.bank;
    dialog->WithdrawalPanel->upiDetailDialog = out.upi;
    dialog->WithdrawalPanel->paytmDetailDialog = out.paytm;

    using PanelType = WalletDialogController::PanelType;
    const std::array<std::pair<engine::Toggle*, PanelType>, 3> toggles{{
        {dialog->toggleWallet, PanelType::Wallet},
        {dialog->toggleWithdrawal, PanelType::Withdrowal},
        {dialog->toggleHistory, PanelType::History},
    }};
    // type is captured through an initialiser because C++17 does not let a lambda capture a
    // structured binding by name. Only the toggle going on acts; the one going off would otherwise
    // bring back the tab being left.
    for (const auto& [toggle, type] : toggles)
        toggle->on_value_changed.Add([dialog, type = type](bool on) {
            if (!on) return;
            online::PlayButtonClick();
            dialog->SetPanel(type);
        });
    dialog->BtnAddCash->on_click.Add([dialog] {
        online::PlayButtonClick();
        if (dialog->ShopDialog) dialog->ShopDialog->InitDialog();
    });
    frame.close->on_click.Add([dialog] {
        online::PlayButtonClick();
        dialog->Hide();
    });
    // Hidden only after everything is built and wired; SetPanel shows them when their toggle is
    // chosen.
    dialog->WithdrawalPanel->GetGameObject()->SetActive(false);
    dialog->HistoryPanel->GetGameObject()->SetActive(false);
    return out;
}

}  // namespace korvani::wallet
