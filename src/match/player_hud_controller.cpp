/*
 * Shows a room member's published profile on a card. OpenForSeat finds the profile text through
 * the replaceable `RoomProfileOf` and hands it to InitDialog, which activates the card and then
 * fills it. Activation and hiding lead to OnEnable and OnDisable, which hold the shared
 * `IsDiceTouchDeActive` flag and the close button's listener for as long as the card is shown.
 */
#include "match/player_hud_controller.h"

#include <spdlog/spdlog.h>

#include "engine/ui.h"
#include "match/game_controller.h"
#include "match/player_controller.h"
#include "online/relay_manager.h"
#include "records/account.h"
#include "records/json.h"
#include "records/wire.h"
#include "ui/player_pictures.h"

namespace korvani::match {
namespace {

void SetText(engine::Text* t, const std::string& s) {
    if (t) t->text = s;
}

// Has three outcomes: none when there is no room or no such member, an empty string when the
// member has no readable profile property, and otherwise the profile text. OpenForSeat opens no
// card for the first, but does for the second.
std::optional<std::string> RoomMemberProfile(const std::string& user_id) {
    online::RelayManager* relay = online::RelayManager::Instance;
    if (!relay || !relay->Client().InRoom()) return std::nullopt;
    for (const relayclient::Player& p : relay->Client().Players()) {
        const auto id = p.properties.find("UserId");
        // The type is tested before the value is read, because reading a number or an object as a
        // string would throw.
        if (id == p.properties.end() || !id->is_string() || id->get<std::string>() != user_id)
            continue;
        const auto profile = p.properties.find("user_profile");
        if (profile == p.properties.end() || !profile->is_string()) return std::string();
        return profile->get<std::string>();
    }
    return std::nullopt;
}

}  // namespace

std::function<std::optional<std::string>(const std::string&)> PlayerHudController::RoomProfileOf =
    RoomMemberProfile;

void PlayerHudController::InitDialog(const std::string& json, const std::string& chips) {
    // Activated before the text is looked at, so the card opens even for an empty or unreadable
    // profile.
    GetGameObject()->SetActive(true);
    if (json.empty()) return;
    const auto profile = records::Read<records::ModelSocialProfile::UserProfile>(json);
    if (!profile) {
        spdlog::warn("PlayerHudController: unreadable profile ({}); the card keeps its contents",
                     profile.error());
        return;
    }
    SetText(TxtName, profile->Nickname.str());
    // An empty photo leaves `ProfilePhoto` as it was, but the picture is still applied below, with
    // the user id or else the nickname as its key.
    if (!profile->photo.empty()) ProfilePhoto = profile->photo.str();
    ui::ShowPlayerPicture(
        ImgProfilePic, profile->photo.str(),
        profile->userId.empty() ? profile->Nickname.str() : profile->userId.str());
    SetText(TxtTotalEarning, records::NumberText(profile->totalEarning));
    SetText(TxtChips, chips);
    // Both values are used as text: 12 wins in 30 games reads "12 of 30".
    SetText(TxtGameWon, profile->gamesWon.str() + " of " + profile->gamePlayed.str());
    SetText(TxtWinRate, profile->WinRate.str());
    SetText(Txt2PlayerWins, profile->player2Win.str());
    SetText(Txt4PlayerWins, profile->player4Win.str());
    SetText(TxtChallengeWins, profile->PrivateTableWin.str());
}

void PlayerHudController::Hide() {
    GetGameObject()->SetActive(false);
}

void PlayerHudController::OpenForSeat(const PlayerController* seat) {
    GameController* gc = GameController::instance;
    if (!gc || !seat) return;
    // Played before the remaining checks, so the press is heard even when no card opens.
    gc->PlaySound("SoundButtonClick");
    if (!gc->PlayerHud || seat->UserId.empty() || !RoomProfileOf) return;
    const std::optional<std::string> json = RoomProfileOf(seat->UserId);
    if (!json) return;
    // The balance comes from the seat, not from the profile, so both show the same chips.
    gc->PlayerHud->InitDialog(*json, seat->Chips);
}

void PlayerHudController::OnEnable() {
    // PinHandeller::HandleTap returns early while this flag is set; OnDisable has to clear it, or
    // the pins would stay dead after the card closes.
    GameController::IsDiceTouchDeActive = true;
    // The listener's id is kept so that OnDisable can remove exactly this one. Without that, a
    // card opened three times would play the close sound three times.
    if (BtnClose)
        close_listener_ = BtnClose->on_click.Add([this] {
            if (GameController::instance) GameController::instance->PlaySound("SoundButtonClick");
            Hide();
        });
}

void PlayerHudController::OnDisable() {
    GameController::IsDiceTouchDeActive = false;
    if (BtnClose) BtnClose->on_click.Remove(close_listener_);
}

void PlayerHudController::RemapReferences(const engine::CloneMap& map) {
    // The list holds the addresses of the members, so the remap changes the members themselves and
    // not copies of the pointers.
    for (engine::Text** t : {&TxtName, &TxtChips, &TxtTotalEarning, &TxtGameWon, &TxtWinRate,
                             &Txt2PlayerWins, &Txt4PlayerWins, &TxtChallengeWins})
        map.RemapInPlace(*t);
    map.RemapInPlace(ImgProfilePic);
    map.RemapInPlace(BtnClose);
}

}  // namespace korvani::match
