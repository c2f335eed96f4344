#pragma once
// The clip player: a list of named clips, one playing at a time (dinosaurs, popups, number labels,
// props). Clip events go to the AnimationEventListener components on this object; a clip's tracks
// move the object and its children.
#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimationSystem.h"

#include <string>
#include <string_view>
#include <vector>

namespace chiefdom {

class Animation final : public AnimatedBehaviour {
public:
    std::string clip; // the default clip
    bool playAutomatically = true;
    std::vector<AnimationClipInfo> clips;

    template <class V>
    void Reflect(V& v) {
        v("clip", clip);
        v("playAutomatically", playAutomatically);
        v("clips", clips);
        v("cullingMode", cullingMode);
        v("cullingMargin", cullingMargin);
    }

    // Starts the named clip from its beginning (also when it is the one playing). False, with a
    // log line, when there is no clip of that name; the current playback then goes on.
    bool Play(std::string_view name);
    // The default clip.
    bool Play();
    // There is no blending: the clip starts at once.
    bool CrossFade(std::string_view name, float fadeLength = 0.3f);
    void Stop();
    // Stops only when the named clip is the one playing.
    void Stop(std::string_view name);

    bool IsPlaying() const;
    bool IsPlaying(std::string_view name) const;
    // The clip of that name (its `length` in seconds), or nullptr.
    const AnimationClipInfo* GetClip(std::string_view name) const;
    int GetClipCount() const { return static_cast<int>(clips.size()); }

    // The clip playing or last played to its end; "" / nullptr after Stop or before any Play.
    const AnimationClipInfo* currentClip() const;
    const std::string& currentClipName() const;
    float time() const { return cursor_.time; }
    float normalizedTime() const;

    void OnAfterLoad() override;
    void OnEnable() override;

protected:
    void Advance(float deltaTime) override;
    void WriteHeldPose() override;

private:
    int IndexOf(std::string_view name) const;
    // The clip playing stops being the current one.
    void Leave();

    int current_ = -1;
    std::string currentName_;
    ClipCursor cursor_;
    ClipTargets targets_;
    std::vector<std::string> reportedUnknown_;
    // While the pose is held: the clips left, each at the time it was last sampled, oldest first.
    std::vector<std::pair<std::string, float>> left_;
};

} // namespace chiefdom
