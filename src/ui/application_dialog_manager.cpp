/*
 * Owns the dialogs, loaders and toasts that are shown over every scene, and gives other code one
 * place to ask for them. CreateApplicationDialogManager builds each view once, hidden, and stores
 * it in a manager field; the Show and Hide methods then check that field and pass the call on,
 * doing nothing when it is null. Toasts differ: the stored one is a template, and each ShowToast
 * replaces the current toast with a fresh copy that can time itself out. The data loader and the
 * toasts are scaled by the active scene at the moment they are shown.
 */
#include "ui/application_dialog_manager.h"

#include <spdlog/spdlog.h>

#include "engine/device.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/tween.h"
#include "ui/view_builder.h"

namespace korvani::ui {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

namespace {

// Shared by the modal dialogs and the text loader. The data loader uses a lighter 0.25 instead, so
// the screen behind it stays easier to see.
const Color kBackdrop{0, 0, 0, 0.55f};
const Color kHeader = Color::FromHex("#2B4C9B");
const Color kInk = Color::FromHex("#2A2F3A");
const Color kGreen = Color::FromHex("#04A84D");
const Color kRed = Color::FromHex("#B6291D");
const Color kBlue = Color::FromHex("#269AFF");

// The toast's life after its bounce: a wait, a fade, then it removes itself.
class ToastLife : public engine::Behaviour<ToastLife> {
  public:
    engine::Coroutine HideLater(ToastController* view) {
        // The wait includes the bounce, so the show time counts from when the toast has settled
        // and not from when it appeared.
        co_await engine::WaitForSeconds(ApplicationDialogManager::kToastBounceS +
                                        ApplicationDialogManager::kToastShowS);
        engine::GameObject* toast = GetGameObject();
        engine::DOFade(view->Group, 0, ApplicationDialogManager::kToastFadeS)
            .SetEase(engine::Ease::kLinear)
            .OnComplete([ref = engine::Ref<GameObject>(toast)] {
                // A newer toast may have destroyed this one during the fade, so the object is
                // reached through a Ref and checked before it is destroyed.
                if (ref.Usable()) GameObject::Destroy(ref.Get());
            });
    }
};

// Handles to what MakeDialog built. The caller adds its controller to root and switches root on
// and off; buttons go under panel, so that they belong to the dialog box and not to the backdrop.
struct PanelParts {
    GameObject* root;
    GameObject* panel;
    engine::Text* title;
    engine::Text* message;
};

// A modal dialog: a backdrop that takes the pointer, a panel with a header and a message.
PanelParts MakeDialog(const std::string& name, GameObject* parent) {
    PanelParts parts{};
    parts.root = MakeUiObject(name, parent, Layout{.stretch = true});
    // Created before the panel because later children draw on top; the other way round it would
    // darken the panel and cover its buttons.
    MakeImage("Backdrop", parts.root, Layout{.stretch = true}, "square", kBackdrop);
    parts.panel = MakeImage("DialogPanel", parts.root, Layout{{1300, 1000}}, "gradient_panel")
                      ->GetGameObject();
    parts.title = MakeText("TxtTitle", parts.panel, Layout{{1200, 170}, {0, -110}, {0.5f, 1}}, "",
                           80, kHeader, engine::FontStyle::kBold);
    MakeImage("Divider", parts.panel, Layout{{1120, 6}, {0, -205}, {0.5f, 1}}, "rounded",
              Color{0.17f, 0.3f, 0.6f, 0.35f});
    parts.message = MakeText("TxtMessage", parts.panel, Layout{{1160, 520}, {0, 60}}, "", 56, kInk);
    return parts;
}

// Builds one of the popups that share a single action button and a loader picture. View must be a
// component with the fields DialogPanel, TxtTitle, TxtMessage, BtnAction and Loader, and a
// ClickButton method; a type lacking one of them fails to compile here. The popup is returned
// hidden.
template <typename View>
View* MakeStartupPopup(const std::string& name, GameObject* parent) {
    PanelParts parts = MakeDialog(name, parent);
    auto* view = parts.root->AddComponent<View>();
    view->DialogPanel = parts.panel;
    view->TxtTitle = parts.title;
    view->TxtMessage = parts.message;
    view->BtnAction =
        MakeButton("BtnAction", parts.panel, Layout{{520, 150}, {0, 150}, {0.5f, 0}}, "OK", kBlue);
    view->Loader = MakeImage("Loader", parts.panel, Layout{{110, 110}, {-130, 150}, {1, 0}},
                             "spinner", kHeader)
                       ->GetGameObject();
    view->BtnAction->on_click.Add([view] { view->ClickButton(); });
    parts.root->SetActive(false);
    return view;
}

}  // namespace

// Picks the scale of toasts and the data loader: 0.7 in these two scenes, 1.0 elsewhere. The match
// is exact and case-sensitive, so a renamed scene silently falls back to 1.0.
bool IsMenuScene(const std::string& scene_name) {
    return scene_name == "Login" || scene_name == "Lobby";
}

void ApplicationDialogManager::ClickSound() {
    // The sound is a hook set from outside, which keeps this code independent of whoever plays it.
    // Until it is set, clicks are silent.
    if (PlayClickSound) PlayClickSound();
}

void ApplicationDialogManager::Awake() {
    // A second manager stops here, before it registers a listener or touches the logging setting.
    if (!engine::KeepSingleton(Instance, this)) return;
    engine::Application::SetDebugLogging(keep_debug_logging_);
    // The listener captures a bare this, so it must be removed before the manager is freed;
    // OnDestroy does that with the id kept here.
    scene_listener_ = engine::SceneManager::ActiveSceneChanged().Add(
        [this](const std::string& old_name, const std::string& new_name) {
            OnSceneChanged(old_name, new_name);
        });
}

void ApplicationDialogManager::OnDestroy() {
    // A manager that lost the singleton check in Awake registered nothing, and must not clear the
    // pointer to the one in use.
    if (Instance != this) return;
    Instance = nullptr;
    // The engine may be tearing down the whole run; its scene notices go with it.
    if (engine::Engine::Current())
        engine::SceneManager::ActiveSceneChanged().Remove(scene_listener_);
}

void ApplicationDialogManager::OnSceneChanged(const std::string&, const std::string&) {
    if (LoaderDialog && LoaderDialog->LoaderPanel) LoaderDialog->LoaderPanel->SetLocalScale(0.7f);
}

// Shows at most one toast at a time: it drops the old one, copies the template, sets the text and
// starts the bounce. With IsAutoHide false the toast stays until the next ShowToast call replaces
// it.
void ApplicationDialogManager::ShowToast(const std::string& message, bool IsAutoHide) {
    // The old toast goes at once, not faded: hidden now, freed at the end of the frame.
    for (auto& ref : ToastObjectList) {
        // Null when the toast has already faded out and destroyed itself; its entry stays in the
        // list until the clear below.
        if (GameObject* old = ref.Get()) {
            old->SetActive(false);
            GameObject::Destroy(old);
        }
    }
    ToastObjectList.clear();
    if (!Toast) return;

    GameObject* copy = GameObject::Instantiate(Toast);
    // The scene scale goes on the outer object and the bounce on the inner goToast, so the two
    // multiply instead of overwriting each other. In the lobby the toast grows from 0.7 × 0.6 =
    // 0.42 to 0.7 × 1.0 = 0.7; in other scenes it grows from 0.6 to 1.0.
    copy->SetLocalScale(IsMenuScene(engine::SceneManager::ActiveSceneName()) ? 0.7f : 1.0f);
    copy->SetActive(true);
    ToastObjectList.emplace_back(copy);

    auto* view = copy->GetComponent<ToastController>();
    if (!view || !view->goToast) return;
    if (view->TxtMessage) view->TxtMessage->text = message;
    if (view->Group) view->Group->alpha = 1;
    view->goToast->SetLocalScale(0.6f);
    engine::DOScale(view->goToast, 1.0f, kToastBounceS).SetEase(engine::Ease::kOutBounce);
    if (IsAutoHide) {
        // The timer is added to the copy and not to the template, so each toast has its own and a
        // toast that should stay carries none.
        auto* life = copy->AddComponent<ToastLife>();
        life->StartCoroutine(life->HideLater(view));
    }
}

void ApplicationDialogManager::ShowLoader(const std::string& message) {
    if (LoaderDialog) LoaderDialog->Show(message);
}

void ApplicationDialogManager::HideLoader() {
    if (LoaderDialog) LoaderDialog->Hide();
}

void ApplicationDialogManager::ShowDataLoader() {
    if (!DataLoaderDialog) return;
    GameObject* view = DataLoaderDialog->GetGameObject();
    // Worked out on each show, because the manager outlives scene changes and the last scale may
    // belong to another scene.
    view->SetLocalScale(IsMenuScene(engine::SceneManager::ActiveSceneName()) ? 0.7f : 1.0f);
    view->SetActive(true);
}

void ApplicationDialogManager::HideDataLoader() {
    if (!DataLoaderDialog) return;
    GameObject* view = DataLoaderDialog->GetGameObject();
    // No count of shows is kept: one hide ends the data loader however many callers showed it, and
    // a further hide changes nothing.
    if (view->ActiveSelf()) view->SetActive(false);
}

void ApplicationDialogManager::ShowInfoDialog(const std::string& title, const std::string& message,
                                              const std::string& button_label,
                                              std::function<void()> action) {
    // The action is moved, not copied, into the dialog. Without a dialog it is dropped and never
    // runs, so callers must not rely on it for work that has to happen.
    if (InfoDialog) InfoDialog->Show(title, message, button_label, std::move(action));
}

void ApplicationDialogManager::HideInfoDialog() {
    if (InfoDialog) InfoDialog->Hide();
}

void ApplicationDialogManager::ShowConfirmationDialog(const std::string& title,
                                                      const std::string& message,
                                                      std::function<void()> yes,
                                                      std::function<void()> no) {
    // As with the info dialog, neither callback runs when the dialog is absent.
    if (confirmationDialog) confirmationDialog->Show(title, message, std::move(yes), std::move(no));
}

void ApplicationDialogManager::ShowNotificationPopup(const std::string& title,
                                                     const std::string& message) {
    if (NotoificationForSplash_) NotoificationForSplash_->InitDialogForNotification(title, message);
}

void ApplicationDialogManager::ShowMaintenanceMessage(const std::string& title,
                                                      const std::string& message,
                                                      bool isforcefully) {
    if (MaintanaceMessage_) MaintanaceMessage_->InitDialog(title, message, isforcefully);
}

void ApplicationDialogManager::ShowAppUpdatePopup(const std::string& title,
                                                  const std::string& message) {
    if (UpdateApp_) UpdateApp_->InitDialogForUpdateApp(title, message);
}

ApplicationDialogManager* CreateApplicationDialogManager() {
    GameObject* root =
        MakeCanvas("ApplicationDialogManager", ApplicationDialogManager::kCanvasSortingOrder);
    // The fields below are filled after this call, so Awake must not use them; the null checks in
    // the Show and Hide methods cover the time until they are set.
    auto* manager = root->AddComponent<ApplicationDialogManager>();

    // Drawing order is child order: dialogs, then loaders over them, then the toasts on top.
    {
        PanelParts parts = MakeDialog("InfoDialog", root);
        auto* info = parts.root->AddComponent<InfoDialogController>();
        info->DialogPanel = parts.panel;
        info->TxtTitle = parts.title;
        info->TxtMessage = parts.message;
        info->BtnAction = MakeButton("BtnAction", parts.panel,
                                     Layout{{520, 150}, {0, 150}, {0.5f, 0}}, "OK", kBlue);
        // The lambda can hold a bare pointer because the button is a descendant of the object that
        // carries info, so the two are destroyed together.
        info->BtnAction->on_click.Add([info] {
            ApplicationDialogManager::ClickSound();
            info->ClickAction();
        });
        parts.root->SetActive(false);
        manager->InfoDialog = info;
    }
    {
        PanelParts parts = MakeDialog("ConfirmationDialog", root);
        auto* confirm = parts.root->AddComponent<ConfirmationDialog>();
        confirm->DialogPanel = parts.panel;
        confirm->TxtTitle = parts.title;
        confirm->TxtMessage = parts.message;
        // Yes and No sit 290 to either side of the centre line; at 480 wide that leaves a gap of
        // 580 - 480 = 100 between them.
        confirm->BtnYes = MakeButton("BtnYes", parts.panel,
                                     Layout{{480, 150}, {-290, 150}, {0.5f, 0}}, "Yes", kGreen);
        confirm->BtnNo =
            MakeButton("BtnNo", parts.panel, Layout{{480, 150}, {290, 150}, {0.5f, 0}}, "No", kRed);
        confirm->BtnYes->on_click.Add([confirm] {
            ApplicationDialogManager::ClickSound();
            confirm->ClickYes();
        });
        confirm->BtnNo->on_click.Add([confirm] {
            ApplicationDialogManager::ClickSound();
            confirm->ClickNo();
        });
        parts.root->SetActive(false);
        manager->confirmationDialog = confirm;
    }
    // The order of these three matters if several are up together: the update popup covers the
    // maintenance message, which covers the notification.
    manager->NotoificationForSplash_ =
        MakeStartupPopup<NotoificationForSplash>("NotoificationForSplash", root);
    manager->MaintanaceMessage_ = MakeStartupPopup<MaintanaceMessage>("MaintanaceMessage", root);
    manager->UpdateApp_ = MakeStartupPopup<UpdateApp>("UpdateApp", root);
    {
        GameObject* view = MakeUiObject("DataLoaderDialog", root, Layout{.stretch = true});
        MakeImage("Backdrop", view, Layout{.stretch = true}, "square", Color{0, 0, 0, 0.25f});
        GameObject* box =
            MakeImage("Box", view, Layout{{240, 240}}, "rounded", Color{0.1f, 0.12f, 0.18f, 0.85f})
                ->GetGameObject();
        // The controller sits on the full-screen view and not on the box, because ShowDataLoader
        // and HideDataLoader switch the controller's own object; on the box, the backdrop would be
        // left out.
        auto* loader = view->AddComponent<DataLoaderDialogController>();
        loader->Spinner = MakeImage("Spinner", box, Layout{{150, 150}}, "spinner", Color::White())
                              ->GetGameObject();
        view->SetActive(false);
        manager->DataLoaderDialog = loader;
    }
    {
        GameObject* view = MakeUiObject("LoaderDialog", root, Layout{.stretch = true});
        MakeImage("Backdrop", view, Layout{.stretch = true}, "square", kBackdrop);
        auto* loader = view->AddComponent<LoaderDialogController>();
        loader->LoaderPanel =
            MakeImage("LoaderPanel", view, Layout{{900, 300}}, "gradient_panel")->GetGameObject();
        loader->Spinner = MakeImage("Spinner", loader->LoaderPanel, Layout{{130, 130}, {-330, 0}},
                                    "spinner", kHeader)
                              ->GetGameObject();
        loader->TxtLoading =
            MakeText("TxtLoading", loader->LoaderPanel, Layout{{520, 140}, {-20, 0}}, "", 56, kInk);
        // The message is right-aligned and the dots are left-aligned in a separate text, so a
        // changing number of dots does not shift the message. Their positions are 320 apart, which
        // is the sum of the half widths 260 and 60, so the two boxes meet edge to edge.
        loader->TxtLoading->alignment = engine::TextAnchor::kMiddleRight;
        loader->TxtLoading->wrap = false;
        loader->TxtLoadingDot = MakeText("TxtLoadingDot", loader->LoaderPanel,
                                         Layout{{120, 140}, {300, 0}}, "", 56, kInk);
        loader->TxtLoadingDot->alignment = engine::TextAnchor::kMiddleLeft;
        loader->TxtLoadingDot->wrap = false;
        view->SetActive(false);
        manager->LoaderDialog = loader;
    }
    {
        GameObject* toast = MakeUiObject("Toast", root, Layout{{900, 160}, {0, 300}, {0.5f, 0}});
        auto* view = toast->AddComponent<ToastController>();
        view->goToast = MakeUiObject("goToast", toast, Layout{.stretch = true});
        view->Group = view->goToast->AddComponent<engine::CanvasGroup>();
        // A toast is for reading only, so touches pass through it to the buttons beneath; the
        // setting on the group also covers the message text.
        view->Group->blocks_raycasts = false;
        engine::Image* back = MakeImage("Background", view->goToast, Layout{.stretch = true},
                                        "rounded", Color{0.08f, 0.09f, 0.12f, 0.9f});
        back->raycast_target = false;
        view->TxtMessage = MakeText("TxtMessage", view->goToast, Layout{{840, 140}}, "", 44);
        // The template itself stays hidden for good. ShowToast activates its copies, which is why
        // it calls SetActive on each one.
        toast->SetActive(false);
        manager->Toast = toast;
    }
    return manager;
}

}  // namespace korvani::ui
