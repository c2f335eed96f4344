#pragma once
// The ad scheduler over the ad-mediation service: starts the SDK at the head of the boot chain, keeps one
// interstitial and one rewarded ad loaded (backing off after failures), shows an interstitial whenever the
// countdown runs out during play (with the short break overlay before it), shows rewarded ads on request and
// reports shown and rewarded ads to analytics.
#include "engine/time/Routine.h"
#include "engine/ui/Rect.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Singleton.h"

#include <functional>
#include <string>
#include <vector>

namespace chiefdom {

struct AdInfo;
struct AdError;
struct AdReward;

class AdManager : public ComponentSingleton<AdManager> {
public:
    // Credentials and unit identifiers: filled from the service settings by Load, never authored.
    std::string m_sdkKey;
    std::string m_interUnitId_AOS;
    std::string m_rewardUnitId_AOS;
    std::string m_bannerUnitId_AOS;
    // The identifiers in use.
    std::string m_adInterUnitId;
    std::string m_adRewardUnitId;
    std::string m_bannerAdUnitId;
    // The partner ad network's name as the mediation reports it; empty matches no network.
    std::string m_partnerNetwork;

    float m_adsInterval = 30.0f;         // the normal interstitial interval
    float m_adsPartnerInterval = 120.0f; // the interval while the loaded interstitial is the partner's
    float m_coffeeBreakTime = 2.0f;      // the break overlay comes up this long before an interstitial
    float m_interval = 0.0f;             // the running countdown to the next interstitial

    std::string m_interNetwork = "None";
    std::string m_rewardNetwork = "None";
    int m_interRetryCount = 0;
    int m_rewardRetryCount = 0;
    std::function<void(bool)> m_interResultAction;
    std::function<void(bool)> m_rewardResultAction;
    bool m_reward = false;

    bool EnableAds = false;  // the interstitial countdown runs
    bool CoffeeBreak = false; // the break overlay is up
    bool BannerShow = false;
    std::string bannerID;

    // Starts the ad SDK; `complete` runs once it has initialised.
    void Load(std::function<void()> complete) override;

    // The interval the countdown restarts at (logs which one).
    float AdsInterval();
    void SetAdsInterval(float _time);
    // Switches the countdown and restarts it.
    void SetInterstitial(bool enable);
    void ShowInterstitial(std::function<void(bool)> result);
    void ShowReward(AdsType adsType, std::function<void(bool)> result);
    void ShowBanner(bool show);
    bool IsShowBanner() const;
    Rect GetBannerLayout() const;
    void LoadInterstitial();
    void LoadRewardedAd();

    // The break cover or an ad is over the whole game: nothing of the play screen may show above it.
    static bool CoversScreen();

    // Whether the SDK has reported its initialisation.
    bool IsSdkInitialized() const { return sdkInitialized_; }

    void Update() override;
    void OnDestroy() override;

    template <class V>
    void Reflect(V& v) {
        v("m_adsInterval", m_adsInterval);
        v("m_adsPartnerInterval", m_adsPartnerInterval);
        v("m_coffeeBreakTime", m_coffeeBreakTime);
    }

private:
    void OnSdkInitialized();
    void InitializeInterstitialAds();
    void InitializeRewardedAds();
    void InitializeBannerAds();
    // A reload after `seconds` of scaled game time.
    void LoadLater(float seconds, bool rewarded);
    Routine LoadAfter(float seconds, bool rewarded);
    void OnInterstitialFailed();
    void OnRewardedFailed();
    void Unsubscribe();

    std::function<void()> initComplete_;
    bool sdkInitialized_ = false;
    int initSubscription_ = 0;
    // Takes each subscription back when the manager goes (if the ad service is still the one subscribed to).
    std::vector<std::function<void()>> unsubscribe_;
};

} // namespace chiefdom
