#pragma once

#include "records/account.h"

namespace korvani {

// A new profile with the defaults of a guest: device identifier and platform from the engine,
// the local time, the login kind of Constants::User_Type and the stored "divice_token",
// "Latitude" and "Longitude". Needs a current engine. Main thread only.
records::ModelSocialProfile::UserProfile NewDeviceUserProfile();

// Local time formatted "yyyy/MM/dd HH:mm:ss".
std::string LocalTimeText();

}  // namespace korvani
