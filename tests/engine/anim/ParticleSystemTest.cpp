/*
 * Runs the particle systems of a test effect through a World and checks their emission, playing
 * state and clean-up against elapsed time. The fixture instantiates the effect anew for each test
 * and picks out two systems: smoke, a single burst that waits for Play, and sparks, a loop that
 * starts by itself. Tests then step the world and read particle counts, ages and velocities. The
 * asset root and the time scale are shared by the whole process, so the fixture puts both back
 * afterwards.
 */
#include "engine/anim/ParticleSystem.h"
#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/time/Time.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace chiefdom;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class ParticleSystemTest : public testing::Test {
protected:
    // The root has to point at the test data before the load, since the effect's path is looked up
    // below it. The effect is placed at a height of 2, which the tests use as the birth height.
    void SetUp() override {
        Assets::SetRoot(std::string(CHIEFDOM_TEST_DATA) + "/assets");
        effect = Instantiate(Resources::Load("Test/AnimEffect"), Vector3(0, 2, 0), Quat::identity);
        ASSERT_NE(effect, nullptr);
        smoke = effect->transform().Find("Smoke")->gameObject().GetComponent<ParticleSystem>();
        sparks = effect->transform().Find("Sparks")->gameObject().GetComponent<ParticleSystem>();
        ASSERT_NE(smoke, nullptr);
        ASSERT_NE(sparks, nullptr);
    }
    void TearDown() override {
        // One test sets the scale to 0; left so, time would stand still in the tests that run
        // after it.
        Time::timeScale = 1.0f;
        Assets::SetRoot(CHIEFDOM_ASSET_DIR);
    }

    World world;
    GameObject* effect = nullptr;
    ParticleSystem* smoke = nullptr;
    ParticleSystem* sparks = nullptr;
};

TEST_F(ParticleSystemTest, TemplateAuthorsTheSystemAndPlayOnAwakeStartsIt) {
    EXPECT_FLOAT_EQ(smoke->duration, 1.0f);
    EXPECT_FALSE(smoke->loop);
    EXPECT_EQ(smoke->sortingOrder, 3);
    EXPECT_EQ(smoke->burstCount, 8);
    EXPECT_FALSE(smoke->isPlaying()) << "playOnAwake is off";
    EXPECT_TRUE(sparks->isPlaying());
}

TEST_F(ParticleSystemTest, ANonLoopingSystemStopsAfterItsDurationAndItsParticlesExpire) {
    smoke->Play();
    world.Step(kFrame);
    ASSERT_EQ(smoke->particleCount(), 8) << "the burst at the start";
    // Read only until the next step. After that the list is asked for again, as stepping may move
    // or remove particles.
    const Particle& p = smoke->particles().front();
    EXPECT_FLOAT_EQ(p.size, 0.3f);
    EXPECT_EQ(p.color, (Color{1.0f, 128 / 255.0f, 0.0f, 1.0f}));
    // Only the speed is checked here, as the length of the vector, so the direction a particle
    // takes does not matter.
    EXPECT_NEAR(glm::length(p.velocity), 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(p.position.y, 2.0f) << "born at the object";
    world.Step(kFrame);
    EXPECT_GT(smoke->particles().front().position.y, 2.0f) << "and flying along its up axis";

    // With the two single frames before it this makes about 0.63 s: past the 0.5 s lifetime but
    // short of the 1 s duration, so the system is still playing with no particles left.
    world.Run(0.6f);
    EXPECT_EQ(smoke->particleCount(), 0) << "a lifetime of 0.5 s has passed";
    EXPECT_TRUE(smoke->isPlaying());
    EXPECT_NEAR(smoke->time(), 0.6f, 0.05f);
    // Now about 1.13 s have passed, which is beyond the duration.
    world.Run(0.5f);
    EXPECT_FALSE(smoke->isPlaying());
    EXPECT_FALSE(smoke->IsAlive());
    world.Run(1.0f);
    EXPECT_EQ(smoke->particleCount(), 0) << "no burst after it stopped";
}

TEST_F(ParticleSystemTest, ALoopingSystemKeepsEmittingAtItsRate) {
    world.Run(5.0f); // two and a half passes of 2 s
    EXPECT_TRUE(sparks->isPlaying());
    // 30 a second living 0.4 s: about 12 alive at any time.
    EXPECT_GE(sparks->particleCount(), 10);
    // The margin of 2 either way allows for where births and deaths fall within a frame.
    EXPECT_LE(sparks->particleCount(), 14);
    // Starts above zero, so the check below passes only if some particle really has a downward
    // velocity.
    float slowest = 1.0f;
    for (const Particle& p : sparks->particles()) {
        EXPECT_LT(p.age, p.lifetime);
        slowest = std::min(slowest, p.velocity.y);
    }
    EXPECT_LT(slowest, 0.0f) << "gravity turns the older ones down";
}

TEST_F(ParticleSystemTest, StopLetsParticlesLiveOutAndDeactivationClearsThem) {
    world.Run(0.5f);
    ASSERT_GT(sparks->particleCount(), 0);
    sparks->Stop();
    EXPECT_FALSE(sparks->isPlaying());
    EXPECT_TRUE(sparks->IsAlive());
    // Longer than the 0.4 s a spark lives, so even one born just before Stop is gone.
    world.Run(0.5f);
    EXPECT_EQ(sparks->particleCount(), 0);

    sparks->Play();
    world.Run(0.2f);
    ASSERT_GT(sparks->particleCount(), 0);
    effect->SetActive(false);
    EXPECT_EQ(sparks->particleCount(), 0) << "a pooled effect leaves nothing behind";
    EXPECT_FALSE(sparks->isPlaying());
    effect->SetActive(true);
    EXPECT_TRUE(sparks->isPlaying()) << "playOnAwake plays on each activation";
    // The system was 0.2 s in when it was deactivated, so a time of 0 shows that it starts over
    // and does not resume.
    EXPECT_FLOAT_EQ(sparks->time(), 0.0f);
}

TEST_F(ParticleSystemTest, TimeScaleZeroHoldsTheSystem) {
    smoke->Play();
    // Short of the 0.5 s lifetime, so the burst is still there to be compared.
    world.Run(0.2f);
    const float at = smoke->time();
    const Vector3 where = smoke->particles().front().position;
    Time::timeScale = 0.0f;
    // Unscaled, 2 s would outlast both the particles and the system's duration.
    world.Run(2.0f);
    EXPECT_FLOAT_EQ(smoke->time(), at);
    EXPECT_EQ(smoke->particles().front().position, where);
    EXPECT_TRUE(smoke->isPlaying());
}

TEST_F(ParticleSystemTest, EmissionStopsAtMaxParticles) {
    // Set before Play, since the burst of 8 at the start is what has to be cut to 5.
    smoke->maxParticles = 5;
    smoke->Play();
    world.Step(kFrame);
    EXPECT_EQ(smoke->particleCount(), 5);
    smoke->Emit(3);
    EXPECT_EQ(smoke->particleCount(), 5);
}

} // namespace
