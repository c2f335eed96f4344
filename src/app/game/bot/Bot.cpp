#include "game/bot/Bot.h"

#include "engine/platform/Joystick.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

namespace chiefdom::bot {

namespace {

Vector3 At(const Point& p) { return {p.x, 0.0f, p.z}; }

// A walk that moves the chief less than this in that long is blocked.
constexpr float kBlockedDistance = 0.5f;
constexpr double kBlockedAfter = 2.0;
// Pads not used are passed this far from their edge, looking this far ahead.
constexpr float kPadClearance = 1.0f;
constexpr float kPadLookAhead = 3.0f;
// How far from a swallowing dinosaur the chief keeps (its reach is 10, and it strolls).
constexpr float kSwallowerBerth = 12.5f;

bool StageDone(const View& v) {
    if (v.stageClear) return true;
    if (v.areaCount == 0 || v.OpenAreaCount() < v.areaCount) return false;
    return std::none_of(v.camps.begin(), v.camps.end(), [](const CampView& c) { return !c.allKill && c.alive > 0; });
}

} // namespace

Bot::Bot(ScriptHooks hooks, BotOptions options)
    : hooks_(std::move(hooks)),
      options_(std::move(options)),
      rules_(options_.seed,
             [this](const Point& from, const Point& to) {
                 return !hooks_.reachable || hooks_.reachable(At(from), At(to));
             }),
      timeline_(options_.timelinePath, options_.tickEvery),
      wallStart_(std::chrono::steady_clock::now()),
      lastBar_(wallStart_) {
    Log(fmt::format("Bot: playing with seed {}{}", options_.seed,
                    options_.timelinePath.empty() ? std::string() : ", timeline " + options_.timelinePath));
}

Bot::~Bot() { End(); }

std::pair<BotStatus, std::string> Bot::Tick() {
    if (status_.first != BotStatus::Playing) return status_;
    ++frames_;
    if (Time::time - lastLook_ >= options_.lookEvery - 1e-9) Look();
    if (status_.first == BotStatus::Playing) Act();
    else MainJoystick().Release();
    DrawBar(false);
    return status_;
}

void Bot::Look() {
    lastLook_ = Time::time;
    if (!hooks_.dumpState) return;
    const nlohmann::ordered_json dump = hooks_.dumpState();
    view_ = ReadView(dump);
    decision_ = rules_.Decide(view_, memory_);
    clicked_ = false;
    timeline_.Observe(dump, view_, TaskName(decision_.task), decision_.goal);
    if (!view_.playing) return;

    if (StageDone(view_)) {
        status_ = {BotStatus::Finished, fmt::format("stage finished after {:.0f} s", view_.time)};
        timeline_.Note("finish", "");
        Log("Bot: " + status_.second);
        return;
    }
    if (view_.time - timeline_.lastProgress() > options_.stuckAfter) {
        status_ = {BotStatus::Stuck,
                   fmt::format("no progress for {:.0f} s {}", view_.time - timeline_.lastProgress(), Where())};
        timeline_.Note("stuck", status_.second);
        LogWarning("Bot: stuck: " + status_.second);
    }
}

std::string Bot::Where() const {
    return fmt::format("at ({:.1f}, {:.1f}) with areas {}/{} open, {} gold, {} meat, hp {:.0f}/{:.0f}: {} ({})",
                       view_.chief.x, view_.chief.z, view_.OpenAreaCount(), view_.areaCount, view_.gold, view_.meat,
                       view_.hp, view_.maxHp, TaskName(decision_.task), decision_.goal);
}

void Bot::Act() {
    Joystick& stick = MainJoystick();
    const Action& a = decision_.action;
    auto arrived = [&] {
        stick.Release();
        if (memory_.arrivedAt < 0.0) memory_.arrivedAt = Time::time;
    };
    switch (a.kind) {
    case Action::Kind::Stand:
        walkSince_ = -1.0;
        arrived();
        return;
    case Action::Kind::Click:
        walkSince_ = -1.0;
        stick.Release();
        if (!clicked_ && hooks_.click) hooks_.click(a.click);
        clicked_ = true;
        return;
    case Action::Kind::Walk: {
        std::optional<Vector3> to;
        if (!a.target.empty()) {
            if (hooks_.resolveTarget)
                if (auto t = hooks_.resolveTarget(a.target)) to = t->first;
        } else if (a.point) {
            to = At(*a.point);
        }
        const std::optional<Vector3> from = hooks_.chiefPosition ? hooks_.chiefPosition() : std::nullopt;
        if (!to || !from) {
            walkSince_ = -1.0;
            stick.Release();
            return;
        }
        if (Vec3::DistanceXZ(*from, *to) <= a.reach) {
            walkSince_ = -1.0;
            arrived();
            return;
        }
        // A walk that gets nowhere for a while is blocked; the rules choose again.
        if (walkSince_ < 0.0 || Vec3::DistanceXZ(*from, walkFrom_) > kBlockedDistance) {
            walkFrom_ = *from;
            walkSince_ = Time::time;
        } else if (Time::time - walkSince_ > kBlockedAfter) {
            memory_.blocked = true;
            walkSince_ = -1.0;
            lastLook_ = -1e9; // look again at once
        }
        Steer(*from, *to, a.target);
        return;
    }
    }
}

void Bot::Steer(const Vector3& from, const Vector3& to, const std::string& target) {
    Vector2 d = SteerDirection(hooks_, from, to);
    if (glm::length(d) < 0.5f) return;
    // A player walks round the pads he does not mean to use: standing on one by chance (an ad, a throw) would
    // pay a site or open its panel. Only pads that take something or open something are avoided.
    const Vector2 at(from.x, from.z);
    // What to keep clear of: a centre and how far.
    std::vector<std::pair<Vector2, float>> avoid;
    for (const SiteView& site : view_.sites) {
        if (site.padRadius <= 0.0f || site.Target() == target) continue;
        const bool takes = site.Unlocked() || (site.Built() && site.type != "House");
        if (takes) avoid.emplace_back(Vector2(site.pad.x, site.pad.z), site.padRadius + kPadClearance);
    }
    // A dinosaur that swallows whoever comes into its reach is walked round, well outside it.
    for (const CreatureView& dino : view_.dinos)
        if (!dino.dead && dino.kind == "Trex") avoid.emplace_back(Vector2(dino.position.x, dino.position.z), kSwallowerBerth);
    for (const auto& [centre, keep] : avoid) {
        const Vector2 off = at - centre;
        const float dist = glm::length(off);
        if (dist < keep) {
            // On it already: out the nearest way that does not turn back.
            const Vector2 out = dist > 1e-4f ? off / dist : Vector2(1.0f, 0.0f);
            d = glm::normalize(out + d * 0.5f);
            continue;
        }
        const float ahead = glm::dot(-off, d); // how far along the way the pad's centre lies
        if (ahead <= 0.0f || ahead > kPadLookAhead + keep) continue;
        const Vector2 closest = at + d * ahead;
        if (glm::length(closest - centre) >= keep) continue;
        // Round it on the side the way already leans to.
        Vector2 side(-d.y, d.x);
        if (glm::dot(side, closest - centre) < 0.0f) side = -side;
        d = glm::normalize(d + side * 1.5f);
    }
    Joystick& js = MainJoystick();
    js.SetTouched(true);
    js.SetDirection(d);
}

void Bot::DrawBar(bool force) {
    if (!options_.progressBar) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastBar_ < std::chrono::milliseconds(100)) return;
    lastBar_ = now;
    const int total = view_.areaCount + static_cast<int>(view_.sites.size());
    const int done = view_.OpenAreaCount() + view_.BuiltCount();
    const double share = total > 0 ? static_cast<double>(done) / total : 0.0;
    constexpr int kWidth = 24;
    const int filled = static_cast<int>(share * kWidth + 0.5);
    const int minutes = static_cast<int>(view_.time / 60.0);
    const int seconds = static_cast<int>(view_.time) % 60;
    const double wall = std::chrono::duration<double>(now - wallStart_).count();
    std::string line = fmt::format("\rbot {:3d}:{:02d} [{}{}] areas {}/{} sites {}/{} gold {} {:.1f} s | {}", minutes,
                                   seconds, std::string(static_cast<size_t>(filled), '#'),
                                   std::string(static_cast<size_t>(kWidth - filled), '.'), view_.OpenAreaCount(),
                                   view_.areaCount, view_.BuiltCount(), view_.sites.size(), view_.gold, wall,
                                   decision_.goal);
    constexpr size_t kColumns = 110;
    if (line.size() > kColumns) line.resize(kColumns);
    else line += std::string(kColumns - line.size(), ' ');
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    barDrawn_ = true;
}

void Bot::End() {
    if (ended_) return;
    ended_ = true;
    if (status_.first == BotStatus::Playing && view_.playing) timeline_.Note("end", "");
    if (options_.progressBar) {
        DrawBar(true);
        if (barDrawn_) std::fputs("\n", stderr);
    }
}

} // namespace chiefdom::bot
