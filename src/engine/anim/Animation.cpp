/*
 * Plays one clip at a time out of the component's list, found by name. Play picks the slot and
 * starts a fresh cursor; each Advance moves that cursor, poses the tracks at the new time and last
 * sends out the events passed. Slot, name and cursor together are the playback state, so Play and
 * Stop replace all three, calling Leave first while the old ones still stand. WriteHeldPose
 * catches the transforms up on clips left while the pose was held.
 */
#include "engine/anim/Animation.h"

#include "engine/assets/Serialize.h"
#include "engine/platform/Log.h"

#include <fmt/format.h>

#include <algorithm>

namespace chiefdom {

CHIEFDOM_COMPONENT(Animation);

int Animation::IndexOf(std::string_view name) const {
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == name) return static_cast<int>(i);
    return -1;
}

const AnimationClipInfo* Animation::GetClip(std::string_view name) const {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &clips[static_cast<size_t>(i)];
}

const AnimationClipInfo* Animation::currentClip() const {
    if (current_ < 0) return nullptr;
    // Code may have edited the list since the clip started; follow the name, not the slot.
    if (static_cast<size_t>(current_) < clips.size() && clips[static_cast<size_t>(current_)].name == currentName_)
        return &clips[static_cast<size_t>(current_)];
    // Finds the name in whatever slot it has now; a clip taken off the list gives null and counts
    // as not playing.
    return GetClip(currentName_);
}

const std::string& Animation::currentClipName() const {
    static const std::string kNone;
    return currentClip() ? currentName_ : kNone;
}

bool Animation::Play(std::string_view name) {
    const int i = IndexOf(name);
    if (i < 0) {
        // Each missing name is logged once per component, so a call repeated every frame does not
        // flood the log.
        if (std::find(reportedUnknown_.begin(), reportedUnknown_.end(), name) == reportedUnknown_.end()) {
            reportedUnknown_.emplace_back(name);
            LogWarning(fmt::format("Animation on '{}': no clip named '{}'", gameObject().name, name));
        }
        return false;
    }
    Leave();
    current_ = i;
    currentName_ = clips[static_cast<size_t>(i)].name;
    cursor_ = ClipCursor{};
    ++playGeneration_;
    return true;
}

bool Animation::Play() { return Play(clip); }

bool Animation::CrossFade(std::string_view name, float /*fadeLength*/) { return Play(name); }

void Animation::Leave() {
    if (poseHeld_ && sampled_ && currentClip()) NoteLeft(left_, currentName_, cursor_.time);
    sampled_ = false;
}

void Animation::Stop() {
    Leave();
    current_ = -1;
    currentName_.clear();
    cursor_ = ClipCursor{};
    ++playGeneration_;
}

void Animation::Stop(std::string_view name) {
    if (IsPlaying(name)) Stop();
}

// A clip that ran to its end stays current but is not playing, so stopping it by name does
// nothing.
bool Animation::IsPlaying() const { return currentClip() && !cursor_.finished; }

bool Animation::IsPlaying(std::string_view name) const { return IsPlaying() && currentName_ == name; }

float Animation::normalizedTime() const {
    const AnimationClipInfo* c = currentClip();
    return c ? cursor_.NormalizedTime(*c) : 0.0f;
}

void Animation::OnAfterLoad() {
    const std::string who = fmt::format("Animation on '{}'", gameObject().name);
    for (size_t i = 0; i < clips.size(); ++i) {
        for (size_t j = 0; j < i; ++j)
            if (clips[j].name == clips[i].name)
                LogWarning(fmt::format("{}: clip '{}' is listed twice; the first one plays", who, clips[i].name));
        for (const std::string& p : CheckClip(clips[i], &transform())) LogWarning(who + ": " + p);
    }
    if (!clip.empty() && IndexOf(clip) < 0) LogWarning(fmt::format("{}: the default clip '{}' is not in the list", who, clip));
    CheckCullingMargin(who);
}

void Animation::OnEnable() {
    AnimatedBehaviour::OnEnable();
    if (playAutomatically && !clip.empty()) Play(clip);
}

void Animation::Advance(float deltaTime) {
    if (Frozen()) return;
    const AnimationClipInfo* c = currentClip();
    if (!c || cursor_.finished) return;
    const float step = deltaTime * c->speed;
    // A fresh clip goes on even with a zero step, so its first pose and its events at 0 are not
    // held back.
    if (step <= 0.0f && !cursor_.fresh) return;

    std::vector<std::string> passed;
    cursor_.Advance(*c, step, passed);
    PoseAt(*c, cursor_.time, targets_);
    // Events go last, from a local list: a listener may call Play or Stop, which resets the
    // cursor.
    SendEvents(passed);
}

void Animation::WriteHeldPose() {
    poseHeld_ = false;
    // Oldest first, so where two clips move the same property the later one wins. The plain
    // overload is used because targets_ remembers a single clip and would be reset by each of
    // these.
    for (const auto& [name, time] : left_)
        if (const AnimationClipInfo* c = GetClip(name); c && !c->tracks.empty()) ApplyClipTracks(*c, time, transform());
    left_.clear();
    const AnimationClipInfo* c = currentClip();
    if (c && sampled_ && !c->tracks.empty()) ApplyClipTracks(*c, cursor_.time, transform(), targets_);
}

} // namespace chiefdom
