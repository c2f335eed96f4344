#include "game/bot/BotRules.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace chiefdom::bot {

namespace {

// ---- the bot's own habits (not the game's tuning: these are how this player plays) ----
constexpr float kCollectRadius = 12.0f;    // loot this near is worth the detour
constexpr float kThrowReach = 4.5f;        // the chief stops this near what he hunts (he throws from 6)
constexpr float kFightStartHealth = 0.9f;  // a fight starts only with this share of health
constexpr float kHealBelow = 0.6f;         // outside fights the chief rests below this share
constexpr float kHealUntil = 0.95f;        // and until this share
constexpr float kRetreatBase = 0.25f;      // the chief runs from a fight below this share of health...
constexpr float kRetreatSpread = 0.1f;     // ...plus up to this much, drawn from the seed
constexpr float kSecondsToRun = 3.0f;      // ...or when his health would last less than this at the rate he loses it
constexpr double kHurtMemory = 1.0;        // seconds over which that rate is measured
constexpr float kResumeHealth = 0.5f;      // a fight broken off for an ad goes on with this share of health
constexpr float kStrongerBy = 1.15f;       // after running from a camp, come back this much stronger
constexpr float kCrewDamageGuess = 8.0f;   // what a crew member's health is worth, in the chief's damage
constexpr float kRetreatDistance = 16.0f;  // how far back the chief runs
constexpr float kPadMargin = 0.8f;         // a pad is felt this far beyond its edge (the chief's own size)
constexpr float kRestMove = 3.0f;          // where resting brings no health back, try this much further on
constexpr float kSecondChoice = 0.2f;      // how often the second-nearest animal is hunted instead
constexpr int kFirstForgeVisit = 10;       // gold that makes a first look at the forge worth it
constexpr int kCheapBesideSite = 8;        // saving for a site, a forge level costing this share of it is cheap
constexpr double kStandPatience = 6.0;     // standing at a site with nothing happening ends the task
constexpr double kTaskPatience = 90.0;     // a task that takes longer than this is given up
constexpr double kFightPatience = 75.0;    // a fight in which no warrior falls this long is given up
constexpr double kSkipFor = 30.0;          // and its object is left alone this long
constexpr double kClickEvery = 0.4;        // between two presses of a button
constexpr float kPortalShortcut = 0.35f;   // take the portal when it is this much shorter than the walk
constexpr double kReviveWait = 4.0;        // a revive press that brings no ad this long is given up: back to camp
constexpr float kDinoHuntHealth = 0.9f;    // a dinosaur is hunted only with this share of health...
constexpr int kDinoHuntCrew = 3;           // ...and at least this many crew beside the chief

Decision Make(Task task, std::string goal, Action action) { return {task, std::move(goal), std::move(action)}; }

Action WalkTo(std::string target, float reach) {
    Action a;
    a.kind = Action::Kind::Walk;
    a.target = std::move(target);
    a.reach = reach;
    return a;
}

Action WalkTo(const Point& p, float reach) {
    Action a;
    a.kind = Action::Kind::Walk;
    a.point = p;
    a.reach = reach;
    return a;
}

Action Stand() { return {}; }

Action Press(std::string path) {
    Action a;
    a.kind = Action::Kind::Click;
    a.click = std::move(path);
    return a;
}

bool IsCrewHouse(const SiteView& s) { return s.crewHouse; }

// A task that stands somewhere: done when nothing happened for a while after arriving.
bool StandingStale(const Memory& m, double now) {
    if (m.arrivedAt < 0.0) return false;
    return now - std::max(m.arrivedAt, m.progressAt) > kStandPatience;
}

// Records the task's own progress figure; a change is progress.
void Mark(Memory& m, int value, double now) {
    if (value != m.mark) {
        m.mark = value;
        m.progressAt = now;
    }
}

std::string PlaceKey(const char* what, const Point& p) {
    return fmt::format("{}@{:.0f},{:.0f}", what, p.x, p.z);
}

const CreatureView* NearestLiving(const std::vector<CreatureView>& list, const Point& from, int areaNo = 0, int id = 0) {
    const CreatureView* best = nullptr;
    float bestD = std::numeric_limits<float>::max();
    for (const CreatureView& c : list) {
        if (c.dead || (areaNo && (c.areaNo != areaNo || c.id != id))) continue;
        const float d = Distance(from, c.position);
        if (d < bestD) {
            bestD = d;
            best = &c;
        }
    }
    return best;
}

const CampView* Camp(const View& v, const std::string& key) {
    for (const CampView& c : v.camps)
        if (c.Key() == key) return &c;
    return nullptr;
}

// Something that fights back is after the chief, close by.
bool UnderAttack(const View& v) {
    for (const auto* list : {&v.warriors, &v.dinos})
        for (const CreatureView& c : *list)
            if (!c.dead && c.target == "chief" && Distance(c.position, v.chief) < 12.0f) return true;
    for (const CreatureView& a : v.animals)
        if (!a.dead && a.hurt && Distance(a.position, v.chief) < 8.0f) return true;
    return false;
}

} // namespace

const char* TaskName(Task task) {
    switch (task) {
    case Task::None: return "none";
    case Task::Wait: return "wait";
    case Task::CloseAd: return "close the ad";
    case Task::Popup: return "answer a popup";
    case Task::Tutorial: return "follow the opening";
    case Task::Collect: return "pick up loot";
    case Task::Sell: return "sell meat";
    case Task::PayMeat: return "pay meat";
    case Task::PayGold: return "pay gold";
    case Task::Upgrade: return "upgrade a crew";
    case Task::Train: return "train a crew";
    case Task::Forge: return "buy at the forge";
    case Task::Fight: return "fight a camp";
    case Task::Retreat: return "retreat";
    case Task::Heal: return "heal";
    case Task::Hunt: return "hunt";
    case Task::Portal: return "take the portal";
    }
    return "?";
}

// ---- the game's controls ----

std::string Controls::AdClose() { return "Managers/AdManager/AdOverlay/Panel/Close"; }

std::string Controls::ForgeBuy(const std::string& ability) {
    return "UI/Canvas/Popup/PopupRoot/UIPopup_Forge/Panel/List_Player/Grid_Player/ListItem_" + ability + "/Btn_Upgrade";
}

std::string Controls::ForgeClose() { return "UI/Canvas/Popup/PopupRoot/UIPopup_Forge/Panel/Btn_Close"; }

std::string Controls::Revive() { return "UI/Canvas/Popup/PopupRoot/UIPopup_Revival/Panel/Btn_Revival"; }

std::string Controls::BackToCamp() { return "UI/Canvas/Popup/PopupRoot/UIPopup_Revival/Panel/Btn_Close"; }

std::string Controls::CrewUpgrade(const SiteView& house) {
    return fmt::format("UI/Canvas/Play/UIPlay/InfoBase/UI_CrewLoadInfo_{}_{}_{}/Upgrade", house.areaNo, house.id,
                       house.type);
}

// ---- the rules ----

Rules::Rules(std::uint32_t seed, std::function<bool(const Point&, const Point&)> reachable)
    : rng_(seed ^ 0x9e3779b9u), reachable_(std::move(reachable)) {
    retreatBelow_ = kRetreatBase + kRetreatSpread * Chance();
}

float Rules::Chance() { return static_cast<float>(rng_() >> 8) / static_cast<float>(1u << 24); }

float Rules::Power(const View& v) {
    float power = v.maxHp * v.damage;
    for (const CrewMemberView& c : v.crews) power += c.maxHp * kCrewDamageGuess;
    return power;
}

bool Rules::Reachable(const View& v, const Point& to) const { return !reachable_ || reachable_(v.chief, to); }

bool Rules::Skipped(const Memory& m, const std::string& key, double now) const {
    auto it = m.skipUntil.find(key);
    return it != m.skipUntil.end() && now < it->second;
}

Decision Rules::Decide(const View& v, Memory& m) {
    for (const ForgeItemView& item : v.forge) m.forgeSeen[item.ability] = item;
    // How fast the chief is losing health, over about the last second.
    if (v.time > m.hpSeenAt && m.hpSeenAt > 0.0) {
        const double dt = v.time - m.hpSeenAt;
        const float lost = std::max(0.0f, m.hpSeen - v.hp) / static_cast<float>(dt);
        const float keep = static_cast<float>(std::exp(-dt / kHurtMemory));
        m.hurtRate = m.hurtRate * keep + lost * (1.0f - keep);
    }
    m.hpSeen = v.hp;
    m.hpSeenAt = v.time;
    if (m.blocked) {
        // Walking into something that does not give way: leave that goal alone for a while.
        m.blocked = false;
        if (!m.key.empty()) m.skipUntil[m.key] = v.time + kSkipFor;
        if (m.task != Task::Retreat && m.task != Task::Heal) m.task = Task::None;
        else m.place = Point{v.chief.x * 0.5f, std::max(2.0f, v.chief.z - kRestMove)};
    }
    if (auto d = Interrupt(v, m)) return *d;
    if (auto d = Continue(v, m)) return *d;
    if (auto d = Begin(v, m)) return *d;
    m.task = Task::Wait;
    m.key.clear();
    return Make(Task::Wait, "nothing to do", Stand());
}

std::optional<Decision> Rules::Interrupt(const View& v, Memory& m) {
    auto hold = [&](Task task, const char* goal) -> Decision {
        // A break of play ends the task at hand; it is chosen afresh afterwards.
        m.task = Task::None;
        m.key.clear();
        return Make(task, goal, Stand());
    };
    if (!v.hasChief || !v.playing) return hold(Task::Wait, "the stage is not up yet");
    // Fallen in a fight is a fight lost: back only once stronger, as after running from it.
    if (v.dead && (m.task == Task::Fight || m.task == Task::Retreat))
        if (const CampView* camp = Camp(v, m.key)) m.retreats[m.key] = {m.fightPower, camp->alive};
    if (v.adShowing) {
        m.task = Task::None;
        if (v.adCloseAllowed && v.time - m.lastClickAt > kClickEvery) {
            m.lastClickAt = v.time;
            return Make(Task::CloseAd, "close the ad", Press(Controls::AdClose()));
        }
        return Make(Task::CloseAd, "watch the ad", Stand());
    }
    if (auto d = Revival(v, m)) return d;
    if (v.dead) return hold(Task::Wait, "the chief is down");
    if (v.loading || v.enteringPortal) return hold(Task::Wait, "travelling");
    if (v.inputLocked) return hold(Task::Wait, "the camera shows what opened");
    if (v.forgeOpen && m.task != Task::Forge && v.time - m.lastClickAt > kClickEvery) {
        m.lastClickAt = v.time;
        return Make(Task::Forge, "close the forge", Press(Controls::ForgeClose()));
    }
    // Low on health in a fight: out of reach. An ad is coming and the world does not stop under it: out of reach
    // too, back once it is over (that is no defeat, so the camp is not marked as too strong).
    const bool inDanger = v.tribeBattle || UnderAttack(v);
    // Alone against a camp his crew fell to, the chief does not stay while more than one warrior stands.
    const CampView* fought = m.task == Task::Fight ? Camp(v, m.key) : nullptr;
    const bool crewLost = fought && m.fightCrew > 0 && v.crews.empty() && fought->alive > 1;
    const bool losing = v.hp < retreatBelow_ * v.maxHp || v.hp < kSecondsToRun * m.hurtRate || crewLost;
    if (m.task != Task::Retreat && inDanger && (losing || v.adComing)) {
        if (m.task == Task::Fight) {
            const CampView* camp = Camp(v, m.key);
            if (camp && losing) m.retreats[m.key] = {m.fightPower, camp->alive};
            else if (camp) m.adBreakCamp = m.key;
        }
        m.task = Task::Retreat;
        m.startedAt = m.progressAt = v.time;
        m.arrivedAt = -1.0;
        m.place = Point{v.chief.x * 0.5f, std::max(2.0f, v.chief.z - kRetreatDistance)};
        return Retreat(v, m, true);
    }
    return std::nullopt;
}

std::optional<Decision> Rules::Revival(const View& v, Memory& m) {
    const bool asked = std::any_of(v.popups.begin(), v.popups.end(),
                                   [](const PopupView& p) { return p.name == "UIPopup_Revival"; });
    if (!asked) return std::nullopt;
    m.task = Task::None;
    m.key.clear();
    if (v.time - m.lastClickAt <= kClickEvery) return Make(Task::Popup, "the revival popup", Stand());
    m.lastClickAt = v.time;
    // Getting up where he fell is worth an ad when a fight or a load of meat is at stake; a press that brought
    // no ad (none to show, or closed too soon) is not tried again.
    const bool worth = v.tribeBattle || v.meat * 2 >= std::max(1, v.carry);
    const bool triedLately = v.time - m.revivalAskedAt < kReviveWait + 30.0;
    if (worth && !triedLately) {
        m.revivalAskedAt = v.time;
        return Make(Task::Popup, "revive", Press(Controls::Revive()));
    }
    if (v.time - m.revivalAskedAt < kReviveWait) return Make(Task::Popup, "wait for the revival ad", Stand());
    return Make(Task::Popup, "back to camp", Press(Controls::BackToCamp()));
}

std::optional<Decision> Rules::Continue(const View& v, Memory& m) {
    if (v.time - m.startedAt > kTaskPatience && m.task != Task::Fight && m.task != Task::Retreat) {
        if (!m.key.empty()) m.skipUntil[m.key] = v.time + kSkipFor;
        m.task = Task::None;
    }
    std::optional<Decision> d;
    switch (m.task) {
    case Task::Collect: d = Collect(v, m, true); break;
    case Task::PayMeat: d = PayMeat(v, m, true); break;
    case Task::Sell: d = Sell(v, m, true); break;
    case Task::PayGold: d = PayGold(v, m, true); break;
    case Task::Upgrade: d = Upgrade(v, m, true); break;
    case Task::Train: d = Train(v, m, true); break;
    case Task::Forge: d = Forge(v, m, true); break;
    case Task::Fight: d = Fight(v, m, true); break;
    case Task::Retreat: d = Retreat(v, m, true); break;
    case Task::Heal: d = Heal(v, m, true); break;
    case Task::Hunt: d = Hunt(v, m, true); break;
    default: break;
    }
    if (!d) m.task = Task::None;
    return d;
}

std::optional<Decision> Rules::Begin(const View& v, Memory& m) {
    using RuleFn = std::optional<Decision> (Rules::*)(const View&, Memory&, bool);
    // The order is the player's order of wants.
    static constexpr RuleFn kRules[] = {
        &Rules::Collect, // loot lying close by
        &Rules::PayMeat, // a site that wants meat, with meat on the back
        &Rules::Sell,    // a full back goes to the house
        &Rules::PayGold, // a site the wallet can finish
        &Rules::Upgrade, // a crew upgrade the teeth pay for
        &Rules::Train,   // a crew house with places free
        &Rules::Forge,   // gold the sites do not need goes to the forge
        &Rules::Heal,    // rest before anything dangerous
        &Rules::Fight,   // the next camp, when strong enough
        &Rules::Hunt,    // otherwise hunt
    };
    // A fight broken off for an ad goes on first, before the long way home to shop.
    std::vector<RuleFn> order(std::begin(kRules), std::end(kRules));
    if (!m.adBreakCamp.empty()) order.insert(order.begin(), &Rules::Fight);
    for (RuleFn rule : order) {
        const std::string keyBefore = m.key;
        m.key.clear();
        std::optional<Decision> d = (this->*rule)(v, m, false);
        if (!d) {
            m.key = keyBefore;
            continue;
        }
        m.task = d->task;
        m.startedAt = m.progressAt = v.time;
        m.arrivedAt = -1.0;
        m.mark = std::numeric_limits<int>::min();
        return d;
    }
    // With nothing else to do, meat on the back is sold.
    if (v.meat > 0) {
        m.key.clear();
        if (auto d = Sell(v, m, true)) {
            m.task = Task::Sell;
            m.startedAt = m.progressAt = v.time;
            m.arrivedAt = -1.0;
            m.mark = std::numeric_limits<int>::min();
            return d;
        }
    }
    return std::nullopt;
}

Decision Rules::GoToSite(const View& v, Task task, const SiteView& site, const std::string& goal) const {
    // A long way home is shorter through a portal nearby (portals lead to the first area's house).
    const float walk = Distance(v.chief, site.load);
    if (site.areaNo == 1)
        for (size_t i = 0; i < v.portals.size(); ++i) {
            const float toPortal = Distance(v.chief, v.portals[i].position);
            if (toPortal < kPortalShortcut * walk && Reachable(v, v.portals[i].position))
                return Make(task, goal + " (through the portal)", WalkTo(fmt::format("portal:{}", i + 1), 0.5f));
        }
    return Make(task, goal, WalkTo(site.Target(), 1.0f));
}

// ---- loot ----

std::optional<Decision> Rules::Collect(const View& v, Memory& m, bool going) {
    const bool room = v.meat < v.carry;
    auto wanted = [&](const LootView& l) { return l.itemType != "Meat" || room; };
    const LootView* best = nullptr;
    if (going) {
        if (!m.place) return std::nullopt;
        for (const LootView& l : v.loot)
            if (wanted(l) && Distance(l.position, *m.place) < 1.0f) best = &l;
        if (!best) return std::nullopt; // taken, or gone
        if (v.time - m.startedAt > 10.0) {
            m.skipUntil[PlaceKey("loot", *m.place)] = v.time + kSkipFor;
            return std::nullopt;
        }
    } else {
        float bestD = kCollectRadius;
        for (const LootView& l : v.loot) {
            const float d = Distance(v.chief, l.position);
            if (!wanted(l) || d >= bestD || Skipped(m, PlaceKey("loot", l.position), v.time)) continue;
            if (!Reachable(v, l.position)) continue;
            bestD = d;
            best = &l;
        }
        if (!best) return std::nullopt;
    }
    m.place = best->position;
    m.key = PlaceKey("loot", best->position);
    return Make(Task::Collect, "pick up " + best->itemType, WalkTo(best->position, 0.3f));
}

// ---- meat: to a site that wants it, or sold at a house ----

std::optional<Decision> Rules::PayMeat(const View& v, Memory& m, bool going) {
    const SiteView* site = nullptr;
    for (const SiteView& s : v.sites) {
        if (!s.Unlocked() || s.priceType != "Meat" || s.remaining <= 0) continue;
        if (going ? s.Key() != m.key : Skipped(m, s.Key(), v.time)) continue;
        site = &s;
        break;
    }
    if (!site || v.meat <= 0) return std::nullopt;
    if (going) {
        Mark(m, v.meat, v.time);
        if (StandingStale(m, v.time)) {
            m.skipUntil[site->Key()] = v.time + kSkipFor;
            return std::nullopt;
        }
    } else if (v.meat < std::min(v.carry, site->remaining)) {
        return std::nullopt; // a full back, or enough to finish it
    }
    m.key = site->Key();
    return GoToSite(v, Task::PayMeat, *site, "pay meat into " + site->Key());
}

std::optional<Decision> Rules::Sell(const View& v, Memory& m, bool going) {
    if (v.meat <= 0) return std::nullopt;
    if (!going && v.meat < v.carry) return std::nullopt;
    const SiteView* house = nullptr;
    for (const SiteView& s : v.sites) {
        if (!s.Built() || s.type != "House") continue;
        if (going && !m.key.empty() && s.Key() != m.key) continue;
        if (!house || Distance(v.chief, s.load) < Distance(v.chief, house->load)) house = &s;
    }
    if (!house) return std::nullopt;
    if (going) {
        Mark(m, v.meat, v.time);
        if (StandingStale(m, v.time)) return std::nullopt;
    }
    m.key = house->Key();
    return GoToSite(v, Task::Sell, *house, "sell meat at " + house->Key());
}

// ---- gold into sites ----

std::optional<Decision> Rules::PayGold(const View& v, Memory& m, bool going) {
    const SiteView* site = nullptr;
    for (const SiteView& s : v.sites) {
        if (!s.Unlocked() || s.priceType != "Gold" || s.remaining <= 0) continue;
        if (going) {
            if (s.Key() == m.key) site = &s;
            continue;
        }
        if (Skipped(m, s.Key(), v.time)) continue;
        // The sites in the order the stage offers them: the earlier area first, then the cheaper; the wallet
        // saves for that one rather than paying a later one first.
        if (!site || s.areaNo < site->areaNo || (s.areaNo == site->areaNo && s.remaining < site->remaining)) site = &s;
    }
    if (!going && site && v.gold < site->remaining) return std::nullopt;
    if (!site || v.gold <= 0) return std::nullopt;
    if (going) {
        Mark(m, site->remaining, v.time);
        if (StandingStale(m, v.time)) {
            m.skipUntil[site->Key()] = v.time + kSkipFor;
            return std::nullopt;
        }
    }
    m.key = site->Key();
    return GoToSite(v, Task::PayGold, *site, "pay gold into " + site->Key());
}

// ---- crews ----

std::optional<Decision> Rules::Upgrade(const View& v, Memory& m, bool going) {
    const SiteView* house = nullptr;
    for (const SiteView& s : v.sites) {
        if (!IsCrewHouse(s) || !s.Built() || !s.upgradePrice) continue;
        if (going ? s.Key() != m.key : (Skipped(m, s.Key(), v.time) || v.teeth < *s.upgradePrice)) continue;
        if (!house || *s.upgradePrice < *house->upgradePrice) house = &s;
    }
    if (!house) return std::nullopt;
    if (going) {
        if (house->crewLevel != m.mark && m.mark != std::numeric_limits<int>::min()) return std::nullopt; // bought
        if (v.teeth < *house->upgradePrice) return std::nullopt;
        if (m.mark == std::numeric_limits<int>::min()) m.mark = house->crewLevel;
        if (StandingStale(m, v.time)) {
            m.skipUntil[house->Key()] = v.time + kSkipFor;
            return std::nullopt;
        }
    } else {
        m.mark = house->crewLevel;
    }
    m.key = house->Key();
    if (house->panelShown && v.time - m.lastClickAt > kClickEvery) {
        m.lastClickAt = v.time;
        return Make(Task::Upgrade, "upgrade the crew of " + house->Key(), Press(Controls::CrewUpgrade(*house)));
    }
    return GoToSite(v, Task::Upgrade, *house, "upgrade the crew of " + house->Key());
}

std::optional<Decision> Rules::Train(const View& v, Memory& m, bool going) {
    const SiteView* house = nullptr;
    for (const SiteView& s : v.sites) {
        if (!IsCrewHouse(s) || !s.Built() || s.crewCount >= s.crewMax) continue;
        if (going ? s.Key() != m.key : Skipped(m, s.Key(), v.time)) continue;
        if (!house || Distance(v.chief, s.load) < Distance(v.chief, house->load)) house = &s;
    }
    if (!house) return std::nullopt;
    if (going) {
        Mark(m, house->crewCount, v.time);
        if (StandingStale(m, v.time)) {
            m.skipUntil[house->Key()] = v.time + kSkipFor;
            return std::nullopt;
        }
    }
    m.key = house->Key();
    return GoToSite(v, Task::Train, *house,
                    fmt::format("train {} crew {}/{}", house->type, house->crewCount, house->crewMax));
}

// ---- the forge ----

int Rules::ForgeBudget(const View& v) const {
    // Sites first: a waiting gold site keeps what it still needs. While the wallet is short of it, the forge may
    // sell levels that cost little beside it, so the chief grows stronger while he saves.
    int reserve = 0;
    for (const SiteView& s : v.sites)
        if (s.Unlocked() && s.priceType == "Gold" && s.remaining > 0)
            reserve = reserve == 0 ? s.remaining : std::min(reserve, s.remaining);
    if (reserve > v.gold) return std::min(v.gold, reserve / kCheapBesideSite);
    return v.gold - reserve;
}

std::optional<Decision> Rules::Forge(const View& v, Memory& m, bool going) {
    const SiteView* forge = nullptr;
    for (const SiteView& s : v.sites)
        if (s.type == "Forge" && s.Built()) forge = &s;
    if (!forge) return std::nullopt;
    const int budget = ForgeBudget(v);
    auto affordable = [&](const ForgeItemView& item) {
        return !item.max && item.price && *item.price <= budget && (!item.requiredLevel || *item.requiredLevel <= v.level);
    };
    if (!going) {
        if (Skipped(m, forge->Key(), v.time)) return std::nullopt;
        bool worth = false;
        if (m.forgeSeen.empty()) worth = budget >= kFirstForgeVisit;
        for (const auto& [ability, item] : m.forgeSeen) worth = worth || affordable(item);
        if (!worth) return std::nullopt;
    }
    m.key = forge->Key();
    if (!v.forgeOpen) {
        if (going && m.mark == -1) return std::nullopt; // closed after shopping
        if (going && StandingStale(m, v.time)) {
            m.skipUntil[forge->Key()] = v.time + kSkipFor;
            return std::nullopt;
        }
        return GoToSite(v, Task::Forge, *forge, "go to the forge");
    }
    // At the screen: the cheapest level the budget and the chief's level allow, ties drawn by lot.
    const ForgeItemView* pick = nullptr;
    int ties = 0;
    for (const ForgeItemView& item : v.forge) {
        if (!item.canBuy || !affordable(item)) continue;
        if (!pick || *item.price < *pick->price) {
            pick = &item;
            ties = 1;
        } else if (*item.price == *pick->price && Chance() < 1.0f / static_cast<float>(++ties)) {
            pick = &item;
        }
    }
    if (v.time - m.lastClickAt <= kClickEvery) return Make(Task::Forge, "at the forge", Stand());
    m.lastClickAt = v.time;
    if (!pick) {
        m.mark = -1;
        return Make(Task::Forge, "leave the forge", Press(Controls::ForgeClose()));
    }
    m.progressAt = v.time;
    return Make(Task::Forge, fmt::format("buy {} {}", pick->ability, pick->level + 1), Press(Controls::ForgeBuy(pick->ability)));
}

// ---- fighting ----

std::optional<Decision> Rules::Fight(const View& v, Memory& m, bool going) {
    const CampView* camp = nullptr;
    if (going) {
        camp = Camp(v, m.key);
        if (!camp || camp->allKill) return std::nullopt;
        // A fight in which nobody falls for a long while (the way there included) is lost: away, and back only
        // once stronger.
        Mark(m, camp->alive, v.time);
        if (v.time - m.progressAt > kFightPatience) {
            m.retreats[camp->Key()] = {m.fightPower, camp->alive};
            return std::nullopt;
        }
    } else {
        // The opening's pigs first: its fence stands until they are dead.
        if (v.tutorialFence) return std::nullopt;
        const int reach = v.ReachableArea();
        for (const CampView& c : v.camps) {
            // A camp whose last warrior fell out of its battle still stands until the chief walks back in.
            if (c.allKill || c.areaNo > reach) continue;
            if (camp && (c.areaNo > camp->areaNo || (c.areaNo == camp->areaNo && c.id > camp->id))) continue;
            camp = &c;
        }
        if (!camp || Skipped(m, camp->Key(), v.time)) return std::nullopt;
        // A fight broken off for an ad goes on with less health than a new one wants.
        const bool resumed = m.adBreakCamp == camp->Key();
        if (v.hp < (resumed ? kResumeHealth : kFightStartHealth) * v.maxHp) return std::nullopt;
        // After running from it: back only once stronger than when that fight began, or once fewer are left.
        if (auto it = m.retreats.find(camp->Key()); it != m.retreats.end())
            if (Power(v) < kStrongerBy * it->second.power && camp->alive >= it->second.alive) return std::nullopt;
        m.adBreakCamp.clear();
        m.fightPower = Power(v);
        m.fightCrew = static_cast<int>(v.crews.size());
    }
    m.key = camp->Key();
    const std::string goal = fmt::format("fight camp {} ({} of {} left)", camp->Key(), camp->alive, camp->total);
    if (v.enterTribe || camp->battle) {
        const CreatureView* foe = NearestLiving(v.warriors, v.chief, camp->areaNo, camp->id);
        if (foe && Distance(foe->position, v.chief) > 5.5f) return Make(Task::Fight, goal, WalkTo(foe->position, kThrowReach));
        return Make(Task::Fight, goal, Stand());
    }
    return Make(Task::Fight, goal, WalkTo(camp->Target(), 3.0f));
}

std::optional<Decision> Rules::Retreat(const View& v, Memory& m, bool going) {
    if (!going || !m.place) return std::nullopt;
    const bool safe = !v.enterTribe && !UnderAttack(v);
    if (Distance(v.chief, *m.place) > 1.0f) return Make(Task::Retreat, "run from the fight", WalkTo(*m.place, 0.8f));
    if (safe) return std::nullopt; // out of reach: resting is the next rule's business
    // Still chased: further back.
    m.place = Point{m.place->x, std::max(2.0f, m.place->z - kRetreatDistance * 0.5f)};
    return Make(Task::Retreat, "run further", WalkTo(*m.place, 0.8f));
}

std::optional<Decision> Rules::Heal(const View& v, Memory& m, bool going) {
    if (going ? v.hp >= kHealUntil * v.maxHp : v.hp >= kHealBelow * v.maxHp) return std::nullopt;
    if (UnderAttack(v)) {
        m.place = Point{v.chief.x * 0.5f, std::max(2.0f, v.chief.z - kRetreatDistance)};
        return Make(Task::Heal, "get away to rest", WalkTo(*m.place, 0.8f));
    }
    m.key = "rest";
    // Health comes back only away from the sites' pads: rest in the middle of the way, and somewhere else if
    // it does not come back there.
    if (!going || !m.place) m.place = Point{0.0f, v.chief.z};
    while (v.PadAt(*m.place, kPadMargin)) m.place->z += kRestMove;
    Mark(m, static_cast<int>(v.hp), v.time);
    if (m.arrivedAt >= 0.0 && v.time - std::max(m.arrivedAt, m.progressAt) > kStandPatience) {
        m.place = Point{m.place->x, m.place->z + kRestMove};
        m.arrivedAt = -1.0;
        m.progressAt = v.time;
    }
    if (Distance(v.chief, *m.place) > 0.8f) return Make(Task::Heal, "go to rest", WalkTo(*m.place, 0.5f));
    return Make(Task::Heal, "rest", Stand());
}

// ---- hunting ----

std::optional<Decision> Rules::Hunt(const View& v, Memory& m, bool going) {
    // The opening's hunt is a lesson, not a load: the pig the arrow shows, however full the back.
    if (v.tutorialFence && v.tutorialTarget) {
        const CreatureView* pig = NearestLiving(v.animals, *v.tutorialTarget);
        if (!pig) return std::nullopt;
        m.key = "opening";
        m.place = pig->position;
        if (Distance(v.chief, pig->position) <= kThrowReach + 0.5f) return Make(Task::Hunt, "the opening's hunt", Stand());
        return Make(Task::Hunt, "the opening's hunt", WalkTo(pig->position, kThrowReach));
    }
    if (v.meat >= v.carry) return std::nullopt;
    // Dinosaurs are big game: with full health and a crew, the nearest one that does not swallow the chief.
    const bool strong = v.hp >= kDinoHuntHealth * v.maxHp && static_cast<int>(v.crews.size()) >= kDinoHuntCrew;
    auto huntable = [&](const CreatureView& c) {
        return !c.dead && c.kind != "Trex"; // its swallow fells the chief at once
    };
    const CreatureView* prey = nullptr;
    if (going) {
        if (!m.place) return std::nullopt;
        float bestD = 6.0f; // the one chased: the living animal nearest to where it was last seen
        for (const auto* list : {&v.animals, &v.dinos})
            for (const CreatureView& a : *list) {
                if (a.dead) continue;
                const float d = Distance(a.position, *m.place);
                if (d < bestD) {
                    bestD = d;
                    prey = &a;
                }
            }
        if (!prey || !Reachable(v, prey->position)) return std::nullopt;
    } else {
        const CreatureView* first = nullptr;
        const CreatureView* second = nullptr;
        for (const CreatureView& a : v.animals) {
            if (a.dead || Skipped(m, PlaceKey("animal", a.position), v.time)) continue;
            if (a.hurt && v.hp < kHealBelow * v.maxHp) continue;
            if (!Reachable(v, a.position)) continue;
            const float d = Distance(v.chief, a.position);
            if (!first || d < Distance(v.chief, first->position)) {
                second = first;
                first = &a;
            } else if (!second || d < Distance(v.chief, second->position)) {
                second = &a;
            }
        }
        prey = second && Chance() < kSecondChoice ? second : first;
        if (strong) {
            const CreatureView* big = nullptr;
            for (const CreatureView& d : v.dinos) {
                if (!huntable(d) || Skipped(m, PlaceKey("animal", d.position), v.time) || !Reachable(v, d.position)) continue;
                if (!big || Distance(v.chief, d.position) < Distance(v.chief, big->position)) big = &d;
            }
            if (big && (!prey || Distance(v.chief, big->position) < 2.0f * Distance(v.chief, prey->position))) prey = big;
        }
        if (!prey) return std::nullopt;
        m.key = PlaceKey("animal", prey->position);
    }
    m.place = prey->position;
    const std::string goal = "hunt a " + prey->kind;
    // On a site's pad the chief pays or trains instead of throwing: he steps off it toward the prey.
    if (v.PadAt(v.chief, kPadMargin)) return Make(Task::Hunt, goal, WalkTo(prey->position, 1.5f));
    if (Distance(v.chief, prey->position) <= kThrowReach + 0.5f) return Make(Task::Hunt, goal, Stand());
    return Make(Task::Hunt, goal, WalkTo(prey->position, kThrowReach));
}

} // namespace chiefdom::bot
