/*
 * Turns stick input into the chief's walking, and standing still into an attack or, inside a
 * building site, into paying, loading crews or opening the forge. An attack starts as a state
 * change; the animator's events then release the weapon and bring him back to idle. Payments and
 * pickups run as coroutines beside the frame code and share the carried meat list, whose end is
 * the top of the stack. Initialize has to run first, as it finds the components, the stick and the
 * bar used by the rest. Stun, death and revival switch the same things off and on: bar, meat
 * holder, marker and attack range.
 */
#include "game/characters/Player.h"
#include "engine/platform/Audio.h"

#include "engine/anim/Animator.h"
#include "engine/assets/Serialize.h"
#include "engine/physics/CharacterController.h"
#include "engine/platform/Joystick.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"
#include "engine/ui/Camera.h"
#include "game/characters/AnimatorReceiver.h"
#include "game/characters/CameraController.h"
#include "game/characters/EffectManager.h"
#include "game/characters/HpInfo.h"
#include "game/characters/PlayerAi.h"
#include "game/characters/PlayerAttackRange.h"
#include "game/characters/PlayerCrewPos.h"
#include "game/characters/UIPlay.h"
#include "game/characters/UIPlayerInfo.h"
#include "game/characters/Weapon.h"
#include "game/data/GameConfigManager.h"
#include "game/data/TableDataManager.h"
#include "game/data/TimeManager.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GameManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/foundation/CommonFunc.h"
#include "game/stage/ItemThrow.h"
#include "game/stage/Item_Drop.h"
#include "game/stage/Stage.h"
#include "game/stage/StageBuild.h"
#include "game/stage/StageTribe.h"
#include "game/ui/UIGlobal.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopup_Revival.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace chiefdom {

CHIEFDOM_COMPONENT(Player);

namespace {

// A pay moment comes every 0.05 s of game time. Three frames at 60 fps sum to a hair under 0.05 in
// floating point; the tolerance keeps that at one piece per three frames instead of four.
constexpr float kPayInterval = 0.05f;
constexpr float kPayTolerance = 1e-5f;

// Asking IsInstance first keeps this lookup from bringing a bare manager into a scene without one;
// callers get null and skip their step.
GamePlayManager* PlayManager() { return GamePlayManager::IsInstance() ? GamePlayManager::instance() : nullptr; }

// The tuning sheet; a scene without one gets a bare sheet, as any manager lookup does.
GameConfigManager* Config() { return GameConfigManager::instance(); }

Stage* LiveStage() { return StageManager::IsInstance() ? StageManager::instance()->CurrentStage() : nullptr; }

UIGlobal* Overlay() { return UIManager::IsInstance() ? UIManager::instance()->GlobalUI() : nullptr; }

UIPlay* PlayScreen() { return UIManager::IsInstance() ? UIManager::instance()->PlayUI() : nullptr; }

void MoveHint(bool show) {
    if (UIPlay* play = PlayScreen()) play->MoveUIOnOff(show);
}

// Looked up afresh at each use instead of being kept, because the current site can change between
// two frames of a running payment.
StageBuild* CurrentSite() {
    GamePlayManager* gp = PlayManager();
    return gp ? gp->StageBuild() : nullptr;
}

bool IsCrewHouse(BuildType type) {
    return type == BuildType::AxeHouse || type == BuildType::SpearHouse || type == BuildType::RideHouse;
}

// The chief's throws pace themselves on the game clock, so a pause holds them too.
double GameClock() {
    TimeManager* clock = TimeManager::instance();
    return clock ? clock->scaledGameTime : 0.0;
}

// A tribe fight runs: the crews take their orders from the tribe, not from the chief.
bool IsTribeFight() {
    Stage* stage = LiveStage();
    return stage && (stage->IsEnterTribe || stage->IsDetectionEnemy);
}

void SetActive(Transform* t, bool active) {
    if (t) t->gameObject().SetActive(active);
}

void ShowBar(const Ref<UIPlayerInfo>& bar, bool show) {
    if (UIPlayerInfo* b = bar.get()) b->gameObject().SetActive(show);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Set-up and abilities

bool Player::IsTouchDown() const { return joystick && joystick->IsTouched(); }

void Player::Initialize() {
    CharacterBase::Initialize();
    // Kept for ApplySkins, which puts it on the skins shown after a level-up.
    if (SkinnedMeshRenderer* body = SkinnedMesh.get()) chMaterial = body->material;
    // A fresh record, so an ability without a table row starts from its default and not from a
    // value left by an earlier set-up.
    playerInfo = chiefdom::PlayerInfo{};

    weapon = GetComponent<chiefdom::Weapon>();
    hpInfo = GetComponent<chiefdom::HpInfo>();
    if (!hpInfo) LogWarning(fmt::format("Player '{}': no HpInfo on the chief; he cannot be hurt", gameObject().name));
    characterController = GetComponent<chiefdom::CharacterController>();
    if (!characterController)
        LogWarning(fmt::format("Player '{}': no CharacterController; he walks through walls", gameObject().name));
    playerAttackRange = GetComponentInChildren<chiefdom::PlayerAttackRange>(true);
    if (chiefdom::PlayerAttackRange* range = playerAttackRange.get()) {
        range->player = this;
        range->ResetTarget();
    }

    if (chiefdom::Animator* animator = Animator()) {
        // Set-up may run again; without removing the earlier registration the same animation event
        // would be handled twice.
        if (AnimatorReceiver* receiver = animatorReceiver.get()) receiver->RemoveReceiver(receiverRegistration_);
        animatorReceiver = animator->GetComponent<chiefdom::AnimatorReceiver>();
        if (AnimatorReceiver* receiver = animatorReceiver.get()) {
            // The callback holds a reference that can go empty, so an event arriving after the
            // chief is destroyed does nothing.
            Ref<Player> self = this;
            receiverRegistration_ = receiver->AddReceiver([self](const std::string& receiveEvent) {
                if (Player* chief = self.get()) chief->AnimatorReceive(receiveEvent);
            });
        }
    }
    playerCrewPos = GetComponentInChildren<chiefdom::PlayerCrewPos>(true);

    UIPlay* play = PlayScreen();
    // Without a play screen the shared joystick steers him, so a scene with no interface can still
    // be played.
    joystick = play ? play->Joystick() : &MainJoystick();
    if (CameraController* camera = CameraController::instance()) camera->SetTarget(&transform(), CameraType::Move);
    uiPlayerInfo = play ? play->PlayerInfoUI() : nullptr;

    // Comes after the lookups above, because it hands the new values to the bar, the hit points
    // and the weapon found there.
    SetPlayerInfo();
    ApplySkins(false);
}

// Reads the saved upgrade levels into the abilities and passes them on. Both ways back from death
// use it too, since giving the abilities to HpInfo also refills the hit points and clears its dead
// mark.
void Player::SetPlayerInfo() {
    if (!playerInfo) playerInfo = chiefdom::PlayerInfo{};
    AbilityInfo& ability = playerInfo->abilityInfo;
    UserDataManager* save = UserDataManager::instance();
    TableDataManager* tables = TableDataManager::instance();
    if (save && tables) {
        for (PlayerUpgradeType type :
             {PlayerUpgradeType::Hp, PlayerUpgradeType::Damage, PlayerUpgradeType::Carry, PlayerUpgradeType::Speed}) {
            const int level = save->GetPlayerUpgradeDataLevel(type);
            const auto row = tables->GetPlayerUpgradeData(type, level);
            if (!row) {
                LogWarning(fmt::format("Player: no {} row in the forge table for level {}; that ability is unchanged",
                                       EnumName(type), level));
                continue;
            }
            switch (type) {
            case PlayerUpgradeType::Hp: ability.maxHp = row->Ability; break;
            case PlayerUpgradeType::Damage: ability.damage = row->Ability; break;
            // Carry counts pieces, so a table value of 6.8 gives 6.
            case PlayerUpgradeType::Carry: ability.carry = static_cast<std::int32_t>(std::trunc(row->Ability)); break;
            case PlayerUpgradeType::Speed: ability.speed = row->Ability; break;
            default: break;
            }
        }
    }
    if (GameConfigManager* config = Config()) ability.hpRecovery = config->HPRecovery;
    // Movement reads this copy, so a later change to the ability's speed has no effect on walking
    // until it is copied again.
    moveSpeed = ability.speed;

    if (UIPlayerInfo* bar = uiPlayerInfo.get()) {
        bar->InitInfo(this);
        bar->gameObject().SetActive(true);
    }
    // Needs the finished abilities: the maximum is copied from them and the current points are set
    // to it.
    if (chiefdom::HpInfo* hp = hpInfo.get()) hp->Init_Player(ability, uiPlayerInfo.get());

    weaponType = save && save->IsGetWeapon(chiefdom::WeaponType::Spear) ? chiefdom::WeaponType::Spear
                                                                          : chiefdom::WeaponType::Stone;
    if (chiefdom::Weapon* held = weapon.get()) held->Init(weaponType);
}

void Player::LevelUp() {
    // A level-up renews the bar and the skins. Abilities follow the forge levels instead, so
    // nothing is recalculated or healed here.
    if (UIPlayerInfo* bar = uiPlayerInfo.get()) bar->InitInfo(this);
    ApplySkins(true);
}

void Player::ApplySkins(bool applyMaterial) {
    UserDataManager* save = UserDataManager::instance();
    TableDataManager* tables = TableDataManager::instance();
    if (!save || !tables) return;
    const auto row = tables->GetPlayerLevelData(save->Exp());
    if (!row) return; // no level for this experience: the skins stay as they are
    for (const CharacterSkinLevel& entry : characterSkinLevels) {
        GameObject* skin = entry.skin.get();
        if (!skin) continue;
        // Skins add up: with entries for levels 1, 3 and 5, a chief of level 3 shows the first two
        // and hides the third.
        const bool shown = row->Level >= entry.level;
        skin->SetActive(shown);
        if (shown && applyMaterial)
            for (SkinnedMeshRenderer* mesh : skin->GetComponentsInChildren<SkinnedMeshRenderer>(true))
                mesh->material = chMaterial;
    }
}

void Player::SetState(chiefdom::CharacterState state) { CharacterBase::SetState(state); }

// ---------------------------------------------------------------------------------------------
// Each frame

bool Player::CanMove() const {
    // The joystick test also protects Movement, which uses the pointer without checking it.
    if (IsDie || IsStun || !joystick) return false;
    if (GamePlayManager* gp = PlayManager())
        if (gp->IsTutorialNoti || gp->IsEnterPortal || gp->IsVictoryBattle) return false;
    if (CameraController::IsInstance()) {
        // While the camera is in one of the unlock modes the stick has no effect.
        const CameraType mode = CameraController::instance()->CameraType();
        if (mode == CameraType::AreaUnLock || mode == CameraType::BuildUnLock) return false;
    }
    return true;
}

void Player::Update() {
    // Movement also drives the building site, so the site's timers stand still for as long as he
    // cannot move.
    if (!CanMove()) return;
    Movement();
}

// Works in two steps: the character state decides what touching or standing still does in this
// frame, then the site he stands in gets its turn. Stun returns before the second step; the other
// states reach it.
void Player::Movement() {
    const float frame = Time::deltaTime;
    GamePlayManager* gp = PlayManager();
    const bool touched = joystick->IsTouched();
    const bool mainTutorial = gp && gp->CurrentTutorialType() == TutorialType::Main;

    switch (CharacterState()) {
    case chiefdom::CharacterState::Stun: return;

    case chiefdom::CharacterState::AttackThrow:
        if (touched) {
            // Touching cancels the throw.
            if (chiefdom::Weapon* held = weapon.get()) held->Init();
            // Walking begins on the next frame, because this switch has already chosen its case.
            SetState(chiefdom::CharacterState::Idle);
        } else {
            checkStopTime = 0.0f;
            MoveHint(false);
        }
        break;

    case chiefdom::CharacterState::Idle:
    case chiefdom::CharacterState::MoveWalk:
        if (touched) {
            // Touching gives up the target and the time waited so far. Standing still again then
            // needs a target set anew and the full wait before the next attack.
            attackTarget.reset();
            checkAttackStartWaitTime = 0.0f;
            checkStopTime = 0.0f;
            StopAttack();
            StageBuild* site = CurrentSite();
            // A touch interrupts what was started at a site other than a house. A house goes on
            // taking meat while he walks about in it, because its wait counts from entering.
            if (isEnterBuild && site && site->BuildType() != BuildType::House) {
                checkBuildEnterStopTime = 0.0f;
                StopBuildActions();
            }
            lookDirection = joystick->Direction();
            // A deflection of 0.1 or less neither turns nor moves him and leaves the state alone,
            // though the touch has already dropped the target.
            if (glm::length(lookDirection) > 0.1f) {
                // Stick up faces world +z, stick right faces +x. The deflection sets the heading only.
                const float angle = CommonFunc::GetAngle(Vector2(0.0f, 1.0f), lookDirection);
                transform().SetRotation(Quat::Euler(0.0f, -angle, 0.0f));
                // Read after the turn, so the step follows the new heading; a speed of 4 and a
                // frame of 0.02 s give a step of 0.08.
                const Vector3 step = transform().forward() * moveSpeed * frame;
                if (chiefdom::CharacterController* controller = characterController.get()) controller->Move(step);
                else transform().SetPosition(transform().position() + step);
                SetState(chiefdom::CharacterState::MoveWalk);
                Vector3 position = transform().position();
                // Any height gained or lost in the move is taken back, which keeps him on the
                // plane y = 0.
                if (position.y != 0.0f) {
                    position.y = 0.0f;
                    transform().SetPosition(position);
                }
            }
            if (mainTutorial) MoveHint(false);
        } else {
            // Set before the attack test below, since StartAttack replaces it with the throw state
            // in the same frame.
            SetState(chiefdom::CharacterState::Idle);
            Transform* target = attackTarget.get();
            if (target && !isEnterBuild) {
                Vector3 toTarget = target->position() - transform().position();
                // Height is left out so that he turns towards the target without tilting. Directly
                // above or below it no direction remains, and normalizing a zero vector would give
                // an invalid rotation.
                toTarget.y = 0.0f;
                if (glm::length(toTarget) > 1e-6f) transform().SetRotation(Quat::LookRotation(glm::normalize(toTarget)));
                checkAttackStartWaitTime += frame;
                if (checkAttackStartWaitTime > attackStartWaitTime) {
                    // Back to zero, so the next throw has to wait its full time again after this
                    // one ends.
                    checkAttackStartWaitTime = 0.0f;
                    StartAttack();
                }
            } else if (gp && gp->IsJoystick && mainTutorial && !isEnterBuild) {
                // Reached without a target and outside a site; the hint appears after this much
                // unbroken standing still.
                checkStopTime += frame;
                GameConfigManager* config = Config();
                if (config && checkStopTime > config->ShowMoveUIWaitTime) MoveHint(true);
            }
        }
        break;

    default: break;
    }

    if (isEnterBuild) {
        OnEnterBuild();
    } else if (StageBuild* site = CurrentSite(); site && site->BuildType() == BuildType::House) {
        // He is outside, yet the house is still the current site. Its clock is held at zero so
        // that the next visit waits in full, and whatever was running there is ended.
        checkHouseEnterStopTime = 0.0f;
        StopBuildActions();
    }
}

// ---------------------------------------------------------------------------------------------
// Building sites

void Player::OnEnterBuild() {
    // Runs on each frame spent inside a site that he may move in. First the timers advance, then
    // crew houses and the forge offer their service, and last comes the payment. Loading and
    // payment exclude each other at a crew house: the first needs a finished building, the second
    // an unfinished one.
    const float frame = Time::deltaTime;
    // Held at zero inside a site, so neither an attack nor the move hint falls due at the moment
    // he steps out.
    checkAttackStartWaitTime = 0.0f;
    checkStopTime = 0.0f;
    checkHouseEnterStopTime += frame; // from entering, walking or not
    StageBuild* site = CurrentSite();
    GameConfigManager* config = Config();
    if (!site || !config) return;
    const BuildType type = site->BuildType();
    const bool touched = IsTouchDown();

    if (IsCrewHouse(type)) {
        if (touched) {
            // This timer measures standing still without a break; one touch starts it over.
            checkBuildEnterStopTime = 0.0f;
        } else {
            checkBuildEnterStopTime += frame;
            if (site->IsBuild()) {
                ShowCrewLoadUI();
                if (checkBuildEnterStopTime > config->CrewLoadWaitTime && !isLoadCrew) {
                    // Set before the call because StartLoadCrew checks it; it also keeps the
                    // following frames from starting the load again.
                    isLoadCrew = true;
                    StartLoadCrew();
                }
            }
        }
    } else if (type == BuildType::Forge) {
        if (touched) {
            checkBuildEnterStopTime = 0.0f;
        } else {
            checkBuildEnterStopTime += frame;
            if (checkBuildEnterStopTime > config->ShowForgeUIWaitTime && !isShowForgeUI) {
                // Opens the window once per visit. Leaving the site or ResetEnterStopTime clears
                // the flag; StopBuildActions does not.
                isShowForgeUI = true;
                site->OnBuildUI();
            }
        }
    }

    // The start flags stay set even when there is nothing to pay; only stopping clears them.
    auto startMeat = [this] {
        if (isStartThrowMeat) return;
        isStartThrowMeat = true;
        StartThrowMeat();
    };
    if (site->IsBuild()) {
        // A finished house goes on accepting meat, which ThrowMeat then turns into gold.
        if (type == BuildType::House && checkHouseEnterStopTime > config->HouseEnterStopTime) startMeat();
        return;
    }
    // A house measures the time since entering, the others the time standing still. With a limit
    // of 1 s, walking about for 1.2 s is enough in a house, while at a crew house each touch
    // starts the second again.
    const bool waited = type == BuildType::House ? checkHouseEnterStopTime > config->HouseEnterStopTime
                                                 : checkBuildEnterStopTime > config->BuildEnterStopTime;
    if (!waited) return;
    switch (site->PriceType()) {
    case chiefdom::PriceType::Meat: startMeat(); break;
    case chiefdom::PriceType::Gold:
        if (!isStartThrowGold) {
            isStartThrowGold = true;
            StartThrowGold();
        }
        break;
    default: break;
    }
}

void Player::EnterBuild() {
    isEnterBuild = true;
    if (CameraController::IsInstance()) CameraController::instance()->OnEnterBuild(true);
    // The attack range is hidden for the length of the visit and the crews are told to stop, so no
    // fight is started from inside a site.
    AttackRangeOnOff(false);
    StopAttack();
}

void Player::ExitBuild() {
    isEnterBuild = false;
    if (CameraController::IsInstance()) CameraController::instance()->OnEnterBuild(false);
    AttackRangeOnOff(true);
    checkHouseEnterStopTime = 0.0f;
    checkBuildEnterStopTime = 0.0f;
    // The site being left is still read from the play manager, so this has to run before the
    // manager lets go of it; otherwise the crew loading or the forge window would not be closed
    // here.
    StageBuild* site = CurrentSite();
    if (!site) return;
    const BuildType type = site->BuildType();
    if (IsCrewHouse(type)) {
        StopLoadCrew();
    } else if (type == BuildType::Forge) {
        if (isShowForgeUI) {
            isShowForgeUI = false;
            site->OffBuildUI();
        }
    } else if (type == BuildType::House) {
        StopBuildActions();
    }
}

// Sets both site timers to the given time and allows the forge window and the crew loading to
// start again. With a limit of 1 s, passing -1 makes the next wait 2 s. Payment flags are left as
// they are.
void Player::ResetEnterStopTime(float time) {
    isShowForgeUI = false;
    isLoadCrew = false;
    checkHouseEnterStopTime = time;
    checkBuildEnterStopTime = time;
}

void Player::ShowCrewLoadUI() {
    StageBuild* site = CurrentSite();
    if (site && IsCrewHouse(site->BuildType())) site->ShowCrewLoadUI(true);
}

void Player::StartLoadCrew() {
    StageBuild* site = CurrentSite();
    if (isLoadCrew && site) site->StartCrewLoad();
}

void Player::StopLoadCrew() {
    StageBuild* site = CurrentSite();
    if (!site) return;
    site->ShowCrewLoadUI(false);
    site->StopCrewLoad();
}

// May be called on every frame: an action is ended only if its flag says it was started, and the
// flag is cleared first, so a repeated call finds nothing to do.
void Player::StopBuildActions() {
    if (isStartThrowMeat) {
        isStartThrowMeat = false;
        OnStopThrowMeat();
    }
    if (isStartThrowGold) {
        isStartThrowGold = false;
        OnStopThrowGold();
    }
    if (isLoadCrew) {
        isLoadCrew = false;
        StopLoadCrew();
    }
}

// ---------------------------------------------------------------------------------------------
// Payments

void Player::StartThrowGold() {
    UserDataManager* save = UserDataManager::instance();
    if (!isStartThrowGold || !save || save->Gold() <= 0) return;
    // A routine still running is stopped first; two of them side by side would pay at twice the
    // pace.
    StopRoutine(throwGoldCo);
    throwGoldCo = StartRoutine(ThrowGold());
}

void Player::StartThrowMeat() {
    if (!isStartThrowMeat || meatList.empty()) return;
    // Stopped before a new one starts, because two routines would each walk the same meat list
    // with an index of their own.
    StopRoutine(throwMeatCo);
    throwMeatCo = StartRoutine(ThrowMeat());
}

void Player::OnStopThrowGold() { StopRoutine(throwGoldCo); }

void Player::OnStopThrowMeat() { StopRoutine(throwMeatCo); }

// Pays one coin at a time until the gold runs out, the site is gone or the site refuses. Ending
// here leaves isStartThrowGold set, so paying does not resume until StopBuildActions has cleared
// it.
Routine Player::ThrowGold() {
    double last = GameClock();
    float elapsed = 0.0f;
    while (true) {
        const double now = GameClock();
        elapsed += now - last;
        last = now;
        // The sum returns to zero at each payment instead of keeping the rest, so a slow frame of
        // 0.1 s pays one coin, not two.
        if (elapsed >= kPayInterval - kPayTolerance) {
            elapsed = 0.0f;
            UserDataManager* save = UserDataManager::instance();
            StageBuild* site = CurrentSite();
            // Read again for each coin, since both the gold and the site may have changed while
            // the routine waited.
            if (!save || save->Gold() <= 0 || !site) break;
            {
                // The site's count and the coin leave together: one commit, so a stop in between can
                // neither lose the coin nor mint it.
                auto payment = save->BeginBuildPayment();
                // A refusal ends the routine before UseGold, so a site that takes no more costs
                // nothing.
                if (!site->CheckBuildGoldCount()) break;
                save->UseGold(1);
                if (!payment.Commit())
                    LogError("Chief: a coin paid into a site did not reach the save file; it is kept in memory and "
                             "stored with the next change");
            }
            PlayCue("pay");
            // Display only: the coin is already paid, so the landing callback has nothing to do.
            if (UIGlobal* overlay = Overlay()) overlay->SetUseItem(chiefdom::ItemType::Gold, 1, targetThrowPos, [] {});
            if (save->Gold() < 0) break;
        }
        co_await NextFrame{};
    }
    throwGoldCo = {};
}

Routine Player::ThrowMeat() {
    // Pays from the top of the stack downwards: three pieces give the indexes 2, 1 and 0, and -1
    // ends the routine. Pieces picked up meanwhile are added above the index and stay with him.
    int index = static_cast<int>(meatList.size()) - 1;
    double last = GameClock();
    float elapsed = 0.0f;
    while (true) {
        const double now = GameClock();
        elapsed += now - last;
        last = now;
        if (elapsed >= kPayInterval - kPayTolerance) {
            elapsed = 0.0f;
            bool done = false;
            // The list may have shrunk during the wait, so the index is checked again. An entry
            // whose object has vanished is passed over without a payment.
            GameObject* meat = index >= 0 && index < static_cast<int>(meatList.size()) ? meatList[index].get() : nullptr;
            if (meat) {
                StageBuild* site = CurrentSite();
                // Asked before the piece is touched, so a refused piece stays on his back.
                if (!site || !site->CheckBuildMeatCount()) {
                    done = true;
                } else {
                    // Judged after the check, so the piece that completes a house already earns.
                    const bool earns = site->BuildType() == BuildType::House && site->IsBuild();
                    PlayCue("pay");
                    // One piece is leaving, so there is room again and the full marker goes out at
                    // once.
                    isMaxMeat = false;
                    SetMeatMaxUI(false);
                    // Taken out of the chief's hierarchy, so that his movement does not drag the
                    // piece along in flight.
                    meat->transform().SetParent(nullptr);
                    // Landing comes later than this frame, when the chief or the piece may be
                    // gone; both references are checked again then.
                    Ref<Player> self = this;
                    Ref<GameObject> piece = meat;
                    // The reward and the removal of the piece wait for the landing. A piece
                    // without an ItemThrow lands immediately, so it pays and disappears by the
                    // same path.
                    auto landed = [self, piece, earns] {
                        if (earns) {
                            Player* chief = self.get();
                            GameConfigManager* config = Config();
                            UIGlobal* overlay = Overlay();
                            if (chief && config && overlay)
                                overlay->GetDropItem(chiefdom::ItemType::Gold, config->ChangeMeatToGoldCount,
                                                     chief->targetGoldThrowPos, false);
                        }
                        if (GameObject* g = piece.get()) Destroy(g);
                    };
                    if (ItemThrow* arc = meat->GetComponent<ItemThrow>()) arc->PutInItemTarget(0.2f, targetThrowPos, landed);
                    else landed();
                    // The list merely forgets the piece; the landing callback destroys it.
                    // Removing at the index leaves the positions below it unchanged for the next
                    // round.
                    meatList.erase(meatList.begin() + index);
                }
            }
            if (!done) {
                --index;
                done = index < 0;
            }
            if (done) {
                // Closes the gaps left if pieces were picked up while others were being paid.
                RestackMeat();
                break;
            }
        }
        co_await NextFrame{};
    }
    throwMeatCo = {};
}

void Player::RestackMeat() {
    // Heights follow the list position: the first piece sits at 0.2, the third at 0.6. An entry
    // whose object has vanished still takes up its step.
    for (size_t i = 0; i < meatList.size(); ++i)
        if (GameObject* meat = meatList[i].get())
            meat->transform().SetLocalPosition(Vector3(0.0f, 0.2f * static_cast<float>(i + 1), 0.0f));
}

// ---------------------------------------------------------------------------------------------
// Loot

void Player::AddDropItem(Item_Drop* item) {
    if (!item) return;
    // An item already waiting is not queued twice, so it cannot be collected a second time from
    // the same queue.
    if (std::find(dropItems.begin(), dropItems.end(), Ref<Item_Drop>(item)) == dropItems.end()) dropItems.emplace_back(item);
    // One routine serves the whole queue. It ends when the queue is empty, so the next item has to
    // start it again.
    if (!dropItems.empty() && !IsRoutineRunning(checkItemDropCo)) checkItemDropCo = StartRoutine(CheckDropItem());
}

GameObject* Player::TopMeat() const {
    // Searches from the top and skips entries whose objects have vanished.
    for (auto it = meatList.rbegin(); it != meatList.rend(); ++it)
        if (GameObject* meat = it->get()) return meat;
    return nullptr;
}

Routine Player::CheckDropItem() {
    float elapsed = 0.0f;
    while (true) {
        co_await NextFrame{};
        elapsed += Time::deltaTime;
        // No tolerance here, unlike the payments: at 60 fps three frames stay just under 0.05 s,
        // so an item is taken on the fourth.
        if (elapsed <= 0.05f) continue;
        elapsed = 0.0f;
        if (dropItems.empty()) break;
        Item_Drop* item = dropItems.front().get();
        if (!item) break; // a vanished head drops the whole queue; what still lies in reach is queued on re-entry
        // Leaves the queue before it is judged. A piece refused for lack of room is therefore not
        // tried again until AddDropItem offers it anew.
        dropItems.erase(dropItems.begin());
        if (item->ItemType() == chiefdom::ItemType::Meat) {
            const int carry = Carry();
            if (static_cast<int>(meatList.size()) < carry) {
                meatList.emplace_back(&item->gameObject());
                item->GetDropItem(1);
                PlayCue("pickup");
                if (GameObject* top = TopMeat()) meatLastPos = top->transform().position();
                // With a carry of 5 the fifth piece already switches the marker on; it does not
                // take a refused sixth.
                isMaxMeat = static_cast<int>(meatList.size()) >= carry;
            } else {
                // Full: the piece stays on the ground.
                if (GameObject* top = TopMeat()) meatLastPos = top->transform().position();
                isMaxMeat = true;
            }
            SetMeatMaxUI(isMaxMeat);
        } else {
            const chiefdom::DropItemInfo* info = item->DropItemInfo();
            // Without item data the amount is 0, but the item is still told that it was collected.
            item->GetDropItem(info ? info->DropAmount : 0);
        }
    }
    // Needed for the exit at a vanished head, where items may still be queued behind it.
    dropItems.clear();
    checkItemDropCo = {};
}

void Player::SetMeatMaxUI(bool show) {
    UIPlay* play = PlayScreen();
    if (GameObject* marker = play ? play->MeatMaxUI() : nullptr) marker->SetActive(show);
}

// ---------------------------------------------------------------------------------------------
// Floating markers

void Player::LateUpdate() {
    if (IsDie) return;
    Camera* main = Camera::main(world());
    Camera* ui = UIManager::IsInstance() ? UIManager::instance()->Camera() : nullptr;
    if (!main || !ui) return;
    // Goes from the world through the main camera to the screen, then through the interface camera
    // back into its world. The depth is the negated camera z: for an unrotated camera at z = -10
    // it is 10, which puts the marker on the plane z = 0.
    auto toInterface = [&](const Vector3& worldPoint) {
        const Vector3 screen = main->WorldToScreenPoint(worldPoint);
        return ui->ScreenToWorldPoint(Vector3(screen.x, screen.y, -ui->transform().position().z));
    };
    if (UIPlayerInfo* bar = uiPlayerInfo.get())
        bar->transform().SetPosition(toInterface(transform().position() + Vector3(0.0f, 1.0f, 0.0f)));
    UIPlay* play = PlayScreen();
    GameObject* marker = play ? play->MeatMaxUI() : nullptr;
    if (isMaxMeat && marker) {
        // Refreshed while a piece exists; otherwise the last known height is used. Of this
        // position only y counts, added to the place of the meat holder.
        if (GameObject* top = TopMeat()) meatLastPos = top->transform().position();
        if (Transform* holder = targetMeat.get())
            marker->transform().SetPosition(toInterface(holder->position() + Vector3(0.0f, meatLastPos.y, 0.0f)));
    }
}

// ---------------------------------------------------------------------------------------------
// Combat

void Player::StartAttack() {
    isAttack = true;
    SetState(chiefdom::CharacterState::AttackThrow);
    // Outside a tribe fight the living crew members attack together with the chief.
    if (!IsTribeFight())
        if (Stage* stage = LiveStage()) stage->ForEachLivingCrew([](PlayerAi& crew) { crew.StartAttack(); });
}

void Player::StopAttack() {
    // Tells the crews only. The chief's own throw is ended by a touch in Movement or by the
    // animator's end event.
    if (!IsTribeFight())
        if (Stage* stage = LiveStage()) stage->ForEachLivingCrew([](PlayerAi& crew) { crew.StopAttack(); });
}

void Player::SetAttackTarget(Transform* target) {
    attackTarget = target;
    // Inside a site the chief still keeps the target, though Movement does not act on it there;
    // the crews are not sent after it. A null target is passed on as well and clears theirs.
    if (!IsTribeFight() && !isEnterBuild)
        if (Stage* stage = LiveStage())
            stage->ForEachLivingCrew([target](PlayerAi& crew) { crew.SetAttackTarget(target); });
}

void Player::SetTarget(bool active) {
    if (chiefdom::PlayerAttackRange* range = playerAttackRange.get()) range->isTarget = active;
}

void Player::AttackRangeOnOff(bool active) {
    // While hidden the range neither hears contacts nor chooses targets.
    if (chiefdom::PlayerAttackRange* range = playerAttackRange.get()) range->gameObject().SetActive(active);
}

void Player::StartTribeBattle() {
    if (chiefdom::PlayerAttackRange* range = playerAttackRange.get()) range->StartTribeBattle();
}

void Player::StopTribeBattle() {
    if (chiefdom::PlayerAttackRange* range = playerAttackRange.get()) {
        range->nearEnemy.reset();
        range->isTarget = false;
    }
}

void Player::AnimatorReceive(const std::string& receiveEvent) {
    if (receiveEvent == "AttackThrow") {
        Transform* target = attackTarget.get();
        // The target may have gone between the start of the throw and this event. Nothing is
        // released then, and the end event still brings him back to idle.
        if (!target) return;
        // Filled at the moment of release, so position, damage and weapon are those of now and not
        // of the start of the throw. It is a member because the weapon receives its address.
        Weapon::FillThrow(damageInfo, transform(), *target, Damage(), weaponType);
        if (chiefdom::Weapon* held = weapon.get()) held->OnAttackThrow(&damageInfo);
        return;
    }
    // The revival animation ends in the same way as an attack: weapon set up again and back to
    // idle.
    if (receiveEvent == "AttackThrowEnd" || receiveEvent == "AttackMeleeEnd" || receiveEvent == "Revival") {
        isAttack = false;
        if (chiefdom::Weapon* held = weapon.get()) held->Init();
        SetState(chiefdom::CharacterState::Idle);
    }
}

// ---------------------------------------------------------------------------------------------
// Injury, death and revival

void Player::TakeDamage(float damage) {
    if (IsDie) return;
    // The base reaction comes first and does not depend on whether HpInfo then ignores the damage.
    CharacterBase::TakeDamage();
    if (chiefdom::HpInfo* hp = hpInfo.get()) hp->TakeDamage(damage);
}

// Prefers the game manager, whose delay does not depend on the chief's object being active. Such
// an action can outlive him, so callers capture a reference and check it instead of capturing the
// bare pointer.
void Player::Later(float seconds, std::function<void()> action) {
    if (GameManager::IsInstance()) {
        GameManager::instance()->Delay(seconds, std::move(action));
        return;
    }
    StartRoutine(DelayedAction(seconds, std::move(action)));
}

Routine Player::DelayedAction(float seconds, std::function<void()> action) {
    co_await Seconds{seconds};
    if (action) action();
}

void Player::OnStun() {
    if (IsStun) return;
    attackTarget.reset();
    IsStun = true;
    ShowBar(uiPlayerInfo, false);
    SetActive(targetMeat.get(), false);
    // Hides the marker without touching isMaxMeat, so that the release can show it again if he is
    // still fully loaded.
    SetMeatMaxUI(false);
    AttackRangeOnOff(false);
    SetState(chiefdom::CharacterState::Stun);
}

void Player::OnStunRelease() {
    // A chief who died while stunned is not released here; the two ways back from death clear the
    // stun themselves.
    if (!IsStun || IsDie) return;
    IsStun = false;
    ShowBar(uiPlayerInfo, true);
    SetActive(targetMeat.get(), true);
    SetMeatMaxUI(isMaxMeat);
    // Inside a site the range stays off until he leaves it.
    if (!isEnterBuild) AttackRangeOnOff(true);
    SetState(chiefdom::CharacterState::Idle);
}

void Player::OnDie() {
    if (IsDie) return;
    attackTarget.reset();
    // Set before the rest, so a second report of the same death is turned away and further hits
    // are refused by TakeDamage.
    IsDie = true;
    ShowBar(uiPlayerInfo, false);
    SetActive(targetMeat.get(), false);
    SetMeatMaxUI(false);
    AttackRangeOnOff(false);
    if (chiefdom::Weapon* held = weapon.get()) held->Off();

    GameObject* body = Animator() ? &Animator()->gameObject() : nullptr;
    auto playDeathEffect = [&](const Vector3& at) {
        EffectManager* effects = EffectManager::IsInstance() ? EffectManager::instance() : nullptr;
        GameObject* effect = effects ? effects->GetEffect(EffectType::Death) : nullptr;
        if (!effect) return;
        effect->transform().SetPosition(at);
        if (Effect* e = effect->GetComponent<Effect>()) e->StartPlay(true);
    };
    // Killed while stunned, his body may hang on another object, so the effect plays at the body
    // and the body is hidden and brought home. The state stays Stun, which tells OnRevival to show
    // the body again.
    if (CharacterState() == chiefdom::CharacterState::Stun) {
        if (body) {
            playDeathEffect(body->transform().position() + Vector3(0.0f, 2.0f, 0.0f));
            body->SetActive(false);
            // Back from the dinosaur's mouth under the chief's body (the meat holder's parent).
            Transform* home = targetMeat && targetMeat->parent() ? targetMeat->parent() : &transform();
            body->transform().SetParent(home, false);
            // Place, rotation and scale still stem from the former parent and have to be reset for
            // the body to stand upright in its own place.
            body->transform().SetLocalPosition(Vec3::zero);
            body->transform().SetLocalRotation(Quat::identity);
            body->transform().SetLocalScale(Vec3::one);
        }
    } else {
        playDeathEffect(transform().position() + Vector3(0.0f, 2.0f, 0.0f));
        // Die follows 0.05 s later, so it is entered from Idle and not straight from a walk or a
        // throw.
        SetState(chiefdom::CharacterState::Idle);
        Ref<Player> self = this;
        Later(0.05f, [self] {
            if (Player* chief = self.get()) chief->SetState(chiefdom::CharacterState::Die);
        });
    }
    if (Stage* stage = LiveStage()) stage->ForEachLivingCrew([](PlayerAi& crew) { crew.OnPlayerDie(); });
    if (Stage* stage = LiveStage(); stage && stage->IsTribeBattle && stage->StageTribe()) {
        // Remembers that the fight was broken off by this death; OnRevival starts it again, while
        // OnNotRevival drops it.
        stage->IsTribeBattleDie = true;
        stage->StageTribe()->OnStopBattle();
    }
    Ref<Player> self = this;
    Later(2.0f, [self] {
        // Revived or sent home in the meantime: nothing to ask.
        if (Player* chief = self.get(); chief && chief->IsDie) UIPopup_Revival::SetActive(true);
    });
}

void Player::OnRevival() {
    GameObject* body = Animator() ? &Animator()->gameObject() : nullptr;
    Ref<Player> self = this;
    // This is the stun death, where OnDie hid the body. It is shown first, then passes through
    // ChDead for 0.02 s before the revival state.
    if (CharacterState() == chiefdom::CharacterState::Stun) {
        if (body) body->SetActive(true);
        SetState(chiefdom::CharacterState::ChDead);
        Later(0.02f, [self] {
            if (Player* chief = self.get()) chief->SetState(chiefdom::CharacterState::Revival);
        });
    } else {
        SetState(chiefdom::CharacterState::Revival);
    }
    // IsDie stays set for these 2.8 s, so he can neither walk nor be hurt while he gets up.
    Later(2.8f, [self] {
        Player* chief = self.get();
        if (!chief) return;
        chief->SetState(chiefdom::CharacterState::Idle);
        // Refills the hit points before IsDie is cleared below, so no hit can reach a record that
        // is still empty.
        chief->SetPlayerInfo();
        ShowBar(chief->uiPlayerInfo, true);
        SetActive(chief->targetMeat.get(), true);
        chief->AttackRangeOnOff(true);
        chief->SetMeatMaxUI(chief->isMaxMeat);
        chief->IsDie = false;
        chief->IsStun = false;
        if (Stage* stage = LiveStage(); stage && stage->IsTribeBattleDie) {
            // Cleared before the fight restarts, so the same death cannot restart it twice.
            stage->IsTribeBattleDie = false;
            if (StageTribe* camp = stage->StageTribe()) camp->StartBattle();
        }
    });
}

void Player::OnNotRevival() {
    Stage* stage = LiveStage();
    if (stage) {
        StageBuild* camp = stage->GetBaseCamp();
        if (!camp) {
            // Without a base camp in the current area the save is set back to area 1 and the camp
            // is looked up again. If there is still none, he stays where he fell.
            if (UserDataManager* save = UserDataManager::instance()) save->SetArea(1);
            camp = stage->GetBaseCamp();
        }
        if (camp) transform().SetPosition(Stage::PlayerLoadPosition(*camp));
    }
    // Walks over a copy of the child list, since destroying children could change the list being
    // walked.
    if (Transform* holder = targetMeat.get())
        for (Transform* child : std::vector<Transform*>(holder->children())) Destroy(&child->gameObject());
    meatList.clear();
    isMaxMeat = false;
    // The saved counts stay: the next start brings the crews back.
    if (stage) stage->ClearCrews();
    if (stage) {
        // Giving up also gives up the fight: with the flag cleared, a later revival does not start
        // it again.
        stage->IsTribeBattleDie = false;
        if (StageTribe* camp = stage->StageTribe()) camp->OnStopBattle();
    }
    Ref<Player> self = this;
    // The move and the clean-up above happen at once; he himself comes back 0.1 s later, and until
    // then IsDie keeps him still.
    Later(0.1f, [self] {
        Player* chief = self.get();
        if (!chief) return;
        // The body may have been hidden by a death in stun, and this path does not pass through
        // OnRevival.
        if (chiefdom::Animator* animator = chief->Animator()) animator->gameObject().SetActive(true);
        chief->SetState(chiefdom::CharacterState::Idle);
        ShowBar(chief->uiPlayerInfo, true);
        SetActive(chief->targetMeat.get(), true);
        if (chiefdom::PlayerAttackRange* range = chief->playerAttackRange.get()) {
            range->player = chief;
            // He now stands somewhere else, so targets chosen at the place of his death are
            // forgotten.
            range->ResetTarget();
        }
        // As in a revival, the points are refilled before IsDie is cleared.
        chief->SetPlayerInfo();
        if (chiefdom::Weapon* held = chief->weapon.get()) held->Init();
        chief->IsDie = false;
        chief->IsStun = false;
        // Leaving the base camp's site switches the range on again; a base camp not yet offered has no range
        // to leave, and he would never attack again.
        if (!chief->isEnterBuild) chief->AttackRangeOnOff(true);
    });
}

void Player::OnDestroy() {
    // The receiver may outlive the chief, so his entry is taken off its list.
    if (AnimatorReceiver* receiver = animatorReceiver.get()) receiver->RemoveReceiver(receiverRegistration_);
}

} // namespace chiefdom
