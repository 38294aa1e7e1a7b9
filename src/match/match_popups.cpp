/*
 * Runs the popups around a match: results, prize, menu, info, rules, settings and the exit
 * confirmation. Buttons get their listeners when a component wakes or starts, and most listeners
 * play the click sound before acting. Popups that exist once are shown and hidden, while rules
 * pages and the exit popup are copied from templates and destroyed on closing, so their components
 * remap their pointers to the copy's own children. The menu asks for the exit popup through a
 * static flag that the exit handler reads in its next update. Timed popups use named delayed
 * calls, which are cancelled when the popup closes or is toggled early.
 */
#include "match/match_popups.h"

#include <spdlog/spdlog.h>

#include "backend/preferences.h"
#include "engine/device.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "match/game_controller.h"
#include "match/match_settings.h"
#include "online/dice_check.h"
#include "online/event_wire.h"
#include "online/relay_manager.h"

namespace korvani::match {

// May be replaced or emptied at run time; Share tests it before calling.
std::function<void(const std::string&, const std::string&, const std::string&)> ShareSheet =
    [](const std::string& path, const std::string& subject, const std::string& text) {
        spdlog::info("share: {} | {} | {}", path, subject, text);
    };

namespace {
constexpr float kParticleDegreesPerSecond = 100.0f;
constexpr float kPrizePopupSeconds = 2.0f;
constexpr float kAutoHideSeconds = 5.0f;
// ExitGame gives its copy this name and searches for it to find out whether a popup already
// exists, so both uses must keep the same text.
constexpr const char* kExitPopupCloneName = "Panel_PopupExit(Clone)";

// Silent when no game controller exists, which lets popups outside a match use it too.
void ClickSound() {
    if (GameController::instance) GameController::instance->PlaySound("SoundButtonClick");
}

// Indexed by seat colour; there must be four entries because RankingPopup::Show masks its index to
// 0..3.
const char* kSeatColours[4] = {"#B6291D", "#04A84D", "#E4D732", "#269AFF"};
}  // namespace

// ---------------------------------------------------------------------------------------------

void RankingPopup::Show(const std::string& status, const std::string& name, int color_index,
                        const std::string& picture_sprite) {
    if (Status) Status->text = status;
    if (!PlayersName.empty() && PlayersName[0]) PlayersName[0]->text = name;
    // The status and name are already set here, so a panel without a picture slot still shows its
    // text.
    if (PlayersPics.empty() || !PlayersPics[0]) return;
    // The winner's own picture, as on the seat; the seat colour only where there is none.
    if (!picture_sprite.empty()) {
        PlayersPics[0]->sprite = picture_sprite;
        // White removes a seat tint left by an earlier call, which would otherwise colour the
        // picture.
        PlayersPics[0]->color = engine::Color::White();
    } else {
        // The mask keeps the index inside the table: 5 & 3 is 1, the second colour.
        PlayersPics[0]->color = engine::Color::FromHex(kSeatColours[color_index & 3]);
    }
}

// Listeners are added once here and not in Show, since adding them on every showing would make one
// press act several times.
void RankingPopup::Start() {
    if (Button_Lobby)
        Button_Lobby->on_click.Add([] {
            ClickSound();
            if (GameController::instance) GameController::instance->Lobby();
        });
    if (Button_Share) Button_Share->on_click.Add([this] { StartCoroutine(Share()); });
}

void RankingPopup::Update() {
    if (!Partical) return;
    engine::Vec3 e = Partical->LocalEulerAngles();
    // Scaled by the frame time, so the speed does not depend on the frame rate. A frame of 0.02 s
    // adds 2 degrees: 359 becomes 361 and is wrapped to 1, which keeps the angle from growing
    // without end.
    e.z += kParticleDegreesPerSecond * engine::Time::DeltaTime();
    if (e.z > 360) e.z -= 360;
    Partical->SetLocalEulerAngles(e);
}

std::string RankingPopup::ShareText() {
    return "I won a game in " + settings::BrandName() + "!";
}

// Runs as a coroutine because the capture has to wait for the frame to be fully drawn. A failed
// capture is logged and ends the share, so the sheet is not handed a path without a fresh picture.
engine::Coroutine RankingPopup::Share() {
    co_await engine::WaitForEndOfFrame();
    const std::string path = engine::Application::TemporaryCachePath() + "/" + kShareFileName;
    if (auto error = engine::Engine::Get().Render().CaptureScreenPng(path)) {
        spdlog::warn("share: screen capture failed: {}", *error);
        co_return;
    }
    if (ShareSheet) ShareSheet(path, kShareSubject, ShareText());
}

// ---------------------------------------------------------------------------------------------

void WinLooseDialogCongroller::Init(bool IsWin, const std::string& Amount,
                                    const std::string& picture, int rank) {
    // Everything from an earlier result is hidden or cleared first, because the same dialog can be
    // filled again and the branches below switch on just the panels they need.
    GetGameObject()->SetActive(true);
    if (BtnCheckDice) BtnCheckDice->GetGameObject()->SetActive(online::DiceCheck::Available());
    if (TxtDiceCheck) TxtDiceCheck->text.clear();
    if (WinPanel) WinPanel->SetActive(false);
    if (LosePanel) LosePanel->SetActive(false);
    if (RankPanel) RankPanel->SetActive(false);
    // `picture` is the sprite the player's seat shows: the same face as on the board.
    if (engine::Image* shown = IsWin ? ImgWinner : ImgLoser; shown && !picture.empty()) {
        shown->sprite = picture;
        shown->color = engine::Color::White();
    }
    if (!IsWin) {
        if (LosePanel) LosePanel->SetActive(true);
        // A loss of "50" shows as "-50", while "0" stays without a sign so that it does not read
        // "-0".
        if (txtLoseAmount) txtLoseAmount->text = Amount == "0" ? Amount : "-" + Amount;
        // The rank panel was hidden above, so a loss shows no place.
        return;
    }
    if (WinPanel) WinPanel->SetActive(true);
    if (txtWinAmount) txtWinAmount->text = "+" + Amount;
    // Rank 0 means there is no place to show; the number written below then sits in a hidden
    // panel.
    if (RankPanel) RankPanel->SetActive(rank != 0);
    if (TxtRank) TxtRank->text = std::to_string(rank);
    static const char* kCaptions[4] = {"st", "nd", "rd", "th"};
    // Place 2 takes entry 1, "nd". Outside 1..4 the caption keeps its text, and the test also
    // guards the table index.
    if (TxtRankCaption && rank >= 1 && rank <= 4) TxtRankCaption->text = kCaptions[rank - 1];
}

void WinLooseDialogCongroller::Start() {
    if (BtnLobby)
        BtnLobby->on_click.Add([] {
            ClickSound();
            if (GameController::instance) GameController::instance->Lobby();
        });
    if (BtnCheckDice)
        BtnCheckDice->on_click.Add([this] {
            ClickSound();
            CheckDice();
        });
}

// Shows the checking text at once and replaces it when the verdict arrives through the callback.
void WinLooseDialogCongroller::CheckDice() {
    if (TxtDiceCheck) TxtDiceCheck->text = online::DiceCheck::kCheckingText;
    // The answer may come after the dialog is gone (the player went back to the lobby).
    engine::Ref<WinLooseDialogCongroller> self(this);
    // The callback holds the reference and not `this`, so it can find out that the dialog is gone
    // and drop the verdict.
    online::DiceCheck::Check(online::DiceCheck::MatchId(), [self](const std::string& verdict) {
        WinLooseDialogCongroller* dialog = self.Get();
        if (!dialog) return;
        if (dialog->TxtDiceCheck) dialog->TxtDiceCheck->text = verdict;
        // Called after the text is set, so a listener that reads the dialog finds the verdict
        // there.
        if (dialog->OnDiceChecked) dialog->OnDiceChecked(verdict);
    });
}

// ---------------------------------------------------------------------------------------------

WinPrizePopup* WinPrizePopup::Instance = nullptr;

void WinPrizePopup::Awake() {
    Instance = this;
    if (ButtonWinPrize) ButtonWinPrize->on_click.Add([this] { WinPopup(); });
}

void WinPrizePopup::OnDestroy() {
    // The test keeps a popup that is going away from clearing the pointer of a newer one that has
    // already woken.
    if (Instance == this) Instance = nullptr;
}

// Works as a toggle, with ButtonCount 1 while the popup is open and 0 while it is closed.
void WinPrizePopup::WinPopup() {
    // Drops the timer of the previous opening. With taps at 0 s, 1 s and 1.5 s the popup opens,
    // closes and opens again; the first timer would close it at 2 s, but the new one does so at
    // 3.5 s.
    CancelInvoke("ClosePrize");
    if (ButtonCount == 1) {
        if (ButtonWinPrizePopup) ButtonWinPrizePopup->SetActive(false);
        ButtonCount = 0;
        return;
    }
    if (ButtonWinPrizePopup) ButtonWinPrizePopup->SetActive(true);
    ButtonCount = 1;
    Invoke("ClosePrize", kPrizePopupSeconds, [this] {
        if (ButtonWinPrizePopup) ButtonWinPrizePopup->SetActive(false);
        // The count has to fall with the popup, or the next tap would be taken as a closing one
        // and show nothing.
        ButtonCount = 0;
    });
}

// ---------------------------------------------------------------------------------------------

void AutoHidePopup::OnEnable() {
    engine::GameObject* self = GetGameObject();
    // The delayed call is named so that OnDisable can cancel it.
    Invoke("AutoHide", kAutoHideSeconds, [self] { self->SetActive(false); });
}

// Closing by hand ends the countdown, so a popup reopened soon after gets its full 5 seconds.
void AutoHidePopup::OnDisable() {
    CancelInvoke("AutoHide");
}

void Menu_PopupHandeller::Start() {
    engine::GameObject* self = GetGameObject();
    if (ButtonClose)
        ButtonClose->on_click.Add([self] {
            ClickSound();
            self->SetActive(false);
        });
    if (ButtonSetting)
        ButtonSetting->on_click.Add([this, self] {
            ClickSound();
            // The settings take the menu's place, in front of everything else.
            self->SetActive(false);
            // Without a settings dialog the press just closes the menu.
            if (!SettingDialog) return;
            SettingDialog->SetAsLastSibling();
            SettingDialog->SetActive(true);
        });
    if (ButtonExit)
        ButtonExit->on_click.Add([self] {
            ClickSound();
            // Leaves a request that ExitGameHandeller::Update turns into the confirmation popup,
            // so the menu needs no pointer to that handler.
            ExitGameHandeller::ExitPopupEnabled = true;
            self->SetActive(false);
        });
}

Info_PopupHandeller* Info_PopupHandeller::Instance = nullptr;

void Info_PopupHandeller::Awake() {
    Instance = this;
    if (Button_Rules)
        Button_Rules->on_click.Add([this] {
            ClickSound();
            RulesPopupOpen();
        });
    if (ButtonClose)
        ButtonClose->on_click.Add([this] {
            ClickSound();
            GetGameObject()->SetActive(false);
        });
}

void Info_PopupHandeller::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void Info_PopupHandeller::OnEnable() {
    // This override hides the base method, so without the call the popup would not close by
    // itself.
    AutoHidePopup::OnEnable();
    // The texts are filled on the first showing and kept, so a mode changed later in this object's
    // life would not appear.
    if (filled_) return;
    filled_ = true;
    if (VariationType) VariationType->text = settings::GameMode();
    if (TeamUpType) TeamUpType->text = settings::IsTeamUpEnabled() ? "Yes" : "No";
}

void Info_PopupHandeller::RulesPopupOpen() {
    const std::string mode = settings::GameMode();
    // A mode outside these three leaves the panel number from the last request in place.
    if (mode == "Classic")
        ExitGameHandeller::GameModePanelToOpen = 0;
    else if (mode == "Master")
        ExitGameHandeller::GameModePanelToOpen = 1;
    else if (mode == "Quick")
        ExitGameHandeller::GameModePanelToOpen = 2;
    // The page takes over from this popup, which would otherwise stay over it until it hides.
    if (RulesPage::Open(Rules_Popup, Canvas)) GetGameObject()->SetActive(false);
}

// ---------------------------------------------------------------------------------------------

void RulesPage::Awake() {
    engine::GameObject* self = GetGameObject();
    if (Close)
        Close->on_click.Add([self] {
            ClickSound();
            engine::GameObject::Destroy(self);
        });
}

// Points Close at the copy's own button. Otherwise Awake would add its listener to the template's
// button and the copy could not be closed.
void RulesPage::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(Close);
}

// Returns the page that is open afterwards, or null when there is no template. An open page is
// recognised by the template's name with "(Clone)" added, so the search and the naming of copies
// must agree.
engine::GameObject* RulesPage::Open(engine::GameObject* page_template, engine::GameObject* canvas) {
    if (!page_template) return nullptr;
    const std::string open_name = page_template->Name() + "(Clone)";
    // A page closed a moment ago can still be found while its destruction is pending. Raising it
    // would leave the player with nothing, so a new copy is made instead.
    if (engine::GameObject* open = engine::GameObject::Find(open_name);
        open && !open->IsDestroyPending()) {
        open->SetAsLastSibling();
        return open;
    }
    engine::GameObject* copy = engine::GameObject::Instantiate(page_template, canvas);
    copy->SetAsLastSibling();
    // The template is kept hidden, so the copy is switched on explicitly.
    copy->SetActive(true);
    return copy;
}

// ---------------------------------------------------------------------------------------------

void InMatchSettings::Awake() {
    struct Switch {
        engine::Toggle* toggle;
        const std::string* key;
    };
    for (const Switch& s :
         {Switch{ToggleMusic, &PrefKeys::kMusicOn}, Switch{ToggleSound, &PrefKeys::kSoundOn},
          Switch{ToggleChat, &PrefKeys::kGameChatOn}}) {
        // A dialog may leave out a switch; the others are still wired.
        if (!s.toggle) continue;
        // The toggle and key are copied into locals because the listener outlives the loop and its
        // temporary list.
        engine::Toggle* toggle = s.toggle;
        const std::string key = *s.key;
        toggle->on_value_changed.Add([this, toggle, key](bool on) {
            ClickSound();
            Preferences::SetInt(key, on ? 1 : 0);
            Show(toggle, on);
        });
    }
    engine::GameObject* self = GetGameObject();
    if (BtnClose)
        BtnClose->on_click.Add([self] {
            ClickSound();
            self->SetActive(false);
        });
}

void InMatchSettings::OnEnable() {
    for (const auto& [toggle, key] :
         {std::pair{ToggleMusic, &PrefKeys::kMusicOn}, std::pair{ToggleSound, &PrefKeys::kSoundOn},
          std::pair{ToggleChat, &PrefKeys::kGameChatOn}}) {
        if (!toggle) continue;
        // Exactly 1 counts as on, matching what the listener in Awake writes.
        const bool on = Preferences::GetInt(*key) == 1;
        // Set without notifying, since the listener would play a click for every switch and store
        // the values again each time the dialog opens. The check mark therefore has to be updated
        // by hand on the next line.
        toggle->SetIsOnWithoutNotify(on);
        Show(toggle, on);
    }
}

void InMatchSettings::Show(engine::Toggle* toggle, bool on) {
    if (engine::GameObject* check = toggle->GetGameObject()->FindChild("Check"))
        check->SetActive(on);
}

// Without this a copied dialog would read and change the switches of the object it was copied
// from.
void InMatchSettings::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(ToggleMusic);
    map.RemapInPlace(ToggleSound);
    map.RemapInPlace(ToggleChat);
    map.RemapInPlace(BtnClose);
}

// ---------------------------------------------------------------------------------------------

void PopUpHandeler::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(Button_Close);
    map.RemapInPlace(Button_Yes);
    map.RemapInPlace(text_msg);
    map.RemapInPlace(txt_header);
}

ExitGameHandeller* ExitGameHandeller::instance = nullptr;
// A request to open the exit popup, set by the menu and cleared by Update once it is handled.
bool ExitGameHandeller::ExitPopupEnabled = false;
int ExitGameHandeller::GameModePanelToOpen = 0;

void ExitGameHandeller::Awake() {
    instance = this;
}

void ExitGameHandeller::OnDestroy() {
    if (instance == this) instance = nullptr;
}

// The back key and the menu's request lead to the same call. With the key held over several frames
// ExitGame is called again each time, and its search for an existing popup keeps that to one copy.
void ExitGameHandeller::Update() {
    if (!engine::Input::GetKey(engine::Key::kEscape) && !ExitPopupEnabled) return;
    ExitGame();
    ExitPopupEnabled = false;
}

// The tests run from the least to the most costly exit, and the first that fits decides the text.
// A bet is mentioned only for an online match in progress: outside the game, after a result,
// offline or while still searching, a plain question is asked.
std::string ExitGameHandeller::ExitMessage() {
    const std::string scene = engine::SceneManager::ActiveSceneName();
    GameController* gc = GameController::instance;
    const bool result_shown = gc && gc->WinLosePopup && gc->WinLosePopup->ActiveInHierarchy();
    if (scene != "Game" || result_shown) return "Are you sure you want to quit the game?";
    const bool searching = gc && gc->SearchingPanel && gc->SearchingPanel->ActiveInHierarchy();
    const bool dialog =
        gc && gc->WinLooseDialog && gc->WinLooseDialog->GetGameObject()->ActiveInHierarchy();
    if (!gc || gc->IsOffline() || searching || dialog) return "Are you sure want to exit the game?";
    // The payment setting changes just the wording, coins or amount.
    if (!settings::IsPaymentActive())
        return "Are you sure want to exit the game? You will lose your bet Coins";
    return "Are you sure want to exit the game? You will lose your bet amount";
}

void ExitGameHandeller::ExitGame() {
    if (engine::GameObject::Find(kExitPopupCloneName)) return;
    if (!ExitPopup) return;
    // The popup is placed under the scene's object named "Canvas".
    engine::GameObject* canvas = engine::GameObject::Find("Canvas");
    ExitPopup_Instantiated = engine::GameObject::Instantiate(ExitPopup, canvas);
    ExitPopup_Instantiated->SetName(kExitPopupCloneName);
    ExitPopup_Instantiated->SetActive(true);
    const bool in_game = engine::SceneManager::ActiveSceneName() == "Game";
    // The first child holds the scale: full size in a match, 0.7 of it in other scenes.
    if (engine::GameObject* first = ExitPopup_Instantiated->GetChild(0))
        first->SetLocalScale(in_game ? 1.0f : 0.7f);
    auto* handler = ExitPopup_Instantiated->GetComponent<PopUpHandeler>();
    if (!handler) return;
    // The message is worked out at opening time and is not updated while the popup stays open.
    if (handler->text_msg) handler->text_msg->text = ExitMessage();
    if (handler->Button_Yes)
        handler->Button_Yes->on_click.Add([this] {
            ClickSound();
            ExitYesButton();
        });
    if (handler->Button_Close)
        handler->Button_Close->on_click.Add([this] {
            ClickSound();
            ExitNoButton();
        });
}

// What leaving means depends on the scene and on whether the player is in an online room. The game
// scene leads back to the lobby, while the lobby and login scenes quit the application. In any
// other scene the press just closes the popup.
void ExitGameHandeller::ExitYesButton() {
    const std::string scene = engine::SceneManager::ActiveSceneName();
    online::RelayManager* relay = online::RelayManager::Instance;
    const bool in_room = relay && relay->Client().InRoom();
    if (scene == "Game") {
        GameController* gc = GameController::instance;
        // Both conditions are needed: a local match has no seat to give up, and outside a room
        // there is nobody to tell.
        if (settings::GamePlay() != settings::kGamePlayLocal && in_room) {
            // The referee frees the seat on this request (during a search the others see the
            // seat go). The room is left here, not on the referee's answer: an answer that never
            // comes must not keep the player at the table.
            if (GameController::RaiseEvent)
                GameController::RaiseEvent(
                    "LEAVE_ROOM", online::wire::LeaveRoomContent(settings::OwnUserId(), true));
            // The lobby is loaded from the callback, so the scene changes once the relay reports
            // that the room was left. The hook, when set, takes the place of the direct load.
            relay->OnLeaveRoom([] {
                if (GameController::LoadSceneHook)
                    GameController::LoadSceneHook("Lobby");
                else
                    engine::SceneManager::LoadScene("Lobby");
            });
        } else if (gc) {
            gc->LoadMenuScene();
        } else {
            engine::SceneManager::LoadScene("Lobby");
        }
    } else if (scene == "Lobby" && in_room) {
        // Quitting waits for the room to be left, so the application does not close while still in
        // it.
        relay->OnLeaveRoom([] { engine::Application::Quit(); });
    } else if (scene == "Lobby" || scene == "Login") {
        engine::Application::Quit();
    }
    // Reached on every path, including those that wait for a callback, so the popup goes away at
    // once and cannot be confirmed twice.
    ExitNoButton();
}

void ExitGameHandeller::ExitNoButton() {
    if (ExitPopup_Instantiated) engine::GameObject::Destroy(ExitPopup_Instantiated);
    // Cleared so that a second call finds nothing to destroy.
    ExitPopup_Instantiated = nullptr;
}

void ExitGameHandeller::RulesPopupOpen(int n) {
    // Stored before the page opens, so code that runs while the page wakes already finds the new
    // number.
    GameModePanelToOpen = n;
    RulesPage::Open(RulesPopup, engine::GameObject::Find("Canvas"));
}

}  // namespace korvani::match
