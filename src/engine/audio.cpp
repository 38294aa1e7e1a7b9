/*
 * Keeps the book on playing sounds, for the silent back end and for the sources on objects. A
 * source holds only voice ids: one for its main clip and a list for its one-shots, with 0 meaning
 * no voice. Each request goes to the current engine's back end, and without an engine the source
 * methods do nothing. Volume and mute are combined when a voice starts or SetVolume is called, so
 * changing `mute` alone does not touch a voice already playing.
 */
#include "engine/audio.h"

#include <algorithm>

#include "engine/engine.h"

namespace korvani::engine {

// ---------------------------------------------------------------- silent back end

VoiceId SilentAudio::Play(const std::string& clip, float volume, bool loop) {
    if (clip.empty()) return 0;
    // Ids count up from 1, which keeps 0 free for "nothing plays".
    const VoiceId id = next_++;
    auto it = lengths_.find(clip);
    voices_[id] = {clip, volume, loop, it == lengths_.end() ? 1.0 : it->second};
    history_.push_back({clip, volume, loop});
    return id;
}

void SilentAudio::Stop(VoiceId voice) {
    voices_.erase(voice);
}

bool SilentAudio::IsPlaying(VoiceId voice) const {
    return voices_.count(voice) > 0;
}

void SilentAudio::SetVolume(VoiceId voice, float volume) {
    if (auto it = voices_.find(voice); it != voices_.end()) it->second.volume = volume;
}

float SilentAudio::VoiceVolume(VoiceId voice) const {
    auto it = voices_.find(voice);
    return it == voices_.end() ? 0 : it->second.volume;
}

// Only non-looping voices run down. A clip of 1 s with steps of 0.5 s is removed in the second
// update.
void SilentAudio::Update(double dt_s) {
    for (auto it = voices_.begin(); it != voices_.end();) {
        if (!it->second.loop) it->second.remaining_s -= dt_s;
        if (!it->second.loop && it->second.remaining_s <= 0)
            it = voices_.erase(it);
        else
            ++it;
    }
}

int SilentAudio::CountPlayed(const std::string& clip) const {
    return static_cast<int>(std::count_if(history_.begin(), history_.end(),
                                          [&](const Played& p) { return p.clip == clip; }));
}

// ---------------------------------------------------------------- sources

namespace {

AudioBackend* Backend() {
    Engine* e = Engine::Current();
    return e ? &e->Audio() : nullptr;
}

}  // namespace

// The voice ids are left out on purpose: a copy that shared them would stop the original's sounds
// when it is destroyed.
AudioSource::AudioSource(const AudioSource& other)
    : Behaviour(other),
      clip(other.clip),
      loop(other.loop),
      play_on_awake(other.play_on_awake),
      mute(other.mute),
      volume_(other.volume_) {}

AudioSource::~AudioSource() {
    if (AudioBackend* b = Backend()) {
        if (voice_) b->Stop(voice_);
        for (VoiceId v : one_shots_)
            b->Stop(v);
    }
}

void AudioSource::SetVolume(float volume) {
    // The clamped value is kept even while muted. One-shots already playing keep the volume they
    // started with.
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (AudioBackend* b = Backend(); b && voice_) b->SetVolume(voice_, mute ? 0 : volume_);
}

void AudioSource::Play() {
    AudioBackend* b = Backend();
    if (!b || !IsActiveAndEnabled()) return;
    if (voice_) b->Stop(voice_);
    // Becomes 0 when the back end cannot play the clip, so IsPlaying then answers false.
    voice_ = b->Play(clip, mute ? 0 : volume_, loop);
}

void AudioSource::Stop() {
    AudioBackend* b = Backend();
    if (!b) return;
    if (voice_) b->Stop(voice_);
    voice_ = 0;
    for (VoiceId v : one_shots_)
        b->Stop(v);
    one_shots_.clear();
}

bool AudioSource::IsPlaying() const {
    AudioBackend* b = Backend();
    return b && voice_ && b->IsPlaying(voice_);
}

void AudioSource::PlayOneShot(const std::string& one_shot, float volume_scale) {
    AudioBackend* b = Backend();
    if (!b || !IsActiveAndEnabled()) return;
    // Finished voices are dropped here, which keeps the list from growing with every shot.
    std::erase_if(one_shots_, [b](VoiceId v) { return !b->IsPlaying(v); });
    // The scale multiplies the source's volume: 0.5 with a scale of 0.4 plays at 0.2.
    if (VoiceId v = b->Play(one_shot, mute ? 0 : volume_ * volume_scale, false))
        one_shots_.push_back(v);
}

void AudioSource::OnEnable() {
    // A source that is already sounding is not restarted.
    if (play_on_awake && !IsPlaying()) Play();
}

float AudioListener::Volume() {
    return Engine::Get().App().listener_volume;
}

void AudioListener::SetVolume(float volume) {
    Engine& e = Engine::Get();
    // The application keeps the value that Volume reads back; the back end gets the same clamped
    // number.
    e.App().listener_volume = std::clamp(volume, 0.0f, 1.0f);
    e.Audio().SetMasterVolume(e.App().listener_volume);
}

}  // namespace korvani::engine
