/*
 * Generates short sounds from sine waves and noise, with no sound files involved. Each generator
 * adds timed voices to a floating-point mix, shaped by envelopes that start and end them softly,
 * and the mix is then scaled to a chosen peak and rounded to 16 bits. A static table links public
 * names to generators; callers look a sound up by name and may wrap the samples in a WAV header.
 * The noise seeds are fixed, so the order in which random values are drawn is part of each sound.
 */
#include "engine/sdl/sound_synth.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace korvani::engine::sdl {
namespace {

constexpr double kTau = 6.283185307179586;

// A float mix buffer the voices are added into; normalised to 16 bits at the end.
class Mix {
  public:
    // A looping mix wraps what runs past its end round to its start, so the seam is seamless.
    enum class Kind { kOneShot, kLoop };
    // The length is rounded down to whole samples: 0.75 s at 44100 Hz gives 33075.
    Mix(double seconds, int rate, Kind kind = Kind::kOneShot)
        : rate_(rate), kind_(kind), buf_(static_cast<std::size_t>(seconds * rate), 0.0) {}

    int Rate() const { return rate_; }
    double Seconds() const { return static_cast<double>(buf_.size()) / rate_; }

    // Adds `fn(t)` (t in seconds from `start`) for `length` seconds.
    void Add(double start, double length, const std::function<double(double)>& fn) {
        // A negative start is moved to 0 without skipping any of the voice, so it plays late, not
        // trimmed.
        const auto first = static_cast<std::size_t>(std::max(0.0, start) * rate_);
        const auto count = static_cast<std::size_t>(length * rate_);
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t at = first + i;
            if (at >= buf_.size()) {
                // A one-shot drops whatever runs past its end. In a loop of 88200 samples,
                // position 90000 lands on 1800 and is added to what is there.
                if (kind_ == Kind::kOneShot || buf_.empty()) break;
                at %= buf_.size();
            }
            // Time runs from the voice's own start, so its envelope and phase begin at zero
            // wherever it is placed.
            buf_[at] += fn(static_cast<double>(i) / rate_);
        }
    }

    // Scales so the loudest sample reaches `peak` of full scale.
    std::vector<std::int16_t> Finish(double peak) const {
        // The tiny floor keeps a silent mix from dividing by zero; it comes out as zeros.
        double max_abs = 1e-9;
        for (double v : buf_)
            max_abs = std::max(max_abs, std::abs(v));
        std::vector<std::int16_t> out(buf_.size());
        const double k = peak * 32767.0 / max_abs;
        // A one-shot cut off by its buffer would end in a click: fade its last 5 ms.
        const std::size_t fade =
            kind_ == Kind::kOneShot ? static_cast<std::size_t>(rate_ / 200) : 0;
        for (std::size_t i = 0; i < buf_.size(); ++i) {
            double v = buf_[i] * k;
            // The last sample has 0 left and becomes exactly silent. At 44100 Hz the fade covers
            // 220 samples, so one with 110 left is halved. A loop has a fade of 0, so the test
            // below never passes and its seam is not dipped.
            const std::size_t left = buf_.size() - 1 - i;
            if (left < fade) v *= static_cast<double>(left) / static_cast<double>(fade);
            out[i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -32767.0, 32767.0)));
        }
        return out;
    }

  private:
    int rate_;
    Kind kind_;
    std::vector<double> buf_;
};

// Small deterministic noise source (xorshift), so the rattles are the same every run.
class Noise {
  public:
    // A zero state would stay zero through every shift, so seed 0 becomes 1.
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1) {}
    double Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // The state is never 0, so the result lies strictly between -1 and 1.
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

  private:
    std::uint32_t state_;
};

// MIDI note to frequency in hertz: 69 gives 440, and 12 semitones up or down doubles or halves it,
// so 81 gives 880 and 57 gives 220.
double Note(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Attack-decay envelope: a short linear attack then an exponential fall.
double Env(double t, double attack, double decay) {
    if (t < attack) return t / attack;
    // After one `decay` the level is about 37 %. It never quite reaches zero, so a voice using it
    // is ended by its length or by the fade in Finish.
    return std::exp(-(t - attack) / decay);
}

// Attack, hold, release: for pads that must end exactly on silence.
double Ahr(double t, double attack, double length, double release) {
    // Attack and release must fit into `length` together, or the level jumps when the attack ends.
    // With length 0.14 and release 0.03, time 0.125 gives 0.015 / 0.03 = 0.5.
    if (t < 0 || t > length) return 0;
    if (t < attack) return t / attack;
    if (t > length - release) return std::max(0.0, (length - t) / release);
    return 1;
}

// A bell: sine partials at inharmonic ratios, the upper ones dying faster.
std::function<double(double)> Bell(double freq, double decay) {
    // The envelope multiplies all three partials, so the second one's own decay comes on top and
    // it fades three times as fast as the first. Captures are by value because the function
    // outlives this call.
    return [=](double t) {
        return Env(t, 0.002, decay) *
               (std::sin(kTau * freq * t) +
                0.5 * std::exp(-t / (decay * 0.5)) * std::sin(kTau * freq * 2.76 * t) +
                0.25 * std::exp(-t / (decay * 0.3)) * std::sin(kTau * freq * 5.4 * t));
    };
}

// A soft brass-like tone: a few harmonics with a slight vibrato.
std::function<double(double)> Horn(double freq, double length) {
    return [=](double t) {
        const double f = freq * (1.0 + 0.004 * std::sin(kTau * 5.5 * t));
        // Harmonic h is weighted by 1 / (0.8 h²), so the second has a quarter of the first's
        // strength. Callers give Add the same length as here; a shorter one would cut off the
        // release.
        double v = 0;
        for (int h = 1; h <= 5; ++h)
            v += std::sin(kTau * f * h * t) / (h * h * 0.8);
        return v * Ahr(t, 0.02, length, 0.12);
    };
}

std::vector<std::int16_t> DiceRoll(int rate) {
    Mix mix(0.75, rate);
    Noise noise(7);
    double t = 0.0;
    double gap = 0.035;
    // The gaps grow by 18 % from 35 ms, so the clicks slow down. The tenth starts at about 0.668 s
    // and the next time, about 0.823, ends the loop, so each click fits within the buffer.
    for (int i = 0; i < 12; ++i) {
        const double pitch = 1800 + 900 * std::abs(noise.Next());
        const double level = 0.6 + 0.4 * std::abs(noise.Next());
        // Each click has its own seed so they do not sound alike. It is captured by reference
        // because Next changes it; Add has finished with the function before `click` goes out of
        // scope.
        Noise click(100 + i);
        mix.Add(t, 0.05, [=, &click](double s) {
            const double env = Env(s, 0.0005, 0.008);
            return level * env * (0.6 * click.Next() + 0.8 * std::sin(kTau * pitch * s));
        });
        t += gap;
        gap *= 1.18;
        if (t > 0.68) break;
    }
    return mix.Finish(0.7);
}

std::vector<std::int16_t> TurnWarning(int rate) {
    Mix mix(0.5, rate);
    // The beeps last 0.14 s each, which leaves 0.08 s of silence between them.
    for (double start : {0.0, 0.22}) {
        mix.Add(start, 0.14, [](double t) {
            const double tone = std::sin(kTau * 880 * t) + 0.3 * std::sin(kTau * 1760 * t);
            return tone * Ahr(t, 0.005, 0.14, 0.03);
        });
    }
    return mix.Finish(0.6);
}

std::vector<std::int16_t> Got6OnDice(int rate) {
    Mix mix(1.3, rate);
    const int notes[] = {84, 88, 91, 96};
    // Each bell starts 70 ms after the last and runs to the end of the buffer, so all four ring
    // out together.
    for (int i = 0; i < 4; ++i)
        mix.Add(0.07 * i, 1.3 - 0.07 * i, Bell(Note(notes[i]), 0.35));
    return mix.Finish(0.65);
}

std::vector<std::int16_t> GameStart(int rate) {
    Mix mix(1.5, rate);
    const int notes[] = {60, 64, 67, 72};
    for (int i = 0; i < 3; ++i)
        mix.Add(0.14 * i, 0.16, Horn(Note(notes[i]), 0.16));
    // The closing chord enters on the fourth step, 3 * 0.14 = 0.42 s, and ends at 1.47, so its
    // release completes inside the 1.5 s buffer.
    mix.Add(0.42, 1.05, Horn(Note(72), 1.05));
    mix.Add(0.42, 1.05, Horn(Note(64), 1.05));
    mix.Add(0.42, 1.05, Horn(Note(67), 1.05));
    return mix.Finish(0.7);
}

std::vector<std::int16_t> WinBox(int rate) {
    Mix mix(0.9, rate);
    mix.Add(0, 0.9, Bell(1318.5, 0.28));
    // About 1.5 times the first frequency, a fifth above it, and timed to finish with the buffer.
    mix.Add(0.06, 0.84, Bell(1975.5, 0.2));
    return mix.Finish(0.6);
}

std::vector<std::int16_t> GameWin(int rate) {
    Mix mix(2.2, rate);
    const int melody[] = {72, 76, 79, 84, 79, 84, 88};
    const double at[] = {0, 0.15, 0.3, 0.45, 0.65, 0.8, 1.0};
    for (int i = 0; i < 7; ++i) {
        const double len = i == 6 ? 1.2 : 0.2;
        mix.Add(at[i], len, Horn(Note(melody[i]), len));
        // Doubles the melody an octave higher. The last bell would run to 2.6 s; Mix drops what
        // lies beyond 2.2.
        mix.Add(at[i], len + 0.4, Bell(Note(melody[i] + 12), 0.25));
    }
    mix.Add(1.0, 1.2, Horn(Note(76), 1.2));
    mix.Add(1.0, 1.2, Horn(Note(79), 1.2));
    return mix.Finish(0.7);
}

std::vector<std::int16_t> GameLoose(int rate) {
    Mix mix(2.0, rate);
    const int notes[] = {67, 66, 65};
    for (int i = 0; i < 3; ++i)
        mix.Add(0.4 * i, 0.38, Horn(Note(notes[i] - 12), 0.38));
    // Goes on down from the last semitone step. It is written out instead of using Horn because
    // the pitch sags, the wobble is wider and the release is longer.
    mix.Add(1.2, 0.8, [](double t) {
        const double f = Note(52) * (1.0 - 0.03 * t) * (1.0 + 0.01 * std::sin(kTau * 6 * t));
        double v = 0;
        for (int h = 1; h <= 5; ++h)
            v += std::sin(kTau * f * h * t) / (h * h * 0.8);
        return v * Ahr(t, 0.02, 0.8, 0.3);
    });
    return mix.Finish(0.65);
}

std::vector<std::int16_t> ButtonClick(int rate) {
    Mix mix(0.05, rate);
    Noise noise(3);
    mix.Add(0, 0.05, [&noise](double t) {
        return Env(t, 0.0005, 0.006) * (std::sin(kTau * 1900 * t) + 0.25 * noise.Next());
    });
    return mix.Finish(0.5);
}

std::vector<std::int16_t> PinMove(int rate) {
    Mix mix(0.12, rate);
    // The phase is the integral of the frequency. Its rate of change is 420 + 340 * t / 0.12,
    // which is 420 Hz at the start and 760 at 0.12 s.
    mix.Add(0, 0.12, [](double t) {
        // Phase of a sweep from 420 to 760 Hz.
        const double phase = kTau * (420 * t + 0.5 * (760 - 420) / 0.12 * t * t);
        return std::sin(phase) * Ahr(t, 0.004, 0.12, 0.06);
    });
    return mix.Finish(0.5);
}

std::vector<std::int16_t> StopPoint(int rate) {
    Mix mix(0.05, rate);
    mix.Add(0, 0.05, [](double t) {
        return Env(t, 0.0008, 0.01) * (std::sin(kTau * 2200 * t) + 0.4 * std::sin(kTau * 3300 * t));
    });
    return mix.Finish(0.45);
}

std::vector<std::int16_t> BiteSound(int rate) {
    Mix mix(0.4, rate);
    Noise noise(11);
    mix.Add(0, 0.12, [&noise](double t) { return Env(t, 0.001, 0.03) * noise.Next(); });
    // A falling thump under the noise burst: the frequency is 220 - 400 t, so it drops from 220 to
    // 60 Hz over 0.4 s.
    mix.Add(0, 0.4, [](double t) {
        const double phase = kTau * (220 * t - 0.5 * 400 * t * t);
        return 1.2 * std::sin(phase) * Env(t, 0.002, 0.09);
    });
    return mix.Finish(0.7);
}

// Eight bars of soft chords with an arpeggio, 100 beats a minute; every voice ends inside the
// loop so the seam is silent.
std::vector<std::int16_t> LobbyMusic(int rate) {
    const double beat = 0.6;
    const double bar = beat * 4;
    Mix mix(bar * 8, rate, Mix::Kind::kLoop);
    const int chords[8][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62},
                              {60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    for (int b = 0; b < 8; ++b) {
        for (int n : chords[b]) {
            // The pad sits an octave below the written chord and fills exactly one bar, fading out
            // before the next chord fades in.
            mix.Add(b * bar, bar, [f = Note(n - 12), bar](double t) {
                return 0.35 * Ahr(t, 0.3, bar, 0.5) *
                       (std::sin(kTau * f * t) + 0.2 * std::sin(kTau * f * 2 * t));
            });
        }
        for (int s = 0; s < 8; ++s) {
            // Walks the chord three notes at a time, with the second group an octave up: 60, 64,
            // 67 plays as 60, 64, 67, 72, 76, 79, 60, 64.
            const int n = chords[b][s % 3] + (s >= 3 && s < 6 ? 12 : 0);
            // Each pluck lasts two steps and overlaps the next. The last starts at 18.9 s in the
            // 19.2 s loop, so its final 0.3 s wraps round to the start.
            mix.Add(b * bar + s * beat / 2, beat, Bell(Note(n), 0.18));
        }
    }
    return mix.Finish(0.45);
}

std::vector<std::int16_t> Searching(int rate) {
    Mix mix(2.0, rate, Mix::Kind::kLoop);
    const int notes[] = {76, 79, 83, 79};
    for (int i = 0; i < 4; ++i) {
        // Each note lasts 0.45 s in a 0.5 s slot and the last ends at 1.95, so nothing wraps here.
        mix.Add(i * 0.5, 0.45, [f = Note(notes[i])](double t) {
            return Ahr(t, 0.01, 0.45, 0.3) * std::exp(-t / 0.15) *
                   (std::sin(kTau * f * t) + 0.3 * std::sin(kTau * f * 3 * t));
        });
    }
    return mix.Finish(0.4);
}

using Generator = std::vector<std::int16_t> (*)(int);

// The keys are the names callers use, and they can differ from the function: ButtonClick is found
// as `SoundButtonClick`.
const std::map<std::string, Generator, std::less<>>& Generators() {
    static const std::map<std::string, Generator, std::less<>> table{
        {"DiceRoll", DiceRoll},     {"TurnWarning", TurnWarning},
        {"Got6OnDice", Got6OnDice}, {"GameStart", GameStart},
        {"WinBox", WinBox},         {"GameWin", GameWin},
        {"GameLoose", GameLoose},   {"SoundButtonClick", ButtonClick},
        {"PinMove", PinMove},       {"StopPoint", StopPoint},
        {"BiteSound", BiteSound},   {"LobbyMusic", LobbyMusic},
        {"Searching", Searching}};
    return table;
}

// Writes the low `bytes` bytes of `v`, lowest first: 44100 is 0xAC44, so four bytes come out as 44
// AC 00 00.
void PutLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

}  // namespace

const std::vector<std::string>& SynthSoundNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& [name, gen] : Generators())
            out.push_back(name);
        return out;
    }();
    return names;
}

std::vector<std::int16_t> SynthesiseSound(std::string_view name, int sample_rate) {
    const auto it = Generators().find(name);
    // A rate outside 8000 to 192000 also gives an empty result, so generators never divide by a
    // zero or negative rate.
    if (it == Generators().end() || sample_rate < 8000 || sample_rate > 192000) return {};
    return it->second(sample_rate);
}

std::vector<std::uint8_t> EncodeWav(const std::vector<std::int16_t>& samples, int sample_rate) {
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + data_bytes);
    for (char c : std::string("RIFF"))
        out.push_back(static_cast<std::uint8_t>(c));
    // The RIFF size leaves out its own 8 leading bytes, hence 44 - 8 = 36. For 100 samples this
    // writes 236 in a file of 244 bytes.
    PutLe(out, 36 + data_bytes, 4);
    for (char c : std::string("WAVEfmt "))
        out.push_back(static_cast<std::uint8_t>(c));
    PutLe(out, 16, 4);  // format chunk size
    PutLe(out, 1, 2);   // PCM
    PutLe(out, 1, 2);   // mono
    PutLe(out, static_cast<std::uint32_t>(sample_rate), 4);
    PutLe(out, static_cast<std::uint32_t>(sample_rate * 2), 4);  // bytes per second
    PutLe(out, 2, 2);                                            // block align
    PutLe(out, 16, 2);                                           // bits per sample
    for (char c : std::string("data"))
        out.push_back(static_cast<std::uint8_t>(c));
    PutLe(out, data_bytes, 4);
    // The cast keeps the two's complement bits, so -2 is written as FE FF.
    for (std::int16_t s : samples)
        PutLe(out, static_cast<std::uint16_t>(s), 2);
    return out;
}

}  // namespace korvani::engine::sdl
