#include "game/StateDump.h"

#include "engine/core/World.h"
#include "engine/platform/AdMediation.h"
#include "engine/platform/SettingsStore.h"
#include "engine/time/Time.h"
#include "game/data/AES256Cipher.h"
#include "game/characters/CameraController.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/stage/Stage.h"
#include "game/stage/StageArea.h"
#include "game/stage/StageBuild.h"
#include "game/characters/HpInfo.h"
#include "game/characters/Player.h"
#include "game/flow/GameManager.h"
#include "game/services/AdManager.h"

namespace chiefdom {

namespace {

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
    Stage* stage = stages ? stages->CurrentStage() : nullptr;

    ojson sites = ojson::array();
    if (stage)
        for (const Ref<StageBuild>& r : stage->stageBuildList) {
            StageBuild* b = r.get();
            if (!b) continue;
            const BuildInfo& info = b->BuildInfo();
            sites.push_back({{"areaNo", info.areaNo},
                             {"id", info.id},
                             {"buildType", std::string(EnumName(info.buildType))},
                             {"priceType", std::string(EnumName(info.buildPriceType))},
                             {"state", b->StateName()},
                             {"requireCount", info.buildRequireCount},
                             {"paid", b->CurrentBuildRequireCount()}});
        }
    s["sites"] = std::move(sites);

    ojson areas = ojson::array();
    if (stage)
        for (const Ref<StageArea>& r : stage->stageAreaList)
            if (StageArea* a = r.get()) areas.push_back({{"areaNo", a->AreaNo()}, {"open", a->IsOpenArea()}});
    s["areas"] = std::move(areas);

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
    s["camera"] = {{"mode", std::string(EnumName(camera ? camera->CameraType() : CameraType::None))}};
}

// ---- the chief: where he is, his state, his health and the meat he carries ----

void DumpChiefState(World& world, nlohmann::ordered_json& s) {
    GamePlayManager* play = world.FindObjectOfType<GamePlayManager>();
    Player* chief = play ? play->Player() : nullptr;
    if (!chief) chief = world.FindObjectOfType<Player>();
    if (!chief) {
        s["chief"] = nullptr;
        return;
    }
    const Vector3 p = chief->transform().position();
    const HpInfo* hp = chief->HpInfo();
    s["chief"] = {{"position", {p.x, p.y, p.z}},
                  {"state", std::string(EnumName(chief->CharacterState()))},
                  {"hp", hp ? hp->currentHp : 0.0f},
                  {"maxHp", hp ? hp->maxHp : 0.0f},
                  {"meat", chief->MeatList().size()},
                  {"isDie", chief->IsDie}};
}

// ---- the ad scheduler, the A/B group and the ad on screen ----

void DumpAdsState(World& world, nlohmann::ordered_json& s) {
    AdManager* ads = world.FindObjectOfType<AdManager>();
    nlohmann::ordered_json a = {{"enabled", ads ? ads->EnableAds : false},
                                {"interval", ads ? ads->m_interval : 0.0f},
                                {"adsInterval", ads ? ads->m_adsInterval : 0.0f},
                                {"coffeeBreak", ads ? ads->CoffeeBreak : false},
                                {"sdkInitialized", ads ? ads->IsSdkInitialized() : false}};
    if (auto showing = Ads().Showing())
        a["showing"] = {{"format", std::string(AdFormatName(showing->format))},
                        {"secondsRemaining", showing->secondsRemaining},
                        {"closeAllowed", showing->closeAllowed},
                        {"rewardGranted", showing->rewardGranted}};
    else
        a["showing"] = nullptr;
    GameManager* gm = world.FindObjectOfType<GameManager>();
    a["abMode"] = std::string(EnumName(gm ? gm->ABMode : ABMode::Default));
    s["ads"] = std::move(a);
}

} // namespace

nlohmann::ordered_json DumpState(World& world) {
    nlohmann::ordered_json s;
    s["time"] = Time::time;
    nlohmann::ordered_json records = nlohmann::ordered_json::object();
    SettingsStore& store = Settings();
    for (const std::string& key : store.Keys()) {
        std::string value = store.GetString(key);
        if (key == "GameData") {
            auto plain = AES256Cipher::TryDecrypt(value, SaveKey());
            records[key] = plain ? ParsedOrText(*plain) : nlohmann::ordered_json(value);
        } else {
            records[key] = ParsedOrText(value);
        }
    }
    nlohmann::ordered_json wallet = {{"gold", 0}, {"teeth", 0}};
    if (records.contains("GameData") && records["GameData"].is_object()) {
        wallet["gold"] = records["GameData"].value("gold", 0);
        wallet["teeth"] = records["GameData"].value("teeth", 0);
    }
    s["wallet"] = wallet;
    s["exp"] = records.contains("Player") && records["Player"].is_object() ? records["Player"].value("exp", 0) : 0;
    s["records"] = std::move(records);
    DumpChiefState(world, s);
    DumpStageState(world, s);
    DumpAdsState(world, s);
    return s;
}

} // namespace chiefdom
