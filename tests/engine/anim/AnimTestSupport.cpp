/*
 * Registers both test components in one source file, so including the header elsewhere does not
 * repeat it.
 */
#include "AnimTestSupport.h"

#include "engine/assets/Serialize.h"

namespace chiefdom {
CHIEFDOM_COMPONENT(AnimTestReceiver);
CHIEFDOM_COMPONENT(AnimTestAlpha);
} // namespace chiefdom
