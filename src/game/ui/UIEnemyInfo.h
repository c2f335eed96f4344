#pragma once
// The info bar over an opponent (warrior, animal, dinosaur): level, health, respawn countdown and a preview
// of its loot. When the creature dies the bar scatters the loot around it, meat one piece at a time.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace chiefdom {

class Camera;
class Canvas;
class Image;
class Slider;
class Text;

class UIEnemyInfo : public Component {
public:
    static constexpr float kMeatInterval = 0.05f; // between two pieces of meat
    static constexpr float kLootLifeTime = 30.0f; // seconds loot lies on the ground
    static constexpr float kDropSpread = 0.5f;    // loot lands up to this far off on x and z
    static constexpr float kDropHeight = 0.5f;

    // Authored on the template.
    Ref<GameObject> info;  // the whole bar
    Ref<GameObject> level; // the level badge
    Ref<Text> lvText;
    Ref<Slider> hp;
    Ref<Text> respawnTime;
    Ref<GameObject> dropItem; // the loot preview group
    std::vector<Ref<GameObject>> dropItems; // one slot per loot entry
    std::vector<Ref<Image>> dropItemIcons;
    std::vector<Ref<Text>> dropItemTexts;

    // What StepInfoBar last worked out for the bar, kept with everything it came from so that a step which
    // finds all of that as it was keeps the answer, bit for bit, instead of working it out again.
    struct Placement {
        // The creature's point projected through the main camera (null: never), seen from where and at which
        // screen stamp. The camera's rig sets its pose every frame, mostly to what it was: the values count.
        Vector3 point{0.0f};
        const Camera* camera = nullptr;
        Quaternion cameraRotation{1, 0, 0, 0};
        Vector3 cameraPosition{0.0f};
        std::uint64_t cameraScreen = 0; // Camera::ScreenStamp
        std::uint64_t projections = 0;  // counts the projections worked out afresh
        Vector3 screen{0.0f};
        bool onScreen = false;
        // The bar's point on the canvas, converted from projection number `convertedFrom`.
        std::uint64_t conversions = 0; // counts the points worked out afresh
        std::uint64_t convertedFrom = 0;
        const Canvas* canvas = nullptr;
        std::uint64_t canvasHierarchy = 0;
        bool canvasRect = false;              // whether the canvas had a rectangle of its own
        const Camera* canvasCamera = nullptr; // what the canvas is seen through, and its screen stamp
        std::uint64_t canvasCameraScreen = 0;
        std::uint64_t convertedAt = 0; // the pose clock once converted
        Vector2 local{0.0f};
    };
    Placement placement;

    Ref<Transform> enemyTr; // the creature
    std::vector<DropItemInfo> dropItemInfos;
    int dropItemHoldTime = 0;
    float remainRespawnTime = 0.0f;
    EnemyType enemyType = EnemyType::None;

    void Init();
    void InitInfo(Transform* _enemyTr, int _level, const AbilityInfo& _abilityInfo,
                  const std::vector<DropItemInfo>& _dropItemInfos, int _dropItemHoldTime);
    void ActiveOnOff(bool active);
    void SetHP(float damage);
    void SetRecoveryHP(float recovery);
    void SetRespawnTime(float time);
    void RespawnTimeOnOff(bool active);
    void InfoOnOff(bool active);
    void OnDie(bool isDropItem);
    // Drops one loot object by the creature.
    void DropItem(const DropItemInfo& itemInfo);
    // The loot routine.
    Routine SetDropItems();

    template <class V>
    void Reflect(V& v) {
        v("info", info);
        v("level", level);
        v("lvText", lvText);
        v("hp", hp);
        v("respawnTime", respawnTime);
        v("dropItem", dropItem);
        v("dropItems", dropItems);
        v("dropItemIcons", dropItemIcons);
        v("dropItemTexts", dropItemTexts);
    }

private:
    RoutineHandle dropCo_;
};

} // namespace chiefdom
