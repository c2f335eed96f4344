/*
 * Runs the panel for one crew type: its level, abilities and upgrade price, the crew count, and
 * the gauge that fills while a new crew member is trained. Init(CrewType) reads the saved level
 * and the table rows and must come first, because training and upgrading use the type and the next
 * row it stores. StartLoad fills the gauge, OnCrewLoad passes the finished training to the build
 * site, and after a wait the cycle repeats until the crew is full or StopLoad clears isLoad. An
 * upgrade stops this cycle, then refreshes the panel and restarts training through two delayed
 * calls.
 */
#include "game/ui/UI_CrewLoadInfo.h"

#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/platform/SettingsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/data/GameConfigManager.h"
#include "game/data/ResourcesManager.h"
#include "game/data/TableDataManager.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/opponents/OpponentSupport.h"
#include "game/stage/Stage.h"
#include "game/stage/StageBuild.h"
#include "game/ui/GaugeFill.h"
#include "game/ui/UIGlobal.h"
#include "game/ui/UIManager.h"

#include <fmt/format.h>

#include <cmath>
#include <string>

namespace chiefdom {

CHIEFDOM_COMPONENT(UI_CrewLoadInfo);
CHIEFDOM_CLICK_HANDLER(UI_CrewLoadInfo, Upgrade_OnClick);
CHIEFDOM_CLICK_HANDLER(UI_CrewLoadInfo, UpgradeDis_OnClick);

namespace {

constexpr const char* kMaxText = "Max";

bool IsCrew(CrewType type) { return type == CrewType::Axe || type == CrewType::Spear || type == CrewType::Ride; }

// A table number as a player reads it: whole numbers without a fraction, others with up to two places.
std::string Decimal(float value) {
    // Two decimals are always printed first, so the loop stops at the point and cannot eat zeros
    // of the whole part: 100 gives "100.00", then "100.", then "100". 2.5 gives "2.50" and then
    // "2.5". A tiny negative such as -0.001 ends as "-0", which is turned into "0".
    std::string text = fmt::format("{:.2f}", value);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text == "-0" ? "0" : text;
}

// This and the helpers below skip a reference that is not set, so callers need no check for each
// element.
void SetText(const Ref<Text>& text, const std::string& value) {
    if (Text* t = text.get()) t->text = value;
}

void Show(const Ref<GameObject>& object, bool shown) {
    if (GameObject* g = object.get()) g->SetActive(shown);
}

template <class T>
void Show(const Ref<T>& component, bool shown) {
    if (T* c = component.get()) c->gameObject().SetActive(shown);
}

void SetSprite(const Ref<Image>& image, const std::string& sprite) {
    if (Image* i = image.get()) i->sprite = sprite;
}

Stage* LiveStage() { return StageManager::IsInstance() ? StageManager::instance()->CurrentStage() : nullptr; }

UserDataManager* Save() { return UserDataManager::IsInstance() ? UserDataManager::instance() : nullptr; }

UIGlobal* Overlay() { return UIManager::IsInstance() ? UIManager::instance()->GlobalUI() : nullptr; }

// What the wallet holds of a price kind; -1 for kinds the wallet does not count.
int Held(PriceType type) {
    UserDataManager* save = Save();
    // Without save data the wallet counts as empty, not as uncounted: 0 makes any price above zero
    // too high, while -1 would take the branch for uncounted kinds.
    if (!save) return 0;
    switch (type) {
    case PriceType::Gold: return save->Gold();
    case PriceType::Teeth: return save->Teeth();
    default: return -1;
    }
}

} // namespace

float UI_CrewLoadInfo::GetMovedValue(float start, float end, float distance) {
    return GaugeMovedValue(start, end, distance);
}

void UI_CrewLoadInfo::Later(float seconds, std::function<void()> action) {
    opponents::Later(*this, seconds, std::move(action));
}

float UI_CrewLoadInfo::FillAmount() const {
    Image* fill = icon_Crew.get();
    return fill ? fill->fillAmount() : 0.0f;
}

void UI_CrewLoadInfo::SetFill(float value) {
    if (Image* fill = icon_Crew.get()) fill->SetFillAmount(value);
}

int UI_CrewLoadInfo::CrewCount() const {
    Stage* stage = LiveStage();
    const std::vector<Ref<CrewPosInfo>>* slots = stage ? stage->CrewPosInfos(crewType) : nullptr;
    return slots ? static_cast<int>(slots->size()) : 0;
}

int UI_CrewLoadInfo::MaxCount() const {
    GameConfigManager* config = GameConfigManager::IsInstance() ? GameConfigManager::instance() : nullptr;
    // Without a config the maximum is 0. As a count is at least 0, the panel then shows the crew
    // as full and StartLoad trains nobody.
    return config ? config->GetMaxCrewCount(crewType) : 0;
}

// ---------------------------------------------------------------------------------------------
// What the panel shows

void UI_CrewLoadInfo::Init() {
    Show(btn_Upgrade, false);
    Show(btn_Upgrade_Dis, false);
    Show(notiMax, false);
    // Releases the latch that Upgrade_OnClick sets, so the upgrade button accepts a press again
    // after each refresh.
    _upgradeClick = false;
}

void UI_CrewLoadInfo::Init(CrewType _crewType) {
    // Hides both buttons and the notice first; the branches below switch on only what their case
    // needs.
    Init();
    crewType = _crewType;
    UserDataManager* save = Save();
    currentLevel = save ? save->GetCrewUpgradeDataLevel(crewType) : 1;

    if (ResourcesManager::IsInstance()) {
        const std::string icon = ResourcesManager::instance()->GetCrewLevelIcon(crewType, currentLevel);
        // An empty icon name keeps the sprites already set. Both images get the same sprite, and
        // only icon_Crew has its fill changed, so it fills up over icon_CrewBg.
        if (!icon.empty()) {
            SetSprite(icon_CrewBg, icon);
            SetSprite(icon_Crew, icon);
        }
    }
    SetFill(0.0f);

    TableDataManager* tables = TableDataManager::IsInstance() ? TableDataManager::instance() : nullptr;
    // At level 3 these are the rows for levels 3 and 4. A missing row is nullopt, which later
    // counts as ability 0 for the current level and as "no upgrade" for the next.
    currentUpgradeData = tables ? tables->GetCrewUpgradeData(crewType, currentLevel) : std::nullopt;
    nextUpgradeData = tables ? tables->GetCrewUpgradeData(crewType, currentLevel + 1) : std::nullopt;
    maxLevel = tables && tables->IsCrewMaxLevel(crewType, currentLevel);

    const float abilityA = currentUpgradeData ? currentUpgradeData->AbilityA : 0.0f;
    const float abilityB = currentUpgradeData ? currentUpgradeData->AbilityB : 0.0f;
    SetText(text_Level, fmt::format("Lv.{}", currentLevel));
    SetText(text_NextLevel, fmt::format(">Lv.{}", currentLevel + 1));
    SetText(text_CurrentAbilityA, Decimal(abilityA));
    SetText(text_CurrentAbilityB, Decimal(abilityB));
    SetText(text_CurrentAbilityC, fmt::format("{}", MaxCount()));

    // No row for the next level: "Max" stands in place of the gains, the prices are hidden, and
    // neither upgrade button is shown. This is tested before maxLevel, so it wins when both hold.
    if (!nextUpgradeData) {
        for (const Ref<Text>* gain : {&text_NextAddAbilityA, &text_NextAddAbilityB, &text_NextAddAbilityC})
            Show(*gain, true);
        SetText(text_NextLevel, kMaxText);
        SetText(text_NextAddAbilityA, kMaxText);
        SetText(text_NextAddAbilityB, kMaxText);
        SetText(text_NextAddAbilityC, kMaxText);
        Show(text_UpgradePrice, false);
        Show(text_UpgradePrice_Dis, false);
    } else if (maxLevel) {
        // The next row exists but the table calls this level the highest. The disabled button is
        // shown with "Max" as its price, and pressing it brings up notiMax through
        // UpgradeDis_OnClick.
        Show(text_NextAddAbilityA, false);
        Show(text_NextAddAbilityB, false);
        Show(text_NextAddAbilityC, false);
        SetText(text_UpgradePrice_Dis, kMaxText);
        Show(text_UpgradePrice_Dis, true);
        Show(text_UpgradePrice, false);
        Show(btn_Upgrade_Dis, true);
        Show(icon_PriceType, false);
        Show(icon_PriceTypeDis, false);
        SetText(text_NextLevel, kMaxText);
    } else {
        const CrewUpgradeData& next = *nextUpgradeData;
        for (const Ref<Text>* gain : {&text_NextAddAbilityA, &text_NextAddAbilityB, &text_NextAddAbilityC})
            Show(*gain, true);
        // A and B are shown as the difference between the two rows: 10 now and 12.5 next gives
        // "+2.5". C is printed as the next row holds it, without subtracting anything.
        SetText(text_NextAddAbilityA, "+" + Decimal(next.AbilityA - abilityA));
        SetText(text_NextAddAbilityB, "+" + Decimal(next.AbilityB - abilityB));
        SetText(text_NextAddAbilityC, "+" + Decimal(next.AbilityC));
        const std::string price = fmt::format("{}", next.Price);
        SetText(text_UpgradePrice, price);
        SetText(text_UpgradePrice_Dis, price);
        Show(text_UpgradePrice, true);
        Show(text_UpgradePrice_Dis, true);
        const std::string icon =
            ResourcesManager::IsInstance() ? ResourcesManager::instance()->GetPriceIcon(next.PriceType) : std::string();
        SetSprite(icon_PriceType, icon);
        SetSprite(icon_PriceTypeDis, icon);
        Show(icon_PriceType, true);
        Show(icon_PriceTypeDis, true);

        const int held = Held(next.PriceType);
        Text* disabledPrice = text_UpgradePrice_Dis.get();
        // With a price of 100, holding 80 shows the disabled button and holding 100 shows the
        // working one. An uncounted kind gives -1, fails the first test, and so also gets the
        // working button.
        if (held >= 0 && held < next.Price) {
            if (disabledPrice) disabledPrice->color = Color::White();
            Show(btn_Upgrade_Dis, true);
        } else {
            if (disabledPrice) disabledPrice->color = Color::Red();
            Show(btn_Upgrade, true);
            if (held < 0) {
                // A price kind the wallet does not count.
                Show(max, false);
                SetInfo();
                return;
            }
        }
    }
    Show(max, false);
    SetInfo();
}

void UI_CrewLoadInfo::ShowCount(int n, int maximum) {
    Show(count, true);
    Show(max, false);
    SetText(text_CrewCount, fmt::format("{}/{}", n, maximum));
}

void UI_CrewLoadInfo::SetInfo() {
    // Both are hidden first, so exactly one of the two comes back for a known crew type and
    // neither for another. With a maximum of 5, four members show "4/5", while five show the max
    // mark and a full gauge.
    Show(max, false);
    Show(count, false);
    if (!IsCrew(crewType)) return;
    const int n = CrewCount();
    const int maximum = MaxCount();
    // More than the maximum (a table that shrank) counts as full too.
    if (n >= maximum) {
        SetFill(1.0f);
        Show(max, true);
        return;
    }
    ShowCount(n, maximum);
}

// ---------------------------------------------------------------------------------------------
// Training

void UI_CrewLoadInfo::StartLoad() {
    if (IsCrew(crewType) && CrewCount() >= MaxCount()) return;
    // Set before the routine starts, because CrewLoad ends at once when the flag is false.
    isLoad = true;
    // Stops a gauge that is still filling, so two routines never write the same fill or train
    // twice.
    StopRoutine(crewLoadCo);
    if (gameObject().activeInHierarchy()) crewLoadCo = StartRoutine(CrewLoad());
}

void UI_CrewLoadInfo::StopLoad() {
    // Clearing the flag also cancels the wait between two trainings, which is not part of
    // crewLoadCo and checks isLoad when it ends.
    isLoad = false;
    StopRoutine(crewLoadCo);
    SetFill(0.0f);
}

Routine UI_CrewLoadInfo::CrewLoad() {
    if (!isLoad) co_return;
    GameConfigManager* config = GameConfigManager::IsInstance() ? GameConfigManager::instance() : nullptr;
    // Both callbacks check a Ref, since the panel may be gone when they are called.
    Ref<UI_CrewLoadInfo> self = this;
    co_await FillGauge(
        config ? config->CrewLoadTime : 0.0f,
        [self](float value) {
            if (UI_CrewLoadInfo* panel = self.get()) panel->SetFill(value);
        },
        [self] {
            UI_CrewLoadInfo* panel = self.get();
            if (!panel) return;
            // The routine is finishing here, so its handle is dropped before OnCrewLoad can lead
            // to another start.
            panel->crewLoadCo = {};
            panel->OnCrewLoad();
        });
}

void UI_CrewLoadInfo::OnCrewLoad() {
    GamePlayManager* play = GamePlayManager::IsInstance() ? GamePlayManager::instance() : nullptr;
    if (StageBuild* site = play ? play->StageBuild() : nullptr) site->OnCrewLoad();

    // Counted after the build site was told, so that a member it has just added is included.
    const int n = CrewCount();
    const int maximum = MaxCount();
    if (n >= maximum) {
        SetFill(1.0f);
        Show(max, true);
        Show(count, false);
        return;
    }
    ShowCount(n, maximum);
    GameConfigManager* config = GameConfigManager::IsInstance() ? GameConfigManager::instance() : nullptr;
    Ref<UI_CrewLoadInfo> self = this;
    Later(config ? config->CrewNextLoadWaitTime : 0.0f, [self] {
        UI_CrewLoadInfo* panel = self.get();
        // The chief moved or left meanwhile: StopLoad cleared the flag and nobody else is trained.
        if (!panel || !panel->isLoad) return;
        // StartLoad returns before it sets the flag when the crew has become full during the wait.
        // Clearing it first keeps isLoad from staying true with no training running.
        panel->isLoad = false;
        panel->StartLoad();
    });
}

// ---------------------------------------------------------------------------------------------
// Upgrades

void UI_CrewLoadInfo::Upgrade_OnClick() {
    // The stored next row stays the old one until the delayed refresh, so a second press before
    // then would charge the same price again. Init releases the latch.
    if (_upgradeClick) return;
    _upgradeClick = true;
    UserDataManager* save = Save();
    if (!save || !nextUpgradeData) {
        _upgradeClick = false;
        return;
    }
    const CrewUpgradeData next = *nextUpgradeData;
    {
        // The new level and its price are stored together: a stop between the two writes must not give a
        // level away or take the price for nothing.
        auto tx = Settings().BeginTransaction();
        save->SetCrewUpgrade(crewType);
        if (next.PriceType == PriceType::Gold && save->Gold() >= next.Price) save->UseGold(next.Price);
        else if (next.PriceType == PriceType::Teeth && save->Teeth() >= next.Price) save->UseTeeth(next.Price);
        (void)tx.Commit();
    }
    // Empties the gauge and ends the current training; the second delayed call below starts a new
    // one.
    StopLoad();

    Ref<UI_CrewLoadInfo> self = this;
    Later(upgradeRefreshTime, [self] {
        UI_CrewLoadInfo* panel = self.get();
        if (!panel) return;
        // Reads the saved level again, so the panel moves on to the next row and price before the
        // stage is told of the upgrade.
        panel->Init(panel->crewType);
        if (Stage* stage = LiveStage()) stage->OnUpgradeCrew();
    });
    Later(upgradeReloadTime, [self] {
        UI_CrewLoadInfo* panel = self.get();
        // If training has already been started again in the meantime, it is left alone, since
        // StartLoad would stop its gauge and begin anew.
        if (panel && !panel->isLoad) panel->StartLoad();
    });
}

void UI_CrewLoadInfo::UpgradeDis_OnClick() {
    if (maxLevel) {
        GameObject* notice = notiMax.get();
        // A press while the notice is up is ignored, so it neither restarts nor prolongs the time.
        if (!notice || notice->activeSelf()) return;
        notice->SetActive(true);
        // Init can hide the notice before its timer ends. If press 1 is followed by such a refresh
        // and then press 2, the first timer still holds serial 1, finds 2 and leaves the newer
        // notice up for its full time.
        const unsigned serial = ++notiMaxSerial_;
        Ref<UI_CrewLoadInfo> self = this;
        Later(notiMaxTime, [self, serial] {
            UI_CrewLoadInfo* panel = self.get();
            if (panel && panel->notiMaxSerial_ == serial) Show(panel->notiMax, false);
        });
        return;
    }
    // The level is not the highest, so a max notice still showing no longer applies.
    Show(notiMax, false);
    if (!nextUpgradeData) return;
    const CrewUpgradeData& next = *nextUpgradeData;
    UIGlobal* overlay = Overlay();
    if (!overlay) return;
    // Compared again at the moment of the press, because the wallet may have changed since Init
    // chose the button. If the price can now be paid, no message appears.
    const int held = Held(next.PriceType);
    if (next.PriceType == PriceType::Gold && held < next.Price) overlay->ShowGoldNotEnough();
    else if (next.PriceType == PriceType::Teeth && held < next.Price) overlay->ShowTeethNotEnough();
}

} // namespace chiefdom
