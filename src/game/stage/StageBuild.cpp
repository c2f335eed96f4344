/*
 * Drives a building site through its states, which it derives from the save records, and carries
 * out payment, completion, the first area's unlock chain and the crew houses' panel. Init is the
 * hub: it reads the store and goes on to InitBuilt, InitUnLocked or the locked look. A payment
 * runs from one of the CheckBuild methods through AcceptUnit, which stores the unit and calls
 * Init(true) once nothing is left to pay. A record therefore has to be written before Init runs,
 * because Init follows the store and not isBuild. The range callbacks share the play manager's
 * current site to tell whose range the chief is in.
 */
#include "game/stage/StageBuild.h"

#include "engine/anim/Animation.h"
#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Device.h"
#include "engine/platform/Joystick.h"
#include "engine/platform/Log.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Renderers.h"
#include "engine/ui/Text.h"
#include "game/characters/EffectManager.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAi.h"
#include "game/characters/UIPlay.h"
#include "game/data/ResourcesManager.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GameManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/foundation/CommonFunc.h"
#include "game/foundation/Tween.h"
#include "game/services/AdManager.h"
#include "game/stage/BuildRange.h"
#include "game/stage/Stage.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopup_Forge.h"
#include "game/ui/UIPopup_TribesConquered.h"
#include "game/ui/UI_CrewLoadInfo.h"

#include <fmt/format.h>

#include <algorithm>

namespace chiefdom {

CHIEFDOM_COMPONENT(StageBuild);
CHIEFDOM_COMPONENT(UIBuildName);
CHIEFDOM_COMPONENT(UI_BuildInfo);

namespace {

// The chain of the first area: the house opens the spear house, the spear house opens the forge.
constexpr int kChainArea = 1;
constexpr int kChainId = 1;

// None doubles as "not a crew house": Init makes a crew-load panel only for the other values.
CrewType CrewTypeOf(BuildType type) {
    switch (type) {
    case BuildType::AxeHouse: return CrewType::Axe;
    case BuildType::SpearHouse: return CrewType::Spear;
    case BuildType::RideHouse: return CrewType::Ride;
    default: return CrewType::None;
    }
}

// None means that finishing the site grants no weapon, as with the house and the forge.
WeaponType WeaponOf(BuildType type) {
    switch (type) {
    case BuildType::SpearHouse: return WeaponType::Spear;
    case BuildType::AxeHouse: return WeaponType::Axe;
    case BuildType::RideHouse: return WeaponType::Ride;
    default: return WeaponType::None;
    }
}

// The next site of the first area's chain, or None.
BuildType ChainNext(BuildType type) {
    // The forge falls to None, which ends the chain: house, spear house, forge, stop.
    switch (type) {
    case BuildType::House: return BuildType::SpearHouse;
    case BuildType::SpearHouse: return BuildType::Forge;
    default: return BuildType::None;
    }
}

// An unset reference is skipped, so callers can pass parts that a site leaves out.
void SetShown(const Ref<GameObject>& obj, bool shown) {
    if (GameObject* g = obj.get()) g->SetActive(shown);
}

Player* Chief(const Collider* other) {
    // The play manager's chief wins even when a collider is given; the collider's parents are
    // searched only when there is no manager or it has no player yet. Without either the result is
    // null, which callers must test.
    if (GamePlayManager::IsInstance())
        if (Player* p = GamePlayManager::instance()->Player()) return p;
    return other ? other->GetComponentInParent<Player>() : nullptr;
}

Player* Chief() { return Chief(nullptr); }

// Runs `action` once after `seconds` of scaled game time, on the game's delay runner when there is one.
Routine DelayedCall(float seconds, std::function<void()> action) {
    // The action is taken by value so that the coroutine owns it across the wait; a reference
    // could outlive the caller's object.
    co_await Seconds{seconds};
    action();
}

} // namespace

// The built flag is tested first because InitBuilt shows the lot too, so an active lot alone does
// not tell "unlocked" from "built".
std::string StageBuild::StateName() const {
    if (isBuild) return "built";
    if (GameObject* lot = unLockBuild.get(); lot && lot->activeSelf()) return "unlocked";
    return "locked";
}

// The stage the site hangs under comes before the manager's current one. The result can be null,
// so callers check it before use.
Stage* StageBuild::LiveStage() const {
    if (Stage* s = GetComponentInParent<Stage>()) return s;
    return StageManager::IsInstance() ? StageManager::instance()->CurrentStage() : nullptr;
}

void StageBuild::SetPanel(bool show) { SetShown(m_BuildInfo, show); }

void StageBuild::SetRequireCountText(int count) {
    if (WorldText* t = text_RequireCount.get()) t->text = fmt::format("{}", count);
    // The bar is measured against the full price, not the saved remainder, so progress from an
    // earlier run still shows: a price of 20 with 5 left gives 1 - 5/20 = 0.75. A price of 0 would
    // divide by zero and gives an empty bar instead.
    if (SpriteRenderer* fill = sprite_BuildFill.get())
        fill->fillAmount = fullPrice_ > 0 ? std::clamp(1.0f - static_cast<float>(count) / static_cast<float>(fullPrice_), 0.0f, 1.0f)
                                          : 0.0f;
}

// The sound plays even when no effect object is to be had; only the burst is skipped then.
void StageBuild::PlayBuildBurst() {
    PlayCue("build");
    EffectManager* effects = EffectManager::IsInstance() ? EffectManager::instance() : nullptr;
    GameObject* burst = effects ? effects->GetEffect(EffectType::Build) : nullptr;
    if (!burst) return;
    const Transform& at = building ? building->transform() : transform();
    burst->transform().SetPosition(at.position() + Vector3(0.0f, 1.5f, 0.0f));
    if (Effect* e = burst->GetComponent<Effect>()) e->StartPlay(true);
}

void StageBuild::Init(bool isBuildAni) {
    // Taken once, while -1 still marks it as unset, and before InitUnLocked overwrites
    // buildRequireCount. With a price of 50 and a stored remainder of 12, later calls keep 50 here
    // and Price() stays right.
    if (fullPrice_ < 0) fullPrice_ = buildInfo.buildRequireCount;
    SetPanel(false);
    if (!buildRange) {
        // The range may sit under the lot, which is hidden while the site is locked.
        if (chiefdom::BuildRange* range = gameObject().GetComponentInChildren<chiefdom::BuildRange>(true)) {
            buildRange = range;
            range->stageBuild = this;
        }
    }
    // Set before the panel is made, because CreateCrewLoadUI passes it on to the panel.
    crewType = CrewTypeOf(buildInfo.buildType);
    if (SpriteRenderer* icon = sprite_BuildPrice.get(); icon && ResourcesManager::IsInstance()) {
        // A catalogue without this price kind leaves the template's own icon.
        std::string name = ResourcesManager::instance()->GetBuildPriceIcon(buildInfo.buildPriceType);
        if (!name.empty()) icon->sprite = std::move(name);
    }

    // Init runs again at each change of state, so the reference guards against a second panel. The
    // panel is made for a locked house as well.
    if (crewType != CrewType::None && !uiCrewLoadInfo) CreateCrewLoadUI();

    UserDataManager* ud = UserDataManager::instance();
    // Without the store there is no state to derive, so the site keeps the flags and looks it had.
    if (!ud) return;
    const chiefdom::BuildInfo& b = buildInfo;
    // The built record is asked first, so a site recorded as both unlocked and built comes up
    // built.
    if (ud->IsBuildingData(b.areaNo, b.id, b.buildType)) {
        InitBuilt(isBuildAni);
    } else if (ud->IsUnLockBuildingData(b.areaNo, b.id, b.buildType)) {
        InitUnLocked();
    } else {
        isBuild = false;
        SetShown(unLockBuild, false);
    }
}

void StageBuild::InitBuilt(bool isBuildAni) {
    UserDataManager* ud = UserDataManager::instance();
    isBuild = true;
    // This runs on every restore of a finished site as well as at its completion.
    if (WeaponType weapon = WeaponOf(buildInfo.buildType); weapon != WeaponType::None) ud->AddWeapon(weapon);
    SetShown(unLockBuild, true);
    // The building is shown before the completion effects start, so they play on something
    // visible.
    SetShown(building, true);

    if (isBuildAni) {
        OnBuildComplete();
    } else if (ud->PlayArea() == kChainArea) {
        // A first-area chain whose next unlock was never stored (the game stopped during the build
        // animation) is repaired here. Any built house or spear house does it while play is in the first
        // area, whichever area the site belongs to.
        if (chiefdom::BuildType next = ChainNext(buildInfo.buildType); next != chiefdom::BuildType::None &&
                                                             !ud->IsUnLockBuildingData(kChainArea, kChainId, next)) {
            ud->SetUnLockBuildingData(kChainArea, kChainId, next);
            if (Stage* stage = LiveStage()) stage->UnLockPlayerArea(kChainArea);
        }
    }
    SetPanel(false);
}

// Reached only through Init(true) on a site the store holds as built. Animation and burst start at
// once, while the chain's next unlock waits until the animation has had time to end.
void StageBuild::OnBuildComplete() {
    const chiefdom::BuildInfo& b = buildInfo;
    if (b.areaNo == kChainArea && b.buildType == chiefdom::BuildType::House && AdManager::IsInstance())
        AdManager::instance()->SetInterstitial(true);

    if (Player* chief = Chief()) chief->ResetEnterStopTime(-0.7f);
    Animation* ani = buildAni.get();
    if (ani) ani->Play();
    PlayBuildBurst();

    // The delayed unlock below reads the site's list when it fires, not when it is set up, so
    // authored entries have to be gone by then.
    areaUnLockInfo = AreaUnLockInfo{};
    areaUnLockInfos.clear();

    // The area and the type decide, not the site's id: any house of area 1 opens the spear house
    // with id 1.
    if (chiefdom::BuildType next = ChainNext(b.buildType); b.areaNo == kChainArea && next != chiefdom::BuildType::None) {
        AreaUnLockInfo entry;
        entry.isTargetCamera = true;
        entry.unLockBuildInfo.areaNo = kChainArea;
        entry.unLockBuildInfo.id = kChainId;
        entry.unLockBuildInfo.buildType = next;
        areaUnLockInfo = entry;
        areaUnLockInfos.push_back(entry);

        float wait = 0.5f;
        const AnimationClipInfo* clip = ani ? ani->currentClip() : nullptr;
        if (clip) {
            // The clip's length comes on top of the half second: a clip of 1.2 s unlocks after 1.7
            // s.
            wait += clip->length;
        } else {
            LogError(fmt::format("Site {}: area {} id {} {} has no build animation to time the next unlock; "
                                 "unlocking after {} s",
                                 gameObject().name, b.areaNo, b.id, EnumName(b.buildType), wait));
        }
        // The delay can outlast the site, so the callback holds a Ref and resolves it only when it
        // fires; a site that is gone by then unlocks nothing.
        Ref<StageBuild> self = this;
        auto unlock = [self] {
            StageBuild* site = self.get();
            if (!site) return;
            if (Stage* stage = site->LiveStage()) stage->UnLockPlayerArea(site->areaUnLockInfos);
        };
        // With no game manager the site runs the wait itself as its own routine.
        if (GameManager::IsInstance()) GameManager::instance()->Delay(wait, unlock);
        else StartRoutine(DelayedCall(wait, unlock));
    }
    SetPanel(false);
}

void StageBuild::InitUnLocked() {
    UserDataManager* ud = UserDataManager::instance();
    const chiefdom::BuildInfo& b = buildInfo;
    isBuild = false;
    SetShown(unLockBuild, true);
    if (auto remain = ud->GetValidBuildRemainData(b.buildType, b.areaNo, b.id, buildInfo.buildRequireCount)) {
        // The remainder becomes the new price to pay. With 15 of 20 units paid, 5 is stored here,
        // the counter restarts at 0 and the panel shows 5 - 0 = 5. Without a stored remainder both
        // numbers stay as they are.
        buildInfo.buildRequireCount = remain->remainCount;
        // The stored remainder already holds every unit paid so far; counting them again would make the
        // chief pay twice after a re-initialisation during play.
        currentBuildRequireCount = 0;
    }
    SetShown(building, false);
    SetPanel(true);
    SetRequireCountText(buildInfo.buildRequireCount - currentBuildRequireCount);

    // A free site, or one whose remainder reached 0 without a built record, is finished here
    // without effects. The record must be written before Init is called: otherwise Init would find
    // the site merely unlocked and come back here without end.
    if (buildInfo.buildRequireCount <= 0) {
        ud->SetBuildingData(b.areaNo, b.id, b.buildType);
        Init(false);
        return;
    }
    if (b.areaNo == kChainArea && b.id == kChainId && b.buildType == chiefdom::BuildType::SpearHouse) {
        // The new-warrior banner for the spear crew, at every stage start while this site stands unfinished.
        UIPopup_TribesConquered::SetActive(true, ConquestType::NewCh, CrewType::Spear);
    }
}

// Only refreshes the look; the unlock record must already be stored, as UnLockBuild does, or the
// site stays hidden.
void StageBuild::UnLockStageBuild() { Init(false); }

void StageBuild::UnLockBuild(const std::vector<AreaUnLockInfo>& _areaUnLockInfos) {
    // Done before the loop, so the stick is released even when no entry names this site.
    MainJoystick().Release();
    UserDataManager* ud = UserDataManager::instance();
    Stage* stage = LiveStage();
    const chiefdom::BuildInfo& b = buildInfo;
    for (const AreaUnLockInfo& entry : _areaUnLockInfos) {
        const UnLockBuildInfo& u = entry.unLockBuildInfo;
        // Area, id and type must all match, since a list can name several sites. A matching entry
        // is stored and then queued on the stage; the site's look does not change until it is
        // initialised again.
        if (u.areaNo != b.areaNo || u.id != b.id || u.buildType != b.buildType) continue;
        if (ud) ud->SetUnLockBuildingData(u.areaNo, u.id, u.buildType);
        if (stage) stage->areaUnLockInfos.push_back(entry);
    }
}

void StageBuild::AimFinishedThrows() {
    Player* chief = Chief();
    if (!chief) return;
    // Both landing points are needed: with only one set, gold and other throws alike fall back to
    // the building's position.
    if (Transform* t = buildThrow.get(), *g = buildGoldThrow.get(); t && g) {
        chief->SetTargetGoldThrowPos(g->position());
        chief->SetTargetThrowPos(t->position());
        return;
    }
    Vector3 p = building ? building->transform().position() : transform().position();
    chief->SetTargetGoldThrowPos(p);
    chief->SetTargetThrowPos(p);
}

void StageBuild::TriggerEnter(Collider& other) {
    if (!other.CompareTag("Player")) return;
    GamePlayManager* gp = GamePlayManager::instance();
    // Entering replaces whichever site was current, and TriggerExit compares against this. If the
    // chief enters A, then B, then leaves A, the current site is B, so A's exit changes nothing
    // for him.
    if (gp) gp->stageBuild = this;
    if (TweenScale* tween = rangeTween.get()) tween->Play();

    Player* chief = Chief(&other);
    if (!chief) return;
    if (!isBuild) {
        // While the site is unfinished, payments fly to the price icon.
        Vector3 p = sprite_BuildPrice ? sprite_BuildPrice->transform().position() : transform().position();
        chief->SetTargetThrowPos(p);
    } else {
        AimFinishedThrows();
    }
    chief->EnterBuild();
}

void StageBuild::TriggerExit(Collider& other) {
    if (!other.CompareTag("Player")) return;
    GamePlayManager* gp = GamePlayManager::IsInstance() ? GamePlayManager::instance() : nullptr;
    // Leaving this range after entering another one must not end the chief's stay in the other site.
    if (gp && gp->stageBuild && gp->StageBuild() != this) return;
    if (Player* chief = Chief(&other)) chief->ExitBuild();
    if (gp) gp->stageBuild.reset();
    if (TweenScale* tween = rangeTween.get()) tween->PlayReverse();
}

// Callers must already have ruled out a built or fully paid site; nothing here refuses a surplus
// unit. With a price of 3 and 2 units paid, the count goes to 3, nothing remains, 0 is stored and
// Init(true) finishes the site.
bool StageBuild::AcceptUnit() {
    UserDataManager* ud = UserDataManager::instance();
    if (!ud) return false;
    const chiefdom::BuildInfo& b = buildInfo;
    ++currentBuildRequireCount;
    const int remaining = b.buildRequireCount - currentBuildRequireCount;
    SetRequireCountText(remaining);
    // The site stores only its own count; the payer takes the unit from the wallet after this returns, in the
    // payment scope it opened around both (UserDataManager::BeginBuildPayment). A payment that does not reach
    // the disk is the store's to report (one line while writes fail, and at exit what never got through), not
    // one line per unit.
    if (remaining <= 0) {
        if (Player* chief = Chief()) chief->ResetEnterStopTime(0.0f);
        isBuild = true;
    }
    ud->StoreBuildUnit(b.areaNo, b.id, b.buildType, std::max(remaining, 0));
    // Comes after the store call because Init decides by the record.
    if (remaining <= 0) Init(true);
    return true;
}

bool StageBuild::CheckBuildGoldCount() {
    if (isBuild || currentBuildRequireCount >= buildInfo.buildRequireCount) return false;
    // Asking costs nothing: the payer spends the coin once the site has accepted it. An empty wallet has
    // no coin to offer, so it is refused here too.
    UserDataManager* ud = UserDataManager::instance();
    // The wallet is only looked at here, never changed.
    if (!ud || ud->Gold() <= 0) return false;
    return AcceptUnit();
}

bool StageBuild::CheckBuildMeatCount() {
    // A finished house goes on taking meat for its exchange. True then means only that the throws
    // have been aimed: nothing is counted or stored, unlike for an unfinished site.
    if (isBuild) {
        if (buildInfo.buildType != chiefdom::BuildType::House) return false;
        AimFinishedThrows();
        return true;
    }
    if (currentBuildRequireCount >= buildInfo.buildRequireCount) return false;
    return AcceptUnit();
}

// Both forge calls ignore any site that is not a finished forge, so callers need not test the
// type.
void StageBuild::OnBuildUI() {
    if (!isBuild || buildInfo.buildType != chiefdom::BuildType::Forge) return;
    UIPopup_Forge::SetActive(true);
}

void StageBuild::OffBuildUI() {
    if (!isBuild || buildInfo.buildType != chiefdom::BuildType::Forge) return;
    UIPopup_Forge::SetActive(false);
}

// ---- crew houses ----

void StageBuild::CreateCrewLoadUI() {
    ResourcesManager* catalogue = ResourcesManager::IsInstance() ? ResourcesManager::instance() : nullptr;
    // On each failure in this method uiCrewLoadInfo stays empty, so the next Init tries again.
    if (!catalogue || !catalogue->uiCrewLoadInfo) {
        LogWarning(fmt::format("Site {}: the catalogue has no crew-load panel; this crew house trains nobody",
                               gameObject().name));
        return;
    }
    GameObject* panelObject = Instantiate(catalogue->uiCrewLoadInfo);
    UI_CrewLoadInfo* panel = panelObject ? panelObject->GetComponent<UI_CrewLoadInfo>() : nullptr;
    if (!panel) {
        // A copy without the component is of no use and would otherwise stay behind in the world.
        if (panelObject) Destroy(panelObject);
        LogError(fmt::format("Site {}: the crew-load panel template carries no UI_CrewLoadInfo", gameObject().name));
        return;
    }
    uiCrewLoadInfo = panel;
    // Named after its house, so scripts and tests can press its buttons by path.
    panelObject->name = fmt::format("UI_CrewLoadInfo_{}_{}_{}", buildInfo.areaNo, buildInfo.id,
                                    EnumName(buildInfo.buildType));
    UIManager* ui = UIManager::IsInstance() ? UIManager::instance() : nullptr;
    if (UIPlay* screen = ui ? ui->PlayUI() : nullptr) screen->SetCrewLoadInfoUI(panel);
    panel->Init(crewType);
    panelObject->SetActive(false);
}

void StageBuild::OnCrewLoad() {
    Stage* stage = LiveStage();
    if (!stage) return;
    Vector3 at = building ? building->transform().position() : transform().position();
    // When the stage creates nobody, the stored count is left alone.
    if (!stage->CreateCrew(crewType, at)) return;
    const std::vector<Ref<PlayerAi>>* crews = stage->CrewList(crewType);
    // The size of the live list is stored rather than an added one, so the record follows the crew
    // that exists.
    if (crews && UserDataManager::IsInstance())
        UserDataManager::instance()->SetCrewData(crewType, static_cast<int>(crews->size()));
}

void StageBuild::ShowCrewLoadUI(bool show) {
    // A repeated request returns early, so the panel is not initialised again on each call. The
    // flag is kept even for a house that has no panel.
    if (show == isShowCrewLoadUI) return;
    isShowCrewLoadUI = show;
    UI_CrewLoadInfo* panel = uiCrewLoadInfo.get();
    if (!panel) return;
    panel->Init(crewType);
    panel->gameObject().SetActive(show);
    // Placed after it is activated, because placing may hide it again when the chief is off
    // screen; the other order would undo that.
    if (show) PlaceCrewLoadUI();
}

void StageBuild::StartCrewLoad() {
    if (!isBuild) return;
    if (UI_CrewLoadInfo* panel = uiCrewLoadInfo.get()) panel->StartLoad();
}

void StageBuild::StopCrewLoad() {
    UI_CrewLoadInfo* panel = uiCrewLoadInfo.get();
    if (!panel) return;
    panel->gameObject().SetActive(false);
    panel->StopLoad();
}

bool StageBuild::IsTargetVisible(const Vector3& screenPosition) {
    // A point behind the camera can still project to x and y inside the screen, so the depth has
    // to be tested as well. Points exactly on an edge count as outside.
    return screenPosition.z > 0.0f && screenPosition.x > 0.0f &&
           screenPosition.x < static_cast<float>(Device::ScreenWidth()) && screenPosition.y > 0.0f &&
           screenPosition.y < static_cast<float>(Device::ScreenHeight());
}

void StageBuild::PlaceCrewLoadUI() {
    UI_CrewLoadInfo* panel = uiCrewLoadInfo.get();
    Camera* camera = Camera::main();
    Player* chief = Chief();
    if (!panel || !camera || !chief) return;
    // The chief's position decides whether the panel shows, and the building's position decides
    // where.
    if (!IsTargetVisible(camera->WorldToScreenPoint(chief->transform().position()))) {
        panel->gameObject().SetActive(false);
        return;
    }
    Canvas* canvas = UIManager::IsInstance() ? UIManager::instance()->Canvas() : nullptr;
    const Vector3 anchor = building ? building->transform().position() : transform().position();
    // The offset is added after the conversion, so it stays the same however far the camera is
    // from the building.
    const Vector2 p = CommonFunc::WorldToUISpace(camera, canvas, anchor) + addPos;
    panel->transform().SetLocalPosition({p.x, p.y, 0.0f});
}

void StageBuild::LateUpdate() {
    // A hidden panel needs no place; it is placed again the moment it is shown.
    UI_CrewLoadInfo* panel = uiCrewLoadInfo.get();
    if (!panel || !panel->gameObject().activeSelf()) return;
    PlaceCrewLoadUI();
}

void UIBuildName::SetName(const std::string& name) {
    if (Text* t = text_BuildName.get()) t->text = name;
}

} // namespace chiefdom
