/*
 * Builds the profile a new player starts with, from fixed defaults and the facts the caller
 * collected.
 */
#include "records/account.h"

namespace korvani::records::ModelSocialProfile {

UserProfile NewUserProfile(const NewProfileFacts& facts) {
    UserProfile p;
    // Sets these members to empty text explicitly. `MobileNo` and the bank, Paytm and UPI members
    // are not in the list and keep the state a new Text has, so code reading them can't count on
    // "".
    for (Text* empty :
         {&p.facebookid, &p.googleid,    &p.userId,     &p.countryName, &p.countryFlag,
          &p.emailId,    &p.photo,       &p.level,      &p.playerId,    &p.league,
          &p.gamesWon,   &p.WinRate,     &p.player2Win, &p.player3Win,  &p.player4Win,
          &p.fbFriends,  &p.isReffered,  &p.gamePlayed, &p.Password,    &p.PrivateTableWin,
          &p.RoomCode,   &p.ReferralCode})
        *empty = Text("");
    p.countryId = "0";
    p.userName = "Guest";
    p.Nickname = "Guest";
    p.registerType = Text(facts.register_type);
    p.deviceId = Text(facts.device_id);
    p.deviceType = Text(facts.device_type);
    p.isActive = true;
    p.status = true;
    p.msg = "RegistrationOrUpdate";
    p.createDate = Text(facts.create_date);
    p.devicetoken = Text(facts.devicetoken);
    p.latitude = Text(facts.latitude);
    p.longitude = Text(facts.longitude);
    return p;
}

}  // namespace korvani::records::ModelSocialProfile
