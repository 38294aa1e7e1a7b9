#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"

struct Mix_Chunk;

namespace korvani::engine::sdl {

// The SDL_mixer audio back end. The clips are the synthesised sounds (sound_synth.h), made once
// when the device opens. Each voice is one mixer channel; a voice id stays unique even when its
// channel is reused, so a stale id never stops or turns down someone else's sound. Owner: the
// application; main thread only (the mixer's own thread only reads the chunks).
class SdlAudio final : public AudioBackend {
  public:
    static constexpr int kChannelsMax = 32;

    // The back end, or null when the audio device cannot be opened (no sound card): the
    // caller then uses the silent back end.
    static std::unique_ptr<SdlAudio> Open();
    ~SdlAudio() override;

    VoiceId Play(const std::string& clip, float volume, bool loop) override;
    void Stop(VoiceId voice) override;
    bool IsPlaying(VoiceId voice) const override;
    void SetVolume(VoiceId voice, float volume) override;
    void SetMasterVolume(float volume) override;

    bool HasClip(const std::string& clip) const { return chunks_.contains(clip); }

  private:
    SdlAudio() = default;
    int ChannelOf(VoiceId voice) const;
    void ApplyVolume(int channel);

    std::map<std::string, Mix_Chunk*> chunks_;
    VoiceId channel_voice_[kChannelsMax] = {};
    float channel_volume_[kChannelsMax] = {};
    float master_volume_ = 1;
    VoiceId next_voice_ = 1;
};

// The SDL_mixer back end when the device opens, else the engine's silent one.
std::unique_ptr<AudioBackend> OpenAudioBackend();

}  // namespace korvani::engine::sdl
