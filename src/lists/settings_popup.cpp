/*
 * Builds the settings popup and keeps its switches in step with the stored preferences. A switch's
 * index is the shared key: it selects the label, the preference and the toggle. OnEnable loads the
 * stored state into the controls and OnSwitch writes each change back at once, so there is no
 * separate save step. The remaining buttons open pages or dialogs, call hooks set by the owner, or
 * log the player out.
 */
#include "lists/settings_popup.h"

#include "backend/contact_info_dialog.h"
#include "backend/login_dialogs.h"
#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "backend/social_login.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "match/game_controller.h"
#include "online/click_sound.h"
#include "online/lobby_look.h"
#include "records/constants.h"
#include "ui/application_dialog_manager.h"
#include "ui/open_url.h"
#include "ui/view_builder.h"

namespace korvani::lists {
namespace {

using engine::Color;
using engine::GameObject;
using ui::Layout;
namespace look = online::look;

// Same order as SwitchKeys: entry i labels the switch that stores key i.
constexpr const char* kSwitchLabels[SettingPopupHandeller::kSwitchCount] = {
    "Sound",     "Music",          "Notifications",  "Vibration",
    "Game Chat", "Friends Online", "Buddy Requests", "Hide Online"};

}  // namespace

// The order defines the switch index used by OnEnable, OnSwitch and the builder. Moving an entry
// here without moving its label would make a switch change another setting.
const std::array<const std::string*, SettingPopupHandeller::kSwitchCount>&
SettingPopupHandeller::SwitchKeys() {
    static const std::array<const std::string*, kSwitchCount> keys = {
        &PrefKeys::kSoundOn,
        &PrefKeys::kMusicOn,
        &PrefKeys::kNotificationOn,
        &PrefKeys::kVibrationOn,
        &PrefKeys::kGameChatOn,
        &PrefKeys::kNotificationFreindsOnlineOn,
        &PrefKeys::kAllowBuddyRequestsOn,
        &PrefKeys::kHideOnlineStatusOn};
    return keys;
}

// Only activates the root; refreshing the controls is left to OnEnable.
void SettingPopupHandeller::Open() {
    if (Root) Root->SetActive(true);
}

void SettingPopupHandeller::Close() {
    if (Root) Root->SetActive(false);
}

void SettingPopupHandeller::OnEnable() {
    // The operator's addresses come with the contact info the game downloads at start.
    if (const auto contact = Preferences::GetContactInfo()) {
        // An empty address is skipped, so the value already in the constant stays in use.
        if (!contact->termsUrl.str().empty())
            records::Constants::TERMS_CONDITION = contact->termsUrl.str();
        if (!contact->privacyUrl.str().empty())
            records::Constants::PRIVACY_POLICY = contact->privacyUrl.str();
    }
    // Set without notifying, since the handlers would play a click and write the value straight
    // back. Only a stored 1 counts as on.
    for (std::size_t i = 0; i < kSwitchCount; ++i)
        if (Switches[i])
            Switches[i]->SetIsOnWithoutNotify(Preferences::GetInt(*SwitchKeys()[i]) == 1);
    // Only an account signed in by number and password has a password to change.
    const auto login = Preferences::GetLoginInfo();
    // With no stored login the expression is false, so the button is disabled then as well.
    if (BtnChangePassword)
        BtnChangePassword->interactable =
            login && login->loginType == records::ModelSocialProfile::LoginType::Login;
    // Static and therefore shared by the whole game: dice touches stay off until OnDisable clears
    // the flag.
    match::GameController::IsDiceTouchDeActive = true;
}

void SettingPopupHandeller::OnDisable() {
    match::GameController::IsDiceTouchDeActive = false;
}

void SettingPopupHandeller::OnSwitch(std::size_t index, bool on) {
    // The index is used directly on the key array, so anything outside it is ignored.
    if (index >= kSwitchCount) return;
    Preferences::SetInt(*SwitchKeys()[index], on ? 1 : 0);
}

// Picks the help page by the current GameMode; a mode without a page opens nothing.
void SettingPopupHandeller::OpenRules() {
    if (online::GameModeHelpDialog* page = HelpPages.Find(records::Constants::GameMode)) {
        // The pages were built below the lobby's list screens: this one comes to the top.
        page->GetGameObject()->SetAsLastSibling();
        page->InitDialog();
    }
}

// Only asks; the work is in LogoutNow, which runs on confirmation. The empty second callback makes
// cancelling do nothing.
void SettingPopupHandeller::Logout() {
    ui::ApplicationDialogManager* d = ui::Dialogs();
    if (!d) return;
    d->ShowConfirmationDialog(
        "Logout", "Are you sure you want to Logout?", [] { LogoutNow(); }, [] {});
}

void SettingPopupHandeller::LogoutNow() {
    SocialLogin::Logout();
    // The server ends the session too, so the token is worth nothing even where it was copied.
    if (RPCController::Instance && Preferences::GetProfile()) RPCController::Instance->LogoutUser();
    Preferences::ClearLoginInfo();
    Preferences::ClearSessionToken();
    // Comes last, so the login scene starts with the stored login and token already gone.
    engine::SceneManager::LoadScene(std::string(records::Constants::Scene_Login));
}

SettingPopupHandeller* BuildSettingsPopup(GameObject* dialogs) {
    online::DialogFrame frame = online::MakeDialogFrame("SettingsPopup", dialogs, {1000, 1640},
                                                        SettingPopupHandeller::kTitle);
    auto* popup = frame.root->AddComponent<SettingPopupHandeller>();
    popup->Root = frame.root;
    GameObject* panel = frame.panel;
    for (std::size_t i = 0; i < SettingPopupHandeller::kSwitchCount; ++i) {
        // Two columns, filled row by row: switch 5 sits at x 235 and y -270 - 112 * 2 = -494.
        const float x = i % 2 == 0 ? -235.0f : 235.0f;
        const float y = -270.0f - 112.0f * static_cast<float>(i / 2);
        engine::Toggle* toggle = online::MakeChipToggle(std::string("Toggle") + kSwitchLabels[i],
                                                        panel, Layout{{450, 96}, {x, y}, {0.5f, 1}},
                                                        kSwitchLabels[i], nullptr, 36);
        online::AddTickBox(toggle);
        toggle->on_value_changed.Add([popup, i](bool on) {
            online::PlayButtonClick();
            popup->OnSwitch(i, on);
        });
        popup->Switches[i] = toggle;
    }
    // The slot points to the popup's own button member, so the loop below can create each button
    // and store it in the right field.
    struct Link {
        engine::Button** slot;
        const char* name;
        const char* label;
        Color colour;
    };
    const Link links[] = {
        {&popup->BtnRules, "BtnRules", "Rules", look::kHeader},
        {&popup->BtnTerms, "BtnTerms", "Terms", look::kHeader},
        {&popup->BtnPrivacy, "BtnPrivacy", "Privacy", look::kHeader},
        {&popup->BtnRate, "BtnRate", "Rate Us", look::kHeader},
        {&popup->BtnContact, "BtnContact", "Contact Us", look::kHeader},
        {&popup->BtnChangePassword, "BtnChangePassword", "Password", look::kHeader},
        {&popup->BtnShare, "BtnShare", "Share", look::kBlue},
        {&popup->BtnReferAndEarn, "BtnReferAndEarn", "Refer & Earn", look::kBlue},
        {&popup->BtnHistory, "BtnHistory", "History", look::kGreen},
        {&popup->BtnLogout, "BtnLogout", "Logout", look::kRed},
    };
    for (std::size_t i = 0; i < std::size(links); ++i) {
        const float x = i % 2 == 0 ? -235.0f : 235.0f;
        // Five rows of two: the tenth link, Logout, has i / 2 = 4 and lands at y -780 - 512 =
        // -1292.
        const float y = -780.0f - 128.0f * static_cast<float>(i / 2);
        *links[i].slot = ui::MakeButton(links[i].name, panel, Layout{{440, 108}, {x, y}, {0.5f, 1}},
                                        links[i].label, links[i].colour);
    }
    // Gives each link the same click sound ahead of its action. The button is used unchecked, so
    // the loop above must have filled its slot first.
    auto wire = [](engine::Button* button, std::function<void()> action) {
        button->on_click.Add([action = std::move(action)] {
            online::PlayButtonClick();
            action();
        });
    };
    wire(popup->BtnRules, [popup] { popup->OpenRules(); });
    // The address is read on each press, not captured here, because OnEnable may replace it after
    // the popup is built.
    wire(popup->BtnTerms, [] { ui::OpenUrl(records::Constants::TERMS_CONDITION); });
    wire(popup->BtnPrivacy, [] { ui::OpenUrl(records::Constants::PRIVACY_POLICY); });
    // Opens the web address from the contact info, and does nothing while none is stored.
    wire(popup->BtnRate, [] {
        if (const auto contact = Preferences::GetContactInfo()) ui::OpenUrl(contact->web.str());
    });
    wire(popup->BtnContact, [popup] {
        if (popup->ContactDialog) popup->ContactDialog->InitDialog();
    });
    wire(popup->BtnChangePassword, [popup] {
        if (popup->ChangePasswordDialog) popup->ChangePasswordDialog->InitDialog();
    });
    wire(popup->BtnShare, [popup] {
        // Checked on press, because the owner assigns OnShare only after this builder has
        // returned; the same goes for OnHistory.
        if (popup->OnShare) popup->OnShare();
    });
    wire(popup->BtnReferAndEarn, [popup] {
        if (popup->OnShare) popup->OnShare();
    });
    wire(popup->BtnHistory, [popup] {
        if (popup->OnHistory) popup->OnHistory();
    });
    wire(popup->BtnLogout, [popup] { popup->Logout(); });
    frame.close->on_click.Add([popup] {
        online::PlayButtonClick();
        popup->Close();
    });
    // Created under the same parent as the popup, not inside it, so they are separate from its
    // root.
    popup->ContactDialog = BuildContactInfoDialog(dialogs);
    popup->ChangePasswordDialog = BuildChangePasswordDialog(dialogs);
    return popup;
}

}  // namespace korvani::lists
