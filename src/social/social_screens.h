#pragma once
// The lobby's social screens in one place: the profile dialog, the friends popup, the league
// and challenge dialogs, and the card that offers a challenge a friend sent (asked for with
// "getchallenges" when the lobby shows and then every kChallengePollS; each challenge is offered
// once, its Join button joins the table by its code). Lives in the Lobby scene; main thread only.
#include <set>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "records/lobby.h"

namespace korvani::social {

class PlayerProfileSetup_GamePlay;
class PopupFriendsActive;
class LeagueDialogController;
class LeaguePlayersPanel;
class ChallengeGameDialog;

class SocialScreens : public engine::Behaviour<SocialScreens> {
  public:
    static inline SocialScreens* Instance = nullptr;
    static constexpr float kChallengePollS = 15.0f;

    PlayerProfileSetup_GamePlay* Profile = nullptr;
    PopupFriendsActive* Friends = nullptr;
    LeagueDialogController* League = nullptr;
    LeaguePlayersPanel* LeaguePlayers = nullptr;
    ChallengeGameDialog* ChallengePlayers = nullptr;
    engine::Image* LobbyPicture = nullptr;  // the lobby's profile button picture

    // The challenge card.
    engine::GameObject* ChallengeCard = nullptr;
    engine::Text* TxtChallenge = nullptr;
    engine::Button* BtnJoinChallenge = nullptr;
    engine::Button* BtnDismissChallenge = nullptr;
    std::string ShownTableCode;
    std::vector<records::ModelJson::ChallengeNoticeData> Waiting;
    // Table codes already offered (kept for the run, so a lobby shown again does not repeat).
    static inline std::set<std::string> Offered;

    void CheckChallenges();
    void OfferChallenges(const std::vector<records::ModelJson::ChallengeNoticeData>& list);
    void JoinChallenge();
    void DismissChallenge();
    void ShowLobbyPicture();

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void ShowNext();
    float poll_in_s_ = 0;
    engine::ListenerId picture_listener_ = 0;
};

// Builds every social screen under `dialogs` (the lobby's dialog canvas); `lobby_picture` is the
// lobby's profile picture, kept showing the player's picture.
SocialScreens* BuildSocialScreens(engine::GameObject* dialogs, engine::Image* lobby_picture);

}  // namespace korvani::social
