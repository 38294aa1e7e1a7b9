#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/object.h"
#include "records/match_records.h"

namespace korvani::engine {
class Text;
class SpriteRenderer;
class Button;
}  // namespace korvani::engine

namespace korvani::match {

class ActionTimeController;
class PinHandeller;

// One of the four seats of the board: who sits there (user id, name, balance, colour, the
// authority's position number) and the seat's visuals, all built by the Game scene. Setting the
// colour also colours the seat's pins. Offline the position equals the seat number. Owner: the
// Game scene. Main thread.
class PlayerController : public engine::Behaviour<PlayerController> {
  public:
    std::string UserId;
    std::string Chips = "0";
    int Position = 0;
    int Alignment = 0;
    int DiceAlignment = 0;
    bool IsMine = false;

    int ColorIndex() const { return color_index_; }
    void SetColorIndex(int color_index);

    // Visuals (set by the scene).
    engine::Text* TxtName = nullptr;
    engine::Text* TxtNameShadow = nullptr;  // a dark copy under the name
    engine::Text* TxtChips = nullptr;
    engine::GameObject* ChipsPanel = nullptr;
    engine::Text* TxtCountryName = nullptr;
    engine::SpriteRenderer* ImgProfilePic = nullptr;
    engine::SpriteRenderer* ImgCountryFlag = nullptr;  // hidden while the country is unknown
    // The sprite a seat's picture shows before any player sat there.
    static constexpr const char* kNoPictureYet = "avatar";
    engine::SpriteRenderer* ImgProfileContainer = nullptr;
    std::vector<engine::GameObject*> Cell;        // the seat's coloured track cells
    std::vector<engine::GameObject*> WinBoxPath;  // the home-column cells
    engine::GameObject* ArrowCell = nullptr;
    engine::GameObject* CellHome = nullptr;
    engine::GameObject* LockCell = nullptr;
    engine::GameObject* WinBox = nullptr;
    std::vector<engine::GameObject*> PinBottom;  // the yard spots
    engine::GameObject* PinsHome = nullptr;      // the yard backdrop
    std::array<PinHandeller*, 4> Pins{};
    engine::Button* BtnGift = nullptr;
    engine::Button* BtnProfile = nullptr;
    engine::SpriteRenderer* ImgWinRank = nullptr;
    ActionTimeController* PlayerTimer = nullptr;
    engine::GameObject* DiceObject = nullptr;  // child 0 the dice, child 2 its marker
    std::vector<engine::GameObject*> RedBall;  // missed-turn markers
    std::vector<engine::GameObject*> PlayerLeftImages;

    std::string UserName;    // the name shown in TxtName
    std::string ProfilePic;  // the picture reference last applied

    void SetData(const records::ModelSocialProfile::Playerdata& data, bool IsOffline);
    // Shows the missed-turn markers 0..count-1 (count 1..5; other counts show nothing).
    void ShowMissedTurns(int count);
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    int color_index_ = 0;
};

}  // namespace korvani::match
