#pragma once

#include <array>
#include <string>

#include "engine/object.h"
#include "engine/ui.h"

namespace korvani::online {

// One rules page of one game mode ("Classic", "Quick", "Master", "FreeToPlay"): a title, the
// mode's rules in a few lines and `BtnClose`. Built hidden; `InitDialog` shows it, the close
// button (click sound first) hides it. Owner: the scene that builds it. Main thread only.
class GameModeHelpDialog : public engine::Behaviour<GameModeHelpDialog> {
  public:
    std::string Mode;
    engine::Text* TxtTitle = nullptr;
    engine::Text* TxtRules = nullptr;
    engine::Button* BtnClose = nullptr;

    void InitDialog();
    void Hide();
    bool IsShown() const;

    void OnEnable() override;
    void OnDisable() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    engine::ListenerId close_listener_ = 0;
};

// The four pages, by mode, in the order the dialogs list the modes.
struct GameModeHelpPages {
    std::array<GameModeHelpDialog*, 4> pages{};
    // The page of `mode`, or null for an unknown mode.
    GameModeHelpDialog* Find(const std::string& mode) const;
};

// The modes in the dialogs' order, and the rules text of each (empty for an unknown mode).
inline constexpr std::array<const char*, 4> kGameModes = {"Classic", "Quick", "Master",
                                                          "FreeToPlay"};
std::string GameModeTitle(const std::string& mode);
std::string GameModeRulesText(const std::string& mode);

// Builds the four hidden pages under `parent` (drawn in child order: build them after the
// dialogs they are opened from).
GameModeHelpPages BuildGameModeHelpPages(engine::GameObject* parent);

}  // namespace korvani::online
