/*
 * Runs the two dialogs that set up a match without the relay, one against the computer and one
 * between named local players, and builds their views. A builder makes a hidden dialog; InitDialog
 * shows it, which lets OnEnable wire the mode, help, close and start controls, then sets the
 * defaults and wires the seat toggles. Seat and mode choices go straight into the shared settings
 * as they are made, while colour, names and level are read from the controls in ClickStart, just
 * before the Game scene loads. `quiet_` is up while code moves the toggles, so their listeners
 * don't take that for a player's choice.
 */
#include "online/mode_dialogs.h"

#include <spdlog/spdlog.h>

#include "backend/preferences.h"
#include "engine/scene.h"
#include "online/click_sound.h"
#include "online/computer_level.h"
#include "online/lobby_look.h"
#include "records/constants.h"
#include "ui/view_builder.h"

namespace korvani::online {

using engine::Color;
using engine::GameObject;
using records::Constants;
using records::Utility;
using ui::Layout;

namespace {

constexpr const char* kGameScene = "Game";
constexpr int kColorBlue = static_cast<int>(Utility::ColorIndex::Blue);

// Empty text counts as blank too, since the search finds nothing in it.
bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

// The settings every seat choice writes, in both dialogs.
void WriteSeatSettings(int seats) {
    // The seat count lives in three places, one of them a stored preference, so they are written
    // together here to keep them in agreement.
    Constants::IsTeamUpEnabled = false;
    Preferences::SetInt(PrefKeys::kPlayers, seats);
    Constants::Player_Mode_Number = seats;
    Utility::NumberOfPlayersPlaying = seats;
}

// Only one of `toggles` on: the one at `index`.
template <std::size_t N>
void SwitchOnly(const std::array<engine::Toggle*, N>& toggles, std::size_t index) {
    // The chosen toggle goes on before the others go off, so the set isn't left without a choice
    // in between. An index of N or more switches all of them off.
    if (index < N && toggles[index]) toggles[index]->SetIsOn(true);
    for (std::size_t i = 0; i < N; ++i)
        if (i != index && toggles[i]) toggles[i]->SetIsOn(false);
}

void StartMatch() {
    // The disconnect hook may be unset. When it is set, it runs before the scene is asked for.
    if (DisconnectRelayForOfflinePlay) DisconnectRelayForOfflinePlay();
    engine::SceneManager::LoadScene(kGameScene);
}

}  // namespace

// ---- Shared controls ----

engine::Toggle* ModeDialogControls::SeatToggle(int seats) const {
    // Null for a count outside 2 to 4, and also for a toggle the dialog wasn't given; callers
    // check for it.
    switch (seats) {
        case 2:
            return toggle2Player;
        case 3:
            return toggle3Player;
        case 4:
            return toggle4Player;
        default:
            return nullptr;
    }
}

// The order must match kGameModes, because WireShown pairs toggle i with mode i and ResetMode
// takes entry 0 as the default.
std::array<engine::Toggle*, 4> ModeDialogControls::ModeToggles() const {
    return {toggleClassic, toggleQuick, toggleMaster, toggleFreeToPlay};
}

// Same order as ModeToggles, so that help button i opens the page of mode i.
std::array<engine::Button*, 4> ModeDialogControls::HelpButtons() const {
    return {BtnHelpClassic, BtnHelpQuick, BtnHelpMaster, BtnHelpFreeToPlay};
}

// Takes the address of each field so that the dialog's own pointers are rewritten. Both dialogs
// rely on this for their shared controls, help pages included.
void ModeDialogControls::Remap(const engine::CloneMap& map) {
    for (engine::Toggle** t : {&toggle2Player, &toggle3Player, &toggle4Player, &toggleClassic,
                               &toggleQuick, &toggleMaster, &toggleFreeToPlay})
        map.RemapInPlace(*t);
    for (engine::Button** b :
         {&BtnHelpClassic, &BtnHelpQuick, &BtnHelpMaster, &BtnHelpFreeToPlay, &BtnClose, &BtnStart})
        map.RemapInPlace(*b);
    for (GameModeHelpDialog*& page : HelpPages.pages)
        map.RemapInPlace(page);
}

// InitDialog calls this at each opening, so listeners from the opening before are taken off first;
// otherwise one press would choose and click twice. Seats 2, 3 and 4 use id slots 0, 1 and 2.
// UnwireShown doesn't touch these listeners, so they stay on while the dialog is hidden.
void ModeDialogWiring::WireSeats(ModeDialogControls& c, std::function<void(int)> choose,
                                 Quiet quiet) {
    for (int seats = 2; seats <= 4; ++seats) {
        engine::Toggle* toggle = c.SeatToggle(seats);
        if (!toggle) continue;
        engine::ListenerId& id = seat_ids_[static_cast<std::size_t>(seats - 2)];
        if (seats_wired_) toggle->on_value_changed.Remove(id);
        id = toggle->on_value_changed.Add([choose, seats, quiet](bool on) {
            // A change of choice also raises the toggle that goes off, so just the one going on
            // counts. `quiet` is asked at the moment of the event, not when the listener is added.
            if (!on || quiet()) return;
            PlayButtonClick();
            choose(seats);
        });
    }
    seats_wired_ = true;
}

void ModeDialogWiring::WireShown(ModeDialogControls& c, std::function<void()> close,
                                 std::function<void()> start, Quiet quiet) {
    // Drops the listeners of an earlier call first, so wiring twice in a row doesn't double them
    // or lose the ids needed to remove them.
    if (shown_wired_) UnwireShown(c);
    const auto modes = c.ModeToggles();
    const auto helps = c.HelpButtons();
    for (std::size_t i = 0; i < kGameModes.size(); ++i) {
        const std::string mode = kGameModes[i];
        if (modes[i]) {
            mode_ids_[i] = modes[i]->on_value_changed.Add([mode, quiet](bool on) {
                if (!on || quiet()) return;
                PlayButtonClick();
                // The mode is stored at the press itself, which is why neither ClickStart reads
                // the mode toggles.
                Constants::GameMode = mode;
            });
        }
        if (helps[i]) {
            // The listener holds its own copy of the page pointers, taken now. Pages set while the
            // dialog is shown aren't seen until it is hidden and shown again, so fill HelpPages
            // before showing it.
            help_ids_[i] = helps[i]->on_click.Add([pages = c.HelpPages, mode] {
                PlayButtonClick();
                if (GameModeHelpDialog* page = pages.Find(mode)) page->InitDialog();
            });
        }
    }
    if (c.BtnClose)
        close_id_ = c.BtnClose->on_click.Add([close] {
            PlayButtonClick();
            close();
        });
    if (c.BtnStart)
        start_id_ = c.BtnStart->on_click.Add([start] {
            PlayButtonClick();
            start();
        });
    shown_wired_ = true;
}

// Call this with the dialog quiet, or the toggles' listeners play the click. Since quiet listeners
// don't store the mode either, it is written here directly.
void ModeDialogWiring::ResetMode(ModeDialogControls& c) {
    SwitchOnly(c.ModeToggles(), 0);
    Constants::GameMode = kGameModes[0];
}

// The listener's id isn't kept, so it can't be taken off again: wire each toggle once, as the
// builders do. Seat and mode toggles don't belong here, since their own listeners already play the
// click.
void ModeDialogWiring::WireClickSound(engine::Toggle* toggle, Quiet quiet) {
    if (!toggle) return;
    toggle->on_value_changed.Add([quiet](bool on) {
        if (on && !quiet()) PlayButtonClick();
    });
}

// Does nothing unless WireShown ran before, because the ids mean something just while it is in
// force. It must get the same controls that were wired.
void ModeDialogWiring::UnwireShown(ModeDialogControls& c) {
    if (!shown_wired_) return;
    const auto modes = c.ModeToggles();
    const auto helps = c.HelpButtons();
    for (std::size_t i = 0; i < kGameModes.size(); ++i) {
        if (modes[i]) modes[i]->on_value_changed.Remove(mode_ids_[i]);
        if (helps[i]) helps[i]->on_click.Remove(help_ids_[i]);
    }
    if (c.BtnClose) c.BtnClose->on_click.Remove(close_id_);
    if (c.BtnStart) c.BtnStart->on_click.Remove(start_id_);
    shown_wired_ = false;
}

// ---- Computer dialog ----

void ComputerModeDialogController::InitDialog() {
    // Activation comes before the choices below. Each opening starts again from two seats, the
    // first mode and blue; the computer's level alone is taken from what was stored.
    GetGameObject()->SetActive(true);
    ChooseSeats(2);
    quiet_ = true;
    // Toggles follow their groups only once the whole dialog is enabled, so the shown state is
    // set here rather than in OnEnable.
    ModeDialogWiring::ResetMode(controls);
    // Index 0 is Easy and 1 is Hard, so a level other than Hard shows as Easy.
    const bool hard = GetComputerLevel() == rules::Level::Hard;
    SwitchOnly(std::array<engine::Toggle*, 2>{toggleEasy, toggleHard}, hard ? 1 : 0);
    SwitchOnly(std::array<engine::Toggle*, 4>{toggleColorRed, toggleColorGreen, toggleColorYellow,
                                              toggleColorBlue},
               kColorBlue);
    quiet_ = false;
    // Wired last, after the default seats are set; a later press then runs ChooseSeats.
    wiring_.WireSeats(
        controls, [this](int seats) { ChooseSeats(seats); }, [this] { return quiet_; });
}

void ComputerModeDialogController::WireClickSounds() {
    for (engine::Toggle* toggle : {toggleColorRed, toggleColorGreen, toggleColorYellow,
                                   toggleColorBlue, toggleEasy, toggleHard})
        ModeDialogWiring::WireClickSound(toggle, [this] { return quiet_; });
}

void ComputerModeDialogController::Hide() {
    GetGameObject()->SetActive(false);
}

void ComputerModeDialogController::ChooseSeats(int seats) {
    // A count outside 2 to 4 changes nothing, so the earlier choice and its settings stand.
    if (seats < 2 || seats > 4) return;
    // Setting the toggles raises their listeners again; they stay quiet meanwhile.
    const bool was_quiet = quiet_;
    quiet_ = true;
    SwitchOnly(std::array<engine::Toggle*, 3>{controls.toggle2Player, controls.toggle3Player,
                                              controls.toggle4Player},
               static_cast<std::size_t>(seats - 2));
    // Put back rather than cleared, so a caller that was already quiet stays quiet after this
    // call.
    quiet_ = was_quiet;
    player_total_Count = seats;
    WriteSeatSettings(seats);
}

// The numbers follow the order in which the builder lays out the pins. Blue is the answer when
// none of the other three is on, so a missing toggle still gives a valid colour.
int ComputerModeDialogController::SelectedColorIndex() const {
    if (toggleColorRed && toggleColorRed->IsOn()) return 0;
    if (toggleColorGreen && toggleColorGreen->IsOn()) return 1;
    if (toggleColorYellow && toggleColorYellow->IsOn()) return 2;
    return kColorBlue;
}

rules::Level ComputerModeDialogController::SelectedLevel() const {
    return toggleHard && toggleHard->IsOn() ? rules::Level::Hard : rules::Level::Easy;
}

// Two seats give {0, You} and {2, Computer 1}, leaving out 1. More seats count straight on: three
// give {0, You}, {1, Computer 1} and {2, Computer 2}.
Utility::NameList ComputerModeDialogController::SeatNames(int seats) {
    if (seats == 2) return {{0, "You"}, {2, "Computer 1"}};
    Utility::NameList names{{0, "You"}};
    for (int k = 1; k < seats; ++k)
        names.emplace_back(k, "Computer " + std::to_string(k));
    return names;
}

void ComputerModeDialogController::ClickStart() {
    // The lobby button set these already; the dialog keeps them right when opened otherwise.
    Constants::GamePlay = std::string(Constants::GamePlay_Vs_Comp);
    Constants::GameType = "play_with_computer";
    // The count is kept in the preferences, so without this the value from an earlier match would
    // carry into the new one.
    Preferences::SetUndoCount(0);
    Utility::SetPlayerNameList(SeatNames(player_total_Count));
    Preferences::SetTokenColor(SelectedColorIndex());
    // Stored for the match and also for the dialog, whose next InitDialog shows this level again.
    SetComputerLevel(SelectedLevel());
    spdlog::debug("computer match: {} seats, mode {}, colour {}, level {}", player_total_Count,
                  Constants::GameMode, SelectedColorIndex(), rules::LevelName(SelectedLevel()));
    // Goes last, so that the names, colour and level are in place before the Game scene is
    // requested. Seats and mode were stored when they were chosen.
    StartMatch();
}

void ComputerModeDialogController::OnEnable() {
    // The flag ends as false here whatever it was before, so this must not run in the middle of a
    // reset. InitDialog therefore activates the object before it raises the flag itself.
    quiet_ = true;
    wiring_.WireShown(
        controls, [this] { Hide(); }, [this] { ClickStart(); }, [this] { return quiet_; });
    quiet_ = false;
}

void ComputerModeDialogController::OnDisable() {
    // Takes off the mode, help, close and start listeners; the next OnEnable adds them again. The
    // seat listeners wait for the next InitDialog to replace them.
    wiring_.UnwireShown(controls);
}

void ComputerModeDialogController::RemapReferences(const engine::CloneMap& map) {
    controls.Remap(map);
    for (engine::Toggle** t : {&toggleColorRed, &toggleColorGreen, &toggleColorYellow,
                               &toggleColorBlue, &toggleEasy, &toggleHard})
        map.RemapInPlace(*t);
}

// ---- Offline dialog ----

void OfflineModeDialogController::InitDialog() {
    // Same order as in the computer dialog. Choosing two seats also puts the default names back,
    // so names typed at an earlier opening don't return.
    GetGameObject()->SetActive(true);
    ChooseSeats(2);
    quiet_ = true;
    ModeDialogWiring::ResetMode(controls);
    SwitchOnly(std::array<engine::Toggle*, 4>{toggleColorRed, toggleColorGreen, toggleColorYellow,
                                              toggleColorBlue},
               kColorBlue);
    quiet_ = false;
    wiring_.WireSeats(
        controls, [this](int seats) { ChooseSeats(seats); }, [this] { return quiet_; });
}

void OfflineModeDialogController::Hide() {
    GetGameObject()->SetActive(false);
}

void OfflineModeDialogController::ChooseSeats(int seats) {
    if (seats < 2 || seats > 4) return;
    // Setting the toggles raises their listeners again; they stay quiet meanwhile.
    const bool was_quiet = quiet_;
    quiet_ = true;
    SwitchOnly(std::array<engine::Toggle*, 3>{controls.toggle2Player, controls.toggle3Player,
                                              controls.toggle4Player},
               static_cast<std::size_t>(seats - 2));
    quiet_ = was_quiet;
    player_total_Count = seats;
    // Which inputs show, and the default name each starts with.
    std::array<std::string, 4> shown{};
    // An empty entry marks a field to hide. Two players use fields 0 and 2, so the third field
    // starts as "Player 2"; three players use fields 0, 1 and 2 as "Player 1" to "Player 3".
    if (seats == 2) {
        shown = {"Player 1", "", "Player 2", ""};
    } else {
        for (int i = 0; i < seats; ++i)
            shown[static_cast<std::size_t>(i)] = "Player " + std::to_string(i + 1);
    }
    for (std::size_t i = 0; i < InputPlayerNames.size(); ++i) {
        engine::InputField* input = InputPlayerNames[i];
        if (!input) continue;
        input->GetGameObject()->SetActive(!shown[i].empty());
        if (shown[i].empty()) continue;
        input->placeholder = shown[i];
        input->replace_prefilled = true;  // typing a name replaces the default one
        // This runs at every seat choice, so going from two seats to three overwrites names
        // already typed. A hidden field keeps its old text, which SeatNames doesn't read for that
        // seat count.
        input->SetText(shown[i]);
    }
    WriteSeatSettings(seats);
}

void OfflineModeDialogController::WireClickSounds() {
    for (engine::Toggle* toggle :
         {toggleColorRed, toggleColorGreen, toggleColorYellow, toggleColorBlue})
        ModeDialogWiring::WireClickSound(toggle, [this] { return quiet_; });
}

int OfflineModeDialogController::SelectedColorIndex() const {
    if (toggleColorRed && toggleColorRed->IsOn()) return 0;
    if (toggleColorGreen && toggleColorGreen->IsOn()) return 1;
    if (toggleColorYellow && toggleColorYellow->IsOn()) return 2;
    return kColorBlue;
}

// Every entry carries 0, so the players are told apart by their order in the list. With three
// seats and the inputs "Ann", blank and "Bo", the names are Ann, Player 2 and Bo. A typed name is
// kept as it is, outer spaces included.
Utility::NameList OfflineModeDialogController::SeatNames(int seats,
                                                         const std::array<std::string, 4>& inputs) {
    auto pick = [&](std::size_t input, int number) {
        const std::string& typed = inputs[input];
        return std::pair<int, std::string>(
            0, IsBlank(typed) ? "Player " + std::to_string(number) : typed);
    };
    // The field and the number differ here: the second player's name comes from field 2, but its
    // default is "Player 2".
    if (seats == 2) return {pick(0, 1), pick(2, 2)};
    Utility::NameList names;
    for (int i = 0; i < seats && i < 4; ++i)
        names.push_back(pick(static_cast<std::size_t>(i), i + 1));
    return names;
}

void OfflineModeDialogController::ClickStart() {
    Constants::GamePlay = std::string(Constants::GamePlay_Local);
    Constants::GameType = "";
    // A field that doesn't exist leaves its entry empty, and SeatNames then gives that player the
    // default name.
    std::array<std::string, 4> typed{};
    for (std::size_t i = 0; i < InputPlayerNames.size(); ++i)
        if (InputPlayerNames[i]) typed[i] = InputPlayerNames[i]->GetText();
    Utility::SetPlayerNameList(SeatNames(player_total_Count, typed));
    Preferences::SetTokenColor(SelectedColorIndex());
    spdlog::debug("local match: {} seats, mode {}, colour {}", player_total_Count,
                  Constants::GameMode, SelectedColorIndex());
    StartMatch();
}

void OfflineModeDialogController::OnEnable() {
    quiet_ = true;
    wiring_.WireShown(
        controls, [this] { Hide(); }, [this] { ClickStart(); }, [this] { return quiet_; });
    quiet_ = false;
}

void OfflineModeDialogController::OnDisable() {
    wiring_.UnwireShown(controls);
}

void OfflineModeDialogController::RemapReferences(const engine::CloneMap& map) {
    controls.Remap(map);
    for (engine::InputField*& input : InputPlayerNames)
        map.RemapInPlace(input);
    for (engine::Toggle** t :
         {&toggleColorRed, &toggleColorGreen, &toggleColorYellow, &toggleColorBlue})
        map.RemapInPlace(*t);
}

// ---- Views ----

namespace {

// Equal to the width MakeToggleRow gives its rows, so a row spans the whole panel.
constexpr float kPanelWidth = 960;

// `top_y` is the centre of the caption, and the chips follow 100 below it. They are 270 wide with
// centres at -290, 0 and 290, which leaves 20 between them and 55 free at each side of the panel.
void BuildSeatRow(ModeDialogControls& c, GameObject* panel, float top_y) {
    MakeCaption("CaptionPlayers", panel, top_y, "Players");
    engine::ToggleGroup* group = MakeToggleRow("Seats", panel, top_y - 100, 120);
    GameObject* row = group->GetGameObject();
    // Pointers to the dialog's own fields, so the loop fills them by index: slot 0 is the two-seat
    // toggle.
    engine::Toggle** slots[3] = {&c.toggle2Player, &c.toggle3Player, &c.toggle4Player};
    for (int i = 0; i < 3; ++i) {
        *slots[i] =
            MakeChipToggle("toggle" + std::to_string(i + 2) + "Player", row,
                           Layout{{270, 110}, {-290.0f + 290.0f * static_cast<float>(i), 0}},
                           std::to_string(i + 2) + " Players", group, 42);
    }
}

// Lays the modes out two by two, the first two on top. A left chip spans -410 to -90 and its help
// button -82 to 2; a right chip spans 40 to 360 and its button 368 to 452, inside the panel's half
// width of 480.
void BuildModeGrid(ModeDialogControls& c, GameObject* panel, float top_y) {
    MakeCaption("CaptionMode", panel, top_y, "Game mode");
    engine::ToggleGroup* group = MakeToggleRow("Modes", panel, top_y - 190, 270);
    GameObject* grid = group->GetGameObject();
    // Both arrays must keep the order of kGameModes, because the title, toggle and help button of
    // a mode share one index.
    engine::Toggle** toggles[4] = {&c.toggleClassic, &c.toggleQuick, &c.toggleMaster,
                                   &c.toggleFreeToPlay};
    engine::Button** helps[4] = {&c.BtnHelpClassic, &c.BtnHelpQuick, &c.BtnHelpMaster,
                                 &c.BtnHelpFreeToPlay};
    for (std::size_t i = 0; i < kGameModes.size(); ++i) {
        const std::string mode = kGameModes[i];
        const float x = (i % 2 == 0) ? -250.0f : 200.0f;
        const float y = (i < 2) ? 75.0f : -75.0f;
        *toggles[i] = MakeChipToggle("toggle" + mode, grid, Layout{{320, 110}, {x, y}},
                                     GameModeTitle(mode), group, 40);
        *helps[i] = MakeHelpButton("BtnHelp" + mode, grid, Layout{{84, 84}, {x + 210, y}});
    }
}

}  // namespace

ComputerModeDialogController* BuildComputerModeDialog(GameObject* parent) {
    DialogFrame frame =
        MakeDialogFrame("ComputerModeDialog", parent, {kPanelWidth, 1500}, "Play with Computer");
    // The controller sits on the root, so Hide takes the backdrop and shadow away together with
    // the panel.
    auto* dialog = frame.root->AddComponent<ComputerModeDialogController>();
    ModeDialogControls& c = dialog->controls;
    c.BtnClose = frame.close;
    BuildSeatRow(c, frame.panel, -250);

    MakeCaption("CaptionColour", frame.panel, -450, "Your colour");
    engine::ToggleGroup* colours = MakeToggleRow("Colours", frame.panel, -560, 150);
    // The loop index is also the colour index given to MakeColourToggle, so this order has to stay
    // red, green, yellow, blue. The pins' centres are at -300, -100, 100 and 300.
    engine::Toggle** slots[4] = {&dialog->toggleColorRed, &dialog->toggleColorGreen,
                                 &dialog->toggleColorYellow, &dialog->toggleColorBlue};
    const char* names[4] = {"toggleColorRed", "toggleColorGreen", "toggleColorYellow",
                            "toggleColorBlue"};
    for (int i = 0; i < 4; ++i) {
        *slots[i] = MakeColourToggle(
            names[i], colours->GetGameObject(),
            Layout{{150, 150}, {-300.0f + 200.0f * static_cast<float>(i), 0}}, i, colours);
    }

    MakeCaption("CaptionLevel", frame.panel, -680, "Computer");
    engine::ToggleGroup* levels = MakeToggleRow("Levels", frame.panel, -780, 120);
    dialog->toggleEasy = MakeChipToggle("toggleEasy", levels->GetGameObject(),
                                        Layout{{420, 110}, {-220, 0}}, "Easy", levels);
    dialog->toggleHard = MakeChipToggle("toggleHard", levels->GetGameObject(),
                                        Layout{{420, 110}, {220, 0}}, "Hard", levels);

    BuildModeGrid(c, frame.panel, -900);
    // Anchored to the panel's bottom edge, unlike the rows above: it covers 60 to 220 from the
    // bottom, whatever the panel's height.
    c.BtnStart = ui::MakeButton("BtnStart", frame.panel, Layout{{600, 160}, {0, 140}, {0.5f, 0}},
                                "Start", look::kGreen);
    // Called once, after the toggles exist, because missing ones are skipped and a second call
    // would double the sound.
    dialog->WireClickSounds();
    return dialog;
}

OfflineModeDialogController* BuildOfflineModeDialog(GameObject* parent) {
    DialogFrame frame =
        MakeDialogFrame("OfflineModeDialog", parent, {kPanelWidth, 1820}, "Play Offline");
    auto* dialog = frame.root->AddComponent<OfflineModeDialogController>();
    ModeDialogControls& c = dialog->controls;
    c.BtnClose = frame.close;
    BuildSeatRow(c, frame.panel, -250);

    MakeCaption("CaptionColour", frame.panel, -450, "Player 1 colour");
    engine::ToggleGroup* colours = MakeToggleRow("Colours", frame.panel, -560, 150);
    engine::Toggle** slots[4] = {&dialog->toggleColorRed, &dialog->toggleColorGreen,
                                 &dialog->toggleColorYellow, &dialog->toggleColorBlue};
    const char* names[4] = {"toggleColorRed", "toggleColorGreen", "toggleColorYellow",
                            "toggleColorBlue"};
    for (int i = 0; i < 4; ++i) {
        *slots[i] = MakeColourToggle(
            names[i], colours->GetGameObject(),
            Layout{{150, 150}, {-300.0f + 200.0f * static_cast<float>(i), 0}}, i, colours);
    }

    MakeCaption("CaptionNames", frame.panel, -680, "Names");
    // All four fields are built, and ChooseSeats later hides those the seat count doesn't use.
    // Their centres run from -780 to -1170 in steps of 130, so the last one ends at -1225, just
    // above the mode caption.
    for (std::size_t i = 0; i < dialog->InputPlayerNames.size(); ++i) {
        const float y = -780.0f - 130.0f * static_cast<float>(i);
        engine::Image* back =
            ui::MakeImage("InputPlayerName" + std::to_string(i), frame.panel,
                          Layout{{780, 110}, {0, y}, {0.5f, 1}}, "rounded", look::kChipOff);
        GameObject* object = back->GetGameObject();
        auto* input = object->AddComponent<engine::InputField>();
        input->character_limit = OfflineModeDialogController::kPlayerNameCharsMax;
        input->font_size = 46;
        input->text_color = look::kInk;
        input->alignment = engine::TextAnchor::kMiddleCenter;
        ui::MakeImage("Icon", object, Layout{{80, 80}, {64, 0}, {0, 0.5f}}, "avatar",
                      look::kHeader);
        // The position in this array is the field number that ChooseSeats and SeatNames work with,
        // so it must follow the order on screen.
        dialog->InputPlayerNames[i] = input;
    }

    BuildModeGrid(c, frame.panel, -1280);
    c.BtnStart = ui::MakeButton("BtnStart", frame.panel, Layout{{600, 160}, {0, 140}, {0.5f, 0}},
                                "Start", look::kGreen);
    dialog->WireClickSounds();
    return dialog;
}

}  // namespace korvani::online
