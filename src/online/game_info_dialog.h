#pragma once

#include <functional>
#include <string>

#include "engine/object.h"
#include "engine/ui.h"
#include "records/lobby.h"

namespace korvani::online {

// Asks whether to join a private table found by its code, showing the table's settings. Built
// hidden; `Init` shows it with the room's facts; each button runs its own action (when given)
// and hides the dialog. A second `Init` while shown replaces text and actions. Owner: the lobby
// scene. Main thread only.
class GameInfoDialog : public engine::Behaviour<GameInfoDialog> {
  public:
    engine::Button* btnYes = nullptr;
    engine::Button* btnNo = nullptr;
    engine::Text* txtGameInfo = nullptr;
    std::function<void()> OnClickYes;
    std::function<void()> OnClickNo;

    void Init(const records::ModelJson::RoomProperties& room, std::function<void()> yes,
              std::function<void()> no);
    void Hide();
    void ClickYes();
    void ClickNo();

    void RemapReferences(const engine::CloneMap& map) override;
};

// The dialog's text for a room.
std::string GameInfoText(const records::ModelJson::RoomProperties& room);

GameInfoDialog* BuildGameInfoDialog(engine::GameObject* parent);

}  // namespace korvani::online
