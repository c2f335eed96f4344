// The string table: the column chosen for the device language (with the China switch, unified
// Chinese and the English fallback), the file format's rules and errors, look-ups, the shipped
// table, and the text component that shows a translation.
#include "game/ui/StringsVantrel.h"

#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/platform/Log.h"
#include "engine/ui/Renderers.h"
#include "engine/ui/Text.h"
#include "game/data/TempFiles.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace chiefdom {
namespace {

// Table, device language and asset root are shared by the whole process, so the fixture points the
// root at a temporary folder and TearDown puts all three back. A test writes its table with File,
// reads it with Load and looks ids up with Get.
class LocalizationTest : public testing::Test {
protected:
    void SetUp() override {
        // Ids left from another test would count as duplicates and stop the next load at once.
        StringsVantrel::translations.clear();
        Assets::SetRoot(dir.path().string());
    }
    void TearDown() override {
        // ShippedStringsTest sets no root of its own, so the shipped folder has to be back in
        // place when a test here ends.
        Assets::SetRoot(CHIEFDOM_ASSET_DIR);
        Device::ResetLanguage();
        StringsVantrel::translations.clear();
    }
    // A table file "LocalString/<name>.txt" with CR LF line ends.
    void File(const std::string& name, const std::vector<std::string>& lines, const char* end = "\r\n") {
        std::string text;
        for (const std::string& l : lines) text += l + end;
        dir.Write("Resources/LocalString/" + name + ".txt", text);
    }
    void Load(DeviceLanguage device, bool china = false, const std::string& name = "Strings") {
        // The language goes to the device as well as to the parser, because checks such as
        // CheckIfEnglish take no argument and have to find it there.
        Device::SetLanguage(device);
        StringsVantrel::ParseStringsFile(device, china, name);
    }
    static std::string Get(const std::string& id) { return StringsVantrel::Get(id); }

    test::TempDir dir;
    World world;
};

TEST_F(LocalizationTest, TheDeviceLanguagePicksTheColumnAndAnUnknownOneFallsBackToEnglish) {
    File("Strings", {"id\tEnglish\tKorean", "hello\tHello\t안녕하세요"});
    Load(DeviceLanguage::Korean);
    EXPECT_EQ(Get("hello"), "안녕하세요");

    // Without this the second load would meet "hello" again and stop there as a duplicate.
    StringsVantrel::translations.clear();
    LogCapture capture;
    Load(DeviceLanguage::German);
    EXPECT_TRUE(capture.Contains("Language name: \"German\""));
    EXPECT_EQ(Get("hello"), "Hello");
}

TEST_F(LocalizationTest, ChinaAndUnifiedChineseChooseTheirColumns) {
    File("Strings", {"id\tEnglish\tChinese\tChineseSimplified", "hi\tHi\tZH\tZH-S"});
    // The China switch outranks the device: German has no column here, yet the text comes from
    // ChineseSimplified and not from the English fallback.
    Load(DeviceLanguage::German, /*china=*/true);
    EXPECT_EQ(Get("hi"), "ZH-S");

    StringsVantrel::translations.clear();
    // With the unify flag set, Traditional Chinese is treated as plain Chinese, so the "Chinese"
    // column is read and "hi" gives "ZH". A language that is not Chinese passes through unchanged.
    StringsVantrel::Instance()->unifyChineseLanguages = true;
    Load(DeviceLanguage::ChineseTraditional);
    EXPECT_EQ(Get("hi"), "ZH");
    EXPECT_EQ(StringsVantrel::UnifyChineseLanguageDesignations(DeviceLanguage::ChineseSimplified),
              DeviceLanguage::Chinese);
    EXPECT_EQ(StringsVantrel::UnifyChineseLanguageDesignations(DeviceLanguage::Korean), DeviceLanguage::Korean);
}

TEST_F(LocalizationTest, TheOverrideWinsOverTheDevice) {
    File("Strings", {"id\tEnglish\tKorean", "yes\tYes\t네"});
    StringsVantrel* s = StringsVantrel::Instance();
    s->overrideDeviceLanguage = true;
    s->languageOverride = DeviceLanguage::Korean;
    // CheckIfNotCapsLockText is true when the language in force is on this list. The override
    // makes that Korean, so it holds; with the override off the device's English counts and is not
    // listed.
    s->capslockBlackList = {DeviceLanguage::Korean};
    Load(DeviceLanguage::English);
    EXPECT_EQ(Get("yes"), "네");
    EXPECT_TRUE(StringsVantrel::CheckIfNotCapsLockText());
    s->overrideDeviceLanguage = false;
    EXPECT_FALSE(StringsVantrel::CheckIfNotCapsLockText()); // the device is English
    EXPECT_TRUE(StringsVantrel::CheckIfEnglish());
}

TEST_F(LocalizationTest, CellsKeepLineBreaksAndShortRowsAreSkippedSilently) {
    // The doubled backslash writes a backslash and an n into the file, and the parser turns the
    // pair into a real line break. The "short" row has two cells while Korean is the third column,
    // so it is left out and reading goes on with "after".
    File("Strings", {"id\tEnglish\tKorean", "two\tfirst\\nsecond\t하나\\n둘", "short\tonly english", "after\tA\t에이"});
    LogCapture capture;
    Load(DeviceLanguage::Korean);
    EXPECT_EQ(Get("two"), "하나\n둘");
    EXPECT_EQ(Get("after"), "에이");
    EXPECT_EQ(StringsVantrel::translations.count("short"), 0u);
    for (const LogLine& line : capture.lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
}

TEST_F(LocalizationTest, TheFileIsRejectedWithTheRightMessage) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        const char* end;
        const char* message;
    };
    // LineFeeds fails because rows are split at CR LF: with bare line feeds the three lines count
    // as one row. NoId lacks the "id" header, and NoLanguage has only French, so not even the
    // English column can be found. In each case the table stays empty.
    const std::vector<Case> cases = {
        {"LineFeeds", {"id\tEnglish", "a\tA", "b\tB"}, "\n", "must have at least 2 rows"},
        {"NoId", {"key\tEnglish", "a\tA"}, "\r\n", "does not contain the \"id\" header"},
        {"NoLanguage", {"id\tFrench", "a\tA"}, "\r\n", "may have a typo in the language header"},
    };
    for (const Case& c : cases) {
        File(c.name, c.lines, c.end);
        StringsVantrel::translations.clear();
        LogCapture capture;
        Load(DeviceLanguage::English, false, c.name);
        EXPECT_TRUE(capture.Contains(c.message)) << c.name;
        EXPECT_TRUE(StringsVantrel::translations.empty()) << c.name;
    }
    LogCapture capture;
    Load(DeviceLanguage::English, false, "Missing");
    EXPECT_TRUE(capture.Contains("Could not load your translation file.  Please make sure there is a valid file "
                                 "located in Resources/Missing.txt"));
}

TEST_F(LocalizationTest, ADuplicateIdStopsTheLoadAndKeepsTheIdsBeforeIt) {
    File("Strings", {"id\tEnglish", "one\t1", "two\t2", "one\tagain", "three\t3"});
    LogCapture capture;
    // The fourth line repeats "one", so reading ends there: the first value "1" stands, "two" is
    // kept and "three" is not reached.
    Load(DeviceLanguage::English);
    EXPECT_TRUE(capture.Contains("has a duplicate element: one.  Each id must be unique."));
    EXPECT_EQ(Get("one"), "1");
    EXPECT_EQ(Get("two"), "2");
    EXPECT_EQ(StringsVantrel::translations.count("three"), 0u);

    // The table is never emptied: loading the same file again stops at its first id.
    LogCapture again;
    Load(DeviceLanguage::English);
    EXPECT_TRUE(again.Contains("duplicate element: one."));
}

TEST_F(LocalizationTest, AnUnknownIdIsLoggedAndShowsTheErrorText) {
    File("Strings", {"id\tEnglish", "a\tA"});
    Load(DeviceLanguage::English);
    LogCapture capture;
    EXPECT_EQ(Get("nope"), "<err-localization>");
    EXPECT_TRUE(capture.Contains("Could not find id key for requested keyword: \"nope\""));
}

// Localize works once per component: after a success a new keyword has no effect and the first
// translation stays. Plain Text and WorldText are both filled.
TEST_F(LocalizationTest, ALocalizedTextShowsItsKeywordsTranslationOnce) {
    File("Strings", {"id\tEnglish\tKorean", "title\tForge\t대장간", "other\tOther\t기타"});
    Load(DeviceLanguage::Korean);
    GameObject& label = world.CreateGameObject("Label");
    Text& text = label.AddComponent<Text>();
    UILocalizeText& loc = label.AddComponent<UILocalizeText>();
    loc.keyword = "title";
    loc.Localize();
    EXPECT_EQ(text.text, "대장간");
    loc.keyword = "other";
    loc.Localize();
    EXPECT_EQ(text.text, "대장간"); // already done

    GameObject& sign = world.CreateGameObject("Sign");
    WorldText& mesh = sign.AddComponent<WorldText>();
    sign.AddComponent<UILocalizeText>().keyword = "other";
    sign.GetComponent<UILocalizeText>()->Localize();
    EXPECT_EQ(mesh.text, "기타");

    LogCapture capture;
    GameObject& empty = world.CreateGameObject("Empty");
    UILocalizeText& noKeyword = empty.AddComponent<UILocalizeText>();
    noKeyword.Localize();
    EXPECT_TRUE(capture.Contains("Keyword for localization is not initialized"));
    // An attempt without a keyword leaves the flag unset, so the same component can try again. The
    // second attempt gets past the keyword check and then fails for want of a text component.
    EXPECT_FALSE(noKeyword._Localized);
    noKeyword.keyword = "title";
    noKeyword.Localize();
    EXPECT_TRUE(capture.Contains("\"Empty\" has no supported text component"));
}

TEST_F(LocalizationTest, ARichTextLosesItsForcedCapitalsInALanguageOnTheCapsLockBlackList) {
    File("Strings", {"id\tEnglish\tKorean", "title\tForge\t대장간"});
    struct Case {
        DeviceLanguage device;
        DeviceLanguage listed; // the language on the black list
        FontStyles after;
        const char* shown;
    };
    // Capitals are dropped only if the device language itself is listed. An English device with
    // Korean listed keeps UpperCase and shows "FORGE"; with English listed the style falls to
    // Normal and the table's own "Forge" appears.
    const Case cases[] = {
        {DeviceLanguage::Korean, DeviceLanguage::Korean, FontStyles::Normal, "대장간"},
        {DeviceLanguage::English, DeviceLanguage::Korean, FontStyles::UpperCase, "FORGE"},
        {DeviceLanguage::English, DeviceLanguage::English, FontStyles::Normal, "Forge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EnumName(c.device)) + " device, " + std::string(EnumName(c.listed)) + " listed");
        // Each round loads the same file again, so the table has to be emptied first or "title"
        // would be a duplicate.
        StringsVantrel::translations.clear();
        StringsVantrel::Instance()->capslockBlackList = {c.listed};
        Load(c.device);

        GameObject& label = world.CreateGameObject("Title");
        RichText& rich = label.AddComponent<RichText>();
        rich.fontStyles = FontStyles::UpperCase;
        UILocalizeText& loc = label.AddComponent<UILocalizeText>();
        loc.keyword = "title";
        loc.Localize();
        EXPECT_EQ(rich.fontStyles, c.after);
        EXPECT_EQ(rich.DisplayText(), c.shown) << "what the screen shows";
    }
}

// ---- the shipped table ----

class ShippedStringsTest : public testing::Test {
protected:
    void SetUp() override { StringsVantrel::translations.clear(); }
    void TearDown() override {
        Device::ResetLanguage();
        StringsVantrel::translations.clear();
    }
    World world;
};

TEST_F(ShippedStringsTest, EveryIdHasEnglishAndKorean) {
    std::map<std::string, std::string> english;
    // English has to come first: its pass fills the map in which the Korean pass then looks up
    // each id.
    for (DeviceLanguage language : {DeviceLanguage::English, DeviceLanguage::Korean}) {
        StringsVantrel::translations.clear();
        Device::SetLanguage(language);
        LogCapture capture;
        StringsVantrel::ParseStringsFile(language, false);
        // A line of any level but Info fails the test, so a warning from the shipped table counts
        // as well as an error.
        for (const LogLine& line : capture.lines()) EXPECT_EQ(line.level, LogLevel::Info) << line.text;
        ASSERT_GT(StringsVantrel::translations.size(), 20u);
        for (const auto& [id, text] : StringsVantrel::translations) {
            EXPECT_FALSE(text.empty()) << id;
            if (language == DeviceLanguage::English) english[id] = text;
            else EXPECT_TRUE(english.count(id)) << id;
        }
    }
    EXPECT_EQ(StringsVantrel::Get("noti_gold_not_enough"), "골드가 부족합니다!");
}

TEST_F(ShippedStringsTest, EveryKeywordInTheInterfaceTemplatesHasAnEntry) {
    Device::SetLanguage(DeviceLanguage::English);
    StringsVantrel::ParseStringsFile(DeviceLanguage::English, false);
    std::set<std::string> keywords;
    // The walk visits nested objects and arrays at any depth and collects the keyword of each node
    // whose type is UILocalizeText. It is a std::function because a plain lambda could not call
    // itself by name.
    const std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
        if (j.is_object()) {
            if (j.value("type", "") == "UILocalizeText") keywords.insert(j.value("keyword", ""));
            for (const auto& [key, value] : j.items()) walk(value);
        } else if (j.is_array()) {
            for (const auto& value : j) walk(value);
        }
    };
    const std::filesystem::path ui = std::filesystem::path(CHIEFDOM_ASSET_DIR) / "Resources/Prefab/UI";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ui)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        walk(nlohmann::json::parse(in));
    }
    // Without this floor the check below would pass on an empty set, for instance if the templates
    // had moved or changed their type name.
    ASSERT_GT(keywords.size(), 10u);
    for (const std::string& k : keywords) EXPECT_EQ(StringsVantrel::translations.count(k), 1u) << k;
}

} // namespace
} // namespace chiefdom
