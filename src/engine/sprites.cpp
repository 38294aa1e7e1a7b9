/*
 * Checks incoming picture bytes by size and leading signature, then keeps them in the current
 * Engine's app state with a version number. The lookups read that same map, so nothing is held
 * here and a replaced name shows up as a changed version.
 */
#include "engine/sprites.h"

#include "engine/engine.h"

namespace korvani::engine {
namespace {

bool LooksLikePicture(const std::string& b) {
    static const char kPng[] = "\x89PNG\r\n\x1a\n";
    if (b.size() >= 8 && b.compare(0, 8, kPng, 8) == 0) return true;
    return b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF &&
           static_cast<unsigned char>(b[1]) == 0xD8 && static_cast<unsigned char>(b[2]) == 0xFF;
}

}  // namespace

bool DynamicSprites::Put(const std::string& name, std::string encoded) {
    if (name.empty() || encoded.size() > kPictureBytesMax || !LooksLikePicture(encoded))
        return false;
    auto& app = Engine::Get().App();
    // The counter is shared by all names, so a name removed at version 5 and put again gets 6 or
    // higher, not 5 again.
    app.sprites[name] = {std::move(encoded), ++app.sprite_version};
    return true;
}

bool DynamicSprites::Has(const std::string& name) {
    return Engine::Get().App().sprites.count(name) > 0;
}

void DynamicSprites::Remove(const std::string& name) {
    Engine::Get().App().sprites.erase(name);
}

const std::string* DynamicSprites::Bytes(const std::string& name) {
    auto& s = Engine::Get().App().sprites;
    auto it = s.find(name);
    return it == s.end() ? nullptr : &it->second.first;
}

std::uint64_t DynamicSprites::Version(const std::string& name) {
    auto& s = Engine::Get().App().sprites;
    auto it = s.find(name);
    return it == s.end() ? 0 : it->second.second;
}

}  // namespace korvani::engine
