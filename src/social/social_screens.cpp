/*
 * Runs the lobby's friend features: it builds the dialogs and the challenge card, keeps the lobby
 * picture current and polls for challenges. Update counts down to CheckChallenges, whose reply
 * goes to OfferChallenges; new ones queue in Waiting, and ShowNext moves them to the card one by
 * one as the player answers. The static Offered set is what stops a later poll from queueing the
 * same table again. BuildSocialScreens must fill the fields before the first Update, because the
 * card is used without a null check.
 */
#include "social/social_screens.h"

#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "engine/time.h"
#include "online/click_sound.h"
#include "online/lobby_controller.h"
#include "online/lobby_look.h"
#include "records/constants.h"
#include "records/wire.h"
#include "social/friends_popup.h"
#include "social/league_dialog.h"
#include "social/profile_dialog.h"
#include "ui/player_pictures.h"
#include "ui/view_builder.h"

namespace korvani::social {
namespace {

using engine::Color;
using engine::GameObject;
using online::PlayButtonClick;
using ui::Layout;
namespace look = online::look;

}  // namespace

void SocialScreens::Awake() {
    Instance = this;
    PlayerProfileSetup_GamePlay::Instance = Profile;
    engine::Ref<SocialScreens> self(this);
    // The listener holds a Ref instead of a bare pointer, so a call that comes after this object
    // is gone does nothing. The id is kept because OnDestroy needs it to unregister.
    picture_listener_ = RPCController::OnProfilePicChanged.Add([self](const std::string&) {
        if (SocialScreens* s = self.Get()) s->ShowLobbyPicture();
    });
}

void SocialScreens::OnDestroy() {
    if (picture_listener_) RPCController::OnProfilePicChanged.Remove(picture_listener_);
    // Both Instance pointers are cleared only if they still point at this object's own, so
    // destroying an old lobby does not wipe the pointers a newer one has set.
    if (PlayerProfileSetup_GamePlay::Instance == Profile)
        PlayerProfileSetup_GamePlay::Instance = nullptr;
    if (Instance == this) Instance = nullptr;
}

void SocialScreens::OnEnable() {
    // A zero countdown makes the next Update ask at once, rather than up to 15 seconds after the
    // lobby shows.
    poll_in_s_ = 0;
    ShowLobbyPicture();
}

void SocialScreens::ShowLobbyPicture() {
    // The picture comes from the stored profile, not from the string the change event passes, so
    // the enable path and the event path share this code. Before a profile exists the image is
    // left as it is.
    auto profile = Preferences::GetProfile();
    if (LobbyPicture && profile)
        ui::ShowPlayerPicture(LobbyPicture, profile->photo.str(), profile->userId.str());
}

void SocialScreens::Update() {
    poll_in_s_ -= engine::Time::DeltaTime();
    if (poll_in_s_ > 0) return;
    // The countdown is reset before the request and whatever the outcome, so a poll skipped for
    // being offline is tried again a full interval later, not on each frame.
    poll_in_s_ = kChallengePollS;
    CheckChallenges();
}

void SocialScreens::CheckChallenges() {
    RPCController* rpc = RPCController::Instance;
    if (!rpc || records::Constants::Offline || !Preferences::GetProfile()) return;
    engine::Ref<SocialScreens> self(this);
    // The reply may arrive after the lobby scene has gone; the Ref then yields null and the list
    // is dropped.
    rpc->GetChallenges([self](const std::vector<records::ModelJson::ChallengeNoticeData>& list) {
        if (SocialScreens* s = self.Get()) s->OfferChallenges(list);
    });
}

void SocialScreens::OfferChallenges(
    const std::vector<records::ModelJson::ChallengeNoticeData>& list) {
    // Oldest first, each once.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const std::string code = it->TableCode.str();
        // A code counts as offered once it is queued, not once it is shown, so repeats within one
        // list are dropped too. With the list C, B, A and B offered earlier, Waiting gains A and
        // then C.
        if (code.empty() || Offered.count(code)) continue;
        Offered.insert(code);
        Waiting.push_back(*it);
    }
    // While a card is up, new challenges just wait behind it, so its text and code cannot change
    // under the player's finger.
    if (!ChallengeCard->ActiveSelf()) ShowNext();
}

void SocialScreens::ShowNext() {
    if (Waiting.empty()) {
        ChallengeCard->SetActive(false);
        ShownTableCode.clear();
        return;
    }
    // This has to be a copy: erasing the front element would leave a reference to it dangling.
    const auto c = Waiting.front();
    Waiting.erase(Waiting.begin());
    ShownTableCode = c.TableCode.str();
    TxtChallenge->text = c.FromName.str() + " challenges you!\nTable " + ShownTableCode +
                         ", entry " + records::FormatAmount(c.BetAmt);
    ChallengeCard->SetActive(true);
}

void SocialScreens::JoinChallenge() {
    PlayButtonClick();
    // The code is copied first because ShowNext, finding Waiting empty, clears ShownTableCode and
    // hides the card. The challenges dropped here stay in Offered, so they do not come back in
    // this run.
    const std::string code = ShownTableCode;
    Waiting.clear();
    ShowNext();
    if (auto* lobby = online::LobbyController::Instance; lobby && !code.empty())
        lobby->JoinTableByCode(code);
}

void SocialScreens::DismissChallenge() {
    PlayButtonClick();
    ShowNext();
}

// A pointer field added to the class needs a line here as well, or a clone would go on using the
// original's object.
void SocialScreens::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(Profile);
    map.RemapInPlace(Friends);
    map.RemapInPlace(League);
    map.RemapInPlace(LeaguePlayers);
    map.RemapInPlace(ChallengePlayers);
    map.RemapInPlace(LobbyPicture);
    map.RemapInPlace(ChallengeCard);
    map.RemapInPlace(TxtChallenge);
    map.RemapInPlace(BtnJoinChallenge);
    map.RemapInPlace(BtnDismissChallenge);
}

SocialScreens* BuildSocialScreens(GameObject* dialogs, engine::Image* lobby_picture) {
    // The friends popup lies under the profile dialog: a friend's profile opens over it.
    PopupFriendsActive* friends = BuildFriendsPopup(dialogs);
    PlayerProfileSetup_GamePlay* profile = BuildProfileDialog(dialogs);
    LeagueDialogController* league = BuildLeagueDialog(dialogs);
    LeaguePlayersPanel* players = BuildLeaguePlayersPanel(dialogs);
    ChallengeGameDialog* challenge = BuildChallengeGameDialog(dialogs);
    league->BtnLeaguePlayers->on_click.Add([players] {
        PlayButtonClick();
        players->Open();
    });

    // The challenge card, over the top of the lobby.
    GameObject* card =
        ui::MakeImage("ChallengeCard", dialogs, Layout{{1000, 300}, {0, -150}, {0.5f, 1}},
                      "rounded", look::kHeader)
            ->GetGameObject();
    ui::MakeImage("Icon", card, Layout{{110, 110}, {90, 30}, {0, 0.5f}}, "icon_swords",
                  Color::White());
    engine::Text* text =
        ui::MakeText("TxtChallenge", card, Layout{{760, 150}, {540, 55}, {0, 0.5f}}, "", 38,
                     Color::White(), engine::FontStyle::kBold);
    text->alignment = engine::TextAnchor::kMiddleLeft;
    engine::Button* join =
        ui::MakeButton("BtnJoinChallenge", card, Layout{{300, 96}, {-180, -80}, {0.5f, 0.5f}},
                       "Join", look::kGreen);
    engine::Button* dismiss =
        ui::MakeButton("BtnDismissChallenge", card, Layout{{300, 96}, {180, -80}, {0.5f, 0.5f}},
                       "Later", look::kRed);
    card->SetActive(false);

    GameObject* holder = GameObject::Create("SocialScreens", dialogs);
    auto* s = holder->AddComponent<SocialScreens>();
    s->Profile = profile;
    s->Friends = friends;
    s->League = league;
    s->LeaguePlayers = players;
    s->ChallengePlayers = challenge;
    s->LobbyPicture = lobby_picture;
    s->ChallengeCard = card;
    s->TxtChallenge = text;
    s->BtnJoinChallenge = join;
    s->BtnDismissChallenge = dismiss;
    // Set here as well as in Awake, because Profile is filled only after AddComponent and is still
    // null if Awake runs inside that call.
    PlayerProfileSetup_GamePlay::Instance = profile;
    join->on_click.Add([s] { s->JoinChallenge(); });
    dismiss->on_click.Add([s] { s->DismissChallenge(); });
    return s;
}

}  // namespace korvani::social
