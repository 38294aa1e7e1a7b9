#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"

namespace korvani::engine {

using VoiceId = int;

// What actually makes sound. The SDL_mixer back end lives in engine/sdl; the silent one below
// serves tests and tools. Clips are named ("DiceRoll"); the back end maps names to sounds. Main
// thread only.
class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    // A new voice playing `clip`; 0 when the clip is unknown or nothing can play.
    virtual VoiceId Play(const std::string& clip, float volume, bool loop) = 0;
    virtual void Stop(VoiceId voice) = 0;
    virtual bool IsPlaying(VoiceId voice) const = 0;
    virtual void SetVolume(VoiceId voice, float volume) = 0;
    virtual void SetMasterVolume(float volume) = 0;
    // Once per frame with the unscaled frame time.
    virtual void Update(double /*dt_s*/) {}
};

// Plays nothing and remembers what was asked. A non-looping clip counts as playing for
// clip_length_s (per clip, default 1 s) of frame time.
class SilentAudio final : public AudioBackend {
  public:
    struct Played {
        std::string clip;
        float volume;
        bool loop;
    };
    VoiceId Play(const std::string& clip, float volume, bool loop) override;
    void Stop(VoiceId voice) override;
    bool IsPlaying(VoiceId voice) const override;
    void SetVolume(VoiceId voice, float volume) override;
    void SetMasterVolume(float volume) override { master_volume_ = volume; }
    void Update(double dt_s) override;

    void SetClipLength(const std::string& clip, double seconds) { lengths_[clip] = seconds; }
    const std::vector<Played>& History() const { return history_; }
    int CountPlayed(const std::string& clip) const;
    float MasterVolume() const { return master_volume_; }
    float VoiceVolume(VoiceId voice) const;
    void ClearHistory() { history_.clear(); }

  private:
    struct Voice {
        std::string clip;
        float volume;
        bool loop;
        double remaining_s;
    };
    std::map<VoiceId, Voice> voices_;
    std::map<std::string, double> lengths_;
    std::vector<Played> history_;
    VoiceId next_ = 1;
    float master_volume_ = 1;
};

// A sound source on an object: one clip at a time (Play restarts it), plus any number of
// one-shots. Stops when the object is disabled or destroyed.
class AudioSource : public Behaviour<AudioSource> {
  public:
    AudioSource() = default;
    AudioSource(const AudioSource& other);
    ~AudioSource() override;

    std::string clip;
    bool loop = false;
    bool play_on_awake = false;
    bool mute = false;

    float Volume() const { return volume_; }
    void SetVolume(float volume);
    void Play();
    void Stop();
    bool IsPlaying() const;
    void PlayOneShot(const std::string& clip, float volume_scale = 1);

    void OnEnable() override;
    void OnDisable() override { Stop(); }

  private:
    float volume_ = 1;
    VoiceId voice_ = 0;
    std::vector<VoiceId> one_shots_;
};

// The global listener volume (0..1) applied to every source.
class AudioListener {
  public:
    static float Volume();
    static void SetVolume(float volume);
};

}  // namespace korvani::engine
