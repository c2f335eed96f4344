/*
 * Plays short named sounds that are synthesised once at start. OpenMixerAudio reads the cue file,
 * opens SDL audio and the mixer, renders each cue to a WAV image in memory and hands the loaded
 * chunk to a MixerAudio. From then on that object owns the chunks and the open mixer, and Play
 * only looks up a chunk and starts it.
 */
#include "render/MixerAudio.h"

#include "engine/assets/Resources.h"
#include "engine/platform/Log.h"
#include "render/SoundSynth.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>

namespace chiefdom {

namespace {

class MixerAudio final : public AudioService {
public:
    MixerAudio(bool ownsAudio, float minInterval) : ownsAudio_(ownsAudio), minInterval_(minInterval) {}
    // The order counts: playback stops before the chunks are freed, the chunks go while the mixer
    // is still open, and the audio subsystem is shut down last, only if it was started here.
    ~MixerAudio() override {
        Mix_HaltChannel(-1);
        for (auto& [name, entry] : chunks_) Mix_FreeChunk(entry.chunk);
        Mix_CloseAudio();
        if (ownsAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    void Add(const std::string& name, Mix_Chunk* chunk) { chunks_[name].chunk = chunk; }

    void Play(std::string_view cue) override {
        auto it = chunks_.find(cue);
        if (it == chunks_.end()) {
            // The set makes each unknown name log once. This comes before the muted test, so a
            // wrong name is reported even while muted.
            if (unknown_.insert(std::string(cue)).second) LogWarning(fmt::format("Sound: no cue '{}' in Sound/Cues", cue));
            return;
        }
        if (muted_) return;
        // A burst of coins in one moment is one sound, not a roar.
        const std::uint64_t now = SDL_GetTicks64();
        // The interval is in seconds and the ticks in milliseconds: at 0.05, a repeat after 30 ms
        // is dropped and one after 60 ms plays. A dropped call leaves `last` alone, so steady
        // repeats still sound at intervals. Zero means not played yet.
        if (it->second.last && static_cast<float>(now - it->second.last) < minInterval_ * 1000.0f) return;
        it->second.last = now;
        // Channel -1 takes the first free one; if all 16 are busy, the cue is dropped.
        Mix_PlayChannel(-1, it->second.chunk, 0);
    }
    void SetMuted(bool muted) override {
        muted_ = muted;
        if (muted) Mix_HaltChannel(-1);
    }
    bool Muted() const override { return muted_; }

private:
    struct Entry {
        Mix_Chunk* chunk = nullptr;
        std::uint64_t last = 0;
    };
    // std::less<> allows lookup by string_view without building a std::string.
    std::map<std::string, Entry, std::less<>> chunks_;
    std::set<std::string> unknown_;
    bool ownsAudio_ = false;
    bool muted_ = false;
    float minInterval_ = 0.0f;
};

} // namespace

std::unique_ptr<AudioService> OpenMixerAudio(const std::string& cueFile) {
    auto text = Assets::ReadFile(cueFile);
    if (!text) {
        LogError(fmt::format("Sound: cannot read {}; the game stays silent", cueFile));
        return nullptr;
    }
    // With exceptions off, malformed JSON gives a discarded value, which is replaced by a null
    // document for ParseCues.
    nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
    std::vector<std::string> errors;
    sound::CueSet set = sound::ParseCues(doc.is_discarded() ? nlohmann::json() : doc, cueFile, errors);
    for (const auto& e : errors) LogError(fmt::format("Sound: {}", e));

    bool ownsAudio = false;
    // If audio is already running, someone else owns it and it must be left running.
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Log(fmt::format("Sound: no audio device ({}); the game stays silent", SDL_GetError()));
            return nullptr;
        }
        ownsAudio = true;
    }
    if (Mix_OpenAudio(set.sampleRate, AUDIO_S16SYS, 2, 512) != 0) {
        Log(fmt::format("Sound: the mixer did not open ({}); the game stays silent", Mix_GetError()));
        if (ownsAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_AllocateChannels(16);
    auto audio = std::make_unique<MixerAudio>(ownsAudio, set.minInterval);
    for (const auto& [name, cue] : set.cues) {
        std::vector<std::uint8_t> wav = sound::WavImage(sound::Render(cue, set.sampleRate), set.sampleRate);
        // The RWops only points into `wav`, which must live until loading ends; the final 1 closes
        // the RWops. The chunk has its own samples.
        Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
        if (!chunk) {
            LogError(fmt::format("Sound: cue '{}' could not be loaded: {}", name, Mix_GetError()));
            continue;
        }
        audio->Add(name, chunk);
    }
    Log(fmt::format("Sound: {} cues ready", set.cues.size()));
    return audio;
}

} // namespace chiefdom
