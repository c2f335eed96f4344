#pragma once
// The global overlay: the wallet counters (gold top-left, teeth top-right), the pool of flying item
// icons between the world and the counters, short notices, and the interstitial-ad cover.
#include "engine/assets/Resources.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "game/foundation/Enums.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace chiefdom {

class Text;
class Transform;
class UI_DropItem;

class UIGlobal : public Component {
public:
    PrefabRef dropItem;        // a flying icon, carrying UI_DropItem
    Ref<Transform> dropItemBase; // where the icons live
    std::vector<Ref<UI_DropItem>> dropItemList; // idle icons

    Ref<GameObject> goldIcon;  // the counters' icons, also the flights' targets
    Ref<GameObject> teethIcon;
    Ref<Text> text_GoldAmount;
    Ref<Text> text_TeethAmount;

    Ref<GameObject> goldNotEnough;
    Ref<GameObject> teethNotEnough;
    Ref<GameObject> notifyAdsFail;
    Ref<GameObject> notifyInternetFail;
    Ref<GameObject> notifyNotEnoughGold;
    Ref<GameObject> ui_AdsInterLoading;

    int carryMaxCount = 0;
    Ref<GameObject> debugUI;

    template <class V>
    void Reflect(V& v) {
        v("dropItem", dropItem);
        v("dropItemBase", dropItemBase);
        v("goldIcon", goldIcon);
        v("teethIcon", teethIcon);
        v("text_GoldAmount", text_GoldAmount);
        v("text_TeethAmount", text_TeethAmount);
        v("goldNotEnough", goldNotEnough);
        v("teethNotEnough", teethNotEnough);
        v("notifyAdsFail", notifyAdsFail);
        v("notifyInternetFail", notifyInternetFail);
        v("notifyNotEnoughGold", notifyNotEnoughGold);
        v("ui_AdsInterLoading", ui_AdsInterLoading);
        v("debugUI", debugUI);
    }

    GameObject* AdsInterLoading() const { return ui_AdsInterLoading.get(); }

    // Every counter refreshed; with `_clear` the overlay is hidden.
    void InitUI(bool _clear);
    void RefreshGold();
    void RefreshTeeth();
    // Roll the counter from the number it shows to the wallet's value (the argument is not used).
    void RefreshGold_Rolling(int _value = 0);
    void RefreshTeeth_Rolling(int _value = 0);

    // Refills the icon pool with 30 icons.
    void LoadItem();
    void CreateDropItem();
    // Splits a payout into flying icons from `position` to the item's counter; each icon credits its
    // share on arrival. `_isUI`: the position is already a canvas position, else a world position.
    void GetDropItem(ItemType itemType, int amount, const Vector3& position, bool _isUI);
    void DropItem(ItemType itemType, const Vector3& startPosition_01, const Vector3& startPosition_02, int addGold,
                  int index, bool isUI, int _addAllValue);
    // One icon from the gold counter to the world position `position`; `finish` runs on arrival.
    void SetUseItem(ItemType _itemType, int _amount, const Vector3& position, std::function<void()> finish);
    void ReturnDropItem(UI_DropItem* _dropItem);

    void ShowGoldNotEnough();
    void ShowTeethNotEnough();
    void ShowAdsFail();
    void ShowInternetFail();
    void ShowNotEnoughGold();
    void ShowInterLoading(bool _isActive);

    void GoldIcon_OnClick() {}
    void ToothIcon_OnClick() {}
    void InterLoadingOff_OnClick() {}

    // Lets the wallet refresh the counters when it changes (idempotent).
    void ConnectWallet();

    // The creation hook: the notices and the ad cover start hidden; the wallet hooks are connected.
    void Awake() override;
    void OnDestroy() override;

    // The split of a payout into icon amounts (the first icon carries the rest).
    static std::vector<int> SplitDropAmount(int amount);

private:
    UI_DropItem* TakeDropItem();
    Vector3 IconPosition(const Ref<GameObject>& icon) const;
    void ShowOnce(const Ref<GameObject>& notice, float seconds);
    // Shows the notice and hides it after `seconds`, unless it is shown again meanwhile.
    void ShowAgain(const Ref<GameObject>& notice, float seconds);

    std::unordered_map<std::uint32_t, int> noticeShows_; // per notice object: how often it was shown
};

} // namespace chiefdom
