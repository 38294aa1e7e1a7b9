/*
 * Passes the match code's reads and writes on to three stores: the process-wide statics in
 * `Constants` and `Utility`, and the saved values in `Preferences`. Nothing is cached here, so a
 * change in a store shows at the next call. Most functions only forward; the token colour and the
 * stored player count are range-checked on the way.
 */
#include "match/match_settings.h"

#include <spdlog/spdlog.h>

#include "backend/preferences.h"
#include "records/constants.h"
#include "records/json.h"
#include "records/utility.h"

namespace korvani::match::settings {
namespace {
using records::Constants;
using records::Utility;

}  // namespace

std::string GamePlay() {
    return Constants::GamePlay;
}
std::string GameType() {
    return Constants::GameType;
}
std::string GameMode() {
    return Constants::GameMode;
}
bool IsTeamUpEnabled() {
    return Constants::IsTeamUpEnabled;
}
double UserBetAmount() {
    return Constants::UserBetAmount;
}
double UserWinningAmount() {
    return Constants::UserWinningAmount;
}
void SetUserWinningAmount(double amount) {
    Constants::UserWinningAmount = amount;
}
int NumberOfPlayersPlaying() {
    return Utility::NumberOfPlayersPlaying;
}

std::vector<std::string> PlayerNames() {
    std::vector<std::string> out;
    for (const auto& [index, name] : Utility::GetPlayerNameList())
        out.push_back(name);
    return out;
}

// Only 0..3 pass: a stored 3 comes back as 3, while -1 or 4 comes back as 0.
int TokenColor() {
    const int c = Preferences::GetTokenColor();
    return c >= 0 && c <= 3 ? c : 0;
}

int UndoCount() {
    return Preferences::GetUndoCount();
}

std::string OwnUserId() {
    return Preferences::GetUserId();
}

std::string OwnPhoto() {
    const auto profile = Preferences::GetProfile();
    return profile ? profile->photo.str() : std::string();
}

bool IsPaymentActive() {
    return Preferences::GetIsPaymentActive();
}

std::string BrandName() {
    return Constants::BRAND_NAME;
}

void TakeStoredPlayerCount() {
    if (!Preferences::HasKey(PrefKeys::kPlayers)) return;
    const long long n = Preferences::GetInt(PrefKeys::kPlayers, 0);
    // Deleted before the range check, so a bad count is dropped as well and is not reported again
    // at the next call.
    Preferences::DeleteKey(PrefKeys::kPlayers);
    if (n < 2 || n > 4) {
        spdlog::warn("stored player count {} is not 2, 3 or 4; ignored", n);
        return;
    }
    // The narrowing cast cannot change the value, because the check above has already limited it
    // to 2..4.
    Utility::NumberOfPlayersPlaying = static_cast<int>(n);
}

// `players` is stored as given, without the range check that TakeStoredPlayerCount makes.
void UseLocalMatch(int players) {
    Constants::GamePlay = std::string(Constants::GamePlay_Local);
    Constants::GameType = "";
    Utility::NumberOfPlayersPlaying = players;
}

std::optional<records::ModelSocialProfile::TurnModel> StoredTurn() {
    return Preferences::GetPlayerTurn();
}

void SetStoredColor(const std::string& color_name) {
    Preferences::SetString(PrefKeys::kColor, color_name);
}

}  // namespace korvani::match::settings
