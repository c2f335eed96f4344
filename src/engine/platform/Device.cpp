/*
 * Keeps the device settings the game reads (language, screen size, frame rate, sleep timeout) in
 * one process-wide state behind static accessors. The language is the override if one is set;
 * otherwise it is worked out from the environment's locale on each call. The other settings are
 * plain stored values, and only the screen size is checked before it is stored.
 */
#include "engine/platform/Device.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>

namespace chiefdom {

namespace {

struct DeviceState {
    // Empty means the environment decides; any value set here wins, even Unknown.
    std::optional<DeviceLanguage> languageOverride;
    int screenWidth = 1080;
    int screenHeight = 1920;
    int targetFrameRate = 60;
    int sleepTimeout = SleepTimeout::SystemSetting;
};

DeviceState& State() {
    static DeviceState state;
    return state;
}

struct LanguageCode {
    std::string_view code;
    DeviceLanguage language;
};

// Searched from the top with a lower-cased code. Several codes may share a language, as "no", "nb"
// and "nn" do. Chinese is absent because it depends on the region and is settled before this table
// is reached.
constexpr LanguageCode kLanguageCodes[] = {
    {"af", DeviceLanguage::Afrikaans}, {"ar", DeviceLanguage::Arabic}, {"eu", DeviceLanguage::Basque},
    {"be", DeviceLanguage::Belarusian}, {"bg", DeviceLanguage::Bulgarian}, {"ca", DeviceLanguage::Catalan},
    {"cs", DeviceLanguage::Czech}, {"da", DeviceLanguage::Danish}, {"nl", DeviceLanguage::Dutch},
    {"en", DeviceLanguage::English}, {"et", DeviceLanguage::Estonian}, {"fo", DeviceLanguage::Faroese},
    {"fi", DeviceLanguage::Finnish}, {"fr", DeviceLanguage::French}, {"de", DeviceLanguage::German},
    {"el", DeviceLanguage::Greek}, {"he", DeviceLanguage::Hebrew}, {"iw", DeviceLanguage::Hebrew},
    {"hu", DeviceLanguage::Hungarian}, {"is", DeviceLanguage::Icelandic}, {"id", DeviceLanguage::Indonesian},
    {"in", DeviceLanguage::Indonesian}, {"it", DeviceLanguage::Italian}, {"ja", DeviceLanguage::Japanese},
    {"ko", DeviceLanguage::Korean}, {"lv", DeviceLanguage::Latvian}, {"lt", DeviceLanguage::Lithuanian},
    {"no", DeviceLanguage::Norwegian}, {"nb", DeviceLanguage::Norwegian}, {"nn", DeviceLanguage::Norwegian},
    {"pl", DeviceLanguage::Polish}, {"pt", DeviceLanguage::Portuguese}, {"ro", DeviceLanguage::Romanian},
    {"ru", DeviceLanguage::Russian}, {"sh", DeviceLanguage::SerboCroatian}, {"sr", DeviceLanguage::SerboCroatian},
    {"hr", DeviceLanguage::SerboCroatian}, {"bs", DeviceLanguage::SerboCroatian}, {"sk", DeviceLanguage::Slovak},
    {"sl", DeviceLanguage::Slovenian}, {"es", DeviceLanguage::Spanish}, {"sv", DeviceLanguage::Swedish},
    {"th", DeviceLanguage::Thai}, {"tr", DeviceLanguage::Turkish}, {"uk", DeviceLanguage::Ukrainian},
    {"vi", DeviceLanguage::Vietnamese},
};

std::string Lower(std::string_view text) {
    std::string out(text);
    // Taking each character as unsigned char matters: std::tolower is undefined for negative
    // values other than EOF, which a plain char can hold for non-ASCII bytes.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

DeviceLanguage LocaleLanguage() {
    // The first of these that is set and non-empty names the locale of messages.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value && value[0] != '\0') return LanguageFromLocale(value);
    // With none of the variables set, the empty locale resolves to English.
    return LanguageFromLocale("");
}

} // namespace

// Cuts the locale down to a language and a region, then matches them. "pt_BR.UTF-8" loses its
// codeset to become "pt_BR", splits into "pt" and "br", and gives Portuguese; outside Chinese the
// region is ignored. A language that is not in the table gives Unknown, not English.
DeviceLanguage LanguageFromLocale(std::string_view locale) {
    // "ll_CC.codeset@modifier"
    locale = locale.substr(0, locale.find_first_of(".@"));
    // Has to follow the cut above, so that "C.UTF-8" is recognised as "C" too.
    if (locale.empty() || locale == "C" || locale == "POSIX") return DeviceLanguage::English;

    const size_t split = locale.find_first_of("_-");
    const std::string language = Lower(locale.substr(0, split));
    // Without the check, npos + 1 would wrap to 0 and a locale with no region would use its whole
    // text as one.
    const std::string region = split == std::string_view::npos ? std::string() : Lower(locale.substr(split + 1));

    // "zh_TW" and "zh-Hant" give Traditional, "zh_CN" gives Simplified, and a bare "zh" or any
    // other region gives plain Chinese.
    if (language == "zh") {
        if (region == "tw" || region == "hk" || region == "mo" || region == "hant")
            return DeviceLanguage::ChineseTraditional;
        if (region == "cn" || region == "sg" || region == "hans") return DeviceLanguage::ChineseSimplified;
        return DeviceLanguage::Chinese;
    }
    for (const auto& entry : kLanguageCodes)
        if (entry.code == language) return entry.language;
    return DeviceLanguage::Unknown;
}

DeviceLanguage Device::Language() {
    const auto& languageOverride = State().languageOverride;
    return languageOverride ? *languageOverride : LocaleLanguage();
}

void Device::SetLanguage(DeviceLanguage language) { State().languageOverride = language; }
void Device::ResetLanguage() { State().languageOverride.reset(); }

int Device::ScreenWidth() { return State().screenWidth; }
int Device::ScreenHeight() { return State().screenHeight; }

void Device::SetScreenSize(int width, int height) {
    // A minimised window reports 0: keep the last real size so projections never divide by 0.
    if (width <= 0 || height <= 0) return;
    // Width and height change together or not at all: a call with 800 and 0 has already returned,
    // leaving both old values in place.
    State().screenWidth = width;
    State().screenHeight = height;
}

int Device::TargetFrameRate() { return State().targetFrameRate; }
void Device::SetTargetFrameRate(int framesPerSecond) { State().targetFrameRate = framesPerSecond; }

int Device::SleepTimeoutSeconds() { return State().sleepTimeout; }
void Device::SetSleepTimeout(int timeout) { State().sleepTimeout = timeout; }

} // namespace chiefdom
