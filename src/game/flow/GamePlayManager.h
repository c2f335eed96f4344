#pragma once
// The hub of play: builds the stage through StageManager, starts play once it has settled, and holds
// the references and flags that the chief, the crews and the opponents read every frame.
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Singleton.h"

#include <functional>
#include <string>

namespace chiefdom {

class Player;
class StageBuild;
class StagePortal;
class StageTribe;

class GamePlayManager : public ComponentSingleton<GamePlayManager> {
public:
    // The chief of the live stage (set by Stage::Init) and the site whose range he stands in.
    Ref<chiefdom::Player> player;
    Ref<chiefdom::StageBuild> stageBuild;
    int stageNo = 1;
    bool startPlay = false;
    bool isDamageOff = false;

    // Flags the chief's controller and the crews read each frame.
    bool IsVictoryBattle = false; // a conquest celebration runs: the chief is frozen, crews hold
    bool IsEnterPortal = false;   // a portal is moving the chief
    bool IsTutorialNoti = false;  // the tutorial's attack hint is up; whoever dismisses it clears it
    std::string NotiDesc;         // the tutorial's current instruction
    bool IsJoystick = false;      // the move hint may show
    TutorialType currentTutorialType = TutorialType::None;

    // Authored values nothing reads; kept so the scene's data round-trips.
    float moveSpeed = 0.0f;
    float rotSpeed = 0.0f;
    float showMoveUITimeFirst = 10.0f;
    float showMoveUITime = 5.0f;
    int stageNoEvent = 1;
    int currentTutorialStep = 0;
    Ref<chiefdom::StagePortal> stagePortal;
    Ref<chiefdom::StageTribe> stageTribe;

    // Assign the fields to set them (gp->stageBuild = this); these read them.
    chiefdom::Player* Player() const { return player.get(); }
    chiefdom::StageBuild* StageBuild() const { return stageBuild.get(); }
    bool IsStartPlay() const { return startPlay; }
    bool IsDamageOff() const { return isDamageOff; }
    TutorialType CurrentTutorialType() const { return currentTutorialType; }
    void SetCurrentTutorialType(TutorialType t) { currentTutorialType = t; }

    // LoadStage, then time scale 1 and the play flags cleared.
    void LoadInit();
    // Builds the stage from the saved play area and starts play about 1.5 s (scaled) later.
    void LoadStage();
    // Play starts 0.5 s later.
    void StartPlay();
    // On at once; off only one second after the call, so hits in flight still miss.
    void DamageOff(bool active);

    template <class V>
    void Reflect(V& v) {
        v("stageNo", stageNo);
        v("moveSpeed", moveSpeed);
        v("rotSpeed", rotSpeed);
        v("showMoveUITimeFirst", showMoveUITimeFirst);
        v("showMoveUITime", showMoveUITime);
        v("stageNoEvent", stageNoEvent);
    }

private:
    // One-shot delay in scaled game time.
    void Later(float seconds, std::function<void()> action);
    Routine OnStart();
    RoutineHandle onStartCo_;
    unsigned damageOffSerial_ = 0;
};

} // namespace chiefdom
