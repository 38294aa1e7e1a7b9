#pragma once
// The lobby's settings popup: the eight switches, each stored as 1 or 0 under its own key the
// moment it changes (the sound manager and the chat read the store, so a change applies at
// once and survives a restart), the links the operator sets (terms, privacy, rate, contact),
// the rules of the current mode, the change of password (for number accounts only), sharing with
// the invite code, the history, and logout. Built once with the Lobby scene; main thread only.
#include <array>
#include <functional>
#include <string>

#include "engine/object.h"
#include "online/game_mode_help_dialog.h"

namespace korvani {
class ChangePasswordDialogController;
class ContactInfoDialogController;
}  // namespace korvani

namespace korvani::engine {
class Button;
class Toggle;
}  // namespace korvani::engine

namespace korvani::lists {

class SettingPopupHandeller : public engine::Behaviour<SettingPopupHandeller> {
  public:
    static constexpr const char* kTitle = "Settings";
    static constexpr std::size_t kSwitchCount = 8;
    // The switches' store keys, in the popup's order.
    static const std::array<const std::string*, kSwitchCount>& SwitchKeys();

    engine::GameObject* Root = nullptr;
    std::array<engine::Toggle*, kSwitchCount> Switches{};
    engine::Button* BtnRules = nullptr;
    engine::Button* BtnTerms = nullptr;
    engine::Button* BtnPrivacy = nullptr;
    engine::Button* BtnRate = nullptr;
    engine::Button* BtnContact = nullptr;
    engine::Button* BtnChangePassword = nullptr;
    engine::Button* BtnShare = nullptr;
    engine::Button* BtnReferAndEarn = nullptr;
    engine::Button* BtnHistory = nullptr;
    engine::Button* BtnLogout = nullptr;
    online::GameModeHelpPages HelpPages;
    ContactInfoDialogController* ContactDialog = nullptr;
    ChangePasswordDialogController* ChangePasswordDialog = nullptr;
    std::function<void()> OnShare;    // the lobby's share
    std::function<void()> OnHistory;  // opens the transaction history

    // Reads every switch from the store and shows the popup.
    void Open();
    void Close();
    void OnSwitch(std::size_t index, bool on);
    void OpenRules();
    void Logout();
    // Signs out on this device: both social providers, the session token and the login record,
    // then the "Login" scene.
    static void LogoutNow();

    void OnEnable() override;
    void OnDisable() override;
};

SettingPopupHandeller* BuildSettingsPopup(engine::GameObject* dialogs);

}  // namespace korvani::lists
