#pragma once
// The contact rules the opponents' attack ranges share: crew members by the tag "Crew", the chief by the
// tag "Player", each only with its component on the collider's object.
#include "engine/core/Ref.h"

#include <vector>

namespace chiefdom {

class Collider;
class GameObject;
class Player;
class PlayerAi;
class Transform;

namespace range {

// Appends the crew member or chief behind `other` unless already listed.
void AddContact(Collider& other, std::vector<Ref<PlayerAi>>& crews, std::vector<Ref<Player>>& chiefs);
// Removes it; true when the collider was a crew member or chief (the choice is then unlocked).
bool RemoveContact(Collider& other, std::vector<Ref<PlayerAi>>& crews, std::vector<Ref<Player>>& chiefs);

Ref<PlayerAi> CrewOn(GameObject& object);
bool CrewLiving(const Ref<PlayerAi>& crew);
Transform* CrewTransform(const Ref<PlayerAi>& crew);
bool ChiefLiving(const Ref<Player>& chief);

} // namespace range
} // namespace chiefdom
