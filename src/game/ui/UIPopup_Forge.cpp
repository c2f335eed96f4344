/*
 * Runs the forge popup: the chief's level and experience bar, the tabs with the ability and crew
 * items, and the notice for missing experience. SetActive creates and fills the popup or destroys
 * it. While it is enabled, a hook in UserDataManager leads experience gains to AddExp, which rolls
 * the bar from the old total to the new one and, across a level boundary, goes through NewBand and
 * ShowNewBand. The refresh methods reread the lists and update the chief or the stage. A content
 * check at the end verifies the screen's template and its item templates.
 */
#include "game/ui/UIPopup_Forge.h"

#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/characters/Player.h"
#include "game/data/ResourcesManager.h"
#include "game/data/TableDataManager.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/foundation/RollingNumber.h"
#include "game/foundation/RollingSlider.h"
#include "game/stage/ContentValidation.h"
#include "game/stage/Stage.h"
#include "game/ui/StringsVantrel.h"
#include "game/ui/UIListItem_ForgeCommon.h"
#include "game/ui/UIListItem_ForgeCrew.h"
#include "game/ui/UIListItem_ForgePlayer.h"

#include <fmt/format.h>

#include <algorithm>

namespace chiefdom {

CHIEFDOM_COMPONENT(UIPopup_Forge);
CHIEFDOM_CLICK_HANDLER(UIPopup_Forge, Tab_OnClick);
CHIEFDOM_CLICK_HANDLER(UIPopup_Forge, Close_OnClick);

namespace {

constexpr float kExpNoticeSeconds = 2.0f;

// Items are created in this order; the content check expects one icon for each of these four.
constexpr PlayerUpgradeType kAbilities[] = {PlayerUpgradeType::Speed, PlayerUpgradeType::Hp,
                                            PlayerUpgradeType::Damage, PlayerUpgradeType::Carry};
constexpr CrewType kCrews[] = {CrewType::Axe, CrewType::Spear, CrewType::Ride, CrewType::Fire};

// The total experience, not the part inside the current level; 0 without a save manager.
int StoredExp() {
    UserDataManager* save = UserDataManager::instance();
    return save ? save->Exp() : 0;
}

// Items are named after their type so that scripts and tests can reach their buttons by path.
template <class Item>
Item* CreateItem(const PrefabRef& prefab, const Ref<Transform>& grid, std::string_view typeName) {
    if (!prefab) {
        LogError("UIPopup_Forge: no list item template; the list stays empty");
        return nullptr;
    }
    GameObject* object = Instantiate(prefab, grid.get());
    if (!object) return nullptr;
    // Set after the item has its parent, so that the grid's own scale does not leave a different
    // local scale behind.
    object->transform().SetLocalScale(Vec3::one);
    object->name = fmt::format("ListItem_{}", typeName);
    UILocalizeText::LocalizeTree(*object);
    Item* item = object->GetComponent<Item>();
    if (!item) LogError(fmt::format("UIPopup_Forge: the list item template \"{}\" has no item component", prefab.path()));
    return item;
}

} // namespace

// Opening an already filled popup changes nothing. If the new popup is not active in the
// hierarchy, filling is left to Start, and initialized_ keeps the two from doing it twice.
void UIPopup_Forge::SetActive(bool bActive) {
    if (!bActive) {
        ClosePopup();
        return;
    }
    UIPopup_Forge* popup = Inst();
    // Filled in the frame it opens, so no frame shows the template's placeholder values.
    if (popup && !popup->initialized_ && popup->gameObject().activeInHierarchy()) popup->Initialize();
}

void UIPopup_Forge::Start() {
    if (!initialized_) Initialize();
}

void UIPopup_Forge::OnEnable() {
    UIPopupBase<UIPopup_Forge>::OnEnable();
    // The hook captures no popup and asks for the registered one at each call, so a call without
    // an open popup does nothing.
    UserDataManager::Ui().ForgeAddExp = [](int addExp) {
        if (UIPopup_Forge* open = GetInst()) open->AddExp(addExp);
    };
}

void UIPopup_Forge::OnDisable() {
    UIPopupBase<UIPopup_Forge>::OnDisable();
    // The base has just dropped this popup if it was the registered one. If another is registered
    // by now, the hook serves that one and must stay.
    if (!GetInst()) UserDataManager::Ui().ForgeAddExp = nullptr;
}

void UIPopup_Forge::Initialize() {
    initialized_ = true;
    // The rolling components sit on the same objects as the bar and the text; without them AddExp
    // leaves out the corresponding animation.
    if (!rollingSlider && slider_Exp) rollingSlider = slider_Exp->GetComponent<RollingSlider>();
    if (!rollingNumber && text_Exp) rollingNumber = text_Exp->GetComponent<RollingNumber>();
    forge_item::Show(expNotEnough, false);
    SetPlayerInfo();
    Tab_OnClick(1);
}

// Experience that no table row covers counts as the last level; without tables the level is 1.
int UIPopup_Forge::ChiefLevel() {
    TableDataManager* tables = TableDataManager::instance();
    if (!tables) return 1;
    const auto row = tables->GetPlayerLevelData(StoredExp());
    return row ? row->Level : tables->GetPlayerLastLevel();
}

// Sets the ends of the bar to the level's total experience bounds. Callers that also set a value
// do so afterwards, so that it meets the new range and not the old one.
void UIPopup_Forge::SetBand(int minExp, int maxExp) {
    Slider* slider = slider_Exp.get();
    if (!slider) return;
    slider->SetMinValue(static_cast<float>(minExp));
    slider->SetMaxValue(static_cast<float>(maxExp));
}

// Shows the stored state at once, without animation. A total of 250 in a band from 200 to 400 puts
// the bar a quarter of the way along and reads "250/400", because both numbers are totals.
void UIPopup_Forge::SetPlayerInfo() {
    TableDataManager* tables = TableDataManager::instance();
    if (!tables) return;
    const int exp = StoredExp();
    int level = 1;
    if (const auto row = tables->GetPlayerLevelData(exp)) {
        level = row->Level;
        SetBand(row->MinExp, row->MaxExp);
        if (Slider* slider = slider_Exp.get()) slider->SetValue(static_cast<float>(exp));
        LastLevel();
    } else if (const auto last = tables->GetPlayerLastLevelData()) {
        level = last->Level;
        SetBand(last->MinExp, last->MaxExp);
        if (Slider* slider = slider_Exp.get()) slider->SetValue(static_cast<float>(last->MaxExp));
    }
    if (Text* t = text_Level.get()) t->text = fmt::format("{0}", level);
    if (Image* icon = icon_Player.get())
        if (ResourcesManager* res = ResourcesManager::instance()) icon->sprite = res->GetPlayerLevelIcon(level);
    if (Text* t = text_Exp.get()) {
        // The maximum is read back from the bar, so it matches the band just set; without a bar it
        // is 0.
        const float max = slider_Exp ? slider_Exp->maxValue() : 0.0f;
        t->text = fmt::format("{0}/{1}", exp, static_cast<int>(max));
    }
}

// Does nothing below the maximum level. At that level it replaces the band with the last one and
// puts the bar at the stored experience.
void UIPopup_Forge::LastLevel() {
    TableDataManager* tables = TableDataManager::instance();
    if (!tables || !tables->IsPlayerMaxLevel()) return;
    const auto last = tables->GetPlayerLastLevelData();
    if (!last) return;
    SetBand(last->MinExp, last->MaxExp);
    if (Slider* slider = slider_Exp.get()) slider->SetValue(static_cast<float>(StoredExp()));
}

void UIPopup_Forge::Tab_OnClick(int _clickTabIndex) {
    // A click on the open tab ends here, so the list is not refreshed by it.
    if (_clickTabIndex == currentTabIndex) return;
    currentTabIndex = _clickTabIndex;
    // Everything is hidden first, so each branch below only has to name the three objects it
    // shows. Index 1 is the player tab, any other index the crew tab.
    for (const Ref<GameObject>* g : {&tab_PlayerOn, &tab_PlayerOff, &tab_CrewOn, &tab_CrewOff, &list_Player, &list_Crew})
        forge_item::Show(*g, false);
    SetPlayerList();
    if (currentTabIndex == 1) {
        forge_item::Show(tab_PlayerOn, true);
        forge_item::Show(tab_CrewOff, true);
        forge_item::Show(list_Player, true);
    } else {
        forge_item::Show(tab_CrewOn, true);
        forge_item::Show(tab_PlayerOff, true);
        forge_item::Show(list_Crew, true);
    }
}

// The first call creates the items and later calls only refresh them with the saved levels, so it
// can run after each purchase. If no item could be created, the list stays empty and the next call
// tries again.
void UIPopup_Forge::SetPlayerList() {
    UserDataManager* save = UserDataManager::instance();
    auto savedLevel = [save](PlayerUpgradeType type) { return save ? save->GetPlayerUpgradeDataLevel(type) : 1; };
    if (uiListItem_PlayerList.empty()) {
        for (PlayerUpgradeType type : kAbilities) {
            UIListItem_ForgePlayer* item = CreateItem<UIListItem_ForgePlayer>(listItem_Player, grid_Player, EnumName(type));
            if (!item) continue;
            // Filled before it joins the list; without a save the level is 1.
            item->InitInfo(type, savedLevel(type));
            uiListItem_PlayerList.emplace_back(item);
        }
        return;
    }
    for (const Ref<UIListItem_ForgePlayer>& r : uiListItem_PlayerList)
        if (UIListItem_ForgePlayer* item = r.get()) item->InitInfo(item->UpgradeType(), savedLevel(item->UpgradeType()));
}

// Works like SetPlayerList, but an item needs only its crew type to refresh itself.
void UIPopup_Forge::SetCrewList() {
    if (uiListItem_CrewList.empty()) {
        for (CrewType type : kCrews) {
            UIListItem_ForgeCrew* item = CreateItem<UIListItem_ForgeCrew>(listItem_Crew, grid_Crew, EnumName(type));
            if (!item) continue;
            item->InitInfo(type);
            uiListItem_CrewList.emplace_back(item);
        }
        return;
    }
    for (const Ref<UIListItem_ForgeCrew>& r : uiListItem_CrewList)
        if (UIListItem_ForgeCrew* item = r.get()) item->InitInfo(item->crewType);
}

// The items reread the saved levels first, then the chief takes over the new values; the purchase
// must be in the save by then.
void UIPopup_Forge::UpgradePlayer_Refresh() {
    SetPlayerList();
    if (Player* chief = forge_item::Chief()) chief->SetPlayerInfo();
}

// The stage is told as well, so that an upgrade reaches the running stage; without a current stage
// only the list changes.
void UIPopup_Forge::UpgradeCrew_Refresh() {
    SetCrewList();
    StageManager* stages = StageManager::IsInstance() ? StageManager::instance() : nullptr;
    if (Stage* stage = stages ? stages->CurrentStage() : nullptr) stage->OnUpgradeCrew();
}

// Call it after the gain has been stored, since the old total is worked out backwards. With bands
// 0 to 100 and 100 to 200, a stored 120 and a gain of 30 give 90 before: the bar rolls from 90 to
// 100, then the new band from 100 to 120.
void UIPopup_Forge::AddExp(int _addExp) {
    TableDataManager* tables = TableDataManager::instance();
    if (!tables) return;
    const int now = StoredExp();
    const int before = now - _addExp;
    const auto newRow = tables->GetPlayerLevelData(now);
    const auto oldRow = tables->GetPlayerLevelData(before);
    if (!newRow || !oldRow) {
        // Beyond the table (or from beyond it): the last band, full.
        SetPlayerInfo();
        return;
    }
    // The bar starts on the old band in both cases; when the level is unchanged, that is also the
    // new band.
    SetBand(oldRow->MinExp, oldRow->MaxExp);
    RollingSlider* slider = rollingSlider.get();
    RollingNumber* number = rollingNumber.get();
    if (oldRow->Level >= newRow->Level) {
        if (slider) slider->PlayToTime(static_cast<float>(before), static_cast<float>(now));
        if (number) number->PlayToTime(static_cast<float>(before), static_cast<float>(now), newRow->MaxExp);
        return;
    }
    // A level boundary: the old band fills to its end first, then the chief levels up and the new band fills.
    if (slider) slider->PlayToTime(static_cast<float>(before), static_cast<float>(oldRow->MaxExp));
    if (number) number->PlayToTime(static_cast<float>(before), static_cast<float>(oldRow->MaxExp), oldRow->MaxExp);
    // Without a rolling bar there is nothing to wait for, and the time is 0.
    const float fillTime = slider ? slider->DurinTime() : 0.0f;
    // The chief levels up once the old band is full, even when the screen is closed in the meantime.
    forge_item::Later(fillTime, [] {
        // The callback holds nothing of the popup, so it can still run after the popup has been
        // destroyed.
        PlayCue("levelup");
        if (Player* chief = forge_item::Chief()) chief->LevelUp();
    });
    // Stops a new band still waiting from an earlier gain, so that only one such routine runs.
    // ShowNewBand reads the save again, so the earlier gain is not lost.
    StopRoutine(newBandCo_);
    // The routine needs an active object; on an inactive one the new band is set without the wait.
    if (gameObject().activeInHierarchy()) newBandCo_ = StartRoutine(NewBand(fillTime));
    else ShowNewBand();
}

Routine UIPopup_Forge::NewBand(float fillTime) {
    // The fill's own routine ends a frame or two after its time: wait until it has ended, and let the full
    // band be seen for a frame.
    float waited = 0.0f;
    co_await NextFrame{};
    // The Ref is read again after each wait, because the bar may be gone by then. The time limit
    // ends the loop if the bar never reaches its target: with a fill time of 1 second it gives up
    // once more than 1.5 seconds have been counted.
    for (RollingSlider* s = rollingSlider.get(); s && s->m_currentValue != s->m_nextValue && waited <= fillTime + 0.5f;
         s = rollingSlider.get()) {
        waited += Time::deltaTime;
        co_await NextFrame{};
    }
    co_await NextFrame{};
    // Cleared before the routine ends, so a later AddExp does not try to stop one that has
    // finished.
    newBandCo_ = {};
    ShowNewBand();
}

// Moves icon, level and bar to the band of the current total. A gain across several levels
// therefore goes straight to the last one reached, without filling the bands in between.
void UIPopup_Forge::ShowNewBand() {
    TableDataManager* tables = TableDataManager::instance();
    if (!tables) return;
    // The experience as it stands now: a purchase made while the old band was filling is included.
    const int exp = StoredExp();
    const auto row = tables->GetPlayerLevelData(exp);
    if (!row) {
        SetPlayerInfo();
        return;
    }
    if (Image* icon = icon_Player.get())
        if (ResourcesManager* res = ResourcesManager::instance()) icon->sprite = res->GetPlayerLevelIcon(row->Level);
    if (Text* level = text_Level.get()) level->text = fmt::format("{0}", row->Level);
    // The new range must be in place before the roll starts, since its values belong to this band.
    SetBand(row->MinExp, row->MaxExp);
    // From the band's start; experience that sits just on the boundary does not count down to it.
    const float from = static_cast<float>(std::min(row->MinExp, exp));
    if (RollingSlider* s = rollingSlider.get()) s->PlayToTime(from, static_cast<float>(exp));
    if (RollingNumber* n = rollingNumber.get()) n->PlayToTime(from, static_cast<float>(exp), row->MaxExp);
    LastLevel();
}

void UIPopup_Forge::ShowExpNotEnough() {
    GameObject* notice = expNotEnough.get();
    // A call while the notice is up is ignored and does not extend its two seconds.
    if (!notice || notice->activeSelf()) return;
    notice->SetActive(true);
    // The popup may close before the time is up, so the callback keeps a Ref and tests it instead
    // of holding a plain pointer.
    Ref<GameObject> shown(notice);
    forge_item::Later(kExpNoticeSeconds, [shown] {
        if (GameObject* g = shown.get()) g->SetActive(false);
    });
}

// This destroys the popup, so nothing that uses its members should follow the call.
void UIPopup_Forge::Close_OnClick() { SetActive(false); }

// ---- authored data ----

namespace {

// The named reference fields of `fields` that are not set.
std::vector<std::string> UnsetFields(const nlohmann::json& fields, std::initializer_list<const char*> names) {
    std::vector<std::string> out;
    for (const char* name : names)
        if (!fields.contains(name) || !IsSet(fields[name])) out.emplace_back(name);
    return out;
}

// An item template named by `field`: it exists, carries `component`, sets its `required` references and has
// one set icon in `iconList` for each of `iconCount` types.
void CheckItemTemplate(const LoadedContent& content, ContentReport& report, const LoadedTemplate& screen,
                       const GameObject* where, const nlohmann::json& fields, const char* field, const char* component,
                       const char* iconList, size_t iconCount, std::initializer_list<const char*> required) {
    // A missing field, an unknown path and a template without a root all end in an empty list and
    // share one error.
    const std::string path = fields.contains(field) && fields[field].is_string() ? fields[field].get<std::string>() : "";
    const LoadedTemplate* t = path.empty() ? nullptr : content.Find(path);
    auto items = t && t->root() ? ComponentsOfType(*t->root(), component) : std::vector<Component*>{};
    // The component must be on the root, because CreateItem looks for it on the instantiated
    // object itself.
    if (items.empty() || items.front()->gameObject().transform().parent()) {
        report.Error(screen, where, fmt::format("{} names no template with a {} on its root", field, component));
        return;
    }
    const nlohmann::json f = ComponentFields(*items.front(), t->root());
    for (const std::string& name : UnsetFields(f, required))
        report.Error(*t, &items.front()->gameObject(), fmt::format("{}.{} is not set", component, name));
    // The conditional yields a copy in both cases, and the reference keeps that copy alive until
    // the function ends.
    const nlohmann::json& icons = f.contains(iconList) ? f[iconList] : nlohmann::json::array();
    size_t set = 0;
    for (const nlohmann::json& icon : icons) set += IsSet(icon) ? 1 : 0;
    // Length and set icons are counted apart: four entries with one empty give size 4 but set 3,
    // which is an error when four are required.
    if (!icons.is_array() || icons.size() != iconCount || set != iconCount)
        report.Error(*t, &items.front()->gameObject(),
                     fmt::format("{}.{} must hold {} set icons, one per type in order; it holds {} ({} set)", component,
                                 iconList, iconCount, icons.is_array() ? icons.size() : 0, set));
}

} // namespace

CHIEFDOM_CONTENT_CHECK(CheckForgeScreen, "forge-screen",
                       "the forge screen sets its bar, texts, notice, lists and item templates; each item template "
                       "sets its texts and buttons and has one icon per type") {
    const LoadedTemplate* screen = content.Find("Prefab/UI/Popup/UIPopup_Forge");
    if (!screen) {
        // Only a stage with a forge site opens the screen.
        bool forgeSite = false;
        for (const LoadedTemplate* stage : content.Stages())
            for (Component* site : ComponentsOfType(*stage->root(), "StageBuild")) {
                const nlohmann::json f = ComponentFields(*site, stage->root());
                const nlohmann::json type = f.contains("buildInfo") ? f["buildInfo"].value("buildType", nlohmann::json()) : nlohmann::json();
                // The build type may be stored by name or by number, so both are compared; a
                // missing one is null and matches neither.
                forgeSite = forgeSite || type == "Forge" || type == static_cast<int>(BuildType::Forge);
            }
        if (!forgeSite) return;
    }
    // The screen can still be null here when a stage has a forge site; the list is then empty and
    // the error below reports it.
    auto popups = screen && screen->root() ? ComponentsOfType(*screen->root(), "UIPopup_Forge") : std::vector<Component*>{};
    // UIPopupBase::Inst looks for the component on the instantiated object, so one deeper in the
    // template would not be found.
    if (popups.empty() || &popups.front()->gameObject() != screen->root()) {
        report.Error("forge-screen", screen ? screen->file : "Prefab/UI/Popup/UIPopup_Forge", "",
                     "the forge screen's template is missing or has no UIPopup_Forge on its root");
        return;
    }
    const GameObject* root = screen->root();
    const nlohmann::json f = ComponentFields(*popups.front(), root);
    // Fields not listed do not fail the check; icon_Player, for one, is tested before each use.
    for (const std::string& name : UnsetFields(f, {"slider_Exp", "text_Level", "text_Exp", "expNotEnough", "list_Player",
                                                  "grid_Player", "listItem_Player"}))
        report.Error(*screen, root, fmt::format("UIPopup_Forge.{} is not set", name));
    // The count of four has to follow kAbilities, and the one for the crew items below has to
    // follow kCrews, when a type is added.
    CheckItemTemplate(content, report, *screen, root, f, "listItem_Player", "UIListItem_ForgePlayer",
                      "upgradeTypeIcons", 4,
                      {"text_Level", "text_Desc", "text_CurrentAbility", "text_NextAddAbility", "text_AddExp",
                       "text_UpgradePrice", "text_UpgradePrice_Dis", "text_UpgradeNeedExp_Dis", "btn_Upgrade",
                       "btn_Upgrade_Dis"});
    // The crew list is optional; when the screen has one, its items must be whole.
    if (f.contains("list_Crew") && IsSet(f["list_Crew"]))
        CheckItemTemplate(content, report, *screen, root, f, "listItem_Crew", "UIListItem_ForgeCrew", "crewTypeIcons", 4,
                          {"text_Level", "text_DescA", "text_CurrentAbilityA", "text_NextAddAbilityA", "text_DescB",
                           "text_CurrentAbilityB", "text_NextAddAbilityB", "text_UpgradePrice",
                           "text_UpgradePrice_Dis", "btn_Upgrade", "btn_Upgrade_Dis"});
}

} // namespace chiefdom
