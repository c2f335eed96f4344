/*
 * Loads one language column of a tab-separated text resource into a shared map and writes its
 * entries into text components. ParseStringsFile takes the settings from the live instance, lets
 * SetIndicies find the columns in the header row, then stores each usable row in the static
 * translations map, which Get reads. Localize asks Get for its keyword and writes the answer once
 * per component. The table has to be loaded before Localize runs, because a component is marked
 * done even when it received the error text; LocalizeTree checks for that.
 */
#include "game/ui/StringsVantrel.h"

#include "engine/assets/Resources.h"
#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/ui/Renderers.h"
#include "engine/ui/Text.h"
#include "game/foundation/Singleton.h"

#include <fmt/format.h>

#include <algorithm>

namespace chiefdom {

CHIEFDOM_COMPONENT(StringsVantrel);
CHIEFDOM_COMPONENT(UILocalizeText);

namespace {
// Empty pieces are kept so that cells keep their column numbers: "a", tab, tab, "b" gives three
// pieces with an empty one in the middle. The result has at least one piece, even for empty text,
// so lines[0] exists after any split.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// In the file a line break is written as two characters, a backslash and an n. Each pair becomes
// one newline, and the search goes on just behind it.
std::string ReplaceLineBreaks(std::string text) {
    for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
        text.replace(at, 2, "\n");
    return text;
}

// The engine's resource paths use forward slashes; the file name keeps its own form in messages.
std::string ResourcePath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The language before any Chinese unification; ParseStringsFile applies that step itself.
DeviceLanguage ChosenLanguage(const StringsVantrel& s) {
    return s.overrideDeviceLanguage ? s.languageOverride : Device::Language();
}
} // namespace

StringsVantrel* StringsVantrel::Instance() {
    if (StringsVantrel* live = strings.get()) return live;
    World* w = World::current();
    if (!w) return nullptr;
    if (StringsVantrel* found = w->FindObjectOfType<StringsVantrel>()) {
        strings = found;
        return found;
    }
    GameObject& object = w->CreateGameObject("LocalizationController (generated)");
    StringsVantrel& created = object.AddComponent<StringsVantrel>();
    strings = &created;
    return &created;
}

void StringsVantrel::Awake() {
    // The first instance to get here claims the reference. A later one leaves it alone and is not
    // kept across scene loads; nor is a claimed one that sits under a parent.
    if (!strings) strings = this;
    if (strings.get() == this && !transform().parent()) DontDestroyOnLoad(gameObject());
}

void StringsVantrel::OnDestroy() {
    // Only the registered instance may clear the reference; otherwise destroying a second one
    // would make Instance() forget the live one.
    if (strings.get() == this) strings.reset();
}

DeviceLanguage StringsVantrel::UnifyChineseLanguageDesignations(DeviceLanguage language) {
    if (language == DeviceLanguage::ChineseSimplified || language == DeviceLanguage::ChineseTraditional)
        return DeviceLanguage::Chinese;
    return language;
}

// Rows are split at the carriage return, so in a file with two-character line ends every row after
// the first begins with a line feed. It sticks to the first cell: a line feed plus "play" must
// become "play" or lookups would miss it. Text made only of line feeds becomes empty.
std::string StringsVantrel::FormatKey(std::string id) {
    const size_t first = id.find_first_not_of('\n');
    return first == std::string::npos ? std::string() : id.substr(first);
}

// Both indices are reset first, so nothing survives from an earlier header. With the cells id,
// English, Korean and the language Korean, idIdx becomes 0 and translationIdx 2. A missing
// language column does not make this return false; translationIdx stays -1 and the caller has to
// check it.
bool StringsVantrel::SetIndicies(const std::vector<std::string>& header, DeviceLanguage language) {
    idIdx = -1;
    translationIdx = -1;
    const std::string_view name = EnumName(language);
    for (size_t i = 0; i < header.size(); ++i) {
        const std::string cell = FormatKey(header[i]);
        if (cell == "id") idIdx = static_cast<int>(i);
        if (cell == name) translationIdx = static_cast<int>(i);
    }
    return idIdx >= 0;
}

void StringsVantrel::ParseStringsFile(DeviceLanguage /*selectLanguage*/, bool _isChina,
                                      const std::string& resourceFileName) {
    // The map is static, but the language settings and column indices live on the instance, so
    // nothing can be parsed without one.
    StringsVantrel* s = Instance();
    if (!s) {
        LogWarning("Localization warning: Could not load your translation file.  Localization instance not started yet.");
        return;
    }
    s->isChina = _isChina;
    const std::optional<std::string> file = Resources::LoadText(ResourcePath("LocalString\\" + resourceFileName));
    if (!file) {
        LogError("Localization error: Could not load your translation file.  Please make sure there is a valid file "
                 "located in Resources/" +
                 resourceFileName + ".txt.  Please consult the Readme in Packages/Localization for setup details.");
        return;
    }

    DeviceLanguage language = ChosenLanguage(*s);
    if (s->unifyChineseLanguages) language = UnifyChineseLanguageDesignations(language);
    // This runs after the unification on purpose of the result: with both switches on,
    // ChineseTraditional first becomes Chinese and then ChineseSimplified. Without unification,
    // ChineseTraditional is kept.
    if (_isChina && language != DeviceLanguage::ChineseSimplified && language != DeviceLanguage::ChineseTraditional)
        language = DeviceLanguage::ChineseSimplified;

    // The carriage return is the row separator; text with line feeds alone comes out as a single
    // row and is refused below.
    const std::vector<std::string> lines = Split(*file, '\r');
    if (lines.size() < 2) {
        LogError("Localization error: Your translation file (Assets/Resources/Strings.tsv) must have at least 2 rows, "
                 "including the header row and at least one row of translations. Please consult the Readme in "
                 "Packages/Localization for setup details.");
        return;
    }

    const std::vector<std::string> header = Split(lines[0], '\t');
    if (!s->SetIndicies(header, language)) {
        LogError("Localization error: Your Resources/Strings.txt file does not contain the \"id\" header in the first row");
        return;
    }
    if (s->translationIdx < 0) {
        std::string valid;
        for (const auto& entry : EnumTraits<DeviceLanguage>::entries) {
            if (!valid.empty()) valid += ", ";
            valid += entry.name;
        }
        LogWarning(fmt::format("Localization error: Your Resources/Strings.txt file may have a typo in the language "
                               "header. Language name: \"{}\". Valid language names include:\n{}",
                               EnumName(language), valid));
        // Second try with a fallback column. If the header lacks that one too, nothing is loaded
        // and IsLoaded() keeps its earlier answer.
        s->SetIndicies(header, _isChina ? DeviceLanguage::ChineseSimplified : DeviceLanguage::English);
        if (s->translationIdx < 0) return;
    }

    // Row 0 is the header, so translations start at 1.
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> cells = Split(lines[i], '\t');
        // Rows too short for either column are skipped. This also covers the remainder after the
        // last line end: with idIdx 0 and translationIdx 2, a lone line feed has one cell and is
        // passed over.
        if (s->translationIdx >= static_cast<int>(cells.size()) || s->idIdx >= static_cast<int>(cells.size())) continue;
        const std::string id = FormatKey(cells[static_cast<size_t>(s->idIdx)]);
        // The load stops at the first repeated id; rows stored before it stay in the map. An empty
        // id counts like any other.
        if (translations.count(id)) {
            LogError("Localization error: Your Resources/Strings.txt file has a duplicate element: " + id +
                     ".  Each id must be unique.");
            return;
        }
        translations.emplace(id, ReplaceLineBreaks(cells[static_cast<size_t>(s->translationIdx)]));
    }
}

// An unknown id gives a visible marker instead of an empty string, so callers can put the result
// on screen without checking it.
std::string StringsVantrel::Get(const std::string& keyword) {
    if (auto it = translations.find(keyword); it != translations.end()) return it->second;
    LogError("Localization error: Could not find id key for requested keyword: \"" + keyword + "\"");
    return "<err-localization>";
}

// True when the language is in capslockBlackList. The language is compared without unification, so
// an entry for Chinese does not cover ChineseSimplified.
bool StringsVantrel::CheckIfNotCapsLockText() {
    StringsVantrel* s = Instance();
    if (!s) return false;
    if (s->overrideDeviceLanguage) {
        const auto& list = s->capslockBlackList;
        return std::find(list.begin(), list.end(), s->languageOverride) != list.end();
    }
    const auto& list = s->capslockBlackList;
    return std::find(list.begin(), list.end(), Device::Language()) != list.end();
}

bool StringsVantrel::CheckIfEnglish() { return Device::Language() == DeviceLanguage::English; }

// ---- UILocalizeText ----

void UILocalizeText::Localize() {
    // An empty keyword leaves the flag unset, so a component whose keyword is filled in later can
    // still be localized.
    if (_Localized) return;
    if (keyword.empty()) {
        LogWarning("Keyword for localization is not initialized");
        return;
    }
    Text* plain = nullptr;
    // A RichText is also found as a Text, but it needs its own branch for the font style, so only
    // a component that is not a RichText counts as plain.
    for (Text* t : gameObject().GetComponents<Text>())
        if (!dynamic_cast<RichText*>(t)) {
            plain = t;
            break;
        }
    if (plain) {
        plain->text = StringsVantrel::Get(keyword);
    } else if (RichText* rich = GetComponent<RichText>()) {
        rich->text = StringsVantrel::Get(keyword);
        // Languages whose letters must not be shown in forced capitals lose the style.
        if (StringsVantrel::CheckIfNotCapsLockText()) rich->fontStyles = FontStyles::Normal;
    } else if (WorldText* mesh = GetComponent<WorldText>()) {
        mesh->text = StringsVantrel::Get(keyword);
    } else {
        LogError(fmt::format(
            "Localization error: \"{}\" has no supported text component (Text, RichText or WorldText)",
            gameObject().name));
    }
    // Set even when no text component was found or the id was unknown, so repeated calls do not
    // log the same error again.
    _Localized = true;
}

void UILocalizeText::LocalizeTree(GameObject& root) {
    // Without a table every component would take the error text and be marked done; returning here
    // leaves them open for a call after the load.
    if (!StringsVantrel::IsLoaded()) return;
    for (UILocalizeText* l : root.GetComponentsInChildren<UILocalizeText>(true)) l->Localize();
}

} // namespace chiefdom
