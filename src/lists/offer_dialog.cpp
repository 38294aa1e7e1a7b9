/*
 * Runs the free chest dialog from opening to collection. InitDialog disables the button and asks
 * for the chest's state; OnOfferInfo shows the gold and starts Countdown, which ends in Ready,
 * where the button is enabled and pulses. Collect sends the request, and its reply closes the
 * dialog and runs the caller's callback. The button's interactable flag doubles as the state that
 * decides whether Collect does anything.
 */
#include "lists/offer_dialog.h"

#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "lists/list_texts.h"
#include "online/click_sound.h"
#include "online/lobby_look.h"
#include "ui/view_builder.h"

namespace korvani::lists {
namespace {

using engine::Color;
using engine::GameObject;
using ui::Layout;
namespace look = online::look;

// The collect button is green while it may be pressed, grey before.
void SetCollectable(engine::Button* button, bool on) {
    if (!button) return;
    button->interactable = on;
    if (auto* image = button->GetGameObject()->GetComponent<engine::Image>())
        image->color = on ? look::kGreen : Color::FromHex("#9AA3B2");
}

}  // namespace

// Resets whatever the last opening left behind. The old countdown is stopped before the request,
// otherwise it could reach Ready and enable the button before the new state is known.
void OfferDialogController::InitDialog(std::function<void()> onCollect) {
    on_collect_ = std::move(onCollect);
    if (Root) Root->SetActive(true);
    countdown_.Stop();
    if (BtnCollect) {
        SetCollectable(BtnCollect, false);
        // The pulse must be killed before the scale is reset, or it would go on changing the
        // scale; killing it alone could leave the button stuck at a size between 1 and 1.12.
        engine::Tweens::Kill(BtnCollect->GetGameObject());
        BtnCollect->GetGameObject()->SetLocalScale({1, 1, 1});
    }
    if (TxtTimer) TxtTimer->text.clear();
    RPCController* rpc = RPCController::Instance;
    if (!rpc) return;
    engine::Ref<OfferDialogController> self(this);
    rpc->GetOfferInfo([self](const OfferDetailModel& info) {
        if (OfferDialogController* dialog = self.Get()) dialog->OnOfferInfo(info);
    });
}

void OfferDialogController::OnOfferInfo(const OfferDetailModel& info) {
    if (TxtCoin) TxtCoin->text = GoldWording(info.Coin, Preferences::GetIsPaymentActive());
    // Two openings in quick succession can bring two replies, and each starts a countdown;
    // stopping the earlier one leaves a single writer for the timer text.
    countdown_.Stop();
    countdown_ = StartCoroutine(Countdown(info.TotalSecond));
}

// A start of 2 shows 00:02 and 00:01 for a second each, then calls Ready. Zero or less goes to
// Ready without waiting, which is how an already open chest is handled.
engine::Coroutine OfferDialogController::Countdown(long long seconds) {
    while (seconds > 0) {
        if (TxtTimer) TxtTimer->text = ChestCountdownText(seconds);
        co_await engine::WaitForSeconds(1.0f);
        --seconds;
    }
    Ready();
}

void OfferDialogController::Ready() {
    if (TxtTimer) TxtTimer->text = kChestReadyText;
    if (!BtnCollect) return;
    SetCollectable(BtnCollect, true);
    GameObject* button = BtnCollect->GetGameObject();
    engine::Tweens::Kill(button);
    button->SetLocalScale({1, 1, 1});
    // Grows to 1.12 in half a second and shrinks back in the next, without end (-1), so whoever
    // disables the button also has to kill the tween.
    engine::DOScale(button, kPulseScale, kPulseHalfS).SetLoops(-1, engine::LoopType::kYoyo);
}

// Does nothing unless Ready has enabled the button. It is disabled again before the request goes
// out, so a second press cannot send another.
void OfferDialogController::Collect() {
    if (!BtnCollect || !BtnCollect->interactable) return;
    SetCollectable(BtnCollect, false);
    engine::Tweens::Kill(BtnCollect->GetGameObject());
    BtnCollect->GetGameObject()->SetLocalScale({1, 1, 1});
    RPCController* rpc = RPCController::Instance;
    if (!rpc) return;
    engine::Ref<OfferDialogController> self(this);
    rpc->CollectOffer([self] {
        OfferDialogController* dialog = self.Get();
        if (!dialog) return;
        // Copied out of the member first: the callback may call InitDialog, which replaces
        // on_collect_ while the function is still running.
        std::function<void()> done = dialog->on_collect_;
        dialog->Close();
        if (done) done();
    });
}

void OfferDialogController::Close() {
    if (Root) Root->SetActive(false);
}

void OfferDialogController::OnDisable() {
    countdown_.Stop();
    if (BtnCollect) engine::Tweens::Kill(BtnCollect->GetGameObject());
}

OfferDialogController* BuildOfferDialog(GameObject* dialogs) {
    online::DialogFrame frame =
        online::MakeDialogFrame("OfferDialog", dialogs, {900, 1200}, "Free Magic Chest");
    auto* dialog = frame.root->AddComponent<OfferDialogController>();
    dialog->Root = frame.root;
    GameObject* panel = frame.panel;
    ui::MakeImage("Glow", panel, Layout{{620, 620}, {0, -470}, {0.5f, 1}}, "glow",
                  Color{0.95f, 0.71f, 0.19f, 0.6f});
    ui::MakeImage("ImgChest", panel, Layout{{340, 340}, {0, -470}, {0.5f, 1}}, "icon_chest",
                  Color::FromHex("#A0662A"));
    ui::MakeImage("ImgCoins", panel, Layout{{90, 90}, {-250, -690}, {0.5f, 1}}, "icon_coins",
                  look::kGold);
    dialog->TxtCoin = ui::MakeText("TxtCoin", panel, Layout{{420, 90}, {20, -690}, {0.5f, 1}}, "",
                                   52, look::kInk, engine::FontStyle::kBold);
    dialog->TxtCoin->alignment = engine::TextAnchor::kMiddleLeft;
    dialog->TxtTimer = ui::MakeText("TxtTimer", panel, Layout{{800, 140}, {0, -810}, {0.5f, 1}}, "",
                                    42, look::kInk, engine::FontStyle::kBold);
    dialog->BtnCollect = ui::MakeButton(
        "BtnCollect", panel, Layout{{420, 130}, {0, 110}, {0.5f, 0}}, "Collect", look::kGreen);
    // Starts disabled; only Ready turns it on.
    SetCollectable(dialog->BtnCollect, false);
    dialog->BtnCollect->on_click.Add([dialog] {
        online::PlayButtonClick();
        dialog->Collect();
    });
    frame.close->on_click.Add([dialog] {
        online::PlayButtonClick();
        dialog->Close();
    });
    return dialog;
}

}  // namespace korvani::lists
