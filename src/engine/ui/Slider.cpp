/*
 * Keeps a slider's value within its bounds and turns it into anchors for the fill and the handle.
 * The setters end in Set, which clamps, stores and updates the visuals before it calls the
 * listeners, so a listener finds the new value and the moved rectangles in place. Loading clamps
 * and updates too, but calls no listener.
 */
#include "engine/ui/Slider.h"

#include "engine/assets/Serialize.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

#include <cmath>

namespace chiefdom {

CHIEFDOM_COMPONENT(Slider);

float Slider::ClampValue(float v) const {
    // The bounds may stand in reverse, so they are ordered before the clamp: with 10 and 0, a
    // value of 12 becomes 10.
    v = Mathf::Clamp(v, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
    if (wholeNumbers_) v = std::round(v);
    return v;
}

float Slider::normalizedValue() const {
    if (Mathf::Approximately(minValue_, maxValue_)) return 0.0f;
    return Mathf::InverseLerp(minValue_, maxValue_, value_);
}

void Slider::Set(float v, bool notify) {
    const float next = ClampValue(v);
    const bool changed = next != value_;
    value_ = next;
    // Runs even when the value stays the same, because new bounds move its fraction: 5 is 0.5 of
    // 0..10 but 0.25 of 0..20.
    UpdateVisuals();
    if (!changed || !notify) return;
    const auto listeners = onValueChanged; // a listener may change the list
    for (const auto& f : listeners)
        if (f) f(value_);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }
void Slider::SetNormalizedValue(float t) { SetValue(Mathf::LerpUnclamped(minValue_, maxValue_, Mathf::Clamp01(t))); }

void Slider::SetMinValue(float v) {
    minValue_ = v;
    Set(value_, true);
}

void Slider::SetMaxValue(float v) {
    maxValue_ = v;
    Set(value_, true);
}

void Slider::SetWholeNumbers(bool v) {
    wholeNumbers_ = v;
    Set(value_, true);
}

void Slider::OnAfterLoad() {
    value_ = ClampValue(value_);
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    const float t = normalizedValue();
    const bool vertical = direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
    const bool reverse = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    const int axis = vertical ? 1 : 0;
    if (RectTransform* fill = fillRect.get()) {
        Vector2 min(0.0f), max(1.0f);
        Image* image = fill->GetComponent<Image>();
        if (image && image->type == ImageType::Filled) {
            // The image shows the fraction itself, so its rectangle keeps the full 0..1 anchors on
            // both axes.
            image->SetFillAmount(t);
        } else if (reverse) {
            min[axis] = 1.0f - t;
        } else {
            max[axis] = t;
        }
        if (fill->anchorMin() != min || fill->anchorMax() != max) fill->SetAnchors(min, max);
    }
    if (RectTransform* handle = handleRect.get()) {
        Vector2 min(0.0f), max(1.0f);
        // Both anchors meet at one point of the axis: a fraction of 0.25 puts them at 0.75 when
        // reversed.
        min[axis] = max[axis] = reverse ? 1.0f - t : t;
        if (handle->anchorMin() != min || handle->anchorMax() != max) handle->SetAnchors(min, max);
    }
}

} // namespace chiefdom
