#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace korvani::engine {
class Image;
}

namespace korvani {

// Pictures from addresses (profile pictures, flags, banners, offers) shown in UI images, with a
// file cache in the temporary cache folder so a picture is downloaded once. A cache file's name
// is derived from the whole address by a hash (32 hex digits and the address's own picture
// extension), so two addresses never share a file and no address can name a path outside the
// cache folder. Only bytes that are a PNG or JPEG picture are cached or shown. Static, no state
// besides the files; main thread only (downloads complete in the frame loop).
class ApplicationManager {
  public:
    static constexpr std::string_view kNoAvatar = "no_avatar";
    static constexpr std::string_view kBannerNotFound = "banner_notfound";
    // The generic silhouette, shown where no player is known yet (empty search rows).
    static constexpr std::string_view kBuiltInAvatarSprite = "avatar";
    // How many avatars are built in ("avatar_1.png" .. "avatar_16.png", painted as the sprites
    // "avatar_1" .. "avatar_16").
    static constexpr int kBuiltInAvatarCount = 16;

    // "<temporary cache>/Resources/Cache/".
    static std::string CachePath();
    // The last "/"-separated segment of the address (the whole address without a "/").
    static std::string GetFileName(const std::string& hrefLink);
    // The cache file name for an address (see the class comment).
    static std::string CacheFileName(const std::string& address);
    // The sprite name under which a downloaded picture is shown.
    static std::string SpriteName(const std::string& address);

    // Cached download of a profile picture or flag into `image`; fallback "no_avatar".
    static void GetImageFromURL(const std::string& defaultImagePath, engine::Image* image);
    // The same for banners and offers; fallback "banner_notfound". `OnDownload` runs once the
    // picture is shown or given up (also after a failed download).
    static void GetImageFromURL(const std::string& defaultImagePath, engine::Image* image,
                                std::function<void()> OnDownload);
    // Deletes every file in the cache folder.
    static void DeleteCache();

    // Names of the avatars built into the application (a profile picture of one of these names
    // is never downloaded).
    static const std::set<std::string>& BuiltInAvatars();
    static bool IsBuiltInAvatar(const std::string& name);
    // The sprite of a built-in avatar name ("avatar_3.png" or "avatar_3" give "avatar_3"), or
    // empty for any other name.
    static std::string BuiltInAvatarSprite(std::string_view name);

  private:
    static void Load(const std::string& address, engine::Image* image, std::string_view fallback,
                     std::function<void()> on_download);
};

}  // namespace korvani
