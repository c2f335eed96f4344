/*
 * Simulates an ad network inside the game and holds the one mediation object that Ads() hands out.
 * Loading, showing, clicking and closing change the state of a slot or of the ad on screen at
 * once, but every notification is queued with Schedule and sent later from Update, so handlers
 * never run inside the call that caused them. Update moves the clock, counts down the ad on
 * screen, grants rewards and then delivers what is due. A full-screen ad needs a finished Load
 * before Show succeeds, and a load asked for before initialisation has completed ends in a failure
 * notification.
 */
#include "engine/platform/AdMediation.h"

#include "engine/platform/AnalyticsService.h"
#include "engine/platform/Device.h"
#include "engine/platform/Log.h"
#include "engine/platform/PlatformServices.h"
#include "engine/platform/Random.h"

#include <fmt/format.h>

#include <algorithm>

namespace chiefdom {

// The switch has no default, so a compiler can warn when a format is added without a name; a value
// outside the enumerators falls through to the last return.
std::string_view AdFormatName(AdFormat format) {
    switch (format) {
    case AdFormat::Interstitial: return "INTER";
    case AdFormat::Rewarded: return "REWARDED";
    case AdFormat::Banner: return "BANNER";
    }
    return "UNKNOWN";
}

// The counter is shared by all instances and gives the first one id 1, so a network installed by
// SetAdMediation has a different id from the one it replaces.
AdMediation::AdMediation() {
    static std::uint64_t next = 0;
    serviceId_ = ++next;
}

AdNotifications& AdMediation::NotificationsOf(AdFormat format) {
    switch (format) {
    case AdFormat::Interstitial: return interstitial;
    case AdFormat::Rewarded: return rewarded;
    case AdFormat::Banner: return banner;
    }
    return interstitial;
}

// ---------------------------------------------------------------------------------------------

namespace {
// Error codes in the style of mediation SDKs.
constexpr int kNoFill = 204;
constexpr int kNotInitialized = -5;
constexpr int kNotReady = -24;
constexpr int kAlreadyShowing = -23;
} // namespace

// What is known of one ad unit in one format. The state goes from Empty to Loading in Load, then
// to Ready on a fill or back to Empty on a failure; Show takes a Ready slot back to Empty.
struct SimulatedAdNetwork::Slot {
    enum class State { Empty, Loading, Ready };
    AdFormat format = AdFormat::Interstitial;
    std::string adUnitId;
    State state = State::Empty;
    long loadSerial = 0; // the load whose result counts
    // Banners only.
    bool created = false;
    bool visible = false;
    BannerPosition position = BannerPosition::BottomCenter;
    Color background = Color::Clear();
};

SimulatedAdNetwork::SimulatedAdNetwork() = default;
SimulatedAdNetwork::SimulatedAdNetwork(Settings settings) : settings_(std::move(settings)) {}
// Slot is complete only in this source file, and destroying the owned slots needs the complete
// type, so the destructor has to be defined here.
SimulatedAdNetwork::~SimulatedAdNetwork() = default;

void SimulatedAdNetwork::SetSdkKey(std::string_view key) { sdkKey_ = std::string(key); }

void SimulatedAdNetwork::InitializeSdk() {
    // Only the first call counts. With a negative initSeconds that call leaves initialized_ false,
    // and loads then keep failing with kNotInitialized.
    if (initStarted_) return;
    initStarted_ = true;
    if (sdkKey_.empty()) Log("Simulated ad network: no SDK key is set; the local network does not need one");
    else Log(fmt::format("Simulated ad network: initialising with SDK key {}", MaskSecret(sdkKey_)));
    if (settings_.initSeconds < 0.0f) {
        LogWarning("Simulated ad network: set never to report its initialisation");
        return;
    }
    Schedule(settings_.initSeconds, [this] {
        // Set before the event goes out, so that a handler which calls Load at once is treated as
        // initialised.
        initialized_ = true;
        onSdkInitialized.Emit();
    });
}

// Finds the slot or makes an empty one. Slots are held by pointer, so a reference stays good when
// slots_ grows; Load relies on this, as it reads its slot again after handlers have run.
SimulatedAdNetwork::Slot& SimulatedAdNetwork::SlotOf(AdFormat format, const std::string& adUnitId) {
    for (auto& s : slots_)
        if (s->format == format && s->adUnitId == adUnitId) return *s;
    auto slot = std::make_unique<Slot>();
    slot->format = format;
    slot->adUnitId = adUnitId;
    slots_.push_back(std::move(slot));
    return *slots_.back();
}

// The lookup for const queries: asking about an unknown ad unit gives null and leaves no slot
// behind.
const SimulatedAdNetwork::Slot* SimulatedAdNetwork::FindSlot(AdFormat format, const std::string& adUnitId) const {
    for (const auto& s : slots_)
        if (s->format == format && s->adUnitId == adUnitId) return s.get();
    return nullptr;
}

AdInfo SimulatedAdNetwork::InfoOf(AdFormat format, const std::string& adUnitId, const std::string& placement,
                                  double revenue) const {
    AdInfo info;
    info.adUnitIdentifier = adUnitId;
    info.format = format;
    info.networkName = settings_.networkName;
    info.placement = placement;
    info.revenue = revenue;
    return info;
}

// The two ends are settled without drawing a random number, so a rate of 1 always fills and a rate
// of 0 never does.
bool SimulatedAdNetwork::DecideFill() {
    if (settings_.fillRate >= 1.0f) return true;
    if (settings_.fillRate <= 0.0f) return false;
    return Random::Value() < settings_.fillRate;
}

// A negative delay counts as zero. The order number breaks ties between entries due at the same
// time, which keeps them in the order they were queued.
void SimulatedAdNetwork::Schedule(float delay, std::function<void()> deliver) {
    EnsurePlatformServicePump();
    pending_.push_back({clock_ + std::max(0.0f, delay), order_++, std::move(deliver)});
}

void SimulatedAdNetwork::Load(AdFormat format, const std::string& adUnitId) {
    Slot& slot = SlotOf(format, adUnitId);
    if (slot.state != Slot::State::Empty) return; // already loading or loaded
    slot.state = Slot::State::Loading;
    const long serial = ++slot.loadSerial;
    // Initialisation and fill are decided when the load is asked for, not when its result arrives.
    // If initialisation takes 1 s and a load with 0.5 s latency starts at 0.9 s, it still fails at
    // 1.4 s with kNotInitialized.
    const bool initialized = initialized_;
    const bool fill = initialized && DecideFill();
    Schedule(settings_.loadLatencySeconds, [this, format, adUnitId, serial, initialized, fill] {
        Slot& s = SlotOf(format, adUnitId);
        // A result is dropped unless it belongs to the slot's latest load and the slot is still
        // waiting for it.
        if (s.loadSerial != serial || s.state != Slot::State::Loading) return;
        AdInfo info = InfoOf(format, adUnitId, {}, 0.0);
        if (fill) {
            s.state = Slot::State::Ready;
            NotificationsOf(format).onLoaded.Emit(info);
            return;
        }
        // Emptied before the failure is announced, so a handler may call Load again straight away.
        s.state = Slot::State::Empty;
        info.networkName.clear();
        const AdError error = initialized ? AdError{kNoFill, "No fill"}
                                          : AdError{kNotInitialized, "The SDK is not initialised"};
        NotificationsOf(format).onLoadFailed.Emit(info, error);
        // A created banner keeps trying after a missed fill, but not after a failure for lack of
        // initialisation. If a handler has already started another load by the time the retry is
        // due, Load returns without doing anything.
        if (format == AdFormat::Banner && s.created && initialized)
            Schedule(settings_.bannerRetrySeconds, [this, adUnitId] {
                Slot& b = SlotOf(AdFormat::Banner, adUnitId);
                if (b.created) Load(AdFormat::Banner, adUnitId);
            });
    });
}

bool SimulatedAdNetwork::IsReady(AdFormat format, const std::string& adUnitId) const {
    const Slot* s = FindSlot(format, adUnitId);
    return s && s->state == Slot::State::Ready;
}

void SimulatedAdNetwork::Show(AdFormat format, const std::string& adUnitId, const std::string& placement) {
    Slot& slot = SlotOf(format, adUnitId);
    // Refusals are queued like other notifications, so the caller sees onDisplayFailed only after
    // Show has returned. An ad already on screen is checked first, and in that case the requested
    // slot keeps its loaded ad.
    auto fail = [&](AdError error) {
        Schedule(0.0f, [this, format, info = InfoOf(format, adUnitId, placement, 0.0), error] {
            NotificationsOf(format).onDisplayFailed.Emit(info, error);
        });
    };
    if (showing_) return fail({kAlreadyShowing, "Another ad is showing"});
    if (slot.state != Slot::State::Ready) return fail({kNotReady, "The ad is not ready"});

    slot.state = Slot::State::Empty; // an ad is used up when it shows
    ShowingAd ad;
    ad.format = format;
    ad.adUnitIdentifier = adUnitId;
    ad.networkName = settings_.networkName;
    ad.placement = placement;
    ad.secondsRemaining = std::max(0.0f, format == AdFormat::Rewarded ? settings_.rewardedSeconds
                                                                     : settings_.interstitialSeconds);
    // A rewarded ad may be closed from the start, at the price of the reward; an interstitial only
    // once its countdown has ended.
    ad.closeAllowed = format == AdFormat::Rewarded || ad.secondsRemaining <= 0.0f;
    ad.rewardGranted = false;
    showing_ = ad;
    shownFor_ = 0.0;
    // Only this info carries revenue; the ones built for loading, clicks, rewards and hiding pass
    // 0.
    const AdInfo info = InfoOf(format, adUnitId, placement, settings_.revenuePerImpression);
    Schedule(0.0f, [this, format, info] {
        NotificationsOf(format).onDisplayed.Emit(info);
        NotificationsOf(format).onRevenuePaid.Emit(info);
    });
}

// Closing a rewarded ad early leads to onHidden without onRewarded, because the reward is granted
// only by Update when the countdown ends.
bool SimulatedAdNetwork::CloseShowingAd() {
    if (!showing_ || !showing_->closeAllowed) return false;
    Finish(true);
    return true;
}

void SimulatedAdNetwork::ClickShowingAd() {
    if (!showing_) return;
    const AdFormat format = showing_->format;
    // The info is built now, so the click is still reported correctly if the ad closes before
    // delivery.
    Schedule(0.0f, [this, format, info = InfoOf(format, showing_->adUnitIdentifier, showing_->placement, 0.0)] {
        NotificationsOf(format).onClicked.Emit(info);
    });
}

void SimulatedAdNetwork::Finish(bool /*closedByPlayer*/) {
    if (!showing_) return;
    // Copied because the reset destroys the original. From the reset on another ad can be shown,
    // even before onHidden has been delivered.
    const ShowingAd ad = *showing_;
    showing_.reset();
    Schedule(0.0f, [this, ad, info = InfoOf(ad.format, ad.adUnitIdentifier, ad.placement, 0.0)] {
        NotificationsOf(ad.format).onHidden.Emit(info);
    });
}

void SimulatedAdNetwork::CreateBanner(const std::string& adUnitId, BannerPosition position) {
    Slot& slot = SlotOf(AdFormat::Banner, adUnitId);
    slot.position = position;
    // A repeated call only moves the banner; its visibility and any load in progress stay as they
    // are.
    if (slot.created) return;
    slot.created = true;
    slot.visible = false;
    Load(AdFormat::Banner, adUnitId);
}

void SimulatedAdNetwork::SetBannerBackgroundColor(const std::string& adUnitId, Color color) {
    SlotOf(AdFormat::Banner, adUnitId).background = color;
}

void SimulatedAdNetwork::ShowBanner(const std::string& adUnitId) {
    Slot& slot = SlotOf(AdFormat::Banner, adUnitId);
    // The wish to be visible is remembered while the banner loads, so it appears as soon as the
    // slot is Ready. Before CreateBanner the call has no effect.
    if (slot.created) slot.visible = true;
}

// The slot stays Ready, so a later ShowBanner brings the banner back without a new load.
void SimulatedAdNetwork::HideBanner(const std::string& adUnitId) { SlotOf(AdFormat::Banner, adUnitId).visible = false; }

// The area is given for a loaded banner even while it is hidden, and is empty otherwise. y is
// measured from the bottom: on a screen 1000 high with a banner height of 100, a top banner has y
// = 900 and a bottom one y = 0.
Rect SimulatedAdNetwork::GetBannerLayout(const std::string& adUnitId) const {
    const Slot* s = FindSlot(AdFormat::Banner, adUnitId);
    if (!s || !s->created || s->state != Slot::State::Ready) return {};
    const float w = static_cast<float>(Device::ScreenWidth());
    const float h = std::min(settings_.bannerHeight, static_cast<float>(Device::ScreenHeight()));
    const float y = s->position == BannerPosition::TopCenter ? static_cast<float>(Device::ScreenHeight()) - h : 0.0f;
    return {0.0f, y, w, h};
}

bool SimulatedAdNetwork::IsBannerShowing(const std::string& adUnitId) const {
    const Slot* s = FindSlot(AdFormat::Banner, adUnitId);
    return s && s->created && s->visible && s->state == Slot::State::Ready;
}

std::optional<Color> SimulatedAdNetwork::BannerBackground(const std::string& adUnitId) const {
    const Slot* s = FindSlot(AdFormat::Banner, adUnitId);
    if (!s || !s->created) return std::nullopt;
    return s->background;
}

void SimulatedAdNetwork::Update(float unscaledSeconds) {
    // A negative frame time counts as zero, so the clock never runs backwards.
    const float dt = std::max(0.0f, unscaledSeconds);
    clock_ += dt;

    if (showing_) {
        ShowingAd& ad = *showing_;
        shownFor_ += dt;
        const float duration = std::max(
            0.0f, ad.format == AdFormat::Rewarded ? settings_.rewardedSeconds : settings_.interstitialSeconds);
        // Frame times rarely add up exactly; a countdown within a tenth of a millisecond of its end has ended.
        constexpr double kSlack = 1e-4;
        // With a duration of 5 s, 4.99995 s shown already counts as finished, since adding the
        // slack gives 5.00005.
        ad.secondsRemaining = shownFor_ + kSlack >= duration ? 0.0f : static_cast<float>(duration - shownFor_);
        if (ad.secondsRemaining <= 0.0f) {
            ad.closeAllowed = true;
            // The countdown stays at zero in later frames, so the flag keeps the reward to one per
            // showing. It is queued before any Finish below, so onRewarded comes before onHidden
            // even when both fall in the same frame.
            if (ad.format == AdFormat::Rewarded && !ad.rewardGranted) {
                ad.rewardGranted = true;
                AdInfo info = InfoOf(ad.format, ad.adUnitIdentifier, ad.placement, 0.0);
                AdReward reward{settings_.rewardLabel, settings_.rewardAmount};
                Schedule(0.0f, [this, info, reward] { rewarded.onRewarded.Emit(info, reward); });
            }
            // A negative autoCloseSeconds leaves the ad up until CloseShowingAd is called. Finish
            // resets showing_, so `ad` must not be used after it.
            if (settings_.autoCloseSeconds >= 0.0f && shownFor_ + kSlack >= duration + settings_.autoCloseSeconds)
                Finish(false);
        }
    }

    // Deliver what is due, in the order it was scheduled; what the handlers schedule waits for the next frame.
    const long limit = order_;
    // Due entries are moved to a local list before any is called, because a handler may call
    // Schedule and grow pending_ during the loop.
    std::vector<Pending> due;
    std::vector<Pending> later;
    for (auto& p : pending_) (p.order < limit && p.at <= clock_ + 1e-9 ? due : later).push_back(std::move(p));
    pending_ = std::move(later);
    std::sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
        return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
    for (auto& p : due)
        if (p.deliver) p.deliver();
}

// ---------------------------------------------------------------------------------------------

namespace {
// Built on first use, with the simulated network as the default.
std::unique_ptr<AdMediation>& AdsSlot() {
    static std::unique_ptr<AdMediation> ads = std::make_unique<SimulatedAdNetwork>();
    return ads;
}
} // namespace

AdMediation& Ads() { return *AdsSlot(); }

// Null puts back a new simulated network, so Ads() always has an object to return. The previous
// mediation is destroyed here, which ends references obtained from Ads() earlier and discards
// notifications it still had queued.
void SetAdMediation(std::unique_ptr<AdMediation> mediation) {
    AdsSlot() = mediation ? std::move(mediation) : std::make_unique<SimulatedAdNetwork>();
}

} // namespace chiefdom
