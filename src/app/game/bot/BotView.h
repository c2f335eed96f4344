#pragma once
// What the automatic player sees: the state dump read into plain records. It is the stand-in for the screen
// (counters, the chief's bar, price plates, the forge and crew panels, creatures and warriors in view), so the
// rules never touch a game object. Keys a build does not dump yet read as empty.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace chiefdom::bot {

struct Point {
    float x = 0.0f;
    float z = 0.0f;
};
float Distance(const Point& a, const Point& b);

struct SiteView {
    int areaNo = 0;
    int id = 0;
    std::string type;      // "House", "SpearHouse", ...
    std::string priceType; // "Gold", "Meat"
    std::string state;     // "locked", "unlocked", "built"
    int price = 0;
    int remaining = 0;
    Point load; // where a restart puts the chief, just outside the pad
    Point pad;  // the pad the chief stands on to pay or train
    float padRadius = 0.0f;
    // Crew houses: the panel's figures.
    bool crewHouse = false;
    int crewCount = 0;
    int crewMax = 0;
    int crewLevel = 1;
    std::optional<int> upgradePrice; // the next level's price in teeth; none at the top level
    bool panelShown = false;

    std::string Key() const; // "1:1:House"
    std::string Target() const { return "site:" + Key(); }
    bool Built() const { return state == "built"; }
    bool Unlocked() const { return state == "unlocked"; }
};

struct CampView {
    int areaNo = 0;
    int id = 0;
    int alive = 0;
    int total = 0;
    bool allKill = false;
    bool battle = false;
    std::string Key() const; // "1:1"
    std::string Target() const { return "tribe:" + Key(); }
};

// A warrior, an animal or a dinosaur: something that fights or can be hunted.
struct CreatureView {
    std::string kind; // the animal's, dinosaur's or warrior's type
    int areaNo = 0;   // warriors: their camp's area; animals and dinosaurs: the area they stand in
    int id = 0;       // warriors: their camp's id
    Point position;
    float hp = 0.0f;
    float maxHp = 0.0f;
    bool dead = false;
    bool hurt = false;     // animals: hurt, so an armed one fights back
    std::string target;    // warriors and dinosaurs: "chief", "crew" or empty
};

struct LootView {
    std::string itemType; // "Meat", "Teeth", ...
    Point position;
};

struct ForgeItemView {
    std::string ability; // "Speed", "Hp", "Damage", "Carry"
    int level = 1;
    bool max = false;
    std::optional<int> price;
    std::optional<int> requiredLevel;
    bool canBuy = false;
};

struct PortalView {
    std::string name;
    int areaNo = 0;
    Point position;
};

struct PopupView {
    std::string name;
    std::vector<std::string> buttons; // object paths, for clicks
};

struct CrewMemberView {
    std::string type;
    float hp = 0.0f;
    float maxHp = 0.0f;
};

struct View {
    double time = 0.0;
    bool playing = false; // the stage stands and play has started
    int gold = 0;
    int teeth = 0;
    int exp = 0;

    // The chief.
    bool hasChief = false;
    Point chief;
    float hp = 0.0f;
    float maxHp = 0.0f;
    int level = 1;
    float damage = 0.0f;
    int carry = 0;
    int meat = 0;
    bool dead = false;
    bool inputLocked = false;
    std::string chiefState;

    std::vector<SiteView> sites;
    std::vector<int> openAreas; // area numbers whose way on is open
    int areaCount = 0;
    std::vector<CampView> camps;
    std::vector<CreatureView> warriors;
    std::vector<CreatureView> animals;
    std::vector<CreatureView> dinos;
    std::vector<LootView> loot;
    std::vector<CrewMemberView> crews;
    std::vector<PortalView> portals;
    std::vector<PopupView> popups;

    bool forgeOpen = false;
    std::vector<ForgeItemView> forge;

    bool tribeBattle = false; // a camp's battle runs
    bool enterTribe = false;  // the chief stands in a camp's range
    bool stageClear = false;
    bool loading = false;
    bool enteringPortal = false;

    // The ad on screen, if any, and the notice that one is coming.
    bool adComing = false;
    bool adShowing = false;
    bool adCloseAllowed = false;
    std::string adFormat;

    // The opening, where the build dumps it.
    bool tutorialKnown = false;
    bool tutorialFinished = true;
    std::string tutorialStep;
    std::optional<Point> tutorialTarget; // where the opening's arrow points
    bool tutorialFence = false;          // the opening's fence still stands (its pigs live)

    bool AreaOpen(int areaNo) const;
    int OpenAreaCount() const { return static_cast<int>(openAreas.size()); }
    // The highest area the chief can walk into: 1, plus one for each area whose way on is open.
    int ReachableArea() const;
    int BuiltCount() const;
    int CrewCount(const std::string& type) const;
    const SiteView* Site(int areaNo, int id, const std::string& type) const;
    // The site whose pad reaches within `margin` of the point, if any (standing there pays or trains instead
    // of fighting).
    const SiteView* PadAt(const Point& p, float margin) const;
};

// Reads a state dump. Never throws: missing or mistyped keys give the defaults above.
View ReadView(const nlohmann::ordered_json& dump);

} // namespace chiefdom::bot
