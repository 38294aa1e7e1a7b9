#pragma once

#include <string>

#include "engine/audio.h"
#include "engine/object.h"

namespace korvani::online {

// The one sound manager of the game, alive across scenes: the lobby music plays while "Lobby"
// is the active scene and only then; the searching loop plays while a search panel asks for it;
// both follow the stored switch "MusicOn", every other sound source of the scene follows
// "SoundOn" (re-applied when a switch or the scene changes, and every kReapplyFrames frames for
// sources made since). Registers itself as `Instance` while it lives. Main thread only.
class SoundManager : public engine::Behaviour<SoundManager> {
  public:
    static inline SoundManager* Instance = nullptr;
    static constexpr int kReapplyFrames = 30;
    static inline const std::string kLobbyMusicClip = "LobbyMusic";
    static inline const std::string kSearchingClip = "Searching";
    static inline const std::string kLobbyScene = "Lobby";

    engine::AudioSource* LobbyMusic = nullptr;
    engine::AudioSource* SearchingLoop = nullptr;

    // Starts (true) or stops (false) the searching loop.
    void PlaySearching(bool on);
    bool SearchingPlaying() const { return searching_; }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void ApplyEffectVolume(float volume);
    bool searching_ = false;
    int effects_applied_ = -1;  // the "SoundOn" value last applied, -1 before the first
    std::string scene_;
    int frames_ = 0;
};

// The manager's object (kept across scene loads) with its two looping sources. One per game:
// returns the existing one when there is one.
SoundManager* CreateSoundManager();

}  // namespace korvani::online
