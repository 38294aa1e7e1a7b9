#pragma once

#include "engine/object.h"
#include "engine/ui.h"
#include "online/game_info_dialog.h"
#include "online/game_mode_help_dialog.h"
#include "online/mode_dialogs.h"

namespace korvani::online {

// The Lobby scene's home screen: the brand and welcome line, and the mode buttons that set the
// match kind and open its dialog. Registers itself as `Instance` while it lives. Button
// listeners are wired once per Lobby scene (Start); the welcome line is refreshed every time the
// screen is shown. Owner: the Lobby scene. Main thread only.
class LobbyController : public engine::Behaviour<LobbyController> {
  public:
    static inline LobbyController* Instance = nullptr;

    engine::Text* txtWelcome = nullptr;
    engine::Button* BtnPlayWithComputer = nullptr;
    engine::Button* BtnPlayOffline = nullptr;
    ComputerModeDialogController* ComputerModeDialog = nullptr;
    OfflineModeDialogController* OfflineModeDialog = nullptr;
    GameInfoDialog* gameInfoDialog = nullptr;
    GameModeHelpPages HelpPages;

    void OnClickPlayWithComputer();
    void OnClickPlayOffline();

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;
};

// Builds the Lobby scene (call from the builder registered for "Lobby").
void BuildLobbyScene();

}  // namespace korvani::online
