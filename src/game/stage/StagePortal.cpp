/*
 * Runs a progress icon while the player stands on the portal and carries out the trip when the
 * icon calls back. Start creates the icon and hands it to the play screen; entering the trigger
 * shows and starts it, leaving stops and hides it, and LateUpdate keeps it placed over the portal.
 * IsEnterPortal on the GamePlayManager ties the steps together: OnStagePortal sets it, and
 * OnTriggerEnter starts no icon until OnTriggerExit has cleared it.
 */
#include "game/stage/StagePortal.h"

#include "engine/assets/Serialize.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Device.h"
#include "engine/platform/Joystick.h"
#include "engine/ui/Camera.h"
#include "game/characters/Player.h"
#include "game/characters/UIPlay.h"
#include "game/data/ResourcesManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/foundation/CommonFunc.h"
#include "game/stage/Stage.h"
#include "game/stage/StageTribe.h"
#include "game/ui/UIManager.h"
#include "game/ui/UI_PortalInfo.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(StagePortal);

namespace {
// Prefers the stage above the component and falls back to the manager's current one; null when
// there is neither, which callers must test.
Stage* LiveStage(const Component& c) {
    if (Stage* s = c.GetComponentInParent<Stage>()) return s;
    return StageManager::IsInstance() ? StageManager::instance()->CurrentStage() : nullptr;
}
} // namespace

void StagePortal::Start() {
    if (uiPortalInfo) return;
    ResourcesManager* res = ResourcesManager::instance();
    if (!res || !res->uiPortalInfo) return;
    GameObject* icon = Instantiate(res->uiPortalInfo);
    UI_PortalInfo* info = icon ? icon->GetComponent<UI_PortalInfo>() : nullptr;
    if (!info) {
        if (icon) Destroy(icon);
        return;
    }
    uiPortalInfo = info;
    UIManager* ui = UIManager::instance();
    if (UIPlay* screen = ui ? ui->PlayUI() : nullptr) screen->SetPortalInfoUI(info);
    icon->SetActive(false);
}

void StagePortal::OnTriggerEnter(Collider& other) {
    if (!other.CompareTag("Player")) return;
    if (Stage* stage = LiveStage(*this); stage && stage->stageTribe) {
        // Stepping on the portal ends a tribe battle.
        stage->stageTribe->ResetTribe(false);
        // ResetTribe leaves these flags alone while IsTribeBattleDie is set and drops the camp
        // link only after a delay. Here all three are cleared at once, after the call that still
        // needs the link.
        stage->IsEnterTribe = false;
        stage->IsDetectionEnemy = false;
        stage->stageTribe.reset();
    }
    GamePlayManager* gp = GamePlayManager::instance();
    if (gp && gp->IsEnterPortal) return;
    if (UI_PortalInfo* icon = uiPortalInfo.get()) {
        icon->gameObject().SetActive(true);
        icon->StartPortal(this);
    }
}

void StagePortal::OnTriggerExit(Collider& other) {
    if (!other.CompareTag("Player")) return;
    if (GamePlayManager* gp = GamePlayManager::instance()) gp->IsEnterPortal = false;
    if (UI_PortalInfo* icon = uiPortalInfo.get()) {
        icon->StopPortal(this);
        icon->gameObject().SetActive(false);
    }
}

void StagePortal::OnStagePortal() {
    if (GamePlayManager* gp = GamePlayManager::instance()) gp->IsEnterPortal = true;
    MainJoystick().Release();
    if (UIManager* ui = UIManager::instance()) ui->ShowLoading(true);
    if (Stage* stage = LiveStage(*this)) stage->OnStonePortal(1);
}

bool StagePortal::IsTargetVisible(const Vector3& screenPosition) {
    // A point behind the camera has z at or below 0 and is rejected even if its x and y fall
    // inside the screen. The edges are excluded too: x = 0 counts as not visible.
    return screenPosition.z > 0.0f && screenPosition.x > 0.0f &&
           screenPosition.x < static_cast<float>(Device::ScreenWidth()) && screenPosition.y > 0.0f &&
           screenPosition.y < static_cast<float>(Device::ScreenHeight());
}

void StagePortal::LateUpdate() {
    UI_PortalInfo* icon = uiPortalInfo.get();
    GamePlayManager* gp = GamePlayManager::IsInstance() ? GamePlayManager::instance() : nullptr;
    chiefdom::Player* chief = gp ? gp->Player() : nullptr;
    Camera* camera = Camera::main();
    if (!chief || !camera) return;
    // The visibility test uses the chief's position, while the placement below uses the portal's.
    if (!IsTargetVisible(camera->WorldToScreenPoint(chief->transform().position()))) {
        if (icon) icon->gameObject().SetActive(false);
        return;
    }
    if (!icon) return;
    Canvas* canvas = UIManager::IsInstance() ? UIManager::instance()->Canvas() : nullptr;
    const Vector2 p = CommonFunc::WorldToUISpace(camera, canvas, transform().position()) + addPos;
    icon->transform().SetLocalPosition({p.x, p.y, 0.0f});
}

} // namespace chiefdom
