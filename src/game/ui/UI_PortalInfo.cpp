/*
 * Runs the wait on a portal: StartPortal empties the icon and starts a routine that fills it over
 * the configured time, and a full icon asks the portal to jump. StopPortal drops isEnter, which
 * both the routine's start and the jump check.
 */
#include "game/ui/UI_PortalInfo.h"

#include "engine/assets/Serialize.h"
#include "engine/ui/Image.h"
#include "game/data/GameConfigManager.h"
#include "game/stage/StagePortal.h"
#include "game/ui/GaugeFill.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(UI_PortalInfo);

float UI_PortalInfo::GetMovedValue(float start, float end, float distance) {
    return GaugeMovedValue(start, end, distance);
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
    // Set before the routine starts, because CheckTime gives up at once when it is false.
    isEnter = true;
    SetFill(0.0f);
    // Ends an earlier fill, so two routines never drive one icon.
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
    Ref<UI_PortalInfo> self = this;
    co_await FillGauge(
        config ? config->PortalWaitTime : 0.0f,
        [self](float value) {
            if (UI_PortalInfo* icon = self.get()) icon->SetFill(value);
        },
        [self] {
            UI_PortalInfo* icon = self.get();
            if (!icon) return;
            // Cleared before the jump, so a StopPortal called during it does not stop the routine
            // that is running this callback.
            icon->checkTimeCo = {};
            icon->OnStagePortal();
        });
}

void UI_PortalInfo::OnStagePortal() {
    if (!isEnter) return;
    if (chiefdom::StagePortal* portal = stagePortal.get()) portal->OnStagePortal();
}

} // namespace chiefdom
