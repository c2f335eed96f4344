// The ad scheduler over the simulated network: the interstitial countdown with its break overlay, the partner
// interval, the back-off after failed loads, rewarded ads and the banner.
#include "game/services/AdManager.h"

#include "engine/platform/Log.h"
#include "game/flow/GameManager.h"
#include "game/services/ServiceTestSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace chiefdom {
namespace {

// Runs the ad manager against a simulated network and checks its countdown, retries, rewards and
// banner. Start resets the services, builds the managers in a new world and runs a second so that
// the SDK is up and the first ads have had time to load. A test then calls SetInterstitial or
// ShowReward, steps the world, and closes the shown ad through Ads(). Outcomes are read from the
// manager's fields, the ad on screen, captured log lines and analytics lines. Tests that must
// change service settings or attach listeners before Load build the world themselves.
class AdManagerTest : public testing::Test {
protected:
    void SetUp() override { test::ResetServices(); }
    // The world goes first, so the manager is destroyed while the services it works with still
    // exist.
    void TearDown() override {
        world.reset();
        test::ClearServices();
    }

    // The managers, the SDK started and the first ads loaded.
    AdManager& Start(SimulatedAdNetwork::Settings ads = test::QuickAds()) {
        // Replaces the default settings from SetUp with the caller's, before a manager exists that
        // could load ads with the old ones.
        test::ResetServices(ads);
        world = std::make_unique<World>();
        GameObject& managers = world->CreateGameObject("Managers");
        managers.AddComponent<GameManager>();
        ad = &managers.AddComponent<AdManager>();
        // The callback holds a reference to this local, so it has to fire before Start returns;
        // the one-second run below sees to that. The checks are EXPECT because ASSERT needs a
        // function returning void.
        bool completed = false;
        ad->Load([&] { completed = true; });
        EXPECT_FALSE(completed) << "the SDK reports later";
        world->Run(1.0f);
        EXPECT_TRUE(completed);
        EXPECT_TRUE(ad->IsSdkInitialized());
        return *ad;
    }

    // Runs frames until an ad is on screen; the game time it took.
    std::optional<double> RunUntilShowing(float maxSeconds) {
        const double from = Time::time;
        // Running out of time gives an empty result, which the callers' ASSERT_TRUE turns into a
        // failure.
        if (!test::RunUntil(*world, [] { return Ads().Showing().has_value(); }, maxSeconds)) return std::nullopt;
        return Time::time - from;
    }

    // Plays the ad to its end with a 0.05 s margin, closes it, then gives the manager 0.1 s to
    // react. That last 0.1 s already counts towards the next interval, so later checks allow for
    // it. A failed ASSERT in here leaves only this helper, not the calling test.
    void CloseAd() {
        ASSERT_TRUE(Ads().Showing());
        world->Run(Ads().Showing()->secondsRemaining + 0.05f);
        ASSERT_TRUE(Ads().CloseShowingAd());
        world->Run(0.1f);
    }

    std::unique_ptr<World> world;
    // Points into the world and does not own the manager, so it is valid only as long as that
    // world. Only Start sets it.
    AdManager* ad = nullptr;
};

TEST_F(AdManagerTest, TheBreakOverlayComesUpBeforeTheInterstitialAndTheNextOneFollowsAFullIntervalLater) {
    AdManager& m = Start();
    ASSERT_TRUE(Ads().IsInterstitialReady(m.m_adInterUnitId));
    m.SetInterstitial(true);
    EXPECT_FLOAT_EQ(m.m_interval, 30.0f);

    // Both times below are measured from this one moment: the overlay at 30 - 2 = 28 s and the ad
    // at 30 s.
    const double from = Time::time;
    ASSERT_TRUE(test::RunUntil(*world, [&] { return m.CoffeeBreak; }, 40.0f));
    EXPECT_NEAR(Time::time - from, 28.0, 0.05) << "the break overlay comes up 2 s before the ad";
    EXPECT_FALSE(Ads().Showing());

    auto shownAfter = RunUntilShowing(5.0f);
    ASSERT_TRUE(shownAfter);
    EXPECT_NEAR(Time::time - from, 30.0, 0.05);
    EXPECT_FALSE(m.EnableAds) << "no countdown while the ad is up";
    EXPECT_TRUE(m.CoffeeBreak);

    CloseAd();
    EXPECT_FALSE(m.CoffeeBreak);
    EXPECT_TRUE(m.EnableAds);
    // The countdown has restarted and run for about 0.1 s inside CloseAd, hence the tolerance.
    EXPECT_NEAR(m.m_interval, 30.0f, 0.2f);
    auto shows = test::AnalyticsLinesOf("ad");
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0]["action"], "show");
    EXPECT_EQ(shows[0]["adType"], "interstitial");
    EXPECT_EQ(shows[0]["network"], "LocalNet");
    EXPECT_EQ(shows[0]["placement"], "Inter");

    auto next = RunUntilShowing(40.0f);
    ASSERT_TRUE(next);
    EXPECT_NEAR(*next, 30.0, 0.2) << "the next ad is a full interval after the close";
}

TEST_F(AdManagerTest, AnInterstitialThatIsNotReadyIsSkippedAndTheNextIntervalStarts) {
    auto ads = test::QuickAds();
    // With a fill rate of 0 no load succeeds, so nothing is ready when the countdown ends.
    ads.fillRate = 0.0f;
    AdManager& m = Start(ads);
    m.SetInterstitial(true);
    // Just past one interval: the overlay's moment at 28 s and the ad's at 30 s are both behind,
    // and the new countdown stands near 29.9.
    world->Run(30.1f);
    EXPECT_FALSE(Ads().Showing());
    EXPECT_FALSE(m.CoffeeBreak) << "no break overlay without an ad to follow it";
    EXPECT_TRUE(m.EnableAds);
    EXPECT_NEAR(m.m_interval, 30.0f, 0.2f);
}

TEST_F(AdManagerTest, TheIntervalComesFromTheRemoteValueOrThePartnerNetwork) {
    struct Case {
        const char* partner;
        const char* network;
        float expected;
        const char* logged;
    };
    // The second row shows that the network's name need not equal the partner's: "PartnerBidding"
    // counts as "Partner". With no partner set, or with another network, the default of 30 s
    // applies.
    for (Case c : {Case{"", "LocalNet", 30.0f, "Intertime : Default"},
                   Case{"Partner", "PartnerBidding", 120.0f, "Intertime : Partner"},
                   Case{"Partner", "LocalNet", 30.0f, "Intertime : Default"}}) {
        SCOPED_TRACE(c.network);
        auto ads = test::QuickAds();
        ads.networkName = c.network;
        test::ResetServices(ads);
        // Set after the reset and before the managers are built, so Load already finds it.
        Services().partnerNetwork = c.partner;
        world = std::make_unique<World>();
        GameObject& managers = world->CreateGameObject("Managers");
        managers.AddComponent<GameManager>();
        AdManager& m = managers.AddComponent<AdManager>();
        m.Load(nullptr);
        world->Run(1.0f);
        // Capturing starts after loading, so the lines checked below come from SetInterstitial
        // alone.
        LogCapture log;
        m.SetInterstitial(true);
        EXPECT_FLOAT_EQ(m.m_interval, c.expected);
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_TRUE(log.Contains(fmt::format("SetInterstitial m_interval : {}", c.expected)));
    }

    AdManager& m = Start();
    LogCapture log;
    // Comes before SetInterstitial to show that starting the countdown uses the stored value and
    // does not return to the default of 30.
    m.SetAdsInterval(45.0f);
    EXPECT_TRUE(log.Contains("SetAdsInterval m_interval : 45"));
    m.SetInterstitial(true);
    EXPECT_FLOAT_EQ(m.m_interval, 45.0f) << "a stage start after the remote value counts 45 s";
}

TEST_F(AdManagerTest, FailedLoadsBackOffAndASuccessfulLoadResetsTheSequence) {
    auto ads = test::QuickAds();
    ads.fillRate = 0.0f;
    // Without latency, the time between two failures is the retry wait alone.
    ads.loadLatencySeconds = 0.0f;
    test::ResetServices(ads);
    std::vector<double> interFailures, rewardFailures;
    // The listeners go on after the reset and before Load, so the very first failure is recorded
    // too. Start would already have run a second by the time it returned.
    Ads().interstitial.onLoadFailed.Add([&](const AdInfo&, const AdError&) { interFailures.push_back(Time::time); });
    Ads().rewarded.onLoadFailed.Add([&](const AdInfo&, const AdError&) { rewardFailures.push_back(Time::time); });
    world = std::make_unique<World>();
    GameObject& managers = world->CreateGameObject("Managers");
    managers.AddComponent<GameManager>();
    AdManager& m = managers.AddComponent<AdManager>();
    m.Load(nullptr);
    // The waits add up to 190 s. The extra second lets the eighth interstitial failure happen,
    // which gives the seven gaps checked below.
    world->Run(2.0f + 4 + 8 + 16 + 32 + 64 + 64 + 1);

    auto gaps = [](const std::vector<double>& times) {
        std::vector<long> out;
        // Failures fall on frame boundaries, so gaps are rounded to whole seconds. N failures give
        // N - 1 gaps.
        for (size_t i = 1; i < times.size(); ++i) out.push_back(std::lround(times[i] - times[i - 1]));
        return out;
    };
    // The wait doubles after each failure and stays at 64 s.
    EXPECT_EQ(gaps(interFailures), (std::vector<long>{2, 4, 8, 16, 32, 64, 64}));
    std::vector<long> rewardGaps = gaps(rewardFailures);
    // The rewarded wait stops growing at 16 s, so more than six gaps fit into the run and only the
    // first six are compared. Were there fewer, resize would pad with zeros and the comparison
    // would fail.
    rewardGaps.resize(6);
    EXPECT_EQ(rewardGaps, (std::vector<long>{2, 4, 8, 16, 16, 16}));
    // The counters stop at a cap instead of counting every failure: eight interstitial failures
    // leave 5. The caps fit the longest waits, 64 being 2 to the power 5 + 1 and 16 being 2 to the
    // power 3 + 1.
    EXPECT_EQ(m.m_interRetryCount, 5);
    EXPECT_EQ(m.m_rewardRetryCount, 3);

    auto filled = ads;
    filled.fillRate = 1.0f;
    // Changes the running network, so the retries already waiting are the ones that succeed. The
    // longest wait is 64 s, so a run of 65 s covers the next attempt of both kinds.
    test::Simulated().SetSettings(filled);
    world->Run(65.0f);
    EXPECT_TRUE(Ads().IsInterstitialReady(m.m_adInterUnitId));
    EXPECT_TRUE(Ads().IsRewardedAdReady(m.m_adRewardUnitId));
    EXPECT_EQ(m.m_interRetryCount, 0);
    EXPECT_EQ(m.m_rewardRetryCount, 0);
}

TEST_F(AdManagerTest, ARewardedAdWatchedToTheEndRewardsRestartsTheCountdownAndReports) {
    AdManager& m = Start();
    m.EnableAds = false; // as during the tutorial
    // Differs from the full 30 s, so a restarted countdown can be told from an untouched one.
    m.m_interval = 7.0f;
    // Empty until the callback runs, which keeps "not answered yet" apart from "answered false".
    std::optional<bool> result;
    m.ShowReward(AdsType::Revival, [&](bool r) { result = r; });
    ASSERT_TRUE(Ads().Showing());
    EXPECT_EQ(Ads().Showing()->format, AdFormat::Rewarded);
    EXPECT_FALSE(m.EnableAds);
    world->Run(10.1f);
    ASSERT_TRUE(Ads().Showing()->rewardGranted);
    // The reward is already granted, but the caller hears of it only after the ad is closed.
    EXPECT_FALSE(result);
    ASSERT_TRUE(Ads().CloseShowingAd());
    world->Run(0.1f);
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_FALSE(m.EnableAds) << "the countdown is back as it was: off";
    EXPECT_NEAR(m.m_interval, 30.0f, 0.1f);
    // Cleared again, so this reward cannot count for the next ad.
    EXPECT_FALSE(m.m_reward);

    auto ads = test::AnalyticsLinesOf("ad");
    ASSERT_EQ(ads.size(), 1u);
    EXPECT_EQ(ads[0]["action"], "reward_received");
    EXPECT_EQ(ads[0]["adType"], "rewarded_video");
    EXPECT_EQ(ads[0]["network"], "LocalNet");
    EXPECT_EQ(ads[0]["placement"], "Revival");
    auto custom = test::AnalyticsLinesOf("custom");
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(custom[0]["name"], "RewardVideo");
    EXPECT_EQ(custom[0]["parameters"], (nlohmann::json{{"AdsType", "Revival"}}));

    world->Run(1.0f);
    EXPECT_TRUE(Ads().IsRewardedAdReady(m.m_adRewardUnitId)) << "the next rewarded ad was requested at the close";
}

TEST_F(AdManagerTest, ARewardedAdClosedEarlyAnswersFalseWithoutReportAndLeavesTheCountdownAsItWas) {
    AdManager& m = Start();
    m.EnableAds = false;
    m.m_interval = 7.0f;
    // Set by hand to stand for an overlay that was up when the rewarded ad began.
    m.CoffeeBreak = true;
    std::optional<bool> result;
    float intervalAtResult = -1.0f;
    m.ShowReward(AdsType::Revival, [&](bool r) {
        result = r;
        // Read inside the callback to catch the interval at the moment of the answer, before later
        // frames could change it.
        intervalAtResult = m.m_interval;
    });
    // Well short of the roughly 10 s after which the test above finds the reward granted.
    world->Run(3.0f);
    ASSERT_TRUE(Ads().CloseShowingAd());
    world->Run(0.1f);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_FLOAT_EQ(intervalAtResult, 7.0f) << "no fresh interval without the reward";
    EXPECT_FALSE(m.EnableAds);
    EXPECT_FALSE(m.CoffeeBreak) << "a break overlay left up is taken down";
    EXPECT_TRUE(test::AnalyticsLinesOf("ad").empty());
    EXPECT_TRUE(test::AnalyticsLinesOf("custom").empty());
}

TEST_F(AdManagerTest, AfterARewardedAdTheCountdownReturnsToTheStateItHadBefore) {
    struct Case {
        bool enabledBefore;
        bool watchedToTheEnd;
    };
    // Every combination of countdown on or off before the ad with watched or closed early. The
    // first value decides whether the countdown runs afterwards, the second whether it gets a
    // fresh interval.
    const Case cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    // One manager serves all four rounds, so state left over from one ad would show up in the
    // next.
    AdManager& m = Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("countdown {} before, {}", c.enabledBefore ? "on" : "off",
                                 c.watchedToTheEnd ? "rewarded" : "closed early"));
        world->Run(3.0f); // a rewarded ad is loaded again
        // Set after the wait above, during which an enabled countdown would have moved the
        // interval.
        m.EnableAds = c.enabledBefore;
        m.m_interval = 20.0f;
        std::optional<bool> result;
        m.ShowReward(AdsType::Revival, [&](bool r) { result = r; });
        ASSERT_TRUE(Ads().Showing());
        EXPECT_FALSE(m.EnableAds) << "paused while the ad shows";
        world->Run(c.watchedToTheEnd ? Ads().Showing()->secondsRemaining + 0.1f : 1.0f);
        const float intervalAtClose = m.m_interval;
        EXPECT_FLOAT_EQ(intervalAtClose, 20.0f) << "the countdown did not run during the ad";
        ASSERT_TRUE(Ads().CloseShowingAd());
        world->Run(0.1f);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.watchedToTheEnd);
        EXPECT_EQ(m.EnableAds, c.enabledBefore);
        if (c.watchedToTheEnd) {
            // A running countdown has lost about 0.1 s since the close and stands near 29.9; a
            // stopped one stays at 30. The bound admits both, as does the one for 20 below.
            EXPECT_GT(m.m_interval, 29.8f) << "a fresh interval";
        } else {
            EXPECT_GT(m.m_interval, 19.8f) << "the interval it had";
            EXPECT_LE(m.m_interval, 20.0f);
        }
    }
}

TEST_F(AdManagerTest, ShowRewardWithoutALoadedAdAnswersFalseAtOnceAndChangesNothing) {
    auto ads = test::QuickAds();
    ads.fillRate = 0.0f;
    AdManager& m = Start(ads);
    for (bool enabled : {true, false}) {
        m.EnableAds = enabled;
        std::optional<bool> result;
        m.ShowReward(AdsType::Revival, [&](bool r) { result = r; });
        // No frame runs between the call and this check, so the answer has to come from inside
        // ShowReward.
        ASSERT_TRUE(result) << "answered within the call";
        EXPECT_FALSE(*result);
        EXPECT_EQ(m.EnableAds, enabled);
        EXPECT_FALSE(Ads().Showing());
    }
}

TEST_F(AdManagerTest, TheBannerStaysHiddenUntilShown) {
    AdManager& m = Start();
    EXPECT_FALSE(m.IsShowBanner());
    EXPECT_FALSE(Ads().IsBannerShowing(m.m_bannerAdUnitId));
    // The unit is already known while the banner is still hidden.
    EXPECT_EQ(m.bannerID, m.m_bannerAdUnitId) << "the loaded banner's unit is remembered";
    m.ShowBanner(true);
    EXPECT_TRUE(m.IsShowBanner());
    EXPECT_TRUE(Ads().IsBannerShowing(m.m_bannerAdUnitId));
    EXPECT_GT(m.GetBannerLayout().height, 0.0f);
    m.ShowBanner(false);
    EXPECT_FALSE(Ads().IsBannerShowing(m.m_bannerAdUnitId));
}

TEST_F(AdManagerTest, TheManagerTakesItsUnitsFromTheServiceSettings) {
    test::ResetServices();
    // Each unit gets its own value, so a mix-up between formats would fail the checks below.
    Services().interstitialUnitId = "0123456789abcdef";
    Services().rewardedUnitId = "1123456789abcdef";
    Services().bannerUnitId = "2123456789abcdef";
    Services().adSdkKey = std::string(86, 'k');
    world = std::make_unique<World>();
    // Built by hand because Start resets the services and would discard the settings above.
    AdManager& m = world->CreateGameObject("Managers").AddComponent<AdManager>();
    m.Load(nullptr);
    // Checked before any frame runs: Load copies the settings during the call and does not wait
    // for the SDK.
    EXPECT_EQ(m.m_adInterUnitId, "0123456789abcdef");
    EXPECT_EQ(m.m_adRewardUnitId, "1123456789abcdef");
    EXPECT_EQ(m.m_bannerAdUnitId, "2123456789abcdef");
    EXPECT_EQ(m.m_sdkKey, std::string(86, 'k'));
    world->Run(1.0f);
    // Shows that the configured unit is the one requested from the network, not just stored in the
    // manager.
    EXPECT_TRUE(Ads().IsInterstitialReady("0123456789abcdef"));
}

} // namespace
} // namespace chiefdom
