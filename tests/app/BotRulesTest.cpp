// The automatic player's rules on screens made by hand: what a player would do next, and that a task once begun
// is carried through.
#include "game/bot/BotRules.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace chiefdom::bot {
namespace {

using ojson = nlohmann::ordered_json;

// One building site as the screen's JSON describes it. The id is fixed at 1, which is why the
// expected targets read "site:area:1:type". Sites of the same area share one loading spot, so
// tests tell them apart by type.
ojson Site(int area, const char* type, const char* price, const char* state, int remaining, ojson training = nullptr) {
    // The full price is at least 30, so a built site with nothing remaining still has one:
    // remaining 0 gives price 30, remaining 150 gives 150.
    ojson s = {{"areaNo", area},     {"id", 1},          {"buildType", type},
               {"priceType", price}, {"state", state},   {"price", std::max(remaining, 30)},
               {"remaining", remaining}, {"playerLoad", {area == 1 ? -9.0 : 12.0, 0.0, area == 1 ? 15.0 : 56.0}}};
    // The key is left out entirely for houses that train nobody, instead of being written as null.
    if (!training.is_null()) s["training"] = training;
    return s;
}

// The first area after its conquest: the house built, the spear house built with a full crew, the forge built;
// the chief in the middle of the way with full health and nothing on his back.
ojson Screen() {
    // Tests reach into this by position: sites[1] is the spear house and sites[2] the forge, so
    // their order must stay. Unchanged, this screen gives the rules nothing to do, as the table's
    // last case checks; whatever a test adds is therefore what drives the decision.
    return {{"time", 100.0},
            {"wallet", {{"gold", 0}, {"teeth", 0}}},
            {"chief",
             {{"position", {0.0, 0.0, 20.0}}, {"hp", 100}, {"maxHp", 100}, {"damage", 10}, {"carry", 5}, {"meat", 0},
              {"level", 1}, {"isDie", false}, {"inputLocked", false}}},
            {"sites",
             {Site(1, "House", "Gold", "built", 0),
              Site(1, "SpearHouse", "Gold", "built", 0,
                   {{"count", 3}, {"max", 3}, {"level", 1}, {"upgradePrice", 5}, {"panelShown", false}}),
              Site(1, "Forge", "Gold", "built", 0)}},
            {"areas", {{{"areaNo", 1}, {"open", true}}, {{"areaNo", 2}, {"open", false}}}},
            {"flags", {{"startPlay", true}}},
            {"tribes", ojson::array()},
            {"enemies", ojson::array()},
            {"animals", ojson::array()},
            {"loot", ojson::array()},
            {"crews", ojson::array()},
            {"forge", {{"open", false}, {"items", ojson::array()}}},
            {"ads", {{"showing", nullptr}}}};
}

ojson Pig(double x, double z) { return {{"animalType", "Pig"}, {"position", {x, 0.0, z}}, {"isDie", false}}; }

// canBuy and requiredLevel are set independently, so a test can offer an item that is marked as
// buyable yet asks for a higher level than the chief has.
ojson ForgeItem(const char* ability, int price, bool canBuy, int requiredLevel = 1) {
    return {{"ability", ability}, {"level", 1},      {"max", false}, {"price", price},
            {"requiredLevel", requiredLevel}, {"canBuy", canBuy}};
}

// Keeps the rules and their memory together from one Decide to the next, which is what tests of
// several steps depend on. Copying a Harness copies both, so one history can be continued in
// several ways.
struct Harness {
    explicit Harness(std::function<bool(const Point&, const Point&)> reachable = nullptr)
        : rules(7, std::move(reachable)) {}
    // The screen passes through ReadView first, so a misspelt key in a test's JSON changes what
    // the rules see.
    Decision Decide(const ojson& screen) { return rules.Decide(ReadView(screen), memory); }
    Rules rules;
    Memory memory;
};

// Each case changes one fresh Screen() and asks for a single decision from a new Harness, so no
// case inherits a task from the one before. An empty target means that neither a walk nor a press
// is expected.
TEST(BotRules, FirstThingsFirst) {
    struct Case {
        const char* name;
        std::function<void(ojson&)> screen;
        Task task;
        std::string target; // the walk's runner target, or the button pressed
    };
    const std::vector<Case> cases = {
        {"an ad that may be closed is closed",
         [](ojson& s) { s["ads"]["showing"] = {{"format", "INTER"}, {"closeAllowed", true}}; }, Task::CloseAd,
         Controls::AdClose()},
        {"an ad still counting down is watched",
         [](ojson& s) { s["ads"]["showing"] = {{"format", "INTER"}, {"closeAllowed", false}}; }, Task::CloseAd, ""},
        {"a full back goes to the house", [](ojson& s) { s["chief"]["meat"] = 5; }, Task::Sell, "site:1:1:House"},
        {"a site that wants meat gets it before the house",
         [](ojson& s) {
             // Carry is 5 in Screen(), so 5 meat is a full back, the same load that goes to the
             // house in the case before.
             s["chief"]["meat"] = 5;
             s["sites"].push_back(Site(2, "AxeHouse", "Meat", "unlocked", 25));
         },
         Task::PayMeat, "site:2:1:AxeHouse"},
        {"a site the wallet can finish is paid",
         [](ojson& s) {
             // 160 gold covers the 150 still to pay.
             s["wallet"]["gold"] = 160;
             s["sites"].push_back(Site(2, "House", "Gold", "unlocked", 150));
         },
         Task::PayGold, "site:2:1:House"},
        {"a site the wallet cannot finish yet leaves the forge only what a cheap level costs beside it",
         [](ojson& s) {
             // This case and the next mark two sides of the saving rule: with 150 to pay, 120 gold
             // still allows a trip to the forge, while 8 gold does not.
             s["wallet"]["gold"] = 120;
             s["sites"].push_back(Site(2, "House", "Gold", "unlocked", 150));
         },
         Task::Forge, "site:1:1:Forge"},
        {"a site the wallet cannot finish yet keeps a small wallet from the forge",
         [](ojson& s) {
             s["wallet"]["gold"] = 8;
             s["sites"].push_back(Site(2, "House", "Gold", "unlocked", 150));
         },
         Task::Wait, ""},
        {"an earlier area's site is saved for before a later one the wallet could finish",
         [](ojson& s) {
             // The forge itself is now the unpaid site of area 1, so there is no built one to
             // spend at. 110 gold would finish the house for 100 in area 2, yet he saves for the
             // 150.
             s["wallet"]["gold"] = 110;
             s["sites"][2] = Site(1, "Forge", "Gold", "unlocked", 150);
             s["sites"].push_back(Site(2, "House", "Gold", "unlocked", 100));
         },
         Task::Wait, ""},
        {"the opening's pig is hunted however full the back, before any camp",
         [](ojson& s) {
             // With no sites there is nowhere to sell the full load. The arrow's target picks the
             // pig at (6, 30), although the one at (-2, 21) is much nearer to the chief at (0,
             // 20).
             s["chief"]["meat"] = 5;
             s["sites"] = ojson::array();
             s["tribes"].push_back({{"areaNo", 1}, {"id", 1}, {"alive", 4}, {"total", 4}});
             s["animals"].push_back(Pig(6.0, 30.0));
             s["animals"].push_back(Pig(-2.0, 21.0));
             s["tutorial"] = {{"step", "hunt"}, {"finished", false}, {"propsShown", true},
                              {"arrow", {{"target", {6.0, 0.0, 30.0}}, {"position", {6.0, 2.0, 30.0}}}}};
         },
         Task::Hunt, "6.0,30.0"},
        {"a dinosaur is big game for a chief at full health with his crew",
         [](ojson& s) {
             // The pig is the nearer animal, 20 away against about 25 for the dinosaur, so the
             // choice shows a preference and not just distance.
             s["animals"].push_back(Pig(0.0, 40.0));
             s["dinos"] = {{{"dinoType", "Triceratops"}, {"position", {4.0, 0.0, 45.0}}, {"state", "Idle"}}};
             s["crews"] = ojson::array();
             for (int i = 0; i < 3; ++i) s["crews"].push_back({{"crewType", "Spear"}, {"hp", 45}, {"maxHp", 45}});
         },
         Task::Hunt, "4.0,45.0"},
        {"the T-rex is never hunted",
         [](ojson& s) {
             // Here the dinosaur is about 6 away and the pig 20, and the crew is eight strong, yet
             // the pig is still chosen.
             s["animals"].push_back(Pig(0.0, 40.0));
             s["dinos"] = {{{"dinoType", "Trex"}, {"position", {4.0, 0.0, 25.0}}, {"state", "Idle"}}};
             s["crews"] = ojson::array();
             for (int i = 0; i < 8; ++i) s["crews"].push_back({{"crewType", "Spear"}, {"hp", 45}, {"maxHp", 45}});
         },
         Task::Hunt, "0.0,40.0"},
        {"with no site waiting the gold goes to the forge", [](ojson& s) { s["wallet"]["gold"] = 120; }, Task::Forge,
         "site:1:1:Forge"},
        {"teeth enough for the crew's next level", [](ojson& s) { s["wallet"]["teeth"] = 6; }, Task::Upgrade,
         "site:1:1:SpearHouse"},
        {"a crew house with places free trains",
         [](ojson& s) { s["sites"][1]["training"]["count"] = 1; }, Task::Train, "site:1:1:SpearHouse"},
        {"low health away from fights is rested in the middle of the way",
         [](ojson& s) {
             // He is moved off the middle so that the expected point (0, 20) is a real walk and
             // not the place where he already stands.
             s["chief"]["hp"] = 40;
             s["chief"]["position"] = {-6.0, 0.0, 20.0};
         },
         Task::Heal, "0.0,20.0"},
        {"with full health the next camp is fought",
         [](ojson& s) { s["tribes"].push_back({{"areaNo", 2}, {"id", 1}, {"alive", 5}, {"total", 5}}); }, Task::Fight,
         "tribe:2:1"},
        {"a camp behind a closed area is left alone; a pig is hunted instead",
         [](ojson& s) {
             // Screen() has area 1 open and area 2 closed. A camp of area 2 counts as next and is
             // fought in the case above; area 3 lies one further on.
             s["tribes"].push_back({{"areaNo", 3}, {"id", 1}, {"alive", 4}, {"total", 4}});
             s["animals"].push_back(Pig(0.0, 30.0));
         },
         Task::Hunt, "0.0,30.0"},
        {"loot close by is picked up first",
         [](ojson& s) {
             // The teeth are under 4 away and the pig is 10 away.
             s["animals"].push_back(Pig(0.0, 30.0));
             s["loot"].push_back({{"itemType", "Teeth"}, {"position", {3.0, 0.0, 22.0}}});
         },
         Task::Collect, "3.0,22.0"},
        {"meat lying about is left when the back is full",
         [](ojson& s) {
             // Same spot as the teeth above, but this is meat and the back has no room for it.
             s["chief"]["meat"] = 5;
             s["loot"].push_back({{"itemType", "Meat"}, {"position", {3.0, 0.0, 22.0}}});
         },
         Task::Sell, "site:1:1:House"},
        {"nothing to do: wait", [](ojson&) {}, Task::Wait, ""},
    };
    for (const Case& c : cases) {
        ojson screen = Screen();
        c.screen(screen);
        Harness h;
        const Decision d = h.Decide(screen);
        EXPECT_EQ(d.task, c.task) << c.name << ": chose " << TaskName(d.task) << " (" << d.goal << ")";
        // A click is compared by its button, other actions by their runner target. If the action
        // has a point, its x and z to one decimal replace both, which is the form "6.0,30.0" in
        // the table.
        std::string target = d.action.kind == Action::Kind::Click ? d.action.click : d.action.target;
        if (d.action.point) target = fmt::format("{:.1f},{:.1f}", d.action.point->x, d.action.point->z);
        EXPECT_EQ(target, c.target) << c.name;
    }
}

// One Harness goes through the whole visit: walking there, buying, waiting for the screen to
// refresh and closing it. The times matter, as the wait is measured from the last press.
TEST(BotRules, AtTheForgeTheCheapestLevelWithinTheBudgetIsBoughtThenTheScreenClosed) {
    Harness h;
    ojson screen = Screen();
    // No site is waiting, so all 40 gold is free for the forge.
    screen["wallet"]["gold"] = 40;
    Decision d = h.Decide(screen);
    ASSERT_EQ(d.task, Task::Forge);
    EXPECT_EQ(d.action.target, "site:1:1:Forge");

    screen["time"] = 104.0;
    // The items are not sorted by price, so neither the first one (Speed at 12) nor the plain
    // cheapest (Damage at 9, level 3 needed) is the right answer.
    screen["forge"] = {{"open", true},
                       {"items",
                        {ForgeItem("Speed", 12, true), ForgeItem("Hp", 11, true), ForgeItem("Damage", 9, true, 3),
                         ForgeItem("Carry", 10, true)}}};
    // Damage is cheapest but the chief's level is too low for it; Carry is next.
    d = h.Decide(screen);
    EXPECT_EQ(d.task, Task::Forge);
    EXPECT_EQ(d.action.click, Controls::ForgeBuy("Carry"));

    // Right after a press the screen is given time to refresh.
    screen["time"] = 104.2;
    // Only 0.2 s have passed and the screen still shows 40 gold and Carry for sale, so without the
    // wait he would press the same button twice.
    d = h.Decide(screen);
    EXPECT_EQ(d.action.kind, Action::Kind::Stand);

    // A waiting site keeps its price: 40 gold with 35 reserved leaves nothing the forge sells.
    screen["time"] = 105.0;
    screen["sites"].push_back(Site(2, "House", "Gold", "unlocked", 35));
    d = h.Decide(screen);
    EXPECT_EQ(d.task, Task::Forge);
    // A full second after the press he may act again. The 5 gold left is below even the cheapest
    // price of 9, and closing the screen still belongs to the Forge task.
    EXPECT_EQ(d.action.click, Controls::ForgeClose());
}

// The steps build one history in h: a fight, a flight from it, and a refusal to go back. The
// comebacks at the end each continue from a copy of that history.
TEST(BotRules, RunsFromALosingFightAndComesBackOnlyStrongerOrAgainstFewer) {
    Harness h;
    ojson screen = Screen();
    screen["tribes"] = {{{"areaNo", 2}, {"id", 1}, {"alive", 5}, {"total", 5}, {"battle", true}}};
    screen["chief"]["position"] = {-12.0, 0.0, 68.0};
    screen["flags"]["IsTribeBattle"] = true;
    screen["flags"]["IsEnterTribe"] = true;
    screen["enemies"] = {{{"areaNo", 2}, {"id", 1}, {"enemyType", "Axe"}, {"position", {-11.0, 0.0, 69.0}},
                          {"hp", 40}, {"maxHp", 40}, {"target", "chief"}, {"state", "AttackMelee"}}};
    // At full health he fights, which puts the camp into memory before things go wrong.
    EXPECT_EQ(h.Decide(screen).task, Task::Fight);

    screen["time"] = 110.0;
    // He is down to 20 of 100 while the warrior beside him still has all 40.
    screen["chief"]["hp"] = 20;
    const Decision run = h.Decide(screen);
    EXPECT_EQ(run.task, Task::Retreat);
    // Asserted, not just expected, because the next line dereferences the point.
    ASSERT_TRUE(run.action.point);
    // He stood at z 68, so the flight must lead to a point below 58.
    EXPECT_LT(run.action.point->z, 68.0f - 10.0f) << "back the way he came";

    // Safe and healed again: the camp is not tried while he is no stronger and it has as many left.
    screen["time"] = 150.0;
    screen["chief"]["hp"] = 100;
    screen["chief"]["position"] = {-6.0, 0.0, 52.0};
    screen["flags"]["IsTribeBattle"] = false;
    screen["flags"]["IsEnterTribe"] = false;
    screen["tribes"][0]["battle"] = false;
    screen["enemies"][0]["target"] = nullptr;
    // The pig gives him other work close by, so the refusal shows up as a hunt. The camp still has
    // 5 alive, and he has the same 100 health and no crew.
    screen["animals"].push_back(Pig(-4.0, 48.0));
    EXPECT_EQ(h.Decide(screen).task, Task::Hunt);

    struct Case {
        const char* name;
        std::function<void(ojson&)> change;
    };
    // Each change lifts one reason for staying away: 4 alive instead of 5, 130 health instead of
    // 100, or a crew of four instead of none.
    const Case comebacks[] = {
        {"fewer warriors left than when he ran", [](ojson& s) { s["tribes"][0]["alive"] = 4; }},
        {"stronger by a forge level or two", [](ojson& s) { s["chief"]["maxHp"] = 130; s["chief"]["hp"] = 130; }},
        {"stronger by a crew", [](ojson& s) { s["crews"] = {{{"crewType", "Spear"}, {"hp", 45}, {"maxHp", 45}},
                                                            {{"crewType", "Spear"}, {"hp", 45}, {"maxHp", 45}},
                                                            {{"crewType", "Spear"}, {"hp", 45}, {"maxHp", 45}},
                                                            {{"crewType", "Spear"}, {"hp", 45}, {"maxHp", 45}}}; }},
    };
    for (const Case& c : comebacks) {
        // The copy carries the memory of the flight, and the changes of one comeback do not reach
        // the next.
        Harness again = h;
        // The last decision began a hunt, and a task once begun is carried on. Resetting it, and
        // removing the pig below, leaves the camp as the matter to decide.
        again.memory.task = Task::None;
        ojson s = screen;
        s["animals"] = ojson::array();
        c.change(s);
        EXPECT_EQ(again.Decide(s).task, Task::Fight) << c.name;
    }
}

TEST(BotRules, TheRevivalPopupIsAnsweredByWhatIsAtStake) {
    const std::string popup = "UIPopup_Revival";
    // Both buttons are on the popup each time, so the answer can depend only on the battle flag
    // and the meat he carries.
    auto fallen = [&](bool battle, int meat) {
        ojson s = Screen();
        s["chief"]["isDie"] = true;
        s["chief"]["hp"] = 0;
        s["chief"]["meat"] = meat;
        s["flags"]["IsTribeBattle"] = battle;
        s["popups"] = {{{"name", popup}, {"buttons", {Controls::Revive(), Controls::BackToCamp()}}}};
        return s;
    };
    struct Case {
        const char* name;
        bool battle;
        int meat;
        std::string press;
    };
    // The two cases outside a battle put the limit for meat between 1 and 4 of the 5 he can carry.
    const Case cases[] = {
        {"in a camp's battle: an ad to get up where he fell", true, 0, Controls::Revive()},
        {"with a load of meat: an ad too", false, 4, Controls::Revive()},
        {"with nothing at stake: back to camp", false, 1, Controls::BackToCamp()},
    };
    for (const Case& c : cases) {
        Harness h;
        const Decision d = h.Decide(fallen(c.battle, c.meat));
        EXPECT_EQ(d.task, Task::Popup) << c.name;
        EXPECT_EQ(d.action.click, c.press) << c.name;
    }

    // A revive press that brings no ad (none to show) is not tried again: he goes back to camp.
    Harness h;
    // From here on the popup stays open and no ad appears, as if the press had done nothing.
    ojson s = fallen(true, 0);
    EXPECT_EQ(h.Decide(s).action.click, Controls::Revive());
    std::string pressed;
    // Moves time on in half seconds and stops at the next click of any kind, so a second press on
    // revive would be caught. The exact delay is left open; if nothing is pressed by 109.5,
    // `pressed` stays empty and the check fails.
    for (double t = 100.5; t < 110.0 && pressed.empty(); t += 0.5) {
        s["time"] = t;
        const Decision d = h.Decide(s);
        if (d.action.kind == Action::Kind::Click) pressed = d.action.click;
    }
    EXPECT_EQ(pressed, Controls::BackToCamp());
}

// Time is the only thing that goes against him here: his health stays full and the camp keeps all
// 5 warriors from start to end.
TEST(BotRules, AFightInWhichNobodyFallsIsGivenUpAndNotTakenUpAgainUntilStronger) {
    Harness h;
    ojson screen = Screen();
    screen["tribes"] = {{{"areaNo", 2}, {"id", 1}, {"alive", 5}, {"total", 5}, {"battle", true}}};
    screen["chief"]["position"] = {-12.0, 0.0, 68.0};
    screen["flags"]["IsEnterTribe"] = true;
    // The warrior has 400 health and is after the crew, not the chief, so lost health gives no
    // reason to retreat.
    screen["enemies"] = {{{"areaNo", 2}, {"id", 1}, {"enemyType", "Axe"}, {"position", {-11.0, 0.0, 69.0}},
                          {"hp", 400}, {"maxHp", 400}, {"target", "crew"}, {"state", "AttackMelee"}}};
    ASSERT_EQ(h.Decide(screen).task, Task::Fight);
    screen["time"] = 100.2;
    ASSERT_EQ(h.Decide(screen).task, Task::Fight);
    // 50 s into the fight that began at 100; the check at 190 is 90 s in, so the limit lies
    // somewhere between the two.
    screen["time"] = 150.0;
    EXPECT_EQ(h.Decide(screen).task, Task::Fight) << "still within its patience";
    screen["time"] = 190.0;
    EXPECT_NE(h.Decide(screen).task, Task::Fight) << "no warrior fell in 90 s";
    screen["flags"]["IsEnterTribe"] = false;
    screen["tribes"][0]["battle"] = false;
    screen["chief"]["position"] = {-6.0, 0.0, 40.0};
    // Another 70 s have passed and he is out of the camp, but neither his strength nor the number
    // of warriors has changed. Time alone must not bring him back.
    screen["time"] = 260.0;
    EXPECT_NE(h.Decide(screen).task, Task::Fight) << "no stronger than when it began";
}

TEST(BotRules, AFencedOffPigIsNotChasedAndAHuntGoesOnUntilThePigDies) {
    // Everything beyond z = 40 is fenced off.
    Harness h([](const Point&, const Point& to) { return to.z < 40.0f; });
    ojson screen = Screen();
    screen["animals"] = {Pig(0.0, 42.0), Pig(-10.0, 10.0)};
    Decision d = h.Decide(screen);
    ASSERT_EQ(d.task, Task::Hunt);
    ASSERT_TRUE(d.action.point);
    // A z of 10 identifies the second pig, the one on this side of the fence.
    EXPECT_FLOAT_EQ(d.action.point->z, 10.0f);

    // The pig strolls; the chief follows the same pig, then stands to throw once within reach.
    screen["time"] = 100.2;
    // The position changes but the place in the list does not, and Pig() gives no id. The chief is
    // now about 3.6 away, near enough to stand still and throw.
    screen["animals"][1]["position"] = {-9.0, 0.0, 12.0};
    screen["chief"]["position"] = {-6.0, 0.0, 14.0};
    d = h.Decide(screen);
    EXPECT_EQ(d.task, Task::Hunt);
    EXPECT_EQ(d.action.kind, Action::Kind::Stand);

    // It dies: the hunt is over.
    screen["time"] = 100.4;
    // The only pig left alive is the one behind the fence, so hunting on would mean chasing it.
    screen["animals"][1]["isDie"] = true;
    EXPECT_NE(h.Decide(screen).task, Task::Hunt);
}

TEST(BotRules, AtACrewHouseTheUpgradeIsPressedOnceThePanelShows) {
    Harness h;
    ojson screen = Screen();
    // 9 teeth cover the upgrade price of 5 in Screen().
    screen["wallet"]["teeth"] = 9;
    Decision d = h.Decide(screen);
    ASSERT_EQ(d.task, Task::Upgrade);
    // The panel is not shown yet, so the first step is a walk to the house and not a press.
    EXPECT_EQ(d.action.kind, Action::Kind::Walk);

    screen["time"] = 101.0;
    screen["sites"][1]["training"]["panelShown"] = true;
    d = h.Decide(screen);
    // The button's path contains the site's area, id and type (1, 1, SpearHouse), so it has to
    // match the values Site() was given.
    EXPECT_EQ(d.action.click, "UI/Canvas/Play/UIPlay/InfoBase/UI_CrewLoadInfo_1_1_SpearHouse/Upgrade");

    // Bought: the level rose, the task is done.
    screen["time"] = 102.0;
    // 9 teeth less the 5 paid leaves 4, below the new price of 7, so no second upgrade can start
    // and hide that the first one ended.
    screen["wallet"]["teeth"] = 4;
    screen["sites"][1]["training"]["level"] = 2;
    screen["sites"][1]["training"]["upgradePrice"] = 7;
    EXPECT_NE(h.Decide(screen).task, Task::Upgrade);
}

} // namespace
} // namespace chiefdom::bot
