#pragma once
// Keeps the next goal findable: the overlay indicator leads to the next site to pay or, once every offered
// site stands, to the camp that keeps the next area shut. It shows only while the goal is off screen, and
// steps aside while the tutorial's own arrow leads, a popup is open or an ad covers the game.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace chiefdom {

class AddTargetInticatorCanvas;
class Stage;
class StageBuild;
class StageTribe;

class NextGoalGuide : public Component {
public:
    Ref<AddTargetInticatorCanvas> marker; // authored: the anchor the indicator points at
    float anchorHeight = 1.5f;            // how far above the goal's ground point the indicator aims
    float refreshTime = 0.25f;            // seconds between two looks at what the next goal is

    template <class V>
    void Reflect(V& v) {
        v("marker", marker);
        v("anchorHeight", anchorHeight);
        v("refreshTime", refreshTime);
    }

    struct Goal {
        StageBuild* site = nullptr;
        StageTribe* camp = nullptr;
        explicit operator bool() const { return site || camp; }
    };
    // The next goal of the stage as it stands: the first offered, unfinished site in stage order; else the
    // first standing camp of the first area still shut (its main camp where only that one opens it).
    static Goal PickGoal(const Stage& stage);

    Goal Current() const { return {goalSite_.get(), goalCamp_.get()}; }
    // Whether the indicator is up (it may still be hiding its picture while the goal is on screen).
    bool Shown() const;

    void Update() override;
    void Refresh();

private:
    void ShowIndicator(bool shown);

    Ref<StageBuild> goalSite_;
    Ref<StageTribe> goalCamp_;
    float timer_ = 0.0f;
    bool created_ = false;
};

} // namespace chiefdom
