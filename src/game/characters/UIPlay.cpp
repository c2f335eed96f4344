/*
 * Drives the play screen: it sets up hints and panels, and turns hits and heals reported through
 * HpInfo's hooks into floating numbers. A number takes an idle label from a pool, or a new one if
 * the pool is empty, is placed through the interface camera and returns to the pool when its
 * clip's callback runs. InitUI starts a new pool generation, which callbacks from before it check
 * before they return a label. The hooks are static and shared by all screens, so the screen
 * connected last receives the numbers. Update handles only the timed dismissal of the attack hint.
 */
#include "game/characters/UIPlay.h"

#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Joystick.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "game/characters/HpInfo.h"
#include "game/characters/UIDamageInfo.h"
#include "game/characters/UIPlayerInfo.h"
#include "game/characters/UIRecoveryInfo.h"
#include "game/flow/GamePlayManager.h"
#include "game/ui/UIEnemyInfo.h"
#include "game/ui/UIManager.h"
#include "game/ui/UI_CrewLoadInfo.h"
#include "game/ui/UI_PortalInfo.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace chiefdom {

CHIEFDOM_COMPONENT(UIPlay);
CHIEFDOM_CLICK_HANDLER(UIPlay, OnClickReleaseAttackUI);

namespace {

void Show(const Ref<GameObject>& object, bool visible) {
    if (GameObject* g = object.get()) g->SetActive(visible);
}

void DestroyChildren(GameObject* parent) {
    if (!parent) return;
    World& w = parent->world();
    // The child list is copied, so destroying a child cannot disturb the iteration.
    const std::vector<Transform*> children = parent->transform().children();
    for (Transform* child : children) w.Destroy(child->gameObject());
}

// Takes the first pooled label that still exists; dead entries are dropped on the way.
template <class T>
T* TakeFront(std::vector<Ref<T>>& pool) {
    // The entry is erased before it is tested, so a label that is handed out is no longer in the
    // pool and cannot be given to a second number while it is on screen.
    while (!pool.empty()) {
        T* label = pool.front().get();
        pool.erase(pool.begin());
        if (label) return label;
    }
    return nullptr;
}

// The screen that feeds HpInfo's numbers (the one initialised last).
Ref<UIPlay>& HookOwner() {
    // A function-local static, so one owner is shared by every UIPlay and outlives each of them.
    static Ref<UIPlay> owner;
    return owner;
}

// One digit after the point, halves rounded away from zero.
std::string OneDecimal(float value) {
    // Formatting alone would round an exact half to the even digit: 2.25 would print as 2.2. Here
    // 2.25 becomes 22.5, rounds to 23 and prints as 2.3. A whole number keeps its digit, so 12
    // prints as 12.0.
    return fmt::format("{:.1f}", std::round(static_cast<double>(value) * 10.0) / 10.0);
}

// Builds the path from the object upwards, putting each parent's name in front, so the root comes
// first in the log message.
std::string ObjectPath(const GameObject& g) {
    std::string path = g.name;
    for (const Transform* p = g.transform().parent(); p; p = p->parent()) path = p->gameObject().name + "/" + path;
    return path;
}

} // namespace

// Falls back without storing the result, so it also works before Awake or InitUI has filled the
// field.
chiefdom::Joystick* UIPlay::Joystick() const { return m_joystick ? m_joystick : &MainJoystick(); }

void UIPlay::Awake() {
    if (!m_joystick) m_joystick = &MainJoystick();
    Show(debugUI, false);
    ConnectHpHooks();
}

void UIPlay::OnDestroy() {
    // Only the current owner clears the hooks. If a newer screen has already connected, the end of
    // this one must not cut off the newer screen's numbers.
    if (HookOwner().get() == this) {
        HookOwner() = {};
        HpInfo::Ui() = {};
    }
}

void UIPlay::ConnectHpHooks() {
    HookOwner() = this;
    // The hooks hold a Ref and look the screen up on each call, so a hit reported after the screen
    // is gone does nothing instead of using a dangling pointer.
    Ref<UIPlay> self = this;
    HpInfo::Ui().ShowDamageUI = [self](bool isPlayer, int damage, int dir, const Vector3& screenPos) {
        if (UIPlay* play = self.get()) play->ShowDamageUI(isPlayer, damage, dir, screenPos);
    };
    HpInfo::Ui().ShowRecoveryUI = [self](bool isPlayer, float recovery, int dir, const Vector3& screenPos) {
        if (UIPlay* play = self.get()) play->ShowRecoveryUI(isPlayer, recovery, dir, screenPos);
    };
}

void UIPlay::InitUI() {
    if (!m_joystick) m_joystick = &MainJoystick();
    Show(tutorialUI, false);
    // Set directly and not through MoveUIOnOff, which returns early when the flag is already false
    // and would then leave a hint that was authored visible on screen.
    Show(moveUI, false);
    isMoveUI = false;
    // A stage (re)load drops the attack hint with everything else; the chief must not stay frozen by it.
    ReleaseAttackUIOnOff(false);
    Show(meatMaxUI, false);
    if (Text* msg = battleMsg.get()) msg->text.clear();

    DestroyChildren(infoBase.get());
    DestroyChildren(damageInfoBase.get());
    // The lists are emptied along with the objects they refer to; otherwise the refill below would
    // append behind entries of the destroyed labels.
    enemyInfoUIList.clear();
    damageInfoUIList.clear();
    recoveryInfoUIList.clear();
    // Labels still on screen from before belong to the old pools and must not come back.
    ++poolGeneration_;

    if (UIPlayerInfo* bar = playerInfoUI.get()) bar->gameObject().SetActive(false);

    const std::string where = ObjectPath(gameObject());
    if (!damageInfoUI) LogError(fmt::format("UIPlay on '{}': no damage number template (damageInfoUI)", where));
    if (!recoveryInfoUI) LogError(fmt::format("UIPlay on '{}': no healing number template (recoveryInfoUI)", where));
    // A missing template skips the loop after the single error above, and a failed creation ends
    // it, so a template without the right component is logged once here and not kPoolSize times.
    for (int i = 0; i < kPoolSize && damageInfoUI; ++i) {
        UIDamageInfo* label = CreateDamageInfo();
        if (!label) break;
        damageInfoUIList.emplace_back(label);
    }
    for (int i = 0; i < kPoolSize && recoveryInfoUI; ++i) {
        UIRecoveryInfo* label = CreateRecoveryInfo();
        if (!label) break;
        recoveryInfoUIList.emplace_back(label);
    }
    // Connecting again makes the screen initialised last the owner, even if another one woke up
    // after this one.
    ConnectHpHooks();
}

namespace {

// Instantiates a number template under `parent`, inactive; null (logged, object removed) when the
// template does not carry T.
template <class T>
T* CreateLabel(const PrefabRef& prefab, Transform* parent, const char* field) {
    if (!prefab) return nullptr;
    GameObject* g = Instantiate(prefab, parent);
    if (!g) return nullptr;
    T* label = g->GetComponent<T>();
    if (!label) {
        LogError(fmt::format("UIPlay: template '{}' ({}) has no {} on its root", prefab.path(), field,
                             std::is_same_v<T, UIDamageInfo> ? "UIDamageInfo" : "UIRecoveryInfo"));
        g->world().DestroyImmediate(*g);
        return nullptr;
    }
    g->SetActive(false);
    return label;
}

} // namespace

UIDamageInfo* UIPlay::CreateDamageInfo() {
    Transform* parent = damageInfoBase ? &damageInfoBase->transform() : &transform();
    return CreateLabel<UIDamageInfo>(damageInfoUI, parent, "damageInfoUI");
}

UIRecoveryInfo* UIPlay::CreateRecoveryInfo() {
    Transform* parent = damageInfoBase ? &damageInfoBase->transform() : &transform();
    return CreateLabel<UIRecoveryInfo>(recoveryInfoUI, parent, "recoveryInfoUI");
}

// The manager's camera is preferred; the world is searched only when there is no manager or it has
// no camera.
void UIPlay::PlaceAtScreen(Transform& label, const Vector3& screenPos) {
    Camera* camera = UIManager::IsInstance() ? UIManager::instance()->Camera() : nullptr;
    if (!camera) camera = FindInterfaceCamera(world());
    // Without an interface camera the canvas is an overlay: world units are screen pixels.
    label.SetPosition(camera ? camera->ScreenToWorldPoint(screenPos) : screenPos);
}

void UIPlay::ShowDamageUI(bool isPlayer, int damage, int dir, const Vector3& screenPos) {
    UIDamageInfo* label = TakeFront(damageInfoUIList);
    // An empty pool does not drop the number. With 30 labels on screen, the 31st gets a new one,
    // which joins the pool when it finishes, so the pool grows to the highest number shown at
    // once.
    if (!label) label = CreateDamageInfo();
    if (!label) return;
    // Idle labels are kept inactive, so the object is switched on before SetDamage starts the clip
    // on it.
    label->gameObject().SetActive(true);
    PlaceAtScreen(label->transform(), screenPos);
    Ref<UIPlay> self = this;
    Ref<UIDamageInfo> ref = label;
    // Captured by value at the start. If the label starts in generation 3 and InitUI raises the
    // count to 4 before the clip ends, the callback still hides the label but does not put it into
    // the new pool.
    const unsigned generation = poolGeneration_;
    label->SetDamage(isPlayer, fmt::format("{}", damage), dir, [self, ref, generation] {
        UIPlay* play = self.get();
        UIDamageInfo* l = ref.get();
        if (!play || !l) return;
        l->gameObject().SetActive(false);
        if (generation == play->poolGeneration_) play->damageInfoUIList.push_back(ref);
    });
}

// Follows the same steps as ShowDamageUI with its own pool; the amount is a float here and is
// shown with one decimal.
void UIPlay::ShowRecoveryUI(bool isPlayer, float recovery, int dir, const Vector3& screenPos) {
    UIRecoveryInfo* label = TakeFront(recoveryInfoUIList);
    if (!label) label = CreateRecoveryInfo();
    if (!label) return;
    label->gameObject().SetActive(true);
    PlaceAtScreen(label->transform(), screenPos);
    Ref<UIPlay> self = this;
    Ref<UIRecoveryInfo> ref = label;
    const unsigned generation = poolGeneration_;
    label->SetRecovery(isPlayer, OneDecimal(recovery), dir, [self, ref, generation] {
        UIPlay* play = self.get();
        UIRecoveryInfo* l = ref.get();
        if (!play || !l) return;
        l->gameObject().SetActive(false);
        if (generation == play->poolGeneration_) play->recoveryInfoUIList.push_back(ref);
    });
}

void UIPlay::AttachToInfoBase(Transform& panel) {
    Transform* parent = infoBase ? &infoBase->transform() : &transform();
    panel.SetParent(parent, false);
    panel.SetLocalScale(Vector3(1.0f));
}

void UIPlay::AddEnemyInfoUI(UIEnemyInfo* ui) {
    if (!ui) return;
    // A second add of the same panel must not list it twice or reset its parent and scale.
    const bool listed = std::any_of(enemyInfoUIList.begin(), enemyInfoUIList.end(),
                                    [ui](const Ref<UIEnemyInfo>& r) { return r.get() == ui; });
    if (listed) return;
    AttachToInfoBase(ui->transform());
    enemyInfoUIList.emplace_back(ui);
}

void UIPlay::RemoveEnemyInfoUI(UIEnemyInfo* ui) {
    if (!ui) return;
    std::erase_if(enemyInfoUIList, [ui](const Ref<UIEnemyInfo>& r) { return r.get() == ui; });
}

void UIPlay::SetCrewLoadInfoUI(UI_CrewLoadInfo* ui) {
    if (ui) AttachToInfoBase(ui->transform());
}

void UIPlay::SetPortalInfoUI(UI_PortalInfo* ui) {
    if (ui) AttachToInfoBase(ui->transform());
}

void UIPlay::MoveUIOnOff(bool active) {
    if (isMoveUI == active) return;
    isMoveUI = active;
    Show(moveUI, active);
}

void UIPlay::ReleaseAttackUIOnOff(bool active) {
    Show(moveAvoidUI, active);
    // Restarted on showing and on hiding, so each new appearance gets its full minimum time.
    // Showing the hint does not set IsTutorialNoti; only hiding touches it.
    releaseAttackUIShownTime_ = 0.0f;
    if (!active && GamePlayManager::IsInstance()) GamePlayManager::instance()->IsTutorialNoti = false;
}

void UIPlay::OnClickReleaseAttackUI() { ReleaseAttackUIOnOff(false); }

void UIPlay::Update() {
    GameObject* hint = moveAvoidUI.get();
    if (!hint || !hint->activeSelf()) return;
    // Time counts only while the hint is active. The test is for a stick that is not touched, not
    // for the moment of release: with the default 0.5 and steps of 0.25 seconds, an untouched
    // stick dismisses the hint on the second step, and a held one keeps it up until it is let go.
    releaseAttackUIShownTime_ += Time::deltaTime;
    // The hint asks the player to let go of the stick: doing so (once it has been readable) dismisses it.
    if (releaseAttackUIShownTime_ >= releaseAttackUIMinTime && !Joystick()->IsTouched()) ReleaseAttackUIOnOff(false);
}

} // namespace chiefdom
