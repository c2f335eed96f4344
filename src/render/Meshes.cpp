/*
 * Builds the vertex lists for the basic shapes and converts between shape values and their names.
 * BuildMesh picks the shape, and flat faces go straight into a Builder, while round shapes are
 * described as a side profile that Revolve turns around the y axis. Disc closes the open ends of
 * the cylinder and the cone. All of it ends in Builder::Tri, which takes the normal from the
 * corner order, so winding decides both the facing and the shading. ShapeBounds is a separate
 * hand-written table that has to be kept in step with the sizes used in BuildMesh.
 */
#include "render/Meshes.h"

#include <array>
#include <cctype>
#include <cmath>
#include <string>

namespace chiefdom {
namespace {

constexpr float kPi = 3.14159265358979f;

struct Builder {
    std::vector<MeshVertex> v;
    // The normal is the cross product of the two edges from a, so swapping two corners flips the
    // face. Corners are not shared between triangles, since each one carries its own face's
    // normal.
    void Tri(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        glm::vec3 n = glm::cross(b - a, c - a);
        float len = glm::length(n);
        // The length is twice the triangle's area. The test also prevents a division by zero, and
        // it lets Quad be used at a pole, where two corners coincide and just one of its two
        // triangles survives.
        if (len < 1e-7f) return; // degenerate (pole caps)
        n /= len;
        v.push_back({a, n});
        v.push_back({b, n});
        v.push_back({c, n});
    }
    // a-b-c-d counter-clockwise.
    void Quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
        Tri(a, b, c);
        Tri(a, c, d);
    }
};

// A surface of revolution around y: `profile` lists (radius, y) from bottom to top.
void Revolve(Builder& b, const std::vector<glm::vec2>& profile, int segments) {
    for (int s = 0; s < segments; ++s) {
        float a0 = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
        float a1 = 2.0f * kPi * static_cast<float>(s + 1) / static_cast<float>(segments);
        glm::vec2 d0{std::cos(a0), std::sin(a0)}, d1{std::cos(a1), std::sin(a1)};
        // Each neighbouring pair of profile points makes one band, so fewer than two points give
        // nothing. The i + 1 form avoids the wrap that size() - 1 would have on an empty profile.
        for (size_t i = 0; i + 1 < profile.size(); ++i) {
            glm::vec2 p = profile[i], q = profile[i + 1];
            glm::vec3 p0{d0.x * p.x, p.y, d0.y * p.x}, p1{d1.x * p.x, p.y, d1.y * p.x};
            glm::vec3 q0{d0.x * q.x, q.y, d0.y * q.x}, q1{d1.x * q.x, q.y, d1.y * q.x};
            // Seen from outside, going round from +x toward +z is clockwise; wind accordingly.
            b.Quad(p0, q0, q1, p1);
        }
    }
}

// A fan around the centre at height y. Use the same segment count as the Revolve it closes, or the
// rims do not meet.
void Disc(Builder& b, float radius, float y, int segments, bool up) {
    glm::vec3 c{0.0f, y, 0.0f};
    for (int s = 0; s < segments; ++s) {
        float a0 = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
        float a1 = 2.0f * kPi * static_cast<float>(s + 1) / static_cast<float>(segments);
        glm::vec3 p0{std::cos(a0) * radius, y, std::sin(a0) * radius};
        glm::vec3 p1{std::cos(a1) * radius, y, std::sin(a1) * radius};
        if (up)
            b.Tri(c, p1, p0);
        else
            b.Tri(c, p0, p1);
    }
}

// Returns rings + 1 profile points. The pole's radius is set to exactly 0, because cos of a
// rounded quarter turn is not quite zero.
std::vector<glm::vec2> Hemisphere(float radius, float centreY, int rings, bool top) {
    std::vector<glm::vec2> out;
    for (int i = 0; i <= rings; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(rings); // 0 at the equator
        float a = t * kPi * 0.5f;
        float r = i == rings ? 0.0f : std::cos(a) * radius, y = i == rings ? radius : std::sin(a) * radius;
        out.push_back({r, top ? centreY + y : centreY - y});
    }
    // The points were made from the equator to the pole. For a lower half that runs downward, so
    // it is reversed to keep the bottom-to-top order Revolve needs for outward faces.
    if (!top) return {out.rbegin(), out.rend()};
    return out;
}

} // namespace

std::optional<MeshShape> MeshShapeFromName(std::string_view name) {
    std::string lower;
    // The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
    // which a plain char can hold.
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "box" || lower == "cube") return MeshShape::Box;
    if (lower == "sphere") return MeshShape::Sphere;
    if (lower == "cylinder") return MeshShape::Cylinder;
    if (lower == "capsule") return MeshShape::Capsule;
    if (lower == "cone") return MeshShape::Cone;
    if (lower == "plane") return MeshShape::Plane;
    if (lower == "quad") return MeshShape::Quad;
    return std::nullopt;
}

std::string_view MeshShapeName(MeshShape shape) {
    // The names must stand in the order of the enum. A new shape without a name here would yield
    // an empty string, not "?", because the array is sized by Count.
    static constexpr std::array<std::string_view, static_cast<size_t>(MeshShape::Count)> names{
        "Box", "Sphere", "Cylinder", "Capsule", "Cone", "Plane", "Quad"};
    auto i = static_cast<size_t>(shape);
    return i < names.size() ? names[i] : "?";
}

std::vector<MeshVertex> BuildMesh(MeshShape shape) {
    Builder b;
    switch (shape) {
    case MeshShape::Box: {
        const float h = 0.5f;
        glm::vec3 p[8] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                          {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
        b.Quad(p[0], p[3], p[2], p[1]); // -z
        b.Quad(p[4], p[5], p[6], p[7]); // +z
        b.Quad(p[0], p[4], p[7], p[3]); // -x
        b.Quad(p[1], p[2], p[6], p[5]); // +x
        b.Quad(p[3], p[7], p[6], p[2]); // +y
        b.Quad(p[0], p[1], p[5], p[4]); // -y
        break;
    }
    case MeshShape::Sphere: {
        std::vector<glm::vec2> prof;
        // Seven bands of ten segments: the two at the poles give 10 triangles each and the five
        // between give 20 each, so 120 triangles or 360 vertices.
        const int rings = 7;
        for (int i = 0; i <= rings; ++i) {
            float a = -kPi * 0.5f + kPi * static_cast<float>(i) / static_cast<float>(rings);
            float r = (i == 0 || i == rings) ? 0.0f : std::cos(a) * 0.5f; // exact poles
            prof.push_back({r, std::sin(a) * 0.5f});
        }
        Revolve(b, prof, 10);
        break;
    }
    case MeshShape::Cylinder:
        Revolve(b, {{0.5f, -1.0f}, {0.5f, 1.0f}}, 12);
        Disc(b, 0.5f, 1.0f, 12, true);
        Disc(b, 0.5f, -1.0f, 12, false);
        break;
    case MeshShape::Capsule: {
        auto prof = Hemisphere(0.5f, -0.5f, 3, false);
        auto top = Hemisphere(0.5f, 0.5f, 3, true);
        // The lower half ends at (0.5, -0.5) and the upper one starts at (0.5, 0.5), so the band
        // between these two points becomes the straight side.
        prof.insert(prof.end(), top.begin(), top.end());
        Revolve(b, prof, 10);
        break;
    }
    case MeshShape::Cone:
        Revolve(b, {{0.5f, -0.5f}, {0.0f, 0.5f}}, 12);
        Disc(b, 0.5f, -0.5f, 12, false);
        break;
    case MeshShape::Plane:
        b.Quad({-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5});
        break;
    case MeshShape::Quad:
        b.Quad({-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0});
        break;
    case MeshShape::Count:
        break;
    }
    // A member of a local is not moved implicitly on return, so without std::move the whole vector
    // would be copied.
    return std::move(b.v);
}

// These are the bounds of the ideal shape. The faceted mesh can be slightly smaller: the sphere's
// widest rings have radius cos(12.86 degrees) * 0.5, about 0.487.
MeshBounds ShapeBounds(MeshShape shape) {
    switch (shape) {
    case MeshShape::Box: return {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    case MeshShape::Sphere: return {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    case MeshShape::Cylinder:
    case MeshShape::Capsule: return {{-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}};
    case MeshShape::Cone: return {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    case MeshShape::Plane: return {{-5.0f, 0.0f, -5.0f}, {5.0f, 0.0f, 5.0f}};
    case MeshShape::Quad: return {{-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}};
    case MeshShape::Count: break;
    }
    return {};
}

} // namespace chiefdom
