#pragma once
// The automatic player's choices: a short list of rules a person plays by, tried in order each time the bot
// looks at the screen. A task, once begun, goes on until it is done or stops getting anywhere; only an ad,
// a popup or danger breaks into it. Every number the rules use is at the top of BotRules.cpp.
#include "game/bot/BotView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace chiefdom::bot {

// What the hands do until the next look.
struct Action {
    enum class Kind { Stand, Walk, Click };
    Kind kind = Kind::Stand;
    std::string target;         // a runner target ("site:1:1:House", "tribe:1:1", "portal:1"), followed as it moves
    std::optional<Point> point; // or a place seen on the screen
    float reach = 1.0f;         // how close counts as there
    std::string click;          // the button's object path
};

enum class Task { None, Wait, CloseAd, Popup, Tutorial, Collect, Sell, PayMeat, PayGold, Upgrade, Train, Forge,
                  Fight, Retreat, Heal, Hunt, Portal };
const char* TaskName(Task task);

struct Decision {
    Task task = Task::None;
    std::string goal; // what for, in a few words ("pay site 1:1:House")
    Action action;
};

// What the player remembers between looks.
struct Memory {
    Task task = Task::None;
    std::string key;            // the task's object: a site, a camp, an ability...
    double startedAt = 0.0;     // when the task began
    double progressAt = 0.0;    // when it last got somewhere
    double arrivedAt = -1.0;    // when the hands reached where the task sent them (set by the driver)
    bool blocked = false;       // the stick is pushed but the chief does not move (set by the driver)
    int mark = 0;               // the task's own progress figure at progressAt
    std::optional<Point> place; // hunting or collecting: where the thing was last seen
    double lastClickAt = -1e9;
    // Camps the chief ran from, with his strength then and how many warriors were left.
    struct Retreat {
        float power = 0.0f;
        int alive = 0;
    };
    std::map<std::string, Retreat> retreats;
    std::string adBreakCamp; // the camp whose fight an ad broke off
    float fightPower = 0.0f; // the chief's strength when the fight at hand began
    int fightCrew = 0;       // and his crew then
    float hpSeen = 0.0f;     // the chief's health at the last look, and when
    double hpSeenAt = 0.0;
    float hurtRate = 0.0f;   // health lost a second, lately
    // Things that did not work out lately (unreachable loot, a site that takes nothing), until when to skip them.
    std::map<std::string, double> skipUntil;
    // The forge's prices and level gates as last seen on its screen.
    std::map<std::string, ForgeItemView> forgeSeen;
    double revivalAskedAt = -1e9; // when the revive button was last pressed
};

// The game's own numbers the rules need to read the screen (button paths, the base camp's kind).
struct Controls {
    static std::string AdClose();
    static std::string ForgeBuy(const std::string& ability);
    static std::string ForgeClose();
    static std::string CrewUpgrade(const SiteView& house);
    static std::string Revive();
    static std::string BackToCamp();
};

class Rules {
public:
    // `reachable` says whether the chief can walk from one place to another (the way is not fenced off).
    Rules(std::uint32_t seed, std::function<bool(const Point& from, const Point& to)> reachable);

    Decision Decide(const View& view, Memory& memory);

    // The chief's fighting strength as the rules weigh it: health times damage, crews added.
    static float Power(const View& view);

private:
    std::optional<Decision> Interrupt(const View& v, Memory& m);
    // The chief is down and the revival popup asks: revive through a rewarded ad, or back to camp.
    std::optional<Decision> Revival(const View& v, Memory& m);
    std::optional<Decision> Continue(const View& v, Memory& m);
    std::optional<Decision> Begin(const View& v, Memory& m);

    std::optional<Decision> Collect(const View& v, Memory& m, bool going);
    std::optional<Decision> PayMeat(const View& v, Memory& m, bool going);
    std::optional<Decision> Sell(const View& v, Memory& m, bool going);
    std::optional<Decision> PayGold(const View& v, Memory& m, bool going);
    std::optional<Decision> Upgrade(const View& v, Memory& m, bool going);
    std::optional<Decision> Train(const View& v, Memory& m, bool going);
    std::optional<Decision> Forge(const View& v, Memory& m, bool going);
    std::optional<Decision> Fight(const View& v, Memory& m, bool going);
    std::optional<Decision> Retreat(const View& v, Memory& m, bool going);
    std::optional<Decision> Heal(const View& v, Memory& m, bool going);
    std::optional<Decision> Hunt(const View& v, Memory& m, bool going);

    // Walks to a site, through a portal when that is much shorter, and stands on its pad once there.
    Decision GoToSite(const View& v, Task task, const SiteView& site, const std::string& goal) const;
    // The gold the forge may spend now: what a waiting gold site does not need.
    int ForgeBudget(const View& v) const;
    bool Reachable(const View& v, const Point& to) const;
    bool Skipped(const Memory& m, const std::string& key, double now) const;
    float Chance();

    std::mt19937 rng_;
    std::function<bool(const Point&, const Point&)> reachable_;
    float retreatBelow_; // the share of health at which the chief leaves a fight
};

} // namespace chiefdom::bot
