// A creature's floating bar on the shipped stage, booted in this process: whenever the bar shows, it stands
// where projecting the creature through the main camera onto the play canvas puts it at that step, also
// while the camera follows the walking chief past a pig that stands still, on the step the bar comes back
// after it was hidden, and while the bar keeps its place over a pig and a chief that both stand.
#include "scenario/InProcessGame.h"
#include "scenario/SaveFixture.h"

#include "engine/core/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/ui/Camera.h"
#include "game/characters/Player.h"
#include "game/foundation/CommonFunc.h"
#include "game/opponents/Animal.h"
#include "game/opponents/AnimalAi.h"
#include "game/ui/UIEnemyInfo.h"
#include "game/ui/UIManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace chiefdom {
namespace {

using scenario::InProcessGame;

// Added after the stage's creatures, so each physics step it looks at the bar its animal has just placed.
class BarProbe : public Component {
public:
    Ref<Animal> animal;
    int shownSteps = 0;
    int stillStepsWithTheCameraMoved = 0;
    int appearances = 0;
    int keptSteps = 0; // shown steps on which the bar kept its point instead of converting again

    void FixedUpdate() override {
        Animal* a = animal.get();
        UIEnemyInfo* bar = a ? a->UIEnemyInfo() : nullptr;
        Camera* camera = Camera::main();
        if (!bar || !camera || !bar->info) return;
        const bool shown = bar->info->activeSelf();
        const Vector3 at = a->transform().position();
        const Vector3 eye = camera->transform().position();
        if (shown) {
            ++shownSteps;
            if (!wasShown_) ++appearances;
            if (hasLast_ && at == lastAt_ && eye != lastEye_) ++stillStepsWithTheCameraMoved;
            if (wasShown_ && bar->placement.conversions == lastConversions_) ++keptSteps;
            const Vector2 want = CommonFunc::WorldToUISpace(camera, UIManager::instance()->Canvas(), at);
            EXPECT_EQ(bar->transform().localPosition(), Vector3(want.x, want.y - Animal::kPanelOffset, 0.0f))
                << "shown step " << shownSteps;
        }
        wasShown_ = shown;
        lastConversions_ = bar->placement.conversions;
        hasLast_ = true;
        lastAt_ = at;
        lastEye_ = eye;
    }

private:
    bool wasShown_ = false;
    std::uint64_t lastConversions_ = 0;
    bool hasLast_ = false;
    Vector3 lastAt_{0.0f};
    Vector3 lastEye_{0.0f};
};

// The animal nearest the chief, made to stand where it is (no strolls), with a probe on its bar.
BarProbe& StandingPigWithProbe(InProcessGame& game, Animal*& pig) {
    pig = nullptr;
    float nearest = std::numeric_limits<float>::max();
    for (Animal* a : game.world().FindObjectsOfType<Animal>()) {
        const float d = Vec3::DistanceXZ(a->transform().position(), game.Chief()->transform().position());
        if (!a->IsDie() && d < nearest) {
            nearest = d;
            pig = a;
        }
    }
    BarProbe& probe = game.world().CreateGameObject("Bar probe").AddComponent<BarProbe>();
    if (!pig || !pig->animalAi || !pig->animalAi->agent) return probe;
    pig->animalAi->SetEnabled(false);
    pig->animalAi->agent->canMove = false;
    probe.animal = pig;
    return probe;
}

TEST(InfoBarScenario, AShownBarStandsWhereTheCreatureProjectsAsTheCameraMovesAndWhenItComesBack) {
    InProcessGame::Options options;
    options.seed = 11;
    InProcessGame game(scenario::AfterTutorial(0), options);
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(UIManager::IsInstance());
    Animal* pig = nullptr;
    BarProbe& probe = StandingPigWithProbe(game, pig);
    ASSERT_NE(pig, nullptr) << "the shipped stage places animals";
    ASSERT_TRUE(probe.animal) << "the pig has its AI and agent";

    const Vector3 home = game.Chief()->transform().position();
    const Vector3 pigAt = pig->transform().position();
    Vector3 away = home + (home - pigAt) * 0.5f;
    away.y = home.y;
    for (int round = 0; round < 2; ++round) {
        pig->TakeDamage(1.0f, nullptr);
        // The camera follows the chief as he walks off and back while the bar shows.
        game.WalkTo(round == 0 ? away : home, 0.5f, 1.5f);
        game.Run(2.5f); // the bar hides again two seconds after the hit
        EXPECT_FALSE(pig->UIEnemyInfo()->info->activeSelf()) << "round " << round;
    }
    EXPECT_EQ(probe.appearances, 2) << "shown after each hit";
    EXPECT_GT(probe.shownSteps, 100);
    EXPECT_GT(probe.stillStepsWithTheCameraMoved, 10) << "the camera moved past the standing pig";
}

TEST(InfoBarScenario, ABarOverAStandingPigUnderASettledCameraKeepsItsPlaceWhereAFreshOneWouldStand) {
    InProcessGame::Options options;
    options.seed = 11;
    InProcessGame game(scenario::AfterTutorial(0), options);
    ASSERT_TRUE(game.Started());
    Animal* pig = nullptr;
    BarProbe& probe = StandingPigWithProbe(game, pig);
    ASSERT_TRUE(probe.animal);
    // Out of the crowd, so that walkers passing by do not push it.
    pig->animalAi->agent->SetEnabled(false);
    // The camera settles over the chief, who stands where he is; then the bar shows as after a hit, without
    // the blow that would push the pig.
    game.Run(6.0f);
    pig->damageTime = 1.5f;
    game.Run(1.5f);
    EXPECT_GT(probe.shownSteps, 50);
    // The rig's turn towards its angle leaves the rotation stepping between two neighbouring values, so the
    // bar keeps its point on the steps that find the camera as the step before did.
    EXPECT_GT(probe.keptSteps, 10) << "nothing the bar's point comes from changed on those steps";
}

} // namespace
} // namespace chiefdom
