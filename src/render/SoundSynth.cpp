/*
 * Turns a JSON cue description into playable sound in three separate steps. ParseCues reads the
 * document into a CueSet and keeps going after bad fields, so one pass collects the problems of
 * the whole file in the caller's error list. Render mixes the tones of one cue into a float buffer
 * and converts the sum to 16-bit samples, and WavImage puts a WAV header before such samples.
 * Render and WavImage must be given the same sample rate, or the sound plays at the wrong pitch
 * and speed.
 */
#include "render/SoundSynth.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace chiefdom::sound {

namespace {

constexpr float kTau = 6.28318530718f;

// Leaves out untouched when no name matches, so the caller's tone keeps its default sine wave.
bool WaveOf(const std::string& name, Tone::Wave& out) {
    static const std::pair<const char*, Tone::Wave> kWaves[] = {
        {"sine", Tone::Wave::Sine}, {"square", Tone::Wave::Square}, {"triangle", Tone::Wave::Triangle},
        {"saw", Tone::Wave::Saw},   {"noise", Tone::Wave::Noise},
    };
    for (const auto& [n, w] : kWaves)
        if (name == n) {
            out = w;
            return true;
        }
    return false;
}

// Reads an optional number and gives back something usable for a bad entry: a missing key or a
// non-number yields the fallback, an out-of-range number the nearest limit. A volume of 1.5 with
// limits 0..1 is reported and becomes 1. The fallback itself is not range-checked, so callers must
// pass one inside lo..hi.
float Number(const nlohmann::json& o, const char* key, float fallback, float lo, float hi, const std::string& where,
             std::vector<std::string>& errors) {
    auto it = o.find(key);
    if (it == o.end()) return fallback;
    if (!it->is_number()) {
        errors.push_back(fmt::format("{}: '{}' is not a number", where, key));
        return fallback;
    }
    float v = it->get<float>();
    if (!(v >= lo && v <= hi)) {
        errors.push_back(fmt::format("{}: '{}' = {} is outside {}..{}", where, key, v, lo, hi));
        return std::clamp(v, lo, hi);
    }
    return v;
}

} // namespace

CueSet ParseCues(const nlohmann::json& doc, const std::string& source, std::vector<std::string>& errors) {
    CueSet set;
    if (!doc.is_object()) {
        errors.push_back(fmt::format("{}: not a JSON object", source));
        return set;
    }
    set.sampleRate = static_cast<int>(Number(doc, "sampleRate", 22050, 8000, 96000, source, errors));
    set.minInterval = Number(doc, "minInterval", 0.0f, 0.0f, 1.0f, source, errors);
    auto cues = doc.find("cues");
    if (cues == doc.end() || !cues->is_object()) {
        errors.push_back(fmt::format("{}: no \"cues\" object", source));
        return set;
    }
    for (const auto& [name, c] : cues->items()) {
        const std::string where = fmt::format("{}: cue '{}'", source, name);
        if (!c.is_object() || !c.contains("tones") || !c["tones"].is_array() || c["tones"].empty()) {
            errors.push_back(fmt::format("{}: needs a non-empty \"tones\" list", where));
            // A cue without a usable tone list is left out of the set, while a bad tone further
            // down costs just that tone.
            continue;
        }
        Cue cue;
        cue.volume = Number(c, "volume", 1.0f, 0.0f, 1.0f, where, errors);
        int i = 0;
        for (const auto& t : c["tones"]) {
            const std::string tw = fmt::format("{} tone {}", where, i++);
            if (!t.is_object()) {
                errors.push_back(fmt::format("{}: not an object", tw));
                continue;
            }
            Tone tone;
            const std::string wave = t.value("wave", std::string("sine"));
            if (!WaveOf(wave, tone.wave)) errors.push_back(fmt::format("{}: unknown wave '{}'", tw, wave));
            tone.from = Number(t, "from", 440.0f, 20.0f, 20000.0f, tw, errors);
            // The default is the start pitch just read, so a tone without "to" holds a steady
            // pitch.
            tone.to = Number(t, "to", tone.from, 20.0f, 20000.0f, tw, errors);
            tone.length = Number(t, "length", 0.1f, 0.005f, 3.0f, tw, errors);
            tone.delay = Number(t, "delay", 0.0f, 0.0f, 3.0f, tw, errors);
            tone.attack = Number(t, "attack", 0.004f, 0.0f, 1.0f, tw, errors);
            tone.volume = Number(t, "volume", 1.0f, 0.0f, 1.0f, tw, errors);
            cue.tones.push_back(tone);
        }
        // A cue whose tones were all rejected is still stored, with an empty list, and Render then
        // returns no samples for it.
        set.cues.emplace(name, std::move(cue));
    }
    return set;
}

std::vector<std::int16_t> Render(const Cue& cue, int sampleRate) {
    float end = 0.0f;
    for (const Tone& t : cue.tones) end = std::max(end, t.delay + t.length);
    // Rounded up, while the start and count of each tone below are rounded down. With delay 0.25,
    // length 0.5 and rate 22050, total is 16538, first is 5512 and count is 11025, so the tone
    // ends inside the buffer.
    const auto total = static_cast<size_t>(std::ceil(end * static_cast<float>(sampleRate)));
    std::vector<float> mix(total, 0.0f);
    // A fixed seed makes a cue render to the same samples each time. It must not be zero, because
    // the xor and shift steps below would then stay at zero.
    std::uint32_t noise = 0x9E3779B9u;
    for (const Tone& t : cue.tones) {
        const auto first = static_cast<size_t>(t.delay * static_cast<float>(sampleRate));
        const auto count = static_cast<size_t>(t.length * static_cast<float>(sampleRate));
        // held starts at 0, so a noise tone is silent until its phase wraps for the first time.
        float phase = 0.0f, held = 0.0f;
        for (size_t i = 0; i < count && first + i < total; ++i) {
            const float u = static_cast<float>(i) / static_cast<float>(std::max<size_t>(1, count));
            // Equal times give equal pitch ratios: from 400 to 1600 Hz the halfway pitch is 800,
            // not 1000. Both ends must be above zero, which the 20 Hz limit in ParseCues ensures
            // for parsed cues.
            const float freq = t.from * std::pow(t.to / t.from, u);
            const float prev = phase;
            // Phase is counted in cycles and kept in 0..1. Adding a step per sample, rather than
            // computing it from time and the current pitch, keeps the wave continuous while the
            // pitch sweeps.
            phase += freq / static_cast<float>(sampleRate);
            phase -= std::floor(phase);
            float s = 0.0f;
            switch (t.wave) {
            case Tone::Wave::Sine: s = std::sin(kTau * phase); break;
            case Tone::Wave::Square: s = phase < 0.5f ? 0.8f : -0.8f; break;
            case Tone::Wave::Triangle: s = 4.0f * std::fabs(phase - 0.5f) - 1.0f; break;
            case Tone::Wave::Saw: s = 2.0f * phase - 1.0f; break;
            case Tone::Wave::Noise:
                // Noise held for one period of the swept pitch, which colours it from hiss to rumble.
                if (phase < prev) {
                    noise ^= noise << 13;
                    noise ^= noise >> 17;
                    noise ^= noise << 5;
                    // Maps the low 16 bits, 0..65535, onto -1..1.
                    held = static_cast<float>(noise & 0xFFFF) / 32767.5f - 1.0f;
                }
                s = held;
                break;
            }
            const float time = static_cast<float>(i) / static_cast<float>(sampleRate);
            // The attack is in seconds, not a share of the length, so a tone shorter than its
            // attack does not reach full level. Zero means full level from the first sample, and
            // the test also avoids dividing by it.
            const float rise = t.attack > 0.0f ? std::min(1.0f, time / t.attack) : 1.0f;
            const float fall = std::exp(-4.0f * u) * (1.0f - u * u * u); // ends at silence, no click
            mix[first + i] += s * rise * fall * t.volume;
        }
    }
    std::vector<std::int16_t> out(total);
    // Overlapping tones can add up beyond 1, so the sum is clamped after the cue volume is
    // applied. Without the clamp a loud mix would not fit the 16-bit range.
    for (size_t i = 0; i < total; ++i)
        out[i] = static_cast<std::int16_t>(std::clamp(mix[i] * cue.volume, -1.0f, 1.0f) * 32000.0f);
    return out;
}

std::vector<std::uint8_t> WavImage(const std::vector<std::int16_t>& samples, int sampleRate) {
    std::vector<std::uint8_t> w;
    // Bytes are written lowest first by shifting, as WAV requires, so the result does not depend
    // on the byte order of the machine.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) w.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        w.push_back(static_cast<std::uint8_t>(v));
        w.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) w.push_back(static_cast<std::uint8_t>(t[i]));
    };
    w.reserve(44 + samples.size() * 2);
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    tag("RIFF");
    // The RIFF size leaves out its own 8-byte chunk header: 100 samples give 200 data bytes, a
    // size field of 236 and a file of 244 bytes.
    u32(36 + bytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(static_cast<std::uint32_t>(sampleRate));
    // Bytes per second, then bytes per sample frame and bits per sample. All three follow from
    // mono 16-bit and must change together with the format.
    u32(static_cast<std::uint32_t>(sampleRate) * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(bytes);
    for (std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
    return w;
}

} // namespace chiefdom::sound
