#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "online/game_mode_help_dialog.h"
#include "records/utility.h"
#include "rules/computer.h"

namespace korvani::online {

// Run by Start of the computer and offline dialogs before "Game" loads: disconnects from the
// relay service and, once disconnected, switches its client to offline mode. The relay manager
// sets it when it exists; until then it is empty and nothing needs disconnecting.
inline std::function<void()> DisconnectRelayForOfflinePlay;

// The seat toggles, mode toggles, help buttons, close and start that both dialogs share, and
// the listeners they wire while shown.
struct ModeDialogControls {
    engine::Toggle* toggle2Player = nullptr;
    engine::Toggle* toggle3Player = nullptr;
    engine::Toggle* toggle4Player = nullptr;
    engine::Toggle* toggleClassic = nullptr;
    engine::Toggle* toggleQuick = nullptr;
    engine::Toggle* toggleMaster = nullptr;
    engine::Toggle* toggleFreeToPlay = nullptr;
    engine::Button* BtnHelpClassic = nullptr;
    engine::Button* BtnHelpQuick = nullptr;
    engine::Button* BtnHelpMaster = nullptr;
    engine::Button* BtnHelpFreeToPlay = nullptr;
    engine::Button* BtnClose = nullptr;
    engine::Button* BtnStart = nullptr;
    GameModeHelpPages HelpPages;

    engine::Toggle* SeatToggle(int seats) const;
    std::array<engine::Toggle*, 4> ModeToggles() const;
    std::array<engine::Button*, 4> HelpButtons() const;
    void Remap(const engine::CloneMap& map);
};

// Shared behaviour of the two dialogs: seat listeners wired once by InitDialog; mode, help,
// close and start listeners wired while the dialog is shown and removed when it is hidden.
class ModeDialogWiring {
  public:
    // While `quiet` answers true the dialog is setting its own toggles: no click sound and no
    // choice is made. Each listener holds the predicate it was wired with.
    using Quiet = std::function<bool()>;
    // Seat toggle n on -> choose(n). Rewiring replaces the previous listeners.
    void WireSeats(ModeDialogControls& c, std::function<void(int)> choose, Quiet quiet);
    // The mode toggles set `Constants::GameMode`; help buttons open their mode's page. Every
    // control plays the click sound first.
    void WireShown(ModeDialogControls& c, std::function<void()> close, std::function<void()> start,
                   Quiet quiet);
    // A click sound for a toggle the dialog reads only when it starts (colours, level).
    static void WireClickSound(engine::Toggle* toggle, Quiet quiet);
    void UnwireShown(ModeDialogControls& c);
    // "Classic" on, the other modes off, and `Constants::GameMode` "Classic".
    static void ResetMode(ModeDialogControls& c);

  private:
    std::array<engine::ListenerId, 3> seat_ids_{};
    std::array<engine::ListenerId, 4> mode_ids_{};
    std::array<engine::ListenerId, 4> help_ids_{};
    engine::ListenerId close_id_ = 0;
    engine::ListenerId start_id_ = 0;
    bool seats_wired_ = false;
    bool shown_wired_ = false;
};

// The lobby dialog for a match against the computer: seats (the player at seat 0, the computer
// at the others), the player's token colour, the mode and the computer's level. Start writes
// the match settings and loads "Game". Built hidden by BuildComputerModeDialog; shown by
// InitDialog, hidden by its close button or the scene change. Owner: the lobby scene. Main
// thread only.
class ComputerModeDialogController : public engine::Behaviour<ComputerModeDialogController> {
  public:
    ModeDialogControls controls;
    engine::Toggle* toggleColorRed = nullptr;
    engine::Toggle* toggleColorGreen = nullptr;
    engine::Toggle* toggleColorYellow = nullptr;
    engine::Toggle* toggleColorBlue = nullptr;
    engine::Toggle* toggleEasy = nullptr;
    engine::Toggle* toggleHard = nullptr;
    int player_total_Count = 2;

    void InitDialog();
    void Hide();
    void ChooseSeats(int seats);
    // `Utility::ColorIndex` of the colour toggles: Red, else Green, else Yellow, else Blue.
    int SelectedColorIndex() const;
    rules::Level SelectedLevel() const;
    void ClickStart();

    // (seat key, name) of a computer match: "You" at 0, the computer at the other seats.
    static records::Utility::NameList SeatNames(int seats);

    void OnEnable() override;
    void OnDisable() override;
    void RemapReferences(const engine::CloneMap& map) override;
    // The builder's hook for the colour and level toggles.
    void WireClickSounds();

  private:
    bool quiet_ = false;
    ModeDialogWiring wiring_;
};

// The lobby dialog for a match of several people on this device: seats, a name per seat and
// the mode. Built hidden by BuildOfflineModeDialog; shown by InitDialog. Owner: the lobby scene.
// Main thread only.
class OfflineModeDialogController : public engine::Behaviour<OfflineModeDialogController> {
  public:
    static constexpr int kPlayerNameCharsMax = 16;

    ModeDialogControls controls;
    std::array<engine::InputField*, 4> InputPlayerNames{};
    // The first player's colour; the others follow round the board from it.
    engine::Toggle* toggleColorRed = nullptr;
    engine::Toggle* toggleColorGreen = nullptr;
    engine::Toggle* toggleColorYellow = nullptr;
    engine::Toggle* toggleColorBlue = nullptr;
    int player_total_Count = 2;

    // The colour of the first player from the colour toggles (Blue when none is on).
    int SelectedColorIndex() const;
    // The colour toggles click when the player switches one (not when the dialog sets them).
    void WireClickSounds();

    void InitDialog();
    void Hide();
    void ChooseSeats(int seats);
    void ClickStart();

    // The names of a local match from what the inputs hold (blank -> "Player N"); all entries
    // have key 0, in seat order.
    static records::Utility::NameList SeatNames(int seats,
                                                const std::array<std::string, 4>& inputs);

    void OnEnable() override;
    void OnDisable() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    bool quiet_ = false;
    ModeDialogWiring wiring_;
};

ComputerModeDialogController* BuildComputerModeDialog(engine::GameObject* parent);
OfflineModeDialogController* BuildOfflineModeDialog(engine::GameObject* parent);

}  // namespace korvani::online
