// The checks on the opening's content (the stage's main tutorial, the guiding arrow) and on the revival popup.
#include "game/stage/ContentValidation.h"

#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Button.h"
#include "game/flow/TutorialInfo.h"
#include "game/flow/TutorialManager.h"
#include "game/stage/StageAnimal.h"
#include "game/stage/StageArea.h"
#include "game/ui/UIPopup_Revival.h"

#include <fmt/format.h>

#include <fstream>
#include <set>
#include <string>

namespace chiefdom {

namespace {

// The ids of the string table (the first cell of every line after the header).
std::set<std::string> StringIds() {
    std::set<std::string> ids;
    // A file that cannot be opened leaves the set empty, which CheckTutorialOpening takes as "no
    // table" and not as a table without ids. Binary mode keeps the carriage returns, so a blank
    // line of a CRLF file reads as "\r" and is filtered out below.
    std::ifstream in(Assets::PathOf("Resources/LocalString/Strings.txt"), std::ios::binary);
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (header) {
            header = false;
            continue;
        }
        // Without a tab, find returns npos and substr takes the whole line, so a line with one
        // cell still counts as an id.
        const std::string id = line.substr(0, line.find('\t'));
        if (!id.empty() && id != "\r") ids.insert(id);
    }
    return ids;
}

// The animal markers of the stage's first area that are active in the authored tree.
int FirstAreaAnimals(const GameObject& stageRoot) {
    int n = 0;
    for (Component* c : ComponentsOfType(stageRoot, "StageArea")) {
        const auto* area = static_cast<const StageArea*>(c);
        // Only areas numbered 1 count, because TutorialInfo_A::AddAnimal picks its prey from the
        // same areas. A marker without an animal assigned is left out, as is one that is switched
        // off anywhere up to the stage root.
        if (area->AreaNo() != 1) continue;
        for (Component* marker : ComponentsOfType(area->gameObject(), "StageAnimal"))
            if (ActiveInTree(marker->gameObject(), stageRoot) && static_cast<StageAnimal*>(marker)->animalInfo.animal)
                ++n;
    }
    return n;
}

// Compares the method name only; which object the call is aimed at is not looked at.
bool BoundTo(const Button& button, std::string_view method) {
    for (const PersistentCall& call : button.onClick.persistentCalls)
        if (call.method == method) return true;
    return false;
}

} // namespace

// Goes through each stage's active TutorialInfo_A and reports every problem it finds instead of
// stopping at the first, so one run shows the whole list. The rules mirror what the tutorial does
// when it starts: the places it lays the chief and crew on, the prey it selects and the props it
// removes.
CHIEFDOM_CONTENT_CHECK(CheckTutorialOpening, "tutorial-opening",
                       "the main tutorial has the chief's start, a place per crew member, an animal count its first "
                       "area can meet, a fence to remove, and instructions the string table knows") {
    const std::set<std::string> ids = StringIds();
    // A missing table is only a note. The id test further down is then skipped, since every id
    // would otherwise be reported as unknown.
    if (ids.empty()) report.Note("tutorial-opening: no string table; the instructions' ids are not checked");
    for (const LoadedTemplate* stage : content.Stages()) {
        for (Component* c : ComponentsOfType(*stage->root(), "TutorialInfo_A")) {
            if (!ActiveInTree(c->gameObject(), *stage->root())) continue; // the stage starts the active one only
            const auto* tutorial = static_cast<const TutorialInfo_A*>(c);
            const GameObject* at = &tutorial->gameObject();
            if (!tutorial->playerStartTr) report.Error(*stage, at, "playerStartTr is not set: the chief has no place to lie");
            for (size_t i = 0; i < tutorial->playerAiStartTrs.size(); ++i)
                if (!tutorial->playerAiStartTrs[i])
                    report.Error(*stage, at, fmt::format("playerAiStartTrs[{}] is not set", i));
            // The count must lie in 1..animals. With killAnimalCount 4 and 3 animals, AddAnimal
            // leaves its list empty, and CheckClear then finds nothing alive and ends the hunt at
            // its first look.
            const int animals = FirstAreaAnimals(*stage->root());
            if (tutorial->killAnimalCount < 1 || tutorial->killAnimalCount > animals)
                report.Error(*stage, at,
                             fmt::format("killAnimalCount is {} but area 1 holds {} animals: the hunt would be over "
                                         "before it began",
                                         tutorial->killAnimalCount, animals));
            if (tutorial->tutoInfo.clearOpenProps.empty())
                report.Error(*stage, at, "tutoInfo.clearOpenProps is empty: nothing goes when the hunt is done");
            // An empty text passes, as the field may be left unset. A text that is not an id is an
            // error here, although for desc the game would fall back to showing it as it stands.
            for (const auto& [field, value] : {std::pair<const char*, const std::string&>{"desc", tutorial->desc},
                                               {"huntGuide", tutorial->huntGuide},
                                               {"clearGuide", tutorial->clearGuide}})
                if (!ids.empty() && !value.empty() && !ids.count(value))
                    report.Error(*stage, at, fmt::format("{} \"{}\" is not an id of the string table", field, value));
        }
    }
}

// One main tutorial in any stage is enough to require the arrow, and unlike the opening check this
// one also counts a tutorial that is switched off. The arrow belongs to the game scene, not to a
// stage, so it is looked up once and not per stage.
CHIEFDOM_CONTENT_CHECK(CheckTutorialArrow, "tutorial-arrow",
                       "with a main tutorial, the game scene's TutorialManager has its guiding arrow") {
    bool tutorial = false;
    for (const LoadedTemplate* stage : content.Stages())
        tutorial = tutorial || !ComponentsOfType(*stage->root(), "TutorialInfo_A").empty();
    if (!tutorial) return;
    Component* manager = content.SceneComponent("TutorialManager");
    if (!manager) {
        report.Error("tutorial-arrow", content.scene.file, "", "the game scene has no TutorialManager");
        return;
    }
    if (!static_cast<TutorialManager*>(manager)->arrow)
        report.Error(content.scene, &manager->gameObject(), "TutorialManager.arrow is not set: the hunt has no arrow");
}

CHIEFDOM_CONTENT_CHECK(CheckRevivalPopup, "revival-popup",
                       "the revival popup's template carries UIPopup_Revival with its meat count and its two buttons "
                       "bound to Revival_OnClick and Close_OnClick") {
    bool chief = false; // only a stage with a chief needs the popup
    for (const LoadedTemplate* stage : content.Stages()) chief = chief || !ComponentsOfType(*stage->root(), "Player").empty();
    const LoadedTemplate* t = content.Find("Prefab/UI/Popup/UIPopup_Revival");
    // Nothing to check only when there is neither a chief nor a template. A template without a
    // chief is still checked, while a chief without a template is the error reported next.
    if (!chief && !t) return;
    if (!t || !t->root()) {
        report.Error("revival-popup", "Resources/Prefab/UI/Popup/UIPopup_Revival.json", "",
                     "there is no revival popup template: a fallen chief could never get up");
        return;
    }
    // Looked up on the root object itself; without the component there are no fields to test, so
    // the check ends there.
    const auto* popup = t->root()->GetComponent<UIPopup_Revival>();
    if (!popup) {
        report.Error(*t, t->root(), "the template's root has no UIPopup_Revival");
        return;
    }
    if (!popup->text_KeepCount) report.Error(*t, t->root(), "text_KeepCount is not set: the meat count is not shown");
    // Each row pairs a button with the handler it must call. A button that is not set is reported
    // on the root; one that is set but not bound is reported on the button itself, where the
    // binding has to be made.
    for (const auto& [field, button, method] :
         {std::tuple<const char*, const Button*, const char*>{"btn_Revival", popup->btn_Revival.get(), "Revival_OnClick"},
          {"btn_Close", popup->btn_Close.get(), "Close_OnClick"}}) {
        if (!button) report.Error(*t, t->root(), fmt::format("{} is not set", field));
        else if (!BoundTo(*button, method))
            report.Error(*t, &button->gameObject(), fmt::format("{} is not bound to {}", field, method));
    }
}

} // namespace chiefdom
