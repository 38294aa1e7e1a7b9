#include "match/player_controller.h"

#include <spdlog/spdlog.h>

#include "engine/ui.h"
#include "engine/world_components.h"
#include "match/action_time_controller.h"
#include "match/match_settings.h"
#include "match/pin_handeller.h"
#include "records/wire.h"

namespace korvani::match {

void PlayerController::SetColorIndex(int color_index) {
    color_index_ = color_index;
    for (PinHandeller* pin : Pins)
        if (pin) pin->color = color_index;
}

void PlayerController::SetData(const records::ModelSocialProfile::Playerdata& data,
                               bool IsOffline) {
    if (ImgWinRank) ImgWinRank->GetGameObject()->SetActive(false);
    UserId = data.UserId.str();
    IsMine = !UserId.empty() && UserId == settings::OwnUserId();
    UserName = data.UserName.str();
    if (TxtName) TxtName->text = UserName;
    if (TxtNameShadow) TxtNameShadow->text = UserName;
    std::string chips = records::NumberText(data.Chips);
    Chips = chips.empty() ? std::string(1, '0') : std::move(chips);
    if (TxtChips) TxtChips->text = Chips;
    if (ChipsPanel) ChipsPanel->SetActive(!IsOffline);
    if (BtnGift) BtnGift->GetGameObject()->SetActive(!IsOffline);
    for (engine::GameObject* ball : RedBall)
        if (ball && ball->Parent()) ball->Parent()->SetActive(!IsOffline);
    if (TxtCountryName) TxtCountryName->text = data.countryName.str();
    // Pictures are drawn from built-in sprites; a reference is remembered so an empty one
    // leaves the picture as it was.
    if (!data.ProfilePic.empty()) ProfilePic = data.ProfilePic.str();
    for (PinHandeller* pin : Pins)
        if (pin) pin->GetGameObject()->SetActive(true);
    if (data.position >= 0 && data.position < static_cast<int>(PlayerLeftImages.size()))
        if (engine::GameObject* overlay = PlayerLeftImages[static_cast<std::size_t>(data.position)])
            overlay->SetActive(false);
}

void PlayerController::ShowMissedTurns(int count) {
    if (count < 1 || count > 5) return;
    for (int i = 0; i < count && i < static_cast<int>(RedBall.size()); ++i)
        if (RedBall[static_cast<std::size_t>(i)])
            RedBall[static_cast<std::size_t>(i)]->SetActive(true);
}

void PlayerController::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(TxtName);
    map.RemapInPlace(TxtChips);
    map.RemapInPlace(ChipsPanel);
    map.RemapInPlace(ImgProfilePic);
    for (auto*& pin : Pins)
        map.RemapInPlace(pin);
    map.RemapInPlace(DiceObject);
    map.RemapInPlace(PlayerTimer);
}

}  // namespace korvani::match
