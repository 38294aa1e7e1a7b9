/*
 * Keeps the lobby music, the searching loop and the effect volumes in line with the player's two
 * sound switches and the active scene. Update polls all of this every frame, so a changed switch
 * needs no notification. The searching loop alone is started and stopped from outside, through
 * PlaySearching.
 */
#include "online/sound_manager.h"

#include "backend/preferences.h"
#include "engine/scene.h"

namespace korvani::online {

namespace {

bool SwitchOn(const std::string& key) {
    // A switch with no stored value counts as on.
    return Preferences::GetInt(key, 1) != 0;
}

}  // namespace

void SoundManager::Awake() {
    Instance = this;
}

void SoundManager::OnDestroy() {
    // Awake overwrites Instance unconditionally, so an older manager destroyed later must not
    // clear the newer one's pointer.
    if (Instance == this) Instance = nullptr;
}

void SoundManager::PlaySearching(bool on) {
    searching_ = on;
    if (!SearchingLoop) return;
    if (!on) {
        // A repeated request while the loop is playing does not restart it.
        SearchingLoop->Stop();
    } else if (!SearchingLoop->IsPlaying()) {
        SearchingLoop->Play();
    }
}

void SoundManager::ApplyEffectVolume(float volume) {
    for (engine::AudioSource* source :
         engine::GameObject::FindObjectsOfType<engine::AudioSource>(true))
        if (source != LobbyMusic && source != SearchingLoop) source->SetVolume(volume);
}

void SoundManager::Update() {
    // Switching music off only mutes it: the sources keep playing at volume 0.
    const float music = SwitchOn(PrefKeys::kMusicOn) ? 1.0f : 0.0f;
    if (LobbyMusic) LobbyMusic->SetVolume(music);
    if (SearchingLoop) SearchingLoop->SetVolume(music);

    const std::string& scene = engine::SceneManager::ActiveSceneName();
    if (LobbyMusic) {
        const bool in_lobby = scene == kLobbyScene;
        if (in_lobby && !LobbyMusic->IsPlaying()) LobbyMusic->Play();
        if (!in_lobby && LobbyMusic->IsPlaying()) LobbyMusic->Stop();
    }

    const int effects = SwitchOn(PrefKeys::kSoundOn) ? 1 : 0;
    // The frame counter advances only when switch and scene are unchanged; the periodic pass
    // reaches sources created since the last one.
    if (effects != effects_applied_ || scene != scene_ || ++frames_ >= kReapplyFrames) {
        ApplyEffectVolume(static_cast<float>(effects));
        effects_applied_ = effects;
        scene_ = scene;
        frames_ = 0;
    }
}

void SoundManager::RemapReferences(const engine::CloneMap& map) {
    // Without this a cloned manager would still drive the original's audio sources.
    map.RemapInPlace(LobbyMusic);
    map.RemapInPlace(SearchingLoop);
}

SoundManager* CreateSoundManager() {
    if (SoundManager::Instance) return SoundManager::Instance;
    if (engine::GameObject* existing = engine::GameObject::Find("SoundManager"))
        if (auto* manager = existing->GetComponent<SoundManager>()) return manager;
    engine::GameObject* object = engine::GameObject::Create("SoundManager");
    engine::GameObject::DontDestroyOnLoad(object);
    auto* manager = object->AddComponent<SoundManager>();
    manager->LobbyMusic = object->AddComponent<engine::AudioSource>();
    manager->LobbyMusic->clip = SoundManager::kLobbyMusicClip;
    manager->LobbyMusic->loop = true;
    manager->SearchingLoop = object->AddComponent<engine::AudioSource>();
    manager->SearchingLoop->clip = SoundManager::kSearchingClip;
    manager->SearchingLoop->loop = true;
    return manager;
}

}  // namespace korvani::online
