/*
 * Takes play from a stage number to a running stage. LoadStage resets the flags and the UI, has
 * StageManager build the stage and starts OnStart, which waits one second and calls StartPlay;
 * half a second later the overlay goes, the stage and the screens start, and startPlay turns true.
 * StageManager needs about 0.2 s of the same scaled time, so the stage is there when play starts.
 */
#include "game/flow/GamePlayManager.h"

#include "engine/assets/Serialize.h"
#include "engine/time/Time.h"
#include "game/characters/UIPlay.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GameManager.h"
#include "game/flow/StageManager.h"
#include "game/stage/Stage.h"
#include "game/ui/UIManager.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(GamePlayManager);

void GamePlayManager::Later(float seconds, std::function<void()> action) {
    if (GameManager* game = GameManager::instance()) game->Delay(seconds, std::move(action));
}

void GamePlayManager::LoadInit() {
    LoadStage();
    Time::timeScale = 1.0f;
    startPlay = false;
    isDamageOff = false;
}

void GamePlayManager::LoadStage() {
    IsJoystick = true;
    if (UserDataManager* save = UserDataManager::instance()) stageNo = save->PlayArea();
    StageManager* stages = StageManager::instance();
    if (stages) stages->stageClear = false;

    if (UIManager* ui = UIManager::instance()) ui->InitUI();

    if (stages) stages->LoadStage(stageNo);

    // A reload during the wait replaces the pending start, so play is not started twice.
    StopRoutine(onStartCo_);
    onStartCo_ = StartRoutine(OnStart());
}

Routine GamePlayManager::OnStart() {
    float waited = 0.0f;
    while (waited <= 1.0f) {
        co_await NextFrame{};
        waited += Time::deltaTime;
    }
    onStartCo_ = {};
    StartPlay();
}

void GamePlayManager::StartPlay() {
    Ref<GamePlayManager> self(this);
    Later(0.5f, [self] {
        UIManager* ui = UIManager::instance();
        if (ui) ui->ShowInitLoading(false);
        if (StageManager::IsInstance())
            if (Stage* stage = StageManager::instance()->CurrentStage()) stage->StartPlay();
        if (ui) ui->StartPlay();
        if (UIPlay* screen = ui ? ui->PlayUI() : nullptr) screen->StartPlay();
        if (GamePlayManager* gp = self.get()) gp->startPlay = true;
    });
}

void GamePlayManager::DamageOff(bool active) {
    // Each call makes earlier releases stale. With an off at 0 s (serial 1) and another at 0.5 s
    // (serial 2), the first release finds 2 instead of 1 and does nothing, so the protection ends
    // at 1.5 s.
    ++damageOffSerial_;
    if (active) {
        isDamageOff = true;
        return;
    }
    // A later DamageOff(true) must not be undone by this earlier release.
    const unsigned serial = damageOffSerial_;
    Ref<GamePlayManager> self(this);
    Later(1.0f, [self, serial] {
        GamePlayManager* gp = self.get();
        if (gp && gp->damageOffSerial_ == serial) gp->isDamageOff = false;
    });
}

} // namespace chiefdom
