#pragma once
// Clip data authored in templates, and the playback cursor that the animator and the clip player
// share: time that advances, events that fire once per pass, and optional keyframe tracks.
#include "engine/core/Enum.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace chiefdom {

class Transform;

struct AnimationEvent {
    float time = 0.0f; // seconds into the clip
    std::string name;
    template <class V>
    void Reflect(V& v) {
        v("time", time);
        v("name", name);
    }
};

enum class AnimatedProperty : std::int32_t { LocalPosition = 0, LocalScale = 1, LocalEulerAngles = 2, Alpha = 3 };
template <>
struct EnumTraits<AnimatedProperty> {
    static constexpr EnumEntry<AnimatedProperty> entries[] = {{AnimatedProperty::LocalPosition, "LocalPosition"},
                                                              {AnimatedProperty::LocalScale, "LocalScale"},
                                                              {AnimatedProperty::LocalEulerAngles, "LocalEulerAngles"},
                                                              {AnimatedProperty::Alpha, "Alpha"}};
};

struct AnimationKey {
    float time = 0.0f;
    std::vector<float> value; // three numbers for the transform properties, one for Alpha
    template <class V>
    void Reflect(V& v) {
        v("time", time);
        v("value", value);
    }
};

// One animated property of the object or of a child named by path ("" is the object itself).
// Keys are in time order; values between keys are linear, outside them held.
struct AnimationTrack {
    std::string path;
    AnimatedProperty property = AnimatedProperty::LocalPosition;
    std::vector<AnimationKey> keys;
    template <class V>
    void Reflect(V& v) {
        v("path", path);
        v("property", property);
        v("keys", keys);
    }
};

struct AnimationClipInfo {
    std::string name;
    float length = 1.0f; // seconds
    bool loop = false;
    float speed = 1.0f;
    std::vector<AnimationEvent> events;
    std::vector<AnimationTrack> tracks;
    template <class V>
    void Reflect(V& v) {
        v("name", name);
        v("length", length);
        v("loop", loop);
        v("speed", speed);
        v("events", events);
        v("tracks", tracks);
    }
};

// Components that show an animated alpha (labels, images, sprites) take it through this; a clip's
// Alpha track reaches every such component on its target object and the target's children.
class AnimatedAlphaTarget {
public:
    virtual ~AnimatedAlphaTarget() = default;
    virtual void SetAnimatedAlpha(float alpha) = 0;
};

// Where playback stands in one clip.
struct ClipCursor {
    float time = 0.0f;     // seconds into the current pass
    int loops = 0;         // completed passes of a looping clip
    bool fresh = true;     // the clip has just started: events at `time` itself are still due
    bool finished = false; // a non-looping clip reached its end

    // Moves on by `clipSeconds` (already scaled by every speed; negative counts as 0) and appends the
    // names of the events passed, in time order: each event once per pass, an event at 0 when a pass
    // starts, an event at the end of a non-looping clip once as it stops there.
    void Advance(const AnimationClipInfo& clip, float clipSeconds, std::vector<std::string>& passed);
    // Passes done plus the fraction of the current one; 1 once a non-looping clip has finished.
    float NormalizedTime(const AnimationClipInfo& clip) const;
};

// Writes the clip's tracks at `time` onto `root` and the children they name.
void ApplyClipTracks(const AnimationClipInfo& clip, float time, Transform& root);

// What one player applied of a clip's tracks: the objects the paths named and the last rotation written.
// A frame then looks no path up while nothing was added, removed or reordered under the root and the
// object found still has the name the path ends with (an object renamed on the way to it is not noticed
// until the tree below the player changes), writes no value the transform holds already, and does not even
// sample a one-key track whose target nobody changed since it took the value.
struct ClipTargets {
    const AnimationClipInfo* clip = nullptr;
    std::uint64_t structure = 0;
    struct Entry {
        Ref<Transform> target;
        // The same object: while nothing was added, removed or reordered under the root since it was
        // found, it is still there (taking it from the tree destroys or moves it, and either marks the root).
        Transform* held = nullptr;
        bool found = false;
        bool written = false;   // angles and rotation hold the last Euler write
        Vector3 angles{0.0f};
        Quaternion rotation{1, 0, 0, 0};
        std::uint64_t settled = 0; // the target's change stamp once it held the track's value
        // How the track's keys are read, decided once for the keys as they stand (`keys`, `keyCount`):
        // a single key gives its value, keys in time order are found from where the last frame stood.
        enum class Keys : std::uint8_t { Scan, Single, Ordered, None };
        Keys keyPlan = Keys::Scan;
        const AnimationKey* keys = nullptr;
        std::size_t keyCount = 0;
        std::size_t cursor = 0; // keys at or before the last time sampled
        std::size_t nameAt = 0; // where the last name of the path starts
    };
    std::vector<Entry> entries;
};
// The same as ApplyClipTracks, with what `targets` remembers of the last frame.
void ApplyClipTracks(const AnimationClipInfo& clip, float time, Transform& root, ClipTargets& targets);

// Content problems of a clip (events past its end, keys out of order, wrong value counts, missing
// child paths), one readable line each, for the loader's log.
std::vector<std::string> CheckClip(const AnimationClipInfo& clip, const Transform* root);

} // namespace chiefdom
