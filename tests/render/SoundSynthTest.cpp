// The sound cues are made from their description: the shipped file parses cleanly and describes every cue
// the game plays, tones land at their delay and last their length, and bad descriptions are named.
#include "engine/assets/Resources.h"
#include "game/foundation/SoundCues.h"
#include "render/SoundSynth.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

using namespace chiefdom;
using nlohmann::json;

namespace {

// Follows sound cues from their JSON description to samples. ParseCues turns a document into a cue
// set and collects problems as messages, Render turns one cue into 16-bit samples at a given rate,
// and WavImage wraps samples as a WAV file. The tests use the shipped data, a tone with countable
// samples, and broken documents.
TEST(SoundSynth, TheShippedCuesParseAndEveryPlayedCueSounds) {
    auto text = Assets::ReadFile(Assets::PathOf("Sound/Cues.json"));
    ASSERT_TRUE(text);
    std::vector<std::string> errors;
    sound::CueSet set = sound::ParseCues(json::parse(*text), "Cues.json", errors);
    // The message is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    for (std::string_view name : kSoundCues) {
        auto it = set.cues.find(name);
        ASSERT_NE(it, set.cues.end()) << name;
        std::vector<std::int16_t> pcm = sound::Render(it->second, set.sampleRate);
        // Samples swing both ways, so they are compared by magnitude; the one found may be
        // negative.
        const int peak = std::abs(*std::max_element(pcm.begin(), pcm.end(), [](auto a, auto b) { return std::abs(a) < std::abs(b); }));
        EXPECT_GT(peak, 2000) << name << " is silent";
        // Fewer samples than the rate means less than one second.
        EXPECT_LT(pcm.size(), static_cast<size_t>(set.sampleRate)) << name << " is not short";
        // A last sample far from zero would jump to silence audibly.
        EXPECT_LT(std::abs(pcm.back()), 600) << name << " ends with a click";
    }
}

TEST(SoundSynth, ATonePlaysFromItsDelayForItsLength) {
    sound::Cue cue;
    sound::Tone t;
    t.wave = sound::Tone::Wave::Square;
    t.from = t.to = 1000.0f;
    t.delay = 0.1f;
    t.length = 0.2f;
    cue.tones.push_back(t);
    std::vector<std::int16_t> pcm = sound::Render(cue, 10000);
    // 0.1 s of delay and 0.2 s of tone at 10000 samples a second: 1000 silent, then 2000 sounding.
    ASSERT_EQ(pcm.size(), 3000u);
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(pcm[i], 0) << "sound before the delay at " << i;
    EXPECT_GT(std::abs(pcm[1100]), 10000); // past the attack
    std::vector<std::uint8_t> wav = sound::WavImage(pcm, 10000);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // A 44-byte header, then two bytes per sample.
    EXPECT_EQ(wav.size(), 44u + 2u * pcm.size());
}

TEST(SoundSynth, BadDescriptionsAreNamedAndSkipped) {
    struct Case {
        const char* doc;
        const char* message; // part of the one error expected
    };
    const Case cases[] = {
        {R"({"cues": {"a": {"tones": []}}})", "cue 'a': needs a non-empty"},
        {R"({"cues": {"a": {"tones": [{"wave": "banjo"}]}}})", "unknown wave 'banjo'"},
        {R"({"cues": {"a": {"tones": [{"length": 9}]}}})", "'length' = 9 is outside"},
        {R"({"cues": {"a": {"tones": [{"from": "high"}]}}})", "'from' is not a number"},
        {R"({"sampleRate": 22050})", "no \"cues\" object"},
        {R"([1, 2])", "not a JSON object"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> errors;
        sound::ParseCues(json::parse(c.doc), "cues.json", errors);
        // Ends the test unless there is exactly one message, as errors[0] is read next.
        ASSERT_EQ(errors.size(), 1u) << c.doc;
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
        EXPECT_EQ(errors[0].rfind("cues.json", 0), 0u) << "the file is named: " << errors[0];
    }
}

} // namespace
