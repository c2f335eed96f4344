#pragma once
// Brings the game from a cold start to a playable stage: the ad SDK, the analytics services, the tables and
// the save store are started strictly one after another, the A/B group is settled (from the remote
// configuration on the first run, from the save store afterwards), and play is handed to GamePlayManager.
// Also runs the one-shot delays the whole game uses (Delay).
#include "engine/time/Routine.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Singleton.h"

#include <functional>
#include <vector>

namespace chiefdom {

class GameManager : public ComponentSingleton<GameManager> {
public:
    // One loading step: a manager's Load, given the callback that starts the next step.
    using LoadStep = std::function<void(std::function<void()>)>;

    // The player's A/B group for this run.
    chiefdom::ABMode ABMode = chiefdom::ABMode::Default;
    // No wallet record existed when the data load started.
    bool m_firstInstall = false;
    // Real seconds the boot waits for the ad SDK's initialisation notice before it goes on without ads.
    float adsInitTimeout = 10.0f;

    // Registers, keeps the screen awake at 60 frames a second and puts up the initial loading overlay.
    void Init() override;
    // The start of the boot chain; the front end calls it once, after the game scene's components exist.
    static void OnGameStart();
    // Starts the data load; `action` is not used (the load ends in LoadComplete).
    void Load(std::function<void()> action) override;
    // Runs the steps one after another, each once the previous one reported completion.
    void LoadProcess(std::vector<LoadStep> loadList);
    // First run: the A/B group from the remote configuration, asking again each second up to `count` times.
    void GetABTest(int count);
    // Hands over to the stage play.
    void LoadComplete();
    // Applies the remote interstitial interval, asking again each second up to `count` times.
    void MyOnRemoteConfigsUpdate(int count);
    // Runs `action` once after `time` seconds of scaled game time.
    RoutineHandle Delay(float time, std::function<void()> action);

    template <class V>
    void Reflect(V& v) {
        v("adsInitTimeout", adsInitTimeout);
    }

private:
    // The rest of the chain after the ad SDK: runs once, whether the SDK reported or the wait timed out.
    void OnAdsInitialized(bool timedOut);
    Routine AdsInitTimeout(float seconds);

    bool initDone_ = false;
    bool adsInitContinued_ = false;
    RoutineHandle adsInitTimeoutCo_;
};

} // namespace chiefdom
