/*
 * Moves a slider evenly between two values over m_During seconds. PlayToTime records both ends and
 * starts Rolling, which waits a frame and then writes a new value each frame until the time is
 * used up.
 */
#include "game/foundation/RollingSlider.h"

#include "engine/assets/Serialize.h"
#include "engine/core/Math.h"
#include "engine/time/Time.h"
#include "engine/ui/Slider.h"

#include <cmath>

namespace chiefdom {

CHIEFDOM_COMPONENT(RollingSlider);

void RollingSlider::Awake() {
    if (!m_Slider) m_Slider = GetComponent<Slider>();
}

void RollingSlider::PlayToTime(float current, float next) {
    m_currentValue = current;
    m_nextValue = next;
    if (!gameObject().activeInHierarchy()) return;
    StartRoutine(Rolling(current, next));
}

Routine RollingSlider::Rolling(float current, float next) {
    const float targetValue = next;
    float shown = current;
    const float distance = std::fabs(current - next);
    float remaining = m_During;
    co_await NextFrame{};
    while (true) {
        const float dt = Time::deltaTime;
        // From 0.2 to 0.8 over 2 seconds, a 0.5 second frame moves 0.15. A zero duration covers
        // the whole distance in one step.
        const float step = m_During > 0.0f ? distance * (dt / m_During) : distance;
        shown = Mathf::MoveTowards(shown, targetValue, step);
        // The reference is resolved anew each frame, so the roll runs on without writing if it
        // becomes empty.
        if (Slider* s = m_Slider.get()) s->SetValue(shown);
        if (remaining < 0.0f) {
            m_currentValue = m_nextValue;
            if (Slider* s = m_Slider.get()) s->SetValue(targetValue);
            co_return;
        }
        remaining -= dt;
        co_await NextFrame{};
    }
}

} // namespace chiefdom
