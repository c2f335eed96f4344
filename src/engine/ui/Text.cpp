#include "engine/ui/Text.h"

#include "engine/assets/Serialize.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(Text);

} // namespace chiefdom
