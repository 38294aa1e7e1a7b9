/*
 * Offers a bonus for watching an advert and pays it in three chained steps: the backend grants a
 * view with a token, the advert plays, and the token is redeemed. Each step starts in the callback
 * of the one before, so the popup is held through a Ref and looked up again whenever a reply comes
 * back. The watch button doubles as the lock for the chain: Watch disables it, and a refused view,
 * an early close or an unpaid redemption enables it again. The advert panel reports its result
 * through one stored callback, whose presence also marks an advert as playing.
 */
#include "lists/video_bonus.h"

#include <fmt/format.h>

#include "backend/rpc_controller.h"
#include "engine/ui.h"
#include "online/click_sound.h"
#include "online/lobby_look.h"
#include "records/constants.h"
#include "ui/application_dialog_manager.h"
#include "ui/view_builder.h"

namespace korvani::lists {
namespace {

using engine::Color;
using engine::GameObject;
using ui::Layout;
namespace look = online::look;

}  // namespace

// ---- The sandbox advert ----

void SandboxAdvertPanel::ShowAdvert(long long seconds, std::function<void(bool)> done) {
    // The old callback must hear false before done_ is overwritten, or its caller would wait for a
    // result that can no longer come.
    if (done_) Finish(false);  // a second advert replaces the first, which gives up
    done_ = std::move(done);
    if (Root) Root->SetActive(true);
    play_.Stop();
    play_ = StartCoroutine(Play(seconds));
}

// Counts whole seconds down and then reports success. With seconds = 3 the label reads 3, 2, 1 for
// a second each, and Finish(true) follows the third wait. Zero or a negative length skips the loop
// and counts as watched at once.
engine::Coroutine SandboxAdvertPanel::Play(long long seconds) {
    while (seconds > 0) {
        if (TxtCountdown) TxtCountdown->text = fmt::format("Your reward in {} s", seconds);
        co_await engine::WaitForSeconds(1.0f);
        --seconds;
    }
    play_ = {};  // ends with this step; Finish must not stop the coroutine it runs in
    Finish(true);
}

// Does nothing visible to the caller when no advert is playing, since Finish then finds no
// callback to run.
void SandboxAdvertPanel::CloseEarly() {
    Finish(false);
}

// The single way out for a watched, closed, replaced or hidden advert. The callback is moved to a
// local and done_ emptied before Root is hidden, because hiding it can lead into OnDisable, which
// would otherwise report a second result. It runs last, so it may start another advert without
// this call undoing it.
void SandboxAdvertPanel::Finish(bool watched) {
    play_.Stop();
    std::function<void(bool)> done = std::move(done_);
    done_ = nullptr;
    if (Root) Root->SetActive(false);
    if (done) done(watched);
}

void SandboxAdvertPanel::OnDisable() {
    // Hidden from outside (a scene change) while playing: the advert was not watched.
    if (done_) Finish(false);
}

// ---- The popup ----

void PopupWatchVideo::OpenWatchVideoPopup() {
    // Offline nothing is requested, so neither the loader nor the popup appears.
    if (records::Constants::Offline) {
        ui::Toast("No Internet Connection");
        return;
    }
    ui::ApplicationDialogManager* d = ui::Dialogs();
    RPCController* rpc = RPCController::Instance;
    if (!rpc) return;
    if (d) d->ShowLoader("");
    engine::Ref<PopupWatchVideo> self(this);
    // The popup becomes visible only in this reply, once the label holds the backend's amount.
    // Enabling the button here also releases the lock that a paid bonus leaves in place.
    rpc->GetVideoBonusGold([self](const RPCController::VideoBonusGoldData& bonus) {
        PopupWatchVideo* popup = self.Get();
        if (!popup) return;
        if (popup->TxtBonus)
            popup->TxtBonus->text = "1 Video + " + bonus.BonusGold.str() + " Chips";
        if (popup->BtnWatch) popup->BtnWatch->interactable = true;
        if (popup->Root) popup->Root->SetActive(true);
        if (ui::ApplicationDialogManager* dialogs = ui::Dialogs()) dialogs->HideLoader();
    });
}

void PopupWatchVideo::Watch() {
    RPCController* rpc = RPCController::Instance;
    // A disabled button means a view is already under way, so a second call cannot ask for another
    // token.
    if (!rpc || !Adverts || !BtnWatch || !BtnWatch->interactable) return;
    BtnWatch->interactable = false;
    engine::Ref<PopupWatchVideo> self(this);
    rpc->StartVideoAdvert([self](bool ok, const RPCController::VideoAdvertData& view) {
        PopupWatchVideo* popup = self.Get();
        if (!popup) return;
        // A reply marked ok but without a token counts as a refusal, because there would be
        // nothing to redeem after the advert.
        if (!ok || view.Token.str().empty()) {
            if (popup->BtnWatch) popup->BtnWatch->interactable = true;
            return;
        }
        // Stored before the advert starts, since the advert's callback reads it from the popup to
        // redeem it.
        popup->token_ = view.Token.str();
        popup->Adverts->ShowAdvert(view.Seconds, [self](bool watched) {
            PopupWatchVideo* p = self.Get();
            if (!p) return;
            // Giving up drops the token unredeemed; the next attempt asks the backend for a new
            // view.
            if (!watched) {
                p->token_.clear();
                if (p->BtnWatch) p->BtnWatch->interactable = true;
                ui::Toast("Watch the whole video to get the bonus");
                return;
            }
            RPCController* controller = RPCController::Instance;
            if (!controller) return;
            controller->RedeemVideoBonus(
                p->token_, [self](bool paid, const RPCController::ReedemVideoBonusData&) {
                    PopupWatchVideo* popup_now = self.Get();
                    if (!popup_now) return;
                    popup_now->token_.clear();
                    if (!paid) {
                        if (popup_now->BtnWatch) popup_now->BtnWatch->interactable = true;
                        return;
                    }
                    // The popup is closed before OnRewarded runs, so the handler finds it hidden.
                    // The button stays disabled until OpenWatchVideoPopup gets its next reply.
                    popup_now->Close();
                    if (popup_now->OnRewarded) popup_now->OnRewarded();
                });
        });
    });
}

void PopupWatchVideo::Close() {
    if (Root) Root->SetActive(false);
}

PopupWatchVideo* BuildWatchVideoPopup(GameObject* dialogs) {
    online::DialogFrame frame =
        online::MakeDialogFrame("PopupWatchVideo", dialogs, {900, 1000}, PopupWatchVideo::kTitle);
    auto* popup = frame.root->AddComponent<PopupWatchVideo>();
    popup->Root = frame.root;
    GameObject* panel = frame.panel;
    ui::MakeImage("Glow", panel, Layout{{520, 520}, {0, -430}, {0.5f, 1}}, "glow",
                  Color{0.48f, 0.25f, 0.77f, 0.45f});
    ui::MakeImage("ImgVideo", panel, Layout{{260, 260}, {0, -430}, {0.5f, 1}}, "icon_video",
                  Color::FromHex("#7B3FC4"));
    popup->TxtBonus = ui::MakeText("TxtBonus", panel, Layout{{800, 100}, {0, -640}, {0.5f, 1}}, "",
                                   52, look::kInk, engine::FontStyle::kBold);
    popup->BtnWatch = ui::MakeButton("BtnWatch", panel, Layout{{460, 130}, {0, 110}, {0.5f, 0}},
                                     "Watch Video", look::kGreen);
    popup->BtnWatch->on_click.Add([popup] {
        online::PlayButtonClick();
        popup->Watch();
    });
    frame.close->on_click.Add([popup] {
        online::PlayButtonClick();
        popup->Close();
    });

    // The sandbox advert covers the whole screen above the popup.
    GameObject* advert = ui::MakeUiObject("SandboxAdvert", dialogs, Layout{.stretch = true});
    auto* panel_view = advert->AddComponent<SandboxAdvertPanel>();
    panel_view->Root = advert;
    ui::MakeImage("Background", advert, Layout{.stretch = true}, "square",
                  Color::FromHex("#0B1426"));
    ui::MakeImage("Glow", advert, Layout{{1400, 1400}, {0, 120}}, "glow",
                  Color{0.95f, 0.71f, 0.19f, 0.45f});
    ui::MakeImage("Logo", advert, Layout{{360, 360}, {0, 260}}, "logo");
    ui::MakeText("TxtAdvert", advert, Layout{{960, 120}, {0, 0}}, "Advert", 80, Color::White(),
                 engine::FontStyle::kBold);
    ui::MakeText("TxtSlogan", advert, Layout{{960, 90}, {0, -110}},
                 "Play " + records::Constants::BRAND_NAME + " with friends tonight!", 44,
                 Color{1, 1, 1, 0.8f});
    panel_view->TxtCountdown = ui::MakeText("TxtCountdown", advert, Layout{{960, 90}, {0, -300}},
                                            "", 48, look::kGold, engine::FontStyle::kBold);
    GameObject* close = ui::MakeImage("BtnClose", advert, Layout{{110, 110}, {-80, -80}, {1, 1}},
                                      "circle", Color{1, 1, 1, 0.25f})
                            ->GetGameObject();
    panel_view->BtnClose = close->AddComponent<engine::Button>();
    ui::MakeText("Text", close, Layout{{110, 110}, {0, 2}}, "X", 52, Color::White(),
                 engine::FontStyle::kBold);
    panel_view->BtnClose->on_click.Add([panel_view] {
        online::PlayButtonClick();
        panel_view->CloseEarly();
    });
    advert->SetActive(false);
    // The popup knows the panel only as an IAdProvider, so another provider can be assigned after
    // the build.
    popup->Adverts = panel_view;
    return popup;
}

}  // namespace korvani::lists
