/*
 * Runs the forms for bank, UPI and Paytm details. Each opens either filled and locked behind an
 * Edit button, or empty and ready for typing. The base class switches between these states, while
 * the derived dialogs supply the fields, the checks and the request. A submit passes the checks,
 * then Sent locks the form, and the request's callback stores the values in Preferences before
 * Succeeded closes the dialog and runs the caller's action. The Build functions must have set the
 * input fields before InitDialog is called, since it uses them without a null check.
 */
#include "wallet/detail_dialogs.h"

#include "backend/login_dialogs.h"
#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "engine/ui.h"
#include "online/click_sound.h"
#include "online/lobby_look.h"
#include "ui/application_dialog_manager.h"
#include "ui/view_builder.h"
#include "wallet/wallet_format.h"

namespace korvani::wallet {
namespace {

using engine::GameObject;
using ui::Layout;
namespace look = online::look;

// Cuts blanks at both ends and keeps inner ones: " AB 12\n" has its first kept character at 1 and
// its last at 5, so 5 characters remain, "AB 12".
std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    // Text of blanks only has no first character to keep; substr would throw on npos.
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

bool IsBlank(const std::string& s) {
    return Trimmed(s).empty();
}

}  // namespace

// ---- Shared ----

void DetailDialogBase::Open(bool filled, Action on_submit, Action on_cancel) {
    // Replaces the callbacks of an earlier opening, so each opening reports only to its latest
    // caller.
    OnClickSubmit = std::move(on_submit);
    OnCancel = std::move(on_cancel);
    if (Root) Root->SetActive(true);
    // An earlier submit may have left the loader on.
    if (loader) loader->SetActive(false);
    SetReadOnly(filled);
}

// Submit and Edit share one place in the frame, so exactly one of them is shown: Edit while
// locked, Submit while the fields can be changed. Fields come from the derived dialog's Fields();
// an input left out of that list would stay editable while locked.
void DetailDialogBase::SetReadOnly(bool read_only) {
    read_only_ = read_only;
    for (engine::InputField* field : Fields())
        if (field) field->interactable = !read_only;
    if (BtnSubmit) BtnSubmit->GetGameObject()->SetActive(!read_only);
    if (BtnEdit) BtnEdit->GetGameObject()->SetActive(read_only);
}

// Only unlocks the form: the texts stay as they are, so the player edits the stored values instead
// of typing them again.
void DetailDialogBase::OnClickEdit() {
    online::PlayButtonClick();
    SetReadOnly(false);
}

// Closing hides the dialog before the cancel action runs, so whatever that action shows does not
// appear beneath an open form. Typed but unsent text is not stored.
void DetailDialogBase::OnClickClose() {
    online::PlayButtonClick();
    if (loader) loader->SetActive(false);
    if (Root) Root->SetActive(false);
    if (OnCancel) OnCancel();
}

void DetailDialogBase::Sent() {
    SetReadOnly(true);
    // Locking has just shown the Edit button; it is hidden again so that the form cannot be
    // unlocked while the request is under way. This must therefore follow SetReadOnly.
    if (BtnEdit) BtnEdit->GetGameObject()->SetActive(false);
    if (loader) loader->SetActive(true);
}

void DetailDialogBase::Succeeded() {
    // The callback may open another dialog or send a request: keep ours first.
    Action submit = OnClickSubmit;
    if (loader) loader->SetActive(false);
    // Hidden before the action runs: an action that opens this same dialog again would otherwise
    // have it closed right after.
    if (Root) Root->SetActive(false);
    if (submit) submit();
}

// ---- Bank ----

std::vector<engine::InputField*> BankDetailDialogController::Fields() const {
    return {InputHolderName, InputAcNumber, InputIFSC};
}

void BankDetailDialogController::InitDialog(
    const records::ModelSocialProfile::BankDetailDataModel& bankDetail, Action onClickSubmit,
    Action onCancel) {
    // The account number alone decides whether details exist. A record with a holder name but no
    // number opens as an empty, editable form.
    const bool filled = !bankDetail.AcNumber.str().empty();
    InputHolderName->SetTextWithoutNotify(filled ? bankDetail.AcHolderName.str() : "");
    InputAcNumber->SetTextWithoutNotify(filled ? bankDetail.AcNumber.str() : "");
    InputIFSC->SetTextWithoutNotify(filled ? bankDetail.IFSC.str() : "");
    Open(filled, std::move(onClickSubmit), std::move(onCancel));
}

void BankDetailDialogController::OnClickSubmitButton() {
    online::PlayButtonClick();
    const std::string holder = InputHolderName->GetText();
    const std::string number = InputAcNumber->GetText();
    const std::string ifsc = InputIFSC->GetText();
    if (holder.empty() || number.empty() || ifsc.empty()) return ui::Toast(kAllFieldsRequired);
    // An empty code was caught above; this catches one made of spaces only, which is not empty as
    // a string.
    if (IsBlank(ifsc)) return ui::Toast(kInvalidIfsc);
    RPCController* rpc = RPCController::Instance;
    // Leaves before Sent, so without a controller the form stays editable and no loader is left
    // turning.
    if (!rpc) return;
    Sent();
    records::ModelSocialProfile::BankDetailDataModel detail;
    detail.UserId = records::Text(Preferences::GetUserId());
    detail.AcHolderName = records::Text(holder);
    // Only the number is trimmed; the holder name and the code are sent as typed.
    detail.AcNumber = records::Text(Trimmed(number));
    detail.IFSC = records::Text(ifsc);
    // The answer may come after the dialog was destroyed with its scene. The callback holds a Ref
    // and its own copy of the details, so the values are stored either way and only the closing is
    // skipped.
    engine::Ref<BankDetailDialogController> self(this);
    rpc->SetBankAccountInfo(detail, [self, detail] {
        // The backend keeps the IFSC in capitals; the next profile refresh stores its form.
        Preferences::SetBankDetail(detail);
        if (BankDetailDialogController* d = self.Get()) d->Succeeded();
    });
}

// ---- UPI ----

std::vector<engine::InputField*> UPIDetailDialogController::Fields() const {
    return {InputUPIId};
}

void UPIDetailDialogController::InitDialog(const std::string& UPIId, Action onClickSubmit,
                                           Action onCancel) {
    InputUPIId->SetTextWithoutNotify(UPIId);
    // A stored id opens the form locked, an empty one opens it for typing.
    Open(!UPIId.empty(), std::move(onClickSubmit), std::move(onCancel));
}

void UPIDetailDialogController::OnClickSubmitButton() {
    online::PlayButtonClick();
    const std::string upi = InputUPIId->GetText();
    if (upi.empty()) return ui::Toast(kEnterUpi);
    // The empty case has its own message above, so this one is left for ids that are filled in but
    // malformed.
    if (!IsValidUpiId(upi)) return ui::Toast(kInvalidUpi);
    RPCController* rpc = RPCController::Instance;
    if (!rpc) return;
    Sent();
    engine::Ref<UPIDetailDialogController> self(this);
    rpc->SetUPIInfo(upi, [self, upi] {
        // The profile is read when the answer arrives, not when the request is sent, so changes
        // made to it in between are kept. Without a profile nothing is stored, yet the dialog
        // still closes.
        if (auto profile = Preferences::GetProfile()) {
            profile->UPIId = records::Text(upi);
            Preferences::SetUserProfile(*profile);
        }
        if (UPIDetailDialogController* d = self.Get()) d->Succeeded();
    });
}

// ---- Paytm ----

std::vector<engine::InputField*> PaytmDetailDialogController::Fields() const {
    return {InputHolderName, InputPaytmNumber};
}

void PaytmDetailDialogController::InitDialog(const std::string& PaytmHolderName,
                                             const std::string& PaytmNumber, Action onClickSubmit,
                                             Action onCancel) {
    // As with the bank form, the number decides: a holder name stored without a number is not
    // shown.
    const bool filled = !PaytmNumber.empty();
    InputHolderName->SetTextWithoutNotify(filled ? PaytmHolderName : "");
    InputPaytmNumber->SetTextWithoutNotify(PaytmNumber);
    Open(filled, std::move(onClickSubmit), std::move(onCancel));
}

void PaytmDetailDialogController::OnClickSubmitButton() {
    online::PlayButtonClick();
    const std::string holder = InputHolderName->GetText();
    const std::string number = InputPaytmNumber->GetText();
    if (holder.empty() || number.empty()) return ui::Toast(kAllFieldsRequired);
    RPCController* rpc = RPCController::Instance;
    if (!rpc) return;
    Sent();
    engine::Ref<PaytmDetailDialogController> self(this);
    // The texts are captured by value because the input fields may be gone when the answer
    // arrives.
    rpc->SetPaytmAccountInfo(holder, number, [self, holder, number] {
        if (auto profile = Preferences::GetProfile()) {
            profile->PaytmNumber = records::Text(number);
            profile->PaytmHolderName = records::Text(holder);
            Preferences::SetUserProfile(*profile);
        }
        if (PaytmDetailDialogController* d = self.Get()) d->Succeeded();
    });
}

// ---- Views ----

namespace {

constexpr float kFieldWidth = 800;

// The frame, the labelled fields and the three buttons every detail dialog has.
template <class Dialog>
Dialog* BuildDetailFrame(const std::string& name, GameObject* dialogs, const std::string& title,
                         float height, const std::vector<std::string>& labels,
                         std::vector<engine::InputField*>& fields,
                         const std::vector<engine::InputContentType>& types) {
    // Dialog must offer the members set here and the three click handlers bound below. `labels`
    // and `types` are read in step, so `types` needs at least as many entries as `labels`.
    online::DialogFrame frame = online::MakeDialogFrame(name, dialogs, {960, height}, title);
    auto* dialog = frame.root->AddComponent<Dialog>();
    dialog->Root = frame.root;
    dialog->BtnClose = frame.close;
    // Measured down from the panel's top edge. Each field takes 230: captions lie at -250, -480
    // and -710, their inputs 100 lower at -350, -580 and -810. A further field needs a `height`
    // that much larger.
    float y = -250;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        engine::Text* caption = ui::MakeText("Label" + std::to_string(i), frame.panel,
                                             Layout{{kFieldWidth, 60}, {0, y}, {0.5f, 1}},
                                             labels[i], 38, look::kMuted, engine::FontStyle::kBold);
        caption->alignment = engine::TextAnchor::kMiddleLeft;
        // Appended in label order; the Build functions below pick their inputs by that index.
        fields.push_back(MakeFormInput("Input" + std::to_string(i), frame.panel, {0, y - 100},
                                       kFieldWidth, labels[i], types[i]));
        y -= 230;
    }
    dialog->BtnSubmit = ui::MakeButton(
        "BtnSubmit", frame.panel, Layout{{420, 130}, {0, 70}, {0.5f, 0}}, "Submit", look::kGreen);
    // Same place as Submit on purpose: SetReadOnly shows one and hides the other.
    dialog->BtnEdit = ui::MakeButton("BtnEdit", frame.panel, Layout{{420, 130}, {0, 70}, {0.5f, 0}},
                                     "Edit", look::kBlue);
    engine::Text* saving =
        ui::MakeText("Loader", frame.panel, Layout{{600, 70}, {0, 190}, {0.5f, 0}}, "Saving...", 40,
                     look::kMuted, engine::FontStyle::kItalic);
    dialog->loader = saving->GetGameObject();
    dialog->loader->SetActive(false);
    dialog->BtnEdit->on_click.Add([dialog] { dialog->OnClickEdit(); });
    dialog->BtnSubmit->on_click.Add([dialog] { dialog->OnClickSubmitButton(); });
    frame.close->on_click.Add([dialog] { dialog->OnClickClose(); });
    return dialog;
}

}  // namespace

BankDetailDialogController* BuildBankDetailDialog(GameObject* dialogs) {
    std::vector<engine::InputField*> fields;
    // The order of the labels fixes the indices used below: 0 is the holder, 1 the number, 2 the
    // code. Reordering them means changing the assignments too.
    auto* dialog = BuildDetailFrame<BankDetailDialogController>(
        "BankDetailDialog", dialogs, "Bank Detail", 1120,
        {"Account holder name", "Account number", "IFSC code"}, fields,
        {engine::InputContentType::kStandard, engine::InputContentType::kIntegerNumber,
         engine::InputContentType::kAlphanumeric});
    dialog->InputHolderName = fields[0];
    dialog->InputAcNumber = fields[1];
    dialog->InputIFSC = fields[2];
    dialog->InputAcNumber->character_limit = 20;
    dialog->InputIFSC->character_limit = 11;
    return dialog;
}

UPIDetailDialogController* BuildUPIDetailDialog(GameObject* dialogs) {
    std::vector<engine::InputField*> fields;
    // One field needs less room, hence the lower frame: 700 against 1120 for three fields.
    auto* dialog = BuildDetailFrame<UPIDetailDialogController>(
        "UPIDetailDialog", dialogs, "UPI Detail", 700, {"UPI Id (name@bank)"}, fields,
        {engine::InputContentType::kEmailAddress});
    dialog->InputUPIId = fields[0];
    return dialog;
}

PaytmDetailDialogController* BuildPaytmDetailDialog(GameObject* dialogs) {
    std::vector<engine::InputField*> fields;
    // Two fields: 910 is 210 more than the single-field frame.
    auto* dialog = BuildDetailFrame<PaytmDetailDialogController>(
        "PaytmDetailDialog", dialogs, "Paytm Detail", 910, {"Paytm holder name", "Paytm number"},
        fields, {engine::InputContentType::kStandard, engine::InputContentType::kIntegerNumber});
    dialog->InputHolderName = fields[0];
    dialog->InputPaytmNumber = fields[1];
    dialog->InputPaytmNumber->character_limit = 10;
    return dialog;
}

}  // namespace korvani::wallet
