#pragma once
// A counter that rolls the number its text shows from one value to another over `m_During` seconds.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"

namespace chiefdom {

class Text;

class RollingNumber : public Component {
public:
    Ref<Text> m_numberText; // the text on the own object when left empty
    float m_During = 1.0f;
    float m_currentValue = 0.0f;
    float m_nextValue = 0.0f;
    int maxCount = 0; // shown as "{value}/{maxCount}" when not 0

    template <class V>
    void Reflect(V& v) {
        v("m_numberText", m_numberText);
        v("m_During", m_During);
    }

    float DurinTime() const { return m_During; }
    void SetDurinTime(float seconds) { m_During = seconds; }

    // Rolls from `current` to `next`; on an inactive counter only the values are stored.
    void PlayToTime(float current, float next, int _maxCount);

    void Awake() override;

private:
    Routine Rolling(float current, float next);
    void Show(float value);
};

} // namespace chiefdom
