/*
 * Brings up analytics, the ad revenue link, the partner network and attribution within one call of
 * Load, then calls the completion. Each revenue subscription leaves an undo closure in
 * unsubscribe_, which OnDestroy runs. The attribution agent sits on an object of its own and needs
 * its secret before it starts, because the start copies it into the configuration.
 */
#include "game/services/Analytics.h"

#include "engine/assets/Serialize.h"
#include "engine/platform/AdMediation.h"
#include "engine/platform/AnalyticsService.h"
#include "engine/platform/Log.h"
#include "engine/platform/PlatformServices.h"
#include "engine/platform/RemoteConfig.h"

#include <fmt/format.h>

namespace chiefdom {

static const RegisterComponentType<AttributionAgent> chiefdom_registered_AttributionAgent{"AttributionAgent"};
static const RegisterComponentType<Vantrel::Analytics> chiefdom_registered_VantrelAnalytics{"Vantrel.Analytics"};

void AttributionAgent::StartAttribution(const std::string& appToken) {
    // One start per agent: a later call returns here, even with another token.
    if (started_) return;
    started_ = true;
    AttributionConfig config;
    config.appToken = appToken;
    config.environment = "production";
    config.allowSuppressLogLevel = true;
    config.logLevel = "info";
    config.sendInBackground = true;
    config.secret = secret_;
    AnalyticsEvents().StartAttribution(config);
}

namespace Vantrel {

void Analytics::Load(std::function<void()> complete) {
    // The analytics service, and with it the fetch of the remote configuration.
    EnsurePlatformServicePump();
    AnalyticsEvents().Initialize();
    RemoteConfigs().Fetch();
    Log("Analytics SDK Initialized");

    // Impression revenue of every ad format goes to analytics.
    if (unsubscribe_.empty()) {
        AdMediation& ads = Ads();
        // The lambdas below hold a reference into this service, so its id is kept to recognise it
        // later.
        const std::uint64_t service = ads.serviceId();
        for (AdFormat format : {AdFormat::Interstitial, AdFormat::Rewarded, AdFormat::Banner}) {
            auto& signal = ads.NotificationsOf(format).onRevenuePaid;
            const int id = signal.Add([](const AdInfo& info) {
                AnalyticsEvents().AdRevenue(AdFormatName(info.format), info.adUnitIdentifier, info.networkName,
                                            info.placement, info.revenue);
            });
            unsubscribe_.push_back([&signal, id, service] {
                // The id is compared before the signal is touched: if another service has taken
                // over, the reference may point to something gone.
                if (Ads().serviceId() == service) signal.Remove(id);
            });
        }
    }

    // The partner ad network's own SDK.
    const std::string& partner = Services().partnerNetwork;
    // An empty name is passed on as it is; just the log line writes "(none)" for it.
    AnalyticsEvents().AdNetworkStarted(partner);
    Log(fmt::format("Ad network SDK Initialized : {}", partner.empty() ? std::string("(none)") : partner));

    InitAttribution(Services().attributionToken);

    if (complete) complete();
}

void Analytics::InitAttribution(const std::string& token) {
    GameObject& object = world().CreateGameObject("Attribution");
    AttributionAgent& agent = object.AddComponent<AttributionAgent>();
    // Must come before StartAttribution, which reads the secret once.
    agent.SetAppSecret(Services().attributionSecret);
    agent.StartAttribution(token);
    Log(fmt::format("Attribution SDK Initialized : token {}", MaskSecret(token)));
}

void Analytics::Unsubscribe() {
    for (auto& u : unsubscribe_) u();
    // Emptying the list makes a second call do nothing and lets a later Load subscribe again.
    unsubscribe_.clear();
}

void Analytics::OnDestroy() {
    Unsubscribe();
    ComponentSingleton<Analytics>::OnDestroy();
}

} // namespace Vantrel
} // namespace chiefdom
