/*
 * Keeps the wallet counters current, flies pooled icons for payouts and shows timed notices. Awake
 * hides the notices and puts callbacks into the save manager's shared hook table, through which
 * wallet changes come back to the refresh methods. A payout runs from GetDropItem through
 * SplitDropAmount to DropItem, which borrows an icon with TakeDropItem; ReturnDropItem puts it
 * back into the idle list. Notices pass through ShowOnce or ShowAgain, whose hiding is timed by
 * GameManager. Hooks and timers hold a Ref to the overlay, so one that fires after its destruction
 * finds null and does nothing.
 */
#include "game/ui/UIGlobal.h"

#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GameManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/foundation/RollingNumber.h"
#include "game/ui/StringsVantrel.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopup_Noti.h"
#include "game/ui/UI_DropItem.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <string>

namespace chiefdom {

CHIEFDOM_COMPONENT(UIGlobal);
CHIEFDOM_CLICK_HANDLER(UIGlobal, GoldIcon_OnClick);
CHIEFDOM_CLICK_HANDLER(UIGlobal, ToothIcon_OnClick);
CHIEFDOM_CLICK_HANDLER(UIGlobal, InterLoadingOff_OnClick);

namespace {
constexpr int kPoolSize = 30;
constexpr float kWalletNoticeSeconds = 2.0f;
constexpr float kServiceNoticeSeconds = 2.5f;

void Hide(const Ref<GameObject>& object) {
    if (GameObject* g = object.get()) g->SetActive(false);
}

// The whole number a counter shows ("1234", or "12/50" for a counter with a limit).
int ShownNumber(const Text& text) {
    int value = 0;
    const std::string& s = text.text;
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    while (begin < end && *begin == ' ') ++begin;
    std::from_chars(begin, end, value);
    return value;
}

// Shared by the plain and rolling refreshes. A rolling request on a text without a RollingNumber
// component falls through to the plain write, so the counter still ends on the right value.
void RefreshCounter(const Ref<Text>& counter, int value, bool rolling) {
    Text* text = counter.get();
    if (!text) return;
    if (rolling)
        if (RollingNumber* roll = text->GetComponent<RollingNumber>()) {
            // The start is read from the text itself, so a counter showing 80 with a wallet of 100
            // rolls from 80 to 100.
            roll->PlayToTime(static_cast<float>(ShownNumber(*text)), static_cast<float>(value), 0);
            return;
        }
    text->text = fmt::format("{0}", value);
}

// Reads 0 while there is no save manager, so a counter can be refreshed before the save data
// exists.
int WalletGold() {
    UserDataManager* save = UserDataManager::instance();
    return save ? save->Gold() : 0;
}
int WalletTeeth() {
    UserDataManager* save = UserDataManager::instance();
    return save ? save->Teeth() : 0;
}
} // namespace

void UIGlobal::Awake() {
    Hide(goldNotEnough);
    Hide(teethNotEnough);
    Hide(notifyAdsFail);
    Hide(notifyInternetFail);
    Hide(notifyNotEnoughGold);
    Hide(ui_AdsInterLoading);
    ConnectWallet();
}

void UIGlobal::ConnectWallet() {
    UserDataManager::UiHooks& hooks = UserDataManager::Ui();
    // The lambdas capture this Ref and not the raw pointer, because the hook table is static and
    // can outlive the overlay.
    Ref<UIGlobal> self(this);
    hooks.RefreshGold = [self] {
        if (UIGlobal* g = self.get()) g->RefreshGold();
    };
    hooks.RefreshGold_Rolling = [self] {
        if (UIGlobal* g = self.get()) g->RefreshGold_Rolling();
    };
    hooks.RefreshTeeth = [self] {
        if (UIGlobal* g = self.get()) g->RefreshTeeth();
    };
    hooks.RefreshTeeth_Rolling = [self] {
        if (UIGlobal* g = self.get()) g->RefreshTeeth_Rolling();
    };
    // A notice once play has started: during the loading overlay nobody would see it.
    hooks.SaveFailed = [self] {
        GamePlayManager* gp = GamePlayManager::IsInstance() ? GamePlayManager::instance() : nullptr;
        // False tells the caller that no notice was raised; true is returned only after the popup
        // has been opened.
        if (!self.get() || !gp || !gp->IsStartPlay()) return false;
        gp->NotiDesc = StringsVantrel::Get("noti_save_failed");
        UIPopup_Noti::SetActive(true, NotiType::Desc);
        return true;
    };
}

void UIGlobal::OnDestroy() {
    // Only our own hooks are dropped; another overlay may have connected since.
    UserDataManager::UiHooks& hooks = UserDataManager::Ui();
    UIManager* ui = UIManager::IsInstance() ? UIManager::instance() : nullptr;
    // When the UI manager already holds a different overlay, the hooks are taken to be that one's
    // and stay. With no manager, no registered overlay, or this one registered, they are cleared.
    if (ui && ui->globalUI.get() && ui->globalUI.get() != this) return;
    hooks.RefreshGold = nullptr;
    hooks.RefreshGold_Rolling = nullptr;
    hooks.RefreshTeeth = nullptr;
    hooks.RefreshTeeth_Rolling = nullptr;
    hooks.SaveFailed = nullptr;
}

void UIGlobal::InitUI(bool _clear) {
    carryMaxCount = 0;
    RefreshGold();
    RefreshTeeth();
    // Hiding comes last, after both counters have taken the wallet's values.
    if (_clear) gameObject().SetActive(false);
}

void UIGlobal::RefreshGold() { RefreshCounter(text_GoldAmount, WalletGold(), false); }
void UIGlobal::RefreshTeeth() { RefreshCounter(text_TeethAmount, WalletTeeth(), false); }
void UIGlobal::RefreshGold_Rolling(int) { RefreshCounter(text_GoldAmount, WalletGold(), true); }
void UIGlobal::RefreshTeeth_Rolling(int) { RefreshCounter(text_TeethAmount, WalletTeeth(), true); }

// ---- icon pool ----

void UIGlobal::LoadItem() {
    if (Transform* base = dropItemBase.get()) {
        // A copy of the child list, so that destroying the objects does not disturb the loop.
        const std::vector<Transform*> children = base->children();
        for (Transform* child : children) world().Destroy(child->gameObject());
    }
    dropItemList.clear();
    for (int i = 0; i < kPoolSize; ++i) CreateDropItem();
}

// Adds one idle, inactive icon to the pool. On failure the list stays as it was, which is how
// TakeDropItem notices that it has nothing to hand out.
void UIGlobal::CreateDropItem() {
    if (!dropItem) {
        LogError("UIGlobal: no flying icon template (dropItem) is set");
        return;
    }
    GameObject* object = Instantiate(dropItem, dropItemBase.get());
    if (!object) return;
    object->transform().SetLocalScale(Vec3::one);
    UI_DropItem* icon = object->GetComponent<UI_DropItem>();
    if (!icon) {
        LogError(fmt::format("UIGlobal: the flying icon template \"{}\" has no UI_DropItem", dropItem.path()));
        world().Destroy(*object);
        return;
    }
    UIManager* ui = UIManager::instance();
    icon->Initialize(ui ? ui->Canvas() : nullptr);
    object->SetActive(false);
    dropItemList.emplace_back(icon);
}

// Takes the icon at the front while returned ones join at the back, so the longest idle goes
// first. An empty pool grows by one icon on demand, so the pool size is a starting stock and not a
// limit. Callers must handle null, which means that no icon could be made.
UI_DropItem* UIGlobal::TakeDropItem() {
    // Icons destroyed behind the pool's back are dropped rather than handed out.
    dropItemList.erase(std::remove_if(dropItemList.begin(), dropItemList.end(),
                                      [](const Ref<UI_DropItem>& r) { return !r; }),
                       dropItemList.end());
    if (dropItemList.empty()) CreateDropItem();
    if (dropItemList.empty()) return nullptr;
    UI_DropItem* icon = dropItemList.front().get();
    dropItemList.erase(dropItemList.begin());
    return icon;
}

void UIGlobal::ReturnDropItem(UI_DropItem* _dropItem) {
    if (!_dropItem) return;
    _dropItem->gameObject().SetActive(false);
    const Ref<UI_DropItem> ref(_dropItem);
    // An icon returned twice is listed once; a second entry would let two flights share the same
    // object.
    if (std::find(dropItemList.begin(), dropItemList.end(), ref) == dropItemList.end()) dropItemList.push_back(ref);
}

Vector3 UIGlobal::IconPosition(const Ref<GameObject>& icon) const {
    const GameObject* g = icon.get();
    return g ? g->transform().position() : Vector3(0.0f);
}

// Cuts an amount into shares that add up to it exactly. For 100, a is 3, b is 100 / 13 = 7 and
// count is 13, so the first share is 100 - 12 * 7 = 16 and twelve shares of 7 follow. Below 10, b
// is 0: an amount of 5 gives 5, 0, 0, 0, 0, five icons with the first carrying everything. Zero
// and negative amounts give an empty list.
std::vector<int> UIGlobal::SplitDropAmount(int amount) {
    const int a = amount >= 31 ? amount / 30 : 0;
    const int b = amount / (a + 10);
    const int count = a + std::min(amount, 10);
    std::vector<int> shares;
    if (count <= 0) return shares;
    shares.reserve(static_cast<size_t>(count));
    shares.push_back(amount - (a + 9) * b);
    for (int i = 1; i < count; ++i) shares.push_back(b);
    return shares;
}

void UIGlobal::GetDropItem(ItemType itemType, int amount, const Vector3& position, bool _isUI) {
    const std::vector<int> shares = SplitDropAmount(amount);
    for (size_t i = 0; i < shares.size(); ++i) {
        // Each icon gets its own second point, up to one unit away in x and y, so the icons of one
        // payout spread out instead of overlapping.
        Vector3 second = position;
        second.x += Random::Range(-1.0f, 1.0f);
        second.y += Random::Range(-1.0f, 1.0f);
        DropItem(itemType, position, second, shares[i], static_cast<int>(i), _isUI, amount);
    }
}

void UIGlobal::DropItem(ItemType itemType, const Vector3& startPosition_01, const Vector3& startPosition_02,
                        int addGold, int index, bool isUI, int _addAllValue) {
    UI_DropItem* icon = TakeDropItem();
    if (!icon) return;
    // Item types other than Teeth and Gold keep the origin as their end point.
    Vector3 end(0.0f);
    if (itemType == ItemType::Teeth) end = IconPosition(teethIcon);
    else if (itemType == ItemType::Gold) end = IconPosition(goldIcon);
    icon->Show(itemType, startPosition_01, startPosition_02, end, addGold, index, isUI, _addAllValue);
}

void UIGlobal::SetUseItem(ItemType _itemType, int _amount, const Vector3& position, std::function<void()> finish) {
    UI_DropItem* icon = TakeDropItem();
    if (!icon) return;
    icon->UseShow(_itemType, IconPosition(goldIcon), position, _amount, std::move(finish));
}

// ---- notices ----

void UIGlobal::ShowOnce(const Ref<GameObject>& notice, float seconds) {
    GameObject* g = notice.get();
    if (!g || g->activeSelf()) return;
    ShowAgain(notice, seconds);
}

// Each call restarts the display time. Shown at 0 s and again at 1 s for 2.5 s, the timer due at
// 2.5 s finds count 2 instead of its own 1 and does nothing; the one due at 3.5 s hides the
// notice.
void UIGlobal::ShowAgain(const Ref<GameObject>& notice, float seconds) {
    GameObject* g = notice.get();
    if (!g) return;
    g->SetActive(true);
    GameManager* gm = GameManager::instance();
    if (!gm) return;
    // Only the latest show's hide counts: a notice shown again keeps its full time.
    const int show = ++noticeShows_[g->id().index];
    Ref<UIGlobal> self = this;
    gm->Delay(seconds, [self, notice, show] {
        UIGlobal* overlay = self.get();
        GameObject* shown = notice.get();
        if (!overlay || !shown || overlay->noticeShows_[shown->id().index] != show) return;
        Hide(notice);
    });
}

void UIGlobal::ShowGoldNotEnough() { ShowOnce(goldNotEnough, kWalletNoticeSeconds); }
void UIGlobal::ShowTeethNotEnough() { ShowOnce(teethNotEnough, kWalletNoticeSeconds); }
void UIGlobal::ShowAdsFail() { ShowAgain(notifyAdsFail, kServiceNoticeSeconds); }
void UIGlobal::ShowInternetFail() { ShowAgain(notifyInternetFail, kServiceNoticeSeconds); }
void UIGlobal::ShowNotEnoughGold() { ShowAgain(notifyNotEnoughGold, kServiceNoticeSeconds); }

// Has no timer: the cover stays as set until the next call.
void UIGlobal::ShowInterLoading(bool _isActive) {
    if (GameObject* g = ui_AdsInterLoading.get()) g->SetActive(_isActive);
}

} // namespace chiefdom
