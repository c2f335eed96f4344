// The check on the crowd's avoidance data: every quality an agent may be given samples with a pattern the
// crowd takes as authored.
#include "game/stage/ContentValidation.h"

#include "engine/assets/Resources.h"
#include "engine/nav/NavSystem.h"

namespace chiefdom {

CHIEFDOM_CONTENT_CHECK(CheckObstacleAvoidancePatterns, "obstacle-avoidance-patterns",
                       "each avoidance quality that samples has its pattern in Nav/ObstacleAvoidance.json, every "
                       "number within what the crowd takes") {
    const ObstacleAvoidancePatterns patterns = ObstacleAvoidancePatterns::Load();
    const std::string file = Assets::PathOf(ObstacleAvoidancePatterns::kFile);
    for (const auto& problem : patterns.problems)
        report.Error(report.currentCheck, file, problem.where, problem.what);
}

} // namespace chiefdom
