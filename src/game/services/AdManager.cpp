/*
 * Runs interstitial, rewarded and banner ads on top of the mediation service, along with the
 * countdown that brings up interstitials. Load copies the settings and starts the SDK; once that
 * is ready, OnSdkInitialized subscribes to the service's notifications and requests the first ads.
 * Showing a full-screen ad parks the caller's callback in a member, and a later hidden or failed
 * notification takes it out and answers it. Update's interstitial and a rewarded ad both hold the
 * countdown through EnableAds until their callback restores it.
 */
#include "game/services/AdManager.h"

#include "engine/assets/Serialize.h"
#include "engine/platform/AdMediation.h"
#include "engine/platform/AnalyticsService.h"
#include "engine/platform/Log.h"
#include "engine/platform/PlatformServices.h"
#include "engine/time/Time.h"
#include "game/flow/GameManager.h"
#include "game/ui/UIManager.h"

#include <fmt/format.h>

#include <cmath>

namespace chiefdom {

CHIEFDOM_COMPONENT(AdManager);

namespace {

// Adds a handler that reaches the manager only while it exists, and remembers how to take it away again.
template <class Signal, class Handler>
void Subscribe(AdManager& self, std::vector<std::function<void()>>& unsubscribe, Signal& signal, Handler handler) {
    Ref<AdManager> ref(self);
    const int id = signal.Add([ref, handler](const auto&... args) {
        if (AdManager* m = ref.get()) handler(*m, args...);
    });
    // The signal is held by reference and belongs to the service of this moment. Comparing the ids
    // first keeps a later unsubscribe from touching a signal of a service that has since been
    // replaced.
    const std::uint64_t service = Ads().serviceId();
    unsubscribe.push_back([&signal, id, service] {
        if (Ads().serviceId() == service) signal.Remove(id);
    });
}

void CoffeeBreakOverlay(bool active) {
    if (UIManager* ui = UIManager::instance()) ui->ActiveCoffeeBreak(active);
}

} // namespace

void AdManager::Load(std::function<void()> complete) {
    const ServiceSettings& settings = Services();
    m_sdkKey = settings.adSdkKey;
    m_interUnitId_AOS = settings.interstitialUnitId;
    m_rewardUnitId_AOS = settings.rewardedUnitId;
    m_bannerUnitId_AOS = settings.bannerUnitId;
    m_partnerNetwork = settings.partnerNetwork;

    m_adInterUnitId = m_interUnitId_AOS;
    m_adRewardUnitId = m_rewardUnitId_AOS;
    m_bannerAdUnitId = m_bannerUnitId_AOS;
    // Stored before the SDK is touched, because OnSdkInitialized, which consumes it, can run
    // before this method returns.
    initComplete_ = std::move(complete);

    EnsurePlatformServicePump();
    AdMediation& ads = Ads();
    // A repeated Load keeps the existing subscription. The handler is added before InitializeSdk
    // so that a notice sent during that call is not missed.
    if (initSubscription_ == 0) {
        Ref<AdManager> ref(this);
        initSubscription_ = ads.onSdkInitialized.Add([ref] {
            if (AdManager* m = ref.get()) m->OnSdkInitialized();
        });
        const std::uint64_t service = ads.serviceId();
        const int id = initSubscription_;
        unsubscribe_.push_back([id, service] {
            if (Ads().serviceId() == service) Ads().onSdkInitialized.Remove(id);
        });
    }
    ads.SetSdkKey(m_sdkKey);
    // With an SDK that is already up there is no start to wait for, so the setup runs directly.
    if (ads.IsInitialized()) {
        OnSdkInitialized();
        return;
    }
    ads.InitializeSdk();
}

void AdManager::OnSdkInitialized() {
    // Both the signal and the direct path in Load lead here; without this guard a second arrival
    // would subscribe each handler twice and request the ads again.
    if (sdkInitialized_) return;
    sdkInitialized_ = true;
    if (initComplete_) {
        // Moved out and cleared before the call, so the completion runs once and may itself store
        // a new one. A moved-from std::function has no guaranteed state, hence the explicit null.
        auto complete = std::move(initComplete_);
        initComplete_ = nullptr;
        // Runs before the ad formats are set up, so an ad asked for inside the completion comes
        // before this manager's first load request.
        complete();
    }
    InitializeInterstitialAds();
    InitializeRewardedAds();
    InitializeBannerAds();
    Log("AdManager SDK Initialized");
}

// ---------------------------------------------------------------------------------------------
// Interstitials

void AdManager::InitializeInterstitialAds() {
    AdNotifications& n = Ads().interstitial;
    Subscribe(*this, unsubscribe_, n.onLoaded, [](AdManager& m, const AdInfo& info) {
        Log("Interstitial Loaded Event");
        m.m_interNetwork = info.networkName;
        m.m_interRetryCount = 0;
    });
    Subscribe(*this, unsubscribe_, n.onLoadFailed, [](AdManager& m, const AdInfo&, const AdError&) {
        Log("Interstitial Load Failed Event");
        m.OnInterstitialFailed();
    });
    Subscribe(*this, unsubscribe_, n.onDisplayed,
              [](AdManager&, const AdInfo&) { Log("Interstitial Displayed Event"); });
    Subscribe(*this, unsubscribe_, n.onClicked, [](AdManager&, const AdInfo&) { Log("Interstitial Clicked Event"); });
    Subscribe(*this, unsubscribe_, n.onHidden, [](AdManager& m, const AdInfo& info) {
        Log("Interstitial Hidden Event");
        // The next ad is requested as soon as this one closes, whether or not a caller is waiting
        // for a result.
        m.LoadInterstitial();
        if (m.m_interResultAction) {
            AnalyticsEvents().AdEvent(AnalyticsAdAction::Show, AnalyticsAdType::Interstitial, info.networkName,
                                      "Inter");
            // The member is emptied before the call: the callback may show another interstitial,
            // and clearing afterwards would wipe the action that call has just stored.
            auto result = std::move(m.m_interResultAction);
            m.m_interResultAction = nullptr;
            result(true);
        }
    });
    Subscribe(*this, unsubscribe_, n.onDisplayFailed, [](AdManager& m, const AdInfo&, const AdError&) {
        Log("Interstitial Failed To Display Event");
        m.OnInterstitialFailed();
    });
    LoadInterstitial();
}

// Serves failed loads and failed displays alike. The wait doubles with each failure in a row:
// counts 0, 1 and 2 give 2, 4 and 8 seconds, and the count stops at 5, so the wait stays at 64
// seconds. A successful load sets the count back to 0. A waiting caller is told false at once
// rather than after the retry.
void AdManager::OnInterstitialFailed() {
    LoadLater(2.0f * std::pow(2.0f, static_cast<float>(m_interRetryCount)), false);
    if (m_interRetryCount < 5) ++m_interRetryCount;
    if (m_interResultAction) {
        auto result = std::move(m_interResultAction);
        m_interResultAction = nullptr;
        result(false);
    }
}

void AdManager::LoadInterstitial() { Ads().LoadInterstitial(m_adInterUnitId); }

void AdManager::ShowInterstitial(std::function<void(bool)> result) {
    // Without a loaded ad the caller is answered false before this method returns, so callers must
    // have their own state ready first.
    if (!Ads().IsInterstitialReady(m_adInterUnitId)) {
        if (result) result(false);
        return;
    }
    m_interResultAction = std::move(result);
    Ads().ShowInterstitial(m_adInterUnitId);
}

// ---------------------------------------------------------------------------------------------
// Rewarded ads

void AdManager::InitializeRewardedAds() {
    AdNotifications& n = Ads().rewarded;
    Subscribe(*this, unsubscribe_, n.onLoaded, [](AdManager& m, const AdInfo& info) {
        Log("RewardedAd Loaded Event");
        m.m_rewardNetwork = info.networkName;
        m.m_rewardRetryCount = 0;
    });
    Subscribe(*this, unsubscribe_, n.onLoadFailed, [](AdManager& m, const AdInfo&, const AdError&) {
        Log("RewardedAd Load Failed Event");
        m.OnRewardedFailed();
    });
    Subscribe(*this, unsubscribe_, n.onDisplayed, [](AdManager&, const AdInfo&) { Log("RewardedAd Displayed Event"); });
    Subscribe(*this, unsubscribe_, n.onClicked, [](AdManager&, const AdInfo&) { Log("RewardedAd Clicked Event"); });
    Subscribe(*this, unsubscribe_, n.onRevenuePaid,
              [](AdManager&, const AdInfo&) { Log("RewardedAd Revenue Paid Event"); });
    Subscribe(*this, unsubscribe_, n.onHidden, [](AdManager& m, const AdInfo&) {
        Log("RewardedAd Hidden Event");
        m.LoadRewardedAd();
        // A reward notice arriving just after the close still counts.
        Ref<AdManager> ref(m);
        // Runs after the short delay, when the manager may be gone or a display failure may
        // already have answered the caller; in either case it does nothing.
        auto finish = [ref] {
            AdManager* self = ref.get();
            if (!self || !self->m_rewardResultAction) return;
            auto result = std::move(self->m_rewardResultAction);
            self->m_rewardResultAction = nullptr;
            // The reward flag is read and cleared before the callback runs, so an ad started from
            // inside it begins with no reward.
            const bool rewarded = self->m_reward;
            self->m_reward = false;
            result(rewarded);
        };
        if (GameManager* gm = GameManager::instance()) gm->Delay(0.02f, finish);
        else finish();
    });
    Subscribe(*this, unsubscribe_, n.onDisplayFailed, [](AdManager& m, const AdInfo&, const AdError&) {
        Log("RewardedAd Failed To Display Event");
        m.OnRewardedFailed();
    });
    Subscribe(*this, unsubscribe_, n.onRewarded, [](AdManager& m, const AdInfo&, const AdReward&) {
        Log("RewardedAd Received Reward Event");
        // Only notes the reward; the caller hears of it once the ad is hidden.
        m.m_reward = true;
    });
    LoadRewardedAd();
}

// The same doubling as for interstitials with a lower ceiling: 2, 4, 8 and then 16 seconds for
// each further failure, as the count stops at 3. The reward flag is dropped because the caller is
// told false.
void AdManager::OnRewardedFailed() {
    LoadLater(2.0f * std::pow(2.0f, static_cast<float>(m_rewardRetryCount)), true);
    if (m_rewardRetryCount < 3) ++m_rewardRetryCount;
    if (m_rewardResultAction) {
        auto result = std::move(m_rewardResultAction);
        m_rewardResultAction = nullptr;
        m_reward = false;
        result(false);
    }
}

void AdManager::LoadRewardedAd() { Ads().LoadRewardedAd(m_adRewardUnitId); }

void AdManager::ShowReward(AdsType adsType, std::function<void(bool)> result) {
    if (!Ads().IsRewardedAdReady(m_adRewardUnitId)) {
        if (result) result(false);
        return;
    }
    // The countdown pauses while the ad shows and returns to what it was: a rewarded ad during the opening,
    // where interstitials are off, must not switch them on.
    const bool countdownBefore = EnableAds;
    EnableAds = false;
    // Clears a notice left from an earlier ad, which would otherwise count as a reward for this
    // one.
    m_reward = false;
    Ref<AdManager> ref(this);
    m_rewardResultAction = [ref, adsType, countdownBefore, result = std::move(result)](bool rewarded) {
        if (AdManager* m = ref.get()) {
            // A rewarded ad can start while the coffee break overlay is up, so the overlay is
            // taken down here whether or not the reward was earned.
            if (m->CoffeeBreak) {
                m->CoffeeBreak = false;
                CoffeeBreakOverlay(false);
            }
            if (rewarded) {
                // An earned reward restarts the countdown in full. An ad closed early leaves
                // m_interval where it stood, and the countdown goes on from there if it was
                // running before.
                m->m_interval = m->AdsInterval();
                const std::string placement(EnumName(adsType));
                AnalyticsEvents().AdEvent(AnalyticsAdAction::RewardReceived, AnalyticsAdType::RewardedVideo,
                                          m->m_rewardNetwork, placement);
                AnalyticsEvents().CustomEvent("RewardVideo", {{"AdsType", placement}});
            }
            m->EnableAds = countdownBefore;
        }
        if (result) result(rewarded);
    };
    Ads().ShowRewardedAd(m_adRewardUnitId, std::string(EnumName(adsType)));
}

// ---------------------------------------------------------------------------------------------
// Banner

void AdManager::InitializeBannerAds() {
    AdMediation& ads = Ads();
    ads.CreateBanner(m_bannerAdUnitId, BannerPosition::BottomCenter);
    ads.SetBannerBackgroundColor(m_bannerAdUnitId, Color::White());
    // The banner is created hidden and its loading goes on in the background; ShowBanner decides
    // when it appears.
    ads.HideBanner(m_bannerAdUnitId);
    AdNotifications& n = ads.banner;
    Subscribe(*this, unsubscribe_, n.onLoaded, [](AdManager& m, const AdInfo& info) {
        Log("Banner Loaded Event");
        // Makes up for a ShowBanner(true) that came before the banner had loaded. A loaded banner
        // that nobody asked for stays hidden.
        if (m.BannerShow) Ads().ShowBanner(info.adUnitIdentifier);
        m.bannerID = info.adUnitIdentifier;
    });
    Subscribe(*this, unsubscribe_, n.onLoadFailed, [](AdManager&, const AdInfo&, const AdError& error) {
        Log("Banner Load Failed Event : " + error.message);
    });
    Subscribe(*this, unsubscribe_, n.onClicked, [](AdManager&, const AdInfo&) { Log("Banner Clicked Event"); });
    Subscribe(*this, unsubscribe_, n.onRevenuePaid,
              [](AdManager&, const AdInfo&) { Log("Banner Revenue Paid Event"); });
    Subscribe(*this, unsubscribe_, n.onExpanded, [](AdManager&, const AdInfo&) { Log("Banner Expanded Event"); });
    Subscribe(*this, unsubscribe_, n.onCollapsed, [](AdManager&, const AdInfo&) { Log("Banner Collapsed Event"); });
}

void AdManager::ShowBanner(bool show) {
    BannerShow = show;
    if (show) Ads().ShowBanner(m_bannerAdUnitId);
    else Ads().HideBanner(m_bannerAdUnitId);
}

// True needs both the wish to show the banner and a load that has filled in bannerID, so a request
// still waiting for its first load counts as not shown.
bool AdManager::IsShowBanner() const { return BannerShow && !bannerID.empty(); }

Rect AdManager::GetBannerLayout() const { return Ads().GetBannerLayout(m_bannerAdUnitId); }

// ---------------------------------------------------------------------------------------------
// The countdown

float AdManager::AdsInterval() {
    // An empty partner name would be "contained" in every network name.
    if (!m_partnerNetwork.empty() && m_interNetwork.find(m_partnerNetwork) != std::string::npos) {
        // The network compared is that of the last loaded interstitial, and a case-sensitive part
        // of its name is enough: a partner "Abc" matches "Abc Network" but not "ABC".
        Log(fmt::format("Intertime : {}", m_partnerNetwork));
        return m_adsPartnerInterval;
    }
    Log("Intertime : Default");
    return m_adsInterval;
}

// Changes the default interval and restarts the running countdown. While the partner's network is
// in effect the countdown takes m_adsPartnerInterval instead, and _time shows only once
// AdsInterval falls back to the default.
void AdManager::SetAdsInterval(float _time) {
    m_adsInterval = _time;
    m_interval = AdsInterval();
    Log(fmt::format("SetAdsInterval m_interval : {}", m_interval));
}

// The coffee break counts as covering the screen although no ad is up yet. IsInstance is asked
// first so that the query also works without a manager.
bool AdManager::CoversScreen() {
    if (IsInstance() && instance()->CoffeeBreak) return true;
    return Ads().Showing().has_value();
}

// Both switching on and switching off refill the countdown, so time already counted down is not
// carried over to the next start.
void AdManager::SetInterstitial(bool enable) {
    EnableAds = enable;
    m_interval = AdsInterval();
    Log(fmt::format("SetInterstitial m_interval : {}", m_interval));
}

void AdManager::Update() {
    if (!EnableAds) return;
    m_interval -= Time::deltaTime;
    // The overlay announces an ad that is ready, so it stays away while none is loaded. With
    // m_coffeeBreakTime at 3, for example, an interval of 3.01 less a frame of 0.02 gives 2.99 and
    // raises it; the CoffeeBreak flag keeps later frames from raising it again.
    if (m_interval < m_coffeeBreakTime && !CoffeeBreak && Ads().IsInterstitialReady(m_adInterUnitId)) {
        CoffeeBreak = true;
        CoffeeBreakOverlay(true);
    }
    if (m_interval < 0.0f) {
        // Must come before ShowInterstitial: with no ad ready the callback runs inside that call
        // and sets EnableAds to true, and switching it off afterwards would leave the countdown
        // stopped.
        EnableAds = false;
        Ref<AdManager> ref(this);
        ShowInterstitial([ref](bool) {
            AdManager* m = ref.get();
            if (!m) return;
            m->CoffeeBreak = false;
            CoffeeBreakOverlay(false);
            m->EnableAds = true;
            // Refilled after a failure as well as after a shown ad, so a missing ad costs one full
            // interval instead of a new attempt each frame.
            m->m_interval = m->AdsInterval();
        });
    }
}

// ---------------------------------------------------------------------------------------------

Routine AdManager::LoadAfter(float seconds, bool rewarded) {
    co_await Seconds{seconds};
    if (rewarded) LoadRewardedAd();
    else LoadInterstitial();
}

void AdManager::LoadLater(float seconds, bool rewarded) { StartRoutine(LoadAfter(seconds, rewarded)); }

void AdManager::Unsubscribe() {
    for (auto& u : unsubscribe_) u();
    unsubscribe_.clear();
    // Back to zero so that a later Load subscribes to the initialization signal again.
    initSubscription_ = 0;
}

void AdManager::OnDestroy() {
    // Handlers are taken off the service while the manager is still whole, before the singleton's
    // own teardown.
    Unsubscribe();
    ComponentSingleton<AdManager>::OnDestroy();
}

} // namespace chiefdom
