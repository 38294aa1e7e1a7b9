#pragma once

#include <string>

#include "engine/object.h"

namespace korvani::engine {
class Button;
class Image;
class Text;
}  // namespace korvani::engine

namespace korvani::social {

// One row of the friends popup. Its statics say whether the next private table the player
// creates is a challenge to a friend, and to whom: set by a row's challenge button, read by the
// private-table dialog when it creates the table, cleared whenever a row is created.
class FreinddataFields : public engine::Behaviour<FreinddataFields> {
  public:
    static inline bool FbFreindChallengeActive = false;
    static inline std::string IdOfFreindToWhomChallenged;

    engine::Image* Sprite_UserPhoto = nullptr;
    engine::Text* Text_UserName = nullptr;
    std::string User_ID;
    std::string FACEBOOK_ID;
    std::string Picture;  // the picture name the row shows
    engine::Button* Btn_Challenge = nullptr;
    engine::Button* Btn_PlayerProfile = nullptr;

    // Fills the row (a new row clears the challenge mark).
    void SetData(const std::string& name, const std::string& user_id,
                 const std::string& facebook_id, const std::string& picture);
    // Marks this friend as challenged and opens the lobby's private-table entry.
    void Challenge();
    // Asks for the friend's figures and shows them in the profile dialog.
    void ShowPlayerProfilePopup_GamePlay();

    void RemapReferences(const engine::CloneMap& map) override;
};

}  // namespace korvani::social
