/*
 * Fills a guest's new profile from engine facts, the clock and three stored preferences, which
 * arrive as empty strings when their keys were never set.
 */
#include "backend/new_user_profile.h"

#include <ctime>

#include "backend/preferences.h"
#include "engine/device.h"
#include "records/constants.h"

namespace korvani {

std::string LocalTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    // A four-digit year gives 19 characters, which fit the 32 bytes with their terminator; n
    // leaves the terminator out, and would be 0, giving an empty text, if they did not fit.
    std::size_t n = std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S", &local);
    return std::string(buffer, n);
}

records::ModelSocialProfile::UserProfile NewDeviceUserProfile() {
    records::ModelSocialProfile::NewProfileFacts facts;
    facts.register_type = records::Constants::User_Type;
    facts.device_id = engine::Application::DeviceUniqueIdentifier();
    facts.device_type = engine::Application::Platform();
    facts.create_date = LocalTimeText();
    facts.devicetoken = Preferences::GetString(PrefKeys::kDiviceToken);
    facts.latitude = Preferences::GetString(PrefKeys::kLatitude);
    facts.longitude = Preferences::GetString(PrefKeys::kLongitude);
    return records::ModelSocialProfile::NewUserProfile(facts);
}

}  // namespace korvani
