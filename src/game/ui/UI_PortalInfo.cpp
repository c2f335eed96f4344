#include "game/ui/UI_PortalInfo.h"

#include "engine/assets/Serialize.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "game/data/GameConfigManager.h"
#include "game/stage/StagePortal.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(UI_PortalInfo);

float UI_PortalInfo::GetMovedValue(float start, float end, float distance) {
    if (start == end || Abs(end - start) < distance) return end;
    return start + (end > start ? distance : -distance);
}

float UI_PortalInfo::FillAmount() const {
    Image* fill = icon_Portal.get();
    return fill ? fill->fillAmount() : 0.0f;
}

void UI_PortalInfo::SetFill(float value) {
    if (Image* fill = icon_Portal.get()) fill->SetFillAmount(value);
}

void UI_PortalInfo::StartPortal(chiefdom::StagePortal* portal) {
    stagePortal = portal;
    isEnter = true;
    SetFill(0.0f);
    StopRoutine(checkTimeCo);
    checkTimeCo = StartRoutine(CheckTime());
}

void UI_PortalInfo::StopPortal(chiefdom::StagePortal*) {
    isEnter = false;
    SetFill(0.0f);
    StopRoutine(checkTimeCo);
}

Routine UI_PortalInfo::CheckTime() {
    if (!isEnter) co_return;
    GameConfigManager* config = GameConfigManager::instance();
    const float wait = config ? config->PortalWaitTime : 0.0f;
    float progress = 0.0f;
    float budget = wait;
    while (true) {
        co_await NextFrame{};
        const float dt = Time::deltaTime;
        progress = GetMovedValue(progress, 1.0f, wait > 0.0f ? dt / wait : 1.0f);
        SetFill(progress);
        if (budget < 0.0f) {
            SetFill(0.0f);
            checkTimeCo = {};
            OnStagePortal();
            co_return;
        }
        budget -= dt;
    }
}

void UI_PortalInfo::OnStagePortal() {
    if (!isEnter) return;
    if (chiefdom::StagePortal* portal = stagePortal.get()) portal->OnStagePortal();
}

} // namespace chiefdom
