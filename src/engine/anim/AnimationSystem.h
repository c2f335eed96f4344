#pragma once
// Advances animators, clip players and particle systems once a frame, after Update and the
// routines and before LateUpdate, in scaled time (a time scale of 0 holds them).
//
// Culling: an animator or clip player may skip writing its pose while its renderers are out of the
// main camera's view (`cullingMode`). Whether they are in view is worked out once a frame, after
// LateUpdate (the camera has moved for the frame by then), from one sphere per behaviour: around its
// object, reaching every renderer below it as they stood when the tree below last changed, plus
// `cullingMargin` metres for the reach of the clips, tested against the main camera's frustum. The
// test treats it as out of view when none of those renderers is enabled on an active object, and as
// in view when there is no main camera or a renderer it cannot bound (world text). A behaviour that
// comes into view gets its pose written at once, at its current time, before the frame is drawn:
// each clip it left while out of view at the time it left it, in that order, then the current one,
// so every part stands as if it had been animated all along.
#include "engine/core/Enum.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace chiefdom {

class Renderer;
struct AnimationClipInfo;
struct ClipTargets;
struct ViewFrustum;

// AlwaysAnimate: the pose is written every frame. CullUpdateTransforms: time, state, transitions,
// parameters and events go on as ever; only the transforms (and alpha) are left as they are while out of
// view. CullCompletely: out of view, nothing advances at all; the clock stops and no event fires.
enum class AnimatorCullingMode : std::int32_t { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 };
template <>
struct EnumTraits<AnimatorCullingMode> {
    using E = AnimatorCullingMode;
    static constexpr EnumEntry<E> entries[] = {{E::AlwaysAnimate, "AlwaysAnimate"},
                                               {E::CullUpdateTransforms, "CullUpdateTransforms"},
                                               {E::CullCompletely, "CullCompletely"}};
};

// Base of the components the animation step advances. They join the step while active and
// enabled, in the order they were enabled.
class AnimatedBehaviour : public Component {
public:
    // Authored on the animator and the clip player; other behaviours always animate.
    AnimatorCullingMode cullingMode = AnimatorCullingMode::AlwaysAnimate;
    float cullingMargin = 1.0f; // metres the clips may reach beyond the renderers' bounds

    void OnEnable() override;
    void OnDisable() override;

    // The last view test found the renderers out of view (always false for AlwaysAnimate).
    bool isCulled() const { return cullingMode != AnimatorCullingMode::AlwaysAnimate && !inView_; }
    // The transforms do not hold the pose of the current time: it is written when the behaviour comes into view.
    bool poseHeld() const { return poseHeld_; }
    // How far from this object's position its renderers reach as they stand now, in world units (the view
    // test takes this when the tree below changes); false when one of them cannot be bounded.
    bool RenderersReach(float& reach) const;

protected:
    friend class AnimationSystem;
    // One frame of scaled time (Time::deltaTime).
    virtual void Advance(float deltaTime) = 0;
    // Writes what was held back (see the top of this file); the system calls it on coming into view.
    virtual void WriteHeldPose() {}

    // For Advance: whether to write the pose now, and whether nothing may advance at all.
    bool WritesPose() const { return !isCulled(); }
    bool Frozen() const { return cullingMode == AnimatorCullingMode::CullCompletely && !inView_; }
    // The clock of `clip` moved to `time`: writes its pose, what was held back first, or holds it out of view.
    void PoseAt(const AnimationClipInfo& clip, float time, ClipTargets& targets);
    // A clip that had been sampled (at `time`) stops being the current one while the pose is held.
    template <class Key>
    static void NoteLeft(std::vector<std::pair<Key, float>>& left, const Key& key, float time) {
        for (size_t i = 0; i < left.size(); ++i)
            if (left[i].first == key) {
                left.erase(left.begin() + static_cast<long>(i));
                break;
            }
        left.emplace_back(key, time);
    }
    // Fixes a margin that is not a distance, with a line naming the owner.
    void CheckCullingMargin(const std::string& who);
    bool poseHeld_ = false;
    bool sampled_ = false; // the current clip has been posed (or held) since it started

    // Hands the names to the event listeners on this object, in order. Delivery ends early when
    // this component goes away, inactive or disabled, or starts other playback (a new
    // `playGeneration_`) from inside a listener.
    void SendEvents(const std::vector<std::string>& names);
    std::uint32_t playGeneration_ = 0;

private:
    // Whether the renderers below are in the frustum (see the top of this file).
    bool InView(const ViewFrustum* frustum);
    void GatherRenderers();

    long slot_ = -1;
    bool inView_ = true;
    bool boundable_ = true;
    bool gathered_ = false;
    std::uint64_t gatheredStructure_ = 0; // the object's structure stamp then
    float radius_ = 0.0f; // in the object's own space
    // Where the object stood and its largest scale, kept while nothing on its chain of parents moved.
    std::uint64_t placedAt_ = 0;
    Vector3 centre_{0.0f};
    float scale_ = 1.0f;
    std::vector<Ref<Renderer>> renderers_;
};

class AnimationSystem final : public WorldSystem {
public:
    explicit AnimationSystem(World&) {}
    void Update(World& world) override;
    // The view test of the culling behaviours, and the poses of those that came into view.
    void LateUpdate(World& world) override;

    void Add(AnimatedBehaviour& b);
    void Remove(AnimatedBehaviour& b);
    size_t size() const { return live_; }
    const char* StatisticsName() const override { return "anim"; }
    // Behaviours advanced in the last frame, and those of them found out of view.
    void Statistics(std::vector<std::pair<std::string, double>>& out) const override {
        out.emplace_back("advanced", static_cast<double>(advanced_));
        out.emplace_back("culled", static_cast<double>(culled_));
    }

private:
    std::vector<Ref<AnimatedBehaviour>> entries_;
    size_t live_ = 0;
    size_t advanced_ = 0;
    size_t culled_ = 0;
    bool holes_ = false;
};

} // namespace chiefdom
