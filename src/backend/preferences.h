#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "backend/preference_store.h"
#include "records/account.h"
#include "records/lobby.h"
#include "records/match_records.h"
#include "records/utility.h"

namespace korvani {

// The exact store keys and their value forms.
namespace PrefKeys {
inline const std::string kUserProfile = "user_profile";  // protected store
inline const std::string kLoginInfo = "login_info";      // protected store
// The session token the backend issued at sign-in (bearer of the plain HTTP requests, presented
// by the relay connection); protected store.
inline const std::string kSessionToken = "session_token";
inline const std::string kBankDetail = "bank_detail";
inline const std::string kContactInfo = "contact_info";
inline const std::string kGameRules = "game_rules";
inline const std::string kFcmToken = "fcm_token";
inline const std::string kDeviceToken = "DeviceToken";
inline const std::string kPlayMode = "playMode";
inline const std::string kIsFromLogin = "is_from_login";
inline const std::string kIsPaymentActive = "isPaymentActive";
inline const std::string kLinkForAndroidAppUpdate = "LinkForAndroidAppUpdate";
inline const std::string kLinkFoIosAppUpdate = "LinkFoIosAppUpdate";
inline const std::string kInitDefault = "Init_default";
inline const std::string kSoundOn = "SoundOn";
inline const std::string kMusicOn = "MusicOn";
inline const std::string kNotificationOn = "NotificationOn";
inline const std::string kVibrationOn = "VibrationOn";
inline const std::string kGameChatOn = "GameChatOn";
inline const std::string kNotificationFreindsOnlineOn = "NotificationFreindsOnlineOn";
inline const std::string kAllowBuddyRequestsOn = "AllowBuddyRequestsOn";
inline const std::string kHideOnlineStatusOn = "HideOnlineStatusOn";
inline const std::string kLatitude = "Latitude";
inline const std::string kLongitude = "Longitude";
inline const std::string kCurrentGold = "CURRENT_GOLD";
inline const std::string kIsRefered = "IS_REFERED";
inline const std::string kUserId = "UserId";
inline const std::string kPhoto = "PHOTO";
inline const std::string kUserName = "USER_NAME";
inline const std::string kCountryId = "COUNRTY_ID";
inline const std::string kReferCode = "REFFERCODE";
inline const std::string kDiviceToken = "divice_token";
// The match's entries.
inline const std::string kTokenColor = "tokenColor";
inline const std::string kTurn = "Turn";
inline const std::string kColor = "Color";
inline const std::string kPlayers = "Players";
inline const std::string kUndoCount = "undo_count";
}  // namespace PrefKeys

// The static facade over the device's stores: it owns every key name and value form, keeps the
// signed-in profile and the login record (both carry the password, so both live in the
// protected store), and the other values in the plain store. Installed once at start with the
// two stores; the relay manager adds the publisher for the local player's properties. Reads of
// absent or unreadable values give "no value" (logged when unreadable); nothing throws. Main
// thread only.
class Preferences {
  public:
    using UserProfile = records::ModelSocialProfile::UserProfile;
    using LoginInfo = records::ModelSocialProfile::LoginInfo;
    using UpdatePlayerProfile = records::ModelSocialProfile::UpdatePlayerProfile;
    using BankDetailDataModel = records::ModelSocialProfile::BankDetailDataModel;
    using ContactInfoModel = records::ModelJson::ContactInfoModel;
    using RulesDataModel = records::RPCController::RulesDataModel;
    using TurnModel = records::ModelSocialProfile::TurnModel;
    using PlayMode = records::Utility::PlayMode;

    // Wiring. The stores outlive every use; passing nullptr uninstalls.
    static void Install(IPreferenceStore* plain, IPreferenceStore* protected_store);
    static void SetPlayerPropertiesPublisher(IPlayerPropertiesPublisher* publisher);
    // Called after a "getuserdata" merge so an open profile popup reloads its fields.
    static void SetProfileReloadHandler(std::function<void()> handler);

    // ---- Profile ----
    static std::optional<UserProfile> GetProfile();
    static std::string GetUserId();
    // Stores the profile, then publishes the copy other players see: the nickname in `userName`
    // (the caller's object gets it too) and the private members blanked.
    static void SetUserProfile(UserProfile& profile);
    static void SetUpdateUserProfile(const UpdatePlayerProfile& update);
    static void UpdateUserGold(double gold);
    static double GetPlayingBal(double bet_amount);
    // The profile as other players in a room see it.
    static UserProfile PublicCopy(const UserProfile& profile);

    // ---- Login, bank, contacts, rules, tokens ----
    static void SetLoginInfo(const LoginInfo& info);
    static std::optional<LoginInfo> GetLoginInfo();
    static void ClearLoginInfo();
    // The session token lives beside the login record and ends with it at every logout.
    static void SetSessionToken(const std::string& token);
    static std::string GetSessionToken();
    static void ClearSessionToken();
    static void SetBankDetail(const BankDetailDataModel& detail);
    static std::optional<BankDetailDataModel> GetBankDetail();
    static void SetContactInfo(const ContactInfoModel& info);
    static std::optional<ContactInfoModel> GetContactInfo();
    static void SetGameRules(const std::string& rules_json);
    static RulesDataModel GetGameRules();
    static void SetFcmToken(const std::string& token);
    static std::string GetFcmToken();
    static void SetPlayMode(PlayMode mode);
    static PlayMode GetPlayMode();
    static void SetIsFromLogin(int value);
    static int GetIsFromLogin();
    static void SetIsPaymentActive(bool active);  // "true" / "false"
    static bool GetIsPaymentActive();
    // First start: "Init_default" = "InitGame" and the five main switches on. Returns whether it
    // was the first start.
    static bool WriteFirstStartDefaults();

    // ---- Match entries ----
    static void SetTokenColor(int color_index);
    static int GetTokenColor();
    static void SetTurn(const std::string& turn_json);
    static std::optional<TurnModel> GetPlayerTurn();
    static void SetUndoCount(int count);
    static int GetUndoCount();

    // ---- By key, in the plain store ("Color", "Players", the switches, the links) ----
    static std::string GetString(const std::string& key, const std::string& fallback = "");
    static void SetString(const std::string& key, const std::string& value);
    static long long GetInt(const std::string& key, long long fallback = 0);
    static void SetInt(const std::string& key, long long value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
};

}  // namespace korvani
