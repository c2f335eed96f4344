/*
 * Reads the state of the game into one JSON object that keeps its keys in the order they were
 * added. DumpState writes the clock, the stored records, the wallet and the saving state, then
 * hands the same object to the Dump functions, which add their own top-level keys. They look their
 * objects up in the world on each call and keep nothing between calls. An object that isn't there
 * comes out as null, zero, false, an empty list or a left-out key, so a dump also works before a
 * stage is built. The order matters in one place: DumpCrewState adds to the "sites" entries that
 * DumpStageState has written.
 */
#include "game/StateDump.h"

#include "engine/core/World.h"
#include "engine/platform/AdMediation.h"
#include "engine/platform/SettingsStore.h"
#include "engine/time/Time.h"
#include "game/data/AES256Cipher.h"
#include "game/data/TableDataManager.h"
#include "game/characters/CameraController.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/stage/Stage.h"
#include "game/stage/StageArea.h"
#include "game/stage/StageBuild.h"
#include "game/stage/StagePortal.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIGlobal.h"
#include "game/ui/UIListItem_ForgePlayer.h"
#include "game/ui/UIPopup.h"
#include "game/ui/UIPopup_Forge.h"
#include "game/ui/UI_PortalInfo.h"
#include "game/characters/HpInfo.h"
#include "game/characters/CrewPosInfo.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAi.h"
#include "game/data/GameConfigManager.h"
#include "game/data/UserDataManager.h"
#include "game/ui/UI_CrewLoadInfo.h"
#include "game/flow/GameManager.h"
#include "game/services/AdManager.h"
#include "game/characters/Bullet.h"
#include "game/opponents/Animal.h"
#include "game/opponents/Dino.h"
#include "game/opponents/DinoAi.h"
#include "game/opponents/Enemy.h"
#include "game/opponents/EnemyAi.h"
#include "game/stage/StageTribe.h"
#include "game/stage/Item_Drop.h"
#include "game/characters/UIDamageInfo.h"
#include "game/characters/UIPlay.h"
#include "game/characters/UIPlayerInfo.h"
#include "game/characters/UIRecoveryInfo.h"
#include "engine/physics/Collider.h"
#include "engine/ui/Slider.h"
#include "game/stage/BuildRange.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/flow/TutorialInfo.h"
#include "game/flow/TutorialManager.h"
#include "game/services/AdOverlay.h"
#include "game/ui/NextGoalGuide.h"
#include "game/ui/TargetIndicator.h"

namespace chiefdom {

namespace {

// Parses without throwing: a text of 12 becomes a number and {"a":1} an object that a pointer can
// reach into, while a cut-off {"a": is kept as a plain string, so that damaged text still shows in
// the dump.
nlohmann::ordered_json ParsedOrText(const std::string& text) {
    auto j = nlohmann::ordered_json::parse(text, nullptr, false);
    return j.is_discarded() ? nlohmann::ordered_json(text) : j;
}

// ---- the stage: sites, areas, the play and stage flags, the camera ----

void DumpStageState(World& world, nlohmann::ordered_json& s) {
    using ojson = nlohmann::ordered_json;
    // Managers are looked up without creating any: a dump must not change the world it reads.
    GamePlayManager* play = world.FindObjectOfType<GamePlayManager>();
    StageManager* stages = world.FindObjectOfType<StageManager>();
    // Null until there is a stage manager with a current stage. The blocks below each test it, so
    // without a stage the lists come out empty instead of missing.
    Stage* stage = stages ? stages->CurrentStage() : nullptr;

    ojson sites = ojson::array();
    if (stage)
        for (const Ref<StageBuild>& r : stage->stageBuildList) {
            StageBuild* b = r.get();
            // References that no longer hold a building are skipped, so an entry's index in
            // "sites" is not its index in stageBuildList. areaNo, id and buildType together name a
            // site.
            if (!b) continue;
            const BuildInfo& info = b->BuildInfo();
            const Vector3 load = Stage::PlayerLoadPosition(*b); // where a restart or a portal puts the chief
            // `paid` is derived: with a price of 100 and 30 remaining it is 70. Positions are
            // arrays in x, y, z order, so /sites/0/playerLoad/2 is the z of the first site.
            sites.push_back({{"areaNo", info.areaNo},
                             {"id", info.id},
                             {"buildType", std::string(EnumName(info.buildType))},
                             {"priceType", std::string(EnumName(info.buildPriceType))},
                             {"state", b->StateName()},
                             {"price", b->Price()},
                             {"remaining", b->Remaining()},
                             {"paid", b->Price() - b->Remaining()},
                             {"playerLoad", {load.x, load.y, load.z}}});
            // The pad the chief stands on to pay or train (its trigger), as the ground shows it.
            if (const chiefdom::BuildRange* range = b->BuildRange()) {
                const Vector3 at = range->transform().position();
                const SphereCollider* sphere = range->GetComponent<SphereCollider>();
                // back() is the entry pushed just above, so this has to stay after the push in the
                // same round. A site without a range has no "pad" key at all; a range without a
                // sphere collider has a pad of radius 0.
                sites.back()["pad"] = {{"position", {at.x, at.y, at.z}}, {"radius", sphere ? sphere->WorldRadius() : 0.0f}};
            }
        }
    s["sites"] = std::move(sites);

    ojson areas = ojson::array();
    if (stage)
        for (const Ref<StageArea>& r : stage->stageAreaList)
            if (StageArea* a = r.get()) areas.push_back({{"areaNo", a->AreaNo()}, {"open", a->IsOpenArea()}});
    s["areas"] = std::move(areas);

    // The flags come from three owners: the play manager, the stage manager and the stage. When
    // one of them is missing, its group of keys is left out, so an absent key means that there is
    // no such object, which is not the same as false.
    ojson flags = ojson::object();
    if (play) {
        flags["startPlay"] = play->IsStartPlay();
        flags["isDamageOff"] = play->IsDamageOff();
        flags["IsVictoryBattle"] = play->IsVictoryBattle;
        flags["IsEnterPortal"] = play->IsEnterPortal;
        flags["IsTutorialNoti"] = play->IsTutorialNoti;
        flags["IsJoystick"] = play->IsJoystick;
        flags["currentTutorialType"] = std::string(EnumName(play->currentTutorialType));
        flags["stageNo"] = play->stageNo;
    }
    if (stages) {
        flags["currentStageNo"] = stages->CurrentStageNo();
        flags["stageClear"] = stages->StageClear();
    }
    if (stage) {
        flags["IsTribeBattle"] = stage->IsTribeBattle;
        flags["IsEnterTribe"] = stage->IsEnterTribe;
        flags["IsDetectionEnemy"] = stage->IsDetectionEnemy;
        flags["IsTribeBattleDie"] = stage->IsTribeBattleDie;
        flags["unlockQueue"] = stage->areaUnLockInfos.size();
    }
    s["flags"] = std::move(flags);

    CameraController* camera = world.FindObjectOfType<CameraController>();
    // Without a camera controller the mode is None and the distance 0, so both keys can be read at
    // any time.
    s["camera"] = {{"mode", std::string(EnumName(camera ? camera->CameraType() : CameraType::None))},
                   {"unlockDistance", camera ? camera->GetUnLockTargetDistance() : 0.0f}};

    // The stone portals in tree order (the order `portal:N` counts them), with their progress icons.
    ojson portals = ojson::array();
    if (stage)
        for (StagePortal* p : stage->GetComponentsInChildren<StagePortal>()) {
            const Vector3 at = p->transform().position();
            UI_PortalInfo* icon = p->uiPortalInfo.get();
            // The icon may be missing while the portal stands: then iconShown and entered are
            // false and fill is 0. iconShown asks for activeInHierarchy, so an icon under a hidden
            // parent counts as not shown.
            portals.push_back({{"name", p->gameObject().name},
                               {"areaNo", p->areaNo},
                               {"position", {at.x, at.y, at.z}},
                               {"iconShown", icon && icon->gameObject().activeInHierarchy()},
                               {"entered", icon && icon->isEnter},
                               {"fill", icon ? icon->FillAmount() : 0.0f}});
        }
    s["portals"] = std::move(portals);

    UIManager* ui = world.FindObjectOfType<UIManager>();
    // The popup object that the UI manager holds is preferred; the world is searched only when
    // there is no manager or it holds none. If neither gives one, "loading" is false.
    UIPopup* popups = ui ? ui->popupUI.get() : nullptr;
    if (!popups) popups = world.FindObjectOfType<UIPopup>(true);
    s["loading"] = popups && popups->IsLoadingShown(LoadingType::Loading);
}

// ---- the chief: where he is, his state, his health and the meat he carries ----

void DumpChiefState(World& world, nlohmann::ordered_json& s) {
    GamePlayManager* play = world.FindObjectOfType<GamePlayManager>();
    // The play manager's chief comes first, then whichever Player the world finds.
    Player* chief = play ? play->Player() : nullptr;
    if (!chief) chief = world.FindObjectOfType<Player>();
    if (!chief) {
        // With null here, a pointer such as /chief/hp is not in the state, so a script's condition
        // on it fails outright instead of being compared with a made-up zero.
        s["chief"] = nullptr;
        return;
    }
    const Vector3 p = chief->transform().position();
    const HpInfo* hp = chief->HpInfo();
    // The level his experience gives (the last one beyond the table), as the forge and the bar read it.
    const int level = TableDataManager::IsInstance() ? UIPopup_Forge::ChiefLevel() : 1;
    // Health falls back to 0 when the chief has no HpInfo, so hp 0 alone does not prove that he is
    // dead; isDie tells that. The level is 1 while the data tables are not there. `meat` is the
    // number of pieces in his list, `carry` the value of Carry().
    s["chief"] = {{"position", {p.x, p.y, p.z}},
                  {"state", std::string(EnumName(chief->CharacterState()))},
                  {"level", level},
                  {"hp", hp ? hp->currentHp : 0.0f},
                  {"maxHp", hp ? hp->maxHp : 0.0f},
                  {"speed", chief->Speed()},
                  {"damage", chief->Damage()},
                  {"carry", chief->Carry()},
                  {"meat", chief->MeatList().size()},
                  {"isDie", chief->IsDie},
                  // The stick moves him only while this is false (portal jump, victory, unlock camera...).
                  {"inputLocked", !chief->CanMove()}};
}

// ---- crews: every member in formation order, and each crew house's training ----

void DumpCrewState(World& world, nlohmann::ordered_json& s) {
    using ojson = nlohmann::ordered_json;
    StageManager* stages = world.FindObjectOfType<StageManager>();
    Stage* stage = stages ? stages->CurrentStage() : nullptr;
    // Members come out list by list: axe, then spear, then ride, with dead references skipped. The
    // place in this array is therefore not the place in the formation; that is `index`, counted
    // within a crew type.
    ojson crews = ojson::array();
    if (stage)
        for (const std::vector<Ref<PlayerAi>>* list : {&stage->axeCrewList, &stage->spearCrewList, &stage->rideCrewList})
            for (const Ref<PlayerAi>& ref : *list) {
                const PlayerAi* ai = ref.get();
                if (!ai) continue;
                const Vector3 p = ai->transform().position();
                const HpInfo* hp = ai->HpInfo();
                const CrewPosInfo* slot = ai->crewPosInfo.get();
                const Transform* target = ai->attackTarget.get();
                // `index` falls back to 0 when the member has no slot, which reads the same as a
                // real slot 0. `target` is the name of the object under attack, or null when there
                // is none.
                crews.push_back({{"crewType", std::string(EnumName(ai->crewType))},
                                 {"index", slot ? slot->index : 0},
                                 {"position", {p.x, p.y, p.z}},
                                 {"state", std::string(EnumName(ai->CharacterState()))},
                                 {"hp", hp ? hp->currentHp : 0.0f},
                                 {"maxHp", hp ? hp->maxHp : 0.0f},
                                 {"target", target ? ojson(target->gameObject().name) : ojson(nullptr)}});
            }
    s["crews"] = std::move(crews);

    // The second half extends the site entries, so it depends on DumpStageState having run on the
    // same object. Called without it, the function stops here and no training is written.
    if (!stage || !s.contains("sites")) return;
    const GameConfigManager* config = world.FindObjectOfType<GameConfigManager>();
    const UserDataManager* save = world.FindObjectOfType<UserDataManager>();
    for (ojson& site : s["sites"]) {
        // Each site is found again from its own entry: the building type's name is turned back
        // into the enum, then areaNo, id and type look up the building. Renaming one of these keys
        // in DumpStageState would drop the training without an error, since value() hands back its
        // default for a key that isn't there.
        const auto type = EnumFromName<BuildType>(site.value("buildType", std::string()));
        if (!type) continue;
        const StageBuild* b = stage->GetStagBuild(site.value("areaNo", 0), site.value("id", 0), *type);
        // Buildings that train no crew get no "training" key.
        if (!b || b->crewType == CrewType::None) continue;
        const std::vector<Ref<CrewPosInfo>>* slots = stage->CrewPosInfos(b->crewType);
        const UI_CrewLoadInfo* panel = b->uiCrewLoadInfo.get();
        // `count` is the number of position slots the stage lists for this crew type, so two
        // houses of the same type show the same count. Without a save the level reads 1, without a
        // config the maximum is 0, and without a panel the progress is 0.
        site["training"] = {{"count", slots ? slots->size() : 0},
                            {"max", config ? config->GetMaxCrewCount(b->crewType) : 0},
                            {"progress", panel ? panel->FillAmount() : 0.0f},
                            {"level", save ? save->GetCrewUpgradeDataLevel(b->crewType) : 1},
                            {"panelShown", panel && panel->gameObject().activeInHierarchy()}};
        // The price the panel shows for the next level (teeth), null at the top level.
        if (panel && !panel->maxLevel && panel->nextUpgradeData) site["training"]["upgradePrice"] = panel->nextUpgradeData->Price;
        else site["training"]["upgradePrice"] = nullptr;
    }
}

// ---- the ad scheduler, the A/B group and the ad on screen ----

void DumpAdsState(World& world, nlohmann::ordered_json& s) {
    AdManager* ads = world.FindObjectOfType<AdManager>();
    // Without an ad manager the switches read false and the intervals 0, the same as a manager
    // that is off.
    nlohmann::ordered_json a = {{"enabled", ads ? ads->EnableAds : false},
                                {"interval", ads ? ads->m_interval : 0.0f},
                                {"adsInterval", ads ? ads->m_adsInterval : 0.0f},
                                {"coffeeBreak", ads ? ads->CoffeeBreak : false},
                                {"sdkInitialized", ads ? ads->IsSdkInitialized() : false}};
    // The ad on screen is asked from the ad service and not from AdManager, so it is listed even
    // when the world has no manager. With no ad the key is still there as null, so a script can
    // test /ads/showing == null.
    if (auto showing = Ads().Showing())
        a["showing"] = {{"format", std::string(AdFormatName(showing->format))},
                        {"secondsRemaining", showing->secondsRemaining},
                        {"closeAllowed", showing->closeAllowed},
                        {"rewardGranted", showing->rewardGranted}};
    else
        a["showing"] = nullptr;
    // Without a game manager the group reads as Default.
    GameManager* gm = world.FindObjectOfType<GameManager>();
    a["abMode"] = std::string(EnumName(gm ? gm->ABMode : ABMode::Default));
    s["ads"] = std::move(a);
}

// ---- the forge screen: its items as shown, and the two notices its disabled buttons raise ----

void DumpForgeState(World& world, nlohmann::ordered_json& s) {
    using ojson = nlohmann::ordered_json;
    UIPopup_Forge* forge = world.FindObjectOfType<UIPopup_Forge>();
    // Stays empty while no forge object is found; a found one lists its items in the order of its
    // own list, leaving out dead references.
    ojson items = ojson::array();
    if (forge)
        for (const Ref<UIListItem_ForgePlayer>& r : forge->uiListItem_PlayerList) {
            const UIListItem_ForgePlayer* item = r.get();
            if (!item) continue;
            const auto& next = item->nextUpgradeData;
            // An item counts as at its top level either when it says so or when it has no next
            // upgrade record. `max` is the reverse of this value, and price, requiredLevel and exp
            // are null together, because they can only be read from that record.
            const bool buyable = next && !item->IsMaxLevel();
            items.push_back({{"ability", std::string(EnumName(item->UpgradeType()))},
                             {"level", item->currentLevel},
                             {"max", !buyable},
                             {"price", buyable ? ojson(next->Price) : ojson(nullptr)},
                             {"requiredLevel", buyable ? ojson(next->NeedLevel) : ojson(nullptr)},
                             {"exp", buyable ? ojson(next->Exp) : ojson(nullptr)},
                             {"canBuy", item->CanBuy()}});
        }
    // Takes an empty reference as not shown and asks for activeInHierarchy, so a notice under a
    // hidden parent does not count.
    auto shown = [](const Ref<GameObject>& g) { return g && g->activeInHierarchy(); };
    UIGlobal* global = world.FindObjectOfType<UIGlobal>();
    const Slider* bar = forge ? forge->slider_Exp.get() : nullptr;
    // `open` only says that a forge object was found. `level` and `exp` are the label texts as
    // drawn, so they are strings: comparing them with a number by "<" fails, and "==" needs the
    // value in quotes. goldNotice belongs to the global UI, so it can be true without a forge;
    // levelNotice can't.
    s["forge"] = {{"open", forge != nullptr},
                  {"tab", forge ? forge->currentTabIndex : 0},
                  {"items", std::move(items)},
                  {"level", forge && forge->text_Level ? forge->text_Level->text : std::string()},
                  {"exp", forge && forge->text_Exp ? forge->text_Exp->text : std::string()},
                  {"bar", bar ? ojson{{"min", bar->minValue()}, {"max", bar->maxValue()}, {"value", bar->value()}}
                              : ojson(nullptr)},
                  {"levelNotice", forge && shown(forge->expNotEnough)},
                  {"goldNotice", global && shown(global->goldNotEnough)}};
}

} // namespace

// ---- hunting: the animals of the stage and the projectiles in flight ----

void DumpHuntingState(World& world, nlohmann::ordered_json& s) {
    using ojson = nlohmann::ordered_json;
    ojson animals = ojson::array();
    for (Animal* a : world.FindObjectsOfType<Animal>()) {
        const Vector3 p = a->transform().position();
        const HpInfo* hp = a->hpInfo.get();
        // respawnIn is 0 for a living animal as well as for a dead one whose time has run out, so
        // read it together with isDie.
        animals.push_back({{"name", a->gameObject().name},
                           {"animalType", std::string(EnumName(a->animalInfo.animalType))},
                           {"position", {p.x, p.y, p.z}},
                           {"state", std::string(EnumName(a->AnimalState()))},
                           {"hp", hp ? hp->currentHp : 0.0f},
                           {"maxHp", hp ? hp->maxHp : 0.0f},
                           {"isDie", a->IsDie()},
                           {"isDamage", a->IsDamage},
                           {"respawnIn", a->IsDie() ? a->remainRespawnTime : 0.0f}});
    }
    s["animals"] = std::move(animals);
    int flying = 0;
    // A bullet counts as flying from the moment it is initialised until its trigger flag is set.
    // Bullets outside that span are left out, so the number can be lower than the count of bullet
    // objects in the world.
    for (Bullet* b : world.FindObjectsOfType<Bullet>())
        if (b->isInit && !b->isTrigger) ++flying;
    s["projectiles"] = flying;
    // Loot still lying on the ground, as the player sees it: what it is and where.
    ojson loot = ojson::array();
    for (const Item_Drop* item : world.FindObjectsOfType<Item_Drop>()) {
        // Drops that are not set up yet, already taken or out of time are passed over. The item
        // info is read only for those that get past these tests, so the tests have to stay ahead
        // of it.
        if (!item->IsInit() || item->isGet || item->remainTime <= 0.0f) continue;
        const Vector3 p = item->transform().position();
        loot.push_back({{"itemType", std::string(EnumName(item->DropItemInfo()->ItemType))}, {"position", {p.x, p.y, p.z}}});
    }
    s["loot"] = std::move(loot);
}

// ---- the tribes: every camp still on the stage, and its warriors ----

void DumpTribesState(World& world, nlohmann::ordered_json& s) {
    using ojson = nlohmann::ordered_json;
    ojson tribes = ojson::array();
    for (StageTribe* camp : world.FindObjectsOfType<StageTribe>()) {
        const TribeInfo& info = camp->TribeInfo();
        // A negative value means that no respawn is running and becomes null below: -1 gives null,
        // while 0 and 12.5 stay numbers. Zero is a valid countdown value and must not be treated
        // as none.
        const float respawnIn = camp->RespawnIn();
        tribes.push_back({{"areaNo", info.areaNo},
                          {"id", info.id},
                          {"alive", camp->AliveCount()},
                          {"total", camp->TotalCount()},
                          {"allKill", camp->isAllKill},
                          {"battle", camp->IsBattle()},
                          {"respawnIn", respawnIn >= 0.0f ? ojson(respawnIn) : ojson(nullptr)}});
    }
    s["tribes"] = std::move(tribes);
}

// What a warrior goes for: "chief", "crew", another object's name, or null.
nlohmann::ordered_json TargetName(const Transform* target) {
    if (!target) return nullptr;
    const GameObject& g = target->gameObject();
    // The component is tested before the tag, so an object with a Player on it is "chief" whatever
    // its tag says. Other objects keep their own name, which is also how a dinosaur's target is
    // reported.
    if (g.GetComponent<Player>()) return "chief";
    if (g.CompareTag("Crew")) return "crew";
    return g.name;
}

void DumpEnemiesState(World& world, nlohmann::ordered_json& s) {
    using ojson = nlohmann::ordered_json;
    ojson enemies = ojson::array();
    for (Enemy* e : world.FindObjectsOfType<Enemy>()) {
        const Vector3 p = e->transform().position();
        const HpInfo* hp = e->hpInfo.get();
        // A warrior without an AI, or with one that has no target, gives null for `target`; the
        // other fields do not depend on the AI.
        const EnemyAi* ai = e->enemyAi.get();
        enemies.push_back({{"areaNo", e->AreaNo()},
                           {"id", e->AreaId()},
                           {"enemyType", std::string(EnumName(e->EnemyInfo().enemyType))},
                           {"position", {p.x, p.y, p.z}},
                           {"state", std::string(EnumName(e->CharacterState()))},
                           {"hp", hp ? hp->currentHp : 0.0f},
                           {"maxHp", hp ? hp->maxHp : 0.0f},
                           {"target", TargetName(ai ? ai->attackTarget.get() : nullptr)}});
    }
    s["enemies"] = std::move(enemies);
}

// ---- the dinosaurs of the stage ----

void DumpDinosState(World& world, nlohmann::ordered_json& s) {
    using ojson = nlohmann::ordered_json;
    ojson dinos = ojson::array();
    for (Dino* d : world.FindObjectsOfType<Dino>()) {
        const Vector3 p = d->transform().position();
        const HpInfo* hp = d->hpInfo.get();
        const DinoAi* ai = d->dinoAi.get();
        // Here respawnIn is null while the dinosaur lives, unlike the animals' list, where it is
        // 0. A numeric comparison on a living dinosaur therefore fails.
        dinos.push_back({{"dinoType", std::string(EnumName(d->dinoInfo.dinoType))},
                         {"attackType", std::string(EnumName(d->dinoInfo.attackType))},
                         {"position", {p.x, p.y, p.z}},
                         {"state", std::string(EnumName(d->DinoState()))},
                         {"hp", hp ? hp->currentHp : 0.0f},
                         {"maxHp", hp ? hp->maxHp : 0.0f},
                         {"target", TargetName(ai ? ai->attackTarget.get() : nullptr)},
                         {"respawnIn", d->IsDie() ? ojson(d->remainRespawnTime) : ojson(nullptr)}});
    }
    s["dinos"] = std::move(dinos);
}

// ---- the play screen: hints, the meat-full marker, the chief's bar and the floating numbers ----

void DumpPlayScreenState(World& world, nlohmann::ordered_json& s) {
    UIPlay* hud = world.FindObjectOfType<UIPlay>(true);
    // With no play screen the whole key is null, so pointers below /hud are not in the state.
    if (!hud) {
        s["hud"] = nullptr;
        return;
    }
    auto shown = [](const Ref<GameObject>& g) { return g && g->activeInHierarchy(); };
    int numbersShown = 0;
    // Adds a boolean, so each active number counts 1 and each inactive one 0: two active damage
    // numbers and one active recovery number give 3. The pool sizes further down count the lists,
    // active or not.
    for (UIDamageInfo* d : world.FindObjectsOfType<UIDamageInfo>()) numbersShown += d->gameObject().activeInHierarchy();
    for (UIRecoveryInfo* r : world.FindObjectsOfType<UIRecoveryInfo>())
        numbersShown += r->gameObject().activeInHierarchy();
    nlohmann::ordered_json bar = nullptr;
    if (UIPlayerInfo* info = hud->PlayerInfoUI()) {
        // Health is taken from the slider and not from HpInfo, so it is what the bar shows; set
        // against /chief/hp it tells whether the bar keeps up.
        const Slider* hp = info->hp.get();
        bar = {{"shown", info->gameObject().activeInHierarchy()},
               {"hp", hp ? hp->value() : 0.0f},
               {"maxHp", hp ? hp->maxValue() : 0.0f},
               {"level", info->lvText ? info->lvText->text : std::string()}};
    }
    nlohmann::ordered_json goal = nullptr;
    // A guide that exists but is not shown leaves the goal null.
    if (NextGoalGuide* guide = world.FindObjectOfType<NextGoalGuide>(); guide && guide->Shown()) {
        const NextGoalGuide::Goal g = guide->Current();
        const TargetIndicatorInCavas* indicator = guide->marker ? guide->marker->Indicator() : nullptr;
        // The arrow counts only when the marker has an indicator, the indicator an image, and the
        // image is active together with its parents.
        const bool arrow = indicator && indicator->indicadorImg && indicator->indicadorImg->activeInHierarchy();
        // A building site wins over a camp when both are set, and with neither the goal stays
        // null. Only a site has a buildType, so look at `kind` before reading it.
        if (g.site)
            goal = {{"kind", "site"}, {"areaNo", g.site->BuildInfo().areaNo}, {"id", g.site->BuildInfo().id},
                    {"buildType", std::string(EnumName(g.site->BuildType()))}, {"arrow", arrow}};
        else if (g.camp)
            goal = {{"kind", "camp"}, {"areaNo", g.camp->TribeInfo().areaNo}, {"id", g.camp->TribeInfo().id}, {"arrow", arrow}};
    }
    // The keys moveHint, attackHint and meatFull are the visible state of moveUI, moveAvoidUI and
    // meatMaxUI. The bar and the goal are moved in here, so they can't be used after this.
    s["hud"] = {{"shown", hud->gameObject().activeInHierarchy()},
                {"moveHint", shown(hud->moveUI)},
                {"attackHint", shown(hud->moveAvoidUI)},
                {"meatFull", shown(hud->meatMaxUI)},
                {"damagePool", hud->damageInfoUIList.size()},
                {"recoveryPool", hud->recoveryInfoUIList.size()},
                {"numbersShown", numbersShown},
                {"enemyBars", hud->enemyInfoUIList.size()},
                {"playerBar", std::move(bar)},
                {"goal", std::move(goal)}};
}

namespace {

// ---- the main tutorial: where it is, what its arrow points at, and its crew as they get up ----

void DumpTutorialState(World& world, nlohmann::ordered_json& s) {
    using ojson = nlohmann::ordered_json;
    GamePlayManager* play = world.FindObjectOfType<GamePlayManager>();
    const UserDataManager* save = world.FindObjectOfType<UserDataManager>();
    TutorialManager* manager = world.FindObjectOfType<TutorialManager>();
    const TutorialInfo_A* tutorial = manager ? manager->TutorialInfo_A() : nullptr;
    // The save decides whether the main tutorial is over; without a save it counts as not
    // finished.
    const bool finished = save && save->IsFinishTutorial(TutorialType::Main);
    // A finished tutorial is reported as such even if its object is still around. Otherwise the
    // name of the current step is used, or that of None when there is no tutorial.
    std::string step = finished ? "finished" : std::string(TutorialInfo_A::StepName(tutorial ? tutorial->step()
                                                                                     : TutorialInfo_A::Step::None));
    ojson crew = ojson::array();
    if (tutorial)
        for (const Ref<PlayerAi>& ref : tutorial->playerAiList)
            if (const PlayerAi* ai = ref.get()) crew.push_back(std::string(EnumName(ai->CharacterState())));
    // The manager's target is taken only while it says that the arrow is shown, so a target left
    // over from an earlier step is not reported. The arrow object itself is read only inside the
    // block that depends on this.
    const Transform* target = manager && manager->IsArrowShown() ? manager->targetArrow.get() : nullptr;
    ojson arrow = nullptr;
    if (target) {
        const Vector3 at = manager->arrow->transform().position();
        const Vector3 aim = target->position();
        // `target` is the place the arrow points at, `position` the place where the arrow itself
        // is.
        arrow = {{"target", {aim.x, aim.y, aim.z}}, {"position", {at.x, at.y, at.z}}};
    }
    s["tutorial"] = {{"type", std::string(EnumName(play ? play->currentTutorialType : TutorialType::None))},
                     {"step", std::move(step)},
                     {"finished", finished},
                     {"arrow", std::move(arrow)},
                     {"left", tutorial ? tutorial->LivingAnimalCount() : 0},
                     {"propsShown", tutorial && tutorial->PropsShown()},
                     {"crew", std::move(crew)}};
}

// ---- the open popups, with the object paths of the buttons that can be pressed now ----

std::string ObjectPathOf(const GameObject& g) {
    // Walks up through the parents and puts each name in front: a button Close in Forge under
    // Popup gives "Popup/Forge/Close". The topmost object is part of the path. Names are used as
    // they are, so two siblings with the same name give the same path.
    std::string path = g.name;
    for (const Transform* p = g.transform().parent(); p; p = p->parent()) path = p->gameObject().name + "/" + path;
    return path;
}

void DumpPopupsState(World& world, nlohmann::ordered_json& s) {
    using ojson = nlohmann::ordered_json;
    ojson popups = ojson::array();
    // Adds one entry for a root object: its name and the paths of the buttons below it, at any
    // depth, that can be pressed now. An entry without such buttons is still added, with an empty
    // list, which shows that something is open and can't be clicked away at the moment.
    auto add = [&popups](const GameObject& root, const std::string& name) {
        ojson buttons = ojson::array();
        for (const Button* b : root.GetComponentsInChildren<Button>())
            if (b->IsInteractable()) buttons.push_back(ObjectPathOf(b->gameObject()));
        popups.push_back({{"name", name}, {"buttons", std::move(buttons)}});
    };
    UIManager* ui = world.FindObjectOfType<UIManager>();
    const Transform* layer = ui ? ui->tr_Popup.get() : nullptr;
    // Only the direct children of the popup layer count as popups, and only the active ones.
    // Without a UI manager or a layer the list can still hold the ad overlay.
    if (layer)
        for (const Transform* child : layer->children())
            if (child->gameObject().activeInHierarchy()) add(child->gameObject(), child->gameObject().name);
    // The tutorial's attack hint holds the chief until it is dismissed: a tap on it does that.
    if (const UIPlay* hud = ui ? ui->playUI.get() : nullptr)
        if (const GameObject* hint = hud->moveAvoidUI.get(); hint && hint->activeInHierarchy())
            add(*hint, hint->name);
    // The ad on screen covers everything; its close button is the way on.
    if (Ads().Showing())
        if (const AdOverlay* overlay = world.FindObjectOfType<AdOverlay>(); overlay && overlay->panel)
            add(*overlay->panel, "AdOverlay");
    s["popups"] = std::move(popups);
}

} // namespace

// The result is a copy of the values at the moment of the call and does not follow the world
// afterwards, so each check needs a new dump.
nlohmann::ordered_json DumpState(World& world) {
    nlohmann::ordered_json s;
    s["time"] = Time::time;
    nlohmann::ordered_json records = nlohmann::ordered_json::object();
    SettingsStore& store = Settings();
    for (const std::string& key : store.Keys()) {
        std::string value = store.GetString(key);
        if (key == "GameData") {
            // This record is stored encrypted. When it decrypts, the plain text is parsed so that
            // pointers can reach its fields; when it does not, the stored text is kept as a
            // string, so a damaged record stays visible instead of vanishing from the dump.
            auto plain = AES256Cipher::TryDecrypt(value, SaveKey());
            records[key] = plain ? ParsedOrText(*plain) : nlohmann::ordered_json(value);
        } else {
            // The other records are stored as plain text, and one that holds 7 comes out as the
            // number 7, not as a string.
            records[key] = ParsedOrText(value);
        }
    }
    // The wallet and experience as the game holds them: a stored text may be damaged or behind.
    UserDataManager* user = world.FindObjectOfType<UserDataManager>();
    // Without a user data manager the gold, teeth and experience read 0, the same as an empty
    // wallet.
    s["wallet"] = {{"gold", user ? user->Gold() : 0}, {"teeth", user ? user->Teeth() : 0}};
    s["exp"] = user ? user->Exp() : 0;
    // Whether this run's progress reaches the disk, and whether the player has been told that it does not.
    const std::string problem = store.SaveProblem();
    // `ok` is derived from the problem text: no text means that saving works. `told` is false
    // while there is no user data manager.
    s["saving"] = {{"ok", problem.empty()}, {"problem", problem}, {"told", user && user->SaveProblemTold()}};
    // Added only now, so the records come after the short keys in the printed dump; the object
    // prints its keys in the order they were added.
    s["records"] = std::move(records);
    DumpChiefState(world, s);
    DumpStageState(world, s);
    DumpCrewState(world, s);
    DumpAdsState(world, s);
    DumpForgeState(world, s);
    DumpHuntingState(world, s);
    DumpTribesState(world, s);
    DumpEnemiesState(world, s);
    DumpDinosState(world, s);
    DumpPlayScreenState(world, s);
    DumpTutorialState(world, s);
    DumpPopupsState(world, s);
    return s;
}

} // namespace chiefdom
