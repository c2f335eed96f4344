/*
 * Plays the clip that an integer parameter selects. When the trigger is set, Advance uses it up,
 * enters the state with the integer's value, moves the cursor, writes or holds the pose and then
 * sends the events passed. Play, the default state and the trigger all switch through Enter, which
 * restarts the cursor and raises playGeneration_, ending event delivery still running for the
 * earlier clip. While the pose is held, Enter also notes the clip it leaves, for WriteHeldPose to
 * apply later.
 */
#include "engine/anim/Animator.h"

#include "engine/assets/Serialize.h"
#include "engine/platform/Log.h"

#include <fmt/format.h>

#include <algorithm>

namespace chiefdom {

CHIEFDOM_COMPONENT(Animator);

// Creates the parameter when missing and sets its type, but leaves the stored values alone:
// SetInteger with 3, then SetFloat with 1.5 on the same name, makes GetInteger return 1 while i
// still holds 3.
Animator::Parameter& Animator::Param(std::string_view name, AnimatorParameterType type) {
    auto it = params_.find(name);
    if (it == params_.end()) it = params_.emplace(std::string(name), Parameter{}).first;
    it->second.type = type;
    return it->second;
}

const Animator::Parameter* Animator::FindParam(std::string_view name) const {
    auto it = params_.find(name);
    return it == params_.end() ? nullptr : &it->second;
}

void Animator::SetInteger(std::string_view name, int value) { Param(name, AnimatorParameterType::Int).i = value; }

int Animator::GetInteger(std::string_view name) const {
    const Parameter* p = FindParam(name);
    if (!p) return 0;
    return p->type == AnimatorParameterType::Float ? static_cast<int>(p->f) : p->i;
}

void Animator::SetFloat(std::string_view name, float value) { Param(name, AnimatorParameterType::Float).f = value; }

float Animator::GetFloat(std::string_view name) const {
    const Parameter* p = FindParam(name);
    if (!p) return 0.0f;
    return p->type == AnimatorParameterType::Int ? static_cast<float>(p->i) : p->f;
}

void Animator::SetBool(std::string_view name, bool value) { Param(name, AnimatorParameterType::Bool).b = value; }

bool Animator::GetBool(std::string_view name) const {
    const Parameter* p = FindParam(name);
    return p && p->b;
}

void Animator::SetTrigger(std::string_view name) { Param(name, AnimatorParameterType::Trigger).b = true; }

void Animator::ResetTrigger(std::string_view name) { Param(name, AnimatorParameterType::Trigger).b = false; }

bool Animator::IsTriggerSet(std::string_view name) const {
    const Parameter* p = FindParam(name);
    return p && p->type == AnimatorParameterType::Trigger && p->b;
}

bool Animator::HasParameter(std::string_view name) const { return FindParam(name) != nullptr; }

int Animator::IndexOf(int stateValue) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].stateValue == stateValue) return static_cast<int>(i);
    return -1;
}

const AnimatorState* Animator::FindState(int stateValue) const {
    const int i = IndexOf(stateValue);
    return i < 0 ? nullptr : &states[static_cast<size_t>(i)];
}

const AnimatorState* Animator::CurrentState() const {
    if (current_ < 0) return nullptr;
    // Code may have edited the list since the state was entered; follow the value, not the slot.
    if (static_cast<size_t>(current_) < states.size() && states[static_cast<size_t>(current_)].stateValue == currentValue_)
        return &states[static_cast<size_t>(current_)];
    return FindState(currentValue_);
}

void Animator::Enter(int index) {
    // Must come before the fields below are overwritten, as it needs the old value and time. A
    // state entered but not yet sampled has no pose to make up.
    if (poseHeld_ && sampled_ && CurrentState()) NoteLeft(left_, currentValue_, cursor_.time);
    sampled_ = false;
    current_ = index;
    currentValue_ = states[static_cast<size_t>(index)].stateValue;
    cursor_ = ClipCursor{};
    entered_ = true;
    ++playGeneration_;
}

void Animator::EnterDefault() {
    if (entered_) return;
    const int i = IndexOf(defaultState);
    // With no matching state entered_ stays false, so Advance tries again each frame until the
    // list is filled.
    if (i >= 0) Enter(i);
}

void Animator::ReportUnknownState(int stateValue, const std::string& what) {
    // One warning per value, or a caller repeating the request would fill the log.
    if (std::find(reportedUnknown_.begin(), reportedUnknown_.end(), stateValue) != reportedUnknown_.end()) return;
    reportedUnknown_.push_back(stateValue);
    const std::string& keep = GetCurrentClipName();
    LogWarning(fmt::format("Animator on '{}': no state for {}; keeping {}", gameObject().name, what,
                           keep.empty() ? std::string("no clip") : "clip '" + keep + "'"));
}

bool Animator::Play(int stateValue) {
    const int i = IndexOf(stateValue);
    if (i < 0) {
        ReportUnknownState(stateValue, fmt::format("Play({})", stateValue));
        return false;
    }
    Enter(i);
    return true;
}

const std::string& Animator::GetCurrentClipName() const {
    static const std::string kNone;
    const AnimatorState* s = CurrentState();
    return s ? s->clip.name : kNone;
}

const AnimationClipInfo* Animator::GetCurrentClip() const {
    const AnimatorState* s = CurrentState();
    return s ? &s->clip : nullptr;
}

int Animator::GetCurrentStateValue() const { return CurrentState() ? currentValue_ : kNoState; }

float Animator::normalizedTime() const {
    const AnimatorState* s = CurrentState();
    return s ? cursor_.NormalizedTime(s->clip) : 0.0f;
}

bool Animator::IsPlaying() const { return CurrentState() && !cursor_.finished; }

void Animator::OnAfterLoad() {
    const std::string who = fmt::format("Animator on '{}'", gameObject().name);
    for (size_t i = 0; i < states.size(); ++i) {
        for (size_t j = 0; j < i; ++j)
            if (states[j].stateValue == states[i].stateValue)
                LogWarning(fmt::format("{}: state {} is listed twice; the first one plays", who, states[i].stateValue));
        for (const std::string& p : CheckClip(states[i].clip, &transform())) LogWarning(who + ": " + p);
    }
    if (!states.empty() && IndexOf(defaultState) < 0)
        LogWarning(fmt::format("{}: the default state {} has no clip", who, defaultState));
    CheckCullingMargin(who);
}

void Animator::Awake() {
    // Without this, a trigger fired before the integer is written would ask for state 0 instead of
    // the default. A value set before Awake is kept.
    if (!stateParameter.empty() && !HasParameter(stateParameter)) SetInteger(stateParameter, defaultState);
    EnterDefault();
}

void Animator::Advance(float deltaTime) {
    EnterDefault(); // a controller filled in by code after Awake
    // Returns before the trigger is read, so one set while frozen stays set until the behaviour is
    // back in view.
    if (Frozen()) return;
    if (!triggerLooked_ || triggerParams_ != params_.size() || triggerName_ != triggerParameter) {
        // A missing trigger is remembered as null; the first SetTrigger adds an entry, and the
        // changed count leads to a new lookup.
        trigger_ = FindParam(triggerParameter);
        triggerName_ = triggerParameter;
        triggerParams_ = params_.size();
        triggerLooked_ = true;
    }
    if (!triggerParameter.empty() && trigger_ && trigger_->type == AnimatorParameterType::Trigger && trigger_->b) {
        // Reset even if no state matches, so a bad value is not tried again on the next frame.
        ResetTrigger(triggerParameter);
        const int value = GetInteger(stateParameter);
        const int i = IndexOf(value);
        if (i >= 0) Enter(i);
        else ReportUnknownState(value, fmt::format("{} = {}", stateParameter, value));
    }
    const AnimatorState* s = CurrentState();
    if (!s || cursor_.finished) return;
    const float step = deltaTime * speed * s->clip.speed;
    // A fresh cursor passes even with a step of 0, so a clip entered while time stands still gets
    // its first pose.
    if (step <= 0.0f && !cursor_.fresh) return;

    std::vector<std::string> passed;
    cursor_.Advance(s->clip, step, passed);
    PoseAt(s->clip, cursor_.time, targets_);
    // Comes last, because a listener may destroy this animator or edit the list that s points
    // into.
    SendEvents(passed);
}

void Animator::WriteHeldPose() {
    poseHeld_ = false;
    // Oldest first, so the later clip wins where two move the same part. Playing 1, 2, 1 and then
    // 3 leaves 2, 1 here, since NoteLeft moves a repeated state to the end.
    for (const auto& [value, time] : left_)
        if (const AnimatorState* s = FindState(value); s && !s->clip.tracks.empty())
            ApplyClipTracks(s->clip, time, transform());
    left_.clear();
    const AnimatorState* s = CurrentState();
    // For a state entered but not yet advanced sampled_ is false, and its pose waits for the next
    // Advance.
    if (s && sampled_ && !s->clip.tracks.empty()) ApplyClipTracks(s->clip, cursor_.time, transform(), targets_);
}

} // namespace chiefdom
