#pragma once
// The three payout-detail dialogs of the wallet (and of the profile screen): bank account, UPI id
// and Paytm number. Each opens empty and editable when nothing is stored, or filled and read-only
// with an edit button; a submit is checked here first (the texts are the game's fixed toasts),
// then saved on the backend ("setbankdetail", "setupiid", "setpaytmdetail"), and only the
// backend's success stores it locally and runs the caller's OnClickSubmit. Built once with the
// Lobby scene, under its dialog layer; main thread only.
#include <functional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "records/account.h"

namespace korvani::engine {
class Button;
class InputField;
class Text;
}  // namespace korvani::engine

namespace korvani::wallet {

using Action = std::function<void()>;

// What the three dialogs share: the read-only state, the edit and submit buttons, the loader and
// the close button.
class DetailDialogBase {
  public:
    engine::GameObject* Root = nullptr;
    engine::Button* BtnEdit = nullptr;
    engine::Button* BtnSubmit = nullptr;
    engine::Button* BtnClose = nullptr;
    engine::GameObject* loader = nullptr;
    Action OnClickSubmit;
    Action OnCancel;

    bool ReadOnly() const { return read_only_; }
    void OnClickEdit();
    void OnClickClose();

  protected:
    virtual ~DetailDialogBase() = default;
    virtual std::vector<engine::InputField*> Fields() const = 0;
    void Open(bool filled, Action on_submit, Action on_cancel);
    void SetReadOnly(bool read_only);
    void Sent();       // read-only with the loader shown, waiting for the backend
    void Succeeded();  // runs OnClickSubmit, hides loader and dialog

  private:
    bool read_only_ = false;
};

class BankDetailDialogController : public engine::Behaviour<BankDetailDialogController>,
                                   public DetailDialogBase {
  public:
    static constexpr const char* kAllFieldsRequired = "All fields are required!";
    static constexpr const char* kInvalidIfsc = "Invalid IFSC Code!";

    engine::InputField* InputHolderName = nullptr;
    engine::InputField* InputAcNumber = nullptr;
    engine::InputField* InputIFSC = nullptr;

    void InitDialog(const records::ModelSocialProfile::BankDetailDataModel& bankDetail,
                    Action onClickSubmit, Action onCancel);
    void OnClickSubmitButton();

  protected:
    std::vector<engine::InputField*> Fields() const override;
};

class UPIDetailDialogController : public engine::Behaviour<UPIDetailDialogController>,
                                  public DetailDialogBase {
  public:
    static constexpr const char* kEnterUpi = "Please enter UPI Id";
    static constexpr const char* kInvalidUpi = "Please enter a valid UPI Id";

    engine::InputField* InputUPIId = nullptr;

    void InitDialog(const std::string& UPIId, Action onClickSubmit, Action onCancel);
    void OnClickSubmitButton();

  protected:
    std::vector<engine::InputField*> Fields() const override;
};

class PaytmDetailDialogController : public engine::Behaviour<PaytmDetailDialogController>,
                                    public DetailDialogBase {
  public:
    static constexpr const char* kAllFieldsRequired = "All fields are required!";

    engine::InputField* InputHolderName = nullptr;
    engine::InputField* InputPaytmNumber = nullptr;

    void InitDialog(const std::string& PaytmHolderName, const std::string& PaytmNumber,
                    Action onClickSubmit, Action onCancel);
    void OnClickSubmitButton();

  protected:
    std::vector<engine::InputField*> Fields() const override;
};

// The dialogs (hidden) under `dialogs`, wired.
BankDetailDialogController* BuildBankDetailDialog(engine::GameObject* dialogs);
UPIDetailDialogController* BuildUPIDetailDialog(engine::GameObject* dialogs);
PaytmDetailDialogController* BuildPaytmDetailDialog(engine::GameObject* dialogs);

}  // namespace korvani::wallet
