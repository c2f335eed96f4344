#pragma once
// The play screen: the HUD shown during play. Holds the joystick, the chief's floating bars, the layer
// of world-anchored panels (opponents' bars, crew-house and portal panels), the pooled floating damage
// and healing numbers, the meat-full marker and the two tutorial hints.
#include "engine/assets/Resources.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

#include <vector>

namespace chiefdom {

class Joystick;
class Text;
class UI_CrewLoadInfo;
class UI_PortalInfo;
class UIDamageInfo;
class UIEnemyInfo;
class UIPlayerInfo;
class UIRecoveryInfo;

class UIPlay : public Component {
public:
    // Labels made for each pool when the screen is initialised.
    static constexpr int kPoolSize = 30;

    chiefdom::Joystick* m_joystick = nullptr; // the play screen's stick (MainJoystick unless set otherwise)
    Ref<GameObject> tutorialUI;
    Ref<Text> battleMsg;
    Ref<GameObject> infoBase;       // parent of the world-anchored panels
    PrefabRef enemyInfoUI;          // an opponent's floating bar
    Ref<UIPlayerInfo> playerInfoUI; // the chief's bars
    Ref<GameObject> damageInfoBase; // parent of the floating numbers
    PrefabRef damageInfoUI;
    PrefabRef recoveryInfoUI;
    Ref<GameObject> meatMaxUI;   // the meat-full marker; the chief places it
    Ref<GameObject> moveUI;      // "move" hint
    Ref<GameObject> moveAvoidUI; // "let go of the stick to attack" hint
    Ref<GameObject> debugUI;
    Ref<Text> text_Debug_RvAds;
    Ref<Text> text_Debug_InterAds;
    // The attack hint stays up at least this long (scaled seconds) before letting go of the stick
    // dismisses it, so it can be read.
    float releaseAttackUIMinTime = 0.5f;

    std::vector<Ref<UIEnemyInfo>> enemyInfoUIList;
    std::vector<Ref<UIDamageInfo>> damageInfoUIList;     // idle damage numbers
    std::vector<Ref<UIRecoveryInfo>> recoveryInfoUIList; // idle healing numbers
    bool isMoveUI = false;
    std::vector<Ref<GameObject>> targetIndicatorList; // kept empty

    // Properties.
    chiefdom::Joystick* Joystick() const;
    const PrefabRef& EnemyInfoUI() const { return enemyInfoUI; }
    UIPlayerInfo* PlayerInfoUI() const { return playerInfoUI.get(); }
    GameObject* MeatMaxUI() const { return meatMaxUI.get(); }

    // Hints and marker hidden, panels and numbers cleared, both pools refilled with kPoolSize labels.
    void InitUI();
    // A floating number at a screen point of the main camera (z = depth in front of it); `dir` -1, 0, 1.
    void ShowDamageUI(bool isPlayer, int damage, int dir, const Vector3& screenPos);
    void ShowRecoveryUI(bool isPlayer, float recovery, int dir, const Vector3& screenPos);
    // Unless listed: put under infoBase at scale one and listed.
    void AddEnemyInfoUI(UIEnemyInfo* ui);
    // Unlisted; the panel itself is left alone.
    void RemoveEnemyInfoUI(UIEnemyInfo* ui);
    void SetCrewLoadInfoUI(UI_CrewLoadInfo* ui);
    void SetPortalInfoUI(UI_PortalInfo* ui);
    // Only a change of the value shows or hides the hint.
    void MoveUIOnOff(bool active);
    // Shows or hides the attack hint; hiding it is its dismissal and lets the chief move again
    // (GamePlayManager::IsTutorialNoti cleared).
    void ReleaseAttackUIOnOff(bool active);
    void StartPlay() {}
    void OnTutorial() {}
    // A tap on the attack hint dismisses it as well.
    void OnClickReleaseAttackUI();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    template <class V>
    void Reflect(V& v) {
        v("tutorialUI", tutorialUI);
        v("battleMsg", battleMsg);
        v("infoBase", infoBase);
        v("enemyInfoUI", enemyInfoUI);
        v("playerInfoUI", playerInfoUI);
        v("damageInfoBase", damageInfoBase);
        v("damageInfoUI", damageInfoUI);
        v("recoveryInfoUI", recoveryInfoUI);
        v("meatMaxUI", meatMaxUI);
        v("moveUI", moveUI);
        v("moveAvoidUI", moveAvoidUI);
        v("debugUI", debugUI);
        v("text_Debug_RvAds", text_Debug_RvAds);
        v("text_Debug_InterAds", text_Debug_InterAds);
        v("releaseAttackUIMinTime", releaseAttackUIMinTime);
    }

private:
    UIDamageInfo* CreateDamageInfo();
    UIRecoveryInfo* CreateRecoveryInfo();
    // Puts a label at the interface camera's world point for `screenPos`.
    void PlaceAtScreen(Transform& label, const Vector3& screenPos);
    void AttachToInfoBase(Transform& panel);
    void ConnectHpHooks();

    float releaseAttackUIShownTime_ = 0.0f;
    unsigned poolGeneration_ = 0; // bumped by InitUI: labels of older pools do not rejoin
};

} // namespace chiefdom
