// Characters out of the camera's view do not write their pose, and nothing the game plays on may notice:
// the shipped game, booted twice with the same seed, hunts an armed pig that fights back while the camera
// looks away, once as shipped and once with every animator forced to animate always. Every collider, every
// animator's state and time, every hit point and every position must match frame for frame.
#include "scenario/InProcessGame.h"
#include "scenario/SaveFixture.h"

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Joystick.h"
#include "engine/ui/Camera.h"
#include "game/characters/CameraController.h"
#include "game/characters/HpInfo.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAttackRange.h"
#include "game/opponents/Animal.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace chiefdom {
namespace {

constexpr std::uint32_t kSeed = 3;

std::string Vec(const Vector3& v) { return fmt::format("{:a},{:a},{:a}", v.x, v.y, v.z); }

// What the game plays on, in one line a frame.
std::string Trace(World& world, const Player& chief) {
    std::string out = fmt::format("chief {} hp {:a};", Vec(chief.transform().position()), chief.HpInfo()->currentHp);
    for (Collider* c : world.FindObjectsOfType<Collider>()) {
        const Bounds b = c->WorldBounds();
        out += fmt::format(" {}:{}-{}", c->gameObject().name, Vec(b.min), Vec(b.max));
    }
    for (Animator* a : world.FindObjectsOfType<Animator>())
        out += fmt::format(" {}@{}/{:a}", a->transform().root().gameObject().name, a->GetCurrentStateValue(), a->normalizedTime());
    for (Animation* a : world.FindObjectsOfType<Animation>())
        out += fmt::format(" {}@{}/{:a}", a->transform().root().gameObject().name, a->currentClipName(), a->normalizedTime());
    for (Animal* a : world.FindObjectsOfType<Animal>()) out += fmt::format(" hp {:a}", a->hpInfo->currentHp);
    return out;
}

struct Played {
    std::vector<std::string> frames;
    int culledPigFrames = 0; // frames in which the pig being fought was out of view, its pose held
    bool bitten = false;
};

// Points the camera far off the stage, stands the chief by an armed pig until one is hurt and lets the pig
// come and bite him.
Played Play(bool forceAlwaysAnimate) {
    auto force = [forceAlwaysAnimate] {
        if (!forceAlwaysAnimate) return;
        World& w = *World::current();
        for (Animator* a : w.FindObjectsOfType<Animator>()) a->cullingMode = AnimatorCullingMode::AlwaysAnimate;
        for (Animation* a : w.FindObjectsOfType<Animation>()) a->cullingMode = AnimatorCullingMode::AlwaysAnimate;
    };
    scenario::InProcessGame::Options options;
    options.seed = kSeed;
    options.eachBootFrame = force;
    scenario::InProcessGame game(scenario::AfterTutorial(0), options);
    Played run;
    EXPECT_TRUE(game.Started());
    if (!game.Started()) return run;
    force();
    Player& chief = *game.Chief();
    CameraController* follow = CameraController::instance();
    EXPECT_NE(follow, nullptr);
    Camera* camera = Camera::main(game.world());
    EXPECT_NE(camera, nullptr);
    if (!follow || !camera || !chief.playerAttackRange) return run;
    follow->SetEnabled(false);
    camera->transform().SetPosition(Vector3(0, 46, -3000));
    camera->transform().SetRotation(Quat::Euler(Vector3(0, 180, 0)));

    Animal* pig = nullptr;
    for (Animal* a : game.world().FindObjectsOfType<Animal>())
        if (!pig && a->animalInfo.abilityInfo.damage > 0.0f) pig = a;
    EXPECT_NE(pig, nullptr) << "the shipped stage places armed animals";
    if (!pig) return run;
    const float reach = chief.playerAttackRange->GetComponent<SphereCollider>()->radius;
    const Vector3 at = pig->transform().position();
    chief.transform().SetPosition(at + Vector3(at.x > 0 ? -1.0f : 1.0f, 0.0f, 0.0f) * (reach - 1.0f));
    Animator* pose = pig->GetComponentInChildren<Animator>(true);
    const float hp = chief.HpInfo()->currentHp;
    auto frame = [&] {
        force();
        game.Step();
        run.frames.push_back(Trace(game.world(), chief));
        if (pose && pose->isCulled() && pose->poseHeld()) ++run.culledPigFrames;
    };
    for (int f = 0; f < 60 * 6; ++f) frame(); // he throws; the pig is hurt and comes for him
    MainJoystick().SetTouched(true);
    MainJoystick().SetDirection(Vector2(0.0f)); // he holds his fire
    for (int f = 0; f < 60 * 6; ++f) frame();
    MainJoystick().Release();
    run.bitten = chief.HpInfo()->currentHp < hp;
    return run;
}

TEST(CullingScenario, APigFightingOutOfViewCollidesAndBitesAsOneAnimatedAllAlong) {
    const Played culled = Play(false);
    const Played always = Play(true);
    ASSERT_FALSE(culled.frames.empty());
    EXPECT_GT(culled.culledPigFrames, 60 * 6) << "the pig was out of view, its pose held, most of the time";
    EXPECT_EQ(always.culledPigFrames, 0);
    EXPECT_TRUE(culled.bitten) << "the pig fought back: its attack clip ran while it was out of view";
    ASSERT_EQ(culled.frames.size(), always.frames.size());
    for (size_t f = 0; f < culled.frames.size(); ++f)
        ASSERT_EQ(culled.frames[f], always.frames[f]) << "frame " << f;
}

} // namespace
} // namespace chiefdom
