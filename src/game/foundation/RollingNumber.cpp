/*
 * Counts a text from one number to another, a little each frame. PlayToTime stores the range and
 * maximum and starts the Rolling routine, which advances a local value and passes it to Show for
 * formatting. Only when the roll ends does m_currentValue take the target.
 */
#include "game/foundation/RollingNumber.h"

#include "engine/assets/Serialize.h"
#include "engine/core/Math.h"
#include "engine/time/Time.h"
#include "engine/ui/Text.h"

#include <fmt/format.h>

#include <cmath>

namespace chiefdom {

CHIEFDOM_COMPONENT(RollingNumber);

void RollingNumber::Awake() {
    if (!m_numberText) m_numberText = GetComponent<Text>();
}

void RollingNumber::Show(float value) {
    Text* text = m_numberText.get();
    if (!text) return;
    const int shown = static_cast<int>(value); // truncated, as the counter always showed it
    text->text = maxCount != 0 ? fmt::format("{0}/{1}", shown, maxCount) : fmt::format("{0}", shown);
}

void RollingNumber::PlayToTime(float current, float next, int _maxCount) {
    maxCount = _maxCount;
    m_currentValue = current;
    m_nextValue = next;
    if (!gameObject().activeInHierarchy()) return;
    StartRoutine(Rolling(current, next));
}

Routine RollingNumber::Rolling(float current, float next) {
    const float targetValue = next;
    float shown = current;
    const float distance = std::fabs(current - next);
    float remaining = m_During;
    co_await NextFrame{};
    while (true) {
        const float dt = Time::deltaTime;
        // The step is a share of the whole distance, so the pace is even: 0 to 100 over 2 seconds
        // with a 0.1 second frame adds 5.
        const float step = m_During > 0.0f ? distance * (dt / m_During) : distance;
        shown = Mathf::MoveTowards(shown, targetValue, step);
        Show(shown);
        // Tested before this frame's time is subtracted, so the final write comes after the
        // duration has fully passed.
        if (remaining < 0.0f) {
            m_currentValue = m_nextValue;
            Show(targetValue);
            co_return;
        }
        remaining -= dt;
        co_await NextFrame{};
    }
}

} // namespace chiefdom
