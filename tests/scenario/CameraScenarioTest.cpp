// The game camera on the shipped stage: it draws back while a camp's battle runs and comes down while the chief
// stands in a building site, and returns to its follow framing once he is out of either.
#include "scenario/InProcessGame.h"
#include "scenario/SaveFixture.h"

#include "engine/core/World.h"
#include "game/characters/CameraController.h"
#include "game/stage/BuildRange.h"
#include "game/stage/StageTribe.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace chiefdom {
namespace {

using nlohmann::json;
using scenario::InProcessGame;

class CameraScenario : public testing::Test {
protected:
    void Boot(const std::map<std::string, std::string>& records) {
        InProcessGame::Options options;
        options.seed = 7; // a battle's strolls and blows play the same each run
        game = std::make_unique<InProcessGame>(records, options);
        ASSERT_TRUE(game->Started());
        ASSERT_TRUE(CameraController::IsInstance());
        camera = CameraController::instance();
    }
    // Where the camera sits from the chief once it has caught up with him (it eases a share of the gap a frame).
    Vector3 SettledOffset(float seconds = 1.5f) {
        game->Run(seconds);
        return camera->transform().position() - game->Chief()->transform().position();
    }
    Vector3 Framing() const { return camera->cameraInfo_Move.distance; }

    std::unique_ptr<InProcessGame> game;
    CameraController* camera = nullptr;
};

void ExpectNear(const Vector3& got, const Vector3& want, const char* where) {
    EXPECT_LT(glm::length(got - want), 0.3f) << where << ": offset (" << got.x << ", " << got.y << ", " << got.z
                                             << "), expected (" << want.x << ", " << want.y << ", " << want.z << ")";
}

TEST_F(CameraScenario, ACampsBattleDrawsTheCameraBackUntilItEnds) {
    // The tutorial is over and camp 1-1 still stands, with the tutorial's spear crew beside the chief.
    Boot({{"GameData", json{{"playArea", 1}, {"stageLoop", 0}, {"gold", 0}, {"meat", 0}, {"teeth", 0}, {"gem", 0}}.dump()},
          {"TutorialData", R"({"TutorialFinishDatas":[1]})"},
          {"CrewData", json{{"axeCrewCount", 0}, {"spearCrewCount", 3}, {"rideCrewCount", 0}}.dump()}});
    ASSERT_GT(glm::length(camera->battleAddPos), 1.0f) << "the scene draws the camera back in battle";
    ExpectNear(SettledOffset(), Framing(), "before the battle");

    StageTribe* camp = nullptr;
    for (StageTribe* t : game->world().FindObjectsOfType<StageTribe>())
        if (t->TribeInfo().areaNo == 1 && t->TribeInfo().id == 1) camp = t;
    ASSERT_NE(camp, nullptr);
    const Vector3 centre = camp->Centre();
    Stage& stage = *StageManager::instance()->CurrentStage();
    const Vector3 outside = game->Chief()->transform().position();
    ASSERT_TRUE(game->WalkTo(centre, 3.0f, 30.0f));
    ASSERT_TRUE(stage.IsTribeBattle);
    ExpectNear(SettledOffset(0.8f), Framing() + camera->battleAddPos, "in the battle");

    // Walking out of the camp's range resets it, and the camera comes back.
    ASSERT_TRUE(game->WalkTo(outside, 1.0f, 30.0f));
    game->Run(0.5f);
    ASSERT_FALSE(stage.IsTribeBattle);
    ExpectNear(SettledOffset(), Framing(), "after the battle");
}

TEST_F(CameraScenario, StandingInASiteBringsTheCameraDownUntilTheChiefLeaves) {
    auto save = scenario::AfterTutorial(0);
    save["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas", {scenario::SiteKey(1, 1, BuildType::House)}}}.dump();
    Boot(save);
    ASSERT_LT(camera->buildEnterAddYPos, -1.0f) << "the scene brings the camera down inside sites";
    ExpectNear(SettledOffset(), Framing(), "before the site");

    StageBuild* house = game->Site(1, 1, BuildType::House);
    ASSERT_NE(house, nullptr);
    const Vector3 outside = game->Chief()->transform().position();
    ASSERT_TRUE(game->WalkTo(house->BuildRange()->transform().position(), 0.5f));
    ASSERT_EQ(GamePlayManager::instance()->StageBuild(), house);
    ExpectNear(SettledOffset(), Framing() + Vector3(0, camera->buildEnterAddYPos, 0), "in the site");

    ASSERT_TRUE(game->WalkTo(outside, 0.5f));
    ASSERT_EQ(GamePlayManager::instance()->StageBuild(), nullptr);
    ExpectNear(SettledOffset(), Framing(), "after the site");
}

} // namespace
} // namespace chiefdom
