#pragma once
// A building site: locked (hidden), unlocked (its lot and price panel show), paid unit by unit while the
// chief stands in its range, and finally built, when it offers its service (the house's meat exchange, the
// forge screen, crew training). The site counts every unit, decides when it is complete and stores each
// change at once; the chief decides when to pay and animates the pieces.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Records.h"

#include <string>
#include <vector>

namespace chiefdom {

class Animation;
class BuildRange;
class Collider;
class GameObject;
class SpriteRenderer;
class Stage;
class Text;
class Transform;
class TweenScale;
class UI_CrewLoadInfo;
class WorldText;

class StageBuild : public Component {
public:
    // Authored on the site.
    chiefdom::BuildInfo buildInfo;              // key, price kind and price; the price becomes the saved remainder
    Ref<GameObject> unLockBuild;                // the lot, shown once unlocked
    Ref<GameObject> building;                   // the finished building
    Ref<chiefdom::Animation> buildAni;          // played once at completion
    Ref<GameObject> m_BuildInfo;                // the price panel
    Ref<SpriteRenderer> sprite_BuildPrice;      // the price icon, also where unfinished payments fly
    Ref<WorldText> text_RequireCount;           // the remaining count on the panel
    Ref<SpriteRenderer> sprite_BuildFill;       // a bar on the panel that fills as the price is paid; optional
    Vector2 addPos{0.0f};                       // screen offset of the crew-load panel
    Ref<TweenScale> rangeTween;                 // grows the range marker on entry; optional
    Ref<Transform> playerLoad;                  // where the chief is put when he starts here; optional
    Ref<Transform> buildThrow;                  // where throws into the finished building land; optional
    Ref<Transform> buildGoldThrow;              // where the house's gold springs from; optional
    std::vector<AreaUnLockInfo> areaUnLockInfos; // the first area's chain entry; emptied at completion

    // Run time.
    AreaUnLockInfo areaUnLockInfo;
    Ref<chiefdom::UI_CrewLoadInfo> uiCrewLoadInfo;
    bool isBuild = false;
    bool isShowCrewLoadUI = false;
    Ref<chiefdom::BuildRange> buildRange;
    chiefdom::CrewType crewType = chiefdom::CrewType::None;
    int currentBuildRequireCount = 0; // units paid since the stage was built

    // Properties.
    GameObject* UnLockBuildObj() const { return unLockBuild.get(); }
    Transform* PlayerLoad() const { return playerLoad.get(); }
    bool IsBuild() const { return isBuild; }
    chiefdom::BuildRange* BuildRange() const { return buildRange.get(); }
    int CurrentBuildRequireCount() const { return currentBuildRequireCount; }
    chiefdom::BuildType BuildType() const { return buildInfo.buildType; }
    chiefdom::PriceType PriceType() const { return buildInfo.buildPriceType; }
    const chiefdom::BuildInfo& BuildInfo() const { return buildInfo; }

    // Derives the state from the save store and shows it; with `isBuildAni` the completion effects run too.
    void Init(bool isBuildAni);
    void UnLockStageBuild();
    // Stores and queues on the stage every listed unlock that names this site.
    void UnLockBuild(const std::vector<AreaUnLockInfo>& _areaUnLockInfos);

    // Range entry and exit, forwarded by the range volume.
    void TriggerEnter(Collider& other);
    void TriggerExit(Collider& other);

    // One unit of payment; true when accepted (and stored), false when refused.
    bool CheckBuildGoldCount();
    bool CheckBuildMeatCount();

    // The forge screen of a finished forge.
    void OnBuildUI();
    void OffBuildUI();

    // Crew houses.
    void OnCrewLoad();
    void ShowCrewLoadUI(bool show);
    void StartCrewLoad();
    void StopCrewLoad();
    static bool IsTargetVisible(const Vector3& screenPosition);

    // The crew-load panel follows the building after each frame.
    void LateUpdate() override;

    // What the state dump and tests read: "locked", "unlocked" or "built", as the records say now.
    std::string StateName() const;
    // The price as authored on the site, before a restore replaces buildRequireCount by the stored remainder.
    int Price() const { return fullPrice_ >= 0 ? fullPrice_ : buildInfo.buildRequireCount; }
    // What is still to pay now: 0 once built. Price() - Remaining() is what has been paid, in this run and
    // before it.
    int Remaining() const { return isBuild ? 0 : buildInfo.buildRequireCount - currentBuildRequireCount; }

    template <class V>
    void Reflect(V& v) {
        v("buildInfo", buildInfo);
        v("unLockBuild", unLockBuild);
        v("building", building);
        v("buildAni", buildAni);
        v("m_BuildInfo", m_BuildInfo);
        v("sprite_BuildPrice", sprite_BuildPrice);
        v("text_RequireCount", text_RequireCount);
        v("sprite_BuildFill", sprite_BuildFill);
        v("addPos", addPos);
        v("rangeTween", rangeTween);
        v("playerLoad", playerLoad);
        v("buildThrow", buildThrow);
        v("buildGoldThrow", buildGoldThrow);
        v("areaUnLockInfos", areaUnLockInfos);
    }

private:
    // One counted unit: the shared steps of both checks for an unfinished site.
    bool AcceptUnit();
    void InitBuilt(bool isBuildAni);
    void InitUnLocked();
    void OnBuildComplete();
    void SetRequireCountText(int count);
    void SetPanel(bool show);
    // Finished-site throw targets on the chief.
    void AimFinishedThrows();
    chiefdom::Stage* LiveStage() const;
    // The crew houses' panel, made once by Init.
    void CreateCrewLoadUI();
    // The panel over the building while the chief is on screen; hidden otherwise.
    void PlaceCrewLoadUI();
    void PlayBuildBurst();

    int fullPrice_ = -1; // the authored price, before a stored remainder replaces it
};

// A site's name label; not used by the game.
class UIBuildName : public Component {
public:
    Ref<chiefdom::Text> text_BuildName;
    void SetName(const std::string& name);

    template <class V>
    void Reflect(V& v) {
        v("text_BuildName", text_BuildName);
    }
};

// A site's crew info; not used by the game.
class UI_BuildInfo : public Component {
public:
    Ref<GameObject> max;
    Ref<GameObject> icon_Crew;
    void SetInfo(chiefdom::BuildType buildType) { (void)buildType; }

    template <class V>
    void Reflect(V& v) {
        v("max", max);
        v("icon_Crew", icon_Crew);
    }
};

} // namespace chiefdom
