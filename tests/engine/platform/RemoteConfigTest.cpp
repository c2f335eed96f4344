// The local remote configuration: its two file forms, bad files, and readiness after the fetch.
#include "engine/platform/RemoteConfig.h"

#include "engine/platform/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace chiefdom {
namespace {

TEST(RemoteConfigTest, BothFileFormsGiveTheirValuesAndDelay) {
    struct Case {
        const char* text;
        float delay;
        const char* abTest;
        const char* interTimeA;
    };
    // The values may sit under "values" or directly at the top level, with the delay optional in
    // both forms. Numbers and booleans are turned into text, so 45 reads as "45" and true as
    // "true"; a key that is absent reads as an empty text.
    for (Case c : {
             Case{R"({"readyAfterSeconds": 3, "values": {"ABTest": "B", "InterTimeA": "45"}})", 3.0f, "B", "45"},
             Case{R"({"ABTest": "A", "InterTimeA": 45})", 0.0f, "A", "45"},
             Case{R"({"readyAfterSeconds": 1.5, "ABTest": "C"})", 1.5f, "C", ""},
             Case{R"({"values": {"InterTimeA": true}})", 0.0f, "", "true"},
         }) {
        SCOPED_TRACE(c.text);
        RemoteConfig config;
        ASSERT_TRUE(config.LoadText(c.text, "test.json"));
        EXPECT_FLOAT_EQ(config.ReadyAfterSeconds(), c.delay);
        config.Fetch();
        // Advancing by exactly the delay is enough, and a step of zero does no harm where there is
        // no delay.
        config.Update(c.delay);
        ASSERT_TRUE(config.IsReady());
        EXPECT_EQ(config.GetString("ABTest"), c.abTest);
        EXPECT_EQ(config.GetString("InterTimeA"), c.interTimeA);
        // The delay isn't offered as a value, even in the flat form where it stands beside them,
        // so the fallback is returned.
        EXPECT_EQ(config.GetString("readyAfterSeconds", "none"), "none");
    }
}

TEST(RemoteConfigTest, TheValuesArriveTheirDelayAfterTheFetchOrNever) {
    RemoteConfig config;
    config.Configure({{"ABTest", "B"}}, 3.0f);
    // Time that passes before the fetch isn't counted, however long it is.
    config.Update(10.0f);
    EXPECT_FALSE(config.IsReady()) << "the wait starts with the fetch";
    // Reading too early throws instead of returning the fallback, so a caller can't mistake "not
    // yet here" for "not set".
    EXPECT_THROW(config.GetString("ABTest"), RemoteConfigError);

    config.Fetch();
    config.Update(2.9f);
    EXPECT_FALSE(config.IsReady());
    config.Fetch(); // asking again does not restart the wait
    // 2.9 + 0.1 reaches the delay of 3 seconds. Had the second fetch restarted the wait, just 0.1
    // would have passed.
    config.Update(0.1f);
    EXPECT_TRUE(config.IsReady());
    EXPECT_EQ(config.GetString("ABTest"), "B");
    EXPECT_EQ(config.GetString("Missing", "x"), "x");

    RemoteConfig never;
    // A negative delay means that the values don't arrive, which lets a file play a service that
    // gives no answer.
    ASSERT_TRUE(never.LoadText(R"({"readyAfterSeconds": -1, "values": {"ABTest": "B"}})", "never.json"));
    never.Fetch();
    never.Update(1000.0f);
    EXPECT_FALSE(never.IsReady());
}

TEST(RemoteConfigTest, BadFilesAreLoggedWithTheirPlaceAndArriveEmpty) {
    struct Case {
        const char* text;
        const char* logged;
    };
    for (Case c : {Case{R"({"ABTest": )", "malformed JSON at byte"}, Case{R"(["A"])", "top level must be an object"},
                   Case{R"({"values": "A"})", "\"values\" must be an object"},
                   Case{R"({"readyAfterSeconds": "soon"})", "\"readyAfterSeconds\" must be a number"}}) {
        SCOPED_TRACE(c.text);
        LogCapture log;
        RemoteConfig config;
        // Starts with a value and a delay of 5 seconds so that the failed load has something to
        // clear. Both must go: the configuration is ready right after the fetch, without an
        // Update, and holds no values.
        config.Configure({{"ABTest", "B"}}, 5.0f);
        EXPECT_FALSE(config.LoadText(c.text, "bad_config.json"));
        EXPECT_TRUE(log.Contains("bad_config.json"));
        EXPECT_TRUE(log.Contains(c.logged));
        config.Fetch();
        EXPECT_TRUE(config.IsReady());
        EXPECT_EQ(config.size(), 0u);
    }

    LogCapture log;
    RemoteConfig config;
    // One unusable entry doesn't fail the load. The nested object is logged and skipped, and
    // "ABTest" remains as the single value.
    ASSERT_TRUE(config.LoadText(R"({"ABTest": "A", "Nested": {"x": 1}})", "nested.json"));
    EXPECT_TRUE(log.Contains("\"Nested\" is not a text"));
    EXPECT_EQ(config.size(), 1u);
}

TEST(RemoteConfigTest, AMissingFileArrivesAtOnceWithNoValues) {
    const auto dir = std::filesystem::temp_directory_path() / "chiefdom_remote_config_test";
    std::filesystem::create_directories(dir);
    RemoteConfig config;
    // Having no file is no error: the load succeeds with no delay, so callers get their fallbacks
    // as soon as they fetch.
    EXPECT_TRUE(config.LoadFile((dir / "absent.json").string()));
    config.Fetch();
    EXPECT_TRUE(config.IsReady());
    EXPECT_EQ(config.GetString("ABTest"), "");

    const auto file = dir / "remote_config.json";
    // The unnamed stream closes at the end of this statement, so the text is on file before
    // LoadFile reads it.
    std::ofstream(file) << R"({"readyAfterSeconds": 2, "values": {"InterTimeB": "60"}})";
    RemoteConfig fromFile;
    EXPECT_TRUE(fromFile.LoadFile(file.string()));
    fromFile.Fetch();
    fromFile.Update(2.0f);
    EXPECT_EQ(fromFile.GetString("InterTimeB"), "60");
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace chiefdom
