#pragma once
// The sound cues the game plays (PlayCue, engine/platform/Audio.h); each is made from its tones in
// assets/Sound/Cues.json, which `chiefdom-tool content validate` checks holds them all.
#include <array>
#include <string_view>

namespace chiefdom {

inline constexpr std::array<std::string_view, 14> kSoundCues = {
    "throw",    // a stone or spear leaves a hand
    "hit",      // a blow lands on anyone
    "coin",     // a flying coin or tooth reaches its counter
    "pay",      // a unit paid into a site
    "pickup",   // a piece of loot picked up
    "build",    // a building finished
    "unlock",   // a site or an area opens
    "conquest", // a tribe wiped out (the conquest popup)
    "revival",  // the revival popup
    "click",    // a button pressed
    "upgrade",  // a level bought at the forge
    "levelup",  // the chief reaches a new level
    "roar",     // a dinosaur takes aim (its warning marker shows)
    "chomp",    // a dinosaur's bite seizes someone
};

} // namespace chiefdom
