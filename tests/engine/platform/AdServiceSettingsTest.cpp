// The credentials and options of the ad and analytics services: the settings file, its errors, masking, and
// the set-up of one run (files in the data folder, nothing secret in the log).
#include "engine/platform/PlatformServices.h"

#include "engine/platform/Log.h"
#include "engine/platform/RemoteConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace chiefdom {
namespace {

// Eighty-six equal letters give a mask that is easy to predict, "KKKK" and the length 86. The log
// checks search for the whole key, so that four-letter hint doesn't trip them.
const std::string kKey(86, 'K');
const std::string kToken = "tok3n4b2c5d6";

// Gives each test a folder of its own and, afterwards, resets the process-wide services that a
// set-up call changes. Without those resets a later test would start with the credentials or
// remote values of an earlier one.
class ServiceSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("chiefdom_services_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Leftovers of a run that was stopped before TearDown would otherwise be read as this
        // test's input.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        AnalyticsEvents().Reset();
        RemoteConfigs().Reset();
        Services() = {};
        SetAdMediation(nullptr);
    }
    // The temporary stream is destroyed at the end of its statement, so the text is flushed and
    // the file closed before the caller gets the path. Writing the same name again replaces the
    // old content, which the loop over bad files relies on.
    std::string Write(const char* name, const std::string& text) {
        const auto path = dir / name;
        std::ofstream(path) << text;
        return path.string();
    }
    std::filesystem::path dir;
};

TEST_F(ServiceSettingsTest, TheFileSetsWhatItNamesAndKeepsTheRest) {
    const std::string path = Write("services.json", R"({
        "adSdkKey": ")" + kKey + R"(", "interstitialUnitId": "0123456789abcdef", "partnerNetwork": "Partner",
        "attributionSecret": {"secretId": 7, "info": [1, 2, 3, 4294967295]},
        "simulatedAds": {"fillRate": 0.25, "loadLatencySeconds": 3, "networkName": "PartnerBidding"}})");
    ServiceSettings s;
    // The file doesn't name this unit, so the value set beforehand must survive the load.
    s.rewardedUnitId = "kept";
    ASSERT_TRUE(LoadServiceSettings(path, s));
    EXPECT_EQ(s.adSdkKey, kKey);
    EXPECT_EQ(s.interstitialUnitId, "0123456789abcdef");
    EXPECT_EQ(s.rewardedUnitId, "kept");
    EXPECT_EQ(s.partnerNetwork, "Partner");
    EXPECT_EQ(s.attributionSecret.secretId, 7);
    // The largest 32-bit unsigned number, which a read through a signed int couldn't hold. The
    // fourth entry of "info" lands in info4.
    EXPECT_EQ(s.attributionSecret.info4, 4294967295u);
    EXPECT_FLOAT_EQ(s.simulatedAds.fillRate, 0.25f);
    EXPECT_FLOAT_EQ(s.simulatedAds.loadLatencySeconds, 3.0f);
    EXPECT_EQ(s.simulatedAds.networkName, "PartnerBidding");
    // Keeping the rest holds inside a nested object too. Comparing with fresh Settings lets the
    // default change without touching this test.
    EXPECT_FLOAT_EQ(s.simulatedAds.rewardedSeconds, SimulatedAdNetwork::Settings{}.rewardedSeconds);

    // A missing file counts as success, unlike a malformed one, and leaves the credentials empty.
    ServiceSettings none;
    EXPECT_TRUE(LoadServiceSettings((dir / "absent.json").string(), none)) << "no file: the defaults";
    EXPECT_TRUE(none.adSdkKey.empty());
    EXPECT_TRUE(none.partnerNetwork.empty());
}

TEST_F(ServiceSettingsTest, ABadFileIsLoggedWithItsPlaceAndChangesNothing) {
    struct Case {
        const char* text;
        const char* logged;
    };
    // The place is a slash-separated path down to the offending key. A number can also be refused
    // for its value, as with a fillRate of 2, and an "info" list of two entries is refused where
    // the good file has four.
    for (Case c : {Case{R"({"adSdkKey": 5})", "at /adSdkKey: expected a text"},
                   Case{R"({"simulatedAds": {"fillRate": 2}})", "at /simulatedAds/fillRate"},
                   Case{R"({"simulatedAds": {"loadLatencySeconds": "1"}})", "at /simulatedAds/loadLatencySeconds"},
                   Case{R"({"attributionSecret": {"secretId": 1, "info": [1, 2]}})", "at /attributionSecret/info"},
                   Case{R"({"adSdkKey": ")", "malformed JSON"}}) {
        SCOPED_TRACE(c.text);
        const std::string path = Write("services.json", c.text);
        // A fresh capture for each case, so a line logged for an earlier one can't satisfy the
        // checks below.
        LogCapture log;
        ServiceSettings s;
        // A marker value: a load that fails must leave it as it was, even when other parts of the
        // text are readable.
        s.adSdkKey = "before";
        EXPECT_FALSE(LoadServiceSettings(path, s));
        EXPECT_EQ(s.adSdkKey, "before");
        EXPECT_TRUE(log.Contains(path));
        EXPECT_TRUE(log.Contains(c.logged));
    }
}

// An empty text is named as such, a five-letter one shows its length alone, and the long key shows
// its first four letters and its length. The token needs no exact form here, just that it doesn't
// appear whole.
TEST(MaskSecretTest, ShowsAtMostAHintAndTheLength) {
    EXPECT_EQ(MaskSecret(""), "(empty)");
    EXPECT_EQ(MaskSecret("short"), "\u2026(5)");
    EXPECT_EQ(MaskSecret(kKey), "KKKK\u2026(86)");
    EXPECT_EQ(MaskSecret(kToken).find(kToken), std::string::npos);
}

TEST_F(ServiceSettingsTest, SetUpReadsTheDataFolderAndLogsNoCredential) {
    Write("services.json", R"({"adSdkKey": ")" + kKey + R"(", "attributionToken": ")" + kToken +
                               R"(", "bannerUnitId": "fedcba9876543210",
                                  "attributionSecret": {"secretId": 991, "info": [11, 22, 33, 44]},
                                  "simulatedAds": {"networkName": "Net1"}})");
    Write("remote_config.json", R"({"readyAfterSeconds": 3, "values": {"ABTest": "B"}})");
    World world;
    LogCapture log;
    // The capture has to exist before this call, since the lines to be searched are written during
    // set-up. With no explicit file given, both JSON files are found by their names in the data
    // folder.
    SetUpPlatformServices(world, {dir.string(), "", ""});

    EXPECT_EQ(Services().adSdkKey, kKey);
    // The pointer form of the cast yields null for another network type, so the assertion ends the
    // test before sim is used.
    auto* sim = dynamic_cast<SimulatedAdNetwork*>(&Ads());
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(sim->settings().networkName, "Net1");
    EXPECT_FLOAT_EQ(RemoteConfigs().ReadyAfterSeconds(), 3.0f);
    EXPECT_EQ(AnalyticsEvents().path(), (dir / "analytics.jsonl").string());
    EXPECT_NE(world.FindSystem<PlatformServicePump>(), nullptr);

    for (const LogLine& line : log.lines()) {
        EXPECT_EQ(line.text.find(kKey), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(kToken), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("fedcba9876543210"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("991"), std::string::npos) << line.text;
    }
    EXPECT_TRUE(log.Contains("KKKK\u2026(86)"));

    // An explicit remote configuration file replaces the data folder's.
    const std::string other = Write("other.json", R"({"ABTest": "D"})");
    SetUpPlatformServices(world, {dir.string(), other, ""});
    // This file names no delay, so the values are readable straight after the fetch, without an
    // Update.
    RemoteConfigs().Fetch();
    EXPECT_EQ(RemoteConfigs().GetString("ABTest"), "D");
}

} // namespace
} // namespace chiefdom
