/*
 * Keeps the profile, login, settings and match values in two key-value stores, converting records
 * to text on writing and back on reading. Everything goes through one shared State, whose store
 * pointers lead to in-memory stores until Install replaces them. Record getters share ReadStored,
 * so absent, empty and unreadable entries all come back as no value. A backend update is merged
 * into the stored profile, saved, published to the room as a reduced copy, and only then announced
 * to the reload handler.
 */
#include "backend/preferences.h"

#include <algorithm>

#include <spdlog/spdlog.h>

namespace korvani {
namespace {

using records::Text;

// The two store pointers are never null, so callers use them unchecked; publisher and
// reload_profile may be unset and are tested at each use. A copy of this struct would still point
// into the original's fallback stores.
struct State {
    MemoryPreferenceStore fallback_plain;
    MemoryPreferenceStore fallback_protected;
    IPreferenceStore* plain = &fallback_plain;
    IPreferenceStore* protected_store = &fallback_protected;
    IPlayerPropertiesPublisher* publisher = nullptr;
    std::function<void()> reload_profile;
};

State& S() {
    static State state;
    return state;
}

IPreferenceStore& Plain() {
    return *S().plain;
}
IPreferenceStore& Protected() {
    return *S().protected_store;
}

// Reads a stored record; an absent or empty key is no value, an unreadable one is logged.
template <class T>
std::optional<T> ReadStored(IPreferenceStore& store, const std::string& key) {
    // An absent key and a stored empty text look the same from here on, and neither is logged.
    std::string text = store.GetString(key);
    if (text.empty()) return std::nullopt;
    auto value = records::Read<T>(text);
    if (!value) {
        spdlog::warn("Preferences: stored \"{}\" unreadable: {}", key, value.error());
        return std::nullopt;
    }
    return std::move(value).value();
}

// Parses a number the backend sent as text; a text that is no number keeps the old value.
void MergeNumber(const Text& text, double& target, std::string_view member) {
    // A null text means no new value and is skipped silently; "12.5" sets the target to 12.5,
    // while "abc" keeps the old number and logs a warning.
    if (text.is_null()) return;
    if (auto number = records::ParseDouble(text.str())) {
        target = *number;
        return;
    }
    spdlog::warn("Preferences: getuserdata {} \"{}\" is not a number; kept {}", member, text.str(),
                 target);
}

}  // namespace

// ---- MemoryPreferenceStore ----

std::string MemoryPreferenceStore::GetString(const std::string& key,
                                             const std::string& fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    // The type must match what was stored: after SetInt(key, 1), GetString(key) gives the fallback
    // although HasKey(key) is true.
    if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
    return fallback;
}

void MemoryPreferenceStore::SetString(const std::string& key, const std::string& value) {
    values_[key] = value;
}

long long MemoryPreferenceStore::GetInt(const std::string& key, long long fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (const auto* i = std::get_if<long long>(&it->second)) return *i;
    return fallback;
}

void MemoryPreferenceStore::SetInt(const std::string& key, long long value) {
    values_[key] = value;
}

bool MemoryPreferenceStore::HasKey(const std::string& key) const {
    return values_.count(key) != 0;
}

void MemoryPreferenceStore::DeleteKey(const std::string& key) {
    values_.erase(key);
}

// ---- Wiring ----

void Preferences::Install(IPreferenceStore* plain, IPreferenceStore* protected_store) {
    // Each pointer is replaced on its own, and null goes back to the in-memory store. Values are
    // not carried over from the previous store, so anything written before installation is no
    // longer read afterwards.
    S().plain = plain ? plain : &S().fallback_plain;
    S().protected_store = protected_store ? protected_store : &S().fallback_protected;
}

void Preferences::SetPlayerPropertiesPublisher(IPlayerPropertiesPublisher* publisher) {
    S().publisher = publisher;
}

void Preferences::SetProfileReloadHandler(std::function<void()> handler) {
    S().reload_profile = std::move(handler);
}

// ---- Profile ----

std::optional<Preferences::UserProfile> Preferences::GetProfile() {
    return ReadStored<UserProfile>(Protected(), PrefKeys::kUserProfile);
}

std::string Preferences::GetUserId() {
    auto profile = GetProfile();
    return profile ? profile->userId.str() : std::string();
}

Preferences::UserProfile Preferences::PublicCopy(const UserProfile& profile) {
    // Every player in the room receives this copy; the player card reads none of these.
    UserProfile copy = profile;
    // The copy starts complete, so a new private member reaches the other players unless it is
    // added to this list. Null members stay null; the others become empty.
    for (Text* secret :
         {&copy.Password, &copy.MobileNo, &copy.emailId, &copy.AcHolderName, &copy.AcNumber,
          &copy.IFSC, &copy.PaytmNumber, &copy.PaytmHolderName, &copy.UPIId})
        if (!secret->is_null()) *secret = Text("");
    return copy;
}

void Preferences::SetUserProfile(UserProfile& profile) {
    // Saving comes before the nickname is copied over: with userName "u1" and Nickname "Ann" the
    // store keeps "u1", while the caller's object and the published copy carry "Ann". Swapping the
    // two lines would lose the stored user name.
    Protected().SetString(PrefKeys::kUserProfile, records::Write(profile));
    profile.userName = profile.Nickname;
    if (!S().publisher) return;
    records::Dict properties;
    properties.Set("user_profile", Text(records::Write(PublicCopy(profile))));
    properties.Set("UserId", Text(profile.userId.str()));
    S().publisher->SetLocalPlayerProperties(properties);
}

void Preferences::SetUpdateUserProfile(const UpdatePlayerProfile& update) {
    // Starting from the stored profile keeps the members the update doesn't carry. CurrentGold and
    // TotalEarning arrive as text and keep their old value when null or unparsable; the other
    // members are overwritten with whatever the update holds.
    auto stored = GetProfile();
    if (!stored) {
        spdlog::warn("Preferences: getuserdata reply before any profile was stored; ignored");
        return;
    }
    UserProfile& p = *stored;
    MergeNumber(update.CurrentGold, p.currentGold, "CurrentGold");
    p.OnlinePlayers = update.OnlinePlayer;
    p.OnlineTables = update.OnlineTables;
    p.userName = update.UserName;
    p.Nickname = update.Nickname;
    p.playerId = update.PlayerId;
    MergeNumber(update.TotalEarning, p.totalEarning, "TotalEarning");
    p.player2Win = update.TwoPlayerWins;
    p.player3Win = update.ThreePlayerWins;
    p.player4Win = update.FourPlayerWins;
    p.gamePlayed = Text(std::to_string(update.GamePlayed));
    p.WinRate = update.WinRate;
    p.Password = update.CurrentPassword;
    p.PrivateTableWin = update.PrivateTableWin;
    p.gamesWon = update.GamesWon;
    p.AcHolderName = update.AcHolderName;
    p.AcNumber = update.AcNumber;
    p.IFSC = update.IFSC;
    p.PaytmNumber = update.PaytmNumber;
    p.PaytmHolderName = update.PaytmHolderName;
    p.UPIId = update.UPIId;
    p.MobileNo = update.MobileNo;
    p.BonusAmt = update.BonusAmt;
    p.BonusBal = update.BonusBal;
    p.DepositBal = update.DepositBal;
    p.WinningBal = update.WinningBal;
    p.BonusPer = update.BonusPer;
    SetUserProfile(p);
    // Runs last, so a handler that calls GetProfile reads the merged profile.
    if (S().reload_profile) S().reload_profile();
}

void Preferences::UpdateUserGold(double gold) {
    auto profile = GetProfile();
    if (!profile) return;
    profile->currentGold = gold;
    // Writes the store directly instead of calling SetUserProfile, so a gold change is neither
    // published to the room nor announced to the reload handler.
    Protected().SetString(PrefKeys::kUserProfile, records::Write(*profile));
}

double Preferences::GetPlayingBal(double bet_amount) {
    auto profile = GetProfile();
    if (!profile) return 0;
    // The bonus counts up to BonusPer percent of the bet, and no further than the bonus balance.
    // With BonusPer 10, a bet of 200 and BonusBal 50, min(50, 20) adds 20; deposits of 100 and
    // winnings of 30 then give 150. If BonusBal were 5, only 5 would be added.
    double usable_bonus = std::min(profile->BonusBal, profile->BonusPer * bet_amount / 100.0);
    return profile->DepositBal + profile->WinningBal + usable_bonus;
}

// ---- Login, bank, contacts, rules, tokens ----

void Preferences::SetLoginInfo(const LoginInfo& info) {
    Protected().SetString(PrefKeys::kLoginInfo, records::Write(info));
}

std::optional<Preferences::LoginInfo> Preferences::GetLoginInfo() {
    return ReadStored<LoginInfo>(Protected(), PrefKeys::kLoginInfo);
}

void Preferences::ClearLoginInfo() {
    Protected().DeleteKey(PrefKeys::kLoginInfo);
    // The token has its own key, so deleting the login record alone would leave it behind. The
    // stored profile is not touched.
    ClearSessionToken();
}

void Preferences::SetSessionToken(const std::string& token) {
    Protected().SetString(PrefKeys::kSessionToken, token);
}

std::string Preferences::GetSessionToken() {
    return Protected().GetString(PrefKeys::kSessionToken);
}

void Preferences::ClearSessionToken() {
    Protected().DeleteKey(PrefKeys::kSessionToken);
}

void Preferences::SetBankDetail(const BankDetailDataModel& detail) {
    Plain().SetString(PrefKeys::kBankDetail, records::Write(detail));
}

std::optional<Preferences::BankDetailDataModel> Preferences::GetBankDetail() {
    return ReadStored<BankDetailDataModel>(Plain(), PrefKeys::kBankDetail);
}

void Preferences::SetContactInfo(const ContactInfoModel& info) {
    Plain().SetString(PrefKeys::kContactInfo, records::Write(info));
}

std::optional<Preferences::ContactInfoModel> Preferences::GetContactInfo() {
    return ReadStored<ContactInfoModel>(Plain(), PrefKeys::kContactInfo);
}

void Preferences::SetGameRules(const std::string& rules_json) {
    Plain().SetString(PrefKeys::kGameRules, rules_json);
}

Preferences::RulesDataModel Preferences::GetGameRules() {
    Text stored(Plain().GetString(PrefKeys::kGameRules));
    // Blank text returns default rules before any parsing, so it logs no warning. SetGameRules
    // stores its text unparsed, which means malformed rules first show up here, as a warning and
    // default rules.
    if (stored.IsBlank()) return {};
    return ReadStored<RulesDataModel>(Plain(), PrefKeys::kGameRules).value_or(RulesDataModel{});
}

void Preferences::SetFcmToken(const std::string& token) {
    Plain().SetString(PrefKeys::kFcmToken, token);
}

std::string Preferences::GetFcmToken() {
    return Plain().GetString(PrefKeys::kFcmToken);
}

void Preferences::SetPlayMode(PlayMode mode) {
    // The mode is stored by name, so renaming a member makes older entries read as NONE; a value
    // without a name is stored as "NONE".
    auto name = records::EnumName(mode);
    Plain().SetString(PrefKeys::kPlayMode, std::string(name.empty() ? "NONE" : name));
}

Preferences::PlayMode Preferences::GetPlayMode() {
    std::string name = Plain().GetString(PrefKeys::kPlayMode);
    for (const auto& member : records::EnumTraits<PlayMode>::members)
        if (member.name == name) return member.value;
    return PlayMode::NONE;
}

void Preferences::SetIsFromLogin(int value) {
    Plain().SetInt(PrefKeys::kIsFromLogin, value);
}

int Preferences::GetIsFromLogin() {
    return static_cast<int>(Plain().GetInt(PrefKeys::kIsFromLogin));
}

void Preferences::SetIsPaymentActive(bool active) {
    Plain().SetString(PrefKeys::kIsPaymentActive, active ? "true" : "false");
}

bool Preferences::GetIsPaymentActive() {
    // Only the exact text "true" counts; an absent key reads as false.
    return Plain().GetString(PrefKeys::kIsPaymentActive) == "true";
}

bool Preferences::WriteFirstStartDefaults() {
    // The marker's presence alone decides, so later starts leave the switches as the player set
    // them.
    if (!Plain().GetString(PrefKeys::kInitDefault).empty()) return false;
    Plain().SetString(PrefKeys::kInitDefault, "InitGame");
    for (const auto* key : {&PrefKeys::kSoundOn, &PrefKeys::kMusicOn, &PrefKeys::kNotificationOn,
                            &PrefKeys::kVibrationOn, &PrefKeys::kGameChatOn})
        Plain().SetInt(*key, 1);
    return true;
}

// ---- Match entries ----

void Preferences::SetTokenColor(int color_index) {
    Plain().SetInt(PrefKeys::kTokenColor, color_index);
}

int Preferences::GetTokenColor() {
    // An absent entry reads as 0, the same as a stored index 0; HasKey can tell them apart.
    return static_cast<int>(Plain().GetInt(PrefKeys::kTokenColor));
}

void Preferences::SetTurn(const std::string& turn_json) {
    Plain().DeleteKey(PrefKeys::kTurn);
    // The text is stored unparsed; GetPlayerTurn parses it, and an empty text reads back as no
    // turn.
    Plain().SetString(PrefKeys::kTurn, turn_json);
}

std::optional<Preferences::TurnModel> Preferences::GetPlayerTurn() {
    return ReadStored<TurnModel>(Plain(), PrefKeys::kTurn);
}

void Preferences::SetUndoCount(int count) {
    Plain().SetInt(PrefKeys::kUndoCount, count);
}

int Preferences::GetUndoCount() {
    return static_cast<int>(Plain().GetInt(PrefKeys::kUndoCount));
}

// ---- By key ----

std::string Preferences::GetString(const std::string& key, const std::string& fallback) {
    // This and the calls below reach only the plain store, so the keys of the profile, login
    // record and session token don't lead to their protected values here.
    return Plain().GetString(key, fallback);
}
void Preferences::SetString(const std::string& key, const std::string& value) {
    Plain().SetString(key, value);
}
long long Preferences::GetInt(const std::string& key, long long fallback) {
    return Plain().GetInt(key, fallback);
}
void Preferences::SetInt(const std::string& key, long long value) {
    Plain().SetInt(key, value);
}
bool Preferences::HasKey(const std::string& key) {
    return Plain().HasKey(key);
}
void Preferences::DeleteKey(const std::string& key) {
    Plain().DeleteKey(key);
}

}  // namespace korvani
