// The checks that keep the "EnemyRange" layer safe to use: the layer matrix lets its volumes meet only the
// chief's and the crew's layers, which is all an opponent's attack range keeps, and nothing else may rely
// on contacts with such a volume.
#include "game/stage/ContentValidation.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/opponents/EnemyAttackRangeBase.h"

#include <fmt/format.h>

#include <functional>
#include <string>

namespace chiefdom {

namespace {

// A component counts as listening to contacts when it has at least one of these phases; one that
// handles nothing but trigger exits is caught as well.
constexpr std::uint32_t kContactPhases = kPhaseTriggerEnter | kPhaseTriggerExit | kPhaseCollisionEnter;

// Visits the parent before its children, down the whole tree, so colliders and listeners on nested
// objects are checked too.
void EachObject(const GameObject& object, const std::function<void(const GameObject&)>& visit) {
    visit(object);
    for (const Transform* child : object.transform().children()) EachObject(child->gameObject(), visit);
}

// Passes the owning template along with each object so that a report can name where the object
// comes from. The scene is walked like a template, but only when the content has one.
void EachTree(const LoadedContent& content, const std::function<void(const LoadedTemplate&, const GameObject&)>& visit) {
    auto one = [&](const LoadedTemplate& t) {
        for (const Ref<GameObject>& root : t.roots)
            if (const GameObject* r = root.get()) EachObject(*r, [&](const GameObject& o) { visit(t, o); });
    };
    for (const LoadedTemplate& t : content.templates) one(t);
    if (content.hasScene) one(content.scene);
}

// Looks at the object's own components only; a collider on a child is judged by the child's own
// tag and layer when the walk reaches it.
bool HasCollider(const GameObject& object) {
    for (const auto& c : object.components())
        if (detail::ComponentCast<const Collider>(c.get())) return true;
    return false;
}

} // namespace

CHIEFDOM_CONTENT_CHECK(CheckEnemyRangeLayer, "enemy-range-layer",
                       "a volume on the \"EnemyRange\" layer meets only the chief's and the crew's layers: only "
                       "opponents' attack ranges, which keep no one else, listen to contacts there, and every "
                       "collider tagged \"Player\" or \"Crew\" sits on a layer those volumes meet") {
    EachTree(content, [&](const LoadedTemplate& t, const GameObject& object) {
        // The first rule looks from the volume's side: on this layer, a component that listens to
        // contacts and is not an attack range is an error, since it would wait for objects the
        // layer never lets it meet.
        if (object.layer == Layers::EnemyRange) {
            for (const auto& c : object.components()) {
                if (!(c->phases() & kContactPhases) || detail::ComponentCast<const EnemyAttackRangeBase>(c.get()))
                    continue;
                report.Error(t, &object,
                             fmt::format("'{}' listens to contacts on the EnemyRange layer, where it only ever meets "
                                         "the chief and crew members; put the object on another layer",
                                         c->TypeName()));
            }
        }
        // The second rule looks from the other side. A "Crew" object with a collider on a layer
        // that ignores EnemyRange is reported; the same object without a collider passes, because
        // it takes part in no contacts.
        if ((object.CompareTag("Player") || object.CompareTag("Crew")) && HasCollider(object) &&
            Physics::GetIgnoreLayerCollision(Layers::EnemyRange, object.layer)) {
            report.Error(t, &object,
                         fmt::format("a collider tagged '{}' on layer {} (\"{}\"): the opponents' attack ranges "
                                     "(EnemyRange layer) never meet it, so no animal, dinosaur or warrior notices it",
                                     object.tag, object.layer, LayerMask::LayerToName(object.layer)));
        }
    });
}

} // namespace chiefdom
