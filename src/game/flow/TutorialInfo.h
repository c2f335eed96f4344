#pragma once
// The tutorial as authored in a stage: its props, its places and its task. The stage starts the main
// tutorial (TutorialInfo_A) on a first run and clears it once the tutorial is finished.
//
// The main tutorial's opening: the chief and the tutorial's spear crew lie at their places, get up one
// after another and take their formation; then an arrow points at the nearest of a few chosen animals of
// the first area until all of them are dead, and the props that fenced the start go.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/foundation/Enums.h"

#include <string>
#include <string_view>
#include <vector>

namespace chiefdom {

class Animal;
class PlayerAi;
class Transform;

struct TutoInfo {
    ::chiefdom::TutorialType tutorialType = ::chiefdom::TutorialType::None;
    Ref<GameObject> indicatorTarget;             // not used
    std::vector<Ref<GameObject>> props;          // shown while the tutorial runs
    std::vector<Ref<GameObject>> clearOpenProps; // removed when the tutorial's task is done

    template <class V>
    void Reflect(V& v) {
        v("tutorialType", tutorialType);
        v("indicatorTarget", indicatorTarget);
        v("props", props);
        v("clearOpenProps", clearOpenProps);
    }
};

class TutorialInfo : public Component {
public:
    TutoInfo tutoInfo;

    // Shows the tutorial's props.
    virtual void StartTutorial();
    // The task is done: the clear props go and the walkable graph is rebuilt.
    void OnUnLock();
    // Whether any of the props that show while the tutorial runs is up now.
    bool PropsShown() const;

    template <class V>
    void Reflect(V& v) {
        v("tutoInfo", tutoInfo);
    }
};

class TutorialInfo_A : public TutorialInfo {
public:
    // The hunting check runs CheckClear this often (seconds of game time).
    static constexpr float kCheckClearInterval = 0.3f;
    // Candidates for the arrow must be nearer than this.
    static constexpr float kFarAway = 100000.0f;

    Ref<Transform> playerStartTr;                 // where the chief lies at the start
    std::vector<Ref<Transform>> playerAiStartTrs; // one place per tutorial crew member
    int killAnimalCount = 0;
    std::string desc; // the instruction the Desc notice shows (a string id, or the text itself)
    // Instruction banners while the player hunts, and after the hunt until the first area is conquered
    // (string ids; empty: no banner).
    std::string huntGuide;
    std::string clearGuide;

    std::vector<Ref<PlayerAi>> playerAiList; // the tutorial's crew, in creation order
    std::vector<Ref<Animal>> animalList;     // the animals to kill
    Ref<Transform> nearTarget;
    bool isCheckTarget = false;
    bool isClear = true;
    bool isUnLock = false;
    float checkClearTime = 0.0f;

    // Where the tutorial is: not started, the opening (lying, getting up, joining), the hunt, or the task
    // done (props removed) while the first area still stands.
    enum class Step { None, Opening, Hunt, Done };
    Step step() const { return step_; }
    static std::string_view StepName(Step step);

    // Starts the opening. Called by the stage when the main tutorial is not finished.
    void StartTutorial() override;
    // The tutorial is finished: its props take their finished state at once.
    void OnClear() { OnUnLock(); }

    // The spear crew count becomes the number of places, and one lying member is made per place.
    void SetCrew();
    // One lying member of the type at its place, with its slot marker; it joins in the opening.
    void LoadCrew(CrewType crewType);
    // The active animals of the first area, nearest to the chief first; the first killAnimalCount of them
    // are the task when there are that many.
    void AddAnimal();
    Routine NextStep_A();
    // nearTarget: the living listed animal nearest to the chief (horizontally), or none.
    void CheckAnimal();
    // When every listed animal is dead: the arrow goes, the clear props go and the graph is rebuilt.
    void CheckClear();
    // Negative when `left` is nearer to `target`, 0 when equal or when either is missing, else positive.
    static int ComparerDistance(const Transform* left, const Transform* right, const Transform* target);
    // The listed animals still alive.
    int LivingAnimalCount() const;

    void LateUpdate() override;

    template <class V>
    void Reflect(V& v) {
        TutorialInfo::Reflect(v);
        v("playerStartTr", playerStartTr);
        v("playerAiStartTrs", playerAiStartTrs);
        v("killAnimalCount", killAnimalCount);
        v("desc", desc);
        v("huntGuide", huntGuide);
        v("clearGuide", clearGuide);
    }

private:
    Step step_ = Step::None;
    RoutineHandle nextStepCo_;
};

} // namespace chiefdom
