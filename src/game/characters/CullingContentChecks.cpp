// The check on animators and clip players that stop writing their pose out of view: the margin of their
// view test must cover how far their clips move the renderers.
#include "game/stage/ContentValidation.h"

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace chiefdom {

namespace {

constexpr float kSampleStep = 1.0f / 30.0f;

// One pose as the margin test sees it: how far the renderers reach, and where the animated object
// stood.
struct Sample {
    float reach;
    Vector3 origin;
};

// The local pose of every object of a tree, put back when the check is done with it.
class SavedPose {
public:
    // Takes in inactive objects too, as clips may move them. It keeps raw pointers, so the tree
    // must not lose objects before Restore.
    explicit SavedPose(Transform& root) {
        root.gameObject().VisitTree(true, [this](const GameObject& g) {
            Transform& t = const_cast<GameObject&>(g).transform();
            saved_.push_back({&t, t.localPosition(), t.localRotation(), t.localScale()});
            return true;
        });
    }
    void Restore() const {
        for (const Entry& e : saved_) {
            e.transform->SetLocalPosition(e.position);
            e.transform->SetLocalRotation(e.rotation);
            e.transform->SetLocalScale(e.scale);
        }
    }

private:
    struct Entry {
        Transform* transform;
        Vector3 position;
        Quaternion rotation;
        Vector3 scale;
    };
    std::vector<Entry> saved_;
};

// The pointers lead into the component's own lists and hold only while those lists stay unchanged.
std::vector<const AnimationClipInfo*> ClipsOf(const AnimatedBehaviour& b) {
    std::vector<const AnimationClipInfo*> out;
    if (const auto* animator = dynamic_cast<const Animator*>(&b))
        for (const AnimatorState& s : animator->states) out.push_back(&s.clip);
    if (const auto* player = dynamic_cast<const Animation*>(&b))
        for (const AnimationClipInfo& c : player->clips) out.push_back(&c);
    return out;
}

} // namespace

CHIEFDOM_CONTENT_CHECK(CheckCullingMargin, "culling-margin",
                       "an animator or clip player that culls has a cullingMargin of at least how far any of its clips, "
                       "each played from the authored pose, moves its renderers beyond the pose it was last drawn in: "
                       "less lets a stale pose show at the edge of the screen") {
    for (const LoadedTemplate& t : content.templates) {
        if (t.isScene || !t.root()) continue;
        for (AnimatedBehaviour* b : t.root()->GetComponentsInChildren<AnimatedBehaviour>(true)) {
            if (b->cullingMode == AnimatorCullingMode::AlwaysAnimate) continue;
            // A margin that is no distance was logged and replaced when the template loaded.
            const std::string who = fmt::format("{} on '{}'", b->TypeName(), b->gameObject().name);
            Transform& self = b->transform();
            const SavedPose authored(self);
            std::vector<Sample> samples;
            bool bounded = true;
            // Once a reach cannot be determined, bounded stays false and later calls skip the
            // query.
            auto take = [&] {
                float reach = 0.0f;
                bounded = bounded && b->RenderersReach(reach);
                samples.push_back({reach, self.position()});
            };
            // The authored pose is a sample as well, since it may be the one last drawn before a
            // clip starts.
            take();
            for (const AnimationClipInfo* clip : ClipsOf(*b)) {
                if (clip->tracks.empty()) continue;
                // Without this, objects the clip has no track for would keep the pose left by the
                // previous clip.
                authored.Restore();
                const float length = std::max(clip->length, 0.0f);
                // Steps through the clip and ends exactly on its last moment: a length of 0.05 is
                // sampled at 0, 0.033 and 0.05. A length of zero gives a single sample.
                for (float time = 0.0f;; time = std::min(time + kSampleStep, length)) {
                    ApplyClipTracks(*clip, time, self);
                    take();
                    if (time >= length) break;
                }
            }
            // Has to come before the skip below, so that the shared template is back in its
            // authored pose in either case.
            authored.Restore();
            if (!bounded) continue; // always counted as in view
            float needed = 0.0f;
            // Any sampled pose may be the last one drawn and any other the current one, even
            // across clips, so every ordered pair is compared. If the drawn pose reached 1.0 and
            // the current one reaches 1.5 from an origin 0.4 away, the margin needed is 1.5 + 0.4
            // - 1.0 = 0.9.
            for (const Sample& drawn : samples)
                for (const Sample& now : samples)
                    needed = std::max(needed, now.reach + glm::length(now.origin - drawn.origin) - drawn.reach);
            // The small allowance keeps rounding from failing a margin set to just the needed
            // value.
            if (needed > b->cullingMargin + 1e-3f)
                report.Error(t, &b->gameObject(),
                             fmt::format("{}: its clips move its renderers up to {:.2f} m beyond a pose it was drawn in, "
                                         "but its cullingMargin is {}: it needs at least {:.2f}",
                                         who, needed, b->cullingMargin, needed));
        }
    }
}

} // namespace chiefdom
