// Areas out of reach and out of view sleep on the shipped stage: from the chief's start, areas 3 and 4 stand
// still (area 2 is behind fence 1 but in view); walking up to fence 1 brings area 3 into view and wakes it,
// walking back puts it to sleep again, and opening area 2 wakes area 3 before its fence falls, unseen. Every
// frame, nothing reachable or on screen sleeps.
#include "scenario/InProcessGame.h"
#include "scenario/SaveFixture.h"

#include "engine/core/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/ui/Camera.h"
#include "game/stage/Stage.h"
#include "game/stage/StageArea.h"
#include "game/ui/UIEnemyInfo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace chiefdom {
namespace {

using nlohmann::json;
using scenario::InProcessGame;

// The tutorial is over, camp 1-1 stands and fence 1 with it; the tutorial's spear crew are with the chief.
std::map<std::string, std::string> BeforeTheFirstCamp() {
    return {
        {"GameData", json{{"playArea", 1}, {"stageLoop", 0}, {"gold", 0}, {"meat", 0}, {"teeth", 0}, {"gem", 0}}.dump()},
        {"TutorialData", R"({"TutorialFinishDatas":[1]})"},
        {"CrewData", json{{"axeCrewCount", 0}, {"spearCrewCount", 3}, {"rideCrewCount", 0}}.dump()},
    };
}

class SleepGame : public InProcessGame {
public:
    explicit SleepGame(const std::map<std::string, std::string>& records, std::function<void()> eachBootFrame = {})
        : InProcessGame(records, Options{{}, std::move(eachBootFrame), 7}) {}

    static Stage* LiveStage() {
        return StageManager::IsInstance() ? StageManager::instance()->CurrentStage() : nullptr;
    }
    static StageArea* Area(int areaNo) {
        Stage* stage = LiveStage();
        const std::vector<StageArea*> areas = stage ? stage->GetStageAreas(areaNo) : std::vector<StageArea*>{};
        return areas.empty() ? nullptr : areas.front();
    }
    static bool Asleep(int areaNo) {
        StageArea* a = Area(areaNo);
        return a && a->gameObject().sleepingInHierarchy();
    }
    // The nav agents standing in an area: its animals, dinosaurs and warriors.
    std::vector<NavAgent*> Characters(int areaNo) const {
        std::vector<NavAgent*> out;
        for (NavAgent* agent : world().FindObjectsOfType<NavAgent>()) {
            const StageArea* a = agent->GetComponentInParent<StageArea>();
            if (a && a->AreaNo() == areaNo) out.push_back(agent);
        }
        return out;
    }

    // What must hold on every frame: an area the chief can reach is awake, and so is every character the main
    // camera shows (its feet or its head on the screen); no sleeping character's bar shows. The first breach is
    // kept.
    void CheckNothingSeenOrReachableSleeps() {
        Stage* stage = LiveStage();
        if (!stage || !breach.empty()) return;
        for (const Ref<StageArea>& r : stage->stageAreaList)
            if (const StageArea* a = r.get(); a && stage->IsAreaReachable(a->AreaNo()) && a->gameObject().sleepingInHierarchy())
                breach = "reachable area " + std::to_string(a->AreaNo()) + " sleeps";
        for (const UIEnemyInfo* bar : world().FindObjectsOfType<UIEnemyInfo>()) {
            const Transform* who = bar->enemyTr.get();
            if (who && who->gameObject().sleepingInHierarchy() && bar->info && bar->info->activeInHierarchy())
                breach = "the bar of sleeping '" + who->gameObject().name + "' shows";
        }
        const Camera* camera = Camera::main();
        if (!camera) return;
        for (NavAgent* agent : world().FindObjectsOfType<NavAgent>()) {
            if (!agent->gameObject().sleepingInHierarchy()) continue;
            const Vector3 feet = agent->transform().position();
            for (const Vector3& p : {feet, feet + Vector3(0.0f, agent->height, 0.0f)}) {
                const Vector3 v = camera->WorldToViewportPoint(p);
                if (v.z > 0.0f && v.x >= 0.0f && v.x <= 1.0f && v.y >= 0.0f && v.y <= 1.0f)
                    breach = "'" + agent->gameObject().name + "' sleeps on screen at z " + std::to_string(p.z);
            }
        }
    }
    std::function<void()> Checked() {
        return [this] { CheckNothingSeenOrReachableSleeps(); };
    }

    std::string breach;
};

std::vector<Vector3> Positions(const std::vector<NavAgent*>& agents) {
    std::vector<Vector3> out;
    for (const NavAgent* a : agents) out.push_back(a->transform().position());
    return out;
}

TEST(AreaSleepScenario, AnAreaOutOfReachWakesAsItComesIntoViewAndSleepsAgainOutOfIt) {
    SleepGame game(BeforeTheFirstCamp());
    ASSERT_TRUE(game.Started());
    game.Run(0.5f, game.Checked());
    ASSERT_NE(game.Area(3), nullptr);
    EXPECT_FALSE(game.Asleep(1)) << "area 1 is always reachable";
    EXPECT_FALSE(game.Asleep(2)) << "behind fence 1, but the camera over the chief sees its near end";
    EXPECT_TRUE(game.Asleep(3));
    EXPECT_TRUE(game.Asleep(4));

    // Asleep, area 3's dinosaurs and warriors stand still out of the crowd.
    const std::vector<NavAgent*> area3 = game.Characters(3);
    ASSERT_GE(area3.size(), 9u) << "5 dinosaurs and the warriors of camp 3-1";
    const std::vector<Vector3> before = Positions(area3);
    game.Run(3.0f, game.Checked());
    EXPECT_EQ(Positions(area3), before);
    for (const NavAgent* a : area3) EXPECT_FALSE(a->onGraph());

    // Up to fence 1 along the side, clear of camp 1-1's range: area 3 comes into view and wakes.
    float wokeAtZ = -1.0f;
    auto watch = [&] {
        game.CheckNothingSeenOrReachableSleeps();
        if (wokeAtZ < 0.0f && !game.Asleep(3)) wokeAtZ = game.Chief()->transform().position().z;
    };
    ASSERT_TRUE(game.WalkTo(Vector3(-20.0f, 0.0f, 37.0f), 1.0f, 30.0f, watch));
    game.Run(0.5f, watch);
    EXPECT_GT(wokeAtZ, 14.0f) << "area 3 woke on the way";
    EXPECT_FALSE(game.Asleep(3));
    EXPECT_TRUE(game.Asleep(4)) << "area 4 stays out of view";

    // Awake, its characters go on from where they stood.
    bool moved = false;
    for (int i = 0; i < 60 * 12 && !moved; ++i) {
        game.Step(game.Checked());
        moved = Positions(area3) != before;
    }
    EXPECT_TRUE(moved) << "area 3's characters stroll again";

    // Back at the house site, out of view again: it sleeps again.
    ASSERT_TRUE(game.WalkTo(Vector3(-9.0f, 0.0f, 10.0f), 1.0f, 30.0f, game.Checked()));
    game.Run(1.5f, game.Checked());
    EXPECT_TRUE(game.Asleep(3));
    EXPECT_EQ(game.breach, "");
}

TEST(AreaSleepScenario, OpeningAnAreaWakesTheOneBehindItsFenceBeforeTheFenceFallsAndUnseen) {
    SleepGame game(scenario::AfterTutorial(0));
    ASSERT_TRUE(game.Started());
    game.Run(0.5f, game.Checked());
    ASSERT_TRUE(game.Asleep(3)) << "out of view from the house site";
    Stage& stage = *game.LiveStage();

    // Area 2's last camp falls: its records are stored and the stage is told, as the battle does.
    game.Save().SetTribeData(2, 1);
    game.Save().SetTribeData(2, 2);
    stage.OnCheckOpenArea(2);
    ASSERT_TRUE(game.Area(2)->IsOpenArea());
    game.Step(game.Checked());
    EXPECT_FALSE(game.Asleep(3)) << "reachable from the frame area 2 opens";
    EXPECT_NE(game.Area(2)->transform().Find("Barrier_2"), nullptr) << "fence 2 still stands";
    EXPECT_TRUE(game.Asleep(4));

    // The celebration plays out; area 3 stays awake from now on, wherever the camera looks.
    auto celebrating = [&] { return game.Area(2)->transform().Find("Barrier_2") || !game.Chief()->CanMove(); };
    for (int i = 0; i < 60 * 30 && celebrating(); ++i) game.Step(game.Checked());
    EXPECT_EQ(game.Area(2)->transform().Find("Barrier_2"), nullptr) << "the fence fell";
    game.Run(1.0f, game.Checked());
    EXPECT_FALSE(game.Asleep(3));
    EXPECT_EQ(game.breach, "");
}

TEST(AreaSleepScenario, ABootWorksSleepOutAfreshFromTheSave) {
    auto pastArea2 = scenario::AfterTutorial(0);
    pastArea2["TribeData"] = R"({"TribeDatas":[{"areaNo":1,"id":1},{"areaNo":2,"id":1},{"areaNo":2,"id":2}]})";
    pastArea2["TribeOpenData"] = R"({"TribeOpenDatas":[1,2]})";
    struct Case {
        const char* save;
        std::map<std::string, std::string> records;
        std::vector<int> awake, asleep;
    };
    const std::vector<Case> cases = {
        {"past area 1", scenario::AfterTutorial(0), {1, 2}, {3, 4}},
        {"past area 2", pastArea2, {1, 2, 3}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save);
        std::vector<int> everAsleep;
        auto watch = [&] {
            for (int area : c.awake)
                if (SleepGame::Asleep(area)) everAsleep.push_back(area);
        };
        SleepGame game(c.records, watch);
        ASSERT_TRUE(game.Started());
        game.Run(1.0f, [&] {
            game.CheckNothingSeenOrReachableSleeps();
            watch();
        });
        EXPECT_EQ(everAsleep, std::vector<int>{}) << "reachable from the first frame";
        for (int area : c.asleep) EXPECT_TRUE(game.Asleep(area)) << "area " << area;
        EXPECT_EQ(game.breach, "");
    }
}

} // namespace
} // namespace chiefdom
