/*
 * Creates an indicator on the overlay canvas for a world object and moves it every frame.
 * SetTarget finds the canvas, and CreateTargetInCanvas instantiates the prefab and hands it the
 * target, its own rectangle and the canvas rectangle. From then on LateUpdate projects the target
 * onto the canvas and either hides the pictures or slides the indicator to the padded edge and
 * turns the arrow. Until those references are set, LateUpdate does nothing.
 */
#include "game/ui/TargetIndicator.h"

#include "engine/assets/Resources.h"
#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/platform/Log.h"
#include "engine/ui/Camera.h"
#include "engine/ui/RectTransform.h"
#include "game/foundation/CommonFunc.h"
#include "game/ui/UIManager.h"

#include <cmath>

namespace chiefdom {

CHIEFDOM_COMPONENT(AddTargetInticatorCanvas);
CHIEFDOM_COMPONENT(TargetIndicatorInCavas);

void AddTargetInticatorCanvas::SetTarget() {
    UIManager* ui = UIManager::instance();
    Canvas* overlay = ui ? ui->CanvasOverlay() : nullptr;
    // Without a manager or overlay this clears the reference, and the creation below ends with a
    // warning.
    canvas = overlay ? &overlay->gameObject() : nullptr;
    CreateTargetInCanvas();
}

void AddTargetInticatorCanvas::CreateTargetInCanvas() {
    GameObject* parent = canvas.get();
    if (!parent) {
        LogWarning("AddTargetInticatorCanvas: no overlay canvas to put the indicator on");
        return;
    }
    PrefabRef prefab = Resources::Load("Prefab/UI/UI_Indicador");
    GameObject* object = prefab ? Instantiate(prefab) : nullptr;
    if (!object) return;
    TargetIndicatorInCavas* indicator = object->GetComponent<TargetIndicatorInCavas>();
    if (!indicator) {
        LogError("AddTargetInticatorCanvas: \"Prefab/UI/UI_Indicador\" has no TargetIndicatorInCavas");
        // An instance without the component could never be positioned, so it is removed again.
        object->world().Destroy(*object);
        return;
    }
    indicator->objectWorld = this;
    object->transform().SetParent(&parent->transform(), false);
    object->transform().SetLocalPosition(Vec3::zero);
    indicator->Target = &transform();
    if (Canvas* c = parent->GetComponent<Canvas>()) indicator->renderMode = c->EffectiveRenderMode();
    indicator->thisObject = object->GetComponent<RectTransform>();
    indicator->mainCanvas = parent->GetComponent<RectTransform>();
    object->transform().SetLocalScale(Vector3(0.3f));
    indicator_ = indicator;
}

void TargetIndicatorInCavas::LateUpdate() {
    Transform* target = Target.get();
    RectTransform* self = thisObject.get();
    RectTransform* area = mainCanvas.get();
    Camera* main = Camera::main(world());
    Canvas* canvas = area ? area->GetComponent<Canvas>() : nullptr;
    // If anything is missing, such as a destroyed target, the indicator keeps its last place and
    // visibility.
    if (!target || !self || !area || !main || !canvas) return;

    // Only the depth is used from this point: a positive z means in front of the camera. The
    // position on the canvas comes from the conversion below.
    const Vector3 screen = main->WorldToScreenPoint(target->position());
    const Rect pixels = main->pixelRect();
    screenCentre = Vector3(pixels.center(), 0.0f);

    // The offset is added before the bounds test, so it also shifts when the target counts as in
    // view.
    Vector2 local = CommonFunc::WorldToUISpace(main, canvas, target->position()) + addPos;
    const Rect bounds = area->rect();
    const Vector2 lo = bounds.min() + Vector2(padding);
    const Vector2 hi = bounds.max() - Vector2(padding);
    const Vector2 centre = bounds.center();
    // In view means inside the padded area: a target at the very edge still gets its arrow.
    const bool onScreen = screen.z > 0.0f && local.x >= lo.x && local.x <= hi.x && local.y >= lo.y && local.y <= hi.y;
    // In view the target speaks for itself (a site's plate, a camp's warriors): the indicator draws nothing.
    if (GameObject* bg = indicadorImgBg.get(); bg && bg->activeSelf() == onScreen) bg->SetActive(!onScreen);
    if (!onScreen) {
        // Along the line from the centre until the padded edge, so the arrow sits where the target lies
        // (a target behind the camera is brought just in front of it, on its own side).
        const Vector2 d = local - centre;
        // The tighter axis decides. With the centre at 0, hi at (910, 490) and d = (1820, 245), x
        // gives 0.5 and y gives 2, so the scale is 0.5 and the point lands at (910, 122.5).
        // Starting at 1 keeps a point already inside from being pushed outwards, and the small
        // threshold avoids dividing by almost zero.
        float scale = 1.0f;
        if (std::fabs(d.x) > 1e-4f) scale = std::min(scale, ((d.x > 0 ? hi.x : lo.x) - centre.x) / d.x);
        if (std::fabs(d.y) > 1e-4f) scale = std::min(scale, ((d.y > 0 ? hi.y : lo.y) - centre.y) / d.y);
        // A padding larger than half the canvas makes the ratios negative; the lower limit of 0
        // then holds the arrow at the centre instead of flipping it to the other side.
        local = centre + d * std::max(0.0f, scale);
        if (GameObject* arrow = indicadorImg.get()) {
            if (!arrow->activeSelf()) arrow->SetActive(true);
            // atan2 measures from the right-hand direction, while the turn is counted from
            // straight up: a target directly above gives 0 degrees, one to the right gives -90.
            const float angle = std::atan2(d.y, d.x) * Mathf::Rad2Deg - 90.0f;
            arrow->transform().SetLocalEulerAngles(Vector3(0.0f, 0.0f, angle));
        }
    } else if (GameObject* arrow = indicadorImg.get(); arrow && arrow->activeSelf()) {
        arrow->SetActive(false);
    }
    // Catches what the scaling leaves over, such as rounding or an axis skipped by the threshold.
    local.x = Mathf::Clamp(local.x, lo.x, hi.x);
    local.y = Mathf::Clamp(local.y, lo.y, hi.y);
    self->transform().SetLocalPosition(Vector3(local, 0.0f));
}

} // namespace chiefdom
