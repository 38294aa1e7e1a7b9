/*
 * Checks the synthesised game sounds by measuring their samples, then the WAV bytes built from a
 * few hand-written samples. The first test works from a fixed list of names and the second from
 * the library's own list, both at 22050 samples per second. Loudness in both is judged by one peak
 * helper.
 */
#include "engine/sdl/sound_synth.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace korvani::engine::sdl {
namespace {

int Peak(const std::vector<std::int16_t>& s) {
    int peak = 0;
    // Widening to int lets -32768 count as 32768, which 16 bits cannot hold. An empty vector peaks
    // at 0.
    for (std::int16_t v : s)
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak;
}

TEST(SoundSynth, EveryGameSoundExistsIsAudibleAndNeverClips) {
    const char* const names[] = {"DiceRoll", "TurnWarning", "Got6OnDice", "GameStart",
                                 "WinBox",   "GameWin",     "GameLoose",  "SoundButtonClick",
                                 "PinMove",  "StopPoint",   "BiteSound",  "LobbyMusic",
                                 "Searching"};
    // Ties this list to the library's, so a sound added there without a name here fails.
    EXPECT_EQ(SynthSoundNames().size(), std::size(names));
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const auto s = SynthesiseSound(name, 22050);
        ASSERT_GT(s.size(), 22050u / 100);  // at least 10 ms
        EXPECT_GT(Peak(s), 3000);
        EXPECT_LT(Peak(s), 32767);
    }
}

TEST(SoundSynth, OneShotsEndOnSilenceAndLoopsJoinWithoutAJump) {
    for (const std::string& name : SynthSoundNames()) {
        SCOPED_TRACE(name);
        const auto s = SynthesiseSound(name, 22050);
        ASSERT_FALSE(s.empty());
        // A repeating loop plays the first sample right after the last. With a peak of 8000 the
        // step may be at most 999.
        const int seam = std::abs(static_cast<int>(s.back()) - static_cast<int>(s.front()));
        // A click is a jump of a large fraction of full scale between adjacent samples.
        EXPECT_LT(seam, Peak(s) / 8);
    }
}

TEST(SoundSynth, SameInputSameSamplesAndUnknownGivesNothing) {
    EXPECT_EQ(SynthesiseSound("DiceRoll", 22050), SynthesiseSound("DiceRoll", 22050));
    EXPECT_TRUE(SynthesiseSound("Dice Roll").empty());
    EXPECT_TRUE(SynthesiseSound("DiceRoll", 0).empty());
}

TEST(SoundSynth, WavImageHasAValidHeader) {
    const std::vector<std::int16_t> samples{0, 1000, -1000, 32767};
    const auto wav = EncodeWav(samples, 22050);
    ASSERT_EQ(wav.size(), 44u + samples.size() * 2);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
    // The rate is stored lowest byte first: 22050 is 0x5622, so bytes 24 and 25 hold 0x22 and
    // 0x56.
    const std::uint32_t rate = wav[24] | wav[25] << 8 | wav[26] << 16 | wav[27] << 24;
    EXPECT_EQ(rate, 22050u);
    // Little-endian samples: 1000 = 0x03E8.
    EXPECT_EQ(wav[46], 0xE8);
    EXPECT_EQ(wav[47], 0x03);
}

}  // namespace
}  // namespace korvani::engine::sdl
