#pragma once
// The string table: one tab-separated translation file from the resources ("LocalString\Strings"),
// of which the column of one language is kept and looked up by id; and UILocalizeText, which puts
// the translation of its keyword into the text on its object.
//
// File format: lines end with a carriage return (a line feed after it is dropped from the next id);
// cells are separated by tabs; the first line holds the cell "id" and one language name per column
// (device-language names: English, Korean, ...); "\n" in a cell is a line break.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/platform/Device.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace chiefdom {

class StringsVantrel : public Component {
public:
    static inline Ref<StringsVantrel> strings; // the live instance (see Instance())
    static inline std::string stringsResourceFileName = "Strings";
    // Filled by ParseStringsFile and never emptied: a second load of the same ids reports a duplicate.
    static inline std::unordered_map<std::string, std::string> translations;

    bool overrideDeviceLanguage = false;
    DeviceLanguage languageOverride = DeviceLanguage::Arabic;
    std::vector<DeviceLanguage> capslockBlackList;
    bool unifyChineseLanguages = false;
    int idIdx = -1;
    int translationIdx = -1;
    bool isChina = false;

    template <class V>
    void Reflect(V& v) {
        v("overrideDeviceLanguage", overrideDeviceLanguage);
        v("languageOverride", languageOverride);
        v("capslockBlackList", capslockBlackList);
        v("unifyChineseLanguages", unifyChineseLanguages);
    }

    // The live instance; else the first one in the scene; else a new object
    // "LocalizationController (generated)" carrying one. Null only without a world.
    static StringsVantrel* Instance();
    const std::vector<DeviceLanguage>& CapslockBlackList() const { return capslockBlackList; }

    // Loads "LocalString\" + `resourceFileName`. The language is the override or the device's;
    // `selectLanguage` is not used.
    static void ParseStringsFile(DeviceLanguage selectLanguage, bool isChina,
                                 const std::string& resourceFileName = stringsResourceFileName);
    // The translation, or "<err-localization>" (logged) for an unknown id.
    static std::string Get(const std::string& keyword);
    static bool CheckIfNotCapsLockText();
    static bool CheckIfEnglish();
    static DeviceLanguage UnifyChineseLanguageDesignations(DeviceLanguage language);
    // Whether a table has been loaded (any id known).
    static bool IsLoaded() { return !translations.empty(); }

    void Awake() override;
    void OnDestroy() override;

private:
    // Picks `idIdx` and `translationIdx` from the header cells; false when there is no "id" cell.
    bool SetIndicies(const std::vector<std::string>& header, DeviceLanguage language);
    static std::string FormatKey(std::string id);
};

class UILocalizeText : public Component {
public:
    std::string keyword;
    bool _Localized = false;

    template <class V>
    void Reflect(V& v) {
        v("keyword", keyword);
    }

    // Once: the text on this object (interface text, else world text) gets the keyword's translation.
    void Localize();

    // Localizes every UILocalizeText under `root` (inactive ones too), when a table is loaded.
    static void LocalizeTree(GameObject& root);
};

} // namespace chiefdom
