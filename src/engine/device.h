#pragma once

#include <string>

#include "engine/event.h"

namespace korvani::engine {

enum class NetworkReachability { kNotReachable, kReachableViaCarrier, kReachableViaLocalArea };

// Device facts and application notices. Static facade over the current Engine.
class Application {
  public:
    static std::string Platform();  // "Linux"
    static std::string Version();   // the build's version text, e.g. "2.1"
    // Made once (random 128-bit hex) and kept in the data folder.
    static std::string DeviceUniqueIdentifier();
    static NetworkReachability InternetReachability();
    static void SetInternetReachability(NetworkReachability r);
    static std::string DataPath();
    // "<data>/cache", created on demand.
    static std::string TemporaryCachePath();
    static void ClearTemporaryCache();
    static bool IsPaused();
    // Raised with true on pause (minimise), false on resume; components also get
    // OnApplicationPause. Back ends or tests call RaisePause.
    static Event<bool>& PauseChanged();
    static void RaisePause(bool paused);
    static void Quit();
    static bool IsQuitting();
    // Debug-level engine logging on or off (spdlog level of the engine's logger).
    static void SetDebugLogging(bool on);
    static bool DebugLogging();
};

}  // namespace korvani::engine
