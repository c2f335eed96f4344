#pragma once
// The window's sound: the cues of "Sound/Cues.json" made at start (SoundSynth) and played through
// SDL2_mixer. Without a sound device it stays silent and says so once in the log.
#include "engine/platform/Audio.h"

#include <memory>
#include <string>

namespace chiefdom {

// Opens the mixer and makes every cue of the file; null (logged) when no sound device can be opened.
std::unique_ptr<AudioService> OpenMixerAudio(const std::string& cueFile);

} // namespace chiefdom
