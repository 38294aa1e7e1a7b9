/*
 * Plays synthesised sounds through SDL_mixer. Opening renders each known sound to an in-memory WAV
 * and keeps the decoded chunk by name; playing puts a chunk on a free channel and records a fresh
 * voice id for it. Later calls look that id up again and do nothing when the channel has moved on
 * to another voice. When the device does not open, the caller gets a silent back end instead.
 */
#include "engine/sdl/sdl_audio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "engine/sdl/sound_synth.h"

namespace korvani::engine::sdl {

std::unique_ptr<SdlAudio> SdlAudio::Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        spdlog::info("audio: no audio subsystem ({}); sound is off", SDL_GetError());
        return nullptr;
    }
    if (Mix_OpenAudio(kSynthSampleRate, AUDIO_S16SYS, 2, 1024) != 0) {
        spdlog::info("audio: cannot open the device ({}); sound is off", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_AllocateChannels(kChannelsMax);
    std::unique_ptr<SdlAudio> audio(new SdlAudio());
    for (const std::string& name : SynthSoundNames()) {
        const auto wav = EncodeWav(SynthesiseSound(name), kSynthSampleRate);
        // The stream only points into `wav`, which dies with this iteration. That works because
        // the load decodes into a chunk of its own, and the 1 makes it close the stream.
        SDL_RWops* rw = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
        Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
        if (!chunk) {
            spdlog::warn("audio: cannot load sound {}: {}", name, Mix_GetError());
            continue;
        }
        audio->chunks_[name] = chunk;
    }
    spdlog::debug("audio: {} sounds ready", audio->chunks_.size());
    return audio;
}

SdlAudio::~SdlAudio() {
    // Channels stop before their chunks are freed, since the mixer reads the chunks while it
    // plays.
    Mix_HaltChannel(-1);
    for (auto& [name, chunk] : chunks_)
        Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlAudio::ChannelOf(VoiceId voice) const {
    // Zero marks a channel with no voice, so an id of 0 must not reach the search: it would match
    // an idle channel.
    if (voice <= 0) return -1;
    for (int c = 0; c < kChannelsMax; ++c) {
        if (channel_voice_[c] == voice) return c;
    }
    return -1;
}

void SdlAudio::ApplyVolume(int channel) {
    // The voice's own volume is stored unscaled, so a new master volume can be applied again.
    // Voice 0.5 at master 0.5 gives 0.25, or 32 of the mixer's 128.
    const float v = std::clamp(channel_volume_[channel] * master_volume_, 0.0f, 1.0f);
    Mix_Volume(channel, static_cast<int>(std::lround(v * MIX_MAX_VOLUME)));
}

VoiceId SdlAudio::Play(const std::string& clip, float volume, bool loop) {
    const auto it = chunks_.find(clip);
    if (it == chunks_.end()) return 0;
    const int channel = Mix_PlayChannel(-1, it->second, loop ? -1 : 0);
    if (channel < 0 || channel >= kChannelsMax) return 0;  // every channel busy
    const VoiceId voice = next_voice_++;
    // Overwriting the old id is what makes it stale. A sound that ends by itself keeps its id here
    // until then, so IsPlaying also asks the mixer.
    channel_voice_[channel] = voice;
    channel_volume_[channel] = volume;
    ApplyVolume(channel);
    return voice;
}

void SdlAudio::Stop(VoiceId voice) {
    const int channel = ChannelOf(voice);
    if (channel < 0) return;
    Mix_HaltChannel(channel);
    channel_voice_[channel] = 0;
}

bool SdlAudio::IsPlaying(VoiceId voice) const {
    const int channel = ChannelOf(voice);
    return channel >= 0 && Mix_Playing(channel) != 0;
}

void SdlAudio::SetVolume(VoiceId voice, float volume) {
    const int channel = ChannelOf(voice);
    if (channel < 0) return;
    channel_volume_[channel] = volume;
    ApplyVolume(channel);
}

void SdlAudio::SetMasterVolume(float volume) {
    master_volume_ = std::clamp(volume, 0.0f, 1.0f);
    for (int c = 0; c < kChannelsMax; ++c) {
        if (channel_voice_[c] != 0) ApplyVolume(c);
    }
}

std::unique_ptr<AudioBackend> OpenAudioBackend() {
    if (auto audio = SdlAudio::Open()) return audio;
    return std::make_unique<SilentAudio>();
}

}  // namespace korvani::engine::sdl
