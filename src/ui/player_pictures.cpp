/*
 * Turns a player's picture, key or country into a sprite name and puts pictures on their holders.
 * Both ShowPlayerPicture overloads go through one template, which prefers a built-in avatar and
 * otherwise shows the key's stable avatar, also while a download runs. Flags are looked up in a
 * country table parsed from the packaged JSON.
 */
#include "ui/player_pictures.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <map>

#include "backend/country_codes.h"
#include "backend/picture_cache.h"
#include "backend/rest_client.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "engine/world_components.h"

namespace korvani::ui {
namespace {

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Country name and two-letter code of the packaged list, both in capitals.
struct Countries {
    std::map<std::string, std::string> code_of_name;
    std::map<std::string, bool> codes;
};

// Parsed on the first call and kept for the run. Parsing is told not to throw, so malformed JSON
// yields a value that is no array and the list stays empty.
const Countries& CountryList() {
    static const Countries list = [] {
        Countries c;
        const auto json = nlohmann::json::parse(kCountryCodesJson, nullptr, false);
        if (!json.is_array()) return c;
        for (const auto& entry : json) {
            if (!entry.is_object()) continue;
            const std::string code = Upper(entry.value("short_name", ""));
            if (code.size() != 2) continue;
            c.codes[code] = true;
            c.code_of_name[Upper(entry.value("name", ""))] = code;
        }
        return c;
    }();
    return list;
}

template <class Holder>
void Show(Holder* holder, const std::string& picture, std::string_view key) {
    if (!holder) return;
    holder->color = engine::Color::White();
    const std::string stable = StableAvatarSprite(key);
    if (picture.empty()) {
        holder->sprite = stable;
        return;
    }
    const std::string built_in = ApplicationManager::BuiltInAvatarSprite(picture);
    if (!built_in.empty()) {
        holder->sprite = built_in;
        return;
    }
    // Set before the request, so that a picture delivered at once is not overwritten by the
    // avatar.
    holder->sprite = stable;
    // The holder may be destroyed before the picture arrives; the Ref then gives null and the
    // answer is dropped.
    engine::Ref<Holder> target(holder);
    RestClient::LoadProfilePicture(picture, [target](const std::string& sprite) {
        if (Holder* h = target.Get()) h->sprite = sprite;
    });
}

}  // namespace

std::string StableAvatarSprite(std::string_view key) {
    // FNV-1a: stable across runs and platforms, unlike std::hash.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : key)
        h = (h ^ c) * 16777619u;
    // Folds high bits into the low ones, which weigh most in the remainder below.
    h ^= h >> 13;
    return "avatar_" + std::to_string(1 + h % ApplicationManager::kBuiltInAvatarCount);
}

std::string NextAvatarSprite(const std::string& sprite) {
    const std::string built_in = ApplicationManager::BuiltInAvatarSprite(sprite);
    if (built_in.empty()) return sprite;
    const int n = std::stoi(built_in.substr(std::string_view("avatar_").size()));
    // The remainder is taken before adding one, so numbers stay in 1 to the count: with 16
    // avatars, 3 gives 4 and 16 gives 0 + 1.
    return "avatar_" + std::to_string(n % ApplicationManager::kBuiltInAvatarCount + 1);
}

void ShowPlayerPicture(engine::Image* image, const std::string& picture, std::string_view key) {
    Show(image, picture, key);
}

void ShowPlayerPicture(engine::SpriteRenderer* sprite, const std::string& picture,
                       std::string_view key) {
    Show(sprite, picture, key);
}

std::string FlagSprite(std::string_view flag, std::string_view country_name) {
    const Countries& list = CountryList();
    // "flags/in.png" becomes "FLAGS/IN" here and "IN" below; a name without a dot is taken whole.
    std::string code = Upper(flag.substr(0, flag.find('.')));
    if (const auto slash = code.rfind('/'); slash != std::string::npos)
        code = code.substr(slash + 1);
    if (list.codes.contains(code)) return "flag_" + code;
    if (const auto it = list.code_of_name.find(Upper(country_name)); it != list.code_of_name.end())
        return "flag_" + it->second;
    return {};
}

}  // namespace korvani::ui
