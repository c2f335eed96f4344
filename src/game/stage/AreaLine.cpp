/*
 * Registers both component types; neither needs further code here.
 */
#include "game/stage/AreaLine.h"

#include "engine/assets/Serialize.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(AreaLine);
CHIEFDOM_COMPONENT(AreaBuildManager);

} // namespace chiefdom
