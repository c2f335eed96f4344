/*
 * Builds a small object tree from inline JSON with TemplateBuilder and checks that authored fields
 * reach the renderer components, while fields left out keep their defaults. The root's skinned
 * mesh is then recoloured and moved to test its colour and shape matrix. The children are found by
 * name through the root's transform, so their checks rely on the build at the top having
 * succeeded.
 */
#include "engine/ui/Renderers.h"

#include "engine/assets/Serialize.h"
#include "engine/assets/Template.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"

#include <gtest/gtest.h>

using namespace chiefdom;

namespace {

TEST(RenderersTest, TemplatesAuthorShapesSpritesAndTexts) {
    World world;
    TemplateBuilder b(world);
    LogCapture log;
    GameObject* g = b.BuildJson(nlohmann::json::parse(R"({"name": "Warrior", "components": [
        {"type": "SkinnedMeshRenderer", "shape": "Capsule", "color": "#8B1A1A", "size": [1, 0.5, 1],
         "center": [0, 1, 0]}],
      "children": [
        {"name": "Shield", "components": [{"type": "MeshRenderer", "shape": "Cylinder", "castShadows": false,
                                           "rotation": [90, 0, 0]}]},
        {"name": "Mark", "components": [{"type": "SpriteRenderer", "sprite": "star:gold", "billboard": true,
                                         "size": [0.5, 0.5], "sortingOrder": 3}]},
        {"name": "Label", "components": [{"type": "WorldText", "text": "+5", "fontSize": 40, "color": "#FFD23F"}]}]})"),
                                "inline", nullptr);
    ASSERT_NE(g, nullptr);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;

    auto* body = g->GetComponent<SkinnedMeshRenderer>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(g->GetComponent<MeshRenderer>(), nullptr) << "a skinned mesh is not a mesh renderer";
    // A lookup by the base type finds the derived component and gives the same pointer.
    EXPECT_EQ(g->GetComponent<Renderer>(), body);
    EXPECT_EQ(body->shape, PrimitiveShape::Capsule);
    EXPECT_FLOAT_EQ(body->GetColor().r, 0x8B / 255.0f);
    EXPECT_TRUE(body->castShadows);

    // The hit flash tints the material and puts the colour back.
    const Color base = body->GetColor();
    body->SetColor(Color::Red());
    body->SetEmission(Color{1, 1, 1, 1});
    EXPECT_EQ(body->material.color, Color::Red());
    body->SetColor(base);
    EXPECT_EQ(body->GetColor(), base);

    // Shape space: scaled by size, then moved by center, inside the object's transform.
    g->transform().SetPosition(Vector3(10, 0, 0));
    // w = 1 lets the moves apply: y is 1 * 0.5 + 1 = 1.5, and x is the object's 10.
    const Vector3 top = Vector3(body->ShapeToWorldMatrix() * Vector4(0, 1, 0, 1)); // capsule top at size 1
    EXPECT_NEAR(top.x, 10.0f, 1e-5f);
    EXPECT_NEAR(top.y, 1.5f, 1e-5f);

    auto* shield = g->transform().Find("Shield")->gameObject().GetComponent<MeshRenderer>();
    EXPECT_FALSE(shield->castShadows);
    // w = 0 drops all translation, so the parent's move to x = 10 cannot affect this direction.
    const Vector3 axis = Vector3(shield->ShapeToWorldMatrix() * Vector4(0, 1, 0, 0));
    EXPECT_NEAR(axis.z, 1.0f, 1e-5f) << "turned 90 degrees about x, the cylinder lies along z";

    auto* mark = g->transform().Find("Mark")->gameObject().GetComponent<SpriteRenderer>();
    EXPECT_EQ(mark->sprite, "star:gold");
    EXPECT_TRUE(mark->billboard);
    EXPECT_EQ(mark->sortingOrder, 3);

    auto* label = g->transform().Find("Label")->gameObject().GetComponent<WorldText>();
    EXPECT_EQ(label->text, "+5");
    // The label's JSON does not mention billboard, so this is the default.
    EXPECT_TRUE(label->billboard);
    EXPECT_NEAR(label->LineHeight(), 40 * 0.03f, 1e-6f);
}

} // namespace
