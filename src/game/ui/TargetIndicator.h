#pragma once
// An interface arrow for a world object on the overlay canvas ("Prefab/UI/UI_Indicador"): over the
// object while it is on screen, held inside the screen's edge and pointing at it while it is not.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/ui/Canvas.h"

namespace chiefdom {

class RectTransform;
class Transform;
class TargetIndicatorInCavas;

// On a world object that wants an indicator.
class AddTargetInticatorCanvas : public Component {
public:
    Ref<GameObject> canvas; // the overlay canvas's object

    template <class V>
    void Reflect(V& v) {
        v("canvas", canvas);
    }

    // Takes the interface manager's overlay canvas and creates the indicator on it.
    void SetTarget();
    void CreateTargetInCanvas();

    TargetIndicatorInCavas* Indicator() const { return indicator_.get(); }

private:
    Ref<TargetIndicatorInCavas> indicator_;
};

class TargetIndicatorInCavas : public Component {
public:
    Ref<AddTargetInticatorCanvas> objectWorld;
    Ref<Transform> Target;
    RenderMode renderMode = RenderMode::ScreenSpaceCamera;
    Ref<RectTransform> thisObject;
    Ref<RectTransform> mainCanvas;
    Vector2 addPos{0.0f};
    float padding = 50.0f; // canvas units kept free at the screen's edge
    Ref<GameObject> indicadorImg;   // the arrow
    Ref<GameObject> indicadorImgBg; // its background
    Vector3 screenCentre{0.0f};

    template <class V>
    void Reflect(V& v) {
        v("addPos", addPos);
        v("padding", padding);
        v("indicadorImg", indicadorImg);
        v("indicadorImgBg", indicadorImgBg);
    }

    void LateUpdate() override;
};

} // namespace chiefdom
