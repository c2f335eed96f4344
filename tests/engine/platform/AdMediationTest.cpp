// The simulated ad network: initialisation, fill and latency, the full-screen overlay with its countdown and
// close button, rewards, banners, and that it runs on real time.
#include "engine/platform/AdMediation.h"

#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/platform/PlatformServices.h"
#include "engine/platform/Random.h"
#include "engine/time/Time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chiefdom {
namespace {

// Every notification of the network, in arrival order, as "format:name".
struct Recorder {
    // The handlers keep the recorder's address, so it must stay in place and alive for as long as
    // the network can notify.
    explicit Recorder(AdMediation& ads) {
        ads.onSdkInitialized.Add([this] { events.push_back("sdk:initialized"); });
        for (AdFormat f : {AdFormat::Interstitial, AdFormat::Rewarded, AdFormat::Banner}) {
            AdNotifications& n = ads.NotificationsOf(f);
            // Each lambda copies this prefix, since the string itself ends with the loop pass.
            const std::string p = std::string(AdFormatName(f)) + ":";
            n.onLoaded.Add([this, p](const AdInfo& i) { events.push_back(p + "loaded"); last = i; });
            n.onLoadFailed.Add([this, p](const AdInfo& i, const AdError& e) {
                events.push_back(p + "loadFailed");
                last = i;
                lastError = e;
            });
            n.onDisplayed.Add([this, p](const AdInfo& i) { events.push_back(p + "displayed"); last = i; });
            // A failed display leaves last as it was and records the error alone.
            n.onDisplayFailed.Add([this, p](const AdInfo&, const AdError& e) {
                events.push_back(p + "displayFailed");
                lastError = e;
            });
            n.onHidden.Add([this, p](const AdInfo&) { events.push_back(p + "hidden"); });
            n.onClicked.Add([this, p](const AdInfo&) { events.push_back(p + "clicked"); });
            n.onRevenuePaid.Add([this, p](const AdInfo& i) {
                events.push_back(p + "revenue");
                revenue += i.revenue;
            });
            n.onRewarded.Add([this, p](const AdInfo&, const AdReward& r) {
                events.push_back(p + "rewarded");
                reward = r;
            });
        }
    }
    bool Has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }

    std::vector<std::string> events;
    AdInfo last;
    AdError lastError;
    AdReward reward;
    double revenue = 0.0;
};

// Short, round times that the tests count on: a load settles after 1 s, an interstitial counts
// down 5 s and a rewarded ad 10 s. With no initial delay the network is ready at its first update.
SimulatedAdNetwork::Settings Quick() {
    SimulatedAdNetwork::Settings s;
    s.initSeconds = 0.0f;
    s.loadLatencySeconds = 1.0f;
    s.interstitialSeconds = 5.0f;
    s.rewardedSeconds = 10.0f;
    s.networkName = "LocalNet";
    return s;
}

// Steps the network by real time in frames of 0.1 s.
void Advance(SimulatedAdNetwork& ads, float seconds) {
    // The small margin keeps rounding in t from adding a frame: 0.9 s must give nine updates, not
    // ten.
    for (float t = 0.0f; t < seconds - 1e-4f; t += 0.1f) ads.Update(0.1f);
}

class AdMediationTest : public testing::Test {
protected:
    SimulatedAdNetwork& Make(SimulatedAdNetwork::Settings s) {
        // The old network goes before the old recorder, whose address its handlers hold.
        ads = std::make_unique<SimulatedAdNetwork>(std::move(s));
        rec = std::make_unique<Recorder>(*ads);
        return *ads;
    }
    SimulatedAdNetwork& Initialized(SimulatedAdNetwork::Settings s = Quick()) {
        SimulatedAdNetwork& a = Make(std::move(s));
        a.InitializeSdk();
        // Initialisation completes in an update, not in the call, so an update of zero length is
        // needed. The notice it sends is then cleared, so tests start with an empty list.
        a.Update(0.0f);
        rec->events.clear();
        return a;
    }
    std::unique_ptr<SimulatedAdNetwork> ads;
    std::unique_ptr<Recorder> rec;
};

TEST_F(AdMediationTest, InitialisationReportsAfterItsDelayOrNever) {
    auto s = Quick();
    s.initSeconds = 0.5f;
    SimulatedAdNetwork& a = Make(s);
    a.SetSdkKey("key");
    a.InitializeSdk();
    // Stops at 0.4 s, before the delay of 0.5 s; the next 0.2 s take it past.
    Advance(a, 0.4f);
    EXPECT_FALSE(a.IsInitialized());
    EXPECT_TRUE(rec->events.empty());
    Advance(a, 0.2f);
    EXPECT_TRUE(a.IsInitialized());
    EXPECT_EQ(rec->events, std::vector<std::string>{"sdk:initialized"});
    a.InitializeSdk(); // a second start reports nothing more
    Advance(a, 1.0f);
    EXPECT_EQ(rec->events.size(), 1u);

    s.initSeconds = -1.0f;
    // Make replaces both the network and the recorder, so the reference a must not be used from
    // here on, and rec starts empty.
    SimulatedAdNetwork& never = Make(s);
    never.InitializeSdk();
    Advance(never, 60.0f);
    EXPECT_FALSE(never.IsInitialized());
    EXPECT_TRUE(rec->events.empty());
}

TEST_F(AdMediationTest, LoadsFillOrFailByTheFillRateAfterTheLatency) {
    struct Case {
        float fill;
        const char* expected;
    };
    for (Case c : {Case{1.0f, "INTER:loaded"}, Case{0.0f, "INTER:loadFailed"}}) {
        SCOPED_TRACE(c.fill);
        auto s = Quick();
        s.fillRate = c.fill;
        SimulatedAdNetwork& a = Initialized(s);
        a.LoadInterstitial("inter");
        Advance(a, 0.9f);
        EXPECT_TRUE(rec->events.empty()) << "nothing before the latency has passed";
        Advance(a, 0.2f);
        // Compares the whole list, so a second notification for the same load would fail too.
        ASSERT_EQ(rec->events, std::vector<std::string>{c.expected});
        EXPECT_EQ(a.IsInterstitialReady("inter"), c.fill > 0.5f);
        EXPECT_EQ(rec->last.adUnitIdentifier, "inter");
        if (c.fill > 0.5f) EXPECT_EQ(rec->last.networkName, "LocalNet");
        else EXPECT_EQ(rec->lastError.code, 204);
        EXPECT_FALSE(a.IsRewardedAdReady("inter")) << "formats keep their own units";
    }
}

TEST_F(AdMediationTest, ALoadBeforeTheSdkIsInitialisedFails) {
    SimulatedAdNetwork& a = Make(Quick());
    a.LoadRewardedAd("reward");
    Advance(a, 1.1f);
    EXPECT_EQ(rec->events, std::vector<std::string>{"REWARDED:loadFailed"});
    // 204 is the code for a load that found no ad, so a load before initialisation must be told
    // apart from it.
    EXPECT_NE(rec->lastError.code, 204);
}

TEST_F(AdMediationTest, AFractionalFillRateDecidesTheSameWayForTheSameSeed) {
    auto decisions = [&] {
        // Seeding inside the lambda gives both runs the same sequence of random numbers; the
        // second comparison would otherwise go on from where the first ended.
        Random::InitState(1234);
        auto s = Quick();
        s.fillRate = 0.5f;
        s.loadLatencySeconds = 0.0f;
        SimulatedAdNetwork& a = Initialized(s);
        std::string out;
        for (int i = 0; i < 24; ++i) {
            a.LoadInterstitial("inter");
            a.Update(0.1f);
            out += a.IsInterstitialReady("inter") ? '1' : '0';
            if (a.IsInterstitialReady("inter")) {
                a.ShowInterstitial("inter");
                // Five seconds bring the countdown to its end, without which the close would be
                // refused. The ad has to be gone before the next round, or the next show would
                // fail.
                Advance(a, 5.0f);
                a.CloseShowingAd();
                a.Update(0.1f);
            }
        }
        return out;
    };
    const std::string first = decisions();
    EXPECT_EQ(decisions(), first);
    // Both outcomes must occur among the 24 loads, since a network that always fills or never does
    // would also repeat itself.
    EXPECT_NE(first.find('1'), std::string::npos);
    EXPECT_NE(first.find('0'), std::string::npos);
}

TEST_F(AdMediationTest, AnInterstitialShowsAsAnOverlayThatClosesAfterItsCountdown) {
    SimulatedAdNetwork& a = Initialized();
    a.LoadInterstitial("inter");
    Advance(a, 1.1f);
    rec->events.clear();

    a.ShowInterstitial("inter", "Inter");
    ASSERT_TRUE(a.Showing());
    EXPECT_EQ(a.Showing()->format, AdFormat::Interstitial);
    EXPECT_EQ(a.Showing()->placement, "Inter");
    EXPECT_FLOAT_EQ(a.Showing()->secondsRemaining, 5.0f);
    EXPECT_FALSE(a.Showing()->closeAllowed);
    EXPECT_FALSE(a.IsInterstitialReady("inter")) << "a shown ad is used up";

    Advance(a, 2.0f);
    // Two seconds into the ad, display and revenue have been reported once each, in this order.
    EXPECT_EQ(rec->events, (std::vector<std::string>{"INTER:displayed", "INTER:revenue"}));
    EXPECT_GT(rec->revenue, 0.0);
    EXPECT_NEAR(a.Showing()->secondsRemaining, 3.0f, 1e-3f);
    // With 3 of 5 seconds left the close is refused and the ad stays up; the click below is still
    // accepted.
    EXPECT_FALSE(a.CloseShowingAd());
    a.ClickShowingAd();
    Advance(a, 3.0f);
    ASSERT_TRUE(a.Showing());
    EXPECT_TRUE(a.Showing()->closeAllowed);
    EXPECT_FALSE(rec->Has("INTER:hidden")) << "the player closes it, it does not close itself";

    EXPECT_TRUE(a.CloseShowingAd());
    EXPECT_FALSE(a.Showing());
    EXPECT_FALSE(rec->Has("INTER:hidden")) << "notifications never come from inside the call";
    // Notifications wait for the next update, so the close is heard only after this one.
    a.Update(0.1f);
    EXPECT_EQ(rec->events,
              (std::vector<std::string>{"INTER:displayed", "INTER:revenue", "INTER:clicked", "INTER:hidden"}));
}

TEST_F(AdMediationTest, ARewardedAdGrantsItsRewardOnlyWhenWatchedToTheEnd) {
    for (bool watched : {true, false}) {
        SCOPED_TRACE(watched);
        SimulatedAdNetwork& a = Initialized();
        a.LoadRewardedAd("reward");
        Advance(a, 1.1f);
        a.ShowRewardedAd("reward", "Revival");
        ASSERT_TRUE(a.Showing());
        EXPECT_TRUE(a.Showing()->closeAllowed) << "a rewarded ad may be given up at any time";
        // 10.1 s goes just past the 10 s countdown and 4 s stops well short. Closing works in both
        // cases, so only the reward tells them apart.
        Advance(a, watched ? 10.1f : 4.0f);
        EXPECT_EQ(a.Showing()->rewardGranted, watched);
        EXPECT_TRUE(a.CloseShowingAd());
        a.Update(0.1f);
        EXPECT_EQ(rec->Has("REWARDED:rewarded"), watched);
        EXPECT_TRUE(rec->Has("REWARDED:hidden"));
        if (watched) {
            const auto rewarded = std::find(rec->events.begin(), rec->events.end(), "REWARDED:rewarded");
            const auto hidden = std::find(rec->events.begin(), rec->events.end(), "REWARDED:hidden");
            // Both positions point into the same list, so the lower one is the notification that
            // arrived first.
            EXPECT_LT(rewarded, hidden) << "the reward arrives before the close";
            EXPECT_EQ(rec->reward.amount, 1);
        }
    }
}

TEST_F(AdMediationTest, ShowingWhatIsNotReadyOrOverAnotherAdFailsToDisplay) {
    SimulatedAdNetwork& a = Initialized();
    a.ShowInterstitial("inter");
    a.Update(0.1f);
    // Nothing was loaded, so showing reports a failure at the next update and no overlay opens.
    EXPECT_EQ(rec->events, std::vector<std::string>{"INTER:displayFailed"});
    EXPECT_FALSE(a.Showing());

    a.LoadInterstitial("inter");
    a.LoadRewardedAd("reward");
    Advance(a, 1.1f);
    a.ShowInterstitial("inter");
    rec->events.clear();
    a.ShowRewardedAd("reward");
    a.Update(0.1f);
    // The interstitial's own notifications may arrive in the same update, so this looks for one
    // entry and does not compare the whole list.
    EXPECT_TRUE(rec->Has("REWARDED:displayFailed"));
    EXPECT_EQ(a.Showing()->format, AdFormat::Interstitial);
    EXPECT_TRUE(a.IsRewardedAdReady("reward")) << "the refused ad stays loaded";
}

TEST_F(AdMediationTest, AutoCloseEndsAnAdTheSetTimeAfterItsCountdown) {
    auto s = Quick();
    s.autoCloseSeconds = 1.0f;
    SimulatedAdNetwork& a = Initialized(s);
    a.LoadInterstitial("inter");
    Advance(a, 1.1f);
    a.ShowInterstitial("inter");
    // The countdown of 5 s plus 1 s sets the end at 6 s: the ad is still up at 5.8 s and gone at
    // 6.2 s, with no call to close it.
    Advance(a, 5.8f);
    EXPECT_TRUE(a.Showing());
    Advance(a, 0.4f);
    EXPECT_FALSE(a.Showing());
    a.Update(0.1f);
    EXPECT_TRUE(rec->Has("INTER:hidden"));
}

TEST_F(AdMediationTest, ABannerLoadsHiddenAndShowsAtTheBottomOfTheScreen) {
    Device::SetScreenSize(540, 960);
    SimulatedAdNetwork& a = Initialized();
    // Creating the banner also starts its load, so the test makes no separate load call. Loading
    // does not show it; that takes ShowBanner.
    a.CreateBanner("banner", BannerPosition::BottomCenter);
    a.SetBannerBackgroundColor("banner", Color::White());
    EXPECT_EQ(a.GetBannerLayout("banner").width, 0.0f) << "no rectangle before it has loaded";
    Advance(a, 1.1f);
    EXPECT_TRUE(rec->Has("BANNER:loaded"));
    EXPECT_FALSE(a.IsBannerShowing("banner"));
    a.ShowBanner("banner");
    EXPECT_TRUE(a.IsBannerShowing("banner"));
    const Rect r = a.GetBannerLayout("banner");
    // The bottom banner has y = 0, so y counts up from the lower edge of the screen. Its width is
    // the full 540 set above.
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_EQ(r.width, 540.0f);
    EXPECT_EQ(r.height, 50.0f);
    EXPECT_EQ(a.BannerBackground("banner"), Color::White());
    a.HideBanner("banner");
    EXPECT_FALSE(a.IsBannerShowing("banner"));
}

TEST_F(AdMediationTest, TheNetworkRunsOnRealTimeThroughTheWorldsPump) {
    World world;
    SetAdMediation(std::make_unique<SimulatedAdNetwork>(Quick()));
    Recorder r(Ads());
    // The world must exist before this call, because the pump is added to the current one and
    // carries the updates from then on.
    Ads().InitializeSdk(); // adds the pump to the current world
    ASSERT_NE(world.FindSystem<PlatformServicePump>(), nullptr);
    world.Step(1.0f / 60.0f);
    Ads().LoadInterstitial("inter");
    // Game time stands still while the world runs on for 1.1 s, enough for the load latency of 1
    // s.
    Time::timeScale = 0.0f;
    const double before = Time::time;
    world.Run(1.1f);
    EXPECT_TRUE(Ads().IsInterstitialReady("inter")) << "loads arrive while the game is paused";
    EXPECT_EQ(Time::time, before);
    // The time scale and the installed network are global, so both are put back. This happens
    // while the recorder is alive, since the network's handlers point to it.
    Time::timeScale = 1.0f;
    SetAdMediation(nullptr);
}

TEST(AdSignalTest, ARemovedHandlerIsNotCalledEvenDuringTheSameDelivery) {
    AdSignal<int> signal;
    std::vector<int> calls;
    // Captured by reference, because the id is known only after the first handler has been added;
    // the handler reads it when the signal is emitted.
    int second = 0;
    signal.Add([&](const int& v) {
        calls.push_back(v);
        signal.Remove(second);
    });
    second = signal.Add([&](const int& v) { calls.push_back(-v); });
    // The first handler runs, removes the second, and the second must then be passed over, or -3
    // would be in the list. The next emission removes the same id again, which must change
    // nothing.
    signal.Emit(3);
    signal.Emit(4);
    EXPECT_EQ(calls, (std::vector<int>{3, 4}));
}

} // namespace
} // namespace chiefdom
