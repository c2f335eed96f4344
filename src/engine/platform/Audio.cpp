/*
 * Holds the one installed audio service, created as a silent counter on first use and swapped
 * through SetAudioService.
 */
#include "engine/platform/Audio.h"

namespace chiefdom {

namespace {

std::unique_ptr<AudioService>& Installed() {
    static std::unique_ptr<AudioService> service = std::make_unique<SilentAudio>();
    return service;
}

} // namespace

void SilentAudio::Play(std::string_view cue) {
    // The map's transparent comparator looks the view up directly; a string is built only for a
    // cue's first request.
    auto it = counts_.find(cue);
    if (it == counts_.end()) counts_.emplace(std::string(cue), 1);
    else ++it->second;
}

int SilentAudio::Count(std::string_view cue) const {
    auto it = counts_.find(cue);
    return it == counts_.end() ? 0 : it->second;
}

AudioService& Audio() { return *Installed(); }

void SetAudioService(std::unique_ptr<AudioService> service) {
    // Read before the swap, which destroys the old service.
    const bool muted = Installed()->Muted();
    Installed() = service ? std::move(service) : std::make_unique<SilentAudio>();
    Installed()->SetMuted(muted);
}

SilentAudio* SilentAudioService() { return dynamic_cast<SilentAudio*>(Installed().get()); }

} // namespace chiefdom
