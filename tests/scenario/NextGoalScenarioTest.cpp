// The next goal stays findable on the shipped stage: the indicator leads to the next site to pay, then to the
// camp that keeps the next area shut; it draws an arrow at the screen's edge only while that goal is out of
// view, and it steps aside while the tutorial's arrow leads.
#include "scenario/Harness.h"
#include "scenario/InProcessGame.h"
#include "scenario/SaveFixture.h"

#include "engine/core/World.h"
#include "engine/ui/Camera.h"
#include "engine/ui/RectTransform.h"
#include "game/flow/TutorialManager.h"
#include "game/stage/StageTribe.h"
#include "game/ui/NextGoalGuide.h"
#include "game/ui/TargetIndicator.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace chiefdom {
namespace {

using nlohmann::json;
using scenario::InProcessGame;

class NextGoal : public testing::Test {
protected:
    void Boot(const std::map<std::string, std::string>& records) {
        game = std::make_unique<InProcessGame>(records);
        ASSERT_TRUE(game->Started());
        for (NextGoalGuide* g : game->world().FindObjectsOfType<NextGoalGuide>()) guide = g;
        ASSERT_NE(guide, nullptr) << "the game scene has no goal guide";
        game->Run(0.5f);
    }
    TargetIndicatorInCavas* Indicator() const { return guide->marker ? guide->marker->Indicator() : nullptr; }
    // The indicator draws its picture (the goal is out of view).
    bool Pointing() const {
        TargetIndicatorInCavas* i = Indicator();
        return guide->Shown() && i && i->indicadorImg->activeSelf() && i->indicadorImgBg->activeSelf();
    }
    // Puts the chief at a place and lets the camera catch up with him.
    void Place(const Vector3& at) {
        game->Chief()->transform().SetPosition(at);
        game->Run(1.5f);
    }

    std::unique_ptr<InProcessGame> game;
    NextGoalGuide* guide = nullptr;
};

TEST_F(NextGoal, TheNextSiteToPayIsFoundFromAnywhereAndTheIndicatorKeepsOutOfTheWayInView) {
    auto save = scenario::AfterTutorial(0);
    save["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas", {scenario::SiteKey(1, 1, BuildType::House)}}}.dump();
    Boot(save);
    StageBuild* house = game->Site(1, 1, BuildType::House);
    ASSERT_NE(house, nullptr);
    EXPECT_EQ(guide->Current().site, house);
    ASSERT_TRUE(guide->Shown());

    // At the site the plate is in view: nothing drawn over it.
    Place(house->transform().position() + Vector3(0, 0, -4));
    EXPECT_FALSE(Pointing());

    // Far up the valley (looking away from it): an arrow at the screen's lower edge, pointing down at it.
    Place({0, 0, 75});
    ASSERT_TRUE(Pointing());
    TargetIndicatorInCavas* indicator = Indicator();
    const Rect area = indicator->mainCanvas->rect();
    const Vector3 at = indicator->transform().localPosition();
    EXPECT_LT(at.y, area.center().y) << "the arrow is on the side of the site";
    EXPECT_GE(at.y, area.yMin());
    EXPECT_GE(at.x, area.xMin());
    EXPECT_LE(at.x, area.xMax());
    const float angle = indicator->indicadorImg->transform().localEulerAngles().z;
    EXPECT_NEAR(std::fabs(std::remainder(angle, 360.0f)), 180.0f, 45.0f) << "the arrow points down the screen, at " << angle;
}

TEST_F(NextGoal, OnceEveryOfferedSiteStandsTheCampThatKeepsTheNextAreaShutIsTheGoal) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> save;
        int areaNo;
    };
    auto tutorialOver = scenario::AfterTutorial(0);
    tutorialOver.erase("TribeData");
    tutorialOver.erase("TribeOpenData");
    std::vector<Case> cases = {
        {"camp 1-1 still stands, nothing offered yet", tutorialOver, 1},
        {"area 1's sites all stand", scenario::ForgeBuilt(0), 2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boot(c.save);
        ASSERT_EQ(guide->Current().site, nullptr);
        ASSERT_NE(guide->Current().camp, nullptr);
        EXPECT_EQ(guide->Current().camp->TribeInfo().areaNo, c.areaNo);
        EXPECT_FALSE(guide->Current().camp->isAllKill);
        EXPECT_TRUE(guide->Shown());
        Place({0, 0, 3});
        if (c.areaNo == 2) {
            EXPECT_TRUE(Pointing()) << "area 2's camp is out of view from the start";
        }
        game.reset();
    }
}

TEST(NextGoalRunner, TheDumpNamesTheGoalTheArrowLeadsTo) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> save;
        nlohmann::json expected;
    };
    auto house = scenario::AfterTutorial(0);
    house["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas", {scenario::SiteKey(1, 1, BuildType::House)}}}.dump();
    const std::vector<Case> cases = {
        {"the house is offered", house, {{"kind", "site"}, {"areaNo", 1}, {"id", 1}, {"buildType", "House"}}},
        {"area 1's sites stand", scenario::ForgeBuilt(0), {{"kind", "camp"}, {"areaNo", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scenario::TempDir dir;
        scenario::PrepareSave(dir.str(), c.save);
        const scenario::RunResult r = scenario::RunGame(dir.str(), "wait 5\n");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const nlohmann::json& goal = r.state["hud"]["goal"];
        ASSERT_TRUE(goal.is_object()) << r.state["hud"].dump();
        for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(goal[key], value) << key;
        EXPECT_TRUE(goal["arrow"].is_boolean());
    }
}

TEST_F(NextGoal, TheTutorialsArrowLeadsAloneWhileItShows) {
    Boot({});
    for (int i = 0; i < 60 * 20 && !TutorialManager::instance()->IsArrowShown(); ++i) game->Step();
    ASSERT_TRUE(TutorialManager::instance()->IsArrowShown());
    game->Run(0.5f);
    EXPECT_FALSE(guide->Shown());
}

} // namespace
} // namespace chiefdom
