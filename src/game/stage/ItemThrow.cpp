/*
 * Flies a loot piece along an arc in its parent's space, over two public entries that share one
 * routine, Arc, and one handle, so starting either arc stops the one in flight. The caller must
 * set the parent first, because start and target are both read as local positions.
 */
#include "game/stage/ItemThrow.h"

#include "engine/assets/Serialize.h"
#include "game/data/TimeManager.h"

#include <algorithm>

namespace chiefdom {

CHIEFDOM_COMPONENT(ItemThrow);

namespace {
double GameClock() {
    TimeManager* clock = TimeManager::instance();
    return clock ? clock->scaledGameTime : 0.0;
}
} // namespace

void ItemThrow::GetItemTarget(float duration, const Vector3& targetPos, std::function<void()> finish) {
    StopRoutine(arcCo_);
    arcCo_ = StartRoutine(GetMoveStart(duration, targetPos, std::move(finish)));
}

Routine ItemThrow::GetMoveStart(float duration, Vector3 targetPos, std::function<void()> finish) {
    return Arc(duration, targetPos, std::move(finish), false);
}

void ItemThrow::PutInItemTarget(float duration, const Vector3& targetPos, std::function<void()> finish) {
    StopRoutine(arcCo_);
    arcCo_ = StartRoutine(PutInMoveStart(duration, targetPos, std::move(finish)));
}

Routine ItemThrow::PutInMoveStart(float duration, Vector3 targetPos, std::function<void()> finish) {
    return Arc(duration, targetPos, std::move(finish), true);
}

Routine ItemThrow::Arc(float duration, Vector3 targetPos, std::function<void()> finish, bool accelerate) {
    // The start is read once, so re-parenting the piece mid-flight would bend its path.
    const Vector3 start = transform().localPosition();
    double last = GameClock();
    float elapsed = 0.0f;
    while (true) {
        co_await NextFrame{};
        const double now = GameClock();
        elapsed += now - last;
        last = now;
        const float ratio = duration > 0.0f ? elapsed / duration : 1.0f;
        // The pickup eases along evenly; the throw-in starts slowly and speeds up.
        const float t = std::clamp(accelerate ? ratio * ratio : ratio, 0.0f, 1.0f);
        // Halfway through, a pickup has covered 0.5 of the way, a throw-in 0.5 * 0.5 = 0.25.
        Vector3 position = start + (targetPos - start) * t;
        position.y += curve.Evaluate(ratio) * 3.0f;
        Transform& self = transform();
        self.SetLocalPosition(position);
        self.SetLocalRotation(Quat::Slerp(self.localRotation(), Quat::identity, std::clamp(ratio, 0.0f, 1.0f)));
        if (elapsed >= duration) {
            // Cleared before the callback, which may start another arc or destroy this component;
            // clearing afterwards would lose the new handle.
            arcCo_ = {};
            if (finish) finish();
            co_return;
        }
    }
}

} // namespace chiefdom
