// The boot chain from the first frame to the stage: its order, the A/B group on the first and later runs, the
// remote interstitial interval, the ad SDK's time-out, Delay, and that no credential reaches the log.
#include "game/flow/GameManager.h"

#include "engine/platform/Log.h"
#include "game/data/TableDataManager.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/services/AdManager.h"
#include "game/services/Analytics.h"
#include "game/services/ServiceTestSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace chiefdom {
namespace {

using Values = std::map<std::string, std::string, std::less<>>;

// Runs the real managers on simulated services. Progress is followed through log lines, so
// changing a watched message in the game code breaks these tests. Settings survive BuildScene,
// which is how a test plays a first run and then a later one.
class BootChainTest : public testing::Test {
protected:
    void SetUp() override { test::ResetServices(); }
    void TearDown() override {
        // The world goes first, so that no component is still alive when the services it uses are
        // cleared.
        world.reset();
        test::ClearServices();
    }

    // A fresh "process" on the same settings store: the game scene's managers, built in code.
    void BuildScene() {
        // The old world is destroyed before the new one is made, so the two never exist together.
        // From here until the assignments below, gm, ads and save point to destroyed components.
        world.reset();
        world = std::make_unique<World>();
        GameObject& managers = world->CreateGameObject("Managers");
        gm = &managers.AddComponent<GameManager>();
        ads = &managers.AddComponent<AdManager>();
        managers.AddComponent<Vantrel::Analytics>();
        managers.AddComponent<TableDataManager>();
        save = &managers.AddComponent<UserDataManager>();
        managers.AddComponent<GamePlayManager>();
        managers.AddComponent<StageManager>();
    }

    // Boots with this remote configuration and runs until the hand-over (or `maxSeconds`).
    void Boot(Values remote, float readyAfterSeconds, float maxSeconds = 20.0f) {
        // Clearing both lets a second Boot in the same test be judged by its own lines alone.
        log.Clear();
        times.clear();
        RemoteConfigs().Reset();
        // Must be set before the chain starts. In the tests below a delay of 0 means ready at
        // once, a positive one counts from the analytics start, and a negative one means the
        // configuration never arrives.
        RemoteConfigs().Configure(std::move(remote), readyAfterSeconds);
        BuildScene();
        GameManager::OnGameStart();
        // The result is not checked here; a test that depends on the hand-over looks for the line
        // itself.
        RunUntilLogged("GameManager LoadComplete", maxSeconds);
    }

    // Steps frames until a line containing `text` was logged; false if it never was within `maxSeconds`.
    bool RunUntilLogged(const std::string& text, float maxSeconds) {
        // The comma operator runs Note first and returns the log check, so the times are updated
        // on each poll, the last one included.
        return test::RunUntil(*world, [&] { return Note(), log.Contains(text); }, maxSeconds);
    }
    void Run(float seconds) {
        // Measured in unscaled time, so the loop still ends while the time scale is 0. The small
        // subtraction absorbs rounding: sixty steps of 1/60 can add up to slightly less than a
        // second and would otherwise cost an extra frame.
        const double end = Time::unscaledTime + seconds - 1e-9;
        while (Time::unscaledTime < end) {
            world->Step(1.0f / 60.0f);
            Note();
        }
    }
    // The game time at which each watched line first appeared.
    void Note() {
        // Keeps only the first sighting, in scaled time and accurate to about a frame. Matching is
        // by substring, so Analytics Init is also satisfied by Analytics Initialized.
        for (const char* w : kWatched)
            if (!times.count(w) && log.Contains(w)) times[w] = Time::time;
    }
    // A line must be listed here before a test reads its time. Looking up an unlisted one with
    // times[...] would quietly insert and return 0.
    static constexpr const char* kWatched[] = {"Analytics Initialized", "First Install", "GameManager Initialize",
                                                "GameManager LoadComplete", "AdManager Init Time Out",
                                                "Analytics Init"};

    // Needed where one message is the start of another: a substring search for the empty interval
    // line would also accept the one ending in 45.
    bool LoggedExactly(const std::string& text) const {
        for (const LogLine& l : log.lines())
            if (l.text == text) return true;
        return false;
    }
    // Index of the first line containing `text` after line `from`, or -1.
    long After(long from, const std::string& text) const { return log.Find(text, static_cast<size_t>(from + 1)); }

    int StoredABMode() const {
        // An absent record is read as an empty object and gives -1, so it shows up as a plain
        // mismatch rather than a parse error.
        auto j = nlohmann::json::parse(Settings().GetString("ABTestData", "{}"));
        return j.value("abMode", -1);
    }

    LogCapture log;
    std::map<std::string, double> times;
    std::unique_ptr<World> world;
    // Owned by the world and valid only until the next world.reset().
    GameManager* gm = nullptr;
    AdManager* ads = nullptr;
    UserDataManager* save = nullptr;
};

TEST_F(BootChainTest, TheChainRunsStrictlyInOrderAndHandsOverToThePlayManager) {
    Boot({{"ABTest", "B"}, {"InterTimeB", "45"}}, 0.0f);
    long at = -1;
    for (const char* line :
         {"GameManager Init", "AdManager Init", "Analytics Init", "Analytics Initialized", "First Install",
          "GameManager Initialize", "ABTest Value : B", "GameManager LoadComplete", "ABMode !! : B",
          "InterTime time : 45", "InterTime _interTime : 45", "SetAdsInterval m_interval : 45"}) {
        // The search resumes on the line after the last match, so one line cannot count twice and
        // Analytics Initialized has to be a later line than Analytics Init. When a line is
        // missing, the position stays put, and a single gap does not make all the following lines
        // fail too.
        const long next = After(at, line);
        EXPECT_GT(next, at) << "\"" << line << "\" missing or out of order";
        if (next > at) at = next;
    }
    EXPECT_GE(times["First Install"] - times["Analytics Initialized"], 0.5 - 1e-6) << "the data load waits 0.5 s";
    EXPECT_FALSE(log.Contains("GetABTest count")) << "a ready configuration is read at once";
    EXPECT_EQ(gm->ABMode, ABMode::B);
    EXPECT_EQ(StoredABMode(), static_cast<int>(ABMode::B));
    EXPECT_FLOAT_EQ(ads->m_adsInterval, 45.0f);
    EXPECT_TRUE(ads->IsSdkInitialized());

    GamePlayManager* play = GamePlayManager::instance();
    EXPECT_TRUE(play->IsJoystick) << "LoadStage ran";
    // Boot stops as soon as LoadComplete is logged. The stage load has been requested by then, but
    // its delay before play has not run out.
    EXPECT_FALSE(play->IsStartPlay());
    EXPECT_FALSE(play->IsDamageOff());
    EXPECT_EQ(Time::timeScale, 1.0f);
    EXPECT_FALSE(TableDataManager::instance()->tableData.PlayerUpgradeDatas.empty()) << "the tables were loaded";
}

TEST_F(BootChainTest, AConfigurationArrivingLaterIsTakenOnTheRetryThatFindsIt) {
    // Arrives 3 s after the analytics start; the first ask comes 0.5 s after it, then one a second.
    Boot({{"ABTest", "A"}}, 3.0f);
    for (const char* line : {"GetABTest count : 5", "GetABTest count : 4", "GetABTest count : 3"})
        EXPECT_TRUE(LoggedExactly(line)) << line;
    // The asks fall at 0.5, 1.5, 2.5 and 3.5 s after the analytics start. The first three fail and
    // log 5, 4 and 3; the fourth comes after the arrival at 3 s and logs no count.
    EXPECT_FALSE(log.Contains("GetABTest count : 2")) << "the retry with count 2 found it";
    EXPECT_GT(log.Find("ABTest Value : A"), log.Find("GetABTest count : 3"));
    EXPECT_EQ(gm->ABMode, ABMode::A);
    EXPECT_EQ(StoredABMode(), static_cast<int>(ABMode::A));
}

TEST_F(BootChainTest, AConfigurationThatNeverArrivesLeavesDefaultAfterSixAttempts) {
    Boot({{"ABTest", "B"}}, -1.0f);
    for (int count = 5; count >= 0; --count)
        EXPECT_TRUE(LoggedExactly(fmt::format("GetABTest count : {}", count))) << count;
    EXPECT_EQ(log.Count("GetABTest count : "), 6u);
    EXPECT_FALSE(log.Contains("ABTest Value"));
    EXPECT_EQ(gm->ABMode, ABMode::Default);
    EXPECT_EQ(StoredABMode(), static_cast<int>(ABMode::Default));
    ASSERT_TRUE(times.count("GameManager LoadComplete"));
    // Six attempts from 5 down to 0 have five one-second gaps between them. The tolerance of 0.1 s
    // allows for a few frames of rounding.
    EXPECT_NEAR(times["GameManager LoadComplete"] - times["GameManager Initialize"], 5.0, 0.1);

    // The interval lookup retries alongside play and then gives up quietly.
    Run(10.0f);
    // The interval lookup makes the same six attempts under its own message, and the interval
    // keeps its starting value of 30.
    EXPECT_EQ(log.Count("MyOnRemoteConfigsUpdate count : "), 6u);
    EXPECT_TRUE(LoggedExactly("MyOnRemoteConfigsUpdate count : 0"));
    EXPECT_FLOAT_EQ(ads->m_adsInterval, 30.0f);
}

TEST_F(BootChainTest, AFirstRunStoppedWhileWaitingKeepsDefaultForGood) {
    // Boot is not used here because the run has to be stopped before LoadComplete.
    RemoteConfigs().Configure({}, -1.0f);
    BuildScene();
    GameManager::OnGameStart();
    ASSERT_TRUE(RunUntilLogged("GetABTest count : 3", 10.0f));
    world.reset(); // the player quits here
    // The wallet is saved before the group is decided. The next run therefore no longer counts as
    // a first install, although no group was ever received.
    ASSERT_TRUE(Settings().HasKey("GameData")) << "the first run's wallet was written by the save load";

    Boot({{"ABTest", "B"}, {"InterTimeB", "60"}}, 0.0f);
    EXPECT_FALSE(log.Contains("First Install"));
    EXPECT_FALSE(log.Contains("ABTest Value")) << "a later run never asks for the group";
    EXPECT_EQ(gm->ABMode, ABMode::Default);
    // The default group has no interval key, so the looked-up text is empty even though a value
    // for group B is available.
    EXPECT_TRUE(LoggedExactly("InterTime time : "));
    EXPECT_FLOAT_EQ(ads->m_adsInterval, 30.0f);
}

TEST_F(BootChainTest, ALaterRunTakesTheStoredGroupEvenWhenTheRemoteOneChanged) {
    Boot({{"ABTest", "A"}, {"InterTimeA", "50"}}, 0.0f);
    ASSERT_EQ(gm->ABMode, ABMode::A);

    // Three different numbers tell the outcomes apart: 50 would mean a remembered interval, 90 the
    // new remote group, and 40 the stored group with a freshly read value.
    Boot({{"ABTest", "B"}, {"InterTimeA", "40"}, {"InterTimeB", "90"}}, 0.0f);
    EXPECT_FALSE(log.Contains("First Install"));
    EXPECT_FALSE(log.Contains("ABTest Value"));
    EXPECT_EQ(gm->ABMode, ABMode::A);
    EXPECT_TRUE(LoggedExactly("ABMode !! : A"));
    EXPECT_FLOAT_EQ(ads->m_adsInterval, 40.0f) << "the stored group's key is read";
}

// Each row is a full first run. Surrounding spaces are accepted and the log shows the raw text,
// hence the two spaces before that 45. Text, a fraction, an empty value and 0 leave the interval
// at 30. Group B reads the other key and gets 70; C, D and lower-case a pick no key, so the match
// is case-sensitive.
TEST_F(BootChainTest, TheGroupPicksTheIntervalKeyAndOnlyWholeNumbersChangeTheInterval) {
    struct Case {
        const char* group;
        const char* interTimeA;
        const char* expectedLine;
        float expectedInterval;
    };
    for (Case c : {Case{"A", "45", "InterTime time : 45", 45.0f}, Case{"A", " 45 ", "InterTime time :  45 ", 45.0f},
                   Case{"A", "abc", "InterTime time : abc", 30.0f}, Case{"A", "45.5", "InterTime time : 45.5", 30.0f},
                   Case{"A", "", "InterTime time : ", 30.0f}, Case{"A", "0", "InterTime time : 0", 30.0f},
                   Case{"B", "45", "InterTime time : 70", 70.0f}, Case{"C", "45", "InterTime time : ", 30.0f},
                   Case{"D", "45", "InterTime time : ", 30.0f}, Case{"a", "45", "InterTime time : ", 30.0f}}) {
        SCOPED_TRACE(std::string(c.group) + " / '" + c.interTimeA + "'");
        // Without this, the second row would find the group stored by the first and ignore its
        // own.
        test::ResetServices();
        Boot({{"ABTest", c.group}, {"InterTimeA", c.interTimeA}, {"InterTimeB", "70"}}, 0.0f);
        EXPECT_TRUE(LoggedExactly(c.expectedLine));
        EXPECT_FLOAT_EQ(ads->m_adsInterval, c.expectedInterval);
        // Here 30 stands for an interval that was not changed, so a row with a remote value of 30
        // would not fit this check.
        EXPECT_EQ(log.Contains("SetAdsInterval"), c.expectedInterval != 30.0f);
    }
}

TEST_F(BootChainTest, TheBootGoesOnWithoutAdsWhenTheAdSdkNeverReports) {
    auto silent = test::QuickAds();
    // A negative delay means the simulated SDK never reports back. ResetServices has to run again
    // after this, because SetUp already installed the normal ads.
    silent.initSeconds = -1.0f;
    test::ResetServices(silent);
    Boot({{"ABTest", "B"}}, 0.0f, 20.0f);
    ASSERT_TRUE(times.count("AdManager Init Time Out"));
    EXPECT_NEAR(times["AdManager Init Time Out"], 10.0, 0.1);
    EXPECT_TRUE(log.Contains("GameManager LoadComplete"));
    EXPECT_EQ(gm->ABMode, ABMode::B);
    EXPECT_FALSE(ads->IsSdkInitialized());

    // Play goes on; the countdown finds no ad and simply starts over.
    ads->SetInterstitial(true);
    // Just over the 30 s default interval, so the countdown runs out once with no ad to show.
    Run(31.0f);
    EXPECT_TRUE(ads->EnableAds);
    EXPECT_FALSE(Ads().Showing());
}

TEST_F(BootChainTest, TheAdSdkTimeOutCountsRealTimeWhileTheRestOfTheChainWaitsForGameTime) {
    auto silent = test::QuickAds();
    silent.initSeconds = -1.0f;
    test::ResetServices(silent);
    BuildScene();
    // Stops game time before the chain starts. Run counts unscaled time, so frames keep coming:
    // 10.2 s is enough for the 10 s time-out, while the half-second wait makes no progress.
    Time::timeScale = 0.0f;
    GameManager::OnGameStart();
    Run(10.2f);
    EXPECT_TRUE(log.Contains("AdManager Init Time Out"));
    EXPECT_TRUE(log.Contains("Analytics Initialized"));
    EXPECT_FALSE(log.Contains("First Install")) << "the half-second wait before the data load is game time";
    Time::timeScale = 1.0f;
    // With scaled time moving again, 0.6 s covers the 0.5 s wait.
    Run(0.6f);
    EXPECT_TRUE(log.Contains("First Install"));
}

TEST_F(BootChainTest, ALateAdSdkNoticeAfterTheTimeOutBringsAdsUpWithoutRestartingTheChain) {
    auto late = test::QuickAds();
    // Later than the 10 s time-out, so the chain has already moved on when the notice comes. The
    // extra 3 s after Boot carry the run past 12 s.
    late.initSeconds = 12.0f;
    test::ResetServices(late);
    Boot({}, 0.0f, 20.0f);
    EXPECT_NEAR(times["AdManager Init Time Out"], 10.0, 0.1);
    Run(3.0f);
    EXPECT_TRUE(ads->IsSdkInitialized());
    EXPECT_TRUE(Ads().IsInterstitialReady(ads->m_adInterUnitId));
    EXPECT_EQ(log.Count("Analytics Init"), 2u) << "\"Analytics Init\" and \"Analytics Initialized\" once each";
    EXPECT_EQ(log.Count("GameManager LoadComplete"), 1u);
}

TEST_F(BootChainTest, NoCredentialReachesTheLogOrTheAnalyticsLines) {
    const std::string key(86, 'Q');
    // Set before Boot so the managers start up with these values. The test then goes through a
    // whole rewarded ad as well, because showing and closing one can log and send lines that the
    // boot alone does not.
    Services().adSdkKey = key;
    Services().interstitialUnitId = "0a4ae15e6f029f45";
    Services().rewardedUnitId = "1a3b4aa59486f2d1";
    Services().bannerUnitId = "2ada9c6206474108";
    Services().attributionToken = "t0k3nt0k3n12";
    Services().attributionSecret = {424242, 1111111111, 2222222222, 3333333333, 4000000000};
    Boot({{"ABTest", "A"}}, 0.0f);
    Run(2.0f);
    std::optional<bool> rewarded;
    ads->ShowReward(AdsType::Revival, [&](bool r) { rewarded = r; });
    Run(10.5f);
    Ads().CloseShowingAd();
    Run(0.5f);
    // Tests that the optional holds a value, meaning the callback ran. It does not check whether a
    // reward was given.
    ASSERT_TRUE(rewarded);

    std::vector<std::string> secrets = {key, "0a4ae15e6f029f45", "1a3b4aa59486f2d1", "2ada9c6206474108",
                                        "t0k3nt0k3n12", "424242", "1111111111", "4000000000"};
    for (const LogLine& line : log.lines())
        for (const std::string& s : secrets) EXPECT_EQ(line.text.find(s), std::string::npos) << line.text;
    for (const std::string& line : AnalyticsEvents().lines())
        for (const std::string& s : secrets) EXPECT_EQ(line.find(s), std::string::npos) << line;
}

// The steps only store their completion callbacks, so the test decides when each one reports. No
// frames are run: the next step has to start inside the callback of the one before.
TEST_F(BootChainTest, LoadProcessStartsEachStepOnlyAfterThePreviousOneReported) {
    BuildScene();
    std::vector<std::string> calls;
    // Declared outside the steps because they are called after the step functions have returned.
    // LoadProcess likewise has to keep the moved-in list alive between callbacks.
    std::function<void()> first, second;
    std::vector<GameManager::LoadStep> steps;
    steps.emplace_back([&](std::function<void()> done) {
        calls.push_back("first");
        first = done;
    });
    steps.emplace_back([&](std::function<void()> done) {
        calls.push_back("second");
        second = done;
    });
    // On a first install the chain asks for the A/B group before it completes. Without that
    // detour, the last step's report reaches LoadComplete directly.
    gm->m_firstInstall = false;
    gm->LoadProcess(std::move(steps));
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    first();
    first(); // a step that reports twice still starts the next step once
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(log.Contains("GameManager LoadComplete"));
    second();
    EXPECT_TRUE(log.Contains("GameManager LoadComplete"));
}

TEST_F(BootChainTest, DelayRunsOnceAfterScaledTime) {
    BuildScene();
    int runs = 0;
    gm->Delay(1.0f, [&] { ++runs; });
    world->Run(0.9f);
    EXPECT_EQ(runs, 0);
    Time::timeScale = 0.0f;
    // Adds nothing to the 0.9 s already counted. The 0.2 s that follow bring the total to 1.1 s,
    // past the delay of 1 s.
    world->Run(2.0f);
    EXPECT_EQ(runs, 0) << "a time scale of 0 holds it";
    Time::timeScale = 1.0f;
    world->Run(0.2f);
    EXPECT_EQ(runs, 1);
    // Long enough for a repeating timer to fire again, which shows that the action runs once.
    world->Run(2.0f);
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace chiefdom
