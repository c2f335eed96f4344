#pragma once
// The game's sound: short cues named in assets ("Sound/Cues": "throw", "hit", "coin", ...) played by name.
// The game calls PlayCue at the moment a sound belongs to; which service mixes it is the front end's choice.
// Until one is installed (headless runs, tests) a silent service counts the cues it is asked for, so tests
// can check that an event sounds without a sound device.
//
//   PlayCue("coin");                              // one line at the event
//   SetAudioService(std::make_unique<MyMixer>()); // the window installs a mixing service
//   Audio().SetMuted(true);                       // the mute key and the sound setting
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace chiefdom {

class AudioService {
public:
    virtual ~AudioService() = default;
    // Starts the cue; an unknown name is logged once and otherwise ignored. Nothing sounds while muted.
    virtual void Play(std::string_view cue) = 0;
    virtual void SetMuted(bool muted) = 0;
    virtual bool Muted() const = 0;
};

// Plays nothing; counts every request (muted or not) by cue name.
class SilentAudio final : public AudioService {
public:
    void Play(std::string_view cue) override;
    void SetMuted(bool muted) override { muted_ = muted; }
    bool Muted() const override { return muted_; }
    int Count(std::string_view cue) const;
    void Clear() { counts_.clear(); }

private:
    std::map<std::string, int, std::less<>> counts_;
    bool muted_ = false;
};

// The installed service; never null (a SilentAudio until SetAudioService installs another).
AudioService& Audio();
// Installs `service` (null: back to a fresh silent one); the mute state carries over.
void SetAudioService(std::unique_ptr<AudioService> service);
// The silent service when it is the installed one, else null.
SilentAudio* SilentAudioService();

inline void PlayCue(std::string_view cue) { Audio().Play(cue); }

} // namespace chiefdom
