#pragma once

#include <string>

#include "engine/object.h"
#include "engine/ui.h"

namespace korvani::online {

// The private-table panel of the Game scene, on the search panel's private form while a friends'
// table fills: the table code (a private table's code, or the pair's share code of a team-up
// table) with its caption, the creator's "Start now" for 2 or 3 seated of more seats, and the
// leave confirmation whose text says whether the others go too. A full private table starts by
// itself on its creator's phone, a second after the last seat data (the referee counts only the
// master's START_PRIVATE_GAME). Registers as `Instance`. Owner: the Game scene. Main thread only.
class PrivateTableCreated : public engine::Behaviour<PrivateTableCreated> {
  public:
    static inline PrivateTableCreated* Instance = nullptr;
    static inline const std::string kMasterLeaves =
        "If you exit, then all the players who are using your code will also exit.";
    static inline const std::string kMemberLeaves = "Sure you want to leave the game?";
    static constexpr float kFullStartDelayS = 1.0f;

    // True while the table is a league's: it starts when its waiting minutes have passed, on
    // the master's phone with at least two seated, never by being full or by "Start now".
    static bool IsLeague();
    // "League starts in 04:05" with 245 s left.
    static std::string WaitText(double seconds);

    engine::Text* RoomCodeText = nullptr;    // the search panel's code text
    engine::Text* TxtCodeCaption = nullptr;  // what the code is for
    engine::Text* TextWait = nullptr;        // a league table's waiting time left
    engine::Button* StartGame = nullptr;
    engine::Button* Sharecode = nullptr;      // the search panel's share button
    engine::GameObject* Popup_Msg = nullptr;  // the leave confirmation
    engine::Text* txtDialogMessage = nullptr;
    engine::Button* Yes = nullptr;
    engine::Button* No = nullptr;

    // True while this screen serves the table (a private or team-up game).
    static bool Serves();
    static bool IsTeamUp();
    // The code the panel shows and shares.
    static std::string ShownCode();
    // The leave confirmation's text for the master client or another member.
    static const std::string& BackMessage(bool master);

    void CheckPlayerForPrivateTable();
    void OnClickStartGame();
    void StartGamePrivateTable_Events();
    void OnClickBackGame();
    void LeaveTable();
    void Refresh();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    bool start_sent_ = false;
    double league_waited_s_ = 0;  // time this phone has spent at the league table
    bool wired_ = false;
};

// Adds the panel to the Game scene's search panel (call after AddSearchPanel).
PrivateTableCreated* AddPrivateTablePanel();

}  // namespace korvani::online
