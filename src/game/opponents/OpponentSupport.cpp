#include "game/opponents/OpponentSupport.h"

#include "game/characters/Player.h"
#include "game/flow/GameManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/stage/Stage.h"

namespace chiefdom::opponents {

namespace {
Routine DelayedAction(float seconds, std::function<void()> action) {
    co_await Seconds{seconds};
    if (action) action();
}
} // namespace

GamePlayManager* PlayManager() { return GamePlayManager::IsInstance() ? GamePlayManager::instance() : nullptr; }

Stage* LiveStage() { return StageManager::IsInstance() ? StageManager::instance()->CurrentStage() : nullptr; }

Player* Chief() {
    GamePlayManager* play = PlayManager();
    return play ? play->Player() : nullptr;
}

void Later(Component& owner, float seconds, std::function<void()> action) {
    if (GameManager::IsInstance()) {
        GameManager::instance()->Delay(seconds, std::move(action));
        return;
    }
    owner.StartRoutine(DelayedAction(seconds, std::move(action)));
}

} // namespace chiefdom::opponents
