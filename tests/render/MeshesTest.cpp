/*
 * Checks the generated meshes by geometry instead of by stored vertex lists. For each shape
 * BuildMesh supplies a plain triangle list, which is compared with its own normals and with the
 * size that ShapeBounds gives. Flat shapes get a separate check of the side they face, and the
 * last test ties shape names to the enum in both directions.
 */
#include "render/Meshes.h"

#include <gtest/gtest.h>


using namespace chiefdom;

namespace {

struct ShapeCase {
    MeshShape shape;
    bool closed; // a solid whose faces all point away from its centre
};

class MeshShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(MeshShapes, TrianglesFaceOutwardAndStayInsideTheBounds) {
    const ShapeCase c = GetParam();
    auto verts = BuildMesh(c.shape);
    ASSERT_FALSE(verts.empty());
    ASSERT_EQ(verts.size() % 3, 0u);
    MeshBounds b = ShapeBounds(c.shape);
    // Starts inside out, so the first vertex replaces both corners.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (size_t i = 0; i < verts.size(); i += 3) {
        glm::vec3 a = verts[i].position, bb = verts[i + 1].position, cc = verts[i + 2].position;
        // The winding gives this normal. A triangle without area would give NaN here, which fails
        // the comparison below, so such triangles are caught too.
        glm::vec3 n = glm::normalize(glm::cross(bb - a, cc - a));
        // Stored normal matches the winding, so lighting and culling agree.
        EXPECT_GT(glm::dot(n, verts[i].normal), 0.99f) << MeshShapeName(c.shape) << " triangle " << i / 3;
        if (c.closed) {
            // The centroid serves as the direction away from the origin, which works because these
            // solids are built around it.
            glm::vec3 centroid = (a + bb + cc) / 3.0f;
            EXPECT_GT(glm::dot(n, centroid), 0.0f) << MeshShapeName(c.shape) << " triangle " << i / 3;
        }
        for (int k = 0; k < 3; ++k) {
            lo = glm::min(lo, verts[i + static_cast<size_t>(k)].position);
            hi = glm::max(hi, verts[i + static_cast<size_t>(k)].position);
        }
    }
    // Inside the documented size and filling most of it (facets cut the round shapes' sides).
    EXPECT_TRUE(glm::all(glm::greaterThanEqual(lo, b.min - 1e-4f))) << MeshShapeName(c.shape);
    EXPECT_TRUE(glm::all(glm::lessThanEqual(hi, b.max + 1e-4f))) << MeshShapeName(c.shape);
    // Compared axis by axis: a side of 1 must be filled to at least 0.9.
    EXPECT_TRUE(glm::all(glm::greaterThanEqual(hi - lo, (b.max - b.min) * 0.9f))) << MeshShapeName(c.shape);
}

// Plane and Quad enclose no volume, so the outward test does not apply to them.
INSTANTIATE_TEST_SUITE_P(All, MeshShapes,
                         testing::Values(ShapeCase{MeshShape::Box, true}, ShapeCase{MeshShape::Sphere, true},
                                         ShapeCase{MeshShape::Cylinder, true}, ShapeCase{MeshShape::Capsule, true},
                                         ShapeCase{MeshShape::Cone, true}, ShapeCase{MeshShape::Plane, false},
                                         ShapeCase{MeshShape::Quad, false}));

TEST(MeshShapes, FlatShapesFaceTheirDocumentedSide) {
    for (const auto& v : BuildMesh(MeshShape::Plane)) EXPECT_NEAR(v.normal.y, 1.0f, 1e-5f);
    for (const auto& v : BuildMesh(MeshShape::Quad)) EXPECT_NEAR(v.normal.z, -1.0f, 1e-5f);
}

TEST(MeshShapes, NamesParseInAnyCaseAndUnknownNamesDoNot) {
    EXPECT_EQ(MeshShapeFromName("Cube"), MeshShape::Box);
    EXPECT_EQ(MeshShapeFromName("box"), MeshShape::Box);
    EXPECT_EQ(MeshShapeFromName("CAPSULE"), MeshShape::Capsule);
    EXPECT_EQ(MeshShapeFromName("Cone"), MeshShape::Cone);
    EXPECT_FALSE(MeshShapeFromName("Teapot").has_value());
    EXPECT_FALSE(MeshShapeFromName("").has_value());
    // Walks the enum up to Count, so a shape added before it fails here until its name parses
    // back.
    for (int s = 0; s < static_cast<int>(MeshShape::Count); ++s)
        EXPECT_EQ(MeshShapeFromName(MeshShapeName(static_cast<MeshShape>(s))), static_cast<MeshShape>(s));
}

} // namespace
