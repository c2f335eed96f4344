#pragma once
// The tutorial as authored in a stage: its props, its places and its task. The stage starts the main
// tutorial (TutorialInfo_A) on a first run and clears it once the tutorial is finished.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/foundation/Enums.h"

#include <string>
#include <vector>

namespace chiefdom {

class Animal;
class PlayerAi;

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

    template <class V>
    void Reflect(V& v) {
        v("tutoInfo", tutoInfo);
    }
};

class TutorialInfo_A : public TutorialInfo {
public:
    Ref<Transform> playerStartTr;                 // where the chief lies at the start
    std::vector<Ref<Transform>> playerAiStartTrs; // one place per tutorial crew member
    int killAnimalCount = 0;
    std::string desc; // the instruction the Desc notice shows

    std::vector<Ref<PlayerAi>> playerAiList;
    std::vector<Ref<Animal>> animalList;
    Ref<Transform> nearTarget;
    bool isCheckTarget = false;
    bool isClear = true;
    bool isUnLock = false;
    float checkClearTime = 0.0f;

    void StartTutorial() override;
    // The tutorial is finished: its props take their finished state at once.
    void OnClear() { OnUnLock(); }

    template <class V>
    void Reflect(V& v) {
        TutorialInfo::Reflect(v);
        v("playerStartTr", playerStartTr);
        v("playerAiStartTrs", playerAiStartTrs);
        v("killAnimalCount", killAnimalCount);
        v("desc", desc);
    }
};

} // namespace chiefdom
