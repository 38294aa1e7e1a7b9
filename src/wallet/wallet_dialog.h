#pragma once
// The wallet dialog opened from the lobby: the player's three balances and their total (the
// wallet tab), the withdrawal of winnings to a bank account or Paytm (the withdrawal tab, with
// its minimum, fee and both wordings) and the player's history from the backend's ledger, newest
// first, a page at a time (the history tab). Balances come from "userwalletbalance" into a
// working copy of the stored profile; the store changes only through a withdrawal's reply or a
// profile refresh. Built once with the Lobby scene; main thread only.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/math.h"
#include "engine/object.h"
#include "records/account.h"
#include "records/wallet.h"

namespace korvani::engine {
class Button;
class InputField;
class Text;
class Toggle;
}  // namespace korvani::engine

namespace korvani::wallet {

class BankDetailDialogController;
class UPIDetailDialogController;
class PaytmDetailDialogController;
class ShopDialogController;

using UserProfile = records::ModelSocialProfile::UserProfile;
using WalletInfoModel = records::RPCController::WalletInfoModel;

class WalletPanelController : public engine::Behaviour<WalletPanelController> {
  public:
    engine::Text* TxtWinningBalance = nullptr;
    engine::Text* TxtBonusBalance = nullptr;
    engine::Text* TxtDepositBalance = nullptr;
    engine::Text* TxtTotalBalance = nullptr;

    void Init(const UserProfile& data);
};

class WithdrawalPanelController : public engine::Behaviour<WithdrawalPanelController> {
  public:
    static constexpr const char* kRequireMinimum = "Require minimum amount!";
    static constexpr const char* kInsufficient = "Insufficient balance to withdrawal!";
    static constexpr const char* kNeedBank = "Need to add Bank Detail!";
    static constexpr const char* kNeedPaytm = "Need to add Paytm Detail!";

    engine::Text* TxtTotalBalance = nullptr;
    engine::InputField* inputWithdrawal = nullptr;
    engine::Button* BtnWithdrawal = nullptr;
    engine::Toggle* toggleBank = nullptr;
    engine::Toggle* togglePaytm = nullptr;
    engine::Text* TxtWithdrawalAmt = nullptr;
    engine::Text* TxtFee = nullptr;
    engine::Text* TxtTotalAmt = nullptr;
    engine::Text* TxtMinWithdrawal = nullptr;
    // The payout details behind the method toggles, and their own buttons.
    engine::Button* BtnBankDetail = nullptr;
    engine::Button* BtnUPIDetail = nullptr;
    engine::Button* BtnPaytmDetail = nullptr;
    BankDetailDialogController* bankDetailDialog = nullptr;
    UPIDetailDialogController* upiDetailDialog = nullptr;
    PaytmDetailDialogController* paytmDetailDialog = nullptr;

    double TotalBalance = 0;
    double MinWithdrawal = 0;
    float Fee = 0;
    records::PaymentType paymentType = records::PaymentType::BANK;
    bool IsPaytmWithdrawal = false;

    void Init(const UserProfile& data, double minWithdrawal, float fee);
    // The amount field's edit ended.
    void OnAmountTyped();
    void OnClickWithdrawal();
    void RaiseRequest();
    // A refused or unanswered request: the button works again.
    void EnableWithdrawButton();
    void OpenBankDetail();
    void OpenUPIDetail();
    void OpenPaytmDetail();
};

// One page of the player's history.
class HistoryPanelController : public engine::Behaviour<HistoryPanelController> {
  public:
    static constexpr int kRowsPerPage = 7;
    static constexpr const char* kNoData = "No transactions yet";
    static constexpr const char* kLoading = "Loading...";

    struct Row {
        engine::GameObject* object = nullptr;
        engine::Text* date = nullptr;
        engine::Text* narration = nullptr;
        engine::Text* amount = nullptr;
        engine::Text* type = nullptr;
    };
    std::vector<Row> Rows;
    engine::Text* TxtStatus = nullptr;
    engine::Text* TxtPage = nullptr;
    engine::Button* BtnNewer = nullptr;
    engine::Button* BtnOlder = nullptr;
    // The kind shown: All, Game, Deposit or Withdrawal, one toggle each.
    std::array<engine::Toggle*, 4> FilterToggles{};
    records::RPCController::TransType Filter = records::RPCController::TransType::All;
    int Page = 0;

    // Shows the panel and fetches page `page` (0 is the newest) of the kind shown.
    void ShowPage(int page);
    // Another kind: the newest page of it, fetched only when the kind changes.
    void SetFilter(records::RPCController::TransType type);
    // Fills the rows from a ledger reply body (a LedgerDataModel).
    void ShowLedger(int page, const std::string& body);
};

class WalletDialogController : public engine::Behaviour<WalletDialogController> {
  public:
    enum class PanelType { Wallet = 0, Withdrowal = 1, History = 2 };

    static inline WalletDialogController* Instance = nullptr;

    engine::GameObject* Root = nullptr;
    engine::Toggle* toggleWallet = nullptr;
    engine::Toggle* toggleWithdrawal = nullptr;
    engine::Toggle* toggleHistory = nullptr;
    WalletPanelController* WalletPanel = nullptr;
    WithdrawalPanelController* WithdrawalPanel = nullptr;
    HistoryPanelController* HistoryPanel = nullptr;
    engine::Button* BtnAddCash = nullptr;
    engine::Button* BtnClose = nullptr;
    engine::Color Selected = engine::Color::White();
    engine::Color Normal{0.16f, 0.18f, 0.23f, 1};
    ShopDialogController* ShopDialog = nullptr;

    UserProfile userProfile;
    std::optional<WalletInfoModel> WithdrawalInfoData;

    void InitDialog();
    void SetPanel(PanelType type);
    PanelType Shown() const { return shown_; }
    void Hide();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void OnWithdrawalResponse(const records::ModelJson::WithdrawalResponseData& data);
    void OnWithdrawalRefused();
    // Asks "userwalletbalance"; `show_wallet` opens the wallet tab with the reply.
    void RequestBalances(bool show_wallet);

    PanelType shown_ = PanelType::Wallet;
    std::optional<engine::ListenerId> response_listener_;
    std::optional<engine::ListenerId> refusal_listener_;
};

struct WalletDialogs {
    WalletDialogController* wallet = nullptr;
    BankDetailDialogController* bank = nullptr;
    UPIDetailDialogController* upi = nullptr;
    PaytmDetailDialogController* paytm = nullptr;
};
// The wallet dialog and its detail dialogs (hidden) under `dialogs`, wired; `shop` is what its
// add-cash button opens.
WalletDialogs BuildWalletDialog(engine::GameObject* dialogs, ShopDialogController* shop);

}  // namespace korvani::wallet
