#pragma once
// The state-driven animation controller of characters. Its controller, authored in the template,
// maps each value of an integer parameter ("State") to a clip; setting the trigger ("StateChange")
// switches at the next evaluation (later the same frame) to the clip of the State value then set,
// so a caller may fire the trigger before it writes the integer. Clip events go to the
// AnimationEventListener components on this object.
#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimationSystem.h"

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace chiefdom {

struct AnimatorState {
    int stateValue = 0;
    AnimationClipInfo clip;
    template <class V>
    void Reflect(V& v) {
        v("stateValue", stateValue);
        v("clip", clip);
    }
};

enum class AnimatorParameterType : std::int32_t { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

class Animator final : public AnimatedBehaviour {
public:
    static constexpr int kNoState = std::numeric_limits<int>::min();

    float speed = 1.0f;
    std::string stateParameter = "State";
    std::string triggerParameter = "StateChange";
    int defaultState = 0;
    std::vector<AnimatorState> states;

    template <class V>
    void Reflect(V& v) {
        v("speed", speed);
        v("stateParameter", stateParameter);
        v("triggerParameter", triggerParameter);
        v("defaultState", defaultState);
        v("states", states);
        v("cullingMode", cullingMode);
        v("cullingMargin", cullingMargin);
    }

    // Parameters exist once set; reading one that was never set gives 0 / false.
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    // A trigger stays set until a transition uses it or it is reset.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool IsTriggerSet(std::string_view name) const;
    bool HasParameter(std::string_view name) const;

    // Starts the clip of a state at once (from its beginning, even when it is the current one);
    // false, with a log line, when the controller has no such state. Parameters are untouched.
    bool Play(int stateValue);

    // The current state's clip, or "" / nullptr / kNoState before any state was entered.
    const std::string& GetCurrentClipName() const;
    const AnimationClipInfo* GetCurrentClip() const;
    int GetCurrentStateValue() const;
    // Completed passes plus the fraction of the current one (1 once a non-looping clip ended).
    float normalizedTime() const;
    // Seconds into the current pass of the clip.
    float time() const { return cursor_.time; }
    // A clip is running: looping, or not yet at its end.
    bool IsPlaying() const;
    const AnimatorState* FindState(int stateValue) const;

    void OnAfterLoad() override;
    void Awake() override;

protected:
    void Advance(float deltaTime) override;
    void WriteHeldPose() override;

private:
    struct Parameter {
        AnimatorParameterType type = AnimatorParameterType::Float;
        float f = 0.0f;
        int i = 0;
        bool b = false;
    };
    Parameter& Param(std::string_view name, AnimatorParameterType type);
    const Parameter* FindParam(std::string_view name) const;
    int IndexOf(int stateValue) const;
    const AnimatorState* CurrentState() const;
    void Enter(int index);
    void EnterDefault();
    void ReportUnknownState(int stateValue, const std::string& what);

    std::map<std::string, Parameter, std::less<>> params_;
    // The trigger's parameter as last looked up (map entries stay put), with the name and the number of
    // parameters then: asked every frame, looked up again only when either changed.
    const Parameter* trigger_ = nullptr;
    std::string triggerName_;
    size_t triggerParams_ = 0;
    bool triggerLooked_ = false;
    int current_ = -1; // index into `states`
    int currentValue_ = kNoState;
    bool entered_ = false; // some state has played (the default is entered only before that)
    ClipCursor cursor_;
    ClipTargets targets_;
    std::vector<int> reportedUnknown_;
    std::vector<std::string> passed_;
    // While the pose is held: the states left, each at the time it was last sampled, oldest first.
    std::vector<std::pair<int, float>> left_;
};

} // namespace chiefdom
