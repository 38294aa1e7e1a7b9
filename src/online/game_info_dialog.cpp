/*
 * Shows a room's settings with a Yes and a No button and runs the action belonging to the one
 * pressed. `Init` stores both actions, fills the text and activates the object; a click takes its
 * action out, clears both, hides the dialog and only then calls the action. The builder creates
 * the widgets and connects the buttons to the click methods.
 */
#include "online/game_info_dialog.h"

#include "online/click_sound.h"
#include "online/lobby_look.h"
#include "ui/view_builder.h"

namespace korvani::online {

using ui::Layout;

std::string GameInfoText(const records::ModelJson::RoomProperties& room) {
    return "Do you want to join game?\n\nRoom Name : " + room.GameRoom.str() +
           "\nGame Mode : " + room.GameMode.str() + "\n" +
           "Max Player : " + std::to_string(room.MaxPlayer) + "\n" +
           "Bet Coins : " + room.BetAmount.str();
}

void GameInfoDialog::Init(const records::ModelJson::RoomProperties& room, std::function<void()> yes,
                          std::function<void()> no) {
    OnClickYes = std::move(yes);
    OnClickNo = std::move(no);
    // The label may be missing; the dialog then still opens and its buttons still work.
    if (txtGameInfo) txtGameInfo->text = GameInfoText(room);
    GetGameObject()->SetActive(true);
}

void GameInfoDialog::Hide() {
    // The stored actions stay in place here; only the click methods clear them.
    GetGameObject()->SetActive(false);
}

// The action is taken out first: it may open this dialog again with new actions.
void GameInfoDialog::ClickYes() {
    auto action = std::move(OnClickYes);
    // A moved-from `std::function` has no guaranteed state, so it is emptied explicitly. Clearing
    // both actions before the call also keeps the action from being run twice, and leaves alone
    // whatever a nested `Init` stores.
    OnClickYes = nullptr;
    OnClickNo = nullptr;
    Hide();
    if (action) action();
}

void GameInfoDialog::ClickNo() {
    auto action = std::move(OnClickNo);
    OnClickYes = nullptr;
    OnClickNo = nullptr;
    Hide();
    if (action) action();
}

void GameInfoDialog::RemapReferences(const engine::CloneMap& map) {
    // Points a cloned dialog's members at the clone's own widgets instead of the source's.
    map.RemapInPlace(btnYes);
    map.RemapInPlace(btnNo);
    map.RemapInPlace(txtGameInfo);
}

GameInfoDialog* BuildGameInfoDialog(engine::GameObject* parent) {
    DialogFrame frame = MakeDialogFrame("GameInfoDialog", parent, {940, 900}, "Join Game");
    // Yes and No are the only ways out: the frame's close button would leave the caller waiting.
    frame.close->GetGameObject()->SetActive(false);
    auto* dialog = frame.root->AddComponent<GameInfoDialog>();
    dialog->txtGameInfo = ui::MakeText(
        "txtGameInfo", frame.panel, Layout{{820, 500}, {0, -460}, {0.5f, 1}}, "", 46, look::kInk);
    dialog->btnYes = ui::MakeButton(
        "btnYes", frame.panel, Layout{{380, 140}, {-210, 120}, {0.5f, 0}}, "Yes", look::kGreen);
    dialog->btnNo = ui::MakeButton("btnNo", frame.panel, Layout{{380, 140}, {210, 120}, {0.5f, 0}},
                                   "No", look::kRed);
    dialog->btnYes->on_click.Add([dialog] {
        PlayButtonClick();
        dialog->ClickYes();
    });
    dialog->btnNo->on_click.Add([dialog] {
        PlayButtonClick();
        dialog->ClickNo();
    });
    return dialog;
}

}  // namespace korvani::online
