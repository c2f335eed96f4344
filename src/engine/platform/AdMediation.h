#pragma once
// The ad-mediation service: initialised once with the SDK key, it loads and shows interstitial, rewarded and
// banner ads for the game's ad units and reports what happens to them through notifications.
//
// Notifications always arrive on the game thread from the frame loop (PlatformServicePump), never from inside
// the call that caused them, so a handler may call back into the service freely.
//
// The default service is SimulatedAdNetwork: a local network with a fill rate, a load latency and a network
// name, whose "shown" ad is a full-screen overlay inside the game (Showing() tells the game what to draw; the
// overlay's close button is CloseShowingAd()). All of its times are real (unscaled) seconds: an ad loads and
// counts down while the game's time scale is 0, as a real network and a real ad would.
#include "engine/core/Color.h"
#include "engine/ui/Rect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace chiefdom {

enum class AdFormat : std::int32_t { Interstitial, Rewarded, Banner };
std::string_view AdFormatName(AdFormat format);

// What the SDK reports about one ad.
struct AdInfo {
    std::string adUnitIdentifier;
    AdFormat format = AdFormat::Interstitial;
    std::string networkName;
    std::string placement;
    double revenue = 0.0; // of this impression, in dollars; 0 until it was displayed
};

struct AdError {
    int code = 0;
    std::string message;
};

struct AdReward {
    std::string label;
    int amount = 0;
};

enum class BannerPosition : std::int32_t { TopCenter, BottomCenter };

// A list of handlers for one notification. Handlers added while it is being delivered wait for the next one.
template <class... Args>
class AdSignal {
public:
    using Handler = std::function<void(const Args&...)>;
    // Returns the id that Remove takes.
    int Add(Handler handler) {
        handlers_.emplace_back(nextId_, std::move(handler));
        return nextId_++;
    }
    void Remove(int id) {
        std::erase_if(handlers_, [id](const auto& h) { return h.first == id; });
    }
    void Emit(const Args&... args) const {
        const auto copy = handlers_;
        for (const auto& [id, handler] : copy)
            if (Contains(id) && handler) handler(args...);
    }
    size_t size() const { return handlers_.size(); }

private:
    bool Contains(int id) const {
        for (const auto& h : handlers_)
            if (h.first == id) return true;
        return false;
    }
    std::vector<std::pair<int, Handler>> handlers_;
    int nextId_ = 1;
};

// The notifications of one ad format. Not every format sends every one: only rewarded ads send onRewarded,
// only banners onExpanded/onCollapsed, and banners never send onDisplayed/onHidden.
struct AdNotifications {
    AdSignal<AdInfo> onLoaded;
    AdSignal<AdInfo, AdError> onLoadFailed;
    AdSignal<AdInfo> onDisplayed;
    AdSignal<AdInfo, AdError> onDisplayFailed;
    AdSignal<AdInfo> onHidden;
    AdSignal<AdInfo> onClicked;
    AdSignal<AdInfo> onRevenuePaid;
    AdSignal<AdInfo, AdReward> onRewarded;
    AdSignal<AdInfo> onExpanded;
    AdSignal<AdInfo> onCollapsed;
};

// The full-screen ad on screen, as the game draws it.
struct ShowingAd {
    AdFormat format = AdFormat::Interstitial;
    std::string adUnitIdentifier;
    std::string networkName;
    std::string placement;
    float secondsRemaining = 0.0f; // of the countdown (the watch time of a rewarded ad)
    bool closeAllowed = false;     // the close button may be pressed
    bool rewardGranted = false;    // a rewarded ad reached its reward
};

class AdMediation {
public:
    AdMediation();
    AdMediation(const AdMediation&) = delete;
    AdMediation& operator=(const AdMediation&) = delete;
    virtual ~AdMediation() = default;

    AdSignal<> onSdkInitialized;
    AdNotifications interstitial;
    AdNotifications rewarded;
    AdNotifications banner;

    AdNotifications& NotificationsOf(AdFormat format);
    // Distinct for every service made in the process, so a subscriber can tell whether the service it
    // subscribed to is still the one in place before it unsubscribes.
    std::uint64_t serviceId() const { return serviceId_; }

    virtual void SetSdkKey(std::string_view key) = 0;
    // Starts the initialisation; onSdkInitialized follows once it is done.
    virtual void InitializeSdk() = 0;
    virtual bool IsInitialized() const = 0;

    virtual void LoadInterstitial(const std::string& adUnitId) = 0;
    virtual bool IsInterstitialReady(const std::string& adUnitId) const = 0;
    virtual void ShowInterstitial(const std::string& adUnitId, const std::string& placement = {}) = 0;

    virtual void LoadRewardedAd(const std::string& adUnitId) = 0;
    virtual bool IsRewardedAdReady(const std::string& adUnitId) const = 0;
    virtual void ShowRewardedAd(const std::string& adUnitId, const std::string& placement = {}) = 0;

    // A banner loads itself once created; it stays hidden until shown.
    virtual void CreateBanner(const std::string& adUnitId, BannerPosition position) = 0;
    virtual void SetBannerBackgroundColor(const std::string& adUnitId, Color color) = 0;
    virtual void ShowBanner(const std::string& adUnitId) = 0;
    virtual void HideBanner(const std::string& adUnitId) = 0;
    // The banner's rectangle in screen units (y up); empty when there is no such banner.
    virtual Rect GetBannerLayout(const std::string& adUnitId) const = 0;
    virtual bool IsBannerShowing(const std::string& adUnitId) const = 0;

    // The full-screen ad the game should draw over everything, if one is up.
    virtual std::optional<ShowingAd> Showing() const { return std::nullopt; }
    // The overlay's close button. False when no ad is up or it cannot be closed yet.
    virtual bool CloseShowingAd() { return false; }
    // A tap on the overlay's ad itself (the clicked notification).
    virtual void ClickShowingAd() {}

    // Advances the service by real time and delivers the notifications that are due.
    virtual void Update(float /*unscaledSeconds*/) {}

private:
    std::uint64_t serviceId_;
};

// A local ad network for play and tests. Every load is decided with the engine's random generator (so a seeded
// run decides the same way), unless the fill rate is 0 or 1, which decide without drawing.
class SimulatedAdNetwork final : public AdMediation {
public:
    struct Settings {
        float fillRate = 1.0f;           // share of loads that fill, 0..1
        float loadLatencySeconds = 1.0f; // from a load request to its loaded / load-failed notification
        float initSeconds = 0.0f;        // from InitializeSdk to onSdkInitialized; negative: it never reports
        std::string networkName = "Simulated";
        float interstitialSeconds = 5.0f; // countdown before an interstitial's close button appears
        float rewardedSeconds = 15.0f;    // watch time to a rewarded ad's reward (it may be closed earlier)
        float autoCloseSeconds = -1.0f;   // closes an ad this long after its countdown ended; negative: never
        double revenuePerImpression = 0.002;
        std::string rewardLabel = "Reward";
        int rewardAmount = 1;
        float bannerHeight = 50.0f;       // in screen units; the banner spans the screen's width
        float bannerRetrySeconds = 30.0f; // a banner that did not fill asks again after this long
    };

    SimulatedAdNetwork();
    explicit SimulatedAdNetwork(Settings settings);
    ~SimulatedAdNetwork() override;

    const Settings& settings() const { return settings_; }
    // Applies to loads requested from now on.
    void SetSettings(Settings settings) { settings_ = std::move(settings); }

    void SetSdkKey(std::string_view key) override;
    void InitializeSdk() override;
    bool IsInitialized() const override { return initialized_; }

    void LoadInterstitial(const std::string& adUnitId) override { Load(AdFormat::Interstitial, adUnitId); }
    bool IsInterstitialReady(const std::string& adUnitId) const override {
        return IsReady(AdFormat::Interstitial, adUnitId);
    }
    void ShowInterstitial(const std::string& adUnitId, const std::string& placement = {}) override {
        Show(AdFormat::Interstitial, adUnitId, placement);
    }
    void LoadRewardedAd(const std::string& adUnitId) override { Load(AdFormat::Rewarded, adUnitId); }
    bool IsRewardedAdReady(const std::string& adUnitId) const override { return IsReady(AdFormat::Rewarded, adUnitId); }
    void ShowRewardedAd(const std::string& adUnitId, const std::string& placement = {}) override {
        Show(AdFormat::Rewarded, adUnitId, placement);
    }

    void CreateBanner(const std::string& adUnitId, BannerPosition position) override;
    void SetBannerBackgroundColor(const std::string& adUnitId, Color color) override;
    void ShowBanner(const std::string& adUnitId) override;
    void HideBanner(const std::string& adUnitId) override;
    Rect GetBannerLayout(const std::string& adUnitId) const override;
    bool IsBannerShowing(const std::string& adUnitId) const override;
    std::optional<Color> BannerBackground(const std::string& adUnitId) const;

    std::optional<ShowingAd> Showing() const override { return showing_; }
    bool CloseShowingAd() override;
    void ClickShowingAd() override;

    void Update(float unscaledSeconds) override;

    // How many notifications are scheduled and not delivered yet.
    size_t PendingCount() const { return pending_.size(); }

private:
    struct Slot; // one ad unit of one format
    struct Pending {
        double at = 0.0; // on this network's own clock
        long order = 0;
        std::function<void()> deliver;
    };

    void Load(AdFormat format, const std::string& adUnitId);
    bool IsReady(AdFormat format, const std::string& adUnitId) const;
    void Show(AdFormat format, const std::string& adUnitId, const std::string& placement);
    bool DecideFill();
    void Schedule(float delay, std::function<void()> deliver);
    void Finish(bool closedByPlayer);
    Slot& SlotOf(AdFormat format, const std::string& adUnitId);
    const Slot* FindSlot(AdFormat format, const std::string& adUnitId) const;
    AdInfo InfoOf(AdFormat format, const std::string& adUnitId, const std::string& placement, double revenue) const;

    Settings settings_;
    std::string sdkKey_;
    bool initStarted_ = false;
    bool initialized_ = false;
    double clock_ = 0.0;
    long order_ = 0;
    std::vector<Pending> pending_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::optional<ShowingAd> showing_;
    double shownFor_ = 0.0; // seconds since the overlay came up
};

// The service the game uses; a SimulatedAdNetwork with default settings until one is set.
AdMediation& Ads();
// Replaces the game's service (nullptr: a fresh simulated network with default settings).
void SetAdMediation(std::unique_ptr<AdMediation> mediation);

} // namespace chiefdom
