// The forge on the shipped stage: a save with the first area's chain built up to the forge, the chief walked
// into it by the joystick, the screen's buttons pressed by their object paths as a player taps them; restarts
// in between. The expected outcomes are worked out from the shipped upgrade and level tables.
#include "scenario/Harness.h"
#include "scenario/InProcessGame.h"
#include "scenario/SaveFixture.h"

#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/Audio.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"
#include "game/characters/HpInfo.h"
#include "game/characters/Player.h"
#include "game/characters/UIPlayerInfo.h"
#include "game/data/TableData.h"
#include "game/data/UserDataManager.h"
#include "game/stage/StageBuild.h"
#include "game/stage/BuildRange.h"
#include "game/ui/UIGlobal.h"
#include "game/ui/UIListItem_ForgeCrew.h"
#include "game/ui/UIListItem_ForgePlayer.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopup_Forge.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <fmt/format.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace chiefdom {
namespace {

using nlohmann::json;
using scenario::ForgeBuilt;
using scenario::PrepareSave;
using scenario::RunGame;
using scenario::RunResult;
using scenario::TempDir;

// The restart and missing-record tests loop over this list, so an ability left out of it would
// have its stored level or item go unchecked there.
constexpr PlayerUpgradeType kAbilities[] = {PlayerUpgradeType::Speed, PlayerUpgradeType::Hp, PlayerUpgradeType::Damage,
                                            PlayerUpgradeType::Carry};

// Item and button paths are built by appending to this one, so a node renamed or moved in the
// screen's hierarchy has to be followed here and in the path helpers below.
const std::string kScreen = "UI/Canvas/Popup/PopupRoot/UIPopup_Forge";

// A list item's object name ends in the enum's name: Speed gives ".../Grid_Player/ListItem_Speed".
std::string ItemPath(PlayerUpgradeType type) {
    return kScreen + "/Panel/List_Player/Grid_Player/ListItem_" + std::string(EnumName(type));
}
// An item carries two buttons and shows one at a time: this one while the next level can be
// bought, the disabled one otherwise. A script therefore has to know beforehand which of the two
// is up when it taps.
std::string BuyButton(PlayerUpgradeType type) { return ItemPath(type) + "/Btn_Upgrade"; }
std::string DisabledButton(PlayerUpgradeType type) { return ItemPath(type) + "/Btn_Upgrade_Dis"; }

// Opening lines shared by the scripted tests: reach the forge site, stand long enough for the
// screen to come up, and check that it did before anything is tapped. The string ends in a newline
// so that callers can append further commands directly.
const char* kOpenForge = "wait 2\nwalk_to site:1:1:Forge 15\nstand 1.5\nexpect /forge/open == true\n";

// Loaded from the asset root on the first call and then shared, so the expected values come from
// the shipped tables and follow them when they are retuned.
const TableData& Shipped() {
    static const TableData tables = [] {
        TableData t;
        t.Load(Assets::Root());
        return t;
    }();
    return tables;
}

// Experience that falls in no band has no row; the last-level lookup then answers, which is how a
// total beyond the table still gets a level.
int ChiefLevel(int exp) {
    const auto row = Shipped().GetPlayerLevelData(exp);
    return row ? row->Level : Shipped().GetPlayerLastLevel(exp);
}

// The row is dereferenced unchecked, so the level must exist in the table; levels start at 1.
float Ability(PlayerUpgradeType type, int level) { return Shipped().GetPlayerUpgradeData(type, level)->Ability; }

// Key of an ability inside the saved PlayerUpgradeData record. Carry is handled by the default
// branch, so an ability added to the enum needs its own case here or it would read as
// "carryLevel".
const char* LevelField(PlayerUpgradeType type) {
    switch (type) {
    case PlayerUpgradeType::Speed: return "speedLevel";
    case PlayerUpgradeType::Hp: return "hpLevel";
    case PlayerUpgradeType::Damage: return "damageLevel";
    default: return "carryLevel";
    }
}

// What buying one ability level after level must end with, by the tables' rules.
struct Ladder {
    // Gold and exp are what is held at the stop, and bought is the number of taps needed to get
    // there. The two shortages can both be true; when max is set both are false, since the climb
    // goes on to another level only while neither holds.
    int level, gold, exp, bought = 0;
    bool goldShort = false, levelShort = false, max = false;
};
// Replays the purchases on plain numbers, without the game. Each bought level adds experience, and
// the next level's requirement is checked against that new total, so one purchase can open the way
// to the next.
Ladder Climb(PlayerUpgradeType type, int level, int gold, int exp) {
    Ladder l{level, gold, exp};
    while (true) {
        // Checked first because the top level has no following row to read below.
        if (Shipped().IsMaxLevel(type, l.level)) {
            l.max = true;
            return l;
        }
        const auto next = Shipped().GetPlayerUpgradeData(type, l.level + 1);
        // Both shortages are worked out before the loop may return, so a caller can tell a stop on
        // gold alone from one where the level was missing as well.
        l.goldShort = l.gold < next->Price;
        l.levelShort = ChiefLevel(l.exp) < next->NeedLevel;
        if (l.goldShort || l.levelShort) return l;
        l.gold -= next->Price;
        l.exp += next->Exp;
        ++l.level;
        ++l.bought;
    }
}

// Returns a pointer into the given state, which must outlive it, or null when no item has that
// ability. Lookup on const JSON does not create missing keys, so "forge" and "items" have to be
// present.
const json* Item(const json& state, PlayerUpgradeType type) {
    for (const json& i : state["forge"]["items"])
        if (i["ability"] == EnumName(type)) return &i;
    return nullptr;
}

// ---- through the binary, as a script taps ----

TEST(ForgeScenario, EachAbilityIsBoughtLevelByLevelUntilGoldOrTheChiefsLevelStopsIt) {
    // Meant never to be the limit; the goldShort assertion below reports it if the tables grow too
    // dear for that.
    const int plenty = 100000;
    // A row's price is the cost of reaching that level, so going from level 1 to 2 pays the price
    // in row 2.
    auto price = [](PlayerUpgradeType t, int level) { return Shipped().GetPlayerUpgradeData(t, level)->Price; };
    // The first level whose next one asks for more than chief level 1.
    auto firstGatedLevel = [](PlayerUpgradeType t) {
        // Looks one row ahead: if row 4 were the first to need chief level 2, the result would be
        // 3. It relies on some row asking for more than level 1, or the search would run off the
        // table.
        int level = 1;
        while (Shipped().GetPlayerUpgradeData(t, level + 1)->NeedLevel <= 1) ++level;
        return level;
    };
    // The two stop flags state what a case is there to exercise; the expected level, gold and
    // experience come from Climb.
    struct Case {
        const char* name;
        PlayerUpgradeType type;
        int startLevel, gold, exp;
        bool stopsOnGold, stopsOnLevel;
    };
    // Health gets the prices of levels 2 and 3 less one: level 2 is bought and level 3 is then one
    // gold short. Carry starts three experience below the first band's MaxExp, where the chief
    // reaches the next level, so its purchases have to be judged by the level they raise him to.
    // The last case starts at a gated level with no gold, so nothing is bought and both reasons
    // apply at once.
    const Case cases[] = {
        {"speed with gold to spare stops at the chief's level", PlayerUpgradeType::Speed, 1, plenty, 0, false, true},
        {"health stops when the gold runs out", PlayerUpgradeType::Hp, 1,
         price(PlayerUpgradeType::Hp, 2) + price(PlayerUpgradeType::Hp, 3) - 1, 0, true, false},
        {"damage with gold to spare stops at the chief's level", PlayerUpgradeType::Damage, 1, plenty, 0, false, true},
        {"carry from experience near a level boundary", PlayerUpgradeType::Carry, 1, plenty,
         Shipped().playerLevelDatas.front().MaxExp - 3, false, true},
        {"short of both gold and level: the gold notice, not the level notice", PlayerUpgradeType::Speed,
         firstGatedLevel(PlayerUpgradeType::Speed), 0, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ladder want = Climb(c.type, c.startLevel, c.gold, c.exp);
        // Fatal on purpose: after a change to the tables a case could otherwise pass while no
        // longer reaching the stop it is named for.
        ASSERT_EQ(want.goldShort, c.stopsOnGold) << "the shipped tables no longer stop this case as it means to";
        ASSERT_EQ(want.levelShort, c.stopsOnLevel) << "the shipped tables no longer stop this case as it means to";

        // A new directory for each case, so that no case starts from the save another one left
        // behind.
        TempDir dir;
        auto save = ForgeBuilt(c.gold, c.exp);
        // Save records are strings that hold JSON, hence the dump. Only the ability under test is
        // named; the others then count as level 1.
        save["PlayerUpgradeData"] = json{{LevelField(c.type), c.startLevel}}.dump();
        PrepareSave(dir.str(), save);
        std::string script = kOpenForge;
        // One tap for each purchase Climb predicts, with a pause after it so the item can refresh
        // before it is tapped again.
        for (int i = 0; i < want.bought; ++i) script += "click " + BuyButton(c.type) + "\nwait 0.3\n";
        // Once the climb has stopped, the item shows its disabled button, and tapping that brings
        // up the notice. The wait is kept short because the level notice lasts two seconds and has
        // to be still up in the state the run reports.
        script += "click " + DisabledButton(c.type) + "\nwait 0.2\n";
        RunResult r = RunGame(dir.str(), script);
        ASSERT_EQ(r.exitCode, 0) << r.err;

        const json* item = Item(r.state, c.type);
        ASSERT_NE(item, nullptr) << r.state["forge"].dump();
        EXPECT_EQ((*item)["level"], want.level);
        // Holds for each case, since all of them end at a shortage.
        EXPECT_EQ((*item)["canBuy"], false);
        EXPECT_EQ(r.state["wallet"]["gold"], want.gold);
        EXPECT_EQ(r.state["exp"], want.exp);
        // The item's level above is what the screen shows; this is what was stored. Checking both
        // catches a purchase that reached only one of them.
        EXPECT_EQ(r.state["records"]["PlayerUpgradeData"][LevelField(c.type)], want.level);
        EXPECT_EQ(r.state["chief"]["level"], ChiefLevel(want.exp));
        // Gold is explained first; the level only when the gold suffices.
        EXPECT_EQ(r.state["forge"]["goldNotice"], want.goldShort);
        // In the last case both are short, so the gold notice is expected and this one must stay
        // away.
        EXPECT_EQ(r.state["forge"]["levelNotice"], !want.goldShort && want.levelShort);
    }
}

TEST(ForgeScenario, TheStoredLevelsAndTheChiefsAbilitiesAgreeAfterARestart) {
    TempDir dir;
    // The 200 gold has to cover all six purchases, and none of them may ask for more than the
    // chief's level at that point: the totals below take it for granted that each tap buys.
    PrepareSave(dir.str(), ForgeBuilt(200));
    // Carry and health come twice and not always back to back, so the run ends at speed 2, health
    // 3, damage 2 and carry 3.
    const std::vector<PlayerUpgradeType> buys = {PlayerUpgradeType::Speed, PlayerUpgradeType::Hp,
                                                 PlayerUpgradeType::Damage, PlayerUpgradeType::Carry,
                                                 PlayerUpgradeType::Carry, PlayerUpgradeType::Hp};
    std::map<PlayerUpgradeType, int> levels;
    int gold = 200, exp = 0;
    std::string script = kOpenForge;
    for (PlayerUpgradeType t : buys) {
        // An ability seen for the first time enters the map at level 1 and is raised to 2; seen
        // again it goes to 3. The result is the level being bought, whose row holds the price and
        // the experience.
        const int next = ++levels.try_emplace(t, 1).first->second;
        const auto row = Shipped().GetPlayerUpgradeData(t, next);
        gold -= row->Price;
        exp += row->Exp;
        script += "click " + BuyButton(t) + "\nwait 0.3\n";
    }
    RunResult first = RunGame(dir.str(), script);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // Same directory and no new save prepared, so this run starts from what the first one wrote.
    RunResult second = RunGame(dir.str(), "wait 2\n");
    ASSERT_EQ(second.exitCode, 0) << second.err;

    // The count check keeps the lookup from inserting a zero for an ability that was not bought.
    auto level = [&](PlayerUpgradeType t) { return levels.count(t) ? levels[t] : 1; };
    // One set of expectations serves both runs, so what was in force right after buying must also
    // be what is loaded.
    for (const RunResult* r : {&first, &second}) {
        SCOPED_TRACE(r == &first ? "right after buying" : "after a restart");
        const json& chief = r->state["chief"];
        EXPECT_FLOAT_EQ(chief["speed"].get<float>(), Ability(PlayerUpgradeType::Speed, level(PlayerUpgradeType::Speed)));
        EXPECT_FLOAT_EQ(chief["maxHp"].get<float>(), Ability(PlayerUpgradeType::Hp, level(PlayerUpgradeType::Hp)));
        // Buying health raises the current points along with the maximum, and the chief also
        // starts a new run at full health.
        EXPECT_FLOAT_EQ(chief["hp"].get<float>(), chief["maxHp"].get<float>());
        EXPECT_FLOAT_EQ(chief["damage"].get<float>(), Ability(PlayerUpgradeType::Damage, level(PlayerUpgradeType::Damage)));
        // The table keeps abilities as floating-point values, while the state reports carry as a
        // whole number.
        EXPECT_EQ(chief["carry"], static_cast<int>(Ability(PlayerUpgradeType::Carry, level(PlayerUpgradeType::Carry))));
        EXPECT_EQ(chief["level"], ChiefLevel(exp));
        EXPECT_EQ(r->state["wallet"]["gold"], gold);
        EXPECT_EQ(r->state["exp"], exp);
        for (PlayerUpgradeType t : kAbilities) EXPECT_EQ(r->state["records"]["PlayerUpgradeData"][LevelField(t)], level(t));
    }
    EXPECT_EQ(second.state["forge"]["open"], false);
}

TEST(ForgeScenario, SavedLevelsMissingFromTheStoreCountAsLevelOne) {
    struct Case {
        const char* name;
        const char* record; // null: no record at all
        int hpLevel;
    };
    // The partial record shows that the default applies to each ability separately, not just when
    // the record is absent as a whole.
    for (Case c : {Case{"a record naming only health", R"({"hpLevel":3})", 3}, Case{"no record", nullptr, 1}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto save = ForgeBuilt(0);
        if (c.record) save["PlayerUpgradeData"] = c.record;
        PrepareSave(dir.str(), save);
        RunResult r = RunGame(dir.str(), kOpenForge);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (PlayerUpgradeType t : kAbilities) {
            const json* item = Item(r.state, t);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ((*item)["level"], t == PlayerUpgradeType::Hp ? c.hpLevel : 1) << EnumName(t);
        }
        // The chief's own values are checked beside the items, because the screen and the
        // character could each apply the default differently.
        EXPECT_FLOAT_EQ(r.state["chief"]["maxHp"].get<float>(), Ability(PlayerUpgradeType::Hp, c.hpLevel));
        EXPECT_FLOAT_EQ(r.state["chief"]["speed"].get<float>(), Ability(PlayerUpgradeType::Speed, 1));
    }
}

// ---- in process, looking at the screen between frames ----

class ForgeGame : public scenario::InProcessGame {
public:
    using InProcessGame::InProcessGame;

    StageBuild* Forge() const { return Site(1, 1, BuildType::Forge); }
    // Taken from the build range and not from the building object, as the range is where the chief
    // has to stand.
    Vector3 ForgeCentre() const { return Forge()->BuildRange()->transform().position(); }
    // Walks into the forge and stands until the screen is open.
    UIPopup_Forge* OpenForge() {
        // A failed walk gives null at once. After 120 frames without an active screen the wait
        // ends and the current instance is returned, so callers check for null before using it.
        if (!WalkTo(ForgeCentre(), 1.0f)) return nullptr;
        for (int i = 0; i < 120 && !UIPopup_Forge::GetActive(); ++i) Step();
        return UIPopup_Forge::GetInst();
    }
    // Searches by ability, so the tests do not depend on the order of the list. The item belongs
    // to the screen, which is destroyed when the chief walks out, so the pointer must not be kept
    // past that.
    UIListItem_ForgePlayer* ItemOf(PlayerUpgradeType type) {
        UIPopup_Forge* forge = UIPopup_Forge::GetInst();
        if (!forge) return nullptr;
        for (const Ref<UIListItem_ForgePlayer>& r : forge->uiListItem_PlayerList)
            if (r && r->UpgradeType() == type) return r.get();
        return nullptr;
    }
    // True does not mean that something was bought: the test with several taps in one frame gets
    // true from taps that change nothing.
    bool Click(const std::string& path) { return ClickPath(world(), path); }
    // A missing object counts as not shown, and so does one whose parent is hidden even if it is
    // active itself.
    static bool Shown(const Ref<GameObject>& g) { return g && g->activeInHierarchy(); }
    template <class C>
    static bool Shown(const Ref<C>& c) {
        // For a component, visibility is that of its object; the component's own state is not
        // looked at.
        return c && c->gameObject().activeInHierarchy();
    }
    // The gold notice belongs to the global UI and the level notice to the forge screen, so the
    // two are looked up in different places.
    bool GoldNoticeShown() const {
        UIGlobal* global = UIManager::instance()->GlobalUI();
        return global && Shown(global->goldNotEnough);
    }
};

// Takes the save by value and returns the changed copy, so it can be used inside a constructor
// call. A record already there is replaced whole, not merged.
std::map<std::string, std::string> WithLevels(std::map<std::string, std::string> save, const json& levels) {
    save["PlayerUpgradeData"] = levels.dump();
    return save;
}

TEST(ForgeScenario, TheScreenOpensWhileTheChiefStandsInTheFinishedForgeAndClosesWhenHeLeavesOrTapsClose) {
    ForgeGame game(ForgeBuilt(50));
    ASSERT_TRUE(game.Started());
    UIPopup_Forge* forge = game.OpenForge();
    ASSERT_NE(forge, nullptr);
    EXPECT_EQ(forge->transform().parent(), UIManager::instance()->TrPopup());
    EXPECT_EQ(forge->uiListItem_PlayerList.size(), 4u);
    // Tab 1 is the chief's abilities and tab 2 the crew.
    EXPECT_EQ(forge->currentTabIndex, 1);
    EXPECT_TRUE(game.Shown(forge->list_Player));
    EXPECT_FALSE(game.Shown(forge->list_Crew));
    EXPECT_FALSE(game.Shown(forge->expNotEnough));

    // Walking out closes and destroys it.
    ASSERT_TRUE(game.WalkTo(game.ForgeCentre() + Vector3(-10, 0, 0), 1.0f));
    game.Run(0.1f);
    EXPECT_FALSE(UIPopup_Forge::GetActive());
    EXPECT_TRUE(game.world().FindObjectsOfType<UIPopup_Forge>(true).empty());

    // Back in, it opens afresh; the close button shuts it, and it stays shut while he stands there.
    ASSERT_NE(game.OpenForge(), nullptr);
    ASSERT_TRUE(game.Click(kScreen + "/Panel/Btn_Close"));
    // Longer than the 1.5 seconds in which the scripts expect the screen to open, so a reopening
    // while he stands there would show.
    game.Run(2.0f);
    EXPECT_FALSE(UIPopup_Forge::GetActive());
    ASSERT_TRUE(game.WalkTo(game.ForgeCentre() + Vector3(-10, 0, 0), 1.0f));
    EXPECT_NE(game.OpenForge(), nullptr) << "stepping out and back in opens it again";
}

TEST(ForgeScenario, AnUnfinishedForgeOpensNoScreen) {
    // The forge is put among the unlocked sites below but left out of the built ones, which gives
    // a site he can walk into without a finished building.
    auto save = scenario::AfterTutorial(500);
    scenario::MarkBuilt(save, {{1, 1, BuildType::House}, {1, 1, BuildType::SpearHouse}});
    save["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas",
                                       {scenario::SiteKey(1, 1, BuildType::House), scenario::SiteKey(1, 1, BuildType::SpearHouse),
                                        scenario::SiteKey(1, 1, BuildType::Forge)}}}.dump();
    ForgeGame game(save);
    ASSERT_TRUE(game.Started());
    // Makes sure the site is in the intended state; a forge still locked would open no screen
    // either and would prove nothing.
    ASSERT_EQ(game.Forge()->StateName(), "unlocked");
    ASSERT_TRUE(game.WalkTo(game.ForgeCentre(), 1.0f));
    game.Run(1.0f);
    EXPECT_FALSE(UIPopup_Forge::GetActive());
}

TEST(ForgeScenario, AnItemShowsItsLevelValueIncrementExperiencePriceAndRequiredLevel) {
    // One wallet shows both kinds of item: 13 gold covers speed's next level at 12, but not the
    // fourth health level.
    ForgeGame game(WithLevels(ForgeBuilt(13), {{"hpLevel", 3}}));
    ASSERT_TRUE(game.Started());
    ASSERT_NE(game.OpenForge(), nullptr);
    UIListItem_ForgePlayer* hp = game.ItemOf(PlayerUpgradeType::Hp);
    ASSERT_NE(hp, nullptr);
    const auto now = *Shipped().GetPlayerUpgradeData(PlayerUpgradeType::Hp, 3);
    const auto next = *Shipped().GetPlayerUpgradeData(PlayerUpgradeType::Hp, 4);
    EXPECT_EQ(hp->text_Level->text, "3");
    EXPECT_EQ(hp->text_Desc->text, "Hp");
    EXPECT_EQ(hp->text_CurrentAbility->text, fmt::format("{}", now.Ability));
    // The text shows the gain over the current value, not the value after buying.
    EXPECT_EQ(hp->text_NextAddAbility->text, fmt::format("+{}", next.Ability - now.Ability));
    EXPECT_EQ(hp->text_AddExp->text, fmt::format("+{}", next.Exp));
    EXPECT_EQ(hp->text_UpgradePrice_Dis->text, fmt::format("{}", next.Price));
    EXPECT_EQ(hp->text_UpgradeNeedExp_Dis->text, fmt::format("Lv.{}", next.NeedLevel));
    // 13 gold buys neither the next health level (price above 13) nor leaves the chief his required level.
    ASSERT_GT(next.Price, 13);
    ASSERT_GT(next.NeedLevel, 1);
    EXPECT_FALSE(game.Shown(hp->btn_Upgrade));
    EXPECT_TRUE(game.Shown(hp->btn_Upgrade_Dis));
    // Each unmet condition is coloured separately; here both fail, so both texts take the short
    // colour.
    EXPECT_EQ(hp->text_UpgradePrice_Dis->color, hp->shortColor);
    EXPECT_EQ(hp->text_UpgradeNeedExp_Dis->color, hp->shortColor);
    // Speed's next level costs 12 and asks for level 1: the buy button, with its price.
    UIListItem_ForgePlayer* speed = game.ItemOf(PlayerUpgradeType::Speed);
    ASSERT_NE(speed, nullptr);
    EXPECT_TRUE(game.Shown(speed->btn_Upgrade));
    EXPECT_FALSE(game.Shown(speed->btn_Upgrade_Dis));
    EXPECT_EQ(speed->text_UpgradePrice->text,
              fmt::format("{}", Shipped().GetPlayerUpgradeData(PlayerUpgradeType::Speed, 2)->Price));
}

TEST(ForgeScenario, SpeedIncrementsShowAtMostTwoDecimalsAtEveryLevel) {
    ForgeGame game(ForgeBuilt(0));
    ASSERT_TRUE(game.Started());
    ASSERT_NE(game.OpenForge(), nullptr);
    UIListItem_ForgePlayer* speed = game.ItemOf(PlayerUpgradeType::Speed);
    ASSERT_NE(speed, nullptr);
    // The whole text has to match: "+0.25" and "+1" pass, while "+0.29999995", the kind of tail a
    // floating-point subtraction leaves, does not.
    const std::regex twoDecimals(R"(\+\d+(\.\d{1,2})?)");
    // Ends before the top level, which has no following row and so no increment to show.
    for (int level = 1; !Shipped().IsMaxLevel(PlayerUpgradeType::Speed, level); ++level) {
        // Filling the item directly walks through the levels without gold or purchases.
        speed->InitInfo(PlayerUpgradeType::Speed, level);
        EXPECT_TRUE(std::regex_match(speed->text_NextAddAbility->text, twoDecimals))
            << "level " << level << ": " << speed->text_NextAddAbility->text;
    }
}

TEST(ForgeScenario, AnAbilityAtItsTopLevelShowsMaxAndOnlyTheDisabledButtonWhichDoesNothing) {
    // There is one row for each level starting at 1, so the number of rows is also the top level.
    const int top = static_cast<int>(Shipped().PlayerUpgradeDatas.at(PlayerUpgradeType::Damage).size());
    ForgeGame game(WithLevels(ForgeBuilt(100000), {{"damageLevel", top}}));
    ASSERT_TRUE(game.Started());
    ASSERT_NE(game.OpenForge(), nullptr);
    UIListItem_ForgePlayer* damage = game.ItemOf(PlayerUpgradeType::Damage);
    ASSERT_NE(damage, nullptr);
    EXPECT_TRUE(damage->IsMaxLevel());
    EXPECT_EQ(damage->text_UpgradePrice_Dis->text, "Max");
    EXPECT_EQ(damage->text_UpgradeNeedExp_Dis->text, "Max");
    // At the top the increment and the buy price are hidden, while the texts on the disabled
    // button read "Max".
    EXPECT_FALSE(game.Shown(damage->text_NextAddAbility));
    EXPECT_FALSE(game.Shown(damage->text_UpgradePrice));
    EXPECT_FALSE(game.Shown(damage->btn_Upgrade));
    EXPECT_TRUE(game.Shown(damage->btn_Upgrade_Dis));

    ASSERT_TRUE(game.Click(DisabledButton(PlayerUpgradeType::Damage)));
    game.Run(0.3f);
    EXPECT_FALSE(game.GoldNoticeShown());
    EXPECT_FALSE(game.Shown(UIPopup_Forge::GetInst()->expNotEnough)) << "the chief is level 1, far below the top row's";
    EXPECT_EQ(game.Save().Gold(), 100000);
    EXPECT_EQ(game.Save().GetPlayerUpgradeDataLevel(PlayerUpgradeType::Damage), top);
}

TEST(ForgeScenario, TheLevelNoticeShowsForTwoSecondsAndATapWhileItShowsDoesNotRestartIt) {
    // The same search as in the first test: the level whose next one the chief may not buy yet.
    // With ample gold, his level is the one thing in the way.
    int gated = 1;
    while (Shipped().GetPlayerUpgradeData(PlayerUpgradeType::Speed, gated + 1)->NeedLevel <= 1) ++gated;
    ForgeGame game(WithLevels(ForgeBuilt(100000), {{"speedLevel", gated}}));
    ASSERT_TRUE(game.Started());
    UIPopup_Forge* forge = game.OpenForge();
    ASSERT_NE(forge, nullptr);
    ASSERT_TRUE(game.Click(DisabledButton(PlayerUpgradeType::Speed)));
    // No frame has run since the tap, so this is the moment the notice appeared.
    const double shownAt = Time::time;
    EXPECT_TRUE(game.Shown(forge->expNotEnough));
    EXPECT_FALSE(game.GoldNoticeShown());
    game.Run(1.0f);
    // Tapped one second in. If this restarted the notice, it would go at about 3 seconds and not
    // at 2.
    ASSERT_TRUE(game.Click(DisabledButton(PlayerUpgradeType::Speed)));
    double hiddenAt = -1.0;
    // Checked after each frame, which keeps the measured time within a frame of the real one; the
    // limit of 240 frames keeps a notice that stays up from hanging the test.
    for (int i = 0; i < 240 && hiddenAt < 0.0; ++i) {
        game.Step();
        if (!game.Shown(forge->expNotEnough)) hiddenAt = Time::time;
    }
    ASSERT_GT(hiddenAt, 0.0) << "the notice never went";
    EXPECT_NEAR(hiddenAt - shownAt, 2.0, 0.05) << "the second tap must not restart the notice";
    EXPECT_EQ(game.Save().GetPlayerUpgradeDataLevel(PlayerUpgradeType::Speed), gated);
}

TEST(ForgeScenario, BuyingOverALevelBoundaryFillsTheOldBandThenLevelsUpAndFillsTheNewBandFromItsStart) {
    const PlayerLevelData first = Shipped().playerLevelDatas.at(0);
    const PlayerLevelData second = Shipped().playerLevelDatas.at(1);
    const auto buy = *Shipped().GetPlayerUpgradeData(PlayerUpgradeType::Carry, 2);
    // Stored experience counts from 0 and the bands from 1: the last experience of band 1 is its MaxExp - 1.
    const int startExp = first.MaxExp - 1 - (buy.Exp - 2);
    const int endExp = startExp + buy.Exp;
    // These two confirm that the purchase really crosses the boundary, whatever the tables now
    // hold.
    ASSERT_EQ(ChiefLevel(startExp), first.Level);
    ASSERT_EQ(ChiefLevel(endExp), second.Level);

    ForgeGame game(ForgeBuilt(100, startExp));
    ASSERT_TRUE(game.Started());
    UIPopup_Forge* forge = game.OpenForge();
    ASSERT_NE(forge, nullptr);
    EXPECT_EQ(forge->text_Level->text, std::to_string(first.Level));
    EXPECT_EQ(forge->text_Exp->text, fmt::format("{}/{}", startExp, first.MaxExp));

    SilentAudio* sound = SilentAudioService();
    ASSERT_NE(sound, nullptr);
    // Cleared after the screen has opened, so the counts at the end belong to this purchase alone.
    sound->Clear();
    ASSERT_TRUE(game.Click(BuyButton(PlayerUpgradeType::Carry)));
    struct Sample {
        double t;
        float min, max, value;
        std::string level, exp;
    };
    std::vector<Sample> samples;
    const double t0 = Time::time;
    // The 90 frames have to outlast both fills, because the last sample is compared with the final
    // values.
    for (int i = 0; i < 90; ++i) {
        game.Step();
        const Slider& s = *forge->slider_Exp;
        samples.push_back({Time::time - t0, s.minValue(), s.maxValue(), s.value(), forge->text_Level->text,
                           forge->text_Exp->text});
    }
    // First the old band, filling to its end, with the old level.
    size_t i = 0;
    // Below any experience, so the first sample passes the check that the bar does not go back.
    float last = -1.0f;
    // The slider's maximum tells the bands apart: it changes to the second band's at the level-up,
    // which ends this loop.
    for (; i < samples.size() && samples[i].max == static_cast<float>(first.MaxExp); ++i) {
        EXPECT_EQ(samples[i].min, static_cast<float>(first.MinExp));
        EXPECT_EQ(samples[i].level, std::to_string(first.Level));
        EXPECT_GE(samples[i].value, last);
        last = samples[i].value;
    }
    ASSERT_LT(i, samples.size()) << "the bar never moved to the next band";
    // Needed before samples[i - 1] is read below.
    ASSERT_GT(i, 0u);
    EXPECT_EQ(samples[i - 1].value, static_cast<float>(first.MaxExp)) << "the old band fills to its end first";
    EXPECT_EQ(samples[i - 1].exp, fmt::format("{}/{}", first.MaxExp, first.MaxExp));
    EXPECT_NEAR(samples[i].t, 0.5, 0.05) << "the level-up follows the old band's fill";
    // Then the new level and the new band, filling from its start to the experience now held.
    for (size_t j = i; j < samples.size(); ++j) {
        EXPECT_EQ(samples[j].min, static_cast<float>(second.MinExp));
        EXPECT_EQ(samples[j].max, static_cast<float>(second.MaxExp));
        EXPECT_EQ(samples[j].level, std::to_string(second.Level));
    }
    EXPECT_EQ(samples.back().exp, fmt::format("{}/{}", endExp, second.MaxExp));
    // The slider keeps its value within its range, so experience below the band's start would rest
    // at that start.
    EXPECT_EQ(samples.back().value, std::max(static_cast<float>(second.MinExp), static_cast<float>(endExp)));
    EXPECT_EQ(game.Save().Exp(), endExp);
    EXPECT_EQ(game.Chief()->uiPlayerInfo->lvText->text, fmt::format("Lv. {}", second.Level));
    // One tap gives one purchase sound and one level-up sound, although the bar is filled in two
    // stages.
    EXPECT_EQ(sound->Count("upgrade"), 1);
    EXPECT_EQ(sound->Count("levelup"), 1);
}

TEST(ForgeScenario, TheBarShowsTheLastBandAtTheTopLevelAndBeyondTheTable) {
    const PlayerLevelData top = Shipped().playerLevelDatas.back();
    ForgeGame game(ForgeBuilt(0));
    ASSERT_TRUE(game.Started());
    UIPopup_Forge* forge = game.OpenForge();
    ASSERT_NE(forge, nullptr);
    struct Case {
        int exp;
        float value;
    };
    // The second case lies 500 past the end of the table: the bar stops at the last band's MaxExp,
    // while the text still gives the real total.
    for (Case c : {Case{top.MinExp, static_cast<float>(top.MinExp)}, Case{top.MaxExp + 500, static_cast<float>(top.MaxExp)}}) {
        SCOPED_TRACE(c.exp);
        UserDataManager::Ui().ForgeAddExp = nullptr; // set the experience without the animation
        // The call adds to the total, so the wanted value is passed as its difference from what is
        // held now.
        game.Save().AddPlayerExp(c.exp - game.Save().Exp());
        // With the callback taken away the screen is not told of the change, so it is redrawn by
        // hand.
        forge->SetPlayerInfo();
        EXPECT_EQ(forge->text_Level->text, std::to_string(top.Level));
        EXPECT_EQ(forge->slider_Exp->minValue(), static_cast<float>(top.MinExp));
        EXPECT_EQ(forge->slider_Exp->maxValue(), static_cast<float>(top.MaxExp));
        EXPECT_EQ(forge->slider_Exp->value(), c.value);
        EXPECT_EQ(forge->text_Exp->text, fmt::format("{}/{}", c.exp, top.MaxExp));
    }
}

TEST(ForgeScenario, ASecondTapBeforeTheRefreshAndATapOnAnotherItemNeverBuyMoreThanTheWalletHolds) {
    const auto speed = *Shipped().GetPlayerUpgradeData(PlayerUpgradeType::Speed, 2);
    const auto hp = *Shipped().GetPlayerUpgradeData(PlayerUpgradeType::Hp, 2);
    // With unequal prices, the second item could be refused or affordable for reasons that have
    // nothing to do with the taps' timing.
    ASSERT_EQ(speed.Price, hp.Price) << "the case needs one wallet that buys either but not both";
    ForgeGame game(ForgeBuilt(speed.Price));
    ASSERT_TRUE(game.Started());
    ASSERT_NE(game.OpenForge(), nullptr);
    SilentAudio* sound = SilentAudioService();
    ASSERT_NE(sound, nullptr);
    sound->Clear();
    // Three taps in one frame, before any refresh.
    ASSERT_TRUE(game.Click(BuyButton(PlayerUpgradeType::Speed)));
    // The button is still up because the item has not refreshed, so the tap lands. The health item
    // likewise still shows the state from before the first purchase, so the purchase cannot go by
    // what is on screen.
    EXPECT_TRUE(game.Click(BuyButton(PlayerUpgradeType::Speed)));
    EXPECT_TRUE(game.Click(BuyButton(PlayerUpgradeType::Hp)));
    game.Run(0.3f);
    EXPECT_EQ(game.Save().GetPlayerUpgradeDataLevel(PlayerUpgradeType::Speed), 2);
    EXPECT_EQ(game.Save().GetPlayerUpgradeDataLevel(PlayerUpgradeType::Hp), 1);
    EXPECT_EQ(game.Save().Gold(), 0);
    EXPECT_EQ(game.Save().Exp(), speed.Exp);
    EXPECT_EQ(sound->Count("upgrade"), 1) << "one purchase, one sound";
    EXPECT_EQ(sound->Count("levelup"), 0) << "the chief stays at his level";
    // The health item was not bought, yet it has to refresh too, as the wallet it depended on is
    // now empty.
    EXPECT_FALSE(game.ItemOf(PlayerUpgradeType::Hp)->CanBuy());
    EXPECT_FALSE(game.ItemOf(PlayerUpgradeType::Speed)->_upgradeClick) << "the refresh ends the purchase";
}

TEST(ForgeScenario, ClosingTheScreenRightAfterBuyingStillRaisesTheChief) {
    ForgeGame game(ForgeBuilt(100));
    ASSERT_TRUE(game.Started());
    ASSERT_NE(game.OpenForge(), nullptr);
    Player* chief = game.Chief();
    ASSERT_FLOAT_EQ(chief->MaxHp(), Ability(PlayerUpgradeType::Hp, 1));
    ASSERT_TRUE(game.Click(BuyButton(PlayerUpgradeType::Hp)));
    // Same frame as the purchase, so the screen goes before its refresh or any animation has run.
    ASSERT_TRUE(game.Click(kScreen + "/Panel/Btn_Close"));
    EXPECT_FALSE(UIPopup_Forge::GetActive());
    // Longer than the half second the bar needs to fill an old band, so a raise that comes with a
    // delay has time to arrive.
    game.Run(0.7f);
    EXPECT_FLOAT_EQ(chief->MaxHp(), Ability(PlayerUpgradeType::Hp, 2));
    EXPECT_FLOAT_EQ(chief->HpInfo()->currentHp, chief->MaxHp());
    // Experience earned with the screen shut goes to the record alone.
    const int exp = game.Save().Exp();
    // The screen that would show the gain is gone, and adding experience has to work without it.
    game.Save().AddPlayerExp(3);
    EXPECT_EQ(game.Save().Exp(), exp + 3);
}

TEST(ForgeScenario, TheCrewListShowsEachCrewTypeAndBuysItsNextLevelForGold) {
    ForgeGame game(ForgeBuilt(1000));
    ASSERT_TRUE(game.Started());
    UIPopup_Forge* forge = game.OpenForge();
    ASSERT_NE(forge, nullptr);
    // The shipped screen offers no crew tab; the list is still whole when asked for.
    forge->Tab_OnClick(2);
    forge->SetCrewList();
    EXPECT_TRUE(game.Shown(forge->list_Crew));
    EXPECT_FALSE(game.Shown(forge->list_Player));
    ASSERT_EQ(forge->uiListItem_CrewList.size(), 4u);
    UIListItem_ForgeCrew* spear = forge->uiListItem_CrewList[1].get();
    // Guards the fixed index above: a reordered list fails here and not in the texts below.
    ASSERT_EQ(spear->crewType, CrewType::Spear);
    const auto now = *Shipped().GetCrewUpgradeData(CrewType::Spear, 1);
    const auto next = *Shipped().GetCrewUpgradeData(CrewType::Spear, 2);
    EXPECT_EQ(spear->text_Level->text, "1");
    // The ability names are compared with the next level's row, the one that would be bought.
    EXPECT_EQ(spear->text_DescA->text, EnumName(next.AbilityTypeA));
    EXPECT_EQ(spear->text_DescB->text, EnumName(next.AbilityTypeB));
    EXPECT_EQ(spear->text_CurrentAbilityA->text, fmt::format("{}", now.AbilityA));
    EXPECT_EQ(spear->text_NextAddAbilityB->text, fmt::format("+{}", next.AbilityB - now.AbilityB));
    EXPECT_EQ(spear->text_UpgradePrice->text, fmt::format("{}", next.Price));
    ASSERT_TRUE(spear->CanBuy());
    // Fire warriors have no rows: nothing to buy.
    UIListItem_ForgeCrew* fire = forge->uiListItem_CrewList[3].get();
    EXPECT_EQ(fire->text_NextAddAbilityA->text, "Max");
    // Unlike an ability at its top level, which keeps its disabled button, a crew type without
    // rows shows neither.
    EXPECT_FALSE(game.Shown(fire->btn_Upgrade));
    EXPECT_FALSE(game.Shown(fire->btn_Upgrade_Dis));

    // Pressed through the component and not by path, then given time to refresh before the level
    // text is read.
    ASSERT_TRUE(ClickButton(*spear->btn_Upgrade));
    game.Run(0.2f);
    EXPECT_EQ(game.Save().GetCrewUpgradeDataLevel(CrewType::Spear), 2);
    EXPECT_EQ(game.Save().Gold(), 1000 - next.Price);
    EXPECT_EQ(spear->text_Level->text, "2");
}

} // namespace
} // namespace chiefdom
