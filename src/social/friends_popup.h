#pragma once
// The friends popup: two tabs, the Facebook friends who play here ("facebookfriendlist") and
// the buddies the backend keeps ("buddylist"), each friend a row with a challenge button and a
// profile button. Built once with the Lobby scene; main thread only.
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "social/freinddata_fields.h"

namespace korvani::social {

// The two tab buttons: the shown tab wears `red`, the other `Green`.
struct ButtonsFreindsSpriteChange {
    static constexpr const char* Green = "tab_green";
    static constexpr const char* red = "tab_red";
    engine::Button* FbFreind = nullptr;
    engine::Button* Buddy = nullptr;
    void Show(bool facebook) const;
};

class PopupFriendsActive : public engine::Behaviour<PopupFriendsActive> {
  public:
    static constexpr const char* kNoFriends = "No Facebook friends play here yet.";
    static constexpr const char* kNoBuddies = "No buddies yet. Add players you meet at a table.";
    // As many as the backend lists (it sends at most 200); the list scrolls.
    static constexpr int kRowsMax = 200;

    engine::GameObject* ImagePopupBg = nullptr;
    engine::GameObject* ImageFriendsActivePopup = nullptr;
    engine::Button* ButtonClosePopup = nullptr;
    engine::GameObject* RowTemplate = nullptr;
    engine::GameObject* FriendParentData = nullptr;  // the Facebook friends' rows
    engine::GameObject* BuddyParentData = nullptr;   // the buddies' rows
    engine::GameObject* FriendList = nullptr;        // the scroll views holding them
    engine::GameObject* BuddyList = nullptr;
    engine::Text* TxtEmpty = nullptr;
    ButtonsFreindsSpriteChange Tabs;
    bool ShowingBuddies = false;

    // The friends popup on its Facebook tab (offline: the go-online message).
    void OpenProfilePopup();
    void ShowBuddies();
    void Close();
    std::vector<FreinddataFields*> Rows(bool buddies) const;

    void RemapReferences(const engine::CloneMap& map) override;

  private:
    template <class Record>
    void Fill(engine::GameObject* parent, const std::vector<Record>& list, const char* empty_text);
};

PopupFriendsActive* BuildFriendsPopup(engine::GameObject* dialogs);

}  // namespace korvani::social
