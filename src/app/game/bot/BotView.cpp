/*
 * Turns one JSON state dump into a View of plain records and answers small questions about it.
 * ReadView walks the dump section by section through the helpers At, Get, List and ReadPoint,
 * which put a default in place of a missing or mistyped value, so a partial dump still gives a
 * usable View. The View's own methods then search those records without touching the JSON again.
 */
#include "game/bot/BotView.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace chiefdom::bot {

namespace {

using ojson = nlohmann::ordered_json;

// A static null, so At can return a reference that outlives the call when there is nothing to
// point to.
const ojson& Empty() {
    static const ojson empty;
    return empty;
}

// Lookups can be chained: a missing outer key gives null, and At on null gives null again, so
// At(At(dump, "ads"), "showing") needs no checks between.
const ojson& At(const ojson& j, const char* key) {
    if (!j.is_object()) return Empty();
    auto it = j.find(key);
    return it == j.end() ? Empty() : *it;
}

// The JSON type must match the kind of T, or the fallback is used: gold stored as the text "12"
// reads as 0, not 12. A fraction read as an int is cut, so 3.7 gives 3.
template <class T>
T Get(const ojson& j, const char* key, T fallback) {
    const ojson& v = At(j, key);
    if constexpr (std::is_same_v<T, bool>) {
        return v.is_boolean() ? v.get<bool>() : fallback;
    } else if constexpr (std::is_arithmetic_v<T>) {
        return v.is_number() ? v.get<T>() : fallback;
    } else {
        return v.is_string() ? v.get<std::string>() : fallback;
    }
}

// Keeps "no figure" apart from 0, which a plain Get with a fallback of 0 would merge.
std::optional<int> OptionalInt(const ojson& j, const char* key) {
    const ojson& v = At(j, key);
    if (!v.is_number()) return std::nullopt;
    return v.get<int>();
}

// Positions are dumped as three numbers and the middle one is dropped: [4, 1, 7] becomes x 4, z 7.
// A short or non-numeric array gives the point 0, 0, which a caller can't tell from a real one.
Point ReadPoint(const ojson& v) {
    if (!v.is_array() || v.size() < 3 || !v[0].is_number() || !v[2].is_number()) return {};
    return {v[0].get<float>(), v[2].get<float>()};
}

// An object or a text under the key counts as an empty list, so the loops in ReadView run zero
// times instead of walking its values.
const ojson& List(const ojson& dump, const char* key) {
    static const ojson none = ojson::array();
    const ojson& v = At(dump, key);
    return v.is_array() ? v : none;
}

bool DeadState(const std::string& state) { return state == "Die" || state == "RideDie"; }

} // namespace

float Distance(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.z - b.z); }

std::string SiteView::Key() const { return fmt::format("{}:{}:{}", areaNo, id, type); }
std::string CampView::Key() const { return fmt::format("{}:{}", areaNo, id); }

bool View::AreaOpen(int areaNo) const {
    return std::find(openAreas.begin(), openAreas.end(), areaNo) != openAreas.end();
}

// Counts up from area 1 while the way on is open and stops at the last area. With three areas,
// none open gives 1, area 1 open gives 2, and all open gives 3. A gap ends the count: if just area
// 2 is open, the answer is still 1.
int View::ReachableArea() const {
    int area = 1;
    while (AreaOpen(area) && area < std::max(areaCount, 1)) ++area;
    return area;
}

int View::BuiltCount() const {
    return static_cast<int>(std::count_if(sites.begin(), sites.end(), [](const SiteView& s) { return s.Built(); }));
}

int View::CrewCount(const std::string& type) const {
    return static_cast<int>(
        std::count_if(crews.begin(), crews.end(), [&](const CrewMemberView& c) { return c.type == type; }));
}

// The number, id and type must all match. The pointer goes into this View's sites, so it is good
// only while that list stays as it is.
const SiteView* View::Site(int areaNo, int id, const std::string& type) const {
    for (const SiteView& s : sites)
        if (s.areaNo == areaNo && s.id == id && s.type == type) return &s;
    return nullptr;
}

// Returns the first match in dump order, not the nearest. A radius of 0 means the dump gave no
// pad. With radius 2 and margin 0.5, a chief 2.4 away is on the pad and one 2.6 away is not.
const SiteView* View::PadAt(const Point& p, float margin) const {
    for (const SiteView& s : sites)
        if (s.padRadius > 0.0f && s.state != "locked" && Distance(p, s.pad) <= s.padRadius + margin) return &s;
    return nullptr;
}

View ReadView(const ojson& dump) {
    View v;
    v.time = Get(dump, "time", 0.0);
    v.gold = Get(At(dump, "wallet"), "gold", 0);
    v.teeth = Get(At(dump, "wallet"), "teeth", 0);
    v.exp = Get(dump, "exp", 0);

    const ojson& chief = At(dump, "chief");
    // Without a chief object his fields keep their defaults, and playing below stays false
    // whatever the flags say.
    v.hasChief = chief.is_object();
    if (v.hasChief) {
        v.chief = ReadPoint(At(chief, "position"));
        v.hp = Get(chief, "hp", 0.0f);
        v.maxHp = Get(chief, "maxHp", 0.0f);
        v.level = Get(chief, "level", 1);
        v.damage = Get(chief, "damage", 0.0f);
        v.carry = Get(chief, "carry", 0);
        v.meat = Get(chief, "meat", 0);
        v.dead = Get(chief, "isDie", false);
        v.inputLocked = Get(chief, "inputLocked", false);
        v.chiefState = Get(chief, "state", std::string());
    }

    for (const ojson& s : List(dump, "sites")) {
        SiteView site;
        site.areaNo = Get(s, "areaNo", 0);
        site.id = Get(s, "id", 0);
        site.type = Get(s, "buildType", std::string());
        site.priceType = Get(s, "priceType", std::string());
        site.state = Get(s, "state", std::string());
        site.price = Get(s, "price", 0);
        site.remaining = Get(s, "remaining", 0);
        site.load = ReadPoint(At(s, "playerLoad"));
        site.pad = ReadPoint(At(At(s, "pad"), "position"));
        site.padRadius = Get(At(s, "pad"), "radius", 0.0f);
        const ojson& training = At(s, "training");
        // Having a training object is what marks a site as a crew house; its type name plays no
        // part.
        if (training.is_object()) {
            site.crewHouse = true;
            site.crewCount = Get(training, "count", 0);
            site.crewMax = Get(training, "max", 0);
            site.crewLevel = Get(training, "level", 1);
            site.upgradePrice = OptionalInt(training, "upgradePrice");
            site.panelShown = Get(training, "panelShown", false);
        }
        v.sites.push_back(std::move(site));
    }

    for (const ojson& a : List(dump, "areas")) {
        // Open or not, each listed area counts, which gives ReachableArea its upper limit.
        ++v.areaCount;
        if (Get(a, "open", false)) v.openAreas.push_back(Get(a, "areaNo", 0));
    }

    for (const ojson& t : List(dump, "tribes")) {
        CampView camp;
        camp.areaNo = Get(t, "areaNo", 0);
        camp.id = Get(t, "id", 0);
        camp.alive = Get(t, "alive", 0);
        camp.total = Get(t, "total", 0);
        camp.allKill = Get(t, "allKill", false);
        camp.battle = Get(t, "battle", false);
        v.camps.push_back(camp);
    }

    for (const ojson& e : List(dump, "enemies")) {
        CreatureView w;
        w.kind = Get(e, "enemyType", std::string());
        w.areaNo = Get(e, "areaNo", 0);
        w.id = Get(e, "id", 0);
        w.position = ReadPoint(At(e, "position"));
        w.hp = Get(e, "hp", 0.0f);
        w.maxHp = Get(e, "maxHp", 0.0f);
        // Zero health means dead only when the maximum is known. Without that check a dump lacking
        // health figures would show every warrior as dead.
        w.dead = DeadState(Get(e, "state", std::string())) || (w.maxHp > 0.0f && w.hp <= 0.0f);
        w.target = Get(e, "target", std::string());
        v.warriors.push_back(std::move(w));
    }

    for (const ojson& a : List(dump, "animals")) {
        CreatureView animal;
        animal.kind = Get(a, "animalType", std::string());
        animal.position = ReadPoint(At(a, "position"));
        animal.hp = Get(a, "hp", 0.0f);
        animal.maxHp = Get(a, "maxHp", 0.0f);
        animal.dead = Get(a, "isDie", false);
        animal.hurt = Get(a, "isDamage", false);
        v.animals.push_back(std::move(animal));
    }

    for (const ojson& d : List(dump, "dinos")) {
        CreatureView dino;
        // The name stands in where a dump has no dinoType.
        dino.kind = Get(d, "dinoType", Get(d, "name", std::string()));
        dino.areaNo = Get(d, "areaNo", 0);
        dino.position = ReadPoint(At(d, "position"));
        dino.hp = Get(d, "hp", 0.0f);
        dino.maxHp = Get(d, "maxHp", 0.0f);
        dino.dead = Get(d, "isDie", false) || DeadState(Get(d, "state", std::string()));
        dino.hurt = Get(d, "isDamage", false);
        dino.target = Get(d, "target", std::string());
        v.dinos.push_back(std::move(dino));
    }

    for (const ojson& l : List(dump, "loot"))
        v.loot.push_back({Get(l, "itemType", std::string()), ReadPoint(At(l, "position"))});

    for (const ojson& c : List(dump, "crews"))
        v.crews.push_back({Get(c, "crewType", std::string()), Get(c, "hp", 0.0f), Get(c, "maxHp", 0.0f)});

    for (const ojson& p : List(dump, "portals"))
        v.portals.push_back({Get(p, "name", std::string()), Get(p, "areaNo", 0), ReadPoint(At(p, "position"))});

    for (const ojson& p : List(dump, "popups")) {
        PopupView popup;
        popup.name = Get(p, "name", std::string());
        for (const ojson& b : List(p, "buttons"))
            if (b.is_string()) popup.buttons.push_back(b.get<std::string>());
        v.popups.push_back(std::move(popup));
    }

    const ojson& forge = At(dump, "forge");
    v.forgeOpen = Get(forge, "open", false);
    for (const ojson& i : List(forge, "items")) {
        ForgeItemView item;
        item.ability = Get(i, "ability", std::string());
        item.level = Get(i, "level", 1);
        item.max = Get(i, "max", false);
        item.price = OptionalInt(i, "price");
        item.requiredLevel = OptionalInt(i, "requiredLevel");
        item.canBuy = Get(i, "canBuy", false);
        v.forge.push_back(std::move(item));
    }

    const ojson& flags = At(dump, "flags");
    v.playing = v.hasChief && Get(flags, "startPlay", false);
    v.tribeBattle = Get(flags, "IsTribeBattle", false);
    v.enterTribe = Get(flags, "IsEnterTribe", false);
    v.stageClear = Get(flags, "stageClear", false);
    v.enteringPortal = Get(flags, "IsEnterPortal", false);
    v.loading = Get(dump, "loading", false);

    v.adComing = Get(At(dump, "ads"), "coffeeBreak", false);
    const ojson& showing = At(At(dump, "ads"), "showing");
    // An object here means an ad is on screen; the close permission and format are read only then.
    v.adShowing = showing.is_object();
    if (v.adShowing) {
        v.adCloseAllowed = Get(showing, "closeAllowed", false);
        v.adFormat = Get(showing, "format", std::string());
    }

    const ojson& tutorial = At(dump, "tutorial");
    v.tutorialKnown = tutorial.is_object();
    if (v.tutorialKnown) {
        // A tutorial object that doesn't say counts as finished, so the opening is taken to be
        // running only when the dump says so.
        v.tutorialFinished = Get(tutorial, "finished", true);
        const ojson& step = At(tutorial, "step");
        // The step may be a name or a number; a number becomes its text, so 3 reads as "3".
        v.tutorialStep = step.is_string() ? step.get<std::string>() : step.is_number() ? step.dump() : std::string();
        const ojson& target = At(At(tutorial, "arrow"), "target");
        // Left unset without an array, so "no arrow" is not mistaken for an arrow at 0, 0.
        if (target.is_array()) v.tutorialTarget = ReadPoint(target);
        v.tutorialFence = Get(tutorial, "propsShown", false);
    }
    return v;
}

} // namespace chiefdom::bot
