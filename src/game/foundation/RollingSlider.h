#pragma once
// A slider that rolls its value from one number to another over `m_During` seconds.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"

namespace chiefdom {

class Slider;

class RollingSlider : public Component {
public:
    Ref<Slider> m_Slider; // the slider on the own object when left empty
    float m_During = 1.0f;
    float m_currentValue = 0.0f;
    float m_nextValue = 0.0f;

    template <class V>
    void Reflect(V& v) {
        v("m_Slider", m_Slider);
        v("m_During", m_During);
    }

    float DurinTime() const { return m_During; }
    void SetDurinTime(float seconds) { m_During = seconds; }

    // Rolls from `current` to `next`; on an inactive slider only the values are stored.
    void PlayToTime(float current, float next);

    void Awake() override;

private:
    Routine Rolling(float current, float next);
};

} // namespace chiefdom
