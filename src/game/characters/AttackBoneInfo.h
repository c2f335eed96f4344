#pragma once
// A hit zone on the body of an animal or dinosaur: projectile hits on it go to the owning creature.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <type_traits>

namespace chiefdom {

class Animal;
class Dino;
class GameObject;

class AttackBoneInfo : public Component {
public:
    Ref<chiefdom::Dino> dino;
    Ref<chiefdom::Animal> animal;

    chiefdom::Dino* Dino() const { return dino.get(); }
    chiefdom::Animal* Animal() const { return animal.get(); }

    // Binds the zone to its dinosaur or animal (the owner calls it with itself when it initialises).
    template <class Owner>
    void Init(Owner* owner) {
        static_assert(std::is_same_v<Owner, chiefdom::Dino> || std::is_same_v<Owner, chiefdom::Animal>,
                      "a hit zone belongs to a dinosaur or an animal");
        if constexpr (std::is_same_v<Owner, chiefdom::Dino>) dino = owner;
        else animal = owner;
    }
    // To the dinosaur if set, else to the animal, else nowhere. `bullet` is the stuck spear, or null.
    void TakeDamage(float damage, GameObject* bullet);

    template <class V>
    void Reflect(V&) {}
};

} // namespace chiefdom
