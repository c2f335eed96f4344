/*
 * Clamps an image's fill amount and turns a radial fill into an arc.
 */
#include "engine/ui/Image.h"

#include "engine/assets/Serialize.h"
#include "engine/core/Math.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(Image);

void Image::SetFillAmount(float amount) { fillAmount_ = Mathf::Clamp01(amount); }

// Loading writes the field directly, past the clamp.
void Image::OnAfterLoad() { SetFillAmount(fillAmount_); }

Image::Arc Image::RadialArc() const {
    static constexpr float kOriginAngle[4] = {270.0f, 0.0f, 90.0f, 180.0f}; // bottom, right, top, left
    Arc a;
    // The double modulo wraps negative origins: -1 gives index 3, left.
    a.startDegrees = kOriginAngle[((fillOrigin % 4) + 4) % 4];
    a.sweepDegrees = fillAmount_ * 360.0f * (fillClockwise ? -1.0f : 1.0f);
    return a;
}

} // namespace chiefdom
