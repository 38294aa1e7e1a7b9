#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/event.h"
#include "engine/object.h"

namespace korvani::engine {
class Text;
class Image;
class Button;
}  // namespace korvani::engine

namespace korvani::match {

class PlayerController;

// The player card a seat's profile button opens: another player's public profile, as that
// player published it in the room, with the seat's balance. While the card is shown the dice and
// the pins take no taps. The profile comes from outside, so it is read with the checked record
// reader; an empty or unreadable one leaves the card's previous contents. Owner: the Game
// scene's canvas. Main thread.
class PlayerHudController : public engine::Behaviour<PlayerHudController> {
  public:
    engine::Text* TxtName = nullptr;
    engine::Text* TxtChips = nullptr;
    engine::Text* TxtTotalEarning = nullptr;
    engine::Text* TxtGameWon = nullptr;
    engine::Text* TxtWinRate = nullptr;
    engine::Text* Txt2PlayerWins = nullptr;
    engine::Text* Txt4PlayerWins = nullptr;
    engine::Text* TxtChallengeWins = nullptr;
    engine::Image* ImgProfilePic = nullptr;
    engine::Button* BtnClose = nullptr;
    // The picture reference last applied (pictures are drawn from built-in sprites).
    std::string ProfilePhoto;

    // The "user_profile" property of the room member whose "UserId" property is the given id;
    // none outside a room or when no member matches. Defaults to the relay manager's room.
    static std::function<std::optional<std::string>(const std::string& UserId)> RoomProfileOf;

    void InitDialog(const std::string& json, const std::string& chips);
    void Hide();
    // A seat's profile button: opens the card for the seat's player when the room has it.
    static void OpenForSeat(const PlayerController* seat);

    void OnEnable() override;
    void OnDisable() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    engine::ListenerId close_listener_{};
};

}  // namespace korvani::match
