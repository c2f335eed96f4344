#pragma once
// The shipped game booted in this process in dinosaur country: saves with areas 1 and 2 (and 3) conquered,
// the chief's forge levels and his crews, and a player who fights a dinosaur the way a careful player would.
#include "scenario/InProcessGame.h"
#include "scenario/SaveFixture.h"

#include "engine/platform/Joystick.h"
#include "game/characters/HpInfo.h"
#include "game/characters/PlayerAi.h"
#include "game/opponents/Dino.h"
#include "game/opponents/DinoAi.h"
#include "game/opponents/DinoAttack.h"
#include "game/stage/Item_Drop.h"
#include "game/ui/TargetWarning.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace chiefdom::scenario {

struct Forge {
    int hp = 1, damage = 1, speed = 1, carry = 1;
};
struct Crews {
    int axe = 0, spear = 0, ride = 0;
    int axeLevel = 1, spearLevel = 1, rideLevel = 1;
};

// Areas 1 and 2 conquered (and area 3 when `area4` is set), the chief's home the house of area 2.
inline std::map<std::string, std::string> DinoCountry(bool area4, Forge forge = {}, Crews crews = {}) {
    using nlohmann::json;
    auto save = AfterTutorial(0);
    json tribes = json::array({{{"areaNo", 1}, {"id", 1}}, {{"areaNo", 2}, {"id", 1}}, {{"areaNo", 2}, {"id", 2}}});
    json open = json::array({1, 2});
    if (area4) {
        tribes.push_back({{"areaNo", 3}, {"id", 1}});
        open.push_back(3);
    }
    save["TribeData"] = json{{"TribeDatas", tribes}}.dump();
    save["TribeOpenData"] = json{{"TribeOpenDatas", open}}.dump();
    MarkBuilt(save, {{1, 1, BuildType::House}, {1, 1, BuildType::SpearHouse}, {1, 1, BuildType::Forge},
                     {2, 1, BuildType::House}});
    save["PlayerUpgradeData"] =
        json{{"hpLevel", forge.hp}, {"damageLevel", forge.damage}, {"speedLevel", forge.speed}, {"carryLevel", forge.carry}}
            .dump();
    save["CrewUpgradeData"] =
        json{{"axeLevel", crews.axeLevel}, {"spearLevel", crews.spearLevel}, {"rideLevel", crews.rideLevel}}.dump();
    save["CrewData"] =
        json{{"axeCrewCount", crews.axe}, {"spearCrewCount", crews.spear}, {"rideCrewCount", crews.ride}}.dump();
    return save;
}

class DinoGame : public InProcessGame {
public:
    using InProcessGame::InProcessGame;

    Dino* Find(DinoType type) const {
        for (Dino* d : world().FindObjectsOfType<Dino>())
            if (d->dinoInfo.dinoType == type) return d;
        return nullptr;
    }
    // Takes every other dinosaur off the stage, so the fight is with this kind alone.
    Dino* Alone(DinoType type) {
        Dino* kept = Find(type);
        for (Dino* d : world().FindObjectsOfType<Dino>())
            if (d != kept) d->gameObject().SetActive(false);
        return kept;
    }
    float ChiefHp() const { return Chief()->HpInfo()->currentHp; }
    int CrewCount() const {
        int n = 0;
        for (PlayerAi* c : world().FindObjectsOfType<PlayerAi>()) n += !c->IsDie;
        return n;
    }
    // The warning marker over a dinosaur: shown now, or at all.
    bool WarningShown() const {
        for (TargetWarning* w : world().FindObjectsOfType<TargetWarning>(true))
            if (w->gameObject().activeSelf()) return true;
        return false;
    }
    int Loot(ItemType type) const {
        int n = 0;
        for (Item_Drop* d : world().FindObjectsOfType<Item_Drop>())
            if (d->ItemType() == type && d->IsInit() && !d->isGet) ++n;
        return n;
    }
    // Walks to within `reach` of the dinosaur (it may walk too).
    bool Approach(Dino& d, float reach, float timeout = 30.0f, const std::function<void()>& eachFrame = {}) {
        Ref<Dino> target = &d;
        return WalkTo([target] { return target ? target->transform().position() : Vector3(0.0f); }, reach, timeout,
                      eachFrame);
    }
    // Fights a dinosaur as a careful player does: stands to throw from about 5 units, backs off when it
    // comes closer than `keepOff` (0: never), and follows it when it strolls off. True once it is dead or
    // `stop` says so; false when the chief dies or the time runs out.
    bool Fight(Dino& d, float timeout, float keepOff, const std::function<void()>& eachFrame = {},
               const std::function<bool()>& stop = {}) {
        Ref<Dino> target = &d;
        auto where = [target] { return target ? target->transform().position() : Vector3(0.0f); };
        for (float t = 0.0f; t < timeout;) {
            if (!target || target->IsDie() || (stop && stop())) return true;
            Player* chief = Chief();
            if (chief->IsDie) return false;
            const Vector3 from = chief->transform().position();
            const float distance = Vec3::DistanceXZ(from, where());
            if (distance > 6.0f) {
                WalkTo(where, 5.2f, 3.0f, eachFrame);
                t += 0.5f;
                continue;
            }
            if (keepOff > 0.0f && distance < keepOff && !chief->IsStun) {
                // Straight away from it, until he stands well outside its reach again.
                for (int i = 0; i < 60 && Vec3::DistanceXZ(Chief()->transform().position(), where()) < keepOff + 1.2f; ++i) {
                    Vector3 away = Chief()->transform().position() - where();
                    away.y = 0.0f;
                    away = glm::length(away) > 1e-3f ? glm::normalize(away) : Vector3(0, 0, -1);
                    MainJoystick().SetTouched(true);
                    MainJoystick().SetDirection(Vector2(away.x, away.z));
                    Step(eachFrame);
                    t += kFrame;
                }
                MainJoystick().Release();
                continue;
            }
            Step(eachFrame);
            t += kFrame;
        }
        return !target || target->IsDie() || (stop && stop());
    }
};

} // namespace chiefdom::scenario
