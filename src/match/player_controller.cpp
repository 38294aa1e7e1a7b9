/*
 * Fills a seat from a player record: identity first, then texts, panels, pictures and pins. The
 * order matters, since later steps read the `UserId` and `UserName` set at the top. Text, panel
 * and flag visuals may be null and are then skipped. Missed-turn markers are handled apart from
 * this, by ShowMissedTurns.
 */
#include "match/player_controller.h"

#include <spdlog/spdlog.h>

#include "engine/ui.h"
#include "engine/world_components.h"
#include "match/action_time_controller.h"
#include "match/match_settings.h"
#include "match/pin_handeller.h"
#include "records/wire.h"
#include "ui/player_pictures.h"

namespace korvani::match {

void PlayerController::SetColorIndex(int color_index) {
    // Only pins held at the time of the call are coloured; pins put into `Pins` later need another
    // call.
    color_index_ = color_index;
    for (PinHandeller* pin : Pins)
        if (pin) pin->color = color_index;
}

void PlayerController::SetData(const records::ModelSocialProfile::Playerdata& data,
                               bool IsOffline) {
    if (ImgWinRank) ImgWinRank->GetGameObject()->SetActive(false);
    UserId = data.UserId.str();
    // The empty check keeps a seat without an id from counting as the user's own when the stored
    // own id is empty too.
    IsMine = !UserId.empty() && UserId == settings::OwnUserId();
    UserName = data.UserName.str();
    if (TxtName) TxtName->text = UserName;
    if (TxtNameShadow) TxtNameShadow->text = UserName;
    std::string chips = records::NumberText(data.Chips);
    // A balance that gives no text is shown as "0", so `Chips` is not empty after this.
    Chips = chips.empty() ? std::string(1, '0') : std::move(chips);
    if (TxtChips) TxtChips->text = Chips;
    if (ChipsPanel) ChipsPanel->SetActive(!IsOffline);
    // Gifts go to people: a computer seat has no purse to receive one.
    if (BtnGift)
        BtnGift->GetGameObject()->SetActive(!IsOffline && !records::IsComputerUserId(UserId));
    // Only the markers' parent objects are switched here. ShowMissedTurns switches the markers
    // themselves, which stay invisible while their parent is inactive.
    for (engine::GameObject* ball : RedBall)
        if (ball && ball->Parent()) ball->Parent()->SetActive(!IsOffline);
    if (TxtCountryName) TxtCountryName->text = data.countryName.str();
    // A stored picture is shown (a built-in avatar or the uploaded one); an empty reference
    // leaves the picture as it was, and a seat that never had one gets the built-in avatar of
    // its player, so computer seats and guests have faces too.
    const std::string key = UserId.empty() ? UserName : UserId;
    if (!data.ProfilePic.empty()) {
        ProfilePic = data.ProfilePic.str();
        // `key` is the user id, or the user name when there is no id, so a player without an id
        // still has something to pick a picture by.
        ui::ShowPlayerPicture(ImgProfilePic, ProfilePic, key);
    } else if (ImgProfilePic && ImgProfilePic->sprite == kNoPictureYet) {
        ui::ShowPlayerPicture(ImgProfilePic, "", key);
    }
    if (ImgCountryFlag) {
        const std::string flag = ui::FlagSprite(data.CountryFlag.str(), data.countryName.str());
        // With no flag found the old sprite stays set but its object is hidden, so the previous
        // player's flag is not seen.
        if (!flag.empty()) ImgCountryFlag->sprite = flag;
        ImgCountryFlag->GetGameObject()->SetActive(!flag.empty());
    }
    for (PinHandeller* pin : Pins)
        if (pin) pin->GetGameObject()->SetActive(true);
    // The overlay is chosen by the record's position, not by this seat's `Position`, which is not
    // written here. A position below 0 or past the end of the list is skipped.
    if (data.position >= 0 && data.position < static_cast<int>(PlayerLeftImages.size()))
        if (engine::GameObject* overlay = PlayerLeftImages[static_cast<std::size_t>(data.position)])
            overlay->SetActive(false);
}

void PlayerController::ShowMissedTurns(int count) {
    // A count outside the range is ignored, not clamped: 6 lights nothing, while 5 with three
    // markers lights all three. Markers are only switched on here, so a call with 1 after one with
    // 3 leaves three lit.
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
    map.RemapInPlace(ImgCountryFlag);
    for (auto*& pin : Pins)
        map.RemapInPlace(pin);
    map.RemapInPlace(DiceObject);
    map.RemapInPlace(PlayerTimer);
}

}  // namespace korvani::match
