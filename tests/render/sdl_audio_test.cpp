/*
 * Exercises the SDL mixer through voice ids: clips are looked up by name, Play hands out an id,
 * and Stop, SetVolume and IsPlaying act on that id. The last test covers the choice of backend
 * when no device opens.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/sdl/sdl_audio.h"

namespace korvani::engine::sdl {
namespace {

// Runs on SDL's dummy audio driver: the mixer runs, nothing is heard.
class SdlAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The final 0 keeps a driver already set in the environment. It must be set before Open,
        // which reads it.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        audio_ = SdlAudio::Open();
        // A skip in SetUp also keeps the test body from running, so the tests use audio_ without a
        // check.
        if (!audio_) GTEST_SKIP() << "no audio driver here, not even the dummy one";
    }
    std::unique_ptr<SdlAudio> audio_;
};

TEST_F(SdlAudioTest, EverySynthesisedClipIsLoadedAndPlays) {
    for (const char* clip :
         {"DiceRoll", "TurnWarning", "Got6OnDice", "GameStart", "WinBox", "GameWin", "GameLoose",
          "SoundButtonClick", "PinMove", "StopPoint", "BiteSound", "LobbyMusic", "Searching"}) {
        EXPECT_TRUE(audio_->HasClip(clip)) << clip;
    }
    const VoiceId music = audio_->Play("LobbyMusic", 0.5f, true);
    EXPECT_NE(music, 0);
    EXPECT_TRUE(audio_->IsPlaying(music));
    audio_->Stop(music);
    EXPECT_FALSE(audio_->IsPlaying(music));
    // An unknown clip gives 0, the id that stands for no voice.
    EXPECT_EQ(audio_->Play("NoSuchClip", 1, false), 0);
}

TEST_F(SdlAudioTest, AStaleVoiceNeverTouchesTheSoundThatReusedItsChannel) {
    const VoiceId first = audio_->Play("Searching", 1, true);
    audio_->Stop(first);
    const VoiceId second = audio_->Play("Searching", 1, true);
    ASSERT_NE(second, 0);
    // Stopping the first sound frees its channel for the second, so only a fresh id can tell them
    // apart.
    EXPECT_NE(second, first);
    audio_->Stop(first);
    audio_->SetVolume(first, 0);
    EXPECT_TRUE(audio_->IsPlaying(second));
    EXPECT_FALSE(audio_->IsPlaying(first));
    audio_->Stop(second);
}

TEST(OpenAudioBackend, FallsBackToSilenceWhenNoDeviceOpens) {
    // A driver name that does not exist makes the device fail to open.
    const char* old = std::getenv("SDL_AUDIODRIVER");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    auto backend = OpenAudioBackend();
    // The environment is put back before the checks, so a failing ASSERT cannot leave the bad
    // driver to later tests.
    if (saved.empty()) {
        unsetenv("SDL_AUDIODRIVER");
    } else {
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    }
    ASSERT_NE(backend, nullptr);
    EXPECT_NE(dynamic_cast<SilentAudio*>(backend.get()), nullptr);
}

}  // namespace
}  // namespace korvani::engine::sdl
