#pragma once
// Starts the measurement services of the game, second in the boot chain: the analytics service (which also
// fetches the remote configuration), its link to the ad-mediation revenue reports, the partner ad network and
// the attribution service.
#include "engine/platform/AnalyticsService.h"
#include "game/foundation/Singleton.h"

#include <functional>
#include <string>
#include <vector>

namespace chiefdom {

// The attribution service's component, on an object of its own.
class AttributionAgent : public Component {
public:
    void SetAppSecret(const AttributionSecret& secret) { secret_ = secret; }
    // Starts the service with the configuration built by Analytics::InitAttribution.
    void StartAttribution(const std::string& appToken);
    bool started() const { return started_; }

private:
    AttributionSecret secret_;
    bool started_ = false;
};

namespace Vantrel {

class Analytics : public ComponentSingleton<Analytics> {
public:
    // Starts the services in order and runs `complete` before it returns; no step holds up the boot.
    void Load(std::function<void()> complete) override;
    // Starts the attribution service with the app token.
    void InitAttribution(const std::string& token);

    void OnDestroy() override;

private:
    void Unsubscribe();
    std::vector<std::function<void()>> unsubscribe_;
};

} // namespace Vantrel
} // namespace chiefdom
