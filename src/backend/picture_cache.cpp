/*
 * Shows the picture behind an address in a UI image, from the disk cache when it is there and by
 * download otherwise. Both public loaders run through Load and differ only in the fallback sprite
 * and the callback. The address is hashed into a name that serves as the file in the cache folder
 * and, behind "cache/", as the sprite. Bytes are registered with DynamicSprites before an image is
 * given the sprite name, and that registration also decides whether they are a picture at all.
 */
#include "backend/picture_cache.h"

#include <sodium.h>
#include <spdlog/spdlog.h>

#include <cctype>
#include <filesystem>

#include "engine/atomic_file.h"
#include "engine/device.h"
#include "engine/http.h"
#include "engine/object.h"
#include "engine/sprites.h"
#include "engine/ui.h"

namespace korvani {
namespace {

// The picture extension of an address's last segment (query and fragment left out), or "img".
std::string PictureExtension(const std::string& address) {
    // For "a/b/Pic.JPG?v=2" the segment is "Pic.JPG?v=2", the cut leaves "Pic.JPG" and the result
    // is "jpg"; a name without a dot, or with another ending, gives "img".
    std::string name = ApplicationManager::GetFileName(address);
    name = name.substr(0, name.find_first_of("?#"));
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return "img";
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known : {"png", "jpg", "jpeg"})
        if (ext == known) return ext;
    return "img";
}

}  // namespace

std::string ApplicationManager::CachePath() {
    return engine::Application::TemporaryCachePath() + "/Resources/Cache/";
}

std::string ApplicationManager::GetFileName(const std::string& hrefLink) {
    const auto slash = hrefLink.rfind('/');
    return slash == std::string::npos ? hrefLink : hrefLink.substr(slash + 1);
}

std::string ApplicationManager::CacheFileName(const std::string& address) {
    unsigned char hash[16];
    // No key is passed, so an address gives the same name in a later run and its file is found
    // again.
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(address.data()),
                       address.size(), nullptr, 0);
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return std::string(hex) + "." + PictureExtension(address);
}

std::string ApplicationManager::SpriteName(const std::string& address) {
    return "cache/" + CacheFileName(address);
}

const std::set<std::string>& ApplicationManager::BuiltInAvatars() {
    static const std::set<std::string> names = [] {
        std::set<std::string> out;
        for (int n = 1; n <= kBuiltInAvatarCount; ++n)
            out.insert("avatar_" + std::to_string(n) + ".png");
        return out;
    }();
    return names;
}

std::string ApplicationManager::BuiltInAvatarSprite(std::string_view name) {
    std::string file(name);
    // "avatar_3" is completed to "avatar_3.png", found in the set and cut back by 4 characters;
    // "avatar_17" is not in the set and gives an empty string.
    if (!file.ends_with(".png")) file += ".png";
    if (!IsBuiltInAvatar(file)) return {};
    return file.substr(0, file.size() - 4);
}

bool ApplicationManager::IsBuiltInAvatar(const std::string& name) {
    return BuiltInAvatars().count(name) != 0;
}

void ApplicationManager::GetImageFromURL(const std::string& defaultImagePath,
                                         engine::Image* image) {
    Load(defaultImagePath, image, kNoAvatar, nullptr);
}

void ApplicationManager::GetImageFromURL(const std::string& defaultImagePath, engine::Image* image,
                                         std::function<void()> OnDownload) {
    Load(defaultImagePath, image, kBannerNotFound, std::move(OnDownload));
}

void ApplicationManager::Load(const std::string& address, engine::Image* image,
                              std::string_view fallback, std::function<void()> on_download) {
    if (!image) return;
    // Runs on each path below, cached or not; a null image has already returned without calling
    // back.
    auto done = [on_download] {
        if (on_download) on_download();
    };
    const std::string folder = CachePath();
    engine::MakeDirectories(folder, 0700);
    if (address.empty()) {
        image->sprite = std::string(fallback);
        done();
        return;
    }
    const std::string file = folder + CacheFileName(address);
    const std::string sprite = SpriteName(address);
    if (auto cached = engine::ReadWholeFile(file)) {
        if (engine::DynamicSprites::Put(sprite, std::move(*cached))) {
            image->sprite = sprite;
            done();
            return;
        }
        // Not a picture (a damaged file): fetch it again.
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
    // The image can be gone when the reply arrives, so the callback holds a Ref and tests Get()
    // for null instead of keeping the raw pointer.
    engine::Ref<engine::Image> target(image);
    const std::string fallback_sprite(fallback);
    engine::Http::GetBytes(address)->OnDone(
        [target, file, sprite, fallback_sprite, done](const engine::HttpResponse& response) {
            // Nothing is cached here, so the next Load of the address requests it again.
            if (!response.ok) {
                spdlog::warn("WWW ERROR texture {}", response.error);
                done();
                return;
            }
            const bool picture = engine::DynamicSprites::Put(sprite, response.body);
            if (picture) {
                // A failed write only costs a later download; the picture is already registered
                // and is still shown.
                if (auto error = engine::WriteFileAtomically(file, response.body, 0600))
                    spdlog::warn("ApplicationManager: picture not cached: {}", *error);
            } else {
                spdlog::warn("ApplicationManager: download is no PNG or JPEG picture");
            }
            if (engine::Image* img = target.Get()) img->sprite = picture ? sprite : fallback_sprite;
            done();
        });
}

void ApplicationManager::DeleteCache() {
    std::error_code ec;
    // With ec, a missing folder gives an empty loop instead of an exception; subfolders stay,
    // since only regular files are removed.
    for (const auto& entry : std::filesystem::directory_iterator(CachePath(), ec))
        if (entry.is_regular_file(ec)) std::filesystem::remove(entry.path(), ec);
    spdlog::info("Clear Temp Data....");
}

}  // namespace korvani
