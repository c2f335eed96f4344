/*
 * Moves a clip's clock, collects the events it passes and writes sampled keyframes onto
 * transforms. A player advances its ClipCursor first, then hands the new time to ApplyClipTracks,
 * which turns each track's keys into a value for the object its path names. The plain overload
 * looks up and samples from scratch; the one with ClipTargets skips lookups, sampling and writes
 * that would change nothing. Its shortcuts rest on the tree's structure stamp, the transforms'
 * change stamps and the identity of the key storage. CheckClip reports content mistakes that
 * playback tolerates.
 */
#include "engine/anim/AnimationClip.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace chiefdom {

namespace {

// A looping clip shorter than this is content gone wrong; it plays once instead of spinning.
constexpr float kShortestLoop = 1e-4f;
// Passes fired in one evaluation at most; the rest of a huge step only moves the clock.
constexpr int kMostPassesPerStep = 64;

// Appends events with a time in (from, to], or [from, to] when `inclusive`, in time order (authored
// order among equal times). Times outside the clip count as its nearest end.
void Collect(const AnimationClipInfo& clip, float length, float from, float to, bool inclusive,
             std::vector<std::string>& out) {
    auto within = [&](float t) { return (inclusive ? t >= from : t > from) && t <= to; };
    // When no event is due this returns before the list below is allocated. Clamping lets an event
    // authored at 1.2 s in a 1 s clip fire at 1 s.
    if (std::none_of(clip.events.begin(), clip.events.end(),
                     [&](const AnimationEvent& e) { return within(std::clamp(e.time, 0.0f, length)); }))
        return;
    std::vector<std::pair<float, size_t>> hits;
    for (size_t i = 0; i < clip.events.size(); ++i) {
        float t = std::clamp(clip.events[i].time, 0.0f, length);
        if (within(t)) hits.emplace_back(t, i);
    }
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& h : hits) out.push_back(clip.events[h.second].name);
}

bool IsVectorProperty(AnimatedProperty p) { return p != AnimatedProperty::Alpha; }

size_t ValueCount(AnimatedProperty p) { return IsVectorProperty(p) ? 3u : 1u; }

// With keys of 10 at 1 s and 20 at 3 s, time 1.5 gives f = 0.25 and the value 12.5. Equal key
// times give f = 1, the later key, instead of a division by zero.
void Between(const AnimationKey& before, const AnimationKey& after, float time, size_t n, float out[3]) {
    const float span = after.time - before.time;
    const float f = span > 0.0f ? (time - before.time) / span : 1.0f;
    const float* a = before.value.data();
    const float* b = after.value.data();
    for (size_t i = 0; i < n; ++i) out[i] = Mathf::LerpUnclamped(a[i], b[i], f);
}

// The track's value at `time`, or false when its keys cannot give one.
bool Sample(const AnimationTrack& track, float time, float out[3]) {
    // Takes the last key at or before the time and the first one after it, both in list order.
    // Keys with the wrong number of values are passed over, which keeps the reads below inside
    // their arrays. With keys on one side only, that key's value is held.
    const size_t n = ValueCount(track.property);
    const AnimationKey* before = nullptr;
    const AnimationKey* after = nullptr;
    for (const AnimationKey& k : track.keys) {
        if (k.value.size() != n) continue;
        if (k.time <= time) before = &k;
        else if (!after) after = &k;
    }
    if (!before && !after) return false;
    if (!before || !after) {
        const AnimationKey* k = before ? before : after;
        for (size_t i = 0; i < n; ++i) out[i] = k->value[i];
        return true;
    }
    Between(*before, *after, time, n, out);
    return true;
}

} // namespace

void ClipCursor::Advance(const AnimationClipInfo& clip, float clipSeconds, std::vector<std::string>& passed) {
    if (finished) return;
    const float length = std::max(clip.length, 0.0f);
    const float step = std::isfinite(clipSeconds) ? std::max(clipSeconds, 0.0f) : 0.0f;
    bool inclusive = fresh;
    fresh = false;

    // A clip of length 0 finishes on its first advance and fires its events then.
    if (!clip.loop || length < kShortestLoop) {
        const float to = std::min(time + step, length);
        Collect(clip, length, time, to, inclusive, passed);
        time = to;
        finished = time >= length;
        return;
    }

    // With length 1, time 0.75 and step 0.5, the first turn collects (0.75, 1] and leaves 0.25;
    // the second collects [0, 0.25] and stops at 0.25 with one more loop counted.
    float remaining = step;
    for (int pass = 0;; ++pass) {
        const float end = time + remaining;
        // Strictly less: landing exactly on the end wraps at once, so events at the end and those
        // at 0 both fire in this step, and fresh stays false so the next step does not repeat
        // them.
        if (end < length) {
            Collect(clip, length, time, end, inclusive, passed);
            time = end;
            return;
        }
        Collect(clip, length, time, length, inclusive, passed);
        remaining = end - length;
        time = 0.0f;
        ++loops;
        inclusive = true; // a new pass starts: its events at 0 are due
        // With length 1 and a step of 100 from 0, 64 passes fire their events, 36 are only counted
        // and time ends at 0. Landing on 0 sets fresh again because that pass's opening events
        // have not fired yet.
        if (pass + 1 >= kMostPassesPerStep) {
            const float skipped = std::floor(remaining / length);
            loops += static_cast<int>(skipped);
            time = remaining - skipped * length;
            fresh = time == 0.0f;
            return;
        }
    }
}

float ClipCursor::NormalizedTime(const AnimationClipInfo& clip) const {
    if (finished) return 1.0f;
    if (clip.length <= 0.0f) return 0.0f;
    return static_cast<float>(loops) + time / clip.length;
}

// Tracks are written in list order, so the later of two on the same property wins. A path that
// names nothing, or keys without a usable value, leave the object as it is.
void ApplyClipTracks(const AnimationClipInfo& clip, float time, Transform& root) {
    for (const AnimationTrack& track : clip.tracks) {
        Transform* target = track.path.empty() ? &root : root.Find(track.path);
        float v[3] = {0, 0, 0};
        if (!target || !Sample(track, time, v)) continue;
        switch (track.property) {
        case AnimatedProperty::LocalPosition: target->SetLocalPosition({v[0], v[1], v[2]}); break;
        case AnimatedProperty::LocalScale: target->SetLocalScale({v[0], v[1], v[2]}); break;
        case AnimatedProperty::LocalEulerAngles: target->SetLocalEulerAngles({v[0], v[1], v[2]}); break;
        case AnimatedProperty::Alpha:
            for (AnimatedAlphaTarget* a : target->gameObject().GetComponentsInChildren<AnimatedAlphaTarget>(true))
                a->SetAnimatedAlpha(v[0]);
            break;
        }
    }
}

namespace {

// Compares bits, not numbers: 0 and -0 differ, so that write goes through, and a NaN matches an
// identical NaN.
template <class T>
bool Same(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class Word>
bool SameWord(const char* a, const char* b) {
    Word x, y;
    std::memcpy(&x, a, sizeof(Word));
    std::memcpy(&y, b, sizeof(Word));
    return x == y;
}

// Whether `target` still answers to the last name of the path (the object itself was not renamed). Asked
// for every track each frame, of short names: compared in place, a word from each end (the two overlap
// for names of other than a whole number of words) rather than through a library call.
bool StillNamed(const Transform& target, const std::string& path, size_t nameAt) {
    const std::string& name = target.gameObject().name;
    const size_t length = path.size() - nameAt;
    if (name.size() != length) return false;
    const char* a = name.data();
    const char* b = path.data() + nameAt;
    // An 11-character name compares bytes 0 to 7, then 3 to 10; a 16-character one takes one turn
    // of the loop and the tail covers the rest.
    if (length >= 8) {
        for (size_t k = 0; k + 8 < length; k += 8)
            if (!SameWord<std::uint64_t>(a + k, b + k)) return false;
        return SameWord<std::uint64_t>(a + length - 8, b + length - 8);
    }
    if (length >= 4) return SameWord<std::uint32_t>(a, b) && SameWord<std::uint32_t>(a + length - 4, b + length - 4);
    // For lengths 1 to 3 the first, middle and last characters are the whole name.
    return length == 0 || (a[0] == b[0] && a[length / 2] == b[length / 2] && a[length - 1] == b[length - 1]);
}

using Entry = ClipTargets::Entry;

// Decides how the keys may be read. A wrong value count, a NaN time or a step back in time would
// break the prefix walk and sends the track to Scan, which skips keys of the wrong size itself;
// equal times still count as ordered.
void PlanKeys(const AnimationTrack& track, Entry& e) {
    const std::vector<AnimationKey>& keys = track.keys;
    const size_t n = ValueCount(track.property);
    e.keys = keys.data();
    e.keyCount = keys.size();
    e.cursor = 0;
    e.settled = 0; // other keys, maybe another value
    bool ordered = true;
    bool any = false;
    for (size_t k = 0; k < keys.size(); ++k) {
        if (keys[k].value.size() != n || std::isnan(keys[k].time) || (k > 0 && keys[k].time < keys[k - 1].time))
            ordered = false;
        any = any || keys[k].value.size() == n;
    }
    if (!any) e.keyPlan = Entry::Keys::None;
    else if (ordered && keys.size() == 1) e.keyPlan = Entry::Keys::Single;
    else if (ordered) e.keyPlan = Entry::Keys::Ordered;
    else e.keyPlan = Entry::Keys::Scan;
}

// Sample, for keys of the right size in time order: the keys before `time` are a prefix, the last of
// them is the one before and the first after them the one after, found by walking from the last frame's
// place. The caller has brought the plan in line with the keys as they stand (PlanKeys).
bool SamplePlanned(const AnimationTrack& track, Entry& e, float time, float out[3]) {
    const AnimationKey* keys = e.keys;
    const size_t count = e.keyCount;
    const size_t n = ValueCount(track.property);
    switch (e.keyPlan) {
    case Entry::Keys::None: return false;
    case Entry::Keys::Scan: return Sample(track, time, out);
    case Entry::Keys::Single: {
        const float* v = keys[0].value.data();
        for (size_t i = 0; i < n; ++i) out[i] = v[i];
        return true;
    }
    case Entry::Keys::Ordered: break;
    }
    // Against NaN both walks stop at once and would leave the cursor wherever it stood; Sample
    // gives the first key's value instead.
    if (std::isnan(time)) return Sample(track, time, out);
    // For keys at 0, 1 and 2 s, time 1.5 walks to 2 and blends keys 1 and 2; when a loop wraps to
    // 0.2, the second walk steps back to 1.
    size_t at = std::min(e.cursor, count);
    while (at < count && keys[at].time <= time) ++at;
    while (at > 0 && keys[at - 1].time > time) --at;
    e.cursor = at;
    if (at == 0 || at == count) {
        const float* v = keys[at == 0 ? 0 : count - 1].value.data();
        for (size_t i = 0; i < n; ++i) out[i] = v[i];
        return true;
    }
    Between(keys[at - 1], keys[at], time, n, out);
    return true;
}

} // namespace

void ApplyClipTracks(const AnimationClipInfo& clip, float time, Transform& root, ClipTargets& targets) {
    const std::uint64_t structure = root.gameObject().structureStamp();
    // Entries belong to tracks by index, so another clip or track count voids them all.
    if (targets.clip != &clip || targets.entries.size() != clip.tracks.size()) {
        targets.clip = &clip;
        targets.entries.assign(clip.tracks.size(), {});
        targets.structure = 0;
    }
    const bool resolved = targets.structure == structure;
    // Stored as read before the loop: if an Alpha track's components change the tree meanwhile,
    // the stamp differs next frame and the paths are looked up again.
    targets.structure = structure;
    const size_t count = clip.tracks.size();
    const AnimationTrack* tracks = clip.tracks.data();
    ClipTargets::Entry* entries = targets.entries.data();
    bool calledOut = false; // game code ran (an Alpha track): it may have changed the tree since
    for (size_t i = 0; i < count; ++i) {
        const AnimationTrack& track = tracks[i];
        ClipTargets::Entry& e = entries[i];
        Transform* target;
        if (track.path.empty()) {
            target = &root;
        } else {
            // The raw pointer holds only while the stamp matches and no component code has run;
            // after that the Ref is asked, as the object may be gone.
            target = resolved && !calledOut ? e.held : e.target.get();
            // A found object that went or was renamed, or one where none was found: look again.
            if (!resolved || (target ? !e.found || !StillNamed(*target, track.path, e.nameAt) : e.found)) {
                const size_t slash = track.path.rfind('/');
                e.nameAt = slash == std::string::npos ? 0 : slash + 1;
                target = root.Find(track.path);
                e.target = target;
                e.held = target;
                e.found = target != nullptr;
                e.written = false;
                e.settled = 0;
            }
        }
        if (!target) continue;
        if (e.keys != track.keys.data() || e.keyCount != track.keys.size()) PlanKeys(track, e);
        // Alpha goes to components rather than the transform, so the change stamp says nothing
        // about it and it is handed on each frame.
        const bool constant = e.keyCount == 1 && track.property != AnimatedProperty::Alpha;
        if (constant && e.settled != 0 && e.settled == target->changeStamp()) continue;
        float v[3] = {0, 0, 0};
        if (!SamplePlanned(track, e, time, v)) continue;
        if (track.property == AnimatedProperty::Alpha) {
            for (AnimatedAlphaTarget* a : target->gameObject().GetComponentsInChildren<AnimatedAlphaTarget>(true))
                a->SetAnimatedAlpha(v[0]);
            calledOut = true;
            continue;
        }
        // Writing what is there already changes nothing.
        const Vector3 value(v[0], v[1], v[2]);
        switch (track.property) {
        case AnimatedProperty::LocalPosition:
            if (!Same(target->localPosition(), value)) target->SetLocalPosition(value);
            break;
        case AnimatedProperty::LocalScale:
            if (!Same(target->localScale(), value)) target->SetLocalScale(value);
            break;
        case AnimatedProperty::LocalEulerAngles:
            // The write is skipped only if these angles were the last written and the rotation
            // they produced still stands; a rotation set from elsewhere is overwritten.
            if (e.written && Same(e.angles, value) && Same(e.rotation, target->localRotation())) break;
            target->SetLocalEulerAngles(value);
            e.written = true;
            e.angles = value;
            e.rotation = target->localRotation();
            break;
        case AnimatedProperty::Alpha: break;
        }
        // Taken after the write, so this track's own change does not count as one from outside.
        e.settled = target->changeStamp();
    }
}

std::vector<std::string> CheckClip(const AnimationClipInfo& clip, const Transform* root) {
    std::vector<std::string> problems;
    const std::string label = fmt::format("clip '{}'", clip.name);
    if (clip.name.empty()) problems.push_back("a clip has no name");
    // The negated test reports a NaN length too.
    if (!(clip.length >= 0.0f)) problems.push_back(fmt::format("{}: length {} is negative", label, clip.length));
    if (clip.loop && clip.length < kShortestLoop)
        problems.push_back(fmt::format("{}: a looping clip needs a length above 0; it plays once", label));
    for (const AnimationEvent& e : clip.events) {
        if (e.time < 0.0f || e.time > clip.length)
            problems.push_back(fmt::format("{}: event '{}' at {} s lies outside the clip's {} s", label, e.name,
                                           e.time, clip.length));
        if (e.name.empty()) problems.push_back(fmt::format("{}: an event at {} s has no name", label, e.time));
    }
    for (size_t t = 0; t < clip.tracks.size(); ++t) {
        const AnimationTrack& track = clip.tracks[t];
        const std::string where = fmt::format("{}: track {} ({})", label, t, EnumName(track.property));
        if (track.keys.empty()) problems.push_back(where + ": no keys");
        for (size_t k = 0; k < track.keys.size(); ++k) {
            if (track.keys[k].value.size() != ValueCount(track.property))
                problems.push_back(fmt::format("{}: key {} needs {} number(s), has {}", where, k,
                                               ValueCount(track.property), track.keys[k].value.size()));
            // Equal times pass: two keys at one time make a jump.
            if (k > 0 && track.keys[k].time < track.keys[k - 1].time)
                problems.push_back(fmt::format("{}: key {} is earlier than the one before", where, k));
        }
        if (root && !track.path.empty() && !root->Find(track.path))
            problems.push_back(fmt::format("{}: no child '{}'", where, track.path));
    }
    return problems;
}

} // namespace chiefdom
