#pragma once
// A value between two bounds shown by a fill rectangle (and a handle). The fill's anchors stretch
// from the start edge to the value's fraction; a fill image of the Filled type takes the fraction
// as its fill amount instead.
#include "engine/core/Enum.h"
#include "engine/core/Ref.h"
#include "engine/ui/Button.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace chiefdom {

class RectTransform;

enum class SliderDirection : std::int32_t { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
template <>
struct EnumTraits<SliderDirection> {
    using E = SliderDirection;
    static constexpr EnumEntry<E> entries[] = {{E::LeftToRight, "LeftToRight"},
                                                {E::RightToLeft, "RightToLeft"},
                                                {E::BottomToTop, "BottomToTop"},
                                                {E::TopToBottom, "TopToBottom"}};
};

class Slider final : public Selectable {
public:
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    SliderDirection direction = SliderDirection::LeftToRight;
    // Called with the new value whenever it changes.
    std::vector<std::function<void(float)>> onValueChanged;

    template <class V>
    void Reflect(V& v) {
        Selectable::Reflect(v);
        v("fillRect", fillRect);
        v("handleRect", handleRect);
        v("direction", direction);
        v("minValue", minValue_);
        v("maxValue", maxValue_);
        v("wholeNumbers", wholeNumbers_);
        v("value", value_);
    }

    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    bool wholeNumbers() const { return wholeNumbers_; }
    float value() const { return value_; }
    // The value's place between the bounds, 0..1 (0 when the bounds are equal).
    float normalizedValue() const;

    // Bounds and rounding keep the value inside: it is clamped (and rounded) again at once.
    void SetMinValue(float v);
    void SetMaxValue(float v);
    void SetWholeNumbers(bool v);
    void SetValue(float v);
    // Sets the value without calling onValueChanged.
    void SetValueWithoutNotify(float v);
    void SetNormalizedValue(float t);

    // Moves the fill and handle to the value (also done on every change and each frame).
    void UpdateVisuals();

    void OnAfterLoad() override;
    void OnEnable() override { UpdateVisuals(); }

private:
    float ClampValue(float v) const;
    void Set(float v, bool notify);

    float minValue_ = 0.0f;
    float maxValue_ = 1.0f;
    bool wholeNumbers_ = false;
    float value_ = 0.0f;
};

} // namespace chiefdom
