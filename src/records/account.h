/*
 * Plain value records that hold account data on its way between the backend, the store and the
 * game. The structs have no behaviour of their own: members come first, then KORVANI_RECORD names
 * them again for the record code, NewProfileFacts being the exception. A member added to a record
 * therefore belongs in both places. The macro receives names exactly as spelled, so unusual
 * spellings such as `isReffered` or `twiter` are part of a record and not free to tidy up.
 */
#pragma once

// Records of the account: the signed-in profile, the stored login, profile updates from the
// backend, sign-up and picture replies, countries, contacts, bank details, version and
// maintenance replies, and the outside sign-in services' own reply formats.

#include <string>
#include <vector>

#include "records/json.h"
#include "records/record.h"

namespace korvani::records {
namespace ModelSocialProfile {

// The numbers are written out, so a new kind should take a new number and leave these four as they
// are.
enum class LoginType : int { Login = 0, Signup = 1, Facebook = 2, Google = 3 };

}  // namespace ModelSocialProfile

// Stands outside the inner namespace, which is closed before it and reopened after it, and so uses
// the qualified name. It comes before LoginInfo, which has a member of this type. A new enumerator
// has to be listed here too.
KORVANI_ENUM(ModelSocialProfile::LoginType, Login, Signup, Facebook, Google)

namespace ModelSocialProfile {

// The signed-in player. `userId` is the backend's account key; `Password`, `MobileNo`,
// `emailId` and the bank/UPI/Paytm members are private to this device (see
// Preferences::SetUserProfile for the copy other players see).
struct UserProfile {
    Text facebookid;
    Text googleid;
    Text userId;
    // A new profile has "0" here while the country's name and flag are empty.
    Text countryId;
    Text countryName;
    Text countryFlag;
    Text userName;
    Text Nickname;
    Text registerType;
    Text emailId;
    Text photo;
    Text deviceId;
    Text deviceType;
    bool isActive = false;
    bool status = false;
    Text msg;
    Text createDate;
    Text devicetoken;
    Text level;
    // Numbers here, but Text in UpdatePlayerProfile.
    double totalEarning = 0;
    double currentGold = 0;
    Text playerId;
    Text league;
    // The win figures are Text, so arithmetic needs a conversion first. NewUserProfile starts them
    // as "" and not "0", and a conversion has to cope with that.
    Text gamesWon;
    Text WinRate;
    Text player2Win;
    Text player3Win;
    Text player4Win;
    Text latitude;
    Text longitude;
    Text fbFriends;
    Text isReffered;
    // Text here, while UpdatePlayerProfile has the count as an int.
    Text gamePlayed;
    int OnlinePlayers = 0;
    int OnlineTables = 0;
    Text Password;
    Text PrivateTableWin;
    Text RoomCode;
    bool IsBot = false;
    Text ReferralCode;
    double BonusAmt = 0;
    Text MobileNo;
    Text AcHolderName;
    Text AcNumber;
    Text IFSC;
    Text PaytmNumber;
    Text PaytmHolderName;
    Text UPIId;
    bool IsNewUser = false;
    // The lobby adds WinningBal, BonusBal and DepositBal to cap the stake a player can step to:
    // 100, 20 and 30 allow stakes up to 150. BonusPer and `currentGold` take no part in that sum.
    double WinningBal = 0;
    double BonusBal = 0;
    double BonusPer = 0;
    double DepositBal = 0;
    KORVANI_RECORD(UserProfile, facebookid, googleid, userId, countryId, countryName, countryFlag,
                   userName, Nickname, registerType, emailId, photo, deviceId, deviceType, isActive,
                   status, msg, createDate, devicetoken, level, totalEarning, currentGold, playerId,
                   league, gamesWon, WinRate, player2Win, player3Win, player4Win, latitude,
                   longitude, fbFriends, isReffered, gamePlayed, OnlinePlayers, OnlineTables,
                   Password, PrivateTableWin, RoomCode, IsBot, ReferralCode, BonusAmt, MobileNo,
                   AcHolderName, AcNumber, IFSC, PaytmNumber, PaytmHolderName, UPIId, IsNewUser,
                   WinningBal, BonusBal, BonusPer, DepositBal)
};

// What a new profile takes from the device and the store.
struct NewProfileFacts {
    std::string register_type;  // the current login kind ("Guest" for a guest)
    std::string device_id;      // the device's unique identifier
    std::string device_type;    // the platform's name
    std::string create_date;    // local time as "yyyy/MM/dd HH:mm:ss"
    std::string devicetoken;    // the stored "divice_token"
    std::string latitude;       // the stored "Latitude"
    std::string longitude;      // the stored "Longitude"
};

// A new profile with its defaults: the base of a guest profile and of a Facebook login. Texts
// are empty rather than null, names "Guest", `countryId` "0", `isActive` and `status` true.
UserProfile NewUserProfile(const NewProfileFacts& facts);

// One shape for all the login kinds, told apart by `loginType`. That member starts as Login, so
// code for another kind has to set it.
struct LoginInfo {
    Text UserName;
    Text Nickname;
    LoginType loginType = LoginType::Login;
    Text GoogleId;
    Text FacebookId;
    Text EmailId;
    Text Password;
    Text MobileNo;
    Text PicUrl;
    Text ReferralCode;
    KORVANI_RECORD(LoginInfo, UserName, Nickname, loginType, GoogleId, FacebookId, EmailId,
                   Password, MobileNo, PicUrl, ReferralCode)
};

// Covers much the same ground as UserProfile under partly different names: `TwoPlayerWins` here is
// a separate spelling from `player2Win` there, and `OnlinePlayer` from `OnlinePlayers`. Moving
// data between the two therefore takes an assignment per member.
struct UpdatePlayerProfile {
    Text photo;
    Text UserName;
    Text Nickname;
    Text countryFlag;
    Text Level;
    // This and CurrentGold are Text, whereas UserProfile keeps both as double, so copying them
    // across means parsing.
    Text TotalEarning;
    Text CurrentGold;
    Text PlayerId;
    Text League;
    Text GamesWon;
    Text WinRate;
    Text TwoPlayerWins;
    Text ThreePlayerWins;
    Text FourPlayerWins;
    Text PrivateTableWin;
    Text ReferralCode;
    double BonusAmt = 0;
    Text MobileNo;
    Text AcHolderName;
    Text AcNumber;
    Text IFSC;
    Text PaytmNumber;
    Text PaytmHolderName;
    Text UPIId;
    int OnlinePlayer = 0;
    int OnlineTables = 0;
    // An int here and Text in UserProfile: the conversion runs the other way round from the gold.
    int GamePlayed = 0;
    bool IsLoggedIn = false;
    Text CurrentPassword;
    int UnreadMsg = 0;
    bool IsNewUser = false;
    // The balances have the same names and type as in UserProfile and can be assigned directly.
    double WinningBal = 0;
    double BonusBal = 0;
    double BonusPer = 0;
    double DepositBal = 0;
    KORVANI_RECORD(UpdatePlayerProfile, photo, UserName, Nickname, countryFlag, Level, TotalEarning,
                   CurrentGold, PlayerId, League, GamesWon, WinRate, TwoPlayerWins, ThreePlayerWins,
                   FourPlayerWins, PrivateTableWin, ReferralCode, BonusAmt, MobileNo, AcHolderName,
                   AcNumber, IFSC, PaytmNumber, PaytmHolderName, UPIId, OnlinePlayer, OnlineTables,
                   GamePlayed, IsLoggedIn, CurrentPassword, UnreadMsg, IsNewUser, WinningBal,
                   BonusBal, BonusPer, DepositBal)
};

// The account members are named as in both profile records; `UserId` says whose they are.
struct BankDetailDataModel {
    Text UserId;
    Text AcHolderName;
    Text AcNumber;
    Text IFSC;
    KORVANI_RECORD(BankDetailDataModel, UserId, AcHolderName, AcNumber, IFSC)
};

struct PushNotificationMsg {
    Text Msg;
    KORVANI_RECORD(PushNotificationMsg, Msg)
};

// One version number and one store link per platform. The versions are decimal numbers, not dotted
// text: as numbers 1.10 equals 1.1 and is lower than 1.9.
struct AppVersion {
    Decimal appVersion;
    Decimal appVersionIOS;
    Text androidLink;
    Text iosLink;
    KORVANI_RECORD(AppVersion, appVersion, appVersionIOS, androidLink, iosLink)
};

struct VersionUpdate {
    // Text and not a flag, so a caller has to compare its content. MessageNotification has the
    // same form.
    Text success;
    Text message;
    Nested<AppVersion> data;
    // Sits beside `data` and not inside it, and starts as false.
    bool isPaymentActive = false;
    KORVANI_RECORD(VersionUpdate, success, message, data, isPaymentActive)
};

}  // namespace ModelSocialProfile

namespace RPCController {

// Mixes `UserId` with a lower-case `userName`; NicknameDataModel and BankDetailDataModel have no
// such member, so the spelling can't be taken from them.
struct UpdateLoginInfoModel {
    Text UserId;
    Text userName;
    Text MobileNo;
    Text ReferralCode;
    KORVANI_RECORD(UpdateLoginInfoModel, UserId, userName, MobileNo, ReferralCode)
};

struct NicknameDataModel {
    Text UserId;
    Text Nickname;
    KORVANI_RECORD(NicknameDataModel, UserId, Nickname)
};

}  // namespace RPCController

// Holds the old and the new password together, with the account they belong to. It stands directly
// in `records`, outside the inner namespaces.
struct ChangePasswordModel {
    Text CurrentPassword;
    Text NewPassword;
    Text UserId;
    KORVANI_RECORD(ChangePasswordModel, CurrentPassword, NewPassword, UserId)
};

namespace ModelJson {

struct SignUpVerificationDataModel {
    // As Text a code keeps its leading zeros: "0042" would become 42 as a number.
    Text OTP;
    Text UserId;
    Text MobileNo;
    KORVANI_RECORD(SignUpVerificationDataModel, OTP, UserId, MobileNo)
};

struct UploadMediaModel {
    Text Msg;
    // Starts as false, so a record that was never filled does not read as a successful upload.
    bool status = false;
    Text userId;
    Text picUrl;
    KORVANI_RECORD(UploadMediaModel, Msg, status, userId, picUrl)
};

struct ProfilePicData {
    Text imageUrl;
    Text Path;
    KORVANI_RECORD(ProfilePicData, imageUrl, Path)
};

// The same path and address pair as ProfilePicData, with the player's name added.
struct UpdateProfilePicNameData {
    Text Path;
    Text UserName;
    Text imageUrl;
    KORVANI_RECORD(UpdateProfilePicNameData, Path, UserName, imageUrl)
};

// The id is Text, like `countryId` in UserProfile, so the two compare without conversion.
struct CountryData {
    Text CountryId;
    Text CountryName;
    Text CountryFlag;
    KORVANI_RECORD(CountryData, CountryId, CountryName, CountryFlag)
};

struct ContactInfoModel {
    Text phoneNo;
    Text email;
    Text twiter;
    Text facebook;
    Text fbmessanger;
    Text instagram;
    Text telegram;
    Text youTube;
    Text web;
    Text privacyUrl;
    Text termsUrl;
    KORVANI_RECORD(ContactInfoModel, phoneNo, email, twiter, facebook, fbmessanger, instagram,
                   telegram, youTube, web, privacyUrl, termsUrl)
};

struct MessageData {
    Text id;
    Text title;
    Text msg;
    // Both dates are plain Text; nothing here parses them or checks that the start comes before
    // the stop.
    Text startDate;
    Text stopDate;
    Text type;
    bool isForcefully = false;
    KORVANI_RECORD(MessageData, id, title, msg, startDate, stopDate, type, isForcefully)
};

struct MessageNotification {
    Text success;
    Text message;
    // Holds the messages by value; a new record has an empty list.
    std::vector<MessageData> data;
    KORVANI_RECORD(MessageNotification, success, message, data)
};

}  // namespace ModelJson

// The Google sign-in plug-in's result.
struct User {
    Text id;
    bool status = false;
    Text event_name;
    Text error;
    Text email;
    Text displayName;
    Text givenName;
    Text familyName;
    Text photoUrl;
    Text expirationTime;
    Text obfuscatedIdentifier;
    // A list that may be empty, so check its size before taking an entry.
    std::vector<Text> grantedScopes;
    KORVANI_RECORD(User, id, status, event_name, error, email, displayName, givenName, familyName,
                   photoUrl, expirationTime, obfuscatedIdentifier, grantedScopes)
};

// One entry of the packaged country-code list.
struct CountryInfo {
    Text name;
    Text short_name;
    // Text, so a leading zero or plus sign would be kept.
    Text code;
    KORVANI_RECORD(CountryInfo, name, short_name, code)
};

// Facebook's own reply formats: the player ("/me?fields=...") and one friend.
struct FbLoginInfo {
    // The two inner structs follow the nesting of the reply, where the image address lies at
    // picture, then data, then url. Dropping a level would no longer match that shape.
    struct PictureData {
        int height = 0;
        bool is_silhouette = false;
        Text url;
        int width = 0;
        KORVANI_RECORD(PictureData, height, is_silhouette, url, width)
    };
    struct Picture {
        Nested<PictureData> data;
        KORVANI_RECORD(Picture, data)
    };
    Text id;
    Text first_name;
    Text email;
    Nested<Picture> picture;
    KORVANI_RECORD(FbLoginInfo, id, first_name, email, picture)
};

// Only name and id, both Text; the id is of the same type as FbLoginInfo's, so the two can be
// compared directly.
struct FacebookFriendsInfo {
    Text name;
    Text id;
    KORVANI_RECORD(FacebookFriendsInfo, name, id)
};

}  // namespace korvani::records
