// The analytics start-up (services in order, the boot never held up, revenue forwarded, attribution on its own
// object) and the event file: JSON lines appended across runs, credentials never written.
#include "game/services/Analytics.h"

#include "engine/platform/Log.h"
#include "game/services/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace chiefdom {
namespace {

// Tests analytics at two levels: the component that starts the services and forwards ad revenue,
// and the service that turns events into JSON lines. The component tests use the shared in-memory
// service, reset before and after each test, and read its lines back as parsed JSON. The service
// tests create their own objects and work in a folder under the temporary directory, which they
// delete before and after use. The fixture's world starts empty, so a test can fill in Services()
// before it calls MakeWorld.
class AnalyticsTest : public testing::Test {
protected:
    void SetUp() override { test::ResetServices(); }
    void TearDown() override {
        world.reset();
        test::ClearServices();
    }
    World& MakeWorld() {
        world = std::make_unique<World>();
        return *world;
    }
    std::unique_ptr<World> world;
};

TEST_F(AnalyticsTest, LoadStartsEveryServiceInOrderAndCompletesBeforeItReturns) {
    // A recognisable value, so the loops at the end can search for it in the event lines and in
    // the log.
    Services().attributionToken = "abcdefgh1234";
    Services().attributionSecret = {5, 1, 2, 3, 4};
    Services().partnerNetwork = "Partner";
    World& w = MakeWorld();
    auto& analytics = w.CreateGameObject("Analytics").AddComponent<Vantrel::Analytics>();
    LogCapture log;
    bool completed = false;
    analytics.Load([&] { completed = true; });
    // Checked with no world step after Load, so completion cannot hang on a later frame.
    EXPECT_TRUE(completed);

    std::vector<std::string> events;
    for (auto& j : test::AnalyticsLines()) events.push_back(j["event"]);
    EXPECT_EQ(events, (std::vector<std::string>{"session_start", "ad_network_start", "attribution_start"}));
    EXPECT_TRUE(RemoteConfigs().IsFetching()) << "the analytics start fetches the remote configuration";

    GameObject* attribution = w.Find("Attribution");
    ASSERT_NE(attribution, nullptr);
    ASSERT_NE(attribution->GetComponent<AttributionAgent>(), nullptr);
    EXPECT_TRUE(attribution->GetComponent<AttributionAgent>()->started());
    // at(0) throws when the event is missing, which fails the test instead of reading past an
    // empty list.
    auto start = test::AnalyticsLinesOf("attribution_start").at(0);
    EXPECT_EQ(start["environment"], "production");
    EXPECT_EQ(start["sendInBackground"], true);
    // The event says that a secret is set without carrying it.
    EXPECT_EQ(start["appSecretSet"], true);

    for (const std::string& line : AnalyticsEvents().lines()) {
        EXPECT_EQ(line.find("abcdefgh1234"), std::string::npos) << line;
        // The quotes are part of the search, so it looks for a JSON key of that name and not for
        // the word inside a value.
        EXPECT_EQ(line.find("\"secretId\""), std::string::npos) << line;
    }
    for (const LogLine& line : log.lines()) EXPECT_EQ(line.text.find("abcdefgh1234"), std::string::npos) << line.text;
}

TEST_F(AnalyticsTest, ImpressionRevenueOfEveryFormatIsForwarded) {
    World& w = MakeWorld();
    auto& analytics = w.CreateGameObject("Analytics").AddComponent<Vantrel::Analytics>();
    analytics.Load(nullptr);
    Ads().InitializeSdk();
    w.Run(0.1f);
    Ads().LoadInterstitial("inter");
    // Longer than the 0.5 s load latency, so the interstitial is ready when it is shown.
    w.Run(1.0f);
    Ads().ShowInterstitial("inter", "Inter");
    w.Run(0.1f);
    auto revenue = test::AnalyticsLinesOf("ad_revenue");
    ASSERT_EQ(revenue.size(), 1u);
    EXPECT_EQ(revenue[0]["format"], "INTER");
    EXPECT_EQ(revenue[0]["network"], "LocalNet");
    EXPECT_GT(revenue[0]["revenue"].get<double>(), 0.0);

    // Once the component is gone nothing is forwarded any more.
    w.DestroyImmediate(analytics.gameObject());
    // 0.1 s before and 5.1 s now make 5.2 s, past the 5 s interstitial, so the ad may be closed
    // and a second one shown. The ad service outlives the component, so a callback left registered
    // would report that second show.
    w.Run(5.1f);
    Ads().CloseShowingAd();
    Ads().LoadInterstitial("inter");
    w.Run(1.0f);
    Ads().ShowInterstitial("inter", "Inter");
    w.Run(0.1f);
    // Still the one line from the first show.
    EXPECT_EQ(test::AnalyticsLinesOf("ad_revenue").size(), 1u);
}

TEST(AnalyticsServiceTest, EventsAreAppendedAsJsonLinesAcrossRuns) {
    // The folder name is fixed, so what an interrupted run left behind is removed first; old lines
    // would upset the count of four below.
    const auto dir = std::filesystem::temp_directory_path() / "chiefdom_analytics_test";
    std::filesystem::remove_all(dir);
    // The inner folder does not exist yet, so Open has to create it.
    const std::string path = (dir / "data" / "analytics.jsonl").string();

    AnalyticsService first;
    ASSERT_TRUE(first.Open(path));
    first.Initialize();
    first.Initialize(); // once per run
    first.AdEvent(AnalyticsAdAction::Show, AnalyticsAdType::Interstitial, "LocalNet", "Inter");
    first.CustomEvent("RewardVideo", {{"AdsType", "Revival"}});
    EXPECT_TRUE(first.lines().empty()) << "written to the file, not kept";

    AnalyticsService second;
    ASSERT_TRUE(second.Open(path));
    second.AdEvent(AnalyticsAdAction::RewardReceived, AnalyticsAdType::RewardedVideo, "LocalNet", "Revival");

    // Both services are still alive here, so their lines must have reached the file without
    // waiting for a destructor.
    std::ifstream in(path);
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    // Three lines from the first service, as its second Initialize adds none, and one from the
    // second, which was never initialised.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["event"], "session_start");
    EXPECT_EQ(lines[1]["event"], "ad");
    EXPECT_EQ(lines[1]["action"], "show");
    EXPECT_EQ(lines[1]["placement"], "Inter");
    EXPECT_EQ(lines[2]["parameters"]["AdsType"], "Revival");
    EXPECT_EQ(lines[3]["action"], "reward_received");
    EXPECT_EQ(lines[3]["seq"], 1) << "each run counts its own lines";
    for (auto& j : lines) {
        EXPECT_TRUE(j.contains("seq"));
        EXPECT_TRUE(j.contains("time"));
    }
    std::filesystem::remove_all(dir);
}

TEST(AnalyticsServiceTest, AFileThatCannotBeOpenedKeepsTheEventsInMemory) {
    const auto dir = std::filesystem::temp_directory_path() / "chiefdom_analytics_blocked";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of the statement and leaves a plain file, so the path
    // below runs through something that cannot be a folder.
    std::ofstream(dir / "file") << "not a folder";
    LogCapture log;
    AnalyticsService service;
    EXPECT_FALSE(service.Open((dir / "file" / "analytics.jsonl").string()));
    EXPECT_TRUE(log.Contains("cannot open"));
    service.AdEvent(AnalyticsAdAction::Show, AnalyticsAdType::Interstitial, "LocalNet", "Inter");
    // Initialize was not called, so the one line kept is the ad event itself.
    EXPECT_EQ(service.lines().size(), 1u);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace chiefdom
