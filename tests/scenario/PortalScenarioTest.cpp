// The stone portal of area 3 on the shipped stage: standing on it for the configured wait takes the chief home
// to the house of area 1 behind the loading overlay; stepping off before that cancels the jump.
#include "scenario/Harness.h"
#include "scenario/SaveFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>

namespace chiefdom {
namespace {

using nlohmann::json;
using scenario::AfterTutorial;
using scenario::FindSite;
using scenario::PrepareSave;
using scenario::RunGame;
using scenario::RunResult;
using scenario::TempDir;

constexpr float kPortalRadius = 1.6f; // the portal's trigger, as authored on Portal_3

// The wait the shipped tuning sets on GameConfigManager.
float ShippedPortalWaitTime() {
    std::ifstream in(std::string(CHIEFDOM_ASSET_DIR) + "/Resources/Managers/GameConfigManager.json");
    const json j = json::parse(in, nullptr, false);
    if (j.is_discarded()) return -1.0f;
    for (const json& c : j["components"])
        if (c.value("type", "") == "GameConfigManager") return c.value("PortalWaitTime", -1.0f);
    return -1.0f;
}

// Areas 1 and 2 conquered: both fences are down and the way to the portal past fence 2 is open.
std::map<std::string, std::string> PortalReachable() {
    auto save = AfterTutorial(0);
    save["TribeData"] = R"({"TribeDatas":[{"areaNo":1,"id":1},{"areaNo":2,"id":1},{"areaNo":2,"id":2}]})";
    save["TribeOpenData"] = R"({"TribeOpenDatas":[1,2]})";
    return save;
}

json Play(const std::string& script) {
    TempDir dir;
    PrepareSave(dir.str(), PortalReachable());
    RunResult r = RunGame(dir.str(), script, {"--seed", "20240611"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.state;
}

double DistanceXZ(const json& a, const json& b) {
    return std::hypot(a[0].get<double>() - b[0].get<double>(), a[2].get<double>() - b[2].get<double>());
}

const json& Chief(const json& s) { return s["chief"]["position"]; }
const json& Portal(const json& s) { return s["portals"][0]; }
const json& Home(const json& s) { return (*FindSite(s, 1, 1, "House"))["playerLoad"]; }

const char* kOntoPortal = "wait 2\nwalk_to portal:1 40\nstand 1\n";

TEST(PortalScenario, StandingOnThePortalForItsWaitTakesTheChiefToTheHouseOfArea1) {
    const float wait = ShippedPortalWaitTime();
    ASSERT_GT(wait, 0.5f) << "the tuning has no usable PortalWaitTime";

    json on = Play(kOntoPortal);
    ASSERT_TRUE(on["portals"].is_array() && !on["portals"].empty()) << "the stage has no portal";
    ASSERT_NE(FindSite(on, 1, 1, "House"), nullptr);
    for (const json& area : on["areas"]) {
        if (area["areaNo"] == 1 || area["areaNo"] == 2) {
            EXPECT_EQ(area["open"], true) << area.dump();
        }
    }
    ASSERT_LT(DistanceXZ(Chief(on), Portal(on)["position"]), kPortalRadius) << "the chief did not reach the portal";
    EXPECT_EQ(Portal(on)["iconShown"], true);
    EXPECT_EQ(Portal(on)["entered"], true);
    EXPECT_EQ(on["loading"], false);
    // The icon fills evenly over the wait, so it tells how long he has stood on the portal.
    const double fill = Portal(on)["fill"].get<double>();
    ASSERT_GT(fill, 0.0);
    ASSERT_LT(fill, 1.0) << "the jump was about to happen before the test could measure";
    const double left = wait * (1.0 - fill); // seconds still to stand

    // Just before the wait is over he is still there, the icon nearly full.
    json before = Play(kOntoPortal + fmt::format("stand {:.2f}\n", left - 0.15));
    EXPECT_LT(DistanceXZ(Chief(before), Portal(before)["position"]), kPortalRadius);
    EXPECT_GT(Portal(before)["fill"].get<double>(), 0.85);
    EXPECT_EQ(before["loading"], false);

    // Just after, he stands at the house of area 1 behind the loading overlay and the icon is gone.
    json jumped = Play(kOntoPortal + fmt::format("stand {:.2f}\n", left + 0.15));
    EXPECT_LT(DistanceXZ(Chief(jumped), Home(jumped)), 0.05) << Chief(jumped).dump() << " vs " << Home(jumped).dump();
    EXPECT_EQ(jumped["loading"], true);
    EXPECT_EQ(Portal(jumped)["iconShown"], false);
    EXPECT_EQ(Portal(jumped)["fill"], 0.0);

    // The overlay goes after two seconds and the chief walks on from the house.
    json later = Play(kOntoPortal + fmt::format("stand {:.2f}\nstick 1 0 0.5\n", left + 2.3));
    EXPECT_EQ(later["loading"], false);
    EXPECT_EQ(later["flags"]["IsEnterPortal"], false);
    EXPECT_EQ(later["chief"]["inputLocked"], false);
    EXPECT_GT(DistanceXZ(Chief(later), Home(later)), 1.0) << "the chief cannot move after the jump";
    EXPECT_LT(DistanceXZ(Chief(later), Home(later)), 5.0);
}

TEST(PortalScenario, SteppingOffBeforeTheWaitIsOverCancelsTheJumpAndAReturnStartsFromEmpty) {
    const float wait = ShippedPortalWaitTime();
    ASSERT_GT(wait, 0.5f);
    // One second on the stone, then off it to the south, then well past the wait away from it.
    const std::string off = std::string(kOntoPortal) + fmt::format("stick 0 -1 0.6\nstand {:.2f}\n", wait + 1.0f);

    json away = Play(off);
    ASSERT_TRUE(away["portals"].is_array() && !away["portals"].empty());
    EXPECT_GT(DistanceXZ(Chief(away), Portal(away)["position"]), kPortalRadius) << "the chief did not step off";
    EXPECT_LT(DistanceXZ(Chief(away), Portal(away)["position"]), 2.0 * kPortalRadius + 2.0);
    EXPECT_GT(DistanceXZ(Chief(away), Home(away)), 50.0) << "the jump happened although he stepped off";
    EXPECT_EQ(Portal(away)["iconShown"], false);
    EXPECT_EQ(Portal(away)["entered"], false);
    EXPECT_EQ(Portal(away)["fill"], 0.0);
    EXPECT_EQ(away["loading"], false);
    EXPECT_EQ(away["flags"]["IsEnterPortal"], false);

    // Back on the stone the icon starts again from empty: after half the wait it is not past half full.
    json back = Play(off + fmt::format("walk_to portal:1 10\nstand {:.2f}\n", wait * 0.5f));
    EXPECT_LT(DistanceXZ(Chief(back), Portal(back)["position"]), kPortalRadius);
    EXPECT_EQ(Portal(back)["entered"], true);
    const double fill = Portal(back)["fill"].get<double>();
    EXPECT_GT(fill, 0.5);
    EXPECT_LT(fill, 0.8) << "the fill carried over from the first visit";
    EXPECT_GT(DistanceXZ(Chief(back), Home(back)), 50.0);
}

} // namespace
} // namespace chiefdom
