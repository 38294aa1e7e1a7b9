#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvani::engine::sdl {

// The game's sounds are synthesised at start-up instead of loaded from files. Each is mono
// signed 16-bit PCM; the two loops (`LobbyMusic`, `Searching`) wrap their tails round to their
// start so they repeat without a click, and every other sound ends on silence. Deterministic: the
// same name and rate always give the same samples.
inline constexpr int kSynthSampleRate = 44100;

// Every sound name the synthesiser knows, in a stable order.
const std::vector<std::string>& SynthSoundNames();
// Samples of sound `name`; empty for an unknown name.
std::vector<std::int16_t> SynthesiseSound(std::string_view name,
                                          int sample_rate = kSynthSampleRate);
// A RIFF/WAVE file image of the samples, for decoders that take files.
std::vector<std::uint8_t> EncodeWav(const std::vector<std::int16_t>& samples, int sample_rate);

}  // namespace korvani::engine::sdl
