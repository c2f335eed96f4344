/*
 * Drives the start-up as a chain of callbacks: OnGameStart waits for the ad SDK or a time-out,
 * OnAdsInitialized starts analytics, Load queues the tables and then the save store, and
 * LoadProcess settles the A/B group before LoadComplete starts the stage. A manager that is absent
 * is skipped, so the chain still reaches its end. Callbacks that cross a wait mostly look the
 * singleton up again instead of keeping a pointer. Polling of the remote configuration counts down
 * through Delay, which runs in scaled game time.
 */
#include "game/flow/GameManager.h"

#include "engine/assets/Serialize.h"
#include "engine/platform/Device.h"
#include "engine/platform/Log.h"
#include "engine/platform/RemoteConfig.h"
#include "engine/platform/SettingsStore.h"
#include "engine/time/Time.h"
#include "game/data/TableDataManager.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/services/AdManager.h"
#include "game/services/Analytics.h"
#include "game/ui/UIManager.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <memory>
#include <optional>

namespace chiefdom {

CHIEFDOM_COMPONENT(GameManager);

namespace {

// Takes the action by value, so the coroutine frame owns it for the whole wait; a reference could
// dangle once Delay has returned. An empty action just lets the time pass.
Routine RunAfter(float seconds, std::function<void()> action) {
    co_await Seconds{seconds};
    if (action) action();
}

// A decimal integer with optional surrounding blanks and sign, as remote values are written.
std::optional<int> ParseInterval(std::string_view text) {
    // std::isspace is undefined for negative values, which a plain char can hold for non-ASCII
    // bytes, hence the cast.
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // std::from_chars accepts a leading minus but not a plus, so the plus is dropped here: " +30 "
    // is trimmed to "+30", then read from "30" as 30.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "30s" parses as 30 but stops before the "s", and a number too large
    // for int stops at the end with an error code.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

void GameManager::Init() {
    Log("GameManager Init");
    ComponentSingleton<GameManager>::Init();
    // A duplicate has just removed itself; only the registered manager brings the screen up, and only once.
    if (!IsInstance() || instance() != this || initDone_) return;
    initDone_ = true;
    Device::SetTargetFrameRate(60);
    Device::SetSleepTimeout(SleepTimeout::NeverSleep);
    if (UIManager* ui = UIManager::instance()) {
        ui->LoadInit();
        ui->ShowInitLoading(true);
    }
}

void GameManager::OnGameStart() {
    GameManager* gm = instance();
    Log("AdManager Init");
    // Zero or less switches the time-out off, and the boot then waits for the notice however long
    // it takes. The timer is started before ads->Load, so a notice given during that call already
    // finds a handle to stop.
    if (gm && gm->adsInitTimeout > 0.0f) {
        gm->StopRoutine(gm->adsInitTimeoutCo_);
        gm->adsInitTimeoutCo_ = gm->StartRoutine(gm->AdsInitTimeout(gm->adsInitTimeout));
    }
    AdManager* ads = AdManager::instance();
    if (!ads) {
        if (gm) gm->OnAdsInitialized(true);
        return;
    }
    // The singleton is looked up when the notice arrives, not captured now, because the manager
    // may be gone by then.
    ads->Load([] {
        if (GameManager* m = instance()) m->OnAdsInitialized(false);
    });
}

Routine GameManager::AdsInitTimeout(float seconds) {
    // Real time: the SDK's start does not wait for the game's clock.
    co_await SecondsRealtime{seconds};
    // Cleared before the call, since OnAdsInitialized stops whatever this handle names and would
    // otherwise stop the very routine that is running it.
    adsInitTimeoutCo_ = {};
    OnAdsInitialized(true);
}

void GameManager::OnAdsInitialized(bool timedOut) {
    // Whichever comes second (a late notice after the time-out, or the time-out after the notice) does nothing.
    if (adsInitContinued_) return;
    adsInitContinued_ = true;
    StopRoutine(adsInitTimeoutCo_);
    if (timedOut)
        LogWarning(fmt::format("AdManager Init Time Out : no notice from the ad SDK after {} s, the game goes on "
                               "without ads until it reports",
                               adsInitTimeout));

    Log("Analytics Init");
    auto next = [] {
        Log("Analytics Initialized");
        if (GameManager* m = instance()) m->Delay(0.5f, [] {
                if (GameManager* g = instance()) g->Load(nullptr);
            });
    };
    if (Vantrel::Analytics* analytics = Vantrel::Analytics::instance()) analytics->Load(next);
    else next();
}

void GameManager::Load(std::function<void()> /*action*/) {
    // Looked up before any loading step runs, so the answer describes the store as this launch
    // found it. LoadProcess acts on it after the last step.
    if (!Settings().HasKey("GameData")) {
        m_firstInstall = true;
        Log("First Install");
    }
    Log("GameManager Initialize");
    std::vector<LoadStep> loadList;
    loadList.emplace_back([](std::function<void()> done) {
        if (TableDataManager* tables = TableDataManager::instance()) tables->Load(std::move(done));
        else done();
    });
    loadList.emplace_back([](std::function<void()> done) {
        if (UserDataManager* save = UserDataManager::instance()) save->Load(std::move(done));
        else done();
    });
    LoadProcess(std::move(loadList));
}

// Peels off the first step and hands it a callback that calls this method again with the rest. Two
// steps therefore make three calls, with lists of 2, 1 and 0 entries, and the call with the empty
// list settles the A/B group. A step that never reports holds the chain where it is.
void GameManager::LoadProcess(std::vector<LoadStep> loadList) {
    if (!loadList.empty()) {
        LoadStep first = std::move(loadList.front());
        loadList.erase(loadList.begin());
        // A step that reported twice must not run the rest of the chain twice.
        auto reported = std::make_shared<bool>(false);
        // The step may report much later, so the callback keeps a Ref and ends the chain quietly
        // if the manager has gone.
        Ref<GameManager> self(this);
        first([self, reported, rest = std::move(loadList)]() {
            if (*reported) return;
            *reported = true;
            if (GameManager* gm = self.get()) gm->LoadProcess(rest);
        });
        return;
    }
    UserDataManager* save = UserDataManager::instance();
    // On the first run Default is stored at once and stands until GetABTest replaces it. Later
    // runs take the stored group and never ask the remote configuration for one, so a player keeps
    // his group.
    if (m_firstInstall) {
        ABMode = chiefdom::ABMode::Default;
        if (save) save->SetABTest(ABMode);
        GetABTest(5);
        return;
    }
    if (save) {
        save->LoadABTestData();
        ABMode = save->ABTest();
    }
    LoadComplete();
}

// Called with 5 it looks at once and then after each of five one-second waits, so it gives up
// after about five seconds and keeps the group it has. Each way out stores the group and calls
// LoadComplete, so the boot goes on without a remote configuration.
void GameManager::GetABTest(int count) {
    RemoteConfig& remote = RemoteConfigs();
    UserDataManager* save = UserDataManager::instance();
    if (remote.IsReady()) {
        try {
            const std::string value = remote.GetString("ABTest");
            Log("ABTest Value : " + value);
            // An empty or unknown value leaves ABMode as LoadProcess set it, which is Default.
            if (!value.empty()) {
                if (value == "A") ABMode = chiefdom::ABMode::A;
                else if (value == "B") ABMode = chiefdom::ABMode::B;
                else if (value == "C") ABMode = chiefdom::ABMode::C;
                else if (value == "D") ABMode = chiefdom::ABMode::D;
            }
        } catch (const std::exception& e) {
            LogWarning(fmt::format("ABTest read failed : {}", e.what()));
        }
        if (save) save->SetABTest(ABMode);
        LoadComplete();
        return;
    }
    Log(fmt::format("GetABTest count : {}", count));
    if (count <= 0) {
        if (save) save->SetABTest(ABMode);
        LoadComplete();
        return;
    }
    Delay(1.0f, [this, count] { GetABTest(count - 1); });
}

void GameManager::LoadComplete() {
    Log("GameManager LoadComplete");
    Log(fmt::format("ABMode !! : {}", EnumName(ABMode)));
    // Not waited for: if the configuration is not ready, this polls on by itself while the stage
    // is built.
    MyOnRemoteConfigsUpdate(5);
    GamePlayManager* play = GamePlayManager::instance();
    if (play) play->LoadStage();
    // The stage build and the start of play both count scaled frame time, so a scale left at zero
    // would hold them up for good.
    Time::timeScale = 1.0f;
    if (play) {
        play->startPlay = false;
        play->isDamageOff = false;
    }
}

void GameManager::MyOnRemoteConfigsUpdate(int count) {
    RemoteConfig& remote = RemoteConfigs();
    if (!remote.IsReady()) {
        Log(fmt::format("MyOnRemoteConfigsUpdate count : {}", count));
        if (count <= 0) return;
        Delay(1.0f, [this, count] { MyOnRemoteConfigsUpdate(count - 1); });
        return;
    }
    try {
        std::string value;
        // Only groups A and B have a remote interval. For the others the value stays empty and the
        // method returns below without touching the ad manager's interval.
        if (ABMode == chiefdom::ABMode::A) value = remote.GetString("InterTimeA");
        else if (ABMode == chiefdom::ABMode::B) value = remote.GetString("InterTimeB");
        Log("InterTime time : " + value);
        if (value.empty()) return;
        const std::optional<int> interTime = ParseInterval(value);
        if (!interTime) return;
        // A zero or negative interval would show interstitials back to back.
        if (*interTime <= 0) {
            LogWarning(fmt::format("InterTime ignored : {} is not a positive number of seconds", *interTime));
            return;
        }
        Log(fmt::format("InterTime _interTime : {}", *interTime));
        if (AdManager* ads = AdManager::instance()) ads->SetAdsInterval(static_cast<float>(*interTime));
    } catch (const std::exception& e) {
        LogWarning(fmt::format("InterTime read failed : {}", e.what()));
    }
}

RoutineHandle GameManager::Delay(float time, std::function<void()> action) {
    return StartRoutine(RunAfter(time, std::move(action)));
}

} // namespace chiefdom
