// The checks on the animals a stage places: what their behaviour in play needs of the authored numbers.
#include "game/stage/ContentValidation.h"

#include "engine/core/GameObject.h"

#include <fmt/format.h>

#include <optional>
#include <string>

namespace chiefdom {

namespace {

using nlohmann::json;

// A missing key and a value that is not a number both read as 0, so in the check below an ability
// without damage counts as harmless and one without speed as standing still.
float Number(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<float>() : 0.0f;
}

// The radius of the first sphere collider on the object of `owner` (a range component), if any.
std::optional<float> SphereRadius(const Component& owner) {
    for (Component* c : ComponentsOfType(owner.gameObject(), "SphereCollider")) {
        // Colliders on other objects are passed over: only one on the range's own object gives its
        // radius.
        if (&c->gameObject() != &owner.gameObject()) continue;
        return Number(ComponentFields(*c), "radius");
    }
    return std::nullopt;
}

} // namespace

// Takes the chief's reach from each stage, then holds the range sphere of each armed animal's
// template against it. A stage without a reach or an animal without a template becomes a note and
// is skipped; a missing or too small sphere becomes an error at the marker.
CHIEFDOM_CONTENT_CHECK(CheckArmedAnimalReach, "armed-animal-reach",
                       "an armed animal's attack range reaches as far as the chief throws plus one second of its "
                       "walk, so an animal hurt at the edge of his reach still has him in range and fights back") {
    for (const LoadedTemplate* stage : content.Stages()) {
        std::optional<float> reach;
        // The first range that has a sphere wins; ranges without one leave the search open.
        for (Component* range : ComponentsOfType(*stage->root(), "PlayerAttackRange"))
            if (!reach) reach = SphereRadius(*range);
        if (!reach) {
            report.Note(fmt::format("armed-animal-reach: {} holds no chief's attack range; skipped", stage->path));
            continue;
        }
        for (Component* marker : ComponentsOfType(*stage->root(), "StageAnimal")) {
            // Damage and speed come from the marker's record in the stage, while the range sphere
            // comes from the template of the animal it places.
            const json fields = ComponentFields(*marker, stage->root());
            const json info = fields.value("animalInfo", json::object());
            const json ability = info.value("abilityInfo", json::object());
            const float damage = Number(ability, "damage");
            if (damage <= 0.0f) continue; // harmless: its range is switched off
            const std::string animal = info.contains("animal") && info["animal"].is_string() ? info["animal"].get<std::string>() : "";
            const LoadedTemplate* animalTemplate = content.Find(animal);
            if (!animalTemplate || !animalTemplate->root()) {
                report.Note(fmt::format("armed-animal-reach: {} places '{}', which is not a template; skipped",
                                        stage->path, animal));
                continue;
            }
            auto ranges = ComponentsOfType(*animalTemplate->root(), "AnimalAttackRange");
            // Only the first AnimalAttackRange counts, and no range or no sphere both leave the
            // radius empty.
            std::optional<float> radius = ranges.empty() ? std::nullopt : SphereRadius(*ranges.front());
            // With a reach of 6 and a speed of 2 the sphere needs 8: a radius of 7.5 is reported,
            // exactly 8 passes.
            const float needed = *reach + Number(ability, "speed") * 1.0f;
            if (!radius) {
                report.Error(*stage, &marker->gameObject(),
                             fmt::format("the armed animal '{}' has no AnimalAttackRange with a sphere: it can never "
                                         "fight back",
                                         animal));
            } else if (*radius < needed) {
                report.Error(*stage, &marker->gameObject(),
                             fmt::format("the armed animal '{}' notices the chief within {} units but he throws from "
                                         "{} and it walks {} a second: a hit from his reach leaves it calm; its "
                                         "attack range needs a radius of at least {}",
                                         animal, *radius, *reach, Number(ability, "speed"), needed));
            }
        }
    }
}

} // namespace chiefdom
