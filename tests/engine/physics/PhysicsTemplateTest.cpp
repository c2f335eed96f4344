/*
 * Loads physics components from JSON templates in the test data and checks that the authored
 * values arrive, that they take part in contacts, and that bad values are reported. The fixture
 * points the asset root at the test data and back again, and a LogCapture opened before each load
 * collects what the loader reports. Contact messages come through a registered relay component,
 * since a template can only name components that are registered.
 */
#include "PhysicsTestSupport.h"

#include "engine/assets/Serialize.h"
#include "engine/assets/Template.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/Log.h"

#include <algorithm>

namespace chiefdom {
// Logs contacts like the recorder; registered so templates can carry it.
class PhysicsTestRelay : public physics_test::ContactRecorder {};
// Registration is what lets the template files carry the relay by name.
CHIEFDOM_COMPONENT(PhysicsTestRelay);
} // namespace chiefdom

using namespace chiefdom;
using namespace chiefdom::physics_test;

namespace {

struct PhysicsTemplateTest : PhysicsFixture {
    void SetUp() override {
        PhysicsFixture::SetUp();
        Assets::SetRoot(std::string(CHIEFDOM_TEST_DATA) + "/assets");
    }
    void TearDown() override {
        // The asset root outlives the fixture, so it is put back for the tests that follow.
        Assets::SetRoot(CHIEFDOM_ASSET_DIR);
        PhysicsFixture::TearDown();
    }
    // Searches without emptying the log, so several lines can be checked after one step and in any
    // order.
    bool Heard(const std::string& line) {
        const auto& c = Contacts();
        return std::find(c.begin(), c.end(), line) != c.end();
    }
};

TEST_F(PhysicsTemplateTest, CollidersAndBodiesAreAuthoredInTemplates) {
    LogCapture log;
    GameObject* site = Instantiate(Resources::Load("Test/PhysicsSite"));
    ASSERT_NE(site, nullptr);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;

    auto* range = site->GetComponent<BoxCollider>();
    ASSERT_NE(range, nullptr);
    EXPECT_TRUE(range->isTrigger);
    EXPECT_EQ(range->center, Vector3(0, 1, 0));
    EXPECT_EQ(range->size, Vector3(4, 2, 4));
    auto* body = site->GetComponent<Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->isKinematic);
    EXPECT_FALSE(body->useGravity);
    EXPECT_FLOAT_EQ(body->mass, 2.5f);

    GameObject& post = site->transform().Find("Post")->gameObject();
    auto* capsule = post.GetComponent<CapsuleCollider>();
    ASSERT_NE(capsule, nullptr);
    EXPECT_FALSE(capsule->isTrigger);
    EXPECT_EQ(capsule->direction, 2);
    EXPECT_FLOAT_EQ(capsule->radius, 0.25f);
    EXPECT_FLOAT_EQ(capsule->height, 1.5f);
    EXPECT_TRUE(capsule->registered());
    EXPECT_EQ(capsule->attachedRigidbody(), body) << "the post is part of the site's body";
    // Scaled (1, 2, 1) and lying along z: radius 0.25 x 2, height 1.5, centre raised to y = 1.
    Bounds b = capsule->WorldBounds();
    // The centre is at y = 1 and the scaled radius is 0.5, so the bottom is at 0.5; along z half
    // the height of 1.5 gives 0.75.
    EXPECT_NEAR(b.min.y, 0.5f, 1e-4f);
    EXPECT_NEAR(b.max.z, 0.75f, 1e-4f);
    EXPECT_FALSE(post.GetComponent<SphereCollider>()->registered()) << "authored disabled";

    // The site's box is 4 deep around z = 0 and so reaches z = 2, which puts the chief at 1.5
    // inside it.
    GameObject* chief = Instantiate(Resources::Load("Test/PhysicsChief"), Vector3(0, 0, 1.5f), Quat::identity);
    ASSERT_NE(chief, nullptr);
    auto* cc = chief->GetComponent<CharacterController>();
    ASSERT_NE(cc, nullptr);
    EXPECT_FLOAT_EQ(cc->radius, 0.4f);
    EXPECT_FLOAT_EQ(cc->height, 1.8f);
    EXPECT_FLOAT_EQ(cc->slopeLimit, 50.0f);
    EXPECT_FLOAT_EQ(cc->stepOffset, 0.25f);
    EXPECT_EQ(cc->center, Vector3(0, 1, 0));

    Step();
    EXPECT_TRUE(Heard("Site(Clone).Enter(Chief(Clone))"));
    EXPECT_TRUE(Heard("Chief(Clone).Enter(Site(Clone))"));
    EXPECT_TRUE(Heard("Site(Clone).Enter(AttackRange)")) << "two triggers meet";
    for (const std::string& line : Contacts()) EXPECT_EQ(line.find("Post"), std::string::npos) << line;
}

TEST_F(PhysicsTemplateTest, BadColliderFieldsAreNamedAndTheRestLoads) {
    LogCapture log;
    GameObject* g = Instantiate(Resources::Load("Test/PhysicsBadCollider"));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(log.Contains("PhysicsBadCollider.json: /components/1/size: expected 3 numbers"));
    EXPECT_TRUE(log.Contains("PhysicsBadCollider.json: /components/1: unknown field 'isTriger'"));
    EXPECT_TRUE(log.Contains("CapsuleCollider on 'Bad': direction 7 is not 0 (x), 1 (y) or 2 (z)"));
    // The rejected 7 is replaced by 1, the y axis.
    EXPECT_EQ(g->GetComponent<CapsuleCollider>()->direction, 1);
    EXPECT_EQ(g->GetComponent<BoxCollider>()->size, Vector3(1.0f)) << "a bad value keeps the default";
}

} // namespace
