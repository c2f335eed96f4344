// The play manager and the stage manager: which stage is built for a saved play area, when the stage
// is built and play starts (in scaled time), the stage list's bounds and the damage gate.
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"

#include "engine/assets/Serialize.h" // LoadContext, for Template.h
#include "engine/assets/Template.h"
#include "engine/platform/Log.h"
#include "engine/platform/SettingsStore.h"
#include "engine/time/Time.h"
#include "game/data/SaveTestSupport.h"
#include "game/stage/Stage.h"

#include <gtest/gtest.h>

#include <memory>

namespace chiefdom {
namespace {

// A stage template held in memory: a root named `name` with a Stage component.
PrefabRef StageTemplate(const std::string& name) {
    auto t = std::make_shared<Template>();
    t->path = "Test/" + name;
    t->file = "memory:" + name;
    // Gives an object with a name and a one-element component list. The explicit json::array
    // matters: nlohmann would read a bare braced key and value pair as an object instead of a
    // list.
    t->root = {{"name", name}, {"components", nlohmann::json::array({{{"type", "Stage"}}})}};
    return PrefabRef(t, t->path);
}

// Works on a save store, a stage manager and a play manager alone, without the boot chain. The
// three stages are numbered from 1 in list order.
class PlayManagerTest : public testing::Test {
protected:
    void SetUp() override {
        // Must be in place before the save manager loads on the next line, since that load reads
        // and writes records.
        SetSettingsStore(std::make_unique<MemorySettingsStore>());
        save = &test::LoadedUserDataManager(world);
        GameObject& managers = world.CreateGameObject("Managers");
        stages = &managers.AddComponent<StageManager>();
        play = &managers.AddComponent<GamePlayManager>();
        for (const char* name : {"Stage_A", "Stage_B", "Stage_C"}) stages->stageList.push_back(StageTemplate(name));
    }
    void TearDown() override { SetSettingsStore(nullptr); }

    std::string LiveStageName() const {
        // No live stage gives an empty name, so a comparison fails cleanly instead of following a
        // null pointer.
        Stage* s = stages->CurrentStage();
        return s ? s->gameObject().name : std::string();
    }
    size_t StageObjects() const { return world.FindObjectsOfType<Stage>().size(); }

    World world;
    UserDataManager* save = nullptr;
    StageManager* stages = nullptr;
    GamePlayManager* play = nullptr;
};

TEST_F(PlayManagerTest, TheSavedPlayAreaPicksTheStageClampedIntoTheList) {
    struct Case {
        int playArea;
        int expectedNo;
        const char* expectedStage;
    };
    for (Case c : {Case{0, 1, "Stage_A(Clone)"}, Case{-4, 1, "Stage_A(Clone)"}, Case{2, 2, "Stage_B(Clone)"},
                   Case{7, 3, "Stage_C(Clone)"}}) {
        SCOPED_TRACE(c.playArea);
        save->SetArea(c.playArea);
        play->LoadStage();
        world.Run(0.3f);
        // The play manager keeps the raw saved number; only the stage manager clamps it. For 7
        // these are 7 and 3, for -4 they are -4 and 1.
        EXPECT_EQ(play->stageNo, c.playArea);
        EXPECT_EQ(stages->CurrentStageNo(), c.expectedNo);
        // Building a stage from its template adds the (Clone) suffix to the name.
        EXPECT_EQ(LiveStageName(), c.expectedStage);
        EXPECT_EQ(StageObjects(), 1u); // a new load replaces the live stage
    }
}

// Unlike loading, this lookup does not clamp: a number outside 1 to 3 gives an empty reference and
// index 0.
TEST_F(PlayManagerTest, GetStageAnswersOnlyWithinTheList) {
    struct Case {
        int number;
        const char* expectedPath; // "" for none
        int expectedIndex;
    };
    for (Case c : {Case{2, "Test/Stage_B", 2}, Case{1, "Test/Stage_A", 1}, Case{3, "Test/Stage_C", 3}, Case{4, "", 0},
                   Case{0, "", 0}, Case{-1, "", 0}}) {
        // Starting at 99 shows that both outputs are written even when nothing is found.
        int actNo = 99, index = 99;
        PrefabRef found = stages->GetStage(c.number, actNo, index);
        EXPECT_EQ(found.path(), c.expectedPath) << c.number;
        EXPECT_EQ(static_cast<bool>(found), *c.expectedPath != '\0') << c.number;
        EXPECT_EQ(index, c.expectedIndex) << c.number;
        EXPECT_EQ(actNo, 0) << c.number;
    }
}

// The checks sit on both sides of each delay: no stage at 0.15 s and one at 0.25 s, no play at
// 1.35 s and play at 1.6 s. Both delays count from the same load call.
TEST_F(PlayManagerTest, TheStageIsBuiltAfterAFifthOfASecondAndPlayStartsAfterOneAndAHalf) {
    play->LoadInit();
    EXPECT_FALSE(play->IsStartPlay());
    EXPECT_TRUE(play->IsJoystick);
    world.Run(0.15f);
    EXPECT_EQ(StageObjects(), 0u);
    world.Run(0.1f);
    EXPECT_EQ(StageObjects(), 1u);
    world.Run(1.1f); // 1.35 s
    EXPECT_FALSE(play->IsStartPlay());
    world.Run(0.25f); // 1.6 s
    EXPECT_TRUE(play->IsStartPlay());
}

TEST_F(PlayManagerTest, ATimeScaleOfZeroHoldsBothTheStageAndTheStartOfPlay) {
    play->LoadStage();
    Time::timeScale = 0.0f;
    world.Run(5.0f);
    EXPECT_EQ(StageObjects(), 0u);
    EXPECT_FALSE(play->IsStartPlay());
    Time::timeScale = 1.0f;
    // The 5 s spent at scale 0 must not count. After the restart, 0.25 s passes the stage delay
    // and a further 1.4 s makes 1.65 s, past the start of play.
    world.Run(0.25f);
    EXPECT_EQ(StageObjects(), 1u);
    world.Run(1.4f);
    EXPECT_TRUE(play->IsStartPlay());
}

// The missing stage is reported during the call itself, and the current number is 0 because there
// is nothing to clamp into. The start of play does not depend on a stage having been built.
TEST_F(PlayManagerTest, AnEmptyStageListLogsAndStillStartsPlay) {
    stages->stageList.clear();
    LogCapture log;
    play->LoadStage();
    EXPECT_TRUE(log.Contains("stage null !!!"));
    EXPECT_EQ(stages->CurrentStageNo(), 0);
    world.Run(1.7f);
    EXPECT_EQ(StageObjects(), 0u);
    EXPECT_TRUE(play->IsStartPlay());
}

// Otherwise a new stage would begin with the previous one still marked as cleared.
TEST_F(PlayManagerTest, LoadingClearsTheStageClearFlag) {
    stages->stageClear = true;
    play->LoadStage();
    EXPECT_FALSE(stages->StageClear());
}

TEST_F(PlayManagerTest, DamageStaysOffForOneSecondAfterItIsSwitchedBackOn) {
    play->DamageOff(true);
    EXPECT_TRUE(play->IsDamageOff());
    // Asks for damage to come back, but the gate opens only after a delay: still closed at 0.9 s,
    // open at 1.1 s.
    play->DamageOff(false);
    world.Run(0.9f);
    EXPECT_TRUE(play->IsDamageOff());
    world.Run(0.2f);
    EXPECT_FALSE(play->IsDamageOff());
}

// The release asked for at 0 s would fall due at 1 s, but the gate is closed again at 0.5 s. The
// check at 1.5 s comes after that moment, so a pending release has to be dropped or ignored once
// the gate closes again.
TEST_F(PlayManagerTest, AGateClosedAgainIsNotOpenedByAnEarlierRelease) {
    play->DamageOff(true);
    play->DamageOff(false);
    world.Run(0.5f);
    play->DamageOff(true);
    world.Run(1.0f);
    EXPECT_TRUE(play->IsDamageOff());
}

} // namespace
} // namespace chiefdom
