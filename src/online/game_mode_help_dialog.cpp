/*
 * Holds the rules text of each game mode and shows it on one page per mode. The builder makes a
 * page for each entry of `kGameModes` with its text already set, so showing a page later only
 * means activating it. `Find` picks a page by mode name, and the close button is listened to only
 * while its page is enabled.
 */
#include "online/game_mode_help_dialog.h"

#include "online/click_sound.h"
#include "online/lobby_look.h"
#include "ui/view_builder.h"

namespace korvani::online {

using engine::Color;
using engine::GameObject;
using ui::Layout;

namespace {

// What every mode shares, then what the mode changes.
const char* const kCommonRules =
    "Roll a 6 to bring a pin out of its yard. A 6, a capture or a pin reaching home gives "
    "another roll, but a third 6 in a row ends the turn. Landing on a lone opponent pin sends it "
    "back to its yard, except on a safe cell.";

}  // namespace

std::string GameModeTitle(const std::string& mode) {
    // Only this mode's key differs from its displayed title; other names, unknown ones included,
    // come back unchanged.
    if (mode == "FreeToPlay") return "Free To Play";
    return mode;
}

std::string GameModeRulesText(const std::string& mode) {
    std::string specific;
    if (mode == "Classic") {
        specific =
            "Classic: race all four pins around the board and up your home column. A pin needs "
            "the exact count to reach the centre. The first player with all four pins home "
            "wins.";
    } else if (mode == "Quick") {
        specific =
            "Quick: a short race. The first player to bring a single pin home wins the match.";
    } else if (mode == "Master") {
        specific =
            "Master: two or more of your pins on one ordinary cell form a joint. With an odd "
            "roll a joint stays put (of three pins only the third may go alone); with an even "
            "roll the joint moves together by half the roll.";
    } else if (mode == "FreeToPlay") {
        specific =
            "Free To Play: a pin may also move backward by the roll when the roll is smaller "
            "than the distance it has covered. Tap the pin, then choose Back or Forward.";
    } else {
        // An unknown mode returns before the common rules are appended, so the caller gets an
        // empty text rather than rules without a mode.
        return "";
    }
    return specific + "\n\n" + kCommonRules;
}

GameModeHelpDialog* GameModeHelpPages::Find(const std::string& mode) const {
    // Slots may be null and are skipped. The name must match exactly, including case; null is
    // returned when no page has it.
    for (GameModeHelpDialog* page : pages)
        if (page && page->Mode == mode) return page;
    return nullptr;
}

void GameModeHelpDialog::InitDialog() {
    GetGameObject()->SetActive(true);
}

void GameModeHelpDialog::Hide() {
    GetGameObject()->SetActive(false);
}

bool GameModeHelpDialog::IsShown() const {
    // Looks at the parents as well, so a page that is active itself still counts as hidden under
    // an inactive parent.
    return GetGameObject()->ActiveInHierarchy();
}

void GameModeHelpDialog::OnEnable() {
    if (!BtnClose) return;
    // The handle is kept so that `OnDisable` can remove exactly this listener. Without the
    // pairing, each showing would add another one, and a third showing would play the click sound
    // three times.
    close_listener_ = BtnClose->on_click.Add([this] {
        PlayButtonClick();
        Hide();
    });
}

void GameModeHelpDialog::OnDisable() {
    if (BtnClose) BtnClose->on_click.Remove(close_listener_);
}

void GameModeHelpDialog::RemapReferences(const engine::CloneMap& map) {
    // A cloned page must refer to its own texts and button, or closing the clone would depend on
    // the source's button.
    map.RemapInPlace(TxtTitle);
    map.RemapInPlace(TxtRules);
    map.RemapInPlace(BtnClose);
}

GameModeHelpPages BuildGameModeHelpPages(GameObject* parent) {
    GameModeHelpPages out;
    for (std::size_t i = 0; i < kGameModes.size(); ++i) {
        // The mode name is also part of the object's name, giving "GameModeHelpDialogQuick" for
        // Quick, while the heading uses the title form, as in "Free To Play rules".
        const std::string mode = kGameModes[i];
        DialogFrame frame = MakeDialogFrame("GameModeHelpDialog" + mode, parent, {940, 1180},
                                            GameModeTitle(mode) + " rules");
        auto* page = frame.root->AddComponent<GameModeHelpDialog>();
        page->Mode = mode;
        page->TxtTitle = frame.title;
        page->BtnClose = frame.close;
        page->TxtRules =
            ui::MakeText("TxtRules", frame.panel, Layout{{820, 900}, {0, -670}, {0.5f, 1}},
                         GameModeRulesText(mode), 44, look::kInk);
        page->TxtRules->alignment = engine::TextAnchor::kUpperLeft;
        // Pages keep the order of `kGameModes`, so `pages` needs at least as many slots as there
        // are modes.
        out.pages[i] = page;
    }
    return out;
}

}  // namespace korvani::online
