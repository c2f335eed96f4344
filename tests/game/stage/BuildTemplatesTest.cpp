// The shipped site templates: each loads cleanly and is wired the way the site logic relies on.
#include "game/stage/StageBuild.h"

#include "engine/anim/Animation.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Serialize.h" // LoadContext, for Template.h
#include "engine/assets/Template.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Log.h"
#include "engine/ui/Renderers.h"
#include "game/foundation/Tween.h"
#include "game/stage/BuildRange.h"

#include <gtest/gtest.h>

#include <string>

namespace chiefdom {
namespace {

// One row of the table that drives the first test: a file name under Prefab/Build/ and the
// BuildType that its StageBuild must report.
struct Kind {
    const char* name;
    BuildType type;
};
// The load path is built from the name, so "Forge" loads Prefab/Build/Forge. A new row here puts
// another template through every check in the loop.
constexpr Kind kKinds[] = {{"House", BuildType::House},
                           {"SpearHouse", BuildType::SpearHouse},
                           {"AxeHouse", BuildType::AxeHouse},
                           {"RideHouse", BuildType::RideHouse},
                           {"Forge", BuildType::Forge}};

// Climbs the parent chain from t itself, so an object counts as being under itself. A null t, or a
// chain that ends at a root without meeting the ancestor, gives false.
bool IsUnder(const Transform* t, const GameObject* ancestor) {
    for (; t; t = t->parent())
        if (&t->gameObject() == ancestor) return true;
    return false;
}

TEST(BuildTemplates, EverySiteTemplateLoadsCleanAndIsFullyWired) {
    for (const Kind& k : kKinds) {
        // The same assertions serve each kind, so the trace adds the template's name to a failure.
        // A failed ASSERT leaves the whole test, and the kinds after it are then not checked.
        SCOPED_TRACE(k.name);
        // Each pass gets its own world and log, and both must exist before Instantiate so that
        // messages written during loading are caught and belong to this template alone.
        World world;
        LogCapture log;
        GameObject* g = Instantiate(Resources::Load(std::string("Prefab/Build/") + k.name));
        ASSERT_NE(g, nullptr);
        for (const LogLine& line : log.lines())
            if (line.level != LogLevel::Info) ADD_FAILURE() << "logged while loading: " << line.text;

        StageBuild* site = g->GetComponent<StageBuild>();
        ASSERT_NE(site, nullptr);
        EXPECT_EQ(site->BuildType(), k.type);
        EXPECT_GT(site->buildInfo.buildRequireCount, 0);
        EXPECT_TRUE(site->PriceType() == PriceType::Gold || site->PriceType() == PriceType::Meat);

        // The lot holds everything a site shows, so a locked site is invisible and has no live range.
        GameObject* lot = site->UnLockBuildObj();
        ASSERT_NE(lot, nullptr);
        EXPECT_FALSE(lot->activeSelf());
        for (const Transform* part : {&site->building->transform(), &site->m_BuildInfo->transform(),
                                      &site->sprite_BuildPrice->transform(), &site->text_RequireCount->transform()})
            EXPECT_TRUE(IsUnder(part, lot)) << part->gameObject().name;

        // The lot was just shown to be inactive and the range sits beneath it, so the search has
        // to take in inactive children, hence the true.
        BuildRange* range = g->GetComponentInChildren<BuildRange>(true);
        ASSERT_NE(range, nullptr);
        EXPECT_TRUE(IsUnder(&range->transform(), lot));
        Collider* volume = range->gameObject().GetComponent<Collider>();
        ASSERT_NE(volume, nullptr);
        EXPECT_TRUE(volume->isTrigger);

        // The building is made of shapes and grows in with its build animation.
        EXPECT_FALSE(site->building->GetComponentsInChildren<MeshRenderer>(true).empty());
        // The lines below go through buildAni, so a missing one must end the test here.
        ASSERT_TRUE(site->buildAni);
        EXPECT_FALSE(site->buildAni->playAutomatically);
        // The animation's clip field is the key for the lookup; null means it names a clip the
        // component doesn't have.
        const AnimationClipInfo* clip = site->buildAni->GetClip(site->buildAni->clip);
        ASSERT_NE(clip, nullptr);
        EXPECT_GT(clip->length, 0.0f);
        // A looping clip would start the growth again instead of leaving the building at full
        // size.
        EXPECT_FALSE(clip->loop);

        EXPECT_FALSE(site->sprite_BuildPrice->sprite.empty());
        EXPECT_TRUE(site->sprite_BuildPrice->billboard);
        // The label has to match the price before any game code runs: a count of 150 needs the
        // text "150".
        EXPECT_EQ(site->text_RequireCount->text, std::to_string(site->buildInfo.buildRequireCount));
        // The price panel floats above the building's lot, where paid units fly to.
        EXPECT_GT(site->sprite_BuildPrice->transform().position().y, 2.0f);

        EXPECT_TRUE(site->rangeTween);
        EXPECT_TRUE(site->playerLoad);
        ASSERT_TRUE(site->buildThrow && site->buildGoldThrow);
        EXPECT_TRUE(IsUnder(&site->buildThrow->transform(), site->building.get()));
        // The chief starts outside the range at his base camp: standing there must not start a payment.
        const float radius = static_cast<SphereCollider*>(volume)->radius;
        // Distance is measured on the ground plane, so height plays no part. With a radius of 2
        // the chief's spot must be more than 3 units from the range's centre, the extra unit being
        // the margin.
        EXPECT_GT(Vec3::DistanceXZ(site->playerLoad->position(), range->transform().position()), radius + 1.0f);
    }
}

TEST(BuildTemplates, AStageOverridesTheKeyAndPriceOfANestedSite) {
    World world;
    LogCapture log;
    // A parent object whose only child is a template instance. Overrides are keyed by component
    // type and then by field, and reach into the nested buildInfo object.
    nlohmann::json node = {
        {"name", "Area"},
        {"children", nlohmann::json::array({{{"name", "House_2_1"},
                                             {"template", "Prefab/Build/House"},
                                             {"overrides",
                                              {{"StageBuild",
                                                {{"buildInfo", {{"areaNo", 2}, {"id", 1}, {"buildRequireCount", 150}}}}}}}}})}};
    TemplateBuilder builder(world);
    GameObject* g = builder.BuildJson(node, "inline", nullptr);
    ASSERT_NE(g, nullptr);
    // Errors are checked in the builder's own count as well as in the log, because a bad override
    // could still leave a usable object behind.
    EXPECT_EQ(builder.errors(), 0);
    for (const LogLine& line : log.lines())
            if (line.level != LogLevel::Info) ADD_FAILURE() << "logged while loading: " << line.text;
    // The site belongs to the nested House_2_1, not to the Area root that BuildJson returned, so
    // it is looked up among the children.
    StageBuild* site = g->GetComponentInChildren<StageBuild>();
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->buildInfo.areaNo, 2);
    EXPECT_EQ(site->buildInfo.buildRequireCount, 150);
    // The override gives neither a building type nor a currency, so House and Gold can only come
    // from the template. This shows that overriding three values of buildInfo doesn't reset the
    // rest.
    EXPECT_EQ(site->BuildType(), BuildType::House) << "fields left out keep the template's value";
    EXPECT_EQ(site->PriceType(), PriceType::Gold);
}

} // namespace
} // namespace chiefdom
