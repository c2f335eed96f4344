// Hunting on the shipped stage, booted in this process: the chief stands by a pig, turns to it and throws,
// the stone's arc hurts the pig through its hit zone, the pig dies and drops its meat one piece at a time
// and its teeth, the chief carries what he can and is credited the teeth, and the pig comes back. Then the
// whole first loop for five minutes of game time: hunt, carry meat to the finished house, earn gold, pay a
// site, with the wallet and the stored records agreeing throughout.
#include "scenario/Harness.h"
#include "scenario/InProcessGame.h"
#include "scenario/SaveFixture.h"

#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Joystick.h"
#include "engine/platform/Random.h"
#include "engine/platform/SettingsStore.h"
#include "engine/time/Time.h"
#include "game/characters/AttackBoneInfo.h"
#include "game/characters/Bullet.h"
#include "game/characters/HpInfo.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAttackRange.h"
#include "game/data/AES256Cipher.h"
#include "game/data/GameConfigManager.h"
#include "game/data/UserDataManager.h"
#include "game/flow/Boot.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/opponents/Animal.h"
#include "game/opponents/AnimalAi.h"
#include "game/stage/BuildRange.h"
#include "game/stage/Item_Drop.h"
#include "game/stage/Stage.h"
#include "game/stage/StageBuild.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>

namespace chiefdom {
namespace {

using nlohmann::json;
using scenario::TempDir;

constexpr float kFrame = 1.0f / 60.0f;

using scenario::AfterTutorial;
using scenario::SiteKey;

// The shipped game booted in this process, with the hunter's questions.
class HuntGame : public scenario::InProcessGame {
public:
    using InProcessGame::InProcessGame;

    // Why hunting cannot be played on the shipped content, or "" when it can.
    std::string MissingContent() const {
        if (!Started()) return "the game did not start";
        if (!Chief()->playerAttackRange) return "the chief's template carries no PlayerAttackRange on its AttackRange";
        if (!Chief()->weapon) return "the chief's template carries no Weapon";
        if (world().FindObjectsOfType<Animal>().empty()) return "the shipped stage places no animals";
        return "";
    }
    // The nearest living animal within `within` of the chief (horizontal), or null.
    Animal* NearestPig(float within = std::numeric_limits<float>::max()) {
        Animal* best = nullptr;
        float bestDistance = within;
        for (Animal* a : world().FindObjectsOfType<Animal>()) {
            if (a->IsDie()) continue;
            const float d = Vec3::DistanceXZ(a->transform().position(), Chief()->transform().position());
            if (d < bestDistance) {
                bestDistance = d;
                best = a;
            }
        }
        return best;
    }
    std::vector<Item_Drop*> LootOnGround(ItemType type) {
        std::vector<Item_Drop*> out;
        for (Item_Drop* d : world().FindObjectsOfType<Item_Drop>())
            if (d->ItemType() == type && d->IsInit() && !d->isGet) out.push_back(d);
        return out;
    }
    // Walks to a living pig and stands by it until it is dead (following it when it strolls off).
    bool Hunt(Animal& pig, float timeout, const std::function<void()>& eachFrame = {}) {
        Ref<Animal> target = &pig;
        for (float t = 0.0f; t < timeout && target && !target->IsDie();) {
            const float distance = Vec3::DistanceXZ(target->transform().position(), Chief()->transform().position());
            if (distance > 4.5f) {
                WalkTo([&] { return target->transform().position(); }, 3.0f, 10.0f, eachFrame);
                t += 1.0f;
                continue;
            }
            Step(eachFrame);
            t += kFrame;
        }
        return target && target->IsDie();
    }
    // Picks up the loot lying within `within` of the chief, nearest first.
    void Gather(float within, const std::function<void()>& eachFrame = {}) {
        for (int round = 0; round < 20; ++round) {
            Item_Drop* best = nullptr;
            float bestDistance = within;
            for (Item_Drop* d : world().FindObjectsOfType<Item_Drop>()) {
                if (!d->IsInit() || d->isGet || d->isEnter) continue;
                const float dist = Vec3::DistanceXZ(d->transform().position(), Chief()->transform().position());
                if (dist < bestDistance) {
                    bestDistance = dist;
                    best = d;
                }
            }
            if (!best) break;
            Ref<Item_Drop> item = best;
            const Vector3 at = best->transform().position();
            WalkTo([at] { return at; }, 0.3f, 5.0f, eachFrame);
            Run(0.2f, eachFrame);
            if (item && !item->isGet) break; // refused (his back is full)
        }
        Run(0.5f, eachFrame);
    }
};

TEST(HuntScenario, TheChiefThrowsAtAPigKillsItCarriesItsMeatAndThePigComesBack) {
    HuntGame game(AfterTutorial(0));
    ASSERT_TRUE(game.Started());
    if (std::string missing = game.MissingContent(); !missing.empty()) GTEST_SKIP() << missing;
    Player& chief = *game.Chief();

    Animal* first = game.NearestPig();
    ASSERT_NE(first, nullptr);
    Ref<Animal> pig = first;
    ASSERT_TRUE(game.WalkTo([&] { return pig->transform().position(); }, 4.0f, 15.0f));

    // Standing still: he turns to it and throws once his wait is over (walking cancelled any earlier throw).
    std::vector<Ref<Bullet>> earlier;
    for (Bullet* b : game.world().FindObjectsOfType<Bullet>()) earlier.emplace_back(b);
    Ref<Bullet> stone;
    int framesStill = 0;
    for (; framesStill < 180 && !stone; ++framesStill) {
        game.Step();
        for (Bullet* b : game.world().FindObjectsOfType<Bullet>())
            if (b->isInit && !b->isTrigger &&
                std::find(earlier.begin(), earlier.end(), Ref<Bullet>(b)) == earlier.end())
                stone = b;
    }
    ASSERT_TRUE(stone) << "no throw within 3 s of standing still by a pig";
    EXPECT_GT(framesStill * kFrame, chief.attackStartWaitTime);
    ASSERT_TRUE(chief.attackTarget);
    Animal* aimedAt = chief.attackTarget->GetComponent<Animal>();
    ASSERT_NE(aimedAt, nullptr) << "his target is an animal";
    Vector3 facing = chief.transform().forward();
    Vector3 toTarget = chief.attackTarget->position() - chief.transform().position();
    facing.y = toTarget.y = 0.0f;
    EXPECT_GT(glm::dot(glm::normalize(facing), glm::normalize(toTarget)), 0.95f) << "he faces it";
    ASSERT_TRUE(stone->target);
    EXPECT_NE(stone->target->GetComponent<AttackBoneInfo>(), nullptr) << "the throw aims at a hit zone";

    // The stone flies an arc; a hit on the zone hurts the pig.
    pig = aimedAt;
    const float hpBefore = pig->hpInfo->currentHp;
    float peak = 0.0f;
    for (int i = 0; i < 300 && stone && !stone->isTrigger; ++i) {
        peak = std::max(peak, stone->transform().position().y);
        game.Step();
    }
    EXPECT_GT(peak, 2.0f);
    ASSERT_TRUE(game.Hunt(*pig, 30.0f)) << "the pig did not die within 30 s";
    EXPECT_LT(pig->hpInfo->currentHp, hpBefore);
    const Vector3 diedAt = pig->transform().position();

    // Meat falls one piece at a time, teeth as one object.
    const int meatDrops = [&] {
        for (const DropItemInfo& d : pig->animalInfo.dropItemInfos)
            if (d.ItemType == ItemType::Meat) return d.DropAmount;
        return 0;
    }();
    ASSERT_GT(meatDrops, 0);
    game.Run(0.05f * meatDrops + 0.3f);
    game.Gather(6.0f);
    EXPECT_EQ(static_cast<int>(chief.MeatList().size()), std::min(meatDrops, chief.Carry()));
    game.Run(2.5f); // the teeth icons reach the counter
    EXPECT_GE(game.Save().Teeth(), 1) << "teeth are credited";
    const std::string stored = *AES256Cipher::TryDecrypt(Settings().GetString("GameData"), SaveKey());
    EXPECT_EQ(json::parse(stored)["teeth"], game.Save().Teeth()) << "and stored";

    // Out of his reach, the pig comes back where it died after its respawn time.
    const Vector3 away = diedAt + Vector3(diedAt.x > 0 ? -12.0f : 12.0f, 0, 0);
    game.WalkTo([away] { return away; }, 0.5f, 10.0f);
    game.Run(pig->animalInfo.abilityInfo.respawnTime);
    EXPECT_FALSE(pig->IsDie());
    EXPECT_TRUE(pig->animalObj->activeSelf());
    EXPECT_FLOAT_EQ(pig->hpInfo->currentHp, pig->hpInfo->maxHp);
}

TEST(HuntScenario, FiveMinutesOfHuntingCarryingMeatToTheHouseAndPayingASite) {
    auto save = AfterTutorial(0);
    save["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas",
                                       {SiteKey(1, 1, BuildType::House), SiteKey(1, 1, BuildType::SpearHouse)}}}.dump();
    save["BuildingData"] = json{{"AreaBuildingDatas", {SiteKey(1, 1, BuildType::House)}}}.dump();
    HuntGame game(save);
    ASSERT_TRUE(game.Started());
    if (std::string missing = game.MissingContent(); !missing.empty()) GTEST_SKIP() << missing;
    Player& chief = *game.Chief();
    StageBuild* house = game.Site(1, 1, BuildType::House);
    StageBuild* spear = game.Site(1, 1, BuildType::SpearHouse);
    ASSERT_NE(house, nullptr);
    ASSERT_NE(spear, nullptr);
    ASSERT_EQ(house->StateName(), "built");
    const int perPiece = GameConfigManager::instance()->ChangeMeatToGoldCount;
    const int spearPrice = spear->BuildInfo().buildRequireCount;

    // The ledger: every piece that leaves his back in the house, every coin that leaves the wallet.
    // The ledger. Meat leaves his back only into the house. Gold comes in only from the house and goes out
    // only into sites; every change of the wallet refreshes its counter, so the refresh calls see each one.
    int thrown = 0, earned = 0, paid = 0;
    size_t carried = 0;
    auto watch = [&] {
        const size_t now = chief.MeatList().size();
        if (now < carried) thrown += static_cast<int>(carried - now);
        carried = now;
    };
    struct WalletSpy {
        UserDataManager::UiHooks saved = UserDataManager::Ui();
        ~WalletSpy() { UserDataManager::Ui() = saved; }
    } spy;
    int gold = game.Save().Gold();
    auto onChange = [&] {
        const int g = game.Save().Gold();
        if (g > gold) earned += g - gold;
        if (g < gold) paid += gold - g;
        gold = g;
    };
    UserDataManager::Ui().RefreshGold = [&, next = spy.saved.RefreshGold] {
        onChange();
        if (next) next();
    };
    UserDataManager::Ui().RefreshGold_Rolling = [&, next = spy.saved.RefreshGold_Rolling] {
        onChange();
        if (next) next();
    };
    auto rangeOf = [](StageBuild* site) { return site->BuildRange()->transform().position(); };

    int kills = 0;
    const double end = Time::time + 300.0;
    while (Time::time < end) {
        Animal* pig = game.NearestPig(40.0f);
        if (pig && static_cast<int>(chief.MeatList().size()) < chief.Carry()) {
            if (game.Hunt(*pig, 25.0f, watch)) {
                ++kills;
                game.Run(0.4f, watch);
                game.Gather(6.0f, watch);
            }
            continue;
        }
        if (!chief.MeatList().empty()) {
            game.WalkTo([&] { return rangeOf(house); }, 1.0f, 20.0f, watch);
            for (int i = 0; i < 60 * 4 && !chief.MeatList().empty(); ++i) game.Step(watch);
            game.Run(3.0f, watch); // the coins reach the wallet
        }
        if (game.Save().Gold() > 0 && spear->StateName() != "built") {
            game.WalkTo([&] { return rangeOf(spear); }, 1.0f, 20.0f, watch);
            for (int i = 0; i < 60 * 6 && game.Save().Gold() > 0 && spear->StateName() != "built"; ++i)
                game.Step(watch);
            game.WalkTo([&] { return rangeOf(spear) + Vector3(0, 0, 8); }, 1.0f, 5.0f, watch);
        }
        if (!pig && chief.MeatList().empty()) game.Run(2.0f, watch); // every pig is down: wait for one
    }
    game.Run(3.0f, watch);

    EXPECT_GE(kills, 6) << "five minutes of hunting";
    EXPECT_GT(thrown, 0) << "meat reached the house";
    EXPECT_EQ(earned, thrown * perPiece) << "each piece thrown into the house paid its gold";
    EXPECT_EQ(game.Save().Gold(), earned - paid);
    EXPECT_GT(paid, 0) << "gold reached the site";
    if (spear->StateName() == "built") {
        EXPECT_GE(paid, spearPrice);
        EXPECT_TRUE(game.Save().IsBuildingData(1, 1, BuildType::SpearHouse)) << "stored as built";
    } else {
        EXPECT_LE(spear->CurrentBuildRequireCount(), paid);
    }

    const json stored = json::parse(*AES256Cipher::TryDecrypt(Settings().GetString("GameData"), SaveKey()));
    EXPECT_EQ(stored["gold"], game.Save().Gold());
    EXPECT_EQ(stored["teeth"], game.Save().Teeth());
    EXPECT_GE(game.Save().Teeth(), kills) << "each pig leaves at least one tooth";
    EXPECT_FALSE(chief.IsDie);
}

// The pigs of area 2 bite back when hurt: one hit from well beyond a pig's snout brings it to the chief, and it
// bites him. After the hit he holds his fire (a touch of the stick with no direction), so the pig lives to
// reach him.
TEST(HuntScenario, AnArmedPigHurtFromADistanceComesForTheChiefAndBites) {
    Random::InitState(20240611u);
    HuntGame game(AfterTutorial(0));
    ASSERT_TRUE(game.Started());
    if (std::string missing = game.MissingContent(); !missing.empty()) GTEST_SKIP() << missing;
    Player& chief = *game.Chief();
    const float reach = chief.playerAttackRange->GetComponent<SphereCollider>()->radius;

    std::vector<Animal*> armed;
    for (Animal* a : game.world().FindObjectsOfType<Animal>())
        if (a->animalInfo.abilityInfo.damage > 0.0f) armed.push_back(a);
    ASSERT_FALSE(armed.empty()) << "the shipped stage places armed animals";

    int trials = 0, bitten = 0;
    float farthestHurt = 0.0f;
    for (Animal* start : armed) {
        if (start->IsDie()) continue;
        ++trials;
        SCOPED_TRACE("by the pig at " + std::to_string(start->transform().position().x) + ", " +
                     std::to_string(start->transform().position().z));
        // The chief appears a step inside his reach from a pig, on the side towards the open ground (again
        // whenever it strolled out of his reach before a stone hurt it).
        const Ref<Animal> pig = start;
        auto standBy = [&] {
            const Vector3 at = pig->transform().position();
            chief.transform().SetPosition(at + Vector3(at.x > 0 ? -1.0f : 1.0f, 0.0f, 0.0f) * (reach - 1.0f));
        };
        standBy();
        chief.HpInfo()->currentHp = chief.HpInfo()->maxHp;
        const float hpBefore = chief.HpInfo()->currentHp;
        std::map<Animal*, float> hpOf;
        for (Animal* a : armed) hpOf[a] = a->hpInfo->currentHp;

        // He stands and throws until a pig is hurt.
        Ref<Animal> hurt;
        float hurtAt = -1.0f; // its horizontal distance then
        for (int frame = 0; frame < 60 * 10 && !hurt; ++frame) {
            if (!chief.attackTarget && pig && !pig->IsDie()) standBy();
            game.Step();
            for (Animal* a : armed)
                if (!hurt && a->hpInfo->currentHp < hpOf[a]) {
                    hurt = a;
                    hurtAt = Vec3::DistanceXZ(a->transform().position(), chief.transform().position());
                }
        }
        ASSERT_TRUE(hurt) << "the chief hurt no pig within 10 s";
        farthestHurt = std::max(farthestHurt, hurtAt);

        // Then he holds his fire and stays where he is.
        MainJoystick().SetTouched(true);
        MainJoystick().SetDirection(Vector2(0.0f));
        float closest = hurtAt;
        for (int frame = 0; frame < 60 * 8 && hurt && !hurt->IsDie(); ++frame) {
            game.Step();
            closest = std::min(closest, Vec3::DistanceXZ(hurt->transform().position(), chief.transform().position()));
            if (chief.HpInfo()->currentHp < hpBefore) break;
        }
        MainJoystick().Release();
        EXPECT_LT(chief.HpInfo()->currentHp, hpBefore)
            << "the pig hurt at " << hurtAt << " never bit back; it came within " << closest;
        EXPECT_LE(closest, 1.6f) << "it came to him to bite";
        if (chief.HpInfo()->currentHp < hpBefore) ++bitten;
        // Away from the pigs until they calm down.
        chief.transform().SetPosition(Vector3(0, 0, 10));
        game.Run(1.0f);
    }
    EXPECT_EQ(bitten, trials);
    EXPECT_GT(farthestHurt, 4.0f) << "no pig was hurt from beyond a bite's reach";
}

} // namespace
} // namespace chiefdom
