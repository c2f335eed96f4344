// The checks on what the player sees: sites are paid from a stand point clear of their building, and
// every sound cue the game plays is described.
#include "game/stage/ContentValidation.h"

#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Renderers.h"
#include "game/foundation/SoundCues.h"
#include "game/stage/BuildRange.h"
#include "game/stage/StageBuild.h"

#include <fmt/format.h>

#include <algorithm>

namespace chiefdom {

namespace {

// Half extents of a shape at size 1 (the renderer's primitives); planes and quads are skipped.
bool HalfExtents(PrimitiveShape shape, Vector3& half) {
    // A cylinder or capsule is two units tall at size 1, hence the half height of 1. On false,
    // half is left unset and must not be read.
    switch (shape) {
    case PrimitiveShape::Box:
    case PrimitiveShape::Sphere:
    case PrimitiveShape::Cone: half = Vector3(0.5f); return true;
    case PrimitiveShape::Cylinder:
    case PrimitiveShape::Capsule: half = Vector3(0.5f, 1.0f, 0.5f); return true;
    default: return false;
    }
}

// World distance from a point to a shape's box.
float DistanceToShape(const ShapeRenderer& shape, const Vector3& point) {
    Vector3 half;
    // Far beyond the chief's radius, so flat shapes are never reported.
    if (!HalfExtents(shape.shape, half)) return 1e9f;
    const Matrix4 m = shape.ShapeToWorldMatrix();
    // The point is clamped to the box in the shape's own space, then measured in the world. For a
    // box scaled to 4 along x, a point at x 2.3 becomes 0.575, is clamped to 0.5 and returns to
    // 2.0: 0.3 away. A point inside gives 0.
    const Vector3 local = Vector3(glm::inverse(m) * glm::vec4(point, 1.0f));
    const Vector3 nearest = glm::clamp(local, -half, half);
    return glm::length(Vector3(m * glm::vec4(nearest, 1.0f)) - point);
}

constexpr float kChiefRadius = 0.5f;

} // namespace

// Only the templates are walked, not the scene. One issue is reported for each shape that is too
// near.
CHIEFDOM_CONTENT_CHECK(CheckSiteStandPoint, "site-stand-point",
                       "the chief pays a site from its range's middle, clear of every shape of its building") {
    for (const LoadedTemplate& t : content.templates) {
        const GameObject* root = t.root();
        if (!root) continue;
        for (Component* c : ComponentsOfType(*root, "StageBuild")) {
            auto* site = static_cast<StageBuild*>(c);
            BuildRange* range = site->gameObject().GetComponentInChildren<BuildRange>(true);
            GameObject* building = site->building.get();
            if (!range || !building) continue; // other checks name missing parts
            // Measured one unit above the range, so a floor whose top is level with it is 1.0 away
            // and passes.
            const Vector3 stand = range->transform().position() + Vector3(0.0f, 1.0f, 0.0f);
            for (ShapeRenderer* shape : building->GetComponentsInChildren<ShapeRenderer>(true))
                if (DistanceToShape(*shape, stand) < kChiefRadius)
                    report.Error(t, &shape->gameObject(),
                                 fmt::format("the chief standing in the range of {} would stand in this part of the "
                                             "building; move the range or the building",
                                             site->gameObject().name));
        }
    }
}

CHIEFDOM_CONTENT_CHECK(CheckSoundCues, "sound-cues", "Sound/Cues.json describes every cue the game plays") {
    const std::string file = Assets::PathOf("Sound/Cues.json");
    auto text = Assets::ReadFile(file);
    if (!text) {
        report.Error("sound-cues", file, "", "missing: the game's sounds are made from it");
        return;
    }
    // With exceptions turned off, broken JSON comes back as a discarded value, which the next test
    // catches first. The key must be known to exist before the const document is indexed.
    const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("cues") || !doc["cues"].is_object()) {
        report.Error("sound-cues", file, "", "not a JSON object with a \"cues\" object");
        return;
    }
    // Checked one way only: a described cue missing from kSoundCues raises no issue.
    for (std::string_view cue : kSoundCues) {
        const auto it = doc["cues"].find(std::string(cue));
        if (it == doc["cues"].end())
            report.Error("sound-cues", file, fmt::format("/cues/{}", cue), "the game plays this cue; it is not described");
        else if (!it->is_object() || !it->contains("tones") || !(*it)["tones"].is_array() || (*it)["tones"].empty())
            report.Error("sound-cues", file, fmt::format("/cues/{}", cue), "needs a non-empty \"tones\" list");
    }
}

} // namespace chiefdom
