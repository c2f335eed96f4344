/*
 * Holds only the component macro; the class body is in the header.
 */
#include "game/characters/PlayerAiAttackRange.h"

#include "engine/assets/Serialize.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(PlayerAiAttackRange);

} // namespace chiefdom
