#pragma once
// Makes the game's sound cues from their description in assets ("Sound/Cues.json"): each cue is a few
// tones (a wave, a pitch sweep, an attack and a decay), mixed into 16-bit mono samples. No recorded
// sound ships with the game; this is all of it.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace chiefdom::sound {

struct Tone {
    enum class Wave { Sine, Square, Triangle, Saw, Noise } wave = Wave::Sine;
    float from = 440.0f, to = 440.0f; // Hz, swept exponentially over the length
    float length = 0.1f, delay = 0.0f, attack = 0.004f;
    float volume = 1.0f;
};

struct Cue {
    float volume = 1.0f;
    std::vector<Tone> tones;
};

struct CueSet {
    int sampleRate = 22050;
    float minInterval = 0.0f; // the same cue again within this many seconds is skipped
    std::map<std::string, Cue, std::less<>> cues;
};

// Parses the cue file; problems are appended to `errors` naming the cue and field ("source" names the file).
CueSet ParseCues(const nlohmann::json& doc, const std::string& source, std::vector<std::string>& errors);

// The cue's samples at `sampleRate`, clipped to 16 bits.
std::vector<std::int16_t> Render(const Cue& cue, int sampleRate);

// A WAV file image of mono 16-bit samples (what the mixer loads from memory).
std::vector<std::uint8_t> WavImage(const std::vector<std::int16_t>& samples, int sampleRate);

} // namespace chiefdom::sound
