#pragma once
// The procedural low-poly shapes the world is built from. Sizes follow the usual primitives: the box
// is 1 on each side, the sphere 1 across, capsule and cylinder 1 across and 2 tall, the cone 1 across
// and 1 tall, the plane 10 x 10 facing up, the quad 1 x 1 facing -z; all centred on the origin.
// Triangles are listed one by one with the face's normal, which gives the faceted look.
#include <glm/glm.hpp>

#include <optional>
#include <string_view>
#include <vector>

namespace chiefdom {

enum class MeshShape { Box, Sphere, Cylinder, Capsule, Cone, Plane, Quad, Count };

struct MeshVertex {
    glm::vec3 position;
    glm::vec3 normal;
};

// "Box"/"Cube", "Sphere", "Cylinder", "Capsule", "Cone", "Plane", "Quad", any case; nullopt otherwise.
std::optional<MeshShape> MeshShapeFromName(std::string_view name);
std::string_view MeshShapeName(MeshShape shape);

// Counter-clockwise triangles seen from outside in a right-handed frame with these coordinates.
std::vector<MeshVertex> BuildMesh(MeshShape shape);

// Axis-aligned bounds of a shape's vertices (for shadow sizes and culling).
struct MeshBounds {
    glm::vec3 min{0.0f}, max{0.0f};
};
MeshBounds ShapeBounds(MeshShape shape);

} // namespace chiefdom
