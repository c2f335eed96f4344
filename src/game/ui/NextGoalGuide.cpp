/*
 * Points a marker at the player's next goal: an unlocked building site, or else a standing camp in
 * the lowest-numbered closed area. Update calls Refresh at intervals during play, and Refresh
 * stores the goal and moves the marker there. Whether the marker shows is decided every frame from
 * the stored goal, so opening a popup hides it without a new search.
 */
#include "game/ui/NextGoalGuide.h"

#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/time/Time.h"
#include "engine/ui/Renderers.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/flow/TutorialManager.h"
#include "game/services/AdManager.h"
#include "game/stage/Stage.h"
#include "game/stage/StageArea.h"
#include "game/stage/StageBuild.h"
#include "game/stage/StageTribe.h"
#include "game/ui/TargetIndicator.h"
#include "game/ui/UIManager.h"

#include <algorithm>

namespace chiefdom {

CHIEFDOM_COMPONENT(NextGoalGuide);

namespace {

bool Standing(const StageTribe* camp) { return camp && camp->gameObject().activeInHierarchy() && !camp->isAllKill; }

bool AnyPopupOpen() {
    UIManager* ui = UIManager::IsInstance() ? UIManager::instance() : nullptr;
    Transform* root = ui ? ui->TrPopup() : nullptr;
    if (!root) return false;
    for (const Transform* child : root->children())
        if (child->gameObject().activeSelf()) return true;
    return false;
}

} // namespace

NextGoalGuide::Goal NextGoalGuide::PickGoal(const Stage& stage) {
    Goal goal;
    for (const Ref<StageBuild>& r : stage.stageBuildList)
        if (StageBuild* site = r.get(); site && site->StateName() == "unlocked") {
            goal.site = site;
            return goal;
        }
    // The areas in their order; the stage's list holds them as authored.
    std::vector<StageArea*> areas;
    for (const Ref<StageArea>& r : stage.stageAreaList)
        if (r) areas.push_back(r.get());
    // Sorts a copy, leaving the stage's list alone; areas with equal numbers keep their authored
    // order.
    std::stable_sort(areas.begin(), areas.end(), [](const StageArea* a, const StageArea* b) { return a->AreaNo() < b->AreaNo(); });
    for (StageArea* area : areas) {
        if (area->IsOpenArea()) continue;
        StageTribe* first = nullptr;
        for (const Ref<StageTribe>& r : area->stageTribeList) {
            StageTribe* camp = r.get();
            if (!Standing(camp)) continue;
            // A standing main camp wins over camps listed before it. Once it has fallen, the first
            // standing camp is the goal while the area stays closed.
            if (area->DestroyType() == TribeDestroyType::Main && camp->TribeInfo().isMain) {
                goal.camp = camp;
                return goal;
            }
            if (!first) first = camp;
        }
        // A closed area with no standing camp is passed over in favour of the next one.
        if (first) {
            goal.camp = first;
            return goal;
        }
    }
    return goal;
}

bool NextGoalGuide::Shown() const {
    const AddTargetInticatorCanvas* m = marker.get();
    const TargetIndicatorInCavas* indicator = m ? m->Indicator() : nullptr;
    return indicator && indicator->gameObject().activeSelf();
}

void NextGoalGuide::ShowIndicator(bool shown) {
    AddTargetInticatorCanvas* m = marker.get();
    if (!m) return;
    // SetTarget runs once, at the first showing; later calls only switch the indicator on or off.
    if (shown && !created_) {
        created_ = true;
        m->SetTarget();
    }
    if (TargetIndicatorInCavas* indicator = m->Indicator()) indicator->gameObject().SetActive(shown);
}

void NextGoalGuide::Refresh() {
    // Reset before anything can return, so a search without a result also waits the full interval.
    timer_ = 0.0f;
    Stage* stage = StageManager::IsInstance() ? StageManager::instance()->CurrentStage() : nullptr;
    const Goal goal = stage ? PickGoal(*stage) : Goal{};
    // Stored even when empty, which clears a finished goal and lets Update hide the marker.
    goalSite_ = goal.site;
    goalCamp_ = goal.camp;
    AddTargetInticatorCanvas* m = marker.get();
    if (!m || !goal) return;
    Vector3 at;
    if (goal.site)
        at = goal.site->sprite_BuildPrice ? goal.site->sprite_BuildPrice->transform().position()
                                          : goal.site->transform().position() + Vector3(0.0f, anchorHeight, 0.0f);
    else
        at = goal.camp->Centre() + Vector3(0.0f, anchorHeight, 0.0f);
    m->transform().SetPosition(at);
}

void NextGoalGuide::Update() {
    // Unscaled time keeps the interval running while the game is paused.
    timer_ += Time::unscaledDeltaTime;
    const bool playing = GamePlayManager::IsInstance() && GamePlayManager::instance()->IsStartPlay();
    if (playing && timer_ >= refreshTime) Refresh();
    const bool tutorialLeads = TutorialManager::IsInstance() && TutorialManager::instance()->IsArrowShown();
    const bool shown = playing && (goalSite_ || goalCamp_) && !tutorialLeads && !AnyPopupOpen() && !AdManager::CoversScreen();
    // Before the first showing there is nothing to hide, so the call is left out.
    if (shown || created_) ShowIndicator(shown);
}

} // namespace chiefdom
